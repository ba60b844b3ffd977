#pragma once
// What a device tree shows of its model: the set-up's filter (node kinds,
// device and unit types, hidden ids), which says what the tree may list at
// all, and the search, which narrows the listed nodes to the devices and
// channels whose names hold its text, with the path to each. A site holds
// many thousand units and a search refilters at every key, so the shown
// tree is worked out in one pass over the model and handed to the view as a
// new tree (a reset), never row range by row range; the control then opens
// what it keeps open. GUI thread only.

#include <QAbstractProxyModel>
#include <QString>

#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

class QStandardItem;
class QStandardItemModel;

namespace KWDXComponent {

struct FilterNode;

class GroupTreeFilter : public QAbstractProxyModel {
public:
    // The shown children of one node.
    struct Branch {
        QStandardItem* item = nullptr;  // the node (the model's invisible root at the top)
        Branch* parent = nullptr;
        int row = 0;            // the node's row among its parent's shown children
        std::vector<int> rows;  // the shown children's rows in the model, ascending
        // Per shown child, the branch of its own shown children (null when
        // none); empty when no child has any.
        std::vector<std::unique_ptr<Branch>> children;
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

    // Whether the set-up lets the node and all its parents be listed,
    // whatever the search.
    bool IsListed(const QStandardItem* item) const;
    // Whether the node is shown.
    bool IsShown(QStandardItem* item) const;
    // The node's shown children; null when it has none shown (or is hidden).
    const Branch* ShownChildren(QStandardItem* item) const;
    // The shown index of a node with shown children.
    QModelIndex IndexOf(const Branch& branch) const;
    const Branch* Top() const { return m_top.get(); }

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

    // Whether the set-up lets the node be listed, its parents aside.
    bool ListedAlone(const QStandardItem* item) const;

private:
    // Per name (by its shared text), whether it holds the search.
    using MatchCache = std::unordered_map<const void*, bool>;

    bool Listed(const FilterNode& node) const;
    bool NameHolds(const FilterNode& node, MatchCache& cache) const;
    // Fills the branch with the node's shown children; false when none shows.
    bool Collect(Branch& branch, bool deviceFound, MatchCache& cache) const;
    const Branch* BranchOf(const QModelIndex& proxyParent) const;
    QStandardItem* ItemAt(const QModelIndex& proxy) const;
    void Rebuild();
    void BeginChange();
    void EndChange();
    void OnDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QVector<int>& roles);

    QStandardItemModel* m_pModel = nullptr;
    QString m_search;
    std::unique_ptr<Branch> m_top;
    bool m_bChanging = false;
    bool m_bRefreshPosted = false;
};

}  // namespace KWDXComponent
