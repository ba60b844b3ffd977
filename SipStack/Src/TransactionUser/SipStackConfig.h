// The stack configuration records (copied whole; texts are NUL-terminated)
// and the helpers every transaction user shares: the choice between the
// IPv4 and IPv6 URI sets, this side's Contact, the transport index, the
// peer address of a request and a scoped lock.
#pragma once

#include <stdint.h>

#include <string>

#include "Message/SipMessage.h"
#include "Utils/SipNetTypes.h"
#include "Utils/SipUtils.h"

struct SipStackConfig {
    char userName[64];
    char password[64];
    char userID[64];
    char localUri[64];
    char contactUri[64];
    char proxyUri[64];
    char routeUri[64];
    char userAgent[128];
    int32_t localPort;
    int32_t registerExpires;
    uint8_t registrarEnable;
    uint8_t reserved1;
    uint8_t proxyMode;
    uint8_t proxyAuthEnable;
    int32_t optionFlags;
    char realm[64];
    int32_t transportType;
    int32_t ipv6Enable;
    char listenIp[64];
    char reserved2[64];
    int32_t timerC;
    int32_t disableRegRetran;
    int32_t threadModel;
    int32_t maxRetranTime;
    char localUri6[128];
    char contactUri6[128];
    char proxyUri6[128];
    char routeUri6[128];
    uint32_t udpBufferLen;
    uint32_t tcpBufferLen;
    uint8_t idleTimeout;
    uint8_t disableListenFlag;
    uint16_t portMin;
    uint16_t portMax;
    uint16_t socketRecvBufferKB;
    uint16_t socketSendBufferKB;
    uint16_t ictRetryInterval;
    uint16_t txnKeyType;
};

struct SipStackBasicConfig {
    char userName[64];
    char password[64];
    char userID[64];
    char localUri[64];
    char contactUri[64];
    char proxyUri[64];
    char routeUri[64];
    char userAgent[64];
    int32_t localPort;
    int32_t registerExpires;
    uint8_t registrarEnable;
    uint8_t reserved1;
    uint8_t proxyMode;
    uint8_t proxyAuthEnable;
    int32_t optionFlags;
    char realm[64];
    int32_t transportType;
    int32_t ipv6Enable;
    char listenIp[64];
    char reserved2[64];
    int32_t timerC;
    int32_t disableRegRetran;
    int32_t threadModel;
};

// Transport values of the configuration.
enum { SIP_CFG_UDP = 0, SIP_CFG_TCP = 1, SIP_CFG_TLS = 3, SIP_CFG_UDP_TCP = 4 };

// The URI set of one address family.
struct SipUriSet {
    const char* local;
    const char* contact;
    const char* proxy;
    const char* route;
};

SipUriSet sip_tuUriSet(const SipStackConfig* cfg, bool ipv6);
// Via transport index: 1 TCP, 2 TLS, else 0 UDP.
int sip_tuTransportIndex(const SipStackConfig* cfg);
// "<uri>" unless the text already holds '<'; the local URI when no contact is set.
std::string sip_tuContact(const SipUriSet& set);
void sip_tuLocalAddr(const SipStackConfig* cfg, NetworkCfg* out);
// Peer of a request: top-Via host and port (5060 when absent), with
// "received" and a non-empty "rport" taking precedence (RFC 3581).
int sip_tuPeerAddr(SipMsg* msg, std::string* host, int* port);
// Copies text into a fixed field; false when it does not fit.
bool sip_tuCopyField(char* field, size_t size, const char* text);

class SipLock {
public:
    explicit SipLock(SipMutex* m) : m_mutex(m) {
        if (m_mutex) sip_mutexLock(m_mutex);
    }
    ~SipLock() { unlock(); }
    void unlock() {
        if (m_mutex) sip_mutexUnlock(m_mutex);
        m_mutex = nullptr;
    }
    SipLock(const SipLock&) = delete;
    SipLock& operator=(const SipLock&) = delete;

private:
    SipMutex* m_mutex;
};
