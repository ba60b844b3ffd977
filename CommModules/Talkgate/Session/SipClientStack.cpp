/*
 * Fills the SIP stack's configuration from the account texts, local IP and port, and keeps one
 * process-wide factory pointer from which new stacks are made. The two halves don't depend on each
 * other. A factory has to be stored before CreateSipClientStack gives anything but null.
 */
#include "Session/SipClientStack.h"

#include <atomic>
#include <cstdio>

namespace Quelt {

namespace {
std::atomic<SipClientStackFactory> g_factory{nullptr};

// The URI texts are formatted into 256-character buffers.
std::string Format256(const char* fmt, const std::string& a, const std::string& b, int port = -1) {
    // snprintf cuts a longer result to 255 characters plus the terminator, so an overlong call
    // number shortens the URI.
    char buf[256];
    if (port < 0) {
        std::snprintf(buf, sizeof(buf), fmt, a.c_str(), b.c_str());
    } else {
        std::snprintf(buf, sizeof(buf), fmt, a.c_str(), b.c_str(), port);
    }
    return buf;
}
}  // namespace

SipClientConfig BuildSipClientConfig(const std::string& callNum, const std::string& userId,
                                     const std::string& password, const std::string& localIp, int sipPort) {
    SipClientConfig config;
    config.strUserId = userId;
    config.strPassword = password;
    config.strAuthUserId = userId;
    config.strLocalUri = Format256("sip:%s@%s", callNum, "127.0.0.1");
    config.strContact = Format256("<sip:%s@%s:%d>", callNum, localIp, sipPort);
    config.strServerUri = "sip:127.0.0.1:4444";
    config.strUserAgent = "WardexPlusClient";
    config.nLocalPort = sipPort;
    config.nExpires = 60;
    config.bRegistrar = 1;
    config.strRealm = "VDP";
    config.strLocalIp = localIp;
    config.strCallNum = callNum;
    // isRegisteredServer is still empty at this point; a caller that wants the check sets it on
    // the returned config.
    return config;
}

void SetSipClientStackFactory(SipClientStackFactory factory) { g_factory.store(factory); }

ISipClientStack* CreateSipClientStack() {
    SipClientStackFactory factory = g_factory.load();
    return factory != nullptr ? factory() : nullptr;
}

}  // namespace Quelt
