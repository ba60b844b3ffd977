// A page or dialog of a plug-in as a person who works by keyboard or with a
// screen reader meets it, read in process through Qt's own accessibility
// interfaces (QAccessible::queryAccessibleInterface, no bus): the controls it
// shows, the name a reader speaks for each, whether the keyboard focus paints
// a sign on each control that takes it, and which button Enter presses.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace FormAccess {

// The controls on show under root (in its window) that a person can act on:
// buttons, fields, lists, tables, trees and any other widget Tab stops at.
// The parts a control is made of (a combo box's field, a scroll bar, a
// header) count as that control.
QList<QWidget*> Controls(QWidget* root);

// Whether a reader speaks a name for the control: its accessible name, a
// label beside it whose buddy it is, or its own text. A combo box's name on
// Linux is its value, so there only the first two count.
bool Named(QWidget* control);

// Whether the control, given the focus from the keyboard, paints a sign a
// person sees: at least as many pixels as a ring round it change, each by a
// contrast of 3:1 (WCAG's least for the parts of a control). The focus is
// left on the control.
bool FocusSign(QWidget* control);

// The label of a control in a report: its object name, else its class.
QString Label(const QWidget* control);

// What a page or dialog offers, as one row of the table the tests print.
struct Reading {
    QString page;
    // What Read looked at: the controls, and their focus signs.
    bool read = false;
    bool focusRead = false;
    int shown = 0;
    QStringList unnamed;
    int focusable = 0;
    QStringList noSign;
    QString enter = QStringLiteral("-");
    QString escape = QStringLiteral("-");
};

// Reads the controls under root; with focus, gives each enabled one that
// Tab stops at the keyboard focus in turn and looks for its sign.
Reading Read(const QString& page, QWidget* root, bool focus);

// "page | shown | without a name | focusable | focus sign yes/no | Enter |
// Escape", "-" where it was not looked at.
QString Row(const Reading& reading);
// Prints the row on the test's output, under the table's heading the first
// time.
void PrintRow(const Reading& reading);

// Presses Enter in the field, as a person does with the cursor in it, and
// says what it did: the push button of the field's window it clicked (its
// label, as Label gives it), "accepts" where it accepted the field's dialog
// without a button, else "no button".
QString EnterPresses(QWidget* field);

// Presses Escape where the focus is in the dialog; true when the dialog is
// hidden within a few seconds.
bool EscapeCloses(QWidget* dialog);

}  // namespace FormAccess
