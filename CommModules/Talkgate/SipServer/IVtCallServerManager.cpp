/*
 * Keeps one process-wide factory pointer in an atomic, so that one thread can install it while
 * another creates managers.
 */
#include "SipServer/IVtCallServerManager.h"

#include <atomic>

namespace Quelt {

namespace {
std::atomic<VtCallServerManagerFactory> g_factory{nullptr};
}  // namespace

void SetVtCallServerManagerFactory(VtCallServerManagerFactory factory) { g_factory.store(factory); }

IVtCallServerManager* CreateVtCallServerManager(const std::string& ip, int port, IVtCallObserver* observer,
                                                int numberingMode) {
    // Loaded once, so the pointer tested is the pointer called.
    VtCallServerManagerFactory factory = g_factory.load();
    return factory != nullptr ? factory(ip, port, observer, numberingMode) : nullptr;
}

}  // namespace Quelt
