// What the scheme editor's pages share to be worked by keyboard alone.
#pragma once

#include <initializer_list>

class QAccessibleEvent;
class QButtonGroup;
class QEvent;
class QPoint;
class QRect;
class QWidget;

namespace Alertwright {

// Puts the widgets, in turn, right after first in the Tab order (each
// with its focus proxy's part, as QWidget::setTabOrder moves it), whatever
// focus they take. Qt puts a widget made after its page's form at the end
// of its window's order, behind everything made before it; and
// QWidget::setTabOrder passes over a widget that takes no focus, though one
// that takes it later (an item that becomes a list's place) must already
// stand where its page shows it. Null ones are passed over.
void PlaceInTabOrder(QWidget* first, std::initializer_list<QWidget*> widgets);

// The exclusive set is one Tab stop, at its checked button, whatever
// checked it; the arrows reach the others, as among radio buttons. (Qt
// moves the stop to a button of the set as it takes the focus only: a
// button the page checks itself would otherwise be passed over.)
void KeepTabStopOnChecked(QButtonGroup* group);

// Whether the event asks for a context menu from the keyboard: the menu
// key (which the window system hands over as a context-menu event of the
// keyboard) or Shift+F10.
bool IsMenuKey(const QEvent* event);

// Where a menu asked for from the keyboard opens: below the rectangle (in
// the widget's coordinates), the mouse being elsewhere.
QPoint MenuPlace(const QWidget* widget, const QRect& rect);

// Hands a screen reader the event, and a test's spy (Testing.h).
void TellReader(QAccessibleEvent* event);

}  // namespace Alertwright
