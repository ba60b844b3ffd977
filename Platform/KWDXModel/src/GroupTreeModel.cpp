/*
 * Shows a group, its devices and their units as a Qt item model without making an item for each
 * node up front. SiteTree supplies numbered nodes with their names, kinds and presence, while this
 * model keeps check marks, flags and page-given names by node number. The group's item is made at
 * once with an empty row per device; index() and GetItem() fill a row when it is asked for. A made
 * item sends its reads and writes back to the model by node, so both ways in see one state.
 * Changes in the site arrive as signals and go out twice: as dataChanged for made items, and by
 * node number for the tree control's view.
 */
#include "KWDXModel/GroupTreeModel.h"

#include <QBrush>
#include <QDataStream>
#include <QMimeData>
#include <QSignalBlocker>

#include <algorithm>
#include <cstring>

#include "KWDXModel/GroupTreeItem.h"
#include "KWDXModel/SiteTree.h"

namespace KWDXModel {

namespace {

const char kMimeType[] = "application/x-kwdx-node";
constexpr int kFlagsRole = Qt::UserRole - 1;  // where QStandardItem keeps its flags

QBrush OfflineText() { return QBrush(QColor(QRgb(OFFLINE_GREY))); }

}  // namespace

GroupTreeModel::GroupTreeModel(KWDXLogic::IDeviceManager* deviceManager, int, QObject* parent, bool)
    : QStandardItemModel(parent), m_pDeviceManager(deviceManager), m_site(SiteTree::Of(deviceManager)) {
    // Rows the page removes leave the device list first, before anyone
    // hears of it.
    connect(
        this, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex& parent, int first, int last) {
            // Row numbers match places in m_devices only directly below the group, so removals
            // under any other parent leave the list alone.
            if (itemFromIndex(parent) != m_pRoot || first < 0 || last >= static_cast<int>(m_devices.size()))
                return;
            // Removing rows 2 to 3 erases places 2 and 3, and later devices move up by two just as
            // their rows did.
            m_devices.erase(m_devices.begin() + first, m_devices.begin() + last + 1);
        });
    if (m_site) {
        connect(m_site.get(), &SiteTree::SignalNodeChanged, this, &GroupTreeModel::OnNodeChanged);
        connect(m_site.get(), &SiteTree::SignalNodesChanged, this, &GroupTreeModel::OnNodesChanged);
        connect(m_site.get(), &SiteTree::SignalDeviceRemoved, this, &GroupTreeModel::OnDeviceRemoved);
    }
    Build();
}

GroupTreeModel::~GroupTreeModel() = default;

// The group's item with a place for each device: the devices' items are
// made as they are asked for.
void GroupTreeModel::Build() {
    // The root gets its rows while it belongs to no model, so sizing it sends no row signals.
    // appendRow then hands it to the model, which owns it; m_pRoot is just a shortcut to it.
    auto* root = new GroupTreeItem(SiteTree::kGroup);
    m_pRoot = root;
    if (m_site) {
        m_devices.reserve(static_cast<size_t>(m_site->DeviceCount()));
        // Walking the device nodes upwards leaves m_devices ascending, which the binary searches
        // in RowOf and OnNodesChanged depend on.
        for (int device = 1; device <= m_site->DeviceCount(); ++device)
            if (!m_site->IsRemoved(device)) m_devices.push_back(device);
        if (!m_devices.empty()) {
            root->setColumnCount(1);
            root->setRowCount(static_cast<int>(m_devices.size()));
        }
    }
    appendRow(root);
}

// Gives the node's row below its parent, or -1. Removed devices leave no gap: with devices 1, 2
// and 3 and device 2 removed, node 3 stands in row 1. A unit's row is its distance from its
// device's first unit and says nothing about whether that device is still listed; MadeItem and
// ItemOf find that out as they climb to the device.
int GroupTreeModel::RowOf(int node) const {
    if (node == SiteTree::kGroup) return 0;
    if (!m_site || node < 0 || node >= m_site->NodeCount()) return -1;
    if (m_site->IsDevice(node)) {
        const auto it = std::lower_bound(m_devices.begin(), m_devices.end(), node);
        return it != m_devices.end() && *it == node ? static_cast<int>(it - m_devices.begin()) : -1;
    }
    return node - m_site->FirstChild(m_site->Parent(node));
}

// The reverse of RowOf, with -1 for a row that does not exist. Units have no children, so a unit
// as parent gives -1 too.
int GroupTreeModel::ChildNode(int parentNode, int row) const {
    if (parentNode < 0 || row < 0) return -1;
    if (parentNode == SiteTree::kGroup) return row < static_cast<int>(m_devices.size()) ? m_devices[row] : -1;
    if (!m_site || !m_site->IsDevice(parentNode) || row >= m_site->ChildCount(parentNode)) return -1;
    return m_site->FirstChild(parentNode) + row;
}

int GroupTreeModel::NodeOf(const QStandardItem* item) const {
    const GroupTreeItem* node = GroupTreeItem::Of(item);
    return node && item->model() == this ? node->Node() : -1;
}

int GroupTreeModel::NodeOf(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this) return -1;
    // QStandardItemModel keeps the parent item in the index's internal pointer. The node follows
    // from that parent and the row, so the child's own item need not exist and is not made here.
    const auto* parent = static_cast<const QStandardItem*>(index.internalPointer());
    if (parent == invisibleRootItem()) return index.row() == 0 && index.column() == 0 ? SiteTree::kGroup : -1;
    return index.column() == 0 ? ChildNode(NodeOf(parent), index.row()) : -1;
}

// Looks without making anything: it climbs to the group and comes back down, and gives null as
// soon as one item on the way has not been made. Without a site RowOf gives -1 for all but the
// group, so m_site is not touched when null.
QStandardItem* GroupTreeModel::MadeItem(int node) const {
    if (node == SiteTree::kGroup) return m_pRoot;
    const int row = RowOf(node);
    if (row < 0) return nullptr;
    QStandardItem* parent = MadeItem(m_site->Parent(node));
    return parent ? parent->child(row) : nullptr;
}

// The item takes its place without a word: the tree was already there.
QStandardItem* GroupTreeModel::ItemOf(int node) const {
    if (node == SiteTree::kGroup) return m_pRoot;
    const int row = RowOf(node);
    if (row < 0) return nullptr;
    QStandardItem* parent = ItemOf(m_site->Parent(node));
    if (parent == nullptr) return nullptr;
    // An item already in its place is handed out again, so pointers and values stored in it stay
    // good.
    if (QStandardItem* made = parent->child(row)) return made;
    auto* item = new GroupTreeItem(node);
    // The new item gets its empty rows now, so its child count is right before any child is made.
    // The column has to be there for the rows to hold children.
    const int children = m_site->ChildCount(node);
    if (children > 0) {
        item->setColumnCount(1);
        item->setRowCount(children);
    }
    // setChild would report a change while the caller is merely asking for an index or an item.
    // The blocker puts the model's former blocking state back when it goes out of scope.
    const QSignalBlocker quiet(const_cast<GroupTreeModel*>(this));
    parent->setChild(row, item);
    return item;
}

QModelIndex GroupTreeModel::index(int row, int column, const QModelIndex& parent) const {
    // The item has to be in place before the base class hands out the index: Qt fills an empty
    // place with a plain QStandardItem when it looks one up by index, and that item would know
    // nothing of its node. A row out of range becomes -1, for which ItemOf makes nothing.
    if (column == 0) ItemOf(parent.isValid() ? ChildNode(NodeOf(parent), row) : (row == 0 ? 0 : -1));
    return QStandardItemModel::index(row, column, parent);
}

// Makes the item if needed and leaves it owned by the model. An unknown id, or one of a removed
// device or its units, comes back from Find as -1 and gives null.
QStandardItem* GroupTreeModel::GetItem(int nodeType, int64_t id) const {
    if (nodeType == NODE_GROUP) return id == 0 ? m_pRoot : nullptr;
    if (!m_site || (nodeType != NODE_DEVICE && nodeType != NODE_CHANNEL)) return nullptr;
    return ItemOf(m_site->Find(nodeType, id));
}

int GroupTreeModel::NodeCount() const { return m_site ? m_site->NodeCount() : 1; }

// Every change of a node's state passes here.
uint8_t& GroupTreeModel::StateRef(int node) {
    // An empty m_state means that each node still has m_defaultState. The first write spreads that
    // default over all nodes, so the others keep what they had.
    if (m_state.empty()) m_state.assign(static_cast<size_t>(NodeCount()), m_defaultState);
    // The count goes up before the caller writes, so it also rises for a write that leaves the
    // device's byte as it was.
    if (m_site && m_site->IsDevice(node)) ++m_deviceMarks;
    return m_state[static_cast<size_t>(node)];
}

// Ask only for a node with kOwnFlags set: SetNodeData keeps that bit and the map entry together,
// and at() throws when there is no entry.
Qt::ItemFlags GroupTreeModel::OwnFlags(int node) const { return Qt::ItemFlags(m_ownFlags.at(node)); }

void GroupTreeModel::SetMark(int node, Qt::CheckState mark) {
    uint8_t& state = StateRef(node);
    // The old mark is cleared before the new one goes in. Going from Checked (2) to
    // PartiallyChecked (1) by a bare OR would give 3, which is no check state.
    state = static_cast<uint8_t>((state & ~kMarkBits) | kHasMark | (mark & kMarkBits));
}

void GroupTreeModel::SetCheckable(int node, bool checkable) {
    uint8_t& state = StateRef(node);
    // A node with flags of its own has its checkable flag in m_ownFlags, any other node in its
    // state byte; the change must go where the flags are kept. No signal is sent from here.
    if (state & kOwnFlags) {
        uint16_t& flags = m_ownFlags[node];
        flags = static_cast<uint16_t>(checkable ? flags | Qt::ItemIsUserCheckable
                                                : flags & ~Qt::ItemIsUserCheckable);
        return;
    }
    state = static_cast<uint8_t>(checkable ? state | kCheckable : state & ~kCheckable);
}

void GroupTreeModel::MakeAllCheckable(bool offlineUnits) {
    ++m_deviceMarks;
    const uint8_t checkable = kHasMark | kCheckable | Qt::Unchecked;
    // With no node state written yet and no units to leave out, changing the default covers the
    // whole tree without filling the table.
    if (m_state.empty() && (offlineUnits || !m_site)) {
        m_defaultState = checkable;
        return;
    }
    if (m_state.empty()) m_state.assign(static_cast<size_t>(NodeCount()), m_defaultState);
    for (size_t node = 0; node < m_state.size(); ++node) {
        uint8_t& state = m_state[node];
        // A node that already has a mark keeps it; one without a mark starts unchecked.
        if (!(state & kHasMark))
            state = static_cast<uint8_t>((state & ~kMarkBits) | kHasMark | Qt::Unchecked);
        uint16_t* own = (state & kOwnFlags) ? &m_ownFlags[static_cast<int>(node)] : nullptr;
        if (own)
            *own = static_cast<uint16_t>(*own | Qt::ItemIsUserCheckable);
        else
            state |= kCheckable;
    }
    if (offlineUnits || !m_site) return;
    for (int device = 1; device <= m_site->DeviceCount(); ++device) {
        // The loop above made everything checkable, so the units of offline devices are taken out
        // again here. The offline devices themselves stay checkable.
        if (m_site->IsOnline(device)) continue;
        const int first = m_site->FirstChild(device);
        for (int unit = first; unit < first + m_site->ChildCount(device); ++unit) SetCheckable(unit, false);
    }
}

std::vector<int> GroupTreeModel::TickedNodes() const {
    std::vector<int> ticked;
    ForEachTicked([&](int node) { ticked.push_back(node); });
    return ticked;
}

// The ascending ticks sorted by device in one counting pass: a device's node
// comes before its units' (the units follow every device), so each keeps
// its place within its device.
std::vector<int> GroupTreeModel::TickedInTreeOrder() const {
    std::vector<int> ticked = TickedNodes();
    if (!m_site || ticked.empty()) return ticked;
    const size_t devices = static_cast<size_t>(m_site->DeviceCount()) + 1;
    std::vector<uint8_t> listed(devices, 0);
    // Ticks of devices no longer in the model, and of their units, are left out of the result.
    for (int device : m_devices) listed[static_cast<size_t>(device)] = 1;
    const auto deviceOf = [&](int node) { return m_site->IsUnit(node) ? m_site->Parent(node) : node; };
    std::vector<int> start(devices + 1, 0);
    bool group = false;
    for (int node : ticked) {
        const int device = deviceOf(node);
        if (node == SiteTree::kGroup)
            group = true;
        else if (m_site->IsDevice(device) && listed[static_cast<size_t>(device)])
            ++start[static_cast<size_t>(device) + 1];
    }
    // The counts become starting places. Take devices 1 to 3, units 4 and 5 under device 1, unit 6
    // under device 2, and ticks 0, 2, 4, 6: the counts 0, 0, 1, 2, 0 become 0, 0, 1, 3, 3, and the
    // result is 0, 4, 2, 6.
    for (size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
    const size_t offset = group ? 1 : 0;
    std::vector<int> ordered(offset + static_cast<size_t>(start.back()));
    if (group) ordered[0] = SiteTree::kGroup;
    for (int node : ticked) {
        const int device = deviceOf(node);
        if (node != SiteTree::kGroup && m_site->IsDevice(device) && listed[static_cast<size_t>(device)])
            ordered[offset + static_cast<size_t>(start[static_cast<size_t>(device)]++)] = node;
    }
    return ordered;
}

// Tells which roles are held by node instead of in the item. A role that belongs to another node
// type, such as ROLE_ONLINE on a unit, is treated as an ordinary item role.
bool GroupTreeModel::OwnsRole(int nodeType, int role) {
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
        case Qt::CheckStateRole:
        case kFlagsRole:
        case ROLE_NODE_ID:
        case ROLE_NODE_TYPE:
            return true;
        case ROLE_UNIT_TYPE:
        case ROLE_DOOR_CODE:
            return nodeType == NODE_CHANNEL;
        case ROLE_DEVICE_TYPE:
        case ROLE_ONLINE:
            return nodeType == NODE_DEVICE;
        default:
            return false;
    }
}

QVariant GroupTreeModel::NodeData(int node, int role) const {
    if (!m_site && node != SiteTree::kGroup) return QVariant();
    const int type = m_site ? m_site->Type(node) : NODE_GROUP;
    if (!OwnsRole(type, role)) {
        const QStandardItem* item = MadeItem(node);
        // The base class is called by name because the item's own data() would come straight back
        // here and never end. Reading through MadeItem also means that a query makes no items.
        const QVariant own = item ? item->QStandardItem::data(role) : QVariant();
        if (!own.isValid() && role == Qt::ForegroundRole && type == NODE_DEVICE && !m_site->IsOnline(node))
            return OfflineText();
        return own;
    }
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole: {
            const auto own = m_ownNames.find(node);
            // A name given by a page goes before the site's, even after the site renames the
            // device.
            if (own != m_ownNames.end()) return own->second;
            return m_site ? m_site->Name(node) : tr("Default Group");
        }
        case Qt::CheckStateRole:
            // An invalid value, unlike Unchecked, makes views draw no check box at all.
            return (State(node) & kHasMark) ? QVariant(int(Mark(node))) : QVariant();
        case kFlagsRole:
            return int(Flags(node));
        case ROLE_NODE_ID:
            return qint64(m_site ? m_site->Id(node) : 0);
        case ROLE_NODE_TYPE:
            return type;
        case ROLE_UNIT_TYPE:
        case ROLE_DEVICE_TYPE:
            return m_site->Kind(node);
        case ROLE_DOOR_CODE:
            return m_site->DoorCode(node);
        case ROLE_ONLINE:
            return m_site->IsOnline(node);
        default:
            return QVariant();
    }
}

// The group's name and the names a page gave nodes, then the site's.
bool GroupTreeModel::AnyNameMayStartWith(const QString& text) const {
    // A true answer is just a maybe: the site's search also covers removed devices and names that
    // a page has replaced, and without a site the answer is true whatever the group is called.
    if (NodeData(SiteTree::kGroup, Qt::DisplayRole).toString().startsWith(text, Qt::CaseInsensitive))
        return true;
    for (const auto& own : m_ownNames)
        if (own.second.startsWith(text, Qt::CaseInsensitive)) return true;
    return !m_site || m_site->AnyNameStartsWith(text);
}

// A site's name is compared folded, where the site keeps it so: no text is
// made of it.
bool GroupTreeModel::NameStartsWith(int node, const QString& text, const std::string& folded) const {
    // The caller passes the same text twice, plain for Qt's comparison and folded by FoldedText
    // for the site's. The site gives null for a renamed device, which then goes the plain way.
    const char* site = m_site && node != SiteTree::kGroup && (m_ownNames.empty() || !m_ownNames.count(node))
                           ? m_site->FoldedName(node)
                           : nullptr;
    if (site == nullptr)
        return NodeData(node, Qt::DisplayRole).toString().startsWith(text, Qt::CaseInsensitive);
    // The comparison stops at the name's closing NUL, so the name "door" does not match the longer
    // "door 2" and nothing past the name is read.
    return std::strncmp(site, folded.c_str(), folded.size()) == 0;
}

// The node's own roles are held by node, any other role by its item; the
// site's (ids, kinds, presence) are not a page's to change, and a value a
// role cannot hold leaves the node as it is.
void GroupTreeModel::SetNodeData(int node, const QVariant& value, int role) {
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole: {
            const QString name = value.toString();
            // Setting the name already shown stores nothing, so the node goes on following the
            // site's name.
            if (name == NodeData(node, role).toString()) return;
            m_ownNames[node] = name;
            Announce(node, {Qt::DisplayRole, Qt::EditRole});
            return;
        }
        case Qt::CheckStateRole: {
            const bool had = (State(node) & kHasMark) != 0;
            if (value.isValid() && (value.toInt() < Qt::Unchecked || value.toInt() > Qt::Checked)) return;
            if (!value.isValid()) {
                if (!had) return;
                StateRef(node) &= static_cast<uint8_t>(~(kHasMark | kMarkBits));
            } else {
                // Having no mark differs from being unchecked, so setting Unchecked on a node
                // without a mark still counts as a change.
                if (had && Mark(node) == value.toInt()) return;
                SetMark(node, Qt::CheckState(value.toInt()));
            }
            Announce(node, {Qt::CheckStateRole});
            return;
        }
        case kFlagsRole: {
            const uint16_t flags = static_cast<uint16_t>(value.toInt());
            if (flags == Flags(node)) return;
            uint8_t& state = StateRef(node);
            // Flags that differ from the usual ones at most in being checkable fit in the state
            // byte. Any others are stored whole, so m_ownFlags holds just the exceptions.
            if ((flags & ~Qt::ItemIsUserCheckable) == kUsualFlags) {
                state = static_cast<uint8_t>((flags & Qt::ItemIsUserCheckable) ? state | kCheckable
                                                                               : state & ~kCheckable);
                state &= static_cast<uint8_t>(~kOwnFlags);
                m_ownFlags.erase(node);
            } else {
                state |= kOwnFlags;
                m_ownFlags[node] = flags;
            }
            Announce(node, {kFlagsRole});
            return;
        }
        default:
            // A role owned by the node but not handled above is dropped without a signal. Any
            // other role goes to the item, made if need be, whose setData stores it and tells the
            // view; it comes back here only for owned roles, so the two do not call each other in
            // circles.
            if (!OwnsRole(m_site ? m_site->Type(node) : NODE_GROUP, role))
                if (QStandardItem* item = ItemOf(node)) item->setData(value, role);
            return;
    }
}

// A made item's change reaches the model's listeners as any item's does
// (itemChanged follows from dataChanged); every change reaches the tree
// control's view by node.
void GroupTreeModel::Announce(int node, const QVector<int>& roles) {
    if (signalsBlocked()) return;
    if (QStandardItem* item = MadeItem(node)) {
        const QModelIndex self = item->index();
        emit dataChanged(self, self, roles);
    }
    emit SignalNodeChanged(node, roles);
}

void GroupTreeModel::OnNodeChanged(int node, const QVector<int>& roles) {
    if (RowOf(node) >= 0) Announce(node, roles);
}

// The made items' listeners hear of each run of made items side by side in
// one signal (a signal over items not made would make them); the tree
// control's view hears of all the nodes at once. The nodes ascend, as the
// devices' rows do: the walk finds the next device's row from the last one,
// in steps that double.
void GroupTreeModel::OnNodesChanged(const std::vector<int>& nodes, const QVector<int>& roles) {
    if (signalsBlocked() || !m_site) return;
    std::vector<int> listed;
    listed.reserve(nodes.size());
    QModelIndex first;
    QModelIndex last;
    auto device = m_devices.cbegin();
    for (int node : nodes) {
        const QStandardItem* item = nullptr;
        if (m_site->IsDevice(node)) {
            // With devices 1 to 10 listed and node 9 wanted, the steps land on 2, 4 and 8, the
            // next would pass the end, and the binary search finds 9 from there. This relies on
            // the nodes coming in ascending order.
            for (ptrdiff_t step = 1; device + step < m_devices.cend() && device[step] <= node; step *= 2)
                device += step;
            device = std::lower_bound(device, m_devices.cend(), node);
            if (device == m_devices.cend() || *device != node) continue;
            item = m_pRoot->child(static_cast<int>(device - m_devices.cbegin()));
        } else {
            if (RowOf(node) < 0) continue;
            item = MadeItem(node);
        }
        listed.push_back(node);
        if (item == nullptr) continue;
        const QModelIndex index = item->index();
        // A run ends at a new parent or a skipped row: made items in rows 3, 4 and 6 give one
        // signal for 3 to 4 and another for 6.
        if (!last.isValid() || index.parent() != last.parent() || index.row() != last.row() + 1) {
            if (last.isValid()) emit dataChanged(first, last, roles);
            first = index;
        }
        last = index;
    }
    // The last run has no successor to close it, so it is sent after the loop.
    if (last.isValid()) emit dataChanged(first, last, roles);
    if (!listed.empty()) emit SignalNodesChanged(listed, roles);
}

void GroupTreeModel::OnDeviceRemoved(int device) {
    const int row = RowOf(device);
    // m_devices is not touched here: removing the row sets off the rowsRemoved handler from the
    // constructor, which erases the entry. A device already gone has no row and is passed over.
    if (row >= 0) m_pRoot->removeRow(row);
}

QVariant GroupTreeModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::ToolTipRole) return QStandardItemModel::data(index, role);
    const QVariant tip = QStandardItemModel::data(index, role);
    // An item without a tooltip of its own shows its name.
    return tip.isValid() ? tip : QStandardItemModel::data(index, Qt::DisplayRole);
}

// Reads what mimeData wrote, a 64-bit id and then a 32-bit type; order and widths must stay the
// same in both. When the data is too short or the type is out of range, node is left unchanged.
bool GroupTreeModel::ParserMimeData(QByteArray& data, tagMimeData& node) {
    QDataStream in(&data, QIODevice::ReadOnly);
    qint64 id = 0;
    qint32 type = 0;
    in >> id >> type;
    if (in.status() != QDataStream::Ok || type < NODE_GROUP || type > NODE_EMAP) return false;
    node.id = id;
    node.nodeType = type;
    return true;
}

QStringList GroupTreeModel::mimeTypes() const { return {QLatin1String(kMimeType)}; }

QMimeData* GroupTreeModel::mimeData(const QModelIndexList& indexes) const {
    if (indexes.isEmpty()) return nullptr;
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    // Just the first index is carried, however many are selected.
    out << indexes.first().data(ROLE_NODE_ID).toLongLong()
        << qint32(indexes.first().data(ROLE_NODE_TYPE).toInt());
    auto* mime = new QMimeData;
    mime->setData(QLatin1String(kMimeType), data);
    return mime;
}

// ---- the item

GroupTreeModel* GroupTreeItem::Owner() const { return qobject_cast<GroupTreeModel*>(model()); }

QVariant GroupTreeItem::data(int role) const {
    const GroupTreeModel* owner = Owner();
    // An item outside a GroupTreeModel has no node state to ask and works as a plain
    // QStandardItem.
    return owner ? owner->NodeData(m_node, role) : QStandardItem::data(role);
}

void GroupTreeItem::setData(const QVariant& value, int role) {
    GroupTreeModel* owner = Owner();
    if (!owner) {
        QStandardItem::setData(value, role);
        return;
    }
    if (GroupTreeModel::OwnsRole(owner->NodeData(m_node, ROLE_NODE_TYPE).toInt(), role)) {
        owner->SetNodeData(m_node, value, role);
        return;
    }
    QStandardItem::setData(value, role);
    // The base class tells the model's ordinary listeners; the tree control's view listens by node
    // and needs this signal of its own.
    if (!owner->signalsBlocked()) emit owner->SignalNodeChanged(m_node, {role});
}

}  // namespace KWDXModel
