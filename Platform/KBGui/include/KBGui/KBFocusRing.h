// The keyboard focus on a control that paints itself (a switch, a chart, a
// button drawn from pictures): the style draws nothing for it, so the
// control rings itself, two pixels wide along the inside of its box, in a
// colour that stands out from its ground. Controls that the style draws
// keep the style's focus frame, or the focus rule of the sheet that
// restyles them.
#pragma once

#include <QtGlobal>

#include "KBGui_export.h"

class QColor;
class QPainter;
class QRectF;
class QStyleOptionViewItem;
class QWidget;

namespace KBGUI {

// The widget holds the focus and its window moved it there by keyboard
// (Tab, Shift+Tab, a shortcut), as Qt's styles decide when to show it.
KBGUI_EXPORT bool ShowsKeyboardFocus(const QWidget* widget);

// The ring inside box, its corners rounded by radius.
KBGUI_EXPORT void PaintFocusRing(QPainter& painter, const QRectF& box, const QColor& colour, qreal radius);

// The current cell of an item view while the view shows keyboard focus, for
// a delegate that keeps the style's focus frame off its cells (the mouse's
// current cell shows none): its ring, in the cell's text colour. Nothing for
// any other cell.
KBGUI_EXPORT void PaintKeyboardCell(QPainter& painter, const QStyleOptionViewItem& option);

// Puts widget right after before in their window's focus chain, the order
// Tab follows, whatever either's focus policy (QWidget::setTabOrder leaves
// a widget that takes no focus where it is): a control made after the page
// around it is met where it is shown, not after the page's last control.
KBGUI_EXPORT void PlaceInFocusChain(QWidget* before, QWidget* widget);

}  // namespace KBGUI
