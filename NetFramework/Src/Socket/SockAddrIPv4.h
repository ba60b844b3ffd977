/*
 * Declares the IPv4 form of CSockAddr, which wraps a sockaddr_in and offers setters for numbers,
 * text and names beside the accessors that socket calls use.
 */
#pragma once
#include <netinet/in.h>

#include "Socket/SockAddr.h"

namespace Tarsk {
namespace NetFramework {

class CSockAddrIPv4 : public CSockAddr {
public:
    CSockAddrIPv4();
    CSockAddrIPv4(unsigned int hostAddr, unsigned short port);
    CSockAddrIPv4(const char* text, unsigned short port);
    explicit CSockAddrIPv4(const sockaddr_in& sa);
    CSockAddrIPv4(const CSockAddrIPv4& o);
    CSockAddrIPv4& operator=(const CSockAddrIPv4& o);
    ~CSockAddrIPv4() override;

    int SetAddr(unsigned int hostAddr, unsigned short port);
    int SetAddr(const char* text, unsigned short port);
    int SetAddr(const sockaddr_in& sa);
    int SetIp(unsigned int hostAddr);
    // Takes a literal or a host name, so the call can block on a lookup; null or empty text sets
    // 0.0.0.0.
    int SetIp(const char* text);
    int SetPort(unsigned short port);
    unsigned int GetIp() const;
    unsigned short GetPort() const;
    char* GetIpStr(char* buf, unsigned int size) const;
    int SetDomainName(const char* name, unsigned short port, int sockType, unsigned long long timeoutMs);

    sockaddr* GetAddr(sockaddr* out) const override;
    int GetAddrLen() const override { return static_cast<int>(sizeof(sockaddr_in)); }
    bool IsValid() const override;
    bool IsReserved() const override;
    bool operator==(const CSockAddrIPv4& o) const;

private:
    // Address and port are in network byte order; GetIp and GetPort convert them to host order.
    sockaddr_in m_addrin;
};

}  // namespace NetFramework
}  // namespace Tarsk
