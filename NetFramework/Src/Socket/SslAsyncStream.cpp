/*
 * Stands in for the TLS stream and acceptor in a build without TLS. Both classes can be
 * constructed like other sockets, but their methods do no I/O: each one logs a warning through
 * NO_SSL with the object's address and returns a failure value where it returns anything. No state
 * is kept between calls, so the order of calls does not matter and nothing said here about one
 * method depends on another.
 */
#include "Socket/SslAsyncStream.h"

#include "Core/NetLog.h"

namespace Tarsk {
namespace NetFramework {

static const char* kStream = "Src/Socket/SslAsyncStream";
static const char* kAcceptor = "Src/Socket/SslAsyncAcceptor";

// Expands inside the calling method, so __LINE__ gives the line of that method. It uses this,
// which rules it out in static or free functions.
#define NO_SSL(src, op)                                                 \
    Infra_logFilter(NF_WARN, "NetFramework", (src), (op), __LINE__, "", \
                    "this:%p The NetFramework version is not support ssl!\n", static_cast<void*>(this))

// The base gets -1 as its descriptor, so no system socket stands behind the object.
CSslAsyncStream::CSslAsyncStream() : CSock(-1, SOCK_TYPE_SSL) { NO_SSL(kStream, "CSslAsyncStream"); }
int CSslAsyncStream::Connect(CSockAddr&, CSockAddr*) {
    NO_SSL(kStream, "Connect");
    return -1;
}
int CSslAsyncStream::GetConnectStatus() {
    NO_SSL(kStream, "GetConnectStatus");
    // Unlike the other int methods this one gives -4: a caller that compares with -1 would miss
    // the failure, a test for a negative value catches it.
    return -4;
}
int CSslAsyncStream::Send(const char*, unsigned int) {
    NO_SSL(kStream, "Send");
    return -1;
}
int CSslAsyncStream::Recv(char*, unsigned int) {
    NO_SSL(kStream, "Recv");
    return -1;
}
int CSslAsyncStream::WriteV(const struct iovec*, int) {
    NO_SSL(kStream, "WriteV");
    return -1;
}
int CSslAsyncStream::Send_n(const char*, unsigned int, int) {
    NO_SSL(kStream, "Send_n");
    return -1;
}
int CSslAsyncStream::Recv_n(char*, unsigned int, int) {
    NO_SSL(kStream, "Recv_n");
    return -1;
}
int CSslAsyncStream::Peek() {
    NO_SSL(kStream, "Peek");
    return -1;
}
int CSslAsyncStream::SetOption(int, int, void*) {
    NO_SSL(kStream, "SetOption");
    return -1;
}
int CSslAsyncStream::SetOption(int, int, void*, int) {
    NO_SSL(kStream, "SetOption");
    return -1;
}
int CSslAsyncStream::GetOption(int, int&, void*, int&) {
    NO_SSL(kStream, "GetOption");
    return -1;
}
int CSslAsyncStream::SetSockRecvBuf(unsigned int) {
    NO_SSL(kStream, "SetSockRecvBuf");
    return -1;
}
int CSslAsyncStream::GetSockRecvBuf() {
    NO_SSL(kStream, "GetSockRecvBuf");
    return -1;
}
int CSslAsyncStream::SetSockSendBuf(unsigned int) {
    NO_SSL(kStream, "SetSockSendBuf");
    return -1;
}
int CSslAsyncStream::GetSockSendBuf() {
    NO_SSL(kStream, "GetSockSendBuf");
    return -1;
}
int CSslAsyncStream::SetPemPath(const char*) {
    NO_SSL(kStream, "SetPemPath");
    return -1;
}

CSslAsyncAcceptor::CSslAsyncAcceptor() : CSock(-1, SOCK_TYPE_SSL) { NO_SSL(kAcceptor, "CSslAsyncAcceptor"); }
int CSslAsyncAcceptor::Open(CSockAddr&) {
    NO_SSL(kAcceptor, "Open");
    return -1;
}
int CSslAsyncAcceptor::SetBacklog(unsigned int) {
    NO_SSL(kAcceptor, "SetBacklog");
    return -1;
}
CSock* CSslAsyncAcceptor::Accept(CSockAddr*) {
    NO_SSL(kAcceptor, "Accept");
    // Callers must expect null here, since no connection is ever produced.
    return nullptr;
}
int CSslAsyncAcceptor::SetPemPath(const char*) {
    NO_SSL(kAcceptor, "SetPemPath");
    return -1;
}
int CSslAsyncAcceptor::SetOption(int, int, void*) {
    NO_SSL(kAcceptor, "SetOption");
    return -1;
}
int CSslAsyncAcceptor::SetOption(int, int, void*, int) {
    NO_SSL(kAcceptor, "SetOption");
    return -1;
}
// Returns nothing, so the log line is the sole sign that the setting had no effect.
void CSslAsyncAcceptor::SetCertVerityPeer(bool) { NO_SSL(kAcceptor, "SetCertVerityPeer"); }

}  // namespace NetFramework
}  // namespace Tarsk
