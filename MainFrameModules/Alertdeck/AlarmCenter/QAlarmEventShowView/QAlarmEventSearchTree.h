// The device filter's check tree: the client's devices and channels with
// tick boxes, and "OK" and "Cancel". "OK" makes the ticks the choice (see
// DeviceChoice); "Cancel" unticks every box.
#pragma once

#include <QModelIndex>
#include <QWidget>

#include "AlarmCenter/QAlarmEventShowView/DeviceChoice.h"

namespace KWDXComponent {
class GroupTreeCtrl;
}
namespace KWDXLogic {
class IDeviceManager;
}
namespace KWDXModel {
class GroupTreeModel;
}
namespace Ui {
class QAlarmEventSearchTree;
}

namespace Alertdeck {

class CInterfaceSetManager;

class QAlarmEventSearchTree : public QWidget {
    Q_OBJECT
public:
    // Without a device manager the tree stays empty and the choice too.
    QAlarmEventSearchTree(CInterfaceSetManager* pInterfaceSetManager, QWidget* parent = nullptr);
    ~QAlarmEventSearchTree() override;

    // The default ticks, confirmed at once.
    void InitAlarmEventSearchTree();
    KWDXComponent::GroupTreeCtrl* TreeCtrl() const { return m_pTreeCtrl; }
    // The width that shows every row of the tree whole.
    int WidthHint() const;

signals:
    void SignalGetDevChanl(Alertdeck::DeviceChoice devChnList);
    void SignalBtnCancel();

public slots:
    void OnBtnCertain();
    void OnBtnCancel();
    void OnGroupTreeItemChecked(const QModelIndex& index, bool checked);

private:
    Ui::QAlarmEventSearchTree* ui;
    KWDXModel::GroupTreeModel* m_pTreeModel = nullptr;
    KWDXComponent::GroupTreeCtrl* m_pTreeCtrl = nullptr;
    KWDXLogic::IDeviceManager* m_pDeviceManager = nullptr;
    // The last choice made: the next one reads the site through it.
    DeviceChoice m_confirmed;
};

}  // namespace Alertdeck
