// The settings pop-up: its two boxes show and set the status manager's
// switches.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QSignalSpy>
#include <QTest>

#include "AlarmCenter/QRealPaly/AlarmCenterConfig.h"
#include "AlertdeckFixture.h"
#include "Groundwork/AlarmEventManager.h"
#include "Groundwork/AlarmEventStatusManager.h"

namespace {

// Clicks through the settings pop-up and checks the traffic between its two boxes and the status
// manager's switches in both directions. A click reaches the manager at once, seen in its signal
// or its getter, while a switch changed on the manager itself does not show in the boxes until
// Refresh is called. The manager hangs on the shared AlarmEventManager instance, so its switches
// outlast the pop-up.
class ConfigPopupTest : public AlertdeckTest::PageTest {};

TEST_F(ConfigPopupTest, ClicksSetTheSwitchesAndRefreshShowsChangesMadeElsewhere) {
    AlarmEventStatusManager* status = AlarmEventManager::Instance()->statusManager;
    Alertdeck::AlarmCenterConfig popup;
    EXPECT_EQ(popup.objectName(), "AlarmCenterConfig");
    EXPECT_TRUE(popup.windowFlags() & Qt::Popup);
    EXPECT_TRUE(popup.testAttribute(Qt::WA_TranslucentBackground));
    auto* refresh = popup.findChild<QCheckBox*>("chkStopRefresh");
    auto* linkVideo = popup.findChild<QCheckBox*>("chkDisableLinkVideo");
    ASSERT_NE(refresh, nullptr);
    ASSERT_NE(linkVideo, nullptr);
    EXPECT_EQ(refresh->text(), "Stop Refresh");
    // The keyboard reaches it; a click takes no focus.
    EXPECT_EQ(refresh->focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(refresh->height(), 26);
    EXPECT_FALSE(refresh->isChecked());

    QSignalSpy stopped(status, &AlarmEventStatusManager::SignalDisplayStoped);
    popup.show();
    QTest::mouseClick(refresh, Qt::LeftButton);
    ASSERT_EQ(stopped.size(), 1);
    EXPECT_TRUE(stopped.at(0).at(0).toBool());
    QTest::mouseClick(refresh, Qt::LeftButton);
    ASSERT_EQ(stopped.size(), 2);
    EXPECT_FALSE(stopped.at(1).at(0).toBool());
    QTest::mouseClick(linkVideo, Qt::LeftButton);
    EXPECT_TRUE(status->IsLinkVideoDisabled());

    // The other pop-up (or anyone) changes the switches: Refresh shows them.
    status->StopRefreshDisplay(true);
    // The click above left this switch on, so setting it to false is a real change for Refresh to
    // show.
    status->DisableLinkVideo(false);
    // Still unticked although the switch is already on: the box does not follow by itself.
    EXPECT_FALSE(refresh->isChecked());
    popup.Refresh();
    EXPECT_TRUE(refresh->isChecked());
    EXPECT_FALSE(linkVideo->isChecked());
    // The switch lives in the shared instance and would otherwise stay on for tests that run later
    // in this process.
    status->StopRefreshDisplay(false);
}

}  // namespace
