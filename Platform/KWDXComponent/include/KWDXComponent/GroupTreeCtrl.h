#pragma once
// The device-tree control: a search box above a tree view of the group tree
// model, seen through a filter. Device lists hold device types, and a
// non-empty white list shows only those types; channel nodes and e-map nodes
// can be hidden as a whole. GUI thread only.

#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QWidget>

#include <cstdint>

#include "KWDXComponent_export.h"

class QLineEdit;
class QStandardItem;
class QTreeView;

namespace KWDXLogic {
class IDeviceManager;
}
namespace KWDXModel {
class GroupTreeModel;
}

namespace KWDXComponent {

class GroupTreeFilter;

class KWDXCOMPONENT_EXPORT GroupTreeCtrl : public QWidget {
    Q_OBJECT
public:
    explicit GroupTreeCtrl(QWidget* parent = nullptr);
    ~GroupTreeCtrl() override;

    void SetDeviceManager(KWDXLogic::IDeviceManager* deviceManager) { m_pDeviceManager = deviceManager; }
    void SetModel(KWDXModel::GroupTreeModel* model);
    void HideNodeEmap();
    void HideNodeChannel(bool hide);
    void AddDeviceBlackList(int deviceType);
    void AddDeviceWhiteList(int deviceType);

    // Makes the item the selected one (also when the filter hides it) and
    // shows it in the view when it is visible.
    void SelectItem(QStandardItem* item);
    // The selected item; null when none, or when it left the model.
    QStandardItem* GetSelectedItem() const;
    // The model's item of an index of the view or of the model itself.
    QStandardItem* GetItem(const QModelIndex& index) const;
    QTreeView* GetTreeView() const { return m_pView; }

signals:
    // index: of the model; button: the mouse button (1 left, 2 right).
    void SignalClicked(QModelIndex index, int button);
    void SignalDblClicked(QModelIndex index);
    void SignalSearchChanged(QString text);

private:
    QModelIndex ToSource(const QModelIndex& index) const;

    KWDXLogic::IDeviceManager* m_pDeviceManager = nullptr;
    KWDXModel::GroupTreeModel* m_pModel = nullptr;
    GroupTreeFilter* m_pFilter = nullptr;
    QLineEdit* m_pSearch = nullptr;
    QTreeView* m_pView = nullptr;
    QPersistentModelIndex m_selected;
    int m_nPressedButton = 1;
};

}  // namespace KWDXComponent
