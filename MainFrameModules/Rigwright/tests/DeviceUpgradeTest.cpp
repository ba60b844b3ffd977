// The firmware upgrade dialog with a scripted device-control module: every
// outcome of a run, the stall of either phase ending in a time-out, and the
// refusal to close while upgrading, by the close button or Escape.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "WDXMoudleManager.h"
#include "DevCfgTestSupport.h"
#include "DeviceConfig/CDeviceUpgradeDlg.h"
#include "DeviceConfig/Testing.h"

using namespace Rigwright;
using namespace RigwrightTest;

namespace {

constexpr int kOk = 0x400;
constexpr int kCancel = 0x400000;
const QString kTimeOut = "Waiting for the device time out, please try again!";

struct Progress {
    int64_t device;
    int64_t total;
    int64_t received;
    int progress;
};

class DeviceUpgradeTest : public ::testing::Test {
protected:
    void SetUp() override {
        theApp.pQUELT = &entity;
        Testing::SetWaitDivisor(1000);  // 5 s are 5 ms, 60 s are 60 ms
        dialog = std::make_unique<CDeviceUpgradeDlg>(nullptr);
        dialog->RefreshWindows(1);
        dialog->show();
        TakeNotificationTexts();
    }
    void TearDown() override {
        dialog.reset();
        theApp.pQUELT = nullptr;
        Testing::SetWaitDivisor(1);
    }

    QLineEdit* Path() const { return dialog->findChild<QLineEdit*>("lineUpgrade"); }
    void Start(const QString& path) {
        Path()->setText(path);
        dialog->GetButton(kOk)->click();
    }
    void Deliver(const Progress& p) {
        Quelt::DevControlNotifyUpgradeMsg message;
        message.messageId = 11009;
        message.deviceId = p.device;
        message.totalSize = p.total;
        message.receivedSize = p.received;
        message.progress = p.progress;
        dialog->DealCBMessage(&message);
    }
    QStringList WaitForNotification() {
        QStringList seen;
        WaitFor([&] {
            seen += TakeNotificationTexts();
            return !seen.isEmpty();
        });
        return seen;
    }

    DevCfgAppFolder folder;
    FakeEntity entity;
    std::unique_ptr<CDeviceUpgradeDlg> dialog;
};

TEST_F(DeviceUpgradeTest, EveryRunEndsInSuccessFailureOrATimeOutEvenWhenTheDeviceStalls) {
    struct Row {
        const char* what;
        std::vector<Progress> messages;
        QString notification;
        bool closed;
    };
    const Row rows[] = {
        {"no message at all", {}, kTimeOut, false},
        {"stalled download", {{1, 200, 100, 0}}, kTimeOut, false},
        {"stalled upgrade", {{1, 200, 200, 0}, {1, 0, 0, 50}}, kTimeOut, false},
        {"messages of another device only", {{2, 200, 100, 0}}, kTimeOut, false},
        {"device failure", {{1, 200, 200, 0}, {1, 0, 0, 30}, {1, 0, 0, -1}}, "Failed to upgrade!", true},
        {"success",
         {{1, 200, 100, 0}, {1, 200, 200, 0}, {1, 0, 0, 10}, {1, 0, 0, 100}},
         "Successfully upgrade!",
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        dialog->RefreshWindows(1);
        dialog->show();
        entity.control.calls.clear();
        QSignalSpy success(dialog.get(), &CDeviceUpgradeDlg::SignalUpgradeSuccess);
        Start("  /tmp/firmware.bin ");
        EXPECT_EQ(entity.control.calls, QStringList({"start /tmp/firmware.bin"}));
        EXPECT_FALSE(dialog->GetButton(kOk)->isEnabled());
        EXPECT_FALSE(dialog->GetButton(kCancel)->isEnabled());
        for (const Progress& p : row.messages) Deliver(p);

        EXPECT_EQ(WaitForNotification(), QStringList({row.notification}));
        EXPECT_EQ(dialog->isVisible(), !row.closed);
        EXPECT_EQ(entity.control.calls.size(), 2);
        EXPECT_EQ(entity.control.calls.value(1), "stop");
        EXPECT_EQ(success.count(), row.notification == "Successfully upgrade!" ? 1 : 0);
        if (!row.closed) {
            // Ready for another attempt on the same device.
            EXPECT_TRUE(dialog->GetButton(kOk)->isEnabled());
            EXPECT_TRUE(Path()->isEnabled());
            EXPECT_TRUE(Path()->text().isEmpty());
        }
    }
}

TEST_F(DeviceUpgradeTest, ProgressShowsOnTheBarOfItsPhase) {
    Start("/tmp/firmware.bin");
    auto* download = dialog->findChild<QProgressBar*>("barDownload");
    auto* upgrade = dialog->findChild<QProgressBar*>("barUpgrade");
    Deliver({1, 200, 84, 0});
    EXPECT_TRUE(download->isVisible());
    EXPECT_EQ(download->format(), "Down Load 42%");
    Deliver({1, 200, 200, 0});
    EXPECT_FALSE(download->isVisible());
    EXPECT_TRUE(upgrade->isVisible());
    Deliver({1, 0, 0, 57});
    EXPECT_EQ(upgrade->format(), "Upgrading 57%");
    EXPECT_EQ(upgrade->value(), 57);
    Deliver({1, 0, 0, 170});
    EXPECT_EQ(upgrade->format(), "Upgrading 170%");
    EXPECT_EQ(upgrade->value(), 57);
}

TEST_F(DeviceUpgradeTest, ABlankPathStartsNothingAndAnUpgradeCannotBeClosedButByTheHeader) {
    Start("   ");
    EXPECT_TRUE(dialog->findChild<QLabel*>("labTip")->isVisible());
    EXPECT_TRUE(entity.control.calls.isEmpty());

    Start("/tmp/firmware.bin");
    Deliver({1, 200, 100, 0});
    // Escape is refused as the close button is.
    dialog->OnCloseBtmClicked();
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(TakeNotificationTexts(),
              QStringList({"Device upgrading now,please wait!", "Device upgrading now,please wait!"}));
    EXPECT_EQ(entity.control.calls.size(), 1);

    dialog->CloseUpgradeDlg();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(TakeNotificationTexts(), QStringList({"Failed to upgrade!"}));
    EXPECT_EQ(entity.control.calls.value(1), "stop");
}

}  // namespace
