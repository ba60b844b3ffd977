#pragma once
// The auto-register listener: a TCP listener on a local address to which
// devices connect to register themselves. This SDK accepts each connection
// and closes it (it speaks no device protocol), logging the peer.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace Quelt {

class AutoRegisterListener {
public:
    AutoRegisterListener() = default;
    ~AutoRegisterListener() { Stop(); }
    AutoRegisterListener(const AutoRegisterListener&) = delete;
    AutoRegisterListener& operator=(const AutoRegisterListener&) = delete;

    // 0, or -1 when the address is not a local IPv4 address, the port is out
    // of range or in use. A running listener is stopped first.
    int Start(const std::string& ip, int port);
    // Returns when the listener thread has ended. 0 when one ran, else -1.
    int Stop();

private:
    void Run(int listenFd, int wakeFd);

    std::mutex m_mutex;
    std::thread m_thread;
    int m_nListenFd = -1;
    int m_nWakePipe[2] = {-1, -1};
};

}  // namespace Quelt
