// The launcher's copy of an upgrade's tree into the application folder's
// Upgrade/, killed just before and just after each of its file steps, each
// step failing once, and cut by a power cut at each, and read back as the
// launcher's next start reads it: the old tree whole or the new one whole,
// nothing of the copy left in the folder. Once more with the folder copied
// (cp -a) and then moved between the kill and the next starts, and once
// into a folder that has no Upgrade/ yet.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <stdio.h>

#include <cstdlib>
#include <iostream>

#include "Launcher.h"
#include "kbtest/FileSteps.h"
#include "kbtest/TempDir.h"

namespace {

using Files = QMap<QString, QByteArray>;

// The application folder, an Upgrade/ of an earlier upgrade in it, and the
// packet's upgrade tree, as the upgrade engine unpacked it.
const Files kInstalled{
    {"WardexLite", "the program"}, {"Upgrade/setup.ini", "old setup"}, {"Upgrade/Data/a.bin", "old a"}};
const Files kPacket{
    {"setup.ini", "new setup"}, {"Data/a.bin", "new a"}, {"Data/b.bin", "new b"}, {"Tools/tool", "new tool"}};
const QString kApp = QStringLiteral("app");
const QString kSource = QStringLiteral("app/Tmp/Packet/Upgrade");

void Make(const QString& root, const Files& files) {
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QString path = root + '/' + it.key();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(*it);
    }
}

// The application folder entry by entry, Tmp/ (the upgrade engine's
// download) left out.
std::string Folder(const QString& folder) {
    QStringList lines;
    const QDir root(QDir(folder).absolutePath());
    QDirIterator it(root.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = root.relativeFilePath(path);
        if (rel == QLatin1String("Tmp") || rel.startsWith(QLatin1String("Tmp/"))) continue;
        QFile file(path);
        const QByteArray content = it.fileInfo().isDir()            ? QByteArray("<dir>")
                                   : file.open(QIODevice::ReadOnly) ? file.readAll()
                                                                    : "?";
        lines << rel + ' ' + QString::fromUtf8(content);
    }
    lines.sort();
    return lines.join('\n').toStdString() + '\n';
}

// What the launcher's copy told: its result, and a sync that did not last.
std::string CopyAndTell() {
    static QStringList* told = nullptr;
    QStringList lines;
    told = &lines;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { *told << text; });
    const bool copied = copyDirUpgrade(kSource, kApp + QStringLiteral("/Upgrade"));
    qInstallMessageHandler(previous);
    if (!copied) return "failed";
    return lines.join('\n').contains(QStringLiteral("saved, not yet safe from a power cut"))
               ? "copied, not yet safe from a power cut"
               : "copied";
}

// The launcher's next start from the folder.
std::string Start(const QString& folder) {
    UndoStoppedCopies(folder);
    return Folder(folder);
}

kbtest::SavePath LauncherCopy(const Files& installed, const std::function<std::string()>& nextStart) {
    return {[installed] {
                Make(kApp, installed);
                Make(kSource, kPacket);
            },
            [] { CopyAndTell(); }, nextStart};
}

kbtest::SavePath InPlace() {
    return LauncherCopy(kInstalled, [] { return Start(kApp); });
}

kbtest::SavePath CopiedThenMoved() {
    return LauncherCopy(kInstalled, [] {
        if (std::system("cp -a app copy") != 0) return std::string("cannot copy the folder");
        std::string text = "the copy:\n" + Start(QStringLiteral("copy"));
        if (::rename("app", "moved") != 0) return std::string("cannot move the folder");
        return text + "the moved folder:\n" + Start(QStringLiteral("moved"));
    });
}

kbtest::SavePath IntoANewFolder() {
    return LauncherCopy({{"WardexLite", "the program"}}, [] { return Start(kApp); });
}

struct Table {
    const char* name;
    kbtest::SavePath (*path)();
    const char* title;
    int shares;
    bool failingSteps = false;  // a failing-step table instead of the kill table
};

const Table kTables[] = {
    {"TheLaunchersCopy", InPlace, "the launcher's copy into Upgrade/", 2},
    {"TheLaunchersCopyThenTheFolderCopiedAndMoved", CopiedThenMoved,
     "the launcher's copy into Upgrade/, then the folder copied and moved", 2},
    {"TheLaunchersCopyIntoANewFolder", IntoANewFolder, "the launcher's copy into a new Upgrade/", 1},
    {"TheLaunchersCopyWithAFailingStep", InPlace, "the launcher's copy into Upgrade/", 2, true},
};

struct TableShare {
    const Table* table;
    int index;
};

std::vector<TableShare> TableShares() {
    std::vector<TableShare> shares;
    for (const Table& table : kTables)
        for (int i = 0; i < table.shares; ++i) shares.push_back({&table, i});
    return shares;
}

void PrintTo(const TableShare& share, std::ostream* out) {
    *out << share.table->name << ", share " << share.index;
}

class LauncherCopyKillTest : public ::testing::TestWithParam<TableShare> {};

void CheckFailingSteps(const kbtest::SavePath& path, const Table& t, int index) {
    const kbtest::KillTable steps = kbtest::KillAtEveryStep(path, {-1, 1});
    ASSERT_EQ(steps.error, "");
    const kbtest::FailTable table = kbtest::FailEachStep(path, steps, CopyAndTell, {index, t.shares});
    std::cout << kbtest::Describe(table, steps, t.title) << std::flush;
    ASSERT_EQ(table.error, "");
    for (const kbtest::FailedStep& p : table.points) {
        const std::string expected = p.told == "failed"               ? "old"
                                     : p.told.rfind("copied", 0) == 0 ? "new"
                                                                      : "a told outcome";
        EXPECT_EQ(p.outcome, expected)
            << "step " << p.step << ' ' << p.op.op << ' ' << p.op.path << ": told " << p.told;
    }
}

TEST_P(LauncherCopyKillTest, ReadBack) {
    const Table& t = *GetParam().table;
    const kbtest::SavePath path = t.path();
    if (t.failingSteps) return CheckFailingSteps(path, t, GetParam().index);
    const kbtest::KillTable table = kbtest::KillAtEveryStep(path, {GetParam().index, t.shares});
    std::cout << kbtest::Describe(table, t.title + (" (share " + std::to_string(GetParam().index + 1) +
                                                    " of " + std::to_string(t.shares) + ")"))
              << std::flush;
    for (const std::string& fault : kbtest::Faults(table)) ADD_FAILURE() << fault;
}

INSTANTIATE_TEST_SUITE_P(Copies, LauncherCopyKillTest, ::testing::ValuesIn(TableShares()),
                         [](const ::testing::TestParamInfo<TableShare>& info) {
                             return std::string(info.param.table->name) + "_" +
                                    std::to_string(info.param.index);
                         });

// The launcher's copy stopped half-way (undone), or once it was done and
// before its backup went (the backup cleared), and the next copy, which is in
// whole over the old tree or the first copy's.
TEST(LauncherCopy, TheNextCopyFirstUndoesAStoppedOne) {
    ASSERT_EQ(kbtest::ThreadCount(), 1);
    const Files newer{{"setup.ini", "newer setup"}};
    const struct {
        const char* name;
        const char* op;
        const char* part;
        bool done;
    } cases[] = {
        {"half-way", "rename", "-> app/Upgrade/Data/a.bin", false},
        {"once it was done", "unlink", "app/Upgrade/.copyDirSafety~journal", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kbtest::TempDir base("launchercopyagain");
        std::string error;
        kbtest::RunInChild(
            base.path(),
            [] {
                Make(kApp, kInstalled);
                Make(kSource, kPacket);
                return std::string();
            },
            error);
        ASSERT_TRUE(kbtest::RunKilledAfter(base.path(), c.op, c.part, [] { CopyAndTell(); }));
        const std::string copied = kbtest::RunInChild(
            base.path(),
            [&newer, &c] {
                QDir(kSource).removeRecursively();
                Make(kSource, newer);
                const std::string told = CopyAndTell();
                Make(QStringLiteral("expected"), kInstalled);
                if (c.done) Make(QStringLiteral("expected/Upgrade"), kPacket);
                Make(QStringLiteral("expected/Upgrade"), newer);
                return told + '\n' + Folder(kApp) + "expected:\n" + Folder(QStringLiteral("expected"));
            },
            error);
        ASSERT_EQ(error, "");
        const size_t expected = copied.find("expected:\n");
        ASSERT_NE(expected, std::string::npos) << copied;
        EXPECT_EQ(copied.substr(0, expected), "copied\n" + copied.substr(expected + 10));
    }
}

}  // namespace
