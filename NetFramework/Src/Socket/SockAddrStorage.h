#pragma once
#include <netinet/in.h>

#include "Socket/SockAddr.h"
#include "Socket/SockAddrIPv4.h"
#include "Socket/SockAddrIPv6.h"

namespace Tarsk {
namespace NetFramework {

// An address given as text that may be of either family; keeps the text and
// the socket address in the form that fits. For an IPv4-mapped text such as
// ::ffff:10.1.2.3 the input type is 2 (the socket uses the IPv6 form) and the
// real type 1 (the peer is an IPv4 host).
class CSockAddrStorage : public CSockAddr {
public:
    CSockAddrStorage();
    CSockAddrStorage(const char* text, unsigned short port);
    CSockAddrStorage(const CSockAddrStorage& o);
    CSockAddrStorage& operator=(const CSockAddrStorage& o);
    ~CSockAddrStorage() override;

    int SetIp(const char* text);
    int SetPort(unsigned short port);
    int SetAddr(const char* text, unsigned short port);
    int SetAddr(const sockaddr* sa);
    int SetDomainName(const char* name, unsigned short port, int sockType, unsigned long long timeoutMs,
                      int priority);
    int GetRealType() const { return m_real_type; }
    int GetInputType() const;
    unsigned short GetPort() const;
    char* GetIpStr(char* buf, unsigned int size) const;
    int GetRealSockAddr(CSockAddr* out) const;

    sockaddr* GetAddr(sockaddr* out) const override;
    int GetAddrLen() const override;
    bool IsValid() const override;
    bool operator==(const CSockAddrStorage& o) const;

private:
    int m_real_type = 0;
    int m_input_type = 0;
    char m_text[128] = {};
    unsigned short m_port = 0;
    sockaddr_in6 m_v6{};
    sockaddr_in m_v4{};
};

}  // namespace NetFramework
}  // namespace Tarsk
