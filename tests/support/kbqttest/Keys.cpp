/*
 * Turns user steps into key events sent to the widget with the focus, and judges each step by the
 * state the widgets end up in. Every key goes through Send, which waits for its release to be seen
 * at the widget, so callers can read focus, check state or current index straight after it. Most
 * steps first activate the window and walk there with TabTo, then press arrows, Space or letters
 * under a fixed limit, so a control that never responds ends in false instead of an endless loop.
 * The only state kept between calls is Qt's own focus and active window.
 */
#include "kbqttest/Keys.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTabBar>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include "kbqttest/Dialogs.h"
#include "kbtest/QtWait.h"

namespace kbqttest {
namespace Keys {

namespace {

// A queued call may queue another, so one turn could stop halfway through such a chain.
void Settle() {
    for (int i = 0; i < 3; ++i) kbtest::TurnEventLoop();
}

// The focus may sit on an inner part of target or on its focus proxy; both count. With no focus
// anywhere the answer is false.
bool Holds(const QWidget* target) {
    const QWidget* focused = QApplication::focusWidget();
    return focused != nullptr &&
           (focused == target || target->isAncestorOf(focused) || target->focusProxy() == focused);
}

// Sees a key's release reach the widget it was sent to. A screen reader's
// bridge (Qt's accessibility bridge with a listener on the bus) takes every
// key the program is sent, asks the bus whether the reader wants it, and
// only at the answer posts it again: the key arrives an unknown number of
// event-loop turns later. The release is the last of a key's events, held
// and posted again in order after its press.
class Arrival : public QObject {
public:
    // Must be built before the key is sent: without a bridge the release is delivered inside
    // keyClick, and a later filter would miss it.
    Arrival(QWidget* on, int key) : m_on(on), m_key(key) { on->installEventFilter(this); }
    ~Arrival() override {
        if (m_on) m_on->removeEventFilter(this);
    }
    // A widget deleted meanwhile takes no key: the bridge drops it.
    bool Arrived() const { return m_arrived || m_on.isNull(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_on && event->type() == QEvent::KeyRelease &&
            static_cast<QKeyEvent*>(event)->key() == m_key)
            m_arrived = true;
        // The event is only observed; returning true would swallow the release, and a button, for
        // one, clicks on release.
        return false;
    }

private:
    // Becomes null if the key's own effect deletes the widget, which Arrived() and the destructor
    // both rely on.
    QPointer<QWidget> m_on;
    int m_key;
    bool m_arrived = false;
};

}  // namespace

bool Send(QWidget* on, int key, Qt::KeyboardModifiers modifiers) {
    const QString name = QKeySequence(int(modifiers) | key).toString();
    // Taken before the key goes out, since the key may delete the widget and the failure message
    // still needs its description.
    const QString to = Describe(on);
    Arrival arrival(on, key);
    QTest::keyClick(on, Qt::Key(key), modifiers);
    if (kbtest::WaitTurningEventLoop([&arrival] { return arrival.Arrived(); }, kKeyArrivesMs)) {
        // What the key set going through queued calls (a window a button
        // opens by a posted click) runs as it would between a person's keys.
        Settle();
        return true;
    }
    ADD_FAILURE() << "waited " << kKeyArrivesMs / 1000 << " s for the key " << name.toStdString()
                  << " sent to " << to.toStdString() << " to reach it";
    return false;
}

namespace {

// From a mate that Tab reaches, the arrow keys until button is checked.
bool ArrowTo(QAbstractButton* button, const QList<QAbstractButton*>& mates) {
    // Only the first mate that Tab reaches is tried. The arrows move the check along the group, so
    // no Space is needed at the end.
    for (QAbstractButton* mate : mates) {
        if (!(mate->focusPolicy() & Qt::TabFocus) || !mate->isVisible() || !TabTo(mate)) continue;
        for (const int key : {Qt::Key_Right, Qt::Key_Left}) {
            // mates leaves out button itself, so this allows one press per group member: with 2
            // mates, at most 3 Rights, a full circle. Left follows for groups whose arrows stop at
            // the end instead of wrapping.
            for (int i = 0; i <= mates.size() && !button->isChecked(); ++i) {
                if (!Press(key)) return false;
            }
            if (button->isChecked()) return true;
        }
        return false;
    }
    return false;
}

}  // namespace

QList<QAbstractButton*> ExclusiveMates(QAbstractButton* button) {
    QList<QAbstractButton*> mates;
    if (!button->isCheckable()) return mates;
    // A button group decides alone: a member of a non-exclusive group gets no mates, even if it is
    // auto-exclusive.
    if (QButtonGroup* group = button->group()) {
        if (group->exclusive()) mates = group->buttons();
    } else if (button->autoExclusive() && button->parentWidget()) {
        for (QAbstractButton* sibling :
             button->parentWidget()->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (sibling->isCheckable() && sibling->autoExclusive()) mates << sibling;
        }
    }
    mates.removeAll(button);
    return mates;
}

bool Activate(QWidget* widget) {
    QWidget* window = widget->window();
    if (QApplication::activeWindow() == window) return true;
    window->activateWindow();
    QApplication::setActiveWindow(window);
    return kbtest::WaitTurningEventLoop([window] { return QApplication::activeWindow() == window; }, 3000);
}

// An open popup is tried before the active window, so keys still reach a menu when no widget has
// the focus.
bool Press(int key, Qt::KeyboardModifiers modifiers) {
    QWidget* on = QApplication::focusWidget();
    if (on == nullptr) on = QApplication::activePopupWidget();
    if (on == nullptr) on = QApplication::activeWindow();
    return on != nullptr && Send(on, key, modifiers);
}

bool TabTo(QWidget* target) {
    QWidget* window = target->window();
    if (!target->isVisible() || !target->isEnabled() || !Activate(window)) return false;
    if (Holds(target)) return true;
    QWidget* focused = QApplication::focusWidget();
    // Focus left in another window would send the Tabs round that window, so the walk starts from
    // this one.
    if (focused == nullptr || focused->window() != window) {
        window->setFocus(Qt::OtherFocusReason);
        Settle();
    }
    int stops = 0;
    for (QWidget* widget : window->findChildren<QWidget*>())
        stops += (widget->focusPolicy() & Qt::TabFocus) ? 1 : 0;
    int inPlace = 0;
    // Some controls take several Tabs before letting go, hence three per stop and some spare: 4
    // stops allow 32 presses. Hidden widgets are counted too, which only raises the limit.
    for (int press = 0; press < 3 * stops + 20; ++press) {
        QWidget* from = QApplication::focusWidget();
        if (from == nullptr) from = window;
        if (!Send(from, Qt::Key_Tab, Qt::NoModifier)) return false;
        if (Holds(target)) return true;
        if (QApplication::focusWidget() != from) {
            inPlace = 0;
            continue;
        }
        // A date's sections take Tab in turn; a view's cells keep it.
        auto* view = qobject_cast<QAbstractItemView*>(from);
        // Only views that navigate their cells by Tab are left by setting the focus; any other
        // control has to let go by itself.
        QWidget* next = view != nullptr && view->tabKeyNavigation() ? NextTabStop(from) : nullptr;
        if (next != nullptr) {
            next->setFocus(Qt::TabFocusReason);
            Settle();
            if (Holds(target)) return true;
        } else if (++inPlace > 8) {
            return false;
        }
    }
    return false;
}

// The focus chain is a ring that also runs through child windows and hidden widgets, so each
// candidate is checked. Widgets with a focus proxy are passed over because the focus would land
// elsewhere.
QWidget* NextTabStop(QWidget* from) {
    QWidget* window = from->window();
    QWidget* next = from;
    for (int i = 0; i < 5000; ++i) {
        next = next->nextInFocusChain();
        if (next == from) return nullptr;
        if (next->window() == window && !from->isAncestorOf(next) && next->isVisible() && next->isEnabled() &&
            (next->focusPolicy() & Qt::TabFocus) && !next->focusProxy())
            return next;
    }
    return nullptr;
}

bool PressButton(QAbstractButton* button) {
    if (!button->isVisible() || !button->isEnabled()) return false;
    if ((button->focusPolicy() & Qt::TabFocus) && TabTo(button))
        return Send(button, Qt::Key_Space, Qt::NoModifier);
    const QList<QAbstractButton*> mates = ExclusiveMates(button);
    if (mates.isEmpty()) return false;
    // Space or an arrow has nothing to do on an exclusive choice already made, so this counts as
    // success.
    if (button->isChecked()) return true;
    return ArrowTo(button, mates);
}

bool MoveTo(QAbstractItemView* view, const QString& text) {
    if (!TabTo(view) || !Send(view, Qt::Key_Home, Qt::ControlModifier)) return false;
    auto* tree = qobject_cast<QTreeView*>(view);
    for (int press = 0; press < 5000; ++press) {
        const QModelIndex current = view->currentIndex().siblingAtColumn(0);
        if (!current.isValid()) return false;
        if (current.data().toString() == text) return true;
        // After Right opens a branch the same row is looked at again, now expanded, and Down
        // enters its first child. For "B" under a closed "A": Ctrl+Home, Right, Down. If Right
        // opens nothing, Down goes past the row.
        if (tree != nullptr && view->model()->hasChildren(current) && !tree->isExpanded(current)) {
            if (!Send(view, Qt::Key_Right, Qt::NoModifier)) return false;
            if (tree->isExpanded(current)) continue;
        }
        if (!Send(view, Qt::Key_Down, Qt::NoModifier)) return false;
        // Down that leaves the row unchanged means the last row was reached without a match.
        if (view->currentIndex().siblingAtColumn(0) == current) return false;
    }
    return false;
}

bool ChooseTab(QTabBar* bar, int index) {
    if (index < 0 || index >= bar->count()) return false;
    if (bar->currentIndex() == index) return true;
    if (!TabTo(bar)) return false;
    // The direction is fixed at the start: from tab 1 to 3 is two Rights. Arrows skip disabled
    // tabs, so a disabled target is passed and the final comparison gives false.
    const int key = index > bar->currentIndex() ? Qt::Key_Right : Qt::Key_Left;
    for (int i = 0; i < bar->count() && bar->currentIndex() != index; ++i) {
        if (!Send(bar, key, Qt::NoModifier)) return false;
    }
    return bar->currentIndex() == index;
}

bool ChooseEntry(QComboBox* box, int index) {
    if (index < 0 || index >= box->count()) return false;
    if (box->currentIndex() == index) return true;
    if (!TabTo(box)) return false;
    // The arrows change a closed box's entry directly, so no list has to be opened; the entries in
    // between become current on the way.
    const int key = index > box->currentIndex() ? Qt::Key_Down : Qt::Key_Up;
    for (int i = 0; i < box->count() && box->currentIndex() != index; ++i) {
        if (!Send(box, key, Qt::NoModifier)) return false;
    }
    return box->currentIndex() == index;
}

bool Trigger(QMenuBar* bar, const QString& menu, const QString& entry) {
    // Menu texts carry the mnemonic mark, so "File" has to match "&File".
    auto plain = [](QString text) { return text.remove(QLatin1Char('&')); };
    QAction* title = nullptr;
    for (QAction* action : bar->actions()) {
        if (action->isVisible() && plain(action->text()) == menu) title = action;
    }
    if (title == nullptr || title->menu() == nullptr || !Activate(bar->window())) return false;
    const QKeySequence letter = QKeySequence::mnemonic(title->text());
    if (letter.isEmpty()) return false;
    // The sequence packs key and modifiers into one int: "&File" gives Alt+F, split here into F
    // and Alt.
    if (!Press(letter[0] & ~Qt::KeyboardModifierMask,
               Qt::KeyboardModifiers(letter[0] & Qt::KeyboardModifierMask)))
        return false;
    QMenu* opened = title->menu();
    if (!kbtest::WaitTurningEventLoop([opened] { return opened->isVisible(); }, 3000)) return false;
    QAction* wanted = nullptr;
    for (QAction* action : opened->actions()) {
        if (action->isVisible() && plain(action->text()) == entry) wanted = action;
    }
    for (int i = 0; wanted != nullptr && i <= opened->actions().size() && opened->activeAction() != wanted;
         ++i) {
        if (!Send(opened, Qt::Key_Down, Qt::NoModifier)) break;
    }
    if (wanted == nullptr || opened->activeAction() != wanted) {
        // The menu is closed again so that later keys don't go to it; the second Escape is sent
        // only if the first left it visible.
        for (int i = 0; i < 2 && opened->isVisible(); ++i) Send(opened, Qt::Key_Escape, Qt::NoModifier);
        return false;
    }
    return Send(opened, Qt::Key_Return, Qt::NoModifier);
}

bool Quit(QMenuBar* bar) {
    const QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Quit);
    if (keys.isEmpty()) return Trigger(bar, QStringLiteral("File"), QStringLiteral("Quit"));
    if (!Activate(bar->window())) return false;
    const int key = keys.first()[0];
    return Press(key & ~Qt::KeyboardModifierMask, Qt::KeyboardModifiers(key & Qt::KeyboardModifierMask));
}

// Only sets up the answer, so call it before the step that opens the box. asked is held by
// reference and must outlive that box. A button of 1024 presses "btnAnswer1024"; 0 leaves press
// unset.
void AnswerBoxWhenShown(QStringList& asked, int button) {
    BoxAnswer answer;
    answer.byKeys = true;
    if (button != 0) answer.press = QStringLiteral("btnAnswer%1").arg(button);
    answer.whileOpen = [&asked](QDialog* box) { asked << ReadBox(box).text; };
    AnswerNextMessageBox(answer);
}

}  // namespace Keys
}  // namespace kbqttest
