#include "KWDXComponent/ListAccessible.h"

#include <QAccessibleWidget>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTreeView>
#include <QWindow>

#include <memory>
#include <utility>

#include "ItemAccessible.h"
#include "KWDXComponent/KeptInterfaces.h"

namespace KWDXComponent {

namespace {

constexpr char kBoundedList[] = "kwdxBoundedList";

QAccessibleInterface* TreeOf(QTreeView* view) {
    return view != nullptr ? QAccessible::queryAccessibleInterface(view) : nullptr;
}

// A column's header, read as Qt reads a tree view's.
class ListHeaderAccessible : public QAccessibleInterface {
public:
    ListHeaderAccessible(QTreeView* view, int section) : m_view(view), m_section(section) {}

    bool isValid() const override {
        return !m_view.isNull() && m_view->model() != nullptr && m_section < m_view->model()->columnCount();
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return TreeOf(m_view); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (!isValid() || t != QAccessible::Name) return QString();
        return m_view->model()->headerData(m_section, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return QRect();
        QHeaderView* header = m_view->header();
        const QRect section(header->sectionViewportPosition(m_section), 0, header->sectionSize(m_section),
                            header->height());
        return section.translated(header->viewport()->mapToGlobal(QPoint(0, 0)));
    }
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) state.invalid = true;
        if (!isValid() || m_view->isHeaderHidden()) state.invisible = true;
        return state;
    }
    int Section() const { return m_section; }

private:
    QPointer<QTreeView> m_view;
    int m_section;
};

// The rows a list's cells stand for: its model and which of its layouts
// (a change of its rows or columns, a reset, a new model is a new one).
struct ListRows {
    QPointer<QAbstractItemModel> model;
    uint64_t layout = 0;
};

// A cell of a row by its place in one layout of the list's rows: it answers
// as gone once its rows change or its model goes, never as the cell now in
// its place. It holds no index of the model's own: a walk of every cell
// makes and lets go of hundreds of thousands.
class ListCellAccessible : public ItemAccessible {
public:
    ListCellAccessible(QTreeView* view, std::shared_ptr<const ListRows> rows, int row, int column)
        : ItemAccessible(view),
          m_rows(std::move(rows)),
          m_layout(m_rows->layout),
          m_row(row),
          m_column(column) {}

    QList<QAccessibleInterface*> columnHeaderCells() const override {
        QAccessibleInterface* tree = parent();
        const auto* view = static_cast<QTreeView*>(View());
        if (tree == nullptr || !Index().isValid() || view->isHeaderHidden()) return {};
        return {tree->child(m_column)};
    }
    int columnIndex() const override { return Index().isValid() ? m_column : -1; }
    int rowIndex() const override { return Index().isValid() ? m_row : -1; }

private:
    QModelIndex Index() const override {
        if (View() == nullptr || m_rows->layout != m_layout || m_rows->model.isNull() ||
            m_rows->model != View()->model())
            return QModelIndex();
        return m_rows->model->index(m_row, m_column);
    }

    std::shared_ptr<const ListRows> m_rows;
    uint64_t m_layout;
    int m_row;
    int m_column;
};

class ListAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit ListAccessible(QTreeView* view)
        : QAccessibleWidget(view, QAccessible::Tree), m_cells(view, [this] { return Sparing(); }) {}

    QAccessible::Role role() const override { return QAccessible::Tree; }

    // The header's row first where it shows, as the view's own events count.
    int childCount() const override {
        const int columns = Columns();
        return columns == 0 ? 0 : (Rows() + HeaderRows()) * columns;
    }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        const int row = index / Columns() - HeaderRows();
        const int column = index % Columns();
        return row < 0 ? Header(column) : Cell(row, column);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr) return -1;
        if (const auto* header = dynamic_cast<const ListHeaderAccessible*>(child))
            return header->parent() == this && HeaderRows() > 0 ? header->Section() : -1;
        const QAccessibleTableCellInterface* cell =
            const_cast<QAccessibleInterface*>(child)->tableCellInterface();
        if (cell == nullptr || cell->table() != this || cell->rowIndex() < 0) return -1;
        return (cell->rowIndex() + HeaderRows()) * Columns() + cell->columnIndex();
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint global(x, y);
        QHeaderView* header = View()->header();
        if (!View()->isHeaderHidden() && header->rect().contains(header->mapFromGlobal(global))) {
            const int section = header->logicalIndexAt(header->viewport()->mapFromGlobal(global));
            return section >= 0 ? Header(section) : nullptr;
        }
        const QModelIndex index = View()->indexAt(View()->viewport()->mapFromGlobal(global));
        return index.isValid() ? Cell(index.row(), index.column()) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const QModelIndex current = View()->currentIndex();
        if (!View()->hasFocus() || !current.isValid()) return nullptr;
        return Cell(current.row(), current.column());
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        if (row < 0 || row >= Rows() || column < 0 || column >= Columns()) return nullptr;
        return Cell(row, column);
    }
    int selectedCellCount() const override { return Selected().size(); }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        for (const QModelIndex& index : Selected()) cells << Cell(index.row(), index.column());
        return cells;
    }
    QString columnDescription(int column) const override {
        return Model() ? Model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
    }
    QString rowDescription(int) const override { return QString(); }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return selectedRows().size(); }
    int columnCount() const override { return Columns(); }
    int rowCount() const override { return Rows(); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override {
        QList<int> rows;
        if (View()->selectionModel() == nullptr) return rows;
        for (const QModelIndex& index : View()->selectionModel()->selectedRows()) rows << index.row();
        return rows;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override {
        return View()->selectionModel() != nullptr && Model() != nullptr &&
               View()->selectionModel()->isRowSelected(row, QModelIndex());
    }
    bool selectRow(int row) override {
        if (!Model() || row < 0 || row >= Rows() || View()->selectionModel() == nullptr ||
            View()->selectionMode() == QAbstractItemView::NoSelection)
            return false;
        const auto how = View()->selectionMode() == QAbstractItemView::SingleSelection
                             ? QItemSelectionModel::ClearAndSelect
                             : QItemSelectionModel::Select;
        View()->selectionModel()->select(Model()->index(row, 0), how | QItemSelectionModel::Rows);
        return true;
    }
    bool selectColumn(int) override { return false; }
    // As in a Qt item view, the one row chosen of a list of single choice
    // stays chosen: the keys and the mouse cannot let it go either.
    bool unselectRow(int row) override {
        if (!Model() || row < 0 || row >= Rows() || View()->selectionModel() == nullptr) return false;
        if (View()->selectionMode() == QAbstractItemView::SingleSelection && selectedRowCount() == 1)
            return false;
        View()->selectionModel()->select(Model()->index(row, 0),
                                         QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        return true;
    }
    bool unselectColumn(int) override { return false; }
    // The model tells its changes itself (Follow), whether a reader listens
    // or not.
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

private:
    QTreeView* View() const { return static_cast<QTreeView*>(widget()); }
    const QAbstractItemModel* Model() const { return View()->model(); }
    int Rows() const { return Model() ? Model()->rowCount() : 0; }
    int Columns() const { return Model() ? Model()->columnCount() : 0; }
    int HeaderRows() const { return View()->isHeaderHidden() ? 0 : 1; }
    QModelIndexList Selected() const {
        return View()->selectionModel() ? View()->selectionModel()->selectedIndexes() : QModelIndexList();
    }

    // Cells by their place (row * columns + column), headers below 0.
    QAccessibleInterface* Cell(int row, int column) const {
        KeptInterfaces& kept = Kept();
        return kept.Get(int64_t(row) * m_columns + column,
                        [this, row, column] { return new ListCellAccessible(View(), m_rows, row, column); });
    }
    QAccessibleInterface* Header(int section) const {
        return Kept().Get(-1 - int64_t(section),
                          [this, section] { return new ListHeaderAccessible(View(), section); });
    }
    // The cells kept, for the model and its layout as they are now.
    KeptInterfaces& Kept() const {
        if (m_rows->model != Model()) Follow();
        return m_cells;
    }
    // A new model, or a change of the rows or columns of the model: the
    // cells kept stood for a layout that is gone, and go (a reader asks
    // again, as after a reset).
    void Follow() const {
        m_following = std::make_unique<QObject>();
        ++m_rows->layout;
        m_rows->model = const_cast<QAbstractItemModel*>(Model());
        m_columns = Columns();
        m_cells.Forget();
        QAbstractItemModel* model = m_rows->model;
        if (model == nullptr) return;
        const auto changed = [this] {
            ++m_rows->layout;
            m_columns = Columns();
            m_cells.Forget();
        };
        QObject* context = m_following.get();
        QObject::connect(model, &QAbstractItemModel::rowsInserted, context, changed);
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, context, changed);
        QObject::connect(model, &QAbstractItemModel::rowsMoved, context, changed);
        QObject::connect(model, &QAbstractItemModel::columnsInserted, context, changed);
        QObject::connect(model, &QAbstractItemModel::columnsRemoved, context, changed);
        QObject::connect(model, &QAbstractItemModel::columnsMoved, context, changed);
        QObject::connect(model, &QAbstractItemModel::layoutChanged, context, changed);
        QObject::connect(model, &QAbstractItemModel::modelReset, context, changed);
    }
    // The headers, the current row's cells and those on screen stay: the
    // rows on screen worked out once for a trim.
    KeptInterfaces::Spared Sparing() const {
        const int columns = m_columns;
        const int current = View()->currentIndex().row();
        const QModelIndex top = View()->indexAt(QPoint(0, 0));
        const QModelIndex bottom = View()->indexAt(QPoint(0, View()->viewport()->height() - 1));
        const int first = top.isValid() ? top.row() : 0;
        const int last = bottom.isValid() ? bottom.row() : Rows() - 1;
        return [=](int64_t key) {
            if (key < 0) return true;
            if (columns <= 0) return false;
            const int64_t row = key / columns;
            return row == current || (row >= first && row <= last);
        };
    }

    mutable KeptInterfaces m_cells;
    const std::shared_ptr<ListRows> m_rows = std::make_shared<ListRows>();
    mutable int m_columns = 0;
    // The connections to the model followed.
    mutable std::unique_ptr<QObject> m_following;
};

QAccessibleInterface* MakeList(const QString& className, QObject* object) {
    if (className != QLatin1String("QTreeView")) return nullptr;
    auto* view = qobject_cast<QTreeView*>(object);
    if (view == nullptr || !view->property(kBoundedList).toBool()) return nullptr;
    return new ListAccessible(view);
}

}  // namespace

// Qt makes a view's interface at the first accessibility event the view
// sends (a name set, say), read or not, and keeps it: one made before the
// view was marked is let go, so that the next request makes this one.
void ReadAsBoundedList(QTreeView* view) {
    static const bool installed = [] {
        QAccessible::installFactory(&MakeList);
        return true;
    }();
    Q_UNUSED(installed);
    view->setProperty(kBoundedList, true);
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(view);
    if (made != nullptr && dynamic_cast<ListAccessible*>(made) == nullptr)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

}  // namespace KWDXComponent
