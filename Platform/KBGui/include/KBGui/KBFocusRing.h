// The keyboard focus on a control that paints itself (a switch, a chart, a
// button drawn from pictures): the style draws nothing for it, so the
// control rings itself, two pixels wide along the inside of its box, in a
// colour that stands out from its ground. Controls that the style draws
// keep the style's focus frame, or the focus rule of the sheet that
// restyles them.
//
// Either shows only once the window has had a keyboard focus change, as
// Qt's styles decide (ShowsKeyboardFocus): a person who has used only the
// mouse sees no focus sign. A style sheet's ":focus" alone matches a click's
// focus too, so every focus rule of the skins names the property below as
// well: "QPushButton[keyboardFocus="true"]:focus", never "QPushButton:focus".
#pragma once

#include <QList>
#include <QtGlobal>

#include "KBGui_export.h"

class QApplication;
class QColor;
class QPainter;
class QRectF;
class QStyleOptionViewItem;
class QWidget;

namespace KBGUI {

// The widget holds the focus and its window moved it there by keyboard
// (Tab, Shift+Tab, a shortcut), as Qt's styles decide when to show it.
KBGUI_EXPORT bool ShowsKeyboardFocus(const QWidget* widget);

// The dynamic property of the widget that shows keyboard focus (and of the
// controls whose focus proxy it is), true while ShowsKeyboardFocus holds,
// absent otherwise; the style sheets' focus rules read it.
inline constexpr char kKeyboardFocusProperty[] = "keyboardFocus";

// Keeps kKeyboardFocusProperty up to date for the whole process through an
// event filter of the application that follows every focus change, and has
// the style sheets read it again where it changes. A dialog shown while a key
// is handled (up to the event loop's next wait) counts as moved to by
// keyboard, so that a panel opened by a key shows its focus at once. A process-wide setting:
// made once where the process starts, on its one application (the client's
// launcher, the widget test programs' main); a second call does nothing.
KBGUI_EXPORT void MarkKeyboardFocus(QApplication* application);

// The ring inside box, its corners rounded by radius.
KBGUI_EXPORT void PaintFocusRing(QPainter& painter, const QRectF& box, const QColor& colour, qreal radius);

// The current cell of an item view while the view shows keyboard focus, for
// a delegate that keeps the style's focus frame off its cells (the mouse's
// current cell shows none): its ring, in the cell's text colour. Nothing for
// any other cell.
KBGUI_EXPORT void PaintKeyboardCell(QPainter& painter, const QStyleOptionViewItem& option);

// Puts the widgets, in turn, right after first in the Tab order (each
// with its focus proxy's part, as QWidget::setTabOrder moves it), whatever
// focus they take. Qt puts a widget made after its page's form at the end
// of its window's order, behind everything made before it; and
// QWidget::setTabOrder passes over a widget that takes no focus, though one
// that takes it later (an item that becomes a list's place) must already
// stand where its page shows it. Null ones are passed over.
KBGUI_EXPORT void PlaceInTabOrder(QWidget* first, const QList<QWidget*>& widgets);

// Puts the widgets, in turn, at the end of window's Tab order (the window
// follows the last of them in its chain, so that Tab from the window starts
// with what came after them). QWidget::setTabOrder cannot put a widget after
// the last of a window's chain: to it, the first of the chain follows the
// last already.
KBGUI_EXPORT void PlaceInTabOrderEnd(QWidget* window, const QList<QWidget*>& widgets);

// Whether Tab stops at widget in window: an enabled control shown in window
// that takes the focus by Tab (not through a focus proxy).
KBGUI_EXPORT bool IsTabStop(const QWidget* window, const QWidget* widget);

// Puts the keyboard on the first control of form (an enabled one shown in
// window that Tab stops at), in window's Tab order, as a person reads it;
// false where form has none.
KBGUI_EXPORT bool FocusFirstControl(QWidget* window, QWidget* form);

}  // namespace KBGUI
