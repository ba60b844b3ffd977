// What the alarm-scheme benchmarks share: a host that lends the pages the
// simulated site's device manager only.
#pragma once

#include <string>

#include "Controller/HostServices.h"
#include "KBPluginAPI/KBPluginAPI.h"
#include "KWDXLogic/KWDXLogic.h"

class AlertwrightBenchHost final : public KBPluginAPI::IWDXManager {
public:
    std::string GetName() const override { return "WDXPluginManager"; }
    int GetVersion() const override { return 1; }
    void* Reserved20() override { return nullptr; }
    void* Reserved21() override { return nullptr; }
#define KB_BENCH_HOST_GETTER(slot, type, getter) \
    type getter() override { return static_cast<type>(Pick(slot)); }
#define KB_BENCH_HOST_RECORDED(slot, type, getter, member) KB_BENCH_HOST_GETTER(slot, type, getter)
    KB_HOST_SERVICES(KB_BENCH_HOST_RECORDED, KB_BENCH_HOST_GETTER)
#undef KB_BENCH_HOST_RECORDED
#undef KB_BENCH_HOST_GETTER

private:
    void* Pick(int slot) const { return slot == 10 ? KWDXLogic::GetDeviceManager() : nullptr; }
};
