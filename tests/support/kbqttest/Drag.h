// A drag with the left button as a person makes it on a window: pressed at a
// point, moved by a distance and let go there.
#pragma once

#include <QPoint>

class QWidget;

namespace kbqttest {

// Presses at point of the window (its own coordinates), moves by delta (in
// steps equal moves, one jump by default) and lets go where the pointer then
// is on the screen: a window that followed the pointer (moved or resized from
// its left or top) has it where it was pressed.
void DragOnWindow(QWidget& window, QPoint point, QPoint delta, int steps = 1);

// The same from the bottom-right corner, inside the window's edge.
void DragCorner(QWidget& window, QPoint delta, int steps = 1);

}  // namespace kbqttest
