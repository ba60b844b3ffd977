/*
 * Holds the layout items in a list and flows them into rows in list order. One routine, DoLayout,
 * serves both questions Qt asks: heightForWidth runs it as a measurement that moves nothing,
 * setGeometry runs it to place the items, so the two agree on where rows break. The layout owns
 * its items but not the widgets behind them.
 */
#include "DeviceConfig/HomePage/UserDefinedLayout.h"

#include <QWidget>

#include <algorithm>

namespace DCM {

UserDefinedLayout::UserDefinedLayout(QWidget* parent, int hSpacing, int vSpacing)
    : QLayout(parent), m_nHSpacing(hSpacing), m_nVSpacing(vSpacing) {}

UserDefinedLayout::UserDefinedLayout(int hSpacing, int vSpacing)
    : m_nHSpacing(hSpacing), m_nVSpacing(vSpacing) {}

// takeAt returns null once the list is empty, which ends the loop; takeAt does not delete, so the
// item is deleted here.
UserDefinedLayout::~UserDefinedLayout() {
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void UserDefinedLayout::addItem(QLayoutItem* item) { m_itemList.append(item); }

Qt::Orientations UserDefinedLayout::expandingDirections() const { return Qt::Orientations(); }

// Built from the largest item rather than from a whole row, so the layout may shrink to a single
// column.
QSize UserDefinedLayout::minimumSize() const {
    QSize size(-1, -1);
    for (QLayoutItem* item : m_itemList) {
        size = size.expandedTo(item->minimumSize());
    }
    int left = 0, top = 0, right = 0, bottom = 0;
    getContentsMargins(&left, &top, &right, &bottom);
    const int margin = left == top && top == right && right == bottom ? left : -1;
    return size + QSize(2 * margin, 2 * margin);
}

void UserDefinedLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    DoLayout(rect, false);
}

QLayoutItem* UserDefinedLayout::itemAt(int index) const { return m_itemList.value(index, nullptr); }

QLayoutItem* UserDefinedLayout::takeAt(int index) {
    if (index < 0 || index >= m_itemList.size()) {
        return nullptr;
    }
    return m_itemList.takeAt(index);
}

int UserDefinedLayout::count() const { return m_itemList.size(); }

bool UserDefinedLayout::hasHeightForWidth() const { return true; }

int UserDefinedLayout::heightForWidth(int width) const { return DoLayout(QRect(0, 0, width, 0), true); }

QSize UserDefinedLayout::sizeHint() const { return minimumSize(); }

void UserDefinedLayout::SetHorizontalSpacing(int spacing, bool relayout) {
    m_nHSpacing = spacing;
    if (relayout) {
        DoLayout(geometry(), false);
    }
}

void UserDefinedLayout::SetHorizontalSpacingEnable(bool enable) { m_bHSpacingStretch = enable; }

void UserDefinedLayout::RemoveAllItems() {
    // Walks a copy, because removeItem takes the item out of m_itemList through takeAt while the
    // loop runs.
    const QList<QLayoutItem*> items = m_itemList;
    for (QLayoutItem* item : items) {
        removeItem(item);
        delete item;
    }
}

int UserDefinedLayout::DoLayout(const QRect& rect, bool measureOnly) const {
    int left = 0, top = 0, right = 0, bottom = 0;
    getContentsMargins(&left, &top, &right, &bottom);
    int spacing = m_nHSpacing;
    if (m_bHSpacingStretch && !m_itemList.isEmpty()) {
        const int width = rect.width() - left - right;
        // Every item is taken to be as wide as the first; a first item
        // without a widget (a spacer, a layout) is as wide as its size hint.
        QLayoutItem* first = m_itemList.first();
        // For example, with a width of 400, four items of 120 and a spacing of 10, 410 / 130 gives
        // 3 columns and 20 spare pixels; shared by 2 gaps, they raise the spacing to 20, and 3 *
        // 120 + 2 * 20 fills the 400. The zero check keeps the division defined.
        const int itemWidth =
            first->widget() != nullptr ? first->widget()->width() : first->sizeHint().width();
        const int columns = itemWidth + spacing == 0 ? 0 : (width + spacing) / (itemWidth + spacing);
        const int n = m_itemList.size();
        const int spare = width - (columns * itemWidth + (columns - 1) * spacing);
        // Stretches only when the items need more than one row, and at least two columns are
        // needed for a gap to exist. The division drops a remainder, which stays at the right
        // edge.
        if (columns >= 2 && n * itemWidth + (n - 1) * spacing > width && spare > 0) {
            spacing += spare / (columns - 1);
        }
    }
    int x = rect.x() + left;
    int y = rect.y() + top;
    int lineHeight = 0;
    const int usableRight = rect.right() - right;
    const QList<QLayoutItem*> items = m_itemList;
    for (QLayoutItem* item : items) {
        const QSize size = item->sizeHint();
        // QRect::right() is the last pixel inside, hence the - 1. A lineHeight above 0 means the
        // row already holds something, so an item wider than the whole row is placed rather than
        // preceded by an empty row.
        if (x + size.width() - 1 > usableRight && lineHeight > 0) {
            x = rect.x() + left;
            y = y + lineHeight + m_nVSpacing;
            lineHeight = 0;
        }
        if (!measureOnly) {
            item->setGeometry(QRect(QPoint(x, y), size));
        }
        x = x + size.width() + spacing;
        lineHeight = std::max(lineHeight, size.height());
    }
    // Relative to the top of rect, so measuring at y 0 and placing elsewhere give the same height;
    // without items it is the two margins.
    return y + lineHeight - rect.y() + bottom;
}

}  // namespace DCM
