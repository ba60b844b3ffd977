#include "KBGui/KBReaderEvents.h"

#include <QAccessible>
#include <QWidget>

namespace KBGUI {

namespace {

QAccessible::UpdateHandler g_previous = nullptr;

void Filter(QAccessibleEvent* event) {
    if (!ReaderCanReach(event->object())) return;
    if (g_previous != nullptr) {
        g_previous(event);
        return;
    }
    // Qt has told a table's interface of its model's change before handing
    // the event on, and its Linux bridge sends a reader nothing for it: given
    // again, the table would move its rows twice.
    if (event->type() == QAccessible::TableModelChanged) return;
    // Qt's own way on to its bridge: the event given again with no handler.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&Filter);
}

}  // namespace

bool ReaderCanReach(const QObject* object) {
    if (object == nullptr || !object->isWidgetType()) return true;
    return static_cast<const QWidget*>(object)->window()->windowHandle() != nullptr;
}

void SkipUnreachableReaderEvents() {
    const QAccessible::UpdateHandler before = QAccessible::installUpdateHandler(&Filter);
    if (before != &Filter) g_previous = before;
}

}  // namespace KBGUI
