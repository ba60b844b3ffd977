// How the device-configuration module widget drives its page.
#pragma once

#include "DeviceConfig/CDeviceConfigManager.h"

namespace Rigwright {

class CInterfaceSetManager;

using CModulePage = CDeviceConfigManager;

inline CModulePage* CreateModulePage() { return new CDeviceConfigManager(nullptr); }

inline void OnModulePageCreated(CModulePage& /*page*/, CInterfaceSetManager* /*registry*/) {}

inline void OnModulePageRequested(CModulePage& page, CInterfaceSetManager* registry) {
    page.InitPtrInterfaceManager(registry);
}

inline void DetachModulePage(CModulePage& page) { page.DetachComponent(); }

}  // namespace Rigwright
