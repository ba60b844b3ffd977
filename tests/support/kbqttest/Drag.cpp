#include "kbqttest/Drag.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <QWindow>

namespace kbqttest {

void DragOnWindow(QWidget& window, QPoint point, QPoint delta) {
    QWindow* handle = window.windowHandle();
    if (handle == nullptr) {
        ADD_FAILURE() << "no window to drag on";
        return;
    }
    const QPoint globalEnd = window.mapToGlobal(point) + delta;
    QTest::mousePress(handle, Qt::LeftButton, {}, point);
    QTest::mouseMove(handle, point + delta);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromGlobal(globalEnd));
}

void DragCorner(QWidget& window, QPoint delta) {
    DragOnWindow(window, QPoint(window.width() - 2, window.height() - 2), delta);
}

}  // namespace kbqttest
