// sip_stack: sustained calls/s against a UAS on the stack (sipp -r raised
// until more than 0.1 % of calls fail) with INVITE->200 p50/p99, and
// REGISTER/s with digest against the stack's registrar; kamailio as a
// digest registrar on loopback is measured in the same run.
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ComponentAdapt/ISipStack.h"
#include "ComponentAdapt/SipStackComponent.h"
#include "Core/NetThread.h"
#include "Core/ThreadPool.h"
#include "InteropSupport.h"
#include "Message/SipMessage.h"
#include <Infra/Log.h>

using namespace Tarsk::SipStack;
using namespace interop;

namespace {

class Uas : public Named<ISipCallHandler> {
public:
    void onInvite(CSipRequestPdu* req) override {
        sendResponse(buildResponse(req->getTid(), 180));
        sendResponse(buildResponse(req->getTid(), 200));
    }
};

class Registrar : public Named<ISipPasRegisterHandler> {
public:
    void onRegisterReq(CSipRequestPdu* req, const char* user, const char*, int) override {
        md5DigestVerifyInfo info{"VDP", user, "secret"};
        if (req->hasHeader("Authorization") && doMd5DigestVerification(req, &info) == 0) {
            removeRegister(user);
            sendRegisterRsp(buildGeneralRegisterRsp(req->getTid(), 200));
            return;
        }
        CSipResponsePdu* rsp = buildGeneralRegisterRsp(req->getTid(), 401);
        genMd5DigestUnAuthRsp(rsp, nullptr, nullptr, nullptr, nullptr, nullptr, "MD5", nullptr);
        sendRegisterRsp(rsp);
    }
};

struct Load {
    long ok = 0;
    long failed = 0;
    double seconds = 0;
    std::vector<double> rttMs;
};

long lastColumn(const std::string& out, const std::string& label) {
    size_t at = out.rfind(label);
    if (at == std::string::npos) return -1;
    size_t end = out.find('\n', at);
    std::string line = out.substr(at, end - at);
    size_t bar = line.rfind('|');
    return bar == std::string::npos ? -1 : atol(line.c_str() + bar + 1);
}

std::vector<double> readRtt() {
    std::vector<double> v;
    DIR* d = opendir(".");
    if (!d) return v;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name.find("_rtt.csv") == std::string::npos) continue;
        std::ifstream in(name);
        std::string line;
        while (std::getline(in, line)) {
            // date_ms;date_sec;rtd1;rtd1_no... : the third field is the time in ms
            std::stringstream ss(line);
            std::string f1, f2, f3;
            if (std::getline(ss, f1, ';') && std::getline(ss, f2, ';') && std::getline(ss, f3, ';')) {
                char* endp = nullptr;
                double ms = strtod(f3.c_str(), &endp);
                if (endp != f3.c_str()) v.push_back(ms);
            }
        }
        unlink(name.c_str());
    }
    closedir(d);
    return v;
}

// At most 0.1 % of the calls failed.
bool acceptable(const Load& l) { return l.ok > 0 && l.failed * 1000 <= (l.ok + l.failed); }

Load runSipp(const std::string& target, const std::string& scenario, int rate, int seconds, bool rtt) {
    int calls = rate * seconds;
    std::vector<std::string> args = {target,
                                     "-sf",
                                     scenario,
                                     "-s",
                                     "2001",
                                     "-r",
                                     std::to_string(rate),
                                     "-m",
                                     std::to_string(calls),
                                     "-l",
                                     std::to_string(std::max(rate * 2, 100)),
                                     "-i",
                                     "127.0.0.1",
                                     "-p",
                                     std::to_string(freePort(SOCK_DGRAM)),
                                     "-timeout",
                                     std::to_string(seconds + 20) + "s",
                                     "-nostdin",
                                     "-au",
                                     "u",
                                     "-ap",
                                     "secret",
                                     "-recv_timeout",
                                     "5000"};
    if (scenario.find("register") != std::string::npos) {
        args.push_back("-inf");
        args.push_back("users.csv");
    }
    if (rtt) {
        args.push_back("-trace_rtt");
        args.push_back("-rtt_freq");
        args.push_back("1");
    }
    auto t0 = std::chrono::steady_clock::now();
    PeerRun run = startPeer("sipp", args);
    waitPeer(run, (seconds + 30) * 1000);
    Load load;
    load.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::string out = logOf(run, 20000);
    load.ok = lastColumn(out, "Successful call");
    load.failed = lastColumn(out, "Failed call");
    if (load.ok < 0) load.ok = 0;
    if (load.failed < 0) load.failed = calls - load.ok;
    load.failed = std::max(load.failed, static_cast<long>(calls) - load.ok);
    if (rtt) load.rttMs = readRtt();
    fprintf(stderr, "%s at %d/s: %ld ok, %ld failed in %.1f s\n", scenario.c_str(), rate, load.ok,
            load.failed, load.seconds);
    if (!acceptable(load))
        fprintf(stderr, "%s\n", out.substr(out.size() > 3000 ? out.size() - 3000 : 0).c_str());
    return load;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1));
    return v[i];
}

std::string kamailioConfig(int port) {
    return "#!KAMAILIO\ndebug=2\nlog_stderror=yes\nchildren=4\nlisten=udp:127.0.0.1:" + std::to_string(port) +
           "\nmpath=\"/usr/lib/x86_64-linux-gnu/kamailio/modules/\"\n"
           "loadmodule \"tm.so\"\nloadmodule \"sl.so\"\nloadmodule \"pv.so\"\nloadmodule \"maxfwd.so\"\n"
           "loadmodule \"textops.so\"\nloadmodule \"siputils.so\"\nloadmodule \"auth.so\"\n"
           "loadmodule \"usrloc.so\"\nloadmodule \"registrar.so\"\n"
           "request_route {\n"
           "    if (is_method(\"REGISTER\")) {\n"
           "        if (!pv_www_authenticate(\"$td\", \"secret\", \"0\")) { www_challenge(\"$td\", \"0\"); "
           "exit; }\n"
           "        save(\"location\");\n        exit;\n    }\n"
           "    sl_send_reply(\"404\", \"Not here\");\n}\n";
}

// Raises the offered rate until more than 0.1 % fail; the best throughput
// (successes per second of wall time) and its load. Each level runs against
// a fresh peer (prepare gives its address): the transactions of one level
// live on for timer J (32 s over UDP) and would count against the next.
template <class Prepare, class Finish>
Load sweep(Prepare prepare, Finish finish, const std::string& scenario, bool rtt, double* bestRate) {
    Load best;
    *bestRate = 0;
    for (int rate : {100, 200, 400, 800, 1600}) {
        std::string target = prepare();
        if (target.empty()) break;
        Load l = runSipp(target, scenario, rate, 3, rtt);
        finish();
        if (!acceptable(l)) break;
        double r = static_cast<double>(l.ok) / l.seconds;
        if (r > *bestRate) {
            *bestRate = r;
            best = l;
        }
    }
    return best;
}

class StackUnderTest {
public:
    std::string start() {
        m_port = freePort(SOCK_DGRAM);
        m_uri = "sip:2001@127.0.0.1:" + std::to_string(m_port);
        m_stack = new CSipStack();
        SipConfigInfo info{};
        info.userName = info.userID = "2001";
        info.password = "secret";
        info.localUri = info.contactUri = m_uri.c_str();
        info.localPort = m_port;
        info.registrarEnable = 1;
        info.optionFlags = 2;  // no automatic 101
        info.realm = "VDP";
        info.listenIp = "127.0.0.1";
        if (!m_stack->setConfig(info) || !m_stack->start() || !m_stack->attachHandler(0, &m_uas) ||
            !m_stack->attachHandler(2, &m_registrar)) {
            fprintf(stderr, "stack did not start\n");
            return std::string();
        }
        return "127.0.0.1:" + std::to_string(m_port);
    }
    void stop() {
        if (!m_stack) return;
        Tarsk::Component::IUnknown* out = nullptr;
        m_stack->detachHandler(0, &out);
        m_stack->detachHandler(2, &out);
        m_stack->stop();
        delete m_stack;
        m_stack = nullptr;
    }

private:
    int m_port = 0;
    std::string m_uri;
    CSipStack* m_stack = nullptr;
    Uas m_uas;
    Registrar m_registrar;
};

class KamailioUnderTest {
public:
    explicit KamailioUnderTest(const std::string& dir) : m_dir(dir) {}
    std::string start() {
        int port = freePort(SOCK_DGRAM);
        std::ofstream(m_dir + "/kamailio.cfg") << kamailioConfig(port);
        m_run = startPeer("kamailio", {"-f", m_dir + "/kamailio.cfg", "-DD", "-E", "-Y", m_dir, "-n", "1"});
        if (!waitForLog(m_run, "SO_RCVBUF is finally", 10000)) {
            fprintf(stderr, "kamailio did not start\n");
            stop();
            return std::string();
        }
        return "127.0.0.1:" + std::to_string(port);
    }
    void stop() {
        stopPeer(m_run);
        unlink(m_run.log.c_str());
        unlink((m_dir + "/kamailio.cfg").c_str());
    }

private:
    std::string m_dir;
    PeerRun m_run;
};

}  // namespace

int main() {
    Tarsk::Infra::setPrintLogLevel(1);
    char dir[] = "/tmp/sip_stack_bench_XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) return 1;
    std::string here = SIP_BENCH_DIR;
    sip_msgInit();
    if (CreateThreadPool(0x80000000u | 4, 0) != 0) return 1;
    {
        // Users of the REGISTER load, each with its credentials.
        std::ofstream users("users.csv");
        users << "SEQUENTIAL\n";
        for (int i = 1; i <= 20000; ++i)
            users << "u" << i << ";[authentication username=u" << i << " password=secret]\n";
    }

    StackUnderTest stack;
    auto up = [&] { return stack.start(); };
    auto down = [&] { stack.stop(); };
    double callRate = 0;
    Load calls = sweep(up, down, here + "/bench_uac.xml", true, &callRate);
    printf("sip_stack_calls: %.0f calls/s\n", callRate);
    printf("sip_stack_invite_200_p50: %.2f ms\n", percentile(calls.rttMs, 0.50));
    printf("sip_stack_invite_200_p99: %.2f ms\n", percentile(calls.rttMs, 0.99));
    double regRate = 0;
    sweep(up, down, here + "/bench_register.xml", false, &regRate);
    printf("sip_stack_register_digest: %.0f registrations/s\n", regRate);
    fflush(stdout);

    KamailioUnderTest kamailio(dir);
    double kamRate = 0;
    sweep([&] { return kamailio.start(); }, [&] { kamailio.stop(); }, here + "/bench_register.xml", false,
          &kamRate);
    printf("kamailio_register_digest: %.0f registrations/s\n", kamRate);
    if (kamRate > 0) printf("sip_stack_register_digest_vs_kamailio: %.2f x\n", regRate / kamRate);

    unlink("users.csv");
    DestroyThreadPool();
    if (chdir("/") == 0) rmdir(dir);
    return 0;
}
