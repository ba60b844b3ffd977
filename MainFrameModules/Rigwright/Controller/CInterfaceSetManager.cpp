/*
 * Keeps the host's managers in the order they were registered and serves typed services by looking
 * a manager up by name on each call. The getters are generated from KB_HOST_SERVICES;
 * GetMoudleManager walks the record order and lets Store write each answer into the record.
 * Managers have to be registered before the record is filled, since a failed lookup stores null.
 */
#include "CInterfaceSetManager.h"

#include <algorithm>

#include "RecordOrder.h"
#include "ModulePage.h"

namespace KB_UI_PLUGIN {

// A new data member or a first virtual function would grow the object and stop the build here.
static_assert(sizeof(CInterfaceSetManager) == sizeof(std::vector<KBPluginAPI::IAbstractResourceManager*>),
              "outside libraries read the registry as one vector");

namespace {

using UiFramework::HostService;

const char kWDXManagerName[] = "WDXPluginManager";
const char kDeviceFunctionName[] = "DeviceFunction";

// Stores what the getter of a recorded service answers now in its member.
void Store(CInterfaceSetManager& registry, HostService service, KBPluginAPI::IMoudleManager& record) {
    // A left-out service returns before the switch, so its member keeps its old value instead of
    // being set to null.
    if (!UiFramework::Offers<ModuleTraits>(service)) {
        return;
    }
    switch (service) {
#define KB_STORE_SERVICE(slot, type, getter, member) \
    case HostService::getter:                        \
        record.member = registry.getter();           \
        return;
// Expands to nothing, so a service such as GetSystemFileDeleter falls to the default case.
#define KB_NOT_RECORDED(slot, type, getter)
        KB_HOST_SERVICES(KB_STORE_SERVICE, KB_NOT_RECORDED)
#undef KB_NOT_RECORDED
#undef KB_STORE_SERVICE
        default:
            return;
    }
}

}  // namespace

bool CInterfaceSetManager::AddAbstractLarder(KBPluginAPI::IAbstractResourceManager* manager) {
    // Compares pointers, not names: two managers sharing a name both register, and lookups then
    // find the earlier one.
    if (std::find(m_vecResourceManagers.begin(), m_vecResourceManagers.end(), manager) !=
        m_vecResourceManagers.end()) {
        return false;
    }
    m_vecResourceManagers.push_back(manager);
    return true;
}

bool CInterfaceSetManager::GetAllAbstractResourceManagers(
    std::vector<KBPluginAPI::IAbstractResourceManager*>& managers) const {
    managers = m_vecResourceManagers;
    return true;
}

KBPluginAPI::IAbstractResourceManager* CInterfaceSetManager::FindAbstractLarder(
    const std::string& name) const {
    for (KBPluginAPI::IAbstractResourceManager* manager : m_vecResourceManagers) {
        if (manager != nullptr && manager->GetName() == name) {
            return manager;
        }
    }
    return nullptr;
}

KBPluginAPI::IWDXManager* CInterfaceSetManager::FindWDXManager() const {
    // The cast passes null through, so a missing manager and one of another type both give null.
    return dynamic_cast<KBPluginAPI::IWDXManager*>(FindAbstractLarder(kWDXManagerName));
}

DeviceFuncLogical::IDeviceFunctionManager* CInterfaceSetManager::GetDeviceFunctionManager() {
    return dynamic_cast<DeviceFuncLogical::IDeviceFunctionManager*>(FindAbstractLarder(kDeviceFunctionName));
}

bool CInterfaceSetManager::GetMoudleManager(KBPluginAPI::IMoudleManager& record) {
    for (HostService service : UiFramework::kRecordOrder) {
        Store(*this, service, record);
        // Extras run once, after GetACSCardIssuer and before GetContainManager.
        if (service != UiFramework::kRecordExtrasAfter) {
            continue;
        }
        for (HostService extra : ModuleTraits::kRecordExtras) {
            Store(*this, extra, record);
        }
    }
    // True even when every service came back null.
    return true;
}

// For slot 2 this defines GetQUELT(), which returns manager->GetQUELT(), or null without a
// manager.
#define KB_DEFINE_GETTER(slot, type, getter)                     \
    type CInterfaceSetManager::getter() {                        \
        KBPluginAPI::IWDXManager* manager = FindWDXManager();    \
        return manager != nullptr ? manager->getter() : nullptr; \
    }
#define KB_DEFINE_RECORDED_GETTER(slot, type, getter, member) KB_DEFINE_GETTER(slot, type, getter)
KB_HOST_SERVICES(KB_DEFINE_RECORDED_GETTER, KB_DEFINE_GETTER)
#undef KB_DEFINE_RECORDED_GETTER
#undef KB_DEFINE_GETTER

}  // namespace KB_UI_PLUGIN
