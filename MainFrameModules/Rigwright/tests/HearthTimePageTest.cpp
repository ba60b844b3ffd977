// The time page inside the main window, against the fixture site: Recorder-1
// is shown from the Simulation menu, its time page is opened, the zone and
// NTP are changed and saved, and the simulated device holds them; a clock
// set by hand is the device's clock afterwards.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPluginLoader>
#include <QPushButton>
#include <QTabBar>
#include <QThread>
#include <QTimeEdit>
#include <QTimer>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <iostream>

#include "Hearth/QContainManager.h"
#include "Hearth/QSingleMainDlg.h"
#include "KBGui/KBMessageNotify.h"
#include "KBGui/Testing.h"
#include "KBPluginAPI/KBPluginAPI.h"
#include "KWDXLogic/Testing.h"
#include "Keystone/Testing.h"
#include "HearthTestSupport.h"
#include "kbqttest/Keys.h"

namespace {

using HearthTest::WaitFor;

// The floating panel of the time page, once it is open.
QWidget* TimePanel() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("Bellkit::CFloatDialog") && widget->isVisible() &&
            widget->findChild<QComboBox*>("cmbTimeZone") != nullptr) {
            return widget;
        }
    }
    return nullptr;
}

// Each case in a temporary application folder, with the fixture site and
// the main window's plug-in loaded (skipped without the device-configuration
// plug-in).
class TimePageInHearth : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.IsValid());
        HearthTest::LoadOnFixtureSite(loader, hearth);
    }

    HearthTest::AppFolder folder;
    QPluginLoader loader;
    KBPluginAPI::IWidget* hearth = nullptr;
};

TEST_F(TimePageInHearth, ZoneAndNtpSavedOnTheTimePageReachTheDevice) {
    QString shownName;
    bool loaded = false;
    bool closed = false;
    QStringList notifications;
    bool stateRead = false;
    Quelt::Testing::DeviceStateView state;
    const int code = kbqttest::RunHostWith<QSingleMainDlg>(hearth, [&](QSingleMainDlg* window) {
        QWidget* header = HearthTest::ShowDevice(window, 1, "Recorder-1", notifications);
        if (header == nullptr) {
            window->close();
            return;
        }
        shownName = header->findChild<QLabel*>("m_pDevName")->text();

        QTimer::singleShot(0, [&] {
            QWidget* panel = TimePanel();
            if (panel == nullptr) return;
            auto* save = panel->findChild<QPushButton*>("btnOK");
            loaded = WaitFor([&] { return save->isEnabled(); });
            panel->findChild<QComboBox*>("cmbTimeZone")->setCurrentIndex(45);  // Amsterdam, code 1
            panel->findChild<QCheckBox*>("chkNTPEnable")->setChecked(true);
            panel->findChild<QLineEdit*>("lineNTPServer")->setText("127.0.0.5");
            panel->findChild<QLineEdit*>("lineNTPPort")->setText("1234");
            save->click();
            closed = WaitFor([&] { return !panel->isVisible(); });
            // Never hang: a panel still open is closed.
            if (!closed) QMetaObject::invokeMethod(panel, "reject");
        });
        header->findChild<QPushButton*>("btnTimeSetup")->click();  // returns when the panel closed
        stateRead = Quelt::Testing::DeviceState(1, state);
        window->close();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(shownName, "Recorder-1");
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(notifications.contains("Save data&time info successful!"))
        << notifications.join("|").toStdString();
    ASSERT_TRUE(stateRead);
    EXPECT_EQ(state.timeZone, 1);
    EXPECT_TRUE(state.ntpEnable);
    EXPECT_EQ(state.ntpPort, 1234);
    loader.unload();
}

// A clock set by hand on the page is what the device keeps: the date and
// the time are edited as a person does (each edit takes the keyboard focus),
// saved, and the device's clock is read back on a new opening of the page.
TEST_F(TimePageInHearth, AClockSetByHandIsTheDevicesClock) {
    const QDateTime handSet(QDate(2031, 7, 14), QTime(6, 30, 15));
    QStringList notifications;
    bool edited = false;
    bool stateRead = false;
    Quelt::Testing::DeviceStateView state;
    QDateTime savedAt;
    QDateTime readBack;
    const int code = kbqttest::RunHostWith<QSingleMainDlg>(hearth, [&](QSingleMainDlg* window) {
        QWidget* header = HearthTest::ShowDevice(window, 1, "Recorder-1", notifications);
        if (header == nullptr) {
            window->close();
            return;
        }
        auto* timeButton = header->findChild<QPushButton*>("btnTimeSetup");
        QTimer::singleShot(0, [&] {
            QWidget* panel = TimePanel();
            if (panel == nullptr) return;
            auto* save = panel->findChild<QPushButton*>("btnOK");
            auto* date = panel->findChild<QDateEdit*>("dateEdtSys");
            auto* time = panel->findChild<QTimeEdit*>("timeEdtSys");
            if (WaitFor([&] { return save->isEnabled(); })) {
                panel->activateWindow();
                WaitFor([&] { return QApplication::activeWindow() == panel; });
                date->setFocus();
                QCoreApplication::processEvents();
                date->setDate(handSet.date());
                time->setFocus();
                QCoreApplication::processEvents();
                time->setTime(handSet.time());
                edited = date->hasFocus() || time->hasFocus();
                savedAt = QDateTime::currentDateTime();
                save->click();
            }
            // Never hang: a panel still open is closed.
            if (!WaitFor([&] { return !panel->isVisible(); })) QMetaObject::invokeMethod(panel, "reject");
        });
        timeButton->click();  // returns when the panel closed
        stateRead = Quelt::Testing::DeviceState(1, state);

        QTimer::singleShot(0, [&] {
            QWidget* panel = TimePanel();
            if (panel == nullptr) return;
            auto* save = panel->findChild<QPushButton*>("btnOK");
            if (WaitFor([&] { return save->isEnabled(); })) {
                readBack = QDateTime(panel->findChild<QDateEdit*>("dateEdtSys")->date(),
                                     panel->findChild<QTimeEdit*>("timeEdtSys")->time());
            }
            panel->findChild<QPushButton*>("btnCancel")->click();
            if (!WaitFor([&] { return !panel->isVisible(); })) QMetaObject::invokeMethod(panel, "reject");
        });
        timeButton->click();
        window->close();
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(edited) << "the edits had the keyboard focus";
    EXPECT_TRUE(notifications.contains("Save data&time info successful!"))
        << notifications.join("|").toStdString();
    ASSERT_TRUE(stateRead);
    // The device runs its clock from the time saved, a few seconds at most
    // after the save went out.
    const qint64 expectedOffset = savedAt.secsTo(handSet);
    EXPECT_LE(std::llabs(state.clockOffsetSec - expectedOffset), 5) << state.clockOffsetSec;
    ASSERT_TRUE(readBack.isValid());
    // Whole seconds on both sides: the device may read a second short.
    EXPECT_GE(handSet.secsTo(readBack), -2) << readBack.toString(Qt::ISODate).toStdString();
    EXPECT_LE(handSet.secsTo(readBack), 30) << readBack.toString(Qt::ISODate).toStdString();
    loader.unload();
}

// The page's clock and zone arithmetic go through the PC's local time.
bool InUtc() {
    qputenv("TZ", "UTC");
    tzset();
    return true;
}

const kbqttest::AddMainHooks inUtc({InUtc, nullptr, nullptr});

}  // namespace

namespace {

// Access-1's NTP switched on and saved as a keyboard user does it from the
// device-configuration page's tab: Tab to the Device List, Down to Access-1,
// Enter; Tab by the tab bar to Time Settings, Space (the panel opens on
// Data Format); F6 to the NTP section (on its switch), Space, Enter (Save,
// the panel's default button). Within a dozen keys, and the device holds it.
TEST_F(TimePageInHearth, NtpIsSwitchedOnAndSavedWithinADozenKeysFromThePagesTab) {
    int keys = 0;
    QStringList route;
    const auto press = [&](Qt::Key key) {
        ++keys;
        kbqttest::Keys::Press(key);
        QWidget* at = QApplication::focusWidget();
        route << (at != nullptr ? at->objectName() : QStringLiteral("nothing"));
    };
    const auto keyUntil = [&](Qt::Key key, const std::function<bool()>& there) {
        for (int pressed = 0; pressed < 20 && !there(); ++pressed) press(key);
        return there();
    };
    const auto focusNamed = [](const char* name) {
        return [name] {
            QWidget* at = QApplication::focusWidget();
            return at != nullptr && at->objectName() == QLatin1String(name);
        };
    };
    QStringList notifications;
    bool saved = false;
    bool closed = false;
    bool stateRead = false;
    Quelt::Testing::DeviceStateView state;
    const int code = kbqttest::RunHostWith<QSingleMainDlg>(hearth, [&](QSingleMainDlg* window) {
        QObject::connect(KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance(),
                         &KBGUI::KBMessageNotify::SignalNotification, window,
                         [&](int, const QString&, const QString& text) { notifications << text; });
        QContainManager* tabs = window->GetContainManager();
        QWidget* page = tabs->ModulePage(MODULE_INDEX_DEVICECONFIG);
        auto* bar = tabs->findChild<QTabBar*>();
        QWidget* header = page != nullptr ? page->findChild<QWidget*>("m_pResourceList") : nullptr;
        if (header == nullptr || bar == nullptr || !kbqttest::Keys::Activate(window)) {
            window->close();
            return;
        }
        tabs->setCurrentWidget(page);
        bar->setFocus(Qt::TabFocusReason);
        auto* shown = header->findChild<QLabel*>("m_pDevName");
        const bool chosen = keyUntil(Qt::Key_Tab, focusNamed("treeDevices")) && [&] {
            auto* list = qobject_cast<QAbstractItemView*>(QApplication::focusWidget());
            if (!keyUntil(Qt::Key_Down, [list] { return list->currentIndex().data() == "Access-1"; }))
                return false;
            press(Qt::Key_Return);
            return WaitFor([&] { return shown->text() == "Access-1"; });
        }();
        if (!chosen || !keyUntil(Qt::Key_Tab, focusNamed("btnTimeSetup"))) {
            ADD_FAILURE() << "Time Settings not reached: " << route.join(' ').toStdString();
            window->close();
            return;
        }
        QTimer::singleShot(0, [&] {
            QWidget* panel = TimePanel();
            if (panel == nullptr) return;
            auto* save = panel->findChild<QPushButton*>("btnOK");
            if (WaitFor([&] { return save->isEnabled(); }) &&
                keyUntil(Qt::Key_F6, focusNamed("chkNTPEnable"))) {
                auto* ntp = panel->findChild<QCheckBox*>("chkNTPEnable");
                press(Qt::Key_Space);
                saved = ntp->isChecked();
                press(Qt::Key_Return);
            }
            closed = WaitFor([&] { return !panel->isVisible(); });
            // Never hang: a panel still open is closed.
            if (!closed) QMetaObject::invokeMethod(panel, "reject");
        });
        press(Qt::Key_Space);  // returns when the panel closed
        stateRead = Quelt::Testing::DeviceState(2, state);
        window->close();
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(saved) << route.join(' ').toStdString();
    EXPECT_TRUE(closed);
    EXPECT_TRUE(notifications.contains("Save data&time info successful!"))
        << notifications.join("|").toStdString();
    ASSERT_TRUE(stateRead);
    EXPECT_TRUE(state.ntpEnable);
    std::cout << "NTP on and saved: " << keys << " keys: " << route.join(' ').toStdString() << std::endl;
    EXPECT_LE(keys, 12) << route.join(' ').toStdString();
    loader.unload();
}

}  // namespace
