#pragma once
// One node of the group tree. A tree holds an item for every unit of the
// site, and every page builds its own tree, so a node keeps what the tree
// shows and filters by (its id, kind, name, flags, mark and the device's
// state) in a few bytes of its own rather than one stored value per role;
// any other role a page sets is kept as QStandardItem keeps it. The roles
// read as they always have: a role that does not belong to the node's kind
// (a unit type on a device, say) is not set.

#include <QStandardItem>
#include <QString>
#include <QVector>

#include <cstdint>

#include "KWDXModel_export.h"

namespace KWDXModel {

class KWDXMODEL_EXPORT GroupTreeItem : public QStandardItem {
public:
    static constexpr int Type = QStandardItem::UserType + 1057;

    // A node of the kind (group, device, channel) with its id and name,
    // enabled, selectable and draggable.
    GroupTreeItem(int nodeType, int64_t id, const QString& name);

    QVariant data(int role = Qt::UserRole + 1) const override;
    void setData(const QVariant& value, int role = Qt::UserRole + 1) override;
    int type() const override { return Type; }
    QStandardItem* clone() const override;

    // Direct reads for the tree control's filter, which reads every node at
    // every key of a search.
    int NodeType() const { return m_nodeType; }
    int64_t NodeId() const { return m_id; }
    const QString& Name() const { return m_name; }
    // Devices: the device type; channels: the unit type; 0 otherwise.
    int Kind() const { return m_kind; }
    bool IsOnline() const { return m_online != 0; }
    Qt::ItemFlags Flags() const { return Qt::ItemFlags(m_flags); }
    // The tick mark, read and set as checkState and setCheckState do, for
    // the control's passes over whole groups.
    Qt::CheckState Mark() const { return m_check == kNoMark ? Qt::Unchecked : Qt::CheckState(m_check); }
    void SetMark(Qt::CheckState mark);

    // Set up while the tree is built, before the item is in a model: no
    // signal.
    void SetUnit(int unitType, int doorCode);
    void SetDevice(int deviceType, bool online);

    // Changes made once the item is in a model: a changed value is
    // announced as any change of the item's data is.
    void ChangeDevice(const QString& name, int deviceType, bool online);
    void ChangeOnline(bool online);

    // The item of a node, or null for any other item.
    static GroupTreeItem* Of(QStandardItem* item) {
        return item && item->type() == Type ? static_cast<GroupTreeItem*>(item) : nullptr;
    }
    static const GroupTreeItem* Of(const QStandardItem* item) {
        return item && item->type() == Type ? static_cast<const GroupTreeItem*>(item) : nullptr;
    }

private:
    bool OwnsRole(int role) const;
    void Announce(const QVector<int>& roles);

    QString m_name;
    int64_t m_id;
    uint16_t m_flags;
    uint16_t m_kind = 0;
    uint8_t m_nodeType;
    uint8_t m_check = kNoMark;
    uint8_t m_doorCode = 0;
    uint8_t m_online = 0;
    static constexpr uint8_t kNoMark = 0xff;
};

// The names of the nodes, shared: most sites name the units of each device
// alike ("Camera 1" …), and every tree of every page holds them all.
KWDXMODEL_EXPORT QString SharedNodeName(const char* utf8);

}  // namespace KWDXModel
