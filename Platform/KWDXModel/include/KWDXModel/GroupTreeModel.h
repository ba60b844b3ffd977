#pragma once
// A page's device group tree: one root group (node type 1, id 0), its
// devices (node type 2) and their units (node type 3), built from the
// device manager. Item data roles: see TreeNodes.h. The items are
// GroupTreeItem nodes.
//
// Every page builds its own tree of a site that may hold many thousand
// devices, so the site itself (names, ids, kinds, structure, the devices'
// presence) is one SiteTree shared by the trees, and a tree keeps only what
// is its page's: the marks and flags of its nodes, by node, and the items
// the page asks for. An item is made when it is first asked for (GetItem,
// index, an index the tree control hands out), with the items above it; the
// item of a node nobody asked for does not exist, so a parent's child(row)
// is null for it: reach the children through the model (index and
// itemFromIndex) or the tree control. A node's data reads the same whether
// its item was made or not.
//
// The model lives on the GUI thread and follows the device manager's events
// 1020 (the device's node goes), 1042 (online role; the devices reported
// together at once) and 1043 (texts again) through its site. Drags carry
// the mime type "application/x-kwdx-node".

#include <QStandardItemModel>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "KWDXLogic/KWDXLogic.h"
#include "KWDXModel/TreeNodes.h"
#include "KWDXModel_export.h"

namespace KWDXModel {

class GroupTreeItem;
class SiteTree;

class KWDXMODEL_EXPORT GroupTreeModel : public QStandardItemModel {
    Q_OBJECT
public:
    struct tagMimeData {
        int64_t id = 0;
        int nodeType = 0;
    };

    // mode and the flag select nothing in this system (every device shows).
    GroupTreeModel(KWDXLogic::IDeviceManager* deviceManager, int mode, QObject* parent = nullptr,
                   bool flag = false);
    ~GroupTreeModel() override;

    // The item of a node; null when there is none.
    QStandardItem* GetItem(int nodeType, int64_t id) const;
    // Reads a drag's payload; false when it is no node of this model.
    static bool ParserMimeData(QByteArray& data, tagMimeData& node);
    // Kept for the alarm pages; the model does not use it.
    void SetAlarmManager(void* alarmManager) { m_pAlarmManager = alarmManager; }

    // A node's tool tip is its name, whole where the tree's column cuts it.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // An index stands for an item: the item is made with it.
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    // ---- By node, for the tree control: a site holds many thousand units,
    // and a tree's passes read and mark them without making their items.

    // Null without a device manager.
    const SiteTree* Site() const { return m_site.get(); }
    // The same, held: for a reader of the site that may outlive the model
    // (a tree still shows it as the model goes).
    std::shared_ptr<const SiteTree> SharedSite() const { return m_site; }
    // The devices' nodes in the model's rows.
    const std::vector<int>& Devices() const { return m_devices; }
    // -1 for an item or index of another model.
    int NodeOf(const QStandardItem* item) const;
    int NodeOf(const QModelIndex& index) const;
    // A node's item, made now if need be; null for a node not in the model.
    QStandardItem* ItemOf(int node) const;
    // A node's item if it was made, else null.
    QStandardItem* MadeItem(int node) const;
    QModelIndex IndexOf(int node) const { return ItemOf(node) ? ItemOf(node)->index() : QModelIndex(); }
    // What the node's item answers for a role, made or not.
    QVariant NodeData(int node, int role) const;
    // Whether a node's name may start with the text in any case: false only
    // when no node's name does (a typed name then goes through no row).
    bool AnyNameMayStartWith(const QString& text) const;
    // Whether a node's name (NodeData's) starts with the text in any case;
    // folded: the text folded (FoldedText), as a site's names are.
    bool NameStartsWith(int node, const QString& text, const std::string& folded) const;
    // As the node's item's setData: the change is announced unless the
    // model's signals are blocked.
    void SetNodeData(int node, const QVariant& value, int role);
    // Asked of every node a tick or a count passes over: read here.
    Qt::ItemFlags Flags(int node) const {
        const uint8_t state = State(node);
        if (state & kOwnFlags) return OwnFlags(node);
        return Qt::ItemFlags(kUsualFlags | ((state & kCheckable) ? Qt::ItemIsUserCheckable : 0));
    }
    bool IsCheckable(int node) const { return (Flags(node) & Qt::ItemIsUserCheckable) != 0; }
    // The mark; Unchecked where the node has none.
    Qt::CheckState Mark(int node) const {
        const uint8_t state = State(node);
        return (state & kHasMark) ? Qt::CheckState(state & kMarkBits) : Qt::Unchecked;
    }
    // The control's own marks and check boxes: no announcement, no item.
    void SetMark(int node, Qt::CheckState mark);
    void SetCheckable(int node, bool checkable);
    // The same for every node of the site at once: each checkable (but the
    // units of offline devices, unless offlineUnits) and unticked where it
    // had no mark. Nodes not marked before take no memory of their own.
    void MakeAllCheckable(bool offlineUnits);
    // The checkable nodes marked Checked, ascending, removed devices' too:
    // found a word of marks at a time, most of which hold no tick.
    std::vector<int> TickedNodes() const;
    // The same, visit(node) for each, with no list of them made.
    template <typename Visit>
    void ForEachTicked(const Visit& visit) const;
    // The ticked nodes of the group and of the devices the model lists, in
    // tree order: the group, then each device before its units, the next
    // device after them. Linear in the ticks and the site's devices.
    std::vector<int> TickedInTreeOrder() const;
    // Counts every change of a device's mark or check box, whoever makes it:
    // what the control sums up over the devices holds while it stays.
    uint64_t DeviceMarksVersion() const { return m_deviceMarks; }

signals:
    // A node's data changed (what its item answers), made or not: the tree
    // control's view follows it. Not sent while the model's signals are
    // blocked.
    void SignalNodeChanged(int node, const QVector<int>& roles);
    // The same of many of the model's nodes at once (the presence of the
    // devices whose reports came together, a network outage's thousands):
    // one announcement, the nodes ascending.
    void SignalNodesChanged(const std::vector<int>& nodes, const QVector<int>& roles);

private:
    friend class GroupTreeItem;

    // Per node: the mark (bits 0-1), whether it has one, whether it is
    // checkable, whether its flags are other than the usual.
    static constexpr uint8_t kMarkBits = 3;
    static constexpr uint8_t kHasMark = 4;
    static constexpr uint8_t kCheckable = 8;
    static constexpr uint8_t kOwnFlags = 16;
    static constexpr uint16_t kUsualFlags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;

    void Build();
    int ChildNode(int parentNode, int row) const;
    int RowOf(int node) const;
    uint8_t State(int node) const {
        return m_state.empty() ? m_defaultState : m_state[static_cast<size_t>(node)];
    }
    Qt::ItemFlags OwnFlags(int node) const;
    uint8_t& StateRef(int node);
    // The site's nodes (1 without a site: the group).
    int NodeCount() const;
    void Announce(int node, const QVector<int>& roles);
    void OnNodeChanged(int node, const QVector<int>& roles);
    void OnNodesChanged(const std::vector<int>& nodes, const QVector<int>& roles);
    void OnDeviceRemoved(int device);
    // An item's roles the node holds (the others stay in the item).
    static bool OwnsRole(int nodeType, int role);

    KWDXLogic::IDeviceManager* m_pDeviceManager;
    void* m_pAlarmManager = nullptr;
    std::shared_ptr<SiteTree> m_site;
    QStandardItem* m_pRoot = nullptr;
    std::vector<int> m_devices;
    // Made when the page first marks a node or makes one checkable, but for
    // every node at once: until then each node's state is the default.
    std::vector<uint8_t> m_state;
    uint8_t m_defaultState = 0;
    std::unordered_map<int, uint16_t> m_ownFlags;
    std::unordered_map<int, QString> m_ownNames;
    uint64_t m_deviceMarks = 0;
};

// Checked is mark 2: bit 1 of a node's byte.
template <typename Visit>
void GroupTreeModel::ForEachTicked(const Visit& visit) const {
    static_assert(Qt::Checked == 2, "a tick is mark 2");
    // Until a node is marked, every node has the default state: no tick.
    if (m_state.empty()) return;
    constexpr uint64_t kCheckedBits = 0x0202020202020202ULL;
    const uint8_t* states = m_state.data();
    const size_t end = m_state.size();
    for (size_t node = 0; node < end;) {
        uint64_t word = 0;
        if (node + sizeof(word) <= end) {
            std::memcpy(&word, states + node, sizeof(word));
            if ((word & kCheckedBits) == 0) {
                node += sizeof(word);
                continue;
            }
        }
        const int n = static_cast<int>(node++);
        if (IsCheckable(n) && Mark(n) == Qt::Checked) visit(n);
    }
}

}  // namespace KWDXModel
