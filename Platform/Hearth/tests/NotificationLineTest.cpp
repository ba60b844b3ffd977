// The main window's status line shows a notification only while it is true:
// until its lifetime ends, or until the user switches plug-in, opens a dialog
// page or shows another device.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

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

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
