/*
 * Presses, moves and releases the left button through the widget's native window handle; the
 * corner drag only picks the start point and hands over.
 */
#include "kbqttest/Drag.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <QWindow>

namespace kbqttest {

void DragOnWindow(QWidget& window, QPoint point, QPoint delta, int steps) {
    QWindow* handle = window.windowHandle();
    if (handle == nullptr) {
        ADD_FAILURE() << "no window to drag on";
        return;
    }
    // Kept in screen coordinates, because the window may move under the pointer; each later point
    // is mapped back afresh.
    const QPoint pressed = window.mapToGlobal(point);
    QTest::mousePress(handle, Qt::LeftButton, {}, point);
    for (int step = 1; step <= qMax(steps, 1); ++step)
        QTest::mouseMove(handle, handle->mapFromGlobal(pressed + delta * step / qMax(steps, 1)));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromGlobal(pressed + delta));
}

void DragCorner(QWidget& window, QPoint delta, int steps) {
    DragOnWindow(window, QPoint(window.width() - 2, window.height() - 2), delta, steps);
}

}  // namespace kbqttest
