#include "GroupTreeFilter.h"

#include <QBrush>

#include <algorithm>
#include <unordered_map>

#include "KWDXComponent/Testing.h"
#include "KWDXModel/GroupTreeModel.h"
#include "KWDXModel/SiteTree.h"

namespace KWDXComponent {

using KWDXModel::SiteTree;

struct SiteUnitKinds {
    // Per unit (from the first unit's node on), its unit type, or kOtherKindByte
    // for a type of no bit of its own.
    std::vector<uint8_t> unitKinds;
    // Per device node, a bit per unit type its units have.
    std::vector<uint64_t> present;
    // The (unit type, units) pairs of device node d are counts[at[d]] up to
    // counts[at[d + 1]].
    std::vector<uint32_t> at;
    std::vector<std::pair<int32_t, int32_t>> counts;
};

namespace {

// Unit types below 63 have a bit of their own; any other shares the last.
constexpr int kKindBits = GroupTreeFilter::kOtherKindByte;
constexpr uint64_t kOtherKind = uint64_t(1) << kKindBits;
// Device types with a slot of their own in a filter's table of listed kinds.
constexpr int kTypeSlots = 256;

uint64_t KindBit(int kind) { return kind >= 0 && kind < kKindBits ? uint64_t(1) << kind : kOtherKind; }

std::shared_ptr<const SiteUnitKinds> ReadKinds(const SiteTree& site) {
    auto kinds = std::make_shared<SiteUnitKinds>();
    const size_t devices = static_cast<size_t>(site.DeviceCount());
    kinds->unitKinds.resize(static_cast<size_t>(site.NodeCount()) - devices - 1);
    kinds->present.assign(devices + 1, 0);
    kinds->at.assign(devices + 2, 0);
    kinds->counts.reserve(devices * 2);
    for (int device = 1; device <= site.DeviceCount(); ++device) {
        kinds->at[static_cast<size_t>(device)] = static_cast<uint32_t>(kinds->counts.size());
        const auto from = kinds->counts.end() - kinds->counts.begin();
        const int first = site.FirstChild(device);
        uint64_t& present = kinds->present[static_cast<size_t>(device)];
        for (int unit = first; unit < first + site.ChildCount(device); ++unit) {
            const int kind = site.Kind(unit);
            present |= KindBit(kind);
            kinds->unitKinds[static_cast<size_t>(unit) - devices - 1] =
                static_cast<uint8_t>(KindBit(kind) == kOtherKind ? kKindBits : kind);
            auto counted =
                std::find_if(kinds->counts.begin() + from, kinds->counts.end(),
                             [kind](const std::pair<int32_t, int32_t>& c) { return c.first == kind; });
            if (counted == kinds->counts.end())
                kinds->counts.emplace_back(kind, 1);
            else
                ++counted->second;
        }
    }
    kinds->at[devices + 1] = static_cast<uint32_t>(kinds->counts.size());
    return kinds;
}

// A site's units keep their types while it lives: read once for the trees of
// every page, and forgotten with the site.
std::shared_ptr<const SiteUnitKinds> KindsOf(const SiteTree* site) {
    static auto* const sites = new std::unordered_map<const SiteTree*, std::shared_ptr<const SiteUnitKinds>>;
    const auto known = sites->find(site);
    if (known != sites->end()) return known->second;
    std::shared_ptr<const SiteUnitKinds> kinds = ReadKinds(*site);
    sites->emplace(site, kinds);
    QObject::connect(site, &QObject::destroyed, [site] { sites->erase(site); });
    return kinds;
}

}  // namespace

GroupTreeFilter::GroupTreeFilter(QObject* parent) : QAbstractProxyModel(parent) {}

GroupTreeFilter::~GroupTreeFilter() = default;

void GroupTreeFilter::SetSource(KWDXModel::GroupTreeModel* model) {
    beginResetModel();
    if (m_pModel) disconnect(m_pModel, nullptr, this, nullptr);
    m_pModel = model;
    m_site = model ? model->SharedSite() : nullptr;
    m_pSite = m_site.get();
    Clear();
    m_bRemovalsUntaken = false;
    m_bListed = false;
    m_listed.clear();
    m_kinds.reset();
    m_unitKinds = nullptr;
    m_hits.Release();
    m_bChanging = false;
    setSourceModel(model);
    if (model) {
        // A change of the model's rows is a new shown tree: the old one goes
        // before the rows do, and the new one is worked out after.
        const auto begin = [this] { BeginChange(); };
        const auto end = [this] { EndChange(); };
        connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, begin);
        connect(model, &QAbstractItemModel::rowsInserted, this, end);
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [this](const QModelIndex& parent, int first, int last) {
                    if (LeftTheSite(parent, first, last))
                        TakeRemovalsLater();
                    else
                        BeginChange();
                });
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
        // The model is half destroyed when it says so: nothing is asked of
        // it any more, while the rows of the shown tree are told gone from
        // the site held here.
        connect(model, &QObject::destroyed, this, [this] {
            m_pModel = nullptr;
            beginResetModel();
            m_pSite = nullptr;
            m_site.reset();
            Clear();
            m_bRemovalsUntaken = false;
            m_bListed = false;
            m_kinds.reset();
            m_unitKinds = nullptr;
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

// The site tells its removals one device at a time, thousands in one run
// (a site's worth removed at once): a new shown tree per device would cost
// a pass over every device each. Until the run's turn is over the shown tree
// keeps the removed devices' rows, which still read from the site's nodes
// and no longer map to the model.
bool GroupTreeFilter::LeftTheSite(const QModelIndex& parent, int first, int last) const {
    if (!m_pModel || !m_pSite || m_pModel->NodeOf(parent) != SiteTree::kGroup) return false;
    const std::vector<int>& devices = m_pModel->Devices();
    if (first < 0 || last >= static_cast<int>(devices.size())) return false;
    for (int row = first; row <= last; ++row)
        if (!m_pSite->IsRemoved(devices[static_cast<size_t>(row)])) return false;
    return true;
}

void GroupTreeFilter::TakeRemovalsLater() {
    m_bRemovalsUntaken = true;
    if (m_bRemovalsPosted) return;
    m_bRemovalsPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_bRemovalsPosted = false;
            TakeRemovals();
        },
        Qt::QueuedConnection);
}

void GroupTreeFilter::TakeRemovals() {
    if (m_bRemovalsUntaken) Reset();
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

// Per device, once per set-up change; of the units only what the set-up
// says per unit type and the units it hides by id.
void GroupTreeFilter::ListNodes() {
    m_bListed = true;
    m_listed.clear();
    m_hiddenUnits.clear();
    m_typeKnown.assign(kTypeSlots, 0);
    m_typeKinds.assign(kTypeSlots, 0);
    m_bUnitsHidden = hideChannel;
    m_shownKinds = 0;
    for (int kind = 0; kind < kKindBits; ++kind)
        if (!hiddenUnitTypes.count(kind) && !channelBlack.count(kind)) m_shownKinds |= KindBit(kind);
    m_hiddenOtherKinds.clear();
    for (const std::set<int>* hidden : {&hiddenUnitTypes, &channelBlack})
        for (int kind : *hidden)
            if (KindBit(kind) == kOtherKind) m_hiddenOtherKinds.insert(kind);
    m_onlyKinds = deviceChannelTypes;
    if (!m_pSite) return;
    const SiteTree& site = *m_pSite;
    if (!m_kinds) m_kinds = KindsOf(m_pSite);
    m_unitKinds = m_kinds->unitKinds.data();
    m_firstUnit = site.DeviceCount() + 1;
    m_listed.assign(static_cast<size_t>(site.DeviceCount()) + 1, 0);
    std::unordered_map<int, bool> typeListed;
    for (int device : m_pModel->Devices()) {
        const int type = site.Kind(device);
        auto listed = typeListed.find(type);
        if (listed == typeListed.end())
            listed = typeListed
                         .emplace(type, !blackList.count(type) && !(hideUnknown && type == 0) &&
                                            (whiteList.empty() || whiteList.count(type) != 0))
                         .first;
        m_listed[static_cast<size_t>(device)] =
            listed->second && (hiddenDevices.empty() || !hiddenDevices.count(site.Id(device)));
    }
    for (qint64 id : hiddenChannels) {
        const int unit = site.Find(KWDXModel::NODE_CHANNEL, id);
        if (unit >= 0) m_hiddenUnits.push_back(unit);
    }
    std::sort(m_hiddenUnits.begin(), m_hiddenUnits.end());
}

uint64_t GroupTreeFilter::WorkOutKinds(int deviceType) const {
    uint64_t kinds = m_shownKinds;
    const auto only = m_onlyKinds.find(deviceType);
    if (only != m_onlyKinds.end()) {
        uint64_t onlyKinds = 0;
        for (int kind : only->second)
            if (KindBit(kind) != kOtherKind) onlyKinds |= KindBit(kind);
        kinds &= onlyKinds;
    }
    const size_t slot = static_cast<size_t>(deviceType);
    if (deviceType >= 0 && slot < m_typeKnown.size()) {
        m_typeKnown[slot] = 1;
        m_typeKinds[slot] = kinds;
    }
    return kinds;
}

bool GroupTreeFilter::KindListed(int deviceType, int unitType) const {
    const uint64_t bit = KindBit(unitType);
    if (bit != kOtherKind) return (ListedKinds(deviceType) & bit) != 0;
    const auto only = m_onlyKinds.find(deviceType);
    return !m_hiddenOtherKinds.count(unitType) && (only == m_onlyKinds.end() || only->second.count(unitType));
}

// A unit of a type of no bit of its own: by its type and its device's (the
// type the device's branch was counted by).
bool GroupTreeFilter::OtherUnitListed(int unit, int deviceType) const {
    return KindListed(deviceType, m_pSite->Kind(unit)) && !IsHiddenUnit(unit);
}

bool GroupTreeFilter::HasHiddenUnits(int device) const {
    const int first = m_pSite->FirstChild(device);
    const auto hidden = std::lower_bound(m_hiddenUnits.begin(), m_hiddenUnits.end(), first);
    return hidden != m_hiddenUnits.end() && *hidden < first + m_pSite->ChildCount(device);
}

bool GroupTreeFilter::AllUnitsListed(int device, uint64_t kinds) const {
    const uint64_t present = m_kinds->present[static_cast<size_t>(device)];
    return !m_bUnitsHidden && !(present & kOtherKind) && (present & ~kinds) == 0 && !HasHiddenUnits(device);
}

// From the device's unit types where it can: a device whose units are all of
// listed types lists them all, one with none lists none, and one with both
// sums the listed types' counts.
int GroupTreeFilter::ListedUnits(int device, bool& all) const {
    all = false;
    const SiteTree& site = *m_pSite;
    const int units = site.ChildCount(device);
    if (m_bUnitsHidden || units == 0) return 0;
    const int type = site.Kind(device);
    const SiteUnitKinds& kinds = *m_kinds;
    const uint64_t present = kinds.present[static_cast<size_t>(device)];
    if ((present & kOtherKind) || HasHiddenUnits(device)) {
        int listed = 0;
        const int first = site.FirstChild(device);
        for (int unit = first; unit < first + units; ++unit) listed += UnitListed(unit, type);
        all = listed == units;
        return listed;
    }
    const uint64_t listedKinds = ListedKinds(type);
    if ((present & ~listedKinds) == 0) {
        all = true;
        return units;
    }
    if ((present & listedKinds) == 0) return 0;
    int listed = 0;
    const size_t end = kinds.at[static_cast<size_t>(device) + 1];
    for (size_t k = kinds.at[static_cast<size_t>(device)]; k < end; ++k)
        if (listedKinds & KindBit(kinds.counts[k].first)) listed += kinds.counts[k].second;
    return listed;
}

bool GroupTreeFilter::ListedAlone(int node) const {
    if (!m_bListed || node < 0) return false;
    if (node == SiteTree::kGroup) return true;
    if (!m_pSite || node >= m_pSite->NodeCount()) return false;
    if (m_pSite->IsDevice(node)) return m_listed[static_cast<size_t>(node)] != 0;
    return UnitListed(node, m_pSite->Kind(m_pSite->Parent(node)));
}

bool GroupTreeFilter::IsListed(int node) const {
    for (; node >= 0; node = m_pSite ? m_pSite->Parent(node) : -1)
        if (!ListedAlone(node)) return false;
    return true;
}

void GroupTreeFilter::Clear() {
    m_top = -1;
    m_branches.clear();
    m_branchKind.clear();
    m_nodes.clear();
    m_below.clear();
    m_units.clear();
}

// A device whose listed units are all found shows them as it would without
// a search (a short text finds most units of a site); a device found in
// part shows the units found, laid out when its rows are first asked for:
// a key that finds a part of every device's units ("Ca": the cameras, not
// the alarm inputs) lays out none of them. A device's units are looked at
// one by one only when it has hits and some of its units are not listed.
template <typename AddBranch>
int GroupTreeFilter::AddFoundUnits(int device, const AddBranch& addBranch) {
    if (m_bUnitsHidden) return -1;
    const SiteTree& site = *m_pSite;
    const int begin = site.FirstChild(device);
    const int end = begin + site.ChildCount(device);
    const int hits = m_hits.CountAmong(begin, end);
    if (hits == 0) return -1;
    const int type = site.Kind(device);
    const uint64_t kinds = ListedKinds(type);
    const bool all = AllUnitsListed(device, kinds);
    int found = all ? hits : 0;
    int missed = all ? end - begin - hits : 0;
    for (int unit = begin; unit < end && !all; ++unit) {
        if (!UnitListedBy(unit, type, kinds)) continue;
        if (m_hits.Has(unit))
            ++found;
        else
            ++missed;
    }
    if (found == 0) return -1;
    if (missed == 0) return addBranch(device, all ? kAllUnits : kListedUnits, found);
    return addBranch(device, kFoundUnits, found);
}

// A device found by its own name comes with its listed channels, a channel
// by its own name under its device; the group is found only through what
// lies below it. Without a search every listed node shows. The devices'
// branches are laid out first, then the group's, then the top; a device's
// listed units are not, unless a search picks some of them.
void GroupTreeFilter::Rebuild() {
    Clear();
    m_bRemovalsUntaken = false;
    if (!m_pModel) return;
    if (!m_bListed) ListNodes();
    const bool searching = !m_search.isEmpty();
    if (searching && m_pSite) {
        m_pSite->Match(m_search, m_hits);
    }
    // The group's entries are laid out as the devices are found, each with
    // its own branch (or none) below it.
    if (m_pSite) {
        const size_t devices = m_pModel->Devices().size();
        m_branches.reserve(devices + 2);
        m_branchKind.reserve(devices + 2);
        m_nodes.reserve(devices + 1);
        m_below.reserve(devices + 1);
        const auto addBranch = [this](int device, int first, int count) {
            m_branches.push_back({device, -1, 0, first, count, 0});
            m_branchKind.push_back(m_pSite->Kind(device));
            return static_cast<int>(m_branches.size()) - 1;
        };
        for (int device : m_pModel->Devices()) {
            if (!m_listed[static_cast<size_t>(device)]) continue;
            const bool found = !searching || m_hits.Has(device);
            int below = -1;
            if (found) {
                bool all = false;
                const int count = ListedUnits(device, all);
                if (count > 0) below = addBranch(device, all ? kAllUnits : kListedUnits, count);
            } else {
                below = AddFoundUnits(device, addBranch);
            }
            if (!found && below < 0) continue;
            m_nodes.push_back(device);
            m_below.push_back(below);
        }
    }
    int group = -1;
    const int found = static_cast<int>(m_nodes.size());
    if (found > 0) {
        group = static_cast<int>(m_branches.size());
        int branches = 0;
        for (int i = 0; i < found; ++i) {
            const int below = m_below[static_cast<size_t>(i)];
            if (below < 0) continue;
            ++branches;
            m_branches[static_cast<size_t>(below)].parent = group;
            m_branches[static_cast<size_t>(below)].row = i;
        }
        m_branches.push_back({SiteTree::kGroup, -1, 0, 0, found, branches});
        m_branchKind.push_back(0);
    }
    if (searching && group < 0) return;
    m_top = static_cast<int>(m_branches.size());
    m_branches.push_back({-1, -1, 0, found, 1, group >= 0 ? 1 : 0});
    m_branchKind.push_back(0);
    m_nodes.push_back(SiteTree::kGroup);
    m_below.push_back(group);
    if (group >= 0) m_branches[static_cast<size_t>(group)].parent = m_top;
}

// A device's listed (or found) units, in their order, once its rows are
// first asked for: by the device's type the branch was counted by.
int GroupTreeFilter::LaidOut(int branch) const {
    Branch& b = m_branches[static_cast<size_t>(branch)];
    if (b.first != kListedUnits && b.first != kFoundUnits) return b.first;
    const bool found = b.first == kFoundUnits;
    const int type = m_branchKind[static_cast<size_t>(branch)];
    const uint64_t kinds = ListedKinds(type);
    const int first = static_cast<int>(m_units.size());
    const int begin = m_pSite->FirstChild(b.node);
    const int end = begin + m_pSite->ChildCount(b.node);
    for (int unit = begin; unit < end && static_cast<int>(m_units.size()) - first < b.count; ++unit)
        if (UnitShownBy(unit, found, type, kinds)) m_units.push_back(unit);
    b.first = first;
    return first;
}

const int* GroupTreeFilter::Entries(int branch) const {
    const Branch& b = BranchAt(branch);
    if (b.node <= SiteTree::kGroup) return m_nodes.data() + b.first;
    const int first = LaidOut(branch);  // may grow the units laid out
    return m_units.data() + first;
}

int GroupTreeFilter::NodeAt(int branch, int i) const {
    const Branch& b = BranchAt(branch);
    if (b.first == kAllUnits) return m_pSite->FirstChild(b.node) + i;
    return Entries(branch)[i];
}

int GroupTreeFilter::ShownEntry(int branch, int node) const {
    const Branch& b = BranchAt(branch);
    if (b.first == kAllUnits) {
        const int i = node - m_pSite->FirstChild(b.node);
        return i >= 0 && i < b.count ? i : -1;
    }
    const int* begin = Entries(branch);
    const int* end = begin + b.count;
    const int* it = std::lower_bound(begin, end, node);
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
    if (role == Qt::ForegroundRole && m_offlineInk.isValid() && value.userType() == QMetaType::QBrush &&
        value.value<QBrush>() == QBrush(QColor(QRgb(KWDXModel::OFFLINE_GREY))))
        return QBrush(m_offlineInk);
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

bool Testing::ShownSearch(const QAbstractItemModel* shown, QString* search) {
    const auto* filter = dynamic_cast<const GroupTreeFilter*>(shown);
    if (filter == nullptr) return false;
    *search = filter->Search();
    return true;
}

}  // namespace KWDXComponent
