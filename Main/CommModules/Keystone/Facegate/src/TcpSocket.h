// Thin wrappers of the socket calls; one object serves the listening socket
// and every session's connection.
#pragma once

#include <sys/socket.h>

#include <atomic>

namespace TcpSocket {

class CTcpSocket {
public:
    // Binds and listens on ip:port; the descriptor, or -1.
    int CreateSocket(const char* ip, unsigned short port, int backlog);
    int Accept(sockaddr* peer, int* length) const;
    int Accept(int milliseconds) const;
    // Waits up to `milliseconds` for data, then takes one receive: the byte
    // count, -1 when the peer closed or the receive failed, 0 when nothing
    // came in time.
    int RecvCmd(int fd, char* buffer, int size, int milliseconds) const;
    // Sends all of the data, continuing short sends; gives up when the peer
    // takes nothing for `stallMs`. The length sent, or -1.
    int SendCmd(int fd, const char* data, int length) const;
    int GetSocket() const { return m_nSocket; }
    // Wakes a thread blocked in Accept on this socket.
    void Shutdown() const;
    int CloseSocket(int fd);
    void SocketInit() {}
    void SocketUnInit() {}

    static std::atomic<int> s_nSendStallMs;

private:
    std::atomic<int> m_nSocket{0};
};

}  // namespace TcpSocket
