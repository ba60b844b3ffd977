/*
 * Runs outside programs as test peers and copes with ports that others may grab first. The two
 * port helpers hand a caller's start function one candidate port after another through
 * RetryOnFreePort: StartListening keeps a peer once it holds its port, RunOnFreePort waits for a
 * run to end. Kamailio builds on StartListening, and its log and port outlive the child until the
 * next Start.
 */
#include "kbtest/Peers.h"

#include <utility>

namespace kbtest {

// An empty result is ambiguous: no sqlite3 installed, a failed or overlong run, or a statement
// that printed nothing.
std::string Sqlite3(const std::string& database, const std::string& statement) {
    if (FindProgram("sqlite3").empty()) return std::string();
    ChildOptions options;
    options.quietStderr = true;
    Child tool("sqlite3", {"-batch", database, statement}, options);
    return tool.Wait(15000) == 0 ? tool.Log() : std::string();
}

std::unique_ptr<Child> StartSipp(const std::vector<std::string>& args) {
    return std::unique_ptr<Child>(new Child("sipp", args));
}

std::unique_ptr<Child> StartListening(const std::function<std::unique_ptr<Child>(int port)>& start, int& port,
                                      Proto proto, int span, const std::string& ip, std::string* failures) {
    std::unique_ptr<Child> peer;
    port = RetryOnFreePort(
        [&](int candidate) {
            peer = start(candidate);
            if (peer && peer->WaitHolding(proto, candidate)) return true;
            if (peer && failures != nullptr) {
                // The peer is ended before its log is read, so the text added is complete; each
                // failed candidate adds its own.
                peer->Terminate(3000);
                *failures += peer->Log();
            }
            return false;
        },
        proto, span, 3, ip);
    // The last failed peer is still held here; dropping it lets callers such as Kamailio::Start
    // take non-null for success.
    if (port == 0) peer.reset();
    return peer;
}

std::unique_ptr<Child> RunOnFreePort(const std::function<std::unique_ptr<Child>(int port)>& start, int ms,
                                     Proto proto, int span, const std::string& ip, int* port) {
    std::unique_ptr<Child> run;
    const int used = RetryOnFreePort(
        [&](int candidate) {
            run = start(candidate);
            if (port != nullptr) *port = candidate;
            // Only a failure that shows a lost port asks for another candidate. A run that exits 1
            // for another reason is returned as it is, with its port.
            return !run || run->Wait(ms) == 0 || !LostItsPort(*run);
        },
        proto, span, 3, ip);
    // The last run is still returned, so its log can be read; port 0 tells that every candidate
    // was lost.
    if (used == 0 && port != nullptr) *port = 0;
    return run;
}

// Relies on the peer printing the system's English error text.
bool LostItsPort(const Child& peer) { return peer.Log().find("Address already in use") != std::string::npos; }

std::string KamailioConfigHead(int port, int children, const std::vector<std::string>& modules,
                               int logLevel) {
    std::string head = "#!KAMAILIO\ndebug=" + std::to_string(logLevel) +
                       "\nlog_stderror=yes\nchildren=" + std::to_string(children) +
                       "\nlisten=udp:127.0.0.1:" + std::to_string(port) +
                       "\nmpath=\"/usr/lib/x86_64-linux-gnu/kamailio/modules/\"\n";
    // Modules load in the order given, named without suffix: "tm" becomes "tm.so".
    for (const std::string& module : modules) head += "loadmodule \"" + module + ".so\"\n";
    return head;
}

Kamailio::Kamailio(std::function<std::string(int port)> config, KamailioSize size,
                   std::vector<std::string> extraArgs)
    : m_config(std::move(config)), m_size(size), m_extraArgs(std::move(extraArgs)) {}

bool Kamailio::Start() {
    Stop();
    m_log.clear();
    const std::string program = FindProgram("kamailio");
    const std::string cfg = m_dir / "kamailio.cfg";
    if (program.empty() || m_dir.path().empty()) return false;
    m_child = StartListening(
        [&](int port) {
            // Written anew for each candidate, since the configuration carries the port.
            WriteFile(cfg, m_config(port));
            std::vector<std::string> args{"-f", cfg,          "-DD", "-E",
                                          "-Y", m_dir.path(), "-n",  std::to_string(m_size.workers)};
            if (m_size.sharedMb > 0) args.insert(args.end(), {"-m", std::to_string(m_size.sharedMb)});
            if (m_size.privateMb > 0) args.insert(args.end(), {"-M", std::to_string(m_size.privateMb)});
            args.insert(args.end(), m_extraArgs.begin(), m_extraArgs.end());
            return std::unique_ptr<Child>(new Child(program, args));
        },
        m_port, Proto::Udp, 1, "127.0.0.1", &m_log);
    return m_child != nullptr;
}

void Kamailio::Stop() {
    if (!m_child) return;
    m_child->Terminate(3000);
    // Replaces what failed attempts left in the log during Start.
    m_log = m_child->Log();
    m_child.reset();
}

}  // namespace kbtest
