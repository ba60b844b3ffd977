// The time page inside the main window, against the fixture site: Recorder-1
// is shown from the Simulation menu, its time page is opened, the zone and
// NTP are changed and saved, and the simulated device holds them; a clock
// set by hand is the device's clock afterwards. Jobs of the page by keys alone
// from its tab (NTP on, a firewall rule added) are counted in keys.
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
#include "kbqttest/Dialogs.h"
#include "kbqttest/Keys.h"

namespace {

using HearthTest::WaitFor;

// The header's floating panel on show that holds the control named, once
// it is open.
QWidget* PanelWith(const char* control) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("Bellkit::CFloatDialog") && widget->isVisible() &&
            widget->findChild<QWidget*>(control) != nullptr) {
            return widget;
        }
    }
    return nullptr;
}

// The floating panel of the time page, once it is open.
QWidget* TimePanel() { return PanelWith("cmbTimeZone"); }

// Each case in a temporary application folder, with the fixture site and
// the main window's plug-in loaded (skipped without the device-configuration
// plug-in).
struct KeyRoute;

class TimePageInHearth : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.IsValid());
        HearthTest::LoadOnFixtureSite(loader, hearth);
    }

    // A job done by keys in the main window, from the device-configuration
    // page's tab: route presses them, counted, and says whether the panel it
    // opened closed by itself. The case fails unless the window ended well,
    // the panel closed, the window told saved and the route took a dozen keys
    // at most. Then whether the state of device (its number) was read into
    // state.
    bool SavedByKeys(const char* job, const QString& saved, int device,
                     const std::function<bool(QWidget* header, KeyRoute& keys)>& route,
                     Quelt::Testing::DeviceStateView& state);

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

// A route of keys from the page's tab, counted: each key pressed through
// kbqttest::Keys, and where the keyboard went after it.
struct KeyRoute {
    int keys = 0;
    QStringList route;

    void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        ++keys;
        kbqttest::Keys::Press(key, modifiers);
        QWidget* at = QApplication::focusWidget();
        QString where = at != nullptr ? at->objectName() : QStringLiteral("nothing");
        if (auto* view = qobject_cast<QAbstractItemView*>(at))
            where += QLatin1Char('(') + view->currentIndex().data().toString() + QLatin1Char(')');
        route << where;
    }
    bool Until(int key, const std::function<bool()>& there, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               int most = 20) {
        for (int pressed = 0; pressed < most && !there(); ++pressed) Press(key, modifiers);
        return there();
    }
    static std::function<bool()> FocusNamed(const char* name) {
        return [name] {
            QWidget* at = QApplication::focusWidget();
            return at != nullptr && at->objectName() == QLatin1String(name);
        };
    }
    std::string Text() const { return route.join(' ').toStdString(); }
};

// The device-configuration page on show with the keyboard on its tab, the
// header, or null (the window then closed).
QWidget* OnThePagesTab(QSingleMainDlg* window, QStringList& notifications) {
    QObject::connect(KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance(),
                     &KBGUI::KBMessageNotify::SignalNotification, window,
                     [&notifications](int, const QString&, const QString& text) { notifications << text; });
    QContainManager* tabs = window->GetContainManager();
    QWidget* page = tabs->ModulePage(MODULE_INDEX_DEVICECONFIG);
    auto* bar = tabs->findChild<QTabBar*>();
    QWidget* header = page != nullptr ? page->findChild<QWidget*>("m_pResourceList") : nullptr;
    if (header == nullptr || bar == nullptr || !kbqttest::Keys::Activate(window)) {
        window->close();
        return nullptr;
    }
    tabs->setCurrentWidget(page);
    bar->setFocus(Qt::TabFocusReason);
    return header;
}

// From the page's tab: Tab to the Device List, Down to the device, Enter.
bool ChooseInTheDeviceList(KeyRoute& keys, QWidget* header, const QString& name) {
    auto* shown = header->findChild<QLabel*>("m_pDevName");
    if (!keys.Until(Qt::Key_Tab, KeyRoute::FocusNamed("treeDevices"))) return false;
    auto* list = qobject_cast<QAbstractItemView*>(QApplication::focusWidget());
    if (!keys.Until(Qt::Key_Down, [list, name] { return list->currentIndex().data() == name; })) return false;
    keys.Press(Qt::Key_Return);
    return WaitFor([&] { return shown->text() == name; });
}

// Space on the button with the keyboard, which opens a panel and returns
// once the panel has closed; work runs in the panel, found by find,
// meanwhile. Whether the panel closed by itself (one left open is closed:
// never hang).
bool KeysInPanel(KeyRoute& keys, const std::function<QWidget*()>& find,
                 const std::function<void(QWidget*)>& work) {
    bool closed = false;
    QTimer::singleShot(0, [&] {
        QWidget* panel = find();
        if (panel == nullptr) return;
        work(panel);
        closed = WaitFor([&] { return !panel->isVisible(); });
        if (!closed) QMetaObject::invokeMethod(panel, "reject");
    });
    keys.Press(Qt::Key_Space);
    return closed;
}

bool TimePageInHearth::SavedByKeys(const char* job, const QString& saved, int device,
                                   const std::function<bool(QWidget* header, KeyRoute& keys)>& route,
                                   Quelt::Testing::DeviceStateView& state) {
    KeyRoute keys;
    QStringList notifications;
    bool closed = false;
    bool stateRead = false;
    const int code = kbqttest::RunHostWith<QSingleMainDlg>(hearth, [&](QSingleMainDlg* window) {
        QWidget* header = OnThePagesTab(window, notifications);
        if (header == nullptr) return;
        closed = route(header, keys);
        stateRead = Quelt::Testing::DeviceState(device, state);
        window->close();
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(closed) << keys.Text();
    EXPECT_TRUE(notifications.contains(saved)) << notifications.join("|").toStdString();
    std::cout << job << ": " << keys.keys << " keys: " << keys.Text() << std::endl;
    EXPECT_LE(keys.keys, 12) << keys.Text();
    loader.unload();
    return stateRead;
}

// Access-1's NTP switched on and saved as a keyboard user does it from the
// device-configuration page's tab: Tab to the Device List, Down to Access-1,
// Enter; Tab by the tab bar to Time Settings, Space (the panel opens on
// Data Format); F6 to the NTP section (on its switch), Space, Enter (Save,
// the panel's default button). Within a dozen keys, and the device holds it.
TEST_F(TimePageInHearth, NtpIsSwitchedOnAndSavedWithinADozenKeysFromThePagesTab) {
    bool saved = false;
    Quelt::Testing::DeviceStateView state;
    const bool stateRead = SavedByKeys(
        "NTP on and saved", "Save data&time info successful!", 2,
        [&](QWidget* header, KeyRoute& keys) {
            if (!ChooseInTheDeviceList(keys, header, "Access-1") ||
                !keys.Until(Qt::Key_Tab, KeyRoute::FocusNamed("btnTimeSetup"))) {
                ADD_FAILURE() << "Time Settings not reached: " << keys.Text();
                return false;
            }
            return KeysInPanel(keys, TimePanel, [&](QWidget* panel) {
                auto* save = panel->findChild<QPushButton*>("btnOK");
                if (WaitFor([&] { return save->isEnabled(); }) &&
                    keys.Until(Qt::Key_F6, KeyRoute::FocusNamed("chkNTPEnable"))) {
                    auto* ntp = panel->findChild<QCheckBox*>("chkNTPEnable");
                    keys.Press(Qt::Key_Space);
                    saved = ntp->isChecked();
                    keys.Press(Qt::Key_Return);
                }
            });
        },
        state);
    EXPECT_TRUE(saved);
    ASSERT_TRUE(stateRead);
    EXPECT_TRUE(state.ntpEnable);
}

// The firewall panel of the header, once it is open.
QWidget* FireWallPanel() { return PanelWith("m_tabFireWall"); }

// Controller-1's firewall switched on with a rule for 10.1.2.3 on all the
// device's ports, saved as a keyboard user does it from the page's tab: Tab
// to the Device List, its initial to Controller-1 (Qt's search by typing),
// Shift+F6 out of the list to the header's management group, which shows
// Controller-1 as the keyboard leaves it, Tab to Firewall, Space; the panel
// opens on its switch: Space, F6 to the rules' Add, Space; the rule dialog
// opens on the address, typed, Tab to "All Device Port", Space, Enter (OK);
// the keyboard is back on the rule added and Enter saves. Within a dozen
// keys besides the address.
TEST_F(TimePageInHearth, AFirewallRuleIsAddedAndSavedWithinADozenKeysFromThePagesTab) {
    bool switchedOn = false;
    bool added = false;
    Quelt::Testing::DeviceStateView state;
    const bool stateRead = SavedByKeys(
        "Firewall rule added and saved", "Set fire wall config Info successful.", 5,
        [&](QWidget* header, KeyRoute& keys) {
            const auto inManagement = [header] {
                QWidget* at = QApplication::focusWidget();
                auto* group = header->findChild<QWidget*>("wgtManager");
                return at != nullptr && group != nullptr && group->isAncestorOf(at);
            };
            auto* shown = header->findChild<QLabel*>("m_pDevName");
            const auto onController = [] {
                auto* list = qobject_cast<QAbstractItemView*>(QApplication::focusWidget());
                return list != nullptr && list->currentIndex().data() == "Controller-1";
            };
            if (!keys.Until(Qt::Key_Tab, KeyRoute::FocusNamed("treeDevices")) ||
                !keys.Until(Qt::Key_C, onController, Qt::NoModifier, 3) ||
                !keys.Until(Qt::Key_F6, inManagement, Qt::ShiftModifier, 4) ||
                shown->text() != "Controller-1" ||
                !keys.Until(Qt::Key_Tab, KeyRoute::FocusNamed("btnFireWall"))) {
                ADD_FAILURE() << "Firewall not reached: " << keys.Text();
                return false;
            }
            return KeysInPanel(keys, FireWallPanel, [&](QWidget* panel) {
                auto* rules = panel->findChild<QAbstractItemView*>("m_tabFireWall");
                const auto loaded = [header] {
                    for (QWidget* overlay : header->findChildren<QWidget*>()) {
                        if (overlay->inherits("WaitingWidget_DevCfgCtrl") && overlay->isVisible())
                            return false;
                    }
                    return true;
                };
                if (WaitFor([&] { return loaded() && KeyRoute::FocusNamed("btnEnable")(); })) {
                    keys.Press(Qt::Key_Space);
                    switchedOn = panel->findChild<QPushButton*>("btnEnable")->isChecked();
                }
                auto dialog = kbqttest::WhenShown(
                    QStringLiteral("the rule dialog"),
                    [panel]() -> QWidget* {
                        QWidget* shown = QApplication::activeModalWidget();
                        return shown != panel ? shown : nullptr;
                    },
                    [&](QWidget* shown) {
                        // The address is typed, not counted among the keys.
                        if (kbqttest::Keys::Activate(shown)) {
                            for (const QChar typed : QStringLiteral("10.1.2.3"))
                                kbqttest::Keys::Press(typed.toLatin1());
                            if (keys.Until(Qt::Key_Tab, KeyRoute::FocusNamed("btnAllPort"))) {
                                keys.Press(Qt::Key_Space);
                                keys.Press(Qt::Key_Return);
                            }
                        }
                        added = !shown->isVisible();
                        if (shown->isVisible()) QMetaObject::invokeMethod(shown, "reject");
                    });
                if (switchedOn && keys.Until(Qt::Key_F6, KeyRoute::FocusNamed("btnAdd"), Qt::NoModifier, 3)) {
                    keys.Press(Qt::Key_Space);  // returns when the rule dialog closed
                    if (added && kbqttest::Keys::Activate(panel) &&
                        WaitFor([&] { return QApplication::focusWidget() == rules; }))
                        keys.Press(Qt::Key_Return);
                }
            });
        },
        state);
    EXPECT_TRUE(switchedOn);
    EXPECT_TRUE(added);
    ASSERT_TRUE(stateRead);
    EXPECT_EQ(state.firewallMode, 1);
}

}  // namespace
