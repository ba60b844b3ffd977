#include "QLogSearchCtrl/LogTableColumns.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>

#include <algorithm>

#include "Groundwork/QCommon.h"

namespace LogTableColumns {

namespace {

// What a column's title needs: the title beside the header's margins, the
// sort mark where it shows, and no less than the header lets a column be.
int TitleNeeds(QTableView* table, int column) {
    QHeaderView* header = table->horizontalHeader();
    QStyle* style = header->style();
    int needed = QCommon::TextWidth(header->fontMetrics(),
                                    table->model()->headerData(column, Qt::Horizontal).toString()) +
                 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    if (header->isSortIndicatorShown() && header->sortIndicatorSection() == column)
        needed += style->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header);
    return std::max(needed, header->minimumSectionSize());
}

// What a column needs to show its title and cells whole: its cells' texts
// beside the view's margins and the grid's line (and the pixel without which
// Qt elides them), the widgets some of them hold.
int Needs(QTableView* table, int column) {
    QAbstractItemModel* model = table->model();
    const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
    const int grid = table->showGrid() ? 1 : 0;
    const int slack = 1;
    int needed = TitleNeeds(table, column);
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, column);
        if (QWidget* widget = table->indexWidget(index)) {
            needed = std::max(needed, widget->minimumSizeHint().width());
            continue;
        }
        needed = std::max(needed, QCommon::TextWidth(table->fontMetrics(), index.data().toString()) +
                                      2 * margin + grid + slack);
    }
    return needed;
}

}  // namespace

void Fit(QTableView* table, const QList<QList<int>>& flexible) {
    QAbstractItemModel* model = table->model();
    if (model == nullptr) return;
    const int columns = model->columnCount();
    QList<int> widths;
    int total = 0;
    for (int column = 0; column < columns; ++column) {
        widths << (table->isColumnHidden(column) ? 0 : Needs(table, column));
        total += widths.last();
    }
    int over = total - table->viewport()->width();
    for (const QList<int>& group : flexible) {
        QList<int> given;
        for (int column : group)
            if (column < columns && !table->isColumnHidden(column)) given << column;
        while (over > 0) {
            int widest = -1;
            for (int column : given) {
                if (widths[column] > TitleNeeds(table, column) &&
                    (widest < 0 || widths[column] > widths[widest]))
                    widest = column;
            }
            if (widest < 0) break;
            int next = TitleNeeds(table, widest);
            for (int column : given)
                if (column != widest) next = std::max(next, std::min(widths[column], widths[widest]));
            const int give = std::min(over, std::max(1, widths[widest] - next));
            widths[widest] -= give;
            over -= give;
        }
    }
    for (int column = 0; column < columns; ++column)
        if (!table->isColumnHidden(column)) table->setColumnWidth(column, widths[column]);
}

}  // namespace LogTableColumns
