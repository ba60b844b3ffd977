/*
 * Resolves a host name to one numeric address text, preferring IPv4 and blocking while getaddrinfo
 * works. On failure the result is -1 and, unless out is null, an empty string.
 */
#include "kbl/DNetUtil.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace kbl {

int DNetUtil::ResolveAddr(const char* host, char out[46]) {
    if (!out) return -1;
    out[0] = '\0';
    if (!host || !*host) return -1;

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Asking for one socket type avoids getting the same address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &list) != 0 || !list) return -1;

    const addrinfo* chosen = nullptr;
    for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET) {
            chosen = ai;
            break;
        }
        if (!chosen && ai->ai_family == AF_INET6) chosen = ai;
    }
    int rc = -1;
    if (chosen) {
        const void* addr =
            chosen->ai_family == AF_INET
                ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(chosen->ai_addr)->sin_addr)
                : static_cast<const void*>(
                      &reinterpret_cast<const sockaddr_in6*>(chosen->ai_addr)->sin6_addr);
        if (inet_ntop(chosen->ai_family, addr, out, 46)) rc = 0;
    }
    freeaddrinfo(list);
    if (rc != 0) out[0] = '\0';
    return rc;
}

}  // namespace kbl
