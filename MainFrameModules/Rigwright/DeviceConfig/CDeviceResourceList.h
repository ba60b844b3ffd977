// The device header of the device-configuration page: the shown device's
// name, address, serial number, version and generation, and the operation
// buttons its type, model, class, login and the client's modules allow.
//
// The header carries out reboot, soft and hard reset, firmware upgrade and
// the configuration file's import and export itself, and hosts the six
// operation pages of the shown device (time, attendance extraction, local
// alarm, password, IP/DNS, firewall), which it rebuilds for every device.
//
// Every operation runs on the GUI thread, the replies of the platform SDK
// included: the module page moves each reply here before routing it, so a
// reply can reach neither a page nor an upgrade dialog that is gone, nor come
// before its request id is stored.
#pragma once

#include <QPointer>
#include <QString>
#include <QVector>
#include <QWidget>

#include <cstdint>

#include "kbl/DMutex.h"

class WaitingWidget_DevCfgCtrl;

namespace DCM {
class QLocalAlarm;
}
namespace KBGUI {
class KBRegionKeys;
}
namespace KWDXLogic {
class IDevice;
}
namespace Quelt {
struct DevControlHardResetOperateMsg;
struct DevControlNotifyUpgradeMsg;
struct DevControlSoftResetOperateMsg;
struct DevGetConfigExMsg;
struct DevOperatorExMsg;
struct DevSetConfigExMsg;
}  // namespace Quelt

namespace Rigwright {

class CDevCfgDNSConfig;
class CDevCfgExtractAttendceEx;
class CDevCfgFireWall;
class CDevCfgModifyPwd;
class CDeviceTimeSetup;
class CDeviceUpgradeDlg;
class CInterfaceSetManager;

namespace Ui {
class CDeviceResourceList;
}

class CDeviceResourceList : public QWidget {
    Q_OBJECT

public:
    explicit CDeviceResourceList(QWidget* parent = nullptr);
    ~CDeviceResourceList() override;

    void Init();
    // Shows the data-group buttons that the client's enabled modules allow.
    void InitCapacity();
    void InitPtrInterfaceManager(CInterfaceSetManager* pInterfaceSetManager);

    // The header texts and the buttons the device allows.
    void SetTitleInfo(int64_t iDevID, KWDXLogic::IDevice* pDevice);
    // Makes the device the shown one, rebuilds the operation pages for it and
    // shows (enabled) or hides the operations. A null device changes nothing.
    void SetDisplayInfo(int64_t iDevID, KWDXLogic::IDevice* pDevice, bool bEnable);
    // Shows or hides the three button groups; hiding closes every open page.
    void SetDeviceVisible(bool bVisible);
    // A group is selected: the pages go and the groups hide.
    void ChangeSeletedToGroup();
    // Whether the model is one of the access controllers whose password the
    // password page changes (exact, case-sensitive).
    bool IsSupportModifyPwd(const char* szModel) const;

    // Replies of the platform SDK, routed by the module page (GUI thread).
    void DealCBMessage(Quelt::DevGetConfigExMsg* msg);
    void DealCBMessage(Quelt::DevSetConfigExMsg* msg);
    void DealCBMessage(Quelt::DevOperatorExMsg* msg);
    void DealCBMessage(Quelt::DevControlNotifyUpgradeMsg* msg);
    void DealCBMessage(Quelt::DevControlSoftResetOperateMsg* msg);
    void DealCBMessage(Quelt::DevControlHardResetOperateMsg* msg);

    void RestartDevice();
    void SoftReset();
    void HardReset();
    void UpgradeDevice();
    void ConfigFileOperate();
    void ImportDevCfgFile();
    void ExportDevCfgFile();
    void LinkToExtractPersonnel();
    void LinkToExtractAttendance();

signals:
    void sgnStopWaitingWgt();

protected:
    void showEvent(QShowEvent* event) override;

protected slots:
    void onBtnClicked();
    void onEnableWgt(bool bEnable);
    void onDevUpgrade(int64_t iDevID);
    void onRebootTimeOut();
    void onStopWaitingWgt();

private:
    template <class Page>
    void ReplacePage(Page*& page);
    // bNow: the header goes, nothing runs modally any more.
    template <class Page>
    void DropPage(Page*& page, bool bNow);
    void RecreatePages(int64_t iDevID, KWDXLogic::IDevice* pDevice);
    void DeletePages(bool bNow);
    bool OpenPage(QObject* button, int64_t iDevID);
    // A question whose Yes acts on the device: Enter, as Escape, answers No.
    bool Confirm(const QString& text);
    // Stores a request id under the lock and starts the overlay; a negative
    // id is the failure at once.
    void StartPending(int nRequestId, int& nPending, const QString& failure);
    // Ends the pending operation that the reply answers.
    void FinishPending(int nRequestId, int nResult, int& nPending, const QString& success,
                       const QString& failure);
    void SendReboot();
    // The header's F6 ring, with the window's Device List where it has one.
    void MakeRegionKeys();
    void LinkToModule(int module, uint64_t right, int64_t code, int64_t arg1);

    Ui::CDeviceResourceList* ui;
    CDeviceTimeSetup* m_pTimeSetup;
    int64_t m_nCurrentDevId;
    CDevCfgExtractAttendceEx* m_pExtractAttendance;
    CInterfaceSetManager* m_pInterfaceSetManager;
    CDeviceUpgradeDlg* m_pUpgradeDlg;
    DCM::QLocalAlarm* m_pLocalAlarm;
    WaitingWidget_DevCfgCtrl* m_pWaitingWgt;
    // The control that had the keyboard when a panel opened; it has it
    // again when the panel closes, as after a plain dialog.
    QPointer<QWidget> m_pPanelOpener;
    int m_nRebootReqId;
    int m_nSoftResetReqId;
    int m_nHardResetReqId;
    CDevCfgModifyPwd* m_pModifyPwd;
    CDevCfgDNSConfig* m_pDNSConfig;
    CDevCfgFireWall* m_pFireWall;
    kbl::DMutex m_mutex;
    QVector<QString> m_vecPwdModels;
    // F6 round the header's groups and the window's Device List: made at
    // the first show, once the window holds the list.
    KBGUI::KBRegionKeys* m_pRegionKeys = nullptr;
};

}  // namespace Rigwright
