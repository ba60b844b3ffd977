// Importing a language package: the language key of the archive's name,
// password-protected zip archives unpacked by the real unzip, and every
// failure reported instead of a success.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QStandardPaths>
#include <QProcess>
#include <QPushButton>
#include <QSettings>

#include "KBGui/KBMessageBox.h"
#include "KBGui/KBSkin.h"
#include "KBGui/Testing.h"
#include "PageTestSupport.h"
#include "SystemConfig/QSystemBasicSettings.h"
#include "kbqttest/TestAppFolder.h"

namespace {

using namespace PageTest;

using KBGUI::KBMessageBox;
// Drives the import button of the basic settings page from start to end with scripted answers.
// MakePackage builds a real encrypted zip, and Import queues the message box answers, arms the
// file dialog and clicks. The tests then compare the boxes shown, the unpacked file, the settings
// and the language list. The QSystem singleton and the settings file are shared state, which SetUp
// brings to a known start before a page is built.
const char kChinese[] = "\xe4\xb8\xad\xe6\x96\x87";

TEST(LanguagePackageKey, IsTheTextBetweenTheLastUnderscoreAndTheLastDot) {
    // The rows cover the odd cases. An underscore in a folder name counts, so
    // "English_pack/Arabic.zip" gives "pack/Arabic"; without an underscore the key starts at the
    // beginning of the path; and a last dot that stands before the last underscore is ignored, so
    // "release.2_French" gives "French".
    const struct {
        const char* path;
        const char* key;
    } cases[] = {
        {"/packs/lang_French.zip", "French"},     {"/packs/English_pack/Arabic.zip", "pack/Arabic"},
        {"/packs/archive.zip", "/packs/archive"}, {"/packs/release.2_French", "French"},
        {"C:/a b/x_Chinese.zip", "Chinese"},
    };
    for (const auto& c : cases) EXPECT_EQ(QSystemBasicSettings::LanguagePackageKey(c.path), c.key) << c.path;
}

class LanguageImportTest : public PageFixture {
protected:
    void SetUp() override {
        PageFixture::SetUp();
        {
            // Chinese is known but not installed.
            QSettings ini(QSystem::ConfigFilePath(), QSettings::IniFormat);
            ini.setValue("Language/ChineseInstalled", false);
        }
        // Loaded only after the block above has closed, since the QSettings destructor writes the
        // value to the file that is read here.
        QSystem::GetInstance()->LoadConfing();
    }

    // A zip archive of one file, enciphered with the password.
    QString MakePackage(const QString& path, const QString& password) {
        WriteFile(m_folder.File("content/zh.qm"), "translated");
        // zip does not create missing folders for the archive, and some tests ask for a path in a
        // new one.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QProcess zip;
        // The -j option drops the folder, so the archive holds plain "zh.qm", which unpacks
        // directly into the languages folder. The arguments go to zip as a list without a shell,
        // so blanks in the path need no quoting.
        zip.start("zip", {"-j", "-q", "-P", password, path, m_folder.File("content/zh.qm")});
        EXPECT_TRUE(zip.waitForFinished(60000));
        EXPECT_EQ(zip.exitCode(), 0) << zip.readAllStandardError().toStdString();
        return path;
    }

    void Import(QSystemBasicSettings& page, const QString& path, const QList<int>& answers) {
        // Answers and file dialog must be prepared before the click, because the whole import,
        // with its dialogs, runs inside it.
        KBGUI::Testing::QueueMessageBoxAnswers(answers);
        AnswerNextFileDialog(path);
        Child<QPushButton>(&page, "btnImportPkg")->click();
    }

    // Index 1 in the list belongs to language id 2. value() returns a default entry instead of
    // failing if the list is too short.
    static bool ChineseInstalled() { return QSystem::GetInstance()->m_vecLanguage.value(1).bInstalled; }
    QString Unpacked() const { return KBGUI::KBDir::GetCurrentPath() + "/Languages/zh.qm"; }
};

TEST_F(LanguageImportTest, APackageIsUnpackedRegisteredAndSelected) {
    QSystemBasicSettings page;
    auto* language = Child<QComboBox>(&page, "comboLanguage");
    // isHidden is used because the page itself is never shown, which would make isVisible false
    // for every child.
    EXPECT_FALSE(Child<QPushButton>(&page, "btnImportPkg")->isHidden());
    ASSERT_EQ(language->findText(kChinese), -1);
    ASSERT_FALSE(ChineseInstalled());
    // A folder with blanks: the path reaches unzip as one argument.
    Import(page, MakePackage(m_folder.File("my packs/lang_Chinese.zip"), "qwykop41957163"),
           {KBMessageBox::kYes, KBMessageBox::kYes});
    EXPECT_EQ(BoxTexts(),
              (QStringList{"Import need to restart software. Are you sure to go on?", "Import Success!"}));
    EXPECT_EQ(ReadFile(Unpacked()), "translated");
    EXPECT_TRUE(ChineseInstalled());
    // Read through a new QSettings to check what was stored and not just what the singleton holds
    // in memory.
    EXPECT_TRUE(QSettings(QSystem::ConfigFilePath(), QSettings::IniFormat)
                    .value("Language/ChineseInstalled")
                    .toBool());
    EXPECT_EQ(language->currentText(), kChinese);
    EXPECT_TRUE(QSystem::GetInstance()->m_bLanguageChanged);
    // The import only selects the language in the combo box; saving the page must then yield id 2
    // for it.
    ASSERT_TRUE(page.Save());
    EXPECT_EQ(QSystem::GetInstance()->m_nLanguageId, 2);
}

TEST_F(LanguageImportTest, AWrongPasswordIsReportedAndRegistersNothing) {
    QSystemBasicSettings page;
    // The archive is well formed and its name gives a known language, so the password is the only
    // thing that can make this import fail.
    Import(page, MakePackage(m_folder.File("lang_Chinese.zip"), "not-the-key"),
           {KBMessageBox::kYes, KBMessageBox::kYes});
    EXPECT_EQ(BoxTexts(),
              (QStringList{"Import need to restart software. Are you sure to go on?", "Import Failed!"}));
    EXPECT_FALSE(ChineseInstalled());
    EXPECT_FALSE(QSystem::GetInstance()->m_bLanguageChanged);
    EXPECT_EQ(Child<QComboBox>(&page, "comboLanguage")->findText(kChinese), -1);
}

TEST_F(LanguageImportTest, AnUnknownLanguageIsAMismatch) {
    QSystemBasicSettings page;
    // The password is the right one here, so the refusal comes from the name: "Klingon" matches no
    // known language.
    Import(page, MakePackage(m_folder.File("lang_Klingon.zip"), "qwykop41957163"),
           {KBMessageBox::kYes, KBMessageBox::kYes});
    const auto boxes = KBGUI::Testing::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 2);
    // The import restarts the client: Enter answers No, as Escape does.
    EXPECT_EQ(boxes[0].defaultButton, KBMessageBox::kNegative);
    EXPECT_EQ(boxes[1].text, "Language Mismatch!");
    EXPECT_EQ(boxes[1].buttons, 2097152);
    EXPECT_FALSE(QFile::exists(Unpacked()));
}

TEST_F(LanguageImportTest, AnInstalledLanguageAsksFirstAndADeclineStops) {
    QSystemBasicSettings page;
    // English counts as installed, so a second question follows the restart question; Yes and then
    // No stops before anything is unpacked.
    Import(page, MakePackage(m_folder.File("lang_English.zip"), "qwykop41957163"),
           {KBMessageBox::kYes, KBMessageBox::kNegative});
    EXPECT_EQ(BoxTexts(), (QStringList{"Import need to restart software. Are you sure to go on?",
                                       "The language has existed. Are you sure to go on?"}));
    EXPECT_FALSE(QFile::exists(Unpacked()));
    // Declining the first question imports nothing.
    Import(page, MakePackage(m_folder.File("lang_Chinese.zip"), "qwykop41957163"), {KBMessageBox::kNegative});
    // Lists only the box of the second import, as the BoxTexts call above has already taken the
    // earlier ones.
    EXPECT_EQ(BoxTexts(), QStringList{"Import need to restart software. Are you sure to go on?"});
    EXPECT_FALSE(QFile::exists(Unpacked()));
}

// The file comes first, in the user's documents folder (or the folder of the
// package chosen last), never among the program's files; the question of
// the restart is asked of the file chosen, and a dialog closed without one
// asks nothing.
TEST_F(LanguageImportTest, TheFileIsChosenFirstWhereTheUserKeepsFiles) {
    QSystemBasicSettings page;
    auto* import = Child<QPushButton>(&page, "btnImportPkg");
    QStringList openedIn;
    int asked = -1;
    const auto choose = [&](const QString& path) {
        // The callback runs while the file dialog is open, so it sees the folder the dialog starts
        // in and any box shown before it.
        AnswerNextFileDialog(path, [&](QFileDialog* dialog) {
            openedIn << dialog->directory().absolutePath();
            // Taking the boxes also empties the record, so a later BoxTexts lists only what came
            // after the file dialog.
            asked = KBGUI::Testing::TakeMessageBoxes().size();
        });
        import->click();
    };
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Mirrors the page's fallback: a machine without a documents folder starts in the home folder.
    const QString expected = QFileInfo(documents).isDir() ? documents : QDir::homePath();
    choose(QString());
    EXPECT_EQ(asked, 0) << "no question before the file";
    EXPECT_TRUE(BoxTexts().isEmpty()) << "none after a dialog closed without a file";

    const QString package = MakePackage(m_folder.File("my packs/lang_Chinese.zip"), "qwykop41957163");
    // The restart question is declined on purpose: the last check shows that the folder is
    // remembered even when the import does not go ahead.
    KBGUI::Testing::QueueMessageBoxAnswers({KBMessageBox::kNegative});
    choose(package);
    EXPECT_EQ(BoxTexts(), QStringList{"Import need to restart software. Are you sure to go on?"});
    // Opened a third time only to record its starting folder; the empty path closes it without a
    // choice.
    choose(QString());
    ASSERT_EQ(openedIn.size(), 3);
    EXPECT_EQ(openedIn[0], QDir(expected).absolutePath());
    EXPECT_NE(openedIn[0], QDir::currentPath());
    EXPECT_EQ(openedIn[2], QFileInfo(package).absolutePath()) << "the folder chosen last";
}

}  // namespace
