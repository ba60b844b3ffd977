#pragma once
#include <netinet/in.h>

#include "Socket/SockAddr.h"

namespace Tarsk {
namespace NetFramework {

class CSockAddrIPv6 : public CSockAddr {
public:
    CSockAddrIPv6();
    CSockAddrIPv6(const char* text, unsigned short port);
    CSockAddrIPv6(const char* text, unsigned short port, unsigned int scopeId);
    explicit CSockAddrIPv6(const sockaddr_in6* sa);
    CSockAddrIPv6(const CSockAddrIPv6& o);
    CSockAddrIPv6& operator=(const CSockAddrIPv6& o);
    ~CSockAddrIPv6() override;

    int SetAddr(const char* text, unsigned short port);
    int SetAddr(const char* text, unsigned short port, unsigned int scopeId);
    int SetAddr(const sockaddr_in6* sa);
    int SetIp(const char* text);
    int SetPort(unsigned short port);
    void SetScopeID(unsigned int id);
    unsigned int GetScopeID() const;
    unsigned short GetPort() const;
    char* GetIpStr(char* buf, unsigned int size) const;
    int SetDomainName(const char* name, unsigned short port, int sockType, unsigned long long timeoutMs);
    // Interface index of the link-local address that begins with text; 0 none.
    int getIFScopeID(const char* text);
    // Address of the interface (exact name) with that scope, in canonical form.
    int getAddressInfo(const char* ifName, char* out, int scope);

    sockaddr* GetAddr(sockaddr* out) const override;
    int GetAddrLen() const override { return static_cast<int>(sizeof(sockaddr_in6)); }
    bool IsValid() const override;
    bool operator==(const CSockAddrIPv6& o) const;

    // Path of the interface-address table (tests point it at a fixture).
    static const char* sm_if_inet6_path;

private:
    void LookupScope(const char* text);
    sockaddr_in6 m_addr;
};

}  // namespace NetFramework
}  // namespace Tarsk
