// The root object of a UI plug-in, compiled into the plug-in's own namespace
// under the class name its metadata carries (UiPluginIdentity.h).
#pragma once

#include <KBPluginAPI/KBPluginAPI.h>

#include <QObject>

#include "UiPluginIdentity.h"

namespace KB_UI_PLUGIN {

class CInterfaceSetManager;
class KB_UI_PLUGIN_HOLDER;

// Created by qt_plugin_instance and owned by whoever loaded the library.
class KB_UI_PLUGIN_ROOT : public QObject, public KBPluginAPI::IClientUIPluginAPI {
    Q_OBJECT
    // The metadata file is the plug-in's own, written beside its identity.
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QStyleFactoryInterface" FILE "UiPluginMetadata.json")
    Q_INTERFACES(KBPluginAPI::IClientUIPluginAPI)

public:
    explicit KB_UI_PLUGIN_ROOT(QObject* parent = nullptr);
    // Frees nothing: the registry and the holder belong to UninitUI.
    ~KB_UI_PLUGIN_ROOT() override;

    std::string GetPluginID() const override;
    std::string GetPluginRightID() const override;
    bool Bind(KBPluginAPI::IAbstractResourceManager* manager) override;
    bool Release(KBPluginAPI::IAbstractResourceManager* manager) override;
    bool InitLogical() override;
    void UninitLogical() override;
    void InitUI() override;
    void UninitUI() override;
    KBPluginAPI::IAbstractUI* GetAbstractUI() const override;

private:
    CInterfaceSetManager* m_pInterfaceSetManager;
    KB_UI_PLUGIN_HOLDER* m_pAbstractUI;
};

}  // namespace KB_UI_PLUGIN
