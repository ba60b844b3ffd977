// The address holder's view of the network framework's storage address: a
// host text of either family turned into its numeric form.
//
// This is a local stand-in with the operations of
// Tarsk::NetFramework::CSockAddrStorage that the SIP core uses (SetIp,
// GetRealType, GetIpStr). Once the framework's socket addresses are in the
// tree, this header includes theirs and aliases the class instead.
#pragma once

#include <netinet/in.h>

namespace sipstack_net {

class SockAddrStorage {
public:
    enum { TYPE_NONE = 0, TYPE_IPV4 = 1, TYPE_IPV6 = 2 };
    // A numeric address or a host name (looked up once, synchronously); 0 / -1.
    int SetIp(const char* text);
    // Family the text really denotes (an IPv4-mapped IPv6 text is IPv4).
    int GetRealType() const { return m_realType; }
    // The numeric text of the real family, or null.
    char* GetIpStr(char* buffer, unsigned int size) const;

private:
    int m_realType = TYPE_NONE;
    in_addr m_v4{};
    in6_addr m_v6{};
};

}  // namespace sipstack_net
