#include "QLogSearchCtrl/LogTableColumns.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QRegularExpression>
#include <QStyle>
#include <QTableView>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "Groundwork/QCommon.h"

namespace LogTableColumns {

namespace {

// A line width no text reaches.
constexpr qreal kUnbounded = 1e6;

// What a column's title needs: the title beside what its section keeps
// around it (the sheet's padding and border, the sort mark where it shows),
// and no less than the header lets a column be.
int TitleNeeds(QTableView* table, int column) {
    QHeaderView* header = table->horizontalHeader();
    header->ensurePolished();  // measured in the sheet's font and box
    const int needed = QCommon::TextWidth(header->fontMetrics(),
                                          table->model()->headerData(column, Qt::Horizontal).toString()) +
                       QCommon::HeaderTitleMargins(header, column);
    return std::max(needed, header->minimumSectionSize());
}

// How wide the text is laid out on one line, as a wrapping view lays out
// its texts' lines (font metrics' rounded advances can fall short of it).
int LaidWidth(const QFont& font, const QString& text) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal width = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(kUnbounded);
        width = std::max(width, line.naturalTextWidth());
    }
    layout.endLayout();
    return int(std::ceil(width));
}

// The widest of a text's words, laid out.
int WordWidth(const QFont& font, const QString& text) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    int widest = 0;
    for (const QString& word : text.split(blanks, Qt::SkipEmptyParts))
        widest = std::max(widest, LaidWidth(font, word));
    return widest;
}

// What a column needs to show its title and cells whole, on one line each or,
// with words, on lines that break only between words: its cells' texts
// beside the view's margins and the grid's line (and a pixel to spare), the
// widgets some of them hold.
int Needs(QTableView* table, int column, bool words) {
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
        const QString text = index.data().toString();
        const int width = words ? WordWidth(table->font(), text) : LaidWidth(table->font(), text);
        needed = std::max(needed, width + 2 * margin + grid + slack);
    }
    return needed;
}

// The flexible columns give way, group by group and the widest first within
// a group, until the table holds them or none is wider than its floor.
void GiveWay(QTableView* table, const QList<QList<int>>& flexible, const QList<int>& floors,
             QList<int>& widths, int& over) {
    for (const QList<int>& group : flexible) {
        QList<int> given;
        for (int column : group)
            if (column < widths.size() && !table->isColumnHidden(column)) given << column;
        while (over > 0) {
            int widest = -1;
            for (int column : given) {
                if (widths[column] > floors[column] && (widest < 0 || widths[column] > widths[widest]))
                    widest = column;
            }
            if (widest < 0) break;
            int next = floors[widest];
            for (int column : given)
                if (column != widest) next = std::max(next, std::min(widths[column], widths[widest]));
            const int give = std::min(over, std::max(1, widths[widest] - next));
            widths[widest] -= give;
            over -= give;
        }
    }
}

}  // namespace

void Fit(QTableView* table, const QList<QList<int>>& flexible) {
    QAbstractItemModel* model = table->model();
    if (model == nullptr) return;
    const int columns = model->columnCount();
    QList<int> widths;
    QList<int> words;
    QList<int> titles;
    int total = 0;
    for (int column = 0; column < columns; ++column) {
        const bool hidden = table->isColumnHidden(column);
        widths << (hidden ? 0 : Needs(table, column, false));
        words << (hidden ? 0 : Needs(table, column, true));
        titles << (hidden ? 0 : TitleNeeds(table, column));
        total += widths.last();
    }
    int over = total - table->viewport()->width();
    GiveWay(table, flexible, words, widths, over);
    GiveWay(table, flexible, titles, widths, over);
    for (int column = 0; column < columns; ++column)
        if (!table->isColumnHidden(column)) table->setColumnWidth(column, widths[column]);
    const int usual = table->verticalHeader()->defaultSectionSize();
    QAbstractItemView* view = table;
    for (int row = 0; row < model->rowCount(); ++row)
        table->setRowHeight(row, std::max(usual, view->sizeHintForRow(row)));
}

}  // namespace LogTableColumns
