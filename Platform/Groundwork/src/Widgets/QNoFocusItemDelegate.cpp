/*
 * Paints item cells without the style's own focus mark and leaves that mark to the keyboard
 * painter.
 */
#include "Groundwork/QNoFocusItemDelegate.h"

#include "KBGui/KBFocusRing.h"

namespace Groundwork {

void QNoFocusItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QStyleOptionViewItem plain(option);
    plain.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, plain, index);
    // Takes the untouched option, which still carries the focus state.
    KBGUI::PaintKeyboardCell(*painter, option);
}

}  // namespace Groundwork
