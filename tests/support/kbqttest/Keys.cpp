#include "kbqttest/Keys.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QTest>
#include <QTreeView>

#include "kbqttest/Dialogs.h"
#include "kbtest/QtWait.h"

namespace kbqttest {
namespace Keys {

namespace {

void Settle() {
    for (int i = 0; i < 3; ++i) kbtest::TurnEventLoop();
}

bool Holds(const QWidget* target) {
    const QWidget* focused = QApplication::focusWidget();
    return focused != nullptr &&
           (focused == target || target->isAncestorOf(focused) || target->focusProxy() == focused);
}

void Click(QWidget* on, int key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(on, Qt::Key(key), modifiers);
    Settle();
}

// From a mate that Tab reaches, the arrow keys until button is checked.
bool ArrowTo(QAbstractButton* button, const QList<QAbstractButton*>& mates) {
    for (QAbstractButton* mate : mates) {
        if (!(mate->focusPolicy() & Qt::TabFocus) || !mate->isVisible() || !TabTo(mate)) continue;
        for (const int key : {Qt::Key_Right, Qt::Key_Left}) {
            for (int i = 0; i <= mates.size() && !button->isChecked(); ++i) Press(key);
            if (button->isChecked()) return true;
        }
        return false;
    }
    return false;
}

}  // namespace

QList<QAbstractButton*> ExclusiveMates(QAbstractButton* button) {
    QList<QAbstractButton*> mates;
    if (!button->isCheckable()) return mates;
    if (QButtonGroup* group = button->group()) {
        if (group->exclusive()) mates = group->buttons();
    } else if (button->autoExclusive() && button->parentWidget()) {
        for (QAbstractButton* sibling :
             button->parentWidget()->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (sibling->isCheckable() && sibling->autoExclusive()) mates << sibling;
        }
    }
    mates.removeAll(button);
    return mates;
}

bool Activate(QWidget* widget) {
    QWidget* window = widget->window();
    if (QApplication::activeWindow() == window) return true;
    window->activateWindow();
    QApplication::setActiveWindow(window);
    return kbtest::WaitTurningEventLoop([window] { return QApplication::activeWindow() == window; }, 3000);
}

void Press(int key, Qt::KeyboardModifiers modifiers) {
    QWidget* on = QApplication::focusWidget();
    if (on == nullptr) on = QApplication::activePopupWidget();
    if (on == nullptr) on = QApplication::activeWindow();
    if (on != nullptr) Click(on, key, modifiers);
}

bool TabTo(QWidget* target) {
    QWidget* window = target->window();
    if (!target->isVisible() || !target->isEnabled() || !Activate(window)) return false;
    if (Holds(target)) return true;
    QWidget* focused = QApplication::focusWidget();
    if (focused == nullptr || focused->window() != window) {
        window->setFocus(Qt::OtherFocusReason);
        Settle();
    }
    int stops = 0;
    for (QWidget* widget : window->findChildren<QWidget*>())
        stops += (widget->focusPolicy() & Qt::TabFocus) ? 1 : 0;
    int inPlace = 0;
    for (int press = 0; press < 3 * stops + 20; ++press) {
        QWidget* from = QApplication::focusWidget();
        if (from == nullptr) from = window;
        Click(from, Qt::Key_Tab, Qt::NoModifier);
        if (Holds(target)) return true;
        if (QApplication::focusWidget() != from) {
            inPlace = 0;
            continue;
        }
        // A date's sections take Tab in turn; a view's cells keep it.
        auto* view = qobject_cast<QAbstractItemView*>(from);
        QWidget* next = view != nullptr && view->tabKeyNavigation() ? NextTabStop(from) : nullptr;
        if (next != nullptr) {
            next->setFocus(Qt::TabFocusReason);
            Settle();
            if (Holds(target)) return true;
        } else if (++inPlace > 8) {
            return false;
        }
    }
    return false;
}

QWidget* NextTabStop(QWidget* from) {
    QWidget* window = from->window();
    QWidget* next = from;
    for (int i = 0; i < 5000; ++i) {
        next = next->nextInFocusChain();
        if (next == from) return nullptr;
        if (next->window() == window && !from->isAncestorOf(next) && next->isVisible() && next->isEnabled() &&
            (next->focusPolicy() & Qt::TabFocus) && !next->focusProxy())
            return next;
    }
    return nullptr;
}

bool PressButton(QAbstractButton* button) {
    if (!button->isVisible() || !button->isEnabled()) return false;
    if ((button->focusPolicy() & Qt::TabFocus) && TabTo(button)) {
        Click(button, Qt::Key_Space, Qt::NoModifier);
        return true;
    }
    const QList<QAbstractButton*> mates = ExclusiveMates(button);
    if (mates.isEmpty()) return false;
    if (button->isChecked()) return true;
    return ArrowTo(button, mates);
}

bool MoveTo(QAbstractItemView* view, const QString& text) {
    if (!TabTo(view)) return false;
    Click(view, Qt::Key_Home, Qt::ControlModifier);
    auto* tree = qobject_cast<QTreeView*>(view);
    for (int press = 0; press < 5000; ++press) {
        const QModelIndex current = view->currentIndex().siblingAtColumn(0);
        if (!current.isValid()) return false;
        if (current.data().toString() == text) return true;
        if (tree != nullptr && view->model()->hasChildren(current) && !tree->isExpanded(current)) {
            Click(view, Qt::Key_Right, Qt::NoModifier);
            if (tree->isExpanded(current)) continue;
        }
        Click(view, Qt::Key_Down, Qt::NoModifier);
        if (view->currentIndex().siblingAtColumn(0) == current) return false;
    }
    return false;
}

bool ChooseTab(QTabBar* bar, int index) {
    if (index < 0 || index >= bar->count()) return false;
    if (bar->currentIndex() == index) return true;
    if (!TabTo(bar)) return false;
    const int key = index > bar->currentIndex() ? Qt::Key_Right : Qt::Key_Left;
    for (int i = 0; i < bar->count() && bar->currentIndex() != index; ++i) Click(bar, key, Qt::NoModifier);
    return bar->currentIndex() == index;
}

bool ChooseEntry(QComboBox* box, int index) {
    if (index < 0 || index >= box->count()) return false;
    if (box->currentIndex() == index) return true;
    if (!TabTo(box)) return false;
    const int key = index > box->currentIndex() ? Qt::Key_Down : Qt::Key_Up;
    for (int i = 0; i < box->count() && box->currentIndex() != index; ++i) Click(box, key, Qt::NoModifier);
    return box->currentIndex() == index;
}

bool Trigger(QMenuBar* bar, const QString& menu, const QString& entry) {
    auto plain = [](QString text) { return text.remove(QLatin1Char('&')); };
    QAction* title = nullptr;
    for (QAction* action : bar->actions()) {
        if (action->isVisible() && plain(action->text()) == menu) title = action;
    }
    if (title == nullptr || title->menu() == nullptr || !Activate(bar->window())) return false;
    const QKeySequence letter = QKeySequence::mnemonic(title->text());
    if (letter.isEmpty()) return false;
    Press(letter[0] & ~Qt::KeyboardModifierMask, Qt::KeyboardModifiers(letter[0] & Qt::KeyboardModifierMask));
    QMenu* opened = title->menu();
    if (!kbtest::WaitTurningEventLoop([opened] { return opened->isVisible(); }, 3000)) return false;
    QAction* wanted = nullptr;
    for (QAction* action : opened->actions()) {
        if (action->isVisible() && plain(action->text()) == entry) wanted = action;
    }
    for (int i = 0; wanted != nullptr && i <= opened->actions().size() && opened->activeAction() != wanted;
         ++i)
        Click(opened, Qt::Key_Down, Qt::NoModifier);
    if (wanted == nullptr || opened->activeAction() != wanted) {
        for (int i = 0; i < 2 && opened->isVisible(); ++i) Click(opened, Qt::Key_Escape, Qt::NoModifier);
        return false;
    }
    Click(opened, Qt::Key_Return, Qt::NoModifier);
    return true;
}

bool Quit(QMenuBar* bar) {
    const QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Quit);
    if (keys.isEmpty()) return Trigger(bar, QStringLiteral("File"), QStringLiteral("Quit"));
    if (!Activate(bar->window())) return false;
    const int key = keys.first()[0];
    Press(key & ~Qt::KeyboardModifierMask, Qt::KeyboardModifiers(key & Qt::KeyboardModifierMask));
    return true;
}

void AnswerBoxWhenShown(QStringList& asked, int button) {
    BoxAnswer answer;
    answer.byKeys = true;
    if (button != 0) answer.press = QStringLiteral("btnAnswer%1").arg(button);
    answer.whileOpen = [&asked](QDialog* box) { asked << ReadBox(box).text; };
    AnswerNextMessageBox(answer);
}

}  // namespace Keys
}  // namespace kbqttest
