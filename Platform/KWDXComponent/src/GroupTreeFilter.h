#pragma once
// What a device tree shows of its model: the set-up's filter (node kinds,
// device and unit types, hidden ids), which says what the tree may list at
// all, and the search, which narrows the listed nodes to the devices and
// channels whose names hold its text, with the path to each. A site holds
// many thousand units and a search refilters at every key, so the shown
// tree is worked out in one pass over the model, into arrays that the next
// pass reuses, and handed to the view as a new tree (a reset), never row
// range by row range; the control then opens what it keeps open. GUI thread
// only.

#include <QAbstractProxyModel>
#include <QString>

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <vector>

class QStandardItem;
class QStandardItemModel;

namespace KWDXComponent {

struct FilterNode;

class GroupTreeFilter : public QAbstractProxyModel {
public:
    // The shown children of one node: entries [first, first + count) of the
    // shown arrays. A proxy index's internal id is the branch it is listed in.
    struct Branch {
        QStandardItem* item;  // the node (the model's invisible root at the top)
        int parent;           // the parent's branch; -1 at the top
        int row;              // the node's row among its parent's shown children
        int first;
        int count;
    };

    explicit GroupTreeFilter(QObject* parent);
    ~GroupTreeFilter() override;

    void SetSource(QStandardItemModel* model);

    // The set-up.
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
    void SetSearch(const QString& search);
    // Works the shown tree out again (after a change of the set-up).
    void Refresh();

    // Whether the set-up lets the node be listed, its parents aside.
    bool ListedAlone(const QStandardItem* item) const;
    // Whether the set-up lets the node and all its parents be listed,
    // whatever the search.
    bool IsListed(const QStandardItem* item) const;
    // Whether the node is shown.
    bool IsShown(QStandardItem* item) const;

    // The shown tree: the top branch (-1 when nothing shows), the branch of
    // a node's shown children (-1 when none shows or the node is hidden), a
    // branch, its i-th shown child and that child's own branch (or -1).
    int Top() const { return m_top; }
    int ShownChildren(QStandardItem* item) const;
    const Branch& BranchAt(int branch) const { return m_branches[static_cast<size_t>(branch)]; }
    QStandardItem* ChildAt(int branch, int i) const;
    int Below(int branch, int i) const { return m_below[Entry(branch, i)]; }
    // The shown index of the node whose children a branch holds.
    QModelIndex IndexOf(int branch) const;

    QModelIndex mapToSource(const QModelIndex& proxy) const override;
    QModelIndex mapFromSource(const QModelIndex& source) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    // A node without shown children says so: the view then looks no further
    // for the children of the many channels (a search or a set-up change is
    // a new shown tree, so the promise holds while the view holds the node).
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // A shown child as its parent's pass finds it.
    struct Found {
        int row;
        uint16_t flags;
        int below;
    };
    // Per name (by its shared text), whether it holds the search: sites name
    // the units of each device alike, so most names were matched just before.
    struct MatchSlot {
        const void* name = nullptr;
        bool holds = false;
    };
    using MatchCache = std::array<MatchSlot, 256>;

    size_t Entry(int branch, int i) const {
        return static_cast<size_t>(m_branches[static_cast<size_t>(branch)].first + i);
    }
    bool Listed(const FilterNode& node) const;
    bool NameHolds(const FilterNode& node, MatchCache& cache) const;
    // Lays out the shown children of the node (after those of theirs) and
    // answers their branch; -1 when none shows.
    int Collect(QStandardItem* parent, bool deviceFound, size_t depth, MatchCache& cache);
    int BranchOf(const QModelIndex& proxyParent) const;
    QStandardItem* ItemAt(const QModelIndex& proxy) const;
    int ShownRow(int branch, int sourceRow) const;
    void Clear();
    void Rebuild();
    void BeginChange();
    void EndChange();
    void OnDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QVector<int>& roles);
    // Takes a shown node's flags again after they changed.
    void TakeFlags(const QModelIndex& source);

    QStandardItemModel* m_pModel = nullptr;
    QString m_search;
    int m_top = -1;
    std::vector<Branch> m_branches;
    // Per shown node: its row in the model, its flags (a view asks for them
    // several times per row as it lays out, and the items lie all over
    // memory) and the branch of its own shown children.
    std::vector<int> m_rows;
    std::vector<uint16_t> m_flags;
    std::vector<int> m_below;
    // Per depth, the shown children found so far (kept from pass to pass).
    std::deque<std::vector<Found>> m_found;
    bool m_bChanging = false;
    bool m_bRefreshPosted = false;
};

}  // namespace KWDXComponent
