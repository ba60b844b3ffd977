/*
 * Shows the device tree and reports which node was chosen. A click and a choice made through
 * SetCurrentItem end in the same signal, so CDeviceConfigManager handles both in one slot.
 */
#include "DeviceConfig/CDeviceConfigLeftBar.h"

#include "WDXMoudleManager.h"
#include "KWDXComponent/GroupTreeCtrl.h"
#include "KWDXModel/GroupTreeModel.h"
#include "ui_CDeviceConfigLeftBar.h"

namespace Rigwright {

namespace {
// Device types whose devices the device-configuration tree leaves out.
const int kHiddenDeviceTypes[] = {7, 8, 16, 9, 10, 15, 5, 27};
}  // namespace

CDeviceConfigLeftBar::CDeviceConfigLeftBar(QWidget* parent)
    : QWidget(parent), ui(new Ui::CDeviceConfigLeftBar) {
    ui->setupUi(this);
    Init();
}

CDeviceConfigLeftBar::~CDeviceConfigLeftBar() { delete ui; }

void CDeviceConfigLeftBar::Init() {
    setObjectName(QStringLiteral("CDeviceConfigLeftBar"));
    ui->treeGroup->SetDeviceManager(theApp.pDeviceManager);
    // SetCurrentItem looks items up in theApp.pGroupTreeModel again, so that must remain the model
    // given to the tree here.
    ui->treeGroup->SetModel(theApp.pGroupTreeModel);
    ui->treeGroup->HideNodeEmap();
    ui->treeGroup->HideNodeChannel(true);
    for (int type : kHiddenDeviceTypes) {
        ui->treeGroup->AddDeviceBlackList(type);
    }
    connect(ui->treeGroup, &KWDXComponent::GroupTreeCtrl::SignalClicked, this,
            &CDeviceConfigLeftBar::OnGroupTreeClick);
}

void CDeviceConfigLeftBar::SetCurrentItem(int nKind, int64_t nId) {
    KWDXModel::GroupTreeModel* model = theApp.pGroupTreeModel;
    // A missing model and an unknown node end alike: the selection stays and no signal goes out.
    QStandardItem* item = model != nullptr ? model->GetItem(nKind, nId) : nullptr;
    if (item == nullptr) {
        return;
    }
    ui->treeGroup->SelectItem(item);
    emit SignalGroupTreeClick(item, 1);
}

QStandardItem* CDeviceConfigLeftBar::GetSelectedItem() const { return ui->treeGroup->GetSelectedItem(); }

void CDeviceConfigLeftBar::OnGroupTreeClick(const QModelIndex& iIndex, int iMouseButton) {
    // Turns the index into its item, because listeners read the node's id and type from the item's
    // data.
    emit SignalGroupTreeClick(ui->treeGroup->GetItem(iIndex), iMouseButton);
}

}  // namespace Rigwright
