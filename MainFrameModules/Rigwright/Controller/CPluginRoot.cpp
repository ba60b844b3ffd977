#include "CPluginRoot.h"

#include "CAbstractUI.h"
#include "CInterfaceSetManager.h"
#include "ModulePage.h"

namespace KB_UI_PLUGIN {

KB_UI_PLUGIN_ROOT::KB_UI_PLUGIN_ROOT(QObject* parent)
    : QObject(parent), m_pInterfaceSetManager(new CInterfaceSetManager), m_pAbstractUI(nullptr) {
    ModuleTraits::OnPluginLoad();
}

KB_UI_PLUGIN_ROOT::~KB_UI_PLUGIN_ROOT() = default;

std::string KB_UI_PLUGIN_ROOT::GetPluginID() const { return KB_UI_PLUGIN_ID; }

std::string KB_UI_PLUGIN_ROOT::GetPluginRightID() const { return KBPluginAPI::rightDefault; }

bool KB_UI_PLUGIN_ROOT::Bind(KBPluginAPI::IAbstractResourceManager* manager) {
    if (m_pInterfaceSetManager == nullptr) {
        return false;
    }
    return m_pInterfaceSetManager->AddAbstractLarder(manager);
}

bool KB_UI_PLUGIN_ROOT::Release(KBPluginAPI::IAbstractResourceManager* /*manager*/) { return true; }

bool KB_UI_PLUGIN_ROOT::InitLogical() { return true; }

void KB_UI_PLUGIN_ROOT::UninitLogical() {}

void KB_UI_PLUGIN_ROOT::InitUI() {
    // Once UninitUI has freed the registry the plug-in is spent: a holder
    // made now would hand its widgets a null registry.
    if (m_pAbstractUI != nullptr || m_pInterfaceSetManager == nullptr) {
        return;
    }
    m_pAbstractUI = new KB_UI_PLUGIN_HOLDER(m_pInterfaceSetManager);
}

void KB_UI_PLUGIN_ROOT::UninitUI() {
    if (m_pAbstractUI != nullptr) {
        m_pAbstractUI->UninitUI();
        delete m_pAbstractUI;
        m_pAbstractUI = nullptr;
    }
    // The managers themselves belong to the host.
    delete m_pInterfaceSetManager;
    m_pInterfaceSetManager = nullptr;
}

KBPluginAPI::IAbstractUI* KB_UI_PLUGIN_ROOT::GetAbstractUI() const { return m_pAbstractUI; }

}  // namespace KB_UI_PLUGIN
