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
    QString Name() const { return fast ? fast->Name() : item->text(); }

    const QStandardItem* item;
    const GroupTreeItem* fast;
};

namespace {

// The row of a child among the shown ones, or -1.
int ShownRow(const std::vector<int>& rows, int row) {
    const auto it = std::lower_bound(rows.begin(), rows.end(), row);
    return it != rows.end() && *it == row ? static_cast<int>(it - rows.begin()) : -1;
}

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
    m_top.reset();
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
            m_top.reset();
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
    m_top.reset();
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
        const QModelIndex shown = mapFromSource(topLeft.sibling(row, 0));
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

// Sites name the units of each device alike and the tree shares the names,
// so each name is matched once per search.
bool GroupTreeFilter::NameHolds(const FilterNode& node, MatchCache& cache) const {
    const QString name = node.Name();
    const auto known = cache.find(name.constData());
    if (known != cache.end()) return known->second;
    const bool holds = name.contains(m_search, Qt::CaseInsensitive);
    cache.emplace(name.constData(), holds);
    return holds;
}

// A device found by its own name comes with its channels, a channel by its
// own name under its device; groups and e-maps are found only through what
// lies below them. Without a search every listed node shows.
bool GroupTreeFilter::Collect(Branch& branch, bool deviceFound, MatchCache& cache) const {
    const bool searching = !m_search.isEmpty();
    QStandardItem* parent = branch.item;
    const int count = parent->rowCount();
    for (int row = 0; row < count; ++row) {
        QStandardItem* child = parent->child(row);
        if (!child) continue;
        const FilterNode node(child);
        if (!Listed(node)) continue;
        bool found = !searching;
        bool childFound = false;
        if (searching) {
            const int type = node.Type();
            if (type == KWDXModel::NODE_DEVICE) found = childFound = NameHolds(node, cache);
            if (type == KWDXModel::NODE_CHANNEL) found = deviceFound || NameHolds(node, cache);
        }
        std::unique_ptr<Branch> below;
        if (child->hasChildren()) {
            below = std::make_unique<Branch>();
            below->item = child;
            below->parent = &branch;
            below->row = static_cast<int>(branch.rows.size());
            if (!Collect(*below, childFound, cache)) below.reset();
        }
        if (!found && !below) continue;
        // The branches below are kept once a child has one (the earlier
        // children's are null).
        const bool keep = below || !branch.children.empty();
        if (keep) branch.children.resize(branch.rows.size());
        branch.rows.push_back(row);
        if (keep) branch.children.push_back(std::move(below));
    }
    return !branch.rows.empty();
}

void GroupTreeFilter::Rebuild() {
    m_top.reset();
    if (!m_pModel) return;
    m_top = std::make_unique<Branch>();
    m_top->item = m_pModel->invisibleRootItem();
    MatchCache cache;
    Collect(*m_top, false, cache);
}

const GroupTreeFilter::Branch* GroupTreeFilter::ShownChildren(QStandardItem* item) const {
    if (!item || !m_pModel || !m_top) return nullptr;
    if (item == m_pModel->invisibleRootItem()) return m_top.get();
    if (item->model() != m_pModel) return nullptr;
    QStandardItem* parent = item->parent() ? item->parent() : m_pModel->invisibleRootItem();
    const Branch* above = ShownChildren(parent);
    if (!above || above->children.empty()) return nullptr;
    const int shown = ShownRow(above->rows, item->row());
    return shown < 0 ? nullptr : above->children[static_cast<size_t>(shown)].get();
}

bool GroupTreeFilter::IsShown(QStandardItem* item) const {
    return item && m_pModel && item->model() == m_pModel && mapFromSource(item->index()).isValid();
}

QModelIndex GroupTreeFilter::IndexOf(const Branch& branch) const {
    if (!branch.parent) return QModelIndex();
    return createIndex(branch.row, 0, const_cast<Branch*>(branch.parent));
}

const GroupTreeFilter::Branch* GroupTreeFilter::BranchOf(const QModelIndex& proxyParent) const {
    if (!proxyParent.isValid()) return m_top.get();
    if (proxyParent.model() != this) return nullptr;
    const auto* above = static_cast<const Branch*>(proxyParent.internalPointer());
    if (above->children.empty()) return nullptr;
    return above->children[static_cast<size_t>(proxyParent.row())].get();
}

QStandardItem* GroupTreeFilter::ItemAt(const QModelIndex& proxy) const {
    if (!proxy.isValid() || proxy.model() != this || !m_pModel) return nullptr;
    const auto* branch = static_cast<const Branch*>(proxy.internalPointer());
    return branch->item->child(branch->rows[static_cast<size_t>(proxy.row())]);
}

QModelIndex GroupTreeFilter::mapToSource(const QModelIndex& proxy) const {
    QStandardItem* item = ItemAt(proxy);
    return item ? item->index() : QModelIndex();
}

Qt::ItemFlags GroupTreeFilter::flags(const QModelIndex& index) const {
    QStandardItem* item = ItemAt(index);
    if (!item) return Qt::NoItemFlags;
    const GroupTreeItem* node = GroupTreeItem::Of(item);
    Qt::ItemFlags flags = node ? node->Flags() : item->flags();
    if (!hasChildren(index)) flags |= Qt::ItemNeverHasChildren;
    return flags;
}

QModelIndex GroupTreeFilter::mapFromSource(const QModelIndex& source) const {
    if (!source.isValid() || !m_pModel || source.model() != m_pModel) return QModelIndex();
    QStandardItem* item = m_pModel->itemFromIndex(source);
    if (!item) return QModelIndex();
    const Branch* branch = ShownChildren(item->parent() ? item->parent() : m_pModel->invisibleRootItem());
    if (!branch) return QModelIndex();
    const int shown = ShownRow(branch->rows, source.row());
    return shown < 0 ? QModelIndex() : createIndex(shown, 0, const_cast<Branch*>(branch));
}

QModelIndex GroupTreeFilter::index(int row, int column, const QModelIndex& parent) const {
    const Branch* branch = BranchOf(parent);
    if (!branch || column != 0 || row < 0 || row >= static_cast<int>(branch->rows.size()))
        return QModelIndex();
    return createIndex(row, 0, const_cast<Branch*>(branch));
}

QModelIndex GroupTreeFilter::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.model() != this) return QModelIndex();
    const auto* branch = static_cast<const Branch*>(child.internalPointer());
    return IndexOf(*branch);
}

int GroupTreeFilter::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0) return 0;
    const Branch* branch = BranchOf(parent);
    return branch ? static_cast<int>(branch->rows.size()) : 0;
}

int GroupTreeFilter::columnCount(const QModelIndex&) const { return m_pModel ? 1 : 0; }

bool GroupTreeFilter::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

}  // namespace KWDXComponent
