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
#include <iterator>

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
               ? "done, saved, not yet safe from a power cut"
               : "done";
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

const kbtest::SaveTable kTables[] = {
    {"TheLaunchersCopy", InPlace, "the launcher's copy into Upgrade/", 2},
    {"TheLaunchersCopyThenTheFolderCopiedAndMoved", CopiedThenMoved,
     "the launcher's copy into Upgrade/, then the folder copied and moved", 2},
    {"TheLaunchersCopyIntoANewFolder", IntoANewFolder, "the launcher's copy into a new Upgrade/", 1},
    {"TheLaunchersCopyWithAFailingStep", InPlace, "the launcher's copy into Upgrade/, each step failing once",
     2, false, CopyAndTell},
    {"TheLaunchersCopyWithAFailingStepThenTheFolderCopiedAndMoved", CopiedThenMoved,
     "the launcher's copy into Upgrade/, each step failing once, then the folder copied and moved", 2, false,
     CopyAndTell},
};

class LauncherCopyKillTest : public ::testing::TestWithParam<kbtest::TableShare> {};

TEST_P(LauncherCopyKillTest, ReadBack) {
    for (const std::string& fault : kbtest::RunShare(GetParam(), std::cout)) ADD_FAILURE() << fault;
}

INSTANTIATE_TEST_SUITE_P(Copies, LauncherCopyKillTest,
                         ::testing::ValuesIn(kbtest::TableShares(kTables, std::size(kTables))),
                         [](const ::testing::TestParamInfo<kbtest::TableShare>& info) {
                             return kbtest::CaseName(info.param);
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
        EXPECT_EQ(copied.substr(0, expected), "done\n" + copied.substr(expected + 10));
    }
}

}  // namespace
