// A row's tick box in a view whose rows a screen reader reads one by one (a
// list's, a tree's), read as a check box: a reader tells nothing of a row's
// tick changing, but tells a check box's. The box has no object of its own:
// it is named as its row and lies where its row lies, and its Toggle ticks
// it as Space and a click on it do. Each kind of view says which row the
// box is of (parent(), null once that row is gone), whether the box still
// ticks (isValid()), which of the row's states it shows and how it is
// ticked.
#pragma once

#include <QAccessibleInterface>
#include <QPointer>
#include <QWidget>

#include "KBGui_export.h"

namespace KBGUI {

class KBGUI_EXPORT KBRowTickAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    explicit KBRowTickAccessible(QWidget* view);

    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::CheckBox; }
    // Focusable, with the tick and what it shows of its row's states;
    // invalid once its row is gone.
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override { return {toggleAction()}; }
    void doAction(const QString& action) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

protected:
    // The view, null once it is gone.
    QWidget* View() const { return m_view; }
    // Adds to state what the box shows of its row's state, and its tick.
    virtual void AddState(const QAccessible::State& row, QAccessible::State& state) const = 0;
    // Ticks the box if it is clear, clears it if it is ticked; called only
    // while the box is valid.
    virtual void Toggle() = 0;

private:
    QPointer<QWidget> m_view;
};

}  // namespace KBGUI
