/*
 * Keeps one IPv6 endpoint in a sockaddr_in6, filled from literals, host names or ready socket
 * addresses. When a name has no IPv6 result, an IPv4 lookup follows and its address is stored in
 * the mapped form ::ffff:a.b.c.d, so it still fits an IPv6 socket. Link-local literals take a
 * further path: LookupScope asks getIFScopeID, which goes through the interfaces and reads their
 * addresses with getAddressInfo, to find the scope id. The setters return 0 or -1, while the two
 * interface helpers have return codes of their own.
 */
#include "Socket/SockAddrIPv6.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "Core/NetLog.h"
#include "Infra/Log.h"
#include "Socket/GetHostByName.h"
#include "Socket/NetCheck.h"

namespace Tarsk {
namespace NetFramework {

static const char* kSrc = "Src/Socket/SockAddrIPv6";

const char* CSockAddrIPv6::sm_if_inet6_path = "/proc/net/if_inet6";

CSockAddrIPv6::CSockAddrIPv6() : CSockAddr(SOCKADDR_TYPE_IPV6) { memset(&m_addr, 0, sizeof(m_addr)); }

CSockAddrIPv6::CSockAddrIPv6(const char* text, unsigned short port) : CSockAddrIPv6() { SetAddr(text, port); }

CSockAddrIPv6::CSockAddrIPv6(const char* text, unsigned short port, unsigned int scopeId) : CSockAddrIPv6() {
    SetAddr(text, port, scopeId);
}

CSockAddrIPv6::CSockAddrIPv6(const sockaddr_in6* sa) : CSockAddrIPv6() {
    // A null pointer or another family is ignored, which leaves the object zeroed.
    if (sa && sa->sin6_family == AF_INET6) memcpy(&m_addr, sa, sizeof(m_addr));
}

// Zeroing first matters because the assignment skips the address when the source has no AF_INET6
// family.
CSockAddrIPv6::CSockAddrIPv6(const CSockAddrIPv6& o) : CSockAddrIPv6() { *this = o; }

CSockAddrIPv6& CSockAddrIPv6::operator=(const CSockAddrIPv6& o) {
    m_type = o.m_type;
    // A source whose family is not AF_INET6, such as a default-constructed object, leaves the
    // address already held here in place.
    if (o.m_addr.sin6_family == AF_INET6) memcpy(&m_addr, &o.m_addr, sizeof(m_addr));
    return *this;
}

CSockAddrIPv6::~CSockAddrIPv6() { INFRA_ASSERT(m_type == SOCKADDR_TYPE_IPV6); }

int CSockAddrIPv6::SetAddr(const char* text, unsigned short port) {
    // Clears any old scope id and flow info. It also means that a failed call leaves the object
    // zeroed rather than holding its previous address.
    memset(&m_addr, 0, sizeof(m_addr));
    if (SetIp(text) != 0) return -1;
    m_addr.sin6_family = AF_INET6;
    m_addr.sin6_port = htons(port);
    return 0;
}

int CSockAddrIPv6::SetAddr(const char* text, unsigned short port, unsigned int scopeId) {
    if (SetAddr(text, port) != 0) return -1;
    // Set last, because the call above clears the field and may fill it from the interface lookup;
    // the caller's id overrides both.
    m_addr.sin6_scope_id = scopeId;
    return 0;
}

int CSockAddrIPv6::SetAddr(const sockaddr_in6* sa) {
    if (!sa || sa->sin6_family != AF_INET6) return -1;
    memcpy(&m_addr, sa, sizeof(m_addr));
    return 0;
}

// Acts only on text that starts with fe80 in either case, so 2001:db8::1 returns at once. When no
// interface matches, the scope id stays as it was and a warning is logged; SetIp still succeeds.
void CSockAddrIPv6::LookupScope(const char* text) {
    if (strlen(text) < 4 || strncasecmp(text, "fe80", 4) != 0) return;
    int scope = getIFScopeID(text);
    if (scope >= 1)
        m_addr.sin6_scope_id = static_cast<uint32_t>(scope);
    else
        NF_LOG(NF_WARN, kSrc, "this:%p %s : getIFScopeID failed! Invalid scope_id :%d, ipstr: %s\n",
               static_cast<void*>(this), "SetIp", scope, text);
}

int CSockAddrIPv6::SetIp(const char* text) {
    if (!text) {
        NF_LOG(NF_WARN, kSrc, "this:%p %s : SetIp failed! Invalid parameter, ipstr :%s\n",
               static_cast<void*>(this), "SetIp", "(null)");
        return -1;
    }
    in6_addr a6;
    // A literal replaces only the address and perhaps the scope id. Family and port are left to
    // the caller, which is why SetAddr and SetDomainName set both themselves.
    if (inet_pton(AF_INET6, text, &a6) == 1) {
        m_addr.sin6_addr = a6;
        LookupScope(text);
        return 0;
    }
    // Saved because a successful lookup overwrites the whole structure. The value is already in
    // network order, so it goes back without htons.
    unsigned short port = m_addr.sin6_port;
    ADDR_INFO req{text, AF_INET6, 0};
    sockaddr_in6 buf{};
    if (CGetHostByName::Instance()->getAddrInfo(req, &buf, sizeof(buf), 3000)) {
        m_addr = buf;
        m_addr.sin6_port = port;
        return 0;
    }
    // No IPv6 result, so ask for IPv4. The same buffer is reused and then read as a sockaddr_in.
    ADDR_INFO req4{text, AF_INET, 0};
    if (!CGetHostByName::Instance()->getAddrInfo(req4, &buf, sizeof(sockaddr_in), 3000)) return -1;
    in_addr v4 = reinterpret_cast<sockaddr_in*>(&buf)->sin_addr;
    memset(&m_addr.sin6_addr, 0, sizeof(m_addr.sin6_addr));
    m_addr.sin6_addr.s6_addr[10] = 0xFF;
    m_addr.sin6_addr.s6_addr[11] = 0xFF;
    memcpy(m_addr.sin6_addr.s6_addr + 12, &v4.s_addr, 4);
    m_addr.sin6_family = AF_INET6;
    m_addr.sin6_port = port;
    return 0;
}

int CSockAddrIPv6::SetPort(unsigned short port) {
    m_addr.sin6_family = AF_INET6;
    m_addr.sin6_port = htons(port);
    return 0;
}

void CSockAddrIPv6::SetScopeID(unsigned int id) { m_addr.sin6_scope_id = id; }
unsigned int CSockAddrIPv6::GetScopeID() const { return m_addr.sin6_scope_id; }
unsigned short CSockAddrIPv6::GetPort() const { return ntohs(m_addr.sin6_port); }

char* CSockAddrIPv6::GetIpStr(char* buf, unsigned int size) const {
    // This rejects only very small buffers; inet_ntop fails on one too short for the actual text.
    // INET6_ADDRSTRLEN (46) bytes hold any address.
    if (!buf || size < 17) return nullptr;
    if (!inet_ntop(AF_INET6, &m_addr.sin6_addr, buf, size)) {
        NF_LOG(NF_WARN, kSrc, "this:%p inet_ntop error:%d, %s\n", static_cast<const void*>(this), errno,
               strerror(errno));
        return nullptr;
    }
    return buf;
}

// Tries a literal first, then an IPv6 lookup, then an IPv4 one. FilterIP chooses among the
// records, with the first record as the fallback. Each step is given the full timeoutMs; time
// already spent is not deducted.
int CSockAddrIPv6::SetDomainName(const char* name, unsigned short port, int sockType,
                                 unsigned long long timeoutMs) {
    if (sockType < -1 || sockType > 2) {
        NF_LOG(NF_WARN, kSrc, "%s : SetDomainName failed! Invalid socktype :%d\n", "SetDomainName", sockType);
        return -1;
    }
    if (!name) {
        NF_LOG(NF_WARN, kSrc, "this:%p %s : SetDomainName failed! Invalid parameter, ipstr :%s\n",
               static_cast<void*>(this), "SetDomainName", "(null)");
        return -1;
    }
    // The argument checks above leave the old address intact, but a failure from here on leaves
    // the object zeroed.
    memset(&m_addr, 0, sizeof(m_addr));
    in6_addr a6;
    if (inet_pton(AF_INET6, name, &a6) == 1) {
        m_addr.sin6_addr = a6;
        LookupScope(name);
    } else {
        DnsIpRecord rec{};
        DnsIpInfo chosen{};
        ADDR_INFO req{name, AF_INET6, sockType};
        // Remembers which lookup filled rec, since that decides below whether the chosen text is
        // parsed as IPv6 or as IPv4 to be mapped.
        bool v6 = CGetHostByName::Instance()->getAddrInfoAll(req, rec, timeoutMs);
        if (!v6) {
            ADDR_INFO req4{name, AF_INET, sockType};
            if (!CGetHostByName::Instance()->getAddrInfoAll(req4, rec, timeoutMs)) return -1;
        }
        const char* text;
        if (CNetCheckManager::Instance()->FilterIP(rec, chosen, port, sockType, timeoutMs)) {
            text = chosen.ip;
        } else if (rec.count >= 1) {
            NF_LOG(NF_WARN, kSrc, "%s : FilterIP failed! Will set an IP by default\n", "SetDomainName");
            text = rec.info[0].ip;
        } else {
            NF_LOG(NF_WARN, kSrc, "%s : FilterIP failed! Invalid parameter, numRecords:%d\n", "SetDomainName",
                   rec.count);
            return -1;
        }
        if (v6) {
            if (SetIp(text) != 0) return -1;
        } else {
            in_addr v4;
            if (inet_pton(AF_INET, text, &v4) != 1) {
                NF_LOG(NF_WARN, kSrc, "this:%p %s : inet_pton failed, error:%d, %s\n",
                       static_cast<void*>(this), "SetDomainName", errno, strerror(errno));
                return -1;
            }
            memset(&m_addr.sin6_addr, 0, sizeof(m_addr.sin6_addr));
            m_addr.sin6_addr.s6_addr[10] = 0xFF;
            m_addr.sin6_addr.s6_addr[11] = 0xFF;
            memcpy(m_addr.sin6_addr.s6_addr + 12, &v4.s_addr, 4);
        }
    }
    // Needed on every path that gets here: the structure was cleared, and SetIp does not set the
    // family for a literal.
    m_addr.sin6_family = AF_INET6;
    m_addr.sin6_port = htons(port);
    return 0;
}

// Returns the interface index, 0 when nothing matches and -1 when text is null or the interfaces
// cannot be listed.
int CSockAddrIPv6::getIFScopeID(const char* text) {
    if (!text) {
        NF_LOG(NF_WARN, kSrc, "this:%p %s : getIFScopeID failed! Invalid parameter, ipstr :%s\n",
               static_cast<void*>(this), "getIFScopeID", "(null)");
        return -1;
    }
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        NF_LOG(NF_WARN, kSrc, "ioctl error\n");
        return -1;
    }
    // getifaddrs gives an entry per address, so an interface can appear several times. The set
    // keeps each name once, and its copies let the list be freed before the search.
    std::set<std::string> names;
    for (struct ifaddrs* i = list; i; i = i->ifa_next)
        if (i->ifa_name) names.insert(i->ifa_name);
    freeifaddrs(list);
    size_t len = strlen(text);
    for (const std::string& name : names) {
        char addr[48] = {};
        if (getAddressInfo(name.c_str(), addr, 32) == 1 && strncasecmp(addr, text, len) == 0)
            return static_cast<int>(if_nametoindex(name.c_str()));
    }
    return 0;
}

// Returns 1 with the address in out, or 0 on a bad argument, an unreadable table or no match.
// There is no size parameter: out must have room for 48 bytes.
int CSockAddrIPv6::getAddressInfo(const char* ifName, char* out, int scope) {
    if (!ifName || !out || (scope != 0 && scope != 32 && scope != 64 && scope != 128)) return 0;
    FILE* f = fopen(sm_if_inet6_path, "r");
    if (!f) {
        NF_LOG(NF_WARN, kSrc, "can not open %s\n", sm_if_inet6_path);
        return 0;
    }
    char g[8][5];
    unsigned int index, prefix, sc, flags;
    char name[21];
    char line[256];
    while (fgets(line, sizeof(line), f)) {
        // The eight %4s fields cut the 32 unseparated hex digits into groups. A line must yield
        // all 13 fields or it is skipped. The numeric columns are hex, so a scope column of 20
        // equals the 32 that getIFScopeID passes.
        if (sscanf(line, "%4s%4s%4s%4s%4s%4s%4s%4s %02x %02x %02x %02x %20s", g[0], g[1], g[2], g[3], g[4],
                   g[5], g[6], g[7], &index, &prefix, &sc, &flags, name) != 13)
            continue;
        // Exact name: "eth1" must not match "eth10".
        if (strcmp(name, ifName) != 0 || static_cast<int>(sc) != scope) continue;
        char text[48];
        snprintf(text, sizeof(text), "%s:%s:%s:%s:%s:%s:%s:%s", g[0], g[1], g[2], g[3], g[4], g[5], g[6],
                 g[7]);
        in6_addr a6;
        if (inet_pton(AF_INET6, text, &a6) != 1) {
            NF_LOG(NF_WARN, kSrc, "IPv6 addr invalid\n");
            continue;
        }
        // Parsing and printing again shortens the text: fe80:0000:0000:0000:0000:0000:0000:0001
        // becomes fe80::1, the form in which getIFScopeID compares it.
        inet_ntop(AF_INET6, &a6, out, 48);
        fclose(f);
        return 1;
    }
    fclose(f);
    NF_LOG(NF_WARN, kSrc, "can not find %s ipv6 addr\n", ifName);
    return 0;
}

sockaddr* CSockAddrIPv6::GetAddr(sockaddr* out) const {
    if (!out) {
        NF_LOG(NF_WARN, kSrc, "%s : GetAddr failed! Invalid parameter, data:%p\n", "GetAddr",
               static_cast<void*>(out));
        return nullptr;
    }
    memcpy(out, &m_addr, sizeof(m_addr));
    return out;
}

// Needs both a non-zero port and a non-zero address: ::1 with port 8080 is valid, while :: with
// port 8080 is not.
bool CSockAddrIPv6::IsValid() const {
    static const in6_addr zero = IN6ADDR_ANY_INIT;
    if (m_addr.sin6_port == 0 || memcmp(&m_addr.sin6_addr, &zero, sizeof(zero)) == 0) {
        NF_LOG(NF_ERROR, kSrc, "this:%p %s :Invalid addr: m_addr.sin6_port:%u \n",
               static_cast<const void*>(this), "IsValid", static_cast<unsigned int>(m_addr.sin6_port));
        return false;
    }
    return true;
}

// Invalid addresses equal nothing. Scope id and flow info take no part in the comparison.
bool CSockAddrIPv6::operator==(const CSockAddrIPv6& o) const {
    return IsValid() && o.IsValid() && m_type == o.m_type && m_addr.sin6_family == o.m_addr.sin6_family &&
           m_addr.sin6_port == o.m_addr.sin6_port &&
           memcmp(&m_addr.sin6_addr, &o.m_addr.sin6_addr, sizeof(in6_addr)) == 0;
}

}  // namespace NetFramework
}  // namespace Tarsk
