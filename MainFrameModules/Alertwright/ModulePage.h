// How the alarm-scheme module widget describes its panel and drives its page.
#pragma once

#include "Controller/CModulePlaceholderPage.h"

namespace Alertwright {

// The alarm-scheme editor is not built yet: the placeholder stands in.
struct ModuleTraits : PlaceholderPageTraits {
    static constexpr UiFramework::Refill kRefill = UiFramework::Refill::OnPageCreation;
    static constexpr bool kOnMsgTellsPageExists = true;
    static constexpr std::array<UiFramework::HostService, 1> kAbsentServices = {
        UiFramework::HostService::GetQUELTDeviceManager};
    static constexpr std::array<UiFramework::HostService, 2> kRecordExtras = {
        UiFramework::HostService::GetMasterSlaveConfigManager,
        UiFramework::HostService::GetFishLinkCFGManage};

    static constexpr const char* kPanelName = QT_TRANSLATE_NOOP("QObject", "Event Config");
    static constexpr const char* kPanelDetails =
        QT_TRANSLATE_NOOP("Alertwright::CAlarmConfigWidget", "alarm cfg details");
    static constexpr const char* kNormalImage = "./Skin/White/Alertwright/log.png";
    static constexpr const char* kTabName = "AlarmConfigTabName";
    static constexpr const char* kMenuName = QT_TRANSLATE_NOOP("QObject", "Event Config");
    static constexpr std::array<UiFramework::IconFile, 3> kMenuIcon = {{
        {QIcon::Normal, "./Skin/White/Alertwright/MenuAlarmConfig_n.png"},
        {QIcon::Active, "./Skin/White/Alertwright/MenuAlarmConfig_h.png"},
        {QIcon::Disabled, "./Skin/White/Alertwright/MenuAlarmConfig_d.png"},
    }};
};

}  // namespace Alertwright
