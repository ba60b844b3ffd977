// What a screen reader is told of the firewall's rules, on a display and an
// accessibility bus of the program's own (Qt tells a view's focus and its
// cells' states only while its bridge is on): the keyboard on a rule's tick
// is read with the rule, and Space's tick is told on that cell.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QTest>

#include <vector>

#include "AlarmPageFixture.h"
#include "Bellwork/CFloatDialog.h"
#include "DeviceConfig/CDevCfgFireWall.h"
#include "DeviceConfig/CDeviceResourceList.h"
#include "KBGui/KBTableView.h"
#include "kbqttest/Dialogs.h"
#include "kbqttest/GuiMain.h"
#include "kbqttest/Keys.h"
#include "kbqttest/VirtualDisplay.h"
#include "kbtest/QtWait.h"

using namespace Rigwright;
using namespace RigwrightTest;

namespace {

constexpr int64_t kFirewall = 24;

// The focus and state changes Qt hands the reader's bridge while it lives:
// what is told of and as what a reader reads it.
class Told {
public:
    struct Event {
        QAccessible::Event type;
        QString name;
        bool checked;
    };
    Told() {
        s_self = this;
        m_previous = QAccessible::installUpdateHandler(&Take);
    }
    ~Told() {
        QAccessible::installUpdateHandler(m_previous);
        s_self = nullptr;
    }
    std::vector<Event> events;

private:
    static void Take(QAccessibleEvent* event) {
        if (s_self == nullptr ||
            (event->type() != QAccessible::Focus && event->type() != QAccessible::StateChanged))
            return;
        QAccessibleInterface* told = event->accessibleInterface();
        if (told == nullptr) return;
        s_self->events.push_back({event->type(), told->text(QAccessible::Name), bool(told->state().checked)});
    }
    static Told* s_self;
    QAccessible::UpdateHandler m_previous = nullptr;
};
Told* Told::s_self = nullptr;

QJsonObject Rule(const char* ip, int startPort, int endPort) {
    return QJsonObject{{"ruleType", 0},          {"startIp", ip},      {"endIp", ip},
                       {"startPort", startPort}, {"endPort", endPort}, {"mac", "0:0:0:0:0:0"}};
}

class FireWallReaderTest : public HeaderPageTest {};

TEST_F(FireWallReaderTest, TheKeyboardOnARuleReadsItAndSpacesTickIsTold) {
    ASSERT_TRUE(kbtest::WaitTurningEventLoop([] { return QAccessible::isActive(); }, 15000))
        << "Qt's accessibility bridge did not find the program's accessibility bus";
    QJsonObject config = ExportedConfig(kFirewall);
    config["firewall"] =
        QJsonObject{{"mode", 1},
                    {"allow", QJsonArray{Rule("10.1.2.3", 8080, 8081), Rule("10.0.0.9", 80, 80)}},
                    {"forbid", QJsonArray{}}};
    ImportConfig(kFirewall, config);
    Show(kFirewall);
    auto* page = Header()->findChild<CDevCfgFireWall*>();
    ASSERT_NE(page, nullptr);
    RunPage(page, page->GetFloatDialog(), "btnFireWall", [&] {
        auto* rules = page->GetFloatDialog()->findChild<KBGUI::KBTableView*>("m_tabFireWall");
        ASSERT_NE(rules, nullptr);
        ASSERT_TRUE(kbtest::WaitTurningEventLoop(
            [&] { return !Waiting() && rules->model() != nullptr && rules->model()->rowCount() == 2; },
            15000));
        ASSERT_TRUE(kbqttest::Keys::TabTo(rules));
        Told told;
        kbqttest::Keys::Press(Qt::Key_Home, Qt::ControlModifier);
        kbqttest::Keys::Press(Qt::Key_Down);
        ASSERT_FALSE(told.events.empty());
        EXPECT_EQ(told.events.back().type, QAccessible::Focus);
        EXPECT_EQ(told.events.back().name.toStdString(), "10.1.2.3, port 8080-8081");
        told.events.clear();
        kbqttest::Keys::Press(Qt::Key_Space);
        ASSERT_EQ(told.events.size(), 1u);
        EXPECT_EQ(told.events.front().type, QAccessible::StateChanged);
        EXPECT_EQ(told.events.front().name.toStdString(), "10.1.2.3, port 8080-8081");
        EXPECT_TRUE(told.events.front().checked);
    });
}

// A rule added by keys (Add, the rule dialog's OK by Enter) is read as the
// keyboard comes back to the panel: the focus lands on the rule itself, not
// on the rules' view with nothing current.
TEST_F(FireWallReaderTest, ARuleAddedByKeysIsReadAsTheKeyboardComesBackToIt) {
    ASSERT_TRUE(kbtest::WaitTurningEventLoop([] { return QAccessible::isActive(); }, 15000))
        << "Qt's accessibility bridge did not find the program's accessibility bus";
    QJsonObject config = ExportedConfig(kFirewall);
    config["firewall"] =
        QJsonObject{{"mode", 1}, {"allow", QJsonArray{Rule("10.0.0.9", 80, 80)}}, {"forbid", QJsonArray{}}};
    ImportConfig(kFirewall, config);
    Show(kFirewall);
    auto* page = Header()->findChild<CDevCfgFireWall*>();
    ASSERT_NE(page, nullptr);
    RunPage(page, page->GetFloatDialog(), "btnFireWall", [&] {
        QWidget* panel = page->GetFloatDialog();
        auto* rules = panel->findChild<KBGUI::KBTableView*>("m_tabFireWall");
        auto* add = panel->findChild<QPushButton*>("btnAdd");
        ASSERT_TRUE(rules != nullptr && add != nullptr);
        ASSERT_TRUE(kbtest::WaitTurningEventLoop(
            [&] { return !Waiting() && rules->model() != nullptr && rules->model()->rowCount() == 1; },
            15000));
        ASSERT_TRUE(kbqttest::Keys::TabTo(add));
        bool accepted = false;
        kbqttest::WhenShown(
            QStringLiteral("the rule dialog"),
            [panel]() -> QWidget* {
                QWidget* dialog = QApplication::activeModalWidget();
                return dialog != panel ? dialog : nullptr;
            },
            [&](QWidget* dialog) {
                if (kbqttest::Keys::Activate(dialog)) {
                    for (const QChar typed : QStringLiteral("10.1.2.3"))
                        kbqttest::Keys::Press(typed.toLatin1());
                    if (kbqttest::Keys::TabTo(dialog->findChild<QWidget*>("btnAllPort")) &&
                        kbqttest::Keys::Press(Qt::Key_Space))
                        kbqttest::Keys::Press(Qt::Key_Return);
                }
                accepted = !dialog->isVisible();
                if (dialog->isVisible()) QMetaObject::invokeMethod(dialog, "reject");
            });
        Told told;
        kbqttest::Keys::Press(Qt::Key_Space);  // returns when the rule dialog has closed
        ASSERT_TRUE(accepted);
        ASSERT_TRUE(kbqttest::Keys::Activate(panel));
        EXPECT_TRUE(kbtest::WaitTurningEventLoop(
            [&] {
                return !told.events.empty() && told.events.back().type == QAccessible::Focus &&
                       told.events.back().name == QLatin1String("10.1.2.3, all ports");
            },
            5000))
            << (told.events.empty() ? std::string("nothing told")
                                    : "last told: " + told.events.back().name.toStdString());
        EXPECT_EQ(QApplication::focusWidget(), rules);
    });
}

// The program runs where a screen reader finds it: on a virtual display, in a
// D-Bus session whose accessibility bus is up, Qt's accessibility on.
const kbqttest::AddMainHooks readerBus(
    {[] { return kbqttest::StartVirtualDisplay() && kbqttest::StartReaderBus(); }, nullptr, nullptr});

}  // namespace
