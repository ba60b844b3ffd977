#pragma once
#include <sys/uio.h>

#include "Socket/Sock.h"

namespace Tarsk {
namespace NetFramework {

class CSockDgram : public CSock {
public:
    CSockDgram();
    ~CSockDgram() override;

    int Open(CSockAddr* local, bool reuse, bool ipv6Only);
    int Open(CSockAddr* local, bool reuse) { return Open(local, reuse, false); }
    int Open(CSockAddr* local) { return Open(local, false, false); }
    int SetRemote(CSockAddr* remote);
    int Send(const char* buf, unsigned int len, CSockAddr* dest = nullptr);
    int WriteV(const struct iovec* iov, int count);
    int Recv(char* buf, unsigned int len, CSockAddr* source = nullptr);
    int SetMulticastIF(unsigned int hostAddr);
    int SetMulticastIF(const char* text);
    int SetMulticastTTL(unsigned char ttl);
    int SetMulticastLoop(bool on);
    int SetMulticastFilter(const char** sources, unsigned int mode, unsigned int count);
    int SetMulticastFilter(const unsigned int* sources, unsigned int mode, unsigned int count);
    int SetSockRecvBuf(unsigned int size);
    int SetSockSendBuf(unsigned int size);
    int GetSockRecvBuf();
    int GetSockSendBuf();
    int SetSockQos(int value);
    int SetSockPriority(int value);

    bool IsBroadcastRemote() const { return m_broadcast; }
    bool IsJoined() const { return m_joined; }

private:
    void DropRemoteAndGroup();
    // The second half of Open for each family: bind the new descriptor to the
    // local address and join its group when it is a multicast one.
    int OpenIPv4(CSockAddr* local, bool reuse);
    int OpenIPv6(CSockAddr* local, bool reuse, bool ipv6Only);
    // SO_REUSEADDR when asked for and the port is not 0.
    int SetReuseAddr(bool reuse, unsigned short port);

    CSockAddr* m_remote_addr = nullptr;
    CSockAddr* m_group = nullptr;
    bool m_ipv4 = true;
    bool m_joined = false;
    bool m_broadcast = false;
};

}  // namespace NetFramework
}  // namespace Tarsk
