// The host services a UI plug-in reads from the resource manager named
// "WDXPluginManager", one per KBPluginAPI::IWDXManager slot.
//
// KB_HOST_SERVICES(RECORDED, UNRECORDED) expands to one entry per service:
//   RECORDED(slot, result type, getter, record member)  a service kept in the
//                                                        module-manager record
//   UNRECORDED(slot, result type, getter)                one the record has no
//                                                        member for
#pragma once

#include <KBPluginAPI/KBPluginAPI.h>

// clang-format off
#define KB_HOST_SERVICES(RECORDED, UNRECORDED)                                               \
    RECORDED(2, Quelt::IQUELTEntity*, GetQUELT, pQUELT)                                      \
    RECORDED(3, void*, GetXSDKGeneral, pXSDKGeneral)                                         \
    RECORDED(4, void*, GetQUELTUser, pQUELTUser)                                             \
    RECORDED(5, void*, GetQUELTAlarm, pQUELTAlarm)                                           \
    RECORDED(6, void*, GetQUELTDevConfig, pQUELTDevConfig)                                   \
    RECORDED(7, void*, GetXSDKDevConfigEx, pXSDKDevConfigEx)                                 \
    RECORDED(8, void*, GetQUELTPOS, pQUELTPOS)                                               \
    RECORDED(9, void*, GetQUELTDeviceManager, pQUELTDeviceManager)                           \
    RECORDED(10, KWDXLogic::IDeviceManager*, GetDeviceManager, pDeviceManager)               \
    RECORDED(11, KWDXModel::GroupTreeModel*, GetGroupTreeModel, pGroupTreeModel)             \
    RECORDED(12, void*, GetRegionTreeModel, pRegionTreeModel)                                \
    RECORDED(13, void*, GetAccessControl, pAccessControl)                                    \
    RECORDED(14, void*, GetMonitor, pMonitor)                                                \
    RECORDED(15, void*, GetAlarmManager, pAlarmManager)                                      \
    RECORDED(16, KWDXModel::ACSTreeModelExpand*, GetACSTreeModelExpand, pACSTreeModelExpand) \
    RECORDED(17, void*, GetUserDataManager, pUserDataManager)                                \
    RECORDED(18, void*, GetVideoWall, pVideoWall)                                            \
    RECORDED(19, void*, GetVideoTalk, pVideoTalk)                                            \
    RECORDED(22, DCM::IRenderComponent*, GetRenderComponent, pRenderComponent)               \
    RECORDED(23, void*, GetRenderInstance, pRenderInstance)                                  \
    RECORDED(24, DCM::IRealStreamComponent*, GetRealStreamComponent, pRealStreamComponent)   \
    RECORDED(25, void*, GetRealStreamInstance, pRealStreamInstance)                          \
    RECORDED(26, DCM::ITalkStreamComponent*, GetTalkStreamComponent, pTalkStreamComponent)   \
    RECORDED(27, void*, GetTalkStreamInstance, pTalkStreamInstance)                          \
    RECORDED(28, void*, GetKickoffComponent, pKickoffComponent)                              \
    RECORDED(29, void*, GetKickoffInstance, pKickoffInstance)                                \
    RECORDED(30, void*, GetPicAccessComponent, pPicAccessComponent)                          \
    RECORDED(31, void*, GetRecordAccessComponent, pRecordAccessComponent)                    \
    RECORDED(32, void*, GetRecordAccessInstance, pRecordAccessInstance)                      \
    RECORDED(33, DCM::IIvsDrawComponent*, GetIvsDrawComponent, pIvsDrawComponent)            \
    RECORDED(34, void*, GetIvsDrawInstance, pIvsDrawInstance)                                \
    RECORDED(35, DCM::IPlaybackComponent*, GetPlaybackComponent, pPlaybackComponent)         \
    RECORDED(36, void*, GetPlaybackInstance, pPlaybackInstance)                              \
    RECORDED(37, DCM::CQueryComponent*, GetQueryComponent, pQueryComponent)                  \
    RECORDED(38, void*, GetDownloadComponent, pDownloadComponent)                            \
    RECORDED(39, void*, GetDownloadInstance, pDownloadInstance)                              \
    RECORDED(40, void*, GetPtzComponent, pPtzComponent)                                      \
    RECORDED(41, void*, GetPtzInstance, pPtzInstance)                                        \
    RECORDED(42, void*, GetClientLogSearchComponent, pClientLogSearchComponent)              \
    RECORDED(43, void*, GetDevLogSearchComponent, pDevLogSearchComponent)                    \
    RECORDED(44, void*, GetDevLogSearchInstance, pDevLogSearchInstance)                      \
    UNRECORDED(45, void*, GetSystemFileDeleter)                                              \
    RECORDED(46, void*, GetWndSplitInfo, pWndSplitInfo)                                      \
    UNRECORDED(47, void*, GetCKickoffCtrlImp)                                                \
    UNRECORDED(48, void*, GetIKickoffCtrlComponent)                                          \
    UNRECORDED(49, void*, GetDevChlNumDefinedManager)                                        \
    RECORDED(50, void*, GetPicAccessCtrl, pPicAccessCtrl)                                    \
    RECORDED(51, void*, GetTaskPlanSchemeManager, pTaskPlanSchemeManager)                    \
    UNRECORDED(52, void*, GetDeviceToEmapInfoManager)                                        \
    RECORDED(53, void*, GetFishLinkCFGManage, pFishLinkCFGManage)                            \
    RECORDED(54, void*, GetMasterSlaveConfigManager, pMasterSlaveConfigManager)              \
    RECORDED(55, void*, GetACSCardIssuer, pACSCardIssuer)                                    \
    RECORDED(56, void*, GetRightManagerAnalyse, pRightManagerAnalyse)                        \
    UNRECORDED(57, void*, GetVideoTalkCommunicateDlg)                                        \
    UNRECORDED(58, void*, GetVideoTalkAlarmDlg)                                              \
    UNRECORDED(59, void*, GetVideoTalkPersonDataManage)                                      \
    RECORDED(60, QSingleMainDlg*, GetSingleMainDlg, pSingleMainDlg)                          \
    RECORDED(61, QContainManager*, GetContainManager, pContainManager)                       \
    RECORDED(62, void*, GetWDXHomePage, pWDXHomePage)
// clang-format on

namespace UiFramework {

// A registry getter: one per host service, and the device-function manager.
enum class HostService {
// Takes the four arguments of a recorded entry and keeps only the getter's name. Enumerators are
// numbered by their place in the table, not by slot: GetQUELT (slot 2) is 0, GetVideoTalk (slot
// 19) is 17 and GetRenderComponent (slot 22) is 18, so a value must not be used as a slot number.
// A new recorded row also yields a registry getter and a case in Store, but its member is filled
// only if the getter is listed in kRecordOrder or in a module's kRecordExtras;
// GetFishLinkCFGManage, for one, is not in kRecordOrder.
#define KB_HOST_SERVICE_NAME(slot, type, getter, member) getter,
// A separate macro is needed because unrecorded entries carry three arguments, and the
// preprocessor rejects a wrong count. These services still get an enumerator, in table order with
// the others: GetSystemFileDeleter is 41, between GetDevLogSearchInstance at 40 and
// GetWndSplitInfo at 42. A module can therefore name them in kAbsentServices, but naming them in
// kRecordExtras stores nothing, since Store has no case for them. Both macros end in a comma so
// that GetDeviceFunctionManager can follow the table; it has no row there and takes the value 59.
#define KB_HOST_SERVICE_NAME_ONLY(slot, type, getter) getter,
    KB_HOST_SERVICES(KB_HOST_SERVICE_NAME, KB_HOST_SERVICE_NAME_ONLY)
#undef KB_HOST_SERVICE_NAME_ONLY
#undef KB_HOST_SERVICE_NAME
    // Finds the manager named "DeviceFunction" itself.
    GetDeviceFunctionManager,
};

}  // namespace UiFramework
