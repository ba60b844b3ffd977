// talkgate_server: the intercom's SIP server under load from sipp, and
// kamailio (digest registrar routing to registered contacts) under the same
// load in the same run:
//  - REGISTER/s with the digest round trip for 1000 and 10000 devices (and
//    400, which stays below the SIP stack's cap on kept transactions);
//  - sustained calls/s (INVITE, 180, 200 with SDP, ACK, BYE) from door
//    stations to registered sipp callees, the offered rate raised until more
//    than 0.1 % of the calls fail;
//  - INVITE -> first relayed 180 latency when the dialled room rings 1, 4 or
//    8 callees (the caller cancels after the ringing).
// Every level runs against a freshly started server. The intercom server runs
// in a child process of this program (the facade over the intercom library),
// so that its state, threads and lingering transactions end with each level.
#include <fcntl.h>
#include <poll.h>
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
    KamailioServer() : m_kamailio(true) {}
    const char* name() const override { return "kamailio"; }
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

// sipp callees in server mode, one process per local port.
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
};

void printRate(const std::string& name, const Rate& r, const char* unit) {
    printf("%s: %.0f %s\n", name.c_str(), r.best, unit);
    if (r.best == 0 && r.firstGoodput > 0) {
        printf("%s_goodput_first_level: %.0f %s\n", name.c_str(), r.firstGoodput, unit);
        printf("%s_failed_first_level: %.1f %%\n", name.c_str(), r.firstFailedPercent);
    }
    fflush(stdout);
}

Rate sweepRate(const std::vector<int>& rates, const std::function<bool(int, Load&)>& level) {
    Rate r;
    bool first = true;
    sweep(
        rates,
        [&](int rate, Load& l) {
            bool ran = level(rate, l);
            if (ran && first) {
                r.firstGoodput = l.rate();
                long all = l.ok + l.failed;
                r.firstFailedPercent =
                    all > 0 ? 100.0 * static_cast<double>(l.failed) / static_cast<double>(all) : 0;
            }
            first = false;
            return ran;
        },
        &r.best);
    return r;
}

struct Figures {
    Rate register400;
    Rate register1000;
    Rate register10000;
    Rate calls;
    std::map<int, std::pair<double, double>> ringMs;  // legs -> p50, p99
};

class Bench {
public:
    Bench(const std::string& here, const std::string& common) : m_here(here), m_common(common) {}

    Rate registrations(Server& server, int count) {
        std::vector<Device> devices;
        for (auto& u : numbered("u", count)) devices.push_back({u.first, Quelt::EM_SIPDEV_INDOOR});
        writeRegistrations("users.csv", numbered("u", count), "Roomset");
        std::string label = std::string(server.name()) + " register " + std::to_string(count);
        Rate best = sweepRate({1000, 2000, 4000, 8000, 16000}, [&](int rate, Load& l) {
            std::string target = server.start(devices);
            if (target.empty()) return false;
            SippRun r;
            r.target = target;
            r.scenario = m_common + "/register_digest.xml";
            r.rate = rate;
            r.calls = count;
            r.injection = "users.csv";
            r.label = label.c_str();
            l = runSipp(r);
            server.stop();
            return true;
        });
        unlink("users.csv");
        return best;
    }

    Rate calls(Server& server) {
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
        std::string label = std::string(server.name()) + " calls";
        // Levels of 8 s: long enough that transactions kept after their end
        // (timer J, 32 s) pile up as they would in service.
        Rate best = sweepRate({25, 50, 100, 200, 400, 800, 1600}, [&](int rate, Load& l) {
            std::string target = server.start(devices);
            if (target.empty()) return false;
            int calleePort = kbtest::FreePort(kbtest::Proto::Udp);
            int callerPort = kbtest::FreePort(kbtest::Proto::Udp);
            Callees callees;
            bool ok = registerAll(target, m_common + "/register_digest.xml", "callees.csv", kCallees,
                                  calleePort, label.c_str()) &&
                      registerAll(target, m_common + "/register_digest.xml", "callers.csv", kCallers,
                                  callerPort, label.c_str());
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
                l = runSipp(r);
            }
            callees.stop();
            server.stop();
            return ok;
        });
        unlink("callers.csv");
        unlink("callees.csv");
        unlink("calls.csv");
        return best;
    }

    // p50 and p99 in ms of INVITE -> first 180 at a light load; 0 when no call rang.
    std::pair<double, double> ringLatency(Server& server, int legs) {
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
        std::pair<double, double> result{0, 0};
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
            r.calls = std::min(100, 600 / (2 + 2 * legs));
            r.localPort = callerPort;
            r.injection = "rings.csv";
            r.label = label.c_str();
            r.extra = {"-trace_msg"};
            runSipp(r);
            std::vector<double> ms = ringLatencies();
            fprintf(stderr, "%s: %zu samples\n", label.c_str(), ms.size());
            result = {percentile(ms, 0.50), percentile(ms, 0.99)};
        }
        callees.stop();
        server.stop();
        unlink("callers.csv");
        unlink("rings.csv");
        return result;
    }

    Figures measure(Server& server) {
        Figures f;
        std::string name = server.name();
        // 400 devices: 800 transactions, within the cap of 1000 in progress even
        // if all were at once, beside the larger populations.
        f.register400 = registrations(server, 400);
        printRate(name + "_register_400", f.register400, "registrations/s");
        f.register1000 = registrations(server, 1000);
        printRate(name + "_register_1000", f.register1000, "registrations/s");
        f.register10000 = registrations(server, 10000);
        printRate(name + "_register_10000", f.register10000, "registrations/s");
        f.calls = calls(server);
        printRate(name + "_calls", f.calls, "calls/s");
        for (int legs : {1, 4, 8}) {
            f.ringMs[legs] = ringLatency(server, legs);
            printf("%s_invite_180_%d_legs_p50: %.3f ms\n", server.name(), legs, f.ringMs[legs].first);
            printf("%s_invite_180_%d_legs_p99: %.3f ms\n", server.name(), legs, f.ringMs[legs].second);
            fflush(stdout);
        }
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

    Figures ours, theirs;
    if (only != "kamailio") {
        TalkgateServer talkgate(dir.path());
        ours = bench.measure(talkgate);
    }
    if (only != "talkgate") {
        KamailioServer kamailio;
        theirs = bench.measure(kamailio);
    }

    if (only.empty()) {
        ratio("register_400", ours.register400.best, theirs.register400.best);
        ratio("register_1000", ours.register1000.best, theirs.register1000.best);
        ratio("register_10000", ours.register10000.best, theirs.register10000.best);
        ratio("calls", ours.calls.best, theirs.calls.best);
        // Latency: the reference's time over ours, so that above 1 is ahead as well.
        for (int legs : {1, 4, 8}) {
            std::string name = "invite_180_" + std::to_string(legs) + "_legs_p50";
            if (ours.ringMs[legs].first > 0)
                ratio(name.c_str(), theirs.ringMs[legs].first, ours.ringMs[legs].first);
        }
    }

    return chdir("/") == 0 ? 0 : 1;
}
