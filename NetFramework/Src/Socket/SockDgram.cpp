/*
 * Sends and receives UDP datagrams over IPv4 or IPv6, with multicast groups and broadcast. Open
 * creates the descriptor and, given a local address, binds it and joins the group if that address
 * is a multicast one. SetRemote then stores a default peer, which Send falls back on and WriteV
 * requires. The address family fixed in Open, the stored group and the joined flag steer the
 * multicast setters, so those come after Open. Calls that move data return the byte count, 0 when
 * the caller may try again, and -1 on failure.
 */
#include "Socket/SockDgram.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Core/NetLog.h"
#include "Socket/SockAddr.h"
#include "Socket/SockManager.h"

namespace Tarsk {
namespace NetFramework {

static const char* kSrc = "Src/Socket/SockDgram";

// Whether the address is the broadcast address of a local IPv4 interface.
static bool IsLocalSubnetBroadcast(unsigned int hostAddr) {
    struct ifaddrs* list = nullptr;
    // A failed query counts as "not a broadcast", so SetRemote goes on to connect to the address.
    if (getifaddrs(&list) != 0) return false;
    bool found = false;
    for (struct ifaddrs* i = list; i && !found; i = i->ifa_next) {
        // ifa_addr may be null for an interface without an address. The flag matters because Linux
        // keeps ifa_broadaddr in a union with the peer address of point-to-point links.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_BROADCAST) ||
            !i->ifa_broadaddr)
            continue;
        found = ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_broadaddr)->sin_addr.s_addr) == hostAddr;
    }
    freeifaddrs(list);
    return found;
}

// Registers the object with a null status, since updateValueBySock changes existing entries but
// adds none. Until a status is stored, findValueBySock answers -1 for this socket.
CSockDgram::CSockDgram() : CSock(-1, SOCK_TYPE_DGRAM) {
    CSockManager::instance()->insertValueBySock(this, SocketStatusPtr());
}

CSockDgram::~CSockDgram() { DropRemoteAndGroup(); }

// Frees the two addresses this object owns and resets the flags that describe them. The pointers
// are nulled because both a re-open and the destructor come through here. It makes no socket call:
// leaving a group in the kernel is up to closing the descriptor.
void CSockDgram::DropRemoteAndGroup() {
    delete m_remote_addr;
    m_remote_addr = nullptr;
    delete m_group;
    m_group = nullptr;
    m_joined = false;
    m_broadcast = false;
}

// Open's helpers log under the operation's name, as Open itself does.
#define OPEN_LOG(level, ...) Infra_logFilter((level), "NetFramework", kSrc, "Open", __LINE__, "", __VA_ARGS__)

// The local address, given as a storage or as the family's own class, in the
// family's own class. Its text must resolve: it must not silently become the
// wildcard address.
template <typename Family>
static bool ResolveLocal(const void* self, int fd, CSockAddr* local, Family& out) {
    char text[64] = {};
    unsigned short port;
    if (local->GetType() == SOCKADDR_TYPE_STORAGE) {
        auto* storage = static_cast<CSockAddrStorage*>(local);
        storage->GetIpStr(text, sizeof(text));
        port = storage->GetPort();
    } else {
        // Open chose Family from the address's call type, so an address that is not a storage must
        // be an object of Family itself; the cast relies on that.
        auto* own = static_cast<Family*>(local);
        own->GetIpStr(text, sizeof(text));
        port = own->GetPort();
    }
    if (out.SetIp(text) != 0) {
        OPEN_LOG(NF_WARN, "this:%p %s : SetIp failed, fd[%d], ip[%s]\n", self, "Open", fd, text);
        return false;
    }
    out.SetPort(port);
    return true;
}

int CSockDgram::Open(CSockAddr* local, bool reuse, bool ipv6Only) {
    const char* op = "Open";
    // Without a local address nothing is bound, so a request to reuse one is refused before an
    // existing descriptor is touched.
    if (!local && reuse) {
        NF_LOG(NF_ERROR, kSrc, "this:%p %s : open failed!Invalid parameter: reuseaddr:%d, addr:%p \n",
               static_cast<void*>(this), op, 1, static_cast<void*>(local));
        return -1;
    }
    // Type 1 selects an IPv4 socket and other values an IPv6 one; with no local address the socket
    // is IPv4.
    int type = local ? SockAddrCallType(*local) : 1;
    if (m_sockfd >= 0) {
        // Re-opening goes through the real close so the manager forgets it.
        NF_LOG(NF_WARN, kSrc, "this:%p %s : socket fd[%d] has opened, close old first\n",
               static_cast<void*>(this), op, m_sockfd);
        if (real_Close() != 0) {
            // Open carries on even when the close fails, so the old descriptor number and its
            // status are cleared by hand.
            m_sockfd = -1;
            CSockManager::instance()->updateValueBySock(this, SocketStatusPtr());
        }
        // The remote and the group belonged to the old descriptor; the kernel ends a socket's
        // memberships when it is closed.
        DropRemoteAndGroup();
    }
    // Close-on-exec: a program the host starts must not hold the port after
    // this socket is closed.
    int fd = socket(type == 1 ? AF_INET : AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Remembered because SetMulticastTTL has to pick its option level without an address at hand.
    m_ipv4 = type == 1;
    if (fd < 0) {
        NF_LOG(NF_WARN, kSrc, "this:%p %s : create socket failed, error:%d, %s\n.", static_cast<void*>(this),
               op, errno, strerror(errno));
        return -1;
    }
    BindNewDescriptor(fd);
    m_sockfd = fd;
    if (set_block_opt() == -1) return -1;
    // An unbound socket is complete here; the kernel assigns it a port on the first send or
    // connect.
    if (!local) return 0;
    // A helper that fails returns -1 but leaves m_sockfd set, so the descriptor stays with the
    // object and the next Open closes it first.
    return m_ipv4 ? OpenIPv4(local, reuse) : OpenIPv6(local, reuse, ipv6Only);
}

// Must run before bind, which is where the kernel looks at the option. With port 0 the kernel
// picks a free port, so there is nothing to share and the call succeeds without setting anything.
int CSockDgram::SetReuseAddr(bool reuse, unsigned short port) {
    int one = 1;
    if (!reuse || port == 0 || setsockopt(m_sockfd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)) == 0)
        return 0;
    OPEN_LOG(NF_WARN, "this:%p %s : set reuseaddr failed!, fd[%d], error:%d, %s\n", static_cast<void*>(this),
             "Open", m_sockfd, errno, strerror(errno));
    return -1;
}

int CSockDgram::OpenIPv4(CSockAddr* local, bool reuse) {
    const char* op = "Open";
    const int fd = m_sockfd;
    CSockAddrIPv4 tmp;
    if (!ResolveLocal(this, fd, local, tmp)) return -1;
    unsigned short port = tmp.GetPort();
    unsigned int first = tmp.GetIp() >> 24;
    bool multicast = first >= 224 && first <= 239;
    if (SetReuseAddr(reuse, port) != 0) return -1;
    sockaddr_in sa{};
    tmp.GetAddr(reinterpret_cast<sockaddr*>(&sa));
    // For a multicast address this binds to the group itself, so on Linux the socket receives
    // datagrams sent to that group and not those sent to the host's own address on the same port.
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0) {
        OPEN_LOG(NF_WARN, "this:%p %s : bind failed! port[%d], fd[%d], error:%d, %s\n",
                 static_cast<void*>(this), op, port, fd, errno, strerror(errno));
        return -1;
    }
    if (!multicast) return 0;
    // Stored before the join and kept if the join fails. m_joined then stays false, which tells
    // SetMulticastIF that there is no membership to drop.
    m_group = new CSockAddrIPv4(sa);
    ip_mreq mreq{};
    mreq.imr_multiaddr = sa.sin_addr;
    // INADDR_ANY lets the kernel choose the interface; SetMulticastIF can move the membership
    // later.
    mreq.imr_interface.s_addr = htonl(INADDR_ANY);
    if (setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof(mreq)) != 0) {
        OPEN_LOG(NF_WARN, "this:%p %s : IP_ADD_MEMBERSHIP failed, fd[%d], error:%d, %s\n",
                 static_cast<void*>(this), op, fd, errno, strerror(errno));
        return -1;
    }
    m_joined = true;
    return 0;
}

int CSockDgram::OpenIPv6(CSockAddr* local, bool reuse, bool ipv6Only) {
    const char* op = "Open";
    const int fd = m_sockfd;
    CSockAddrIPv6 tmp;
    if (!ResolveLocal(this, fd, local, tmp)) return -1;
    unsigned short port = tmp.GetPort();
    // ResolveLocal carries over just the text and the port, so the scope is copied separately. A
    // link-local address such as fe80::1 cannot be bound without it, as it exists on every
    // interface.
    if (local->GetType() == SOCKADDR_TYPE_IPV6)
        tmp.SetScopeID(static_cast<CSockAddrIPv6*>(local)->GetScopeID());
    sockaddr_in6 sa6{};
    tmp.GetAddr(reinterpret_cast<sockaddr*>(&sa6));
    // IPv6 multicast is ff00::/8, so the first byte decides: ff02::1 is a group, fe80::1 is not.
    bool multicast = sa6.sin6_addr.s6_addr[0] == 0xFF;
    if (SetReuseAddr(reuse, port) != 0) return -1;
    // Written even when 0, so the result does not depend on the system default, and before bind,
    // after which Linux refuses the change. With 0, a socket bound to the wildcard also takes IPv4
    // peers, seen as ::ffff:a.b.c.d.
    int v6only = ipv6Only ? 1 : 0;
    if (setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof(v6only)) != 0) {
        OPEN_LOG(NF_WARN, "this:%p %s : set IPV6_V6ONLY failed! fd[%d], error:%d, %s\n",
                 static_cast<void*>(this), op, fd, errno, strerror(errno));
        return -1;
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa6), sizeof(sa6)) != 0) {
        OPEN_LOG(NF_WARN, "this:%p %s : bind failed! port[%d], fd[%d] error:%d, %s\n",
                 static_cast<void*>(this), op, port, fd, errno, strerror(errno));
        return -1;
    }
    if (!multicast) return 0;
    m_group = new CSockAddrIPv6(&sa6);
    ipv6_mreq mreq{};
    mreq.ipv6mr_multiaddr = sa6.sin6_addr;
    // Interface index 0 leaves the choice to the kernel.
    mreq.ipv6mr_interface = 0;
    if (setsockopt(fd, IPPROTO_IPV6, IPV6_JOIN_GROUP, &mreq, sizeof(mreq)) != 0) {
        OPEN_LOG(NF_WARN, "this:%p %s : IPV6_JOIN_GROUP failed, fd[%d], error:%d, %s\n",
                 static_cast<void*>(this), op, fd, errno, strerror(errno));
        return -1;
    }
    m_joined = true;
    return 0;
}

// Replaces the default destination. A unicast peer is also connected, while multicast and
// broadcast ones are just stored. The old remote is deleted before the new address is read, so a
// failure there leaves no remote at all.
int CSockDgram::SetRemote(CSockAddr* remote) {
    const char* op = "SetRemote";
    if (!remote) {
        NF_LOG(NF_ERROR, kSrc, "this:%p %s : invalid remote addresst type! fd[%d]\n",
               static_cast<void*>(this), op, m_sockfd);
        return -1;
    }
    if (StatusCheck(op) != 0) return -1;
    int type = SockAddrCallType(*remote);
    delete m_remote_addr;
    m_remote_addr = nullptr;
    m_broadcast = false;
    sockaddr_storage ss{};
    if (!remote->GetAddr(reinterpret_cast<sockaddr*>(&ss))) {
        NF_LOG(NF_WARN, kSrc, "this:%p %s : invalid remote addresst type! fd[%d]\n", static_cast<void*>(this),
               op, m_sockfd);
        return -1;
    }
    bool multicast = false;
    if (type == 2) {
        sockaddr_in6* sa6 = reinterpret_cast<sockaddr_in6*>(&ss);
        m_remote_addr = new CSockAddrIPv6(sa6);
        multicast = sa6->sin6_addr.s6_addr[0] == 0xFF;
    } else if (type == 1) {
        sockaddr_in* sa = reinterpret_cast<sockaddr_in*>(&ss);
        m_remote_addr = new CSockAddrIPv4(*sa);
        unsigned int host = ntohl(sa->sin_addr.s_addr);
        multicast = (host >> 28) == 0xE;
        // Only the limited broadcast address is certain without the interface
        // netmasks; the old rule took any address ending in four set bits
        // (10.0.0.15) for a broadcast. The subnet broadcast of a local
        // interface is recognised through its netmask.
        bool broadcast = host == 0xFFFFFFFFu;
        if (!broadcast) broadcast = IsLocalSubnetBroadcast(host);
        if (broadcast) {
            int one = 1;
            // Without SO_BROADCAST the kernel refuses to send to a broadcast address with EACCES.
            if (setsockopt(m_sockfd, SOL_SOCKET, SO_BROADCAST, &one, sizeof(one)) != 0) {
                NF_LOG(NF_WARN, kSrc, "this:%p %s : set SO_BROADCAST failed, fd[%d], error:%d, %s\n",
                       static_cast<void*>(this), op, m_sockfd, errno, strerror(errno));
                return -1;
            }
            m_broadcast = true;
        }
    } else {
        NF_LOG(NF_WARN, kSrc, "this:%p %s : CSockDgram::SetRemote error! fd[%d]\n", static_cast<void*>(this),
               op, m_sockfd);
        return -1;
    }
    // These stay unconnected because a connected UDP socket accepts datagrams from its peer
    // address alone, whereas answers to a group or broadcast come from the members' own addresses.
    if (m_broadcast || multicast) return 0;
    // For UDP, connect records the peer and sends nothing, so success does not show that anyone is
    // listening. It also fixes the destination that WriteV uses.
    if (connect(m_sockfd, reinterpret_cast<sockaddr*>(&ss),
                static_cast<socklen_t>(m_remote_addr->GetAddrLen())) == 0 ||
        errno == EINPROGRESS || errno == EAGAIN)
        return 0;
    NF_LOG(NF_WARN, kSrc, "this:%p %s : connect faield! fd[%d], error:%d, %s\n", static_cast<void*>(this), op,
           m_sockfd, errno, strerror(errno));
    // Unlike the earlier failures, this one closes the socket, so the caller has to Open it again.
    // The log comes first because closing could change errno.
    Close();
    m_sockfd = -1;
    return -1;
}

// Sends one datagram, to dest if given and otherwise to the stored remote; dest applies to this
// call alone. A datagram goes out whole or not at all, so 0 means that nothing was sent and the
// same data may be sent again.
int CSockDgram::Send(const char* buf, unsigned int len, CSockAddr* dest) {
    const char* op = "Send";
    if (!buf || len == 0) {
        NF_LOG(NF_ERROR, kSrc, "this:%p %s : send to failed! Invalid parameter: buf:%p, len:%u, fd[%d]\n",
               static_cast<void*>(this), op, static_cast<const void*>(buf), len, m_sockfd);
        return -1;
    }
    if (!dest) dest = m_remote_addr;
    if (!dest) {
        NF_LOG(NF_ERROR, kSrc, "this:%p %s : send to failed! remote is null, fd[%d]\n",
               static_cast<void*>(this), op, m_sockfd);
        return -1;
    }
    if (!dest->IsValid()) {
        NF_LOG(NF_ERROR, kSrc, "this:%p %s : send to failed! remote is invalid, fd[%d]\n",
               static_cast<void*>(this), op, m_sockfd);
        return -1;
    }
    sockaddr_storage ss{};
    dest->GetAddr(reinterpret_cast<sockaddr*>(&ss));
    ssize_t n = sendto(m_sockfd, buf, len, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&ss),
                       static_cast<socklen_t>(dest->GetAddrLen()));
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    NF_LOG(NF_WARN, kSrc, "this:%p %s : send to failed! fd[%d] error:%d, %s\n", static_cast<void*>(this), op,
           m_sockfd, errno, strerror(errno));
    return -1;
}

// Gathers the buffers into a single datagram. writev takes no address, so the destination must
// come from the connect in SetRemote.
int CSockDgram::WriteV(const struct iovec* iov, int count) {
    if (!iov || !m_remote_addr) {
        NF_LOG(NF_ERROR, kSrc,
               "this:%p %s : WriteV failed! Invalid parameter: vector:%p, m_remote_addr:%p fd[%d]\n",
               static_cast<void*>(this), "WriteV", static_cast<const void*>(iov),
               static_cast<void*>(m_remote_addr), m_sockfd);
        return -1;
    }
    // One call takes at most 1024 buffers: of 1500, the last 476 are left out and the returned
    // byte count does not include them.
    if (count > 1024) count = 1024;
    if (count <= 0) return 0;
    ssize_t n = writev(m_sockfd, iov, count);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    // EPIPE is reported to the caller without a log entry.
    if (errno == EPIPE) return -1;
    NF_LOG(NF_WARN, kSrc, "this:%p %s : send failed! fd[%d] error:%d, %s\n", static_cast<void*>(this),
           "WriteV", m_sockfd, errno, strerror(errno));
    return -1;
}

// Receives one datagram and, if source is given, stores the sender in it. A result of 0 can mean
// that no data was ready or that an empty datagram arrived.
int CSockDgram::Recv(char* buf, unsigned int len, CSockAddr* source) {
    const char* op = "Recv";
    if (!buf || len == 0) {
        NF_LOG(NF_ERROR, kSrc, "this:%p %s : recv failed! invalid parameter: buf:%p, len:%u, fd[%d]\n",
               static_cast<void*>(this), op, static_cast<void*>(buf), len, m_sockfd);
        return -1;
    }
    // Checked before the read, because the type selects the casts below and a datagram once read
    // could not be put back.
    if (source && source->GetType() != 1 && source->GetType() != 2 && source->GetType() != 3) {
        NF_LOG(NF_ERROR, kSrc, "this:%p %s : recv failed! invalid parameter,remote type:%u, fd[%d]\n",
               static_cast<void*>(this), op, static_cast<unsigned int>(source->GetType()), m_sockfd);
        return -1;
    }
    sockaddr_storage ss{};
    socklen_t slen = sizeof(ss);
    // A datagram longer than len is cut to fit and its remainder is lost, so the buffer must hold
    // the largest one expected.
    ssize_t n = recvfrom(m_sockfd, buf, len, 0, reinterpret_cast<sockaddr*>(&ss), &slen);
    if (n < 0) {
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        NF_LOG(NF_WARN, kSrc, "this:%p %s : recv from failed! fd[%d], error:%d, %s\n",
               static_cast<void*>(this), op, m_sockfd, errno, strerror(errno));
        return -1;
    }
    // After an empty datagram source keeps its earlier content.
    if (n == 0 || !source) return static_cast<int>(n);
    if (source->GetType() == SOCKADDR_TYPE_IPV6) {
        static_cast<CSockAddrIPv6*>(source)->SetAddr(reinterpret_cast<sockaddr_in6*>(&ss));
    } else if (source->GetType() == SOCKADDR_TYPE_STORAGE) {
        static_cast<CSockAddrStorage*>(source)->SetAddr(reinterpret_cast<sockaddr*>(&ss));
    } else if (ss.ss_family == AF_INET) {
        sockaddr_in* sa = reinterpret_cast<sockaddr_in*>(&ss);
        // The setters take host byte order, hence the conversions.
        static_cast<CSockAddrIPv4*>(source)->SetIp(ntohl(sa->sin_addr.s_addr));
        static_cast<CSockAddrIPv4*>(source)->SetPort(ntohs(sa->sin_port));
    } else {
        // The data is still delivered and source stays unchanged, so the caller gets a positive
        // count with no new sender address.
        NF_LOG(NF_WARN, kSrc, "this:%p %s : a ipv6 address can not put into CSockAddrIPv4! fd[%d]\n",
               static_cast<void*>(this), op, m_sockfd);
    }
    return static_cast<int>(n);
}

int CSockDgram::SetMulticastIF(unsigned int hostAddr) {
    if (!m_group) return -1;
    if (StatusCheck("SetMulticastIF") != 0) return -1;
    sockaddr_in g{};
    m_group->GetAddr(reinterpret_cast<sockaddr*>(&g));
    ip_mreq mreq{};
    mreq.imr_multiaddr = g.sin_addr;
    // The interface field is still 0 here, as in the join made by OpenIPv4. After a failed join
    // there is nothing to drop and the step is skipped.
    if (m_joined && setsockopt(m_sockfd, IPPROTO_IP, IP_DROP_MEMBERSHIP, &mreq, sizeof(mreq)) != 0) {
        NF_LOG(NF_WARN, kSrc, "this:%p %s : IP_DROP_MEMBERSHIP failed, fd[%d], error:%d, %s\n",
               static_cast<void*>(this), "SetMulticastIF", m_sockfd, errno, strerror(errno));
        return -1;
    }
    mreq.imr_interface.s_addr = htonl(hostAddr);
    if (setsockopt(m_sockfd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof(mreq)) != 0) {
        NF_LOG(NF_WARN, kSrc, "this:%p %s : IP_ADD_MEMBERSHIP failed, fd[%d], error:%d, %s\n",
               static_cast<void*>(this), "SetMulticastIF", m_sockfd, errno, strerror(errno));
        return -1;
    }
    // Membership governs receiving only; the interface for outgoing multicast is a separate
    // option.
    in_addr ifa;
    ifa.s_addr = htonl(hostAddr);
    if (setsockopt(m_sockfd, IPPROTO_IP, IP_MULTICAST_IF, &ifa, sizeof(ifa)) != 0) {
        NF_LOG(NF_WARN, kSrc, "this:%p %s : IP_MULTICAST_IF failed, fd[%d], error:%d, %s\n",
               static_cast<void*>(this), "SetMulticastIF", m_sockfd, errno, strerror(errno));
        return -1;
    }
    return 0;
}

int CSockDgram::SetMulticastIF(const char* text) {
    if (!text || !m_group) return -1;
    if (StatusCheck("SetMulticastIF") != 0) return -1;
    if (m_group->GetType() == SOCKADDR_TYPE_IPV4) {
        in_addr a;
        if (inet_pton(AF_INET, text, &a) != 1) {
            NF_LOG(NF_WARN, kSrc, "this:%p %s : inet_pton failed, fd[%d], error:%d, %s\n",
                   static_cast<void*>(this), "SetMulticastIF", m_sockfd, errno, strerror(errno));
            return -1;
        }
        // inet_pton yields network byte order, while the numeric overload expects host order and
        // converts back itself.
        return SetMulticastIF(ntohl(a.s_addr));
    }
    unsigned int index = 0;
    if (setsockopt(m_sockfd, IPPROTO_IPV6, IPV6_MULTICAST_IF, &index, sizeof(index)) != 0) {
        NF_LOG(NF_WARN, kSrc, "this:%p %s : IPV6_MULTICAST_IF faied, fd[%d], error:%d, %s\n",
               static_cast<void*>(this), "SetMulticastIF", m_sockfd, errno, strerror(errno));
        return -1;
    }
    return 0;
}

// Works without a group, so it also serves a socket that merely sends to one. A value of 1 keeps
// datagrams on the local network and 0 keeps them on this host.
int CSockDgram::SetMulticastTTL(unsigned char ttl) {
    if (StatusCheck("SetMulticastTTL") != 0) return -1;
    if (m_ipv4) {
        if (setsockopt(m_sockfd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof(ttl)) != 0) {
            NF_LOG(NF_WARN, kSrc, "this:%p %s : IP_MULTICAST_TTL failed, fd[%d], error:%d, %s\n",
                   static_cast<void*>(this), "SetMulticastTTL", m_sockfd, errno, strerror(errno));
            return -1;
        }
        return 0;
    }
    // IPv6 needs a full int: Linux rejects a shorter value, while the IPv4 option accepts the
    // single byte.
    int hops = ttl;
    if (setsockopt(m_sockfd, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, &hops, sizeof(hops)) != 0) {
        NF_LOG(NF_WARN, kSrc, "this:%p %s : IP_MULTICAST_HOPS failed, fd[%d], error:%d, %s\n",
               static_cast<void*>(this), "SetMulticastTTL", m_sockfd, errno, strerror(errno));
        return -1;
    }
    return 0;
}

// Decides whether multicast sent from this socket is also delivered on this host. It needs the
// group from Open; a multicast address given to SetRemote is not enough.
int CSockDgram::SetMulticastLoop(bool on) {
    if (StatusCheck("SetMulticastLoop") != 0) return -1;
    if (!m_group) {
        NF_LOG(NF_ERROR, kSrc, "this:%p %s : IP_MULTICAST_LOOP failed, multicast addr:%p, fd[%d]\n",
               static_cast<void*>(this), "SetMulticastLoop", static_cast<void*>(m_group), m_sockfd);
        return -1;
    }
    int v = on ? 1 : 0;
    bool v4 = m_group->GetType() == SOCKADDR_TYPE_IPV4;
    if (setsockopt(m_sockfd, v4 ? IPPROTO_IP : IPPROTO_IPV6, v4 ? IP_MULTICAST_LOOP : IPV6_MULTICAST_LOOP, &v,
                   sizeof(v)) != 0) {
        NF_LOG(NF_WARN, kSrc,
               v4 ? "this:%p %s : IP_MULTICAST_LOOP failed, fd[%d], error:%d, %s\n"
                  : "this:%p %s : IPV6_MULTICAST_LOOP failed, fd[%d], error:%d, %s\n",
               static_cast<void*>(this), "SetMulticastLoop", m_sockfd, errno, strerror(errno));
        return -1;
    }
    return 0;
}

// Every path returns -1. The arguments are checked first, so the log tells a bad mode, a lacking
// group or a null entry from the plain lack of support. With a count of 0 the loop is skipped and
// sources may be null.
int CSockDgram::SetMulticastFilter(const char** sources, unsigned int mode, unsigned int count) {
    const char* op = "SetMulticastFilter";
    if (mode >= 2) {
        NF_LOG(NF_ERROR, kSrc, "this:%p %s : Set Multicast_Filter flag failed, flag = %u, fd[%d] \n",
               static_cast<void*>(this), op, mode, m_sockfd);
        return -1;
    }
    if (!m_group) {
        NF_LOG(NF_ERROR, kSrc,
               "this:%p %s : Set Multicast_Filter failed, Multicast invalid, addr = %p, fd[%d]\n",
               static_cast<void*>(this), op, static_cast<void*>(m_group), m_sockfd);
        return -1;
    }
    if (StatusCheck(op) != 0) return -1;
    for (unsigned int i = 0; i < count; ++i) {
        if (!sources || !sources[i]) {
            NF_LOG(NF_ERROR, kSrc, "this:%p %s : Set Multicast_Filter ipstr failed, fd[%d] \n",
                   static_cast<void*>(this), op, m_sockfd);
            return -1;
        }
    }
    NF_LOG(NF_WARN, kSrc,
           "this:%p %s : Invalid setting, This feature is not supported on this platform! fd[%d]\n",
           static_cast<void*>(this), op, m_sockfd);
    return -1;
}

// Same order of checks as the text overload, but here the address 0 marks a bad entry.
int CSockDgram::SetMulticastFilter(const unsigned int* sources, unsigned int mode, unsigned int count) {
    const char* op = "SetMulticastFilter";
    if (mode >= 2) {
        NF_LOG(NF_ERROR, kSrc, "this:%p %s : Set Multicast_Filter flag failed, flag = %u, fd[%d] \n",
               static_cast<void*>(this), op, mode, m_sockfd);
        return -1;
    }
    if (!m_group) {
        NF_LOG(NF_ERROR, kSrc,
               "this:%p %s : Set Multicast_Filter failed, Multicast invalid, addr = :%p, fd[%d]\n",
               static_cast<void*>(this), op, static_cast<void*>(m_group), m_sockfd);
        return -1;
    }
    if (StatusCheck(op) != 0) return -1;
    for (unsigned int i = 0; i < count; ++i) {
        if (!sources || sources[i] == 0) {
            NF_LOG(NF_ERROR, kSrc, "this:%p %s : Set Multicast_Filter ip_h failed, fd[%d] \n",
                   static_cast<void*>(this), op, m_sockfd);
            return -1;
        }
    }
    NF_LOG(NF_WARN, kSrc,
           "this:%p %s : Invalid setting, This feature is not supported on this platform! fd[%d]\n",
           static_cast<void*>(this), op, m_sockfd);
    return -1;
}

// Linux doubles the requested size for its own bookkeeping, so a request for 65536 can be reported
// by the kernel as 131072.
int CSockDgram::SetSockRecvBuf(unsigned int size) {
    return SetIntOpt(kSrc, "SetSockRecvBuf", SOL_SOCKET, SO_RCVBUF, static_cast<int>(size));
}
int CSockDgram::SetSockSendBuf(unsigned int size) {
    return SetIntOpt(kSrc, "SetSockSendBuf", SOL_SOCKET, SO_SNDBUF, static_cast<int>(size));
}
int CSockDgram::GetSockRecvBuf() { return GetIntOpt(kSrc, "GetSockRecvBuf", SOL_SOCKET, SO_RCVBUF); }
int CSockDgram::GetSockSendBuf() { return GetIntOpt(kSrc, "GetSockSendBuf", SOL_SOCKET, SO_SNDBUF); }
int CSockDgram::SetSockQos(int value) { return SetQos(kSrc, value); }
int CSockDgram::SetSockPriority(int) { return SetPriority(kSrc); }

}  // namespace NetFramework
}  // namespace Tarsk
