// The restore and backup page: its values through the store, the schedule
// rows, folders, the keep-count rotation in a temporary folder, the manual
// backup with the device manager answering on its own thread, and the
// restore that ends in the restart request.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimeEdit>
#include <QValidator>

#include <memory>

#include "Bellwork/KBLineEditEx.h"
#include "WDXMoudleManager.h"
#include "FakeDeviceManager.h"
#include "Groundwork/FolderPath.h"
#include "Groundwork/QRestoreAndBackup.h"
#include "Groundwork/QSystem.h"
#include "KBGui/KBMessageBox.h"
#include "KBGui/Testing.h"
#include "KBGui/WaitingWidget.h"
#include "KBPluginAPI/ModuleMessageEvent.h"
#include "KWDXLogic/KWDXLogic.h"
#include "KWDXLogic/Testing.h"
#include "Keystone/QueltSdk.h"
#include "PageTestSupport.h"
#include "SystemConfig/CompUI/QSystemFileEditor.h"
#include "SystemConfig/QCloseDEDAD.h"
#include "SystemConfig/QSystemConfigDlg.h"
#include "SystemConfig/QSystemRestoreBackup.h"
#include "kbqttest/TestAppFolder.h"
#include "kbtest/FileSizeLimit.h"

namespace {

using namespace PageTest;

using KBGUI::KBMessageBox;

// The path hangs on the KB_SOURCE_DIR environment variable. Unset, it gives an empty prefix and
// the path starts at the root of the file system, so SetUp then has no site to load.
QString FixtureSite() {
    return qEnvironmentVariable("KB_SOURCE_DIR") + "/Platform/Keystone/tests/data/site-fixture.json";
}

// The client operation log's newest rows, as the sqlite3 tool prints them.
QStringList LogRows(int count) {
    QProcess sqlite;
    sqlite.start(
        "sqlite3",
        {QGetUserDataDirPath() + "ClientLog.db",
         QStringLiteral("SELECT decrInfo, note FROM ClientLog ORDER BY id DESC LIMIT %1;").arg(count)});
    // A tool that cannot start also ends here. The marker text equals no expected row and is not
    // empty, so comparisons and isEmpty checks both fail visibly. Errors the tool prints itself go
    // to standard error and are not part of the result.
    if (!sqlite.waitForFinished(60000)) return {"<sqlite3 did not finish>"};
    return QString::fromUtf8(sqlite.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// A window that keeps the module messages it is sent.
class MainWindow : public QWidget {
public:
    QList<qint64> codes;
    // Module messages are recorded and end here, while other events keep the normal widget
    // handling. The type is checked before the cast, because a static_cast on another kind of
    // event would read a code that is not there. The code is copied at once, since the event does
    // not outlive its delivery.
    bool event(QEvent* e) override {
        if (e->type() != ModuleMessageEvent::EventType) return QWidget::event(e);
        codes << static_cast<ModuleMessageEvent*>(e)->code;
        return true;
    }
};

// Lends the page a real device manager filled from the fixture site, so a manual backup runs its
// whole course: the device information is saved first, the answer comes back through the event
// loop, and the backup job follows.
class RestoreBackupTest : public PageFixture {
protected:
    void SetUp() override {
        PageFixture::SetUp();
        ASSERT_TRUE(KWDXLogic::Testing::LoadSite(FixtureSite().toStdString()));
        // The device manager saves Organization.xml into this folder and does not make the folder
        // itself. Without it every manual backup here would end in "Save device info failed.",
        // which one test below brings about on purpose.
        ASSERT_TRUE(QDir().mkpath(QGetUserConfDirPath() + "/Organization"));
        theApp.pDeviceManager = KWDXLogic::GetDeviceManager();
        // The rotation goes by the times the tests give their files.
        QSystemRestoreBackup::SetFileTimeReader([](const QFileInfo& file) { return file.lastModified(); });
    }
    // Undoes SetUp from the top down. The application's pointer is cleared before the device
    // manager behind it is shut down, so nothing can reach a manager that is gone. The file time
    // reader is static and would otherwise carry over into later tests.
    void TearDown() override {
        theApp.pDeviceManager = nullptr;
        QSystemRestoreBackup::SetFileTimeReader(nullptr);
        KWDXLogic::ShutdownDeviceManager();
        Quelt::ShutdownQUELT();
        PageFixture::TearDown();
    }

    // A file of the given age in the folder: one of the client's backups
    // unless other bytes are given.
    static void MakeBackup(const QString& path, int secondsOld, const QByteArray& bytes = "WDXBAK1") {
        WriteFile(path, bytes);
        // setFileTime works on an open file, so the file is opened again after its bytes are
        // written. Writing afterwards would move the modification time back to now.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-secondsOld),
                                     QFileDevice::FileModificationTime));
    }

    // Sub-folders are listed beside files, and the order is by name with capitals before small
    // letters, so expected lists must be written that way: "OLD.DEDATA" comes before
    // "c.dedata.bak". A missing folder gives an empty list.
    static QStringList Names(const QString& folder) {
        return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }
};

// ------------------------------------------------------------ Page values

TEST_F(RestoreBackupTest, LoadsEditsSavesAndReadsBack) {
    // The store is a single object shared by the pages and the tests. Pages read it in Load and
    // write it in Save, so a test prepares a page by setting fields here and calling Load.
    QSystem* store = QSystem::GetInstance();
    // Construction makes the default folders.
    QSystemRestoreBackup page;
    EXPECT_TRUE(QDir(QGetUserDataDirPath() + "Backup").exists());
    EXPECT_TRUE(QDir(QGetUserDataDirPath() + "BackupPlatConfig").exists());
    EXPECT_TRUE(Child<QLineEdit>(&page, "lineEdit")->text().isEmpty());
    // The page is not shown in this test, so isVisible would be false for every button. isHidden
    // tells whether the widget itself was hidden, which is the difference between the two restore
    // buttons.
    EXPECT_TRUE(Child<QPushButton>(&page, "btnRestore")->isHidden());
    EXPECT_FALSE(Child<QPushButton>(&page, "btnRestore_2")->isHidden());

    store->m_bAutoBackup = true;
    store->m_nBackupPeriod = 1;
    store->m_nBackupWeekDay = 3;
    store->m_strBackupTime = "21:30:00";
    store->m_nBackupFileNum = 7;
    // The day of the month is stored as text and matched by the text of the combo box, while the
    // weekday is a number: 3 shows as WED.
    store->m_strPlatConfigBackupMonthDay = "15";
    store->m_nPlatConfigBackupPeriod = 2;
    store->m_nPlatConfigBackupFileNum = 50;
    page.Load();
    EXPECT_TRUE(Child<QCheckBox>(&page, "chkAutoBack")->isChecked());
    EXPECT_EQ(Child<QComboBox>(&page, "comboWeek")->currentText(), "WED");
    EXPECT_EQ(Child<QTimeEdit>(&page, "timeEdit")->time(), QTime(21, 30));
    EXPECT_EQ(Child<QLineEdit>(&page, "lineEdit")->text(), "7");
    EXPECT_EQ(Child<QComboBox>(&page, "comboMonth_2")->currentText(), "15");
    EXPECT_EQ(Child<QSystemFileEditor>(&page, "fileBackup")->GetFile(), QGetUserDataDirPath() + "Backup");
    EXPECT_FALSE(page.CheckIfModified());

    // The keep count alone is no change, yet it is saved.
    Child<QLineEdit>(&page, "lineEdit")->setText("12");
    EXPECT_FALSE(page.CheckIfModified());
    // The widgets ending in _2 belong to the platform configuration backup and the ones without it
    // to the data backup. From here two halves are mixed: the keep count of the first and the
    // switch, period and time of the second.
    Child<QCheckBox>(&page, "chkAutoBack_2")->setChecked(true);
    Child<QComboBox>(&page, "comboBackupPeriod_2")->setCurrentIndex(0);
    // A time with one-digit parts shows that the stored form is padded: 6, 5 and 4 must come back
    // as "06:05:04".
    Child<QTimeEdit>(&page, "timeEdit_2")->setTime(QTime(6, 5, 4));
    EXPECT_TRUE(page.CheckIfModified());
    ASSERT_TRUE(page.Save());
    // After this the fields hold what came from disk, so the checks below cover writing and
    // reading as well as Save. The weekday was not edited and must come through as the 3 set
    // above.
    PersistAndReload();
    EXPECT_EQ(store->m_nBackupFileNum, 12);
    EXPECT_TRUE(store->m_bAutoBackupPlatConfig);
    EXPECT_EQ(store->m_nPlatConfigBackupPeriod, 0);
    EXPECT_EQ(store->m_strPlatConfigBackupTime, "06:05:04");
    EXPECT_EQ(store->m_nBackupWeekDay, 3);
    page.Load();
    EXPECT_FALSE(page.CheckIfModified());

    // An emptied keep count keeps the stored one.
    Child<QLineEdit>(&page, "lineEdit")->clear();
    ASSERT_TRUE(page.Save());
    EXPECT_EQ(store->m_nBackupFileNum, 12);
}

TEST_F(RestoreBackupTest, ScheduleRowFollowsTheSwitchAndThePeriod) {
    QSystemRestoreBackup page;
    auto* autoBack = Child<QCheckBox>(&page, "chkAutoBack");
    auto* schedule = Child<QWidget>(&page, "autoBackupContainer");
    auto* period = Child<QComboBox>(&page, "comboBackupPeriod");
    auto* week = Child<QComboBox>(&page, "comboWeek");
    auto* month = Child<QComboBox>(&page, "comboMonth");
    EXPECT_TRUE(schedule->isHidden());
    autoBack->setChecked(true);
    EXPECT_FALSE(schedule->isHidden());
    // The order of the rows matters: period 1 shows the weekday, period 2 must then hide it again
    // and show the day of the month, and period 0 must hide that too. Starting with 0 would leave
    // the hiding of a shown box untested.
    const struct {
        int period;
        bool weekShown, monthShown;
    } rows[] = {{1, true, false}, {2, false, true}, {0, false, false}};
    for (const auto& row : rows) {
        period->setCurrentIndex(row.period);
        EXPECT_EQ(!week->isHidden(), row.weekShown) << row.period;
        EXPECT_EQ(!month->isHidden(), row.monthShown) << row.period;
    }
    // A weekday change alone moves nothing.
    week->setCurrentIndex(4);
    EXPECT_TRUE(week->isHidden());
    autoBack->setChecked(false);
    EXPECT_TRUE(schedule->isHidden());
    // The second schedule row has its own switch. It must stay hidden although the first row was
    // opened and closed.
    EXPECT_TRUE(Child<QWidget>(&page, "autoBackupContainer_2")->isHidden());
}

TEST_F(RestoreBackupTest, KeepCountTakesOneToFifty) {
    QSystemRestoreBackup page;
    // The forbidden texts must be Invalid and not Intermediate, because a line edit refuses a
    // keystroke that leads to Invalid but lets Intermediate text stand. "05" is refused like "0",
    // so no count can begin with a zero.
    const QValidator* validator = Child<QLineEdit>(&page, "lineEdit_2")->validator();
    ASSERT_NE(validator, nullptr);
    const struct {
        const char* text;
        QValidator::State state;
    } cases[] = {
        {"1", QValidator::Acceptable},  {"9", QValidator::Acceptable},  {"10", QValidator::Acceptable},
        {"49", QValidator::Acceptable}, {"50", QValidator::Acceptable}, {"0", QValidator::Invalid},
        {"51", QValidator::Invalid},    {"05", QValidator::Invalid},    {"x", QValidator::Invalid}};
    for (const auto& c : cases) {
        // validate takes the text and the cursor position by reference and may change both, so
        // each case works on its own copies.
        QString text = c.text;
        int pos = 0;
        EXPECT_EQ(validator->validate(text, pos), c.state) << c.text;
    }
}

TEST_F(RestoreBackupTest, FolderEditTurnsBackslashesAndAsksForRestrictedFolders) {
    QSystemRestoreBackup page;
    page.Load();
    QLineEdit* edit = Child<QSystemFileEditor>(&page, "fileBackup_2")->GetLineEdit();
    // Setting the text is enough to run the page's folder check. The edit and the folder the page
    // works with change together, without a Save.
    edit->setText(m_folder.Path() + "\\saved\\config");
    EXPECT_EQ(edit->text(), m_folder.Path() + "/saved/config");
    EXPECT_EQ(page.PlatConfigBackupDir(), m_folder.Path() + "/saved/config");

    WriteFile(m_folder.File("plain-file"), "x");
    // The answer is queued before the text is set, because the question opens while setText is
    // still running. A folder below a plain file cannot exist, and the negative answer must bring
    // back the last accepted folder in both the edit and the page.
    KBGUI::Testing::QueueMessageBoxAnswers({KBMessageBox::kNegative});
    edit->setText(m_folder.File("plain-file/backups"));
    EXPECT_EQ(BoxTexts().size(), 1);
    EXPECT_EQ(edit->text(), m_folder.Path() + "/saved/config");
    EXPECT_EQ(page.PlatConfigBackupDir(), m_folder.Path() + "/saved/config");
}

TEST_F(RestoreBackupTest, CreateBackupDirMakesMissingParentsOnlyUnderAnExistingOne) {
    QSystemRestoreBackup page;
    const QString deep = m_folder.File("a/b/c");
    // The return value is the folder itself when it exists or could be made, and empty otherwise.
    // Asking again for a folder that is already there counts as success, so a caller need not
    // check first.
    EXPECT_EQ(page.CreateBackupDir(deep), deep);
    EXPECT_TRUE(QDir(deep).exists());
    EXPECT_EQ(page.CreateBackupDir(deep), deep);
    // No part of a relative path exists below nothing: nothing is made.
    EXPECT_TRUE(page.CreateBackupDir("nowhere/x/y").isEmpty());
    EXPECT_FALSE(QDir(m_folder.File("nowhere")).exists());
    EXPECT_TRUE(page.CreateBackupDir("alone").isEmpty());
    EXPECT_FALSE(QFileInfo::exists(m_folder.File("alone")));
}

// ------------------------------------------------------------------ Rotation

TEST_F(RestoreBackupTest, RotationKeepsTheNewestCountedFiles) {
    QSystem* store = QSystem::GetInstance();
    const QString folder = QGetUserDataDirPath() + "Backup";
    QSystemRestoreBackup page;
    page.Load();
    store->m_bAutoBackup = true;

    // A file listed with a name and an age alone gets the backup mark as its bytes. Ownership is
    // decided by that mark as well as by the name, so cases with foreign files give their bytes
    // explicitly.
    struct File {
        QString name;
        int age;  // seconds
        QByteArray bytes = "WDXBAK1";
    };
    struct Case {
        const char* name;
        int keep;
        std::vector<File> files;
        QStringList left;
    };
    // Files of other programs: a split archive's parts, a download that
    // happens to be named like a backup, an empty file.
    const QByteArray foreign = "7z\xbc\xaf\x27\x1c";
    // In the split case old.001 is the one over the limit and takes old.002 with it, though that
    // part carries no mark. lone.002 has no first part, so it is neither counted nor deleted
    // despite being the oldest. In the foreign case just old.dedata and new.dedata count, so
    // keeping 1 removes old.dedata while older foreign files stay. The suffix must be in small
    // letters and at the end. A keep count of 0 deletes nothing.
    const Case cases[] = {
        {"five of seven",
         5,
         {{"b1.dedata", 700},
          {"b2.dedata", 600},
          {"b3.dedata", 500},
          {"b4.dedata", 400},
          {"b5.dedata", 300},
          {"b6.dedata", 200},
          {"b7.dedata", 100}},
         {"b3.dedata", "b4.dedata", "b5.dedata", "b6.dedata", "b7.dedata"}},
        {"own split backup",
         1,
         {{"old.001", 500}, {"old.002", 500, "second part"}, {"lone.002", 900}, {"new.dedata", 100}},
         {"lone.002", "new.dedata"}},
        {"foreign files beside the backups",
         1,
         {{"archive.001", 900, foreign},
          {"archive.002", 900, foreign},
          {"download.dedata", 800, foreign},
          {"empty.dedata", 850, ""},
          {"short.dedata", 860, "WDX"},
          {"old.dedata", 700},
          {"new.dedata", 100}},
         {"archive.001", "archive.002", "download.dedata", "empty.dedata", "new.dedata", "short.dedata"}},
        {"letter case and suffixes",
         1,
         {{"OLD.DEDATA", 900}, {"a.b.dedata", 800}, {"c.dedata.bak", 700}, {"d.dedata", 100}},
         {"OLD.DEDATA", "c.dedata.bak", "d.dedata"}},
        {"keep count 0", 0, {{"x.dedata", 300}, {"y.dedata", 200}}, {"x.dedata", "y.dedata"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder. A file left by the case before would be counted
        // and shift which one is deleted.
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const File& f : c.files) MakeBackup(folder + "/" + f.name, f.age, f.bytes);
        // The page is not loaded again between the cases, so the rotation has to take its limit
        // from the store at the time of the call and not from the page's own edit.
        store->m_nBackupFileNum = c.keep;
        page.KeepBackUpFileNum();
        EXPECT_EQ(Names(folder), c.left);
    }

    // Sub-folders are neither counted nor deleted.
    QDir(folder).removeRecursively();
    // The sub-folder has the name of a backup. If it were counted, the folder would hold two
    // entries against a limit of 1 and something would have to go.
    ASSERT_TRUE(QDir().mkpath(folder + "/sub.dedata"));
    MakeBackup(folder + "/z.dedata", 100);
    store->m_nBackupFileNum = 1;
    page.KeepBackUpFileNum();
    EXPECT_EQ(Names(folder), (QStringList{"sub.dedata", "z.dedata"}));
}

TEST_F(RestoreBackupTest, EqualTimesGoInListingOrderAndVanishedFilesDropOut) {
    QSystem* store = QSystem::GetInstance();
    const QString folder = QGetUserDataDirPath() + "Backup";
    QSystemRestoreBackup page;
    page.Load();
    store->m_bAutoBackup = true;
    MakeBackup(folder + "/first.dedata", 100);
    MakeBackup(folder + "/second.dedata", 100);
    const QString listedFirst = QDir(folder).entryInfoList(QDir::Files, QDir::NoSort).first().fileName();
    store->m_nBackupFileNum = 1;
    page.KeepBackUpFileNum();
    EXPECT_EQ(Names(folder).size(), 1);
    EXPECT_FALSE(Names(folder).contains(listedFirst));

    // A listed file that went away is dropped when the search meets it.
    MakeBackup(folder + "/a.dedata", 50);
    MakeBackup(folder + "/b.dedata", 300);
    MakeBackup(folder + "/c.dedata", 200);
    store->m_nBackupFileNum = 3;
    page.KeepBackUpFileNum();  // four listed, one (b) deleted
    ASSERT_EQ(page.BackupFiles().size(), 3u);
    QFile::remove(folder + "/c.dedata");
    // Of the three listed files c (200 seconds) is the oldest but already gone, so it leaves the
    // list without using up the deletion. The survivor of the first half (100 seconds) is then the
    // oldest real file and is deleted, which leaves a (50 seconds): three entries become one.
    page.DelOldFile();
    EXPECT_EQ(page.BackupFiles().size(), 1u);
    EXPECT_EQ(Names(folder), QStringList{"a.dedata"});
}

TEST_F(RestoreBackupTest, RotationTrimsTheStoredFolderNotWhereTheLastBackupWent) {
    QSystem* store = QSystem::GetInstance();
    store->m_bAutoBackup = true;
    store->m_nBackupFileNum = 1;
    const QString folder = QGetUserDataDirPath() + "Backup";
    const QString downloads = m_folder.File("Downloads");
    QSystemRestoreBackup page;
    page.Load();
    MakeBackup(folder + "/older.dedata", 900);
    MakeBackup(folder + "/old.dedata", 800);
    MakeBackup(downloads + "/mine-too.dedata", 700);
    MakeBackup(downloads + "/film.001", 600, "Rar!");
    MakeBackup(downloads + "/film.002", 600, "Rar!");

    // The dialog opens inside the click, so its answer has to be waiting beforehand. This holds
    // for every file dialog in these tests.
    AnswerNextFileDialog(downloads + "/manual");
    Child<QPushButton>(&page, "btnManualBackup")->click();
    ASSERT_TRUE(WaitForNotice("Data backup succeeded."));
    // The page now works with the folder of the chosen file, yet the rotation that followed the
    // backup went to the stored one: older.dedata is gone there, while two backups of the client
    // stand side by side in Downloads against a limit of 1.
    EXPECT_EQ(page.BackupDir(), downloads + "/");
    EXPECT_EQ(Names(downloads), (QStringList{"film.001", "film.002", "manual.dedata", "mine-too.dedata"}));
    EXPECT_EQ(Names(folder), QStringList{"old.dedata"});

    // A save trims the stored folder too, not the one the page shows.
    page.Load();
    Child<QSystemFileEditor>(&page, "fileBackup")->GetLineEdit()->setText(downloads);
    // Save puts the new folder into the store before it rotates, so Downloads is the stored folder
    // by the time it is trimmed. Of the two backups there mine-too.dedata (700 seconds) goes,
    // manual.dedata stays, and the film parts are not counted.
    ASSERT_TRUE(page.Save());
    EXPECT_EQ(Names(downloads), (QStringList{"film.001", "film.002", "manual.dedata"}));
}

// -------------------------------------------------------------- Manual backup

TEST_F(RestoreBackupTest, ManualBackupWaitsForTheDeviceInfoThenBacksUpAndRotates) {
    QSystem* store = QSystem::GetInstance();
    store->m_bAutoBackup = true;
    store->m_nBackupFileNum = 2;
    const QString folder = QGetUserDataDirPath() + "Backup";
    QSystemRestoreBackup page;
    page.Load();
    MakeBackup(folder + "/older.dedata", 900);
    MakeBackup(folder + "/old.dedata", 800);

    AnswerNextFileDialog(folder + "/manual");
    Child<QPushButton>(&page, "btnManualBackup")->click();
    // These two checks run before the event loop turns. The click has recorded the file name with
    // its suffix and asked for the device information, but no backup is written until the answer
    // is delivered.
    EXPECT_EQ(page.m_strExportFile, folder + "/manual.dedata");
    EXPECT_TRUE(page.IsAwaitingDeviceInfo());
    ASSERT_TRUE(WaitForNotice("Data backup succeeded."));
    EXPECT_FALSE(page.IsAwaitingDeviceInfo());
    EXPECT_TRUE(ReadFile(folder + "/manual.dedata").startsWith("WDXBAK1"));
    EXPECT_TRUE(QFile::exists(QGetUserConfDirPath() + "/Organization/Organization.xml"));
    // Two kept: the new backup and the newest old one.
    EXPECT_EQ(Names(folder), (QStringList{"manual.dedata", "old.dedata"}));
    EXPECT_EQ(LogRows(1), QStringList{"21|" + folder + "/manual.dedata"});
    // The folder follows the chosen file.
    EXPECT_EQ(page.BackupDir(), folder + "/");
}

TEST_F(RestoreBackupTest, PlatformBackupIntoAnotherFolderAppendsTheSuffixOnlyWhenMissing) {
    const QString other = m_folder.File("elsewhere");
    ASSERT_TRUE(QDir().mkpath(other));
    QSystemRestoreBackup page;
    page.Load();
    // The chosen name contains ".dedata" without ending in it, and that is enough for the page to
    // add nothing. A name without it, such as "manual" in the other tests, becomes
    // "manual.dedata".
    AnswerNextFileDialog(other + "/config.dedata.old");
    Child<QPushButton>(&page, "btnManualBackup_2")->click();
    ASSERT_TRUE(WaitForNotice("Successfully backed up the platform configuration data."));
    EXPECT_TRUE(QFile::exists(other + "/config.dedata.old"));
    EXPECT_EQ(LogRows(1), QStringList{"23|" + other + "/config.dedata.old"});
    EXPECT_EQ(Child<QSystemFileEditor>(&page, "fileBackup_2")->GetFile(), other + "/");

    // Cancelling changes nothing.
    AnswerNextFileDialog(QString());
    Child<QPushButton>(&page, "btnManualBackup_2")->click();
    EXPECT_FALSE(page.IsAwaitingDeviceInfo());
    EXPECT_EQ(page.m_strExportPlatConfigFile, other + "/config.dedata.old");
}

// A backup the engine cannot write is told as failed: no success row goes
// into the operation log, nothing is left under the chosen name, and the
// rotation deletes no backup of the stored folders. The chosen folder may
// turn into a plain file while the device information is saved (a drive
// swapped, another program).
TEST_F(RestoreBackupTest, AManualBackupThatCannotBeWrittenIsToldAsFailedAndDeletesNothing) {
    QSystem* store = QSystem::GetInstance();
    store->m_bAutoBackup = true;
    store->m_bAutoBackupPlatConfig = true;
    store->m_nBackupFileNum = 1;
    store->m_nPlatConfigBackupFileNum = 1;
    const QString folder = QGetUserDataDirPath() + "Backup";
    const QString platFolder = QGetUserDataDirPath() + "BackupPlatConfig";
    QSystemRestoreBackup page;
    page.Load();
    // Each stored folder gets two backups against a keep count of 1. Any rotation would delete
    // older.dedata, so an unchanged listing proves that none ran after a failure.
    for (const QString& stored : {folder, platFolder}) {
        MakeBackup(stored + "/older.dedata", 900);
        MakeBackup(stored + "/old.dedata", 800);
    }
    // A user configuration larger than the room a full volume has left.
    WriteFile(QGetUserConfDirPath() + "/Large.dat", QByteArray(1 << 20, 'x'));
    ASSERT_TRUE(QDir().mkpath(folder + "/taken.dedata"));
    // Taken after taken.dedata was made, so that folder belongs to the expected listing. It is
    // there to occupy the name the page builds from the choice "taken".
    const QStringList storedBefore = Names(folder), platBefore = Names(platFolder);
    const struct {
        const char* name;
        bool platform;
        QString chosen;
        QString blocked;  // a folder that turns into a plain file once chosen
        bool fullVolume;
    } cases[] = {
        {"the folder turns into a plain file", false, m_folder.File("drive/manual"), m_folder.File("drive"),
         false},
        {"a folder above turns into a plain file", false, m_folder.File("usb/backups/manual"),
         m_folder.File("usb"), false},
        {"onto a folder's name", false, folder + "/taken", QString(), false},
        {"on a full volume", false, folder + "/manual", QString(), true},
        {"the platform configuration, the folder turns into a plain file", true, m_folder.File("disk/manual"),
         m_folder.File("disk"), false},
        {"the platform configuration on a full volume", true, platFolder + "/manual", QString(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(c.chosen).absolutePath()));
        const QString failed =
            c.platform ? "Failed to back up the platform configuration data." : "Data backup failed.";
        QStringList seen;
        {
            // The limit lives in this inner block, so it covers the click and the wait for the
            // notice, and the checks after the block run without it. The pointer stays empty for
            // the cases that need no limit.
            std::unique_ptr<kbtest::FileSizeLimit> full;
            if (c.fullVolume) full = std::make_unique<kbtest::FileSizeLimit>(256 * 1024);
            AnswerNextFileDialog(c.chosen);
            Child<QPushButton>(&page, c.platform ? "btnManualBackup_2" : "btnManualBackup")->click();
            ASSERT_EQ(c.platform ? page.m_strExportPlatConfigFile : page.m_strExportFile,
                      c.chosen + ".dedata");
            // The device manager's answer needs the event loop: the backup
            // has not begun.
            if (!c.blocked.isEmpty()) {
                ASSERT_TRUE(QDir(c.blocked).removeRecursively());
                WriteFile(c.blocked, "x");
            }
            // The notices met on the way are collected in seen, so the checks below can also rule
            // out a success told before the failure.
            ASSERT_TRUE(WaitForNotice(failed, &seen)) << seen.join('|').toStdString();
        }
        EXPECT_FALSE(seen.contains("Data backup succeeded."));
        EXPECT_FALSE(seen.contains("Successfully backed up the platform configuration data."));
        EXPECT_EQ(LogRows(1), QStringList{c.platform ? "24|" : "22|"});
        // The newest row alone would not show a success row written just before the failure row.
        // Looking at up to 100 rows covers this case and the ones before it.
        for (const QString& row : LogRows(100))
            EXPECT_FALSE(row.startsWith("21|") || row.startsWith("23|")) << row.toStdString();
        EXPECT_EQ(Names(folder), storedBefore);
        EXPECT_EQ(Names(platFolder), platBefore);
        // isFile and not exists, because in the "taken" case a folder of exactly this name is
        // there and must remain.
        EXPECT_FALSE(QFileInfo(c.chosen + ".dedata").isFile());
        if (!c.blocked.isEmpty()) {
            EXPECT_EQ(ReadFile(c.blocked), "x");
        }
    }
}

TEST_F(RestoreBackupTest, AFailedDeviceInfoSaveIsToldAndRunsNoJob) {
    // Without the organisation folder the device manager cannot save.
    ASSERT_TRUE(QDir(QGetUserConfDirPath() + "/Organization").removeRecursively());
    const QString folder = QGetUserDataDirPath() + "Backup";
    QSystemRestoreBackup page;
    page.Load();
    AnswerNextFileDialog(folder + "/never");
    Child<QPushButton>(&page, "btnManualBackup")->click();
    ASSERT_TRUE(WaitForNotice("Save device info failed."));
    EXPECT_FALSE(page.IsAwaitingDeviceInfo());
    EXPECT_FALSE(QFile::exists(folder + "/never.dedata"));
    // No row at all, not even a failure row: the log speaks of backup jobs, and none was started
    // because the device information comes first.
    EXPECT_TRUE(LogRows(1).isEmpty());
}

TEST_F(RestoreBackupTest, ASecondClickWhileWaitingOnlyAsksToWait) {
    const QString folder = QGetUserDataDirPath() + "Backup";
    QSystemRestoreBackup page;
    page.Load();
    AnswerNextFileDialog(folder + "/first");
    Child<QPushButton>(&page, "btnManualBackup")->click();
    // The answer needs the event loop: still awaited.
    Child<QPushButton>(&page, "btnManualBackup_2")->click();
    EXPECT_EQ(NotificationTexts(), QStringList{"Please wait for the last export."});
    ASSERT_TRUE(WaitForNotice("Data backup succeeded."));
    EXPECT_TRUE(QFile::exists(folder + "/first.dedata"));
}

TEST_F(RestoreBackupTest, AnswersToOtherRequestsAreIgnored) {
    const QString folder = QGetUserDataDirPath() + "Backup";
    QSystemRestoreBackup page;
    page.Load();
    AnswerNextFileDialog(folder + "/mine");
    Child<QPushButton>(&page, "btnManualBackup")->click();
    // Someone else's save fails; the page waits for its own answer.
    KWDXLogic::GetDeviceManager()->SaveDeviceInfo(m_folder.File("missing/dir/org.xml").toUtf8().constData());
    KWDXLogic::KWDXLogicEvent added;
    added.eventId = KWDXLogic::EVENT_DEVICE_ADDED;
    // No event at all and an event of another kind are handed over directly. Neither may end the
    // wait or count as the answer.
    page.ResponseEvent(nullptr);
    page.ResponseEvent(&added);
    QStringList seen;
    ASSERT_TRUE(WaitForNotice("Data backup succeeded.", &seen));
    // A failure that was delivered late would come after the success, so the loop runs a little
    // longer before the collected notices are judged.
    QTest::qWait(20);
    seen += NotificationTexts();
    EXPECT_FALSE(seen.contains("Save device info failed."));
}

TEST_F(RestoreBackupTest, AnAnswerBeforeTheRequestIdIsKnownIsTaken) {
    PageTest::FakeDeviceManager manager;
    // The answer comes while the page is still inside its call to the manager and has no id to
    // compare with. The page must hold on to it and take it once the id is known, or it would wait
    // for an answer that has already passed.
    manager.answer = PageTest::FakeDeviceManager::Answer::BeforeTheIdIsReturned;
    theApp.pDeviceManager = &manager;
    const QString folder = QGetUserDataDirPath() + "Backup";
    {
        QSystemRestoreBackup page;
        page.Load();
        // A minute, so that a slow machine cannot run into the end of the wait, which would be
        // told as a failed save.
        page.SetDeviceInfoWaitMs(60000);
        AnswerNextFileDialog(folder + "/early");
        Child<QPushButton>(&page, "btnManualBackup")->click();
        ASSERT_TRUE(WaitForNotice("Data backup succeeded."));
        EXPECT_TRUE(manager.answerSent);
        EXPECT_TRUE(QFile::exists(folder + "/early.dedata"));
    }
    theApp.pDeviceManager = nullptr;
}

TEST_F(RestoreBackupTest, AnUnansweredSaveEndsAfterTheWait) {
    PageTest::FakeDeviceManager manager;
    theApp.pDeviceManager = &manager;
    const QString folder = QGetUserDataDirPath() + "Backup";
    {
        QSystemRestoreBackup page;
        page.Load();
        // The manager stays silent here, so the end of the wait is the sole way out. A short one
        // keeps the test quick and is told with the same notice as a save that failed.
        page.SetDeviceInfoWaitMs(30);
        AnswerNextFileDialog(folder + "/silent");
        Child<QPushButton>(&page, "btnManualBackup")->click();
        EXPECT_TRUE(page.IsAwaitingDeviceInfo());
        ASSERT_TRUE(WaitForNotice("Save device info failed."));
        EXPECT_FALSE(page.IsAwaitingDeviceInfo());
        // A late answer is ignored; the buttons work again.
        KWDXLogic::KWDXLogicEvent late;
        late.eventId = KWDXLogic::EVENT_SAVE_DEVICE_INFO;
        late.requestId = 77;
        manager.Respond(late);
        QTest::qWait(20);
        EXPECT_FALSE(QFile::exists(folder + "/silent.dedata"));
        AnswerNextFileDialog(QString());
        Child<QPushButton>(&page, "btnManualBackup")->click();
        EXPECT_FALSE(NotificationTexts().contains("Please wait for the last export."));
    }
    theApp.pDeviceManager = nullptr;
}

// -------------------------------------------------------------------- Restore

class RestoreInDialogTest : public RestoreBackupTest {
protected:
    void SetUp() override {
        RestoreBackupTest::SetUp();
        m_dialog = new QSystemConfigDlg(nullptr);
        // Setting a new parent would turn the dialog into a plain child widget. Passing its own
        // window flags again keeps it a window.
        m_dialog->setParent(&m_window, m_dialog->windowFlags());
        m_page = m_dialog->findChild<QSystemRestoreBackup*>();
        ASSERT_NE(m_page, nullptr);
        m_page->Load();
    }
    void TearDown() override {
        // The window would delete the dialog as its child, but that happens after TearDown, when
        // the device manager is already shut down. Deleting it here keeps the order, and the
        // dialog takes itself off the window's list of children.
        delete m_dialog;
        RestoreBackupTest::TearDown();
    }
    QString Staged(const char* name) const {
        return Groundwork::QRestoreAndBackup::StagingFolder() + "/" + name;
    }

    MainWindow m_window;
    QSystemConfigDlg* m_dialog = nullptr;
    QSystemRestoreBackup* m_page = nullptr;
};

TEST_F(RestoreInDialogTest, AnEmptyFileOrADeclinedQuestionStagesNothing) {
    WriteFile(m_folder.File("empty.dedata"), "");
    // No message box answer is queued: an empty file must be refused with a notice before the
    // restart question comes up.
    AnswerNextFileDialog(m_folder.File("empty.dedata"));
    Child<QPushButton>(m_page, "btnRestore_2")->click();
    EXPECT_EQ(NotificationTexts(), QStringList{"Import failed. The file is 0kb."});

    // A real backup is made with the same class that restores it. 0 means success. The suffix .sde
    // shows that the choice of file does not hang on .dedata.
    ASSERT_EQ(Groundwork::QRestoreAndBackup::GetInstance()->BackupPlatformConfigSystemData(
                  m_folder.File("good.sde")),
              0);
    KBGUI::Testing::QueueMessageBoxAnswers({KBMessageBox::kNegative});
    AnswerNextFileDialog(m_folder.File("good.sde"));
    Child<QPushButton>(m_page, "btnRestore_2")->click();
    const auto boxes = KBGUI::Testing::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, "Import need to restart software. Are you sure to go on?");
    // Enter keeps the client running, as Escape does.
    EXPECT_EQ(boxes[0].defaultButton, KBMessageBox::kNegative);
    EXPECT_FALSE(QFile::exists(Staged("ImportPlatConfig.dedata")));
    EXPECT_TRUE(LogRows(1).isEmpty());
    EXPECT_TRUE(m_window.codes.isEmpty());
}

TEST_F(RestoreInDialogTest, AFailedStagingIsLoggedAndTold) {
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"not a backup", "not a backup"},
        {"only the magic", "WDXBAK1"},
        {"cut short", QByteArray("WDXBAK1\0\0\0\x28\0C", 13)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(m_folder.File("broken.dedata"), c.bytes);
        // The restart question comes before the file is unpacked, so even a broken file is asked
        // about first and told as failed afterwards.
        KBGUI::Testing::QueueMessageBoxAnswers({KBMessageBox::kYes});
        AnswerNextFileDialog(m_folder.File("broken.dedata"));
        Child<QPushButton>(m_page, "btnRestore_2")->click();
        EXPECT_EQ(NotificationTexts(), QStringList{"Import failed."});
        EXPECT_EQ(LogRows(1), QStringList{"26|"});
        EXPECT_TRUE(m_dialog->isEnabled());
        EXPECT_FALSE(QFile::exists(Staged("ImportPlatConfig.dedata")));
    }
    // The message to the main window travels through the event loop. Without this wait a request
    // sent by mistake would not have arrived when the list is checked.
    QTest::qWait(20);
    EXPECT_TRUE(m_window.codes.isEmpty());
}

TEST_F(RestoreInDialogTest, AStagedRestoreClosesTheMainWindowForTheRestart) {
    QSystem* store = QSystem::GetInstance();
    // The value 77 goes into the backup and 5 is written over it, so reading 77 at the end can
    // come from the restored file alone.
    store->m_nLogSaveDays = 77;
    ASSERT_TRUE(store->WriteNorConfig());
    const QString backup = m_folder.File("saved.sde");
    ASSERT_EQ(Groundwork::QRestoreAndBackup::GetInstance()->BackupPlatformConfigSystemData(backup), 0);
    store->m_nLogSaveDays = 5;
    ASSERT_TRUE(store->WriteNorConfig());

    KBGUI::Testing::QueueMessageBoxAnswers({KBMessageBox::kYes});
    AnswerNextFileDialog(backup);
    Child<QPushButton>(m_page, "btnRestore_2")->click();
    EXPECT_EQ(LogRows(1), QStringList{"25|"});
    EXPECT_TRUE(QFile::exists(Staged("ImportPlatConfig.dedata")));
    // Closed for the restart once the worker has finished; meanwhile the
    // dialog waits under the overlay.
    const bool waitingSeen = !m_dialog->isEnabled() && m_page->Overlay() && m_page->Overlay()->IsWaiting();
    ASSERT_TRUE(WaitFor([this] { return !m_window.codes.isEmpty(); }));
    EXPECT_TRUE(waitingSeen);
    EXPECT_EQ(m_window.codes, QList<qint64>{102});
    EXPECT_TRUE(m_dialog->isEnabled());
    EXPECT_FALSE(m_page->Overlay()->IsWaiting());

    // The next start applies it.
    ASSERT_TRUE(Groundwork::QRestoreAndBackup::GetInstance()->ApplyStagedImport());
    EXPECT_FALSE(QFile::exists(Staged("ImportPlatConfig.dedata")));
    store->LoadConfing();
    EXPECT_EQ(store->m_nLogSaveDays, 77);
}

// Close asks only when a setting differs from the store. Neither opening
// the settings of a fresh installation nor a manual backup changes one: the
// folder field follows the chosen file and then ends in "/", yet it names
// the stored folder. A backup into another folder moves the field there, a
// folder the store does not hold, and Close asks before that is dropped.
TEST_F(RestoreInDialogTest, CloseAsksOnlyWhenASettingDiffersFromTheStore) {
    const QString stored = QGetUserDataDirPath() + "Backup";
    const QString other = m_folder.File("elsewhere");
    ASSERT_TRUE(QDir().mkpath(other));
    const struct {
        const char* what;
        QString backup;  // empty: none
        QStringList asked;
    } rows[] = {
        {"nothing done", QString(), {}},
        {"a backup into the stored folder", stored + "/manual", {}},
        {"a backup into another folder", other + "/manual", {"Quit without saving?"}},
    };
    // All rows use one dialog that is opened anew. A question is answered just where one is
    // expected, and the comparison with BoxTexts also catches a question too many.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        m_dialog->open();
        if (!row.backup.isEmpty()) {
            AnswerNextFileDialog(row.backup);
            Child<QPushButton>(m_page, "btnManualBackup")->click();
            ASSERT_TRUE(WaitForNotice("Data backup succeeded."));
            EXPECT_TRUE(Child<QSystemFileEditor>(m_page, "fileBackup")->GetFile().endsWith("/"));
        }
        if (!row.asked.isEmpty()) KBGUI::Testing::QueueMessageBoxAnswers({KBMessageBox::kYes});
        m_dialog->OnCloseBtmClicked();
        EXPECT_EQ(BoxTexts(), row.asked);
        EXPECT_FALSE(m_dialog->isVisible());
    }
}

TEST_F(RestoreBackupTest, WithoutAParentTheRestartCannotBeAsked) {
    QSystemRestoreBackup page;
    // The page stands alone here, so there is no window to send the message to. It must tell this
    // with a notice instead of following a missing parent.
    page.CloseMainWgt();
    EXPECT_EQ(NotificationTexts(), QStringList{"Get main widget failed!"});
}

}  // namespace
