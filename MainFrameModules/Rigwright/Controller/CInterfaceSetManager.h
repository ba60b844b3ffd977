// The resource-manager registry of a UI plug-in, compiled into the plug-in's
// own namespace (UiPluginIdentity.h).
#pragma once

#include <KBPluginAPI/KBPluginAPI.h>

#include <string>
#include <vector>

#include "HostServices.h"
#include "UiPluginIdentity.h"

namespace KB_UI_PLUGIN {

// The host's resource managers lent to this plug-in, and typed getters for
// the services of the one named "WDXPluginManager". An outside library reads
// this object as a registry of its own, so it must stay exactly one vector.
// The managers belong to the host; nothing is cached, every getter repeats
// the lookup. The getters the module's traits leave out never fill the record.
class CInterfaceSetManager {
public:
    CInterfaceSetManager() = default;
    ~CInterfaceSetManager() = default;
    CInterfaceSetManager(const CInterfaceSetManager&) = delete;
    CInterfaceSetManager& operator=(const CInterfaceSetManager&) = delete;

    // False when the pointer is already registered. Null is registered like
    // any other value; lookups skip it.
    bool AddAbstractLarder(KBPluginAPI::IAbstractResourceManager* manager);
    bool GetAllAbstractResourceManagers(std::vector<KBPluginAPI::IAbstractResourceManager*>& managers) const;
    // The first manager, in registration order, whose name equals the given
    // one byte for byte.
    KBPluginAPI::IAbstractResourceManager* FindAbstractLarder(const std::string& name) const;

    bool GetMoudleManager(KBPluginAPI::IMoudleManager& record);
    DeviceFuncLogical::IDeviceFunctionManager* GetDeviceFunctionManager();

#define KB_DECLARE_RECORDED_GETTER(slot, type, getter, member) type getter();
#define KB_DECLARE_GETTER(slot, type, getter) type getter();
    KB_HOST_SERVICES(KB_DECLARE_RECORDED_GETTER, KB_DECLARE_GETTER)
#undef KB_DECLARE_GETTER
#undef KB_DECLARE_RECORDED_GETTER

private:
    KBPluginAPI::IWDXManager* FindWDXManager() const;

    std::vector<KBPluginAPI::IAbstractResourceManager*> m_vecResourceManagers;
};

}  // namespace KB_UI_PLUGIN
