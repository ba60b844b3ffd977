// The "Link Video" tab: which channel, single camera, e-map or multi-play
// stream of a device is bound to which window of a split video layout, the
// layout itself and the TV-wall link time. Bindings come from the device
// tree (menu, double click, drag; by keys, the menu key and Enter) onto the
// selected window; the table under the windows edits each binding and
// writes straight into the working copy. By keys the windows are selected
// with the arrows, and a binding is removed with Delete, on its window or
// its row, and moved with Ctrl and an arrow.
#pragma once

#include <QMap>
#include <QModelIndex>
#include <QPoint>
#include <QWidget>

#include <cstdint>

#include "Groundwork/AlarmRecords.h"

class QAlarmVideoModel;
class QStandardItem;

namespace KWDXComponent {
class GroupTreeCtrl;
}
namespace KWDXModel {
class GroupTreeModel;
}
namespace Ui {
class QAlarmVideoEditor;
}

class QAlarmVideoEditor : public QWidget {
    Q_OBJECT
public:
    explicit QAlarmVideoEditor(QWidget* parent = nullptr);
    ~QAlarmVideoEditor() override;

    // Shows a scheme's linked video. Windows parked by an earlier split
    // change belong to the scheme shown before and are dropped.
    void UpdateData(const AlarmVideoLinkInfo& info);
    void GetData(AlarmVideoLinkInfo& info);

signals:
    // The record switch of that window (from 0) was switched on.
    void SignalSaveRecord(int iWndId);

public slots:
    void OnDeleteChannel(int row);
    void OnTableViewRowChanged();
    void OnFocusChanged(int previous, int window);
    void OnLinkTimeChanged();
    void OnWndChangeOrder(int windowA, int windowB);
    void OnUpdateSplit(const SplitInfo_t& split);
    void OnAcceptDropSplitWnd(void* data, void* source);
    void OnGroupTreeDBClick(const QModelIndex& index);
    void OnGroupTreeClick(const QModelIndex& index, int iMouseButton);
    void OnBindMultiPlay();
    void OnBindIPC();
    void OnBindChannel();
    void OnBindEmap();
    void OnSplitWndRClick(int window, int x, int y);
    void OnRemoveBinds();
    void OnRemoveAllBinds();
    void OnBindDevChannels();
    void OnBindGroupChannels();
    void DealWithAlarmhostTree();
    void OnLinkTVWallClick();
    void OnSaveRecord(int iWndId);

protected:
    // Hides the doors whose readers the user holds no rights to, afresh on
    // every show.
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateVideoTree();
    // The menus of a tree node and of the selected window, opened there.
    void ShowBindMenu(const QModelIndex& index, const QPoint& place);
    void ShowWindowMenu(const QPoint& place);
    int WindowAfterKey(int key) const;
    // The keys of the windows and of the tree; true when taken.
    bool OnWindowsKey(QEvent* event);
    bool OnTreeKey(QEvent* event);
    int SelectedWindow() const;
    int ShownWindows() const;
    void WriteWindowText(int window);
    // Moves the table's current row to the window's row without echo.
    void SelectRowOfWindow(int window);
    void BindWindow(int window, const AlarmLinkVideoChannelInfo& info);
    bool BindChannel(int64_t unitId, int window);
    void BindIPC(int64_t deviceId, int window);
    void BindEmap(int64_t emapId, int window);
    void BindDevice(int64_t deviceId, int window);
    void BindGroup(int64_t groupId, int window);
    void BindNode(int nodeType, int64_t id, int window);
    void FillWindows(QStandardItem* node, int window);
    int64_t SelectedItemId() const;
    void ResetTvWallWhenEmpty();

    Ui::QAlarmVideoEditor* m_pUi;
    QAlarmVideoModel* m_pModel = nullptr;
    AlarmVideoLinkInfo m_info;
    // The bindings of windows cut off by a smaller split, by window.
    QMap<int, AlarmLinkVideoChannelInfo> m_mapParked;
    KWDXComponent::GroupTreeCtrl* m_pCurTree = nullptr;
    KWDXComponent::GroupTreeCtrl* m_pVideoTree = nullptr;
    KWDXModel::GroupTreeModel* m_pTreeModel = nullptr;
    bool m_bVideoMode = true;
    // Set while one side of the window/row selection moves the other.
    bool m_bSyncing = false;
};
