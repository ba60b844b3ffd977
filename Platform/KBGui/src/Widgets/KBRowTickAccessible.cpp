/*
 * Presents a row's tick to a reader as an object of its own. Its text and rectangle are borrowed
 * from the parent row's interface, and AddState works the row's state into its own. Without a
 * parent row, the text and rectangle are empty and the state is invalid.
 */
#include "KBGui/KBRowTickAccessible.h"

namespace KBGUI {

KBRowTickAccessible::KBRowTickAccessible(QWidget* view) : m_view(view) {}

QWindow* KBRowTickAccessible::window() const { return m_view ? m_view->window()->windowHandle() : nullptr; }

QString KBRowTickAccessible::text(QAccessible::Text t) const {
    QAccessibleInterface* row = parent();
    return row != nullptr ? row->text(t) : QString();
}

QRect KBRowTickAccessible::rect() const {
    QAccessibleInterface* row = parent();
    return row != nullptr ? row->rect() : QRect();
}

QAccessible::State KBRowTickAccessible::state() const {
    QAccessible::State state;
    QAccessibleInterface* row = parent();
    if (row == nullptr) {
        state.invalid = true;
        return state;
    }
    state.focusable = true;
    AddState(row->state(), state);
    return state;
}

void* KBRowTickAccessible::interface_cast(QAccessible::InterfaceType type) {
    // Null for every other interface type: the tick offers a reader its action alone.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
}

void KBRowTickAccessible::doAction(const QString& action) {
    if (action == toggleAction() && isValid()) Toggle();
}

}  // namespace KBGUI
