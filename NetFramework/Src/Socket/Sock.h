#pragma once
#include <sys/uio.h>

namespace Tarsk {
namespace NetFramework {

class CNetHandler;
class CSockAddr;

// Socket type codes.
enum : unsigned int {
    SOCK_TYPE_STREAM = 1,
    SOCK_TYPE_DGRAM = 2,
    SOCK_TYPE_SSL_OTHER = 3,
    SOCK_TYPE_SIMULATOR = 4,
    SOCK_TYPE_ACCEPTOR = 6,
    SOCK_TYPE_PLAIN = 7,
    SOCK_TYPE_SSL = 8,
};

// A descriptor with a type code and a blocking option (non-blocking by
// default). Data calls report a call that would block as 0.
class CSock {
public:
    CSock();
    CSock(int fd, unsigned int type);
    virtual ~CSock();
    CSock(const CSock&) = delete;
    CSock& operator=(const CSock&) = delete;

    virtual int doProxyRegister(CNetHandler* h, CSock& sock, unsigned int mask, int timeout);
    virtual int doProxyUnregisterSock(CNetHandler* h, CSock& sock, unsigned int mask);
    virtual int doProxyRemoveSock(CNetHandler* h, CSock& sock);

    int GetHandle() const { return m_sockfd; }
    unsigned int GetType() const { return m_type; }
    bool IsValid() const { return m_sockfd != -1; }
    bool GetBlockOpt() const { return m_block; }
    void SetBlockOpt(bool block);
    int Close();
    int GetLocalAddr(CSockAddr* addr);
    int GetRemoteAddr(CSockAddr* addr);
    int Attach(int fd);
    int Detach();
    int real_Close();
    int set_block_opt();

protected:
    // -1 when the manager marks this object's descriptor closed elsewhere.
    int StatusCheck(const char* op, bool closeForm = false);
    // Records a freshly made descriptor and binds this object to it.
    void BindNewDescriptor(int fd);
    int SetIntOpt(const char* src, const char* op, int level, int opt, int value);
    int GetIntOpt(const char* src, const char* op, int level, int opt);
    int SetQos(const char* src, int value);
    int SetPriority(const char* src);

    int m_sockfd;
    unsigned int m_type;
    bool m_block;
};

class CSockStream : public CSock {
public:
    CSockStream();
    int Connect(CSockAddr& remote, CSockAddr* local = nullptr);
    int synConnect(CSockAddr& remote, CSockAddr* local, int timeoutMs);
    int GetConnectStatus();
    int Send(const char* buf, unsigned int len);
    int Recv(char* buf, unsigned int len);
    int WriteV(const struct iovec* iov, int count);
    int Send_n(const char* buf, unsigned int len, int timeoutUs);
    int Recv_n(char* buf, unsigned int len, int timeoutUs);
    int SetSockRecvBuf(unsigned int size);
    int SetSockSendBuf(unsigned int size);
    int GetSockRecvBuf();
    int GetSockSendBuf();
    int SetSockKeepAlive(bool on);
    int SetSockNoDelay(bool on);
    int SetSockQos(int value);
    int SetSockPriority(int value);

private:
    int PrepareConnect(const char* op, CSockAddr& remote, CSockAddr* local);
    int BindAndConnect(const char* op, CSockAddr& remote, CSockAddr* local);
};

class CSockAcceptor : public CSock {
public:
    CSockAcceptor();
    int Open(CSockAddr& local, bool ipv6Only);
    int Open(CSockAddr& local) { return Open(local, false); }
    int Accept(CSockStream& stream, CSockAddr* peer = nullptr);
    CSockStream* Accept(CSockAddr* peer = nullptr);
    int SetSockRecvBuf(unsigned int size);
    int SetSockSendBuf(unsigned int size);
    int GetSockRecvBuf();
    int GetSockSendBuf();
};

// The address type a socket call uses (a storage address counts by its input type).
int SockAddrCallType(const CSockAddr& addr);

}  // namespace NetFramework
}  // namespace Tarsk
