#pragma once
// A row or cell of an item view as a screen reader reads it, by the index it
// stands for now (invalid once it no longer stands for one): named by its
// text, placed where the view shows it, telling whether it is chosen,
// current, on screen and enabled, and chosen or let go by its Toggle; no
// children and no object of its own.
// The device trees' rows and the bounded list's cells are made of it.

#include <QAbstractItemView>
#include <QAccessible>
#include <QPointer>

namespace KWDXComponent {

class ItemAccessible : public QAccessibleInterface,
                       public QAccessibleTableCellInterface,
                       public QAccessibleActionInterface {
public:
    explicit ItemAccessible(QAbstractItemView* view) : m_view(view) {}

    bool isValid() const override { return Index().isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::TreeItem; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    bool isSelected() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    // As a Qt item view's: Toggle chooses the row, or lets it go.
    QStringList actionNames() const override { return {toggleAction()}; }
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

protected:
    // The index the item stands for now; invalid once it is gone.
    virtual QModelIndex Index() const = 0;
    // What the view adds to the state of a valid index.
    virtual void AddState(const QModelIndex&, QAccessible::State&) const {}
    QAbstractItemView* View() const { return m_view; }

private:
    QPointer<QAbstractItemView> m_view;
};

}  // namespace KWDXComponent
