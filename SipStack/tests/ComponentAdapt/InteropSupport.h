// Helpers of the interop tests: free loopback ports, peers run as child
// processes with bounded waits, and events awaited with a bound.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <Infra/Component.h>

extern char** environ;

namespace interop {

inline int freePort(int type) {
    int fd = socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// A port free for both UDP and TCP.
inline int freeBothPort() {
    for (int i = 0; i < 20; ++i) {
        int p = freePort(SOCK_DGRAM);
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(p));
        bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
        close(fd);
        if (ok) return p;
    }
    return 0;
}

inline std::string scenario(const char* name) {
    const char* src = getenv("KB_SOURCE_DIR");
    return std::string(src ? src : "../..") + "/SipStack/tests/ComponentAdapt/sipp/" + name;
}

struct PeerRun {
    pid_t pid = -1;
    std::string log;
};

// Starts a peer program in its own process group, its output in a log file.
inline PeerRun startPeer(const std::string& program, const std::vector<std::string>& args) {
    PeerRun run;
    char tmpl[] = "/tmp/sipp_XXXXXX";
    int fd = mkstemp(tmpl);
    run.log = tmpl;
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fd, 1);
    posix_spawn_file_actions_adddup2(&fa, fd, 2);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    if (posix_spawnp(&run.pid, program.c_str(), &fa, &attr, argv.data(), environ) != 0) run.pid = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    close(fd);
    return run;
}

// The peer's exit code, or -1 when it ran too long (it is then killed).
inline int waitPeer(PeerRun& run, int ms = 20000) {
    if (run.pid < 0) return -1;
    for (int waited = 0; waited < ms; waited += 20) {
        int status = 0;
        if (waitpid(run.pid, &status, WNOHANG) == run.pid) {
            run.pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(-run.pid, SIGKILL);
    waitpid(run.pid, nullptr, 0);
    run.pid = -1;
    return -1;
}

// The last maxChars characters of a finished peer's log; the log is removed.
inline std::string logOf(const PeerRun& run, size_t maxChars = 4000) {
    std::ifstream in(run.log);
    std::stringstream ss;
    ss << in.rdbuf();
    unlink(run.log.c_str());
    std::string text = ss.str();
    return text.size() > maxChars ? text.substr(text.size() - maxChars) : text;
}

class Events {
public:
    void add(const std::string& e) {
        std::lock_guard<std::mutex> l(m_lock);
        m_events.push_back(e);
        m_cv.notify_all();
    }
    bool waitFor(const std::string& e, int ms = 10000) {
        std::unique_lock<std::mutex> l(m_lock);
        return m_cv.wait_for(l, std::chrono::milliseconds(ms), [&] {
            for (auto& x : m_events)
                if (x == e) return true;
            return false;
        });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<std::string> m_events;
};

template <class Base>
class Named : public Base {
public:
    void destroy() override {}
    Tarsk::Infra::CVersion getVersion() override { return {}; }
};

// Asks a peer to end (SIGTERM to its process group), bounded, then kills it.
inline void stopPeer(PeerRun& run) {
    if (run.pid < 0) return;
    kill(-run.pid, SIGTERM);
    waitPeer(run, 3000);
}

// Waits until the log of a peer holds text.
inline bool waitForLog(const PeerRun& run, const std::string& text, int ms = 5000) {
    for (int waited = 0; waited < ms; waited += 20) {
        std::ifstream in(run.log);
        std::stringstream ss;
        ss << in.rdbuf();
        if (ss.str().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Whether some process has a UDP socket bound to the port, read from the
// kernel's table: probing with a bind of our own could take the port at the
// very moment the peer binds it.
inline bool udpPortBound(int port) {
    char want[8];
    snprintf(want, sizeof(want), ":%04X", port);
    std::ifstream in("/proc/net/udp");
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local;
        fields >> slot >> local;
        if (local.size() > 5 && local.compare(local.size() - 5, 5, want) == 0) return true;
    }
    return false;
}

// Waits until a peer has bound the UDP port (bounded, generous for a loaded machine).
inline bool waitUdpBound(int port, int ms = 10000) {
    for (int waited = 0; waited < ms; waited += 10) {
        if (udpPortBound(port)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace interop
