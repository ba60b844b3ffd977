// The SIP stack as a component: the factory "SipStack" (class id "Local")
// in the component registry, registered by initSipStackComponentLibrary(),
// creates ISipStack objects, each over one stack object of the core.
#pragma once

#include <Infra/Component.h>
#include <Infra/Function.h>

#include <stdint.h>

#include "ComponentAdapt/SipHandlerClasses.h"

namespace Tarsk {
namespace SipStack {

// Reached through SipConfigInfo::extConfig. The fields are 16 bits wide, so a larger number loses
// its high bits on assignment: 70000 would arrive as 4464.
struct SipConfigExt {
    uint16_t portMin;
    uint16_t portMax;
    uint16_t socketRecvBufferKB;
    uint16_t socketSendBufferKB;
    uint16_t ictRetryInterval;  // cap of the INVITE retransmission interval in ms; 0 = no cap
    uint16_t txnKeyType;
};

// A plain aggregate without initialisers: create it with empty braces, so that unset numbers are 0
// and unset pointers null instead of indeterminate. It frees nothing, so the strings and extConfig
// remain the business of whoever filled it in.
struct SipConfigInfo {
    int64_t reserved64;
    int32_t reserved32;
    const char* userName;
    const char* password;
    const char* userID;
    const char* localUri;
    const char* contactUri;
    const char* proxyUri;
    const char* routeUri;
    const char* userAgent;
    int32_t localPort;
    int32_t registerExpires;
    uint8_t registrarEnable;
    uint8_t reserved8;
    uint8_t proxyMode;
    uint8_t proxyAuthEnable;
    int32_t optionFlags;
    const char* realm;
    int32_t transportType;
    int32_t ipv6Enable;
    int32_t timerC;
    int32_t disableRegRetran;
    int32_t threadModel;
    int32_t maxRetranTime;
    const char* localUri6;
    const char* contactUri6;
    const char* proxyUri6;
    const char* routeUri6;
    uint16_t udpBufferKB;
    uint16_t tcpBufferKB;
    uint8_t idleTimeout;
    uint8_t disableListenFlag;
    SipConfigExt* extConfig;
    uint16_t reserved16;
    const char* listenIp;
    const char* reservedText;
};

struct SipTLSConfig {
    int32_t reserved;
    const char* text;
};

// Callers reach these methods through the virtual table, so adding, removing or reordering them
// means rebuilding every user of the interface.
class SIPSTACK_CLASS_API ISipStack : public Component::IUnknown {
public:
    // Counts up from 1, so LogWarn is 3 and LogDebug is 6.
    enum LogLevel { LogFatal = 1, LogError, LogWarn, LogInfo, LogTrace, LogDebug };

    class SIPSTACK_CLASS_API IFactory : public Component::IFactoryUnknown {};

    virtual bool setConfig(SipConfigInfo& info) = 0;
    virtual bool start() = 0;
    virtual bool attachHandler(int id, Component::IUnknown* handler) = 0;
    // The double pointer lets the call pass a handler back, where attachHandler only takes one in.
    virtual bool detachHandler(int id, Component::IUnknown** handler) = 0;
    virtual bool stop() = 0;
    virtual bool setTLSConfig(SipTLSConfig& config) = 0;
    virtual bool isConnected(const char* ip, int port, int addrType) = 0;
    virtual bool setLogLevel(LogLevel level) = 0;
    virtual bool setLogPrinter(Infra::TFunction1<void, const char*> printer) = 0;
};

}  // namespace SipStack
}  // namespace Tarsk

// C linkage keeps the symbol name unmangled, and default visibility exports it even from a library
// built with hidden symbols.
extern "C" __attribute__((visibility("default"))) void initSipStackComponentLibrary();
