/*
 * Hosts a one-pane live player in a dialog and keeps it in step with device events. ResponseEvent
 * and NotifyEvent pick out the removal and status events and put them into m_deviceEvents, which
 * hands them back in batches to OnDeviceEvents; from there they close or reopen the video.
 * Observer registration brackets the player's life: it starts once the player is set up and ends
 * before the player is shut down.
 */
#include "QLogSearchCtrl/QMiniRealDlg.h"

#include <QMetaType>

#include "WDXMoudleManager.h"
#include "Groundwork/QCommon.h"
#include "Groundwork/QRealPlayCtrl.h"

QMiniRealDlg::QMiniRealDlg(QWidget* parent)
    : KBGUI::KBDialog(parent, Qt::WindowFlags(5)),
      m_deviceEvents([this](const KWDXModel::DeviceEvent* first, const KWDXModel::DeviceEvent* last) {
          OnDeviceEvents(first, last);
      }) {
    // Device ids cross threads under this name.
    qRegisterMetaType<int64_t>("int64_t");
    setWindowFlags(windowFlags() | Qt::WindowFlags(5));
    resize(480, 400);
    m_pRealPlayCtrl = new QRealPlayCtrl(this, false, false);
    m_pRealPlayCtrl->SplitVideoClient(1);
    m_pRealPlayCtrl->SetStreamModule(theApp.pRealStreamComponent);
    m_pRealPlayCtrl->SetRenderModule(theApp.pRenderComponent);
    const int options[QVideoPlayDlg::kOptionCount] = {};
    m_pRealPlayCtrl->GetVideoPlayDlg()->Init(options, 0);
    m_pRealPlayCtrl->m_bShowToolBar = false;
    m_pRealPlayCtrl->setGeometry(4, 32, 472, 362);
    // The player's key presses reach the dialog where its base offers a slot.
    if (metaObject()->indexOfSlot("OnKeyPressed(QKeyEvent*)") >= 0)
        connect(m_pRealPlayCtrl, SIGNAL(sgnKeyPressed(QKeyEvent*)), this, SLOT(OnKeyPressed(QKeyEvent*)));
    // Registered last, because the event handlers use m_pRealPlayCtrl without a null check.
    if (theApp.pDeviceManager) theApp.pDeviceManager->AddObserver(this);
}

QMiniRealDlg::~QMiniRealDlg() {
    // Stop observing first, so that no new device event is taken in while the player is being
    // closed.
    if (theApp.pDeviceManager) theApp.pDeviceManager->RemoveObserver(this);
    // The player is a child widget, deleted by the base destructor after this body, so it is still
    // alive for these two calls.
    m_pRealPlayCtrl->CloseVideoByWnd(0, false);
    m_pRealPlayCtrl->DetachComponent();
}

void QMiniRealDlg::OpenVideo(const char* channelId) {
    int64_t deviceId = 0;
    int channel = 0;
    // A null or unparsable id leaves the title and the current video as they are.
    if (!channelId || QCommon::GetDevIdAndChannelId(QString::fromLatin1(channelId), deviceId, channel) != 0)
        return;
    // The two-argument arg() fills both places in one pass, so a "%2" inside a device name is not
    // taken for a placeholder.
    SetTitle(QStringLiteral("%1-%2").arg(
        QString::fromStdString(QCommon::GetDeviceName(deviceId)),
        QString::fromStdString(QCommon::GetChannelName(deviceId, channel, 1, -1))));
    m_pRealPlayCtrl->OpenVideo(1, channelId, 1, -1, true, false, true, -1, -1, true);
}

void QMiniRealDlg::CloseVideo() { m_pRealPlayCtrl->CloseVideoByWnd(0, false); }

// Takes removals only; status changes come through NotifyEvent. The method is const, which is why
// m_deviceEvents is mutable.
int QMiniRealDlg::ResponseEvent(const KWDXLogic::KWDXLogicEvent* event) const {
    if (event && event->eventId == KWDXLogic::EVENT_DEVICE_REMOVED) m_deviceEvents.Add(*event);
    return 0;
}

int QMiniRealDlg::NotifyEvent(const KWDXLogic::KWDXLogicEvent* event) const {
    if (event && event->eventId == KWDXLogic::EVENT_DEVICE_STATUS) m_deviceEvents.Add(*event);
    return 0;
}

void QMiniRealDlg::OnDeviceEvents(const KWDXModel::DeviceEvent* first, const KWDXModel::DeviceEvent* last) {
    // The range is half-open: last is not read. The two observer methods add only status and
    // removal events, so the else branch means removal; a further event kind would need its own
    // branch here.
    for (const KWDXModel::DeviceEvent* event = first; event != last; ++event) {
        if (event->eventId == KWDXLogic::EVENT_DEVICE_STATUS)
            OnDeviceStatusChanged(event->deviceId, event->online);
        else
            OnDeviceRemove(event->deviceId);
    }
}

void QMiniRealDlg::OnCloseBtmClicked() {
    m_pRealPlayCtrl->CloseVideoByWnd(0, false);
    KBGUI::KBDialog::OnCloseBtmClicked();
}

// The player knows devices by decimal text, so id 1001 becomes "1001". Going offline closes with
// REOPEN_WHEN_BACK, the counterpart of the reopening above it, while a removal uses REOPEN_NONE.
void QMiniRealDlg::OnDeviceStatusChanged(int64_t iUniqueID, bool bOnline) {
    const std::string id = QString::number(iUniqueID).toUtf8().toStdString();
    if (bOnline)
        m_pRealPlayCtrl->ReOpenByDevId(id);
    else
        m_pRealPlayCtrl->CloseVideoByDevID(id, QRealPlayCtrl::REOPEN_WHEN_BACK);
}

void QMiniRealDlg::OnDeviceRemove(int64_t iUniqueID) {
    m_pRealPlayCtrl->CloseVideoByDevID(QString::number(iUniqueID).toUtf8().toStdString(),
                                       QRealPlayCtrl::REOPEN_NONE);
}

void QMiniRealDlg::resizeEvent(QResizeEvent* event) {
    KBGUI::KBDialog::resizeEvent(event);
    // Leaves 4 pixels at each side, 32 above and 6 below: 480 x 400 gives the 472 x 362 set in the
    // constructor. The check covers a resize before the player exists.
    if (m_pRealPlayCtrl) m_pRealPlayCtrl->setGeometry(4, 32, width() - 8, height() - 38);
}
