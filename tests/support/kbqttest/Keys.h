// A person's way through the client by keys alone: Tab to a control, Space
// on a button, the arrow keys to a row, Alt and a menu's letter. Each step
// presses keys where the focus is, as a keyboard does, and says whether it
// got where it was to go; none clicks or calls the widgets' slots.
#pragma once

#include <QList>
#include <Qt>

class QAbstractButton;
class QAbstractItemView;
class QComboBox;
class QMenuBar;
class QString;
class QTabBar;
class QWidget;

namespace kbqttest {
namespace Keys {

// The other buttons of the group of exclusive choices button is one of: its
// button group's, else its checkable siblings that exclude each other.
QList<QAbstractButton*> ExclusiveMates(QAbstractButton* button);

// The window of widget made the active one; false when it does not become
// so within a few seconds.
bool Activate(QWidget* widget);

// How long a key pressed by these steps may take to reach its widget: a
// screen reader's bridge holds each key until the accessibility bus answers,
// which on a busy machine takes many turns of the event loop. Each step
// waits for its keys to arrive before it looks at what they did; a key that
// does not arrive within this fails the case, naming the key and the widget,
// and the step returns false.
constexpr int kKeyArrivesMs = 10000;

// Presses key on the widget on, as the keyboard does, waits for it to
// arrive there, and turns the event loop a few times for what it set going
// by queued calls. What a key does to a widget (the focus moved, a tab or an
// entry chosen, a button checked or pressed) is done while it is delivered,
// so it can be checked once Send returns true.
bool Send(QWidget* on, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Presses key where the focus is (on the active window when no widget has
// it), and waits for it to arrive there; false when no window took it.
bool Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Tab, round target's window once at most, until target (or the control
// whose part has the focus) has the focus. The window is made the active
// one first. A control that keeps Tab for itself (a view's cells, which Qt
// goes round and round) is left for the next stop (NextTabStop), as the
// walk does: that it keeps Tab is the walk's finding.
bool TabTo(QWidget* target);
// The next widget after from, past its own parts, that Tab stops at in
// from's window; null when there is none.
QWidget* NextTabStop(QWidget* from);

// A button's work, by keys: Tab to it and Space. A tab-like button (one of
// exclusive checkable buttons) that Tab does not reach is reached by the
// arrow keys from a mate of its group that Tab reaches. False, with nothing
// pressed on it, where no key gets there.
bool PressButton(QAbstractButton* button);

// The first row that reads text made current, as a person looks for it:
// Tab to the view, Ctrl+Home, then Down, Right opening each closed branch
// of a tree on the way.
bool MoveTo(QAbstractItemView* view, const QString& text);

// A tab of a tab bar brought to the front: Tab to the bar and the arrow keys.
bool ChooseTab(QTabBar* bar, int index);
// An entry of a closed combo box chosen: Tab to it and the arrow keys.
bool ChooseEntry(QComboBox* box, int index);

// Alt and the menu's underlined letter, then the arrow keys to the entry
// and Enter. Nothing is left open where the entry is not found.
bool Trigger(QMenuBar* bar, const QString& menu, const QString& entry);

// The client told to quit as a person does by keys: the platform's Quit key
// (Ctrl+Q on a Linux desktop) where it binds one, else File > Quit (the
// offscreen platform binds no key to Quit), in the bar's window made the
// active one first. False where the window or the menu is not reached.
bool Quit(QMenuBar* bar);

// The next message box (AnswerNextMessageBox) answered by keys: Enter, or
// with button (one of its answers, e.g. 1024 for Yes) that button reached
// by Tab and pressed; its text goes to asked. A box the keys did not answer
// fails the case, and goes (nothing hangs).
void AnswerBoxWhenShown(QStringList& asked, int button = 0);

}  // namespace Keys
}  // namespace kbqttest
