// How the solution-centre tile's module widget describes its panel and
// drives its page.
#pragma once

#include "Controller/CModulePlaceholderPage.h"

namespace Alertplug {

// The solution-centre panel is not built yet: the placeholder stands in.
struct ModuleTraits : PlaceholderPageTraits {
    static constexpr UiFramework::Refill kRefill = UiFramework::Refill::ConstructorOnly;
    static constexpr bool kOnMsgTellsPageExists = false;
    static constexpr std::array<UiFramework::HostService, 5> kAbsentServices = {
        UiFramework::HostService::GetQUELTDeviceManager,
        UiFramework::HostService::GetClientLogSearchComponent,
        UiFramework::HostService::GetDevLogSearchComponent, UiFramework::HostService::GetDevLogSearchInstance,
        UiFramework::HostService::GetDeviceFunctionManager};

    static constexpr const char* kPanelName = QT_TRANSLATE_NOOP("QObject", "Hubwise Solution");
    static constexpr const char* kPanelDetails =
        QT_TRANSLATE_NOOP("Alertplug::CAlarmPluginManagerWidget", "Hubwise Solution details.");
    static constexpr const char* kNormalImage = "./Skin/DustyBlue/HomePage/Hubwise.png";
};

}  // namespace Alertplug
