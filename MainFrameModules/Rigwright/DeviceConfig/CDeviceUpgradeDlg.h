// The modal dialog in which the user picks a firmware file for the device of
// the header and follows the device downloading and applying it. The header
// makes one per Upgrade click, runs it and deletes it, and hands it the
// device's upgrade progress messages (on the GUI thread).
//
// A watchdog waits 5 s for the first message after the start and 60 s after
// every further message of the device, so that a device that stalls in
// either phase ends the upgrade with a time-out instead of leaving a dialog
// that cannot be closed.
#pragma once

#include <cstdint>

#include "KBGui/KBCustomDialog.h"

class QTimer;

namespace Quelt {
struct DevControlNotifyUpgradeMsg;
}

namespace Rigwright {

namespace Ui {
class CDeviceUpgradeDlg;
}

class CDeviceUpgradeDlg : public KBGUI::KBCustomDialog {
    Q_OBJECT

public:
    explicit CDeviceUpgradeDlg(QWidget* parent = nullptr);
    ~CDeviceUpgradeDlg() override;

    void InitDialog();
    // Ready for an attempt on the device: path cleared, bars hidden, buttons enabled.
    void RefreshWindows(int64_t nDeviceId);
    // A progress message of the SDK.
    void DealCBMessage(Quelt::DevControlNotifyUpgradeMsg* msg);
    // The header hides its operations: a running upgrade is stopped and fails.
    void CloseUpgradeDlg();

signals:
    void SignalStartUpgrade();
    void SignalUpgradeResult(int64_t nDeviceId, int nProgress);
    void SignalUpgradeSuccess(int64_t iDeviceID);
    void SignalDownLoadProgress(int64_t nReceived, int64_t nTotal);

public slots:
    // Cancel, or the title bar's close button: refused while upgrading.
    void OnCloseBtmClicked() override;

private slots:
    void OnUpgradeClick();
    void OnUpgradeResult(int64_t nDeviceId, int nProgress);
    void OnDownLoadProgress(int64_t nReceived, int64_t nTotal);
    void OnTimerOut();
    void OnRetartTimer();

private:
    void StopUpgradeOnDevice();
    void ArmWatchdog(int statedMs);

    Ui::CDeviceUpgradeDlg* ui;
    int64_t m_nDeviceId;
    bool m_bUpgrading;
    int m_nDownloadTotal;
    int m_nUpgradeMax;
    QTimer* m_pWaitTimer;
};

}  // namespace Rigwright
