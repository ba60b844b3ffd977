/*
 * Runs a live view of 64 video windows: it opens cameras in them, shows the last alarm of a bound
 * camera in a bar over its window, and records windows to disk. Which camera belongs to which
 * window is kept by the user data manager, and cameras are opened through OpenVideo. Alarm and
 * first-data callbacks are queued to this widget's thread, and device events arrive in batches.
 * The recording entries are shared state under m_recordMutex. Closing a window needs an order:
 * stop its recording, close the video, then drop the binding.
 */
#include "AlarmCenter/QRealPaly/QRealPlayEventInfo.h"

#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QStandardItem>
#include <QTimer>

#include <algorithm>
#include <ctime>

#include "AlarmCenter/AlarmSkin.h"
#include "AlarmCenter/QRealPaly/AlarmCenterConfig.h"
#include "AlarmCenter/QRealPaly/DeviceTree.h"
#include "WDXMoudleManager.h"
#include "DCM/IRenderComponent.h"
#include "Groundwork/AlarmSchemeCommon.h"
#include "Groundwork/ClientLogCtrl.h"
#include "Groundwork/QCommon.h"
#include "Groundwork/QPicAccessCtrl.h"
#include "Groundwork/QSystem.h"
#include "KBGui/KBFocusRing.h"
#include "KBGui/KBMenu.h"
#include "KBGui/KBMessageNotify.h"
#include "KWDXComponent/GroupTreeCtrl.h"
#include "KWDXComponent/SplitToolBar.h"
#include "KWDXModel/ACSUserDataManager.h"
#include "KWDXModel/GroupTreeModel.h"
#include "ui_QRealPlayEventInfo.h"

namespace Alertdeck {

namespace {

// Window indexes run from 0 to 63 whatever split is shown. The loops over windows and the checks
// before m_recordInfo is indexed rely on this one number.
constexpr int kWindows = 64;
constexpr int kLogRecordStart = 5;
constexpr int kLogRecordStop = 6;

KWDXModel::ACSUserDataManager* Bindings() { return KWDXModel::ACSUserDataManager::GetInstance(); }

// The window-split table entry of a split count.
int SplitEntry(int count) { return count == 9 ? 4 : count == 4 ? 1 : 0; }

void Notice(const QString& title, const QString& text, int kind) {
    theApp.AddNotification(title, text, kind);
}

void TextNotice(const QString& text) {
    KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance()->AddTextNotification(text);
}

// A video channel by its unit id: its device and number. Other units (alarm
// inputs, doors) are no channels to open.
bool LookUpChannel(KWDXLogic::IDeviceManager* devices, int64_t unitId, KWDXLogic::tagOrgNode& channel) {
    channel = KWDXLogic::tagOrgNode();
    channel.bValid = 1;
    // A missing manager, a failed lookup and another unit type all give false, so a caller needs
    // one test. channel may have been written to by then and is not to be used after a false.
    return devices && devices->GetNodeInfo(unitId, channel) == 0 && channel.nUnitType == 1;
}

// "<device>$1$<unit>$<channel>"; the site's devices have one unit, 0.
QString ChannelCameraId(const KWDXLogic::tagOrgNode& channel) {
    // Device 12 with channel number 3 gives "12$1$0$3".
    char id[1024];
    snprintf(id, sizeof(id), "%lld$1$%d$%d", static_cast<long long>(channel.nDeviceId), 0, channel.nNumber);
    return QString::fromLatin1(id);
}

// The id of a device's channel 0: device 12 gives "12$1$0$0". ChannelCameraId makes the same text
// for number 0, so a camera opened through its device node and through its channel node is found
// as one binding.
QString DeviceCameraId(int64_t deviceId) {
    char id[1024];
    snprintf(id, sizeof(id), "%lld$1$0$0", static_cast<long long>(deviceId));
    return QString::fromLatin1(id);
}

// Both outputs start at -1, so a parse that reports success but leaves one of them unset is still
// refused.
bool SplitCamera(const std::string& cameraId, int64_t& device, int& channel) {
    device = -1;
    channel = -1;
    return QCommon::GetDevIdAndChannelId(QString::fromStdString(cameraId), device, channel) == 0 &&
           device >= 0 && channel >= 0;
}

// Without a log object the entry is skipped and the recording goes on.
void WriteLog(int code, int64_t device, int channel) {
    if (ClientLogCtrl* log = ClientLogCtrl::GetInstance())
        log->WriteClientOperateLog(static_cast<DCM::clientlog_decrinfo_e>(code), device, channel,
                                   std::string());
}

}  // namespace

// One instance, made on the first call and returned by reference: a changed delay holds for timers
// started afterwards. Init already starts one, so a change meant for it has to come before the
// view is constructed.
LiveViewDelays& LiveViewTimes() {
    static LiveViewDelays delays;
    return delays;
}

// Builds "<path>/<name>_<yyyyMMdd>@<id>/" and accepts it only if it lies directly under the record
// path. The path "/rec/" and the name "Gate/1" of device 12 give "/rec/Gate_1_<yyyyMMdd>@12/".
// folder is written on success alone, and nothing is created on disk here.
bool RecordFolder(const QString& recordPath, const QString& deviceName, const QDate& day, int64_t deviceId,
                  QString& folder) {
    QString path = recordPath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.endsWith(QLatin1Char('/'))) path.chop(1);
    QString name = deviceName;
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    if (name == QLatin1String(".") || name == QLatin1String("..")) return false;
    const QString candidate = QStringLiteral("%1/%2_%3@%4/")
                                  .arg(path, name, day.toString(QStringLiteral("yyyyMMdd")))
                                  .arg(deviceId);
    // The device's folder lies directly inside the record path.
    const QString base = QDir::cleanPath(QDir(path.isEmpty() ? QStringLiteral("/") : path).absolutePath());
    // cleanPath also drops the trailing slash. With the slash left on, QFileInfo::path would
    // return the folder itself and not its parent, and the comparison would refuse good names.
    const QString inner = QDir::cleanPath(QDir(candidate).absolutePath());
    if (QFileInfo(inner).path() != base) return false;
    folder = candidate;
    return true;
}

QRealPlayEventInfo::QRealPlayEventInfo(QWidget* parent)
    : QWidget(parent),
      ui(new Ui::QRealPlayEventInfo),
      m_deviceEvents([this](const KWDXModel::DeviceEvent* first, const KWDXModel::DeviceEvent* last) {
          // ResponseEvent and NotifyEvent fill m_deviceEvents; it hands the collected events back
          // here as a range.
          OnDeviceEvents(first, last);
      }) {
    ui->setupUi(this);
    // Set before Init, which builds the player's first split from it. Entry 1 is the four-window
    // split in SplitEntry.
    m_nSplitEntry = 1;
    Init();
    if (m_pPlayCtrl) {
        // Queued, so the player has finished its own handling of the click before OnSgnClick
        // starts the tree's nested event loop, and likewise before OnCloseWnd closes the window
        // that sent the signal.
        connect(m_pPlayCtrl->VideoWindow(), &QVideoWindow::sgnClick, this, &QRealPlayEventInfo::OnSgnClick,
                Qt::QueuedConnection);
        connect(m_pPlayCtrl->VideoWindow(), &QVideoWindow::sgnCloseWndCtrl, this,
                &QRealPlayEventInfo::OnCloseWnd, Qt::QueuedConnection);
    }
    setObjectName(QStringLiteral("QRealPlayEventInfo"));
    ApplyAlarmStyleSheet(this);
}

QRealPlayEventInfo::~QRealPlayEventInfo() {
    // The view leaves the stream, alarm and device sources first, so that new callbacks stop
    // before the state they work on is torn down.
    DCM::GetRealStreamComponent()->RemoveListener(this);
    if (m_pEventManager) {
        m_pEventManager->RemoveAlarmEventListener(this);
        m_pEventManager->RemoveACSAlarmEventListener(this);
    }
    if (KWDXLogic::IDeviceManager* devices = KWDXLogic::GetDeviceManager()) devices->RemoveObserver(this);
    {
        std::lock_guard<std::mutex> lock(m_recordMutex);
        for (tagRecordInfo& entry : m_recordInfo) {
            // The recording is stopped before ResetEntryLocked closes the stream, because the
            // recording was started on that stream.
            if (entry.recordHandle != -1) DCM::GetRecordAccessComponent()->StopRecord(entry.recordHandle);
            ResetEntryLocked(entry);
        }
    }
    if (m_pPlayCtrl) {
        m_pPlayCtrl->CloseAllWnd();
        m_pPlayCtrl->RemoveListener(this);
    }
    // The methods test this pointer before they use the player, so whatever the deletions below
    // still trigger finds none and returns.
    m_pPlayCtrl = nullptr;
    delete m_pDeviceTree;
    delete ui;
}

void QRealPlayEventInfo::Init() {
    m_pPlayCtrl = ui->RealPlayWin;
    m_pPlayCtrl->SetWndSplitInfo(Groundwork::WndSplitInfo(m_nSplitEntry));
    m_pPlayCtrl->SetStreamModule(DCM::GetRealStreamComponent());
    m_pPlayCtrl->SetListener(this);
    // Every window offers the tools: record, capture, audio, zoom, instant
    // replay, talk and close.
    m_pPlayCtrl->GetVideoPlayDlg()->SetBtnShow({0, 1, 3, 4, 5, 29, 6}, 7);
    m_pPlayCtrl->SplitVideoClient(4);
    m_pPlayCtrl->SetParentDlg(this);
    // The bars of all 64 windows are built now and stay hidden, so neither a change of split nor
    // an alarm has to create one later.
    for (int i = 0; i < kWindows; ++i) CreatWndEventInfo(i);
    ui->wndSplitToolBar->ShowSplit({1, 4, 9});
    ui->wndSplitToolBar->HideCustom();
    // Tab meets the split buttons where they are shown, before Setting and
    // the windows (they are made after the rest of the view).
    QWidget* previous = ui->wndSplitToolBar;
    for (QAbstractButton* split : ui->wndSplitToolBar->findChildren<QAbstractButton*>()) {
        // Each button is placed after the one before it; with a fixed anchor the buttons would
        // come out in reverse.
        KBGUI::PlaceInTabOrder(previous, {split});
        previous = split;
    }
    connect(ui->wndSplitToolBar, &SplitToolBar::SignalSplit, this, &QRealPlayEventInfo::OnNormalSplit);
    connect(ui->btnSetting, &QPushButton::clicked, this, &QRealPlayEventInfo::OnBtnConfig);
    ui->btnSetting->setToolTip(QStringLiteral("Setting"));
    m_pVideoOpenManager = new VideoOpenManager(this);
    m_pPicAccessCtrl = static_cast<QPicAccessCtrl*>(theApp.pPicAccessCtrl);
    DCM::GetRealStreamComponent()->AddListener(this, this);
    m_pEventManager = AlarmEventManager::Instance();
    if (m_pEventManager) {
        m_pEventManager->AddAlarmEventListener(this);
        m_pEventManager->AddACSAlarmEventListener(this);
    }
    connect(this, &QRealPlayEventInfo::SignalStartRecord, this, &QRealPlayEventInfo::OnStartRecord);
    connect(this, &QRealPlayEventInfo::SignalStopRecord, this, &QRealPlayEventInfo::OnStopRecord);
    m_pConfig = new AlarmCenterConfig(this);
    m_pConfig->hide();
    m_pConfig->Refresh();
    // OnEventOccur and OnACSEventOccur just emit, and the bar is changed later in this widget's
    // thread, whichever thread the alarm came from. A queued connection copies the event, which
    // needs its type known to Qt's meta-type system.
    connect(this, &QRealPlayEventInfo::SignalEventOccur, this, &QRealPlayEventInfo::OnDealWithEventOccur,
            Qt::QueuedConnection);
    if (KWDXLogic::IDeviceManager* devices = KWDXLogic::GetDeviceManager()) devices->AddObserver(this);
    // Comes after ShowSplit, since ApplySplit looks for a split button by name in order to tick
    // it. The stored count replaces the four-window split set up above.
    ApplySplit(QSystem::GetInstance()->m_nAlarmCenterSplit);
    QTimer::singleShot(LiveViewTimes().saveMs, this, &QRealPlayEventInfo::OnSaveParam);
    m_bFirstShow = true;
}

// A count other than 4 or 9 falls to entry 0, one window. The button to tick is worked out from
// the entry and not from the count, so a stored 16 shows one window and ticks btnSplit1, while 9
// gives entry 4 and ticks btnSplit9.
void QRealPlayEventInfo::ApplySplit(int count) {
    if (!m_pPlayCtrl) return;
    const int entry = SplitEntry(count);
    m_pPlayCtrl->SetWndSplitInfo(Groundwork::WndSplitInfo(entry));
    // The split bar shows (and tells a reader) the layout now shown.
    const int shown = entry == 4 ? 9 : entry == 1 ? 4 : 1;
    if (auto* button =
            ui->wndSplitToolBar->findChild<QAbstractButton*>(QStringLiteral("btnSplit%1").arg(shown)))
        button->setChecked(true);
}

void QRealPlayEventInfo::resizeEvent(QResizeEvent* event) {
    // The tree takes its height from this widget and has to be told when that changes.
    if (m_pDeviceTree) m_pDeviceTree->ResizeSize();
    QWidget::resizeEvent(event);
}

void QRealPlayEventInfo::showEvent(QShowEvent* event) {
    // The first show alone starts the timer that reopens the bound cameras; hiding and showing the
    // view again leaves the windows as they are.
    if (m_bFirstShow) {
        QTimer::singleShot(LiveViewTimes().reopenMs, this, &QRealPlayEventInfo::OnInitOpenDevice);
        m_bFirstShow = false;
    }
    QWidget::showEvent(event);
}

void QRealPlayEventInfo::OnNormalSplit(int iSplit) {
    if (!m_pPlayCtrl) return;
    QSystem::GetInstance()->m_nAlarmCenterSplit = iSplit;
    ApplySplit(iSplit);
    // Each change starts a timer of its own. Earlier ones still fire, but they write the
    // configuration as it is at that moment, so a quick series of changes ends with the latest
    // split stored.
    QTimer::singleShot(LiveViewTimes().saveMs, this, &QRealPlayEventInfo::OnSaveParam);
}

void QRealPlayEventInfo::OnSaveParam() { QSystem::GetInstance()->WriteAlarmCenterConfig(); }

void QRealPlayEventInfo::OnBtnConfig() {
    if (m_pConfig->isVisible()) {
        m_pConfig->hide();
        return;
    }
    // The pop-up is a top-level window, so its place is given in screen coordinates: 40 pixels
    // below the top of this view and 146 left of its right edge. In a view 1000 wide it starts at
    // x = 854.
    m_pConfig->move(mapToGlobal(QPoint(width() - 146, 40)));
    // The switches may have been changed elsewhere since the pop-up was last open, so they are
    // read again before it shows.
    m_pConfig->Refresh();
    m_pConfig->show();
}

void QRealPlayEventInfo::OnInitOpenDevice() {
    // The bindings are fetched into a list of their own before the first camera is opened. They
    // are stored already, so OpenVideo is called with save false.
    std::vector<KWDXModel::tagAlarmCenterWndInfo> bindings;
    Bindings()->GetAllAlarmCenterWndInfo(bindings);
    for (const KWDXModel::tagAlarmCenterWndInfo& b : bindings)
        OpenVideo(b.cameraId.toStdString(), b.wndIndex, b.streamType, false);
}

// Opens a camera, or a door through its linked camera, in a window. The binding keeps the id as
// given, while the player gets the linked camera's id. An alarm that carries the door's id
// therefore still finds the window, although the player knows it under another id.
void QRealPlayEventInfo::OpenVideo(const std::string& cameraId, int wndIndex, int streamType, bool save) {
    if (!m_pPlayCtrl) return;
    const QString id = QString::fromStdString(cameraId);
    // The binding is made before the player is asked and does not depend on its answer: a window
    // whose video did not open counts as taken in CheckHaseVideoWnd.
    if (save) Bindings()->AddAlarmCenterWndInfo({id, wndIndex, streamType});
    std::string camera = cameraId;
    const QString linked = Bindings()->GetUidByDoorid(id);
    if (!linked.isEmpty()) {
        // DeleteDeviceInfo needs this link to find the doors that were shown through a camera.
        m_mapDoorToUid.insert(id, linked);
        camera = linked.toStdString();
    }
    if (m_pPlayCtrl->OpenVideo(1, camera.c_str(), streamType, wndIndex, false, false, true, -1, -1, true) ==
        0)
        m_pVideoOpenManager->AddOpenVideoInfo(wndIndex, QString::fromStdString(camera));
}

bool QRealPlayEventInfo::CheckHaseVideoWnd(int wndIndex) const {
    KWDXModel::tagAlarmCenterWndInfo info;
    return Bindings()->GetAlarmCenterWndInfoForWndIdx(wndIndex, info);
}

// Stops the recording first, because StopRecordByWndIndex reads the window's state from the
// player. The binding and the alarm bar are left alone; DeleteDeviceInfo clears those.
void QRealPlayEventInfo::HandleCloseVideo(int wndIndex) {
    if (!m_pPlayCtrl) return;
    Play_Wnd_Info info;
    if (m_pPlayCtrl->GetWndInfoByIndex(wndIndex, info) == 0) StopRecordByWndIndex(wndIndex);
    m_pPlayCtrl->CloseVideoByWnd(wndIndex, true);
    m_pVideoOpenManager->RemoveOpenVideoInfo(wndIndex);
}

// Forgets what a window is bound to: door link, binding, last alarm and bar. The link goes first,
// because its key is the camera id held in the binding that is deleted next.
void QRealPlayEventInfo::DeleteDeviceInfo(int wndIndex) {
    KWDXModel::tagAlarmCenterWndInfo info;
    if (Bindings()->GetAlarmCenterWndInfoForWndIdx(wndIndex, info)) m_mapDoorToUid.remove(info.cameraId);
    Bindings()->DeleteAlarmCenterWndInfo(wndIndex);
    m_mapWndEvent.remove(wndIndex);
    if (m_pPlayCtrl)
        if (QWidget* area = m_pPlayCtrl->GetExtraMessageInfoWidget(wndIndex)) area->hide();
}

// Forgets a camera by its id and then opens again the doors that were shown through it. Those
// doors keep their own bindings, which are looked up by the door's id and not by the camera's.
void QRealPlayEventInfo::DeleteDeviceInfo(const QString& cameraId) {
    KWDXModel::tagAlarmCenterWndInfo info;
    if (Bindings()->GetAlarmCenterWndInfoForCameraId(cameraId, info)) {
        m_mapWndEvent.remove(info.wndIndex);
        if (m_pPlayCtrl)
            if (QWidget* area = m_pPlayCtrl->GetExtraMessageInfoWidget(info.wndIndex)) area->hide();
    }
    Bindings()->DeleteAlarmCenterWndInfo(cameraId);
    m_mapDoorToUid.remove(cameraId);
    // A copy is walked because OpenVideo inserts into m_mapDoorToUid. Take door D, bound to window
    // 3 and linked to the deleted camera: D is opened again in window 3, and OpenVideo asks for
    // its link anew. If there is none any more, the player gets D's own id.
    const QMap<QString, QString> doors = m_mapDoorToUid;
    for (auto it = doors.cbegin(); it != doors.cend(); ++it) {
        if (it.value() != cameraId) continue;
        KWDXModel::tagAlarmCenterWndInfo door;
        if (Bindings()->GetAlarmCenterWndInfoForCameraId(it.key(), door))
            OpenVideo(door.cameraId.toStdString(), door.wndIndex, door.streamType, false);
    }
}

void QRealPlayEventInfo::OnCloseWnd(int iIndex) {
    HandleCloseVideo(iIndex);
    DeleteDeviceInfo(iIndex);
    // When HandleCloseVideo has already stopped the recording, both handles are -1 and this call
    // leaves the stream and record components alone.
    StopRecordByWndIndex(iIndex);
}

// ---- channel tree popup -----------------------------------------------------------

void QRealPlayEventInfo::OnSgnClick(int nWndNum, int /*x*/, int /*y*/) {
    // The tree is made on the first click and kept, so its signals are connected once. A double
    // click and the tree's Enter or Space end in the same slot.
    if (!m_pDeviceTree) {
        m_pDeviceTree = new DeviceTree(this);
        m_pDeviceTree->m_pGroupTree->SetDragDropMode(3);
        connect(m_pDeviceTree->m_pGroupTree, &KWDXComponent::GroupTreeCtrl::SignalDblClicked, this,
                &QRealPlayEventInfo::OnGroupTreeDbClick);
        connect(m_pDeviceTree, &DeviceTree::SignalSearchVideo, this, &QRealPlayEventInfo::OnGroupTreeDbClick);
    }
    KWDXModel::tagAlarmCenterWndInfo binding;
    // A window that already has a camera needs no choice, so a click on it closes an open panel.
    if (Bindings()->GetAlarmCenterWndInfoForWndIdx(nWndNum, binding)) {
        m_pDeviceTree->HideWgt();
        return;
    }
    // Runs a nested event loop until the panel is closed; OpenFromTree ends it through HideWgt
    // once a camera is chosen. Other events are handled meanwhile, and a click on another window
    // can enter this method again, so code placed after this call must not rely on state read
    // before it.
    m_pDeviceTree->exec();
}

// Refuses a camera that is bound to some window already and a window that has a binding, each with
// its own notice. True means that opening was attempted, not that video is running, since
// OpenVideo reports nothing back.
bool QRealPlayEventInfo::OpenFromTree(const QString& cameraId, int wndIndex) {
    if (Bindings()->ExcistAlarmCenterWndInfo(cameraId)) {
        TextNotice(tr("this video had opend"));
        return false;
    }
    if (CheckHaseVideoWnd(wndIndex)) {
        TextNotice(tr("This window bind wideo!"));
        return false;
    }
    if (m_pDeviceTree) m_pDeviceTree->HideWgt();
    // Stream type 2 is the entry the context menu calls "Assist Stream", or "Assist Stream1" where
    // there are two. It is stored with the binding, and ExchangeStreamType changes it there.
    OpenVideo(cameraId.toStdString(), wndIndex, 2, true);
    return true;
}

// The picture size comes from the selected window, while the scale is applied to wndIndex; the
// callers pass the index of the selected window, so the two agree. The size the player knows is
// handed to the renderer as a starting value and is what remains when there is no renderer.
void QRealPlayEventInfo::ScaleSelectedWnd(int wndIndex) {
    if (!m_pPlayCtrl) return;
    Play_Wnd_Info info;
    m_pPlayCtrl->GetSelectedWndInfo(info);
    int width = info.pictureWidth;
    int height = info.pictureHeight;
    if (DCM::IRenderComponent* render = DCM::GetRenderComponent())
        render->GetPictureSize(info.playPort, width, height);
    m_pPlayCtrl->SwitchWndScale(wndIndex, 0, width, height);
}

void QRealPlayEventInfo::OnGroupTreeDbClick(const QModelIndex& index) {
    QStandardItem* item = m_pDeviceTree ? m_pDeviceTree->GetItem(index) : nullptr;
    if (!item) return;
    const int64_t id = item->data(KWDXModel::ROLE_NODE_ID).toLongLong();
    const int nodeType = item->data(KWDXModel::ROLE_NODE_TYPE).toInt();
    int wnd = -1;
    WId handle = 0;
    if (m_pPlayCtrl) m_pPlayCtrl->GetPlayCtrlSelWnd(wnd, handle);
    KWDXLogic::IDeviceManager* devices = KWDXLogic::GetDeviceManager();
    if (!devices) return;
    // A channel node opens if its state is 2, and a node that is no video channel is ignored
    // without a notice.
    if (nodeType == KWDXModel::NODE_CHANNEL) {
        KWDXLogic::tagOrgNode channel;
        if (!LookUpChannel(devices, id, channel) ||
            devices->GetChannelState(channel.nDeviceId, channel.nNumber) != 2)
            return;
        OpenFromTree(ChannelCameraId(channel), wnd);
        return;
    }
    if (nodeType != KWDXModel::NODE_DEVICE || !devices->IsDeviceOnline(id)) return;
    const int type = devices->GetDeviceType(id);
    // A device of type 1 or 21 with at most one channel stands for its camera and opens as channel
    // 0. With four channels the node does not say which one is meant, so the click just rescales
    // the selected window.
    if ((type == 1 || type == 21) && devices->GetChannelCount(id, 1) <= 1) {
        OpenFromTree(DeviceCameraId(id), wnd);
        return;
    }
    ScaleSelectedWnd(wnd);
}

namespace {

// The tree item is a device node of that id.
bool ShowsDevice(const QStandardItem* item, int64_t deviceId) {
    return item->data(KWDXModel::ROLE_NODE_TYPE).toInt() == KWDXModel::NODE_DEVICE &&
           item->data(KWDXModel::ROLE_NODE_ID).toLongLong() == deviceId;
}

}  // namespace

int QRealPlayEventInfo::OnAcceptDropEvent(const QByteArray& mime, int kind) {
    // Returns -1 for a refused drop and 0 otherwise. Kind 2 with a device node and kind 1 with a
    // channel node both carry a unit id to look up as a channel; kind 1 with a device node means a
    // whole device. Another combination opens nothing, rescales the selected window and still
    // returns 0.
    int wnd = -1;
    WId handle = 0;
    if (!m_pPlayCtrl || m_pPlayCtrl->GetPlayCtrlSelWnd(wnd, handle) != 0 || wnd < 0) return -1;
    // The window is tested before the payload is read.
    if (CheckHaseVideoWnd(wnd)) {
        TextNotice(tr("This window bind wideo!"));
        return -1;
    }
    QByteArray data = mime;
    KWDXModel::GroupTreeModel::tagMimeData node;
    KWDXModel::GroupTreeModel::ParserMimeData(data, node);
    KWDXLogic::IDeviceManager* devices = KWDXLogic::GetDeviceManager();
    const bool channel = (kind == 2 && node.nodeType == KWDXModel::NODE_DEVICE) ||
                         (kind == 1 && node.nodeType == KWDXModel::NODE_CHANNEL);
    if (channel) {
        KWDXLogic::tagOrgNode unit;
        // devices may be null at this point. LookUpChannel tests for that itself, and the device
        // branch below has its own test.
        if (!LookUpChannel(devices, node.id, unit)) return -1;
        if (!OpenFromTree(ChannelCameraId(unit), wnd)) return -1;
        ScaleSelectedWnd(wnd);
        return 0;
    }
    if (kind == 1 && node.nodeType == KWDXModel::NODE_DEVICE && m_pDeviceTree && devices) {
        // Every place the tree shows the device: a device shown twice opens
        // once, and its second place finds the camera bound.
        const bool known =
            m_pDeviceTree->m_pGroupTreeModel->GetItem(KWDXModel::NODE_DEVICE, node.id) != nullptr;
        const auto device = [&node](const KWDXComponent::TreeNode& shown) {
            return shown.nodeType == KWDXModel::NODE_DEVICE && shown.id == node.id;
        };
        for (QStandardItem* shown : m_pDeviceTree->m_pGroupTree->GetAllVisibleItem(device)) {
            // A device with more than one channel is passed over here, as the drop does not tell
            // which of them to open.
            if (!known || !ShowsDevice(shown, node.id) || devices->GetChannelCount(node.id, 1) > 1) continue;
            const QString camera = DeviceCameraId(node.id);
            if (Bindings()->ExcistAlarmCenterWndInfo(camera)) {
                TextNotice(tr("this video had opend"));
                return -1;
            }
            m_pDeviceTree->HideWgt();
            OpenVideo(camera.toStdString(), wnd, 2, true);
        }
    }
    ScaleSelectedWnd(wnd);
    return 0;
}

// ---- event bars -----------------------------------------------------------------

void QRealPlayEventInfo::CreatWndEventInfo(int wndIndex) {
    // Builds the window's bar (icon, alarm name, time, handle button) and keeps the labels and the
    // button by window index: ShowWndEventInfo fills the labels, and OnEventInfoClick recognises
    // the window by its button. The controls are children of area and are deleted with it.
    if (!m_pPlayCtrl) return;
    QWidget* area = m_pPlayCtrl->GetExtraMessageInfoWidget(wndIndex);
    if (!area) return;
    area->hide();
    area->setStyleSheet(QStringLiteral("background-color: rgba(138,56,56,180); color:#FFFFFF"));
    // A QWidget subclass may not paint the background colour of its style sheet without this
    // attribute.
    area->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QHBoxLayout(area);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(5);
    layout->setContentsMargins(1, 1, 1, 1);
    auto* icon = new QPushButton(area);
    icon->setFixedSize(20, 20);
    icon->setFlat(true);
    icon->setIcon(QIcon(AlarmSkinFile(QStringLiteral("win_alarm.png"))));
    auto* name = new QLabel(area);
    name->setObjectName(QStringLiteral("EventName"));
    name->setMinimumSize(50, 26);
    name->setMaximumSize(16777215, 26);
    name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* time = new QLabel(area);
    time->setObjectName(QStringLiteral("EventTime"));
    time->setMinimumSize(50, 26);
    time->setMaximumSize(160, 26);
    time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* handle = new QPushButton(area);
    handle->setObjectName(QStringLiteral("btnEventHandle"));
    handle->setFixedSize(20, 20);
    handle->setFlat(true);
    handle->setIcon(QIcon(AlarmSkinFile(QStringLiteral("win_handle.png"))));
    handle->setToolTip(tr("Handle"));
    connect(handle, &QPushButton::clicked, this, &QRealPlayEventInfo::OnEventInfoClick);
    layout->addWidget(icon);
    layout->addWidget(name);
    layout->addWidget(time);
    layout->addWidget(handle);
    m_mapWndEventInfo.insert(wndIndex, {name, time, handle});
}

// The local zone's present offset from UTC in seconds, daylight saving included: 3600 at UTC+1 and
// -18000 at UTC-5.
int QRealPlayEventInfo::GetUTCTime() {
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    return static_cast<int>(local.tm_gmtoff);
}

// Fills and shows the bar and keeps the event for the handle button. A window holds one event: a
// newer alarm replaces the one shown before.
void QRealPlayEventInfo::ShowWndEventInfo(int wndIndex, const AlarmEvent& event) {
    if (!m_pPlayCtrl) return;
    QWidget* area = m_pPlayCtrl->GetExtraMessageInfoWidget(wndIndex);
    if (!area) return;
    area->show();
    const tagEventWndInfo bar = m_mapWndEventInfo.value(wndIndex);
    const QString name = AlarmSchemeCommon::GetAlarmNameByType(event.typeInfo.alarmType, false, 0);
    if (bar.nameLabel) {
        bar.nameLabel->setText(name);
        bar.nameLabel->setToolTip(name);
    }
    int offset = 0;
    const QStringList parts = event.typeInfo.sourceId.split(QLatin1Char('$'));
    KWDXLogic::IDeviceManager* devices = KWDXLogic::GetDeviceManager();
    if (!parts.isEmpty() && devices) {
        const int type = devices->GetDeviceType(parts.first().toLongLong());
        // For these three device types the zone offset is added to the stamp before fromTime_t
        // converts it to local time. At UTC+1 a stamp of 1000 becomes 4600; for other types the
        // offset stays 0.
        if (type == 13 || type == 29 || type == 22) offset = GetUTCTime();
    }
    // The sum is made in unsigned 32-bit arithmetic, where a negative offset wraps round to the
    // right result: 10000 with an offset of -3600 gives 6400. It also keeps stamps above
    // 2147483647 from overflowing a signed int.
    const QString text = QDateTime::fromTime_t(static_cast<uint>(static_cast<quint32>(event.eventTime) +
                                                                 static_cast<quint32>(offset)))
                             .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (bar.timeLabel) {
        bar.timeLabel->setText(text);
        bar.timeLabel->setToolTip(text);
    }
    m_mapWndEvent.insert(wndIndex, event);
}

void QRealPlayEventInfo::OnEventOccur(const AlarmEvent& event) { emit SignalEventOccur(event); }

// Events from this source are passed on only if they are not suppressed and their object text is
// valid, while OnEventOccur passes its events on unfiltered. Both use the same queued signal.
void QRealPlayEventInfo::OnACSEventOccur(const AlarmEvent& event) {
    if (!event.suppressed && event.objectTextValid) emit SignalEventOccur(event);
}

// Device-error types get no bar. For the rest the event's camera id must equal the id a window was
// bound with, which for a door is the door's own id and not that of its linked camera.
void QRealPlayEventInfo::OnDealWithEventOccur(const AlarmEvent_t& event) {
    if (AlarmSchemeCommon::DeviceError().contains(event.typeInfo.alarmType)) return;
    KWDXModel::tagAlarmCenterWndInfo binding;
    if (Bindings()->GetAlarmCenterWndInfoForCameraId(event.cameraId, binding))
        ShowWndEventInfo(binding.wndIndex, event);
}

void QRealPlayEventInfo::OnEventInfoClick() {
    int wnd = -1;
    for (auto it = m_mapWndEventInfo.cbegin(); it != m_mapWndEventInfo.cend(); ++it) {
        // The window is found by comparing the sender with the stored buttons, so this works
        // through the clicked signal alone: a direct call has no sender, matches nothing and
        // returns.
        if (it->handleButton != sender()) continue;
        wnd = it.key();
        break;
    }
    if (wnd < 0) return;
    AlarmEventHandleInfo info;
    if (!m_mapWndEvent.contains(wnd)) m_mapWndEvent.insert(wnd, AlarmEvent());
    info.event = m_mapWndEvent.value(wnd);
    emit SignalConfirmAlarmEvent(info);
}

// Takes the bar away once the alarm it shows has been dealt with; deal state 16 leaves it up.
void QRealPlayEventInfo::OnConfirmAlarmEventMsg(const AlarmEventHandleInfo_t& tAlarmInfo) {
    if (tAlarmInfo.dealState == 16) return;
    KWDXModel::tagAlarmCenterWndInfo binding;
    if (!Bindings()->GetAlarmCenterWndInfoForCameraId(tAlarmInfo.event.cameraId, binding)) return;
    const auto it = m_mapWndEvent.constFind(binding.wndIndex);
    // The event ids must match. If event 8 has replaced event 7 in the bar, a late confirmation of
    // 7 leaves 8 on show.
    if (it == m_mapWndEvent.cend() || it->eventId != tAlarmInfo.event.eventId || !m_pPlayCtrl) return;
    if (QWidget* area = m_pPlayCtrl->GetExtraMessageInfoWidget(binding.wndIndex)) area->hide();
}

// ---- tools and recording -----------------------------------------------------------

int QRealPlayEventInfo::OnBtnClick(int wnd, int code, void* /*user*/) {
    // The codes are those given to SetBtnShow in Init, and 42 besides. Codes 3, 5 and 29 act on
    // the selected window and not on wnd.
    switch (code) {
        case 0:
            HandleRecord(wnd);
            break;
        case 1:
            HandleCapture(wnd);
            break;
        case 3:
            HandleOpenAudio(0);
            break;
        case 4:
            OnBtnEZoom(wnd);
            break;
        case 5: {
            Play_Wnd_Info info;
            if (m_pPlayCtrl && m_pPlayCtrl->GetSelectedWndInfo(info) == 0)
                m_pPlayCtrl->OpenInstantReplay(info.wndIndex, info.instantReplayOpen == 0);
            break;
        }
        case 6:
            if (!m_pPlayCtrl) break;
            // The recording stops while the player still knows the window, since
            // StopRecordByWndIndex asks the player for it; the binding is dropped last.
            StopRecordByWndIndex(wnd);
            m_pPlayCtrl->CloseVideoByWnd(wnd, true);
            DeleteDeviceInfo(wnd);
            break;
        case 29:
            HandleTalk();
            break;
        case 42:
            if (m_pPlayCtrl) m_pPlayCtrl->MapGotoParent(wnd);
            break;
        default:
            break;
    }
    return 0;
}

void QRealPlayEventInfo::OnStartRecord(int iWndIndex) {
    if (m_pPlayCtrl) m_pPlayCtrl->UpdateLocalRecState(iWndIndex, 1);
}

void QRealPlayEventInfo::OnStopRecord(int iWndIndex) {
    if (m_pPlayCtrl) m_pPlayCtrl->UpdateLocalRecState(iWndIndex, 0);
}

void QRealPlayEventInfo::NotifyRecordFailed(int wndIndex) {
    Notice(tr("Prompt"), tr("Window%1 local record failed.").arg(wndIndex + 1), 1);
}

// The caller holds m_recordMutex. This closes the stream but stops no recording, so a caller with
// a live recordHandle has to stop it first or the handle is lost. -1 means "none" in both fields.
// Folder, camera id and stream type stay as they are until the next start overwrites them.
void QRealPlayEventInfo::ResetEntryLocked(tagRecordInfo& entry) {
    if (entry.streamHandle != -1) DCM::GetRealStreamComponent()->CloseStream(entry.streamHandle);
    entry.streamHandle = -1;
    entry.recordHandle = -1;
}

// Toggles local recording of a window. Stopping is done here at once, but starting just opens the
// record stream: the recording itself begins in OnFirstStreamData when the first data of that
// stream is reported.
void QRealPlayEventInfo::HandleRecord(int wndIndex) {
    DCM::IRecordAccessComponent* records = DCM::GetRecordAccessComponent();
    Play_Wnd_Info info;
    if (!records || !m_pPlayCtrl || m_pPlayCtrl->GetWndInfo(wndIndex, info) != 0) return;
    if (wndIndex < 0 || wndIndex >= kWindows) return;
    // The first part of the camera id is the device: "12$1$0$3" gives 12.
    const int64_t leading =
        QString::fromStdString(info.cameraId).section(QLatin1Char('$'), 0, 0).toLongLong();
    KWDXLogic::IDeviceManager* devices = KWDXLogic::GetDeviceManager();
    KWDXLogic::tagOrgDevice device;
    if (!devices || devices->GetOrgDevice(leading, device) != 0) return;
    if (info.localRecording != 0) {
        {
            std::lock_guard<std::mutex> lock(m_recordMutex);
            tagRecordInfo& entry = m_recordInfo[wndIndex];
            // The path is asked for before StopRecord, while the handle still belongs to a
            // recording.
            const std::string path = records->GetRecordFilePath(entry.recordHandle);
            if (!path.empty()) Notice(tr("Stop Record"), QString::fromStdString(path), 3);
            int64_t dev = -1;
            int channel = -1;
            if (SplitCamera(entry.cameraId, dev, channel)) WriteLog(kLogRecordStop, dev, channel);
            if (entry.recordHandle != -1) records->StopRecord(entry.recordHandle);
            ResetEntryLocked(entry);
        }
        // Emitted after the lock is released, so that a connected slot may take m_recordMutex
        // itself; a std::mutex must not be locked twice by one thread.
        emit SignalStopRecord(wndIndex);
        return;
    }
    int64_t dev = -1;
    int channel = -1;
    if (!SplitCamera(info.cameraId, dev, channel)) return;
    // The folder first: a device name that would lead outside the record
    // path opens no stream.
    QString folder;
    if (!RecordFolder(QSystem::GetInstance()->m_strSetting[14], QString::fromStdString(device.strName),
                      QDate::currentDate(), leading, folder) ||
        !QDir().mkpath(folder)) {
        NotifyRecordFailed(wndIndex);
        return;
    }
    DCM::GetMonitor()->SetMonitorStream(dev, channel, info.streamType);
    std::lock_guard<std::mutex> lock(m_recordMutex);
    // The entry holds the handle before any first data can be handled (that
    // runs on this thread, after this returns).
    const int stream = DCM::GetRealStreamComponent()->OpenRecordStream(
        info.cameraId.c_str(), info.streamType, records->GetRecordSink(), records, this, -1, -1);
    if (stream < 0) {
        NotifyRecordFailed(wndIndex);
        return;
    }
    // The recording handle stays -1 until OnFirstStreamData sets it. A stop that comes in between
    // therefore has just the stream to close, and first data reported after that finds no entry.
    m_recordInfo[wndIndex] = {stream, -1, folder.toStdString(), info.cameraId, info.streamType};
    WriteLog(kLogRecordStart, dev, channel);
    Notice(tr("Prompt"), tr("Window%1 local record start.").arg(wndIndex + 1), 1);
}

// Does no work in the stream component's callback: the call is queued to this widget's thread.
// OnFirstStreamData is invoked by its name, so it has to remain a slot or an invokable method with
// these exact argument types.
int QRealPlayEventInfo::OnFirstStreamOccur(int error, int handle, void* /*user*/) {
    QMetaObject::invokeMethod(this, "OnFirstStreamData", Qt::QueuedConnection, Q_ARG(int, error),
                              Q_ARG(int, handle));
    return 0;
}

// Finds the entry that owns the stream and starts its recording, or gives the entry up on an
// error. The outcome is collected in two lists while the lock is held; notices, signals and the
// picture follow after its release, because they call into code that could need the mutex.
void QRealPlayEventInfo::OnFirstStreamData(int error, int handle) {
    if (!m_pPlayCtrl) return;
    DCM::IRecordAccessComponent* records = DCM::GetRecordAccessComponent();
    std::vector<int> started;
    std::vector<int> failed;
    {
        std::lock_guard<std::mutex> lock(m_recordMutex);
        for (int wnd = 0; wnd < kWindows; ++wnd) {
            tagRecordInfo& entry = m_recordInfo[wnd];
            // An entry that was reset in the meantime holds -1 and does not match, so data
            // reported late for a stopped recording starts nothing.
            if (entry.streamHandle != handle) continue;
            if (error != 0) {
                // The stream is closed: it would stay open with no owner.
                ResetEntryLocked(entry);
                failed.push_back(wnd);
                break;
            }
            int64_t dev = -1;
            int channel = -1;
            if (!SplitCamera(entry.cameraId, dev, channel)) break;
            const std::string deviceName = QCommon::GetDeviceName(dev);
            const std::string channelName = QCommon::GetChannelName(dev, channel, 1, -1);
            entry.recordHandle =
                records->StartRecord(entry.streamHandle, entry.cameraId.c_str(), entry.streamType,
                                     entry.folder.c_str(), deviceName.c_str(), channelName.c_str(), this, 1);
            // A recording counts as started if its handle is at least 1 and CheckRecord does not
            // answer -1. If the check fails, the handle is stopped first and the stream closed
            // after it, and the window goes to the failed list.
            if (entry.recordHandle >= 1 && records->CheckRecord(entry.recordHandle) != -1) {
                started.push_back(wnd);
                continue;
            }
            if (entry.recordHandle >= 1) records->StopRecord(entry.recordHandle);
            ResetEntryLocked(entry);
            failed.push_back(wnd);
        }
    }
    for (int wnd : failed) NotifyRecordFailed(wnd);
    for (int wnd : started) {
        emit SignalStartRecord(wnd);
        Play_Wnd_Info info;
        // A recording that has started also gets a picture, taken from the port the window is
        // playing on.
        if (m_pPicAccessCtrl && m_pPlayCtrl->GetWndInfoByIndex(wnd, info) == 0)
            m_pPicAccessCtrl->CapturePicForRecord(info.playPort, info.cameraId, info.streamType, 1, QString(),
                                                  true);
    }
}

// Ends a window's recording with no notice and no log entry, unlike the stop in HandleRecord; -1
// means the selected window. It can be called for a window that is not recording, as handles of -1
// are skipped. The window must still be known to the player, or the method returns before it
// reaches the entry.
void QRealPlayEventInfo::StopRecordByWndIndex(int wndIndex) {
    if (!m_pPlayCtrl) return;
    Play_Wnd_Info info;
    const int result = wndIndex == -1 ? m_pPlayCtrl->GetSelectedWndInfo(info)
                                      : m_pPlayCtrl->GetWndInfoByIndex(wndIndex, info);
    if (result != 0 || info.wndIndex < 0 || info.wndIndex >= kWindows) return;
    {
        std::lock_guard<std::mutex> lock(m_recordMutex);
        tagRecordInfo& entry = m_recordInfo[info.wndIndex];
        if (entry.recordHandle != -1) DCM::GetRecordAccessComponent()->StopRecord(entry.recordHandle);
        ResetEntryLocked(entry);
    }
    // The player's recording mark is reset only if it was set, and outside the lock for the same
    // reason as in HandleRecord.
    if (info.localRecording != 0) emit SignalStopRecord(info.wndIndex);
}

void QRealPlayEventInfo::HandleCapture(int wndIndex) {
    Play_Wnd_Info info;
    // A picture is taken only from a window in play state 1; for other states the button does
    // nothing and gives no notice.
    if (!m_pPicAccessCtrl || !m_pPlayCtrl || m_pPlayCtrl->GetWndInfoByIndex(wndIndex, info) != 0 ||
        info.playState != 1)
        return;
    std::string deviceName;
    std::string channelName;
    QCommon::GetDeviceNameAndChannelName(info.cameraId, deviceName, channelName);
    CapPicDevInfo capture;
    capture.deviceName = deviceName;
    capture.cameraId = info.cameraId;
    capture.channelName = channelName;
    m_pPicAccessCtrl->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    m_pPicAccessCtrl->CaptureSingle(capture, info.playPort, QSystem::GetInstance()->pictureFormat,
                                    info.streamType, false, QDateTime(), false);
}

void QRealPlayEventInfo::HandleOpenAudio(int mode) {
    Play_Wnd_Info info;
    if (!m_pPlayCtrl || m_pPlayCtrl->GetSelectedWndInfo(info) != 0) return;
    m_pPlayCtrl->SetSelectWndByIndex(info.wndIndex);
    // Toggles: audioOpen 0 asks the player to open the sound, another value to close it.
    if (info.playState == 1)
        m_pPlayCtrl->OpenAudioByIndex(info.wndIndex, info.audioOpen == 0 ? 1 : 0, mode, false);
}

void QRealPlayEventInfo::HandleTalk() {
    Play_Wnd_Info info;
    if (!m_pPlayCtrl || m_pPlayCtrl->GetSelectedWndInfo(info) != 0) return;
    m_pPlayCtrl->OpenSoundTalk(info.wndIndex, info.talkState == 0, true, false, 0);
}

// Toggles the zoom. eZoomOn is read before the change, so zoom == 0 means it is being switched on:
// state 17, region drawing enabled, IVS display off. With zoom == 1 it is being switched off:
// state 16, drawing disabled, IVS display back on.
void QRealPlayEventInfo::OnBtnEZoom(int nWndIndex) {
    Play_Wnd_Info info;
    if (!m_pPlayCtrl || !DCM::GetRealStreamComponent() || m_pPlayCtrl->GetSelectedWndInfo(info) != 0) return;
    const int zoom = info.eZoomOn;
    const int state = zoom == 0 ? 17 : 16;
    m_pPlayCtrl->SetIVSShowEnable(nWndIndex, zoom);
    int target = nWndIndex;
    if (zoom == 1) {
        if (info.zoomRegion == -1)
            m_pPlayCtrl->setDisplayRegionByMouseWheel(nWndIndex, 1, 1, 1, 1, false, 1, true);
    } else {
        WId handle = 0;
        // When switching on, target becomes the player's selected window, and the calls after this
        // block act on that one. When switching off it stays nWndIndex.
        if (m_pPlayCtrl->GetPlayCtrlSelWnd(target, handle) == 0) {
            // The zoom state starts afresh.
            const Play_Wnd_Info defaults;
            info.zoomRegion = defaults.zoomRegion;
            m_pPlayCtrl->SetWndInfoMapByhWndIndex(target, info);
        }
    }
    m_pPlayCtrl->SetPaintRegionEnable_NOPTZ(target, zoom == 0);
    m_pPlayCtrl->setDrawLineZoom(target, zoom == 0);
    m_pPlayCtrl->SetIVSShowEnable(target, zoom == 1);
    m_pPlayCtrl->UpdateLocalRecState(target, state);
}

int QRealPlayEventInfo::OnMouseSelected(int wnd, int x1, int y1, int x2, int y2, void* user) {
    Play_Wnd_Info info;
    if (!user || !m_pPlayCtrl) return -1;
    // A drag selects a region only while the zoom is on and the window's widget exists. It needs
    // both a width and a height: a plain click, or a drag along a straight horizontal or vertical
    // line, changes nothing and still returns 0.
    if (m_pPlayCtrl->GetSelectedWndInfo(info) == 0 && QWidget::find(info.hWnd) && info.eZoomOn == 1 &&
        x1 != x2 && y1 != y2)
        m_pPlayCtrl->setDisplayRegionByMouseWheel(wnd, x1, y1, x2, y2, true, 1, true);
    return 0;
}

int QRealPlayEventInfo::OnMouseMove(int wnd, int x1, int y1, int x2, int y2, void* /*user*/) {
    Play_Wnd_Info info;
    if (!m_pPlayCtrl) return -1;
    if (m_pPlayCtrl->GetSelectedWndInfo(info) == 0 && info.eZoomOn == 1)
        m_pPlayCtrl->setDisplayRegionByMouseMove(wnd, x1, y1, x2, y2);
    return 0;
}

int QRealPlayEventInfo::OnRClick(int /*wnd*/, void* /*user*/) {
    PopupMenu();
    return 0;
}

void QRealPlayEventInfo::PopupMenu() {
    Play_Wnd_Info info;
    if (!m_pPlayCtrl || m_pPlayCtrl->GetSelectedWndInfo(info) != 0) return;
    int64_t device = -1;
    int channel = -1;
    QCommon::GetDevIdAndChannelId(QString::fromStdString(info.cameraId), device, channel);
    auto* menu = new KBGUI::KBMenu(this);
    menu->setMinimumWidth(130);
    QAction* streamType = menu->addAction(tr("Stream Type"));
    // 0 lies outside the range 7 to 9 tested below, so this entry itself selects no stream.
    streamType->setData(0);
    streamType->setEnabled(info.playState != 0);
    auto* streams = new KBGUI::KBMenu(menu);
    streamType->setMenu(streams);
    auto add = [streams](const QString& text, int data, bool ticked) {
        QAction* action = streams->addAction(text);
        action->setData(data);
        action->setCheckable(true);
        action->setChecked(ticked);
    };
    add(tr("Main Stream"), 7, info.streamType == 1);
    int count = 0;
    KWDXLogic::IDeviceManager* devices = KWDXLogic::GetDeviceManager();
    if (device > 0 && devices) {
        if (KWDXLogic::IDevice* object = devices->GetDevice(device)) {
            const int type = object->GetType();
            // Device types 1 and 3 are asked for their streams with argument 0, type 6 with 1. For
            // another type, or without a device, count stays 0 and the menu offers a single assist
            // stream.
            if (type == 1 || type == 3) count = object->GetStreamCount(0);
            if (type == 6) count = object->GetStreamCount(1);
            object->Release();
        }
    }
    if (count > 1) {
        add(tr("Assist Stream1"), 8, info.streamType == 2);
        add(tr("Assist Stream2"), 9, info.streamType == 3);
    } else {
        add(tr("Assist Stream"), 8, info.streamType == 2);
    }
    const QAction* chosen = menu->exec(QCursor::pos());
    const int data = chosen ? chosen->data().toInt() : 0;
    // The menu data 7, 8 and 9 stand for stream types 1, 2 and 3, so "Assist Stream1" with 8 gives
    // type 2. A menu closed without a choice yields 0 and changes nothing.
    if (data >= 7 && data <= 9) ExchangeStreamType(info.wndIndex, data - 6);
    // Deleted after the chosen action's data has been read, since the action belongs to the
    // submenu and goes with it.
    delete menu;
}

// The new type goes into the binding, so that a later opening from the bindings uses it. The
// recording is stopped before the player switches, because its stream was opened with the old
// type.
void QRealPlayEventInfo::ExchangeStreamType(int wndIndex, int streamType) {
    KWDXModel::tagAlarmCenterWndInfo binding;
    if (Bindings()->GetAlarmCenterWndInfoForWndIdx(wndIndex, binding)) {
        binding.streamType = streamType;
        Bindings()->AddAlarmCenterWndInfo(binding);
    }
    StopRecordByWndIndex(wndIndex);
    if (m_pPlayCtrl) m_pPlayCtrl->ExchangeStreamType(wndIndex, streamType, true);
}

// ---- devices ----------------------------------------------------------------------

int QRealPlayEventInfo::ResponseEvent(const KWDXLogic::KWDXLogicEvent* event) const {
    // Removals are taken from this callback and status changes from NotifyEvent. Both just collect
    // the event; the windows are changed in OnDeviceEvents, which gets it from m_deviceEvents.
    if (event && event->eventId == KWDXLogic::EVENT_DEVICE_REMOVED) m_deviceEvents.Add(*event);
    return 0;
}

int QRealPlayEventInfo::NotifyEvent(const KWDXLogic::KWDXLogicEvent* event) const {
    if (event && event->eventId == KWDXLogic::EVENT_DEVICE_STATUS) m_deviceEvents.Add(*event);
    return 0;
}

// Handles a batch in its order of arrival. playing remembers which window plays which device and
// is shared by the batch: a thousand offline events for devices that no window plays cost one pass
// over the 64 windows and not a thousand.
void QRealPlayEventInfo::OnDeviceEvents(const KWDXModel::DeviceEvent* first,
                                        const KWDXModel::DeviceEvent* last) {
    PlayingWindows playing;
    for (const KWDXModel::DeviceEvent* event = first; event != last; ++event) {
        if (event->eventId == KWDXLogic::EVENT_DEVICE_STATUS) {
            DeviceStatusChanged(event->deviceId, event->online, playing);
            continue;
        }
        OnDealWithDelDevResponse(event->result, event->deviceId);
        // The removal may have closed or reopened windows, so the next offline event has to read
        // them again.
        playing.read = false;
    }
}

// The caller has checked m_pPlayCtrl. Windows without a camera, or with an id that cannot be
// parsed, are left out.
void QRealPlayEventInfo::ReadPlayingWindows(PlayingWindows& playing) const {
    playing.windows.clear();
    playing.read = true;
    for (int wnd = 0; wnd < kWindows; ++wnd) {
        Play_Wnd_Info info;
        if (m_pPlayCtrl->GetWndInfoByIndex(wnd, info) != 0 || info.cameraId.empty()) continue;
        int64_t device = 0;
        int channel = 0;
        if (QCommon::GetDevIdAndChannelId(QString::fromStdString(info.cameraId), device, channel) == 0)
            playing.windows.push_back({wnd, device});
    }
}

void QRealPlayEventInfo::OnDealWithDelDevResponse(int iResult, int64_t iDevID) {
    // A non-zero result means the device was not removed, so its windows stay.
    if (iResult != 0 || !m_pPlayCtrl) return;
    for (int wnd = 0; wnd < kWindows; ++wnd) {
        Play_Wnd_Info info;
        // Each window is asked for as the loop reaches it and not from a list made beforehand,
        // because DeleteDeviceInfo can open doors again while the loop runs.
        if (m_pPlayCtrl->GetWndInfoByIndex(wnd, info) != 0 || info.cameraId.empty()) continue;
        if (!QCommon::IsCameraIDBelongsDevice(info.cameraId, iDevID)) continue;
        StopRecordByWndIndex(wnd);
        m_pPlayCtrl->CloseVideoByWnd(wnd, true);
        // info was filled before the window was closed, so the id is still at hand. It is the id
        // the player was given, for a linked door that of its camera, and the overload by id is
        // the one that opens such doors again.
        DeleteDeviceInfo(QString::fromStdString(info.cameraId));
    }
}

void QRealPlayEventInfo::OnDeviceStatusChanged(int64_t iUniqueID, bool bOnline) {
    // A single change has no batch to share a reading with; this empty one is filled if the device
    // went offline.
    PlayingWindows playing;
    DeviceStatusChanged(iUniqueID, bOnline, playing);
}

// A camera belongs to the device its id names (QCommon::IsCameraIDBelongsDevice),
// which the reading of the windows worked out once. A device that goes
// offline while no window plays it has no video to close: neither the
// device manager nor the player is asked anything for it (an outage of a
// whole site reports thousands of them).
void QRealPlayEventInfo::DeviceStatusChanged(int64_t deviceId, bool online, PlayingWindows& playing) {
    if (!m_pPlayCtrl) return;
    const auto plays = [deviceId](const PlayingWindow& window) { return window.deviceId == deviceId; };
    if (!online) {
        if (!playing.read) ReadPlayingWindows(playing);
        if (std::none_of(playing.windows.begin(), playing.windows.end(), plays)) return;
    }
    KWDXLogic::IDeviceManager* devices = KWDXLogic::GetDeviceManager();
    if (!devices || devices->GetDeviceType(deviceId) == 0) return;
    const std::string id = std::to_string(deviceId);
    // Either way its windows change, unknown to the reading.
    playing.read = false;
    if (online) {
        // Which windows to reopen is left to the player, so an online event needs no reading of
        // them.
        m_pPlayCtrl->ReOpenByDevId(id);
        return;
    }
    // The list is still the one read above: clearing read marks it as outdated for the next event
    // but does not empty it. The recordings stop before the player closes the device's videos.
    for (const PlayingWindow& window : playing.windows)
        if (plays(window)) StopRecordByWndIndex(window.wndIndex);
    m_pPlayCtrl->CloseVideoByDevID(id, 2);
}

}  // namespace Alertdeck
