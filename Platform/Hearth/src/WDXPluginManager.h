#pragma once
// The two resource managers the main window lends to every UI plug-in.

#include <QPointer>

#include "Groundwork/QPicAccessCtrl.h"
#include "KBPluginAPI/KBPluginAPI.h"

class AlarmEventManager;
namespace Kickoff {
class IKickoffComponent;
}
namespace KWDXLogic {
class IAccessControl;
}
namespace KWDXModel {
class ACSUserDataManager;
}

namespace Hearth {

// The platform services the host lends; null where it has none.
struct HostServices {
    Quelt::IQUELTEntity* entity = nullptr;
    KWDXLogic::IDeviceManager* deviceManager = nullptr;
    KWDXModel::GroupTreeModel* groupTreeModel = nullptr;
    KWDXModel::ACSTreeModelExpand* acsTreeModelExpand = nullptr;
    AlarmEventManager* alarmManager = nullptr;
    Kickoff::IKickoffComponent* kickoff = nullptr;
    DCM::IRenderComponent* renderComponent = nullptr;
    KWDXLogic::IAccessControl* accessControl = nullptr;
    KWDXModel::ACSUserDataManager* userDataManager = nullptr;
};

// "WDXPluginManager": the host's services: its main window and page
// container, the platform SDK's entity and modules, the device manager, the
// device-tree models, the alarm event manager, the login component, the
// render component, the client-log search, the record access, the live
// streams, the access-control service and the person data. Every other
// service is answered with null, which the pages treat as "not offered".
class WDXPluginManager final : public KBPluginAPI::IWDXManager {
public:
    static constexpr const char* Name = "WDXPluginManager";

    WDXPluginManager(QSingleMainDlg* mainDlg, QContainManager* contain, const HostServices& services = {});
    ~WDXPluginManager();

    std::string GetName() const override;
    int GetVersion() const override;

    Quelt::IQUELTEntity* GetQUELT() override;
    void* GetXSDKGeneral() override;
    void* GetQUELTUser() override;
    void* GetQUELTAlarm() override;
    void* GetQUELTDevConfig() override;
    void* GetXSDKDevConfigEx() override;
    void* GetQUELTPOS() override;
    void* GetQUELTDeviceManager() override;
    KWDXLogic::IDeviceManager* GetDeviceManager() override;
    KWDXModel::GroupTreeModel* GetGroupTreeModel() override;
    void* GetRegionTreeModel() override;
    void* GetAccessControl() override;
    void* GetMonitor() override;
    void* GetAlarmManager() override;
    KWDXModel::ACSTreeModelExpand* GetACSTreeModelExpand() override;
    void* GetUserDataManager() override;
    void* GetVideoWall() override;
    void* GetVideoTalk() override;
    void* Reserved20() override;
    void* Reserved21() override;
    DCM::IRenderComponent* GetRenderComponent() override;
    void* GetRenderInstance() override;
    DCM::IRealStreamComponent* GetRealStreamComponent() override;
    void* GetRealStreamInstance() override;
    DCM::ITalkStreamComponent* GetTalkStreamComponent() override;
    void* GetTalkStreamInstance() override;
    void* GetKickoffComponent() override;
    void* GetKickoffInstance() override;
    void* GetPicAccessComponent() override;
    void* GetRecordAccessComponent() override;
    void* GetRecordAccessInstance() override;
    DCM::IIvsDrawComponent* GetIvsDrawComponent() override;
    void* GetIvsDrawInstance() override;
    DCM::IPlaybackComponent* GetPlaybackComponent() override;
    void* GetPlaybackInstance() override;
    DCM::CQueryComponent* GetQueryComponent() override;
    void* GetDownloadComponent() override;
    void* GetDownloadInstance() override;
    void* GetPtzComponent() override;
    void* GetPtzInstance() override;
    void* GetClientLogSearchComponent() override;
    void* GetDevLogSearchComponent() override;
    void* GetDevLogSearchInstance() override;
    void* GetSystemFileDeleter() override;
    void* GetWndSplitInfo() override;
    void* GetCKickoffCtrlImp() override;
    void* GetIKickoffCtrlComponent() override;
    void* GetDevChlNumDefinedManager() override;
    void* GetPicAccessCtrl() override;
    void* GetTaskPlanSchemeManager() override;
    void* GetDeviceToEmapInfoManager() override;
    void* GetFishLinkCFGManage() override;
    void* GetMasterSlaveConfigManager() override;
    void* GetACSCardIssuer() override;
    void* GetRightManagerAnalyse() override;
    void* GetVideoTalkCommunicateDlg() override;
    void* GetVideoTalkAlarmDlg() override;
    void* GetVideoTalkPersonDataManage() override;
    QSingleMainDlg* GetSingleMainDlg() override;
    QContainManager* GetContainManager() override;
    void* GetWDXHomePage() override;

private:
    QSingleMainDlg* m_pMainDlg;
    QContainManager* m_pContain;
    HostServices m_services;
    // The capture service, made on first request (GUI thread).
    QPointer<QPicAccessCtrl> m_pPicAccessCtrl;
};

// "DeviceFunction": found by name; it offers nothing beyond its name.
class DeviceFunctionManager final : public DeviceFuncLogical::IDeviceFunctionManager {
public:
    static constexpr const char* Name = "DeviceFunction";
    ~DeviceFunctionManager() = default;
    std::string GetName() const override { return Name; }
    int GetVersion() const override { return 1; }
};

}  // namespace Hearth
