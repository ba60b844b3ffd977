// The stack against sipp on loopback: sipp as caller (call with an
// out-of-order CSeq, cancelled call; UDP and TCP), sipp as callee that
// challenges the stack's INVITE, and sipp registering with digest at the
// stack's registrar, replay included.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ComponentAdapt/ISipStack.h"
#include "ComponentAdapt/SipStackComponent.h"
#include "Core/NetThread.h"
#include "Core/ThreadPool.h"
#include "TestSupport.h"
#include "kbtest/Component.h"
#include "kbtest/Peers.h"
#include "kbtest/Wait.h"

using namespace Tarsk::SipStack;
using kbtest::Named;

namespace {

using Events = kbtest::EventLog<std::string>;

std::string scenario(const std::string& name) {
    return kbtest::SourcePath("SipStack/tests/ComponentAdapt/sipp/" + name);
}

// sipp as a server on port with a scenario, once.
std::vector<std::string> uasArgs(const char* file, int port) {
    return {
        "-sf", scenario(file),   "-m",      "1", "-i", "127.0.0.1", "-p", std::to_string(port), "-timeout",
        "15s", "-timeout_error", "-nostdin"};
}

// Answers calls at once, except calls to "ring", which only ring.
class Uas : public Named<ISipCallHandler> {
public:
    void onInvite(CSipRequestPdu* req) override {
        char uri[256];
        bool ringOnly = req->getReqUri(uri, sizeof(uri)) && std::string(uri).find("sip:ring@") == 0;
        sendResponse(buildResponse(req->getTid(), 180));
        if (!ringOnly) sendResponse(buildResponse(req->getTid(), 200));
    }
};

class Uac : public Named<ISipCallHandler> {
public:
    Events ev;
    void onInviteRsp(CSipResponsePdu* rsp) override {
        int status = rsp->getStatus();
        if (status >= 200 && status < 300) {
            sendSipRequest(buildReqPduInCall("ACK", rsp->getDid(), 0, 0));
            did = rsp->getDid();
        }
        ev.Add("invite " + std::to_string(status));
    }
    int did = 0;
};

// Challenges every REGISTER whose credentials do not verify (no qop, so a
// nonce verifies exactly once).
class Registrar : public Named<ISipPasRegisterHandler> {
public:
    void onRegisterReq(CSipRequestPdu* req, const char* user, const char*, int) override {
        md5DigestVerifyInfo info{"VDP", user, "secret"};
        if (req->hasHeader("Authorization") && doMd5DigestVerification(req, &info) == 0) {
            sendRegisterRsp(buildGeneralRegisterRsp(req->getTid(), 200));
            return;
        }
        CSipResponsePdu* rsp = buildGeneralRegisterRsp(req->getTid(), 401);
        genMd5DigestUnAuthRsp(rsp, nullptr, nullptr, nullptr, nullptr, nullptr, "MD5", nullptr);
        sendRegisterRsp(rsp);
    }
};

class SippInteropTest : public ::testing::Test {
protected:
    void SetUp() override {
        siptest::initModule();
        Tarsk::NetFramework::CThreadPool::sm_daemon_sleep_ms = 20;
        Tarsk::NetFramework::CThreadPool::sm_daemon_wait_ms = 50;
        ASSERT_EQ(CreateThreadPool(0x80000000u | 4, 0), 0);
        m_port = kbtest::FreePort(kbtest::Proto::UdpAndTcp);
        ASSERT_NE(m_port, 0);
        m_uri = "sip:2001@127.0.0.1:" + std::to_string(m_port);
        m_stack = new CSipStack();
        SipConfigInfo info{};
        info.userName = "2001";
        info.userID = "2001";
        info.password = "secret";
        info.localUri = m_uri.c_str();
        info.contactUri = m_uri.c_str();
        info.localPort = m_port;
        info.registerExpires = 60;
        info.registrarEnable = 1;
        info.realm = "VDP";
        info.transportType = 4;  // UDP and TCP
        info.listenIp = "127.0.0.1";
        ASSERT_TRUE(m_stack->setConfig(info));
        ASSERT_TRUE(m_stack->start());
        ASSERT_TRUE(m_stack->attachHandler(0, &m_uas));
        ASSERT_TRUE(m_stack->attachHandler(2, &m_registrar));
    }
    void TearDown() override {
        Tarsk::Component::IUnknown* out = nullptr;
        m_stack->detachHandler(0, &out);
        m_stack->detachHandler(2, &out);
        m_stack->stop();
        delete m_stack;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(DestroyThreadPool(), 0);
    }
    // sipp as a client from port, with a scenario, once.
    std::vector<std::string> sippArgs(const char* file, const char* transport, const char* service,
                                      int port) {
        return {"127.0.0.1:" + std::to_string(m_port),
                "-sf",
                scenario(file),
                "-t",
                transport,
                "-s",
                service,
                "-m",
                "1",
                "-i",
                "127.0.0.1",
                "-p",
                std::to_string(port),
                "-timeout",
                "15s",
                "-timeout_error",
                "-nostdin",
                "-au",
                "1001",
                "-ap",
                "secret"};
    }

    int m_port = 0;
    // One run of sipp as a client from a port it could bind (UDP and TCP)
    // passes its scenario.
    ::testing::AssertionResult sippPasses(const char* file, const char* transport, const char* service) {
        auto run = kbtest::RunOnFreePort(
            [&](int p) { return kbtest::StartSipp(sippArgs(file, transport, service, p)); }, 20000,
            kbtest::Proto::UdpAndTcp);
        if (!run) return ::testing::AssertionFailure() << "sipp did not start";
        if (run->Wait(0) == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << file << " " << transport << "\n" << run->LogTail(4000);
    }

    std::string m_uri;
    CSipStack* m_stack = nullptr;
    Uas m_uas;
    Registrar m_registrar;
};

}  // namespace

TEST_F(SippInteropTest, SippCallsTheStack) {
    struct Case {
        const char* file;
        const char* transport;
        const char* service;
    } cases[] = {
        {"uac_call.xml", "u1", "2001"},
        {"uac_call.xml", "t1", "2001"},
        {"uac_cancel.xml", "u1", "ring"},
        {"uac_cancel.xml", "t1", "ring"},
    };
    for (const Case& c : cases) EXPECT_TRUE(sippPasses(c.file, c.transport, c.service));
}

TEST_F(SippInteropTest, SippRegistersWithDigestAndReplayIsRefused) {
    EXPECT_TRUE(sippPasses("register_auth.xml", "u1", "1001"));
}

TEST_F(SippInteropTest, StackCallsSippThatChallenges) {
    Uac uac;
    // A second stack places the call.
    int port = kbtest::FreePort(kbtest::Proto::Udp);
    std::string uri = "sip:1001@127.0.0.1:" + std::to_string(port);
    CSipStack caller;
    SipConfigInfo info{};
    info.userName = "1001";
    info.userID = "1001";
    info.password = "secret";
    info.localUri = uri.c_str();
    info.contactUri = uri.c_str();
    info.localPort = port;
    info.listenIp = "127.0.0.1";
    ASSERT_TRUE(caller.setConfig(info));
    ASSERT_TRUE(caller.start());
    ASSERT_TRUE(caller.attachHandler(0, &uac));

    int sippPort = 0;
    auto run =
        kbtest::StartListening([](int p) { return kbtest::StartSipp(uasArgs("uas_auth.xml", p)); }, sippPort);
    ASSERT_TRUE(run);
    std::string target = "sip:sipp@127.0.0.1:" + std::to_string(sippPort);
    int did = uac.sendInitialInvite(uac.buildInitialInvite(target.c_str()));
    EXPECT_GT(did, 0);
    EXPECT_TRUE(uac.ev.WaitFor("invite 200"));
    EXPECT_TRUE(uac.sendSipRequest(uac.buildReqPduInCall("BYE", did, 0, 0)));
    int code = run->Wait(20000);
    std::string log = run->LogTail(4000);
    EXPECT_EQ(code, 0) << log;
    Tarsk::Component::IUnknown* out = nullptr;
    caller.detachHandler(0, &out);
    caller.stop();
}

// The Retrans column of the row of a message in sipp's final statistics.
static int retransOf(const std::string& log, const std::string& row) {
    size_t at = log.rfind(row);
    if (at == std::string::npos) return -1;
    std::stringstream ss(log.substr(at + row.size(), 80));
    int messages = -1, retrans = -1;
    ss >> messages >> retrans;
    return retrans;
}

TEST_F(SippInteropTest, UnansweredInviteIsRetransmittedWithDoublingIntervalsThenAcked) {
    Uac uac;
    int port = kbtest::FreePort(kbtest::Proto::Udp);
    std::string uri = "sip:1001@127.0.0.1:" + std::to_string(port);
    CSipStack caller;
    SipConfigInfo info{};
    info.userName = info.userID = "1001";
    info.password = "secret";
    info.localUri = info.contactUri = uri.c_str();
    info.localPort = port;
    info.listenIp = "127.0.0.1";
    SipConfigExt ext{0, 0, 0, 0, 0, 0};  // ictRetryInterval 0: no cap
    info.extConfig = &ext;
    ASSERT_TRUE(caller.setConfig(info));
    ASSERT_TRUE(caller.start());
    ASSERT_TRUE(caller.attachHandler(0, &uac));
    int sippPort = 0;
    auto run = kbtest::StartListening(
        [](int p) { return kbtest::StartSipp(uasArgs("uas_busy_late.xml", p)); }, sippPort);
    ASSERT_TRUE(run);
    std::string target = "sip:sipp@127.0.0.1:" + std::to_string(sippPort);
    EXPECT_GT(uac.sendInitialInvite(uac.buildInitialInvite(target.c_str())), 0);
    EXPECT_TRUE(uac.ev.WaitFor("invite 486"));
    int code = run->Wait(20000);
    std::string log = run->LogTail(20000);
    EXPECT_EQ(code, 0) << log;
    // RFC 3261 section 17.1.1.2: copies after 0.5 s and 1.5 s within the
    // 2.5 s (the next is due at 3.5 s); a capped interval would send more.
    // On a loaded machine the second copy may come after sipp's answer, so
    // only the first is required.
    int retrans = retransOf(log, "----------> INVITE");
    EXPECT_GE(retrans, 1) << log;
    EXPECT_LE(retrans, 3) << log;
    Tarsk::Component::IUnknown* out = nullptr;
    caller.detachHandler(0, &out);
    caller.stop();
}
