// The local alarm and firewall pages inside the main window, against the
// fixture site: Access-1 is shown from the Simulation menu and its local
// alarm page saves an input; Controller-1's firewall page gets a rule added
// and saved. The simulated devices hold what was saved.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPluginLoader>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <vector>

#include "Groundwork/QIpAddrEdit.h"
#include "Hearth/QContainManager.h"
#include "Hearth/QSingleMainDlg.h"
#include "KBGui/KBCustomDialog.h"
#include "KBGui/KBMessageNotify.h"
#include "KBGui/Testing.h"
#include "KBPluginAPI/KBPluginAPI.h"
#include "KWDXLogic/Testing.h"
#include "Keystone/QueltSdk.h"
#include "HearthTestSupport.h"

namespace {

using HearthTest::ShowDevice;
using HearthTest::WaitFor;

// The open floating panel that holds the named control.
QWidget* Panel(const char* control) {
    // Pages may keep closed panels, so a panel must be visible as well as hold the control. The
    // class is matched by name, which needs no header for it; null means that no such panel is
    // open yet.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("Bellkit::CFloatDialog") && widget->isVisible() &&
            widget->findChild<QWidget*>(QString::fromLatin1(control)) != nullptr) {
            return widget;
        }
    }
    return nullptr;
}

// Reads the simulated device itself, not the page. If the export fails, the empty object gives
// default values, and the checks on it fail instead of crashing.
QJsonObject DeviceConfig(int64_t id) {
    std::vector<char> buffer(1 << 20);
    int length = 0;
    if (Quelt::GetQUELTEntity()->GetQUELTDeviceManager()->ExportDeviceConfig(
            id, buffer.data(), static_cast<int>(buffer.size()), length) != 0) {
        return QJsonObject();
    }
    // The text is taken up to its first zero byte; the buffer starts out filled with zeros, so a
    // shorter export ends there.
    return QJsonDocument::fromJson(QByteArray(buffer.data())).object();
}

// Runs body once the panel holding the control is open; a panel still open
// afterwards is closed, so nothing hangs.
void WhenPanel(const char* control, std::function<void(QWidget*)> body) {
    // Queued, because the click that opens the panel does not return until it closes: the body
    // runs inside that click's event loop. Call this before the click. The body is copied, but
    // what it captures by reference must live until the click returns.
    QTimer::singleShot(0, [control, body] {
        QWidget* panel = nullptr;
        // If the panel never opens the body is skipped without a message, so callers set flags in
        // the body or check its effects later.
        if (!WaitFor([&] { return (panel = Panel(control)) != nullptr; })) return;
        body(panel);
        if (!WaitFor([&] { return !panel->isVisible(); })) QMetaObject::invokeMethod(panel, "reject");
    });
}

// Both pages are worked inside one run of the main window. The steps only collect flags,
// notifications and exported configurations, and the checks follow once the window has closed, so
// a failed step can't leave the program running.
TEST(AlarmPagesInHearth, AccessOnesLocalAlarmAndControllerOnesFirewallSaveToTheDevices) {
    QPluginLoader loader;
    KBPluginAPI::IWidget* hearth = nullptr;
    ASSERT_NO_FATAL_FAILURE(HearthTest::LoadOnFixtureSite(loader, hearth));
    // A skip is not a fatal failure, so the assertion above lets it through and it has to be
    // checked here, before hearth is used.
    if (::testing::Test::IsSkipped()) return;

    bool alarmShown = false;
    bool alarmLoaded = false;
    bool firewallShown = false;
    bool ruleAdded = false;
    QStringList notifications;
    QJsonObject access;
    QJsonObject controller;
    const int code = kbqttest::RunHostWith<QSingleMainDlg>(hearth, [&](QSingleMainDlg* window) {
        QWidget* header = ShowDevice(window, 2, "Access-1", notifications);
        alarmShown = header != nullptr;
        if (header != nullptr) {
            WhenPanel("cbxAlarmNum", [&](QWidget* panel) {
                auto* inputs = panel->findChild<QComboBox*>("cbxAlarmNum");
                // The page's reply fills the input list, so the fields are edited only after it
                // has come; an earlier edit could be overwritten.
                alarmLoaded = WaitFor([&] { return inputs->count() == 1; });
                panel->findChild<QLineEdit*>("lineEditOutputDelay")->setText("99");
                panel->findChild<QComboBox*>("cbxDoorChn")->setCurrentIndex(1);
                panel->findChild<QRadioButton*>("rdoBtnAlwaysClose")->click();
                panel->findChild<QPushButton*>("btnOK")->click();
            });
            header->findChild<QPushButton*>("btnLocalAlarm")->click();  // returns when the panel closed
            // Exported after the click has returned, when the panel is closed and the save is
            // done.
            access = DeviceConfig(2);
        }

        header = ShowDevice(window, 5, "Controller-1", notifications);
        firewallShown = header != nullptr;
        if (header != nullptr) {
            WhenPanel("m_tabFireWall", [&](QWidget* panel) {
                auto* enable = panel->findChild<QPushButton*>("btnEnable");
                // The simulated controller reports its filter off.
                if (!WaitFor([&] { return !panel->findChild<QWidget*>("ctnTable")->isEnabled(); })) return;
                enable->click();
                // Queued before Add is clicked, since that click blocks while the rule dialog is
                // open.
                QTimer::singleShot(0, [&] {
                    auto* dialog = qobject_cast<KBGUI::KBCustomDialog*>(QApplication::activeModalWidget());
                    if (dialog == nullptr) return;
                    dialog->findChild<QIpAddrEdit*>("edtIPAddr")->setText(QStringLiteral("10.1.2.3"));
                    dialog->GetButton(0x400)->click();
                    ruleAdded = true;
                });
                // Returns with the rule in the table. The order matters: with the switch on, OK
                // refuses an empty list.
                panel->findChild<QPushButton*>("btnAdd")->click();
                panel->findChild<QPushButton*>("btnOK")->click();
            });
            header->findChild<QPushButton*>("btnFireWall")->click();
            controller = DeviceConfig(5);
        }
        window->close();
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(alarmShown);
    EXPECT_TRUE(alarmLoaded);
    EXPECT_TRUE(notifications.contains("Save localalarm info successful!"))
        << notifications.join("|").toStdString();
    const QJsonObject input = access.value("localAlarms").toArray().at(0).toObject();
    EXPECT_EQ(input.value("alarmOutDelay").toInt(), 99);
    // Entry 1 of the door box was set to always close, so the second door holds 4 while the first
    // keeps 0.
    EXPECT_EQ(input.value("doorActions").toArray(), QJsonArray({0, 4}));
    // The name was not edited and must come through the save unchanged.
    EXPECT_EQ(input.value("name").toString(), "Alarm Input 1");

    EXPECT_TRUE(firewallShown);
    EXPECT_TRUE(ruleAdded);
    EXPECT_TRUE(notifications.contains("Set fire wall config Info successful."))
        << notifications.join("|").toStdString();
    const QJsonObject firewall = controller.value("firewall").toObject();
    // Turning the switch on with the allow list chosen is saved as mode 1.
    EXPECT_EQ(firewall.value("mode").toInt(), 1);
    const QJsonArray allow = firewall.value("allow").toArray();
    ASSERT_EQ(allow.size(), 1);
    EXPECT_EQ(allow[0].toObject().value("startIp").toString(), "10.1.2.3");
    EXPECT_EQ(allow[0].toObject().value("endIp").toString(), "10.1.2.3");
    // Comes last, as hearth belongs to the plugin and can't be used once it is unloaded.
    loader.unload();
}

}  // namespace
