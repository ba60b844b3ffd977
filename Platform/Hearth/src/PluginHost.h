#pragma once
// Loads the UI plug-ins of the solutions folder and drives their life cycle.

#include <QList>
#include <QPluginLoader>
#include <QString>
#include <memory>
#include <vector>

#include "Groundwork/eModuleIndex.h"
#include "KBPluginAPI/KBPluginAPI.h"

namespace Hearth {

struct LoadedPlugin {
    std::unique_ptr<QPluginLoader> loader;
    KBPluginAPI::IClientUIPluginAPI* api = nullptr;
    std::string id;
    eModuleIndex module = MODULE_INDEX_NONE;
    KBPluginAPI::IAbstractWidget* widget = nullptr;
    QWidget* page = nullptr;
};

class PluginHost {
public:
    PluginHost() = default;
    ~PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    // Loads every lib*.so of the folder except the main-window plug-in
    // itself, in name order; files that are no UI plug-in are skipped with a
    // log line. Returns the number loaded.
    int LoadAll(const QString& folder, const QString& selfFileName);
    // Binds the managers, initialises each plug-in and makes its module
    // widget and page.
    void Start(const std::vector<KBPluginAPI::IAbstractResourceManager*>& managers);
    // UninitUI on every plug-in (the pages stay until their owner deletes them).
    void UninitAll();
    // Deletes the root objects and unloads the libraries; the pages must be
    // gone by then.
    void UnloadAll();

    std::vector<LoadedPlugin>& Plugins() { return m_plugins; }

    static eModuleIndex ModuleOf(const std::string& pluginId);

private:
    std::vector<LoadedPlugin> m_plugins;
    bool m_bUninit = false;
};

}  // namespace Hearth
