#include "GroupTreeFilter.h"

#include <algorithm>
#include <array>

#include "KWDXModel/GroupTreeModel.h"
#include "KWDXModel/SiteTree.h"

namespace KWDXComponent {

using KWDXModel::SiteTree;

GroupTreeFilter::GroupTreeFilter(QObject* parent) : QAbstractProxyModel(parent) {}

GroupTreeFilter::~GroupTreeFilter() = default;

void GroupTreeFilter::SetSource(KWDXModel::GroupTreeModel* model) {
    beginResetModel();
    if (m_pModel) disconnect(m_pModel, nullptr, this, nullptr);
    m_pModel = model;
    m_pSite = model ? model->Site() : nullptr;
    Clear();
    m_listed.clear();
    m_hits.clear();
    m_bChanging = false;
    setSourceModel(model);
    if (model) {
        // A change of the model's rows is a new shown tree: the old one goes
        // before the rows do, and the new one is worked out after.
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
        connect(model, &KWDXModel::GroupTreeModel::SignalNodeChanged, this, &GroupTreeFilter::OnNodeChanged);
        connect(model, &KWDXModel::GroupTreeModel::SignalNodesChanged, this,
                &GroupTreeFilter::OnNodesChanged);
        connect(model, &QObject::destroyed, this, [this] {
            beginResetModel();
            m_pModel = nullptr;
            m_pSite = nullptr;
            Clear();
            m_bChanging = false;
            endResetModel();
        });
    }
    endResetModel();
}

void GroupTreeFilter::SetSearch(const QString& search, bool relist) {
    m_search = search;
    if (relist && m_pModel) ListNodes();
    Reset();
}

void GroupTreeFilter::SetUpChanged() {
    if (m_pModel) ListNodes();
    Reset();
}

void GroupTreeFilter::Reset() {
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

// A new name or type can change what shows: the shown tree is worked out
// again once, after the changes of this turn (a burst of device updates is
// one). Any other change is the shown node's alone.
void GroupTreeFilter::OnNodeChanged(int node, const QVector<int>& roles) {
    if (m_bChanging || !m_pModel) return;
    const bool kind =
        roles.contains(KWDXModel::ROLE_DEVICE_TYPE) || roles.contains(KWDXModel::ROLE_UNIT_TYPE);
    const bool name = roles.contains(Qt::DisplayRole) || roles.contains(Qt::EditRole);
    if (kind || (name && !m_search.isEmpty())) {
        if (!m_bRefreshPosted) {
            m_bRefreshPosted = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_bRefreshPosted = false;
                    SetUpChanged();
                },
                Qt::QueuedConnection);
        }
        return;
    }
    const QModelIndex shown = ShownIndex(node);
    if (shown.isValid()) emit dataChanged(shown, shown, roles);
}

// Nodes told together (the presence of many devices) are the shown rows
// alone: one signal per branch, from its first shown row among them to its
// last, which the view takes as a repaint of the rows on screen. The nodes
// ascend, as a branch's rows do: the first is found from the front, the
// last from the back.
void GroupTreeFilter::OnNodesChanged(const std::vector<int>& nodes, const QVector<int>& roles) {
    if (m_bChanging || !m_pModel || !m_pSite || nodes.empty()) return;
    const bool kind =
        roles.contains(KWDXModel::ROLE_DEVICE_TYPE) || roles.contains(KWDXModel::ROLE_UNIT_TYPE);
    const bool name = roles.contains(Qt::DisplayRole) || roles.contains(Qt::EditRole);
    if (kind || (name && !m_search.isEmpty())) {
        OnNodeChanged(nodes.front(), roles);  // the shown tree is worked out again, once
        return;
    }
    struct Span {
        int branch;
        int first;
        int last;
    };
    std::vector<Span> spans;
    const auto spanOf = [&spans](int branch) {
        return std::find_if(spans.begin(), spans.end(),
                            [branch](const Span& s) { return s.branch == branch; });
    };
    const auto branchOf = [this](int node) {
        return node > SiteTree::kGroup && node < m_pSite->NodeCount() ? ShownChildren(m_pSite->Parent(node))
                                                                      : -1;
    };
    for (int node : nodes) {
        const int branch = branchOf(node);
        if (branch < 0 || spanOf(branch) != spans.end()) continue;
        const int row = ShownEntry(branch, node);
        if (row >= 0) spans.push_back({branch, row, -1});
    }
    size_t open = spans.size();
    for (auto node = nodes.rbegin(); node != nodes.rend() && open > 0; ++node) {
        const int branch = branchOf(*node);
        const auto span = branch < 0 ? spans.end() : spanOf(branch);
        if (span == spans.end() || span->last >= 0) continue;
        span->last = ShownEntry(branch, *node);
        if (span->last >= 0) --open;
    }
    for (const Span& span : spans)
        emit dataChanged(createIndex(span.first, 0, quintptr(span.branch)),
                         createIndex(span.last, 0, quintptr(span.branch)), roles);
}

// Per node, once per set-up change: the lists are looked up per device and
// per unit type, not per unit.
void GroupTreeFilter::ListNodes() {
    if (!m_pSite) {
        m_listed.assign(1, 1);
        return;
    }
    const SiteTree& site = *m_pSite;
    m_listed.assign(static_cast<size_t>(site.NodeCount()), 0);
    m_listed[SiteTree::kGroup] = 1;
    std::array<int8_t, 64> unitTypeShown;
    unitTypeShown.fill(-1);
    const auto typeShown = [&](int unitType) {
        const bool shown = !hiddenUnitTypes.count(unitType) && !channelBlack.count(unitType);
        if (unitType < 0 || unitType >= static_cast<int>(unitTypeShown.size())) return shown;
        if (unitTypeShown[static_cast<size_t>(unitType)] < 0)
            unitTypeShown[static_cast<size_t>(unitType)] = shown;
        return unitTypeShown[static_cast<size_t>(unitType)] == 1;
    };
    for (int device : m_pModel->Devices()) {
        const int type = site.Kind(device);
        m_listed[static_cast<size_t>(device)] =
            !blackList.count(type) && !(hideUnknown && type == 0) &&
            (hiddenDevices.empty() || !hiddenDevices.count(site.Id(device))) &&
            (whiteList.empty() || whiteList.count(type) != 0);
        if (hideChannel) continue;
        const auto only = deviceChannelTypes.find(type);
        const std::set<int>* onlyTypes = only == deviceChannelTypes.end() ? nullptr : &only->second;
        const int first = site.FirstChild(device);
        const int end = first + site.ChildCount(device);
        for (int unit = first; unit < end; ++unit) {
            const int unitType = site.Kind(unit);
            m_listed[static_cast<size_t>(unit)] =
                typeShown(unitType) && (hiddenChannels.empty() || !hiddenChannels.count(site.Id(unit))) &&
                (!onlyTypes || onlyTypes->count(unitType) != 0);
        }
    }
}

bool GroupTreeFilter::ListedAlone(int node) const {
    return node >= 0 && static_cast<size_t>(node) < m_listed.size() &&
           m_listed[static_cast<size_t>(node)] != 0;
}

bool GroupTreeFilter::IsListed(int node) const {
    for (; node >= 0; node = m_pSite ? m_pSite->Parent(node) : -1)
        if (!ListedAlone(node)) return false;
    return true;
}

void GroupTreeFilter::Clear() {
    m_top = -1;
    m_branches.clear();
    m_nodes.clear();
    m_below.clear();
}

// A device found by its own name comes with its listed channels, a channel
// by its own name under its device; the group is found only through what
// lies below it. Without a search every listed node shows. The devices'
// branches are laid out first, then the group's, then the top.
void GroupTreeFilter::Rebuild() {
    Clear();
    if (!m_pModel) return;
    if (m_listed.size() != (m_pSite ? static_cast<size_t>(m_pSite->NodeCount()) : 1)) ListNodes();
    const bool searching = !m_search.isEmpty();
    if (searching && m_pSite) m_pSite->Match(m_search, m_hits);
    m_found.clear();
    if (m_pSite) {
        const SiteTree& site = *m_pSite;
        for (int device : m_pModel->Devices()) {
            if (!m_listed[static_cast<size_t>(device)]) continue;
            const bool found = !searching || m_hits[static_cast<size_t>(device)];
            const int first = static_cast<int>(m_nodes.size());
            const int begin = site.FirstChild(device);
            const int end = begin + site.ChildCount(device);
            for (int unit = begin; unit < end; ++unit) {
                if (!m_listed[static_cast<size_t>(unit)]) continue;
                if (!found && !m_hits[static_cast<size_t>(unit)]) continue;
                m_nodes.push_back(unit);
                m_below.push_back(-1);
            }
            const int count = static_cast<int>(m_nodes.size()) - first;
            int below = -1;
            if (count > 0) {
                below = static_cast<int>(m_branches.size());
                m_branches.push_back({device, -1, 0, first, count, 0});
            }
            if (found || below >= 0) m_found.push_back({device, below});
        }
    }
    int group = -1;
    if (!m_found.empty()) {
        group = static_cast<int>(m_branches.size());
        int branches = 0;
        const int first = static_cast<int>(m_nodes.size());
        for (size_t i = 0; i < m_found.size(); ++i) {
            m_nodes.push_back(m_found[i].node);
            m_below.push_back(m_found[i].below);
            if (m_found[i].below < 0) continue;
            ++branches;
            Branch& below = m_branches[static_cast<size_t>(m_found[i].below)];
            below.parent = group;
            below.row = static_cast<int>(i);
        }
        m_branches.push_back({SiteTree::kGroup, -1, 0, first, static_cast<int>(m_found.size()), branches});
    }
    if (searching && group < 0) return;
    m_top = static_cast<int>(m_branches.size());
    m_branches.push_back({-1, -1, 0, static_cast<int>(m_nodes.size()), 1, group >= 0 ? 1 : 0});
    m_nodes.push_back(SiteTree::kGroup);
    m_below.push_back(group);
    if (group >= 0) m_branches[static_cast<size_t>(group)].parent = m_top;
}

int GroupTreeFilter::ShownEntry(int branch, int node) const {
    const Branch& b = BranchAt(branch);
    const auto begin = m_nodes.begin() + b.first;
    const auto end = begin + b.count;
    const auto it = std::lower_bound(begin, end, node);
    return it != end && *it == node ? static_cast<int>(it - begin) : -1;
}

int GroupTreeFilter::ShownChildren(int node) const {
    if (node < 0 || m_top < 0) return -1;
    if (node == SiteTree::kGroup) return Below(m_top, 0);
    if (!m_pSite || !m_pSite->IsDevice(node)) return -1;
    const int group = Below(m_top, 0);
    if (group < 0) return -1;
    const int i = ShownEntry(group, node);
    return i < 0 ? -1 : Below(group, i);
}

QModelIndex GroupTreeFilter::ShownIndex(int node) const {
    if (node < 0 || m_top < 0) return QModelIndex();
    if (node == SiteTree::kGroup) return createIndex(0, 0, quintptr(m_top));
    if (!m_pSite || node >= m_pSite->NodeCount()) return QModelIndex();
    const int branch = ShownChildren(m_pSite->Parent(node));
    if (branch < 0) return QModelIndex();
    const int i = ShownEntry(branch, node);
    return i < 0 ? QModelIndex() : createIndex(i, 0, quintptr(branch));
}

int GroupTreeFilter::NodeOf(const QModelIndex& shown) const {
    if (!shown.isValid() || shown.model() != this || !m_pModel) return -1;
    return NodeAt(static_cast<int>(shown.internalId()), shown.row());
}

std::pair<int, int64_t> GroupTreeFilter::KeyOf(int node) const {
    if (node == SiteTree::kGroup || !m_pSite) return {KWDXModel::NODE_GROUP, 0};
    return {m_pSite->Type(node), m_pSite->Id(node)};
}

int GroupTreeFilter::NodeOfKey(const std::pair<int, int64_t>& key) const {
    if (key.first == KWDXModel::NODE_GROUP) return key.second == 0 ? SiteTree::kGroup : -1;
    return m_pSite ? m_pSite->Find(key.first, key.second) : -1;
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

QModelIndex GroupTreeFilter::mapToSource(const QModelIndex& proxy) const {
    const int node = NodeOf(proxy);
    return node < 0 ? QModelIndex() : m_pModel->IndexOf(node);
}

QModelIndex GroupTreeFilter::mapFromSource(const QModelIndex& source) const {
    if (!m_pModel || source.model() != m_pModel) return QModelIndex();
    return ShownIndex(m_pModel->NodeOf(source));
}

QVariant GroupTreeFilter::data(const QModelIndex& index, int role) const {
    const int node = NodeOf(index);
    if (node < 0) return QVariant();
    const QVariant value = m_pModel->NodeData(node, role);
    if (role == Qt::ToolTipRole && !value.isValid()) return m_pModel->NodeData(node, Qt::DisplayRole);
    return value;
}

bool GroupTreeFilter::setData(const QModelIndex& index, const QVariant& value, int role) {
    const int node = NodeOf(index);
    if (node < 0) return false;
    m_pModel->SetNodeData(node, value, role);
    return true;
}

Qt::ItemFlags GroupTreeFilter::flags(const QModelIndex& index) const {
    const int node = NodeOf(index);
    if (node < 0) return Qt::NoItemFlags;
    Qt::ItemFlags flags = m_pModel->Flags(node);
    if (Below(static_cast<int>(index.internalId()), index.row()) < 0) flags |= Qt::ItemNeverHasChildren;
    return flags;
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

QModelIndex GroupTreeFilter::sibling(int row, int column, const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this || column != 0) return QModelIndex();
    const int branch = static_cast<int>(index.internalId());
    if (row < 0 || row >= BranchAt(branch).count) return QModelIndex();
    return createIndex(row, 0, quintptr(branch));
}

int GroupTreeFilter::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0) return 0;
    const int branch = BranchOf(parent);
    return branch < 0 ? 0 : BranchAt(branch).count;
}

int GroupTreeFilter::columnCount(const QModelIndex&) const { return m_pModel ? 1 : 0; }

bool GroupTreeFilter::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

}  // namespace KWDXComponent
