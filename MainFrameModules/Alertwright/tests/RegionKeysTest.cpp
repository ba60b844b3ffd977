// Event Config as the main window shows it, a tab among others, worked by
// keys alone from its tab: F6 and Shift+F6 move the keyboard between the
// page's parts as it reads (the device tree, the categories with their
// lists and the type's switch, the tabs with the tab shown and "Copy to",
// "Save"), and each job takes no more keys than it does with them, counted
// as a person presses them. The counts of each route are printed.
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QTabBar>
#include <QTabWidget>

#include <functional>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "AlarmConfig/AlarmSchemeEditor/QAlarmNotifyEditor/QAlarmNotifyEditor.h"
#include "AlarmConfig/AlarmSchemeEditor/QAlarmOutEditor/QAlarmOutEditor.h"
#include "AlarmConfig/AlarmSchemeEditor/QAlarmVideoEditor/QAlarmVideoEditor.h"
#include "AlertwrightFixture.h"
#include "KBGui/KBFocusRing.h"
#include "KBGui/Testing.h"
#include "KWDXComponent/GroupTreeView.h"
#include "kbqttest/AccessWalk.h"

namespace AlertwrightTesting {
namespace {

QWidget* Focus() { return QApplication::focusWidget(); }

// The page in a tab of the main window, after another page's tab.
struct Tabbed {
    QTabWidget tabs;
    QWidget* other = new QWidget;
    QLineEdit* otherField = new QLineEdit(other);
    QAlarmSchemeEditor* page = new QAlarmSchemeEditor;
    EditorPeer peer{*page};

    explicit Tabbed(Alertwright::CInterfaceSetManager* registry) {
        page->InitLogic(registry);
        tabs.addTab(other, QStringLiteral("Device Config"));
        tabs.addTab(page, QStringLiteral("Event Config"));
        tabs.setCurrentIndex(1);
        tabs.resize(1280, 820);
    }
    bool Shown() {
        tabs.show();
        if (!QTest::qWaitForWindowExposed(&tabs)) return false;
        QApplication::setActiveWindow(&tabs);
        return WaitFor([this] { return QApplication::activeWindow() == &tabs; });
    }
    QAbstractItemView* Devices() { return peer.Tree()->GetTreeView(); }
    QAbstractItemView* Outputs() { return peer.OutTab()->findChild<KWDXComponent::GroupTreeView*>(); }
    QWidget* Sound() {
        return peer.Child<QAlarmNotifyEditor>("QAlarmNotifyEditor")->findChild<QWidget*>("btnAlarmSound");
    }
};

bool At(QAbstractItemView* view, const char* row) {
    return Focus() == view && view->currentIndex().data().toString() == QLatin1String(row);
}

// A part of a route: a key pressed until the keyboard is where the part
// ends, at most `most` times.
struct Part {
    std::string what;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::function<bool()> ends;
    int most = 1;
};

// Enter, as a person answers a question box the key opened (Enter takes
// its default answer); counted with the key.
class AnswersBoxes {
public:
    AnswersBoxes() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible()) return;
            if (box == m_answered) {
                // Enter did not answer it: closed, so that the case fails
                // rather than hangs.
                box->reject();
                return;
            }
            m_answered = box;
            ++m_keys;
            QApplication::setActiveWindow(box);
            QTest::keyClick(box->focusWidget() != nullptr ? box->focusWidget() : box, Qt::Key_Return);
        });
        m_timer.start(10);
    }
    // The boxes answered since the last call.
    int Take() { return std::exchange(m_keys, 0); }

private:
    QTimer m_timer;
    QPointer<QWidget> m_answered;
    int m_keys = 0;
};

// The keys a route took from the tab bar; -1 where a part never ended.
int Walk(Tabbed& shown, const std::vector<Part>& route, std::string* told) {
    shown.tabs.tabBar()->setFocus(Qt::TabFocusReason);
    // The boxes shown as they are, for the keys to answer.
    KBGUI::Testing::SetHeadless(false);
    const auto headless = qScopeGuard([] { KBGUI::Testing::SetHeadless(true); });
    AnswersBoxes answers;
    int keys = 0;
    for (const Part& part : route) {
        int pressed = 0;
        do {
            QTest::keyClick(Focus(), part.key, part.modifiers);
            ++pressed;
        } while (!part.ends() && pressed < part.most);
        keys += pressed;
        *told += part.what + " " + std::to_string(pressed) + "; ";
        if (const int answered = answers.Take()) {
            // The window system gives the window back its activation.
            QApplication::setActiveWindow(&shown.tabs);
            keys += answered;
            *told += "Enter in the question box " + std::to_string(answered) + "; ";
        }
        if (!part.ends()) {
            *told += "never ended there (the keyboard on " +
                     (Focus() != nullptr ? Focus()->objectName().toStdString() : std::string("nothing")) +
                     ")";
            return -1;
        }
    }
    return keys;
}

const auto kOnce = [] { return true; };

// The key that goes on from part to part: F6, or Tab alone.
const char* Named(Qt::Key onward) { return onward == Qt::Key_F6 ? "F6" : "Tab"; }

// To a camera of the device tree by its name's first letter (the tree goes
// from row to row of the letter, as Qt's views do), then out of the tree,
// which shows the camera's schemes and lands on its categories, and on to
// the tabs (Notify).
std::vector<Part> ToCamera(Tabbed& t, const char* camera, const char* sourceId, Qt::Key onward) {
    const std::string key = Named(onward);
    return {
        {"Tab to the device tree", Qt::Key_Tab, {}, [&t] { return Focus() == t.Devices(); }, 6},
        {std::string("C to ") + camera, Qt::Key_C, {}, [&t, camera] { return At(t.Devices(), camera); }, 8},
        {key + " to the categories, the camera's shown",
         onward,
         {},
         [&t, sourceId] {
             return t.peer.Cur().sourceId == sourceId &&
                    Focus() == t.peer.Button("btnChnnel")->group()->checkedButton();
         }},
        {key + " to the tabs (Notify)",
         onward,
         {},
         [&t] { return Focus() == t.peer.Button("btnNotify"); },
         4}};
}

std::vector<Part> Then(std::vector<Part> first, const std::vector<Part>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

struct Job {
    std::string what;
    const char* sourceId;
    std::function<std::vector<Part>(Tabbed&)> route;
    int most;            // keys
    const char* stored;  // a Python expression of the stored scheme s
    const char* expected;
};

// The keys each job takes on this site, with F6 and by Tab alone: a camera
// by its letter, out of the device tree (the camera's schemes shown) to the
// tabs (by Tab past the category, the type and the type's switch); Alarm
// Output is two tabs right of Notify, the outputs' tree comes after its
// search field, Alarm Sound asks whether to arm the type (Enter: No), and
// Enter, where the job ends, presses Save, the page's default button.
std::vector<Job> Jobs(Qt::Key onward) {
    std::vector<Job> jobs;
    {
        const bool f6 = onward == Qt::Key_F6;
        jobs.push_back(
            {std::string("a camera, an alarm output ticked, Save (") + Named(onward) + ")", "1$1$0$1001",
             [onward](Tabbed& t) {
                 return Then(
                     ToCamera(t, "Camera 1", "1$1$0$1001", onward),
                     {{"Right to Alarm Output",
                       Qt::Key_Right,
                       {},
                       [&t] { return Focus() == t.peer.Button("btnAlarmOut"); },
                       6},
                      {"Tab to the outputs", Qt::Key_Tab, {}, [&t] { return Focus() == t.Outputs(); }, 6},
                      {"A to Alarm Output 1",
                       Qt::Key_A,
                       {},
                       [&t] { return At(t.Outputs(), "Alarm Output 1"); },
                       8},
                      {"Space", Qt::Key_Space, {}, kOnce},
                      {"Enter (Save)", Qt::Key_Return, {}, kOnce}});
             },
             f6 ? 12 : 14, R"(s["alarmOuts"][0]["outputId"].split("$")[0])", "1201"});
        jobs.push_back(
            {std::string("a camera, Alarm Sound ticked, Save (") + Named(onward) + ")", "1$1$0$1002",
             [onward](Tabbed& t) {
                 return Then(
                     ToCamera(t, "Camera 2", "1$1$0$1002", onward),
                     {{"Tab to Alarm Sound", Qt::Key_Tab, {}, [&t] { return Focus() == t.Sound(); }, 4},
                      {"Space", Qt::Key_Space, {}, kOnce},
                      {"Enter (Save)", Qt::Key_Return, {}, kOnce}});
             },
             f6 ? 10 : 12, R"(s["notify"]["alarmSound"])", "True"});
    }
    return jobs;
}

class RegionKeysTest : public EditorTest {
protected:
    // Each job by keys from the page's tab, and what the store then holds.
    void EachJobIsDone(Qt::Key onward) {
        for (const Job& job : Jobs(onward)) {
            SCOPED_TRACE(job.what);
            Tabbed shown(m_registry.get());
            ASSERT_TRUE(shown.Shown());
            std::string told;
            const int keys = Walk(shown, job.route(shown), &told);
            std::cout << job.what << ": " << keys << " keys: " << told << std::endl;
            ASSERT_GE(keys, 0) << told;
            EXPECT_LE(keys, job.most) << told;
            EXPECT_EQ(StoredValue(SchemeFile(), job.sourceId, shown.peer.Cur().alarmType, job.stored),
                      job.expected);
        }
    }
};

TEST_F(RegionKeysTest, EachJobIsDoneByKeysFromThePagesTabWithF6) { EachJobIsDone(Qt::Key_F6); }

TEST_F(RegionKeysTest, EachJobIsDoneByKeysFromThePagesTabByTabAlone) { EachJobIsDone(Qt::Key_Tab); }

// A job done again on another camera after the keyboard went out of the
// page by Tab (past "Auto Open", the time, "Copy to" and "Save"): F6 comes
// back to where the last job worked, the outputs' tree, not to the
// controls Tab passed on its way out.
TEST_F(RegionKeysTest, AJobDoneAgainOnAnotherCameraGoesBackToWhereTheLastOneWorked) {
    Tabbed shown(m_registry.get());
    ASSERT_TRUE(shown.Shown());
    std::string told;
    ASSERT_GE(Walk(shown, Jobs(Qt::Key_F6).front().route(shown), &told), 0) << told;
    for (int press = 0; press < 8 && Focus() != shown.tabs.tabBar(); ++press)
        QTest::keyClick(Focus(), Qt::Key_Tab);
    ASSERT_EQ(Focus(), shown.tabs.tabBar());
    told.clear();
    const int keys =
        Walk(shown,
             {{"Tab to the device tree", Qt::Key_Tab, {}, [&] { return Focus() == shown.Devices(); }, 6},
              {"C to Camera 2", Qt::Key_C, {}, [&] { return At(shown.Devices(), "Camera 2"); }, 8},
              {"F6 to the categories, the camera's shown",
               Qt::Key_F6,
               {},
               [&] { return shown.peer.Cur().sourceId == "1$1$0$1002"; }},
              {"F6 to the outputs", Qt::Key_F6, {}, [&] { return At(shown.Outputs(), "Alarm Output 1"); }},
              {"Space", Qt::Key_Space, {}, kOnce},
              {"Enter (Save)", Qt::Key_Return, {}, kOnce}},
             &told);
    std::cout << "the output job again, on Camera 2: " << keys << " keys: " << told << std::endl;
    ASSERT_GE(keys, 0) << told;
    EXPECT_LE(keys, 8) << told;
    EXPECT_EQ(StoredValue(SchemeFile(), "1$1$0$1002", shown.peer.Cur().alarmType,
                          R"(s["alarmOuts"][0]["outputId"].split("$")[0])"),
              "1201");
}

// F6 and Shift+F6 round the page's parts both ways, from a tree, a list, a
// field and a tab bar, back to the control last used in a part, past parts
// that take no keyboard, and not at all while the keyboard is off the page;
// in both skins, left to right and right to left. The keys' focus shows
// its sign, as Tab's does, where the mouse alone had been used before.
TEST_F(RegionKeysTest, F6AndShiftF6GoRoundThePagesPartsAndOnlyOnThePage) {
    struct Step {
        const char* key;  // "F6", "Shift+F6", "Tab", "Right"
        const char* lands;
    };
    const struct {
        const char* what;
        bool chosen;  // Camera 1 chosen (by a click)
        const char* from;
        std::vector<Step> steps;
    } cases[] = {
        {"round forward from the search field",
         true,
         "search",
         {{"F6", "category"}, {"F6", "Notify"}, {"F6", "Save"}, {"F6", "search"}}},
        {"round backward from the device tree",
         true,
         "tree",
         {{"Shift+F6", "Save"}, {"Shift+F6", "Notify"}, {"Shift+F6", "category"}, {"Shift+F6", "tree"}}},
        {"from the type list and the tab bar, back to the control last used in each part",
         true,
         "tree",
         {{"F6", "category"},
          {"Tab", "type"},
          {"F6", "Notify"},
          {"Right", "Link Video"},
          {"Tab", "video search"},
          {"Shift+F6", "type"},
          {"Shift+F6", "tree"},
          {"F6", "type"},
          {"F6", "video search"}}},
        {"nothing chosen: the other parts take no keyboard",
         false,
         "tree",
         {{"F6", "tree"}, {"Shift+F6", "tree"}}},
        {"the other page's field", true, "other field", {{"F6", "other field"}, {"Shift+F6", "other field"}}},
        {"the main window's tab bar", true, "tab bar", {{"F6", "tab bar"}, {"Shift+F6", "tab bar"}}},
    };
    for (const char* skin : {"White", "DustyBlue"}) {
        KBGUI::SetSkinVersion(skin);
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(skin) + (direction == Qt::RightToLeft ? ", right to left: " : ": ") +
                             c.what);
                Tabbed shown(m_registry.get());
                shown.tabs.setLayoutDirection(direction);
                ASSERT_TRUE(shown.Shown());
                if (c.chosen) {
                    ASSERT_TRUE(shown.peer.PickUnit(1001));
                }
                const auto named = [&](const std::string& name) -> QWidget* {
                    EditorPeer& peer = shown.peer;
                    if (name == "search") return peer.Tree()->findChild<QLineEdit*>();
                    if (name == "tree") return shown.Devices();
                    if (name == "category") return peer.Button("btnChnnel")->group()->checkedButton();
                    if (name == "type") return peer.List("listChannel")->Item(peer.Cur().alarmType);
                    if (name == "Notify") return peer.Button("btnNotify");
                    if (name == "Link Video") return peer.Button("btnVideo");
                    if (name == "video search")
                        return peer.VideoTab()
                            ->findChild<KWDXComponent::GroupTreeCtrl*>("treeVideo")
                            ->findChild<QLineEdit*>();
                    if (name == "Save") return peer.Button("btnSave");
                    if (name == "other field") return shown.otherField;
                    if (name == "tab bar") return shown.tabs.tabBar();
                    return nullptr;
                };
                QWidget* from = named(c.from);
                ASSERT_NE(from, nullptr);
                if (from == shown.otherField) shown.tabs.setCurrentIndex(0);
                from->setFocus(Qt::MouseFocusReason);
                ASSERT_EQ(Focus(), from);
                ASSERT_FALSE(KBGUI::ShowsKeyboardFocus(from));
                for (const Step& step : c.steps) {
                    const std::string key = step.key;
                    QTest::keyClick(Focus(),
                                    key == "Tab"     ? Qt::Key_Tab
                                    : key == "Right" ? Qt::Key_Right
                                                     : Qt::Key_F6,
                                    key == "Shift+F6" ? Qt::ShiftModifier : Qt::NoModifier);
                    QWidget* lands = named(step.lands);
                    ASSERT_NE(lands, nullptr) << step.lands;
                    EXPECT_EQ(Focus(), lands)
                        << "after " << key << ", wanted " << step.lands << ", got "
                        << (Focus() != nullptr ? Focus()->objectName().toStdString() : "none");
                }
                if (Focus() != from) {
                    EXPECT_TRUE(KBGUI::ShowsKeyboardFocus(Focus()));
                    EXPECT_TRUE(kbqttest::Access::ShowsItsFocusNow(Focus()));
                }
            }
        }
    }
}

}  // namespace
}  // namespace AlertwrightTesting
