// Address records shared by the message, the transactions and the transports,
// passed and copied by value.
#pragma once

#include <stdint.h>

struct NetworkCfg {
    char ip[256];  // IP address or host text, NUL-terminated
    uint32_t port;
    uint32_t ipType;    // 0 IPv4, 1 IPv6
    uint32_t netProto;  // 0 UDP, 1 TCP, 2 TLS
};
