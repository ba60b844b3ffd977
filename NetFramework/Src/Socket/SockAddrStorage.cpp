/*
 * Holds an address whose family is known only at run time, as text together with ready IPv4 and
 * IPv6 socket forms. SetAddr and SetDomainName reduce their input to text and pass it to SetIp,
 * which fills the forms and sets two codes. m_input_type selects the form that GetAddr and
 * GetAddrLen give to socket calls, while m_real_type tells the family of the peer. The two differ
 * for IPv4-mapped text, where both forms are filled. SetPort keeps m_port and the forms in step.
 */
#include "Socket/SockAddrStorage.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstring>

#include "Core/NetLog.h"
#include "Socket/GetHostByName.h"
#include "Socket/IpText.h"
#include "Socket/NetCheck.h"

namespace Tarsk {
namespace NetFramework {

static const char* kSrc = "Src/Socket/SockAddrStorage";

CSockAddrStorage::CSockAddrStorage() : CSockAddr(SOCKADDR_TYPE_STORAGE) {}

CSockAddrStorage::CSockAddrStorage(const char* text, unsigned short port) : CSockAddrStorage() {
    SetAddr(text, port);
}

CSockAddrStorage::CSockAddrStorage(const CSockAddrStorage& o) : CSockAddrStorage() { *this = o; }

CSockAddrStorage& CSockAddrStorage::operator=(const CSockAddrStorage& o) {
    m_type = o.m_type;
    m_real_type = o.m_real_type;
    m_input_type = o.m_input_type;
    memcpy(m_text, o.m_text, sizeof(m_text));
    m_port = o.m_port;
    m_v6 = o.m_v6;
    m_v4 = o.m_v4;
    return *this;
}

CSockAddrStorage::~CSockAddrStorage() = default;

int CSockAddrStorage::SetIp(const char* text) {
    if (!text) return -1;
    // Longer text is cut to fit m_text with its terminator, and the parsing below works on that
    // copy.
    size_t n = strnlen(text, sizeof(m_text) - 1);
    memcpy(m_text, text, n);
    m_text[n] = '\0';
    m_input_type = 0;
    // Neither dotted IPv4 nor a host name contains a colon, so one marks an IPv6 literal and the
    // IPv4 attempt has to wait until the IPv6 form is filled.
    bool colon = strchr(m_text, ':') != nullptr;
    if (colon) {
        m_input_type = 2;
    } else {
        CSockAddrIPv4 v4;
        if (v4.SetIp(m_text) == 0) {
            m_real_type = m_input_type = 1;
            v4.SetPort(m_port);
            v4.GetAddr(reinterpret_cast<sockaddr*>(&m_v4));
            return 0;
        }
    }
    CSockAddrIPv6 v6;
    if (v6.SetIp(m_text) != 0) {
        m_real_type = 0;
        return -1;
    }
    // Also sets the family to AF_INET6, which CSockAddrIPv6::SetIp leaves unset for a literal;
    // without it m_v6 would be stored with family 0.
    v6.SetPort(m_port);
    v6.GetAddr(reinterpret_cast<sockaddr*>(&m_v6));
    // Reached without a colon only when the IPv4 attempt failed, so the text is a name that
    // resolved through the IPv6 class.
    if (m_input_type != 2) {
        m_real_type = m_input_type = 2;
        return 0;
    }
    CSockAddrIPv4 v4;
    if (v4.SetIp(m_text) == 0) {
        // An IPv4-mapped text: the socket uses the IPv6 form, the peer is IPv4.
        m_real_type = 1;
        v4.SetPort(m_port);
        v4.GetAddr(reinterpret_cast<sockaddr*>(&m_v4));
    } else {
        m_real_type = m_input_type = 2;
    }
    return 0;
}

int CSockAddrStorage::SetPort(unsigned short port) {
    m_port = port;
    // Every form in use carries the port: for a mapped text that is both.
    if (m_input_type == 2 || m_real_type == 2) m_v6.sin6_port = htons(port);
    if (m_input_type == 1 || m_real_type == 1) m_v4.sin_port = htons(port);
    return 0;
}

int CSockAddrStorage::SetAddr(const char* text, unsigned short port) {
    // Stored before SetIp, which copies m_port into the forms it builds.
    m_port = port;
    if (SetIp(text) != 0) return -1;
    SetPort(port);
    return 0;
}

// Converts the address to text so that SetIp does the classifying; a mapped sockaddr_in6 thus gets
// real type 1. The scope id in sa is not carried over: SetIp looks it up again for fe80 addresses.
int CSockAddrStorage::SetAddr(const sockaddr* sa) {
    if (!sa || (sa->sa_family != AF_INET && sa->sa_family != AF_INET6)) return -1;
    char text[128] = {};
    unsigned short port;
    if (sa->sa_family == AF_INET) {
        const sockaddr_in* in = reinterpret_cast<const sockaddr_in*>(sa);
        port = ntohs(in->sin_port);
        if (!FormatIPv4(in->sin_addr, text, sizeof(text))) {
            NF_LOG(NF_WARN, kSrc, "this:%p inet_ntop error:%d, %s\n", static_cast<void*>(this), errno,
                   strerror(errno));
            return -1;
        }
    } else {
        const sockaddr_in6* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
        port = ntohs(in6->sin6_port);
        if (!inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof(text))) return -1;
    }
    return SetAddr(text, port);
}

int CSockAddrStorage::SetDomainName(const char* name, unsigned short port, int sockType,
                                    unsigned long long timeoutMs, int priority) {
    if (sockType < -1 || sockType > 2) {
        NF_LOG(NF_WARN, kSrc, "%s : SetDomainName failed! Invalid socktype :%d\n", "SetDomainName", sockType);
        return -1;
    }
    if (!name) {
        NF_LOG(NF_WARN, kSrc, "this:%p %s : SetDomainName failed! Invalid parameter, ipstr :%s\n",
               static_cast<void*>(this), "SetDomainName", "(null)");
        return -1;
    }
    // An own copy is needed because rec and chosen, which may supply the text, go out of scope
    // before SetIp is called.
    std::string text = name;
    in6_addr a6;
    in_addr a4;
    if (inet_pton(AF_INET6, name, &a6) != 1 && inet_pton(AF_INET, name, &a4) != 1) {
        // Family 0 is AF_UNSPEC, so the records may mix both families.
        ADDR_INFO req{name, 0, sockType};
        DnsIpRecord rec{};
        if (!CGetHostByName::Instance()->getAddrInfoAll(req, rec, timeoutMs)) return -1;
        DnsIpInfo chosen{};
        // A choice by FilterIP is final; priority matters only when it finds none.
        if (CNetCheckManager::Instance()->FilterIP(rec, chosen, port, sockType, timeoutMs)) {
            text = chosen.ip;
        } else {
            if (rec.count < 1) {
                NF_LOG(NF_WARN, kSrc, "%s : FilterIP failed! Invalid parameter, numRecords:%d\n",
                       "SetDomainName", rec.count);
                return -1;
            }
            // Gives the first record of a family in list order, or null. With an IPv6 record
            // followed by an IPv4 one, IPv4 priority takes the second, while IPv6 and default
            // priority take the first.
            auto first = [&](int family) -> const char* {
                for (int i = 0; i < rec.count; ++i)
                    if (rec.info[i].family == family) return rec.info[i].ip;
                return nullptr;
            };
            const char* pick = nullptr;
            if (priority == NTF_IPV6_PRIORITY) {
                NF_LOG(NF_WARN, kSrc, "%s : FilterIP failed! Will set an IP by NTF_IPV6_PRIORITY\n",
                       "SetDomainName");
                pick = first(AF_INET6);
                if (!pick) {
                    NF_LOG(NF_WARN, kSrc, "%s : Failed to set IPv6 address, IPv4 address will be set\n",
                           "SetDomainName");
                    pick = first(AF_INET);
                }
            } else if (priority == NTF_IPV4_PRIORITY) {
                NF_LOG(NF_WARN, kSrc, "%s : FilterIP failed! Will set an IP by NTF_IPV4_PRIORITY\n",
                       "SetDomainName");
                pick = first(AF_INET);
                if (!pick) {
                    NF_LOG(NF_WARN, kSrc, "%s : Failed to set IPv4 address, IPv6 address will be set\n",
                           "SetDomainName");
                    pick = first(AF_INET6);
                }
            } else if (priority == NTF_DEFAULT_PRIORITY) {
                NF_LOG(NF_WARN, kSrc, "%s : FilterIP failed! Will set an IP by default\n", "SetDomainName");
                pick = rec.info[0].ip;
            } else {
                // Since priority is read only on this fallback path, an unknown value goes
                // unnoticed for literals and for names that FilterIP settles.
                NF_LOG(NF_WARN, kSrc, "%s : SetDomainName failed! Invalid setPriority :%d\n", "SetDomainName",
                       priority);
                return -1;
            }
            if (!pick) return -1;
            text = pick;
        }
    }
    if (SetIp(text.c_str()) != 0) return -1;
    // SetIp built the forms with the previous m_port, so the new port has to be written into them
    // here.
    SetPort(port);
    return 0;
}

// Both getters return 0 for an invalid object, so a port of 0 can mean either no port or no
// address.
int CSockAddrStorage::GetInputType() const { return IsValid() ? m_input_type : 0; }
unsigned short CSockAddrStorage::GetPort() const { return IsValid() ? m_port : 0; }

char* CSockAddrStorage::GetIpStr(char* buf, unsigned int size) const {
    if (!buf || strlen(m_text) >= size || m_real_type == 0) return nullptr;
    memcpy(buf, m_text, strlen(m_text) + 1);
    return buf;
}

int CSockAddrStorage::GetRealSockAddr(CSockAddr* out) const {
    if (!out || out->GetType() != m_real_type) return 0;
    if (m_real_type == SOCKADDR_TYPE_IPV6) {
        static_cast<CSockAddrIPv6*>(out)->SetAddr(m_text, m_port);
        return 1;
    }
    if (m_real_type == SOCKADDR_TYPE_IPV4) {
        static_cast<CSockAddrIPv4*>(out)->SetAddr(m_text, m_port);
        return 1;
    }
    NF_LOG(NF_WARN, kSrc, "this:%p %s : GetRealSockAddr failed, m_real_type is error :%d!\n",
           static_cast<const void*>(this), "GetRealSockAddr", m_real_type);
    return 0;
}

// Follows the input type, so mapped text yields a sockaddr_in6. The caller's buffer needs
// GetAddrLen() bytes; null means that no address is set.
sockaddr* CSockAddrStorage::GetAddr(sockaddr* out) const {
    if (!out) return nullptr;
    if (m_input_type == 2) {
        memcpy(out, &m_v6, sizeof(m_v6));
        return out;
    }
    if (m_input_type == 1) {
        memcpy(out, &m_v4, sizeof(m_v4));
        return out;
    }
    return nullptr;
}

int CSockAddrStorage::GetAddrLen() const {
    if (m_input_type == 2) return static_cast<int>(sizeof(sockaddr_in6));
    if (m_input_type == 1) return static_cast<int>(sizeof(sockaddr_in));
    return 0;
}

// The port is not looked at, so an address with port 0 is valid here, unlike in CSockAddrIPv6.
bool CSockAddrStorage::IsValid() const {
    return (m_input_type == 1 || m_input_type == 2) && m_text[0] != '\0';
}

// Compares spelling, not address bytes: ::1 and 0:0:0:0:0:0:0:1 count as different.
bool CSockAddrStorage::operator==(const CSockAddrStorage& o) const {
    return IsValid() && o.IsValid() && m_type == o.m_type && m_input_type == o.m_input_type &&
           strncmp(m_text, o.m_text, 128) == 0 && m_port == o.m_port;
}

}  // namespace NetFramework
}  // namespace Tarsk
