#include "KBGui/KBReaderEvents.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace KBGUI {

namespace {

QAccessible::UpdateHandler g_previous = nullptr;

// A text selection told of an object that offers a reader no text: Qt
// tells them of a spin box's inner line edit (given to a reader as an
// unnamed filler; the box itself carries the text, its caret and its
// selection), three at each Tab into a date or time field, before the
// focus, and one at each part the arrows move to. A reader cannot ask such
// an object for its selection; Orca skips all but the last of a run and
// draws its braille line for that one, the dialog's labels searched, as
// long as it takes for the focus itself (0.08 s in a device's Time
// Settings).
bool TellsNoReadableSelection(QAccessibleEvent* event) {
    if (event->type() != QAccessible::TextSelectionChanged) return false;
    QAccessibleInterface* told = event->accessibleInterface();
    return told != nullptr && told->textInterface() == nullptr;
}

// The widget a reader was last told has the focus.
QPointer<QObject> g_toldFocus;

// A caret move told of the widget taking the keyboard before its focus is:
// Qt gives a widget its focus-in (where a line edit that never had a text
// places its caret) before it tells a reader of the focus. Orca takes such a
// move for the focus arriving, passes over the focus told next as its own,
// and speaks nothing of the field (an empty search or path field entered
// by Tab). The focus told next reads the field with its caret.
bool TellsCaretBeforeFocus(QAccessibleEvent* event) {
    if (event->type() == QAccessible::Focus) {
        g_toldFocus = event->object();
        return false;
    }
    return event->type() == QAccessible::TextCaretMoved && event->object() != nullptr &&
           event->object() == QApplication::focusWidget() && event->object() != g_toldFocus;
}

void Filter(QAccessibleEvent* event) {
    if (!ReaderCanReach(event->object()) || TellsNoReadableSelection(event) || TellsCaretBeforeFocus(event))
        return;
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

// What a change told of a widget as a whole, held (TellReaderAfterThisEvent).
struct Held {
    QPointer<QObject> object;
    QAccessible::Event type;
    QAccessible::State changed;
};
std::vector<Held>* g_held = nullptr;
QAccessible::UpdateHandler g_beforeHold = nullptr;

bool Holds(const QAccessibleEvent* event) {
    switch (event->type()) {
        case QAccessible::StateChanged:
        case QAccessible::ObjectShow:
        case QAccessible::ObjectHide:
        case QAccessible::NameChanged:
        case QAccessible::DescriptionChanged:
            return event->child() < 0 && event->object() != nullptr && event->object()->isWidgetType();
        default:
            return false;
    }
}

void Hold(QAccessibleEvent* event);

// On, as it would have gone without the hold.
void PassOn(QAccessibleEvent* event) {
    if (g_beforeHold != nullptr) {
        g_beforeHold(event);
    } else {
        QAccessible::installUpdateHandler(nullptr);
        QAccessible::updateAccessibility(event);
    }
    // A handler that goes on as Qt does (Filter) is installed again after.
    QAccessible::installUpdateHandler(&Hold);
}

void Hold(QAccessibleEvent* event) {
    if (g_held == nullptr || !Holds(event)) return PassOn(event);
    QAccessible::State changed;
    if (event->type() == QAccessible::StateChanged)
        changed = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates();
    g_held->push_back({event->object(), event->type(), changed});
}

void Release() {
    if (g_held == nullptr) return;
    std::vector<Held> held;
    held.swap(*g_held);
    delete g_held;
    g_held = nullptr;
    // A handler installed over the hold meanwhile (a test's) stays.
    const QAccessible::UpdateHandler over = QAccessible::installUpdateHandler(g_beforeHold);
    if (over != &Hold) QAccessible::installUpdateHandler(over);
    g_beforeHold = nullptr;
    for (const Held& change : held) {
        if (change.object == nullptr) continue;
        if (change.type == QAccessible::StateChanged) {
            QAccessibleStateChangeEvent event(change.object, change.changed);
            QAccessible::updateAccessibility(&event);
        } else {
            QAccessibleEvent event(change.object, change.type);
            QAccessible::updateAccessibility(&event);
        }
    }
}

}  // namespace

void TellReaderAfterThisEvent(const std::function<void()>& change) {
    if (g_held != nullptr || !QAccessible::isActive()) return change();
    g_held = new std::vector<Held>;
    g_beforeHold = QAccessible::installUpdateHandler(&Hold);
    change();
    QMetaObject::invokeMethod(QCoreApplication::instance(), &Release, Qt::QueuedConnection);
}

bool ReaderCanReach(const QObject* object) {
    if (object == nullptr || !object->isWidgetType()) return true;
    return static_cast<const QWidget*>(object)->window()->windowHandle() != nullptr;
}

void SkipUnreachableReaderEvents() {
    const QAccessible::UpdateHandler before = QAccessible::installUpdateHandler(&Filter);
    if (before != &Filter) g_previous = before;
}

void HideForGood(QWidget* page, std::initializer_list<QWidget*> widgets) {
    const QString name = QStringLiteral("hiddenForGood");
    auto* holder = page->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
    if (holder == nullptr) {
        holder = new QWidget(page);
        holder->setObjectName(name);
        holder->hide();
    }
    for (QWidget* widget : widgets) {
        if (widget == nullptr || widget->parentWidget() == holder) continue;
        widget->hide();
        // Its layout lets it go as it leaves the page.
        widget->setParent(holder);
    }
}

}  // namespace KBGUI
