// What a person who works by keyboard or with a screen reader meets on a
// page or dialog, read in process through Qt's own accessibility interfaces
// (QAccessible::queryAccessibleInterface; no bus), as plain Qt widgets give
// it:
//
// - every control a person can act on is read with a name: its own
//   accessible name, its text, or a label beside it whose buddy it is (a
//   combo box's Name is its value on Linux, so there only the accessible
//   name or the label counts);
// - it is read as what the screen shows: a control that takes the focus is
//   read as a control (not as an unnamed container), a control read as
//   disabled looks disabled, and a button read by its text paints that text;
// - Tab reaches every control that takes the focus, and each shows that it
//   has it (the window's pixels around it differ focused and not), and a
//   control that takes no focus at all is one a form is known to set so;
// - in a dialog, Enter with the cursor in its first field presses the button
//   a person expects (Save or OK where there is one, never an action on a
//   device), and Escape closes it.
//
// Each page or dialog checked is a row of a table: controls shown, without
// a name, reached by Tab of those that take the focus, focus sign yes/no,
// Enter and Escape.
#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>

class QMenuBar;
class QWidget;

namespace Accessibility {

// What is wrong with a control, as a problem line names it.
enum class Kind {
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
QString KindText(Kind kind);

struct Problem {
    QString page;
    // The control's object name, else its class under the nearest named
    // ancestor ("wgtTop/QLineEdit:1").
    QString control;
    Kind kind;
    QString detail;

    QString Line() const;
};

struct Row {
    QString page;
    int shown = 0;
    int unnamed = 0;
    int reached = 0;
    int focusable = 0;
    int signYes = 0;
    int signNo = 0;
    // "-" on a page that is no dialog.
    QString enter = QStringLiteral("-");
    QString escape = QStringLiteral("-");
};

class Sweep {
public:
    // knownNoFocus: the object names of the controls a form sets to take no
    // focus on purpose; they are not reported as out of the keyboard's reach.
    // A name ending in '*' stands for every name it begins.
    explicit Sweep(const QSet<QString>& knownNoFocus);

    // The controls shown under root, and a Tab round of root's window.
    void CheckPage(const QString& page, QWidget* root);
    // A dialog (or panel) shown: its page, then Enter and Escape.
    // expectedDefault is the object name of the button Enter presses; empty
    // when Enter is to press none. Escape is pressed last: the dialog is
    // closed after (unless Escape keeps it open, which is reported).
    void CheckDialog(const QString& page, QWidget* dialog, const QString& expectedDefault);
    // A menu bar: each menu and each of its entries is read with a name, and
    // each menu opens from the keyboard (Alt and its underlined letter).
    void CheckMenuBar(const QString& page, QMenuBar* bar);

    const QList<Problem>& Problems() const { return m_problems; }
    const QList<Row>& Rows() const { return m_rows; }
    // The rows as a table, one line each, under a heading.
    QString Table() const;
    int Checked() const { return m_checked; }

    // The name of a control in a problem line (see Problem::control).
    static QString ControlName(const QWidget* widget);

private:
    void CheckControl(QWidget* widget, Row& row);
    bool KnownNoFocus(const QWidget* control) const;
    void WalkTab(QWidget* root, const QList<QWidget*>& controls, Row& row);
    void Report(const QString& page, const QWidget* widget, Kind kind, const QString& detail);
    // The window's pixels over the widget and a few around it.
    static QImage Around(QWidget* widget);

    QSet<QString> m_knownNoFocus;
    QList<Problem> m_problems;
    QSet<QString> m_reported;
    QList<Row> m_rows;
    int m_checked = 0;
};

}  // namespace Accessibility
