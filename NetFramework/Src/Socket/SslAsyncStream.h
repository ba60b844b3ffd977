/*
 * Declares a TLS stream and a TLS acceptor on top of CSock, so that code naming these classes
 * still builds and links without TLS. The stream covers connecting, transfer, options and buffer
 * sizes, and the acceptor covers listening and accepting. Neither class adds a data member, so
 * there is no TLS state to set up or release.
 */
#pragma once
#include <sys/uio.h>

#include "Socket/Sock.h"

namespace Tarsk {
namespace NetFramework {

// TLS is not part of this framework build: every operation logs and fails.
class CSslAsyncStream : public CSock {
public:
    CSslAsyncStream();
    int Connect(CSockAddr& remote, CSockAddr* local);
    int GetConnectStatus();
    int Send(const char* buf, unsigned int len);
    int Recv(char* buf, unsigned int len);
    int WriteV(const struct iovec* iov, int count);
    int Send_n(const char* buf, unsigned int len, int timeout);
    int Recv_n(char* buf, unsigned int len, int timeout);
    int Peek();
    int SetOption(int level, int option, void* value);
    int SetOption(int level, int option, void* value, int len);
    int GetOption(int level, int& option, void* value, int& len);
    int SetSockRecvBuf(unsigned int size);
    int GetSockRecvBuf();
    int SetSockSendBuf(unsigned int size);
    int GetSockSendBuf();
    int SetPemPath(const char* path);
};

class CSslAsyncAcceptor : public CSock {
public:
    CSslAsyncAcceptor();
    int Open(CSockAddr& local);
    int SetBacklog(unsigned int backlog);
    CSock* Accept(CSockAddr* peer);
    int SetPemPath(const char* path);
    int SetOption(int level, int option, void* value);
    int SetOption(int level, int option, void* value, int len);
    // With a void result, a caller cannot tell from this call that the setting was not applied.
    void SetCertVerityPeer(bool on);
};

}  // namespace NetFramework
}  // namespace Tarsk
