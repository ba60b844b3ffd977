/*
 * Runs a thread that accepts TCP connections, logs the peer and closes them. Start opens the
 * socket and a wake pipe, then hands both descriptors to Run; Stop writes a byte to the pipe,
 * joins the thread and closes the descriptors after that. m_mutex guards the members between Start
 * and Stop; Run does without it, which lets Stop hold it during the join.
 */
#include "AutoRegister.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include "kbl/DPrintLog.h"

namespace Quelt {

namespace {

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

int OpenListener(const std::string& ip, int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // inet_pton takes dotted IPv4 text, so a host name ends here with -1, as does port 0 or 65536.
    if (port < 1 || port > 65535 || ::inet_pton(AF_INET, ip.c_str(), &addr.sin_addr) != 1) return -1;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // A port another listener holds must fail, so no SO_REUSEPORT; SO_REUSEADDR
    // only lets a restart reuse a port whose old connections linger.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int AutoRegisterListener::Start(const std::string& ip, int port) {
    // Called before the lock is taken, since Stop locks the same non-recursive mutex.
    Stop();
    std::lock_guard<std::mutex> lock(m_mutex);
    const int fd = OpenListener(ip, port);
    if (fd < 0) {
        kbl::DPrintLog::instance()->Log("Keystone/AutoRegister", __LINE__, "Start", "", 5,
                                        "cannot listen on %s:%d", ip.c_str(), port);
        return -1;
    }
    if (::pipe2(m_nWakePipe, O_CLOEXEC) != 0) {
        int closing = fd;
        CloseFd(closing);
        return -1;
    }
    m_nListenFd = fd;
    // The descriptors are passed by value, so the thread reads no member that Stop changes.
    m_thread = std::thread([this, fd, wake = m_nWakePipe[0]] { Run(fd, wake); });
    pthread_setname_np(m_thread.native_handle(), "QueltAutoReg");
    kbl::DPrintLog::instance()->Log("Keystone/AutoRegister", __LINE__, "Start", "", 4, "listening on %s:%d",
                                    ip.c_str(), port);
    return 0;
}

int AutoRegisterListener::Stop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // joinable() is false before the first Start and after a join, so a second Stop returns -1
    // here.
    if (!m_thread.joinable()) return -1;
    const char byte = 1;
    if (::write(m_nWakePipe[1], &byte, 1) != 1) {
        // The pipe cannot be full with one byte; nothing else to do.
    }
    m_thread.join();
    CloseFd(m_nListenFd);
    CloseFd(m_nWakePipe[0]);
    CloseFd(m_nWakePipe[1]);
    return 0;
}

void AutoRegisterListener::Run(int listenFd, int wakeFd) {
    for (;;) {
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        // Checked ahead of the listener, so waiting connections cannot delay a stop. The byte
        // stays unread.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        sockaddr_in peer{};
        socklen_t length = sizeof(peer);
        const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        if (fd < 0) continue;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof(text));
        kbl::DPrintLog::instance()->Log("Keystone/AutoRegister", __LINE__, "Run", "", 4,
                                        "registration attempt from %s:%d closed", text, ntohs(peer.sin_port));
        ::close(fd);
    }
}

}  // namespace Quelt
