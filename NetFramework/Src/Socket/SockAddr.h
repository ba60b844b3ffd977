#pragma once
#include <netinet/in.h>
#include <sys/socket.h>

namespace Tarsk {
namespace NetFramework {

enum { SOCKADDR_TYPE_BASE = 0, SOCKADDR_TYPE_IPV4 = 1, SOCKADDR_TYPE_IPV6 = 2, SOCKADDR_TYPE_STORAGE = 3 };
enum { NTF_DEFAULT_PRIORITY = 0, NTF_IPV4_PRIORITY = 1, NTF_IPV6_PRIORITY = 2 };

class CSockAddr {
public:
    virtual ~CSockAddr();
    // Copies the socket address into out and returns it; null on failure.
    virtual sockaddr* GetAddr(sockaddr* out) const = 0;
    virtual int GetAddrLen() const = 0;
    virtual bool IsValid() const = 0;
    int GetType() const { return m_type; }
    // Ports the platform's devices reserve (IPv4 only).
    virtual bool IsReserved() const { return false; }

protected:
    explicit CSockAddr(int type) : m_type(type) {}
    CSockAddr(const CSockAddr&) = default;
    CSockAddr& operator=(const CSockAddr&) = default;
    int m_type;
};

}  // namespace NetFramework
}  // namespace Tarsk

#include "Socket/SockAddrIPv4.h"
#include "Socket/SockAddrIPv6.h"
#include "Socket/SockAddrStorage.h"
