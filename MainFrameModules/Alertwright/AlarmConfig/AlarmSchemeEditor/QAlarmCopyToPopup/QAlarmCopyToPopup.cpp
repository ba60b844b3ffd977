/*
 * Shows a filtered device tree with check boxes above an anchor and turns the ticked nodes into
 * source ids. The copy-to kind steers both ends: FilterOf says which types the tree offers, and
 * TargetOf decides which ticked nodes give an id and in what form. Between them, tick changes are
 * kept as one flag per site node, which ForgetRows clears for devices about to go and OnOk reads
 * in node order. The tree must be built before the filter is applied, and without a device manager
 * no tree is built, so OK then just closes the popup.
 */
#include "AlarmConfig/AlarmSchemeEditor/QAlarmCopyToPopup/QAlarmCopyToPopup.h"

#include <QHBoxLayout>
#include <QScreen>

#include <algorithm>
#include <set>
#include <vector>

#include "AlarmConfig/AlarmSchemeEditor/AlarmSchemeDevices.h"
#include "WDXMoudleManager.h"
#include "KWDXComponent/GroupTreeCtrl.h"
#include "KWDXLogic/KWDXLogic.h"
#include "KWDXModel/ACSGroupTreeModel.h"
#include "KWDXModel/SiteTree.h"
#include "ui_QAlarmCopyToPopup.h"

namespace {

constexpr int kButtons = 0x400 | 0x400000;
constexpr int kDialogFlag = 1;
constexpr int kWidth = 222;
constexpr int kHeight = 500;
constexpr int kGapAboveAnchor = 10;
// This bound and the next are inclusive: ApplyFilter walks the types from 0 up to them, so a type
// above them is never put on a black list by those loops.
constexpr int kLastDeviceType = 32;
constexpr int kLastUnitType = 8;

enum class ChannelNodes { Shown, Hidden, Cleared };

// What the tree offers for one copy-to kind. Empty kept lists keep every type.
struct KindFilter {
    ChannelNodes channels;
    std::set<int> keptDevices;
    std::set<int> keptUnits;
};

// Kinds 5 and 6 leave the device list empty because ApplyFilter handles their devices itself. An
// unknown kind shows the whole tree, yet TargetOf gives no id for it.
KindFilter FilterOf(int kind) {
    switch (kind) {
        case 1:
            return {ChannelNodes::Shown, {2, 3, 4, 5, 14, 19, 21}, {1}};
        case 2:
            return {ChannelNodes::Hidden, {2, 3, 14}, {}};
        case 3:
            return {ChannelNodes::Shown, {1}, {}};
        case 4:
            return {ChannelNodes::Shown, {16}, {}};
        case 5:
        case 6:
            return {ChannelNodes::Shown, {}, {3}};
        case 7:
            return {ChannelNodes::Hidden, {13, 29}, {}};
        case 8:
            return {ChannelNodes::Shown, {13, 29}, {6}};
        case 9:
            return {ChannelNodes::Hidden, {22}, {}};
        case 10:
            return {ChannelNodes::Shown, {22}, {7}};
        case 11:
            return {ChannelNodes::Cleared, {10}, {}};
        case 12:
            return {ChannelNodes::Shown, {12}, {}};
        default:
            return {ChannelNodes::Shown, {}, {}};
    }
}

using Alertwright::Devices;

// Fills %1 with the device and %2 with the unit: device 12 and unit 345 in "%1$1$0$%2" give
// "12$1$0$345".
QString UnitForm(const char* form, int64_t deviceId, int64_t unitId) {
    return QString::fromLatin1(form).arg(deviceId).arg(unitId);
}

// The wanted place moved as little as it takes to lie wholly in the area;
// its top-left corner stays in when it is larger than the area.
QPoint Inside(const QRect& wanted, const QRect& area) {
    // QRect::right() is the last column inside, hence the + 1. In an area from 0 to 1919, a popup
    // 222 wide wanted at 1800 moves to 1920 - 222 = 1698. The outer max comes last, so the left
    // edge wins when the area is too narrow; the next line does the same for the height.
    const int x = std::max(area.left(), std::min(wanted.left(), area.right() + 1 - wanted.width()));
    const int y = std::max(area.top(), std::min(wanted.top(), area.bottom() + 1 - wanted.height()));
    return QPoint(x, y);
}

}  // namespace

QAlarmCopyToPopup::QAlarmCopyToPopup(int copyType, QWidget& anchor)
    : KBGUI::KBCustomDialog(&anchor, kButtons, kDialogFlag),
      m_nCopyType(copyType),
      m_pUi(new Ui::QAlarmCopyToPopup) {
    m_pUi->setupUi(GetCentralWidget());
    SetTitle(tr("Copy to"));
    // The size must be fixed before Init, which works out the position from width() and height().
    setFixedSize(kWidth, kHeight);
    Init(anchor);
}

QAlarmCopyToPopup::~QAlarmCopyToPopup() { delete m_pUi; }

void QAlarmCopyToPopup::Init(QWidget& anchor) {
    CreateDevTree();
    connect(this, &KBGUI::KBCustomDialog::SignalOkButtonClicked, this, &QAlarmCopyToPopup::OnOk);
    connect(this, &KBGUI::KBCustomDialog::SignalCancelButtonClicked, this, &QAlarmCopyToPopup::OnCancel);
    // Right edges aligned, 10 pixels above the anchor, as far as the screen
    // the anchor is on leaves room: a page near the screen's top would put
    // the title bar and its close button out of reach.
    const QPoint corner = anchor.mapToGlobal(QPoint(anchor.width(), 0));
    // With the anchor's top right corner at (1000, 700), the popup's top left is wanted at (1000 -
    // 222, 700 - 500 - 10) = (778, 190).
    const QRect wanted(QPoint(corner.x() - width(), corner.y() - height() - kGapAboveAnchor), size());
    QScreen* screen = anchor.screen();
    move(screen != nullptr ? Inside(wanted, screen->availableGeometry()) : wanted.topLeft());
}

void QAlarmCopyToPopup::CreateDevTree() {
    // Both tree pointers stay null on this way out, which is why OnOk tests the model before it
    // uses it.
    if (Devices() == nullptr) return;
    m_pGroupTreeModel = new KWDXModel::ACSGroupTreeModel(Devices(), 1, m_pUi->wndDevTree);
    m_pGroupTreeModel->SetAlarmManager(theApp.pAlarmManager);
    m_pGroupTreeModel->SetACSTreeModelExpand(theApp.pACSTreeModelExpand);
    m_pGroupTree = new KWDXComponent::GroupTreeCtrl(m_pUi->wndDevTree);
    m_pGroupTree->GetTreeView()->setAccessibleName(tr("Copy to"));
    m_pGroupTree->SetDeviceManager(Devices());
    m_pGroupTree->SetModel(m_pGroupTreeModel);
    m_pGroupTree->SetDragDropMode(0);
    m_pGroupTree->HideNodeEmap(true);
    m_pGroupTree->EnableCheckBox(true);
    ApplyFilter();
    auto* layout = new QHBoxLayout(m_pUi->wndDevTree);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(m_pGroupTree);
    connect(m_pGroupTree, &KWDXComponent::GroupTreeCtrl::SignalChecked, this,
            &QAlarmCopyToPopup::OnGroupTreeChkChanged);
    // A removed device takes its items along: they must not stay ticked.
    connect(m_pGroupTreeModel, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            &QAlarmCopyToPopup::ForgetRows);
}

// A removed device takes its nodes' ticks along.
void QAlarmCopyToPopup::ForgetRows(const QModelIndex& parent, int first, int last) {
    // The signal comes before the rows go, so a row number still finds its device here. With no
    // tick made yet there are no flags to clear, and rows under any parent but the first group
    // item are left alone.
    const KWDXModel::SiteTree* site = m_pGroupTreeModel->Site();
    if (site == nullptr || m_setCheckedItem.empty() ||
        m_pGroupTreeModel->itemFromIndex(parent) != m_pGroupTreeModel->GetItem(KWDXModel::NODE_GROUP, 0))
        return;
    for (int row = first; row <= last; ++row) {
        const int device = m_pGroupTreeModel->Devices()[static_cast<size_t>(row)];
        m_setCheckedItem[static_cast<size_t>(device)] = 0;
        // A device's children are numbered in one run: with the first at 40 and four of them,
        // flags 40 to 43 are cleared. A device without children clears nothing more.
        const int units = site->FirstChild(device);
        std::fill_n(m_setCheckedItem.begin() + units, site->ChildCount(device), 0);
    }
}

void QAlarmCopyToPopup::ApplyFilter() {
    const KindFilter filter = FilterOf(m_nCopyType);
    if (filter.channels == ChannelNodes::Hidden) m_pGroupTree->HideNodeChannel(true);
    if (filter.channels == ChannelNodes::Cleared) m_pGroupTree->ClearChannel();
    // Kind 5 names the device types to leave out and kind 6 the ones to let in; the other kinds go
    // by their kept list.
    if (m_nCopyType == 5) {
        for (int type : {13, 29, 20, 22, 27}) m_pGroupTree->AddDeviceBlackList(type);
    } else if (m_nCopyType == 6) {
        for (int type : {13, 29}) m_pGroupTree->AddDeviceWhiteList(type);
    } else if (!filter.keptDevices.empty()) {
        // The kept list is turned round into a black list: kind 3 keeps type 1, so 0 and 2 to 32
        // are barred.
        for (int type = 0; type <= kLastDeviceType; ++type)
            if (filter.keptDevices.count(type) == 0) m_pGroupTree->AddDeviceBlackList(type);
    }
    // An empty list means every unit type is kept; without this return the loop below would bar
    // them all.
    if (filter.keptUnits.empty()) return;
    for (int type = 0; type <= kLastUnitType; ++type)
        if (filter.keptUnits.count(type) == 0) m_pGroupTree->AddChannelBlackList(type);
}

void QAlarmCopyToPopup::OnGroupTreeChkChanged(const QModelIndex& index, bool checked) {
    m_pGroupTree->UpdateSelectedState(m_pGroupTree->GetSelectedItem(), checked);
    std::vector<int> unchecked;
    std::vector<int> ticked;
    m_pGroupTree->GetCheckedNode(index, false, unchecked);
    m_pGroupTree->GetCheckedNode(index, true, ticked);
    const KWDXModel::SiteTree* site = m_pGroupTreeModel->Site();
    // The flags are made at the first tick, sized by the site's node count. Until then the vector
    // is empty, which ForgetRows and OnOk take as nothing ticked.
    if (m_setCheckedItem.empty())
        m_setCheckedItem.assign(site ? static_cast<size_t>(site->NodeCount()) : 1, 0);
    // The lists hold node numbers, used directly as positions in the flags. The unchecked list is
    // applied last, so a node in both would end up unticked.
    for (int node : ticked) m_setCheckedItem[static_cast<size_t>(node)] = 1;
    for (int node : unchecked) m_setCheckedItem[static_cast<size_t>(node)] = 0;
}

// Finds the node's device first, then applies the rule of the popup's kind. An empty string means
// the node is no source for this kind, and OnOk leaves it out.
QString QAlarmCopyToPopup::TargetOf(int64_t id, int nodeType) const {
    KWDXLogic::tagOrgNode node;
    int64_t deviceId = id;
    if (nodeType == KWDXModel::NODE_CHANNEL) {
        // A channel's device comes from its unit record, so a channel without a record gives no
        // id.
        if (!Alertwright::UnitRecord(id, node)) return QString();
        deviceId = node.nDeviceId;
    } else if (nodeType != KWDXModel::NODE_DEVICE) {
        return QString();
    }
    if (deviceId < 0 || !Devices()->IsDeviceValid(deviceId)) return QString();
    const int deviceType = Alertwright::DeviceType(id);
    // The kinds that test this flag tell a ticked channel from a ticked device, since both arrive
    // here as a bare id.
    const bool channel = nodeType == KWDXModel::NODE_CHANNEL;
    // A channel's unit record was read above.
    const bool isUnit = channel || Alertwright::UnitRecord(id, node);
    switch (m_nCopyType) {
        case 1:
            return channel && isUnit && node.nUnitType == 1 ? UnitForm("%1$1$0$%2", node.nDeviceId, node.nId)
                                                            : QString();
        case 2:
            return !channel && (deviceType == 2 || deviceType == 3 || deviceType == 4 || deviceType == 5 ||
                                deviceType == 14)
                       ? QStringLiteral("%1$1$0$0").arg(id)
                       : QString();
        case 3: {
            KWDXLogic::IDevice* device = Devices()->GetDevice(deviceId);
            if (device == nullptr) return QString();
            const int type = device->GetType();
            const int videos = device->GetChannelCount(1);
            // The device is let go as soon as its type and channel count are read, so that each
            // return below leaves no reference held.
            device->Release();
            if (type != 1) return QString();
            // With fewer than two such channels the device stands for itself: device 12 gives
            // "12$1$0$0", whether the device or a channel of it was ticked. With two or more, a
            // unit of type 1 is needed and its id ends the string.
            if (videos < 2) return QStringLiteral("%1$1$0$0").arg(deviceId);
            return isUnit && node.nUnitType == 1 ? UnitForm("%1$1$0$%2", node.nDeviceId, node.nId)
                                                 : QString();
        }
        case 4:
            return deviceType == 16 ? QStringLiteral("%1$3$0$0").arg(id) : QString();
        case 5:
            // Kinds 5 and 6 take the same units and differ in the third field: unit 345 of device
            // 12 gives "12$3$0$345" here and "12$3$1$345" for kind 6.
            return isUnit && node.nUnitType == 3 ? UnitForm("%1$3$0$%2", node.nDeviceId, id) : QString();
        case 6:
            return isUnit && node.nUnitType == 3 ? UnitForm("%1$3$1$%2", node.nDeviceId, id) : QString();
        case 7:
            return !channel && (deviceType == 13 || deviceType == 29) ? QStringLiteral("%1$1$0$-1").arg(id)
                                                                      : QString();
        case 8:
            return channel && isUnit && node.nUnitType == 6 ? UnitForm("%1$1$0$%2", node.nDeviceId, node.nId)
                                                            : QString();
        case 9:
            return !channel && deviceType == 22 ? QStringLiteral("%1$1$0$-1").arg(id) : QString();
        case 10:
            return channel && isUnit && node.nUnitType == 7 ? UnitForm("%1$1$0$%2", node.nDeviceId, node.nId)
                                                            : QString();
        case 11:
            return deviceType == 10 ? QStringLiteral("%1$1$0$0").arg(id) : QString();
        case 12:
            return deviceType == 12 ? QStringLiteral("%1$1$0$0").arg(id) : QString();
        default:
            return QString();
    }
}

void QAlarmCopyToPopup::OnOk() {
    QList<QString> targets;
    const KWDXModel::SiteTree* site = m_pGroupTreeModel != nullptr ? m_pGroupTreeModel->Site() : nullptr;
    // TargetOf uses the device manager without testing it, so it is tested here before the loop.
    if (Devices() != nullptr && site != nullptr) {
        for (size_t node = 0; node < m_setCheckedItem.size(); ++node) {
            if (!m_setCheckedItem[node]) continue;
            const int at = static_cast<int>(node);
            const QString target = TargetOf(site->Id(at), site->Type(at));
            if (!target.isEmpty()) targets.append(target);
        }
    }
    // With no usable source ticked, nothing is sent, so a receiver never gets an empty list; the
    // popup closes either way.
    if (!targets.isEmpty()) emit SignalCopyTo(targets);
    close();
}

void QAlarmCopyToPopup::OnCancel() { close(); }
