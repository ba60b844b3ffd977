// How the device-configuration module widget describes its panel and drives
// its page.
#pragma once

#include "ModuleTraits.h"
#include "DeviceConfig/CDeviceConfigManager.h"

namespace Rigwright {

class CInterfaceSetManager;

struct ModuleTraits : UiFramework::DefaultTraits {
    static constexpr UiFramework::Refill kRefill = UiFramework::Refill::EveryRequest;
    static constexpr bool kOnMsgTellsPageExists = false;

    static constexpr const char* kPanelName = QT_TRANSLATE_NOOP("QObject", "Device Config");
    static constexpr const char* kPanelDetails =
        QT_TRANSLATE_NOOP("Rigwright::CDeviceConfigWidget", "device config details");
    static constexpr const char* kNormalImage = "./Skin/DustyBlue/Rigwright/devicecfg.png";

    using Page = CDeviceConfigManager;
    static Page* CreatePage() { return new CDeviceConfigManager(nullptr); }
    // The latest registry reaches the page at every request.
    static void OnPageRequested(Page& page, CInterfaceSetManager* registry) {
        page.InitPtrInterfaceManager(registry);
    }
    static void DetachPage(Page& page) { page.DetachComponent(); }
};

}  // namespace Rigwright
