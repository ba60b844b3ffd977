#include "GroupTreeFilter.h"

#include <QStandardItemModel>

#include <algorithm>

#include "KWDXModel/GroupTreeItem.h"
#include "KWDXModel/GroupTreeModel.h"

namespace KWDXComponent {

using KWDXModel::GroupTreeItem;

// What the filter reads of a node: straight from the tree's own items, and
// through the roles for any other item.
struct FilterNode {
    explicit FilterNode(const QStandardItem* item) : item(item), fast(GroupTreeItem::Of(item)) {}
    int Type() const { return fast ? fast->NodeType() : item->data(KWDXModel::ROLE_NODE_TYPE).toInt(); }
    qint64 Id() const { return fast ? fast->NodeId() : item->data(KWDXModel::ROLE_NODE_ID).toLongLong(); }
    // A device's type or a channel's unit type.
    int Kind(int role) const { return fast ? fast->Kind() : item->data(role).toInt(); }
    uint16_t Flags() const { return static_cast<uint16_t>(fast ? fast->Flags() : item->flags()); }

    const QStandardItem* item;
    const GroupTreeItem* fast;
};

namespace {

// The roles whose change can change what the filter shows.
bool FilterReads(const QVector<int>& roles) {
    if (roles.isEmpty()) return true;
    for (int role : roles)
        if (role == Qt::DisplayRole || role == Qt::EditRole || role == KWDXModel::ROLE_NODE_ID ||
            role == KWDXModel::ROLE_NODE_TYPE || role == KWDXModel::ROLE_UNIT_TYPE ||
            role == KWDXModel::ROLE_DEVICE_TYPE)
            return true;
    return false;
}

}  // namespace

GroupTreeFilter::GroupTreeFilter(QObject* parent) : QAbstractProxyModel(parent) {}

GroupTreeFilter::~GroupTreeFilter() = default;

void GroupTreeFilter::SetSource(QStandardItemModel* model) {
    beginResetModel();
    if (m_pModel) disconnect(m_pModel, nullptr, this, nullptr);
    m_pModel = model;
    Clear();
    m_bChanging = false;
    setSourceModel(model);
    if (model) {
        // A change of the model's rows is a new shown tree: the old one
        // goes before the rows do, and the new one is worked out after.
        const auto begin = [this] { BeginChange(); };
        const auto end = [this] { EndChange(); };
        connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, begin);
        connect(model, &QAbstractItemModel::rowsInserted, this, end);
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, begin);
        connect(model, &QAbstractItemModel::rowsRemoved, this, end);
        connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, begin);
        connect(model, &QAbstractItemModel::rowsMoved, this, end);
        connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, begin);
        connect(model, &QAbstractItemModel::layoutChanged, this, end);
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, begin);
        connect(model, &QAbstractItemModel::modelReset, this, end);
        connect(model, &QAbstractItemModel::dataChanged, this, &GroupTreeFilter::OnDataChanged);
        connect(model, &QObject::destroyed, this, [this] {
            beginResetModel();
            m_pModel = nullptr;
            Clear();
            m_bChanging = false;
            endResetModel();
        });
        Rebuild();
    }
    endResetModel();
}

void GroupTreeFilter::SetSearch(const QString& search) {
    m_search = search;
    Refresh();
}

void GroupTreeFilter::Refresh() {
    if (m_bChanging) return;  // the model's change ends with a new tree anyway
    beginResetModel();
    Rebuild();
    endResetModel();
}

void GroupTreeFilter::BeginChange() {
    if (m_bChanging) return;
    m_bChanging = true;
    beginResetModel();
    Clear();
}

void GroupTreeFilter::EndChange() {
    if (!m_bChanging) return;
    Rebuild();
    m_bChanging = false;
    endResetModel();
}

void GroupTreeFilter::OnDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                    const QVector<int>& roles) {
    if (m_bChanging || !m_pModel) return;
    if (FilterReads(roles)) {
        // A new name or type: the shown tree is worked out again once, after
        // the changes of this turn (a burst of device updates is one).
        if (m_bRefreshPosted) return;
        m_bRefreshPosted = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_bRefreshPosted = false;
                Refresh();
            },
            Qt::QueuedConnection);
        return;
    }
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const QModelIndex source = topLeft.sibling(row, 0);
        if (roles.contains(Qt::UserRole - 1)) TakeFlags(source);  // where QStandardItem keeps its flags
        const QModelIndex shown = mapFromSource(source);
        if (shown.isValid()) emit dataChanged(shown, shown, roles);
    }
}

bool GroupTreeFilter::ListedAlone(const QStandardItem* item) const { return Listed(FilterNode(item)); }

bool GroupTreeFilter::Listed(const FilterNode& node) const {
    switch (node.Type()) {
        case KWDXModel::NODE_EMAP:
            return !hideEmap;
        case KWDXModel::NODE_CHANNEL: {
            if (hideChannel) return false;
            const int unitType = node.Kind(KWDXModel::ROLE_UNIT_TYPE);
            if (hiddenUnitTypes.count(unitType) || channelBlack.count(unitType)) return false;
            if (!hiddenChannels.empty() && hiddenChannels.count(node.Id())) return false;
            if (deviceChannelTypes.empty()) return true;
            const QStandardItem* device = node.item->parent();
            const auto only =
                deviceChannelTypes.find(device ? FilterNode(device).Kind(KWDXModel::ROLE_DEVICE_TYPE) : 0);
            return only == deviceChannelTypes.end() || only->second.count(unitType) != 0;
        }
        case KWDXModel::NODE_DEVICE: {
            const int type = node.Kind(KWDXModel::ROLE_DEVICE_TYPE);
            if (blackList.count(type) || (hideUnknown && type == 0)) return false;
            if (!hiddenDevices.empty() && hiddenDevices.count(node.Id())) return false;
            return whiteList.empty() || whiteList.count(type) != 0;
        }
        default:
            return true;
    }
}

bool GroupTreeFilter::IsListed(const QStandardItem* item) const {
    if (!item || !m_pModel || item->model() != m_pModel) return false;
    for (const QStandardItem* node = item; node; node = node->parent())
        if (!ListedAlone(node)) return false;
    return true;
}

bool GroupTreeFilter::NameHolds(const FilterNode& node, MatchCache& cache) const {
    const QString other = node.fast ? QString() : node.item->text();
    const QString& name = node.fast ? node.fast->Name() : other;
    const void* text = name.constData();
    MatchSlot& slot = cache[(reinterpret_cast<uintptr_t>(text) >> 4) % cache.size()];
    if (node.fast && slot.name == text) return slot.holds;
    const bool holds = name.contains(m_search, Qt::CaseInsensitive);
    slot = {text, holds};
    return holds;
}

// A device found by its own name comes with its channels, a channel by its
// own name under its device; groups and e-maps are found only through what
// lies below them. Without a search every listed node shows.
int GroupTreeFilter::Collect(QStandardItem* parent, bool deviceFound, size_t depth, MatchCache& cache) {
    if (m_found.size() <= depth) m_found.resize(depth + 1);
    std::vector<Found>& found = m_found[depth];  // a deque keeps it in place as deeper passes add theirs
    found.clear();
    const bool searching = !m_search.isEmpty();
    const int count = parent->rowCount();
    for (int row = 0; row < count; ++row) {
        QStandardItem* child = parent->child(row);
        if (!child) continue;
        const FilterNode node(child);
        if (!Listed(node)) continue;
        bool shown = !searching;
        bool childFound = false;
        if (searching) {
            const int type = node.Type();
            if (type == KWDXModel::NODE_DEVICE) shown = childFound = NameHolds(node, cache);
            if (type == KWDXModel::NODE_CHANNEL) shown = deviceFound || NameHolds(node, cache);
        }
        const int below = child->hasChildren() ? Collect(child, childFound, depth + 1, cache) : -1;
        if (shown || below >= 0) found.push_back({row, node.Flags(), below});
    }
    if (found.empty()) return -1;
    // The children's own branches are laid out already: this branch's
    // entries follow them, side by side.
    const int branch = static_cast<int>(m_branches.size());
    m_branches.push_back({parent, -1, 0, static_cast<int>(m_rows.size()), static_cast<int>(found.size())});
    for (size_t i = 0; i < found.size(); ++i) {
        m_rows.push_back(found[i].row);
        m_flags.push_back(found[i].flags);
        m_below.push_back(found[i].below);
        if (found[i].below < 0) continue;
        Branch& below = m_branches[static_cast<size_t>(found[i].below)];
        below.parent = branch;
        below.row = static_cast<int>(i);
    }
    return branch;
}

void GroupTreeFilter::Clear() {
    m_top = -1;
    m_branches.clear();
    m_rows.clear();
    m_flags.clear();
    m_below.clear();
}

void GroupTreeFilter::Rebuild() {
    Clear();
    if (!m_pModel) return;
    MatchCache cache{};
    m_top = Collect(m_pModel->invisibleRootItem(), false, 0, cache);
}

int GroupTreeFilter::ShownRow(int branch, int sourceRow) const {
    const auto begin = m_rows.begin() + m_branches[static_cast<size_t>(branch)].first;
    const auto end = begin + m_branches[static_cast<size_t>(branch)].count;
    const auto it = std::lower_bound(begin, end, sourceRow);
    return it != end && *it == sourceRow ? static_cast<int>(it - begin) : -1;
}

int GroupTreeFilter::ShownChildren(QStandardItem* item) const {
    if (!item || !m_pModel) return -1;
    if (item == m_pModel->invisibleRootItem()) return m_top;
    if (item->model() != m_pModel) return -1;
    const int above = ShownChildren(item->parent() ? item->parent() : m_pModel->invisibleRootItem());
    if (above < 0) return -1;
    const int shown = ShownRow(above, item->row());
    return shown < 0 ? -1 : Below(above, shown);
}

QStandardItem* GroupTreeFilter::ChildAt(int branch, int i) const {
    return BranchAt(branch).item->child(m_rows[Entry(branch, i)]);
}

bool GroupTreeFilter::IsShown(QStandardItem* item) const {
    return item && m_pModel && item->model() == m_pModel && mapFromSource(item->index()).isValid();
}

QModelIndex GroupTreeFilter::IndexOf(int branch) const {
    const Branch& b = BranchAt(branch);
    if (b.parent < 0) return QModelIndex();
    return createIndex(b.row, 0, quintptr(b.parent));
}

int GroupTreeFilter::BranchOf(const QModelIndex& proxyParent) const {
    if (!proxyParent.isValid()) return m_top;
    if (proxyParent.model() != this) return -1;
    return Below(static_cast<int>(proxyParent.internalId()), proxyParent.row());
}

QStandardItem* GroupTreeFilter::ItemAt(const QModelIndex& proxy) const {
    if (!proxy.isValid() || proxy.model() != this || !m_pModel) return nullptr;
    return ChildAt(static_cast<int>(proxy.internalId()), proxy.row());
}

QModelIndex GroupTreeFilter::mapToSource(const QModelIndex& proxy) const {
    QStandardItem* item = ItemAt(proxy);
    return item ? item->index() : QModelIndex();
}

Qt::ItemFlags GroupTreeFilter::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this || !m_pModel) return Qt::NoItemFlags;
    const size_t entry = Entry(static_cast<int>(index.internalId()), index.row());
    Qt::ItemFlags flags(m_flags[entry]);
    if (m_below[entry] < 0) flags |= Qt::ItemNeverHasChildren;
    return flags;
}

void GroupTreeFilter::TakeFlags(const QModelIndex& source) {
    const QModelIndex shown = mapFromSource(source);
    if (!shown.isValid()) return;
    m_flags[Entry(static_cast<int>(shown.internalId()), shown.row())] =
        FilterNode(m_pModel->itemFromIndex(source)).Flags();
}

QModelIndex GroupTreeFilter::mapFromSource(const QModelIndex& source) const {
    if (!source.isValid() || !m_pModel || source.model() != m_pModel) return QModelIndex();
    QStandardItem* item = m_pModel->itemFromIndex(source);
    if (!item) return QModelIndex();
    const int branch = ShownChildren(item->parent() ? item->parent() : m_pModel->invisibleRootItem());
    if (branch < 0) return QModelIndex();
    const int shown = ShownRow(branch, source.row());
    return shown < 0 ? QModelIndex() : createIndex(shown, 0, quintptr(branch));
}

QModelIndex GroupTreeFilter::index(int row, int column, const QModelIndex& parent) const {
    const int branch = BranchOf(parent);
    if (branch < 0 || column != 0 || row < 0 || row >= BranchAt(branch).count) return QModelIndex();
    return createIndex(row, 0, quintptr(branch));
}

QModelIndex GroupTreeFilter::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.model() != this) return QModelIndex();
    return IndexOf(static_cast<int>(child.internalId()));
}

int GroupTreeFilter::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0) return 0;
    const int branch = BranchOf(parent);
    return branch < 0 ? 0 : BranchAt(branch).count;
}

int GroupTreeFilter::columnCount(const QModelIndex&) const { return m_pModel ? 1 : 0; }

bool GroupTreeFilter::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

}  // namespace KWDXComponent
