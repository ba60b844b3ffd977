/*
 * Hands the host's services to callers that ask for them by getter. Most of what is offered is
 * borrowed: pointers from the services given at construction, the main dialog, the container and
 * process-wide components. The capture control is the exception, made here on first request and
 * deleted with this object. Getters for services that the host lacks return null, so a caller has
 * to test a result before using it. Many results are untyped, and the caller must cast them back
 * to the exact type that the getter converted from.
 */
#include "WDXPluginManager.h"

#include "DCM/RecordAccess.h"
#include "DCM/Stream.h"
#include "Groundwork/ClientLogSearchComponent.h"
#include "Groundwork/QVideoWindow.h"
#include "Keystone/QueltSdk.h"

namespace Hearth {

// Stores what it is given and creates nothing yet. The destructor deletes neither the dialog, the
// container nor the services, so their owner must keep them alive for as long as callers use
// pointers obtained here.
WDXPluginManager::WDXPluginManager(QSingleMainDlg* mainDlg, QContainManager* contain,
                                   const HostServices& services)
    : m_pMainDlg(mainDlg), m_pContain(contain), m_services(services) {}

// Pointers that GetPicAccessCtrl gave out end here. If nobody asked for the control the member is
// null, and deleting null does nothing.
WDXPluginManager::~WDXPluginManager() { delete m_pPicAccessCtrl; }

std::string WDXPluginManager::GetName() const { return Name; }

int WDXPluginManager::GetVersion() const { return 1; }

// The platform SDK: the entity and its modules, lent untyped as the
// interface types their getters name in the SDK's header.
Quelt::IQUELTEntity* WDXPluginManager::GetQUELT() { return m_services.entity; }
void* WDXPluginManager::GetXSDKGeneral() {
    // Without an entity the answer is null instead of a call through a null pointer; the four
    // module getters below do the same. The untyped pointer holds the address of the type that the
    // entity's getter returns, so casting it to another class, even a related one, may give a
    // wrong address.
    return m_services.entity ? static_cast<void*>(m_services.entity->GetXSDKGeneral()) : nullptr;
}
void* WDXPluginManager::GetQUELTAlarm() {
    return m_services.entity ? static_cast<void*>(m_services.entity->GetQUELTAlarm()) : nullptr;
}
void* WDXPluginManager::GetQUELTDevConfig() {
    return m_services.entity ? static_cast<void*>(m_services.entity->GetQUELTDevConfig()) : nullptr;
}
void* WDXPluginManager::GetXSDKDevConfigEx() {
    return m_services.entity ? static_cast<void*>(m_services.entity->GetXSDKDevConfigEx()) : nullptr;
}
void* WDXPluginManager::GetQUELTDeviceManager() {
    return m_services.entity ? static_cast<void*>(m_services.entity->GetQUELTDeviceManager()) : nullptr;
}
// Passed on as the host supplied it, with no test: a service left null there reaches the caller as
// null.
KWDXLogic::IDeviceManager* WDXPluginManager::GetDeviceManager() { return m_services.deviceManager; }
KWDXModel::GroupTreeModel* WDXPluginManager::GetGroupTreeModel() { return m_services.groupTreeModel; }
KWDXModel::ACSTreeModelExpand* WDXPluginManager::GetACSTreeModelExpand() {
    return m_services.acsTreeModelExpand;
}
// The render component is its own instance.
DCM::IRenderComponent* WDXPluginManager::GetRenderComponent() { return m_services.renderComponent; }
void* WDXPluginManager::GetRenderInstance() { return m_services.renderComponent; }

void* WDXPluginManager::GetAlarmManager() { return m_services.alarmManager; }
// The login component: component and instance are the same object.
void* WDXPluginManager::GetKickoffComponent() { return m_services.kickoff; }
void* WDXPluginManager::GetKickoffInstance() { return m_services.kickoff; }
// The client operation log's search (a DCM::IClientLogSearchComponent*) and
// the recordings' index (a DCM::IRecordAccessComponent*, component and
// instance alike).
void* WDXPluginManager::GetClientLogSearchComponent() {
    // The cast to the interface has to come before the conversion to void*. Where a class has
    // several bases, an interface's address can differ from the object's own, and the caller casts
    // back to the interface.
    return static_cast<DCM::IClientLogSearchComponent*>(Groundwork::CClientLogSearchComponent::GetInstance());
}
void* WDXPluginManager::GetRecordAccessComponent() { return DCM::GetRecordAccessComponent(); }
void* WDXPluginManager::GetRecordAccessInstance() { return DCM::GetRecordAccessComponent(); }
// The simulated cameras' live streams.
DCM::IRealStreamComponent* WDXPluginManager::GetRealStreamComponent() {
    return DCM::GetRealStreamComponent();
}
// The capture service of the video windows (a QPicAccessCtrl*).
void* WDXPluginManager::GetPicAccessCtrl() {
    // Made on the first call and kept, so later calls return the same control. It stays this
    // object's property: a caller must not delete it.
    if (!m_pPicAccessCtrl) m_pPicAccessCtrl = new QPicAccessCtrl;
    // Converts to the concrete class first, so that the untyped result holds the address of a
    // QPicAccessCtrl, whatever type the member is declared with.
    return static_cast<QPicAccessCtrl*>(m_pPicAccessCtrl);
}
void* WDXPluginManager::GetAccessControl() { return m_services.accessControl; }
void* WDXPluginManager::GetUserDataManager() { return m_services.userDataManager; }

// Services this host does not offer.
void* WDXPluginManager::GetQUELTUser() { return nullptr; }
void* WDXPluginManager::GetQUELTPOS() { return nullptr; }
void* WDXPluginManager::GetRegionTreeModel() { return nullptr; }
void* WDXPluginManager::GetMonitor() { return nullptr; }
void* WDXPluginManager::GetVideoWall() { return nullptr; }
void* WDXPluginManager::GetVideoTalk() { return nullptr; }
void* WDXPluginManager::Reserved20() { return nullptr; }
void* WDXPluginManager::Reserved21() { return nullptr; }
// Null although GetRealStreamComponent offers a component: here the two are not interchangeable,
// as they are for the recordings' index, so live streams are reached through the component alone.
void* WDXPluginManager::GetRealStreamInstance() { return nullptr; }
DCM::ITalkStreamComponent* WDXPluginManager::GetTalkStreamComponent() { return nullptr; }
void* WDXPluginManager::GetTalkStreamInstance() { return nullptr; }
// Null too, while the capture control itself comes from GetPicAccessCtrl.
void* WDXPluginManager::GetPicAccessComponent() { return nullptr; }
DCM::IIvsDrawComponent* WDXPluginManager::GetIvsDrawComponent() { return nullptr; }
void* WDXPluginManager::GetIvsDrawInstance() { return nullptr; }
DCM::IPlaybackComponent* WDXPluginManager::GetPlaybackComponent() { return nullptr; }
void* WDXPluginManager::GetPlaybackInstance() { return nullptr; }
DCM::CQueryComponent* WDXPluginManager::GetQueryComponent() { return nullptr; }
void* WDXPluginManager::GetDownloadComponent() { return nullptr; }
void* WDXPluginManager::GetDownloadInstance() { return nullptr; }
void* WDXPluginManager::GetPtzComponent() { return nullptr; }
void* WDXPluginManager::GetPtzInstance() { return nullptr; }
// Only the client's own operation log can be searched through this host; the search of device logs
// has neither component nor instance.
void* WDXPluginManager::GetDevLogSearchComponent() { return nullptr; }
void* WDXPluginManager::GetDevLogSearchInstance() { return nullptr; }
void* WDXPluginManager::GetSystemFileDeleter() { return nullptr; }
void* WDXPluginManager::GetWndSplitInfo() {
    // Unlike its neighbours this one is offered. The object is built on the first call, shared by
    // all managers in the process and kept until the process exits, so its address stays valid
    // after this manager is gone.
    static Groundwork::CWndSplitInfo splits;
    return &splits;
}
void* WDXPluginManager::GetCKickoffCtrlImp() { return nullptr; }
void* WDXPluginManager::GetIKickoffCtrlComponent() { return nullptr; }
void* WDXPluginManager::GetDevChlNumDefinedManager() { return nullptr; }
void* WDXPluginManager::GetTaskPlanSchemeManager() { return nullptr; }
void* WDXPluginManager::GetDeviceToEmapInfoManager() { return nullptr; }
void* WDXPluginManager::GetFishLinkCFGManage() { return nullptr; }
void* WDXPluginManager::GetMasterSlaveConfigManager() { return nullptr; }
void* WDXPluginManager::GetACSCardIssuer() { return nullptr; }
void* WDXPluginManager::GetRightManagerAnalyse() { return nullptr; }
void* WDXPluginManager::GetVideoTalkCommunicateDlg() { return nullptr; }
void* WDXPluginManager::GetVideoTalkAlarmDlg() { return nullptr; }
void* WDXPluginManager::GetVideoTalkPersonDataManage() { return nullptr; }
// The dialog and the container come back typed, exactly as the constructor received them, and
// still belong to whoever passed them in.
QSingleMainDlg* WDXPluginManager::GetSingleMainDlg() { return m_pMainDlg; }
QContainManager* WDXPluginManager::GetContainManager() { return m_pContain; }
void* WDXPluginManager::GetWDXHomePage() { return nullptr; }

}  // namespace Hearth
