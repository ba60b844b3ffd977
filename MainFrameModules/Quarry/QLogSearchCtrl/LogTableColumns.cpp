#include "QLogSearchCtrl/LogTableColumns.h"

#include <QAbstractItemModel>
#include <QHash>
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

// The widths of a page's texts in the table's font, each text laid out once:
// a page repeats its devices, types and states in row after row.
class Widths {
public:
    explicit Widths(const QFont& font) : m_font(font) {}

    int Line(const QString& text) {
        auto found = m_line.constFind(text);
        if (found == m_line.constEnd()) found = m_line.insert(text, LaidWidth(m_font, text));
        return found.value();
    }

    // The widest of the text's words.
    int Word(const QString& text) {
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        int widest = 0;
        for (const QString& word : text.split(blanks, Qt::SkipEmptyParts))
            widest = std::max(widest, Line(word));
        return widest;
    }

private:
    QFont m_font;
    QHash<QString, int> m_line;
};

// What a cell keeps beside its text: the view's margins, the grid's line
// and a pixel to spare.
int CellPadding(QTableView* table) {
    const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
    const int grid = table->showGrid() ? 1 : 0;
    const int slack = 1;
    return 2 * margin + grid + slack;
}

// What a column needs to show its title (title pixels) and cells whole, on
// one line each or, with words, on lines that break only between words: its
// cells' texts and padding, the widgets some of them hold.
int Needs(QTableView* table, int column, bool words, Widths& widths, int title) {
    QAbstractItemModel* model = table->model();
    const int padding = CellPadding(table);
    int needed = title;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, column);
        if (QWidget* widget = table->indexWidget(index)) {
            needed = std::max(needed, widget->minimumSizeHint().width());
            continue;
        }
        const QString text = index.data().toString();
        const int width = words ? widths.Word(text) : widths.Line(text);
        needed = std::max(needed, width + padding);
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
    Widths measured(table->font());
    QList<int> widths;
    QList<int> words;
    QList<int> titles;
    int total = 0;
    for (int column = 0; column < columns; ++column) {
        const bool hidden = table->isColumnHidden(column);
        titles << (hidden ? 0 : TitleNeeds(table, column));
        widths << (hidden ? 0 : Needs(table, column, false, measured, titles.last()));
        words << (hidden ? 0 : Needs(table, column, true, measured, titles.last()));
        total += widths.last();
    }
    const QList<int> whole = widths;
    int over = total - table->viewport()->width();
    GiveWay(table, flexible, words, widths, over);
    GiveWay(table, flexible, titles, widths, over);
    for (int column = 0; column < columns; ++column)
        if (!table->isColumnHidden(column)) table->setColumnWidth(column, widths[column]);
    const int usual = table->verticalHeader()->defaultSectionSize();
    // Only a row with a text of more lines, or one its column narrowed, can
    // need more than the usual height; asking the view is what costs.
    const int padding = CellPadding(table);
    const auto wraps = [&](int row, int column) {
        if (table->isColumnHidden(column)) return false;
        const QModelIndex index = model->index(row, column);
        if (table->indexWidget(index) != nullptr) return false;
        const QString text = index.data().toString();
        if (text.contains(QLatin1Char('\n')) || text.contains(QChar::LineSeparator)) return true;
        return widths[column] < whole[column] && measured.Line(text) + padding > widths[column];
    };
    QAbstractItemView* view = table;
    for (int row = 0; row < model->rowCount(); ++row) {
        bool higher = false;
        for (int column = 0; column < columns && !higher; ++column) higher = wraps(row, column);
        table->setRowHeight(row, higher ? std::max(usual, view->sizeHintForRow(row)) : usual);
    }
}

}  // namespace LogTableColumns
