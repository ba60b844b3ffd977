#include "AlarmCenter/QAlarmEventShowView/QAlarmEventSearchTree.h"

#include <QStandardItem>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

#include "AlarmCenter/AlarmSkin.h"
#include "CInterfaceSetManager.h"
#include "KWDXComponent/GroupTreeCtrl.h"
#include "KWDXLogic/KWDXLogic.h"
#include "KWDXModel/GroupTreeModel.h"
#include "KWDXModel/SiteTree.h"
#include "ui_QAlarmEventSearchTree.h"

namespace Alertdeck {

namespace {

// Between the tree and the drop-down's sides.
constexpr int kTreeMargin = 8;

int64_t NodeId(QStandardItem* item) { return item->data(KWDXModel::ROLE_NODE_ID).toLongLong(); }
int NodeKind(QStandardItem* item) { return item->data(KWDXModel::ROLE_NODE_TYPE).toInt(); }

// What unticking each ticked item and its children leaves (every box
// unticked, so no half-ticked one either), in one pass over the marks: a
// whole site ticked is hundreds of thousands of items that need not be made.
void UntickAll(KWDXModel::GroupTreeModel& model) {
    const auto untick = [&](int node) {
        if (model.IsCheckable(node) && model.Mark(node) != Qt::Unchecked) model.SetMark(node, Qt::Unchecked);
    };
    untick(KWDXModel::SiteTree::kGroup);
    const KWDXModel::SiteTree* site = model.Site();
    if (site == nullptr) return;
    for (int device : model.Devices()) {
        untick(device);
        const int first = site->FirstChild(device);
        const int end = first + site->ChildCount(device);
        for (int unit = first; unit < end; ++unit) untick(unit);
    }
}

// The margins, of the widgets and of their layouts, beside a widget's
// contents, from the widget up to the one that holds it.
int HorizontalMargins(const QWidget* from, const QWidget* to) {
    int margins = 0;
    for (const QWidget* up = from; up != nullptr; up = up->parentWidget()) {
        const QMargins own = up->contentsMargins();
        margins += own.left() + own.right();
        if (const QLayout* layout = up->layout())
            margins += layout->contentsMargins().left() + layout->contentsMargins().right();
        if (up == to) break;
    }
    return margins;
}

}  // namespace

QAlarmEventSearchTree::QAlarmEventSearchTree(CInterfaceSetManager* pInterfaceSetManager, QWidget* parent)
    : QWidget(parent), ui(new Ui::QAlarmEventSearchTree) {
    ui->setupUi(this);
    ApplyAlarmStyleSheet(this);
    m_pDeviceManager = pInterfaceSetManager != nullptr ? pInterfaceSetManager->GetDeviceManager() : nullptr;
    m_pTreeCtrl = new KWDXComponent::GroupTreeCtrl(ui->treeWidget);
    m_pTreeCtrl->GetTreeView()->setAccessibleName(tr("Device"));
    if (m_pDeviceManager != nullptr) {
        m_pTreeModel = new KWDXModel::GroupTreeModel(m_pDeviceManager, 1, this, true);
        m_pTreeCtrl->SetDeviceManager(m_pDeviceManager);
        m_pTreeCtrl->SetModel(m_pTreeModel);
    }
    m_pTreeCtrl->SetDragDropMode(1);
    for (int type : {17, 7, 15}) m_pTreeCtrl->AddDeviceBlackList(type);
    m_pTreeCtrl->DelChannelWhiteList(5);
    m_pTreeCtrl->HideNodeEmap();
    m_pTreeCtrl->SetFilterUnknownDevice(true);
    m_pTreeCtrl->EnableCheckBox(true);
    m_pTreeCtrl->SetOfflineChannelCheck(true);
    m_pTreeCtrl->ClearTextContent();
    // The tree fills its place less a margin, as wide as the drop-down.
    auto* place = new QVBoxLayout(ui->treeWidget);
    place->setContentsMargins(kTreeMargin, 0, kTreeMargin, 0);
    place->addWidget(m_pTreeCtrl);
    connect(ui->btnOK, &QPushButton::clicked, this, &QAlarmEventSearchTree::OnBtnCertain);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QAlarmEventSearchTree::OnBtnCancel);
    connect(m_pTreeCtrl, &KWDXComponent::GroupTreeCtrl::SignalChecked, this,
            &QAlarmEventSearchTree::OnGroupTreeItemChecked);
    resize(180, 300);
}

QAlarmEventSearchTree::~QAlarmEventSearchTree() { delete ui; }

// Measured from the margins that hold the tree, not from the widths of the
// widgets around it: until the drop-down is first shown they are not laid
// out (the tree's place still has a new widget's width), and the first
// opening came out wider than every later one.
int QAlarmEventSearchTree::WidthHint() const {
    // The style sheet's fonts and frames count from the first measure on.
    ensurePolished();
    // The tree's own measure (protected in QTreeView, public in its base).
    const QAbstractItemView* view = m_pTreeCtrl->GetTreeView();
    return view->sizeHintForColumn(0) + 2 * view->frameWidth() +
           view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view) +
           HorizontalMargins(view->parentWidget(), this);
}

// Only the nodes of devices of type 21 can change: the others are passed
// over without their items being made (a site holds many thousand), and a
// site without such a device is not even walked.
void QAlarmEventSearchTree::InitAlarmEventSearchTree() {
    const KWDXModel::SiteTree* site = m_pTreeModel != nullptr ? m_pTreeModel->Site() : nullptr;
    const bool any21 =
        site != nullptr && std::any_of(m_pTreeModel->Devices().begin(), m_pTreeModel->Devices().end(),
                                       [site](int device) { return site->Kind(device) == 21; });
    const auto ofType21 = [](const KWDXComponent::TreeNode& node) { return node.deviceType == 21; };
    const QList<QStandardItem*> items =
        any21 ? m_pTreeCtrl->GetAllVisibleItem(ofType21) : QList<QStandardItem*>();
    for (QStandardItem* item : items) {
        const int kind = NodeKind(item);
        int64_t id = -1;
        if (kind == KWDXModel::NODE_CHANNEL && item->parent() != nullptr) id = NodeId(item->parent());
        if (kind == KWDXModel::NODE_DEVICE) id = NodeId(item);
        if (m_pDeviceManager == nullptr || m_pDeviceManager->GetDeviceType(id) != 21) continue;
        const bool online = m_pDeviceManager->IsDeviceOnline(id);
        m_pTreeCtrl->CheckItem(item, online);
        m_pTreeCtrl->UpdateSelectedState(item, online);
        m_pTreeCtrl->SetParentCheckState(2, item);
    }
    OnBtnCertain();
}

// The ticks as they are, kept as ticks: a whole site ticked is one byte a
// node, not a pair a channel.
void QAlarmEventSearchTree::OnBtnCertain() {
    m_confirmed = m_pTreeModel != nullptr ? DeviceChoice::OfTree(*m_pTreeModel, m_pDeviceManager, m_confirmed)
                                          : DeviceChoice();
    emit SignalGetDevChanl(m_confirmed);
}

void QAlarmEventSearchTree::OnBtnCancel() {
    emit SignalBtnCancel();
    if (m_pTreeModel == nullptr) return;
    UntickAll(*m_pTreeModel);
    m_pTreeCtrl->GetTreeView()->viewport()->update();
}

void QAlarmEventSearchTree::OnGroupTreeItemChecked(const QModelIndex& index, bool checked) {
    if (QStandardItem* item = m_pTreeCtrl->GetItem(index)) m_pTreeCtrl->UpdateSelectedState(item, checked);
}

}  // namespace Alertdeck
