// The main window's status line shows a notification only while it is true:
// until its lifetime ends, or until the user switches plug-in, opens a dialog
// page or shows another device. The notices of the start take the line one
// after the other, each long enough to be read.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include "Groundwork/eModuleIndex.h"
#include "Hearth/QContainManager.h"
#include "Hearth/QSingleMainDlg.h"
#include "KBPluginAPI/ModuleMessageEvent.h"
#include "kbtest/QtWait.h"

namespace {

class NotificationLineTest : public ::testing::Test {
protected:
    NotificationLineTest() : window("Wardex-Lite") {
        window.GetContainManager()->AddModulePage(MODULE_INDEX_DEVICECONFIG, new QWidget, "Device Config",
                                                  QIcon());
        window.GetContainManager()->AddModulePage(MODULE_INDEX_ALARMCENTER, new QWidget, "AlarmCenter-MODULE",
                                                  QIcon());
        settings = new QWidget;
        window.AddSettingsPage("System Config", settings);
        line = window.findChild<QLabel*>("NotificationStrip");
        window.OnNotification(1, QString(), "Set fire wall config Info successful.");
    }
    QString Shown() const { return line->text(); }

    QSingleMainDlg window;
    QLabel* line = nullptr;
    QWidget* settings = nullptr;
};

TEST_F(NotificationLineTest, StaysUntilItsLifetimeEnds) {
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(Shown(), "Set fire wall config Info successful.");
    window.SetNotificationLifetime(20);
    window.OnNotification(1, QString(), "Save localalarm info successful!");
    EXPECT_EQ(Shown(), "Save localalarm info successful!");
    EXPECT_TRUE(kbtest::WaitTurningEventLoop([&] { return Shown().isEmpty(); }, 5000));
    EXPECT_TRUE(line->toolTip().isEmpty());
}

TEST_F(NotificationLineTest, GoesWhenTheUserSwitchesPluginDialogPageOrDevice) {
    window.GetContainManager()->setCurrentIndex(1);
    EXPECT_EQ(Shown(), "");

    window.OnNotification(1, QString(), "saved");
    ASSERT_TRUE(window.OpenDialogPage(settings));
    EXPECT_EQ(Shown(), "");

    window.OnNotification(1, QString(), "saved");
    QCoreApplication::postEvent(&window, new ModuleMessageEvent(112, 7));
    EXPECT_TRUE(kbtest::WaitTurningEventLoop([&] { return Shown().isEmpty(); }, 5000));
}

// Told before the window showed, the start notices reach it in one burst;
// each has the line to itself for its own time (a long one longer than a
// notification's lifetime), a page switch does not take one away, and a
// page's notification over one hands the line back to it afterwards.
TEST_F(NotificationLineTest, StartNoticesTakeTheLineInTurnEachForItsReadingTime) {
    auto* timer = window.findChild<QTimer*>("NotificationTimer");
    ASSERT_NE(timer, nullptr);
    const QString applied = "The restore was applied.";
    const QString reset =
        "Passwords saved on another computer cannot be read here and were reset to their defaults; enter "
        "them again: device login password, local recorder password, language package password.";
    window.CollectStartNotices();
    window.OnNotification(1, QString(), applied);
    window.OnNotification(1, QString(), reset);
    const auto expire = [&](const QString& next) {
        timer->start(0);
        return kbtest::WaitTurningEventLoop([&] { return Shown() == next; }, 5000);
    };
    EXPECT_EQ(Shown(), applied);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 5000);

    kbtest::TurnEventLoop();  // the start is over
    window.GetContainManager()->setCurrentIndex(1);
    EXPECT_EQ(Shown(), applied);
    window.OnNotification(1, QString(), "saved");
    EXPECT_EQ(Shown(), "saved");
    EXPECT_EQ(timer->interval(), 5000);

    ASSERT_TRUE(expire(applied));
    EXPECT_EQ(timer->interval(), 5000);
    ASSERT_TRUE(expire(reset));
    EXPECT_GE(timer->interval(), 10000) << "longer to read than a notification's lifetime";
    ASSERT_TRUE(expire(QString()));
    EXPECT_FALSE(timer->isActive());

    // After the start, notifications replace each other as before.
    window.OnNotification(1, QString(), "one");
    window.OnNotification(1, QString(), "two");
    EXPECT_EQ(Shown(), "two");
}

// The busy bar shows on the status line while a page says it waits, beside
// the notification (that the notifier's progress reaches it is held where
// the host runs whole, in the smoke tests).
TEST_F(NotificationLineTest, TheBusyBarShowsWhileAPageWaits) {
    auto* bar = window.findChild<QProgressBar*>("ModalProgressBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isHidden());
    window.OnModalProgressBar(true);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(Shown(), "Set fire wall config Info successful.");
    window.OnModalProgressBar(false);
    EXPECT_TRUE(bar->isHidden());
}

}  // namespace
