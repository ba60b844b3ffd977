// What a screen reader is told of the firewall's rules, on a display and an
// accessibility bus of the program's own (Qt tells a view's focus and its
// cells' states only while its bridge is on): the keyboard on a rule's tick
// is read with the rule, and Space's tick is told on that cell.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <vector>

#include "AlarmPageFixture.h"
#include "Bellwork/CFloatDialog.h"
#include "DeviceConfig/CDevCfgFireWall.h"
#include "DeviceConfig/CDeviceResourceList.h"
#include "KBGui/KBTableView.h"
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

// The program runs where a screen reader finds it: on a virtual display, in a
// D-Bus session whose accessibility bus is up, Qt's accessibility on.
const kbqttest::AddMainHooks readerBus(
    {[] { return kbqttest::StartVirtualDisplay() && kbqttest::StartReaderBus(); }, nullptr, nullptr});

}  // namespace
