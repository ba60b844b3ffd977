#include "GroupTreeAccessible.h"

#include <QItemSelectionModel>
#include <QWidget>

#include <functional>
#include <utility>

#include "GroupTreeFilter.h"
#include "ItemAccessible.h"
#include "KBGui/KBRowTickAccessible.h"
#include "KWDXComponent/GroupTreeView.h"
#include "KWDXComponent/Testing.h"

namespace KWDXComponent {

namespace {

std::function<void(QAccessibleEvent*)>& Spy() {
    static std::function<void(QAccessibleEvent*)> spy;
    return spy;
}

QAccessibleInterface* MakeInterface(const QString& className, QObject* object) {
    if (className == QLatin1String("KWDXComponent::GroupTreeView"))
        if (auto* view = qobject_cast<GroupTreeView*>(object)) return new GroupTreeAccessible(view);
    // The rows are the view's children, as a tree view's are: its viewport
    // is a plain widget, not a second table over the view.
    if (className == QLatin1String("QWidget") &&
        object->objectName() == QLatin1String("qt_scrollarea_viewport") &&
        qobject_cast<GroupTreeView*>(object->parent()))
        return new QAccessibleWidget(static_cast<QWidget*>(object));
    return nullptr;
}

}  // namespace

void InstallGroupTreeAccessible() {
    static const bool installed = [] {
        QAccessible::installFactory(&MakeInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

bool AccessibilityListens() { return QAccessible::isActive() || Spy(); }

void SendAccessibleEvent(QAccessibleEvent* event) {
    if (Spy()) Spy()(event);
    QAccessible::updateAccessibility(event);
}

void HeardFromItemView(QAccessibleEvent* event) {
    if (Spy()) Spy()(event);
}

void Testing::SpyAccessibleEvents(std::function<void(QAccessibleEvent*)> spy) { Spy() = std::move(spy); }

namespace {

QModelIndex ShownNode(GroupTreeView* tree, int node, uint64_t shownTree) {
    return GroupTreeAccessible::ShownIndex(tree, node, shownTree);
}

bool Tickable(const QModelIndex& index) {
    return index.isValid() && (index.flags() & Qt::ItemIsUserCheckable) &&
           index.data(Qt::CheckStateRole).isValid();
}

void AddTick(const QModelIndex& index, QAccessible::State& state) {
    if (!Tickable(index)) return;
    const int tick = index.data(Qt::CheckStateRole).toInt();
    state.checkable = true;
    state.checked = tick == Qt::Checked;
    state.checkStateMixed = tick == Qt::PartiallyChecked;
}

}  // namespace

// A shown row, by node: it follows its node as rows open and close above
// it, and is gone with the shown tree it was made for (the node's number
// may stand for another device in the next). A row that ticks has its box
// as its one child.
class GroupTreeRowAccessible : public ItemAccessible {
public:
    GroupTreeRowAccessible(GroupTreeView* view, int node, uint64_t shownTree)
        : ItemAccessible(view), m_node(node), m_nShownTree(shownTree) {}

    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return Tree() ? Tree()->RowOf(Index()) : -1; }

    int childCount() const override { return Tickable(Index()) ? 1 : 0; }
    QAccessibleInterface* child(int i) const override {
        auto* tree = dynamic_cast<GroupTreeAccessible*>(parent());
        return i == 0 && childCount() == 1 && tree != nullptr ? tree->TickBox(m_node) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr && child == this->child(0) ? 0 : -1;
    }

private:
    GroupTreeView* Tree() const { return static_cast<GroupTreeView*>(View()); }
    QModelIndex Index() const override { return ShownNode(Tree(), m_node, m_nShownTree); }
    // Its tick, and whether it opens and is open.
    void AddState(const QModelIndex& index, QAccessible::State& state) const override {
        AddTick(index, state);
        if (!(index.flags() & Qt::ItemNeverHasChildren) && Tree()->model()->hasChildren(index)) {
            state.expandable = true;
            state.expanded = Tree()->isExpanded(index);
        }
    }

    int m_node;
    uint64_t m_nShownTree;
};

// A row's tick box, read as a check box (KBRowTickAccessible): a reader
// that reads a row that opens tells nothing of its tick changing.
class GroupTreeTickAccessible : public KBGUI::KBRowTickAccessible {
public:
    GroupTreeTickAccessible(GroupTreeView* view, int node, uint64_t shownTree)
        : KBGUI::KBRowTickAccessible(view), m_node(node), m_nShownTree(shownTree) {}

    bool isValid() const override { return Tickable(Index()); }
    QAccessibleInterface* parent() const override {
        auto* tree = View()
                         ? dynamic_cast<GroupTreeAccessible*>(QAccessible::queryAccessibleInterface(View()))
                         : nullptr;
        return tree != nullptr && isValid() ? tree->RowInterface(m_node) : nullptr;
    }

protected:
    void AddState(const QAccessible::State& row, QAccessible::State& state) const override {
        state.invisible = row.invisible;
        state.disabled = row.disabled;
        state.focused = row.focused && View()->hasFocus();
        AddTick(Index(), state);
    }
    void Toggle() override {
        const QModelIndex index = Index();
        const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        View()->model()->setData(index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }

private:
    GroupTreeView* View() const { return static_cast<GroupTreeView*>(KBRowTickAccessible::View()); }
    QModelIndex Index() const { return ShownNode(View(), m_node, m_nShownTree); }

    int m_node;
    uint64_t m_nShownTree;
};

namespace {

// Rows are kept by their node, tick boxes beside them.
int64_t TickKey(int node) { return -1 - static_cast<int64_t>(node); }
int NodeOfKey(int64_t key) { return static_cast<int>(key < 0 ? -1 - key : key); }

}  // namespace

GroupTreeAccessible::GroupTreeAccessible(GroupTreeView* view)
    : QAccessibleWidget(view, QAccessible::Tree),
      m_rows(view,
             [this] {
                 return KeptInterfaces::Spared([this](int64_t key) { return OnScreen(NodeOfKey(key)); });
             }),
      m_nShownTree(view->m_nShownTrees) {}

GroupTreeAccessible::~GroupTreeAccessible() = default;

GroupTreeView* GroupTreeAccessible::View() const { return static_cast<GroupTreeView*>(widget()); }

// Told while the rows still stand for their nodes, each as an object
// destroyed: Qt's bridge tells a reader the tree's children changed, and
// which of the objects it may hold went. A row of the shown tree is told by
// the id it is kept under, unasked: the tree may be going because its
// model is.
void GroupTreeAccessible::RowsGoing() {
    if (m_nShownTree == View()->m_nShownTrees) {
        for (QAccessibleInterface* going : m_rows.Kept()) {
            QAccessibleEvent gone(going, QAccessible::ObjectDestroyed);
            SendAccessibleEvent(&gone);
        }
    }
    m_rows.Forget();
}

QAccessibleInterface* GroupTreeAccessible::Row(int node) const {
    if (node < 0) return nullptr;
    if (m_nShownTree != View()->m_nShownTrees) {
        m_rows.Forget();
        m_nShownTree = View()->m_nShownTrees;
    }
    return m_rows.Get(node, [this, node] { return new GroupTreeRowAccessible(View(), node, m_nShownTree); });
}

QModelIndex GroupTreeAccessible::ShownIndex(GroupTreeView* tree, int node, uint64_t shownTree) {
    if (!tree || tree->m_nShownTrees != shownTree) return QModelIndex();
    return tree->m_pFilter->ShownIndex(node);
}

QAccessibleInterface* GroupTreeAccessible::TickBox(int node) const {
    if (node < 0) return nullptr;
    Row(node);  // a new shown tree lets go of the old one's first
    return m_rows.Get(TickKey(node),
                      [this, node] { return new GroupTreeTickAccessible(View(), node, m_nShownTree); });
}

bool GroupTreeAccessible::OnScreen(int node) const {
    const QModelIndex index = View()->m_pFilter->ShownIndex(node);
    if (!index.isValid()) return false;
    return index == View()->currentIndex() || View()->RowRect(index).intersects(View()->viewport()->rect());
}

QAccessible::Role GroupTreeAccessible::role() const { return QAccessible::Tree; }

int GroupTreeAccessible::childCount() const { return View()->RowCount(); }

QAccessibleInterface* GroupTreeAccessible::child(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return Row(View()->m_pFilter->NodeOf(View()->IndexAtRow(index)));
}

int GroupTreeAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const QAccessibleTableCellInterface* row =
        child ? const_cast<QAccessibleInterface*>(child)->tableCellInterface() : nullptr;
    return row && row->table() == static_cast<const QAccessibleInterface*>(this) ? row->rowIndex() : -1;
}

QAccessibleInterface* GroupTreeAccessible::childAt(int x, int y) const {
    const QPoint at = View()->viewport()->mapFromGlobal(QPoint(x, y));
    return Row(View()->m_pFilter->NodeOf(View()->indexAt(at)));
}

QAccessibleInterface* GroupTreeAccessible::focusChild() const {
    if (!View()->hasFocus()) return nullptr;
    const QModelIndex current = View()->currentIndex();
    return View()->RowOf(current) < 0 ? nullptr : Row(View()->m_pFilter->NodeOf(current));
}

void* GroupTreeAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessibleInterface* GroupTreeAccessible::cellAt(int row, int column) const {
    return column == 0 ? child(row) : nullptr;
}

QList<int> GroupTreeAccessible::selectedRows() const {
    QList<int> rows;
    if (!View()->selectionModel()) return rows;
    for (const QModelIndex& index : View()->selectionModel()->selectedIndexes()) {
        const int row = View()->RowOf(index);
        if (row >= 0) rows << row;
    }
    return rows;
}

QList<QAccessibleInterface*> GroupTreeAccessible::selectedCells() const {
    QList<QAccessibleInterface*> cells;
    for (int row : selectedRows()) cells << child(row);
    return cells;
}

bool GroupTreeAccessible::isRowSelected(int row) const {
    const QModelIndex index = View()->IndexAtRow(row);
    return index.isValid() && View()->selectionModel() && View()->selectionModel()->isSelected(index);
}

bool GroupTreeAccessible::selectRow(int row) {
    const QModelIndex index = View()->IndexAtRow(row);
    if (!index.isValid() || !View()->selectionModel() ||
        View()->selectionMode() == QAbstractItemView::NoSelection)
        return false;
    const bool single = View()->selectionMode() == QAbstractItemView::SingleSelection;
    View()->selectionModel()->select(
        index, single ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select);
    return true;
}

// As in a Qt item view, the one row chosen of a tree of single choice stays
// chosen: the keys and the mouse cannot let it go either.
bool GroupTreeAccessible::unselectRow(int row) {
    const QModelIndex index = View()->IndexAtRow(row);
    if (!index.isValid() || !View()->selectionModel()) return false;
    if (View()->selectionMode() == QAbstractItemView::SingleSelection && selectedRowCount() == 1)
        return false;
    View()->selectionModel()->select(index, QItemSelectionModel::Deselect);
    return true;
}

// The rows follow their nodes as rows open and close; a new shown tree
// makes them anew (those kept went as it was about to be made).
void GroupTreeAccessible::modelChange(QAccessibleTableModelChangeEvent* event) {
    if (event->modelChangeType() == QAccessibleTableModelChangeEvent::ModelReset) m_rows.Forget();
}

}  // namespace KWDXComponent
