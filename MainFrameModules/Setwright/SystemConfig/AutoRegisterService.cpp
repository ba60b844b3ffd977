/*
 * Chooses the auto-register service to use: the test's own if one is set, else an adapter that
 * forwards to the host's SDK entity, or null without an entity.
 */
#include "SystemConfig/AutoRegisterService.h"

#include "WDXMoudleManager.h"
#include "Keystone/QueltSdk.h"

namespace {

IAutoRegisterService* g_testService = nullptr;

// The SDK entity's auto-register listener.
class EntityAutoRegister final : public IAutoRegisterService {
public:
    Quelt::IQUELTEntity* entity = nullptr;

    void Stop() override { entity->StopAutoRegister(); }
    int Start(const std::string& ipUtf8, int port) override {
        return entity->StartAutoRegister(ipUtf8.c_str(), port);
    }
};

}  // namespace

IAutoRegisterService* CurrentAutoRegisterService() {
    if (g_testService) return g_testService;
    if (!theApp.pQUELT) return nullptr;
    static EntityAutoRegister service;
    // Set again on each call, so the shared adapter follows the host's current entity.
    service.entity = theApp.pQUELT;
    return &service;
}

void SetAutoRegisterServiceForTest(IAutoRegisterService* service) { g_testService = service; }
