#pragma once
// One node of a page's group tree, as the page asks for it. The site is held
// once for every page (SiteTree), and a page's tree keeps its own marks and
// set-up by node, so an item holds only its node: what it answers for its
// node's roles (id, kind, name, flags, check state, the device's state) it
// reads from its model, and what it is told it passes to its model. Any
// other role a page sets is kept as QStandardItem keeps it. The roles read
// as they always have: a role that does not belong to the node's kind (a
// unit type on a device, say) is not set.

#include <QStandardItem>

#include "KWDXModel_export.h"

namespace KWDXModel {

class GroupTreeModel;

class KWDXMODEL_EXPORT GroupTreeItem : public QStandardItem {
public:
    static constexpr int Type = QStandardItem::UserType + 1057;

    explicit GroupTreeItem(int node) : m_node(node) {}

    QVariant data(int role = Qt::UserRole + 1) const override;
    void setData(const QVariant& value, int role = Qt::UserRole + 1) override;
    int type() const override { return Type; }
    QStandardItem* clone() const override { return new GroupTreeItem(m_node); }

    // The node of the site it stands for.
    int Node() const { return m_node; }

    // The item of a node, or null for any other item.
    static GroupTreeItem* Of(QStandardItem* item) {
        return item && item->type() == Type ? static_cast<GroupTreeItem*>(item) : nullptr;
    }
    static const GroupTreeItem* Of(const QStandardItem* item) {
        return item && item->type() == Type ? static_cast<const GroupTreeItem*>(item) : nullptr;
    }

private:
    GroupTreeModel* Owner() const;

    int m_node;
};

}  // namespace KWDXModel
