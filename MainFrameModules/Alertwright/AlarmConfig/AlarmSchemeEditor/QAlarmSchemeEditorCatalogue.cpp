// The scheme editor's alarm sources and type catalogue: the device tree, the
// alarm-input tree, the type lists and the categories each kind of source
// is offered.
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QSet>
#include <QSignalBlocker>
#include <QTreeWidget>

#include <set>
#include <vector>

#include "AlarmConfig/AlarmSchemeEditor/AlarmSchemeDevices.h"
#include "AlarmConfig/AlarmSchemeEditor/QAlarmListItemView.h"
#include "AlarmConfig/AlarmSchemeEditor/QAlarmSchemeEditor.h"
#include "WDXMoudleManager.h"
#include "Groundwork/AlarmSchemeCommon.h"
#include "Groundwork/QCommon.h"
#include "KWDXComponent/GroupTreeCtrl.h"
#include "KWDXModel/ACSGroupTreeModel.h"
#include "KWDXModel/SiteTree.h"
#include "ui_QAlarmSchemeEditor.h"

namespace Alertwright {

namespace {

// Device types the tree leaves out. The source kinds 4, 5, 14, 16, 21 and 22
// share their numbers with device types (16 is the alarm host): they stay.
const int kHiddenDeviceTypes[] = {17, 7, 15, 6, 8, 9, 11, 20, 23, 33};
constexpr int kHiddenUnitType = 5;
constexpr int kLastStreamDeviceType = 33;
constexpr int kMarkerHeight = 24;
constexpr int kMarkerSize = 16;

QString Name(int type) { return AlarmSchemeCommon::GetAlarmNameByType(type, true, 0); }

// One pass over a list: every type of full is shown when kept holds it,
// hidden otherwise; a later decision on the same type wins.
void Pass(QAlarmListItemView* list, const QList<int>& full, const QList<int>& kept) {
    for (int type : full) {
        if (kept.contains(type)) {
            list->AddItem(Name(type), type);
        } else {
            list->RemoveItem(type);
        }
    }
}

QWidget* NewMarker(QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setFixedHeight(kMarkerHeight);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* marker = new QLabel(widget);
    marker->setObjectName(QStringLiteral("lblPix"));
    marker->setFixedSize(kMarkerSize, kMarkerSize);
    marker->hide();
    layout->addWidget(marker);
    layout->addStretch();
    return widget;
}

}  // namespace

void QAlarmSchemeEditor::CreateDevTree() {
    KWDXLogic::IDeviceManager* devices = Devices();
    if (devices == nullptr) return;
    m_pGroupTree = new KWDXComponent::GroupTreeCtrl(m_pUi->wndDevTree);
    m_pGroupTree->GetTreeView()->setAccessibleName(tr("Device"));
    m_pGroupTree->SetDeviceManager(devices);
    m_pGroupTreeModel = new KWDXModel::ACSGroupTreeModel(devices, 1, this);
    m_pGroupTreeModel->SetACSTreeModelExpand(theApp.pACSTreeModelExpand);
    m_pGroupTreeModel->SetAlarmManager(theApp.pAlarmManager);
    m_pGroupTree->SetModel(m_pGroupTreeModel);
    m_pGroupTree->SetDragDropMode(0);
    // A source fills the whole page: the arrows choose each row they pass,
    // and the page shows the schemes of the row they stop on.
    m_pGroupTree->SetChoiceToldOnPause(true);
    m_pGroupTree->HideNodeEmap(true);
    for (int type : kHiddenDeviceTypes) m_pGroupTree->AddDeviceBlackList(type);
    m_pGroupTree->DelChannelWhiteList(kHiddenUnitType);
    SetAlarmHostItemType();
    connect(m_pGroupTree, &KWDXComponent::GroupTreeCtrl::SignalClicked, this,
            &QAlarmSchemeEditor::OnGroupTreeFocusChanged);
    connect(m_pGroupTree, &KWDXComponent::GroupTreeCtrl::SignalSearchChanged, this,
            &QAlarmSchemeEditor::OnGroupTreeFocusChanged);
    auto* layout = new QHBoxLayout(m_pUi->wndDevTree);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(m_pGroupTree);
}

// The alarm hosts are found by the tree's site, whose devices' types are
// read at once, not by a question to the device manager per device.
void QAlarmSchemeEditor::SetAlarmHostItemType() {
    const KWDXModel::SiteTree* site = m_pGroupTreeModel->Site();
    if (site == nullptr) return;
    std::set<int64_t> videos;
    for (int device : m_pGroupTreeModel->Devices())
        if (site->Kind(device) == 16) AddVideoUnits(site->Id(device), videos);
    m_pGroupTree->HideNodeChannel(videos);
}

void QAlarmSchemeEditor::CreateAlarmTypeList() {
    m_pUi->listChannel->SetSubWndEnable(true);
    for (int type : AlarmSchemeCommon::ChannelAlarmIPC()) m_pUi->listChannel->AddItem(Name(type), type);
    m_pUi->listChannel->SetIVSAlarmText(tr("IVS Alarm"));
    for (int type : AlarmSchemeCommon::IVSAlarm()) m_pUi->listChannel->AddSubItem(Name(type), type);
    m_pUi->listDevError->SetSubWndEnable(false);
    for (int type : AlarmSchemeCommon::DeviceError()) m_pUi->listDevError->AddItem(Name(type), type);
    m_pUi->listAlarmHost->SetSubWndEnable(false);
    for (int type : AlarmSchemeCommon::AlarmHostEvent()) m_pUi->listAlarmHost->AddItem(Name(type), type);
    const QList<QPair<QAlarmListItemView*, QList<int>>> accessControl = {
        {m_pUi->listAlarm, AlarmSchemeCommon::ACSAlarmEvent()},
        {m_pUi->listAbnormal, AlarmSchemeCommon::ACSAbnormalEvent()},
        {m_pUi->listNormal, AlarmSchemeCommon::ACSNormalEventEx()}};
    for (const auto& list : accessControl) {
        list.first->SetSubWndEnable(false);
        for (int type : list.second) list.first->AddItem(QCommon::GetAlarmNameByType(type, 0), type);
    }
}

QStringList QAlarmSchemeEditor::StreamTypes(int deviceId) const {
    const int type = DeviceType(deviceId);
    if (type > kLastStreamDeviceType) return {};
    if (IsOneOf(type, {2, 3, 5, 15})) return {QObject::tr("Main Stream"), QObject::tr("Assist Stream1")};
    if (!IsOneOf(type, {1, 19, 21})) return {};
    QStringList streams = {QObject::tr("Main Stream"), QObject::tr("Assist Stream1")};
    KWDXLogic::IDevice* device = Devices()->GetDevice(deviceId);
    if (device == nullptr) return streams;
    auto* camera = dynamic_cast<KWDXLogic::IDeviceIPC*>(device);
    if (camera != nullptr && camera->GetStreamCount() >= 2) streams << QObject::tr("Assist Stream2");
    device->Release();
    return streams;
}

// The tree of another channel of the same device is the one shown: it stays,
// its first input made current again, rather than being made anew (each of
// its rows and markers told to a reader again).
void QAlarmSchemeEditor::CreateAlarmInTree(QString sourceId) {
    QTreeWidget* tree = m_pUi->treeAlarmIn;
    // The rows made anew are not the user's choice of an input: the page
    // shows the new source's own once its category is chosen.
    const QSignalBlocker quiet(tree);
    bool ok = false;
    const int64_t deviceId = sourceId.split(QLatin1Char('$'), Qt::KeepEmptyParts).first().toLongLong(&ok);
    KWDXLogic::tagOrgDevice device;
    if (!ok || Devices() == nullptr || Devices()->GetOrgDevice(deviceId, device) != 0) {
        tree->clear();
        return;
    }
    const int type = DeviceType(deviceId);
    const QString form = type == 13 || type == 29 ? QStringLiteral("%1$3$1$%2") : QStringLiteral("%1$3$0$%2");
    QList<QPair<QString, QString>> inputs;
    for (int64_t unit : device.setChannelIds) {
        KWDXLogic::tagOrgNode node;
        if (!UnitRecord(unit, node) || node.nUnitType != 3) continue;
        // An alarm host's zones go by number, whatever the device calls them.
        const QString name = type == 16 ? QObject::tr("DefenceArea") + QString::number(node.nNumber + 1)
                                        : QString::fromUtf8(node.szName);
        inputs.append({name, form.arg(deviceId).arg(node.nId)});
    }
    const QString deviceName = QString::fromStdString(device.strName);
    QTreeWidgetItem* shown = tree->topLevelItem(0);
    bool same = !inputs.isEmpty() && tree->topLevelItemCount() == 1 && shown->text(0) == deviceName &&
                shown->childCount() == inputs.size();
    for (int i = 0; same && i < inputs.size(); ++i)
        same = shown->child(i)->text(0) == inputs.at(i).first &&
               shown->child(i)->data(0, Qt::UserRole).toString() == inputs.at(i).second;
    if (same) {
        tree->setCurrentItem(shown->child(0), 0);
        return;
    }
    tree->clear();
    if (inputs.isEmpty()) return;
    const QIcon deviceIcon(QPixmap(QStringLiteral("./Skin/theme1/AlarmCtrl/device.png")));
    const QIcon inputIcon(QPixmap(QStringLiteral("./Skin/theme1/AlarmCtrl/alarm.png")));
    auto* top = new QTreeWidgetItem(tree);
    // The column elides a long name: the tool tip shows it whole.
    top->setText(0, deviceName);
    top->setToolTip(0, top->text(0));
    top->setIcon(0, deviceIcon);
    for (const auto& input : inputs) {
        auto* row = new QTreeWidgetItem(top);
        row->setText(0, input.first);
        row->setToolTip(0, input.first);
        row->setData(0, Qt::UserRole, input.second);
        row->setIcon(0, inputIcon);
        tree->setItemWidget(row, 1, NewMarker(tree->viewport()));
    }
    tree->setCurrentItem(top->child(0), 0);
    tree->expandAll();
}

void QAlarmSchemeEditor::SetTreeItemChecked(QTreeWidgetItem* row, bool on) {
    QWidget* widget = m_pUi->treeAlarmIn->itemWidget(row, 1);
    auto* marker = widget != nullptr ? widget->findChild<QLabel*>() : nullptr;
    if (marker != nullptr) marker->setVisible(on);
}

void QAlarmSchemeEditor::RefillTypeLists(int kind, int deviceType) {
    using C = AlarmSchemeCommon;
    const bool channel = kind == 0 || kind == 4;
    Pass(m_pUi->listChannel, C::ChannelAlarm(), channel ? C::ChannelAlarmNVR() : C::ChannelAlarmIPC());
    Pass(m_pUi->listChannel, C::AlarmTPCEvent(), channel ? C::AlarmTPCEvent() : QList<int>());
    Pass(m_pUi->listDevError, C::DeviceError(),
         kind == 2 && deviceType != 1 ? C::DeviceErrorNVR() : C::DeviceErrorIPC());
    Pass(m_pUi->listAlarmHost, C::AlarmHostEvent(), C::AlarmHostEvent());

    const QList<int> passA = C::ACSAlarmEvent() + C::ACSDeveceError() + C::GatepostAlarmEvent() +
                             C::RoomsetAlarmEvent() + C::VILLAAlarmEvent();
    const QList<int> passB = C::SmartLockAlarmEvent() + C::SmartLockDeveceError() + C::ACSAlarmEvent();
    const bool runsA = IsOneOf(kind, {6, 7, 10, 11, 12});
    const bool runsB = IsOneOf(kind, {6, 8, 9});
    if (runsA || runsB) {
        // Types an earlier source showed from groups no pass of this kind
        // decides about (door-station types for a smart-lock controller) go.
        const QList<int> decided = (runsA ? passA : QList<int>()) + (runsB ? passB : QList<int>());
        for (int type : passA + passB)
            if (!decided.contains(type)) m_pUi->listAlarm->RemoveItem(type);
    }
    if (runsA) {
        QList<int> kept;
        if (kind == 6) kept = C::ACSAlarmEvent();
        if (kind == 7) kept = C::ACSDeveceError();
        if (kind == 10) kept = C::GatepostAlarmEvent();
        if (kind == 11) kept = C::RoomsetAlarmEvent();
        if (kind == 12) kept = C::VILLAAlarmEvent();
        Pass(m_pUi->listAlarm, passA, kept);
    }
    if (runsB) {
        QList<int> kept;
        if (kind == 6) kept = C::ACSAlarmEvent();
        if (kind == 8) kept = C::SmartLockDeveceError();
        if (kind == 9) kept = C::SmartLockAlarmEvent();
        Pass(m_pUi->listAlarm, passB, kept);
    }
    if (kind == 6 || kind == 9) {
        Pass(m_pUi->listAbnormal, C::ACSAbnormalEvent() + C::SmartLockAbnormalEvent(),
             kind == 6 ? C::ACSAbnormalEvent() : C::SmartLockAbnormalEvent());
        Pass(m_pUi->listNormal, C::ACSNormalEventEx() + C::SmartLockNormalEvent(),
             kind == 6 ? C::ACSNormalEventEx() : C::SmartLockNormalEvent());
    }
    // A list whose selected type is now hidden selects a shown one, so the
    // source is not shown a type it lacks.
    for (QAlarmListItemView* list : TypeLists()) list->CheckFirstShownItem();
}

// Each category button is shown or hidden once: a button hidden and shown
// again would be told to a reader twice for nothing.
void QAlarmSchemeEditor::ShowCategories(int kind) {
    QAbstractButton* remembered = m_pUi->buttonGroupType->checkedButton();
    if (remembered == nullptr) remembered = m_pUi->btnChnnel;
    const bool inputs = m_pUi->treeAlarmIn->topLevelItemCount() > 0;
    QSet<QAbstractButton*> shown;
    QAbstractButton* clicked = nullptr;
    auto reveal = [&shown](QAbstractButton* button, bool show = true) {
        if (show) shown.insert(button);
    };
    auto rememberedOr = [&](QAbstractButton* fallback) {
        return shown.contains(remembered) ? remembered : fallback;
    };
    switch (kind) {
        case 0:
        case 4:
            reveal(m_pUi->btnChnnel);
            clicked = m_pUi->btnChnnel;
            break;
        case 1:
            reveal(m_pUi->btnChnnel);
            reveal(m_pUi->btnAlarmIn, inputs);
            reveal(m_pUi->btnDevError);
            clicked = rememberedOr(m_pUi->btnChnnel);
            break;
        case 2:
            reveal(m_pUi->btnDevError);
            reveal(m_pUi->btnAlarmIn, inputs);
            clicked = rememberedOr(inputs ? m_pUi->btnAlarmIn : m_pUi->btnDevError);
            break;
        case 3:
            reveal(m_pUi->btnAlarmIn, inputs);
            reveal(m_pUi->btnAlarmHost);
            clicked = m_pUi->btnAlarmHost;
            break;
        case 6:
        case 9:
            reveal(m_pUi->btnAlarm);
            reveal(m_pUi->btnAbnormal);
            reveal(m_pUi->btnNormal);
            clicked = m_pUi->btnAlarm;
            break;
        case 7:
            reveal(m_pUi->btnAlarm);
            reveal(m_pUi->btnAlarmIn, inputs);
            clicked = inputs ? m_pUi->btnAlarmIn : m_pUi->btnAlarm;
            break;
        default:
            reveal(m_pUi->btnAlarm);
            clicked = m_pUi->btnAlarm;
            break;
    }
    for (QAbstractButton* button : m_pUi->buttonGroupType->buttons())
        if (!shown.contains(button)) button->hide();
    for (QAbstractButton* button : m_pUi->buttonGroupType->buttons())
        if (shown.contains(button)) button->show();
    clicked->click();
}

void QAlarmSchemeEditor::ChangeMode(int kind, int deviceType) {
    // Selection moves while the lists are refilled reach nobody.
    DisconnectTypeLists();
    RefillTypeLists(kind, deviceType);
    ShowCategories(kind);
}

}  // namespace Alertwright
