/*
 * Makes the plug-in's module widget on the first request, hands out the same one afterwards and
 * finds it by its id, until UninitUI detaches and deletes it.
 */
#include "CAbstractUI.h"

#include "CModuleWidget.h"

namespace KB_UI_PLUGIN {

namespace {
// Through the virtual base where the widget is a widget manager.
KBPluginAPI::IAbstractWidget* AsAbstractWidget(KB_UI_PLUGIN_WIDGET* widget) { return widget; }
}  // namespace

KB_UI_PLUGIN_HOLDER::KB_UI_PLUGIN_HOLDER(CInterfaceSetManager* pInterfaceSetManager)
    : m_pInterfaceSetManager(pInterfaceSetManager) {}

KB_UI_PLUGIN_HOLDER::~KB_UI_PLUGIN_HOLDER() = default;

KBPluginAPI::IAbstractWidget* KB_UI_PLUGIN_HOLDER::CreateAbstractWidget() const {
    // The list is mutable, so this const method can fill it. Once UninitUI has emptied it, the
    // next call makes a new widget.
    if (!m_vecWidgets.isEmpty()) {
        return AsAbstractWidget(m_vecWidgets.first());
    }
    auto* widget = new KB_UI_PLUGIN_WIDGET(m_pInterfaceSetManager, nullptr);
    m_vecWidgets.append(widget);
    return AsAbstractWidget(widget);
}

KBPluginAPI::IAbstractWidget* KB_UI_PLUGIN_HOLDER::GetAbstractWidget(const std::string& id) const {
    for (KB_UI_PLUGIN_WIDGET* widget : m_vecWidgets) {
        if (widget != nullptr && widget->GetWidgetID() == id) {
            return AsAbstractWidget(widget);
        }
    }
    return nullptr;
}

void KB_UI_PLUGIN_HOLDER::UninitUI() {
    for (KB_UI_PLUGIN_WIDGET* widget : m_vecWidgets) {
        if (widget != nullptr) {
            widget->UninitUI();
            delete widget;
        }
    }
    // Without this, later lookups would reach deleted widgets and a second UninitUI would delete
    // them again.
    m_vecWidgets.clear();
}

}  // namespace KB_UI_PLUGIN
