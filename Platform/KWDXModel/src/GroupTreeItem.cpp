/*
 * Tree items that keep their name, id, kind, state and mark in compact fields and leave other
 * roles to QStandardItem. OwnsRole decides for both data and setData which side a role belongs to,
 * and its answer depends on the node type and kind set so far. The calls that change a shown value
 * compare first and then report through Announce, so an unchanged value sends no signal.
 * SharedNodeName lets items with equal names share one string.
 */
#include "KWDXModel/GroupTreeItem.h"

#include <QBrush>
#include <QMutex>
#include <QSet>

#include "KWDXModel/GroupTreeModel.h"

namespace KWDXModel {

namespace {

constexpr int kFlagsRole = Qt::UserRole - 1;  // where QStandardItem keeps its flags

// An offline device stays readable: grey, but 4.9:1 on the trees' white.
QBrush OfflineText() { return QBrush(QColor(0x70, 0x70, 0x70)); }

}  // namespace

GroupTreeItem::GroupTreeItem(int nodeType, int64_t id, const QString& name)
    : m_name(name),
      m_id(id),
      m_flags(static_cast<uint16_t>(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled)),
      m_nodeType(static_cast<uint8_t>(nodeType)) {}

// m_kind holds a unit's type here and a device's type in SetDevice; the node type decides which
// role reads it. Neither setter announces anything, so a caller changing an item already shown has
// to do that itself, as ChangeDevice does.
void GroupTreeItem::SetUnit(int unitType, int doorCode) {
    m_kind = static_cast<uint16_t>(unitType);
    m_doorCode = static_cast<uint8_t>(doorCode);
}

void GroupTreeItem::SetDevice(int deviceType, bool online) {
    m_kind = static_cast<uint16_t>(deviceType);
    m_online = online ? 1 : 0;
}

void GroupTreeItem::ChangeDevice(const QString& name, int deviceType, bool online) {
    if (name == m_name && deviceType == m_kind && online == IsOnline()) return;
    m_name = name;
    SetDevice(deviceType, online);
    // An empty role list tells the views that any role may have changed, which covers name, type,
    // online state and text colour in one signal.
    Announce({});
}

void GroupTreeItem::ChangeOnline(bool online) {
    if (online == IsOnline()) return;
    m_online = online ? 1 : 0;
    // The text colour is derived from the online state, so it has to be reported along with it or
    // a view could keep the old colour.
    Announce({ROLE_ONLINE, Qt::ForegroundRole});
}

void GroupTreeItem::SetMark(Qt::CheckState mark) {
    if (m_check == static_cast<uint8_t>(mark)) return;
    m_check = static_cast<uint8_t>(mark);
    Announce({Qt::CheckStateRole});
}

// Names the roles that changed, so that a view of the tree tells a new mark
// or state from a new name; itemChanged follows from the model's dataChanged.
void GroupTreeItem::Announce(const QVector<int>& roles) {
    QStandardItemModel* owner = model();
    // An item not yet in a model has nobody to tell, and with the model's signals blocked the
    // index lookup would be wasted.
    if (!owner || owner->signalsBlocked()) return;
    const QModelIndex self = index();
    emit owner->dataChanged(self, self, roles);
}

// The roles the node keeps itself; every other role goes to QStandardItem.
bool GroupTreeItem::OwnsRole(int role) const {
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
        case Qt::CheckStateRole:
        case kFlagsRole:
        case ROLE_NODE_ID:
        case ROLE_NODE_TYPE:
            return true;
        case ROLE_UNIT_TYPE:
            return m_nodeType == NODE_CHANNEL;
        case ROLE_DOOR_CODE:
            // Only units of kind 6 answer a door code; for any other unit the role goes to
            // QStandardItem rather than reading as 0.
            return m_nodeType == NODE_CHANNEL && m_kind == 6;
        case ROLE_DEVICE_TYPE:
        case ROLE_ONLINE:
            return m_nodeType == NODE_DEVICE;
        default:
            return false;
    }
}

QVariant GroupTreeItem::data(int role) const {
    // Comes before the routing because this colour is worked out, not stored; an online device's
    // colour is looked up in QStandardItem.
    if (role == Qt::ForegroundRole && m_nodeType == NODE_DEVICE && !IsOnline()) return OfflineText();
    if (!OwnsRole(role)) return QStandardItem::data(role);
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return m_name;
        case Qt::CheckStateRole:
            // An invalid value makes a view draw no check box, whereas Qt::Unchecked would draw an
            // empty one.
            return m_check == kNoMark ? QVariant() : QVariant(int(m_check));
        case kFlagsRole:
            return int(m_flags);
        case ROLE_NODE_ID:
            return qint64(m_id);
        case ROLE_NODE_TYPE:
            return int(m_nodeType);
        case ROLE_UNIT_TYPE:
        case ROLE_DEVICE_TYPE:
            return int(m_kind);
        case ROLE_DOOR_CODE:
            return int(m_doorCode);
        case ROLE_ONLINE:
            return IsOnline();
        default:
            return QVariant();
    }
}

void GroupTreeItem::setData(const QVariant& value, int role) {
    // The order of calls matters: the node type has to be set before the unit or device type, and
    // kind 6 before a door code. A door code set while the kind is still 1 goes to QStandardItem,
    // and once the kind is 6 data reads m_doorCode instead.
    if (!OwnsRole(role)) {
        QStandardItem::setData(value, role);
        return;
    }
    // The fields hold what the roles may hold; a value they cannot hold
    // leaves the node as it is.
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            if (value.toString() == m_name) return;
            m_name = value.toString();
            Announce({Qt::DisplayRole, Qt::EditRole});
            return;
        case Qt::CheckStateRole: {
            // An invalid value takes the mark away altogether, the counterpart of what data
            // returns for kNoMark.
            const uint8_t mark = value.isValid() ? static_cast<uint8_t>(value.toInt()) : kNoMark;
            if (mark == m_check) return;
            m_check = mark;
            Announce({Qt::CheckStateRole});
            return;
        }
        case kFlagsRole:
            if (static_cast<uint16_t>(value.toInt()) == m_flags) return;
            m_flags = static_cast<uint16_t>(value.toInt());
            Announce({kFlagsRole});
            return;
        case ROLE_NODE_ID:
            if (value.toLongLong() == m_id) return;
            m_id = value.toLongLong();
            break;
        case ROLE_NODE_TYPE:
            if (value.toInt() == m_nodeType) return;
            m_nodeType = static_cast<uint8_t>(value.toInt());
            break;
        case ROLE_UNIT_TYPE:
        case ROLE_DEVICE_TYPE:
            if (value.toInt() == m_kind) return;
            m_kind = static_cast<uint16_t>(value.toInt());
            break;
        case ROLE_DOOR_CODE:
            if (value.toInt() == m_doorCode) return;
            m_doorCode = static_cast<uint8_t>(value.toInt());
            break;
        case ROLE_ONLINE:
            if (value.toBool() == IsOnline()) return;
            m_online = value.toBool() ? 1 : 0;
            Announce({ROLE_ONLINE, Qt::ForegroundRole});
            return;
        default:
            return;
    }
    // Reached by the roles that left the switch with break, those whose change concerns no role
    // but their own.
    Announce({role});
}

// Without this override QStandardItem would hand back a plain item that lacks the fields kept
// here.
QStandardItem* GroupTreeItem::clone() const { return new GroupTreeItem(*this); }

// Equal names share one character buffer through QString's implicit sharing: a thousand units
// named "Door 1" hold that text once. The set only grows, so a name stays in memory until the
// process ends. The mutex lets several threads call this.
QString SharedNodeName(const char* utf8) {
    static QMutex mutex;
    static QSet<QString> names;
    const QString name = QString::fromUtf8(utf8);
    QMutexLocker lock(&mutex);
    auto it = names.constFind(name);
    if (it == names.constEnd()) it = names.insert(name);
    return *it;
}

}  // namespace KWDXModel
