// A network outage as the client meets it: every device of a site (the
// shipped devices plus PRESENCE_STORM_RECORDERS recorders of 16 cameras and
// 2 alarm inputs, named apart; 40,000 unless told) reported offline by the
// SDK at once, then online again, with the host running on the site and
// every page of the main window opened once. The reports come as an outage
// sends them: one per device, on the SDK's thread. Two scenes in turn: the
// event page's tree shown (event_page), then the alarm centre's live view
// with its device panel open (live_view).
//
// Per scene <s> and direction <d> (offline, online), from the first report:
//   presence_storm_<s>_<d>_main_cpu      the main thread's processor time
//                                        until every device tree shows every
//                                        device's new state and the client is
//                                        idle again
//   presence_storm_<s>_<d>_trees_wall    the wall time until every tree shows it
//   presence_storm_<s>_<d>_worst_stall   the longest the main thread left a 10 ms
//                                        timer waiting beyond its interval (the
//                                        window did not answer meanwhile)
//   presence_storm_<s>_<d>_worst_busy    the most processor time the main thread
//                                        spent between two of the timer's calls
//                                        (other programs on a busy machine do
//                                        not stretch it, as they do the stall)
//   presence_storm_<s>_<d>_trees_behind  the trees that do not show every
//                                        device's new state (0)
//   presence_storm_<s>_<d>_trees, ..._trees_shown  the client's device trees,
//                                        and those on screen
// and devices: the devices reported. A direction the trees did not follow
// (no tree showing a device in the other state before, a followed tree's row
// gone, a tree not showing every device's new state) prints no figure: it
// fails, with a line saying why, and the program ends with 1.
// PRESENCE_STORM_SCENES: the scenes run
// (comma-separated; both unless told); PRESENCE_STORM_SITE: a site file to
// use instead of making one. KB_BENCH_SMOKE=1: the shipped site.
#include <QAbstractItemView>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "HostBench.h"
#include "KWDXModel/TreeNodes.h"
#include "Keystone/Sim.h"
#include "Keystone/Testing.h"

namespace {

using bench::Owners;
using bench::Tree;

void Print(const QByteArray& name, double value, const char* unit) { bench::PrintFigure(name, value, unit); }

void Note(const QString& text) {
    std::printf("presence_storm: %s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// How many of a tree's shown devices show the state; shown: how many it shows.
int Showing(KWDXComponent::GroupTreeCtrl* tree, bool online, int* shown) {
    QAbstractItemModel* model = tree->GetTreeView()->model();
    const QModelIndex group = model->index(0, 0);
    const int rows = model->rowCount(group);
    int matching = 0;
    for (int row = 0; row < rows; ++row)
        matching += model->index(row, 0, group).data(KWDXModel::ROLE_ONLINE).toBool() == online;
    *shown = rows;
    return matching;
}

// The tree's last device: the reports come in the order of the devices'
// ids, which is the trees' order; invalid when the tree shows no device.
QModelIndex LastDevice(KWDXComponent::GroupTreeCtrl* tree) {
    QAbstractItemModel* model = tree->GetTreeView()->model();
    const QModelIndex group = model->index(0, 0);
    const int rows = model->rowCount(group);
    return rows > 0 ? model->index(rows - 1, 0, group) : QModelIndex();
}

// A tree followed: its row of its last device, which must stay there.
struct Watched {
    Tree tree;
    QPersistentModelIndex last;
};

// Whether the watched row shows the state; a row that is gone shows none.
bool Shows(const Watched& w, bool online) {
    return w.tree && w.last.isValid() && w.last.model() == w.tree->GetTreeView()->model() &&
           w.last.data(KWDXModel::ROLE_ONLINE).toBool() == online;
}
bool Gone(const Watched& w) {
    return !w.tree || !w.last.isValid() || w.last.model() != w.tree->GetTreeView()->model();
}

// One direction of the storm, measured; its figures named from prefix. They
// stand only for a storm the trees followed: at least one tree showing a
// device in the other state before, and every such tree's row still there
// to show the new one.
void Storm(const QByteArray& scene, const std::vector<int64_t>& devices, bool online) {
    const QByteArray prefix = "presence_storm_" + scene + (online ? "_online" : "_offline");
    const std::vector<Tree> trees = bench::DeviceTrees();
    // What a tree not shown yet has still to work in (its page's set-up) is
    // done before: it is no part of the storm.
    std::vector<Watched> watched;
    for (const Tree& tree : trees) {
        const QModelIndex last = LastDevice(tree);
        if (last.isValid() && last.data(KWDXModel::ROLE_ONLINE).toBool() != online)
            watched.push_back({tree, last});
    }
    if (watched.empty()) {
        bench::Fail("%s: no device tree shows a device %s to follow the storm", prefix.constData(),
                    online ? "offline" : "online");
        return;
    }
    std::thread reports([&devices, online] {
        for (int64_t id : devices) Quelt::Testing::SetOnline(id, online);
    });
    // A row that went away stops the wait: it can show nothing.
    const bench::Settling settled = bench::RunUntilSettled(
        [&] {
            return std::all_of(watched.begin(), watched.end(),
                               [online](const Watched& w) { return Gone(w) || Shows(w, online); });
        },
        20, 120000);
    reports.join();
    int behind = 0;
    int shownTrees = 0;
    for (const Tree& tree : trees) {
        int shown = 0;
        if (!tree || Showing(tree, online, &shown) != shown) ++behind;
        if (!tree || !tree->isVisible()) continue;
        ++shownTrees;
        if (!online) Note(QStringLiteral("%1: shown %2").arg(QString::fromLatin1(scene), Owners(tree)));
    }
    const auto gone = std::count_if(watched.begin(), watched.end(), Gone);
    if (gone > 0) {
        bench::Fail("%s: %d watched trees lost their row of the last device", prefix.constData(),
                    static_cast<int>(gone));
        return;
    }
    if (settled.doneWallMs < 0 || behind > 0) {
        bench::Fail("%s: %d trees do not show it", prefix.constData(), behind);
        return;
    }
    Print(prefix + "_main_cpu", settled.cpuMs, "ms");
    Print(prefix + "_trees_wall", settled.doneWallMs, "ms");
    Print(prefix + "_worst_stall", settled.worstStallMs, "ms");
    Print(prefix + "_worst_busy", settled.worstBusyMs, "ms");
    Print(prefix + "_trees_behind", behind, "trees");
    Print(prefix + "_trees", static_cast<double>(trees.size()), "trees");
    Print(prefix + "_trees_shown", shownTrees, "trees");
}

QWidget* FindByClass(QWidget* window, const char* className) {
    for (QWidget* w : window->findChildren<QWidget*>())
        if (std::strcmp(w->metaObject()->className(), className) == 0) return w;
    return nullptr;
}

// Both directions with the event page's tree shown, then with the alarm
// centre's live view and its device panel (which a click on an empty window
// opens, and which runs as a dialog of its own).
void Body(QWidget* window) {
    bench::OpenEveryPageShowingTheEventTree(window);
    const std::vector<int64_t> devices = Quelt::Sim::DeviceIds();
    Print("devices", static_cast<double>(devices.size()), "devices");
    const QString scenes =
        qEnvironmentVariable("PRESENCE_STORM_SCENES", QStringLiteral("event_page,live_view"));
    if (scenes.contains(QLatin1String("event_page"))) {
        Storm("event_page", devices, false);
        Storm("event_page", devices, true);
    }
    if (!scenes.contains(QLatin1String("live_view"))) _exit(bench::ExitCode());
    QWidget* live = FindByClass(window, "Alertdeck::QRealPlayEventInfo");
    if (live == nullptr) {
        bench::Fail("no live view in the alarm centre");
        _exit(bench::ExitCode());
    }
    bench::Reveal(live);
    QTimer::singleShot(0, [&devices] {
        Storm("live_view", devices, false);
        Storm("live_view", devices, true);
        std::fflush(stdout);
        _exit(bench::ExitCode());
    });
    QMetaObject::invokeMethod(live, "OnSgnClick", Q_ARG(int, 0), Q_ARG(int, 0), Q_ARG(int, 0));
    bench::Fail("the live view's device panel did not open");
    _exit(bench::ExitCode());
}

}  // namespace

int main(int argc, char** argv) {
    return bench::RunClientOnBigSite(argc, argv, "PRESENCE_STORM", KB_PRESENCE_STORM_APP_DIR, 40000, Body,
                                     [](const QString& site) { Note(QStringLiteral("site %1").arg(site)); });
}
