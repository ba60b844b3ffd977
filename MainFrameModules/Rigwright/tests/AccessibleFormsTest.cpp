// The device-configuration page as a keyboard or screen-reader user meets
// it, in each skin: every panel and dialog the header opens names each
// control a user acts on, shows where the keyboard focus is, takes Enter
// from a field to the button a user expects (never one that changes the
// device by itself) and closes on Escape; the operation buttons read what
// they show and paint their focus.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <iostream>
#include <memory>

#include "Bellwork/CommonFun.h"
#include "DevCfgTestSupport.h"
#include "DeviceConfig/CDevCfgButton.h"
#include "DeviceConfig/CDevCfgNetConfig.h"
#include "DeviceConfig/CDeviceConfigManager.h"
#include "DeviceConfig/CDeviceResourceList.h"
#include "DeviceConfig/WaitingWidget_DevCfgCtrl.h"
#include "KBGui/KBDialog.h"
#include "KBGui/KBSkin.h"
#include "KBPluginAPI/ModuleMessageEvent.h"
#include "KBGui/KBFocusRing.h"
#include "kbqttest/AccessWalk.h"
#include "kbqttest/Keys.h"

using namespace Rigwright;
using namespace RigwrightTest;
using kbqttest::Access::Fault;
using kbqttest::Access::Report;

namespace {

const QStringList kSkins = {QStringLiteral("DustyBlue"), QStringLiteral("White")};

// The sheet the main window gives every window of the client.
void UseApplicationSheet() {
    QString sheet;
    ASSERT_TRUE(Bellkit::CommonFun::loadStyleSheet(
        Bellkit::CommonFun::GetSkinPath(QStringLiteral("main"), QStringLiteral("Application.qss")), sheet));
    qApp->setStyleSheet(sheet);
}

std::string Joined(const QStringList& controls) { return controls.join(QStringLiteral(", ")).toStdString(); }

// What Enter and Escape did in a dialog.
struct Keys {
    QString entered;  // the button Enter pressed; empty: none
    bool escapeClosed = false;
};

// Presses Enter in the field (where the focus started when field is empty,
// the dialog itself when nothing of it had the focus) with the buttons' own
// work held back, then Escape.
Keys PressEnterThenEscape(QWidget* dialog, const char* field, QWidget* start) {
    Keys keys;
    QWidget* target = *field != '\0' ? dialog->findChild<QWidget*>(field) : start;
    EXPECT_TRUE(target != nullptr || *field == '\0') << field;
    if (target == nullptr || !dialog->isAncestorOf(target)) target = dialog;
    keys.entered = kbqttest::Access::EnterPresses(target, kbqttest::Access::Work::HeldBack);
    keys.escapeClosed = kbqttest::Access::EscapeCloses(dialog);
    return keys;
}

bool OverlaysIdle(QWidget* root) {
    for (auto* overlay : root->findChildren<WaitingWidget_DevCfgCtrl*>()) {
        if (overlay->IsWaiting()) return false;
    }
    return true;
}

class AccessibleFormsTest : public ::testing::Test {
protected:
    explicit AccessibleFormsTest(const std::string& site = FixtureSite()) : host(site) {}
    void SetUp() override { ASSERT_TRUE(host.siteLoaded); }
    void TearDown() override {
        qApp->setStyleSheet(QString());
        page.reset();
        window.reset();
        DeleteLaterNow();
        KBGUI::SetSkinVersion(QStringLiteral("DustyBlue"));
        TakeNotificationTexts();
        KBGUI::Testing::TakeUnexpectedMessageBoxes();
    }

    // The page in the skin, inside a window that carries the main window's
    // sheet, as the main window holds it, under the application's sheet.
    void MakePage(const QString& skin) {
        page.reset();
        window.reset();
        DeleteLaterNow();
        KBGUI::SetSkinVersion(skin);
        UseApplicationSheet();
        window = std::make_unique<QWidget>();
        Bellkit::CommonFun::SetStyleSheet(window.get(), QStringLiteral("QSingleMainDlg.qss"),
                                          QStringLiteral("main"));
        page.reset(new CDeviceConfigManager(nullptr));
        page->InitPtrInterfaceManager(&host.registry);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page.get());
        window->resize(1280, 800);
        window->show();
        QApplication::setActiveWindow(window.get());
    }
    void ShowDevice(int64_t device) {
        ModuleMessageEvent event(112, device, 0);
        QCoreApplication::sendEvent(page.get(), &event);
        DeleteLaterNow();
    }
    CDeviceResourceList* Header() const { return page->findChild<CDeviceResourceList*>("m_pResourceList"); }

    // Presses the header's button (by a click of the mouse with byMouse) and
    // runs inside with the dialog that it runs modally, once the device has
    // answered.
    void Open(const char* button, const std::function<void(QWidget*)>& inside, bool byMouse = false) {
        bool ran = false;
        WhenModal([&] {
            ran = true;
            WaitFor([&] { return OverlaysIdle(Header()); });
            QPointer<QWidget> dialog = QApplication::activeModalWidget();
            EXPECT_NE(dialog, nullptr) << button;
            if (dialog == nullptr) return;
            inside(dialog);
            if (dialog != nullptr && dialog->isVisible()) QMetaObject::invokeMethod(dialog, "reject");
        });
        // Either returns when the modal run ends.
        auto* pressed = Header()->findChild<QPushButton*>(button);
        if (byMouse)
            QTest::mouseClick(pressed, Qt::LeftButton);
        else
            pressed->click();
        EXPECT_TRUE(WaitFor([&] { return ran; })) << button;
    }

    // Space on the header's button (its click where the header is hidden)
    // runs the panel modally, once the device has answered; inside runs with
    // it, then Escape closes it. Returns once it has closed.
    void OpenBySpace(QPushButton* button, const std::function<void(QWidget*)>& inside) {
        bool ran = false;
        WhenModal([&] {
            ran = true;
            WaitFor([&] { return OverlaysIdle(Header()); });
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            inside(dialog);
            QWidget* focused = QApplication::focusWidget();
            QTest::keyClick(focused != nullptr && dialog->isAncestorOf(focused) ? focused : dialog,
                            Qt::Key_Escape);
        });
        if (button->isVisible()) {
            QApplication::setActiveWindow(window.get());
            button->setFocus(Qt::TabFocusReason);
            QTest::keyClick(button, Qt::Key_Space);
        } else {
            button->click();
        }
        EXPECT_TRUE(WaitFor([&] { return ran && QApplication::activeModalWidget() == nullptr; }));
        DeleteLaterNow();
    }

    DevCfgAppFolder folder;
    HostServices host;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<CDeviceConfigManager> page;
};

struct Panel {
    const char* what;
    const char* button;  // the header's button that opens it
    int64_t device;      // Recorder-1 (1), Access-1 (2), Controller-1 (5), Door-17 (7)
    const char* field;   // where Enter is pressed; empty: where the focus starts
    const char* enter;   // the button Enter presses there; empty: none
    const char* first;   // where the panel opens: its first control in the Tab order
    const char* second;  // where Tab goes from there
};

// Save where a panel has one; the attendance pages' Extract only reads the
// device; the upgrade would start on the device: its Enter stays with the
// harmless button. The chooser opens on Import, which Enter takes: Import
// asks before anything is read or sent, No its default.
const Panel kPanels[] = {
    {"Time Settings", "btnTimeSetup", 1, "lineNTPServer", "btnOK", "cmbDataFormat", "cmbTimeFormat"},
    {"Time Settings (system date)", "btnTimeSetup", 1, "dateEdtSys", "btnOK", "cmbDataFormat",
     "cmbTimeFormat"},
    {"Upgrade", "btnUpgrade", 1, "lineUpgrade", "btnCancel", "lineUpgrade", "btnDir"},
    {"Extract Attendance Record", "btnExtractAttendance", 2, "m_StartTime", "btnExtract", "m_StartTime",
     "m_EndTime"},
    {"Local Alarm Link", "btnLocalAlarm", 2, "lineEditOutputDelay", "btnOK", "cbxAlarmNum", "chkAlarmOutput"},
    {"ModifyPassword", "btnModifyPwd", 7, "m_leOldPwd", "btnOK", "m_leOldPwd", "m_leInputPwd"},
    {"IP Config", "btnDNSConfig", 5, "edtIp", "btnOK", "btnDHCPEnable", "edtField0"},
    {"Firewall", "btnFireWall", 5, "", "btnOK", "btnEnable", "radioAllow"},
    {"Config File", "btnConfigFile", 5, "", "btnImport", "btnImport", "btnExport"},
};

TEST_F(AccessibleFormsTest, EveryPanelNamesItsControlsShowsTheFocusAndTakesEnterAndEscape) {
    QStringList table;
    for (const QString& skin : kSkins) {
        MakePage(skin);
        for (const Panel& panel : kPanels) {
            SCOPED_TRACE(::testing::Message() << panel.what << " in " << skin.toStdString());
            ShowDevice(panel.device);
            Open(panel.button, [&](QWidget* dialog) {
                QPointer<QWidget> start = QApplication::focusWidget();
                Report report = kbqttest::Access::Walk().Page(skin + " | " + panel.what, dialog);
                EXPECT_EQ(Joined(report.Of(Fault::NoName)), "");
                EXPECT_EQ(Joined(report.Of(Fault::NoFocusSign)), "");
                const Keys keys = PressEnterThenEscape(dialog, panel.field, start);
                EXPECT_EQ(keys.entered.toStdString(), panel.enter);
                EXPECT_TRUE(keys.escapeClosed);
                report.enter = keys.entered.isEmpty() ? QStringLiteral("no button") : keys.entered;
                report.escape = keys.escapeClosed ? QStringLiteral("closes") : QStringLiteral("stays open");
                table << report.Row();
            });
        }
    }
    std::cout << kbqttest::Access::TableHeading().toStdString() << '\n'
              << table.join('\n').toStdString() << std::endl;
}

// Time Settings opened by Space on its button shows where the keyboard is
// at once (its first control, ringed); opened by a click, no focus sign.
TEST_F(AccessibleFormsTest, APanelOpenedByAKeyShowsItsFocusAtOnceAndByAClickNone) {
    MakePage(kSkins.first());
    ShowDevice(1);
    auto* button = Header()->findChild<QPushButton*>("btnTimeSetup");
    ASSERT_NE(button, nullptr);
    auto shown = [](QWidget* dialog) {
        QWidget* focus = QApplication::focusWidget();
        if (focus == nullptr || !dialog->isAncestorOf(focus)) return std::string("no focus in the panel");
        const bool marked = focus->property(KBGUI::kKeyboardFocusProperty).toBool();
        return focus->objectName().toStdString() +
               (KBGUI::ShowsKeyboardFocus(focus) && marked ? " ringed" : "");
    };
    std::string byKey;
    OpenBySpace(button, [&](QWidget* dialog) { byKey = shown(dialog); });
    EXPECT_EQ(byKey, "cmbDataFormat ringed");
    std::string byClick;
    Open(
        "btnTimeSetup", [&](QWidget* dialog) { byClick = shown(dialog); }, true);
    ASSERT_TRUE(WaitFor([] { return QApplication::activeModalWidget() == nullptr; }));
    EXPECT_EQ(byClick, "cmbDataFormat");
}

// The rule dialog opens from the firewall panel's Add.
TEST_F(AccessibleFormsTest, FirewallRuleDialogNamesItsFieldsAndTakesEnterAndEscape) {
    for (const QString& skin : kSkins) {
        SCOPED_TRACE(skin.toStdString());
        KBGUI::SetSkinVersion(skin);
        UseApplicationSheet();
        CDevCfgNetConfig dialog(nullptr);
        bool ran = false;
        WhenModal([&] {
            ran = true;
            QPointer<QWidget> start = QApplication::focusWidget();
            Report report = kbqttest::Access::Walk().Page(skin + " | Firewall rule", &dialog);
            EXPECT_EQ(Joined(report.Of(Fault::NoName)), "");
            EXPECT_EQ(Joined(report.Of(Fault::NoFocusSign)), "");
            const Keys keys = PressEnterThenEscape(&dialog, "edtIPAddr", start);
            EXPECT_EQ(keys.entered.toStdString(), "btnOk");
            EXPECT_TRUE(keys.escapeClosed);
            report.enter = keys.entered;
            std::cout << report.Row().toStdString() << std::endl;
            if (dialog.isVisible()) dialog.reject();
        });
        dialog.exec();
        EXPECT_TRUE(ran);
    }
}

// The caption each operation button paints.
const std::pair<const char*, const char*> kCaptions[] = {
    {"btnTimeSetup", "Time Settings"},
    {"btnUpgrade", "Upgrade"},
    {"btnRestart", "Restart"},
    {"btnLocalAlarm", "Local Alarm Link"},
    {"btnSoftReset", "Soft Reset"},
    {"btnHardReset", "Hard Reset"},
    {"btnExtractPersonnel", "Extract Personnel"},
    {"btnExtractAttendance", "Extract Attendance Record"},
    {"btnModifyPwd", "ModifyPassword"},
    {"btnFireWall", "Firewall"},
    {"btnDNSConfig", "IP Config"},
    {"btnConfigFile", "Config File"},
};

TEST_F(AccessibleFormsTest, OperationButtonsReadTheirCaptionAndPaintTheirFocusInEverySkin) {
    QStringList table;
    for (const QString& skin : kSkins) {
        SCOPED_TRACE(skin.toStdString());
        MakePage(skin);
        for (int64_t device : {2, 5}) {
            ShowDevice(device);
            const Report report = kbqttest::Access::Walk().Page(
                QStringLiteral("%1 | Device Config, device %2").arg(skin).arg(device), window.get());
            EXPECT_EQ(Joined(report.Of(Fault::NoName)), "");
            EXPECT_EQ(Joined(report.Of(Fault::NoFocusSign)), "");
            table << report.Row();
        }
        for (const auto& caption : kCaptions) {
            auto* button = Header()->findChild<CDevCfgButton*>(caption.first);
            ASSERT_NE(button, nullptr) << caption.first;
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
            EXPECT_EQ(iface->text(QAccessible::Name), caption.second) << caption.first;
        }
    }
    std::cout << kbqttest::Access::TableHeading().toStdString() << '\n'
              << table.join('\n').toStdString() << std::endl;
}

// The screen over the control and a few pixels round it, as the display
// shows it (not as the widget paints itself when asked).
QImage OnScreen(QWidget* control) {
    QApplication::processEvents();
    const QRect area(control->mapToGlobal(QPoint(-3, -3)), control->size() + QSize(6, 6));
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage();
}

int ChangedPixels(const QImage& a, const QImage& b) {
    int changed = 0;
    for (int y = 0; y < qMin(a.height(), b.height()); ++y)
        for (int x = 0; x < qMin(a.width(), b.width()); ++x)
            changed += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return changed;
}

// Tab from the first control of the window until the focus is on the
// control; false when a round of the window never reaches it.
bool TabTo(QWidget* control) {
    for (int presses = 0; presses < 100 && QApplication::focusWidget() != control; ++presses) {
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused != nullptr ? focused : control->window(), Qt::Key_Tab);
    }
    return QApplication::focusWidget() == control;
}

// "Copy current configuration to" shows where the keyboard is on the
// display's own pixels (the real display's run of this case, under Xvfb),
// in each skin.
// A device of four alarm inputs (21): its copy has channels to go to.
class AlarmSiteFormsTest : public AccessibleFormsTest {
protected:
    AlarmSiteFormsTest() : AccessibleFormsTest(AlarmSite()) {}
};

TEST_F(AlarmSiteFormsTest, CopyToShowsItsFocusOnTheScreen) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "a case of the real display";
    for (const QString& skin : kSkins) {
        SCOPED_TRACE(skin.toStdString());
        MakePage(skin);
        ShowDevice(21);
        Open("btnLocalAlarm", [&](QWidget* dialog) {
            auto* copy = dialog->findChild<QWidget*>(QStringLiteral("cbxOtherChannel"));
            ASSERT_NE(copy, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
            dialog->activateWindow();
            QApplication::setActiveWindow(dialog);
            dialog->setFocus(Qt::OtherFocusReason);
            const QImage without = OnScreen(copy);
            ASSERT_TRUE(TabTo(copy));
            QTest::qWait(50);
            const QImage with = OnScreen(copy);
            const int outline = copy->width() + copy->height();
            EXPECT_GE(ChangedPixels(without, with), outline) << "of " << outline;
        });
    }
}

// After a panel closes, the keyboard is back on the button that opened it,
// as after a plain Qt dialog.
TEST_F(AccessibleFormsTest, TheFocusReturnsToTheButtonThatOpenedThePanel) {
    MakePage(kSkins[0]);
    for (const Panel& panel : kPanels) {
        SCOPED_TRACE(panel.what);
        ShowDevice(panel.device);
        auto* button = Header()->findChild<QPushButton*>(panel.button);
        ASSERT_NE(button, nullptr);
        if (!button->isVisible()) continue;  // the device has no such panel
        OpenBySpace(button, [](QWidget*) {});
        // The control the window gives the keyboard as it is active again.
        EXPECT_TRUE(WaitFor([&] { return window->focusWidget() == button; }))
            << "the window's focus is on "
            << (window->focusWidget() ? window->focusWidget()->objectName().toStdString() : "nothing");
    }
}

// Where each panel opens, as Space on its header button opens it: on its
// first control in the Tab order, and Tab goes on to its second. The
// password panel's device (Door-17) is offline in the fixture, its header
// hidden: its panel is opened by its button's click.
TEST_F(AccessibleFormsTest, EveryPanelOpensOnItsFirstControlAndTabGoesOnToItsSecond) {
    MakePage(kSkins[0]);
    for (const Panel& panel : kPanels) {
        SCOPED_TRACE(panel.what);
        ShowDevice(panel.device);
        auto* button = Header()->findChild<QPushButton*>(panel.button);
        ASSERT_NE(button, nullptr);
        std::string first;
        std::string second;
        OpenBySpace(button, [&](QWidget* dialog) {
            // A panel that waits for its device opens once the device answered.
            WaitFor([&] {
                QWidget* focused = QApplication::focusWidget();
                return focused != nullptr && dialog->isAncestorOf(focused) && focused->isEnabled();
            });
            const auto name = [] {
                QWidget* focused = QApplication::focusWidget();
                return focused != nullptr ? focused->objectName().toStdString() : std::string("nothing");
            };
            first = name();
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, Qt::Key_Tab);
            second = name();
        });
        EXPECT_EQ(first, panel.first);
        EXPECT_EQ(second, panel.second);
    }
}

// IP Config: Tab goes through the panel as it reads, DHCP on or off: the
// DHCP switch, the address fields, "Get DNS Server Automatically" above the
// DNS servers' fields, then Save.
TEST_F(AccessibleFormsTest, IPConfigsTabGoesAsThePanelReads) {
    MakePage(kSkins[0]);
    ShowDevice(5);
    auto* button = Header()->findChild<QPushButton*>("btnDNSConfig");
    ASSERT_NE(button, nullptr);
    OpenBySpace(button, [&](QWidget* dialog) {
        auto* dhcp = dialog->findChild<QPushButton*>("btnDHCPEnable");
        ASSERT_NE(dhcp, nullptr);
        WaitFor([&] { return dhcp->isEnabled() && QApplication::focusWidget() == dhcp; });
        // The controls Tab reaches from the switch to Save, an address
        // field's four parts named by the field.
        const auto order = [&] {
            QStringList names;
            for (int press = 0; press < 40 && QApplication::focusWidget() != nullptr; ++press) {
                QWidget* at = QApplication::focusWidget();
                while (at != dialog && at->objectName().startsWith(QLatin1String("edtField")))
                    at = at->parentWidget();
                if (names.isEmpty() || names.last() != at->objectName()) names << at->objectName();
                if (at->objectName() == QLatin1String("btnOK")) break;
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
            return names.join(' ').toStdString();
        };
        for (int turn = 0; turn < 2; ++turn) {
            dhcp->setFocus(Qt::TabFocusReason);
            if (dhcp->isChecked()) {
                EXPECT_EQ(order(), "btnDHCPEnable btnAutoDNS edtFirstDNS edtStandyDNS btnOK") << "DHCP on";
            } else {
                EXPECT_EQ(order(), "btnDHCPEnable edtIp edtSubMask edtGateway edtFirstDNS edtStandyDNS btnOK")
                    << "DHCP off";
            }
            dhcp->setFocus(Qt::TabFocusReason);
            QTest::keyClick(dhcp, Qt::Key_Space);
        }
    });
}

}  // namespace

namespace {

// The control that has the keyboard, an address field's part named by its field.
std::string FocusName() {
    QWidget* at = QApplication::focusWidget();
    if (at == nullptr) return "nothing";
    if (at->objectName().startsWith(QLatin1String("edtField")) && at->parentWidget() != nullptr)
        return at->parentWidget()->objectName().toStdString() + "/" + at->objectName().toStdString();
    return at->objectName().toStdString();
}

// Keys pressed where the focus is, counted, with where each left the keyboard.
struct CountedKeys {
    int count = 0;
    QStringList route;
    void Press(int key) {
        kbqttest::Keys::Press(key);
        ++count;
        route << QString::fromStdString(FocusName());
    }
    std::string Route() const { return route.join(' ').toStdString(); }
};

// Firewall, from where the panel opens (its switch): on, a rule for
// 10.1.2.3 on all the device's ports added, saved. The keys counted are
// those a person presses besides the address typed (its dots move from
// part to part): Space (on), Tab, Tab (Add), Space; in the rule dialog,
// which opens on the address, Tab (All Device Port), Space, Enter (OK);
// back on the rule just added, Enter (Save).
TEST_F(AccessibleFormsTest, AFirewallRuleIsAddedAndSavedInEightKeysFromWhereThePanelOpens) {
    MakePage(kSkins[0]);
    ShowDevice(5);
    auto* button = Header()->findChild<QPushButton*>("btnFireWall");
    ASSERT_NE(button, nullptr);
    CountedKeys keys;
    std::string ruleOpensOn;
    std::string ruleRead;
    bool ruleAccepted = false;
    bool saved = false;
    TakeNotificationTexts();
    OpenBySpace(button, [&](QWidget* panel) {
        auto* enable = panel->findChild<QPushButton*>("btnEnable");
        auto* add = panel->findChild<QPushButton*>("btnAdd");
        auto* rules = panel->findChild<QAbstractItemView*>("m_tabFireWall");
        ASSERT_TRUE(enable != nullptr && add != nullptr && rules != nullptr);
        // The simulated controller reports its filter off.
        ASSERT_TRUE(WaitFor([&] { return enable->isEnabled() && QApplication::focusWidget() == enable; }));
        ASSERT_FALSE(enable->isChecked());
        keys.Press(Qt::Key_Space);
        while (keys.count < 10 && QApplication::focusWidget() != add) keys.Press(Qt::Key_Tab);
        WhenModal([&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (dialog == nullptr || dialog == panel || !kbqttest::Keys::Activate(dialog)) return;
            ruleOpensOn = FocusName();
            for (const QChar typed : QStringLiteral("10.1.2.3"))
                QTest::keyClick(QApplication::focusWidget(), typed.toLatin1());
            auto* allPorts = dialog->findChild<QWidget*>("btnAllPort");
            while (keys.count < 20 && QApplication::focusWidget() != allPorts) keys.Press(Qt::Key_Tab);
            keys.Press(Qt::Key_Space);
            keys.Press(Qt::Key_Return);
            ruleAccepted = !dialog->isVisible();
            if (dialog->isVisible()) QMetaObject::invokeMethod(dialog, "reject");
        });
        keys.Press(Qt::Key_Space);  // Add; returns when the rule dialog has closed
        ASSERT_TRUE(kbqttest::Keys::Activate(panel));
        ruleRead = rules->currentIndex().data(Qt::AccessibleTextRole).toString().toStdString();
        if (QApplication::focusWidget() != rules) return;
        keys.Press(Qt::Key_Return);
        saved = WaitFor(
            [&] { return TakeNotificationTexts().contains("Set fire wall config Info successful."); });
    });
    EXPECT_EQ(ruleOpensOn, "edtIPAddr/edtField0");
    EXPECT_TRUE(ruleAccepted);
    EXPECT_EQ(ruleRead, "10.1.2.3, all ports");
    EXPECT_TRUE(saved);
    EXPECT_EQ(keys.count, 8) << keys.Route();
}

// IP Config, from where the panel opens (its DHCP switch; the simulated
// controller reports DHCP off): DHCP on by Space, Tab to "Get DNS Server
// Automatically", Space, and Enter on that switch saves (the panel's
// default button), not turning the switch back.
TEST_F(AccessibleFormsTest, IPConfigsDhcpAndAutomaticDnsAreSavedInFourKeysFromWhereThePanelOpens) {
    MakePage(kSkins[0]);
    ShowDevice(5);
    auto* button = Header()->findChild<QPushButton*>("btnDNSConfig");
    ASSERT_NE(button, nullptr);
    CountedKeys keys;
    bool saved = false;
    TakeNotificationTexts();
    OpenBySpace(button, [&](QWidget* panel) {
        auto* dhcp = panel->findChild<QPushButton*>("btnDHCPEnable");
        auto* dns = panel->findChild<QPushButton*>("btnAutoDNS");
        ASSERT_TRUE(dhcp != nullptr && dns != nullptr);
        ASSERT_TRUE(WaitFor([&] { return dhcp->isEnabled() && QApplication::focusWidget() == dhcp; }));
        ASSERT_FALSE(dhcp->isChecked());
        keys.Press(Qt::Key_Space);
        while (keys.count < 10 && QApplication::focusWidget() != dns) keys.Press(Qt::Key_Tab);
        keys.Press(Qt::Key_Space);
        EXPECT_TRUE(dhcp->isChecked() && dns->isChecked());
        keys.Press(Qt::Key_Return);
        saved = WaitFor([&] { return TakeNotificationTexts().contains("Set device net config success!"); });
    });
    EXPECT_TRUE(saved);
    EXPECT_EQ(keys.count, 4) << keys.Route();
}

}  // namespace
