/*
 * Edits the video linkage of an alarm scheme: which channel, device or e-map each window of a
 * split layout shows, and the TV wall link. UpdateData copies a scheme into m_info and hands the
 * model a pointer to m_info.channels, so model edits land in that map and GetData only copies
 * m_info out. Menu, double click, Enter and drop lead to BindWindow, which adds the row and writes
 * the window's text. Window selection and table row follow each other, with m_bSyncing breaking
 * the loop. Bindings of windows that a smaller layout hides wait in m_mapParked until the layout
 * grows again.
 */
#include "AlarmConfig/AlarmSchemeEditor/QAlarmVideoEditor/QAlarmVideoEditor.h"

#include <QCursor>
#include <QKeyEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QRegExpValidator>
#include <QStandardItem>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "AlarmConfig/AlarmSchemeEditor/AlarmSchemeDevices.h"
#include "AlarmConfig/AlarmSchemeEditor/QAlarmVideoEditor/QAlarmVideoView.h"
#include "AlarmConfig/AlarmSchemeEditor/QAlarmVideoEditor/VideoWindowsAccessible.h"
#include "AlarmConfig/AlarmSchemeEditor/KeyboardRoutes.h"
#include "WDXMoudleManager.h"
#include "Groundwork/QVideoWindow.h"
#include "Groundwork/UserExperienceCtrl.h"
#include "KBGui/KBMenu.h"
#include "KBGui/KBMessageBox.h"
#include "KWDXComponent/GroupTreeCtrl.h"
#include "KWDXModel/GroupTreeModel.h"
#include "ui_QAlarmVideoEditor.h"

namespace {

// The stream type stored for single channels and for devices bound whole; multiplay and e-map
// bindings carry their own values from the model.
constexpr int kAssistStream1 = 2;
constexpr int kMultiPlayStream = QAlarmVideoModel::kMultiPlayStream;
constexpr int kEmapStream = QAlarmVideoModel::kEmapStream;
constexpr int kLinkTimeMin = 10;
constexpr int kLinkTimeMax = 150;
constexpr int kLinkTimeDefault = 30;
constexpr int kSolutionTvWall = 3;
// Matches Qt::RightButton, as the tree's click signal passes the mouse button as a plain int.
constexpr int kRightButton = 2;
// The model names of alarm hosts: no video source, so the tree hides them.
const char* const kAlarmHostModels[] = {"SimARC", "SimARC-1", "SimARC-2", "SimARC-4"};

// The whole text must match, case included: "SimARC-2" is a host, "SimARC-3" or "simarc" is not.
bool IsAlarmHostModel(const char* model) {
    for (const char* host : kAlarmHostModels)
        if (QLatin1String(model) == QLatin1String(host)) return true;
    return false;
}

// Builds a channel id from the format and fills in the defaults of a new binding. Device 12, unit
// type 1, number 3 with "%lld$1$%d$%d" gives "12$1$1$3". The format must take its arguments in
// this order: a long long, then up to two ints.
AlarmLinkVideoChannelInfo Binding(const char* format, long long id, int unitType, int number, int stream) {
    char buffer[1024] = {};
    std::snprintf(buffer, sizeof buffer, format, id, unitType, number);
    AlarmLinkVideoChannelInfo info;
    info.channelId = QString::fromUtf8(buffer);
    info.preset = -1;
    info.streamType = stream;
    info.autoOpenVideo = true;
    info.record = false;
    info.duration = 20;
    return info;
}

// "%lld$1$0$0" of a device or e-map id.
AlarmLinkVideoChannelInfo WholeBinding(int64_t id, int stream) {
    // This format reads the id alone; printf formatting ignores the surplus arguments, so the two
    // zeros passed here do not reach the text. Id 12 gives "12$1$0$0".
    return Binding("%lld$1$0$0", static_cast<long long>(id), 0, 0, stream);
}

// The id's meaning depends on the node type: a unit, device, group or e-map id. Read it together
// with NodeType before passing it to a Bind method.
int64_t NodeId(const QStandardItem* item) { return item->data(KWDXModel::ROLE_NODE_ID).toLongLong(); }
int NodeType(const QStandardItem* item) { return item->data(KWDXModel::ROLE_NODE_TYPE).toInt(); }

// The host's default layout, for a scheme that stores none.
tagSplitInfo DefaultSplit() {
    // The host keeps its split info behind an untyped pointer, so the cast has to name the type
    // stored there. Without a host object, a temporary one supplies the built-in default.
    const auto* splits = static_cast<const Groundwork::CWndSplitInfo*>(theApp.pWndSplitInfo);
    return splits != nullptr ? splits->DefaultSplitInfo() : Groundwork::CWndSplitInfo().DefaultSplitInfo();
}

// GetDevice hands out a reference that must be given back, so the answer is read before Release.
// An unknown device offers nothing.
bool MultiPlayOffered(int64_t deviceId) {
    KWDXLogic::IDevice* device = Alertwright::Devices()->GetDevice(deviceId);
    if (device == nullptr) return false;
    const bool offered = device->IsSupportMultiPlay();
    device->Release();
    return offered;
}

}  // namespace

// Sets up the model, the windows and the table before the tree, then makes the video tree the
// current one. The tab shows no scheme until UpdateData is called.
QAlarmVideoEditor::QAlarmVideoEditor(QWidget* parent) : QWidget(parent), m_pUi(new Ui::QAlarmVideoEditor) {
    m_pUi->setupUi(this);
    m_pModel = new QAlarmVideoModel(this);
    // Must come before the connection to selectionModel() below: setting a model gives the view a
    // new selection model, and a connection to an earlier one would no longer report row changes.
    m_pUi->tableView->setModel(m_pModel);

    m_pUi->btnLinkTVWall->setEnabled(false);
    m_pUi->wgtLinkTime->hide();
    connect(m_pUi->btnLinkTVWall, &KBGUI::KBSwitchButton::toggled, this,
            &QAlarmVideoEditor::OnLinkTVWallClick);
    // The validator limits the field to digits and leaves the range alone. QLineEdit holds back
    // editingFinished while its text is unacceptable, so an empty field or "5" has to pass here
    // for OnLinkTimeChanged to see it and correct it.
    m_pUi->edtLinkTime->setValidator(
        new QRegExpValidator(QRegExp(QStringLiteral("[0-9]{0,3}")), m_pUi->edtLinkTime));
    m_pUi->edtLinkTime->setMaxLength(3);
    m_pUi->edtLinkTime->setText(QString::number(kLinkTimeDefault));
    m_pUi->edtLinkTime->setToolTip(QStringLiteral("%1").arg(kLinkTimeMin) + QStringLiteral(" - ") +
                                   QStringLiteral("%1").arg(kLinkTimeMax) + tr("S"));
    connect(m_pUi->edtLinkTime, &QLineEdit::editingFinished, this, &QAlarmVideoEditor::OnLinkTimeChanged);

    QVideoWindow* windows = m_pUi->wndSplitWindow;
    windows->SetDBClkAutoSwitch(false);
    // The windows take the keyboard (a click still takes no focus): the
    // arrows select a window, Delete removes its binding, Ctrl with an
    // arrow moves its binding to the next window (as a drag does), and the
    // menu key opens its menu. A reader reads them as a list of windows.
    Alertwright::InstallVideoWindowsAccessible();
    windows->setFocusPolicy(Qt::TabFocus);
    windows->setAccessibleName(tr("Windows"));
    // The skins ring the windows' edge while they have the keyboard.
    windows->setAttribute(Qt::WA_StyledBackground);
    // Leaves two pixels free around the panes, so that the focus ring drawn on the windows' own
    // edge is not covered by them.
    if (windows->layout() != nullptr) windows->layout()->setContentsMargins(2, 2, 2, 2);
    windows->installEventFilter(this);
    connect(windows, &QVideoWindow::sgnScreenFoucsChanged, this, &QAlarmVideoEditor::OnFocusChanged);
    connect(windows, &QVideoWindow::sgnChangeWndOrder, this, &QAlarmVideoEditor::OnWndChangeOrder);
    connect(windows, &QVideoWindow::sgnAcceptDropEvent, this, &QAlarmVideoEditor::OnAcceptDropSplitWnd);
    connect(windows, &QVideoWindow::sgnRClick, this, &QAlarmVideoEditor::OnSplitWndRClick);

    connect(m_pUi->tableView, &QAlarmVideoView::SignalDelBtnClicked, this,
            &QAlarmVideoEditor::OnDeleteChannel);
    // Delete on a row does what its delete button does.
    m_pUi->tableView->installEventFilter(this);
    connect(m_pUi->tableView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &QAlarmVideoEditor::OnTableViewRowChanged);
    connect(m_pUi->tableView, &QAlarmVideoView::SignalSaveRecord, this, &QAlarmVideoEditor::OnSaveRecord);
    connect(m_pUi->wndSplitToolBar, &QSplitControl::SignalChangeSplit, this,
            &QAlarmVideoEditor::OnUpdateSplit);

    m_pUi->btnVideo->hide();
    m_pUi->btnDoor->hide();
    CreateVideoTree();
    m_pCurTree = m_pVideoTree;
    m_bVideoMode = true;
    m_pCurTree->setGeometry(10, 15, 180, 505);
    m_pCurTree->show();
    m_pUi->wgtLinkTVWall->hide();
}

// The model is a child object and is deleted by the base class destructor, after m_info is gone.
// Detaching first keeps it from holding a pointer to a destroyed channel map.
QAlarmVideoEditor::~QAlarmVideoEditor() {
    m_pModel->Detach();
    delete m_pUi;
}

// Uses the host's tree model if there is one, otherwise one owned by this tab. The view settings
// (black list, hidden nodes, drag mode) are made on the tree control, which is the tab's own in
// both cases.
void QAlarmVideoEditor::CreateVideoTree() {
    m_pTreeModel = static_cast<KWDXModel::GroupTreeModel*>(theApp.pGroupTreeModel);
    // Without the host's shared tree the tab builds its own.
    if (m_pTreeModel == nullptr)
        m_pTreeModel = new KWDXModel::GroupTreeModel(Alertwright::Devices(), 0, this);
    m_pVideoTree = new KWDXComponent::GroupTreeCtrl(m_pUi->wndDev);
    m_pVideoTree->setObjectName(QStringLiteral("treeVideo"));
    m_pVideoTree->GetTreeView()->setAccessibleName(tr("Device"));
    m_pVideoTree->SetDeviceManager(Alertwright::Devices());
    m_pVideoTree->SetModel(m_pTreeModel);
    m_pVideoTree->SetDragDropMode(1);
    m_pVideoTree->HideNodeEmap(false);
    m_pVideoTree->EnableCheckBox(false);
    for (int type : {7, 10, 12, 11, 30, 17, 22, 27}) m_pVideoTree->AddDeviceBlackList(type);
    // Alarm inputs and outputs are no video: the tree offers the units a
    // window can show.
    m_pVideoTree->DelChannelWhiteList(3);
    m_pVideoTree->DelChannelWhiteList(4);
    DealWithAlarmhostTree();
    connect(m_pVideoTree, &KWDXComponent::GroupTreeCtrl::SignalDblClicked, this,
            &QAlarmVideoEditor::OnGroupTreeDBClick);
    connect(m_pVideoTree, &KWDXComponent::GroupTreeCtrl::SignalClicked, this,
            &QAlarmVideoEditor::OnGroupTreeClick);
    m_pUi->verticalLayout_2->addWidget(m_pVideoTree);
    // The tree leads the tab's Tab order, as it leads the tab. Enter binds
    // the current node as a double click does, the menu key opens the menu
    // a right click opens.
    Alertwright::PlaceInTabOrder(m_pUi->wndDev,
                                 {m_pVideoTree->findChild<QLineEdit*>(), m_pVideoTree->GetTreeView()});
    m_pVideoTree->GetTreeView()->installEventFilter(this);
}

// Collects the ids of the devices whose model text names an alarm host and hides them in one call.
// Each device obtained is released again within its turn of the loop; ids without a device are
// skipped.
void QAlarmVideoEditor::DealWithAlarmhostTree() {
    KWDXLogic::IDeviceManager* devices = Alertwright::Devices();
    if (devices == nullptr || m_pVideoTree == nullptr) return;
    std::vector<int64_t> ids;
    devices->GetAllDeviceId(ids);
    std::set<int64_t> hosts;
    for (int64_t id : ids) {
        KWDXLogic::IDevice* device = devices->GetDevice(id);
        if (device == nullptr) continue;
        if (IsAlarmHostModel(device->GetModelText())) hosts.insert(id);
        device->Release();
    }
    m_pVideoTree->HideNodeDevice(hosts);
}

// Loads a scheme. The model is detached before m_info.channels is replaced and attached again
// after, so it never works on a map that is changing underneath it. The layout is set before the
// texts and the selection, as both refer to its windows.
void QAlarmVideoEditor::UpdateData(const AlarmVideoLinkInfo& info) {
    m_pModel->Detach();
    m_info.splitInfo = info.splitInfo;
    m_info.linkTvWall = info.linkTvWall;
    m_info.tvWallLinkTime = info.tvWallLinkTime;
    m_info.channels = info.channels;
    // A parked binding belongs to the scheme it was parked from.
    m_mapParked.clear();
    m_pModel->InitData(&m_info.channels);
    // nSplit[2] is the layout's window count; zero or less means the scheme stores no layout. The
    // default goes into m_info too, so GetData returns it from then on.
    if (m_info.splitInfo.nSplit[2] <= 0) m_info.splitInfo = DefaultSplit();
    m_pUi->wndSplitWindow->SetWndSplitInfo(&m_info.splitInfo);
    m_pUi->wndSplitToolBar->SetCurSplit(m_info.splitInfo);
    // Every window, also those the layout hides: none keeps the text of the
    // scheme shown before.
    for (int window = 0; window < 64; ++window) WriteWindowText(window);

    if (UserExperienceCtrl::GetInstance()->SolutionEnable(kSolutionTvWall)) {
        m_pUi->wgtLinkTVWallInfo->show();
        // The link can be switched only while at least one window is bound; BindWindow and
        // ResetTvWallWhenEmpty keep to the same rule later.
        m_pUi->btnLinkTVWall->setEnabled(m_pModel->rowCount() > 0);
        m_pUi->btnLinkTVWall->setToggle(m_info.linkTvWall);
        m_pUi->wgtLinkTime->setVisible(m_info.linkTvWall);
        // The same time again is no change a reader is told of.
        const QString linkTime =
            QString::number(m_info.linkTvWall ? m_info.tvWallLinkTime : kLinkTimeDefault);
        if (m_pUi->edtLinkTime->text() != linkTime) m_pUi->edtLinkTime->setText(linkTime);
    } else {
        m_pUi->wgtLinkTVWallInfo->hide();
    }
    // Brings the table's current row in line with the selected window, since the rows have just
    // been replaced. The previous window, passed as -1, is not used.
    OnFocusChanged(-1, SelectedWindow());
}

// With the link off, the time is put back to 30, in m_info as well as in the result, so a time
// entered before the link was switched off is not handed on.
void QAlarmVideoEditor::GetData(AlarmVideoLinkInfo& info) {
    if (!m_info.linkTvWall) m_info.tvWallLinkTime = kLinkTimeDefault;
    info.splitInfo = m_info.splitInfo;
    info.linkTvWall = m_info.linkTvWall;
    info.tvWallLinkTime = m_info.tvWallLinkTime;
    info.channels = m_info.channels;
}

int QAlarmVideoEditor::SelectedWindow() const { return m_pUi->wndSplitWindow->GetSelWndIndex(); }

int QAlarmVideoEditor::ShownWindows() const { return m_pUi->wndSplitWindow->GetShowWindowNum(); }

// Reads the binding from m_info.channels, so call it after the model has changed. A window without
// a binding gets an empty text, which is how a removed one is wiped.
void QAlarmVideoEditor::WriteWindowText(int window) {
    const auto binding = m_info.channels.constFind(window);
    const QString text = binding != m_info.channels.constEnd()
                             ? QAlarmVideoModel::IdParser(binding.value()).toString()
                             : QString();
    m_pUi->wndSplitWindow->SetMsgOfVideoWnd(window, text, Qt::white);
}

// Makes the window's row current, or clears the current row if the window has no binding. The
// former m_bSyncing value is restored rather than set to false, because this can run inside
// another method that has set the flag and still needs it.
void QAlarmVideoEditor::SelectRowOfWindow(int window) {
    const int row = m_pModel->GetRowByWindowID(window);
    const bool syncing = m_bSyncing;
    m_bSyncing = true;
    m_pUi->tableView->setCurrentIndex(row >= 0 ? m_pModel->index(row, 0) : QModelIndex());
    m_bSyncing = syncing;
}

void QAlarmVideoEditor::OnFocusChanged(int, int window) { SelectRowOfWindow(window); }

// The other direction: a row made current by the user selects its window. Changes made by the code
// itself arrive with m_bSyncing set and are ignored.
void QAlarmVideoEditor::OnTableViewRowChanged() {
    if (m_bSyncing) return;
    const QModelIndex current = m_pUi->tableView->currentIndex();
    if (!current.isValid() || current.model() == nullptr) return;
    // The table's window column counts from 1, window indexes from 0: a row showing 5 belongs to
    // window 4.
    const int windowId = m_pModel->index(current.row(), QAlarmVideoModel::kWindow).data().toInt();
    if (windowId == SelectedWindow() + 1) return;
    m_bSyncing = true;
    m_pUi->wndSplitWindow->SetSelectRangeEnable(windowId - 1, true);
    m_bSyncing = false;
}

// Exchanges the bindings of two windows, after a drag or Ctrl with an arrow. Either may be
// unbound, so both texts are written again. The selection goes to windowB, following the binding
// that was moved there.
void QAlarmVideoEditor::OnWndChangeOrder(int windowA, int windowB) {
    if (windowA == windowB) return;
    m_pModel->SwapWindow(windowA, windowB);
    WriteWindowText(windowA);
    WriteWindowText(windowB);
    m_pUi->wndSplitWindow->SetSelectRangeEnable(windowB, true);
    SelectRowOfWindow(windowB);
}

// Changes the layout without losing bindings. Going from 9 windows to 4 parks those of windows 4
// to 8 and removes their rows; going back to 9 adds them again. m_info.splitInfo must keep the old
// layout until the end, because its window count decides which branch runs and where the regained
// windows begin.
void QAlarmVideoEditor::OnUpdateSplit(const SplitInfo_t& split) {
    const int count = split.nSplit[2];
    if (count < 0) return;
    int selected = SelectedWindow();
    const int shownBefore = ShownWindows();
    m_pUi->wndSplitWindow->SetWndSplitInfo(&split);
    const int shownAfter = ShownWindows();
    if (count > m_info.splitInfo.nSplit[2]) {
        for (int window = std::max(0, m_info.splitInfo.nSplit[2]); window < count; ++window) {
            const auto parked = m_mapParked.find(window);
            if (parked != m_mapParked.end()) {
                // The parked entry is erased once it is back in the model, so that a binding lives
                // in one place at a time.
                m_pModel->AddRow(window, parked.value());
                m_mapParked.erase(parked);
            }
            // Written for unbound windows too: shrinking leaves the text of a hidden window as it
            // was, and it would reappear here.
            WriteWindowText(window);
        }
    } else {
        for (int window = shownAfter; window < shownBefore; ++window) {
            const auto bound = m_info.channels.constFind(window);
            if (bound == m_info.channels.constEnd()) {
                // An unbound window drops what was parked for it earlier; otherwise a later,
                // larger layout would bring back an outdated binding.
                m_mapParked.remove(window);
                continue;
            }
            // Has to happen before the row is removed, as removal takes the binding out of the map
            // that bound points into.
            m_mapParked.insert(window, bound.value());
            m_pModel->RemoveRowByWindowID(window);
        }
        SelectRowOfWindow(selected);
        // Keeps the selection inside the smaller layout: with window 6 selected and 4 windows
        // left, window 3 becomes selected.
        selected = std::min(selected, count - 1);
    }
    m_pUi->wndSplitWindow->SetSelectRangeEnable(selected, true);
    SelectRowOfWindow(SelectedWindow());
    m_info.splitInfo = split;
}

// The common end of every bind. A window outside the shown ones is ignored, so callers may pass -1
// for "none selected". Text and row selection follow the model change, since both read its result.
void QAlarmVideoEditor::BindWindow(int window, const AlarmLinkVideoChannelInfo& info) {
    if (window < 0 || window >= ShownWindows()) return;
    // Adding a row can move the table's current row; without the flag that would select another
    // window in the middle of a bind.
    m_bSyncing = true;
    m_pModel->AddRow(window, info);
    m_bSyncing = false;
    m_pUi->btnLinkTVWall->setEnabled(m_pModel->rowCount() > 0);
    SelectRowOfWindow(SelectedWindow());
    WriteWindowText(window);
}

// The binding names the unit by its device, unit type and number, not by its own id, so the unit's
// record is needed. Returns false and leaves the window alone if there is none. True says that the
// record was found, not that the window was in range.
bool QAlarmVideoEditor::BindChannel(int64_t unitId, int window) {
    KWDXLogic::tagOrgNode node;
    if (!Alertwright::UnitRecord(unitId, node)) return false;
    BindWindow(window, Binding("%lld$1$%d$%d", static_cast<long long>(node.nDeviceId), node.nUnitType,
                               node.nNumber, kAssistStream1));
    return true;
}

void QAlarmVideoEditor::BindIPC(int64_t deviceId, int window) {
    BindWindow(window, WholeBinding(deviceId, kAssistStream1));
}

void QAlarmVideoEditor::BindEmap(int64_t emapId, int window) {
    BindWindow(window, WholeBinding(emapId, kEmapStream));
}

// A device of type 1 takes one window as a whole; for others, the nodes shown under it are spread
// over the windows from the given one on.
void QAlarmVideoEditor::BindDevice(int64_t deviceId, int window) {
    if (Alertwright::DeviceType(deviceId) == 1) {
        BindIPC(deviceId, window);
        return;
    }
    FillWindows(m_pTreeModel->GetItem(KWDXModel::NODE_DEVICE, deviceId), window);
}

void QAlarmVideoEditor::BindGroup(int64_t groupId, int window) {
    FillWindows(m_pTreeModel->GetItem(KWDXModel::NODE_GROUP, groupId), window);
}

// Dispatches on the node type, because ids alone do not tell a group from a device or a channel.
// Node types not listed bind nothing.
void QAlarmVideoEditor::BindNode(int nodeType, int64_t id, int window) {
    switch (nodeType) {
        case KWDXModel::NODE_GROUP:
            BindGroup(id, window);
            break;
        case KWDXModel::NODE_DEVICE:
            BindDevice(id, window);
            break;
        case KWDXModel::NODE_CHANNEL:
            BindChannel(id, window);
            break;
        case KWDXModel::NODE_EMAP:
            BindEmap(id, window);
            break;
        default:
            break;
    }
}

// The shown nodes that bind take the windows from the given one on; those
// past the last window are passed over without their items being made (a
// group of a big site holds many thousand channels).
void QAlarmVideoEditor::FillWindows(QStandardItem* node, int window) {
    if (node == nullptr) return;
    // The number of windows left from the starting one: with 9 shown and window 6 given, three
    // nodes are taken and go to windows 6, 7 and 8.
    int room = ShownWindows() - window;
    // The filter keeps count: every node it accepts uses up one window, so it relies on being
    // asked once per node and in tree order. Its conditions must match the branches of the loop
    // below, or nodes would be counted that bind nothing.
    const auto binds = [&room](const KWDXComponent::TreeNode& shown) {
        const bool fills = shown.nodeType == KWDXModel::NODE_EMAP ||
                           shown.nodeType == KWDXModel::NODE_CHANNEL ||
                           (shown.nodeType == KWDXModel::NODE_DEVICE && shown.deviceType == 1);
        if (!fills || room <= 0) return false;
        --room;
        return true;
    };
    for (QStandardItem* item : m_pVideoTree->GetVisibleItem(node, binds)) {
        const int64_t id = NodeId(item);
        const int type = NodeType(item);
        if (type == KWDXModel::NODE_EMAP) {
            BindEmap(id, window++);
        } else if (type == KWDXModel::NODE_CHANNEL) {
            // The window advances even if the unit's record is not found, in step with the filter,
            // which has already counted the node.
            BindChannel(id, window++);
        } else if (type == KWDXModel::NODE_DEVICE && Alertwright::DeviceType(id) == 1) {
            BindIPC(id, window++);
        }
    }
}

// Gives -1 when nothing is selected. The slots below test the selected item themselves before
// using the id.
int64_t QAlarmVideoEditor::SelectedItemId() const {
    const QStandardItem* item = m_pCurTree->GetSelectedItem();
    return item != nullptr ? NodeId(item) : -1;
}

// Binds the selected device as a whole, like an IPC, but with the multiplay stream type.
// ShowBindMenu offers it only for devices that support it.
void QAlarmVideoEditor::OnBindMultiPlay() {
    const QStandardItem* item = m_pCurTree->GetSelectedItem();
    if (SelectedWindow() < 0 || item == nullptr) return;
    BindWindow(SelectedWindow(), WholeBinding(NodeId(item), kMultiPlayStream));
}

void QAlarmVideoEditor::OnBindIPC() {
    if (m_pCurTree->GetSelectedItem() != nullptr) BindIPC(SelectedItemId(), SelectedWindow());
}

void QAlarmVideoEditor::OnBindChannel() {
    if (m_pCurTree->GetSelectedItem() != nullptr) BindChannel(SelectedItemId(), SelectedWindow());
}

void QAlarmVideoEditor::OnBindEmap() {
    if (m_pCurTree->GetSelectedItem() != nullptr) BindEmap(SelectedItemId(), SelectedWindow());
}

void QAlarmVideoEditor::OnBindDevChannels() {
    if (m_pCurTree->GetSelectedItem() != nullptr) BindDevice(SelectedItemId(), SelectedWindow());
}

// Goes by the selected node's own type, so it serves whatever node is selected, not groups alone.
void QAlarmVideoEditor::OnBindGroupChannels() {
    const QStandardItem* item = m_pCurTree->GetSelectedItem();
    if (item != nullptr) BindNode(NodeType(item), NodeId(item), SelectedWindow());
}

void QAlarmVideoEditor::OnGroupTreeClick(const QModelIndex& index, int iMouseButton) {
    if (iMouseButton == kRightButton) ShowBindMenu(index, QCursor::pos());
}

// Offers the binds that suit the node at index. The chosen action does not receive that node: its
// slot asks the tree for the selected item when it is triggered.
void QAlarmVideoEditor::ShowBindMenu(const QModelIndex& index, const QPoint& place) {
    if (!m_bVideoMode) return;
    QStandardItem* item = m_pCurTree->GetItem(index);
    if (item == nullptr) return;
    const int64_t id = NodeId(item);
    const int nodeType = NodeType(item);
    const int deviceType = Alertwright::DeviceType(id);
    auto* menu = new KBGUI::KBMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (nodeType == KWDXModel::NODE_CHANNEL)
        menu->addAction(tr("Bind Channel"), this, &QAlarmVideoEditor::OnBindChannel);
    if (nodeType == KWDXModel::NODE_DEVICE && deviceType == 1)
        menu->addAction(tr("Bind IPC"), this, &QAlarmVideoEditor::OnBindIPC);
    if (nodeType == KWDXModel::NODE_EMAP)
        menu->addAction(tr("Bind Emap"), this, &QAlarmVideoEditor::OnBindEmap);
    if (nodeType == KWDXModel::NODE_DEVICE && Alertwright::IsOneOf(deviceType, {2, 3, 4, 5, 14, 15})) {
        KWDXLogic::tagOrgDevice device;
        // GetOrgDevice returns 0 on success. A device without channels gets no entry, as there
        // would be nothing to spread over the windows.
        if (Alertwright::Devices()->GetOrgDevice(id, device) == 0 && !device.setChannelIds.empty())
            menu->addAction(tr("Bind All Channels"), this, &QAlarmVideoEditor::OnBindDevChannels);
        if (Alertwright::IsOneOf(deviceType, {2, 3}) && MultiPlayOffered(id))
            menu->addAction(tr("Bind Multiplay Stream"), this, &QAlarmVideoEditor::OnBindMultiPlay);
    }
    if (nodeType == KWDXModel::NODE_GROUP)
        menu->addAction(tr("Bind All Channels"), this, &QAlarmVideoEditor::OnBindGroupChannels);
    if (menu->actions().isEmpty()) {
        // WA_DeleteOnClose works only for a menu that was opened, so an empty one has to be
        // deleted by hand.
        menu->deleteLater();
        return;
    }
    menu->popup(place);
}

// Binds one node to the selected window; also called for Enter on the tree. Groups fall to the
// default branch and do nothing here, since they too can fill many windows.
void QAlarmVideoEditor::OnGroupTreeDBClick(const QModelIndex& index) {
    QStandardItem* item = index.isValid() && index.model() != nullptr ? m_pCurTree->GetItem(index) : nullptr;
    if (item == nullptr) return;
    const int64_t id = NodeId(item);
    switch (NodeType(item)) {
        case KWDXModel::NODE_EMAP:
            BindEmap(id, SelectedWindow());
            break;
        case KWDXModel::NODE_CHANNEL:
            BindChannel(id, SelectedWindow());
            break;
        case KWDXModel::NODE_DEVICE:
            // Recorders and their kind fill many windows: only by the menu.
            if (!Alertwright::IsOneOf(Alertwright::DeviceType(id), {0, 2, 3, 4, 5, 14, 15}))
                BindDevice(id, SelectedWindow());
            break;
        default:
            break;
    }
}

void QAlarmVideoEditor::OnAcceptDropSplitWnd(void* data, void* source) {
    if (data == nullptr || SelectedWindow() < 0) return;
    // The source pointer carries a number, not an address, and is therefore compared as an
    // integer. Drops that did not start in the tree are not handled here.
    if (reinterpret_cast<intptr_t>(source) != QVideoWindow::kDropFromTree) return;
    KWDXModel::GroupTreeModel::tagMimeData node;
    if (!KWDXModel::GroupTreeModel::ParserMimeData(*static_cast<QByteArray*>(data), node)) return;
    // The drop's target is taken from the window selection; the signal's arguments carry no window
    // index.
    BindNode(node.nodeType, node.id, SelectedWindow());
}

void QAlarmVideoEditor::OnSplitWndRClick(int, int, int) { ShowWindowMenu(QCursor::pos()); }

void QAlarmVideoEditor::ShowWindowMenu(const QPoint& place) {
    auto* menu = new KBGUI::KBMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(tr("Remove Bind"), this, &QAlarmVideoEditor::OnRemoveBinds);
    menu->addAction(tr("Remove All Binds"), this, &QAlarmVideoEditor::OnRemoveAllBinds);
    menu->popup(place);
}

// Unbinds the selected window, for the menu and the Delete key. With nothing selected it does
// nothing.
void QAlarmVideoEditor::OnRemoveBinds() {
    const int window = SelectedWindow();
    if (window < 0) return;
    m_pModel->RemoveRowByWindowID(window);
    WriteWindowText(window);
    SelectRowOfWindow(window);
    ResetTvWallWhenEmpty();
}

void QAlarmVideoEditor::OnRemoveAllBinds() {
    m_pModel->removeRows(0, m_pModel->rowCount());
    for (int window = 0; window < ShownWindows(); ++window) WriteWindowText(window);
    SelectRowOfWindow(SelectedWindow());
    // Parked bindings go as well; otherwise choosing a larger layout would bring some of them back
    // after everything was removed.
    m_mapParked.clear();
    ResetTvWallWhenEmpty();
}

void QAlarmVideoEditor::OnDeleteChannel(int row) {
    // The window number has to be read before the row is removed; afterwards the same row index
    // would name the next binding or none.
    const int window = m_pModel->index(row, QAlarmVideoModel::kWindow).data().toInt() - 1;
    m_pModel->removeRows(row, 1);
    WriteWindowText(window);
    SelectRowOfWindow(SelectedWindow());
    ResetTvWallWhenEmpty();
}

// Called after each removal by the user: without bindings there is nothing to link, so the switch
// is turned off and disabled. BindWindow enables it again with the next binding, but leaves it
// off.
void QAlarmVideoEditor::ResetTvWallWhenEmpty() {
    if (m_pModel->rowCount() > 0) return;
    m_pUi->btnLinkTVWall->setEnabled(false);
    m_pUi->btnLinkTVWall->setToggle(false);
    // Taken over directly, and the time field is hidden below, so the result does not depend on
    // setToggle emitting the toggled signal.
    m_info.linkTvWall = m_pUi->btnLinkTVWall->isToggled();
    m_pUi->wgtLinkTime->hide();
}

void QAlarmVideoEditor::OnLinkTVWallClick() {
    m_info.linkTvWall = m_pUi->btnLinkTVWall->isToggled();
    m_pUi->wgtLinkTime->setVisible(m_info.linkTvWall);
}

// Accepts 10 to 150, both included. Anything else, an empty field too, is replaced by the stored
// time, or by 30 if that is out of range itself: with 45 stored, typing 5 brings back 45.
void QAlarmVideoEditor::OnLinkTimeChanged() {
    bool ok = false;
    const int seconds = m_pUi->edtLinkTime->text().toInt(&ok);
    if (ok && seconds >= kLinkTimeMin && seconds <= kLinkTimeMax) {
        m_info.tvWallLinkTime = seconds;
        return;
    }
    const int stored = m_info.tvWallLinkTime;
    const bool valid = stored >= kLinkTimeMin && stored <= kLinkTimeMax;
    // Corrected before the prompt opens: if the prompt takes the focus and editingFinished fires
    // again, the field already holds a valid time and no second prompt follows.
    m_pUi->edtLinkTime->setText(QString::number(valid ? stored : kLinkTimeDefault));
    KBGUI::KBMessageBox::ShowInformation(this, tr("Prompt"),
                                         tr("The TimeSpan must be between %1 and %2!")
                                             .arg(QStringLiteral("%1").arg(kLinkTimeMin))
                                             .arg(QStringLiteral("%1").arg(kLinkTimeMax)),
                                         0);
}

void QAlarmVideoEditor::OnSaveRecord(int iWndId) { emit SignalSaveRecord(iWndId); }

// Asks for the doors to hide on every show, so a change of the user's rights takes effect the next
// time the tab appears.
void QAlarmVideoEditor::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_pCurTree->HideNodeChannel(Alertwright::DoorsWithoutReaderRight());
}

// The window an arrow leads to from the selected one, in the windows' grid
// (as many columns as the layout lays them out in); -1 for another key.
int QAlarmVideoEditor::WindowAfterKey(int key) const {
    const int shown = ShownWindows();
    const int from = SelectedWindow();
    if (shown <= 0 || from < 0) return -1;
    // Nine windows give 3 columns, and so do six, as the root 2.45 is rounded up. From window 4 of
    // nine, Up leads to 1 and Down to 7.
    const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(shown))));
    int to = from;
    switch (key) {
        case Qt::Key_Left:
            to = from - 1;
            break;
        case Qt::Key_Right:
            to = from + 1;
            break;
        case Qt::Key_Up:
            to = from - columns;
            break;
        case Qt::Key_Down:
            to = from + columns;
            break;
        case Qt::Key_Home:
            to = 0;
            break;
        case Qt::Key_End:
            to = shown - 1;
            break;
        default:
            return -1;
    }
    // A step off the grid stays on the same window instead of returning -1, so the key still
    // counts as handled. Left and Right run on across row ends: Left from window 3 leads to 2.
    return to >= 0 && to < shown ? to : from;
}

// Returns true for events that are used up here. FocusIn is only announced and passed on, as the
// widget needs it for its own focus handling.
bool QAlarmVideoEditor::OnWindowsKey(QEvent* event) {
    QVideoWindow* windows = m_pUi->wndSplitWindow;
    if (Alertwright::IsMenuKey(event)) {
        QWidget* pane = windows->GetVideoWnd(SelectedWindow());
        if (pane != nullptr) ShowWindowMenu(Alertwright::MenuPlace(pane, pane->rect()));
        return true;
    }
    if (event->type() == QEvent::FocusIn) {
        Alertwright::AnnounceVideoWindow(windows, SelectedWindow());
        return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Arrow keys can carry the keypad flag; it is masked out so that they count as pressed without
    // a modifier.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_Delete && modifiers == Qt::NoModifier) {
        OnRemoveBinds();
        Alertwright::AnnounceVideoWindow(windows, SelectedWindow());
        return true;
    }
    const int to = WindowAfterKey(key->key());
    if (to < 0 || (modifiers != Qt::NoModifier && modifiers != Qt::ControlModifier)) return false;
    if (modifiers == Qt::ControlModifier) {
        // At the edge of the grid both indexes are equal and OnWndChangeOrder returns without a
        // change.
        OnWndChangeOrder(SelectedWindow(), to);
    } else {
        windows->SetSelectRangeEnable(to, true);
    }
    Alertwright::AnnounceVideoWindow(windows, to);
    return true;
}

// The menu key is used up even without a current node. Enter is taken only without modifiers and
// with a current node; other keys go on to the tree, which needs them for moving about.
bool QAlarmVideoEditor::OnTreeKey(QEvent* event) {
    QAbstractItemView* view = m_pVideoTree->GetTreeView();
    const QModelIndex current = view->currentIndex();
    if (Alertwright::IsMenuKey(event)) {
        if (current.isValid())
            ShowBindMenu(current, Alertwright::MenuPlace(view->viewport(), view->visualRect(current)));
        return true;
    }
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || !current.isValid())
        return false;
    OnGroupTreeDBClick(current);
    return true;
}

// Hands events to the handler of the watched widget. The windows and the table are watched before
// the tree is created, so m_pVideoTree can still be null when the first events arrive.
bool QAlarmVideoEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pUi->wndSplitWindow) return OnWindowsKey(event);
    // (Only the tree's view is watched: its parent tells it, while either goes.)
    if (m_pVideoTree != nullptr && watched->parent() == m_pVideoTree) return OnTreeKey(event);
    if (watched == m_pUi->tableView && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex current = m_pUi->tableView->currentIndex();
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier && current.isValid()) {
            OnDeleteChannel(current.row());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
