// Event Config's keys with a screen reader listening to them, as Orca does:
// Qt's accessibility bridge holds each key for the reader and, once the
// reader has passed it on, posts a copy of it to the widget it was for (a
// copy the program no longer takes for the window system's). Each key here
// is pressed as a keyboard's and waited for until its copy has arrived.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <iostream>

#include "AlarmConfig/AlarmSchemeEditor/QAlarmOutEditor/QAlarmOutEditor.h"
#include "AlertwrightFixture.h"
#include "KBGui/KBSwitchButton.h"
#include "KWDXComponent/GroupTreeView.h"
#include "kbqttest/ReaderWords.h"

namespace AlertwrightTesting {
namespace {

// Counts the keys released at a widget: the copies the bridge posts once
// the reader has had the key (the key itself it keeps from the widgets).
class KeysArrived : public QObject {
public:
    KeysArrived() { qApp->installEventFilter(this); }
    ~KeysArrived() override { qApp->removeEventFilter(this); }
    int Count() const { return m_count; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease && watched->isWidgetType() && !event->spontaneous())
            ++m_count;
        return false;
    }

private:
    int m_count = 0;
};

class ReaderKeysTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        ASSERT_TRUE(m_reader.Start(true));
    }
    static QWidget* Focused() { return QApplication::focusWidget(); }
    // A key pressed and released where the focus is, as the keyboard does;
    // false when the reader's bridge never hands it on.
    bool Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const int before = m_arrived.Count();
        QTest::keyClick(Focused(), static_cast<Qt::Key>(key), modifiers);
        return WaitFor([&] { return m_arrived.Count() > before; }, 10000);
    }
    bool TabTo(QWidget* target) {
        for (int press = 0; press < 80 && Focused() != target; ++press)
            if (!Press(Qt::Key_Tab)) return false;
        return Focused() == target;
    }
    bool ArrowTo(QAbstractItemView* view, const QString& row) {
        for (int press = 0; press < 60; ++press) {
            if (view->currentIndex().data().toString() == row) return true;
            if (!Press(Qt::Key_Down)) return false;
        }
        return view->currentIndex().data().toString() == row;
    }

    // The page shown and active, Camera 1 chosen in its tree by the keys.
    void ShowCamera1ByKeys(EditorPeer& peer) {
        Editor().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Editor()));
        Editor().activateWindow();
        QApplication::setActiveWindow(&Editor());
        ASSERT_TRUE(WaitFor([this] { return QApplication::activeWindow() == &Editor(); }));
        QAbstractItemView* devices = peer.Tree()->GetTreeView();
        devices->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(Press(Qt::Key_Home, Qt::ControlModifier));
        ASSERT_TRUE(ArrowTo(devices, "Camera 1"));
        ASSERT_TRUE(Press(Qt::Key_Return));
        ASSERT_EQ(peer.Cur().sourceId.toStdString(), "1$1$0$1001");
    }

    kbqttest::ReaderWords m_reader;
    KeysArrived m_arrived;
};

// Alarm Output with a reader: Space ticks an output in the tree, which turns
// "Auto Open" on; Tab goes there and a reader reads it on. Space turns it
// off; the output unticked and ticked again (Space, Space in the tree) is
// a new link, "Auto Open" on again: Tab there reads it on, and the first
// Space turns it off and is told so.
TEST_F(ReaderKeysTest, AutoOpenIsReadAsItIsAndTakesTheFirstSpace) {
    EditorPeer peer = Peer();
    ASSERT_NO_FATAL_FAILURE(ShowCamera1ByKeys(peer));
    QAbstractButton* tab = peer.Button("btnAlarmOut");
    ASSERT_TRUE(TabTo(peer.Button("btnNotify")));
    for (int press = 0; press < 6 && Focused() != tab; ++press) ASSERT_TRUE(Press(Qt::Key_Right));
    ASSERT_TRUE(tab->isChecked());
    QAlarmOutEditor* outputs = peer.OutTab();
    QAbstractItemView* tree = outputs->findChild<KWDXComponent::GroupTreeView*>();
    ASSERT_NE(tree, nullptr);
    ASSERT_TRUE(TabTo(tree));
    ASSERT_TRUE(ArrowTo(tree, "Alarm Output 1"));
    const auto linked = [outputs] {
        QList<AlarmOutInfo> all;
        outputs->GetData(all);
        return all;
    };
    auto* autoOpen = outputs->findChild<KBGUI::KBSwitchButton*>("btnAutoOpen");
    // What a reader reads of Auto Open as Tab reaches it: its states then.
    const QRegularExpression focused(
        QStringLiteral("^object:state-changed:focused\\|1\\|check box\\|Auto Open"));
    const auto readOnTab = [&](std::string* states) {
        QStringList lines;
        if (!TabTo(autoOpen)) return false;
        if (!m_reader.WaitFor(focused, 30000, &lines)) {
            std::cout << "the reader was told: " << lines.join(QLatin1Char('\n')).toStdString() << std::endl;
            return false;
        }
        *states = lines.last().section(QLatin1Char('|'), 4, 4).toStdString();
        return true;
    };
    const QRegularExpression told(
        QStringLiteral("^object:state-changed:checked\\|0\\|check box\\|Auto Open"));
    const struct {
        const char* tree;
        int spaces;
    } rounds[] = {{"ticked", 1}, {"unticked and ticked again", 2}};
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.tree);
        for (int space = 0; space < round.spaces; ++space) ASSERT_TRUE(Press(Qt::Key_Space));
        ASSERT_EQ(linked().size(), 1);
        ASSERT_TRUE(autoOpen->isEnabled());
        ASSERT_TRUE(autoOpen->isToggled()) << "a new link opens its video";
        m_reader.Take();
        std::string states;
        ASSERT_TRUE(readOnTab(&states));
        EXPECT_NE((',' + states + ',').find(",checked,"), std::string::npos) << "read as " << states;
        ASSERT_TRUE(Press(Qt::Key_Space));
        EXPECT_FALSE(autoOpen->isToggled());
        EXPECT_FALSE(linked().value(0).autoOpen);
        EXPECT_TRUE(m_reader.WaitFor(told, 30000)) << "the reader was not told Auto Open is off";
        ASSERT_TRUE(TabTo(tree));
    }
}

// F6 and Shift+F6 with a reader: each moves the focus as Tab does, and a
// reader is told of the control it lands on, by its role and name.
TEST_F(ReaderKeysTest, F6AndShiftF6AreReadAsTheControlTheyLandOn) {
    EditorPeer peer = Peer();
    ASSERT_NO_FATAL_FAILURE(ShowCamera1ByKeys(peer));
    const struct {
        Qt::KeyboardModifiers modifiers;
        QWidget* lands;
        const char* read;  // role
    } keys[] = {
        {Qt::NoModifier, peer.Button("btnChnnel")->group()->checkedButton(), "radio button"},
        {Qt::NoModifier, peer.Button("btnNotify"), "radio button"},
        {Qt::NoModifier, peer.Button("btnSave"), "push button"},
        {Qt::ShiftModifier, peer.Button("btnNotify"), "radio button"},
    };
    for (const auto& key : keys) {
        const std::string name = key.lands->accessibleName().isEmpty()
                                     ? static_cast<QAbstractButton*>(key.lands)->text().toStdString()
                                     : key.lands->accessibleName().toStdString();
        SCOPED_TRACE(name);
        m_reader.Take();
        ASSERT_TRUE(Press(Qt::Key_F6, key.modifiers));
        EXPECT_EQ(Focused(), key.lands);
        const QRegularExpression focused(
            QStringLiteral("^object:state-changed:focused\\|1\\|%1\\|%2\\|")
                .arg(QLatin1String(key.read), QRegularExpression::escape(QString::fromStdString(name))));
        QStringList lines;
        EXPECT_TRUE(m_reader.WaitFor(focused, 30000, &lines))
            << "the reader was told: " << lines.join(QLatin1Char('\n')).toStdString();
    }
}

// Tab, Shift+Tab and F6 out of the device tree with a reader listening to
// the keys, as Orca does: each shows the schemes of the row it leaves (a
// recorder after a camera, a camera after a recorder), a page of controls
// shown, hidden, ticked and renamed, and a reader is told where the
// keyboard lands before any of them (it works through its events one by
// one: told after them, the landing waits for them all); they follow.
TEST_F(ReaderKeysTest, LeavingTheDeviceTreeTellsAReaderTheLandingBeforeThePagesChanges) {
    // The keys never pause: the key out of the tree tells the choice.
    const int interval = QApplication::keyboardInputInterval();
    const auto restore = qScopeGuard([interval] { QApplication::setKeyboardInputInterval(interval); });
    QApplication::setKeyboardInputInterval(24 * 3600 * 1000);
    EditorPeer peer = Peer();
    ASSERT_NO_FATAL_FAILURE(ShowCamera1ByKeys(peer));
    QAbstractItemView* devices = peer.Tree()->GetTreeView();
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* row;
        const char* source;
    } leaves[] = {
        {Qt::Key_Tab, Qt::NoModifier, "Recorder-1", "1$1$0$0"},
        {Qt::Key_Tab, Qt::ShiftModifier, "Camera 1", "1$1$0$1001"},
        {Qt::Key_F6, Qt::NoModifier, "Recorder-1", "1$1$0$0"},
    };
    const QRegularExpression landed(QStringLiteral("^object:state-changed:focused\\|1\\|(?!table cell\\|)"));
    // The category the page then shows, ticked.
    const QRegularExpression category(QStringLiteral("^object:state-changed:checked\\|1\\|radio button\\|"));
    // A widget no page has, renamed: the reader has had what the program
    // told before once it has that.
    QWidget mark;
    int marks = 0;
    const auto caughtUp = [&] {
        const QString name = QStringLiteral("mark %1").arg(++marks);
        mark.setAccessibleName(name);
        return m_reader.WaitFor(
            QRegularExpression(QStringLiteral("^object:property-change:accessible-name\\|[^|]*\\|"
                                              "[^|]*\\|%1\\|")
                                   .arg(name)),
            30000);
    };
    for (const auto& leave : leaves) {
        SCOPED_TRACE(std::string(leave.modifiers ? "Shift+" : "") + (leave.key == Qt::Key_F6 ? "F6" : "Tab") +
                     " out of " + leave.row);
        devices->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(Press(Qt::Key_Home));
        ASSERT_TRUE(ArrowTo(devices, QString::fromLatin1(leave.row)));
        ASSERT_TRUE(caughtUp());
        m_reader.Take();
        ASSERT_TRUE(Press(leave.key, leave.modifiers));
        ASSERT_EQ(peer.Cur().sourceId.toStdString(), leave.source);
        ASSERT_FALSE(devices->hasFocus());
        QStringList before;
        ASSERT_TRUE(m_reader.WaitFor(landed, 30000, &before))
            << "the reader was told: " << before.join(QLatin1Char('\n')).toStdString();
        // The tree's own rows (the one left, the one chosen) aside.
        before.pop_back();
        QStringList changes;
        for (const QString& line : before)
            if (line.section(QLatin1Char('|'), 2, 2) != QLatin1String("table cell")) changes << line;
        EXPECT_TRUE(changes.isEmpty()) << changes.size() << " of the page's changes told before the landing: "
                                       << changes.mid(0, 5).join(QLatin1Char('\n')).toStdString();
        if (changes.isEmpty()) {
            EXPECT_TRUE(m_reader.WaitFor(category, 30000)) << "the page's changes are told";
        }
    }
}

}  // namespace
}  // namespace AlertwrightTesting
