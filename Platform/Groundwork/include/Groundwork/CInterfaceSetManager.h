#pragma once
// The registry of the host's resource managers as this library reads it: a
// UI plug-in hands its own registry over by pointer, so this class is laid
// out exactly like the plug-ins' (one vector, nothing else).

#include <string>
#include <vector>

#include "Groundwork_export.h"
#include "KBPluginAPI/KBPluginAPI.h"

namespace Groundwork {

class GROUNDWORK_EXPORT CInterfaceSetManager {
public:
    CInterfaceSetManager() = default;
    CInterfaceSetManager(const CInterfaceSetManager&) = delete;
    CInterfaceSetManager& operator=(const CInterfaceSetManager&) = delete;

    // false when the manager is registered already.
    bool AddAbstractLarder(KBPluginAPI::IAbstractResourceManager* manager);
    // The first manager of that name; null when there is none.
    KBPluginAPI::IAbstractResourceManager* FindAbstractLarder(const std::string& name) const;
    // The manager named "WDXPluginManager"; null when there is none.
    KBPluginAPI::IWDXManager* FindWDXManager() const;

private:
    std::vector<KBPluginAPI::IAbstractResourceManager*> m_vecResourceManagers;
};

}  // namespace Groundwork
