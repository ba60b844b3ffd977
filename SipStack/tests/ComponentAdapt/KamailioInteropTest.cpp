// The stack's client registration with digest against kamailio as a real
// registrar on loopback: the right password registers; a wrong one is
// answered with credentials once and then given up, not retried forever.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "ComponentAdapt/ISipStack.h"
#include "ComponentAdapt/SipStackComponent.h"
#include "Core/NetThread.h"
#include "Core/ThreadPool.h"
#include "InteropSupport.h"
#include "TestSupport.h"

using namespace Tarsk::SipStack;
using namespace interop;

namespace {

// Kamailio as a registrar that knows one password for every user; the
// challenge asks for qop=auth.
std::string kamailioConfig(int port) {
    return "#!KAMAILIO\n"
           "debug=2\nlog_stderror=yes\nchildren=1\n"
           "listen=udp:127.0.0.1:" +
           std::to_string(port) +
           "\n"
           "mpath=\"/usr/lib/x86_64-linux-gnu/kamailio/modules/\"\n"
           "loadmodule \"tm.so\"\nloadmodule \"sl.so\"\nloadmodule \"pv.so\"\nloadmodule \"maxfwd.so\"\n"
           "loadmodule \"textops.so\"\nloadmodule \"siputils.so\"\nloadmodule \"xlog.so\"\n"
           "loadmodule \"auth.so\"\nloadmodule \"usrloc.so\"\nloadmodule \"registrar.so\"\n"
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
    void onRegisterRsp(CSipResponsePdu* rsp) override {
        if (!rsp) {
            ev.add("timeout");
            return;
        }
        int status = rsp->getStatus();
        ev.add("register " + std::to_string(status));
        if (status != 401) return;
        CSipRequestPdu* again = buildMd5DigestAuthReq(rsp->getRid(), 0);
        if (!again) {
            ++refused;
            ev.add("gave up");
            return;
        }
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
        char dir[] = "/tmp/kam_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
        m_port = freePort(SOCK_DGRAM);
        std::ofstream(m_dir + "/kamailio.cfg") << kamailioConfig(m_port);
        m_kamailio =
            startPeer("kamailio", {"-f", m_dir + "/kamailio.cfg", "-DD", "-E", "-Y", m_dir, "-n", "1"});
        ASSERT_TRUE(waitForLog(m_kamailio, "SO_RCVBUF is finally")) << logOf(m_kamailio);
    }
    void TearDown() override {
        stopPeer(m_kamailio);
        unlink(m_kamailio.log.c_str());
        std::string cleanup = "rm -rf " + m_dir;  // a mkdtemp path of our own
        if (system(cleanup.c_str()) != 0) ADD_FAILURE() << "cannot remove " << m_dir;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(DestroyThreadPool(), 0);
    }
    std::string m_dir;
    int m_port = 0;
    PeerRun m_kamailio;
};

}  // namespace

TEST_P(KamailioInteropTest, ClientRegistersWithDigest) {
    const std::string password = GetParam();
    int port = freePort(SOCK_DGRAM);
    std::string uri = "sip:1001@127.0.0.1:" + std::to_string(port);
    std::string proxy = "sip:127.0.0.1:" + std::to_string(m_port);
    CSipStack stack;
    SipConfigInfo info{};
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
        EXPECT_TRUE(reg.ev.waitFor("register 200")) << logOf(m_kamailio);
        EXPECT_EQ(reg.answered, 1);
    } else {
        EXPECT_TRUE(reg.ev.waitFor("gave up")) << logOf(m_kamailio);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(reg.answered, 1);
        EXPECT_EQ(reg.refused, 1);
    }
    Tarsk::Component::IUnknown* out = nullptr;
    EXPECT_TRUE(stack.detachHandler(1, &out));
    stack.stop();
}

INSTANTIATE_TEST_SUITE_P(Passwords, KamailioInteropTest, ::testing::Values("secret", "wrong"));
