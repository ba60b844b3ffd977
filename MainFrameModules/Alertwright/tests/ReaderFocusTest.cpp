// What a screen reader is told of the focus while the keyboard moves in
// Event Config's device tree, and where the day dialog's controls are, on a
// display and an accessibility bus of the program's own: Qt tells its views'
// focus to a reader only while its bridge is on, which the offscreen
// platform never has.
#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <iostream>
#include <vector>

#include "AlertwrightFixture.h"
#include "KWDXComponent/GroupTreeView.h"
#include "kbqttest/AccessWalk.h"
#include "kbqttest/GuiMain.h"
#include "kbqttest/Keys.h"
#include "kbqttest/VirtualDisplay.h"
#include "kbtest/Child.h"

namespace AlertwrightTesting {
namespace {

// What Qt hands the reader's bridge while the listener lives (it goes to
// the listener in the bridge's place), in order: each event's type and
// object, and for a focus the name a reader reads for it.
class Heard {
public:
    struct Told {
        QAccessible::Event type;
        QObject* object;
        QString name;
    };
    Heard() {
        s_self = this;
        m_previous = QAccessible::installUpdateHandler(&Take);
    }
    ~Heard() {
        QAccessible::installUpdateHandler(m_previous);
        s_self = nullptr;
    }
    const std::vector<Told>& All() const { return m_told; }
    std::vector<Told> Focuses() const {
        std::vector<Told> focuses;
        for (const Told& told : m_told)
            if (told.type == QAccessible::Focus) focuses.push_back(told);
        return focuses;
    }

private:
    static void Take(QAccessibleEvent* event) {
        if (s_self == nullptr) return;
        QAccessibleInterface* told =
            event->type() == QAccessible::Focus ? event->accessibleInterface() : nullptr;
        s_self->m_told.push_back(
            {event->type(), event->object(), told != nullptr ? told->text(QAccessible::Name) : QString()});
    }
    static Heard* s_self;
    QAccessible::UpdateHandler m_previous = nullptr;
    std::vector<Told> m_told;
};
Heard* Heard::s_self = nullptr;
class ReaderFocusTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        ASSERT_TRUE(WaitFor([] { return QAccessible::isActive(); }, 15000))
            << "Qt's accessibility bridge did not find the program's accessibility bus";
    }
    // The page shown and active, Camera 1 chosen in its device tree by the
    // keys: the tree's view, or null where that was not done.
    QAbstractItemView* ShowCamera1ByKeys(EditorPeer& peer) {
        Editor().show();
        if (!kbqttest::Keys::Activate(&Editor())) return nullptr;
        QAbstractItemView* devices = peer.Tree()->GetTreeView();
        if (!kbqttest::Keys::MoveTo(devices, QStringLiteral("Camera 1"))) return nullptr;
        kbqttest::Keys::Press(Qt::Key_Return);
        return peer.Cur().sourceId == QLatin1String("1$1$0$1001") ? devices : nullptr;
    }
};

// Moving by keys onto devices with external alarms fills the External Alarm
// tree and makes its first input current; the keyboard stays in the device
// tree, so a reader is told of the device rows only, the one moved to last.
TEST_F(ReaderFocusTest, TheAlarmInputTreeTellsNoFocusWhileTheKeyboardIsInTheDeviceTree) {
    EditorPeer peer = Peer();
    Editor().show();
    ASSERT_TRUE(kbqttest::Keys::Activate(&Editor()));
    QAbstractItemView* devices = peer.Tree()->GetTreeView();
    QTreeWidget* inputs = peer.Inputs();
    Heard heard;
    // Past Recorder-1 (alarm inputs) to Access-1 (door inputs), then Enter.
    ASSERT_TRUE(kbqttest::Keys::MoveTo(devices, QStringLiteral("Access-1")));
    kbqttest::Keys::Press(Qt::Key_Return);
    ASSERT_EQ(peer.Cur().sourceId.toStdString(), "2$1$0$-1");
    ASSERT_GT(inputs->topLevelItemCount(), 0);
    ASSERT_NE(inputs->currentItem(), nullptr);
    ASSERT_FALSE(inputs->hasFocus());
    const std::vector<Heard::Told> focuses = heard.Focuses();
    ASSERT_FALSE(focuses.empty());
    for (const Heard::Told& told : focuses) {
        auto* widget = qobject_cast<QWidget*>(told.object);
        EXPECT_FALSE(widget == inputs || (widget != nullptr && inputs->isAncestorOf(widget)))
            << "the alarm input tree told a reader of \"" << told.name.toStdString() << "\"";
    }
    EXPECT_EQ(focuses.back().object, devices);
    EXPECT_EQ(focuses.back().name.toStdString(), "Access-1");
}

// Settles what a key set going: the events it sends come in this turn.
void Settle() {
    for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

int ShownWidgets(QWidget* page) {
    int shown = 0;
    for (QWidget* widget : page->findChildren<QWidget*>()) shown += widget->isVisible();
    return shown;
}

// The keyboard moves through the device tree as through a plain tree: a key
// that moves to a row chooses it and tells a reader of that row, a handful
// of events (Qt's own tree sends 4 a Down), not the editor's controls,
// which show the chosen row's schemes once the keys pause. Then, or at
// Enter, a reader is told of the controls the page showed or shows, each
// shown, enabled and named once at most, not of the lists and tabs it does
// not show.
TEST_F(ReaderFocusTest, MovingInTheDeviceTreeSendsAReaderAFewEventsAKey) {
    const int interval = QApplication::keyboardInputInterval();
    const auto restore = qScopeGuard([interval] { QApplication::setKeyboardInputInterval(interval); });
    constexpr int kNoPause = 24 * 3600 * 1000;
    QApplication::setKeyboardInputInterval(kNoPause);
    EditorPeer peer = Peer();
    Editor().show();
    ASSERT_TRUE(kbqttest::Keys::Activate(&Editor()));
    QAbstractItemView* devices = peer.Tree()->GetTreeView();
    ASSERT_TRUE(kbqttest::Keys::TabTo(devices));
    kbqttest::Keys::Press(Qt::Key_Home, Qt::ControlModifier);
    Settle();
    const struct {
        int key;
        const char* row;
        // The source the page then shows, once the keys pause (after this
        // key) or at once (Enter); null: the keys go on.
        const char* shows;
    } steps[] = {
        {Qt::Key_Down, "Recorder-1", nullptr},      {Qt::Key_Right, "Camera 1", nullptr},
        {Qt::Key_Down, "Camera 2", "1$1$0$1002"},   {Qt::Key_Down, "Alarm Input 1", nullptr},
        {Qt::Key_Down, "Alarm Input 2", nullptr},   {Qt::Key_Up, "Alarm Input 1", nullptr},
        {Qt::Key_End, "Camera-18", nullptr},        {Qt::Key_Home, "Default Group", nullptr},
        {Qt::Key_Down, "Recorder-1", "1$1$0$0"},    {Qt::Key_Right, "Camera 1", nullptr},
        {Qt::Key_Return, "Camera 1", "1$1$0$1001"}, {Qt::Key_End, "Camera-18", nullptr},
        {Qt::Key_Home, "Default Group", ""},
    };
    // The source the page shows: none yet.
    std::string shown;
    for (const auto& step : steps) {
        const bool pauses = step.shows != nullptr && step.key != Qt::Key_Return;
        QApplication::setKeyboardInputInterval(pauses ? 50 : kNoPause);
        const int widgetsBefore = ShownWidgets(&Editor());
        const kbqttest::Access::EventCount heard;
        kbqttest::Keys::Press(step.key);
        Settle();
        const std::string at = devices->currentIndex().data().toString().toStdString();
        ASSERT_EQ(at, step.row) << step.key;
        const QModelIndexList chosen = devices->selectionModel()->selectedIndexes();
        ASSERT_EQ(chosen.size(), 1) << at;
        EXPECT_EQ(chosen.first(), devices->currentIndex()) << at;
        if (step.shows != nullptr) {
            const QString source = QString::fromLatin1(step.shows);
            EXPECT_TRUE(WaitFor([&] { return peer.Cur().sourceId == source; }))
                << at << ": the page shows " << peer.Cur().sourceId.toStdString();
            Settle();
        }
        std::cout << "key " << step.key << " to " << at << (pauses ? ", then a pause" : "") << ": "
                  << heard.Total() << " events (" << heard.Most().toStdString() << ")" << std::endl;
        if (step.shows == nullptr) {
            EXPECT_LE(heard.Total(), 5) << at << ": " << heard.Most().toStdString();
            EXPECT_EQ(peer.Cur().sourceId.toStdString(), shown) << at << ": the page filled before the pause";
            continue;
        }
        shown = step.shows;
        // The controls the page showed (a page emptied tells of those) or
        // shows.
        const int widgets = std::max(widgetsBefore, ShownWidgets(&Editor()));
        EXPECT_LE(heard.Total(), 3 * widgets + 20)
            << at << ": " << widgets << " widgets shown, " << heard.Most().toStdString();
    }
}

// F6 or Tab out of the device tree shows the schemes of the row it leaves,
// a recorder after a camera or a camera after a recorder: a hundred of the
// page's controls shown, hidden, enabled or renamed. A reader is told where
// the keyboard lands first, then those (it works through its events one by
// one: told after them, the landing waited for them all); none is lost.
TEST_F(ReaderFocusTest, LeavingTheDeviceTreeTellsAReaderTheFocusBeforeThePagesChanges) {
    // The keys never pause: the key out of the tree tells the choice.
    const int interval = QApplication::keyboardInputInterval();
    const auto restore = qScopeGuard([interval] { QApplication::setKeyboardInputInterval(interval); });
    QApplication::setKeyboardInputInterval(24 * 3600 * 1000);
    EditorPeer peer = Peer();
    QAbstractItemView* devices = ShowCamera1ByKeys(peer);
    ASSERT_NE(devices, nullptr);
    const auto ofTree = [devices](const QObject* object) {
        return object == devices || (object != nullptr && object->parent() == devices);
    };
    const struct {
        int key;
        const char* row;
        const char* source;
    } leaves[] = {
        {Qt::Key_F6, "Recorder-1", "1$1$0$0"},
        {Qt::Key_F6, "Camera 1", "1$1$0$1001"},
        {Qt::Key_Tab, "Recorder-1", "1$1$0$0"},
        {Qt::Key_Tab, "Camera 1", "1$1$0$1001"},
    };
    for (const auto& leave : leaves) {
        SCOPED_TRACE(std::string(leave.key == Qt::Key_F6 ? "F6" : "Tab") + " onto " + leave.row);
        devices->setFocus(Qt::TabFocusReason);
        Settle();
        ASSERT_TRUE(kbqttest::Keys::MoveTo(devices, QString::fromLatin1(leave.row)));
        Settle();
        Heard heard;
        kbqttest::Keys::Press(leave.key);
        Settle();
        ASSERT_EQ(peer.Cur().sourceId.toStdString(), leave.source);
        ASSERT_FALSE(devices->hasFocus());
        // The changes of the page's controls told before and after the
        // focus (a view's model change Qt's bridge passes to no reader).
        int before = 0;
        int after = 0;
        bool focused = false;
        for (const Heard::Told& told : heard.All()) {
            if (told.type == QAccessible::Focus && !ofTree(told.object)) {
                focused = true;
                continue;
            }
            if (ofTree(told.object) || told.type == QAccessible::TableModelChanged) continue;
            ++(focused ? after : before);
        }
        ASSERT_TRUE(focused);
        std::cout << "told before the focus " << before << ", after " << after << std::endl;
        EXPECT_EQ(before, 0);
        EXPECT_GT(after, 10) << "the page's changes are told";
    }
}

// A camera whose scheme binds a window: choosing it fills the hidden Link
// Video tab's table, whose current row a reader is not told of while the
// Notify tab shows and the keyboard stays in the device tree.
TEST_F(ReaderFocusTest, AHiddenTableTellsNoFocus) {
    EditorPeer peer = Peer();
    QAbstractItemView* devices = ShowCamera1ByKeys(peer);
    ASSERT_NE(devices, nullptr);
    ASSERT_TRUE(peer.Button("btnNotify")->isChecked());
    AlarmLinkVideoChannelInfo bound;
    bound.channelId = QStringLiteral("1$1$0$1");
    peer.Schemes()[Key(QStringLiteral("1$1$0$1002"), peer.Cur().alarmType)].videoLink.channels.insert(0,
                                                                                                      bound);
    Heard heard;
    kbqttest::Keys::Press(Qt::Key_Down);
    kbqttest::Keys::Press(Qt::Key_Return);
    Settle();
    ASSERT_EQ(peer.Cur().sourceId.toStdString(), "1$1$0$1002");
    QAbstractItemView* table = peer.Child<QAbstractItemView>("tableView");
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(table->currentIndex().isValid());
    ASSERT_FALSE(table->isVisible());
    for (const Heard::Told& told : heard.Focuses())
        EXPECT_EQ(told.object, devices) << "focus told of \"" << told.name.toStdString() << "\"";
}

// The desktop the day dialog opens on: a bare X server, or one with a
// window manager (openbox), which puts a frameless window where it was
// asked to be.
enum class Desktop { Bare, Openbox };

class DayDialogBoxTest : public ReaderFocusTest, public ::testing::WithParamInterface<Desktop> {};

// "Edit Sunday Periods" opens the day dialog by keys; each of its controls
// tells a reader (and a magnifier) the box where the screen shows it.
TEST_P(DayDialogBoxTest, TheDayDialogTellsItsControlsBoxesWhereTheScreenShowsThem) {
    if (kbtest::FindProgram("xwininfo").empty()) GTEST_SKIP() << "needs xwininfo";
    std::unique_ptr<kbtest::Child> windowManager;
    if (GetParam() == Desktop::Openbox) {
        std::string why;
        windowManager = kbqttest::StartWindowManager(&why);
        if (windowManager == nullptr) GTEST_SKIP() << why;
    }
    EditorPeer peer = Peer();
    Editor().show();
    ASSERT_TRUE(kbqttest::Keys::Activate(&Editor()));
    ASSERT_TRUE(peer.PickUnit(1001));
    peer.Button("btnDefTime")->click();
    auto* detail = peer.Child<QWidget>("editor0")->findChild<QAbstractButton*>("btnDetail");
    ASSERT_NE(detail, nullptr);
    QStringList wrong;
    int checked = 0;
    bool opened = false;
    QTimer inside;
    QObject::connect(&inside, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (opened || dialog == nullptr || !dialog->isVisible()) return;
        inside.stop();
        opened = true;
        // Once the window system has told where the window is.
        WaitFor(
            [&] {
                return dialog->windowHandle()->isExposed() &&
                       kbqttest::WindowOnScreen(dialog) == dialog->pos();
            },
            5000);
        const QPoint origin = kbqttest::WindowOnScreen(dialog);
        for (QWidget* control : dialog->findChildren<QWidget*>()) {
            if (!control->isVisible()) continue;
            ++checked;
            const QRect told = QAccessible::queryAccessibleInterface(control)->rect();
            const QRect shown(origin + control->mapTo(dialog, QPoint(0, 0)), control->size());
            if (told != shown)
                wrong << QStringLiteral("%1 %2: told %3,%4, shown %5,%6")
                             .arg(QString::fromLatin1(control->metaObject()->className()),
                                  control->objectName())
                             .arg(told.x())
                             .arg(told.y())
                             .arg(shown.x())
                             .arg(shown.y());
        }
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
    });
    inside.start(10);
    ASSERT_TRUE(kbqttest::Keys::PressButton(detail));  // returns once the dialog has closed
    inside.stop();
    EXPECT_TRUE(opened);
    EXPECT_GT(checked, 20);
    EXPECT_EQ(wrong.join(QStringLiteral("\n")).toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(Desktops, DayDialogBoxTest, ::testing::Values(Desktop::Bare, Desktop::Openbox),
                         [](const ::testing::TestParamInfo<Desktop>& info) {
                             return info.param == Desktop::Bare ? "Bare" : "Openbox";
                         });

// The program runs where a screen reader finds it: on a virtual display, in a
// D-Bus session whose accessibility bus is up, Qt's accessibility on.
const kbqttest::AddMainHooks readerBus(
    {[] { return kbqttest::StartVirtualDisplay() && kbqttest::StartReaderBus(); }, nullptr, nullptr});

}  // namespace
}  // namespace AlertwrightTesting
