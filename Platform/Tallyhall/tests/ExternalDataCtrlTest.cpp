// The attendance module's intake: one control per owner, rows stored in
// UserData/Tallyhall.db in one transaction (read back with sqlite3), and a
// database that cannot be written.
#include <gtest/gtest.h>

#include <QDir>

#include "KWDXLogic/AccessControl.h"
#include "Tallyhall/ExternalDataCtrl.h"
#include "kbtest/Peers.h"
#include "kbtest/TempDir.h"

namespace {

// Moves the process into a temporary folder for each test, since the code under test finds its
// database relative to the current directory.
class ExternalDataCtrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(folder.path()));
    }
    // Runs before the members are destroyed, so the process has left the folder by the time its
    // TempDir goes away.
    void TearDown() override { QDir::setCurrent(previous); }
    kbtest::TempDir folder{"tallyhall"};
    QString previous;
};

}  // namespace

TEST_F(ExternalDataCtrlTest, EachOwnerHasOneControlUntilItsRelease) {
    // Only the addresses of these variables matter; their values are never read.
    int first = 0, second = 0;
    Tallyhall::ExternalDataCtrl* control = Tallyhall::ExternalDataCtrl::GetExternalInstance(&first);
    EXPECT_EQ(Tallyhall::ExternalDataCtrl::GetExternalInstance(&first), control);
    EXPECT_NE(Tallyhall::ExternalDataCtrl::GetExternalInstance(&second), control);
    Tallyhall::ExternalDataCtrl::UnInstance(&first);
    Tallyhall::ExternalDataCtrl::UnInstance(&second);
    // The second release finds no entry and must return without deleting anything.
    Tallyhall::ExternalDataCtrl::UnInstance(&second);
}

TEST_F(ExternalDataCtrlTest, RowsAreStoredInTallyhallDb) {
    if (kbtest::FindProgram("sqlite3").empty()) GTEST_SKIP() << "no sqlite3 tool";
    int owner = 0;
    std::vector<KWDXLogic::tagAccessAttendanceData> rows(2);
    rows[0].nPersonId = 3;
    rows[0].nAttendanceTime = 1700000000000;
    rows[0].nAttendanceMethod = 15;
    rows[0].strCardNo = "12345678";
    // This is 2^32 + 2, so a cut to 32 bits anywhere on the way would read back as 2.
    rows[0].nDeviceId = 4294967298;  // above 2^32
    // The fields not set on this row are expected back as 0 or as empty text.
    rows[1].nPersonId = 4;
    rows[1].strPicture = "swipe.jpg";
    Tallyhall::ExternalDataCtrl* control = Tallyhall::ExternalDataCtrl::GetExternalInstance(&owner);
    ASSERT_EQ(control->AddExternalATNDData(rows), 0);
    Tallyhall::ExternalDataCtrl::UnInstance(&owner);
    // Ordering by the autoincrement id checks that rows are kept in vector order. Channel is not
    // selected, so this test does not cover it.
    EXPECT_EQ(kbtest::Sqlite3(folder / "UserData/Tallyhall.db",
                              "SELECT PersonID, AttendanceTime, Method, CardNo, DeviceID, Picture "
                              "FROM ExternalAttendance ORDER BY id"),
              "3|1700000000000|15|12345678|4294967298|\n4|0|0||0|swipe.jpg\n");
}

TEST_F(ExternalDataCtrlTest, ADatabaseThatCannotBeWrittenStoresNothing) {
    // A plain file takes the name of the folder, so UserData/Tallyhall.db cannot be created
    // beneath it and the call fails before any insert.
    ASSERT_TRUE(kbtest::WriteFile(folder / "UserData", "not a folder"));
    int owner = 0;
    Tallyhall::ExternalDataCtrl* control = Tallyhall::ExternalDataCtrl::GetExternalInstance(&owner);
    EXPECT_EQ(control->AddExternalATNDData(std::vector<KWDXLogic::tagAccessAttendanceData>(1)), -1);
    Tallyhall::ExternalDataCtrl::UnInstance(&owner);
}
