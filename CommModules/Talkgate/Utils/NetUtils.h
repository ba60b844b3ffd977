// Local address of this PC as the intercom writes it into Contact, "o=" and "c=".
#pragma once

namespace Quelt {

struct QUELT_IP {
    char szIp[64];
};

class CNetUtils {
public:
    // The IPv4 address of the interface that routes to serverIp (no packet is
    // sent: the kernel's route choice of an unconnected UDP socket is asked).
    // Without a usable server address: the first non-loopback IPv4 interface
    // that is up, else "127.0.0.1". Always writes an address and returns 0.
    static int GetLocalIP(QUELT_IP& ip, const char* serverIp = nullptr);
};

}  // namespace Quelt
