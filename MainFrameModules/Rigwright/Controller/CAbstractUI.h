// The abstract-UI holder of a UI plug-in, compiled into the plug-in's own
// namespace under the class name UiPluginIdentity.h gives it.
#pragma once

#include <KBPluginAPI/KBPluginAPI.h>

#include <QVector>

#include "UiPluginIdentity.h"

namespace KB_UI_PLUGIN {

class CInterfaceSetManager;
class KB_UI_PLUGIN_WIDGET;

// Hands out the plug-in's one module widget, made on first request.
class KB_UI_PLUGIN_HOLDER : public KBPluginAPI::IAbstractUI {
public:
    explicit KB_UI_PLUGIN_HOLDER(CInterfaceSetManager* pInterfaceSetManager);
    // Frees the list only; UninitUI deletes the widgets.
    ~KB_UI_PLUGIN_HOLDER() override;
    KB_UI_PLUGIN_HOLDER(const KB_UI_PLUGIN_HOLDER&) = delete;
    KB_UI_PLUGIN_HOLDER& operator=(const KB_UI_PLUGIN_HOLDER&) = delete;

    KBPluginAPI::IAbstractWidget* CreateAbstractWidget() const override;
    KBPluginAPI::IAbstractWidget* GetAbstractWidget(const std::string& id) const override;

    // Detaches and deletes the widgets; the pages they made belong to the host.
    void UninitUI();

private:
    CInterfaceSetManager* m_pInterfaceSetManager;
    mutable QVector<KB_UI_PLUGIN_WIDGET*> m_vecWidgets;
};

}  // namespace KB_UI_PLUGIN
