// The platform SDK's auto-register service (a listener to which devices
// register themselves), as the device settings page drives it.
#pragma once

#include <string>

class IAutoRegisterService {
public:
    virtual ~IAutoRegisterService() = default;
    virtual void Stop() = 0;
    // 0 when the service listens on that local address and port.
    virtual int Start(const std::string& ipUtf8, int port) = 0;
};

// The service of the SDK entity that the host hands the plug-in; null while
// the host has none, and the page then skips the calls.
IAutoRegisterService* CurrentAutoRegisterService();
// Tests put a service of their own in place (null: back to the host's).
void SetAutoRegisterServiceForTest(IAutoRegisterService* service);
