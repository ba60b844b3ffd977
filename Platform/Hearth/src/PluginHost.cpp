/*
 * Finds plug-in libraries in a folder, keeps one record for each usable one, and takes them
 * through binding, initialising, uninitialising and unloading. LoadAll fills the list that the
 * other steps walk, so it comes before Start. At the end UninitAll must precede UnloadAll, with
 * the pages deleted in between.
 */
#include "PluginHost.h"

#include <QDir>
#include <QFileInfo>

#include "kbl/DPrintLog.h"

namespace Hearth {

namespace {

void LogLine(int level, const char* func, const QString& text) {
    // The text goes in as an argument, so a percent sign in a file name or error is not read as a
    // format.
    kbl::DPrintLog::instance()->Log("Hearth/PluginHost", 0, func, "", level, "%s", text.toUtf8().constData());
}

}  // namespace

// Both calls do nothing if the owner has made them already.
PluginHost::~PluginHost() {
    UninitAll();
    UnloadAll();
}

// The match is exact; a plug-in with another id still loads, under MODULE_INDEX_NONE.
eModuleIndex PluginHost::ModuleOf(const std::string& pluginId) {
    if (pluginId == "Rigwright") return MODULE_INDEX_DEVICECONFIG;
    if (pluginId == "Setwright") return MODULE_INDEX_SYSTEMCONFIG;
    if (pluginId == "Alertdeck") return MODULE_INDEX_ALARMCENTER;
    if (pluginId == "Alertwright") return MODULE_INDEX_ALARMCONFIG;
    if (pluginId == "Quarry") return MODULE_INDEX_LOGSEARCH;
    if (pluginId == "Alertplug") return MODULE_INDEX_SOLUTIONPANEL;
    return MODULE_INDEX_NONE;
}

int PluginHost::LoadAll(const QString& folder, const QString& selfFileName) {
    const QFileInfoList files =
        QDir(folder).entryInfoList(QStringList{QStringLiteral("lib*.so")}, QDir::Files, QDir::Name);
    for (const QFileInfo& file : files) {
        if (file.fileName() == selfFileName) continue;
        auto loader = std::make_unique<QPluginLoader>(file.absoluteFilePath());
        QObject* root = loader->instance();
        if (!root) {
            LogLine(5, "LoadAll", QStringLiteral("skip %1: %2").arg(file.fileName(), loader->errorString()));
            continue;
        }
        auto* api = qobject_cast<KBPluginAPI::IClientUIPluginAPI*>(root);
        if (!api) {
            LogLine(5, "LoadAll", QStringLiteral("skip %1: not a UI plug-in").arg(file.fileName()));
            // Destroying a QPluginLoader does not unload its library, so a rejected one is
            // unloaded here.
            loader->unload();
            continue;
        }
        LoadedPlugin plugin;
        plugin.loader = std::move(loader);
        plugin.api = api;
        plugin.id = api->GetPluginID();
        plugin.module = ModuleOf(plugin.id);
        LogLine(4, "LoadAll",
                QStringLiteral("loaded %1 (%2)").arg(file.fileName(), QString::fromStdString(plugin.id)));
        m_plugins.push_back(std::move(plugin));
    }
    // Counts the whole list, so a second call would include the plug-ins of the first.
    return static_cast<int>(m_plugins.size());
}

void PluginHost::Start(const std::vector<KBPluginAPI::IAbstractResourceManager*>& managers) {
    for (LoadedPlugin& plugin : m_plugins) {
        // Every manager is bound before InitLogical, but a later plug-in is bound only after this
        // one is fully started.
        for (KBPluginAPI::IAbstractResourceManager* manager : managers) plugin.api->Bind(manager);
        plugin.api->InitLogical();
        plugin.api->InitUI();
        KBPluginAPI::IAbstractUI* ui = plugin.api->GetAbstractUI();
        plugin.widget = ui ? ui->CreateAbstractWidget() : nullptr;
        plugin.page = plugin.widget ? plugin.widget->GetWidget() : nullptr;
        if (!plugin.page)
            LogLine(5, "Start", QStringLiteral("%1 gives no page").arg(QString::fromStdString(plugin.id)));
    }
}

void PluginHost::UninitAll() {
    if (m_bUninit) return;
    m_bUninit = true;
    for (LoadedPlugin& plugin : m_plugins) {
        plugin.api->UninitUI();
        plugin.api->UninitLogical();
        // The page pointer stays, since the page outlives this step.
        plugin.widget = nullptr;
    }
}

void PluginHost::UnloadAll() {
    // Reverse order of loading.
    for (auto it = m_plugins.rbegin(); it != m_plugins.rend(); ++it) {
        // Cleared first, as the object behind api goes with the unload.
        it->page = nullptr;
        it->api = nullptr;
        it->loader->unload();  // deletes the root object
    }
    m_plugins.clear();
}

}  // namespace Hearth
