// The contract between the main window and the plug-ins it hosts.
//
// The virtual operations of every interface below are called across library
// boundaries by slot position, so their order is part of the contract: add
// nothing in the middle and reorder nothing.
//
// Every class carries default visibility. The host and the plug-ins are built
// with hidden visibility, and dynamic_cast / qobject_cast between them only
// work when the type information of these classes is visible in both.
#pragma once

#include <QIcon>
#include <QString>
#include <QVariant>
#include <QtPlugin>

#include <string>

#include "KBPluginAPI/KBPluginAPIExport.h"
#include "KBPluginAPI/ModuleMessageEvent.h"

class QWidget;
class QSingleMainDlg;
class QContainManager;

namespace Quelt {
class IQUELTEntity;
}
namespace KWDXLogic {
class IDeviceManager;
}
namespace KWDXModel {
class GroupTreeModel;
class ACSTreeModelExpand;
}  // namespace KWDXModel
namespace DCM {
class IRenderComponent;
class IRealStreamComponent;
class ITalkStreamComponent;
class IIvsDrawComponent;
class IPlaybackComponent;
class CQueryComponent;
}  // namespace DCM

namespace KBPluginAPI {

// Namespace-scope constants: every translation unit carries its own copy.
const std::string rightDefault = "Default Right";
const std::string codeInValid = "";

// A named service container owned by the host and lent to plug-ins through
// Bind. Plug-ins never delete one, so the destructor is not part of the
// interface.
class KBPLUGINAPI_EXPORT IAbstractResourceManager {
public:
    virtual std::string GetName() const = 0;  // slot 0
    virtual int GetVersion() const = 0;       // slot 1

protected:
    IAbstractResourceManager() = default;
    IAbstractResourceManager(const IAbstractResourceManager&) = default;
    IAbstractResourceManager& operator=(const IAbstractResourceManager&) = default;
    ~IAbstractResourceManager() = default;
};

// The host's service manager, registered under the name "WDXPluginManager".
// Results typed with a forward-declared class are the services that pages
// use through that type; the others are host objects that plug-ins only pass
// on (a null result means the host does not offer the service).
class KBPLUGINAPI_EXPORT IWDXManager : public IAbstractResourceManager {
public:
    virtual Quelt::IQUELTEntity* GetQUELT() = 0;                         // 2
    virtual void* GetXSDKGeneral() = 0;                                  // 3
    virtual void* GetQUELTUser() = 0;                                    // 4
    virtual void* GetQUELTAlarm() = 0;                                   // 5
    virtual void* GetQUELTDevConfig() = 0;                               // 6
    virtual void* GetXSDKDevConfigEx() = 0;                              // 7
    virtual void* GetQUELTPOS() = 0;                                     // 8
    virtual void* GetQUELTDeviceManager() = 0;                           // 9
    virtual KWDXLogic::IDeviceManager* GetDeviceManager() = 0;           // 10
    virtual KWDXModel::GroupTreeModel* GetGroupTreeModel() = 0;          // 11
    virtual void* GetRegionTreeModel() = 0;                              // 12
    virtual void* GetAccessControl() = 0;                                // 13
    virtual void* GetMonitor() = 0;                                      // 14
    virtual void* GetAlarmManager() = 0;                                 // 15
    virtual KWDXModel::ACSTreeModelExpand* GetACSTreeModelExpand() = 0;  // 16
    virtual void* GetUserDataManager() = 0;                              // 17
    virtual void* GetVideoWall() = 0;                                    // 18
    virtual void* GetVideoTalk() = 0;                                    // 19
    virtual void* Reserved20() = 0;                                      // 20
    virtual void* Reserved21() = 0;                                      // 21
    virtual DCM::IRenderComponent* GetRenderComponent() = 0;             // 22
    virtual void* GetRenderInstance() = 0;                               // 23
    virtual DCM::IRealStreamComponent* GetRealStreamComponent() = 0;     // 24
    virtual void* GetRealStreamInstance() = 0;                           // 25
    virtual DCM::ITalkStreamComponent* GetTalkStreamComponent() = 0;     // 26
    virtual void* GetTalkStreamInstance() = 0;                           // 27
    virtual void* GetKickoffComponent() = 0;                             // 28
    virtual void* GetKickoffInstance() = 0;                              // 29
    virtual void* GetPicAccessComponent() = 0;                           // 30
    virtual void* GetRecordAccessComponent() = 0;                        // 31
    virtual void* GetRecordAccessInstance() = 0;                         // 32
    virtual DCM::IIvsDrawComponent* GetIvsDrawComponent() = 0;           // 33
    virtual void* GetIvsDrawInstance() = 0;                              // 34
    virtual DCM::IPlaybackComponent* GetPlaybackComponent() = 0;         // 35
    virtual void* GetPlaybackInstance() = 0;                             // 36
    virtual DCM::CQueryComponent* GetQueryComponent() = 0;               // 37
    virtual void* GetDownloadComponent() = 0;                            // 38
    virtual void* GetDownloadInstance() = 0;                             // 39
    virtual void* GetPtzComponent() = 0;                                 // 40
    virtual void* GetPtzInstance() = 0;                                  // 41
    virtual void* GetClientLogSearchComponent() = 0;                     // 42
    virtual void* GetDevLogSearchComponent() = 0;                        // 43
    virtual void* GetDevLogSearchInstance() = 0;                         // 44
    virtual void* GetSystemFileDeleter() = 0;                            // 45
    virtual void* GetWndSplitInfo() = 0;                                 // 46
    virtual void* GetCKickoffCtrlImp() = 0;                              // 47
    virtual void* GetIKickoffCtrlComponent() = 0;                        // 48
    virtual void* GetDevChlNumDefinedManager() = 0;                      // 49
    virtual void* GetPicAccessCtrl() = 0;                                // 50
    virtual void* GetTaskPlanSchemeManager() = 0;                        // 51
    virtual void* GetDeviceToEmapInfoManager() = 0;                      // 52
    virtual void* GetFishLinkCFGManage() = 0;                            // 53
    virtual void* GetMasterSlaveConfigManager() = 0;                     // 54
    virtual void* GetACSCardIssuer() = 0;                                // 55
    virtual void* GetRightManagerAnalyse() = 0;                          // 56
    virtual void* GetVideoTalkCommunicateDlg() = 0;                      // 57
    virtual void* GetVideoTalkAlarmDlg() = 0;                            // 58
    virtual void* GetVideoTalkPersonDataManage() = 0;                    // 59
    virtual QSingleMainDlg* GetSingleMainDlg() = 0;                      // 60
    virtual QContainManager* GetContainManager() = 0;                    // 61
    virtual void* GetWDXHomePage() = 0;                                  // 62

protected:
    ~IWDXManager() = default;
};

// The record through which pages reach host services: one pointer per
// service, null when the host does not offer it. The member order is shared
// with the host and every plug-in.
struct KBPLUGINAPI_EXPORT IMoudleManager {
    QSingleMainDlg* pSingleMainDlg;                      // 0
    QContainManager* pContainManager;                    // 1
    void* pWDXHomePage;                                  // 2
    void* pReserved3;                                    // 3
    void* pWndSplitInfo;                                 // 4
    void* pReserved5;                                    // 5
    void* pReserved6;                                    // 6
    void* pReserved7;                                    // 7
    void* pPicAccessCtrl;                                // 8
    void* pTaskPlanSchemeManager;                        // 9
    void* pReserved10;                                   // 10
    void* pFishLinkCFGManage;                            // 11
    void* pMasterSlaveConfigManager;                     // 12
    void* pACSCardIssuer;                                // 13
    void* pRightManagerAnalyse;                          // 14
    void* pReserved15;                                   // 15
    void* pReserved16;                                   // 16
    void* pReserved17;                                   // 17
    void* pReserved18;                                   // 18
    Quelt::IQUELTEntity* pQUELT;                         // 19
    void* pXSDKGeneral;                                  // 20
    void* pQUELTUser;                                    // 21
    void* pQUELTAlarm;                                   // 22
    void* pQUELTDevConfig;                               // 23
    void* pXSDKDevConfigEx;                              // 24
    void* pQUELTPOS;                                     // 25
    void* pQUELTDeviceManager;                           // 26
    void* pKickoffComponent;                             // 27
    void* pKickoffInstance;                              // 28
    DCM::IRenderComponent* pRenderComponent;             // 29
    void* pRenderInstance;                               // 30
    DCM::IIvsDrawComponent* pIvsDrawComponent;           // 31
    void* pIvsDrawInstance;                              // 32
    DCM::IRealStreamComponent* pRealStreamComponent;     // 33
    void* pRealStreamInstance;                           // 34
    DCM::CQueryComponent* pQueryComponent;               // 35
    DCM::IPlaybackComponent* pPlaybackComponent;         // 36
    void* pPlaybackInstance;                             // 37
    void* pDownloadComponent;                            // 38
    void* pDownloadInstance;                             // 39
    DCM::ITalkStreamComponent* pTalkStreamComponent;     // 40
    void* pTalkStreamInstance;                           // 41
    void* pPtzComponent;                                 // 42
    void* pPtzInstance;                                  // 43
    void* pPicAccessComponent;                           // 44
    void* pRecordAccessComponent;                        // 45
    void* pRecordAccessInstance;                         // 46
    void* pClientLogSearchComponent;                     // 47
    void* pDevLogSearchComponent;                        // 48
    void* pDevLogSearchInstance;                         // 49
    KWDXLogic::IDeviceManager* pDeviceManager;           // 50
    void* pMonitor;                                      // 51
    void* pAlarmManager;                                 // 52
    void* pVideoWall;                                    // 53
    void* pVideoTalk;                                    // 54
    void* pAccessControl;                                // 55
    void* pReserved56;                                   // 56
    void* pReserved57;                                   // 57
    KWDXModel::GroupTreeModel* pGroupTreeModel;          // 58
    void* pRegionTreeModel;                              // 59
    KWDXModel::ACSTreeModelExpand* pACSTreeModelExpand;  // 60
    void* pUserDataManager;                              // 61
    void* pReserved62;                                   // 62
    void* pReserved63;                                   // 63
};

// One module's description for the main window: panel, tab and menu texts
// and images, and the page the window shows.
class KBPLUGINAPI_EXPORT IAbstractWidget {
public:
    virtual ~IAbstractWidget() = default;                                          // 0, 1
    virtual std::string GetWidgetID() const = 0;                                   // 2
    virtual QWidget* GetWidget() const = 0;                                        // 3
    virtual QString GetPanelName() const = 0;                                      // 4
    virtual QIcon GetPanelIcon() const = 0;                                        // 5
    virtual QString GetPanelDetails() const = 0;                                   // 6
    virtual QString GetNormalImage() const = 0;                                    // 7
    virtual QString GetHoverImage() const = 0;                                     // 8
    virtual QString GetTabName() const = 0;                                        // 9
    virtual QIcon GetTabIcon() const = 0;                                          // 10
    virtual QString GetMenuName() const = 0;                                       // 11
    virtual QIcon GetMenuIcon() const = 0;                                         // 12
    virtual QVariant GetValue(int key) const = 0;                                  // 13
    virtual bool OnMsg(int code, const QVariant& arg1, const QVariant& arg2) = 0;  // 14
};

// A module widget that hosts further module widgets (the home-page tile).
class KBPLUGINAPI_EXPORT IAbstractWidgetManager : public virtual IAbstractWidget {
public:
    virtual void AddAbstractWidget(IAbstractWidget* widget) const = 0;
};

// Hands out a plug-in's module widgets.
class KBPLUGINAPI_EXPORT IAbstractUI {
public:
    virtual ~IAbstractUI() = default;                                             // 0, 1
    virtual IAbstractWidget* CreateAbstractWidget() const = 0;                    // 2
    virtual IAbstractWidget* GetAbstractWidget(const std::string& id) const = 0;  // 3
};

class KBPLUGINAPI_EXPORT IPluginAPI {
public:
    virtual ~IPluginAPI() = default;                              // 0, 1
    virtual std::string GetPluginID() const = 0;                  // 2
    virtual std::string GetPluginRightID() const = 0;             // 3
    virtual bool Bind(IAbstractResourceManager* manager) = 0;     // 4
    virtual bool Release(IAbstractResourceManager* manager) = 0;  // 5
    virtual bool InitLogical() = 0;                               // 6
    virtual void UninitLogical() = 0;                             // 7
};

// The root object of a UI plug-in, as the main window drives it.
class KBPLUGINAPI_EXPORT IClientUIPluginAPI : public IPluginAPI {
public:
    virtual void InitUI() = 0;                       // 8
    virtual void UninitUI() = 0;                     // 9
    virtual IAbstractUI* GetAbstractUI() const = 0;  // 10
};

// The root object of the main-window plug-in, as the launcher drives it.
class KBPLUGINAPI_EXPORT IWidget {
public:
    virtual ~IWidget() = default;            // 0, 1
    virtual int Run(std::string label) = 0;  // 2
};

}  // namespace KBPluginAPI

namespace DeviceFuncLogical {

// The host's device-function manager, registered as "DeviceFunction".
class KBPLUGINAPI_EXPORT IDeviceFunctionManager : public KBPluginAPI::IAbstractResourceManager {
protected:
    ~IDeviceFunctionManager() = default;
};

}  // namespace DeviceFuncLogical

Q_DECLARE_INTERFACE(KBPluginAPI::IClientUIPluginAPI, "com.KBPluginAPI.IClientUIPluginAPI(1.0)")
Q_DECLARE_INTERFACE(KBPluginAPI::IWidget, "com.KBPluginAPI.IWidget(1.0)")
// The module widgets carry no interface id of their own: declaring the class
// name as the id lets Q_INTERFACES answer the class name and nothing else.
Q_DECLARE_INTERFACE(KBPluginAPI::IAbstractWidget, "KBPluginAPI::IAbstractWidget")
Q_DECLARE_INTERFACE(KBPluginAPI::IAbstractWidgetManager, "KBPluginAPI::IAbstractWidgetManager")
