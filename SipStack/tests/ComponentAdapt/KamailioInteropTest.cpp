// The stack's client registration with digest against kamailio as a real
// registrar on loopback: the right password registers; a wrong one is
// answered with credentials once and then given up, not retried forever.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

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

// Kamailio as a registrar that knows one password for every user; the
// challenge asks for qop=auth.
std::string kamailioConfig(int port) {
    // A REGISTER without valid credentials fails pv_www_authenticate, so the route logs it, sends
    // the challenge and exits. The repeat with the right digest passes that check and reaches
    // save, which stores the contact and replies 200. The password literal must stay equal to the
    // "secret" the test compares with, or the success case cannot register.
    return kbtest::KamailioConfigHead(
               port, 1,
               {"tm", "sl", "pv", "maxfwd", "textops", "siputils", "xlog", "auth", "usrloc", "registrar"}) +
           "request_route {\n"
           "    if (is_method(\"REGISTER\")) {\n"
           "        if (!pv_www_authenticate(\"$td\", \"secret\", \"0\")) {\n"
           "            xlog(\"L_NOTICE\", \"challenge $fU\\n\");\n"
           "            www_challenge(\"$td\", \"1\");\n"
           "            exit;\n"
           "        }\n"
           "        xlog(\"L_NOTICE\", \"registered $fU\\n\");\n"
           "        save(\"location\");\n"
           "        exit;\n"
           "    }\n"
           "    sl_send_reply(\"404\", \"Not here\");\n"
           "}\n";
}

class Registrant : public Named<ISipActRegisterHandler> {
public:
    Events ev;
    int answered = 0;
    int refused = 0;
    // A null response stands for a timeout and ends the exchange. Otherwise the status is logged,
    // and only a 401 leads to another request. With the wrong password the events run: register
    // 401, register 401, gave up.
    void onRegisterRsp(CSipResponsePdu* rsp) override {
        if (!rsp) {
            ev.Add("timeout");
            return;
        }
        int status = rsp->getStatus();
        ev.Add("register " + std::to_string(status));
        if (status != 401) return;
        // A null result is the stop signal. The refused count is raised before the event is added,
        // so a test woken by "gave up" already reads the new value.
        CSipRequestPdu* again = buildMd5DigestAuthReq(rsp->getRid(), 0);
        if (!again) {
            ++refused;
            ev.Add("gave up");
            return;
        }
        // Counted before the send, since the reply to this request may wake the test, which then
        // expects to read 1.
        ++answered;
        sendRegisterReq(again);
    }
};

class KamailioInteropTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        siptest::initModule();
        Tarsk::NetFramework::CThreadPool::sm_daemon_sleep_ms = 20;
        Tarsk::NetFramework::CThreadPool::sm_daemon_wait_ms = 50;
        ASSERT_EQ(CreateThreadPool(0x80000000u | 4, 0), 0);
        // A failed assertion in SetUp skips the test body, but gtest still runs TearDown.
        ASSERT_TRUE(m_kamailio.Start()) << m_kamailio.Log();
        m_port = m_kamailio.Port();
    }
    void TearDown() override {
        m_kamailio.Stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(DestroyThreadPool(), 0);
    }
    kbtest::Kamailio m_kamailio{kamailioConfig};
    int m_port = 0;
};

}  // namespace

TEST_P(KamailioInteropTest, ClientRegistersWithDigest) {
    const std::string password = GetParam();
    int port = kbtest::FreePort(kbtest::Proto::Udp);
    std::string uri = "sip:1001@127.0.0.1:" + std::to_string(port);
    std::string proxy = "sip:127.0.0.1:" + std::to_string(m_port);
    CSipStack stack;
    SipConfigInfo info{};
    // The config holds bare pointers into password, uri and proxy, so these strings are kept as
    // named locals instead of temporaries that would die at the end of the statement.
    info.userName = "1001";
    info.userID = "1001";
    info.password = password.c_str();
    info.localUri = uri.c_str();
    info.contactUri = uri.c_str();
    info.proxyUri = proxy.c_str();
    info.localPort = port;
    info.registerExpires = 60;
    info.listenIp = "127.0.0.1";
    ASSERT_TRUE(stack.setConfig(info));
    ASSERT_TRUE(stack.start());
    Registrant reg;
    ASSERT_TRUE(stack.attachHandler(1, &reg));
    ASSERT_EQ(reg.sendRegisterReq(reg.buildGeneralRegReq(-1, 60)), 0);
    if (password == "secret") {
        EXPECT_TRUE(reg.ev.WaitFor("register 200")) << m_kamailio.Log();
        EXPECT_EQ(reg.answered, 1);
    } else {
        EXPECT_TRUE(reg.ev.WaitFor("gave up")) << m_kamailio.Log();
        // Leaves time for a further attempt to show up: a client that kept retrying would push
        // answered above 1.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(reg.answered, 1);
        EXPECT_EQ(reg.refused, 1);
    }
    Tarsk::Component::IUnknown* out = nullptr;
    // Detached while reg is still alive, so that the stack holds no handler that is about to go
    // out of scope.
    EXPECT_TRUE(stack.detachHandler(1, &out));
    stack.stop();
}

INSTANTIATE_TEST_SUITE_P(Passwords, KamailioInteropTest, ::testing::Values("secret", "wrong"));
