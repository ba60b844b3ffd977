// Real SIP peers on loopback: any peer that listens on a port it is given,
// and kamailio with a configuration of the test's.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kbtest/Child.h"
#include "kbtest/TempDir.h"

namespace kbtest {

// What the sqlite3 tool prints for the statement on the database file: one
// row a line, columns joined by "|"; empty when the tool failed or is not
// installed (its error output is left out).
std::string Sqlite3(const std::string& database, const std::string& statement);

// sipp (Debian's sip-tester) with the arguments, running.
std::unique_ptr<Child> StartSipp(const std::vector<std::string>& args);

// A peer that listens on the port it is given (sipp as a server, say),
// started on a free port and started again on another one when it could not
// bind that port because another program took it first. The running peer
// and its port, or null when no attempt came up; failures, when given,
// receives the logs of the attempts that failed.
std::unique_ptr<Child> StartListening(const std::function<std::unique_ptr<Child>(int port)>& start, int& port,
                                      Proto proto = Proto::Udp, int span = 1,
                                      const std::string& ip = "127.0.0.1", std::string* failures = nullptr);

// A peer that binds the port it is given and then ends by itself (sipp as a
// client, say), run on a free port until it ends or ms have passed; a run
// that ended because another program had taken its port first ("Address
// already in use" in its log) is made again on another port. The last run,
// ended; null when none could be started. port, when given, receives the
// port of that run.
std::unique_ptr<Child> RunOnFreePort(const std::function<std::unique_ptr<Child>(int port)>& start, int ms,
                                     Proto proto = Proto::Udp, int span = 1,
                                     const std::string& ip = "127.0.0.1", int* port = nullptr);

// Whether a peer that ended said it could not bind a port: another program
// took it first.
bool LostItsPort(const Child& peer);

// The start of a kamailio configuration: logs on standard error up to
// logLevel (kamailio's debug: 0 warnings, 2 also informational lines),
// children worker processes, one UDP listener on 127.0.0.1:port, and the
// modules (names without ".so") from Debian's module folder. The routing
// follows.
std::string KamailioConfigHead(int port, int children, const std::vector<std::string>& modules,
                               int logLevel = 2);

// How many SIP worker processes kamailio forks for its listener (-n, which
// overrides the configuration's children) and the sizes of its memory pools
// in MB (-m shared by all processes, -M private to each; 0 keeps kamailio's
// own default, 64 and 8).
struct KamailioSize {
    int workers = 1;
    int sharedMb = 0;
    int privateMb = 0;
};

// kamailio in the foreground, in a folder of its own, on a free UDP port of
// 127.0.0.1.
class Kamailio {
public:
    // config gives the whole configuration for the port to listen on;
    // extraArgs go to the command line.
    explicit Kamailio(std::function<std::string(int port)> config, KamailioSize size = {},
                      std::vector<std::string> extraArgs = {});
    ~Kamailio() { Stop(); }

    // Starts it (on another port when its port was taken meanwhile) and
    // waits until it listens; false when it did not come up.
    bool Start();
    // Asks it to end, bounded; the next Start runs a fresh one.
    void Stop();

    bool Running() const { return m_child != nullptr; }
    // Its process (it forks its workers under it), or -1 when not running.
    pid_t Pid() const { return m_child ? m_child->Pid() : -1; }
    int Port() const { return m_port; }
    // "127.0.0.1:port".
    std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }
    // What it wrote, also after it stopped or failed to start.
    std::string Log() const { return m_child ? m_child->Log() : m_log; }
    const std::string& Folder() const { return m_dir.path(); }

private:
    std::function<std::string(int)> m_config;
    KamailioSize m_size;
    std::vector<std::string> m_extraArgs;
    TempDir m_dir{"kamailio"};
    std::unique_ptr<Child> m_child;
    int m_port = 0;
    std::string m_log;
};

}  // namespace kbtest
