#include "AlarmCenter/QRealPaly/QRealPlayEventInfo.h"

#include <QDateTime>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include <ctime>

#include "AlarmCenter/AlarmSkin.h"
#include "AlarmCenter/QRealPaly/AlarmCenterConfig.h"
#include "Controller/WDXMoudleManager.h"
#include "Groundwork/AlarmSchemeCommon.h"
#include "Groundwork/ClientLogCtrl.h"
#include "Groundwork/QCommon.h"
#include "Groundwork/QSystem.h"
#include "KWDXComponent/SplitToolBar.h"
#include "KWDXModel/ACSUserDataManager.h"
#include "ui_QRealPlayEventInfo.h"

namespace Alertdeck {

namespace {

constexpr int kWindows = 64;
constexpr int kLogRecordStart = 5;
constexpr int kLogRecordStop = 6;

KWDXModel::ACSUserDataManager* Bindings() { return KWDXModel::ACSUserDataManager::GetInstance(); }

// The window-split table entry of a split count.
int SplitEntry(int count) { return count == 9 ? 4 : count == 4 ? 1 : 0; }

void Notice(const QString& title, const QString& text, int kind) {
    theApp.AddNotification(title, text, kind);
}

bool SplitCamera(const std::string& cameraId, int64_t& device, int& channel) {
    device = -1;
    channel = -1;
    return QCommon::GetDevIdAndChannelId(QString::fromStdString(cameraId), device, channel) == 0 &&
           device >= 0 && channel >= 0;
}

void WriteLog(int code, int64_t device, int channel) {
    if (ClientLogCtrl* log = ClientLogCtrl::GetInstance())
        log->WriteClientOperateLog(static_cast<DCM::clientlog_decrinfo_e>(code), device, channel,
                                   std::string());
}

}  // namespace

LiveViewDelays& LiveViewTimes() {
    static LiveViewDelays delays;
    return delays;
}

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
    const QString inner = QDir::cleanPath(QDir(candidate).absolutePath());
    if (QFileInfo(inner).path() != base) return false;
    folder = candidate;
    return true;
}

QRealPlayEventInfo::QRealPlayEventInfo(QWidget* parent) : QWidget(parent), ui(new Ui::QRealPlayEventInfo) {
    ui->setupUi(this);
    m_nSplitEntry = 1;
    Init();
    if (m_pPlayCtrl) {
        connect(m_pPlayCtrl->VideoWindow(), &QVideoWindow::sgnClick, this, &QRealPlayEventInfo::OnSgnClick,
                Qt::QueuedConnection);
        connect(m_pPlayCtrl->VideoWindow(), &QVideoWindow::sgnCloseWndCtrl, this,
                &QRealPlayEventInfo::OnCloseWnd, Qt::QueuedConnection);
    }
    setObjectName(QStringLiteral("QRealPlayEventInfo"));
    ApplyAlarmStyleSheet(this);
}

QRealPlayEventInfo::~QRealPlayEventInfo() {
    DCM::GetRealStreamComponent()->RemoveListener(this);
    if (m_pEventManager) {
        m_pEventManager->RemoveAlarmEventListener(this);
        m_pEventManager->RemoveACSAlarmEventListener(this);
    }
    if (KWDXLogic::IDeviceManager* devices = KWDXLogic::GetDeviceManager()) devices->RemoveObserver(this);
    {
        std::lock_guard<std::mutex> lock(m_recordMutex);
        for (tagRecordInfo& entry : m_recordInfo) {
            if (entry.recordHandle != -1) DCM::GetRecordAccessComponent()->StopRecord(entry.recordHandle);
            ResetEntryLocked(entry);
        }
    }
    if (m_pPlayCtrl) {
        m_pPlayCtrl->CloseAllWnd();
        m_pPlayCtrl->RemoveListener(this);
    }
    m_pPlayCtrl = nullptr;
    delete ui;
}

void QRealPlayEventInfo::Init() {
    m_pPlayCtrl = ui->RealPlayWin;
    m_pPlayCtrl->SetWndSplitInfo(Groundwork::WndSplitInfo(m_nSplitEntry));
    m_pPlayCtrl->SetStreamModule(DCM::GetRealStreamComponent());
    m_pPlayCtrl->SetListener(this);
    m_pPlayCtrl->SplitVideoClient(4);
    m_pPlayCtrl->SetParentDlg(this);
    for (int i = 0; i < kWindows; ++i) CreatWndEventInfo(i);
    ui->wndSplitToolBar->ShowSplit({1, 4, 9});
    ui->wndSplitToolBar->HideCustom();
    connect(ui->wndSplitToolBar, &SplitToolBar::SignalSplit, this, &QRealPlayEventInfo::OnNormalSplit);
    connect(ui->btnSetting, &QPushButton::clicked, this, &QRealPlayEventInfo::OnBtnConfig);
    ui->btnSetting->setToolTip(QStringLiteral("Setting"));
    m_pVideoOpenManager = new VideoOpenManager(this);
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
    connect(this, &QRealPlayEventInfo::SignalEventOccur, this, &QRealPlayEventInfo::OnDealWithEventOccur,
            Qt::QueuedConnection);
    connect(this, &QRealPlayEventInfo::SignalDelDevResponse, this,
            &QRealPlayEventInfo::OnDealWithDelDevResponse);
    connect(this, &QRealPlayEventInfo::SignalDeviceStatusChanged, this,
            &QRealPlayEventInfo::OnDeviceStatusChanged);
    if (KWDXLogic::IDeviceManager* devices = KWDXLogic::GetDeviceManager()) devices->AddObserver(this);
    ApplySplit(QSystem::GetInstance()->m_nAlarmCenterSplit);
    QTimer::singleShot(LiveViewTimes().saveMs, this, &QRealPlayEventInfo::OnSaveParam);
    m_bFirstShow = true;
}

void QRealPlayEventInfo::ApplySplit(int count) {
    if (!m_pPlayCtrl) return;
    m_pPlayCtrl->SetWndSplitInfo(Groundwork::WndSplitInfo(SplitEntry(count)));
}

void QRealPlayEventInfo::showEvent(QShowEvent* event) {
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
    QTimer::singleShot(LiveViewTimes().saveMs, this, &QRealPlayEventInfo::OnSaveParam);
}

void QRealPlayEventInfo::OnSaveParam() { QSystem::GetInstance()->WriteAlarmCenterConfig(); }

void QRealPlayEventInfo::OnBtnConfig() {
    if (m_pConfig->isVisible()) {
        m_pConfig->hide();
        return;
    }
    m_pConfig->move(mapToGlobal(QPoint(width() - 146, 40)));
    m_pConfig->Refresh();
    m_pConfig->show();
}

void QRealPlayEventInfo::OnInitOpenDevice() {
    std::vector<KWDXModel::tagAlarmCenterWndInfo> bindings;
    Bindings()->GetAllAlarmCenterWndInfo(bindings);
    for (const KWDXModel::tagAlarmCenterWndInfo& b : bindings)
        OpenVideo(b.cameraId.toStdString(), b.wndIndex, b.streamType, false);
}

void QRealPlayEventInfo::OpenVideo(const std::string& cameraId, int wndIndex, int streamType, bool save) {
    if (!m_pPlayCtrl) return;
    const QString id = QString::fromStdString(cameraId);
    if (save) Bindings()->AddAlarmCenterWndInfo({id, wndIndex, streamType});
    std::string camera = cameraId;
    const QString linked = Bindings()->GetUidByDoorid(id);
    if (!linked.isEmpty()) {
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

void QRealPlayEventInfo::HandleCloseVideo(int wndIndex) {
    if (!m_pPlayCtrl) return;
    Play_Wnd_Info info;
    if (m_pPlayCtrl->GetWndInfoByIndex(wndIndex, info) == 0) StopRecordByWndIndex(wndIndex);
    m_pPlayCtrl->CloseVideoByWnd(wndIndex, true);
    m_pVideoOpenManager->RemoveOpenVideoInfo(wndIndex);
}

void QRealPlayEventInfo::DeleteDeviceInfo(int wndIndex) {
    KWDXModel::tagAlarmCenterWndInfo info;
    if (Bindings()->GetAlarmCenterWndInfoForWndIdx(wndIndex, info)) m_mapDoorToUid.remove(info.cameraId);
    Bindings()->DeleteAlarmCenterWndInfo(wndIndex);
    m_mapWndEvent.remove(wndIndex);
    if (m_pPlayCtrl)
        if (QWidget* area = m_pPlayCtrl->GetExtraMessageInfoWidget(wndIndex)) area->hide();
}

void QRealPlayEventInfo::DeleteDeviceInfo(const QString& cameraId) {
    KWDXModel::tagAlarmCenterWndInfo info;
    if (Bindings()->GetAlarmCenterWndInfoForCameraId(cameraId, info)) {
        m_mapWndEvent.remove(info.wndIndex);
        if (m_pPlayCtrl)
            if (QWidget* area = m_pPlayCtrl->GetExtraMessageInfoWidget(info.wndIndex)) area->hide();
    }
    Bindings()->DeleteAlarmCenterWndInfo(cameraId);
    m_mapDoorToUid.remove(cameraId);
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
    StopRecordByWndIndex(iIndex);
}

void QRealPlayEventInfo::OnSgnClick(int nWndNum, int /*x*/, int /*y*/) {
    // The channel tree popup is not built yet: a click only selects.
    Q_UNUSED(nWndNum)
}

// ---- event bars -----------------------------------------------------------------

void QRealPlayEventInfo::CreatWndEventInfo(int wndIndex) {
    if (!m_pPlayCtrl) return;
    QWidget* area = m_pPlayCtrl->GetExtraMessageInfoWidget(wndIndex);
    if (!area) return;
    area->hide();
    area->setStyleSheet(QStringLiteral("background-color: rgba(138,56,56,180); color:#FFFFFF"));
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

int QRealPlayEventInfo::GetUTCTime() {
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    return static_cast<int>(local.tm_gmtoff);
}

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
        if (type == 13 || type == 29 || type == 22) offset = GetUTCTime();
    }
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

void QRealPlayEventInfo::OnACSEventOccur(const AlarmEvent& event) {
    if (!event.suppressed && event.objectTextValid) emit SignalEventOccur(event);
}

void QRealPlayEventInfo::OnDealWithEventOccur(const AlarmEvent_t& event) {
    if (AlarmSchemeCommon::DeviceError().contains(event.typeInfo.alarmType)) return;
    KWDXModel::tagAlarmCenterWndInfo binding;
    if (Bindings()->GetAlarmCenterWndInfoForCameraId(event.cameraId, binding))
        ShowWndEventInfo(binding.wndIndex, event);
}

void QRealPlayEventInfo::OnEventInfoClick() {
    int wnd = -1;
    for (auto it = m_mapWndEventInfo.cbegin(); it != m_mapWndEventInfo.cend(); ++it) {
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

void QRealPlayEventInfo::OnConfirmAlarmEventMsg(const AlarmEventHandleInfo_t& tAlarmInfo) {
    if (tAlarmInfo.dealState == 16) return;
    KWDXModel::tagAlarmCenterWndInfo binding;
    if (!Bindings()->GetAlarmCenterWndInfoForCameraId(tAlarmInfo.event.cameraId, binding)) return;
    const auto it = m_mapWndEvent.constFind(binding.wndIndex);
    if (it == m_mapWndEvent.cend() || it->eventId != tAlarmInfo.event.eventId || !m_pPlayCtrl) return;
    if (QWidget* area = m_pPlayCtrl->GetExtraMessageInfoWidget(binding.wndIndex)) area->hide();
}

// ---- tools and recording -----------------------------------------------------------

int QRealPlayEventInfo::OnBtnClick(int wnd, int code, void* /*user*/) {
    switch (code) {
        case 0:
            HandleRecord(wnd);
            break;
        case 1:
            HandleCapture(wnd);
            break;
        case 6:
            if (!m_pPlayCtrl) break;
            StopRecordByWndIndex(wnd);
            m_pPlayCtrl->CloseVideoByWnd(wnd, true);
            DeleteDeviceInfo(wnd);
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

void QRealPlayEventInfo::ResetEntryLocked(tagRecordInfo& entry) {
    if (entry.streamHandle != -1) DCM::GetRealStreamComponent()->CloseStream(entry.streamHandle);
    entry.streamHandle = -1;
    entry.recordHandle = -1;
}

void QRealPlayEventInfo::HandleRecord(int wndIndex) {
    DCM::IRecordAccessComponent* records = DCM::GetRecordAccessComponent();
    Play_Wnd_Info info;
    if (!records || !m_pPlayCtrl || m_pPlayCtrl->GetWndInfo(wndIndex, info) != 0) return;
    if (wndIndex < 0 || wndIndex >= kWindows) return;
    const int64_t leading =
        QString::fromStdString(info.cameraId).section(QLatin1Char('$'), 0, 0).toLongLong();
    KWDXLogic::IDeviceManager* devices = KWDXLogic::GetDeviceManager();
    KWDXLogic::tagOrgDevice device;
    if (!devices || devices->GetOrgDevice(leading, device) != 0) return;
    if (info.localRecording != 0) {
        {
            std::lock_guard<std::mutex> lock(m_recordMutex);
            tagRecordInfo& entry = m_recordInfo[wndIndex];
            const std::string path = records->GetRecordFilePath(entry.recordHandle);
            if (!path.empty()) Notice(tr("Stop Record"), QString::fromStdString(path), 3);
            int64_t dev = -1;
            int channel = -1;
            if (SplitCamera(entry.cameraId, dev, channel)) WriteLog(kLogRecordStop, dev, channel);
            if (entry.recordHandle != -1) records->StopRecord(entry.recordHandle);
            ResetEntryLocked(entry);
        }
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
    m_recordInfo[wndIndex] = {stream, -1, folder.toStdString(), info.cameraId, info.streamType};
    WriteLog(kLogRecordStart, dev, channel);
    Notice(tr("Prompt"), tr("Window%1 local record start.").arg(wndIndex + 1), 1);
}

int QRealPlayEventInfo::OnFirstStreamOccur(int error, int handle, void* /*user*/) {
    QMetaObject::invokeMethod(this, "OnFirstStreamData", Qt::QueuedConnection, Q_ARG(int, error),
                              Q_ARG(int, handle));
    return 0;
}

void QRealPlayEventInfo::OnFirstStreamData(int error, int handle) {
    if (!m_pPlayCtrl) return;
    DCM::IRecordAccessComponent* records = DCM::GetRecordAccessComponent();
    std::vector<int> started;
    std::vector<int> failed;
    {
        std::lock_guard<std::mutex> lock(m_recordMutex);
        for (int wnd = 0; wnd < kWindows; ++wnd) {
            tagRecordInfo& entry = m_recordInfo[wnd];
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
    for (int wnd : started) emit SignalStartRecord(wnd);
}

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
    if (info.localRecording != 0) emit SignalStopRecord(info.wndIndex);
}

void QRealPlayEventInfo::HandleCapture(int /*wndIndex*/) {
    // The capture service is not part of this build.
}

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
    if (event && event->eventId == 1020) emit SignalDelDevResponse(event->result, event->deviceId);
    return 0;
}

int QRealPlayEventInfo::NotifyEvent(const KWDXLogic::KWDXLogicEvent* event) const {
    if (event && event->eventId == 1042) emit SignalDeviceStatusChanged(event->deviceId, event->online != 0);
    return 0;
}

void QRealPlayEventInfo::OnDealWithDelDevResponse(int iResult, int64_t iDevID) {
    if (iResult != 0 || !m_pPlayCtrl) return;
    for (int wnd = 0; wnd < kWindows; ++wnd) {
        Play_Wnd_Info info;
        if (m_pPlayCtrl->GetWndInfoByIndex(wnd, info) != 0 || info.cameraId.empty()) continue;
        if (!QCommon::IsCameraIDBelongsDevice(info.cameraId, iDevID)) continue;
        StopRecordByWndIndex(wnd);
        m_pPlayCtrl->CloseVideoByWnd(wnd, true);
        DeleteDeviceInfo(QString::fromStdString(info.cameraId));
    }
}

void QRealPlayEventInfo::OnDeviceStatusChanged(int64_t iUniqueID, bool bOnline) {
    KWDXLogic::IDeviceManager* devices = KWDXLogic::GetDeviceManager();
    if (!devices || devices->GetDeviceType(iUniqueID) == 0 || !m_pPlayCtrl) return;
    const std::string id = std::to_string(iUniqueID);
    if (bOnline) {
        m_pPlayCtrl->ReOpenByDevId(id);
        return;
    }
    for (int wnd = 0; wnd < kWindows; ++wnd) {
        Play_Wnd_Info info;
        if (m_pPlayCtrl->GetWndInfoByIndex(wnd, info) != 0 || info.cameraId.empty()) continue;
        if (QCommon::IsCameraIDBelongsDevice(info.cameraId, iUniqueID)) StopRecordByWndIndex(wnd);
    }
    m_pPlayCtrl->CloseVideoByDevID(id, 2);
}

}  // namespace Alertdeck
