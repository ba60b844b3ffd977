#pragma once
// An item delegate that draws no focus frame of the style's: the cell the
// keyboard is on shows its ring only while the view has the keyboard's focus.

#include <QStyledItemDelegate>

#include "Groundwork_export.h"

namespace Groundwork {

class GROUNDWORK_EXPORT QNoFocusItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit QNoFocusItemDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

}  // namespace Groundwork
