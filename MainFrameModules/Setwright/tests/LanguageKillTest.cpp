// A language package imported over an installed one, killed at each of its
// file steps in a child process and read back as the next start reads it:
// the languages folder holds the old package whole or the new one whole,
// and the settings say the language is installed only with its files. The
// files unzip writes count among the steps and must be synced before the new
// folder takes the old one's place; folders a person keeps beside it
// ("Languages.old/", "Languages.new/") are the user's throughout.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <iostream>

#include "Groundwork/QSystem.h"
#include "Groundwork/StoredFiles.h"
#include "SystemConfig/QSystemBasicSettings.h"
#include "kbqttest/TestAppFolder.h"
#include "kbtest/FileSteps.h"

namespace {

constexpr int kChinese = 2;
const char kPassword[] = "qwykop41957163";

// A package of the files, enciphered with the language packages' password.
void MakePackage(const QString& archive, const QList<QPair<QString, QByteArray>>& files) {
    const QString content = archive + QStringLiteral(".content");
    QStringList names;
    for (const auto& f : files) {
        QDir().mkpath(QFileInfo(content + '/' + f.first).absolutePath());
        QFile file(content + '/' + f.first);
        file.open(QIODevice::WriteOnly);
        file.write(f.second);
        names << f.first;
    }
    QProcess zip;
    zip.setWorkingDirectory(content);
    zip.start(QStringLiteral("zip"), QStringList{"-q", "-P", kPassword, archive} + names);
    zip.waitForFinished(60000);
    QDir(content).removeRecursively();
}

// The languages folder file by file, and whether the settings hold the
// language as installed.
std::string Languages() {
    QStringList lines;
    const QString folder = Groundwork::LanguagesFolder();
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        file.open(QIODevice::ReadOnly);
        lines << QDir(folder).relativeFilePath(file.fileName()) + ' ' + file.readAll();
    }
    lines.sort();
    // Beside it: the folder itself and the user's.
    const QStringList beside = QDir::current().entryList({QStringLiteral("Languages*")}, QDir::AllEntries);
    for (const QString& mine :
         {QStringLiteral("Languages.old/mine.txt"), QStringLiteral("Languages.new/mine.txt")}) {
        QFile file(mine);
        lines << mine + ' ' + (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(gone)"));
    }
    const bool installed = QSystem::GetInstance()->m_vecLanguage.value(kChinese - 1).bInstalled;
    return (lines.join('\n') + "\n-- beside: " + beside.join(' ') +
            "\n-- installed: " + (installed ? "yes" : "no"))
        .toStdString();
}

TEST(LanguagePackageKillTest, AnImportOverAnInstalledLanguage) {
    const kbtest::SavePath path{
        [] {
            QDir().mkpath(QStringLiteral("Conf/User"));
            QFile ini(QSystem::ConfigFilePath());
            ini.open(QIODevice::WriteOnly);
            ini.write("[Language]\nChineseInstalled=false\n");
            ini.close();
            QSystem::GetInstance()->LoadConfing();
            const QString old = QDir::current().absoluteFilePath(QStringLiteral("old_Chinese.zip"));
            MakePackage(old, {{"zh.qm", "old translation"}, {"zh/help.txt", "old help"}});
            QSystemBasicSettings::ImportPackage(old, kChinese);
            for (const char* mine : {"Languages.old", "Languages.new"}) {
                QDir().mkpath(QLatin1String(mine));
                QFile file(QLatin1String(mine) + QStringLiteral("/mine.txt"));
                file.open(QIODevice::WriteOnly);
                file.write("a person's own");
            }
            MakePackage(QDir::current().absoluteFilePath(QStringLiteral("new_Chinese.zip")),
                        {{"zh.qm", "new translation"}, {"zh/help.txt", "new help"}, {"zh/more.txt", "more"}});
        },
        [] {
            QSystem::GetInstance()->LoadConfing();
            QSystemBasicSettings::ImportPackage(
                QDir::current().absoluteFilePath(QStringLiteral("new_Chinese.zip")), kChinese);
        },
        [] {
            QSystem::GetInstance()->LoadConfing();
            Groundwork::RemoveSaveLeftovers();
            return Languages();
        }};
    const kbtest::KillTable table = kbtest::KillAtEveryStep(path);
    std::cout << kbtest::Describe(table, "a language package") << std::flush;
    for (const std::string& fault : kbtest::Faults(table)) ADD_FAILURE() << fault;
    for (const std::string* state : {&table.oldState, &table.newState})
        for (const char* mine :
             {"Languages.old/mine.txt a person's own", "Languages.new/mine.txt a person's own"})
            EXPECT_NE(state->find(mine), std::string::npos) << *state;
}

// A package that fails half-way (its second file damaged) installs nothing
// of itself: the installed package stays whole, and the import says so.
TEST(LanguagePackageKillTest, APackageThatFailsHalfWayLeavesTheInstalledOneWhole) {
    TestAppFolder folder;
    QDir().mkpath(QStringLiteral("Conf/User"));
    QSystem::GetInstance()->LoadConfing();
    const QString old = folder.File(QStringLiteral("old_Chinese.zip"));
    MakePackage(old, {{"a.qm", "old a"}, {"b.qm", "old b"}});
    ASSERT_TRUE(QSystemBasicSettings::ImportPackage(old, kChinese));
    const std::string installed = Languages();

    const QString damaged = folder.File(QStringLiteral("new_Chinese.zip"));
    MakePackage(damaged, {{"a.qm", "new a"}, {"b.qm", "new b, the second file of the package"}});
    // A byte of the second file's data (past its local header and the 12
    // bytes that begin enciphered data): its check fails once the first file
    // is out.
    QFile zip(damaged);
    ASSERT_TRUE(zip.open(QIODevice::ReadWrite));
    QByteArray bytes = zip.readAll();
    const int second = bytes.indexOf(QByteArray("PK\x03\x04", 4), 4);
    ASSERT_GT(second, 0);
    const auto field = [&](int at) {
        return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
    };
    const int data = second + 30 + field(second + 26) + field(second + 28);
    bytes[data + 14] = static_cast<char>(bytes[data + 14] ^ 0x5a);
    zip.seek(0);
    zip.write(bytes);
    zip.close();

    EXPECT_FALSE(QSystemBasicSettings::ImportPackage(damaged, kChinese));
    EXPECT_EQ(Languages(), installed);
}

}  // namespace
