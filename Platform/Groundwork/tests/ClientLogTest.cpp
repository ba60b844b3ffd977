// The client operation log: rows go to SQLite with their code, kind and
// remark exactly as given, queries filter by time and code, and rows older
// than the journal retention are deleted.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <thread>

#include "Groundwork/ClientLogCtrl.h"
#include "Groundwork/QSystem.h"
#include "TestAppFolder.h"

namespace {

DCM::clientlog_decrinfo_e Code(int value) { return static_cast<DCM::clientlog_decrinfo_e>(value); }

class ClientLogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "ClientLogTest";
            static char* argv[] = {name, nullptr};
            static QCoreApplication app(argc, argv);
        }
    }
    void SetUp() override {
        ASSERT_TRUE(m_folder.IsValid());
        QSystem::GetInstance()->LoadConfing();
    }
    TestAppFolder m_folder;
};

TEST_F(ClientLogTest, RowsKeepTheirTextAndKindAndFilterByCode) {
    ClientLogCtrl* log = ClientLogCtrl::GetInstance();
    const std::string hostile = "x'); DROP TABLE ClientLog; -- \xc3\xa9";
    ASSERT_EQ(log->WriteClientOperateLog(Code(21), 7, 2, "backup to /data"), 0);
    ASSERT_EQ(log->WriteClientOperateLog(Code(5), 7, 2, hostile), 0);
    std::thread worker([log] { EXPECT_EQ(log->WriteClientOperateLog(Code(6), 7, 2, "from a worker"), 0); });
    worker.join();
    EXPECT_TRUE(QFile::exists(ClientLogCtrl::DatabasePath()));

    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto all = log->QueryRows(now.addSecs(-60), now.addSecs(60));
    ASSERT_EQ(all.size(), 3);
    const auto started = log->QueryRows(now.addSecs(-60), now.addSecs(60), {5});
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0].note, QString::fromStdString(hostile));
    EXPECT_EQ(started[0].logType, 2);
    EXPECT_EQ(started[0].deviceId, 7);
    EXPECT_EQ(started[0].channel, 2);
    const auto backups = log->QueryRows(now.addSecs(-60), now.addSecs(60), {21, 22});
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(backups[0].logType, 1);
    EXPECT_EQ(backups[0].deviceId, -1);
    EXPECT_TRUE(log->QueryRows(now.addSecs(-600), now.addSecs(-60)).isEmpty());
}

TEST_F(ClientLogTest, RowsOlderThanTheRetentionAreDeleted) {
    ClientLogCtrl* log = ClientLogCtrl::GetInstance();
    ASSERT_EQ(log->WriteClientOperateLog(Code(44), -1, -1, "upgrade"), 0);
    QSystem::GetInstance()->m_nLogSaveDays = 30;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    EXPECT_EQ(log->DeleteExpiredRows(now.addDays(29)), 0);
    EXPECT_EQ(log->DeleteExpiredRows(now.addDays(31)), 1);
    EXPECT_TRUE(log->QueryRows(now.addSecs(-60), now.addSecs(60)).isEmpty());
}

}  // namespace
