#pragma once
// The chosen device's external alarms. The editor makes the first input
// current as it lists them, while the tree is hidden or the keyboard is in
// the device tree; Qt's tree would tell a screen reader that its row (or,
// before the rows open, its header) took the focus, and the reader would
// leave the row the user is on. Only the tree holding the keyboard tells of
// its current row, as the focus is one object.

#include <QTreeWidget>

class QAlarmInTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
        if (hasFocus()) {
            QTreeWidget::currentChanged(current, previous);
            return;
        }
        // What Qt's tree does besides: the rows left and chosen painted anew.
        viewport()->update();
        QAbstractItemView::currentChanged(current, previous);
    }
};
