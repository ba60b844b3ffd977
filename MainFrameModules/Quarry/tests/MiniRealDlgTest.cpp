// The mini live-video dialog: the title of the channel it plays, its player's
// place, and the device's presence events, raised on the device manager's
// thread, reaching the player on the GUI thread.
#include "DCM/IRenderComponent.h"
#include "DCM/Stream.h"
#include "Groundwork/QRealPlayCtrl.h"
#include "QLogSearchCtrl/QMiniRealDlg.h"
#include "QuarryTestSupport.h"

namespace {

using QuarryTest::PageTest;
using QuarryTest::WaitFor;

class MiniRealDlg : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        theApp.pRealStreamComponent = DCM::GetRealStreamComponent();
        theApp.pRenderComponent = DCM::GetRenderComponent();
    }
    void TearDown() override {
        Quelt::Testing::SetOnline(1, true);
        PageTest::TearDown();
    }
};

TEST_F(MiniRealDlg, PlaysTheChannelUnderItsNamesAndFollowsTheDevice) {
    QMiniRealDlg dlg;
    QRealPlayCtrl* player = dlg.Player();
    EXPECT_EQ(player->geometry(), QRect(4, 32, 472, 362));
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.resize(600, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(player->geometry(), QRect(4, 32, 592, 462));

    dlg.OpenVideo("garbage");
    EXPECT_EQ(dlg.windowTitle(), QString());
    EXPECT_EQ(player->WndCamera(0), QString());

    dlg.OpenVideo("1$1$0$0");
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Recorder-1-Camera 1"));
    EXPECT_EQ(player->WndCamera(0), QStringLiteral("1$1$0$0"));
    ASSERT_TRUE(WaitFor([&] { return player->WndText(0).startsWith(QStringLiteral("Camera 1")); }));

    // Offline: the video closes and comes back with the device.
    ASSERT_TRUE(Quelt::Testing::SetOnline(1, false));
    ASSERT_TRUE(WaitFor([&] { return player->WndCamera(0).isEmpty(); }));
    ASSERT_TRUE(Quelt::Testing::SetOnline(1, true));
    ASSERT_TRUE(WaitFor([&] { return player->WndCamera(0) == QStringLiteral("1$1$0$0"); }));

    // Removed: the video closes for good.
    ASSERT_TRUE(KWDXLogic::Testing::RemoveDevice(1));
    ASSERT_TRUE(WaitFor([&] { return player->WndCamera(0).isEmpty(); }));
}

// Opened for a device that is off line, the video says so.
TEST_F(MiniRealDlg, TheVideoOfAnOfflineDeviceSaysDeviceOffline) {
    ASSERT_TRUE(Quelt::Testing::SetOnline(1, false));
    QMiniRealDlg dlg;
    dlg.OpenVideo("1$1$0$0");
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Recorder-1-Camera 1"));
    EXPECT_EQ(dlg.Player()->WndText(0), QStringLiteral("Device offline"));
    EXPECT_EQ(dlg.Player()->WndCamera(0), QString());
}

}  // namespace
