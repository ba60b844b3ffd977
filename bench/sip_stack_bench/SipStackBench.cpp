// sip_stack: sustained calls/s against a UAS on the stack (sipp -r raised
// until more than 0.1 % of calls fail) with INVITE->200 p50/p99, and
// REGISTER/s with digest against the stack's registrar; kamailio as a
// digest registrar on loopback (set up as fastKamailio says) is measured in
// the same run. The stack runs in this process, on the servers' processors,
// and the sipps on their own (CoreLayout.h). A smoke run
// (bench/common/BenchSmoke.h) offers one level of 100 calls or registrations
// a second for a second to each; without sipp it is skipped, without
// kamailio the reference is left out (each with a note).
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSmoke.h"
#include "ComponentAdapt/ISipStack.h"
#include "ComponentAdapt/SipStackComponent.h"
#include "Core/NetThread.h"
#include "Core/ThreadPool.h"
#include "Message/SipMessage.h"
#include "SipLoad.h"
#include "kbtest/Component.h"
#include "kbtest/TempDir.h"
#include <Infra/Log.h>

using namespace Tarsk::SipStack;
using namespace sipbench;
using kbtest::Named;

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

// A rate level against a fresh peer that prepare starts (its address) and
// finish stops; succeeded, when given, adds up the calls that succeeded at
// every level.
template <class Prepare, class Finish>
Load sweepLevels(Prepare prepare, Finish finish, const std::string& scenario, bool rtt, double* bestRate,
                 long* succeeded = nullptr) {
    return sweep(
        bench::Sized<std::vector<int>>({100, 200, 400, 800, 1600}, {100}),
        [&](int rate, Load& l) {
            std::string target = prepare();
            if (target.empty()) return false;
            SippRun r;
            r.target = target;
            r.scenario = scenario;
            r.rate = rate;
            r.calls = rate * bench::Sized(3L, 1L);
            r.rtt = rtt;
            r.extra = {"-s", "2001"};
            if (scenario.find("register") != std::string::npos) r.injection = "users.csv";
            l = runSipp(r);
            if (succeeded != nullptr) *succeeded += l.ok;
            finish();
            return true;
        },
        bestRate);
}

class StackUnderTest {
public:
    std::string start() {
        m_port = kbtest::FreePort(kbtest::Proto::Udp);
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
        // The intercom server's receive buffer, which kamailio gets as well.
        info.extConfig = &m_ext;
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
    SipConfigExt m_ext{0, 0, 4096, 0, 0, 0};
    CSipStack* m_stack = nullptr;
    Uas m_uas;
    Registrar m_registrar;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        const bool help = std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h";
        fprintf(help ? stdout : stderr,
                "usage: sip_stack\n"
                "Measures the SIP stack (calls/s and INVITE->200 latency against a UAS on it,\n"
                "REGISTER/s with digest against its registrar) and kamailio as a digest registrar\n"
                "under the same sipp load, and prints \"name: value unit\" lines.\n");
        return help ? 0 : 2;
    }
    if (kbtest::FindProgram("sipp").empty()) {
        fprintf(stderr, "sip_stack: skipped, sipp (Debian's sip-tester) is not installed\n");
        printf("sip_stack_skipped: 1 (no sipp)\n");
        return bench::Smoke() ? 0 : 1;
    }
    // The stack's threads start from this one: all of them keep to the
    // servers' processors, the sipps to theirs.
    if (cores().apart) sched_setaffinity(0, sizeof(cpu_set_t), &cores().server);
    printLayout();
    Tarsk::Infra::setPrintLogLevel(1);
    kbtest::TempDir dir("sip_stack_bench");
    if (dir.path().empty() || chdir(dir.path().c_str()) != 0) return 1;
    std::string here = SIP_BENCH_DIR;
    std::string common = SIP_BENCH_COMMON_DIR;
    sip_msgInit();
    if (CreateThreadPool(0x80000000u | 4, 0) != 0) return 1;
    {
        // Users of the REGISTER load, each with its credentials.
        std::ofstream users("users.csv");
        users << "SEQUENTIAL\n";
        for (int i = 1; i <= bench::Sized(20000, 300); ++i)
            users << "u" << i << ";[authentication username=u" << i << " password=secret];u" << i
                  << ";bench\n";
    }

    StackUnderTest stack;
    if (!stack.start().empty()) {
        Census c = census(getpid());
        printf(
            "sip_stack_threads: %d threads in this process on processors %s (%s; receive buffer 4194304 "
            "bytes)\n",
            c.threads, c.cpus.c_str(), c.byName().c_str());
        fflush(stdout);
    }
    stack.stop();
    auto up = [&] { return stack.start(); };
    auto down = [&] { stack.stop(); };
    double callRate = 0;
    long callsDone = 0;
    Load calls = sweepLevels(up, down, here + "/bench_uac.xml", true, &callRate, &callsDone);
    printf("sip_stack_calls: %.0f calls/s\n", callRate);
    printf("sip_stack_invite_200_p50: %.2f ms\n", Percentile(calls.rttMs, 0.50));
    printf("sip_stack_invite_200_p99: %.2f ms\n", Percentile(calls.rttMs, 0.99));
    double regRate = 0;
    long registrationsDone = 0;
    sweepLevels(up, down, common + "/register_digest.xml", false, &regRate, &registrationsDone);
    printf("sip_stack_register_digest: %.0f registrations/s\n", regRate);
    fflush(stdout);
    if (callsDone == 0) bench::Fail("no call through the stack succeeded");
    if (registrationsDone == 0) bench::Fail("no registration with the stack succeeded");

    if (kbtest::FindProgram("kamailio").empty()) {
        fprintf(stderr, "kamailio is not installed: the reference is left out\n");
    } else {
        ReferenceKamailio kamailio(false, fastKamailio());
        if (!kamailio.start().empty()) {
            printf("%s\n", kamailio.describe().c_str());
            fflush(stdout);
        }
        kamailio.stop();
        double kamRate = 0;
        sweepLevels([&] { return kamailio.start(); }, [&] { kamailio.stop(); },
                    common + "/register_digest.xml", false, &kamRate);
        printf("kamailio_register_digest: %.0f registrations/s\n", kamRate);
        if (kamRate > 0) printf("sip_stack_register_digest_vs_kamailio: %.2f x\n", regRate / kamRate);
    }

    DestroyThreadPool();
    return chdir("/") == 0 ? bench::ExitCode() : 1;
}
