// One plug-in's copy of the registry and the record, for white-box tests:
// compiled once per plug-in with that plug-in's identity and traits.
#include "CInterfaceSetManager.h"
#include "WDXMoudleManager.h"
#include "ModulePage.h"
#include "UiPluginProbe.h"

namespace KB_UI_PLUGIN {
namespace Testing {

namespace {

using UiFramework::HostService;

// One row of the getter table. The getter is a plain function pointer, which the lambdas below
// convert to because they capture nothing.
struct Entry {
    HostService service;
    const char* name;
    void* (*getter)(CInterfaceSetManager&);
};

// The void* return type brings getters with different pointer types under the one signature of
// Entry.
#define KB_PROBE_GETTER(slot, type, getter) \
    {HostService::getter, #getter, [](CInterfaceSetManager& r) -> void* { return r.getter(); }},
#define KB_PROBE_RECORDED_GETTER(slot, type, getter, member) KB_PROBE_GETTER(slot, type, getter)
// The device function getter is written out by hand. Its cast to the base comes before the change
// to void*, because a void* keeps the bare address and the test compares it with that of the base.
const Entry kGetters[] = {
    {HostService::GetDeviceFunctionManager, "GetDeviceFunctionManager",
     [](CInterfaceSetManager& r) -> void* {
         return static_cast<KBPluginAPI::IAbstractResourceManager*>(r.GetDeviceFunctionManager());
     }},
    KB_HOST_SERVICES(KB_PROBE_RECORDED_GETTER, KB_PROBE_GETTER)};
#undef KB_PROBE_RECORDED_GETTER
#undef KB_PROBE_GETTER

}  // namespace

UiPluginProbe::Copy FrameworkProbe() {
    UiPluginProbe::Copy copy;
    for (const Entry& entry : kGetters) {
        // A getter whose service the plug-in's traits leave out gets no entry, so the test sees it
        // as an absent name rather than a null answer.
        if (!UiFramework::Offers<ModuleTraits>(entry.service)) {
            continue;
        }
        auto getter = entry.getter;
        copy.getters.push_back({entry.name, [getter](const UiPluginProbe::Managers& managers) {
                                    // Each call fills a new registry in the order of the list, so
                                    // managers from an earlier call cannot affect the answer.
                                    CInterfaceSetManager registry;
                                    for (KBPluginAPI::IAbstractResourceManager* m : managers) {
                                        registry.AddAbstractLarder(m);
                                    }
                                    return getter(registry);
                                }});
    }
    copy.addNotification = [](const QString& title, const QString& text, int type) {
        WDXMoudleManager record;
        record.AddNotification(title, text, type);
    };
    copy.recordSize = sizeof(WDXMoudleManager);
    return copy;
}

}  // namespace Testing
}  // namespace KB_UI_PLUGIN
