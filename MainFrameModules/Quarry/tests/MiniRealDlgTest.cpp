// The mini live-video dialog: the title of the channel it plays, its player's
// place, and the device's presence events, raised on the device manager's
// thread, reaching the player on the GUI thread, many devices' at once as
// one at a time.
#include <string>
#include <vector>

#include "DCM/IRenderComponent.h"
#include "DCM/Stream.h"
#include "Groundwork/QRealPlayCtrl.h"
#include "KWDXModel/Testing.h"
#include "QLogSearchCtrl/QMiniRealDlg.h"
#include "QuarryTestSupport.h"
#include "kbqttest/DeviceReports.h"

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

// The dialog playing Recorder-1's first camera, then the reports, told
// together or one by one: what it plays, whether it says the device is
// offline, and the closings of its video in order.
QString FollowReports(bool together, const std::vector<kbqttest::DeviceReport>& reports) {
    QMiniRealDlg dlg;
    dlg.OpenVideo("1$1$0$0");
    QStringList closed;
    QObject::connect(dlg.Player(), &QRealPlayCtrl::sgnCloseVideoNotify,
                     [&](int, int, const std::string& camera) { closed << QString::fromStdString(camera); });
    const bool told = together ? kbqttest::ReportTogether(reports) : kbqttest::ReportOneByOne(reports);
    EXPECT_TRUE(told && kbqttest::WaitTaken());
    return QStringLiteral("%1 %2 closed: %3")
        .arg(dlg.Player()->WndCamera(0), dlg.Player()->WndText(0) == "Device offline" ? "offline" : "-",
             closed.join(' '));
}

// An outage's reports reach the dialog in one turn, or in runs over several:
// its video closes and comes back as when it takes them one by one, and the
// devices it does not play change nothing.
TEST_F(MiniRealDlg, DevicesChangesTakenTogetherDoWhatTheyDoOneByOne) {
    using R = kbqttest::DeviceReport;
    struct Row {
        std::vector<R> reports;
        const char* outcome;  // one by one
    };
    const Row rows[] = {
        {{{1, R::Offline}, {6, R::Offline}, {1, R::Online}, {6, R::Online}, {1, R::Offline}, {1, R::Online}},
         "1$1$0$0 - closed: 1$1$0$0 1$1$0$0"},
        {{{6, R::Offline}, {1, R::Offline}, {2, R::Removed}, {6, R::Online}}, " offline closed: 1$1$0$0"},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(KWDXLogic::Testing::LoadSite(qgetenv("WDX_SIM_SITE").toStdString()));
        const QString oneByOne = FollowReports(false, row.reports);
        EXPECT_EQ(oneByOne.toStdString(), row.outcome);
        for (const size_t run : {size_t(512), size_t(2)}) {
            ASSERT_TRUE(KWDXLogic::Testing::LoadSite(qgetenv("WDX_SIM_SITE").toStdString()));
            KWDXModel::Testing::SetGatheredRuns(run, run == 2 ? 0 : 60000);
            EXPECT_EQ(FollowReports(true, row.reports).toStdString(), oneByOne.toStdString())
                << "runs of " << run;
            KWDXModel::Testing::ResetGatheredRuns();
        }
    }
}

}  // namespace
