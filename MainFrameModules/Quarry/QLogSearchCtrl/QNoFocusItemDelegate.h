// The item delegate of the log tables: cells draw no focus frame of the
// style's; the cell the keyboard is on shows its ring while the table has
// the keyboard's focus.
#pragma once

#include <QStyledItemDelegate>

class QNoFocusItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit QNoFocusItemDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
