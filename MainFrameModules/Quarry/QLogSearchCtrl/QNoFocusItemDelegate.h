// The item delegate of the log tables: cells never draw a focus frame.
#pragma once

#include <QStyledItemDelegate>

class QNoFocusItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit QNoFocusItemDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
