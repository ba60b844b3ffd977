// talkgate_server: the intercom's SIP server under load from sipp, and
// kamailio (digest registrar routing to registered contacts) under the same
// load in the same run:
//  - REGISTER/s with the digest round trip for 1000 and 10000 devices (and
//    400, which stays below the SIP stack's cap on kept transactions);
//  - sustained calls/s (INVITE, 180, 200 with SDP, ACK, BYE) from door
//    stations to registered sipp callees, the offered rate raised for both
//    servers together until either fails more than 0.1 % of the calls;
//  - the servers' CPU time per registration (10000 devices) and per call,
//    from /proc/<pid>/stat, and the intercom server's resident memory right
//    after 10000 registrations;
//  - INVITE -> first relayed 180 latency when the dialled room rings 1, 4 or
//    8 callees (the caller cancels after the ringing).
// The servers take turns: every registration level and every round of rings
// runs on one, then on the other, so that a machine that slows down between
// them weighs on both. Every level runs against a freshly started server. The
// intercom server runs in a child process of this program (the facade over
// the intercom library), so that its state, threads and lingering
// transactions end with each level.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <memory>

#include "SipLoad.h"
#include "TalkgateServerCore.h"
#include "kbl/DPrintLog.h"
#include "kbtest/TempDir.h"

using namespace sipbench;

namespace {

const char* const kPassword = "secret";
// Numbering mode 2: "R#n" numbers form the room R; no completion of short
// numbers and no building test, so any caller may dial any room.
const int kNumberingMode = 2;
// Few callers and callees: their registrations are transactions too, and a
// call level must not start with the server's table of transactions in
// progress already filled by them.
const int kCallers = 20;
const int kCallees = 20;
// Registrations a second that one sipp offers at a steady pace.
const int kOneSipp = 16000;
// Rounds of ring calls per server and number of legs (each on a fresh server).
const int kRingRounds = 3;

struct Device {
    std::string number;
    Quelt::EM_SIPDEV_TYPE kind;
};

// One registration per line: address of record, credentials, contact user, User-Agent.
void writeRegistrations(const std::string& path,
                        const std::vector<std::pair<std::string, std::string>>& users, const char* agent) {
    std::ofstream out(path);
    out << "SEQUENTIAL\n";
    for (auto& u : users)
        out << u.first << ";[authentication username=" << u.first << " password=" << kPassword << "];"
            << u.second << ";" << agent << "\n";
}

std::vector<std::pair<std::string, std::string>> numbered(const std::string& prefix, int count) {
    std::vector<std::pair<std::string, std::string>> v;
    for (int i = 1; i <= count; ++i) v.emplace_back(prefix + std::to_string(i), prefix + std::to_string(i));
    return v;
}

// A server under test: started fresh with the devices it must know.
class Server {
public:
    virtual ~Server() = default;
    virtual const char* name() const = 0;
    // The process that serves (its children are counted with it), or -1.
    virtual pid_t pid() const = 0;
    // "ip:port", or empty when it did not start.
    virtual std::string start(const std::vector<Device>& devices) = 0;
    virtual void stop() = 0;
    // The room member that registers as contact i of room r: the intercom's
    // numbers are "r#i"; kamailio keeps the room as one address of record
    // with one contact per member.
    virtual std::pair<std::string, std::string> member(const std::string& room, int i) const = 0;
};

class KamailioServer : public Server {
public:
    // The intercom server asks for a 4 MB receive buffer: kamailio gets as
    // much, or the highest registration levels would time its default 256 KB.
    KamailioServer() : m_kamailio(true, 4 << 20) {}
    const char* name() const override { return "kamailio"; }
    pid_t pid() const override { return m_kamailio.pid(); }
    std::string start(const std::vector<Device>&) override { return m_kamailio.start(); }
    void stop() override { m_kamailio.stop(); }
    std::pair<std::string, std::string> member(const std::string& room, int i) const override {
        return {room, room + "x" + std::to_string(i)};
    }

private:
    ReferenceKamailio m_kamailio;
};

// The intercom server through its facade, in a child process that runs it
// until its control pipe closes.
class TalkgateServer : public Server {
public:
    explicit TalkgateServer(const std::string& dir) : m_dir(dir) {}
    ~TalkgateServer() override { stop(); }
    const char* name() const override { return "talkgate_server"; }
    pid_t pid() const override { return m_pid; }
    std::pair<std::string, std::string> member(const std::string& room, int i) const override {
        std::string number = room + "#" + std::to_string(i);
        return {number, number};
    }

    std::string start(const std::vector<Device>& devices) override { return start(devices, 0); }

    std::string start(const std::vector<Device>& devices, int port) {
        if (port == 0) port = kbtest::FreePort(kbtest::Proto::Udp);
        // Close-on-exec: the sipp processes started meanwhile must not hold the
        // control pipe open, or the server would not see its end.
        int ready[2], control[2];
        if (pipe2(ready, O_CLOEXEC) != 0) return std::string();
        if (pipe2(control, O_CLOEXEC) != 0) {
            close(ready[0]);
            close(ready[1]);
            return std::string();
        }
        fflush(stdout);
        fflush(stderr);
        m_pid = fork();
        if (m_pid == 0) {
            close(ready[0]);
            close(control[1]);
            _exit(serve(port, devices, ready[1], control[0]));
        }
        close(ready[1]);
        close(control[0]);
        m_control = control[1];
        char status = 1;
        pollfd p{ready[0], POLLIN, 0};
        bool up = m_pid > 0 && poll(&p, 1, 20000) == 1 && read(ready[0], &status, 1) == 1 && status == 0;
        close(ready[0]);
        if (!up) {
            std::ifstream in(logPath());
            std::stringstream log;
            log << in.rdbuf();
            std::string text = log.str();
            fprintf(stderr, "talkgate server did not start:\n%s\n",
                    text.substr(text.size() > 3000 ? text.size() - 3000 : 0).c_str());
            stop();
            return std::string();
        }
        return "127.0.0.1:" + std::to_string(port);
    }

    void stop() override {
        if (m_control >= 0) close(m_control);
        m_control = -1;
        if (m_pid <= 0) return;
        if (kbtest::WaitExit(m_pid, 10000) != 0)
            fprintf(stderr, "talkgate server did not stop cleanly within 10 s\n");
        m_pid = -1;
        summariseLog();
    }

private:
    std::string logPath() const { return m_dir + "/server.log"; }

    // What the server's log says about requests it dropped at its limits;
    // the log starts afresh for the next run.
    void summariseLog() {
        std::ifstream in(logPath());
        std::string line;
        long dropped = 0, refused = 0;
        while (std::getline(in, line)) {
            if (line.find("tid map size full") != std::string::npos) ++dropped;
            if (line.find("over the max queue size") != std::string::npos) ++refused;
        }
        if (dropped || refused)
            fprintf(stderr,
                    "talkgate server: %ld incoming requests dropped and %ld own sends refused at its "
                    "SIP stack's limit of 1000 transactions in progress\n",
                    dropped, refused);
        unlink(logPath().c_str());
    }

    int serve(int port, const std::vector<Device>& devices, int ready, int control) {
        // The SIP stack logs to stderr: into the server's log with the rest.
        int log = open(logPath().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (log >= 0) {
            dup2(log, 2);
            close(log);
        }
        kbl::DPrintLog::instance()->SetLogFile(logPath());
        kbl::DPrintLog::instance()->SetMinLevel(kbl::DPrintLog::Warning);
        Quelt::CTalkgateServerCore* core = Quelt::CTalkgateServerCore::Instance(kNumberingMode);
        core->Init("127.0.0.1", port);
        int64_t id = 1;
        char status = 0;
        for (auto& d : devices) {
            Quelt::tagSIP_NUMADNDEV_INFO info;
            info.strNum = d.number;
            info.emDevType = d.kind;
            info.strPassword = kPassword;
            info.strIp = "127.0.0.1";
            info.nDevId = id++;
            info.nOperate = 0;
            if (core->OperateOneSipDev(info) != 0) status = 2;
        }
        if (status == 0 && core->Start() != 0) status = 3;
        if (write(ready, &status, 1) != 1) status = 4;
        close(ready);
        char c;
        while (status == 0 && read(control, &c, 1) > 0) {
        }
        close(control);
        if (status == 0) core->Stop();
        Quelt::CTalkgateServerCore::Release();
        return status;
    }

    std::string m_dir;
    pid_t m_pid = -1;
    int m_control = -1;
};

// utime + stime of /proc/<pid>/stat in microseconds (0 when gone), and its parent.
double processCpuUs(pid_t pid, pid_t* parent = nullptr) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(in, text);
    size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string state;
    long long ppid = 0, skip = 0, utime = 0, stime = 0;
    fields >> state >> ppid;
    for (int i = 0; i < 9; ++i) fields >> skip;  // pgrp .. cmajflt
    fields >> utime >> stime;
    if (parent) *parent = static_cast<pid_t>(ppid);
    return static_cast<double>(utime + stime) * 1e6 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// CPU time of a process and every live descendant (kamailio works in forked
// children): microseconds.
double treeCpuUs(pid_t root) {
    if (root <= 0) return 0;
    std::map<pid_t, std::pair<pid_t, double>> all;  // pid -> parent, cpu
    if (DIR* d = opendir("/proc")) {
        while (dirent* e = readdir(d)) {
            pid_t p = static_cast<pid_t>(atoi(e->d_name));
            if (p <= 0) continue;
            pid_t parent = 0;
            double cpu = processCpuUs(p, &parent);
            all[p] = {parent, cpu};
        }
        closedir(d);
    }
    double sum = 0;
    for (auto& a : all) {
        for (pid_t p = a.first; p > 1; p = all.count(p) ? all[p].first : 0) {
            if (p != root) continue;
            sum += a.second.second;
            break;
        }
    }
    return sum;
}

double residentMb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 6, "VmRSS:") == 0) return atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// One level of a sweep: the load and what the server spent on it.
struct Sample {
    Load load;
    double cpuUs = 0;  // server CPU time during the load
    double rssMb = 0;  // server resident memory right after it
};

// Runs sipp against a server and samples the server's CPU around it.
Sample measuredRun(const Server& server, const SippRun& run) {
    Sample s;
    double before = treeCpuUs(server.pid());
    s.load = runSipp(run);
    s.cpuUs = treeCpuUs(server.pid()) - before;
    s.rssMb = residentMb(server.pid());
    return s;
}

// sipp callees in server mode, one process per local port.
// Processors for the ring latency: sipp stamps a message it sends after its
// send returns, so a server woken on sipp's processor that takes it at once
// runs its INVITE pass (every leg) before the stamp, and the figure hides it.
// The sipp processes therefore get the first allowed processor and the
// server the others; with a single processor both share it.
struct CpuSplit {
    bool apart = false;
    cpu_set_t load, server;
};

CpuSplit SplitCpus() {
    CpuSplit split;
    cpu_set_t allowed;
    CPU_ZERO(&split.load);
    CPU_ZERO(&split.server);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2) return split;
    bool first = true;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        CPU_SET(cpu, first ? &split.load : &split.server);
        first = false;
    }
    split.apart = true;
    return split;
}

// Children started within the scope keep the given processors (a child
// inherits its parent's set); this process gets its own set back after.
class CpuScope {
public:
    CpuScope(const cpu_set_t& set, bool apply) : m_applied(false) {
        if (!apply || sched_getaffinity(0, sizeof m_saved, &m_saved) != 0) return;
        m_applied = sched_setaffinity(0, sizeof set, &set) == 0;
    }
    ~CpuScope() {
        if (m_applied) sched_setaffinity(0, sizeof m_saved, &m_saved);
    }
    CpuScope(const CpuScope&) = delete;
    CpuScope& operator=(const CpuScope&) = delete;

private:
    bool m_applied;
    cpu_set_t m_saved;
};

class Callees {
public:
    ~Callees() { stop(); }
    // false when a callee did not bind its port within 10 s.
    bool start(const std::string& scenario, const std::vector<int>& ports) {
        for (int port : ports)
            m_runs.push_back(kbtest::StartSipp({"-sf", scenario, "-i", "127.0.0.1", "-p",
                                                std::to_string(port), "-nostdin", "-s", "callee"}));
        for (size_t i = 0; i < ports.size(); ++i)
            if (!m_runs[i]->WaitHolding(kbtest::Proto::Udp, ports[i])) {
                fprintf(stderr, "sipp callee on port %d did not start\n", ports[i]);
                return false;
            }
        return true;
    }
    void stop() {
        for (auto& r : m_runs) r->Terminate(3000);
        m_runs.clear();
    }

private:
    std::vector<std::unique_ptr<kbtest::Child>> m_runs;
};

bool registerAll(const std::string& target, const std::string& scenario, const std::string& csv, long count,
                 int port, const char* label) {
    SippRun r;
    r.target = target;
    r.scenario = scenario;
    r.rate = 1000;
    r.calls = count;
    r.localPort = port;
    r.injection = csv;
    r.label = label;
    Load l = runSipp(r);
    return l.ok == count;
}

// Microseconds from each call's first INVITE sent to its first 180 received,
// from sipp's message trace (its own round-trip trace has millisecond steps);
// the trace is removed.
std::vector<double> ringLatencies() {
    std::vector<double> v;
    DIR* d = opendir(".");
    if (!d) return v;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name.find("_messages.log") == std::string::npos) continue;
        std::ifstream in(name);
        std::map<std::string, double> sent, rang;
        std::string line, stamp, dir, first;
        double at = 0;
        while (std::getline(in, line)) {
            if (line.compare(0, 10, "----------") == 0) {
                // "----- 2026-12-12 20:53:31.447740": seconds of the day
                size_t sp = line.rfind(' ');
                int h = 0, m = 0;
                double s = 0;
                if (sp != std::string::npos && sscanf(line.c_str() + sp + 1, "%d:%d:%lf", &h, &m, &s) == 3)
                    at = h * 3600.0 + m * 60.0 + s;
                first.clear();
                dir.clear();
                continue;
            }
            if (line.compare(0, 16, "UDP message sent") == 0) dir = "sent";
            if (line.compare(0, 20, "UDP message received") == 0) dir = "received";
            if (!dir.empty() && first.empty() && !line.empty() && line.compare(0, 4, "UDP ") != 0)
                first = line;
            if (line.compare(0, 8, "Call-ID:") == 0) {
                std::string id = line.substr(8);
                if (dir == "sent" && first.compare(0, 7, "INVITE ") == 0 && !sent.count(id)) sent[id] = at;
                if (dir == "received" && first.compare(0, 11, "SIP/2.0 180") == 0 && !rang.count(id))
                    rang[id] = at;
            }
        }
        for (auto& r : rang)
            if (sent.count(r.first)) v.push_back((r.second - sent[r.first]) * 1000.0);
        unlink(name.c_str());
    }
    closedir(d);
    return v;
}

// The best rate without more than 0.1 % failures; when even the first level
// failed, its successes per second and failed share, so that a server that
// never passes still shows what it managed.
struct Rate {
    double best = 0;
    double firstGoodput = 0;
    double firstFailedPercent = 0;
    // At the best level (the first level when none passed): server CPU per
    // successful call, and resident memory right after the level.
    double cpuPerUnitUs = 0;
    double rssMb = 0;
};

// Folds one level into the rate: its successes per second count when at
// most 0.1 % failed; answers whether the level passed.
bool addLevel(Rate& r, const Sample& s, bool first) {
    const Load& l = s.load;
    long all = l.ok + l.failed;
    if (first) {
        r.firstGoodput = l.rate();
        r.firstFailedPercent = all > 0 ? 100.0 * static_cast<double>(l.failed) / static_cast<double>(all) : 0;
    }
    double perUnit = l.ok > 0 ? s.cpuUs / static_cast<double>(l.ok) : 0;
    if (first) {
        r.cpuPerUnitUs = perUnit;
        r.rssMb = s.rssMb;
    }
    if (!acceptable(l)) return false;
    if (l.rate() > r.best) {
        r.best = l.rate();
        r.cpuPerUnitUs = perUnit;
        r.rssMb = s.rssMb;
    }
    return true;
}

void printRate(const std::string& name, const Rate& r, const char* unit) {
    printf("%s: %.0f %s\n", name.c_str(), r.best, unit);
    if (r.best == 0 && r.firstGoodput > 0) {
        printf("%s_goodput_first_level: %.0f %s\n", name.c_str(), r.firstGoodput, unit);
        printf("%s_failed_first_level: %.1f %%\n", name.c_str(), r.firstFailedPercent);
    }
    fflush(stdout);
}

struct Figures {
    std::map<int, Rate> registers;  // devices -> registrations/s
    Rate calls;
    std::map<int, std::pair<double, double>> ringMs;  // legs -> p50, p99
};

class Bench {
public:
    Bench(const std::string& here, const std::string& common) : m_here(here), m_common(common) {}

    // Registration levels for the servers in turn; each server's sweep ends
    // at the first level it fails.
    std::vector<Rate> registrations(const std::vector<Server*>& servers, int count) {
        std::vector<Device> devices;
        for (auto& u : numbered("u", count)) devices.push_back({u.first, Quelt::EM_SIPDEV_INDOOR});
        writeRegistrations("users.csv", numbered("u", count), "Roomset");
        std::vector<Rate> rates(servers.size());
        std::vector<bool> going(servers.size(), true);
        bool first = true;
        // One sipp sends about 20000 registrations/s here, so that a sweep
        // that ends at what one sipp offers would time sipp, not the server:
        // above 16000/s, the load comes from one sipp per 16000/s.
        for (int rate : {1000, 2000, 4000, 8000, 16000, 24000, 32000}) {
            for (size_t i = 0; i < servers.size(); ++i) {
                if (!going[i]) continue;
                Server& server = *servers[i];
                std::string target = server.start(devices);
                if (target.empty()) {
                    going[i] = false;
                    continue;
                }
                std::string label = std::string(server.name()) + " register " + std::to_string(count);
                SippRun r;
                r.target = target;
                r.scenario = m_common + "/register_digest.xml";
                r.rate = rate;
                r.calls = count;
                r.injection = "users.csv";
                r.sipps = (rate + kOneSipp - 1) / kOneSipp;
                r.label = label.c_str();
                Sample l = measuredRun(server, r);
                server.stop();
                going[i] = addLevel(rates[i], l, first);
            }
            first = false;
        }
        unlink("users.csv");
        return rates;
    }

    // Call levels for the servers side by side: each level runs on each
    // server, and the sweep ends at the first level either fails, so that a
    // lead shows as a level only one of them passes.
    std::vector<Rate> calls(const std::vector<Server*>& servers) {
        std::vector<Device> devices;
        for (auto& u : numbered("d", kCallers)) devices.push_back({u.first, Quelt::EM_SIPDEV_DOOR});
        for (auto& u : numbered("c", kCallees)) devices.push_back({u.first, Quelt::EM_SIPDEV_INDOOR});
        writeRegistrations("callers.csv", numbered("d", kCallers), "Gatepost");
        writeRegistrations("callees.csv", numbered("c", kCallees), "Roomset");
        {
            std::ofstream out("calls.csv");
            out << "SEQUENTIAL\n";
            for (int i = 1; i <= kCallers; ++i) out << "d" << i << ";c" << i << "\n";
        }
        std::vector<Rate> rates(servers.size());
        bool first = true;
        for (int rate : {25, 50, 100, 200, 400, 800, 1600, 2400, 3200, 4800, 6400}) {
            bool allPassed = true;
            for (size_t i = 0; i < servers.size(); ++i) {
                Sample s;
                bool ran = callLevel(*servers[i], devices, rate, s);
                allPassed = ran && addLevel(rates[i], s, first) && allPassed;
            }
            first = false;
            if (!allPassed) break;
        }
        for (size_t i = 0; i < servers.size(); ++i) {
            std::string name = servers[i]->name();
            printRate(name + "_calls", rates[i], "calls/s");
            printf("%s_cpu_per_call_us: %.1f us\n", servers[i]->name(), rates[i].cpuPerUnitUs);
        }
        fflush(stdout);
        unlink("callers.csv");
        unlink("callees.csv");
        unlink("calls.csv");
        return rates;
    }

    // Levels of 8 s: long enough that transactions kept after their end
    // (timer J, 32 s) pile up as they would in service.
    bool callLevel(Server& server, const std::vector<Device>& devices, int rate, Sample& l) {
        std::string label = std::string(server.name()) + " calls";
        std::string target = server.start(devices);
        if (target.empty()) return false;
        int calleePort = kbtest::FreePort(kbtest::Proto::Udp);
        int callerPort = kbtest::FreePort(kbtest::Proto::Udp);
        Callees callees;
        bool ok = registerAll(target, m_common + "/register_digest.xml", "callees.csv", kCallees, calleePort,
                              label.c_str()) &&
                  registerAll(target, m_common + "/register_digest.xml", "callers.csv", kCallers, callerPort,
                              label.c_str());
        ok = ok && callees.start(m_here + "/call_uas.xml", {calleePort});
        if (ok) {
            SippRun r;
            r.target = target;
            r.scenario = m_here + "/call_uac.xml";
            r.rate = rate;
            r.calls = rate * 8L;
            r.localPort = callerPort;
            r.injection = "calls.csv";
            r.label = label.c_str();
            l = measuredRun(server, r);
        }
        callees.stop();
        server.stop();
        return ok;
    }

    // INVITE -> first 180 in ms of the calls of one round at a light load.
    std::vector<double> ringLatency(Server& server, int legs) {
        std::string room = "r" + std::to_string(legs);
        std::vector<Device> devices;
        for (auto& u : numbered("d", kCallers)) devices.push_back({u.first, Quelt::EM_SIPDEV_DOOR});
        for (int i = 0; i < legs; ++i)
            devices.push_back({server.member(room, i).first, Quelt::EM_SIPDEV_INDOOR});
        writeRegistrations("callers.csv", numbered("d", kCallers), "Gatepost");
        {
            std::ofstream out("rings.csv");
            out << "SEQUENTIAL\n";
            for (int i = 1; i <= kCallers; ++i) out << "d" << i << ";" << room << "\n";
        }
        std::string label = std::string(server.name()) + " ring " + std::to_string(legs);
        std::vector<double> result;
        const CpuSplit split = SplitCpus();
        std::string target;
        {
            CpuScope onServerCpus(split.server, split.apart);
            target = server.start(devices);
        }
        if (target.empty()) return result;
        CpuScope onLoadCpu(split.load, split.apart);
        int callerPort = kbtest::FreePort(kbtest::Proto::Udp);
        bool ok = registerAll(target, m_common + "/register_digest.xml", "callers.csv", kCallers, callerPort,
                              label.c_str());
        // Every member on its own port: a forking proxy keeps the Call-ID on all
        // branches, and one sipp tells its calls apart by Call-ID only.
        std::vector<int> ports;
        for (int i = 0; ok && i < legs; ++i) {
            ports.push_back(kbtest::FreePort(kbtest::Proto::Udp));
            std::pair<std::string, std::string> m = server.member(room, i);
            writeRegistrations("member.csv", {m}, "Roomset");
            ok = registerAll(target, m_common + "/register_digest.xml", "member.csv", 1, ports.back(),
                             label.c_str());
        }
        unlink("member.csv");
        Callees callees;
        ok = ok && callees.start(m_here + "/ring_uas.xml", ports);
        if (ok) {
            SippRun r;
            r.target = target;
            r.scenario = m_here + "/ring_uac.xml";
            // At most about 600 transactions (INVITE and CANCEL on every leg), well
            // below the cap of 1000 in progress: this measures the latency, not
            // the capacity.
            r.rate = 10;
            r.calls = std::min(100, 600 / (2 + 2 * legs));
            r.localPort = callerPort;
            r.injection = "rings.csv";
            r.label = label.c_str();
            r.extra = {"-trace_msg"};
            runSipp(r);
            result = ringLatencies();
            fprintf(stderr, "%s: %zu samples\n", label.c_str(), result.size());
        }
        callees.stop();
        server.stop();
        unlink("callers.csv");
        unlink("rings.csv");
        return result;
    }

    // Everything but the calls (which run for the servers together), for
    // each server in turn.
    std::vector<Figures> measure(const std::vector<Server*>& servers) {
        std::vector<Figures> f(servers.size());
        // 400 devices: 800 transactions, within the cap of 1000 in progress even
        // if all were at once, beside the larger populations.
        for (int count : {400, 1000, 10000}) {
            std::vector<Rate> rates = registrations(servers, count);
            for (size_t i = 0; i < servers.size(); ++i) {
                f[i].registers[count] = rates[i];
                printRate(std::string(servers[i]->name()) + "_register_" + std::to_string(count), rates[i],
                          "registrations/s");
            }
        }
        for (size_t i = 0; i < servers.size(); ++i)
            printf("%s_cpu_per_register_us: %.1f us\n", servers[i]->name(),
                   f[i].registers[10000].cpuPerUnitUs);
        // The percentiles of each server over all its rounds.
        std::vector<std::map<int, std::vector<double>>> samples(servers.size());
        for (int round = 0; round < kRingRounds; ++round)
            for (int legs : {1, 4, 8})
                for (size_t i = 0; i < servers.size(); ++i) {
                    std::vector<double> ms = ringLatency(*servers[i], legs);
                    samples[i][legs].insert(samples[i][legs].end(), ms.begin(), ms.end());
                }
        for (size_t i = 0; i < servers.size(); ++i)
            for (int legs : {1, 4, 8}) {
                std::vector<double>& ms = samples[i][legs];
                f[i].ringMs[legs] = {Percentile(ms, 0.50), Percentile(ms, 0.99)};
                printf("%s_invite_180_%d_legs_p50: %.3f ms\n", servers[i]->name(), legs,
                       f[i].ringMs[legs].first);
                printf("%s_invite_180_%d_legs_p99: %.3f ms\n", servers[i]->name(), legs,
                       f[i].ringMs[legs].second);
            }
        fflush(stdout);
        return f;
    }

private:
    std::string m_here;
    std::string m_common;
};

void ratio(const char* name, double ours, double theirs) {
    if (theirs > 0) printf("talkgate_server_%s_vs_kamailio: %.2f x\n", name, ours / theirs);
}

}  // namespace

// Every device of the benchmark, for a server started by hand.
std::vector<Device> allDevices() {
    std::vector<Device> devices;
    for (auto& u : numbered("u", 10000)) devices.push_back({u.first, Quelt::EM_SIPDEV_INDOOR});
    for (auto& u : numbered("d", kCallers)) devices.push_back({u.first, Quelt::EM_SIPDEV_DOOR});
    for (auto& u : numbered("c", kCallees)) devices.push_back({u.first, Quelt::EM_SIPDEV_INDOOR});
    for (int legs : {1, 4, 8})
        for (int i = 0; i < legs; ++i)
            devices.push_back(
                {"r" + std::to_string(legs) + "#" + std::to_string(i), Quelt::EM_SIPDEV_INDOOR});
    return devices;
}

// "serve PORT" runs the intercom server with every device of the benchmark
// until its input ends (for tracing and profiling by hand).
int serveByHand(int port) {
    kbtest::TempDir dir("talkgate_server_serve");
    if (dir.path().empty()) return 1;
    TalkgateServer server(dir.path());
    if (server.start(allDevices(), port).empty()) return 1;
    printf("serving on 127.0.0.1:%d, log in %s/server.log; end the input to stop\n", port,
           dir.path().c_str());
    fflush(stdout);
    char c;
    while (read(0, &c, 1) > 0) {
    }
    server.stop();
    return 0;
}

// An argument "talkgate" or "kamailio" measures that side only.
int main(int argc, char** argv) {
    std::string only = argc > 1 ? argv[1] : "";
    if (only == "serve" && argc > 2) return serveByHand(atoi(argv[2]));
    kbtest::TempDir dir("talkgate_server_bench");
    if (dir.path().empty() || chdir(dir.path().c_str()) != 0) return 1;
    Bench bench(TALKGATE_BENCH_DIR, SIP_BENCH_COMMON_DIR);

    TalkgateServer talkgate(dir.path());
    KamailioServer kamailio;
    std::vector<Server*> servers;
    if (only != "kamailio") servers.push_back(&talkgate);
    if (only != "talkgate") servers.push_back(&kamailio);
    std::vector<Figures> figures = bench.measure(servers);
    if (only != "kamailio")
        printf("talkgate_server_rss_after_10000_registers_mb: %.1f MB\n",
               figures.front().registers[10000].rssMb);
    std::vector<Rate> calls = bench.calls(servers);
    for (size_t i = 0; i < servers.size(); ++i) figures[i].calls = calls[i];

    if (only.empty()) {
        const Figures& ours = figures.front();
        const Figures& theirs = figures.back();
        ratio("register_400", ours.registers.at(400).best, theirs.registers.at(400).best);
        ratio("register_1000", ours.registers.at(1000).best, theirs.registers.at(1000).best);
        ratio("register_10000", ours.registers.at(10000).best, theirs.registers.at(10000).best);
        ratio("calls", ours.calls.best, theirs.calls.best);
        // Latency: the reference's time over ours, so that above 1 is ahead as well.
        for (int legs : {1, 4, 8}) {
            std::string name = "invite_180_" + std::to_string(legs) + "_legs_p50";
            if (ours.ringMs.at(legs).first > 0)
                ratio(name.c_str(), theirs.ringMs.at(legs).first, ours.ringMs.at(legs).first);
        }
    }

    return chdir("/") == 0 ? 0 : 1;
}
