#include "SystemConfig/AutoRegisterService.h"

namespace {

IAutoRegisterService* g_testService = nullptr;

}  // namespace

IAutoRegisterService* CurrentAutoRegisterService() {
    // The platform SDK stand-in does not offer its entity yet, so the host
    // hands none; until then only a test service is driven.
    return g_testService;
}

void SetAutoRegisterServiceForTest(IAutoRegisterService* service) { g_testService = service; }
