// The install copy of an upgrade into the application folder, killed just
// before and just after each of its file steps in a child process, and read
// back as the next start reads it: the old program whole or the new one
// whole, nothing of the copy left in the folder; by its end every step
// durable against a power cut. Once more with a next start that fails
// first (a full disk) and a later one that succeeds.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <iostream>

#include "CopyDirSafety.h"
#include "MolterTestSupport.h"
#include "kbtest/FileSizeLimit.h"
#include "kbtest/FileSteps.h"

namespace {

using MolterTest::Tree;

// The installed program, with a file of the user's beside it, and the
// unpacked packet: files replaced, files and folders new.
const Tree kInstalled{{"WardexLite", "old program"},
                      {"libHearth.so", "old library"},
                      {"Skin/theme1/a.qss", "old skin"},
                      {"Conf/User/System.ini", "the user's settings"}};
const Tree kPacket{{"WardexLite", "new program"},
                   {"libHearth.so", "new library"},
                   {"Skin/theme1/a.qss", "new skin"},
                   {"Skin/theme1/b.qss", "new skin b"},
                   {"Solutions/libAlertplug.so", "new plug-in"}};

void Make(const QString& root, const Tree& tree) {
    for (auto it = tree.begin(); it != tree.end(); ++it) {
        MolterTest::writeFile(root + '/' + it.key(), *it);
        if (it.key() == QLatin1String("WardexLite"))
            QFile::setPermissions(root + '/' + it.key(), QFile::permissions(root + '/' + it.key()) |
                                                             QFile::ExeOwner | QFile::ExeGroup |
                                                             QFile::ExeOther);
    }
}

// The application folder, entry by entry with its permission bits.
std::string Program() {
    const Tree tree = MolterTest::snapshot(QDir::current().absoluteFilePath(QStringLiteral("app")));
    std::string text;
    for (auto it = tree.begin(); it != tree.end(); ++it) {
        const QFile::Permissions mode = QFileInfo(QStringLiteral("app/") + it.key()).permissions();
        text += it.key().toStdString() + (mode & QFile::ExeOwner ? " (x) " : " ") + it->toStdString() + '\n';
    }
    return text;
}

kbtest::SavePath UpgradeCopy(bool nextStartFails) {
    return {
        [] {
            Make(QStringLiteral("app"), kInstalled);
            Make(QStringLiteral("packet"), kPacket);
        },
        // As the upgrade engine installs a packet: the safe copy, then
        // its roll-back when it fails.
        [] {
            CopyDirParam param;
            param.strBackupDir = QStringLiteral("backup");
            if (!copyDirSafety(QStringLiteral("packet"), QStringLiteral("app"), COPY_METHOD_SAFETY, &param))
                Molter::rollBackSafeCopy(param, param.strBackupDir, QStringLiteral("app"));
        },
        [nextStartFails] {
            if (nextStartFails) {
                // No more bytes for any file: whatever it would put back fails.
                kbtest::FileSizeLimit full(1);
                Molter::rollBackInterruptedCopy(QStringLiteral("app"));
            }
            Molter::rollBackInterruptedCopy(QStringLiteral("app"));
            return Program();
        }};
}

void Check(const kbtest::SavePath& path, const char* title) {
    const kbtest::KillTable table = kbtest::KillAtEveryStep(path);
    std::cout << kbtest::Describe(table, title) << std::flush;
    for (const std::string& fault : kbtest::Faults(table)) ADD_FAILURE() << fault;
    // The program stays one: the copy keeps the packet's permission bits.
    EXPECT_NE(table.newState.find("WardexLite (x) new program\n"), std::string::npos) << table.newState;
}

TEST(UpgradeCopyKillTest, AnInstallIntoTheApplicationFolder) {
    Check(UpgradeCopy(false), "an upgrade's install copy");
}

TEST(UpgradeCopyKillTest, AnInstallKilledThenAFailingStart) {
    Check(UpgradeCopy(true), "an upgrade's install copy, then a start that fails before one that does not");
}

}  // namespace
