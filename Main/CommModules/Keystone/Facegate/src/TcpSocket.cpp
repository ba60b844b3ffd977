/*
 * Wraps listening, accepting, receiving and sending, with poll bounding the waits that take a
 * time. m_nSocket is the listener alone; connection descriptors are passed in, and the callers
 * keep track of them. Failure is -1 throughout, while RecvCmd uses 0 for a wait that brought
 * nothing.
 */
#include "TcpSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace TcpSocket {

std::atomic<int> CTcpSocket::s_nSendStallMs{10000};

int CTcpSocket::CreateSocket(const char* ip, unsigned short port, int backlog) {
    m_nSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_nSocket < 0) {
        printf("CreateSocket | create socket error!\n");
        m_nSocket = -1;
        return -1;
    }
    // A restarted host must be able to listen again while old connections
    // of the previous run are still in TIME_WAIT.
    int on = 1;
    setsockopt(m_nSocket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    struct sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (!ip || inet_pton(AF_INET, ip, &addr.sin_addr) != 1 ||
        bind(m_nSocket, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        printf("CreateSocket | bind socket error! (port=%d)\n", port);
        return -1;
    }
    if (listen(m_nSocket, backlog) != 0) {
        printf("CreateSocket | listen error!\n");
        return -1;
    }
    return m_nSocket;
}

int CTcpSocket::Accept(sockaddr* peer, int* length) const {
    socklen_t len = length ? static_cast<socklen_t>(*length) : 0;
    int fd;
    do {
        fd = accept4(m_nSocket, peer, length ? &len : nullptr, SOCK_CLOEXEC);
        // A connection reset before it was taken is not the listener's failure.
    } while (fd < 0 && (errno == EINTR || errno == ECONNABORTED));
    if (length) *length = static_cast<int>(len);
    return fd < 0 ? -1 : fd;
}

// The wait is cut to whole seconds: 2500 waits 2000 ms, and 999 checks once without waiting.
int CTcpSocket::Accept(int milliseconds) const {
    struct pollfd p = {m_nSocket, POLLIN, 0};
    if (poll(&p, 1, milliseconds / 1000 * 1000) <= 0) return -1;
    return Accept(nullptr, nullptr);
}

// recv returns 0 when the peer has closed, which becomes -1 here, because 0 already means that the
// wait brought nothing. A failed poll also gives 0.
int CTcpSocket::RecvCmd(int fd, char* buffer, int size, int milliseconds) const {
    if (fd == -1) return -1;
    struct pollfd p = {fd, POLLIN, 0};
    int ready = poll(&p, 1, milliseconds);
    if (ready <= 0) return 0;
    ssize_t n;
    do {
        n = recv(fd, buffer, static_cast<size_t>(size), 0);
    } while (n < 0 && errno == EINTR);
    return n <= 0 ? -1 : static_cast<int>(n);
}

// MSG_DONTWAIT makes send take only what fits, so blocking happens in poll, where it is bounded.
// The limit holds for each wait, not for the whole send: at 10000 ms, a peer that makes room every
// 9 seconds is kept.
int CTcpSocket::SendCmd(int fd, const char* data, int length) const {
    if (m_nSocket == -1 || fd < 0) return 0;
    int sent = 0;
    while (sent < length) {
        struct pollfd p = {fd, POLLOUT, 0};
        int ready = poll(&p, 1, s_nSendStallMs);
        if (ready <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return -1;
        // MSG_NOSIGNAL: a terminal that vanished must not end the process.
        ssize_t n = send(fd, data + sent, static_cast<size_t>(length - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return -1;
        }
        sent += static_cast<int>(n);
    }
    return sent;
}

void CTcpSocket::Shutdown() const {
    if (m_nSocket > 0) shutdown(m_nSocket, SHUT_RDWR);
}

// Closing the listener also resets m_nSocket, after which SendCmd returns 0 at once for every
// connection.
int CTcpSocket::CloseSocket(int fd) {
    if (fd == -1) return 0;
    int rc = close(fd);
    if (fd == m_nSocket) m_nSocket = -1;
    return rc;
}

}  // namespace TcpSocket
