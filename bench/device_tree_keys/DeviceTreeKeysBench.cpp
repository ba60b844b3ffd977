// Letters typed and rows moved to in the device tree of a site of the
// shipped devices plus DEVICE_TREE_KEYS_RECORDERS recorders of 16 cameras
// and 2 alarm inputs (Sim/MakeSite.py of the application folder it starts
// in, units named alike; 100,000 unless told, 12 in a smoke run), the tree
// set up as Event Config's (its device types and units, the choice told
// once the keys pause), every node open, the keyboard on the group's row.
// Each letter is a new name (the keyboard's row moved by Home before it); a
// sample is the main thread's processor time from the key's press until
// its events are done and the viewport painted (grab), the median of five
// printed.
//
//   device_tree_keys_letter_none   a letter no row's name starts with ("x"):
//                                  the keyboard's row stays where it was
//   device_tree_keys_letter_next   "c" from the group's row: the next row
//                                  whose name starts with it, the first
//                                  camera of the first recorder
//   device_tree_keys_letter_last   the letter of the last row alone ("z" of
//                                  a recorder named so, added as the site's
//                                  last device): the keyboard goes there
//   device_tree_keys_down          Down from the group's row: the first
//                                  recorder chosen
//   device_tree_keys_end           End from the group's row: the last row
//                                  chosen, brought into view
//   device_tree_keys_home          Home from the last row: the group's row
//                                  chosen
//   device_tree_keys_rows          the rows the tree shows
// A key whose row is not the one named, or not the chosen one, fails its
// figure: a line says why, then "<figure>_failed: 1", and the program ends
// with 1.
// DEVICE_TREE_KEYS_SITE: a site file made so before (kept by
// DEVICE_TREE_KEYS_KEEP_SITE=<file>), used instead of making one.
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>
#include <QProcess>
#include <QTest>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "BenchFigures.h"
#include "BenchSmoke.h"
#include "KWDXComponent/GroupTreeCtrl.h"
#include "KWDXComponent/GroupTreeView.h"
#include "KWDXLogic/KWDXLogic.h"
#include "KWDXLogic/Testing.h"
#include "KWDXModel/GroupTreeModel.h"
#include "Keystone/QueltSdk.h"
#include "kbtest/TempDir.h"

namespace {

constexpr int kSamples = 5;
// Event Config's device tree leaves these device types and this unit type out.
constexpr int kHiddenDeviceTypes[] = {17, 7, 15, 4, 5, 6, 8, 9, 11, 14, 16, 20, 21, 22, 23, 33};
constexpr int kHiddenUnitType = 5;
const char* const kLastName = "Zebra Yard Recorder";

// The site file: the shipped devices plus the recorders, and one recorder
// more at its end whose name alone starts with "Z".
std::string MakeSite(const kbtest::TempDir& folder, int recorders) {
    const QDir app = QDir::current();
    const QString out = QString::fromStdString(folder / "site.json");
    const int code = QProcess::execute(
        QStringLiteral("python3"),
        {app.absoluteFilePath(QStringLiteral("Sim/MakeSite.py")), QStringLiteral("--recorders"),
         QString::number(recorders + 1), QStringLiteral("--out"), out});
    QFile file(out);
    if (code != 0 || !file.open(QIODevice::ReadOnly)) return std::string();
    QJsonObject site = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    QJsonArray devices = site.value(QStringLiteral("devices")).toArray();
    if (devices.isEmpty()) return std::string();
    QJsonObject last = devices.last().toObject();
    last.insert(QStringLiteral("name"), QLatin1String(kLastName));
    devices.replace(devices.size() - 1, last);
    site.insert(QStringLiteral("devices"), devices);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return std::string();
    file.write(QJsonDocument(site).toJson(QJsonDocument::Compact));
    return out.toStdString();
}

// A key's time: its press and release, the events they posted, a paint of
// the viewport.
double KeyMs(QAbstractItemView* view, Qt::Key key) {
    const double start = bench::ThreadCpuMs();
    QTest::keyClick(view, key, Qt::NoModifier);
    QCoreApplication::processEvents();
    view->viewport()->grab();
    return bench::ThreadCpuMs() - start;
}

// The median of a key's samples, each after the key from (Home or End); -1
// when the keyboard's row after a press is not the one wanted (its name), or
// not the one chosen.
double KeyFrom(const char* figure, QAbstractItemView* view, Qt::Key from, Qt::Key key,
               const QString& wanted) {
    std::vector<double> samples;
    for (int sample = 0; sample < bench::Sized(kSamples, 1); ++sample) {
        QTest::keyClick(view, from);
        QCoreApplication::processEvents();
        const double ms = KeyMs(view, key);
        const QString at = view->currentIndex().data().toString();
        const QModelIndexList chosen = view->selectionModel()->selectedIndexes();
        if (at != wanted || chosen.size() != 1 || chosen.first() != view->currentIndex()) {
            bench::FailFigure(figure, "after %s the keyboard is on \"%s\" (%d rows chosen), not \"%s\"",
                              qPrintable(QKeySequence(key).toString()), qPrintable(at), chosen.size(),
                              qPrintable(wanted));
            return -1;
        }
        samples.push_back(ms);
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

int ShownRows(QAbstractItemView* view) {
    const QAbstractItemModel* model = view->model();
    int rows = 0;
    std::vector<QModelIndex> open{QModelIndex()};
    while (!open.empty()) {
        const QModelIndex parent = open.back();
        open.pop_back();
        const int count = model->rowCount(parent);
        rows += count;
        for (int row = 0; row < count; ++row) {
            const QModelIndex child = model->index(row, 0, parent);
            if (!(child.flags() & Qt::ItemNeverHasChildren)) open.push_back(child);
        }
    }
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("WDX_SIM_ALARMS", "0");
    QApplication app(argc, argv);
    kbtest::TempDir folder("device_tree_keys_bench");
    bool ok = false;
    const int asked = qEnvironmentVariable("DEVICE_TREE_KEYS_RECORDERS").toInt(&ok);
    const int recorders = bench::Sized(ok && asked >= 0 ? asked : 100000, 12);
    const QString given = qEnvironmentVariable("DEVICE_TREE_KEYS_SITE");
    const std::string site = given.isEmpty() ? MakeSite(folder, recorders) : given.toStdString();
    const QString keep = qEnvironmentVariable("DEVICE_TREE_KEYS_KEEP_SITE");
    if (given.isEmpty() && !keep.isEmpty() && !site.empty()) QFile::copy(QString::fromStdString(site), keep);
    if (site.empty() || !KWDXLogic::Testing::LoadSite(site)) {
        bench::Fail("no site of %d recorders", recorders);
        return bench::ExitCode();
    }
    {
        auto model = std::make_unique<KWDXModel::GroupTreeModel>(KWDXLogic::GetDeviceManager(), 1, nullptr);
        KWDXComponent::GroupTreeCtrl tree;
        tree.SetDeviceManager(KWDXLogic::GetDeviceManager());
        tree.SetModel(model.get());
        tree.SetChoiceToldOnPause(true);
        tree.HideNodeEmap(true);
        for (int type : kHiddenDeviceTypes) tree.AddDeviceBlackList(type);
        tree.DelChannelWhiteList(kHiddenUnitType);
        tree.resize(300, 800);
        tree.show();
        QAbstractItemView* view = tree.GetTreeView();
        if (!QTest::qWaitForWindowExposed(&tree)) {
            bench::Fail("the tree did not show");
            return bench::ExitCode();
        }
        view->setFocus(Qt::TabFocusReason);
        // The group's row chosen: the keys that move choose each row they reach.
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Home);
        QCoreApplication::processEvents();
        const QString group = view->currentIndex().data().toString();
        const struct {
            const char* figure;
            Qt::Key key;
            QString wanted;
        } letters[] = {
            {"device_tree_keys_letter_none", Qt::Key_X, group},
            {"device_tree_keys_letter_next", Qt::Key_C, QStringLiteral("Camera 1")},
            {"device_tree_keys_letter_last", Qt::Key_Z, QLatin1String(kLastName)},
        };
        for (const auto& letter : letters) {
            const double ms = KeyFrom(letter.figure, view, Qt::Key_Home, letter.key, letter.wanted);
            if (ms >= 0) bench::PrintFigure(letter.figure, ms, "ms");
        }
        QTest::keyClick(view, Qt::Key_Home);
        QTest::keyClick(view, Qt::Key_Down);
        const QString first = view->currentIndex().data().toString();
        QTest::keyClick(view, Qt::Key_End);
        const QString last = view->currentIndex().data().toString();
        const struct {
            const char* figure;
            Qt::Key from;
            Qt::Key key;
            QString wanted;
        } moves[] = {
            {"device_tree_keys_down", Qt::Key_Home, Qt::Key_Down, first},
            {"device_tree_keys_end", Qt::Key_Home, Qt::Key_End, last},
            {"device_tree_keys_home", Qt::Key_End, Qt::Key_Home, group},
        };
        for (const auto& move : moves) {
            const double ms = KeyFrom(move.figure, view, move.from, move.key, move.wanted);
            if (ms >= 0) bench::PrintFigure(move.figure, ms, "ms");
        }
        bench::PrintFigure("device_tree_keys_rows", ShownRows(view), "rows");
        tree.SetModel(nullptr);
    }
    Quelt::ShutdownQUELT();
    KWDXLogic::ShutdownDeviceManager();
    return bench::ExitCode();
}
