/*
 * Finds the IPv4 address under which this PC is reachable for a SIP server. GetLocalIP asks for
 * the route to the server first, then walks the interfaces, and falls back to loopback. Both
 * helpers write the output only on success, so a failed attempt leaves nothing behind for the next
 * one.
 */
#include "Utils/NetUtils.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "Utils/TextUtils.h"

namespace Quelt {

namespace {

bool RouteSourceFor(const char* serverIp, char (&out)[64]) {
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(5060);
    if (serverIp == nullptr || ::inet_pton(AF_INET, serverIp, &server.sin_addr) != 1) {
        return false;
    }
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in local{};
    socklen_t len = sizeof(local);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof(server)) == 0 &&
              ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0 &&
              local.sin_addr.s_addr != htonl(INADDR_ANY);
    ::close(fd);
    if (ok) {
        char text[INET_ADDRSTRLEN] = {0};
        ::inet_ntop(AF_INET, &local.sin_addr, text, sizeof(text));
        CopyText(out, text);
    }
    return ok;
}

bool FirstInterfaceAddress(char (&out)[64]) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return false;
    }
    bool found = false;
    for (ifaddrs* it = list; it != nullptr && !found; it = it->ifa_next) {
        // getifaddrs may list interfaces without an address, so the null check must precede
        // reading the family.
        if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) continue;
        if ((it->ifa_flags & IFF_UP) == 0 || (it->ifa_flags & IFF_LOOPBACK) != 0) continue;
        char text[INET_ADDRSTRLEN] = {0};
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr, text, sizeof(text));
        CopyText(out, text);
        found = true;
    }
    ::freeifaddrs(list);
    return found;
}

}  // namespace

int CNetUtils::GetLocalIP(QUELT_IP& ip, const char* serverIp) {
    if (RouteSourceFor(serverIp, ip.szIp) || FirstInterfaceAddress(ip.szIp)) {
        return 0;
    }
    CopyText(ip.szIp, "127.0.0.1");
    return 0;
}

}  // namespace Quelt
