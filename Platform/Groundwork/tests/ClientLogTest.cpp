// The client operation log: rows go to SQLite with their code, kind and
// remark exactly as given, queries filter by time and code, and rows older
// than the journal retention are deleted.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <thread>

#include "DCM/RecordAccess.h"
#include "Groundwork/ClientLogCtrl.h"
#include "Groundwork/ClientLogSearchComponent.h"
#include "Groundwork/QSystem.h"
#include "kbqttest/TestAppFolder.h"

namespace {

// Exercises the client operation log from writing to expiry. Rows go in through the ClientLogCtrl
// singleton and are read back either by its own QueryRows or by the search component, so both
// readers are checked against one store; the last test does the same for the recording index. The
// singletons outlive a test, so each test gets its own application folder and loads the settings
// again. The exact row counts hold only because a test starts with an empty log.
DCM::clientlog_decrinfo_e Code(int value) { return static_cast<DCM::clientlog_decrinfo_e>(value); }

class ClientLogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureCoreApplication(); }
    // The folder member is built before this runs, so the settings are loaded for that folder and
    // replace values an earlier test left in the singleton.
    void SetUp() override {
        ASSERT_TRUE(m_folder.IsValid());
        QSystem::GetInstance()->LoadConfing();
    }
    TestAppFolder m_folder;
};

TEST_F(ClientLogTest, RowsKeepTheirTextAndKindAndFilterByCode) {
    ClientLogCtrl* log = ClientLogCtrl::GetInstance();
    // The quote would end an SQL string literal, the rest would run as a statement, and the last
    // two bytes are one UTF-8 letter. Reading it back unchanged shows that the text is neither
    // executed nor re-encoded.
    const std::string hostile = "x'); DROP TABLE ClientLog; -- \xc3\xa9";
    ASSERT_EQ(log->WriteClientOperateLog(Code(21), 7, 2, "backup to /data"), 0);
    ASSERT_EQ(log->WriteClientOperateLog(Code(5), 7, 2, hostile), 0);
    // A write from a second thread must work too. The join comes before the queries, so the third
    // row is there to be counted.
    std::thread worker([log] { EXPECT_EQ(log->WriteClientOperateLog(Code(6), 7, 2, "from a worker"), 0); });
    worker.join();
    EXPECT_TRUE(QFile::exists(ClientLogCtrl::DatabasePath()));

    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto all = log->QueryRows(now.addSecs(-60), now.addSecs(60));
    ASSERT_EQ(all.size(), 3);
    const auto started = log->QueryRows(now.addSecs(-60), now.addSecs(60), {5});
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0].note, QString::fromStdString(hostile));
    // The kind is not an argument of the write: it follows from the code, 5 giving kind 2 and 21
    // giving kind 1 below.
    EXPECT_EQ(started[0].logType, 2);
    EXPECT_EQ(started[0].deviceId, 7);
    EXPECT_EQ(started[0].channel, 2);
    const auto backups = log->QueryRows(now.addSecs(-60), now.addSecs(60), {21, 22});
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(backups[0].logType, 1);
    // This row was written with device 7, yet reads back as -1: rows of this kind carry no device.
    EXPECT_EQ(backups[0].deviceId, -1);
    EXPECT_TRUE(log->QueryRows(now.addSecs(-600), now.addSecs(-60)).isEmpty());
}

TEST_F(ClientLogTest, RowsOlderThanTheRetentionAreDeleted) {
    ClientLogCtrl* log = ClientLogCtrl::GetInstance();
    ASSERT_EQ(log->WriteClientOperateLog(Code(44), -1, -1, "upgrade"), 0);
    // Set in memory only; the deletion takes the retention from this field.
    QSystem::GetInstance()->m_nLogSaveDays = 30;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The argument stands for the current time. With 30 days kept, a clean-up at day 29 puts the
    // limit a day before the row, which stays, and one at day 31 puts it a day after, so one row
    // is deleted.
    EXPECT_EQ(log->DeleteExpiredRows(now.addDays(29)), 0);
    EXPECT_EQ(log->DeleteExpiredRows(now.addDays(31)), 1);
    EXPECT_TRUE(log->QueryRows(now.addSecs(-60), now.addSecs(60)).isEmpty());
}

// A retention of no days or fewer, as a settings file edited by hand or
// restored may hold, counts as one day: the clean-up when the client starts
// again never takes what was written today.
TEST_F(ClientLogTest, TheCleanUpAtStartKeepsARowWrittenNowWhateverTheRetentionSays) {
    // Besides zero and negatives, the list has the smallest 32-bit integer, which has no positive
    // counterpart, and two values that are not numbers.
    for (const char* days : {"0", "-1", "-365", "-2147483648", "none", ""}) {
        SCOPED_TRACE(days);
        // A new folder for each value gives an empty log, so the counts below see just this
        // round's row.
        TestAppFolder folder;
        ASSERT_TRUE(QDir().mkpath("Conf/User"));
        QFile ini(QSystem::ConfigFilePath());
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QByteArray("[Normal]\nLogSaveDays=") + days + "\n");
        ini.close();
        QSystem::GetInstance()->LoadConfing();
        // Loading keeps the value as it is, not raised to one, so the one-day minimum has to come
        // from the deletion itself.
        ASSERT_LE(QSystem::GetInstance()->m_nLogSaveDays, 0);

        ClientLogCtrl* log = ClientLogCtrl::GetInstance();
        ASSERT_EQ(log->WriteClientOperateLog(Code(44), -1, -1, "written now"), 0);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The client is started again a few minutes later.
        EXPECT_EQ(log->DeleteExpiredRows(now.addSecs(300)), 0);
        EXPECT_EQ(log->QueryRows(now.addSecs(-60), now.addSecs(60)).size(), 1);
        // A day on, the row goes.
        EXPECT_EQ(log->DeleteExpiredRows(now.addDays(1).addSecs(60)), 1);
    }
}

}  // namespace

namespace {

// The search component the log page uses: counts and pages newest first,
// matches the keyword literally, and relates the upgrade entry's code to the
// upgrade rows' code.
TEST_F(ClientLogTest, TheSearchComponentCountsPagesAndMatchesLiterally) {
    ClientLogCtrl* log = ClientLogCtrl::GetInstance();
    ASSERT_EQ(log->WriteClientOperateLog(Code(5), 1, 0, "it's 50%_off"), 0);
    ASSERT_EQ(log->WriteClientOperateLog(Code(5), 1, 0, "its 50xyoff"), 0);
    ASSERT_EQ(log->WriteClientOperateLog(Code(6), 1, 0, "a\\b"), 0);
    ASSERT_EQ(log->WriteClientOperateLog(Code(44), -1, -1, "V2"), 0);
    DCM::IClientLogSearchComponent* search = Groundwork::CClientLogSearchComponent::GetInstance();
    const unsigned int now = static_cast<unsigned int>(QDateTime::currentSecsSinceEpoch());
    // The codes to match are the map's values, not its keys.
    const std::map<int, int> operations{{0, 5}, {1, 6}};
    // With no keyword the three rows of codes 5 and 6 count and "V2" does not. As an SQL pattern
    // "50%" would also match "its 50xyoff", and "_" or "%" alone would match all three; taken
    // literally each finds one row.
    const struct {
        const char* keyword;
        int count;
    } cases[] = {{nullptr, 3}, {"50%", 1}, {"_", 1}, {"'", 1}, {"\\", 1}, {"off", 2}, {"%", 1}};
    for (const auto& c : cases) {
        // Starting from -1 shows a count that the query never set.
        int count = -1;
        ASSERT_EQ(search->QueryClientLogCount(now - 60, now + 60, c.keyword, operations, count), 0);
        EXPECT_EQ(count, c.count) << (c.keyword ? c.keyword : "(none)");
    }
    std::map<int, DCM::ClientLogInfo*> rows;
    // Newest first the matches are "a\b", "its 50xyoff", "it's 50%_off". Skipping one and taking
    // one gives the middle row, which has key 0 because keys count from the start of the page.
    ASSERT_EQ(search->QueryClientLog(now - 60, now + 60, nullptr, operations, 1, 1, rows), 0);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_STREQ(rows.at(0)->note, "its 50xyoff") << "newest first, from the second";
    // The caller owns the returned rows. The map is cleared after the deletes because it is passed
    // to a query again below.
    for (auto& row : rows) delete row.second;
    rows.clear();

    // Code 39 is asked for, but the row was written with 44.
    int upgrades = 0;
    ASSERT_EQ(search->QueryClientLogCount(now - 60, now + 60, nullptr, {{0, 39}}, upgrades), 0);
    EXPECT_EQ(upgrades, 1);
    int none = -1;
    ASSERT_EQ(search->QueryClientLogCount(now - 60, now + 60, nullptr, {}, none), 0);
    EXPECT_EQ(none, 0) << "no code chosen matches nothing";
    // A zero page size means no limit here, since the row still comes back.
    ASSERT_EQ(search->QueryClientLog(now - 60, now + 60, nullptr, {{0, 44}}, 0, 0, rows), 0);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.at(0)->logType, 1);
    for (auto& row : rows) delete row.second;
}

// Recordings of a camera that overlap the 30 seconds either side of an alarm.
TEST_F(ClientLogTest, TheRecordIndexFindsTheRecordingsAroundAnAlarm) {
    DCM::IRecordAccessComponent* records = DCM::GetRecordAccessComponent();
    ASSERT_EQ(records->AddRecordIndex("1$1$0$0", 1000, 1100, "/rec/a.simrec", 2), 0);
    ASSERT_EQ(records->AddRecordIndex("1$1$0$0", 900, 970, "/rec/early.simrec", 2), 0);
    ASSERT_EQ(records->AddRecordIndex("1$1$0$0", 1130, 1200, "/rec/late.simrec", 2), 0);
    ASSERT_EQ(records->AddRecordIndex("1$1$0$1", 1000, 1100, "/rec/other.simrec", 2), 0);
    std::list<DCM::RecordInfo> found;
    // The window is 1070 to 1130. The first recording overlaps it, the late one starts exactly on
    // its edge and counts, the early one ended at 970, and the other belongs to a different
    // camera.
    ASSERT_EQ(records->QueryAlarmRecord(1100, 2, "1$1$0$0", &found), 0);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_STREQ(found.front().filePathHead, "/rec/");
    EXPECT_STREQ(found.front().filePathTail, "a.simrec");
    EXPECT_STREQ(found.back().filePathTail, "late.simrec");
    EXPECT_STREQ(found.front().cameraId, "1$1$0$0");
    found.clear();
    // Now the window is 970 to 1030, so the early recording counts by its last second. It comes
    // first although it was added second: the order is by time, not by insertion.
    ASSERT_EQ(records->QueryAlarmRecord(1000, 2, "1$1$0$0", &found), 0);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_STREQ(found.front().filePathTail, "early.simrec");
    EXPECT_EQ(records->QueryAlarmRecord(1000, 2, nullptr, &found), -1);
}

}  // namespace
