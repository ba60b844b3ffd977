/*
 * Draws a titled list of horizontal data bars, one row per item, and scrolls it by whole rows with
 * the mouse wheel. AddItems sets the list and its order, SetItemData then refreshes single rows in
 * place, and the setters only store state and ask for a repaint. The wheel handler and the painter
 * share m_nFirstRow, the index of the top row drawn.
 */
#include "Groundwork/GraphDataBar.h"

#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace Groundwork {

namespace {

constexpr int kMargin = 5;
constexpr int kTitleHeight = 20;
constexpr int kRowHeight = 14;
constexpr int kGap = 6;

}  // namespace

GraphDataBar::GraphDataBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("GraphDataBar"));
}

GraphDataBar::~GraphDataBar() = default;

void GraphDataBar::SetTitle(const QString& title) {
    m_strTitle = title;
    update();
}

void GraphDataBar::SetLayoutSpace(int space) {
    m_nSpace = qMax(0, space);
    update();
}

void GraphDataBar::AddItems(const QList<SingleBarParam>& bars, int /*layoutType*/) {
    m_bars = bars;
    // A stable sort keeps items with equal order values in the sequence the caller passed them.
    std::stable_sort(m_bars.begin(), m_bars.end(),
                     [](const SingleBarParam& a, const SingleBarParam& b) { return a.order < b.order; });
    m_nFirstRow = 0;
    ++m_nLayouts;
    update();
}

void GraphDataBar::SetItemData(const SingleBarParam& bar) {
    for (SingleBarParam& mine : m_bars) {
        // Rows are matched by index, not by position. The first match is replaced where it stands,
        // without a new sort, and an index not in the list changes nothing.
        if (mine.index != bar.index) continue;
        mine = bar;
        update();
        return;
    }
}

int GraphDataBar::RowsShown() const {
    const int space = height() - 2 * kMargin - kTitleHeight;
    // The last row needs no space after it, so one space is added before dividing. At height 160
    // and space 6, (130 + 6) / 20 gives 6 rows.
    return qMax(1, (space + m_nSpace) / (kRowHeight + m_nSpace));
}

void GraphDataBar::wheelEvent(QWheelEvent* event) {
    // Stops the scroll where the last page is still full: 10 items with 6 shown give a last first
    // row of 4.
    const int last = qMax(0, m_bars.size() - RowsShown());
    const int step = event->angleDelta().y() > 0 ? -1 : 1;
    const int first = qBound(0, m_nFirstRow + step, last);
    if (first != m_nFirstRow) {
        m_nFirstRow = first;
        update();
    }
    event->accept();
}

void GraphDataBar::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QColor text = palette().color(QPalette::WindowText);
    const bool light = palette().color(QPalette::Window).lightness() > 128;
    const QColor track = light ? QColor(0xd8, 0xdd, 0xe3) : QColor(0x3a, 0x3f, 0x45);
    const QColor fill(66, 133, 244);
    const QRect area = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    painter.setPen(text);
    painter.drawText(QRect(area.left(), area.top(), area.width(), kTitleHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, m_strTitle);

    int y = area.top() + kTitleHeight;
    for (int i = m_nFirstRow; i < m_bars.size() && y + kRowHeight <= area.bottom() + 1; ++i) {
        const SingleBarParam& bar = m_bars.at(i);
        const QRect label(area.left(), y, bar.labelWidth, kRowHeight);
        painter.setPen(text);
        painter.drawText(label, Qt::AlignRight | Qt::AlignVCenter,
                         fontMetrics().elidedText(bar.name, Qt::ElideRight, bar.labelWidth));
        const int barLeft = label.right() + 1 + kGap;
        const int textWidth = bar.flag == 1 ? bar.limit : 0;
        // The label, the gaps and the value text keep their room and the bar gives way. With the
        // area from 5 to 194, a label of 60 and a text of 40, a requested bar of 100 is cut to 78.
        const int barWidth = qBound(0, bar.barWidth, area.right() + 1 - barLeft - kGap - textWidth);
        const QRect barRect(barLeft, y + kRowHeight / 2 - 4, barWidth, 8);
        painter.fillRect(barRect, track);
        if (bar.total > 0) {
            // Multiplying before dividing keeps the integer fraction: 78 * 30 / 100 fills 23
            // pixels. A value above total fills just the whole track.
            const int filled = barWidth * qBound(0, bar.value, bar.total) / bar.total;
            painter.fillRect(QRect(barRect.topLeft(), QSize(filled, barRect.height())), fill);
        }
        if (bar.flag == 1)
            painter.drawText(QRect(barRect.right() + 1 + kGap, y, textWidth, kRowHeight),
                             Qt::AlignLeft | Qt::AlignVCenter,
                             fontMetrics().elidedText(bar.valueText, Qt::ElideRight, textWidth));
        y += kRowHeight + m_nSpace;
    }
}

}  // namespace Groundwork
