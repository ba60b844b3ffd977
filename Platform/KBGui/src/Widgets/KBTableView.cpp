/*
 * Shows a tree view as a flat table, with a header that can draw a check box and text in the
 * sections the model flags. The view also watches what a reader is told: a change of current row
 * takes a different path without the keyboard focus, and a changed tick in the current row is
 * announced cell by cell. The focus ring is painted over the finished rows.
 */
#include "KBGui/KBTableView.h"

#include <QAccessible>
#include <QHeaderView>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>

#include "KBGui/KBFocusRing.h"

namespace KBGUI {

namespace {

// Paints the sections that carry the view's header flag.
class KBTableHeaderView : public QHeaderView {
public:
    explicit KBTableHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        // The model is tested first because Flagged() reads through it. Unflagged sections keep
        // Qt's own painting.
        if (model() == nullptr || !Flagged(logicalIndex)) {
            QHeaderView::paintSection(painter, rect, logicalIndex);
            return;
        }
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.rect = rect;
        option.section = logicalIndex;
        style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);

        const QString text = Data(logicalIndex, Qt::DisplayRole).toString();
        const QVariant check = Data(logicalIndex, Qt::CheckStateRole);
        QRect textRect = rect.adjusted(4, 0, -4, 0);
        if (check.isValid()) {
            QStyleOptionButton box;
            const QSize indicator(style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this),
                                  style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this));
            // A box without text is centred, otherwise it stands at the left with the text after
            // it. With a 16 by 16 indicator in a section 30 wide and 20 high at (0, 0), the centre
            // is (14, 9), so a lone box starts at (6, 1). Beside a text it starts at x = 4 and
            // ends at 19, and the text begins at 23.
            const int left = text.isEmpty() ? rect.center().x() - indicator.width() / 2 : textRect.left();
            box.rect = QRect(QPoint(left, rect.center().y() - indicator.height() / 2), indicator);
            box.state =
                QStyle::State_Enabled | (check.toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
            style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, this);
            textRect.setLeft(box.rect.right() + 4);
        }
        const QVariant alignment = Data(logicalIndex, Qt::TextAlignmentRole);
        painter->setPen(palette().color(QPalette::ButtonText));
        painter->drawText(textRect, alignment.isValid() ? alignment.toInt() : int(Qt::AlignCenter), text);
    }

private:
    QVariant Data(int section, int role) const { return model()->headerData(section, orientation(), role); }
    bool Flagged(int section) const { return Data(section, KBTableView::HeaderPaintRole).toBool(); }
};

}  // namespace

KBTableView::KBTableView(QWidget* parent) : QTreeView(parent) {
    setHeader(new KBTableHeaderView(this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
}

KBTableView::~KBTableView() = default;

void KBTableView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // QTreeView's own handler tells a reader that the new current row has the focus. While the
    // keyboard is elsewhere that would be untrue, so the handler is bypassed for the one of
    // QAbstractItemView.
    if (hasFocus()) {
        QTreeView::currentChanged(current, previous);
        return;
    }
    // What Qt's tree view does besides: the rows left and chosen painted anew.
    viewport()->update();
    QAbstractItemView::currentChanged(current, previous);
}

void KBTableView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                              const QVector<int>& roles) {
    QTreeView::dataChanged(topLeft, bottomRight, roles);
    const QModelIndex current = currentIndex();
    // An empty role list means that anything may have changed, so it counts as a tick change too.
    if (!roles.isEmpty() && !roles.contains(Qt::CheckStateRole)) return;
    // Only the row the keyboard is on is announced: a change of rows 2 to 5 is told with row 3
    // current, but not with row 6.
    if (!hasFocus() || !current.isValid() || current.parent() != topLeft.parent() ||
        current.row() < topLeft.row() || current.row() > bottomRight.row() || !QAccessible::isActive())
        return;
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(this);
    QAccessibleTableInterface* table = view != nullptr ? view->tableInterface() : nullptr;
    if (table == nullptr) return;
    for (int column = topLeft.column(); column <= bottomRight.column(); ++column) {
        if (!(current.siblingAtColumn(column).flags() & Qt::ItemIsUserCheckable)) continue;
        QAccessibleInterface* cell = table->cellAt(current.row(), column);
        if (cell == nullptr) continue;
        QAccessible::State changed;
        // Marks which state changed, not its new value; a reader asks the cell for that.
        changed.checked = true;
        QAccessibleStateChangeEvent told(cell, changed);
        QAccessible::updateAccessibility(&told);
    }
}

void KBTableView::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    if (!ShowsKeyboardFocus(this)) return;
    // A scroll area's paint event belongs to its viewport, so the painter opens there, after the
    // rows are drawn, or they would cover the ring.
    QPainter painter(viewport());
    PaintFocusRing(painter, viewport()->rect(), palette().color(QPalette::Text), 0);
}

}  // namespace KBGUI
