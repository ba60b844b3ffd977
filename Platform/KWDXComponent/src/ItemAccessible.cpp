/*
 * Answers a screen reader's questions about one item by asking the subclass's Index() again on
 * each call, then reading the model, the view and its selection model through that index. No
 * answer is stored here, so a change of selection, scroll position or text shows at the next call.
 * Toggling goes through the view's table interface, so that the view's own selection rules decide.
 */
#include "ItemAccessible.h"

#include <QItemSelectionModel>
#include <QWindow>

namespace KWDXComponent {

QWindow* ItemAccessible::window() const { return m_view ? m_view->window()->windowHandle() : nullptr; }

QAccessibleInterface* ItemAccessible::parent() const {
    return m_view ? QAccessible::queryAccessibleInterface(m_view) : nullptr;
}

QString ItemAccessible::text(QAccessible::Text t) const {
    const QModelIndex index = Index();
    if (!index.isValid()) return QString();
    switch (t) {
        case QAccessible::Name: {
            const QString name = index.data(Qt::AccessibleTextRole).toString();
            return name.isEmpty() ? index.data(Qt::DisplayRole).toString() : name;
        }
        case QAccessible::Description:
            return index.data(Qt::AccessibleDescriptionRole).toString();
        default:
            return QString();
    }
}

QRect ItemAccessible::rect() const {
    const QModelIndex index = Index();
    if (!index.isValid()) return QRect();
    // A valid index must imply a living view: m_view is used unchecked from here on, so Index()
    // has to turn invalid once the view is gone.
    const QRect shown = m_view->visualRect(index);
    if (shown.isEmpty()) return QRect();
    // visualRect counts from the viewport's corner, readers from the screen's: with the viewport
    // at (200, 150), an item at (0, 40) is reported at (200, 190).
    return shown.translated(m_view->viewport()->mapToGlobal(QPoint(0, 0)));
}

QAccessible::State ItemAccessible::state() const {
    QAccessible::State state;
    const QModelIndex index = Index();
    if (!index.isValid()) {
        state.invalid = true;
        return state;
    }
    const QRect shown = m_view->visualRect(index);
    // A partly shown item still counts as visible: in a viewport 100 high, a row at y 90 does, one
    // at y 100 doesn't.
    if (shown.isEmpty() || !m_view->viewport()->rect().intersects(shown)) state.invisible = true;
    const QItemSelectionModel* selection = m_view->selectionModel();
    state.selected = selection != nullptr && selection->isSelected(index);
    // The focus is one object: the current item only while its view has it.
    state.focused = m_view->currentIndex() == index && m_view->hasFocus();
    const Qt::ItemFlags flags = index.flags();
    if (flags & Qt::ItemIsSelectable) {
        state.selectable = true;
        state.focusable = true;
    }
    if (!(flags & Qt::ItemIsEnabled)) state.disabled = true;
    // Runs last, so a subclass can also override the flags set above.
    AddState(index, state);
    return state;
}

void* ItemAccessible::interface_cast(QAccessible::InterfaceType type) {
    // The caller gets a bare void*, so the cast must pick the right base subobject first; plain
    // "this" could point at another base.
    if (type == QAccessible::TableCellInterface) return static_cast<QAccessibleTableCellInterface*>(this);
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
}

void ItemAccessible::doAction(const QString& actionName) {
    QAccessibleInterface* tree = table();
    QAccessibleTableInterface* rows = tree != nullptr ? tree->tableInterface() : nullptr;
    if (actionName != toggleAction() || rows == nullptr || !Index().isValid()) return;
    // The table may refuse, as the bounded list does for the one chosen row under single
    // selection; the result is dropped and the row stays chosen.
    if (isSelected())
        rows->unselectRow(rowIndex());
    else
        rows->selectRow(rowIndex());
}

bool ItemAccessible::isSelected() const {
    const QModelIndex index = Index();
    return index.isValid() && m_view->selectionModel() && m_view->selectionModel()->isSelected(index);
}

}  // namespace KWDXComponent
