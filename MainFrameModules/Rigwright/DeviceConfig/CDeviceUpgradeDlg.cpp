/*
 * Starts a device upgrade from a chosen .bin file and shows it as two bars in turn, download and
 * then upgrade. RefreshWindows has to set the device id first, because the start and stop calls
 * use it and messages of other devices are dropped. DealCBMessage turns the device's messages into
 * signals, whose slots move the bars and end the attempt at 100 or -1. One watchdog timer covers
 * the attempt: accepted messages rearm it, and its expiry stops the upgrade and resets the page
 * for another try.
 */
#include "DeviceConfig/CDeviceUpgradeDlg.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>

#include "Bellwork/CommonFun.h"
#include "DeviceConfig/CDeviceConfigManager.h"
#include "DeviceConfig/DevCfgWaits.h"
#include "KBGui/KBMessageNotify.h"
#include "Keystone/QueltSdk.h"
#include "ui_CDeviceUpgradeDlg.h"

namespace Rigwright {

namespace {

constexpr int kOk = QDialogButtonBox::Ok;
constexpr int kCancel = QDialogButtonBox::Cancel;
// From the start request to the first message.
constexpr int kFirstMessageMs = 5000;
// From any message of the device to the next.
constexpr int kNextMessageMs = 60000;
// Both the upper end of the upgrade bar and the progress value that means success.
constexpr int kDone = 100;
// Lies outside 0 to 100, so it cannot be mistaken for a percentage.
constexpr int kFailed = -1;

void Notify(const QString& text) {
    KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance()->AddTextNotification(text);
}

}  // namespace

CDeviceUpgradeDlg::CDeviceUpgradeDlg(QWidget* parent)
    : KBGUI::KBCustomDialog(parent, kOk | kCancel, 1),
      ui(new Ui::CDeviceUpgradeDlg),
      m_nDeviceId(0),
      m_bUpgrading(false),
      m_nDownloadTotal(0),
      m_nUpgradeMax(0),
      m_pWaitTimer(nullptr) {
    ui->setupUi(GetCentralWidget());
    setFixedSize(410, 200);
    InitDialog();
    // The name has to be set before the next line, which builds the style sheet's file name from
    // it: CDeviceUpgradeDlg.qss.
    setObjectName(QStringLiteral("CDeviceUpgradeDlg"));
    Bellkit::CommonFun::SetStyleSheet(this, objectName() + ".qss", QStringLiteral("Rigwright"));
}

CDeviceUpgradeDlg::~CDeviceUpgradeDlg() {
    // A dialog destroyed in the middle of an upgrade still tells the device to stop.
    if (m_bUpgrading) {
        StopUpgradeOnDevice();
    }
    if (m_pWaitTimer->isActive()) {
        m_pWaitTimer->stop();
    }
    // The timer is also a child of the dialog; deleting it here takes it off the parent's list, so
    // Qt does not delete it again.
    delete m_pWaitTimer;
    delete ui;
}

void CDeviceUpgradeDlg::InitDialog() {
    SetTitle(tr("Device Update"));
    SetButtonText(kOk, tr("Upgrade"));
    // Enter from the path field must not start an upgrade that reboots the
    // device: it goes to Cancel. The focused Upgrade button still takes it.
    if (QPushButton* cancel = GetButton(kCancel)) cancel->setDefault(true);
    ui->labTip->hide();
    ui->barUpgrade->hide();
    ui->barDownload->hide();
    // Busy indicators until the first message of each phase gives a range.
    ui->barUpgrade->setRange(0, 0);
    // The total is still 0 here, which gives the 0 to 0 range that Qt draws as busy.
    ui->barDownload->setRange(0, m_nDownloadTotal);
    ui->lineUpgrade->clear();
    ui->lineUpgrade->SetDialogType(Bellkit::KBLineEditWithDirButton::OpenFile);
    ui->lineUpgrade->SetOpenFile(tr("Select Upgrade File"), QString(), tr("Upgrade Files (*.bin)."));

    m_pWaitTimer = new QTimer(this);
    // The progress signals carry device ids in queued connections too.
    qRegisterMetaType<int64_t>("int64_t");
    connect(this, &KBCustomDialog::SignalOkButtonClicked, this, &CDeviceUpgradeDlg::OnUpgradeClick);
    connect(this, &CDeviceUpgradeDlg::SignalUpgradeResult, this, &CDeviceUpgradeDlg::OnUpgradeResult);
    connect(this, &CDeviceUpgradeDlg::SignalDownLoadProgress, this, &CDeviceUpgradeDlg::OnDownLoadProgress);
    connect(m_pWaitTimer, &QTimer::timeout, this, &CDeviceUpgradeDlg::OnTimerOut);
    connect(this, &CDeviceUpgradeDlg::SignalStartUpgrade, this, &CDeviceUpgradeDlg::OnRetartTimer);
    connect(this, &KBCustomDialog::SignalCancelButtonClicked, this, &CDeviceUpgradeDlg::OnCloseBtmClicked);
}

// Neither stops a running upgrade nor touches m_bUpgrading or the timer; OnTimerOut does that
// around its call.
void CDeviceUpgradeDlg::RefreshWindows(int64_t nDeviceId) {
    m_nDeviceId = nDeviceId;
    ui->lineUpgrade->setEnabled(true);
    ui->lineUpgrade->clear();
    ui->labTip->hide();
    ui->barUpgrade->hide();
    // reset() rewinds the bar but keeps its range, so the ranges remembered in m_nUpgradeMax and
    // m_nDownloadTotal still hold on the next attempt.
    ui->barUpgrade->reset();
    ui->barDownload->hide();
    ui->barDownload->reset();
    SetButtonEnabled(kOk, true);
    SetButtonEnabled(kCancel, true);
}

void CDeviceUpgradeDlg::DealCBMessage(Quelt::DevControlNotifyUpgradeMsg* msg) {
    if (msg == nullptr || msg->deviceId != m_nDeviceId) {
        return;
    }
    // The device is alive: give it the next wait.
    ArmWatchdog(kNextMessageMs);
    // A nonzero total marks the download phase: 512 of 2048 sets the range to 0 to 2048 and the
    // value to 512. With a total of 0 the message belongs to the upgrade phase and its progress
    // field counts.
    if (msg->totalSize != 0) {
        if (msg->totalSize != m_nDownloadTotal) {
            m_nDownloadTotal = static_cast<int>(msg->totalSize);
            ui->barDownload->setRange(0, m_nDownloadTotal);
        }
        if (msg->receivedSize == msg->totalSize) {
            emit SignalStartUpgrade();
        }
        emit SignalDownLoadProgress(msg->receivedSize, msg->totalSize);
        return;
    }
    if (m_nUpgradeMax != kDone) {
        m_nUpgradeMax = kDone;
        ui->barUpgrade->setRange(0, kDone);
    }
    emit SignalUpgradeResult(msg->deviceId, msg->progress);
}

void CDeviceUpgradeDlg::CloseUpgradeDlg() {
    if (m_bUpgrading) {
        StopUpgradeOnDevice();
        Notify(tr("Failed to upgrade!"));
    }
    close();
}

void CDeviceUpgradeDlg::OnCloseBtmClicked() {
    if (m_bUpgrading) {
        Notify(tr("Device upgrading now,please wait!"));
        return;
    }
    close();
}

void CDeviceUpgradeDlg::OnUpgradeClick() {
    const QString path = ui->lineUpgrade->text().trimmed();
    if (path.isEmpty()) {
        ui->labTip->show();
        return;
    }
    ui->labTip->hide();
    ui->barDownload->show();
    ui->lineUpgrade->setEnabled(false);
    if (Quelt::IQUELTDevControl* control = CDeviceConfigManager::GetQueltDevControl()) {
        // The UTF-8 bytes are a temporary that lives only until this call returns.
        control->StartDeviceUpgrade(m_nDeviceId, path.toUtf8().constData());
    }
    // Set even when there was no control object to start with; the watchdog then ends the attempt
    // and enables the buttons again.
    m_bUpgrading = true;
    SetButtonEnabled(kCancel, false);
    SetButtonEnabled(kOk, false);
    ArmWatchdog(kFirstMessageMs);
}

void CDeviceUpgradeDlg::OnUpgradeResult(int64_t /*nDeviceId*/, int nProgress) {
    ui->barUpgrade->setValue(nProgress);
    ui->barUpgrade->setFormat(QStringLiteral("%1 %2%").arg(tr("Upgrading")).arg(nProgress));
    // Any other value is an intermediate step and leaves the attempt running.
    if (nProgress != kDone && nProgress != kFailed) {
        return;
    }
    m_bUpgrading = false;
    // DealCBMessage arms the timer before it emits the result, so this stop comes after that and
    // no timeout follows a finished upgrade.
    m_pWaitTimer->stop();
    // Sent after success as well as after failure.
    StopUpgradeOnDevice();
    if (nProgress == kFailed) {
        Notify(tr("Failed to upgrade!"));
    } else {
        Notify(tr("Successfully upgrade!"));
        emit SignalUpgradeSuccess(m_nDeviceId);
    }
    close();
}

void CDeviceUpgradeDlg::OnDownLoadProgress(int64_t nReceived, int64_t nTotal) {
    ui->barDownload->setValue(static_cast<int>(nReceived));
    // The division is by a total that DealCBMessage has checked to be nonzero. It rounds down:
    // 1000 of 3000 shows 33%.
    ui->barDownload->setFormat(QStringLiteral("%1 %2%").arg(tr("Down Load")).arg(nReceived * 100 / nTotal));
    if (nReceived == nTotal) {
        ui->barDownload->hide();
        ui->barUpgrade->show();
    }
}

void CDeviceUpgradeDlg::OnTimerOut() {
    StopUpgradeOnDevice();
    m_bUpgrading = false;
    Notify(tr("Waiting for the device time out, please try again!"));
    RefreshWindows(m_nDeviceId);
    // A QTimer repeats by default, so without this stop the timeout notice would come again.
    m_pWaitTimer->stop();
}

void CDeviceUpgradeDlg::OnRetartTimer() { ArmWatchdog(kNextMessageMs); }

void CDeviceUpgradeDlg::StopUpgradeOnDevice() {
    if (Quelt::IQUELTDevControl* control = CDeviceConfigManager::GetQueltDevControl()) {
        control->StopDeviceUpgrade(m_nDeviceId);
    }
}

void CDeviceUpgradeDlg::ArmWatchdog(int statedMs) {
    m_pWaitTimer->stop();
    m_pWaitTimer->start(DevCfgWaitMs(statedMs));
}

}  // namespace Rigwright
