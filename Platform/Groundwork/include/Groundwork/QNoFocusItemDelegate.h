#pragma once
// An item delegate that draws no focus frame.

#include <QStyledItemDelegate>

#include "Groundwork_export.h"

namespace Groundwork {

class GROUNDWORK_EXPORT QNoFocusItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit QNoFocusItemDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem plain(option);
        plain.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, plain, index);
    }
};

}  // namespace Groundwork
