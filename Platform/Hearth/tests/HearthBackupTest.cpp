// The host's part of backups: a restore staged by the last run is applied or
// refused at start and the user is told which, secrets that this computer
// cannot read are named, and the stored "Auto Backup" schedule runs a backup
// with rotation when it falls due (on a clock of the test's).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPluginLoader>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

#include "BackupSchedule.h"
#include "Groundwork/BackupRotation.h"
#include "Groundwork/ClientLogCtrl.h"
#include "Groundwork/FolderPath.h"
#include "Groundwork/QRestoreAndBackup.h"
#include "Groundwork/QSystem.h"
#include "Hearth/QSingleMainDlg.h"
#include "KBGui/KBMessageNotify.h"
#include "KBGui/Testing.h"
#include "KBPluginAPI/KBPluginAPI.h"
#include "KWDXLogic/KWDXLogic.h"
#include "KWDXLogic/Testing.h"
#include "Keystone/QueltSdk.h"
#include "StartupNotices.h"
#include "kbqttest/HostRun.h"
#include "kbtest/FileSizeLimit.h"
#include "kbtest/QtWait.h"
#include "kbtest/Wait.h"

namespace {

using Groundwork::QRestoreAndBackup;

// Creates the folder first, since QFile makes no directories, and replaces what the file held. A
// failed ASSERT leaves just this helper, so the calling test runs on with the failure recorded.
void Write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A missing or unreadable file gives an empty array, the same as an empty file, so callers compare
// with content they expect.
QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Taking the notifications also empties the list, so each call returns what was said since the
// call before. Tests also call it for that effect alone, to drop earlier texts before a step.
QStringList Notices() {
    QStringList texts;
    for (const KBGUI::Testing::Notification& n : KBGUI::Testing::TakeNotifications()) texts << n.text;
    return texts;
}

// Files only, in a case-sensitive order: "WardexLite_..." comes before "download.dedata". A path
// that is missing or is no folder gives an empty list.
QStringList Names(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

class HearthBackupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.IsValid());
        // The settings object is one for the process, so it is loaded again here, lest values set
        // by the test before carry over.
        QSystem::GetInstance()->LoadConfing();
        Notices();
    }
    void TearDown() override { Notices(); }

    TestAppFolder m_folder;
};

// ------------------------------------------------------------ At the start

TEST_F(HearthBackupTest, TheUserIsToldWhetherTheStagedRestoreWasApplied) {
    QRestoreAndBackup* engine = QRestoreAndBackup::GetInstance();
    Hearth::ApplyStagedRestore();
    EXPECT_TRUE(Notices().isEmpty()) << "nothing staged, nothing said";

    QSystem* store = QSystem::GetInstance();
    // Three values tell the sources apart: 77 goes into the backup, 5 is saved after it, so a 77
    // read back later can have come from the restore alone.
    store->m_nLogSaveDays = 77;
    ASSERT_TRUE(store->WriteNorConfig());
    const QString backup = m_folder.File("saved.sde");
    ASSERT_EQ(engine->BackupPlatformConfigSystemData(backup), 0);
    store->m_nLogSaveDays = 5;
    ASSERT_TRUE(store->WriteNorConfig());
    ASSERT_TRUE(engine->CopyImportPlatConfigWaitDir(backup));
    Hearth::ApplyStagedRestore();
    EXPECT_EQ(Notices(),
              QStringList{"The restore was applied. Brought back from the backup: the settings. Left as "
                          "they were (a restore of the settings alone): the alarm store and the "
                          "operation log."});
    // The object in memory still holds 5; the restored value shows once the settings are read from
    // disk again.
    store->LoadConfing();
    EXPECT_EQ(store->m_nLogSaveDays, 77);

    // A staged file cut short on disk: nothing of it goes in.
    const QByteArray whole = Read(backup);
    Write(QRestoreAndBackup::StagingFolder() + "/ImportPlatConfig.dedata", whole.left(whole.size() - 4));
    // 6 is in neither the backup (77) nor the earlier save (5), so any part of the damaged file
    // that went in would show.
    store->m_nLogSaveDays = 6;
    ASSERT_TRUE(store->WriteNorConfig());
    Hearth::ApplyStagedRestore();
    EXPECT_EQ(Notices(),
              QStringList{"ImportPlatConfig.dedata could not be read (damaged or no backup). It is kept as "
                          "ImportPlatConfig.dedata.bad. The restore was not applied; nothing was changed."});
    store->LoadConfing();
    EXPECT_EQ(store->m_nLogSaveDays, 6);
    EXPECT_TRUE(QFile::exists(QRestoreAndBackup::StagingFolder() + "/ImportPlatConfig.dedata.bad"));
    // Renamed to ".bad", the file no longer counts as staged, so the next start does not try it
    // again.
    EXPECT_FALSE(engine->HasStagedImport());
}

TEST_F(HearthBackupTest, SecretsThisComputerCannotReadAreNamed) {
    QSystem* store = QSystem::GetInstance();
    // With nothing unreadable the report stays silent; this is the baseline for the call after the
    // key is changed.
    Hearth::ReportUnreadableSecrets();
    EXPECT_TRUE(Notices().isEmpty());
    store->m_strDevLoginKey = "device-key";
    ASSERT_TRUE(store->WriteNorConfig());
    // Another computer's key.
    const QString key = QGetUserConfDirPath() + "/System.key";
    ASSERT_TRUE(QFile::remove(key));
    Write(key, QByteArray(32, 'o'));
    // The settings have to be read again under the replaced key before the report has anything to
    // name. The test set one password, yet the notice lists three.
    store->LoadConfing();
    Hearth::ReportUnreadableSecrets();
    EXPECT_EQ(Notices(), QStringList{"Passwords saved on another computer cannot be read here and were reset "
                                     "to their defaults; enter them again: device login password, local "
                                     "recorder password, language package password."});
}

// ------------------------------------------------------------ The schedule

TEST_F(HearthBackupTest, TheLastScheduledMomentFollowsThePeriod) {
    QSystemData store;
    const QDateTime wednesday(QDate(2026, 12, 16), QTime(10, 0));
    const struct {
        const char* name;
        // 0 is daily, 1 weekly and 2 monthly. Another value, such as 7, gives an invalid moment.
        int period;
        // Counted from Sunday as 0, so Monday is 1 and Wednesday 3; QDate::dayOfWeek has Sunday as
        // 7 instead. Read for weekly schedules.
        int weekDay;
        // Kept as text. A day the month lacks falls on its last day: "31" in November means the
        // 30th. On 15 November that is still ahead, so the last moment is 31 October.
        const char* monthDay;
        const char* time;
        QDateTime now;
        // The latest scheduled moment not after now; a moment equal to now counts as reached. On
        // Wednesday the 16th at 10:00, a weekly 11:00 on Wednesdays gives the 9th.
        QDateTime moment;
    } cases[] = {
        {"daily, earlier today", 0, 0, "1", "08:00:00", wednesday,
         QDateTime(QDate(2026, 12, 16), QTime(8, 0))},
        {"daily, later today", 0, 0, "1", "11:00:00", wednesday,
         QDateTime(QDate(2026, 12, 15), QTime(11, 0))},
        {"at the very second", 0, 0, "1", "10:00:00", wednesday, wednesday},
        {"weekly on Monday", 1, 1, "1", "08:00:00", wednesday, QDateTime(QDate(2026, 12, 14), QTime(8, 0))},
        {"weekly, today but later", 1, 3, "1", "11:00:00", wednesday,
         QDateTime(QDate(2026, 12, 9), QTime(11, 0))},
        {"weekly on Sunday", 1, 0, "1", "08:00:00", wednesday, QDateTime(QDate(2026, 12, 13), QTime(8, 0))},
        {"monthly on the 31st", 2, 0, "31", "08:00:00", QDateTime(QDate(2026, 11, 15), QTime(9, 0)),
         QDateTime(QDate(2026, 10, 31), QTime(8, 0))},
        {"the 31st in a month of 30 days", 2, 0, "31", "08:00:00",
         QDateTime(QDate(2026, 11, 30), QTime(9, 0)), QDateTime(QDate(2026, 11, 30), QTime(8, 0))},
        {"no valid time", 0, 0, "1", "25:00:00", wednesday, QDateTime()},
        {"no valid period", 7, 0, "1", "08:00:00", wednesday, QDateTime()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store.m_nBackupPeriod = c.period;
        store.m_nBackupWeekDay = c.weekDay;
        store.m_strBackupMonthDay = c.monthDay;
        store.m_strBackupTime = c.time;
        // At this call the platform configuration's fields still hold the case before, so reading
        // the wrong set of fields shows up wherever two neighbouring cases differ.
        EXPECT_EQ(Hearth::BackupSchedule::LastMoment(store, false, c.now), c.moment);
        // The platform configuration keeps a schedule of its own.
        store.m_nPlatConfigBackupPeriod = c.period;
        store.m_nPlatConfigBackupWeekDay = c.weekDay;
        store.m_strPlatConfigBackupMonthDay = c.monthDay;
        store.m_strPlatConfigBackupTime = c.time;
        EXPECT_EQ(Hearth::BackupSchedule::LastMoment(store, true, c.now), c.moment);
    }
}

// Adds a loaded site and a daily 08:00 schedule that keeps two files, on a clock the tests move by
// hand.
class ScheduleTest : public HearthBackupTest {
protected:
    void SetUp() override {
        // The base goes first, because it reloads the settings and would overwrite the schedule
        // values set below.
        HearthBackupTest::SetUp();
        const QString site =
            qEnvironmentVariable("KB_SOURCE_DIR") + "/Platform/Keystone/tests/data/site-fixture.json";
        ASSERT_TRUE(KWDXLogic::Testing::LoadSite(site.toStdString()));
        // Saving the device information needs this folder; without it the data backup fails, which
        // a test below brings about on purpose.
        ASSERT_TRUE(QDir().mkpath(QGetUserConfDirPath() + "/Organization"));
        // The rotation judges age by this reader. The modification time is used because MakeFile
        // can set it, which lets a test make files of a chosen age.
        Groundwork::SetBackupFileTimeReader([](const QFileInfo& file) { return file.lastModified(); });
        QSystem* store = QSystem::GetInstance();
        store->m_bAutoBackup = true;
        store->m_nBackupPeriod = 0;
        store->m_strBackupTime = "08:00:00";
        store->m_nBackupFileNum = 2;
        store->m_strBackupPath = m_folder.File("Backups");
    }
    void TearDown() override {
        // The reader is set for the whole process, so it is taken out again before other tests
        // run. The base's part comes last, the reverse of SetUp.
        Groundwork::SetBackupFileTimeReader(nullptr);
        KWDXLogic::ShutdownDeviceManager();
        Quelt::ShutdownQUELT();
        HearthBackupTest::TearDown();
    }

    // The age counts back from the computer's clock, not from m_now. The default bytes are those a
    // backup begins with, so the rotation takes the file for one of the client's.
    static void MakeFile(const QString& path, int secondsOld, const QByteArray& bytes = "WDXBAK1") {
        Write(path, bytes);
        QFile file(path);
        // ReadWrite keeps the content, where WriteOnly would empty the file. The time is set after
        // the bytes are written, since writing would change it again.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-secondsOld),
                                     QFileDevice::FileModificationTime));
    }

    // Ten seconds before the daily moment. The schedules get a function that reads this member, so
    // changing it moves their clock at once.
    QDateTime m_now{QDate(2026, 12, 16), QTime(7, 59, 50)};
};

// Two files are kept: the new backup and "old" (800 s). "older" (900 s) goes. The films and the
// download are older still but do not begin as a backup does, so they are neither counted nor
// deleted, though the download has the same extension.
TEST_F(ScheduleTest, ADueScheduleWritesABackupAndKeepsOnlyTheNewestOfTheClients) {
    const QString folder = m_folder.File("Backups");
    MakeFile(folder + "/older.dedata", 900);
    MakeFile(folder + "/old.dedata", 800);
    MakeFile(folder + "/film.001", 950, "Rar!\x1a");
    MakeFile(folder + "/film.002", 950, "more");
    MakeFile(folder + "/download.dedata", 990, "PK\x03\x04");

    Hearth::BackupSchedule schedule(
        KWDXLogic::GetDeviceManager(), [this] { return m_now; }, 60000, 5000);
    QSignalSpy finished(&schedule, &Hearth::BackupSchedule::BackupFinished);
    // Started before 08:00, so that the moment falls between the start and a later Check.
    schedule.Start();
    m_now = m_now.addSecs(9);  // 07:59:59
    schedule.Check();
    // Turns the event loop, so that a backup begun by mistake would have a chance to report
    // itself.
    QTest::qWait(20);
    EXPECT_EQ(finished.count(), 0);

    m_now = m_now.addSecs(6);  // 08:00:05
    schedule.Check();
    // The signal may already have come during Check. Waiting alone would then look for a second
    // one and time out, so the count is asked first.
    ASSERT_TRUE(finished.count() == 1 || finished.wait(5000));
    // The signal carries whether it was the platform configuration, a result code with 0 for
    // success, and the path of the file.
    EXPECT_EQ(finished[0][0].toBool(), false);
    EXPECT_EQ(finished[0][1].toInt(), 0);
    // The name carries the time of the Check that ran the backup, 08:00:05, not the scheduled
    // 08:00:00.
    const QString written = folder + "/WardexLite_20261216_080005.dedata";
    EXPECT_EQ(finished[0][2].toString(), written);
    EXPECT_TRUE(Read(written).startsWith("WDXBAK1"));
    EXPECT_TRUE(QFile::exists(QGetUserConfDirPath() + "/Organization/Organization.xml"));
    EXPECT_EQ(Names(folder), (QStringList{"WardexLite_20261216_080005.dedata", "download.dedata", "film.001",
                                          "film.002", "old.dedata"}));
    EXPECT_EQ(Notices(), QStringList{"Scheduled data backup written: " + written});
    // The operation log stamps its rows with the computer's clock, so the search is around the
    // real time and not around m_now. Code 21 is the row of a data backup that succeeded.
    const QList<ClientLogCtrl::Row> rows = ClientLogCtrl::GetInstance()->QueryRows(
        QDateTime::currentDateTime().addSecs(-60), QDateTime::currentDateTime().addSecs(60), {21});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].note, written);

    // Once per moment; the next is tomorrow's.
    m_now = m_now.addSecs(60);
    // At 08:01:05 the last moment is still today's 08:00:00, which has been dealt with, so nothing
    // runs.
    schedule.Check();
    QTest::qWait(20);
    EXPECT_EQ(finished.count(), 1);
}

// Both schedules fall due at the same second. One Check serves both, the data backup first and the
// platform configuration second.
TEST_F(ScheduleTest, BothKindsRunOneAfterTheOtherAndAFailedSaveWritesNothing) {
    QSystem* store = QSystem::GetInstance();
    store->m_bAutoBackupPlatConfig = true;
    store->m_strPlatConfigBackupTime = "08:00:00";
    store->m_nPlatConfigBackupFileNum = 5;
    store->m_strPlatConfigBackupPath = m_folder.File("PlatConfig");
    Hearth::BackupSchedule schedule(
        KWDXLogic::GetDeviceManager(), [this] { return m_now; }, 60000, 5000);
    QSignalSpy finished(&schedule, &Hearth::BackupSchedule::BackupFinished);
    schedule.Start();
    m_now = m_now.addSecs(15);
    schedule.Check();
    // The second backup follows the first through the event loop, so the wait keeps turning it
    // until both have reported.
    ASSERT_TRUE(kbtest::WaitUntil([&] { return finished.count() >= 2; }, 5000, [] { QTest::qWait(10); }));
    EXPECT_EQ(finished[0][0].toBool(), false);
    EXPECT_EQ(finished[1][0].toBool(), true);
    EXPECT_EQ(Names(m_folder.File("PlatConfig")), QStringList{"WardexLite_20261216_080005.dedata"});

    // Without the organisation folder the device information cannot be
    // saved: the backup does not run and the user is told.
    ASSERT_TRUE(QDir(QGetUserConfDirPath() + "/Organization").removeRecursively());
    // With this kind off, the third signal can only be the data backup's.
    store->m_bAutoBackupPlatConfig = false;
    // Drops the two success notices, so that the comparison at the end sees the failure's text
    // alone.
    Notices();
    // From 08:00:05 to the same time a day later passes exactly one new moment.
    m_now = m_now.addDays(1);
    schedule.Check();
    ASSERT_TRUE(kbtest::WaitUntil([&] { return finished.count() >= 3; }, 5000, [] { QTest::qWait(10); }));
    EXPECT_NE(finished[2][1].toInt(), 0);
    // A failed backup still reports the path it was meant for, and no partial file may be left
    // there.
    EXPECT_FALSE(QFile::exists(finished[2][2].toString()));
    EXPECT_EQ(Notices(), QStringList{"Scheduled data backup failed."});
}

// A scheduled backup the engine cannot write is told as failed: no success
// row goes into the operation log, and the rotation deletes no backup.
TEST_F(ScheduleTest, ABackupThatCannotBeWrittenIsToldAsFailedAndDeletesNothing) {
    QSystem* store = QSystem::GetInstance();
    // A user configuration larger than the room a full volume has left.
    Write(QGetUserConfDirPath() + "/Large.dat", QByteArray(1 << 20, 'x'));
    // One file in the way serves two kinds of failure: as the backup folder itself, and as a
    // parent under which no folder can be made.
    Write(m_folder.File("plain-file"), "x");
    const struct {
        const char* name;
        bool platformConfig;
        QString folder;
        bool fullVolume;  // else the folder cannot be made
    } cases[] = {
        {"the folder is a plain file", false, m_folder.File("plain-file"), false},
        {"a folder above is a plain file", false, m_folder.File("plain-file/Backups"), false},
        {"on a full volume", false, m_folder.File("Backups"), true},
        {"the platform configuration's folder is a plain file", true, m_folder.File("plain-file"), false},
        {"the platform configuration on a full volume", true, m_folder.File("PlatConfig"), true},
    };
    // Counts the rows of one code around the real time. The ten minutes each way take in rows from
    // earlier cases too, so failures are compared with a count taken beforehand.
    const auto logRows = [](int code) {
        const QDateTime now = QDateTime::currentDateTime();
        return ClientLogCtrl::GetInstance()->QueryRows(now.addSecs(-600), now.addSecs(600), {code}).size();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One kind is on per case, so the first signal belongs to the case.
        store->m_bAutoBackup = !c.platformConfig;
        store->m_bAutoBackupPlatConfig = c.platformConfig;
        (c.platformConfig ? store->m_strPlatConfigBackupPath : store->m_strBackupPath) = c.folder;
        (c.platformConfig ? store->m_nPlatConfigBackupFileNum : store->m_nBackupFileNum) = 1;
        // More backups than the folder keeps.
        if (c.fullVolume) {
            // Two backups where one may be kept: a rotation that ran in spite of the failure would
            // have to delete one, and the comparison of names would show it.
            MakeFile(c.folder + "/older.dedata", 900);
            MakeFile(c.folder + "/old.dedata", 800);
        }
        const QStringList before = Names(c.folder);
        // Codes 22 and 24 are the failure rows of the data and the platform configuration backup;
        // 21 and 23 are their success rows.
        const int failedRows = logRows(c.platformConfig ? 24 : 22);
        // Ten seconds before the next day's moment.
        m_now = QDateTime(m_now.date().addDays(1), QTime(7, 59, 50));
        // A new schedule for each case, started at 07:59:50 of a day not used before, so that no
        // earlier case has already dealt with the moment.
        Hearth::BackupSchedule schedule(
            KWDXLogic::GetDeviceManager(), [this] { return m_now; }, 60000, 5000);
        QSignalSpy finished(&schedule, &Hearth::BackupSchedule::BackupFinished);
        schedule.Start();
        m_now = m_now.addSecs(15);
        {
            // The limit of 256 KiB is below the 1 MiB of Large.dat, so the write breaks off
            // midway. It holds to the end of this block and is lifted before the checks below.
            std::unique_ptr<kbtest::FileSizeLimit> full;
            if (c.fullVolume) full = std::make_unique<kbtest::FileSizeLimit>(256 * 1024);
            schedule.Check();
            ASSERT_TRUE(
                kbtest::WaitUntil([&] { return finished.count() >= 1; }, 5000, [] { QTest::qWait(10); }));
        }
        EXPECT_EQ(finished[0][0].toBool(), c.platformConfig);
        EXPECT_NE(finished[0][1].toInt(), 0);
        EXPECT_FALSE(QFileInfo(finished[0][2].toString()).exists());
        EXPECT_EQ(Notices().join('|').toStdString(),
                  c.platformConfig ? "Scheduled backup of the platform configuration failed."
                                   : "Scheduled data backup failed.");
        EXPECT_EQ(logRows(21) + logRows(23), 0);
        // Exactly one row more than before: the failure is logged once, not repeated.
        EXPECT_EQ(logRows(c.platformConfig ? 24 : 22), failedRows + 1);
        EXPECT_EQ(Names(c.folder).join(' ').toStdString(), before.join(' ').toStdString());
        // The file standing in the folder's place must not be replaced to make room for the
        // folder.
        EXPECT_EQ(Read(m_folder.File("plain-file")), "x");
    }
}

// ------------------------------------------------------- Through the host

TEST_F(HearthBackupTest, TheHostAppliesTheStagedRestoreBeforeAnythingAndSaysSo) {
    // The plug-in is loaded by a path under the current folder, so the program's own folders are
    // linked into the test's.
    for (const char* entry : {"Solutions", "Skin", "Sim"}) m_folder.LinkFromAppDir(entry);
    // Begins as a backup does but has nothing after that, so it is recognised by its start and
    // then refused as damaged.
    Write(QRestoreAndBackup::StagingFolder() + "/Import.dedata", "WDXBAK1");
    QPluginLoader loader(QDir::current().absoluteFilePath("Solutions/libHearth.so"));
    auto* hearth = qobject_cast<KBPluginAPI::IWidget*>(loader.instance());
    ASSERT_NE(hearth, nullptr) << loader.errorString().toStdString();
    QStringList shown;
    KBGUI::KBMessageNotify* notifier = KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance();
    // Connected before the host runs, because the restore is dealt with at its start. The lambda
    // holds a reference to shown, so the connection is cut before that list goes away.
    const QMetaObject::Connection seen =
        QObject::connect(notifier, &KBGUI::KBMessageNotify::SignalNotification,
                         [&shown](int, const QString&, const QString& text) { shown << text; });
    // The window closes itself after 50 ms, which ends the run and lets RunHost return.
    const int code =
        kbqttest::RunHost(hearth, [](QWidget* window) { QTimer::singleShot(50, window, &QWidget::close); });
    EXPECT_EQ(code, 0);
    QObject::disconnect(seen);
    loader.unload();
    // Looks for the one text among those shown, as the host may give other notifications in the
    // same run.
    EXPECT_TRUE(
        shown.contains("Import.dedata could not be read (damaged or no backup). It is kept as "
                       "Import.dedata.bad. The restore was not applied; nothing was changed."))
        << shown.join('\n').toStdString();
    EXPECT_TRUE(QFile::exists(QRestoreAndBackup::StagingFolder() + "/Import.dedata.bad"));
}

// After a restore from another computer the start has two notices; the main
// window's notice bar shows them one after the other, each until the user has
// seen it ("OK", by keys), however long that takes: each stays kept for the
// next start until then.
TEST_F(HearthBackupTest, TheStartNoticesOfARestoreStayUntilTheUserHasSeenThem) {
    for (const char* entry : {"Solutions", "Skin", "Sim"}) m_folder.LinkFromAppDir(entry);
    QSystem* store = QSystem::GetInstance();
    store->m_strDevLoginKey = "device-key";
    ASSERT_TRUE(store->WriteNorConfig());
    const QString backup = m_folder.File("saved.sde");
    // The backup is made and staged while the old key is in place; the key is replaced afterwards.
    // The next start thus has both things to tell: the restore it applied and the passwords it
    // cannot read.
    ASSERT_EQ(QRestoreAndBackup::GetInstance()->BackupPlatformConfigSystemData(backup), 0);
    ASSERT_TRUE(QRestoreAndBackup::GetInstance()->CopyImportPlatConfigWaitDir(backup));
    // This computer's key is not the one the backup's passwords were saved with.
    const QString key = QGetUserConfDirPath() + "/System.key";
    ASSERT_TRUE(QFile::remove(key));
    Write(key, QByteArray(32, 'o'));
    qputenv("WDX_SIM_ALARMS", "0");
    QPluginLoader loader(QDir::current().absoluteFilePath("Solutions/libHearth.so"));
    auto* hearth = qobject_cast<KBPluginAPI::IWidget*>(loader.instance());
    ASSERT_NE(hearth, nullptr) << loader.errorString().toStdString();

    const QString kept = QGetUserDataDirPath() + "Notices";
    QStringList shown;
    // Both stay false when the notice or its button is missing, or the button does not get the
    // keyboard in time, so the test then fails at the expectations below.
    bool keptWhileShown = false, stayedPastTheLine = false;
    const int code = kbqttest::RunHostWith<QSingleMainDlg>(hearth, [&](QSingleMainDlg* window) {
        auto* text = window->findChild<QLabel*>("NoticeText");
        auto* ok = window->findChild<QPushButton*>("btnNoticeSeen");
        // The first notice has to hold the keyboard on its "OK" button, since the key presses
        // below go to whichever control has the focus.
        if (text && ok && kbtest::WaitTurningEventLoop([&] { return window->focusWidget() == ok; }, 10000)) {
            keptWhileShown = QFile::exists(kept);
            // Longer than any notification of the status line lasts.
            window->SetNotificationLifetime(1);
            window->OnNotification(1, QString(), "a page's notification");
            auto* line = window->findChild<QLabel*>("NotificationStrip");
            const QString first = text->text();
            // The status line's notification must run out while the notice still has the same
            // text: the two do not share a lifetime.
            stayedPastTheLine = kbtest::WaitTurningEventLoop([&] { return line->text().isEmpty(); }, 5000) &&
                                text->text() == first;
            // Two notices are expected; the third round would catch one too many, and ends the
            // loop if "OK" did not take a notice away.
            for (int i = 0; i < 3 && text->isVisible(); ++i) {
                shown << text->text();
                // Space presses the focused button. After the first notice the focus must be on
                // "OK" again for the second to go.
                QTest::keyClick(window->focusWidget(), Qt::Key_Space);
            }
        }
        window->close();
    });
    EXPECT_EQ(code, 0);
    loader.unload();
    EXPECT_TRUE(keptWhileShown) << "kept for the next start until seen";
    EXPECT_TRUE(stayedPastTheLine);
    EXPECT_EQ(
        shown.join('\n').toStdString(),
        "The restore was applied. Brought back from the backup: the settings. Left as they were (a restore "
        "of the settings alone): the alarm store and the operation log.\n"
        "Passwords saved on another computer cannot be read here and were reset to their defaults; enter "
        "them again: device login password, local recorder password, language package password.");
    // The file of kept notices goes once the last has been seen; were it left, the next start
    // would tell them again.
    EXPECT_FALSE(QFile::exists(kept)) << "seen, told by no later start";
}

}  // namespace
