// A page or dialog as a person who works by keyboard or with a screen reader
// meets it, read in process through Qt's own accessibility interfaces
// (QAccessible::queryAccessibleInterface; no bus needed), measured against
// what plain Qt widgets give:
//
// - every control a person can act on is read with a name (Named);
// - it is read as what the screen shows: a control that takes the focus is
//   read as a control, not as an unnamed container; a control read as
//   disabled looks disabled; a button read by its text paints that text;
// - Tab reaches every control that takes the focus, a control that takes no
//   focus at all is one a form is known to set so, and each control shows
//   that it has the focus (FocusSignShown);
// - in a dialog, Enter from a field presses the button a person expects
//   (EnterPresses) and Escape closes it (EscapeCloses).
//
// Every widget test of the project reads pages through these definitions;
// the whole client's sweep prints a walk's rows as its table.
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class QMenuBar;
class QWidget;

namespace kbqttest {
namespace Access {

// What is wrong with a control.
enum class Fault {
    NoName,
    ReadAsContainer,
    DisabledLooksEnabled,
    TextNotPainted,
    NotReachedByTab,
    TakesNoFocus,
    NoFocusSign,
    EnterButton,
    EscapeKeepsOpen,
};
QString FaultText(Fault fault);

// A control a person can act on: a button, a field, a list, a tab bar, or
// a widget of the project's own that takes the focus or shows by its
// pointer that a click does something. The parts of another control (a
// combo box's or spin box's edit, a view's scroll bars and headers, a field's
// clear button) and a widget whose focus goes to another are read with the
// one they belong to.
bool IsControl(const QWidget* widget);

// The name a reader speaks for it: its own accessible name, a label beside
// it whose buddy it is (the Labelled relation a reader follows), or its
// text. A combo box's name on Linux is its value, which says nothing of what
// the value is of: only the first two count for it.
bool Named(QWidget* widget);

// Given the focus from the keyboard, the control paints a sign a person
// sees: over it and a few pixels around it, pixels change colour visibly (a
// channel by a fifth of its range), as many as half a one-pixel outline
// round it, or as a small button's outline (40 x 20) for a larger control:
// the style's own focus frame of a plain Qt control, or that of a list's
// current row, is one; a text cursor alone is none. The window is made the
// active one, and keeps the focus on the control after.
bool FocusSignShown(QWidget* control);

// The control's name in a finding: its object name, else its class under
// the nearest named ancestor ("wgtTop/QLineEdit:1").
QString ControlName(const QWidget* widget);

// What Enter presses.
enum class Work {
    // The button's work is done, as a person's Enter does it.
    Done,
    // Every button of the window is kept from doing its work (its signals
    // are blocked for the key press): a look at which one Enter reaches,
    // for dialogs whose buttons act on a device.
    HeldBack,
};
// Presses Enter in the field, as a person does with the cursor in it: the
// name (ControlName) of the button of the field's window it pressed, as a
// reader is told it was pressed; "accepts" where it accepted the field's
// dialog without a button; empty where it did neither.
QString EnterPresses(QWidget* field, Work work);

// Presses Escape where the focus is in the dialog (on the dialog when the
// focus is elsewhere); true when the dialog is hidden within a few seconds.
bool EscapeCloses(QWidget* dialog);

struct Finding {
    QString control;  // ControlName
    QString className;
    Fault fault;
    QString detail;
};

// One page or dialog read: a row of the table and what was found wrong.
struct Report {
    QString page;
    int shown = 0;
    int unnamed = 0;
    int focusable = 0;
    int reached = 0;
    int signYes = 0;
    int signNo = 0;
    // "-" on a page that is no dialog.
    QString enter = QStringLiteral("-");
    QString escape = QStringLiteral("-");
    QList<Finding> findings;

    // The controls found with the fault, "name (class)" each.
    QStringList Of(Fault fault) const;
    // "page | shown | without a name | reached by Tab / focusable | focus
    // sign yes / no | Enter | Escape".
    QString Row() const;
};
QString TableHeading();

struct Walk {
    // The object names of the controls a form sets to take no focus on
    // purpose: not reported as out of the keyboard's reach. A name ending in
    // '*' stands for every name it begins.
    QSet<QString> knownNoFocus;
    // Tab round the window and each focusable control's focus sign; without,
    // only names and what a control is read as.
    bool keyboard = true;

    // The controls shown under root (in root's window), root among them
    // where it is one.
    Report Page(const QString& page, QWidget* root) const;
    // A dialog (or panel) shown: its page, then Enter from its first field
    // (where it has none, from the control that had the focus as it opened,
    // else from its first control that takes the focus), with
    // the buttons' work held back, and Escape, after which it is closed
    // (unless Escape keeps it open). The report's enter is what Enter
    // pressed ("no button" for none); expectedEnter the button it is to
    // press (its ControlName, "accepts", or empty for none).
    Report Dialog(const QString& page, QWidget* dialog, const QString& expectedEnter) const;
    // A menu bar: each menu and entry named, each menu opened by Alt and
    // its underlined letter.
    Report MenuBar(const QString& page, QMenuBar* bar) const;
};

}  // namespace Access
}  // namespace kbqttest
