// How the alarm-centre module widget describes its panel and drives its page.
#pragma once

#include "Controller/CModulePlaceholderPage.h"

namespace Alertdeck {

// The alarm-centre page is not built yet: the placeholder stands in.
struct ModuleTraits : PlaceholderPageTraits {
    static constexpr UiFramework::Refill kRefill = UiFramework::Refill::OnPageCreation;
    static constexpr bool kOnMsgTellsPageExists = true;
    static constexpr std::array<UiFramework::HostService, 4> kAbsentServices = {
        UiFramework::HostService::GetQUELTDeviceManager, UiFramework::HostService::GetContainManager,
        UiFramework::HostService::GetSingleMainDlg, UiFramework::HostService::GetWDXHomePage};

    static constexpr const char* kPanelName = QT_TRANSLATE_NOOP("QObject", "AlarmCenter-MODULE");
    static constexpr const char* kPanelDetails =
        QT_TRANSLATE_NOOP("Alertdeck::CAlarmCenterWidget", "AlarmCenter details");
    static constexpr const char* kNormalImage = "./Skin/DustyBlue/Alertdeck/log.png";
    static constexpr const char* kTabName = "AlarmCenterTabName";
    static constexpr const char* kMenuName = QT_TRANSLATE_NOOP("QObject", "AlarmCenter-MODULE");
    static constexpr std::array<UiFramework::IconFile, 3> kMenuIcon = {{
        {QIcon::Normal, "./Skin/DustyBlue/Alertdeck/tab-eventreal-n.png"},
        {QIcon::Active, "./Skin/DustyBlue/Alertdeck/tab-eventreal-h.png"},
        {QIcon::Selected, "./Skin/DustyBlue/Alertdeck/tab-eventreal-p.png"},
    }};
};

}  // namespace Alertdeck
