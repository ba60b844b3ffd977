// What crosses the seam between the transports and the transaction manager
// above them: how a listen address is run, the message record handed both
// ways, the callbacks through which the transports report upward, and the
// table of the transport manager's functions that the manager's facade
// forwards to. The transports declare it; the transaction manager includes it.
#pragma once

#include <stdint.h>

#include "Utils/SipNetTypes.h"

struct SipMsg;

// How a listen address and its connections are run.
struct TportCfg {
    uint32_t recvBufferLen;  // UDP: receive length; above 4096 raises the default
    uint32_t sendBufferLen;  // UDP: send length (default 4096); TCP: maximum message length (default 524288)
    uint32_t socketRecvBuffer;  // SO_RCVBUF; 0 keeps the system's
    uint32_t socketSendBuffer;  // SO_SNDBUF; 0 keeps the system's
    uint8_t idleTimeout;        // TCP/TLS: idle seconds before a connection is closed; 0 keeps 33
    uint8_t disable;   // TCP/TLS: 1 = no listening socket, outgoing connections bind the listen address
    uint16_t portMin;  // TCP: first local port for outgoing connections; 0 = any
    uint16_t portMax;  // TCP: last local port for outgoing connections
};

// The PEM file of a TLS listen address.
struct TlsCfg {
    char pemPath[1024];
};

// One message between the core and the transports.
struct TportMsg {
    SipMsg* msg;
    uint32_t tportKey;  // send: 0 or the entry to use; receive/failure: the entry concerned
    NetworkCfg localAddr;
    NetworkCfg remoteAddr;
};

// A received message or a send failure, reported upward on a network thread.
typedef void (*SipTportMsgCallback)(TportMsg* msg, void* userData);

// The transport functions the facade forwards to; a test replaces them with a
// fake transport.
struct SipTportOps {
    void* (*create)(SipTportMsgCallback onReceive, SipTportMsgCallback onSendFailed, void* user);
    int (*destroy)(void* handle);
    int (*addTport)(void* handle, const NetworkCfg* addr, const TportCfg* cfg, const TlsCfg* tls);
    int (*removeTport)(void* handle, const NetworkCfg* addr);
    uint32_t (*sendMsg)(void* handle, TportMsg* msg);
    int (*isConnected)(const char* ip, uint32_t port, int timeoutMs);
};
