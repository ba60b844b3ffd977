/*
 * Lets the editor's pages be worked from the keyboard: it orders Tab stops, recognises the menu
 * key, places the menu and passes accessibility events on. The functions keep no state between
 * them, save the one spy that a test sets and TellReader then calls.
 */
#include "AlarmConfig/AlarmSchemeEditor/KeyboardRoutes.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QButtonGroup>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QWidget>

#include <utility>

#include "AlarmConfig/AlarmSchemeEditor/Testing.h"
#include "KBGui/KBFocusRing.h"

namespace Alertwright {

namespace {

std::function<void(QAccessibleEvent*)>& Spy() {
    static std::function<void(QAccessibleEvent*)> spy;
    return spy;
}

}  // namespace

void TellReader(QAccessibleEvent* event) {
    // The spy runs first, so it sees the event before Qt hands it on.
    if (Spy()) Spy()(event);
    QAccessible::updateAccessibility(event);
}

void Testing::SpyReaderEvents(std::function<void(QAccessibleEvent*)> spy) { Spy() = std::move(spy); }

void PlaceInTabOrder(QWidget* first, std::initializer_list<QWidget*> widgets) {
    KBGUI::PlaceInTabOrder(first, QList<QWidget*>(widgets));
}

void KeepTabStopOnChecked(QButtonGroup* group) {
    const auto stopAt = [group](QAbstractButton* checked) {
        if (checked == nullptr) return;
        for (QAbstractButton* button : group->buttons()) {
            const Qt::FocusPolicy policy = button->focusPolicy();
            button->setFocusPolicy(button == checked ? Qt::FocusPolicy(policy | Qt::TabFocus)
                                                     : Qt::FocusPolicy(policy & ~Qt::TabFocus));
        }
    };
    // Sets the stop for a button checked before this call; with none checked, the focus policies
    // stay as they are.
    stopAt(group->checkedButton());
    QObject::connect(group, QOverload<QAbstractButton*, bool>::of(&QButtonGroup::buttonToggled), group,
                     [stopAt](QAbstractButton* button, bool checked) {
                         // An exclusive change toggles two buttons; acting on the checked one
                         // alone settles the whole group.
                         if (checked) stopAt(button);
                     });
}

bool IsMenuKey(const QEvent* event) {
    if (event->type() == QEvent::ContextMenu)
        return static_cast<const QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard;
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    // The modifiers must be Shift exactly, so Ctrl+Shift+F10 does not count.
    return key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier;
}

QPoint MenuPlace(const QWidget* widget, const QRect& rect) { return widget->mapToGlobal(rect.bottomLeft()); }

}  // namespace Alertwright
