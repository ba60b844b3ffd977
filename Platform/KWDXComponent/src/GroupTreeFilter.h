#pragma once
// What a device tree shows of its model: the set-up's filter (node kinds,
// device and unit types, hidden ids), which says what the tree may list at
// all, and the search, which narrows the listed nodes to the devices and
// channels whose names hold its text, with the path to each. The filter
// works on the site's nodes, never on items: the listed nodes are worked
// out once per set-up change, and a key matches the names in the site's one
// pass and lays the shown tree out in arrays that the next key reuses. The
// view takes each new shown tree as a reset, which costs it nothing per
// node. GUI thread only.

#include <QAbstractProxyModel>
#include <QString>

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace KWDXModel {
class GroupTreeModel;
class SiteTree;
}  // namespace KWDXModel

namespace KWDXComponent {

class GroupTreeFilter : public QAbstractProxyModel {
public:
    // The shown children of one node: entries [first, first + count) of the
    // shown arrays. A shown index's internal id is the branch it is listed
    // in; the top branch lists the group alone.
    struct Branch {
        int node;    // the node whose children these are; -1 at the top
        int parent;  // the parent's branch; -1 at the top
        int row;     // the node's row among its parent's shown children
        int first;
        int count;
        int branches;  // how many of its entries have shown children
    };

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

    // Whether the set-up lets the node be listed, its parents aside.
    bool ListedAlone(int node) const;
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
    int NodeAt(int branch, int i) const { return m_nodes[Entry(branch, i)]; }
    int Below(int branch, int i) const { return m_below[Entry(branch, i)]; }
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

private:
    struct Found {
        int node;
        int below;
    };

    size_t Entry(int branch, int i) const {
        return static_cast<size_t>(m_branches[static_cast<size_t>(branch)].first + i);
    }
    int BranchOf(const QModelIndex& proxyParent) const;
    int ShownEntry(int branch, int node) const;
    void ListNodes();
    void Clear();
    void Rebuild();
    void Reset();
    void BeginChange();
    void EndChange();
    void OnNodeChanged(int node, const QVector<int>& roles);
    void OnNodesChanged(const std::vector<int>& nodes, const QVector<int>& roles);

    KWDXModel::GroupTreeModel* m_pModel = nullptr;
    const KWDXModel::SiteTree* m_pSite = nullptr;
    QString m_search;
    // Per node, whether the set-up lists it (its parents aside).
    std::vector<uint8_t> m_listed;
    // Per node, whether its name holds the search.
    std::vector<uint8_t> m_hits;
    int m_top = -1;
    std::vector<Branch> m_branches;
    // Per shown node: the node and the branch of its own shown children.
    std::vector<int> m_nodes;
    std::vector<int> m_below;
    std::vector<Found> m_found;
    bool m_bChanging = false;
    bool m_bRefreshPosted = false;
};

}  // namespace KWDXComponent
