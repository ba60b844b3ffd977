#pragma once
// The device-tree control: a search box above a view of the group tree
// model, seen through a filter. Device lists hold device types, and a
// non-empty white list shows only those types; the channel white list holds
// unit types and starts as every unit type; channel nodes and e-map nodes
// can be hidden as a whole. The search box then narrows the tree to the
// devices and channels whose names hold its text, in any case: a device found
// by its name with its channels, a channel found under its device, and no
// group or device with nothing found in it. With check boxes on, the control
// keeps the tick marks in the model (the model should be the control's own),
// so a search never changes them. GUI thread only.
//
// Sites hold hundreds of thousands of units, so the control does nothing per
// node that a site of that size would notice:
// - it works on the model's nodes, and makes an item only where it hands
//   one out (the pages' lists of items);
// - the set-up calls of a page (the lists, the hidden kinds and ids) are
//   worked into the shown tree once, when the page next asks for what is
//   shown, or the event loop next runs while the tree shows, or it shows; a
//   search is worked in at its key;
// - the view lays out and paints only the rows on screen; the nodes the user
//   opened or closed stay so through every search and set-up change (a new
//   node, and the path to everything a search finds, is open), and the node
//   the user chose stays the chosen one: a search that hides it leaves no
//   other chosen, and it is chosen again once shown;
// - ticks the control makes itself (a whole group, say) change the marks
//   without a signal per node and repaint once.

#include <QModelIndex>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "KWDXComponent/GroupTreeView.h"
#include "KWDXComponent_export.h"

class QKeyEvent;
class QLineEdit;
class QStandardItem;
class QTimer;

namespace KWDXLogic {
class IDeviceManager;
}
namespace KWDXModel {
class GroupTreeModel;
}

namespace KWDXComponent {

class GroupTreeFilter;

// What the control tells of a node without making its item: its node type
// and id, a channel's unit type, and the device type of a device or of a
// channel's device.
struct TreeNode {
    int nodeType = 0;
    int64_t id = 0;
    int unitType = 0;
    int deviceType = 0;
};

class KWDXCOMPONENT_EXPORT GroupTreeCtrl : public QWidget {
    Q_OBJECT
public:
    explicit GroupTreeCtrl(QWidget* parent = nullptr);
    ~GroupTreeCtrl() override;

    void SetDeviceManager(KWDXLogic::IDeviceManager* deviceManager) { m_pDeviceManager = deviceManager; }
    void SetModel(KWDXModel::GroupTreeModel* model);
    void HideNodeEmap(bool hide = true);
    void HideNodeChannel(bool hide);
    // Hides these channel nodes (unit ids), besides those hidden before.
    void HideNodeChannel(const std::set<int64_t>& channelIds);
    // Hides these device nodes (device ids), besides those hidden before.
    void HideNodeDevice(const std::set<int64_t>& deviceIds);
    // Leaves the devices without their channel nodes.
    void ClearChannel();
    void AddDeviceBlackList(int deviceType);
    void AddDeviceWhiteList(int deviceType);
    // Hides the channel nodes of that unit type.
    void DelChannelWhiteList(int unitType);
    // Shows the channel nodes of that unit type again (unless black-listed).
    void AddChannelWhiteList(int unitType);
    // Hides the channel nodes of that unit type.
    void AddChannelBlackList(int unitType);
    // Hides devices whose type the device manager does not know (type 0).
    void SetFilterUnknownDevice(bool filter);
    void SetDragDropMode(int mode);
    // enable: the channels of devices of that type show only when their unit
    // type is one of unitTypes; false lifts that for the device type.
    void SetFilterOneDevChannelButSomeTypes(bool enable, int deviceType, const std::set<int>& unitTypes);
    // Empties the search box.
    void ClearTextContent();

    // Check boxes on every node. A user's tick is reported by SignalChecked;
    // UpdateSelectedState then carries it to the node's children and parents.
    void EnableCheckBox(bool enable);
    // With false, channels of offline devices cannot be ticked.
    void SetOfflineChannelCheck(bool check);
    // The nodes that pass the filter, in tree order.
    QList<QStandardItem*> GetAllVisibleItem() const;
    // The same, of the nodes the test accepts: only their items are made.
    QList<QStandardItem*> GetAllVisibleItem(const std::function<bool(const TreeNode&)>& wanted) const;
    // The shown nodes below the node (not the node itself), in tree order;
    // empty when the node is not shown.
    QList<QStandardItem*> GetVisibleItem(QStandardItem* item) const;
    // The same, of the nodes the test accepts (in tree order: a test may
    // count what it accepted).
    QList<QStandardItem*> GetVisibleItem(QStandardItem* item,
                                         const std::function<bool(const TreeNode&)>& wanted) const;
    // The nodes that are ticked, shown or hidden by the filter, in tree order.
    QList<QStandardItem*> GetAllCheckedItem() const;
    // The checkable nodes that are not ticked, shown or hidden, in tree order.
    QList<QStandardItem*> GetAllUnCheckedItem() const;
    // What is told of the ticked nodes, shown or hidden, in tree order: no
    // item is made (a big site may have hundreds of thousands ticked).
    std::vector<TreeNode> GetAllCheckedNode() const;
    // The node of a model index and its shown descendants that are ticked
    // (not ticked), in tree order, appended to items.
    void GetCheckedItem(const QModelIndex& index, std::vector<QStandardItem*>& items) const;
    void GetUnCheckedItem(const QModelIndex& index, std::vector<QStandardItem*>& items) const;
    // The same, of the nodes the test accepts: only their items are made.
    void GetCheckedItem(const QModelIndex& index, bool checked, std::vector<QStandardItem*>& items,
                        const std::function<bool(const TreeNode&)>& wanted) const;
    // The same by node (the model's nodes): no item is made.
    void GetCheckedNode(const QModelIndex& index, bool checked, std::vector<int>& nodes) const;
    // Ticks or unticks the node alone; emits nothing.
    void CheckItem(QStandardItem* item, bool check);
    // Ticks or unticks the node and its shown descendants (those the search
    // hides keep their marks), then brings the marks of the node and of its
    // parents in line with their listed children; emits nothing.
    void UpdateSelectedState(QStandardItem* item, bool check);
    // Brings the marks of the node's parents in line with their children
    // that the set-up lists, whether the search shows them or not (levels:
    // how many parents up, at most).
    void SetParentCheckState(int levels, QStandardItem* item);

    // Makes the item the selected one (also when the filter hides it) and
    // shows it in the view when it is visible.
    void SelectItem(QStandardItem* item);
    // The selected item; null when none, or when it left the model.
    QStandardItem* GetSelectedItem() const;
    // The model's item of an index of the view or of the model itself.
    QStandardItem* GetItem(const QModelIndex& index) const;
    // The view, with every change of the set-up already worked in.
    GroupTreeView* GetTreeView() const;
    // For a tree whose choice fills a page: with true, a key that moves the
    // current row chooses it at once (it is highlighted, and a reader hears
    // it), but the choice is told (SignalClicked) only once the keys pause
    // for the keyboard's input interval (QApplication::keyboardInputInterval),
    // or at once by Enter or Space, as a click is, or by a key that takes
    // the keyboard out of the tree (Tab, Shift+Tab, F6): the page is filled
    // once, for the row the keys stop on, not for every row they pass.
    void SetChoiceToldOnPause(bool onPause);

signals:
    // A node chosen by a click, or by a key: one that moves the current row
    // (arrows, Home, End, a typed name; with SetChoiceToldOnPause, once the
    // keys pause), Enter or Space (as a left click; Space on a row with a
    // box ticks it first, as a click on the box does, SignalChecked then
    // SignalClicked). index: of the model; button: the mouse button (1
    // left, 2 right).
    void SignalClicked(QModelIndex index, int button);
    void SignalDblClicked(QModelIndex index);
    void SignalSearchChanged(QString text);
    // The user ticked (true) or unticked a node; index of the model.
    void SignalChecked(const QModelIndex& index, bool checked);

private:
    int NodeOf(const QModelIndex& index) const;
    int NodeOf(const QStandardItem* item) const;
    QStandardItem* ItemOf(int node) const;
    TreeNode About(int node) const;
    void VisitShownBelow(int node, const std::function<void(int, const TreeNode&)>& visit) const;
    void VisitAll(const std::function<void(int)>& visit) const;
    void MakeCheckable();
    void OnNodeChanged(int node, const QVector<int>& roles);
    void CollectByState(int node, bool checked, std::vector<int>& nodes) const;
    std::vector<int> TickedInTreeOrder() const;
    QList<QStandardItem*> AllByState(bool checked) const;
    void SetState(int node, Qt::CheckState state);
    void SummariseChildren(int node);
    void SummariseParents(int levels, int node);
    void CountDevices() const;
    // A change of the set-up: worked in once, later. Before a pass reads the
    // shown tree, the set-up waiting and the devices removed this turn are.
    void SetUpChanged();
    void ApplySetUp() const;
    // After every new shown tree: the chosen node again.
    void RestoreView();
    // The row chosen by a key of the user's, reported as a left click (with
    // the choice told on pause, a key that moves the row waits for the
    // pause: moved).
    void ChooseByKey(const QModelIndex& index, bool moved = false);
    // The chosen node told as a left click's (SignalClicked).
    void TellChoice();
    void OnViewKey(const QKeyEvent* key);
    // shortcutCheck: the key's ShortcutOverride, else the key itself.
    void TellOnLeaving(const QKeyEvent* key, bool shortcutCheck);
    void Repaint();
    bool eventFilter(QObject* watched, QEvent* event) override;

    KWDXLogic::IDeviceManager* m_pDeviceManager = nullptr;
    KWDXModel::GroupTreeModel* m_pModel = nullptr;
    GroupTreeFilter* m_pFilter = nullptr;
    QLineEdit* m_pSearch = nullptr;
    GroupTreeView* m_pView = nullptr;
    // The node the user chose (-1 for none).
    int m_selected = -1;
    bool m_bCheckBox = false;
    // The choice told once the keys pause, and the timer that waits for it
    // while one is to be told.
    bool m_bTellOnPause = false;
    QTimer* m_pPause = nullptr;
    bool m_bOfflineChannelCheck = true;
    // Set while the control chooses again after a new shown tree: that is
    // not the user's choice.
    bool m_bRestoring = false;
    // Whether the user's last press on the view was a key (else a mouse
    // button's): a press's click chooses, a key chooses at once.
    bool m_bKeyInput = false;
    // The node Space is ticking (-1 for none): its tick is reported, then
    // its choice.
    int m_nKeyTicked = -1;
    mutable bool m_bSetUpPending = false;
    bool m_bSetUpPosted = false;
    // The group's listed devices by mark, kept while no mark or check box
    // of a device changes but the control's own (a page unticking ten
    // thousand channels one by one sums up the group each time).
    struct DeviceCounts {
        bool valid = false;
        uint64_t version = 0;
        int listed = 0;
        int ticked = 0;
        int partly = 0;
    };
    mutable DeviceCounts m_devices;
};

}  // namespace KWDXComponent
