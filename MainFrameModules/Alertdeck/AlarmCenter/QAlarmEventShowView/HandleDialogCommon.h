// What the two handling dialogs share: the one rule set of the handler and
// remark edits, the stored remark, focusing an edit and placing the dialog.
#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <initializer_list>

class QKeyEvent;
class QLineEdit;
class QObject;
class QWidget;

namespace Alertdeck {

// The handler: at most 59 characters, only ASCII letters and digits,
// ". _ ! @ ( ) [ ] { } ; ' , = + & ^ % ~ ` -", space and U+0370 to U+9FA5.
void SetHandlerEditRules(QLineEdit* edit);
// The remark: at most 256 characters, none of \ / : * ? " < > |.
void SetRemarkEditRules(QLineEdit* edit);
// The handler's UTF-8 form may not exceed 59 bytes: while it does, the last
// character is removed; the shortened text is set back.
void CutHandlerToBytes(QLineEdit* edit, const QString& text);
// The stored remark: the text, a space, the label, ":" and the time.
QString HandlingRemark(const QString& remark, const QString& timeLabel, const QDateTime& time);
// Makes the edit writable, selects its text and focuses it.
void SetEditFocus(QLineEdit* edit);
// Puts a line edit's cursor back where it is (the sender of a text change).
void KeepEditCursor(QObject* sender);
// Return or Enter in one of the edits whose returnPressed confirms the
// dialog: the edit has confirmed it already, so the dialog must not press its
// default button for the same key (a refused confirmation would ask twice).
bool ConfirmedByEdit(const QKeyEvent* event, std::initializer_list<const QLineEdit*> edits);
// Centres the dialog on the desktop between inclusive corners width and
// height apart.
void CentreOnDesktop(QWidget* dialog, int width, int height);
// Tells what a handling came to (a notification or an announcement, made by
// tell) once the keyboard is back in the page's window. A handling dialog
// gives the keyboard back a moment after it closes, and a screen reader
// stops speaking as the dialog's window loses the keyboard and speaks where
// the keyboard lands: words told before then may be cut off.
// With the page's window active, or not shown, tell runs at once; else as
// the window is next activated, 2 s at most from now.
void TellOnceBack(QWidget* page, const std::function<void()>& tell);
// A text notification (the status line's), told once back.
void NotifyOnceBack(QWidget* page, const QString& text);

}  // namespace Alertdeck
