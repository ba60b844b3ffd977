/*
 * Keeps one IPv4 endpoint in a sockaddr_in and turns host-order numbers, literals or host names
 * into it. Text goes through SetIp, which accepts dotted IPv4, IPv4-mapped IPv6 text and names it
 * has to look up. SetDomainName adds a caller-chosen timeout and lets CNetCheckManager choose
 * among several resolved addresses before handing the winner to SetIp. m_addrin holds address and
 * port in network byte order, so conversion happens in the setters and getters. Setters return 0
 * or -1, and a failed one leaves m_addrin as it was.
 */
#include "Socket/SockAddrIPv4.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstring>

#include "Core/NetLog.h"
#include "Socket/GetHostByName.h"
#include "Socket/IpText.h"
#include "Socket/NetCheck.h"

namespace Tarsk {
namespace NetFramework {

static const char* kSrc = "Src/Socket/SockAddrIPv4";

// The base class's destructor is defined in this file, so any program using CSockAddr has to link
// it.
CSockAddr::~CSockAddr() = default;

CSockAddrIPv4::CSockAddrIPv4() : CSockAddr(SOCKADDR_TYPE_IPV4) { memset(&m_addrin, 0, sizeof(m_addrin)); }

CSockAddrIPv4::CSockAddrIPv4(unsigned int hostAddr, unsigned short port) : CSockAddrIPv4() {
    SetAddr(hostAddr, port);
}

// The result of SetAddr is dropped: text that cannot be resolved leaves the object all zero, port
// included.
CSockAddrIPv4::CSockAddrIPv4(const char* text, unsigned short port) : CSockAddrIPv4() { SetAddr(text, port); }

CSockAddrIPv4::CSockAddrIPv4(const sockaddr_in& sa) : CSockAddrIPv4() { SetAddr(sa); }

CSockAddrIPv4::CSockAddrIPv4(const CSockAddrIPv4& o) : CSockAddr(o), m_addrin(o.m_addrin) {}

CSockAddrIPv4& CSockAddrIPv4::operator=(const CSockAddrIPv4& o) {
    m_type = o.m_type;
    m_addrin = o.m_addrin;
    return *this;
}

CSockAddrIPv4::~CSockAddrIPv4() = default;

int CSockAddrIPv4::SetAddr(unsigned int hostAddr, unsigned short port) {
    m_addrin.sin_family = AF_INET;
    m_addrin.sin_addr.s_addr = htonl(hostAddr);
    m_addrin.sin_port = htons(port);
    return 0;
}

int CSockAddrIPv4::SetAddr(const char* text, unsigned short port) {
    if (SetIp(text) != 0) return -1;
    m_addrin.sin_port = htons(port);
    return 0;
}

int CSockAddrIPv4::SetAddr(const sockaddr_in& sa) {
    memcpy(&m_addrin, &sa, sizeof(m_addrin));
    return 0;
}

int CSockAddrIPv4::SetIp(unsigned int hostAddr) {
    m_addrin.sin_family = AF_INET;
    m_addrin.sin_addr.s_addr = htonl(hostAddr);
    return 0;
}

// The IPv4 address inside a numeric IPv6 text: 1 mapped, 0 not IPv6, -1 other IPv6.
static int MappedV4(const char* text, in_addr& out) {
    in6_addr a6;
    if (inet_pton(AF_INET6, text, &a6) != 1) return 0;
    static const unsigned char prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (memcmp(a6.s6_addr, prefix, 12) != 0) return -1;
    memcpy(&out.s_addr, a6.s6_addr + 12, 4);
    return 1;
}

// Null or empty text means 0.0.0.0. Otherwise mapped IPv6 text is tried first, then dotted IPv4,
// and only then a name lookup. Other IPv6 literals are refused before the lookup, since they can
// have no IPv4 form. The port is left untouched.
int CSockAddrIPv4::SetIp(const char* text) {
    in_addr a{};
    if (!text || !*text) {
        a.s_addr = 0;
    } else {
        int mapped = MappedV4(text, a);
        if (mapped < 0) return -1;
        if (mapped == 0 && inet_pton(AF_INET, text, &a) != 1) {
            ADDR_INFO req{text, AF_INET, 0};
            sockaddr_in6 buf{};
            if (!CGetHostByName::Instance()->getAddrInfo(req, &buf, sizeof(sockaddr_in), 3000)) return -1;
            a = reinterpret_cast<sockaddr_in*>(&buf)->sin_addr;
        }
    }
    // Written only once the address is known, so the failure returns above keep the old one.
    m_addrin.sin_family = AF_INET;
    m_addrin.sin_addr = a;
    return 0;
}

int CSockAddrIPv4::SetPort(unsigned short port) {
    m_addrin.sin_port = htons(port);
    return 0;
}

unsigned int CSockAddrIPv4::GetIp() const { return ntohl(m_addrin.sin_addr.s_addr); }
unsigned short CSockAddrIPv4::GetPort() const { return ntohs(m_addrin.sin_port); }

// Returns buf, or null when the buffer is missing, shorter than 7 bytes or refused by FormatIPv4.
char* CSockAddrIPv4::GetIpStr(char* buf, unsigned int size) const {
    if (!buf || size < 7) return nullptr;
    if (!FormatIPv4(m_addrin.sin_addr, buf, size)) {
        NF_LOG(NF_WARN, kSrc, "this:%p inet_ntop error:%d, %s\n", static_cast<const void*>(this), errno,
               strerror(errno));
        return nullptr;
    }
    return buf;
}

// Literals are stored directly and need no lookup. For a name, FilterIP picks one of the resolved
// records; if it picks none, the first record is used, and only an empty record list fails.
int CSockAddrIPv4::SetDomainName(const char* name, unsigned short port, int sockType,
                                 unsigned long long timeoutMs) {
    if (sockType < -1 || sockType > 2) {
        NF_LOG(NF_WARN, kSrc, "%s : SetDomainName failed! Invalid socktype :%d\n", "SetDomainName", sockType);
        return -1;
    }
    m_type = SOCKADDR_TYPE_IPV4;
    // The u suffix matters: a plain 0 would convert equally well to unsigned int and to const
    // char*, making the overload ambiguous.
    if (!name || !*name) return SetAddr(0u, port);
    in_addr a{};
    int mapped = MappedV4(name, a);
    if (mapped < 0) {
        NF_LOG(NF_WARN, kSrc, "%s : SetDomainName failed! Invalid ipstr :%s\n", "SetDomainName", name);
        return -1;
    }
    if (mapped > 0 || inet_pton(AF_INET, name, &a) == 1) {
        m_addrin.sin_family = AF_INET;
        m_addrin.sin_addr = a;
        m_addrin.sin_port = htons(port);
        return 0;
    }
    ADDR_INFO req{name, AF_INET, sockType};
    DnsIpRecord rec{};
    if (!CGetHostByName::Instance()->getAddrInfoAll(req, rec, timeoutMs)) return -1;
    DnsIpInfo chosen{};
    const char* text = nullptr;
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
    // The port is stored after SetIp succeeds, so a failure cannot pair the old address with the
    // new port.
    if (SetIp(text) != 0) return -1;
    m_addrin.sin_port = htons(port);
    return 0;
}

sockaddr* CSockAddrIPv4::GetAddr(sockaddr* out) const {
    if (!out) {
        NF_LOG(NF_WARN, kSrc, "%s : GetAddr failed! Invalid parameter, addr:%p\n", "GetAddr",
               static_cast<void*>(out));
        return nullptr;
    }
    // Copies sizeof(sockaddr_in) bytes, so out must have at least GetAddrLen() bytes of room.
    memcpy(out, &m_addrin, sizeof(m_addrin));
    return out;
}

bool CSockAddrIPv4::IsValid() const {
    if (m_addrin.sin_addr.s_addr == INADDR_NONE && m_addrin.sin_port == 0) {
        NF_LOG(NF_ERROR, kSrc, "this:%p %s :Invalid addr, m_addrin.sin_port:%u \n",
               static_cast<const void*>(this), "IsValid", static_cast<unsigned int>(m_addrin.sin_port));
        return false;
    }
    return true;
}

bool CSockAddrIPv4::IsReserved() const {
    unsigned short p = GetPort();
    static const unsigned short fixed[] = {1900, 3800, 5000, 5050, 9999, 37776, 37777, 37778, 39999};
    for (unsigned short f : fixed)
        if (p == f) return true;
    // Both ranges include their ends: 8121 is reserved and 8122 is not. Port 0 falls under the
    // first test and counts as reserved.
    return p <= 1024 || (p >= 8090 && p <= 8121) || (p >= 37780 && p <= 37880);
}

// An address that fails IsValid equals nothing, not even itself.
bool CSockAddrIPv4::operator==(const CSockAddrIPv4& o) const {
    return IsValid() && o.IsValid() && m_type == o.m_type &&
           m_addrin.sin_addr.s_addr == o.m_addrin.sin_addr.s_addr && m_addrin.sin_port == o.m_addrin.sin_port;
}

}  // namespace NetFramework
}  // namespace Tarsk
