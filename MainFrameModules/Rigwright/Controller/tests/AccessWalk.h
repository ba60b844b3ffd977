// A window as a keyboard and screen-reader user meets it, read in process
// through Qt's own accessibility interfaces (no bus): which controls it
// shows, which of them a reader names, which the keyboard reaches and
// whether the keyboard focus paints a sign on each.
#pragma once

#include <QString>
#include <QStringList>

class QAccessibleInterface;
class QWidget;

namespace UiFramework {
namespace Testing {

struct AccessReport {
    // Controls on show that a user can act on (enabled or not).
    int shown = 0;
    // "objectName (class)" of the enabled ones a reader finds no name for.
    QStringList unnamed;
    // Enabled controls on show that Tab reaches.
    int focusable = 0;
    // Those of them whose keyboard focus paints no sign (FocusSignShown).
    QStringList noFocusSign;
    // Controls inside a widget of the list handed to the walk: what that
    // widget makes of its insides is its own business, not the form's.
    QStringList inside;
};

// Walks the window's accessible tree; a widget whose class name is in
// opaque counts as one control and its insides are only listed. With
// checkFocus, each focusable control gets the focus from the keyboard in
// turn (the focus is left on the last one).
AccessReport Walk(QWidget* window, const QStringList& opaque, bool checkFocus);

// The name a reader speaks for the control; a combo box, whose name on Linux
// is its value, is named by a label beside it that has it as buddy (the
// Labelled relation a reader follows) or by an accessible name of its own.
bool Named(QAccessibleInterface* control);

// Whether the widget, given the focus from the keyboard, paints a sign that
// a person sees: at least as many pixels as a one-pixel outline round it
// change by a contrast of 3:1 (WCAG's least for the parts of a control).
bool FocusSignShown(QWidget* widget);

// "page | shown | without a name | focusable | focus sign" as a table row;
// a dialog's row goes on with what Enter and Escape did.
QString ReportRow(const QString& page, const AccessReport& report);
QString ReportRow(const QString& page, const AccessReport& report, const QString& enter,
                  const QString& escape);

// Presses Enter in the field, as a person does with the cursor in it, and
// says what it did: the object name of the push button of the field's
// window it clicked, "accepts" where it accepted the field's dialog without
// a button, else "no button".
QString EnterPresses(QWidget* field);

// Presses Escape where the focus is in the dialog (on the dialog when the
// focus is elsewhere); true when the dialog is hidden within a few seconds.
bool EscapeCloses(QWidget* dialog);

}  // namespace Testing
}  // namespace UiFramework
