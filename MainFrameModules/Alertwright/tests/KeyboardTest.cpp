// Event Config by keyboard alone, as a person who does not use the mouse
// works it: each case presses keys only (the page is shown and its window
// made the active one; every choice after that is a key's), and reads what
// a screen reader is told through Qt's accessibility events.
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTableView>
#include <QTimeEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <functional>
#include <iostream>
#include <vector>

#include "AlarmConfig/AlarmSchemeEditor/QAlarmDefenceTimeEditor/QAlarmDayDetailEditor.h"
#include "AlarmConfig/AlarmSchemeEditor/QAlarmDefenceTimeEditor/QAlarmDefenceTimeEditor.h"
#include "AlarmConfig/AlarmSchemeEditor/QAlarmOutEditor/QAlarmOutEditor.h"
#include "AlarmConfig/AlarmSchemeEditor/QAlarmVideoEditor/QAlarmDoorEditor.h"
#include "AlarmConfig/AlarmSchemeEditor/QAlarmVideoEditor/QAlarmVideoEditor.h"
#include "AlarmConfig/AlarmSchemeEditor/QAlarmVideoEditor/QAlarmVideoView.h"
#include "AlarmConfig/AlarmSchemeEditor/Testing.h"
#include "AlertwrightFixture.h"
#include "Groundwork/QVideoWindow.h"
#include "KWDXComponent/GroupTreeView.h"
#include "KWDXComponent/Testing.h"
#include "KBGui/KBSwitchButton.h"
#include "KBPluginAPI/ModuleMessageEvent.h"
#include "kbqttest/AccessWalk.h"

namespace AlertwrightTesting {
namespace {

const char* const kAllSkins[] = {"White", "DustyBlue"};

// What a reader is told: the accessibility events of the case, kept while
// it runs. The offscreen platform has no accessibility bus and QAccessible
// drops every event while no reader listens: the events the device trees
// and the pages send themselves are seen through their test seams. (A
// focus change Qt tells a reader of itself; the cases read the focused
// control's interface as a reader does on that event.)
class Heard {
public:
    struct Event {
        QAccessible::Event type;
        QObject* object;
        int child;
        QString name;
        QAccessible::State state;
        QAccessible::State changed;
    };
    Heard() {
        s_self = this;
        KWDXComponent::Testing::SpyAccessibleEvents(&Heard::Take);
        Alertwright::Testing::SpyReaderEvents(&Heard::Take);
    }
    ~Heard() {
        KWDXComponent::Testing::SpyAccessibleEvents(nullptr);
        Alertwright::Testing::SpyReaderEvents(nullptr);
        s_self = nullptr;
    }
    void Clear() { m_events.clear(); }
    // The events of that type, the object's (or a child's of it) where given.
    std::vector<Event> Of(QAccessible::Event type, QObject* object = nullptr) const {
        std::vector<Event> found;
        for (const Event& event : m_events)
            if (event.type == type && (object == nullptr || event.object == object)) found.push_back(event);
        return found;
    }

private:
    static void Take(QAccessibleEvent* event) {
        if (s_self == nullptr) return;
        Event heard{event->type(), event->object(), event->child(), QString(), {}, {}};
        if (QAccessibleInterface* told = event->accessibleInterface()) {
            heard.name = told->text(QAccessible::Name);
            heard.state = told->state();
        }
        if (event->type() == QAccessible::StateChanged)
            heard.changed = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates();
        s_self->m_events.push_back(heard);
    }
    static Heard* s_self;
    std::vector<Event> m_events;
};
Heard* Heard::s_self = nullptr;

QString ReadName(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

// The window shown and made the active one, as the window system does
// for the window a person opens.
bool ShowActive(QWidget* window) {
    if (!QTest::qWaitForWindowExposed(window)) return false;
    window->activateWindow();
    QApplication::setActiveWindow(window);
    return WaitFor([window] { return QApplication::activeWindow() == window; });
}

class KeyboardTest : public EditorTest {
protected:
    // The page shown, its window the active one, the keyboard in it.
    void Open() {
        Editor().show();
        ASSERT_TRUE(ShowActive(&Editor()));
        if (Focused() == nullptr) QTest::keyClick(&Editor(), Qt::Key_Tab);
        ASSERT_NE(Focused(), nullptr);
    }
    static QWidget* Focused() { return QApplication::focusWidget(); }
    static void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(Focused(), static_cast<Qt::Key>(key), modifiers);
    }
    static void Type(const QString& text) { QTest::keyClicks(Focused(), text); }
    // Tab (or Shift+Tab) until the widget, or the one its focus goes to,
    // has the focus; false when a round of the page never reaches it.
    static bool TabTo(QWidget* target, bool back = false) {
        if (target == nullptr) return false;
        QWidget* wanted = target;
        while (wanted->focusProxy() != nullptr) wanted = wanted->focusProxy();
        for (int press = 0; press < 80 && Focused() != wanted; ++press)
            Press(Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        return Focused() == wanted;
    }
    KWDXComponent::GroupTreeView* Tree() { return Peer().Tree()->GetTreeView(); }
    // The device tree a tab shows.
    static KWDXComponent::GroupTreeCtrl* ShownTree(QWidget* tab) {
        for (auto* tree : tab->findChildren<KWDXComponent::GroupTreeCtrl*>())
            if (tree->isVisible()) return tree;
        return nullptr;
    }
    // Tab to a table, at a row.
    static bool TabToRow(QAbstractItemView* table) {
        if (!TabTo(table)) return false;
        if (!table->currentIndex().isValid()) Press(Qt::Key_Down);
        return table->currentIndex().isValid();
    }
    // Down (or Up) in the focused tree until the row so named is current.
    static bool ArrowTo(QAbstractItemView* view, const QString& row, int key = Qt::Key_Down) {
        for (int press = 0; press < 60; ++press) {
            if (view->currentIndex().data().toString() == row) return true;
            QTest::keyClick(view, static_cast<Qt::Key>(key));
        }
        return view->currentIndex().data().toString() == row;
    }
    // A source chosen in the page's tree by its keys: the search narrowed
    // to the name, the row reached with the arrows, then Enter.
    void ChooseByKeys(const QString& search, const QString& row) {
        QLineEdit* field = Peer().Tree()->findChild<QLineEdit*>(QStringLiteral("editSearch"));
        ASSERT_TRUE(TabTo(field));
        Press(Qt::Key_A, Qt::ControlModifier);
        Type(search);
        ASSERT_TRUE(TabTo(Tree()));
        ASSERT_TRUE(ArrowTo(Tree(), row));
        Press(Qt::Key_Return);
    }
    // The tab so named made the shown one by the keys: Tab to the tabs'
    // place, the arrows to it.
    void OpenTabByKeys(const char* tab) {
        EditorPeer peer = Peer();
        QAbstractButton* wanted = peer.Button(tab);
        ASSERT_TRUE(TabTo(peer.Button("btnNotify")->group()->checkedButton()));
        const QList<QAbstractButton*> tabs = wanted->group()->buttons();
        const int key = tabs.indexOf(wanted) < tabs.indexOf(static_cast<QAbstractButton*>(Focused()))
                            ? Qt::Key_Left
                            : Qt::Key_Right;
        for (int press = 0; press < 6 && Focused() != wanted; ++press) Press(key);
        ASSERT_EQ(Focused(), wanted);
        ASSERT_TRUE(wanted->isChecked());
    }
    // Sunday's period dialog opened by keys (Tab to its Edit Periods,
    // Space), made the active window and handed to inside; closed after
    // unless inside closed it.
    static void InDayDialog(EditorPeer& peer, const std::function<void(QAlarmDayDetailEditor*)>& inside) {
        ASSERT_TRUE(TabTo(peer.Child<QWidget>("editor0")->findChild<QWidget*>("btnDetail")));
        bool opened = false;
        QTimer keys;
        QObject::connect(&keys, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QAlarmDayDetailEditor*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible()) return;
            keys.stop();
            // A case that fails ends the dialog, not the run.
            const QPointer<QAlarmDayDetailEditor> guard(dialog);
            const auto end = qScopeGuard([guard] {
                if (guard && guard->isVisible()) guard->done(QDialog::Rejected);
            });
            opened = ShowActive(dialog);
            if (opened) inside(dialog);
        });
        keys.start(10);
        Press(Qt::Key_Space);
        keys.stop();
        EXPECT_TRUE(opened);
    }
};

// The source tree's keys choose as a plain tree's do: each arrow, Home, End
// and a typed letter makes the row it moves to the chosen one, the one
// highlighted, wholly in view; once the keys pause the page shows that
// row's schemes (the group's: none, the page disabled). A run of keys fills
// the page once, for the row it stops on; Enter shows the row's schemes at
// once.
TEST_F(KeyboardTest, TheSourceTreesKeysChooseTheRowAndThePageFollowsOnceTheKeysPause) {
    const int interval = QApplication::keyboardInputInterval();
    const auto restore = qScopeGuard([interval] { QApplication::setKeyboardInputInterval(interval); });
    QApplication::setKeyboardInputInterval(50);
    ASSERT_NO_FATAL_FAILURE(Open());
    EditorPeer peer = Peer();
    ASSERT_TRUE(TabTo(Tree()));
    const auto chosenIsCurrent = [&](const QString& row) {
        const QModelIndexList chosen = Tree()->selectionModel()->selectedIndexes();
        ASSERT_EQ(chosen.size(), 1);
        EXPECT_EQ(chosen.first(), Tree()->currentIndex());
        EXPECT_EQ(chosen.first().data().toString(), row);
        EXPECT_EQ(peer.Tree()->GetItem(chosen.first()), peer.Tree()->GetSelectedItem());
        const QRect band = Tree()->visualRect(chosen.first());
        EXPECT_TRUE(Tree()->viewport()->rect().contains(band)) << "the chosen row out of view";
    };
    const struct {
        int key;
        const char* row;
        const char* source;  // empty: none, the page disabled
    } cases[] = {
        {Qt::Key_Down, "Recorder-1", "1$1$0$0"},  {Qt::Key_Right, "Camera 1", "1$1$0$1001"},
        {Qt::Key_Down, "Camera 2", "1$1$0$1002"}, {Qt::Key_Up, "Camera 1", "1$1$0$1001"},
        {Qt::Key_Left, "Recorder-1", "1$1$0$0"},  {Qt::Key_End, "Camera-18", "18$1$0$18001"},
        {Qt::Key_Home, "Default Group", ""},      {Qt::Key_End, "Camera-18", "18$1$0$18001"},
        {Qt::Key_L, "Lens 1", "7$1$0$7001"},      {Qt::Key_Return, "Lens 1", "7$1$0$7001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString() + " to " + c.row);
        Press(c.key);
        ASSERT_NO_FATAL_FAILURE(chosenIsCurrent(QString::fromLatin1(c.row)));
        const QString wanted = QString::fromLatin1(c.source);
        EXPECT_TRUE(WaitFor([&] { return peer.Cur().sourceId == wanted; }))
            << "the page shows " << peer.Cur().sourceId.toStdString();
        EXPECT_EQ(peer.Child<QWidget>("wndSettings")->isEnabled(), !wanted.isEmpty());
    }
    // Three rows passed and one stopped on: the page is filled once.
    QSignalSpy told(peer.Tree(), &KWDXComponent::GroupTreeCtrl::SignalClicked);
    Press(Qt::Key_Home);
    for (int down = 0; down < 3; ++down) Press(Qt::Key_Down);
    ASSERT_NO_FATAL_FAILURE(chosenIsCurrent(QStringLiteral("Camera 2")));
    EXPECT_TRUE(WaitFor([&] { return peer.Cur().sourceId == QLatin1String("1$1$0$1002"); }));
    EXPECT_EQ(told.count(), 1);
}

// Tab reaches the categories and the tabs at the chosen one, the arrows
// choose among them as among radio buttons, and a reader reads each as one
// of a set, by its caption, checked when chosen.
TEST_F(KeyboardTest, TabAndTheArrowsReachAndChooseEveryCategoryAndTab) {
    ASSERT_NO_FATAL_FAILURE(Open());
    EditorPeer peer = Peer();
    const auto expectRead = [](QAbstractButton* button) {
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(button);
        EXPECT_EQ(read->role(), QAccessible::RadioButton) << button->objectName().toStdString();
        EXPECT_EQ(read->text(QAccessible::Name), button->text()) << button->objectName().toStdString();
        EXPECT_EQ(bool(read->state().checked), button->isChecked()) << button->objectName().toStdString();
        EXPECT_TRUE(read->state().focused) << button->objectName().toStdString();
    };
    // An access controller: Alarm Event and External Alarm.
    ASSERT_NO_FATAL_FAILURE(ChooseByKeys("Access-1", "Access-1"));
    ASSERT_EQ(peer.ShownCategories(), (QStringList{"btnAlarmIn", "btnAlarm"}));
    ASSERT_TRUE(TabTo(peer.Button("btnAlarmIn")));
    expectRead(peer.Button("btnAlarmIn"));
    Press(Qt::Key_Down);
    EXPECT_EQ(Focused(), peer.Button("btnAlarm"));
    EXPECT_EQ(peer.CheckedCategory(), "btnAlarm");
    EXPECT_TRUE(peer.List("listAlarm")->isVisible());
    expectRead(peer.Button("btnAlarm"));
    Press(Qt::Key_Up);
    EXPECT_EQ(peer.CheckedCategory(), "btnAlarmIn");
    EXPECT_TRUE(peer.Inputs()->isVisible());

    // Every tab of External Alarm, Link Door among them, each showing its editor.
    const QList<QPair<const char*, QWidget*>> tabs = {
        {"btnNotify", peer.Child<QWidget>("QAlarmNotifyEditor")},
        {"btnVideo", peer.VideoTab()},
        {"btnLinkDoor", peer.DoorTab()},
        {"btnAlarmOut", peer.OutTab()},
        {"btnDefTime", peer.Child<QWidget>("QAlarmDefenceTimeEditor")},
    };
    ASSERT_TRUE(TabTo(peer.Button("btnNotify")));
    for (const auto& tab : tabs) {
        if (Focused() != peer.Button(tab.first)) Press(Qt::Key_Right);
        EXPECT_EQ(Focused(), peer.Button(tab.first)) << tab.first;
        EXPECT_TRUE(peer.Button(tab.first)->isChecked()) << tab.first;
        ASSERT_NE(tab.second, nullptr) << tab.first;
        EXPECT_TRUE(tab.second->isVisible()) << tab.first;
        expectRead(peer.Button(tab.first));
    }
}

// Down moves the alarm-type list and chooses the type moved to, as a click
// does; the focus goes with it, so a reader is told each type as it comes,
// by its whole name, checked. Home and End reach the ends; on the IVS
// header Space, Left and Right close and open the IVS types.
TEST_F(KeyboardTest, TheArrowsMoveTheTypeListChooseTheTypeAndTellAReader) {
    ASSERT_NO_FATAL_FAILURE(Open());
    EditorPeer peer = Peer();
    ASSERT_NO_FATAL_FAILURE(ChooseByKeys("Camera 1", "Camera 1"));
    QAlarmListItemView* list = peer.List("listChannel");
    ASSERT_TRUE(TabTo(list));
    const QList<int> types = peer.ShownTypes("listChannel");
    ASSERT_GE(types.size(), 3);
    ASSERT_EQ(peer.Cur().alarmType, types.at(0));
    for (int at = 1; at < 3; ++at) {
        Press(Qt::Key_Down);
        QAlarmListItem* item = list->Item(types.at(at));
        EXPECT_EQ(Focused(), item) << at;
        EXPECT_EQ(peer.Cur().alarmType, types.at(at)) << at;
        EXPECT_EQ(peer.Child<QLabel>("lblSettingType")->text(), item->Name()) << at;
        // What a reader reads of the control the focus moved to.
        QAccessibleInterface* told = QAccessible::queryAccessibleInterface(Focused());
        EXPECT_EQ(told->role(), QAccessible::RadioButton) << at;
        EXPECT_EQ(told->text(QAccessible::Name), item->Name()) << at;
        EXPECT_TRUE(told->state().checked) << at;
        EXPECT_TRUE(told->state().focused) << at;
    }
    Press(Qt::Key_Home);
    EXPECT_EQ(peer.Cur().alarmType, types.first());
    // A key with Shift is none of the list's (Qt's buttons take the arrows
    // whatever the modifiers, End is the list's alone).
    Press(Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(peer.Cur().alarmType, types.first());
    // The IVS header: its types follow it while it is open.
    QAlarmListItem* header = list->findChild<QAlarmListItem*>("btnSubControll");
    ASSERT_NE(header, nullptr);
    ASSERT_TRUE(header->isChecked());
    Press(Qt::Key_End);
    QAlarmListItem* last = qobject_cast<QAlarmListItem*>(Focused());
    ASSERT_NE(last, nullptr);
    EXPECT_NE(last, header);
    EXPECT_EQ(peer.Cur().alarmType, last->Data());
    int below = peer.Cur().alarmType;
    for (int press = 0; press < 40 && Focused() != header; ++press) {
        below = peer.Cur().alarmType;
        Press(Qt::Key_Up);
    }
    ASSERT_EQ(Focused(), header);
    EXPECT_EQ(peer.Cur().alarmType, below) << "the header chooses no type";
    const struct {
        int key;
        bool open;
    } header_keys[] = {{Qt::Key_Left, false}, {Qt::Key_Left, false},  {Qt::Key_Right, true},
                       {Qt::Key_Right, true}, {Qt::Key_Space, false}, {Qt::Key_Space, true}};
    for (const auto& c : header_keys) {
        Press(c.key);
        EXPECT_EQ(header->isChecked(), c.open) << c.key;
        EXPECT_EQ(last->isVisible(), c.open) << c.key;
    }
    Press(Qt::Key_Left);
    Press(Qt::Key_End);
    EXPECT_EQ(Focused(), header) << "the closed IVS types are passed over";
    // The list is one stop of Tab, entered at the chosen type.
    Press(Qt::Key_Up);
    const int chosen = peer.Cur().alarmType;
    Press(Qt::Key_Tab);
    EXPECT_FALSE(list->isAncestorOf(Focused()));
    Press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(Focused(), list->Item(chosen));
}

// F2 renames the focused type as a double click does; Enter keeps the name
// and the keyboard comes back to the type.
TEST_F(KeyboardTest, F2RenamesTheFocusedType) {
    ASSERT_NO_FATAL_FAILURE(Open());
    EditorPeer peer = Peer();
    ASSERT_NO_FATAL_FAILURE(ChooseByKeys("Camera 1", "Camera 1"));
    ASSERT_TRUE(TabTo(peer.List("listChannel")));
    auto* item = qobject_cast<QAlarmListItem*>(Focused());
    ASSERT_NE(item, nullptr);
    Press(Qt::Key_F2, Qt::ShiftModifier);
    EXPECT_EQ(Focused(), item) << "Shift+F2 renames nothing";
    Press(Qt::Key_F2);
    ASSERT_TRUE(qobject_cast<QLineEdit*>(Focused()) != nullptr);
    Press(Qt::Key_A, Qt::ControlModifier);
    Type("Porch motion");
    Press(Qt::Key_Return);
    EXPECT_EQ(item->Name(), "Porch motion");
    EXPECT_EQ(ReadName(item), "Porch motion");
    EXPECT_EQ(Focused(), item);
}

// Link Video by keys: Enter on a tree node binds it to the selected window
// (a double click's job), the arrows select another window, Ctrl with an
// arrow moves a binding (a drag's), Delete removes one on its window or its
// row, the menu key opens the menus a right click opens, and Left, Right
// and F2 edit a row's cells; a reader is told the window the keyboard is on.
TEST_F(KeyboardTest, LinkVideoBindsMovesAndRemovesByKeys) {
    ASSERT_NO_FATAL_FAILURE(Open());
    EditorPeer peer = Peer();
    ASSERT_NO_FATAL_FAILURE(ChooseByKeys("Camera 1", "Camera 1"));
    ASSERT_NO_FATAL_FAILURE(OpenTabByKeys("btnVideo"));
    QAlarmVideoEditor* tab = peer.VideoTab();
    auto* videoTree = tab->findChild<KWDXComponent::GroupTreeCtrl*>("treeVideo");
    auto* windows = tab->findChild<QVideoWindow*>("wndSplitWindow");
    auto* table = tab->findChild<QAbstractItemView*>("tableView");
    const auto bound = [tab] {
        AlarmVideoLinkInfo info;
        tab->GetData(info);
        QMap<int, QString> ids;
        for (auto it = info.channels.cbegin(); it != info.channels.cend(); ++it)
            ids.insert(it.key(), it.value().channelId);
        return ids;
    };
    ASSERT_TRUE(TabTo(videoTree->GetTreeView()));
    ASSERT_TRUE(ArrowTo(videoTree->GetTreeView(), "Camera 2"));
    // Enter with Shift, and F10 alone (the menu bar's key), are not the
    // tree's keys.
    Press(Qt::Key_Return, Qt::ShiftModifier);
    Press(Qt::Key_F10);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(bound().isEmpty());
    Press(Qt::Key_Return);
    EXPECT_EQ(bound(), (QMap<int, QString>{{0, "1$1$1$1"}}));

    ASSERT_TRUE(TabTo(windows));
    // Right from the last window stays there; an arrow or Delete with Shift
    // and F10 alone are not the windows' keys.
    Press(Qt::Key_End);
    const int last = windows->GetSelWndIndex();
    ASSERT_GT(last, 0);
    {
        Heard atLast;
        Press(Qt::Key_Right);
        EXPECT_EQ(windows->GetSelWndIndex(), last);
        for (const Heard::Event& told : atLast.Of(QAccessible::Focus, windows))
            EXPECT_EQ(told.child, last) << "a reader is told of a window that is not there";
    }
    Press(Qt::Key_Home);
    Press(Qt::Key_Right, Qt::ShiftModifier);
    Press(Qt::Key_Delete, Qt::ShiftModifier);
    Press(Qt::Key_F10);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(windows->GetSelWndIndex(), 0);
    EXPECT_EQ(bound(), (QMap<int, QString>{{0, "1$1$1$1"}}));

    Heard heard;
    EXPECT_EQ(ReadName(windows), "Windows");
    Press(Qt::Key_Right);
    EXPECT_EQ(windows->GetSelWndIndex(), 1);
    const auto told = heard.Of(QAccessible::Focus, windows);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back().child, 1);
    EXPECT_EQ(told.back().name, "Window 2");
    EXPECT_TRUE(told.back().state.focused && told.back().state.selected);
    ASSERT_TRUE(TabTo(videoTree->GetTreeView(), true));
    ASSERT_TRUE(ArrowTo(videoTree->GetTreeView(), "Camera 1", Qt::Key_Up));
    Press(Qt::Key_Enter);
    EXPECT_EQ(bound(), (QMap<int, QString>{{0, "1$1$1$1"}, {1, "1$1$1$0"}}));

    // The tree's menu: Bind Channel, as a right click offers it.
    Press(Qt::Key_F10, Qt::ShiftModifier);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().first()->text(), "Bind Channel");
    QTest::keyClick(menu, Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([] { return QApplication::activePopupWidget() == nullptr; }));
    // (The offscreen platform leaves no window active once a menu closes,
    // where a window system makes the page's window the active one again.)
    ASSERT_TRUE(ShowActive(&Editor()));
    EXPECT_EQ(Focused(), videoTree->GetTreeView()) << "the keyboard is back where the menu opened";

    ASSERT_TRUE(TabTo(windows));
    Press(Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(bound(), (QMap<int, QString>{{0, "1$1$1$0"}, {1, "1$1$1$1"}}));
    EXPECT_EQ(windows->GetSelWndIndex(), 0);
    Press(Qt::Key_Delete);
    EXPECT_EQ(bound(), (QMap<int, QString>{{1, "1$1$1$1"}}));
    Press(Qt::Key_F10, Qt::ShiftModifier);
    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().first()->text(), "Remove Bind");
    QTest::keyClick(menu, Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([] { return QApplication::activePopupWidget() == nullptr; }));
    ASSERT_TRUE(ShowActive(&Editor()));
    EXPECT_EQ(Focused(), windows) << "the keyboard is back where the menu opened";

    // The table's row: Right to its duration, F2 edits it, Enter keeps it;
    // Delete removes the row.
    ASSERT_TRUE(TabToRow(table));
    for (int press = 0; press < 8 && table->currentIndex().column() != QAlarmVideoModel::kDuration; ++press)
        Press(Qt::Key_Right);
    ASSERT_EQ(table->currentIndex().column(), int(QAlarmVideoModel::kDuration));
    Press(Qt::Key_F2);
    ASSERT_NE(Focused(), table) << "the cell's editor";
    Press(Qt::Key_A, Qt::ControlModifier);
    // (Each figure typed stays in the range: a number below it shows a tip.)
    Type("50");
    Press(Qt::Key_Return);
    // (An item view commits an editor's value as the event loop turns.)
    const auto duration = [tab] {
        AlarmVideoLinkInfo info;
        tab->GetData(info);
        return info.channels.value(1).duration;
    };
    EXPECT_TRUE(WaitFor([&] { return duration() == 50; })) << duration();
    EXPECT_EQ(Focused(), table);
    Press(Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_FALSE(bound().isEmpty()) << "Shift+Delete removes no row";
    Press(Qt::Key_Delete);
    EXPECT_TRUE(bound().isEmpty());
}

// Link Door by keys: Space ticks a door in the tree, the row's "Control"
// opens with Space and changes with the arrows, Delete removes the row.
TEST_F(KeyboardTest, LinkDoorTicksCommandsAndRemovesADoorByKeys) {
    ASSERT_NO_FATAL_FAILURE(Open());
    EditorPeer peer = Peer();
    ASSERT_NO_FATAL_FAILURE(ChooseByKeys("Access-1", "Access-1"));
    ASSERT_EQ(peer.CheckedCategory(), "btnAlarmIn");
    ASSERT_NO_FATAL_FAILURE(OpenTabByKeys("btnLinkDoor"));
    QAlarmDoorEditor* tab = peer.DoorTab();
    const auto doors = [tab] {
        std::list<AlarmDoorInfo> linked;
        tab->GetDoorData(linked);
        QMap<QString, bool> open;
        for (const AlarmDoorInfo& door : linked) open.insert(door.doorId, door.alwaysOpen);
        return open;
    };
    KWDXComponent::GroupTreeCtrl* doorTree = ShownTree(tab);
    ASSERT_NE(doorTree, nullptr);
    ASSERT_TRUE(TabTo(doorTree->GetTreeView()));
    ASSERT_TRUE(ArrowTo(doorTree->GetTreeView(), "Door 1"));
    Press(Qt::Key_Space);
    ASSERT_EQ(doors().keys(), QStringList{"2301"});
    const bool command = doors().value("2301");

    auto* table = tab->findChild<QTableView*>("tableDoor");
    ASSERT_TRUE(TabToRow(table));
    Press(Qt::Key_Space);
    ASSERT_TRUE(qobject_cast<QComboBox*>(Focused()) != nullptr);
    Press(command ? Qt::Key_Down : Qt::Key_Up);
    EXPECT_EQ(doors().value("2301"), !command);
    EXPECT_EQ(Focused(), table) << "the keyboard is back on the row";
    for (const Qt::Key key : {Qt::Key_Delete, Qt::Key_Space}) Press(key, Qt::ShiftModifier);
    EXPECT_EQ(Focused(), table) << "Shift+Space opens no choice";
    EXPECT_EQ(doors().keys(), QStringList{"2301"}) << "Shift+Delete removes no row";
    Press(Qt::Key_Delete);
    EXPECT_TRUE(doors().isEmpty());
}

// Alarm Output by keys: Space ticks an output, the arrows choose it and
// open its settings, which Tab reaches.
TEST_F(KeyboardTest, AlarmOutputTicksAndSetsAnOutputByKeys) {
    ASSERT_NO_FATAL_FAILURE(Open());
    EditorPeer peer = Peer();
    ASSERT_NO_FATAL_FAILURE(ChooseByKeys("Camera 1", "Camera 1"));
    ASSERT_NO_FATAL_FAILURE(OpenTabByKeys("btnAlarmOut"));
    QAlarmOutEditor* tab = peer.OutTab();
    const auto outputs = [tab] {
        QList<AlarmOutInfo> linked;
        tab->GetData(linked);
        return linked;
    };
    auto* outTree = tab->findChild<KWDXComponent::GroupTreeCtrl*>();
    ASSERT_TRUE(TabTo(outTree->GetTreeView()));
    ASSERT_TRUE(ArrowTo(outTree->GetTreeView(), "Alarm Output 1"));
    Press(Qt::Key_Space);
    ASSERT_EQ(outputs().size(), 1);
    EXPECT_TRUE(outputs().first().outputId.startsWith("1201$")) << outputs().first().outputId.toStdString();
    Press(Qt::Key_Up);
    Press(Qt::Key_Down);
    auto* autoOpen = tab->findChild<KBGUI::KBSwitchButton*>("btnAutoOpen");
    ASSERT_TRUE(autoOpen->isEnabled()) << "the output's settings open as a click opens them";
    const bool was = outputs().first().autoOpen;
    ASSERT_TRUE(TabTo(autoOpen));
    Press(Qt::Key_Space);
    EXPECT_EQ(outputs().first().autoOpen, !was);
    ASSERT_TRUE(TabTo(tab->findChild<QLineEdit*>("edtTime")));
    Press(Qt::Key_A, Qt::ControlModifier);
    Type("45");
    Press(Qt::Key_Tab);
    EXPECT_EQ(outputs().first().duration, 45);
}

// What the page answers the main window's question of unsaved edits (module
// message 100), which it asks before the client quits or restarts.
QString Unsaved(QWidget* page) {
    QString answer;
    ModuleMessageEvent query(100, reinterpret_cast<qint64>(&answer));
    QCoreApplication::sendEvent(page, &query);
    return answer;
}

// Moving through sources and tabs by keys changes nothing; Motion Detection
// switched on and an output ticked (Space) are edits the page tells the main
// window of until Save stores them.
TEST_F(KeyboardTest, EditsNotSavedAreToldToTheMainWindowUntilSaveStoresThem) {
    ASSERT_NO_FATAL_FAILURE(Open());
    EditorPeer peer = Peer();
    ASSERT_NO_FATAL_FAILURE(ChooseByKeys("Camera", "Camera 2"));
    ASSERT_NO_FATAL_FAILURE(OpenTabByKeys("btnAlarmOut"));
    ASSERT_NO_FATAL_FAILURE(ChooseByKeys("Camera 1", "Camera 1"));
    EXPECT_EQ(Unsaved(&Editor()), "");

    ASSERT_NO_FATAL_FAILURE(ChooseByKeys("Camera", "Camera 2"));
    auto* armed = peer.Child<KBGUI::KBSwitchButton>("btnOpenStatus");
    ASSERT_TRUE(TabTo(armed));
    Press(Qt::Key_Space);
    ASSERT_TRUE(armed->isToggled());
    EXPECT_EQ(Unsaved(&Editor()), "Configuration not saved.");
    // Shown elsewhere, the edit is still not saved.
    ASSERT_NO_FATAL_FAILURE(ChooseByKeys("Camera 1", "Camera 1"));
    EXPECT_EQ(Unsaved(&Editor()), "Configuration not saved.");
    ASSERT_TRUE(TabTo(peer.Button("btnSave")));
    Press(Qt::Key_Space);
    EXPECT_EQ(Unsaved(&Editor()), "");

    ASSERT_NO_FATAL_FAILURE(OpenTabByKeys("btnAlarmOut"));
    auto* outTree = peer.OutTab()->findChild<KWDXComponent::GroupTreeCtrl*>();
    ASSERT_TRUE(TabTo(outTree->GetTreeView()));
    ASSERT_TRUE(ArrowTo(outTree->GetTreeView(), "Alarm Output 1"));
    Press(Qt::Key_Space);
    EXPECT_EQ(Unsaved(&Editor()), "Configuration not saved.");
}

// "Save" is the page's default button, as a dialog's: Enter presses it from
// every control of the scheme that has no use for the key, and from Save
// itself, once; "Copy to" takes Enter itself, as a push button in a dialog
// does; in the device tree, and its search field, Enter only chooses.
TEST_F(KeyboardTest, EnterSavesFromTheSchemesControlsButNotFromTheDeviceTree) {
    ASSERT_NO_FATAL_FAILURE(Open());
    EditorPeer peer = Peer();
    ASSERT_NO_FATAL_FAILURE(ChooseByKeys("Camera 1", "Camera 1"));
    ASSERT_NO_FATAL_FAILURE(OpenTabByKeys("btnAlarmOut"));
    auto* outputs = peer.OutTab()->findChild<KWDXComponent::GroupTreeCtrl*>()->GetTreeView();
    ASSERT_TRUE(TabTo(outputs));
    ASSERT_TRUE(ArrowTo(outputs, "Alarm Output 1"));
    Press(Qt::Key_Space);
    EXPECT_EQ(Unsaved(&Editor()), "Configuration not saved.");
    Press(Qt::Key_Return);
    EXPECT_EQ(Unsaved(&Editor()), "") << "Enter in the outputs' tree, an output just ticked";
    EXPECT_EQ(StoredValue(SchemeFile(), "1$1$0$1001", peer.Cur().alarmType,
                          R"(s["alarmOuts"][0]["outputId"].split("$")[0])"),
              "1201");

    auto* armed = peer.Switch("btnOpenStatus");
    const struct {
        const char* from;
        std::function<QWidget*()> control;
        bool saves;
    } cases[] = {
        {"the scheme's switch", [&] { return armed; }, true},
        {"the tab buttons", [&] { return peer.Button("btnAlarmOut"); }, true},
        {"the type list", [&] { return peer.List("listChannel")->Item(peer.Cur().alarmType); }, true},
        {"the output's switch", [&] { return peer.OutTab()->findChild<QWidget*>("btnAutoOpen"); }, true},
        {"the output's time field", [&] { return peer.OutTab()->findChild<QWidget*>("edtTime"); }, true},
        {"Save", [&] { return peer.Button("btnSave"); }, true},
        {"the device tree", [&] { return static_cast<QWidget*>(Tree()); }, false},
        {"the device tree's search field",
         [&] { return Peer().Tree()->findChild<QLineEdit*>(QStringLiteral("editSearch")); }, false},
        {"Copy to", [&] { return peer.Button("btnCopyTo"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        // An edit: the scheme's switch turned by Space.
        ASSERT_TRUE(TabTo(armed));
        Press(Qt::Key_Space);
        ASSERT_EQ(Unsaved(&Editor()), "Configuration not saved.");
        QWidget* control = c.control();
        ASSERT_TRUE(TabTo(control));
        const bool armedNow = armed->isToggled();
        Press(Qt::Key_Return);
        EXPECT_EQ(Unsaved(&Editor()), c.saves ? "" : "Configuration not saved.");
        EXPECT_EQ(StoredValue(SchemeFile(), "1$1$0$1001", peer.Cur().alarmType, R"(s["enable"])"),
                  (armedNow == c.saves) ? "True" : "False");
        EXPECT_EQ(peer.Cur().sourceId, "1$1$0$1001");
        if (control == peer.Button("btnCopyTo")) {
            ASSERT_NE(peer.Popup(), nullptr) << "Enter on Copy to opens it";
            EXPECT_TRUE(peer.Popup()->isVisible());
            peer.Popup()->close();
        }
        if (!c.saves) peer.Button("btnSave")->click();
        ASSERT_EQ(Unsaved(&Editor()), "");
    }
}

// Defence Time by keys: Space locks a day; Edit Periods (Space) opens the
// period dialog, whose fields, day boxes and Check All the keys fill, and
// Enter applies the period to the days ticked.
TEST_F(KeyboardTest, DefenceTimeEditsAPeriodThroughEditPeriodsAndTheDayDialog) {
    ASSERT_NO_FATAL_FAILURE(Open());
    EditorPeer peer = Peer();
    ASSERT_NO_FATAL_FAILURE(ChooseByKeys("Camera 1", "Camera 1"));
    ASSERT_NO_FATAL_FAILURE(OpenTabByKeys("btnDefTime"));
    auto* tab = peer.Child<QAlarmDefenceTimeEditor>("QAlarmDefenceTimeEditor");
    ASSERT_TRUE(TabTo(peer.Button("btn0")));
    Press(Qt::Key_Space);
    EXPECT_TRUE(peer.Button("btn0")->isChecked());
    ASSERT_TRUE(TabTo(peer.Button("btnAll")));
    Press(Qt::Key_Space);
    for (const char* lock : {"btn0", "btn3", "btn6"}) EXPECT_TRUE(peer.Button(lock)->isChecked()) << lock;
    Press(Qt::Key_Space);

    QList<QPair<int, int>> before[7];
    tab->GetData(before);
    bool filled = false;
    ASSERT_NO_FATAL_FAILURE(InDayDialog(peer, [&](QAlarmDayDetailEditor* dialog) {
        const auto to = [dialog](const char* name) { return TabTo(dialog->findChild<QWidget*>(name)); };
        filled = to("timeEditBegin1");
        Type("080000");
        filled = filled && to("timeEditEnd1");
        Type("120000");
        filled = filled && to("chkMonday");
        Press(Qt::Key_Space);
        filled = filled && to("chkAll");
        filled = filled && dialog->GetDays() == 0b11;
        Press(Qt::Key_Return);
    }));
    EXPECT_TRUE(filled);
    QList<QPair<int, int>> days[7];
    tab->GetData(days);
    const QList<QPair<int, int>> morning = {{8 * 3600, 12 * 3600}};
    EXPECT_EQ(days[0], morning);
    EXPECT_EQ(days[1], morning);
    for (int day = 2; day < 7; ++day) EXPECT_EQ(days[day], before[day]) << day;
}

// A period's time taken by keys however the field was entered: by Tab or by
// Shift+Tab, a whole time typed in fills it from the hours (Qt's field
// entered backwards starts at its seconds, and 080000 gave 00:00:08).
TEST_F(KeyboardTest, ATimeFieldEnteredByShiftTabTakesAWholeTime) {
    ASSERT_NO_FATAL_FAILURE(Open());
    EditorPeer peer = Peer();
    ASSERT_NO_FATAL_FAILURE(ChooseByKeys("Camera 1", "Camera 1"));
    ASSERT_NO_FATAL_FAILURE(OpenTabByKeys("btnDefTime"));
    QStringList shown;
    ASSERT_NO_FATAL_FAILURE(InDayDialog(peer, [&](QAlarmDayDetailEditor* dialog) {
        const auto field = [dialog](const char* name) { return dialog->findChild<QTimeEdit*>(name); };
        const struct {
            const char* from;
            const char* to;
            const char* typed;
        } entries[] = {{"timeEditEnd1", "timeEditBegin1", "080000"},
                       {"timeEditBegin2", "timeEditEnd1", "123000"}};
        for (const auto& entry : entries) {
            if (!TabTo(field(entry.from))) return;
            Press(Qt::Key_Tab, Qt::ShiftModifier);
            if (Focused() != field(entry.to)) return;
            Type(entry.typed);
            shown << field(entry.to)->time().toString(QStringLiteral("HH:mm:ss"));
        }
    }));
    EXPECT_EQ(shown, QStringList({"08:00:00", "12:30:00"}));
}

// Copy to by keys: Space on its button opens it, Space ticks a row of its
// tree and a reader is told the row is now checked, Enter copies.
TEST_F(KeyboardTest, CopyToTicksARowByKeysAndTellsAReaderItIsChecked) {
    ASSERT_NO_FATAL_FAILURE(Open());
    EditorPeer peer = Peer();
    ASSERT_NO_FATAL_FAILURE(ChooseByKeys("Camera 1", "Camera 1"));
    ASSERT_TRUE(TabTo(peer.Button("btnCopyTo")));
    Press(Qt::Key_Space);
    QAlarmCopyToPopup* popup = peer.Popup();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(ShowActive(popup));
    KWDXComponent::GroupTreeView* tree = popup->GetTree()->GetTreeView();
    ASSERT_TRUE(TabTo(tree));
    ASSERT_TRUE(ArrowTo(tree, "Camera 2"));
    QSignalSpy copied(popup, &QAlarmCopyToPopup::SignalCopyTo);
    Heard heard;
    Press(Qt::Key_Space);
    const auto told = heard.Of(QAccessible::StateChanged, tree);
    ASSERT_FALSE(told.empty());
    EXPECT_TRUE(told.back().changed.checked);
    EXPECT_EQ(told.back().name, "Camera 2");
    EXPECT_TRUE(told.back().state.checked);
    Press(Qt::Key_Return);
    ASSERT_EQ(copied.size(), 1);
    EXPECT_EQ(copied.first().first().value<QList<QString>>(), QList<QString>{"1$1$0$1002"});
}

}  // namespace
}  // namespace AlertwrightTesting

namespace AlertwrightTesting {
namespace {

// Every control the keyboard now reaches shows that it has the focus, on
// the pixels of each skin: the categories and tabs (chosen or not), a
// type of the list, the Link Video windows, the day locks and Edit
// Periods, and the period dialog's day boxes.
TEST_F(KeyboardTest, TheControlsTheKeyboardNowReachesShowTheirFocusInBothSkins) {
    for (const char* skin : kAllSkins) {
        KBGUI::SetSkinVersion(skin);
        m_editor.reset();
        ASSERT_NO_FATAL_FAILURE(Open());
        EditorPeer peer = Peer();
        const auto check = [skin](QWidget* control) {
            ASSERT_NE(control, nullptr) << skin;
            const std::string what = kbqttest::Access::ControlName(control).toStdString();
            ASSERT_TRUE(control->isVisible() && (control->focusPolicy() & Qt::TabFocus))
                << skin << " " << what;
            EXPECT_TRUE(kbqttest::Access::FocusSignShown(control)) << skin << " " << what;
        };
        // A recorder: External Alarm, then Device Event, each as chosen
        // (the one of its set that Tab reaches).
        ASSERT_NO_FATAL_FAILURE(ChooseByKeys("Recorder-1", "Recorder-1"));
        ASSERT_TRUE(TabTo(peer.Button("btnAlarmIn")));
        check(peer.Button("btnAlarmIn"));
        Press(Qt::Key_Down);
        ASSERT_EQ(peer.CheckedCategory(), "btnDevError");
        check(peer.Button("btnDevError"));
        check(peer.List("listDevError")->focusProxy());
        check(peer.Button("btnNotify"));
        ASSERT_NO_FATAL_FAILURE(OpenTabByKeys("btnVideo"));
        check(peer.Button("btnVideo"));
        check(peer.VideoTab()->findChild<QWidget*>("wndSplitWindow"));
        ASSERT_NO_FATAL_FAILURE(OpenTabByKeys("btnDefTime"));
        QWidget* sunday = peer.Child<QWidget>("editor0");
        for (QWidget* control :
             {static_cast<QWidget*>(peer.Button("btnAll")), static_cast<QWidget*>(peer.Button("btn0")),
              sunday->findChild<QWidget*>("btnDetail")})
            check(control);
        // The period dialog, as Edit Periods opens it over its day.
        QAlarmDayDetailEditor periods(sunday);
        periods.SetDays(1);
        periods.show();
        ASSERT_TRUE(ShowActive(&periods));
        for (const char* box : {"chkAll", "chkSunday", "chkMonday"}) check(periods.findChild<QWidget*>(box));
    }
}

// The controls of Event Config that still take no keyboard focus, each
// with the route that does its job by keys (and a case of this program
// that takes it): every control the page shows, in each tab and in the
// period dialog, takes the focus or is here; the chosen one of a set is
// where the keyboard enters it, and takes the focus.
struct LeftWithoutFocus {
    const char* control;  // ControlName
    const char* route;
};
const char kNotChosen[] =
    "a category or tab not chosen: its set is one Tab stop at the chosen one, whose arrows reach and choose "
    "the others, as radio buttons (TabAndTheArrowsReachAndChooseEveryCategoryAndTab)";
const LeftWithoutFocus kLeftWithoutFocus[] = {
    {"btnChnnel", kNotChosen},
    {"btnAlarmHost", kNotChosen},
    {"btnAlarmIn", kNotChosen},
    {"btnDevError", kNotChosen},
    {"btnAlarm", kNotChosen},
    {"btnAbnormal", kNotChosen},
    {"btnNormal", kNotChosen},
    {"btnNotify", kNotChosen},
    {"btnVideo", kNotChosen},
    {"btnLinkDoor", kNotChosen},
    {"btnAlarmOut", kNotChosen},
    {"btnDefTime", kNotChosen},
    {"QAlarmListItem",
     "an alarm type not chosen: the list is one Tab stop at the chosen type; Up, Down, Home, End, Page Up "
     "and "
     "Page Down move to a type and choose it, F2 renames it (TheArrowsMoveTheTypeList..., "
     "F2RenamesTheFocusedType)"},
    {"btnSubControll",
     "the IVS header: the list's arrows reach it, Space, Right and Left open and close the IVS types "
     "(TheArrowsMoveTheTypeList...)"},
    {"btnDel", "a Link Video row's delete button: Delete on the row or on its window (LinkVideoBinds...)"},
    {"btnClose", "the period dialog's close button: Escape (AccessibilityTest.TheDialogsName...)"},
};

// The shown controls under the window that take no keyboard focus; one
// that is the chosen one of its set, which the keyboard should stand on,
// as "(chosen)".
QStringList WithoutFocus(QWidget* window) {
    QStringList found;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisible() || !kbqttest::Access::IsControl(widget)) continue;
        if (widget->focusPolicy() & Qt::TabFocus) continue;
        QString name = kbqttest::Access::ControlName(widget);
        auto* button = qobject_cast<QAbstractButton*>(widget);
        if (button != nullptr && button->isChecked() &&
            (button->group() != nullptr || button->autoExclusive()))
            name += QStringLiteral(" (chosen)");
        if (!found.contains(name)) found << name;
    }
    return found;
}

TEST_F(KeyboardTest, EveryControlLeftWithoutFocusIsListedWithItsRoute) {
    ASSERT_NO_FATAL_FAILURE(Open());
    EditorPeer peer = Peer();
    QStringList found;
    const auto look = [&] {
        for (const QString& name : WithoutFocus(&Editor()))
            if (!found.contains(name)) found << name;
    };
    look();
    // A channel with a linked window and a door of External Alarm, in every tab.
    ASSERT_NO_FATAL_FAILURE(ChooseByKeys("Camera 1", "Camera 1"));
    for (const char* tab : {"btnNotify", "btnVideo", "btnAlarmOut", "btnDefTime"}) {
        ASSERT_NO_FATAL_FAILURE(OpenTabByKeys(tab));
        if (QString(tab) == "btnVideo") {
            auto* videoTree = peer.VideoTab()->findChild<KWDXComponent::GroupTreeCtrl*>("treeVideo");
            ASSERT_TRUE(TabTo(videoTree->GetTreeView()));
            ASSERT_TRUE(ArrowTo(videoTree->GetTreeView(), "Camera 2"));
            Press(Qt::Key_Return);
        }
        look();
    }
    ASSERT_NO_FATAL_FAILURE(ChooseByKeys("Access-1", "Access-1"));
    ASSERT_NO_FATAL_FAILURE(OpenTabByKeys("btnLinkDoor"));
    KWDXComponent::GroupTreeCtrl* doorTree = ShownTree(peer.DoorTab());
    ASSERT_NE(doorTree, nullptr);
    ASSERT_TRUE(TabTo(doorTree->GetTreeView()));
    ASSERT_TRUE(ArrowTo(doorTree->GetTreeView(), "Door 1"));
    Press(Qt::Key_Space);
    look();
    QAlarmDayDetailEditor periods(&Editor());
    periods.show();
    ASSERT_TRUE(ShowActive(&periods));
    for (const QString& name : WithoutFocus(&periods))
        if (!found.contains(name)) found << name;

    QStringList listed;
    for (const LeftWithoutFocus& left : kLeftWithoutFocus) listed << left.control;
    QStringList unlisted;
    for (const QString& name : found)
        if (!listed.contains(name)) unlisted << name;
    EXPECT_EQ(unlisted.join(", ").toStdString(), "");
    for (const LeftWithoutFocus& left : kLeftWithoutFocus)
        std::cout << "Event Config | " << left.control << " | " << left.route << std::endl;
}

}  // namespace
}  // namespace AlertwrightTesting
