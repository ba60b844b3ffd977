// The install copy of an upgrade into the application folder, killed just
// before and just after each of its file steps in a child process, each step
// failing once, and cut by a power cut at each, and read back as the next
// start reads it: the old program whole or the new one whole, nothing of the
// copy left in the folder; by its end every step durable against a power
// cut. Once more with a next start that fails first (a full disk) and a
// later one that succeeds, and once with the folder copied (cp -a) and then
// moved between the kill and the next starts: each folder undoes itself
// only. The start's undo of a stopped copy is killed and cut in its turn.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <iterator>

#include "CUpgrade.h"
#include "CopyDirSafety.h"
#include "MolterTestSupport.h"
#include "MolterTesting.h"
#include "kbtest/FileSizeLimit.h"
#include "kbtest/FileSteps.h"
#include "kbtest/TempDir.h"

namespace {

using MolterTest::Tree;

// The installed program, with a file of the user's beside it, and the
// unpacked packet: files replaced, files and folders new. The helper
// program gains its execute bits with the packet.
const Tree kInstalled{{"WardexLite", "old program"},
                      {"libHearth.so", "old library"},
                      {"Pagelet", "old helper"},
                      {"Skin/theme1/a.qss", "old skin"},
                      {"Conf/User/System.ini", "the user's settings"}};
const Tree kPacket{{"WardexLite", "new program"},       {"libHearth.so", "new library"},
                   {"Pagelet", "new helper"},           {"Skin/theme1/a.qss", "new skin"},
                   {"Skin/theme1/b.qss", "new skin b"}, {"Solutions/libAlertplug.so", "new plug-in"}};

// As the upgrade engine lays it out: the packet and the backup below the
// application folder's Tmp/.
const QString kApp = QStringLiteral("app");
const QString kPacketDir = QStringLiteral("app/Tmp/Packet");
const QString kBackupDir = QStringLiteral("app/Tmp/Backup");

void Make(const QString& root, const Tree& tree, bool packet) {
    for (auto it = tree.begin(); it != tree.end(); ++it) {
        const QString file = root + '/' + it.key();
        MolterTest::writeFile(file, *it);
        if (it.key() == QLatin1String("WardexLite") || (packet && it.key() == QLatin1String("Pagelet")))
            QFile::setPermissions(
                file, QFile::permissions(file) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    }
}

// The application folder, entry by entry with its execute bit; Tmp/ (the
// engine's download and backup) left out.
std::string Program(const QString& folder) {
    const Tree tree = MolterTest::snapshot(QDir::current().absoluteFilePath(folder));
    std::string text;
    for (auto it = tree.begin(); it != tree.end(); ++it) {
        if (it.key() == QLatin1String("Tmp") || it.key().startsWith(QLatin1String("Tmp/"))) continue;
        const QFile::Permissions mode = QFileInfo(folder + '/' + it.key()).permissions();
        text += it.key().toStdString() + (mode & QFile::ExeOwner ? " (x) " : " ") + it->toStdString() + '\n';
    }
    return text;
}

void MakeOld() {
    Make(kApp, kInstalled, false);
    Make(kPacketDir, kPacket, true);
}

// As the upgrade engine installs a packet: the safe copy, then its
// roll-back when it fails. What the user is told of it.
std::string InstallFrom(const QString& packet) {
    MolterTest::clearCapturedLog();
    CopyDirParam param;
    param.strBackupDir = kBackupDir;
    if (copyDirSafety(packet, kApp, COPY_METHOD_SAFETY, &param)) {
        const bool unsafe = MolterTest::capturedLog().join('\n').contains(
            QStringLiteral("saved, not yet safe from a power cut"));
        return unsafe ? "done, saved, not yet safe from a power cut" : "done";
    }
    return Molter::rollBackSafeCopy(param, param.strBackupDir, kApp) ? "failed, undone"
                                                                     : "failed, not undone";
}

std::string Install() { return InstallFrom(kPacketDir); }

// The next start of a folder: it undoes a copy that was stopped.
std::string Start(const QString& folder) {
    Molter::rollBackInterruptedCopy(folder);
    return Program(folder);
}

// The folder copied as a person copies it (cp -a), the copy started, then the
// folder moved and started: each is the old program whole or the new one.
std::string CopiedThenMoved(const std::function<std::string(const QString&)>& start) {
    if (std::system("cp -a app copy") != 0) return "cannot copy the folder";
    std::string text = "the copy:\n" + start(QStringLiteral("copy"));
    if (::rename("app", "moved") != 0) return "cannot move the folder";
    return text + "the moved folder:\n" + start(QStringLiteral("moved"));
}

kbtest::SavePath UpgradeCopy(const std::function<std::string()>& nextStart) {
    return {MakeOld, [] { Install(); }, nextStart};
}

kbtest::SavePath InPlace() {
    return UpgradeCopy([] { return Start(kApp); });
}

kbtest::SavePath ThenAFailingStart() {
    return UpgradeCopy([] {
        {
            // No more bytes for any file: whatever it would put back fails.
            kbtest::FileSizeLimit full(1);
            Molter::rollBackInterruptedCopy(kApp);
        }
        return Start(kApp);
    });
}

kbtest::SavePath ThenCopiedAndMoved() {
    return UpgradeCopy([] { return CopiedThenMoved(Start); });
}

// The backup folder, and the temporary root it lies in, made just before
// the install without a sync, as the upgrade engine makes them
// (CUpgrade::createTmpDirForUpgrade, then the backup folder): the copy makes
// them last before its journal names the backup. (Unpacked anywhere, the
// packet is read from memory; here it lies beside the folder, its own
// durability apart.)
kbtest::SavePath IntoABackupFolderMadeJustBefore() {
    return {[] {
                Make(kApp, kInstalled, false);
                Make(QStringLiteral("Packet"), kPacket, true);
            },
            [] {
                QDir().mkpath(kBackupDir);
                InstallFrom(QStringLiteral("Packet"));
            },
            [] { return Start(kApp); }};
}

// A copy stopped late (its new plug-in in, in a folder it made), and the
// start that undoes it, killed at each of its steps and cut: the next start
// finishes the undo whatever it finds.
kbtest::SavePath TheUndoOfAStoppedCopy() {
    return {[] {
                MakeOld();
                const QString folder = QDir::currentPath();
                kbtest::RunKilledAfter(QFile::encodeName(folder).toStdString(), "rename",
                                       "-> app/Solutions/libAlertplug.so", [] { Install(); });
            },
            [] { Molter::rollBackInterruptedCopy(kApp); }, [] { return Start(kApp); }};
}

const kbtest::SaveTable kTables[] = {
    {"AnInstall", InPlace, "an upgrade's install copy", 2},
    {"AnInstallThenAFailingStart", ThenAFailingStart,
     "an upgrade's install copy, then a start that fails before one that does not", 2},
    {"AnInstallThenTheFolderCopiedAndMoved", ThenCopiedAndMoved,
     "an upgrade's install copy, then the folder copied and moved", 3},
    {"TheStartsUndoOfAStoppedInstall", TheUndoOfAStoppedCopy, "the start's undo of a stopped install copy", 1,
     true},
    {"AnInstallIntoABackupFolderMadeJustBefore", IntoABackupFolderMadeJustBefore,
     "an upgrade's install copy, its backup folder made just before without a sync", 2},
    {"AnInstallWithAFailingStep", InPlace, "an upgrade's install copy, each step failing once", 2, false,
     Install},
    {"AnInstallWithAFailingStepThenTheFolderCopiedAndMoved", ThenCopiedAndMoved,
     "an upgrade's install copy, each step failing once, then the folder copied and moved", 2, false,
     Install},
};

class UpgradeCopyKillTest : public ::testing::TestWithParam<kbtest::TableShare> {};

TEST_P(UpgradeCopyKillTest, ReadBack) {
    kbtest::KillTable table;
    for (const std::string& fault : kbtest::RunShare(GetParam(), std::cout, &table)) ADD_FAILURE() << fault;
    if (GetParam().table->told != nullptr || GetParam().table->alwaysNew) return;
    // The program stays one: the copy gives each file the packet's mode.
    EXPECT_NE(table.newState.find("WardexLite (x) new program\n"), std::string::npos) << table.newState;
    EXPECT_NE(table.newState.find("Pagelet (x) new helper\n"), std::string::npos) << table.newState;
    EXPECT_NE(table.oldState.find("Pagelet old helper\n"), std::string::npos) << table.oldState;
}

INSTANTIATE_TEST_SUITE_P(Copies, UpgradeCopyKillTest,
                         ::testing::ValuesIn(kbtest::TableShares(kTables, std::size(kTables))),
                         [](const ::testing::TestParamInfo<kbtest::TableShare>& info) {
                             return kbtest::CaseName(info.param);
                         });

// A copy stopped half-way is undone before a new one into the same folder
// begins, by the copy itself and by the upgrade engine's install: the new
// copy's journal never takes the place of the stopped one's.
TEST(UpgradeCopy, ACopyStoppedHalfWayIsUndoneBeforeTheNextOne) {
    ASSERT_EQ(kbtest::ThreadCount(), 1);
    const Tree newer{{"WardexLite", "newer program"}};
    const struct {
        const char* name;
        std::function<std::string()> next;
    } cases[] = {
        {"the copy",
         [] {
             CopyDirParam param;
             param.strBackupDir = kBackupDir;
             return std::string(copyDirSafety(kPacketDir, kApp, COPY_METHOD_SAFETY, &param) ? "done"
                                                                                            : "failed");
         }},
        {"the engine's install",
         [] {
             Molter::Testing::SetApplicationDir(QDir::current().absoluteFilePath(kApp));
             CUpgrade engine;
             return std::string(engine.upgrade() == UPGRADE_OP_ERR_SUCCESS ? "done" : "failed");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kbtest::TempDir base("copyagain");
        const std::string folder = base.path();
        std::string error;
        kbtest::RunInChild(
            folder,
            [] {
                MakeOld();
                return std::string();
            },
            error);
        ASSERT_TRUE(kbtest::RunKilledAfter(folder, "rename", "-> app/libHearth.so", [] { Install(); }));
        const std::string installed = kbtest::RunInChild(
            folder,
            [&c, &newer] {
                QDir(kPacketDir).removeRecursively();
                Make(kPacketDir, newer, true);
                const std::string told = c.next();
                // The installed program with the newer one in.
                Make(QStringLiteral("expected"), kInstalled, false);
                Make(QStringLiteral("expected"), newer, true);
                return told + '\n' + Program(kApp) + "\nexpected:\n" + Program(QStringLiteral("expected"));
            },
            error);
        ASSERT_EQ(error, "");
        const size_t expected = installed.find("\nexpected:\n");
        ASSERT_NE(expected, std::string::npos) << installed;
        EXPECT_EQ(installed.substr(0, expected), "done\n" + installed.substr(expected + 11));
    }
}

}  // namespace
