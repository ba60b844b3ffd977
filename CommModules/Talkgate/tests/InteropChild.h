// Helpers of the interop tests that run the talkgate-client harness and real
// SIP peers (sipp, kamailio, baresip) as child processes on loopback.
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
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackUdp.h"

extern char** environ;

namespace TalkgateInterop {

inline std::string Env(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v != nullptr ? v : fallback;
}

inline std::string Scenario(const std::string& name) {
    return Env("KB_SOURCE_DIR", "../..") + "/CommModules/Talkgate/tests/data/sipp/" + name;
}

inline std::string Harness() { return Env("KB_TESTS_DIR", ".") + "/talkgate-client"; }

using TalkgateTest::Loopback;

// A UDP port free now with the four above it (a second sipp, its media ports).
// INADDR_ANY as host: free on every loopback address, for peers spread over
// 127.0.0.x.
inline int FreeUdpPort(in_addr_t host = INADDR_LOOPBACK) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = Loopback(0);
        a.sin_addr.s_addr = htonl(host);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t len = sizeof(a);
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        close(fd);
        const int port = ntohs(a.sin_port);
        bool free = port < 65000;
        for (int p = port; free && p < port + 5; ++p) {
            int probe = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in b = Loopback(p);
            b.sin_addr.s_addr = htonl(host);
            free = bind(probe, reinterpret_cast<sockaddr*>(&b), sizeof(b)) == 0;
            close(probe);
        }
        if (free) return port;
    }
    return 0;
}

// Whether some process has a UDP socket bound to the port, read from the
// kernel's table: probing with a bind of our own could take the port at the
// very moment the peer binds it.
inline bool UdpPortBound(int port) {
    char want[8];
    std::snprintf(want, sizeof(want), ":%04X", port);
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

// True once somebody has bound the UDP port (bounded wait, generous for a loaded machine).
inline bool WaitBound(int port, int ms = 10000) {
    for (int waited = 0; waited < ms; waited += 10) {
        if (UdpPortBound(port)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A child process in its own process group with stdout and stderr in a log
// file; killed if still running when destroyed.
// How a child starts beyond its program and arguments: standard input a pipe
// held open until the child is destroyed (for programs that quit when their
// input ends) instead of /dev/null, and "NAME=value" entries that override
// the environment.
struct ChildOptions {
    bool holdInput = false;
    std::vector<std::string> env;
};

class Child {
public:
    Child(const std::string& program, const std::vector<std::string>& args, const ChildOptions& options = {}) {
        char tmpl[] = "/tmp/talkgate_interop_XXXXXX";
        const int fd = mkstemp(tmpl);
        m_log = tmpl;
        int in[2] = {-1, -1};
        if (fd < 0 || (options.holdInput && pipe2(in, O_CLOEXEC) != 0)) {
            if (fd >= 0) close(fd);
            return;
        }
        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<std::string> env = options.env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry(*e);
            bool overridden = false;
            for (const auto& o : options.env) {
                overridden = overridden || entry.compare(0, o.find('=') + 1, o, 0, o.find('=') + 1) == 0;
            }
            if (!overridden) env.push_back(entry);
        }
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        if (options.holdInput)
            posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        else
            posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&fa, fd, 1);
        posix_spawn_file_actions_adddup2(&fa, fd, 2);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        if (posix_spawnp(&m_pid, program.c_str(), &fa, &attr, argv.data(), envp.data()) != 0) m_pid = -1;
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&fa);
        close(fd);
        if (options.holdInput) {
            close(in[0]);
            m_input = in[1];
        }
    }
    ~Child() {
        if (m_pid > 0) {
            kill(-m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_input >= 0) close(m_input);
        unlink(m_log.c_str());
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return m_pid > 0; }
    const std::string& LogPath() const { return m_log; }
    std::string Log() const { return ReadFile(m_log); }

    bool Running() {
        if (m_pid <= 0) return false;
        int status = 0;
        return waitpid(m_pid, &status, WNOHANG) == 0;
    }
    // The exit code; -1 when it ran longer than ms (it is then killed) or died of a signal.
    int Wait(int ms) {
        if (m_pid <= 0) return m_code;
        for (int waited = 0; waited < ms; waited += 10) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                m_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return m_code;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(-m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        return -1;
    }
    // Asks the process to end (SIGTERM), bounded.
    int Terminate(int ms = 10000) {
        if (m_pid > 0) kill(m_pid, SIGTERM);
        return Wait(ms);
    }
    // Waits until the log holds text.
    bool WaitForLog(const std::string& text, int ms = 15000) const {
        for (int waited = 0; waited < ms; waited += 10) {
            if (Log().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    pid_t m_pid = -1;
    int m_code = -1;
    int m_input = -1;
    std::string m_log;
};

}  // namespace TalkgateInterop
