/*
 * Turns a host text into a numeric IPv4 or IPv6 address and prints it back. SetIp tries the text
 * as an IPv4 literal, then as an IPv6 literal, and only then asks the resolver, which can block.
 * The stored type tells GetIpStr which of the two address fields is valid; after a failed SetIp it
 * is TYPE_NONE and GetIpStr returns null.
 */
#include "SockAddrHolder.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <string.h>
#include <sys/socket.h>

namespace sipstack_net {

int SockAddrStorage::SetIp(const char* text) {
    m_realType = TYPE_NONE;
    if (!text || !*text) return -1;
    if (inet_pton(AF_INET, text, &m_v4) == 1) {
        m_realType = TYPE_IPV4;
        return 0;
    }
    if (inet_pton(AF_INET6, text, &m_v6) == 1) {
        if (IN6_IS_ADDR_V4MAPPED(&m_v6)) {
            memcpy(&m_v4, &m_v6.s6_addr[12], 4);
            m_realType = TYPE_IPV4;
        } else {
            m_realType = TYPE_IPV6;
        }
        return 0;
    }
    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type keeps the resolver from listing the same address once per type.
    hints.ai_socktype = SOCK_DGRAM;
    struct addrinfo* res = nullptr;
    if (getaddrinfo(text, nullptr, &hints, &res) != 0 || !res) return -1;
    int ret = -1;
    // The first IPv4 or IPv6 entry wins, in the resolver's order.
    for (struct addrinfo* ai = res; ai; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET) {
            m_v4 = reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr;
            m_realType = TYPE_IPV4;
            ret = 0;
            break;
        }
        if (ai->ai_family == AF_INET6) {
            m_v6 = reinterpret_cast<sockaddr_in6*>(ai->ai_addr)->sin6_addr;
            m_realType = TYPE_IPV6;
            ret = 0;
            break;
        }
    }
    freeaddrinfo(res);
    return ret;
}

char* SockAddrStorage::GetIpStr(char* buffer, unsigned int size) const {
    if (!buffer || size == 0) return nullptr;
    if (m_realType == TYPE_IPV4) return inet_ntop(AF_INET, &m_v4, buffer, size) ? buffer : nullptr;
    if (m_realType == TYPE_IPV6) return inet_ntop(AF_INET6, &m_v6, buffer, size) ? buffer : nullptr;
    return nullptr;
}

}  // namespace sipstack_net
