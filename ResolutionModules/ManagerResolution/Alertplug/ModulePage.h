// How the solution-centre tile's module widget describes its panel and
// drives it: the panel is the module-panel widget of the system library,
// made once with the solution centre's modules.
#pragma once

#include "ModuleTraits.h"
#include "Groundwork/ModulePluginManager.h"

namespace Alertplug {

struct ModuleTraits : UiFramework::DefaultTraits {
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

    // The panel has no parent and is never deleted here: whoever shows it
    // owns it.
    using Page = ::ModulePluginManager;
    static Page* CreatePage() {
        auto* panel = new ModulePluginManager(MODULE_INDEX_SOLUTIONPANEL, nullptr);
        // Named after the plug-in, as every module's page is.
        panel->setObjectName(QStringLiteral("Alertplug"));
        return panel;
    }
    // The alarm centre, then the alarm-scheme configuration.
    template <class Registry>
    static void OnPageCreated(Page& page, Registry* /*registry*/) {
        page.InsertBackMdlIndex(MODULE_INDEX_ALARMCENTER);
        page.InsertBackMdlIndex(MODULE_INDEX_ALARMCONFIG);
    }
    static void AddWidgetToPage(Page& page, KBPluginAPI::IAbstractWidget* widget) {
        page.AddModuleWidget(widget);
    }
    static void DetachPage(Page& page) { page.UninitModules(); }
};

}  // namespace Alertplug
