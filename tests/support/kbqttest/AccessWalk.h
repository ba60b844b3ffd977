// A page or dialog as a person who works by keyboard or with a screen reader
// meets it, read in process through Qt's own accessibility interfaces
// (QAccessible::queryAccessibleInterface; no bus needed), measured against
// what plain Qt widgets give:
//
// - every control a person can act on is read with a name (Named);
// - it is read as what the screen shows: a control that takes the focus is
//   read as a control, not as an unnamed container; a control read as
//   disabled looks disabled; a button read by its text paints that text;
// - every job (an enabled control) is reached by keys: Tab reaches every
//   control that takes the focus, each Tab stop is a control a reader names
//   (no silent stop), a view is one Tab stop (the arrows move inside it),
//   and a control that takes no focus at all is one whose form and name the
//   walk is given with the key route that does its job (Walk::routes);
// - each control shows that it has the focus (FocusSignShown), in the
//   window's picture and, on a real display, on the screen's pixels; a
//   view's current cell shows it too; a button that shows only a picture
//   keeps it, the sign around it;
// - in a list, Down and Space on a row that ticks are told to a reader
//   (an accessibility event), and the row Down reaches reads (RowContrast);
// - to a person who uses only the mouse (Walk::mouse), a control that a
//   click gives the focus shows no focus sign, as plain Qt shows none
//   before keyboard use (but for what plain Qt's style marks itself: the
//   frame of a field the typing goes to, the default button of a dialog,
//   which a click on a button makes it), and the row a click chooses in a
//   view reads;
// - in a dialog, Enter from a field presses the button a person expects
//   (EnterPresses) and Escape closes it (EscapeCloses).
//
// Every widget test of the project reads pages through these definitions;
// the whole client's sweep prints a walk's rows as its table.
#pragma once

#include <QAccessible>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class QAbstractItemView;
class QMenuBar;
class QModelIndex;
class QWidget;

namespace kbqttest {
namespace Access {

// What is wrong with a control.
enum class Fault {
    NoName,
    // A combo box with a name of its own but no label: a reader reads its
    // value alone.
    ReadByValue,
    ReadAsContainer,
    DisabledLooksEnabled,
    TextNotPainted,
    NotReachedByTab,
    // Takes no keyboard focus, and no key route is known for its job.
    TakesNoFocus,
    NoFocusSign,
    // The window's picture shows a focus sign, the screen does not.
    NoFocusSignOnScreen,
    // Tab stops at a widget that no reader names or that is read as a
    // container.
    SilentTabStop,
    // A view that takes Tab for itself, one press per cell.
    TabPerCell,
    // The current cell of a view that has the focus looks as without it.
    NoCellFocusSign,
    // In a list, Down tells a reader nothing (no new current row, no
    // selection).
    ArrowsUnspoken,
    // Space ticks the current row and a reader is not told.
    TickUnspoken,
    EnterButton,
    EscapeKeepsOpen,
    // Opening the page or dialog sends a reader more events than it can
    // keep up with.
    Flood,
    // No key does a step that a person takes on the page (choosing a row,
    // opening a panel or dialog).
    NoKeyDoesIt,
    // A button that shows only a picture loses it, or part of it, with the
    // focus.
    PictureLostWithFocus,
    // The row a click chooses or the keys reach in a view reads below 4.5:1
    // against its own ground.
    RowUnreadable,
    // Given the focus by a click, in a window that has had no keyboard use,
    // the control shows a focus sign.
    FocusSignForMouse,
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

// Whether the control, holding the focus however it got it (no focus is
// given here), shows a sign a person sees, counted as FocusSignShown counts
// it, on the screen on a real display: the window takes the focus from it
// for a look without, then gives it back.
bool ShowsItsFocusNow(QWidget* control);

// The least contrast of the texts of index's row with their own ground
// (WCAG 2, 4.5:1 for normal text), as the screen shows them on a real
// display, else as the window paints them; ink and ground of that text in
// seen ("#ffffff on #e9f0f8") where given. 21 for a row without text on
// show.
double RowContrast(QAbstractItemView* view, const QModelIndex& index, QString* seen = nullptr);

// The control's name in a finding: its object name, else its class under
// the nearest named ancestor ("wgtTop/QLineEdit:1").
QString ControlName(const QWidget* widget);
// The Qt Designer form the control belongs to and its name there
// ("CDevCfgFireWall/btnEnable"): the form is that of the nearest ancestor
// whose class is a form's class or whose object name is a form's own (a
// form set up on a widget of another class), read from the .ui files under
// KB_SOURCE_DIR; the window's class where none is.
QString FormName(const QWidget* widget);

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
    // Jobs: the enabled controls; by keys: those Tab reaches (or the arrows,
    // in a group of exclusive choices) and those with a known key route.
    int jobs = 0;
    int byKeys = 0;
    int focusable = 0;
    int reached = 0;
    int signYes = 0;
    int signNo = 0;
    // On a real display only (the xcb platform); both stay 0 elsewhere.
    int screenYes = 0;
    int screenNo = 0;
    // Rows read (the row Down reaches in a list, the row a click chooses)
    // and, of them, those below 4.5:1.
    int rowsRead = 0;
    int rowsUnreadable = 0;
    // The accessibility events its opening sent, -1 where not counted.
    int events = -1;
    // "-" on a page that is no dialog.
    QString enter = QStringLiteral("-");
    QString escape = QStringLiteral("-");
    QList<Finding> findings;
    // The entries of Walk::routes that did the job of a control shown.
    QStringList routed;

    // The controls found with the fault, "name (class)" each.
    QStringList Of(Fault fault) const;
    // A finding of the page as a whole (control empty) or of a control named
    // by the caller.
    void Add(const QString& control, Fault fault, const QString& detail);
    // "page | shown | without a name | jobs by keys / jobs | reached by Tab /
    // focusable | focus sign yes / no | on screen yes / no | events on
    // opening | Enter | Escape | rows read / below 4.5:1".
    QString Row() const;
};
QString TableHeading();

struct Walk {
    // The controls a form keeps without focus whose job a key does another
    // way, by FormName, each with that way (a text for the table): not
    // reported as out of the keyboard's reach. A name ending in '*' stands
    // for every name it begins.
    QHash<QString, QString> routes;
    // Tab round the window and each focusable control's focus sign; without,
    // only names and what a control is read as.
    bool keyboard = true;
    // A person who uses only the mouse, in windows that have had no key
    // pressed: no key is pressed, nothing is read of names; each control a
    // click gives the focus to is given it so and shows no focus sign, and
    // in each view the row chosen, else the first row, chosen by a click,
    // reads. A dialog is read as a page (no Enter, no Escape).
    bool mouse = false;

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

// The accessibility events the process sends a reader while it lives
// (Qt's update handler: what the platform's bridge would pass on). Qt sends
// them only while accessibility is on (QAccessible::isActive: a reader's
// bus is there); counts may nest.
class EventCount {
public:
    EventCount();
    ~EventCount();
    EventCount(const EventCount&) = delete;
    EventCount& operator=(const EventCount&) = delete;

    int Total() const;
    int Of(QAccessible::Event type) const;
    // The most frequent types, "NameChanged 120, ObjectShow 80".
    QString Most() const;
    void Restart();

private:
    QHash<int, int> m_counts;
};

}  // namespace Access
}  // namespace kbqttest
