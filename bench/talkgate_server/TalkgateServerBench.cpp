// talkgate_server: the intercom's SIP server under load from sipp, and
// kamailio (digest registrar routing to registered contacts) under the same
// load in the same run:
//  - REGISTER/s with the digest round trip for 1000 and 10000 devices (and
//    400, which stays below the SIP stack's cap on kept transactions);
//  - sustained calls/s (INVITE, 180, 200 with SDP, ACK, BYE) from door
//    stations to registered sipp callees, the offered rate raised for each
//    server until it fails more than 0.1 % of the calls;
//  - the servers' CPU time per registration (10000 devices) and per call,
//    from /proc/<pid>/stat, at each server's best level and at one level
//    both pass (the same load), and the intercom server's resident memory
//    right after 10000 registrations;
//  - INVITE -> first relayed 180 latency when the dialled room rings 1, 4 or
//    8 callees (the caller cancels after the ringing).
// The servers take turns: every level and every round of rings runs on one,
// then on the other, so that a machine that slows down between them weighs
// on both. Every level runs against a freshly started server, on the
// servers' processors, while the sipps keep processors of their own
// (CoreLayout.h); kamailio runs as fastKamailio sets it up (SipLoad.h). The
// intercom server runs in a child process of this program (the facade over
// the intercom library), so that its state, threads and lingering
// transactions end with each level. A smoke run (bench/common/BenchSmoke.h)
// registers 100 devices at one level, rings one callee in one round and
// offers one level of calls for a second; without sipp it is skipped,
// without kamailio the reference is left out (each with a note).
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>

#include "BenchSmoke.h"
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
const int kRingRounds = bench::Sized(3, 1);
// Callees a room rings.
const std::vector<int> kRingLegs = bench::Sized<std::vector<int>>({1, 4, 8}, {1});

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
    // One "name: value unit (...)" line: what the running server runs, and where.
    virtual std::string describe() const = 0;
    // The room member that registers as contact i of room r: the intercom's
    // numbers are "r#i"; kamailio keeps the room as one address of record
    // with one contact per member.
    virtual std::pair<std::string, std::string> member(const std::string& room, int i) const = 0;
};

class KamailioServer : public Server {
public:
    // The intercom server asks for a 4 MB receive buffer (SipServer's
    // socketRecvBufferKB): fastKamailio's default gives kamailio as much.
    explicit KamailioServer(const KamailioSetup& setup) : m_kamailio(true, setup) {}
    const char* name() const override { return "kamailio"; }
    std::string describe() const override { return m_kamailio.describe(); }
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

    // "talkgate_server_threads: ..." with what ran where, from a running server.
    std::string describe() const override {
        Census c = census(m_pid);
        return "talkgate_server_threads: " + std::to_string(c.threads) + " threads in " +
               std::to_string(c.processes) + " process on processors " + c.cpus + " (" + c.byName() +
               "; receive buffer 4194304 bytes, log level Warning)";
    }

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
        {
            // The server's threads inherit the processors of the thread that
            // forks it; the child never leaves the scope, so keeps them.
            CpuScope onServerCpus(cores().server);
            m_pid = fork();
            if (m_pid == 0) {
                close(ready[0]);
                close(control[1]);
                _exit(serve(port, devices, ready[1], control[0]));
            }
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
        std::vector<long> limited = linesHolding(in, {"tid map size full", "over the max queue size"});
        if (limited[0] || limited[1])
            fprintf(stderr,
                    "talkgate server: %ld incoming requests dropped and %ld own sends refused at its "
                    "SIP stack's limit of 1000 transactions in progress\n",
                    limited[0], limited[1]);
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

// utime + stime of /proc/<pid>/stat in microseconds (0 when gone).
double processCpuUs(pid_t pid) {
    std::istringstream fields;
    if (!statFields(pid, fields)) return 0;
    std::string state;
    long long skip = 0, utime = 0, stime = 0;
    fields >> state;
    for (int i = 0; i < 10; ++i) fields >> skip;  // ppid .. cmajflt
    fields >> utime >> stime;
    return static_cast<double>(utime + stime) * 1e6 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// CPU time of a process and every live descendant (kamailio works in forked
// children): microseconds.
double treeCpuUs(pid_t root) {
    double sum = 0;
    for (pid_t p : processTree(root)) sum += processCpuUs(p);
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

// sipp callees in server mode, one process per local port, on the load's
// processors.
class Callees {
public:
    ~Callees() { stop(); }
    // false when a callee did not bind its port within 10 s.
    bool start(const std::string& scenario, const std::vector<int>& ports) {
        CpuScope onLoadCpus(cores().load);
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
    int bestLevel = 0;  // the offered rate of the best level
    double firstGoodput = 0;
    double firstFailedPercent = 0;
    // At the best level (the first level when none passed): server CPU per
    // successful call, and resident memory right after the level.
    double cpuPerUnitUs = 0;
    double rssMb = 0;
    // Server CPU per successful call at every level passed, by offered rate.
    std::map<int, double> cpuAt;
};

// Folds the level offered at level into the rate: its successes per second
// count when at most 0.1 % failed; answers whether the level passed.
bool addLevel(Rate& r, int level, const Sample& s, bool first) {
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
    r.cpuAt[level] = perUnit;
    if (l.rate() > r.best) {
        r.best = l.rate();
        r.bestLevel = level;
        r.cpuPerUnitUs = perUnit;
        r.rssMb = s.rssMb;
    }
    return true;
}

// Levels for the servers in turn: at every level each server still in its
// sweep runs once (level answers false when it could not run), and a
// server's sweep ends at the first level it fails.
std::vector<Rate> inTurns(const std::vector<Server*>& servers, const std::vector<int>& levels,
                          const std::function<bool(Server&, int rate, Sample&)>& level) {
    std::vector<Rate> rates(servers.size());
    std::vector<bool> going(servers.size(), true);
    bool first = true;
    for (int rate : levels) {
        for (size_t i = 0; i < servers.size(); ++i) {
            Sample s;
            if (going[i]) going[i] = level(*servers[i], rate, s) && addLevel(rates[i], rate, s, first);
        }
        first = false;
    }
    return rates;
}

void printRate(const std::string& name, const Rate& r, const char* unit) {
    printf("%s: %.0f %s\n", name.c_str(), r.best, unit);
    if (r.best == 0 && r.firstGoodput > 0) {
        printf("%s_goodput_first_level: %.0f %s\n", name.c_str(), r.firstGoodput, unit);
        printf("%s_failed_first_level: %.1f %%\n", name.c_str(), r.firstFailedPercent);
    }
    fflush(stdout);
}

// The level to compare the servers' CPU at: wanted when every server passed
// it, else the highest level all passed (0: none).
int commonLevel(const std::vector<Rate>& rates, int wanted) {
    auto passedByAll = [&](int level) {
        for (const Rate& r : rates)
            if (!r.cpuAt.count(level)) return false;
        return true;
    };
    if (passedByAll(wanted)) return wanted;
    int level = 0;
    for (auto& at : rates.front().cpuAt)
        if (passedByAll(at.first)) level = at.first;
    return level;
}

// CPU per request of each server at its own best level and at one level all
// passed (the same load for every server); the level compared at, 0 when none.
int printCpu(const std::vector<Server*>& servers, const std::vector<Rate>& rates, const std::string& what,
             int wanted) {
    for (size_t i = 0; i < servers.size(); ++i) {
        std::string at = rates[i].bestLevel > 0
                             ? "at its best level, " + std::to_string(rates[i].bestLevel) + "/s offered"
                             : std::string("at the first level: none passed");
        printf("%s_cpu_per_%s_us: %.1f us (%s)\n", servers[i]->name(), what.c_str(), rates[i].cpuPerUnitUs,
               at.c_str());
    }
    int level = commonLevel(rates, wanted);
    if (level != wanted)
        fprintf(stderr, "not every server passed %d/s: CPU per %s compared at %s\n", wanted, what.c_str(),
                level > 0 ? (std::to_string(level) + "/s").c_str() : "no level");
    if (level > 0)
        for (size_t i = 0; i < servers.size(); ++i)
            printf("%s_cpu_per_%s_us_at_%d: %.1f us\n", servers[i]->name(), what.c_str(), level,
                   rates[i].cpuAt.at(level));
    fflush(stdout);
    return level;
}

struct Figures {
    std::map<int, Rate> registers;  // devices -> registrations/s
    Rate calls;
    std::map<int, std::pair<double, double>> ringMs;  // legs -> p50, p99
    int registerCpuLevel = 0;                         // offered rate the CPU per registration is compared at
    int callCpuLevel = 0;                             // offered rate the CPU per call is compared at
};

// The population whose registrations give the CPU per registration, and
// the levels at which the servers' CPU per request is compared: levels both
// servers pass with room on five processors (the intercom server, the
// slower of the two, reaches about 25,000 registrations/s and 4,800 calls/s;
// on fewer processors the highest level both passed stands in).
const int kCpuPopulation = 10000;
const int kRegisterCpuLevel = 16000;
const int kCallCpuLevel = 1600;

// What the benchmark measures: the parts and the registration populations.
struct Plan {
    bool registrations = true;
    bool rings = true;
    bool calls = true;
    std::vector<int> populations = bench::Sized<std::vector<int>>({400, 1000, 10000}, {100});
    // One sipp sends about 20000 registrations/s here, so that a sweep that
    // ends at what one sipp offers would time sipp, not the server: above
    // 16000/s, the load comes from one sipp per 16000/s.
    std::vector<int> registerLevels =
        bench::Sized<std::vector<int>>({1000, 2000, 4000, 8000, 16000, 32000, 48000, 64000}, {1000});
    // Both servers pass 400 calls/s with plenty to spare even on two
    // processors; lower levels would only add minutes.
    std::vector<int> callLevels =
        bench::Sized<std::vector<int>>({400, 800, 1600, 3200, 4800, 6400, 9600, 12800}, {400});
};

class Bench {
public:
    Bench(const std::string& here, const std::string& common) : m_here(here), m_common(common) {}

    // What a server runs and where: started once without devices, read once
    // its processes have stopped forking (bounded).
    void describe(Server& server) {
        if (server.start({}).empty()) return;
        int last = -1;
        for (int i = 0; i < 40; ++i) {
            int now = census(server.pid()).threads;
            if (now == last) break;
            last = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        printf("%s\n", server.describe().c_str());
        fflush(stdout);
        server.stop();
    }

    // Registration levels for the servers in turn; each server's sweep ends
    // at the first level it fails.
    std::vector<Rate> registrations(const std::vector<Server*>& servers, int count,
                                    const std::vector<int>& levels) {
        std::vector<Device> devices;
        for (auto& u : numbered("u", count)) devices.push_back({u.first, Quelt::EM_SIPDEV_INDOOR});
        writeRegistrations("users.csv", numbered("u", count), "Roomset");
        std::vector<Rate> rates = inTurns(servers, levels, [&](Server& server, int rate, Sample& l) {
            std::string target = server.start(devices);
            if (target.empty()) return false;
            std::string label = std::string(server.name()) + " register " + std::to_string(count);
            SippRun r;
            r.target = target;
            r.scenario = m_common + "/register_digest.xml";
            r.rate = rate;
            r.calls = count;
            r.injection = "users.csv";
            r.sipps = (rate + kOneSipp - 1) / kOneSipp;
            r.label = label.c_str();
            l = measuredRun(server, r);
            server.stop();
            return true;
        });
        unlink("users.csv");
        return rates;
    }

    // Call levels for the servers in turn; each server's sweep ends at the
    // first level it fails, so that each shows its own best level.
    std::vector<Rate> calls(const std::vector<Server*>& servers, const std::vector<int>& levels) {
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
        std::vector<Rate> rates = inTurns(servers, levels, [&](Server& server, int rate, Sample& s) {
            return callLevel(server, devices, rate, s);
        });
        for (size_t i = 0; i < servers.size(); ++i)
            printRate(std::string(servers[i]->name()) + "_calls", rates[i], "calls/s");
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
            r.calls = rate * bench::Sized(8L, 1L);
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
        std::string target = server.start(devices);
        if (target.empty()) return result;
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
            r.calls = std::min(bench::Sized(100, 10), 600 / (2 + 2 * legs));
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

    // Every part of the plan, the servers taking turns in each.
    std::vector<Figures> measure(const std::vector<Server*>& servers, const Plan& plan) {
        std::vector<Figures> f(servers.size());
        for (Server* server : servers) describe(*server);
        if (plan.registrations) registrationFigures(servers, plan, f);
        if (plan.rings) ringFigures(servers, f);
        if (plan.calls) {
            std::vector<Rate> rates = calls(servers, plan.callLevels);
            for (size_t i = 0; i < servers.size(); ++i) f[i].calls = rates[i];
            int level = printCpu(servers, rates, "call", kCallCpuLevel);
            for (Figures& each : f) each.callCpuLevel = level;
        }
        return f;
    }

private:
    void registrationFigures(const std::vector<Server*>& servers, const Plan& plan, std::vector<Figures>& f) {
        // 400 devices: 800 transactions, within the cap of 1000 in progress even
        // if all were at once, beside the larger populations.
        for (int count : plan.populations) {
            std::vector<Rate> rates = registrations(servers, count, plan.registerLevels);
            for (size_t i = 0; i < servers.size(); ++i) {
                f[i].registers[count] = rates[i];
                printRate(std::string(servers[i]->name()) + "_register_" + std::to_string(count), rates[i],
                          "registrations/s");
            }
        }
        if (!f.front().registers.count(kCpuPopulation)) return;
        std::vector<Rate> rates;
        for (Figures& each : f) rates.push_back(each.registers[kCpuPopulation]);
        int level = printCpu(servers, rates, "register", kRegisterCpuLevel);
        for (Figures& each : f) each.registerCpuLevel = level;
        if (std::string(servers.front()->name()) == "talkgate_server")
            printf("talkgate_server_rss_after_%d_registers_mb: %.1f MB\n", kCpuPopulation,
                   f.front().registers[kCpuPopulation].rssMb);
    }

    // The percentiles of each server over all its rounds of rings.
    void ringFigures(const std::vector<Server*>& servers, std::vector<Figures>& f) {
        std::vector<std::map<int, std::vector<double>>> samples(servers.size());
        for (int round = 0; round < kRingRounds; ++round)
            for (int legs : kRingLegs)
                for (size_t i = 0; i < servers.size(); ++i) {
                    std::vector<double> ms = ringLatency(*servers[i], legs);
                    samples[i][legs].insert(samples[i][legs].end(), ms.begin(), ms.end());
                }
        for (size_t i = 0; i < servers.size(); ++i)
            for (int legs : kRingLegs) {
                std::vector<double>& ms = samples[i][legs];
                f[i].ringMs[legs] = {Percentile(ms, 0.50), Percentile(ms, 0.99)};
                printf("%s_invite_180_%d_legs_p50: %.3f ms\n", servers[i]->name(), legs,
                       f[i].ringMs[legs].first);
                printf("%s_invite_180_%d_legs_p99: %.3f ms\n", servers[i]->name(), legs,
                       f[i].ringMs[legs].second);
            }
        fflush(stdout);
    }

    std::string m_here;
    std::string m_common;
};

void ratio(const std::string& name, double ours, double theirs) {
    if (theirs > 0 && ours > 0)
        printf("talkgate_server_%s_vs_kamailio: %.2f x\n", name.c_str(), ours / theirs);
}

// The ratios, above 1 where the intercom server is ahead.
void printRatios(const Figures& ours, const Figures& theirs) {
    for (auto& r : ours.registers)
        if (theirs.registers.count(r.first))
            ratio("register_" + std::to_string(r.first), r.second.best, theirs.registers.at(r.first).best);
    ratio("calls", ours.calls.best, theirs.calls.best);
    // Latency and CPU: the reference's figure over ours.
    for (auto& legs : ours.ringMs)
        if (theirs.ringMs.count(legs.first))
            ratio("invite_180_" + std::to_string(legs.first) + "_legs_p50",
                  theirs.ringMs.at(legs.first).first, legs.second.first);
    auto cpu = [](const Rate& r, int level) { return r.cpuAt.count(level) ? r.cpuAt.at(level) : 0.0; };
    if (ours.registerCpuLevel > 0 && ours.registers.count(kCpuPopulation))
        ratio("cpu_per_register_at_" + std::to_string(ours.registerCpuLevel),
              cpu(theirs.registers.at(kCpuPopulation), ours.registerCpuLevel),
              cpu(ours.registers.at(kCpuPopulation), ours.registerCpuLevel));
    if (ours.callCpuLevel > 0)
        ratio("cpu_per_call_at_" + std::to_string(ours.callCpuLevel), cpu(theirs.calls, ours.callCpuLevel),
              cpu(ours.calls, ours.callCpuLevel));
}

// Each server measured something in every part of the plan: a level that
// none of its sipp calls passed fails the run (the reference's too).
void checkRan(const std::vector<Server*>& servers, const std::vector<Figures>& figures, const Plan& plan) {
    auto ran = [](const Rate& r) { return r.best > 0 || r.firstGoodput > 0; };
    for (size_t i = 0; i < servers.size(); ++i) {
        const Figures& f = figures[i];
        const char* name = servers[i]->name();
        for (int count : plan.registrations ? plan.populations : std::vector<int>())
            if (!f.registers.count(count) || !ran(f.registers.at(count)))
                bench::Fail("%s: no registration of %d devices succeeded", name, count);
        if (plan.calls && !ran(f.calls)) bench::Fail("%s: no call succeeded", name);
        for (int legs : plan.rings ? kRingLegs : std::vector<int>())
            if (!f.ringMs.count(legs) || f.ringMs.at(legs).first <= 0)
                bench::Fail("%s: no ring of %d callees was timed", name, legs);
    }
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

void usage(FILE* out) {
    fprintf(out,
            "usage: talkgate_server [talkgate|kamailio] [OPTION]...\n"
            "       talkgate_server serve PORT\n"
            "Measures the intercom's SIP server and kamailio under the same sipp load and prints\n"
            "\"name: value unit\" lines: registrations/s, ring latency, calls/s, CPU per request, and\n"
            "the ratios (above 1: the intercom server is ahead). \"talkgate\" or \"kamailio\" measures\n"
            "that server only; \"serve PORT\" runs the intercom server with every device of the\n"
            "benchmark until its input ends (for tracing and profiling by hand).\n"
            "  --parts LIST             what to measure, of register,ring,call (default: all)\n"
            "  --populations LIST       registration populations (default: 400,1000,10000)\n"
            "  --register-levels LIST   offered registrations/s (default: 1000,2000,...,64000)\n"
            "  --call-levels LIST       offered calls/s (default: 400,800,...,12800)\n"
            "  --kamailio-workers N     kamailio's SIP workers (default: one per server processor)\n"
            "  --kamailio-shm MB        kamailio's shared memory (default: 4096)\n"
            "  --kamailio-pkg MB        kamailio's private memory per process (default: its own, 8)\n"
            "  --kamailio-arg ARG       one more argument for kamailio's command line\n"
            "  --help                   this text\n");
}

std::vector<int> numbers(const std::string& list) {
    std::vector<int> v;
    std::stringstream ss(list);
    std::string item;
    while (std::getline(ss, item, ','))
        if (atoi(item.c_str()) > 0) v.push_back(atoi(item.c_str()));
    return v;
}

int main(int argc, char** argv) {
    std::string only;
    Plan plan;
    KamailioSetup setup = fastKamailio();
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value = i + 1 < argc ? argv[i + 1] : "";
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        }
        if (arg == "serve" && !value.empty()) return serveByHand(atoi(value.c_str()));
        if (arg == "talkgate" || arg == "kamailio") {
            only = arg;
            continue;
        }
        if (value.empty() || arg.compare(0, 2, "--") != 0) {
            usage(stderr);
            return 2;
        }
        ++i;
        if (arg == "--parts") {
            plan.registrations = value.find("register") != std::string::npos;
            plan.rings = value.find("ring") != std::string::npos;
            plan.calls = value.find("call") != std::string::npos;
        } else if (arg == "--populations") {
            plan.populations = numbers(value);
        } else if (arg == "--call-levels") {
            plan.callLevels = numbers(value);
        } else if (arg == "--register-levels") {
            plan.registerLevels = numbers(value);
        } else if (arg == "--kamailio-workers") {
            setup.size.workers = std::max(1, atoi(value.c_str()));
        } else if (arg == "--kamailio-shm") {
            setup.size.sharedMb = atoi(value.c_str());
        } else if (arg == "--kamailio-pkg") {
            setup.size.privateMb = atoi(value.c_str());
        } else if (arg == "--kamailio-arg") {
            setup.args.push_back(value);
        } else {
            usage(stderr);
            return 2;
        }
    }
    if (kbtest::FindProgram("sipp").empty()) {
        fprintf(stderr, "talkgate_server: skipped, sipp (Debian's sip-tester) is not installed\n");
        printf("talkgate_server_skipped: 1 (no sipp)\n");
        return bench::Smoke() ? 0 : 1;
    }
    if (only.empty() && kbtest::FindProgram("kamailio").empty()) {
        fprintf(stderr, "kamailio is not installed: the reference is left out\n");
        only = "talkgate";
    }
    kbtest::TempDir dir("talkgate_server_bench");
    if (dir.path().empty() || chdir(dir.path().c_str()) != 0) return 1;
    Bench bench(TALKGATE_BENCH_DIR, SIP_BENCH_COMMON_DIR);
    printLayout();

    TalkgateServer talkgate(dir.path());
    KamailioServer kamailio(setup);
    std::vector<Server*> servers;
    if (only != "kamailio") servers.push_back(&talkgate);
    if (only != "talkgate") servers.push_back(&kamailio);
    std::vector<Figures> figures = bench.measure(servers, plan);
    if (servers.size() == 2) printRatios(figures.front(), figures.back());
    checkRan(servers, figures, plan);
    return chdir("/") == 0 ? bench::ExitCode() : 1;
}
