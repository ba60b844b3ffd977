/*
 * Shows one alarm event with its live video, picture and details, and takes the user's handling of
 * it. InitUpdateRemarks loads an event into m_alarmInfo, which the video, replay, thumbnails and
 * result then read, so it has to run before the dialog is of use. Confirm and the remove button
 * write the form into m_alarmInfo and pass it to SendResult, which stops the video, emits the
 * event and hides the dialog. Cancel takes the same way out but leaves the form unread. A timer
 * waits for a picture that has not arrived yet.
 */
#include "AlarmCenter/QAlarmEventShowView/HandleAlarmEventDlg.h"

#include <QCursor>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <list>

#include "AlarmCenter/AlarmClock.h"
#include "AlarmCenter/AlarmSkin.h"
#include "AlarmCenter/QAlarmEventDateMange/QAlarmCommon.h"
#include "AlarmCenter/QAlarmEventShowView/HandleDialogCommon.h"
#include "WDXMoudleManager.h"
#include "DCM/RecordAccess.h"
#include "Groundwork/AlarmSchemeCommon.h"
#include "Groundwork/QAlarmEventPlayer.h"
#include "Groundwork/QCommon.h"
#include "Groundwork/QSystem.h"
#include "KBGui/KBMenu.h"
#include "KBGui/KBMessageBox.h"
#include "KBGui/KBWidgets.h"
#include "KWDXLogic/KWDXLogic.h"
#include "KWDXModel/ACSUserDataManager.h"

namespace Alertdeck {

namespace {

// Each value is a single bit: or-ed together they ask the base dialog for both buttons, and alone
// each names one button.
constexpr int kConfirm = 1024;
constexpr int kCancel = 4194304;
// The interval in milliseconds at which OnPicUpdate looks for a late picture: once a second.
constexpr int kPollMs = 1000;
const char kTimeFormat[] = "yyyy-MM-dd hh:mm:ss";

// Serves as the placeholder and as its mark: OnBtnPictureCilcked compares the shown path with this
// one to tell that there is no real picture.
QString DefaultPicture() { return AlarmSkinFile(QStringLiteral("default_ivsPic.png")); }

// The IVS side file of the event's picture: its own path, or the picture's
// with every "jpg" made "xml".
QString IvsSidePath(const AlarmEvent& event) {
    if (!event.ivsDataPath.isEmpty()) return event.ivsDataPath;
    // A copy, since replace changes the string it is called on. "/p/7.jpg" gives "/p/7.xml"; the
    // match covers the whole path and respects case.
    QString path = event.picturePath;
    return path.replace(QStringLiteral("jpg"), QStringLiteral("xml"), Qt::CaseSensitive);
}

// Only an existing regular file whose content is an image goes to the
// system's viewer: anything else (a script or a .desktop file named like a
// picture) could be run by it.
bool OpenImageFile(const QString& path) {
    const QFileInfo file(path);
    if (!file.isFile()) return false;
    // MatchContent judges by the bytes and ignores the suffix, so a shell script named 7.jpg does
    // not get an image type and is refused.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(file, QMimeDatabase::MatchContent);
    if (!type.name().startsWith(QLatin1String("image/"))) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath()));
}

// The camera id with its last part (the channel) made "0".
QString ChannelZero(const QString& cameraId) {
    // "5$1$0$3" keeps its first six characters, "5$1$0$", and becomes "5$1$0$0". An id without "$"
    // gives lastIndexOf -1, so nothing is kept and the result is "0".
    return cameraId.left(cameraId.lastIndexOf(QLatin1Char('$')) + 1) + QLatin1Char('0');
}

// A door station's own device type: its events keep their device time.
constexpr int kDoorStationDevice = 10;
// Door-station call, reported in device time like any other device's events.
constexpr int kDoorStationCall = 118;
// Access controllers: without video channels they have nothing to replay.
constexpr int kAccessController = 13;

}  // namespace

HandleAlarmEventDlg::HandleAlarmEventDlg(QWidget* parent)
    : KBGUI::KBCustomDialog(parent, kConfirm | kCancel, 1) {
    ui.setupUi(GetCentralWidget());
    SetTitle(tr("Handle"));
    SetButtonText(kConfirm, tr("Confirm"));
    SetButtonText(kCancel, tr("Cancel"));
    setObjectName(QStringLiteral("HandleAlarmEventDlg"));

    // The thumbnails are plain labels without a click signal, so eventFilter picks up their mouse
    // releases.
    ui.labRealPaly->installEventFilter(this);
    ui.labEventCapture->installEventFilter(this);
    // Only created here; InitUpdateRemarks starts it when an event names a picture that does not
    // exist yet.
    m_pPicTimer = new QTimer(this);
    connect(m_pPicTimer, &QTimer::timeout, this, &HandleAlarmEventDlg::OnPicUpdate);

    SetHandlerEditRules(ui.edtHandlePerson);
    SetRemarkEditRules(ui.edtRemark);
    // Slots run in the order they are connected: the name is cut first, then the error hint is
    // looked at. Both also run when the code sets the text.
    connect(ui.edtHandlePerson, &QLineEdit::textChanged, this, &HandleAlarmEventDlg::OnUserNameChanged);
    connect(ui.edtHandlePerson, &QLineEdit::textChanged, this, &HandleAlarmEventDlg::OnEditNameChanged);
    ui.wgtRadio->setEnabled(true);
    ui.edtHandlePerson->clear();
    ui.edtRemark->clear();
    SetLineEditFocus(ui.edtHandlePerson);

    m_pAlarmCommon = new QAlarmCommon(this);
    m_pRealPlayCtrl = new QRealPlayCtrl(nullptr, false, false);
    // The layout places the control under its own parent widget, which then owns it and deletes it
    // together with the dialog.
    ui.layoutRealPlay->addWidget(m_pRealPlayCtrl);
    m_pRealPlayCtrl->SplitVideoClient(1);
    m_pRealPlayCtrl->SetQuelt(theApp.pQUELT);
    m_pRealPlayCtrl->SetStreamModule(theApp.pRealStreamComponent);
    m_pRealPlayCtrl->SetRenderModule(theApp.pRenderComponent);
    m_pRealPlayCtrl->SetTalkStreamModule(theApp.pTalkStreamComponent);
    m_pRealPlayCtrl->SetPlaybackModule(theApp.pPlaybackComponent);
    m_pRealPlayCtrl->SetQueryModule(theApp.pQueryComponent);
    m_pRealPlayCtrl->SetIvsDrawModule(theApp.pIvsDrawComponent);
    // The two buttons that OnBtnClick answers: 29 switches talking on and off, 6 closes the live
    // video.
    m_pRealPlayCtrl->GetVideoPlayDlg()->SetBtnShow({29, 6}, 2);
    m_pRealPlayCtrl->SetListener(this);

    connect(this, &KBGUI::KBCustomDialog::SignalOkButtonClicked, this, &HandleAlarmEventDlg::OnBtnOkClicked);
    connect(this, &KBGUI::KBCustomDialog::SignalCancelButtonClicked, this,
            &HandleAlarmEventDlg::OnBtnCancelClicked);
    connect(ui.wgtPicInfo, &QAlarmPicture::SignalMouseDBClicked, this,
            &HandleAlarmEventDlg::OnBtnPictureCilcked);
    // Enter in either edit presses Confirm itself, so that a reader hears it pressed.
    for (QLineEdit* edit :
         {static_cast<QLineEdit*>(ui.edtHandlePerson), static_cast<QLineEdit*>(ui.edtRemark)})
        connect(edit, &QLineEdit::returnPressed, GetButton(kConfirm), &QAbstractButton::click);
    connect(ui.btnPlayBack, &QPushButton::clicked, this, &HandleAlarmEventDlg::OnRecoredBtnClicked);
    connect(ui.btnRemoveAlarm, &QPushButton::clicked, this, &HandleAlarmEventDlg::OnRemoveAlarm);
    ApplyAlarmStyleSheet(this);
}

// The video is closed and the control detached here, while the child widgets still exist; Qt
// deletes them only after this body, in the base class destructor.
HandleAlarmEventDlg::~HandleAlarmEventDlg() {
    UninitComponent();
    m_pPicTimer->stop();
    CloseRecordPlayer();
}

void HandleAlarmEventDlg::UninitComponent() {
    CloseRealVideo();
    m_pRealPlayCtrl->DetachComponent();
}

// Deletes the player at once and clears the pointer, so a further call finds nothing to do.
void HandleAlarmEventDlg::CloseRecordPlayer() {
    if (!m_pRecordPlayer) return;
    m_pRecordPlayer->close();
    delete m_pRecordPlayer;
    m_pRecordPlayer = nullptr;
}

// Plays the live video of the event's camera. The id has four parts joined by "$", the device
// first and the channel last: "5$1$0$3" is channel 3 of device 5. Nothing is opened when neither
// id of the event has these parts, or when the device manager or the user data is absent.
void HandleAlarmEventDlg::OpenRealVideo() {
    const AlarmEvent& event = m_alarmInfo.event;
    QString camera = event.cameraId;
    QStringList parts = camera.split(QLatin1Char('$'), Qt::KeepEmptyParts);
    // A cameraId that does not have exactly four parts is replaced by the event's source id, which
    // is split in the same way and checked below.
    if (parts.size() != 4) {
        camera = event.typeInfo.sourceId;
        parts = camera.split(QLatin1Char('$'), Qt::KeepEmptyParts);
    }
    KWDXLogic::IDeviceManager* devices = theApp.pDeviceManager;
    auto* userData = static_cast<KWDXModel::ACSUserDataManager*>(theApp.pUserDataManager);
    if (parts.size() < 4 || !devices || !userData) return;
    // An offline device gets a text in the video window instead of an attempt to open the stream.
    if (!devices->IsDeviceOnline(parts.at(0).toLongLong())) {
        m_pRealPlayCtrl->GetVideoPlayDlg()->OutPutWndText(0, tr("Device Offline"), true);
        return;
    }
    bool number = false;
    const qint64 channel = parts.at(3).toLongLong(&number);
    // A negative channel names no single channel, so channel 0 is played: "5$1$0$-1" becomes
    // "5$1$0$0". Gatepost alarms use channel 0 whatever their id says. A last part that is not a
    // number stays as it is.
    if ((number && channel < 0) || IsGatepostAlarmEvent(event.typeInfo.alarmType))
        camera = ChannelZero(camera);
    // Looked up after the channel was adjusted, so the key is the final id. A camera linked to the
    // door takes the place of the door's own id; without a link the id is played as it stands.
    const QString linked = userData->GetUidByDoorid(camera);
    if (!linked.isEmpty()) camera = linked;
    // The temporary from toUtf8 lives until this call ends, so its pointer must not be kept beyond
    // it.
    m_pRealPlayCtrl->OpenVideo(0, camera.toUtf8().constData(), m_streamType, 0, false, false, true, -1, -1,
                               true);
    m_pRealPlayCtrl->SwitchWndScale(0, 1, 0, 0);
    if (QSystem::GetInstance()->m_bShowIVSRule) m_pRealPlayCtrl->SetIVSShowEnable(0, 1);
}

// Also switches off the IVS drawing that OpenRealVideo may have switched on, so the next event
// starts without it unless the setting asks for it again.
void HandleAlarmEventDlg::CloseRealVideo() {
    m_pRealPlayCtrl->CloseAllWnd();
    m_pRealPlayCtrl->SetIVSShowEnable(0, 0);
}

void HandleAlarmEventDlg::OnClosePreview() { CloseRealVideo(); }

// Answers the buttons of the video window. Calls from another player and buttons other than 6 and
// 29 are ignored, and the result is 0 in every case.
int HandleAlarmEventDlg::OnBtnClick(int wnd, int button, void* player) {
    if (player != m_pRealPlayCtrl) return 0;
    if (button == 6) {
        CloseRealVideo();
        return 0;
    }
    if (button != 29) return 0;
    Play_Wnd_Info info;
    // A result other than 0 means there is no window information to act on.
    if (m_pRealPlayCtrl->GetWndInfoByIndex(wnd, info) != 0) return 0;
    const bool doorStation = info.playType == 3;
    // Play type 3 is treated as a door station, which keeps its talk state in a field of its own.
    // State 0 asks OpenSoundTalk to start, any other state to stop, so the button works as a
    // switch.
    const int talking = doorStation ? info.talkState2 : info.talkState;
    m_pRealPlayCtrl->OpenSoundTalk(info.wndIndex, talking == 0, true, doorStation, 0);
    return 0;
}

// Looks for recordings of the event. If there are some, a menu offers them and OnRecordMenuClicked
// plays the chosen one; if there are none, the player is opened with the camera and event time
// alone, provided the device exists and can have video.
void HandleAlarmEventDlg::OnRecoredBtnClicked() {
    const AlarmEvent& event = m_alarmInfo.event;
    const int type = event.typeInfo.alarmType;
    QString camera = event.cameraId;
    long long deviceId = 0;
    // Only the first number is stored; the starred parts are read and dropped and do not count in
    // the result. "5$1$0$3" gives 5 and a result of 1. An id that does not start with a number
    // gives device 0.
    if (std::sscanf(camera.toLatin1().constData(), "%lld$%*d$%*d$%*d", &deviceId) != 1) deviceId = 0;
    // Without a device manager there is neither a device type nor a device.
    KWDXLogic::IDeviceManager* devices = theApp.pDeviceManager;
    const int deviceType = devices ? devices->GetDeviceType(deviceId) : 0;
    if (IsGatepostAlarmEvent(type)) camera = ChannelZero(camera);
    // Recordings are indexed in UTC; the event time is the device's.
    qint64 time = event.eventTime;
    // With a device offset of 28800 seconds (UTC+8), an event time of 1700000000 is searched as
    // 1699971200. Only events of a door station other than its call keep their time unchanged.
    if (deviceType != kDoorStationDevice || type == kDoorStationCall)
        time -= QCommon::GetDeviceUTCTime(deviceId);
    // Stays empty when there is no record component or no device manager, which leads to the same
    // path as a search without a hit.
    std::list<DCM::RecordInfo> records;
    auto* access = static_cast<DCM::IRecordAccessComponent*>(theApp.pRecordAccessComponent);
    if (access && devices) access->QueryAlarmRecord(time, type, camera.toUtf8().constData(), &records);

    if (!records.empty()) {
        auto* menu = new KBGUI::KBMenu();
        // The menu has no parent, so it deletes itself once it is closed.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        const QFontMetrics metrics(menu->font());
        for (const DCM::RecordInfo& record : records) {
            const QString name = QString::fromUtf8(record.labelHead) + QStringLiteral(" / ") +
                                 QString::fromUtf8(record.labelTail);
            // A long name is shortened for display only; the tool tip and the property keep it
            // whole.
            const QString shown = metrics.horizontalAdvance(name) >= menu->width()
                                      ? metrics.elidedText(name, Qt::ElideRight, menu->width())
                                      : name;
            QAction* action = menu->addAction(shown);
            action->setToolTip(name);
            // The slot gets no arguments, so each action carries what the player needs as
            // properties. Their names must match those read in OnRecordMenuClicked.
            action->setProperty("strName", name);
            action->setProperty("strFilePath", QString::fromUtf8(record.filePathHead) +
                                                   QString::fromUtf8(record.filePathTail));
            // The event's own time, not the UTC value used for the search.
            action->setProperty("iTime", static_cast<qint64>(event.eventTime));
            action->setProperty("strCameraId", QString::fromUtf8(record.cameraId));
            connect(action, &QAction::triggered, this, &HandleAlarmEventDlg::OnRecordMenuClicked);
        }
        // The chosen entry's slot, and with it the whole replay, runs inside this call. The dialog
        // may be gone afterwards, so the method returns without touching a member.
        menu->exec(QCursor::pos());
        return;
    }

    // The device is held from here on, and each later way out has to call Release on it.
    KWDXLogic::IDevice* device = devices ? devices->GetDevice(deviceId) : nullptr;
    if (!device) {
        theApp.AddNotification(QString(), tr("No records were found."), 1);
        return;
    }
    if (device->GetType() == kAccessController &&
        device->GetChannelCount(2) + device->GetChannelCount(1) <= 0) {
        theApp.AddNotification(QString(), tr("No records were found."), 1);
        device->Release();
        return;
    }
    // Copied into a QString, with a null name becoming an empty one, so the text does not depend
    // on the device's own buffer.
    const QString name = device->GetName() ? QString::fromUtf8(device->GetName()) : QString();
    // The empty path tells that no particular recording was chosen. The call returns only when the
    // replay ends, and the device is a local pointer, so releasing it afterwards needs nothing of
    // this dialog.
    ShowRecordPlayer(camera, QString(), QDateTime::fromSecsSinceEpoch(event.eventTime), name);
    device->Release();
}

void HandleAlarmEventDlg::OnRecordMenuClicked() {
    // sender() is set only while a signal is being delivered; a direct call of this slot does
    // nothing.
    const QAction* action = qobject_cast<QAction*>(sender());
    if (!action) return;
    ShowRecordPlayer(action->property("strCameraId").toString(), action->property("strFilePath").toString(),
                     QDateTime::fromSecsSinceEpoch(action->property("iTime").toLongLong()),
                     action->property("strName").toString());
}

void HandleAlarmEventDlg::ShowRecordPlayer(const QString& cameraId, const QString& filePath,
                                           const QDateTime& time, const QString& name) {
    // One player at most exists: the former one goes before the next is made. A finished player
    // stays in m_pRecordPlayer until the next replay or the destructor.
    delete m_pRecordPlayer;
    m_pRecordPlayer = new QAlarmEventPlayer(this);
    m_pRecordPlayer->InitConfig(cameraId, filePath, time, name);
    // Nothing of this dialog is touched after the replay: a pop-up dialog
    // may be deleted by its opener while the replay runs.
    m_pRecordPlayer->exec();
}

bool HandleAlarmEventDlg::IsRemoveAlarmEvent(int alarmType) {
    return AlarmSchemeCommon::IsDeviceRemovableAlarm(alarmType);
}

// Both ends belong to the range, so 201 and 212 count and 213 does not. Live video and replay use
// channel 0 for these types.
bool HandleAlarmEventDlg::IsGatepostAlarmEvent(int alarmType) { return alarmType >= 201 && alarmType <= 212; }

void HandleAlarmEventDlg::InitDisplayPos() { CentreOnDesktop(this, 988, 517); }

void HandleAlarmEventDlg::ResetWinInputText() {
    ui.edtHandlePerson->clear();
    ui.edtRemark->clear();
    ui.edtHandlePerson->setFocus();
}

void HandleAlarmEventDlg::SetLineEditFocus(QLineEdit* edit) { SetEditFocus(edit); }

// Loads an event and resets the whole form to it. It can run again on an open dialog, as
// OnUpdateAlarmInfo does, so both branches below set each enabled state anew instead of relying on
// the former one.
void HandleAlarmEventDlg::InitUpdateRemarks(const AlarmEventHandleInfo& info, QString handler,
                                            int streamType) {
    m_alarmInfo = info;
    m_streamType = streamType;
    const AlarmEvent& event = m_alarmInfo.event;
    QString picture = event.picturePath;
    const QString sideFile = IvsSidePath(event);
    // The event names a picture that is not on disk yet. A timer still running from an earlier
    // event can go on, because OnPicUpdate reads the path from the current m_alarmInfo.
    if (!picture.isEmpty() && !QFileInfo::exists(picture) && !m_pPicTimer->isActive())
        m_pPicTimer->start(kPollMs);
    if (picture.isEmpty() || !QFileInfo::exists(picture)) picture = DefaultPicture();
    // The path a double click opens; it may be the placeholder's.
    m_strCurPicPath = picture;
    ui.wgtPicInfo->SetPicture(picture.toStdString(), sideFile.toStdString());

    const int type = event.typeInfo.alarmType;
    ui.lbAlarmName->setText(m_pAlarmCommon->GetAlarmType(m_alarmInfo));
    // For these three types the detail is made from the event's object text, for the others from
    // the whole record.
    const QString detail = (type == 183 || type == 562 || type == 579)
                               ? m_pAlarmCommon->GetRemarkInfo(type, AlarmObjectText(event))
                               : m_pAlarmCommon->GetAcessEventReamrk(m_alarmInfo);
    ui.lbDetail->setText(detail);
    ui.lbDetail->setToolTip(detail);
    ui.lbTime->setText(
        QDateTime::fromTime_t(static_cast<uint>(event.eventTime)).toString(QLatin1String(kTimeFormat)));
    // Hidden first for every event; only an unhandled one that meets the conditions below shows it
    // again.
    ui.btnRemoveAlarm->hide();

    // State 2 is an event already handled: the stored handler and remark are shown and locked.
    // m_bAlreadyHandled later goes out with the result, so the receiver can tell this case.
    if (m_alarmInfo.dealState == 2) {
        ui.edtHandlePerson->setText(m_alarmInfo.handler);
        ui.edtHandlePerson->setToolTip(m_alarmInfo.handler);
        ui.edtRemark->setText(m_alarmInfo.remark);
        ui.edtRemark->setToolTip(m_alarmInfo.remark);
        // setText leaves the cursor at the end, which would scroll a long remark to its tail;
        // position 0 shows its beginning.
        ui.edtRemark->setCursorPosition(0);
        ui.radioHandled->setChecked(true);
        ui.wgtRadio->setEnabled(false);
        ui.edtHandlePerson->setEnabled(false);
        ui.edtRemark->setEnabled(false);
        m_bAlreadyHandled = true;
    } else {
        ui.wgtRadio->setEnabled(true);
        ui.edtHandlePerson->setEnabled(true);
        ui.edtRemark->setEnabled(true);
        ui.radioUnhandled->setChecked(true);
        m_bAlreadyHandled = false;
        ui.edtHandlePerson->clear();
        ui.edtRemark->clear();
        SetLineEditFocus(ui.edtHandlePerson);
        ui.edtHandlePerson->setText(handler);
        // A dialog about to show opens with the name selected, which typing
        // replaces. Selected here, before the dialog's window is made (no
        // reader can be told of it), not by the dialog's show, which tells
        // a reader the selection ("admin", "selected") before the dialog.
        if (!isVisible()) ui.edtHandlePerson->selectAll();
        const QString objectText = AlarmObjectText(event);
        // Removal is offered for a removable type in event state 1 whose object text does not yet
        // record a removal. HandleAlarmEventFinish writes the same translated "Manual remove", so
        // the two texts have to stay alike.
        if (IsRemoveAlarmEvent(type) && event.eventState == 1 &&
            !objectText.contains(tr("Manual remove"), Qt::CaseInsensitive) &&
            !objectText.contains(tr("Auto remove"), Qt::CaseInsensitive))
            ui.btnRemoveAlarm->show();
    }

    // The former event's video is closed before SetSelectFrame(0) opens the new one; that call
    // reads m_alarmInfo, which is why it stands at the end.
    CloseRealVideo();
    ui.stackedWidget->setCurrentIndex(0);
    RefreshThumbnails();
    SetSelectFrame(0);
}

// Kind 1 is the captured picture, any other kind the live view, which is the same picture with a
// button drawn over it. A missing or unreadable file gives a null pixmap, and the skin's
// placeholder for that kind is used, at 210 x 175 instead of 100 x 75.
QPixmap HandleAlarmEventDlg::Thumbnail(int kind) const {
    const QString path = m_alarmInfo.event.picturePath;
    const QPixmap picture =
        path.isEmpty() ? QPixmap()
                       : QPixmap(path).scaled(100, 75, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (kind == 1) {
        if (!picture.isNull()) return picture;
        return QPixmap(DefaultPicture()).scaled(210, 175, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (!picture.isNull()) {
        QImage marked(picture.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it is cleared before anything is drawn on it.
        marked.fill(Qt::transparent);
        QPainter painter(&marked);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawPixmap(0, 0, picture);
        painter.setCompositionMode(QPainter::CompositionMode_Overlay);
        // Centres the 49 x 49 button on the 100 x 75 picture: (100 - 49) / 2 is 25 rounded down,
        // and (75 - 49) / 2 is 13.
        painter.drawPixmap(25, 13,
                           QPixmap(AlarmSkinFile(QStringLiteral("default_flow_btn.png")))
                               .scaled(49, 49, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        // The painter has to finish before the image it draws on is converted.
        painter.end();
        const QPixmap result = QPixmap::fromImage(marked);
        if (!result.isNull()) return result;
    }
    return QPixmap(AlarmSkinFile(QStringLiteral("default_flow.png")))
        .scaled(210, 175, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void HandleAlarmEventDlg::RefreshThumbnails() {
    ui.labRealPaly->setPixmap(Thumbnail(0));
    ui.labRealPaly->setAlignment(Qt::AlignCenter);
    ui.labEventCapture->setPixmap(Thumbnail(1));
    ui.labEventCapture->setAlignment(Qt::AlignCenter);
}

// Frames the chosen thumbnail. Kind 0 also opens the live video, while kind 1 leaves a running
// video as it is.
void HandleAlarmEventDlg::SetSelectFrame(int kind) {
    const QString chosen = QStringLiteral("border-width:1px;border-style:solid;border-color:rgb(64,196,255)");
    const QString other = QStringLiteral("border-width:1px;border-style:solid;border-color:rgb(0,0,0)");
    ui.labRealPaly->setStyleSheet(kind == 0 ? chosen : other);
    ui.labEventCapture->setStyleSheet(kind == 1 ? chosen : other);
    if (kind == 0) OpenRealVideo();
}

// The stacked page is changed here and the frame by SetSelectFrame, with the same index for both:
// 0 for live video, 1 for the picture. The release is not consumed and still reaches the base
// class.
bool HandleAlarmEventDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == ui.labRealPaly) {
            ui.stackedWidget->setCurrentIndex(0);
            SetSelectFrame(0);
        } else if (watched == ui.labEventCapture) {
            ui.stackedWidget->setCurrentIndex(1);
            SetSelectFrame(1);
        }
    }
    return KBGUI::KBCustomDialog::eventFilter(watched, event);
}

void HandleAlarmEventDlg::keyPressEvent(QKeyEvent* event) {
    // A key press claimed for one of the two edits ends here, so the base dialog does not act on
    // it a second time.
    if (ConfirmedByEdit(event, {ui.edtHandlePerson, ui.edtRemark})) {
        event->accept();
        return;
    }
    KBGUI::KBCustomDialog::keyPressEvent(event);
}

void HandleAlarmEventDlg::OnPicUpdate() {
    const AlarmEvent& event = m_alarmInfo.event;
    // Not there yet: the timer keeps running and the next tick looks again.
    if (event.picturePath.isEmpty() || !QFileInfo::exists(event.picturePath)) return;
    m_pPicTimer->stop();
    m_strCurPicPath = event.picturePath;
    // The side file as loading derives it, so a late picture keeps its boxes.
    ui.wgtPicInfo->SetPicture(event.picturePath.toStdString(), IvsSidePath(event).toStdString());
    // Replaces the placeholders made at loading. The selected frame is not set again, so the live
    // video is not reopened.
    RefreshThumbnails();
}

// Opens the shown picture in the system's viewer. The placeholder is passed over silently, while a
// file that has vanished or is refused as no image gives the same notification.
void HandleAlarmEventDlg::OnBtnPictureCilcked() {
    const QString notFound = tr("Alarm event captrue is not found.");
    if (!QFileInfo::exists(m_strCurPicPath)) {
        theApp.AddNotification(QStringLiteral("Tip"), notFound, 1);
        return;
    }
    if (m_strCurPicPath == DefaultPicture()) return;
    if (!OpenImageFile(m_strCurPicPath)) theApp.AddNotification(tr("Prompt"), notFound, 1);
}

void HandleAlarmEventDlg::OnEditChanged(const QString& /*strInput*/) { KeepEditCursor(sender()); }

// Takes the error mark off the handler as soon as there is text again; an edit without the mark,
// or of another class, is left alone.
void HandleAlarmEventDlg::OnEditNameChanged(const QString& text) {
    auto* edit = qobject_cast<KBGUI::KBLineEdit*>(static_cast<QLineEdit*>(ui.edtHandlePerson));
    if (text.isEmpty() || edit == nullptr || !edit->property("errorHint").toBool()) return;
    edit->showErrorHint(false, QString(), 2);
}

void HandleAlarmEventDlg::OnUserNameChanged(const QString& text) {
    CutHandlerToBytes(ui.edtHandlePerson, text);
}

// Writes the form into m_alarmInfo. Without a handler it returns false before changing anything,
// and the callers then keep the dialog open.
bool HandleAlarmEventDlg::HandleAlarmEventFinish(bool remove) {
    if (ui.edtHandlePerson->text().isEmpty()) {
        KBGUI::KBMessageBox::ShowInformation(parentWidget(), tr("Prompt"), tr("The handler cannot be empty."),
                                             0x4000);
        return false;
    }
    // State 2 stands for handled and 16 for left unhandled; OnBtnOkClicked tests for 2 to decide
    // on its notice.
    m_alarmInfo.dealState = ui.radioHandled->isChecked() ? 2 : 16;
    m_alarmInfo.handleTime = CurrentDateTime();
    m_alarmInfo.remark = HandlingRemark(ui.edtRemark->text(), tr("Handling Time"), m_alarmInfo.handleTime);
    m_alarmInfo.handler = ui.edtHandlePerson->text();
    if (remove) {
        // Removing an alarm counts as handling it, whatever the radio buttons say. The object text
        // becomes "Manual remove:" and the current time, which InitUpdateRemarks looks for when it
        // decides on the remove button.
        m_alarmInfo.dealState = 2;
        SetAlarmObjectText(m_alarmInfo.event, tr("Manual remove") + QLatin1Char(':') +
                                                  CurrentDateTime().toString(QLatin1String(kTimeFormat)));
    }
    return true;
}

// Ends the dialog for Confirm, remove and cancel alike. hide() still uses the dialog after the
// emit, so a directly connected receiver must not delete it in its slot.
void HandleAlarmEventDlg::SendResult(bool removeAlarm) {
    CloseRealVideo();
    emit SignalHandleFinish(m_alarmInfo, m_bAlreadyHandled, removeAlarm);
    hide();
}

void HandleAlarmEventDlg::OnBtnOkClicked() {
    if (!HandleAlarmEventFinish(false)) return;
    // "Unhandled" stores nothing: the user hears so, where the keyboard
    // goes back to.
    if (!m_bAlreadyHandled && m_alarmInfo.dealState != 2)
        NotifyOnceBack(parentWidget(), tr("Nothing was stored: the alarm stays unhandled."));
    SendResult(false);
}

void HandleAlarmEventDlg::OnRemoveAlarm() {
    if (HandleAlarmEventFinish(true)) SendResult(true);
}

// The receiver hears of a cancel too: it gets the event as m_alarmInfo holds it, with nothing
// taken from the edits.
void HandleAlarmEventDlg::OnBtnCancelClicked() { SendResult(false); }

void HandleAlarmEventDlg::OnCloseBtmClicked() { SendResult(false); }

// Updates of other events are ignored. One for the shown event loads the whole form again, which
// replaces text typed so far and reopens the video with stream type 2.
void HandleAlarmEventDlg::OnUpdateAlarmInfo(const AlarmEventHandleInfo_t& info, QString handler) {
    if (info.event.eventId != m_alarmInfo.event.eventId) return;
    InitUpdateRemarks(info, handler, 2);
}

}  // namespace Alertdeck
