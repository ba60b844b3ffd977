/*
 * Keeps resource managers in the order they were added and finds them by name.
 */
#include "Groundwork/CInterfaceSetManager.h"

#include <algorithm>

namespace Groundwork {

bool CInterfaceSetManager::AddAbstractLarder(KBPluginAPI::IAbstractResourceManager* manager) {
    // Compares pointers, not names: of two managers sharing a name, the first added is found.
    if (std::find(m_vecResourceManagers.begin(), m_vecResourceManagers.end(), manager) !=
        m_vecResourceManagers.end())
        return false;
    m_vecResourceManagers.push_back(manager);
    return true;
}

KBPluginAPI::IAbstractResourceManager* CInterfaceSetManager::FindAbstractLarder(
    const std::string& name) const {
    for (KBPluginAPI::IAbstractResourceManager* manager : m_vecResourceManagers)
        if (manager && manager->GetName() == name) return manager;
    return nullptr;
}

KBPluginAPI::IWDXManager* CInterfaceSetManager::FindWDXManager() const {
    // Null both when no manager has the name and when the one found is of another type.
    return dynamic_cast<KBPluginAPI::IWDXManager*>(FindAbstractLarder("WDXPluginManager"));
}

}  // namespace Groundwork
