/*
 * Paints a cell through the standard delegate with the focus flag cleared, so the style draws no
 * focus frame.
 */
#include "QLogSearchCtrl/QNoFocusItemDelegate.h"

void QNoFocusItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QStyleOptionViewItem& plain = const_cast<QStyleOptionViewItem&>(option);
    plain.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, plain, index);
}
