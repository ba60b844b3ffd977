// A host that lends the pages the simulated site's device manager and the
// login component, and nothing else.
#pragma once

#include <KBPluginAPI/KBPluginAPI.h>

#include "Controller/CInterfaceSetManager.h"
#include "Controller/HostServices.h"
#include "Controller/WDXMoudleManager.h"
#include "KWDXLogic/KWDXLogic.h"
#include "Kickoff/KickoffComponent.h"

namespace AlertdeckTest {

class TestHost final : public KBPluginAPI::IWDXManager {
public:
    std::string GetName() const override { return "WDXPluginManager"; }
    int GetVersion() const override { return 1; }
    void* Reserved20() override { return nullptr; }
    void* Reserved21() override { return nullptr; }
#define KB_TEST_HOST_GETTER(slot, type, getter) \
    type getter() override { return static_cast<type>(Pick(slot)); }
#define KB_TEST_HOST_RECORDED(slot, type, getter, member) KB_TEST_HOST_GETTER(slot, type, getter)
    KB_HOST_SERVICES(KB_TEST_HOST_RECORDED, KB_TEST_HOST_GETTER)
#undef KB_TEST_HOST_RECORDED
#undef KB_TEST_HOST_GETTER

    KWDXLogic::IDeviceManager* devices = KWDXLogic::GetDeviceManager();
    Kickoff::IKickoffComponent* kickoff = Kickoff::GetKickoffComponent();

private:
    void* Pick(int slot) const {
        if (slot == 10) return devices;
        if (slot == 28 || slot == 29) return kickoff;
        return nullptr;
    }
};

// The plug-in's registry with the host bound, and theApp filled from it
// while the object lives (emptied again after).
class BoundHost {
public:
    explicit BoundHost(bool withHost = true) {
        if (withHost) registry.AddAbstractLarder(&host);
        registry.GetMoudleManager(theApp);
    }
    ~BoundHost() {
        Alertdeck::CInterfaceSetManager empty;
        empty.GetMoudleManager(theApp);
    }
    TestHost host;
    Alertdeck::CInterfaceSetManager registry;
};

}  // namespace AlertdeckTest
