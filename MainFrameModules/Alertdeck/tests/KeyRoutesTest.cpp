// Every job of the alarm centre within a dozen keys from its tab, counted as
// a keyboard user presses them: Tab and Shift+Tab from the main window's tab
// bar, and in the live view (one Tab stop) the arrow keys, Home and End to
// each window and each of its tools; the batch bar's controls once Space on
// "Handle In Batch" has shown it. Tab meets the page's controls in the order
// the page is read: the statistics, the live view's bar and windows, the
// collapse toggle, the list's filters and the list. The counts are printed.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QDateTime>
#include <QDir>
#include <QApplication>
#include <QKeySequence>
#include <QRadioButton>
#include <QTimer>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <deque>
#include <functional>
#include <utility>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "AlarmCenter/AlarmClock.h"
#include "AlarmCenter/QAlarmEventMainWnd.h"
#include "AlarmCenter/QAlarmEventShowView/BatchHandleAlarmEventDlg.h"
#include "AlarmCenter/QAlarmEventShowView/QAlarmEventListsView.h"
#include "AlarmCenter/QAlarmHistoricalStatistics/QAlarmEventShowView.h"
#include "Bellwork/CFloatDialog.h"
#include "Groundwork/CustomItemViewWidget.h"
#include "Groundwork/QPicAccessCtrl.h"
#include "Groundwork/QSystem.h"
#include "Groundwork/QRealPlayCtrl.h"
#include "ListProbe.h"
#include "TestHost.h"
#include "kbqttest/Keys.h"

namespace {

constexpr int kMostKeys = 12;

// The alarm centre as the main window shows it: a tab among others, at a
// screen's size, with today's counts drawn and an alarm in its list.
struct Centre {
    AlertdeckTest::BoundHost bound;
    QTabWidget tabs;
    Alertdeck::QAlarmEventMainWnd* page = new Alertdeck::QAlarmEventMainWnd;

    Centre() {
        page->InitLogic(&bound.registry);
        tabs.addTab(new QWidget, "Device Config");
        tabs.addTab(page, "AlarmCenter-MODULE");
        tabs.setCurrentIndex(1);
        tabs.resize(1280, 800);
        page->findChild<Alertdeck::QAlarmEventShowView*>("wgtAlarmStatistic")
            ->OnAlarmNumberChanged({{2, {1, 0}}}, true, true);
        page->findChild<Alertdeck::QAlarmEventListsView*>("wgtAlarmList")
            ->AddAlarmEventInfoItem(AlertdeckTest::StoredEvent(2, 1, 0, QDateTime::currentSecsSinceEpoch()));
    }
    bool Shown() {
        tabs.show();
        if (!QTest::qWaitForWindowExposed(&tabs)) return false;
        QApplication::setActiveWindow(&tabs);
        return AlertdeckTest::WaitFor([this] { return QApplication::activeWindow() == &tabs; });
    }
    QWidget* Bar() const { return tabs.tabBar(); }
    QRealPlayCtrl* Player() const { return page->findChild<QRealPlayCtrl*>(); }
};

QWidget* Focus() { return QApplication::focusWidget(); }

// The keys of a route, counted and written down as they are pressed; send
// presses one.
struct Route {
    using Send = std::function<void(Qt::Key, Qt::KeyboardModifiers)>;
    explicit Route(Send send_) : send(std::move(send_)) {}

    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        taken +=
            QKeySequence(static_cast<int>(key) | static_cast<int>(modifiers)).toString().toStdString() + " ";
        ++keys;
        send(key, modifiers);
    }
    // The key until the keyboard is there (none when it is already).
    bool Reach(Qt::Key key, const std::function<bool()>& there,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        for (int pressed = 0; pressed < 16 && !there(); ++pressed) Press(key, modifiers);
        return there();
    }

    Send send;
    int keys = 0;
    std::string taken;
};

// A stop by its name; a tool with its window's number.
std::string Named(const QWidget* widget) {
    if (widget == nullptr) return "none";
    std::string name = widget->objectName().toStdString();
    if (name.empty() && widget->parentWidget() != nullptr)
        name = Named(widget->parentWidget()) + "/" + widget->metaObject()->className();
    for (const QWidget* up = widget->parentWidget(); up != nullptr; up = up->parentWidget()) {
        if (!up->objectName().startsWith(QLatin1String("PlayWindow")) || up == widget) continue;
        return name + " of window " + std::to_string(up->objectName().mid(10).toInt() + 1);
    }
    return name;
}

// The stops the key meets from the tab bar until it is back there, in order.
std::vector<QWidget*> Round(QWidget* bar, Qt::Key key) {
    std::vector<QWidget*> stops;
    bar->setFocus(Qt::TabFocusReason);
    for (int press = 0; press < 80; ++press) {
        QTest::keyClick(Focus(), key);
        if (Focus() == bar || Focus() == nullptr) break;
        stops.push_back(Focus());
    }
    return stops;
}

// Keys from the tab bar to each job.
class KeyCounts {
public:
    void Reach(QWidget* job, int keys) {
        const auto it = m_keys.find(job);
        if (it == m_keys.end() || it->second > keys) m_keys[job] = keys;
    }
    int Of(QWidget* job) const {
        const auto it = m_keys.find(job);
        return it == m_keys.end() ? 1000 : it->second;
    }
    const std::map<QWidget*, int>& All() const { return m_keys; }

private:
    std::map<QWidget*, int> m_keys;
};

// Every window and tool of the live view from where Tab enters it, the
// arrows, Home and End (with Ctrl too) pressed one at a time.
void ReachInside(QWidget* entry, int entryKeys, KeyCounts& counts) {
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
        {Qt::Key_Right, Qt::NoModifier},     {Qt::Key_Left, Qt::NoModifier},
        {Qt::Key_Down, Qt::NoModifier},      {Qt::Key_Up, Qt::NoModifier},
        {Qt::Key_Home, Qt::NoModifier},      {Qt::Key_End, Qt::NoModifier},
        {Qt::Key_Home, Qt::ControlModifier}, {Qt::Key_End, Qt::ControlModifier}};
    std::map<QWidget*, int> depth{{entry, 0}};
    std::deque<QWidget*> next{entry};
    while (!next.empty()) {
        QWidget* at = next.front();
        next.pop_front();
        counts.Reach(at, entryKeys + depth[at]);
        for (const auto& key : keys) {
            at->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(at, key.first, key.second);
            QWidget* to = Focus();
            if (to == nullptr || depth.count(to) != 0) continue;
            depth[to] = depth[at] + 1;
            next.push_back(to);
        }
    }
}

class KeyRoutesTest : public AlertdeckTest::SitePageTest {};

TEST_F(KeyRoutesTest, EveryJobIsWithinADozenKeysFromTheTabAndTabFollowsThePage) {
    Centre centre;
    ASSERT_TRUE(centre.Shown());
    const std::vector<QWidget*> forward = Round(centre.Bar(), Qt::Key_Tab);
    const std::vector<QWidget*> backward = Round(centre.Bar(), Qt::Key_Backtab);
    ASSERT_FALSE(forward.empty());

    std::vector<std::string> order;
    for (QWidget* stop : forward) order.push_back(Named(stop));
    std::string read;
    for (const std::string& stop : order) read += stop + " ";
    std::cout << "Tab from the tab bar: " << read << std::endl;
    EXPECT_EQ(
        read,
        "wgtRingBar btnNext btnSplit1 btnSplit4 btnSplit9 btnSetting PlayWindow0 chkShrinkBar cmbAlarmType "
        "cmbDevice btnBatchHandle wgtAlarmEventView ");

    KeyCounts counts;
    for (size_t i = 0; i < forward.size(); ++i) counts.Reach(forward[i], static_cast<int>(i) + 1);
    for (size_t i = 0; i < backward.size(); ++i) counts.Reach(backward[i], static_cast<int>(i) + 1);
    QWidget* entry = nullptr;
    for (QWidget* stop : forward)
        if (centre.Player()->isAncestorOf(stop)) entry = stop;
    ASSERT_NE(entry, nullptr) << "Tab never reaches the live view";
    ReachInside(entry, counts.Of(entry), counts);

    // The batch bar: Space on "Handle In Batch" shows it; Tab on from there.
    auto* batch = centre.page->findChild<QAbstractButton*>("btnBatchHandle");
    ASSERT_NE(batch, nullptr);
    batch->setFocus(Qt::TabFocusReason);
    QTest::keyClick(batch, Qt::Key_Space);
    for (int press = 1; press <= 6; ++press) {
        QTest::keyClick(Focus(), Qt::Key_Tab);
        counts.Reach(Focus(), counts.Of(batch) + 1 + press);
    }

    // Every control a user acts on: each Tab stop, each window and tool.
    std::vector<QWidget*> jobs;
    for (QWidget* widget : centre.page->findChildren<QWidget*>()) {
        const bool player = centre.Player()->isAncestorOf(widget) &&
                            (widget->objectName().startsWith(QLatin1String("PlayWindow")) ||
                             widget->objectName().startsWith(QLatin1String("btnTool")));
        if (widget->isVisible() && widget->isEnabled() && widget->focusProxy() == nullptr &&
            ((widget->focusPolicy() & Qt::TabFocus) || player))
            jobs.push_back(widget);
    }
    std::string table;
    int most = 0;
    for (QWidget* job : jobs) {
        table += Named(job) + " " + std::to_string(counts.Of(job)) + "; ";
        most = std::max(most, counts.Of(job));
        EXPECT_LE(counts.Of(job), kMostKeys) << Named(job);
    }
    std::cout << "Keys from the tab bar to each job: " << table << std::endl;
    std::cout << "Most keys to a job: " << most << std::endl;
}

// Two alarms handled in batch, as a keyboard user goes from the tab bar:
// Shift+Tab to "Handle In Batch", Space (the keyboard goes on to the list),
// two rows ticked, Tab to "Handle", Space (the dialog opens on its result),
// Left to "Handled", Enter. Within a dozen keys, both handled.
TEST_F(KeyRoutesTest, TwoAlarmsAreHandledInBatchWithinADozenKeys) {
    Alertdeck::ListPeriods().pagingMs = 20;
    Centre centre;
    auto* list = centre.page->findChild<Alertdeck::QAlarmEventListsView*>("wgtAlarmList");
    ASSERT_TRUE(centre.Shown());
    // A second alarm beside the page's.
    list->AddAlarmEventInfoItem(AlertdeckTest::StoredEvent(1, 3, 0, QDateTime::currentSecsSinceEpoch()));
    auto* view = centre.page->findChild<Groundwork::CustomItemViewWidget*>("wgtAlarmEventView");
    ASSERT_TRUE(AlertdeckTest::WaitFor([view] { return view->GetGraphicsItems().size() == 2; }))
        << view->GetGraphicsItems().size() << " rows shown";
    const auto named = [&](const char* name) { return centre.page->findChild<QWidget*>(name); };
    Route route([](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QTest::keyClick(Focus(), key, modifiers);
        // What the key shows is drawn before the next, as between a person's keys.
        for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    });
    bool confirmed = false;
    QTimer dialogKeys;
    QObject::connect(&dialogKeys, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<Alertdeck::BatchHandleAlarmEventDlg*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isActiveWindow() || Focus() == nullptr) return;
        dialogKeys.stop();
        auto* handled = dialog->findChild<QRadioButton*>("radioHandled");
        EXPECT_TRUE(route.Reach(Qt::Key_Backtab, [] { return qobject_cast<QRadioButton*>(Focus()); }));
        EXPECT_TRUE(route.Reach(Qt::Key_Left, [handled] { return handled->isChecked(); }));
        confirmed = true;
        route.Press(Qt::Key_Return);
    });

    // A click on "Handle In Batch" leaves the keyboard where it was.
    centre.Bar()->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(named("btnBatchHandle"), Qt::LeftButton);
    EXPECT_TRUE(named("wgtBatchHandle")->isVisible());
    EXPECT_EQ(Focus(), centre.Bar());
    named("wgtBatchHandle")->findChild<QAbstractButton*>("btnCancel")->click();
    ASSERT_FALSE(named("wgtBatchHandle")->isVisible());

    ASSERT_TRUE(route.Reach(Qt::Key_Backtab, [&] { return Focus() == named("btnBatchHandle"); }));
    route.Press(Qt::Key_Space);
    ASSERT_TRUE(route.Reach(Qt::Key_Tab, [&] { return Focus() == view; }));
    route.Press(Qt::Key_Space);
    route.Press(Qt::Key_Down);
    route.Press(Qt::Key_Space);
    ASSERT_EQ(view->GetAllSelectItems().size(), 2);
    ASSERT_TRUE(route.Reach(Qt::Key_Tab, [&] { return Focus() == named("btnHandle"); }));
    dialogKeys.start(20);
    route.Press(Qt::Key_Space);
    dialogKeys.stop();
    EXPECT_TRUE(confirmed);
    for (QGraphicsItem* item : view->GetGraphicsItems())
        EXPECT_EQ(view->GetVariantItem(item).value<AlarmEventHandleInfo>().dealState, 2);
    std::cout << "Two alarms handled in batch: " << route.keys << " keys: " << route.taken << std::endl;
    EXPECT_LE(route.keys, kMostKeys) << route.taken;
}

// A camera put in a live-view window and recorded, as a keyboard user goes
// from the tab bar: Shift+Tab to the first window, Space (its Device Tree
// opens, the keyboard in the tree), the arrows to "Camera 1", Enter (the
// camera shows in the window, which has the keyboard again), Right to the
// window's first tool, Record, and Space. Within a dozen keys, recording.
TEST_F(KeyRoutesTest, ACameraIsPutInALiveWindowAndRecordedWithinADozenKeys) {
    QPicAccessCtrl capture;
    Centre centre;
    centre.bound.host.picAccessCtrl = &capture;
    centre.bound.registry.GetMoudleManager(theApp);
    QSystem::GetInstance()->m_strSetting[12] = QDir::current().absoluteFilePath("pic");
    ASSERT_TRUE(centre.Shown());
    QWidget* window = centre.Player()->findChild<QWidget*>("PlayWindow0");
    ASSERT_NE(window, nullptr);
    Route route([](Qt::Key key, Qt::KeyboardModifiers modifiers) { kbqttest::Keys::Press(key, modifiers); });
    const auto camera = [&] {
        Play_Wnd_Info info;
        centre.Player()->GetWndInfo(0, info);
        return info;
    };
    // The Device Tree's panel, once it shows.
    const auto panel = []() -> QWidget* {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->inherits("Bellkit::CFloatDialog") && top->isVisible() &&
                top->findChild<QAbstractItemView*>() != nullptr)
                return top;
        return nullptr;
    };
    bool chosen = false;
    QTimer inside;
    inside.setSingleShot(true);
    QObject::connect(&inside, &QTimer::timeout, [&] {
        QWidget* tree = panel();
        if (tree == nullptr || !tree->isActiveWindow()) return inside.start(20);
        auto* view = tree->findChild<QAbstractItemView*>();
        chosen = route.Reach(Qt::Key_Right, [view] {
            return QApplication::focusWidget() == view && view->currentIndex().data() == "Camera 1";
        });
        route.Press(Qt::Key_Return);
    });
    // The guard only matters when the keys fail.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (auto* open = qobject_cast<QDialog*>(panel())) open->reject();
    });

    centre.Bar()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(route.Reach(Qt::Key_Backtab, [&] { return Focus() == window; })) << route.taken;
    inside.start(20);
    guard.start(20000);
    route.Press(Qt::Key_Space);  // returns when the panel has closed
    guard.stop();
    EXPECT_TRUE(chosen) << route.taken;
    ASSERT_TRUE(AlertdeckTest::WaitFor([&] { return !camera().cameraId.empty(); }, 20000)) << route.taken;
    ASSERT_TRUE(AlertdeckTest::WaitFor([&] { return Focus() == window; }, 20000))
        << "the window has not the keyboard again";
    auto* record = window->findChild<QWidget*>("btnTool0");
    ASSERT_TRUE(route.Reach(Qt::Key_Right, [&] { return Focus() == record; })) << route.taken;
    route.Press(Qt::Key_Space);
    EXPECT_TRUE(AlertdeckTest::WaitFor([&] { return camera().localRecording != 0; }, 20000)) << route.taken;
    std::cout << "A camera put in a window and recorded: " << route.keys << " keys: " << route.taken
              << std::endl;
    EXPECT_LE(route.keys, kMostKeys) << route.taken;
    if (camera().localRecording != 0) route.Press(Qt::Key_Space);
    centre.bound.host.picAccessCtrl = nullptr;
    centre.bound.registry.GetMoudleManager(theApp);
}

}  // namespace

namespace {

// F6 and Shift+F6 round the page's parts as it reads: today's counts, the
// live view, the alarm list with its bar and filters, and the batch bar
// once "Handle In Batch" shows it; back to the control last used in a part.
// Tab's order stays as above.
TEST_F(KeyRoutesTest, F6AndShiftF6GoRoundTheCountsTheLiveViewTheListAndTheBatchBar) {
    Centre centre;
    ASSERT_TRUE(centre.Shown());
    const auto named = [&](const char* name) { return centre.page->findChild<QWidget*>(name); };
    QWidget* list = named("wgtAlarmEventView");
    list->setFocus(Qt::MouseFocusReason);
    const struct {
        Qt::KeyboardModifiers modifiers;
        const char* lands;
    } keys[] = {
        {Qt::NoModifier, "wgtRingBar"},         // the batch bar, hidden, passed over
        {Qt::NoModifier, "btnSplit1"},          // the live view's first control
        {Qt::NoModifier, "wgtAlarmEventView"},  // the list, where the keyboard was
        {Qt::ShiftModifier, "btnSplit1"},
        {Qt::ShiftModifier, "wgtRingBar"},
        {Qt::ShiftModifier, "wgtAlarmEventView"},
    };
    for (const auto& key : keys) {
        QTest::keyClick(Focus(), Qt::Key_F6, key.modifiers);
        EXPECT_EQ(Named(Focus()), key.lands);
    }
    QWidget* batch = named("btnBatchHandle");
    batch->setFocus(Qt::TabFocusReason);
    QTest::keyClick(batch, Qt::Key_Space);
    QTest::keyClick(Focus(), Qt::Key_F6);
    EXPECT_EQ(Named(Focus()), "chkAll");
    QTest::keyClick(Focus(), Qt::Key_F6);
    EXPECT_EQ(Named(Focus()), "wgtRingBar");
}

}  // namespace
