// The module-manager record of a UI plug-in, compiled into the plug-in's own
// namespace (UiPluginIdentity.h).
#pragma once

#include <KBPluginAPI/KBPluginAPI.h>

#include <QString>

#include "ModuleTraits.h"
#include "ModulePage.h"
#include "UiPluginIdentity.h"

namespace KB_UI_PLUGIN {

// The record through which this plug-in's pages reach host services. The
// host owns every service; the record only points at them.
class WDXMoudleManager : public KBPluginAPI::IMoudleManager,
                         public UiFramework::RecordTail<ModuleTraits::kRecordReservedByte> {
public:
    WDXMoudleManager();
    ~WDXMoudleManager();
    WDXMoudleManager(const WDXMoudleManager&) = delete;
    WDXMoudleManager& operator=(const WDXMoudleManager&) = delete;

    // type 2 picture, 3 record, 4 file notification (title and text); any
    // other type a text notification of the text alone. Callable from any
    // thread.
    void AddNotification(const QString& title, const QString& text, int type);
};

}  // namespace KB_UI_PLUGIN

// Each plug-in library has and exports its own record.
extern __attribute__((visibility("default"))) KB_UI_PLUGIN::WDXMoudleManager theApp;
