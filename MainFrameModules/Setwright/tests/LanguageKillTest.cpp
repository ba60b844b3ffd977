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

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>

#include "Groundwork/QSystem.h"
#include "Groundwork/StoredFiles.h"
#include "SystemConfig/QSystemBasicSettings.h"
#include "kbqttest/TestAppFolder.h"
#include "KBGui/Testing.h"
#include "kbtest/FileSteps.h"
#include "kbtest/TempDir.h"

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

QString NewPackage() { return QDir::current().absoluteFilePath(QStringLiteral("new_Chinese.zip")); }

// A package imported over the installed one, with folders of the user's
// beside the languages folder; the save meets the refusals given.
kbtest::SavePath ImportOverInstalled(const std::vector<kbtest::Refusal>& refusals = {}) {
    return {[] {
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
                MakePackage(
                    NewPackage(),
                    {{"zh.qm", "new translation"}, {"zh/help.txt", "new help"}, {"zh/more.txt", "more"}});
            },
            [] {
                QSystem::GetInstance()->LoadConfing();
                QSystemBasicSettings::ImportPackage(NewPackage(), kChinese);
            },
            [] {
                QSystem::GetInstance()->LoadConfing();
                Groundwork::RemoveSaveLeftovers();
                return Languages();
            },
            60000, refusals};
}

void CheckTable(const kbtest::KillTable& table, const std::string& title) {
    std::cout << kbtest::Describe(table, title) << std::flush;
    for (const std::string& fault : kbtest::Faults(table)) ADD_FAILURE() << fault;
    for (const std::string* state : {&table.oldState, &table.newState})
        for (const char* mine :
             {"Languages.old/mine.txt a person's own", "Languages.new/mine.txt a person's own"})
            EXPECT_NE(state->find(mine), std::string::npos) << *state;
}

// What the user was told.
QStringList Told() {
    QStringList texts;
    for (const KBGUI::Testing::Notification& n : KBGUI::Testing::TakeNotifications()) texts << n.text;
    return texts;
}

TEST(LanguagePackageKillTest, AnImportOverAnInstalledLanguage) {
    CheckTable(kbtest::KillAtEveryStep(ImportOverInstalled()), "a language package");
}

// Where the file system cannot exchange two names (the exchange refused as
// such a file system refuses it), the old folder is renamed aside before the
// new one takes its name: killed between the two renames, the import leaves
// no languages folder, and the next start puts the old one back.
TEST(LanguagePackageKillTest, AnImportWhereTwoNamesCannotBeExchanged) {
    const kbtest::KillTable table = kbtest::KillAtEveryStep(
        ImportOverInstalled({{"rename", "Languages.~wdx~new -> Languages", EINVAL, true, true}}));
    CheckTable(table, "a language package where names cannot be exchanged");
    bool aside = false;
    for (const kbtest::FileStep& step : table.steps)
        aside =
            aside || (step.op == "rename" && step.path == "Languages -> Languages.~wdx~old" && !step.failed);
    EXPECT_TRUE(aside) << "the import did not take the way of a file system without an exchange";
}

// An import whose new folder took the old one's place, but whose folder could
// not be synced then: imported, and the user is told so, not yet safe from a
// power cut (never that it failed).
TEST(LanguagePackageKillTest, AnImportInPlaceButNotYetSyncedIsToldSo) {
    kbtest::TempDir base("languagenotsynced");
    const std::string folder = base / "app";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    std::string error;
    kbtest::RunInChild(
        folder,
        [] {
            ImportOverInstalled().prepare();
            return std::string();
        },
        error);
    ASSERT_TRUE(error.empty()) << error;
    const std::string result = kbtest::RunRefusingInChild(
        folder, {{"fsync", ".", EIO, false, true}},
        [] {
            QSystem::GetInstance()->LoadConfing();
            const bool imported = QSystemBasicSettings::ImportPackage(NewPackage(), kChinese);
            return std::string(imported ? "imported" : "failed") + '\n' + Told().join('\n').toStdString();
        },
        error);
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_EQ(
        result.find("imported\nSaved, but not yet safe from a power cut: the language packages (sync the "
                    "folder "),
        0u)
        << result;
    EXPECT_NE(result.find(": Input/output error)."), std::string::npos) << result;
    const std::string next = kbtest::RunInChild(folder, ImportOverInstalled().nextStart, error);
    EXPECT_NE(next.find("zh/more.txt more"), std::string::npos) << next;
}

// Each step of the import failing once (the first call of its kind on its
// path, from the import's first step on the languages; unzip's own calls, a
// program of its own, are not failed): the next start reads the old package
// whole or the new one whole, and the import said which (a failure with the
// old, a success with the new). The table is printed.
TEST(LanguagePackageKillTest, AnImportWithEachOfItsStepsFailingOnce) {
    const kbtest::SavePath path = ImportOverInstalled();
    // The whole import's steps and both states: a share of the kill table
    // that holds its first kill point alone.
    const kbtest::KillTable traced = kbtest::KillAtEveryStep(path, {0, 1 << 20});
    ASSERT_TRUE(traced.error.empty()) << traced.error;
    kbtest::TempDir base("languagefailing");
    const std::string old = base / "old";
    ASSERT_EQ(mkdir(old.c_str(), 0700), 0);
    std::string error;
    kbtest::RunInChild(
        old,
        [&path] {
            path.prepare();
            return std::string();
        },
        error);
    ASSERT_TRUE(error.empty()) << error;
    std::set<std::pair<std::string, std::string>> tried;
    bool import = false;
    int row = 0;
    std::ostringstream table;
    for (const kbtest::FileStep& step : traced.steps) {
        // The settings read before the import are no step of it.
        import = import || step.path.compare(0, 9, "Languages") == 0;
        if (!import || step.failed || !tried.insert({step.op, step.path}).second) continue;
        const std::string run = base / ("run" + std::to_string(++row));
        std::filesystem::copy(old, run, std::filesystem::copy_options::recursive);
        const std::string said = kbtest::RunRefusingInChild(
            run, {{step.op, step.path, EIO, true, true}},
            [] {
                QSystem::GetInstance()->LoadConfing();
                const bool imported = QSystemBasicSettings::ImportPackage(NewPackage(), kChinese);
                const QString told = Told().join(' ');
                return std::string(imported ? "success" : "failure") +
                       (told.contains("not yet safe") ? ", not yet safe" : "");
            },
            error);
        const std::string state = kbtest::RunInChild(run, path.nextStart, error);
        const std::string outcome = state == traced.newState   ? "new"
                                    : state == traced.oldState ? "old"
                                                               : "NEITHER";
        table << "  " << step.op << ' ' << step.path << " fails: " << outcome << ", told " << said << '\n';
        EXPECT_TRUE((outcome == "new" && said.compare(0, 7, "success") == 0) ||
                    (outcome == "old" && said == "failure"))
            << step.op << ' ' << step.path << ": " << outcome << ", " << said << "\n"
            << state;
    }
    std::cout << "a language package, each step failing once: " << row << " steps\n"
              << table.str() << std::flush;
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
