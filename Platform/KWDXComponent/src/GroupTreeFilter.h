#pragma once
// What a device tree shows of its model: the set-up's filter (node kinds,
// device and unit types, hidden ids), which says what the tree may list at
// all, and the search, which narrows the listed nodes to the devices and
// channels whose names hold its text, with the path to each. The filter
// works on the site's nodes, never on items, and by device rather than by
// unit: the set-up is worked out per device and per unit type (the unit
// types of each device are read once per site, for every tree of it), a
// device whose units all show lists them without a record per unit, and one
// whose units show in part lists them when its rows are first asked for. A
// key matches the names in the site's one pass and lays out the devices
// found; the channels found, as their device's rows are first asked for.
// The view takes each new shown tree as a reset, which costs it nothing per
// node. GUI thread only.

#include <QAbstractProxyModel>
#include <QColor>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "KWDXModel/SiteTree.h"

namespace KWDXModel {
class GroupTreeModel;
}  // namespace KWDXModel

namespace KWDXComponent {

// The unit types of a site's devices, read once for all its trees.
struct SiteUnitKinds;

class GroupTreeFilter : public QAbstractProxyModel {
public:
    // The shown children of one node: entries [first, first + count) of the
    // shown arrays, or a device's units (first kAllUnits: all of them in
    // their order; kListedUnits: those the set-up lists; kFoundUnits: those
    // of them the search found; the last two laid out in the arrays when
    // first asked for). A shown index's internal id is the branch it is
    // listed in; the top branch lists the group alone.
    struct Branch {
        int node;    // the node whose children these are; -1 at the top
        int parent;  // the parent's branch; -1 at the top
        int row;     // the node's row among its parent's shown children
        int first;
        int count;
        int branches;  // how many of its entries have shown children
    };
    static constexpr int kAllUnits = -1;
    static constexpr int kListedUnits = -2;
    static constexpr int kFoundUnits = -3;
    // A unit type of no bit of its own (not below 63).
    static constexpr uint8_t kOtherKindByte = 63;

    explicit GroupTreeFilter(QObject* parent);
    ~GroupTreeFilter() override;

    // The shown tree is worked out at the first SetUpChanged or SetSearch.
    void SetSource(KWDXModel::GroupTreeModel* model);
    KWDXModel::GroupTreeModel* Model() const { return m_pModel; }

    // The set-up; SetUpChanged after a change works it in.
    bool hideEmap = false;
    bool hideChannel = false;
    bool hideUnknown = false;
    std::set<int> blackList;
    std::set<int> whiteList;
    std::set<int> hiddenUnitTypes;
    std::set<int> channelBlack;
    std::set<qint64> hiddenChannels;
    std::set<qint64> hiddenDevices;
    // Per device type, the only unit types its channels may have.
    std::map<int, std::set<int>> deviceChannelTypes;

    const QString& Search() const { return m_search; }
    // relist: the set-up changed too.
    void SetSearch(const QString& search, bool relist = false);
    // Works the listed nodes and the shown tree out again.
    void SetUpChanged();
    // The devices that left the site since the shown tree was worked out
    // leave it now rather than at the end of the turn.
    void TakeRemovals();

    // Whether the set-up lets the node be listed, its parents aside.
    bool ListedAlone(int node) const;
    // The units of a device the set-up lists, in order (its device aside).
    template <typename Visit>
    void ForEachListedUnit(int device, const Visit& visit) const {
        if (!m_bListed || m_bUnitsHidden || !m_pSite || !m_pSite->IsDevice(device)) return;
        const int type = m_pSite->Kind(device);
        const uint64_t kinds = ListedKinds(type);
        const bool all = AllUnitsListed(device, kinds);
        const int first = m_pSite->FirstChild(device);
        for (int unit = first; unit < first + m_pSite->ChildCount(device); ++unit)
            if (all || UnitListedBy(unit, type, kinds)) visit(unit);
    }
    // Whether the set-up lets the node and all its parents be listed,
    // whatever the search.
    bool IsListed(int node) const;
    bool IsShown(int node) const { return ShownIndex(node).isValid(); }

    // The shown tree: the top branch (-1 when nothing shows), the branch of
    // a node's shown children (-1 when none shows or the node is hidden), a
    // branch, its i-th shown node and that node's own branch (or -1).
    int Top() const { return m_top; }
    int ShownChildren(int node) const;
    const Branch& BranchAt(int branch) const { return m_branches[static_cast<size_t>(branch)]; }
    int BranchCount() const { return static_cast<int>(m_branches.size()); }
    int NodeAt(int branch, int i) const;
    // Each entry of a branch in order: visit(i, node). A device's units are
    // not laid out for it: a walk of a whole tree lays out nothing.
    template <typename Visit>
    void ForEachEntry(int branch, const Visit& visit) const {
        const Branch& b = BranchAt(branch);
        if (b.first >= 0) {
            // By place, not by pointer: a visit may lay out another branch.
            const std::vector<int>& entries = b.node > KWDXModel::SiteTree::kGroup ? m_units : m_nodes;
            for (int i = 0; i < b.count; ++i) visit(i, entries[static_cast<size_t>(b.first + i)]);
            return;
        }
        const int first = m_pSite->FirstChild(b.node);
        if (b.first == kAllUnits) {
            for (int i = 0; i < b.count; ++i) visit(i, first + i);
            return;
        }
        const int end = first + m_pSite->ChildCount(b.node);
        const int type = m_branchKind[static_cast<size_t>(branch)];
        const uint64_t kinds = ListedKinds(type);
        const bool found = b.first == kFoundUnits;
        int i = 0;
        for (int unit = first; unit < end && i < b.count; ++unit)
            if (UnitShownBy(unit, found, type, kinds)) visit(i++, unit);
    }
    // Units have no children: only the group's and the top's entries may.
    int Below(int branch, int i) const {
        const Branch& b = BranchAt(branch);
        return b.branches == 0 ? -1 : m_below[static_cast<size_t>(b.first + i)];
    }
    // The shown index of a branch's node, of a node (invalid when hidden),
    // and the node of a shown index (-1 for none).
    QModelIndex IndexOf(int branch) const;
    QModelIndex ShownIndex(int node) const;
    int NodeOf(const QModelIndex& shown) const;
    // What a node stands for whatever the model (its node type and id), and
    // the node that stands for it in the present model (-1 for none).
    std::pair<int, int64_t> KeyOf(int node) const;
    int NodeOfKey(const std::pair<int, int64_t>& key) const;

    QModelIndex mapToSource(const QModelIndex& proxy) const override;
    QModelIndex mapFromSource(const QModelIndex& source) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    // Read and written by node: the view's rows never make their items.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // A node without shown children says so: the view then looks no further.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // What an offline device's name is painted in where the model gives its
    // grey: the view's choice for the ground its rows are painted on.
    void SetOfflineInk(const QColor& ink) { m_offlineInk = ink; }

private:
    int BranchOf(const QModelIndex& proxyParent) const;
    int ShownEntry(int branch, int node) const;
    // The first entry of a device's branch among the laid-out units, its
    // units laid out there first where they were not yet.
    int LaidOut(int branch) const;
    // A branch's entries: the group's and the top's, or a device's units.
    const int* Entries(int branch) const;
    void ListNodes();
    // Per device type, the unit types (those below 63) it lists, worked out
    // once per set-up.
    uint64_t ListedKinds(int deviceType) const {
        const size_t slot = static_cast<size_t>(deviceType);
        if (deviceType >= 0 && slot < m_typeKnown.size() && m_typeKnown[slot]) return m_typeKinds[slot];
        return WorkOutKinds(deviceType);
    }
    uint64_t WorkOutKinds(int deviceType) const;
    bool KindListed(int deviceType, int unitType) const;
    // Whether the unit is listed where its device's type (deviceType, whose
    // listed unit types are kinds) lists those unit types: from the site's
    // byte of its type, as a loop over units reads.
    bool UnitListedBy(int unit, int deviceType, uint64_t kinds) const {
        const uint8_t kind = m_unitKinds[unit - m_firstUnit];
        if (kind == kOtherKindByte) return OtherUnitListed(unit, deviceType);
        return ((kinds >> kind) & 1) != 0 && !IsHiddenUnit(unit);
    }
    // Whether a unit of a device's branch shows: listed, and found where
    // the branch holds what the search found.
    bool UnitShownBy(int unit, bool found, int deviceType, uint64_t kinds) const {
        return (!found || m_hits.Has(unit)) && UnitListedBy(unit, deviceType, kinds);
    }
    bool UnitListed(int unit, int deviceType) const {
        return !m_bUnitsHidden && UnitListedBy(unit, deviceType, ListedKinds(deviceType));
    }
    bool OtherUnitListed(int unit, int deviceType) const;
    bool IsHiddenUnit(int unit) const {
        return !m_hiddenUnits.empty() && std::binary_search(m_hiddenUnits.begin(), m_hiddenUnits.end(), unit);
    }
    bool HasHiddenUnits(int device) const;
    bool AllUnitsListed(int device, uint64_t kinds) const;
    // How many of a device's units the set-up lists; all: every one.
    int ListedUnits(int device, bool& all) const;
    // The branch of a device's units the search found (-1 for none), made
    // by addBranch(device, first, count).
    template <typename AddBranch>
    int AddFoundUnits(int device, const AddBranch& addBranch);
    void Clear();
    void Rebuild();
    void Reset();
    // Whether the model's rows [first, last] below parent go because their
    // devices left the site; the shown tree then follows once per turn.
    bool LeftTheSite(const QModelIndex& parent, int first, int last) const;
    void TakeRemovalsLater();
    void BeginChange();
    void EndChange();
    void OnNodeChanged(int node, const QVector<int>& roles);
    void OnNodesChanged(const std::vector<int>& nodes, const QVector<int>& roles);

    KWDXModel::GroupTreeModel* m_pModel = nullptr;
    // Held while the shown tree reads it: a model that goes while the tree
    // shows it may have held the site's last reference, and the rows a
    // reader holds are told gone from the site after the model is.
    std::shared_ptr<const KWDXModel::SiteTree> m_site;
    const KWDXModel::SiteTree* m_pSite = nullptr;
    std::shared_ptr<const SiteUnitKinds> m_kinds;
    QString m_search;
    // The set-up as it was last worked in (the pages change the public
    // fields at once, the control works them in later): whether it was for
    // the present model, per device node whether it lists the device, and
    // what it lists of units.
    bool m_bListed = false;
    std::vector<uint8_t> m_listed;
    bool m_bUnitsHidden = false;
    uint64_t m_shownKinds = 0;
    std::set<int> m_hiddenOtherKinds;
    std::map<int, std::set<int>> m_onlyKinds;
    // The unit nodes hidden by id, ascending.
    std::vector<int> m_hiddenUnits;
    // Per device type (the first 256), what ListedKinds worked out for it.
    mutable std::vector<uint8_t> m_typeKnown;
    mutable std::vector<uint64_t> m_typeKinds;
    // The site's unit types, a byte per unit from the first unit's node on.
    const uint8_t* m_unitKinds = nullptr;
    int m_firstUnit = 0;
    // Per node, whether its name holds the search.
    KWDXModel::NodeHits m_hits;
    int m_top = -1;
    // Laid out as they are first asked for: a device's branch may be (with
    // the device's type it was counted by, per branch).
    mutable std::vector<Branch> m_branches;
    std::vector<int> m_branchKind;
    // The group's and the top's entries: the node and the branch of its own
    // shown children; and the devices' units laid out.
    std::vector<int> m_nodes;
    std::vector<int> m_below;
    mutable std::vector<int> m_units;
    bool m_bChanging = false;
    bool m_bRefreshPosted = false;
    // Devices left the site since the shown tree was last worked out.
    bool m_bRemovalsUntaken = false;
    bool m_bRemovalsPosted = false;
    QColor m_offlineInk;
};

}  // namespace KWDXComponent
