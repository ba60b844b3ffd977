// The order in which a registry fills the module-manager record.
#pragma once

#include "HostServices.h"

namespace UiFramework {

// GetMoudleManager asks the host in this order; each getter fills the record
// member named after it (GetQUELT fills pQUELT). The getters a module asks
// besides (its ModuleTraits::kRecordExtras) come right after
// kRecordExtrasAfter.
inline constexpr HostService kRecordOrder[] = {
    HostService::GetQUELT,
    HostService::GetXSDKGeneral,
    HostService::GetQUELTUser,
    HostService::GetQUELTAlarm,
    HostService::GetQUELTDevConfig,
    HostService::GetXSDKDevConfigEx,
    HostService::GetQUELTPOS,
    HostService::GetQUELTDeviceManager,
    HostService::GetKickoffComponent,
    HostService::GetKickoffInstance,
    HostService::GetRenderComponent,
    HostService::GetRenderInstance,
    HostService::GetIvsDrawComponent,
    HostService::GetIvsDrawInstance,
    HostService::GetRealStreamComponent,
    HostService::GetRealStreamInstance,
    HostService::GetQueryComponent,
    HostService::GetPlaybackComponent,
    HostService::GetPlaybackInstance,
    HostService::GetDownloadComponent,
    HostService::GetDownloadInstance,
    HostService::GetTalkStreamComponent,
    HostService::GetTalkStreamInstance,
    HostService::GetPtzComponent,
    HostService::GetPtzInstance,
    HostService::GetPicAccessComponent,
    HostService::GetRecordAccessComponent,
    HostService::GetRecordAccessInstance,
    HostService::GetClientLogSearchComponent,
    HostService::GetDevLogSearchComponent,
    HostService::GetDevLogSearchInstance,
    HostService::GetDeviceManager,
    HostService::GetMonitor,
    HostService::GetAlarmManager,
    HostService::GetVideoWall,
    HostService::GetVideoTalk,
    HostService::GetAccessControl,
    HostService::GetGroupTreeModel,
    HostService::GetRegionTreeModel,
    HostService::GetACSTreeModelExpand,
    HostService::GetWndSplitInfo,
    HostService::GetTaskPlanSchemeManager,
    HostService::GetPicAccessCtrl,
    HostService::GetUserDataManager,
    HostService::GetRightManagerAnalyse,
    HostService::GetACSCardIssuer,
    HostService::GetContainManager,
    HostService::GetSingleMainDlg,
    HostService::GetWDXHomePage,
};

inline constexpr HostService kRecordExtrasAfter = HostService::GetACSCardIssuer;

}  // namespace UiFramework
