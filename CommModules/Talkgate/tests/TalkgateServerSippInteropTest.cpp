// The SIP server against sipp on loopback: the talkgate-server harness runs
// as a child process with a few devices, each on its own 127.0.0.x address;
// sipp devices register with MD5 digest, refresh, and let their registration
// run out (the harness's clock runs faster), and the REGISTERs it must refuse
// (forged ";received=", wrong password, unknown number) are refused while it
// goes on serving. A NOTIFY inside a call through the server is answered.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TalkgateInterop.h"
#include "kbtest/Peers.h"

namespace {

using namespace TalkgateInterop;
using kbtest::Child;

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

class ServerSippTest : public ::testing::Test {
protected:
    void StartServer(const std::vector<std::string>& devices, const std::vector<std::string>& extra = {}) {
        // The server's clock runs 20 times faster; its timer looks every 50 ms.
        std::vector<std::string> options{"--timer-ms", "50", "--clock-scale", "20"};
        options.insert(options.end(), extra.begin(), extra.end());
        m_server = StartServerHarness(options, devices, m_port);
        if (!m_server) FAIL() << "talkgate-server did not start";
    }

    // A sipp device at ip running a scenario once; its exit code.
    int Sipp(const std::string& scenario, const std::string& ip, const std::vector<std::string>& extra,
             int* port = nullptr) {
        return RunDevice(scenario, ip, m_port, extra, port);
    }

    void TearDown() override {
        if (m_server) {
            EXPECT_EQ(m_server->Terminate(), 0) << m_server->Log();
            EXPECT_NE(m_server->Log().find("stop 0"), std::string::npos) << m_server->Log();
        }
    }

    std::unique_ptr<Child> m_server;
    int m_port = 0;
};

TEST_F(ServerSippTest, DeviceRegistersWithDigestRefreshesAndExpires) {
    ASSERT_NO_FATAL_FAILURE(StartServer({"8101,127.0.0.31,0,p8101"}));
    // Asked 20 s: the registration lasts 60 s of the server's clock, 3 s here.
    EXPECT_EQ(Sipp("reg_refresh.xml", "127.0.0.31",
                   {"-s", "8101", "-au", "8101", "-ap", "p8101", "-key", "ua", "Gatepost", "-key", "expires",
                    "20"}),
              0);
    const std::string online = "event 0 num=8101 ip=127.0.0.31 online=1";
    ASSERT_TRUE(m_server->WaitForLog(online)) << m_server->Log();
    ASSERT_TRUE(m_server->WaitForLog("event 0 num=8101 ip=127.0.0.31 online=0")) << m_server->Log();
    EXPECT_EQ(Count(m_server->Log(), online), 1u) << "a refresh is no new registration\n" << m_server->Log();
}

TEST_F(ServerSippTest, RefusedRegistrationsLeaveTheServerServing) {
    ASSERT_NO_FATAL_FAILURE(StartServer({"8102,127.0.0.32,1,p8102", "8103,127.0.0.34,0,p8103"}));
    // Another address claiming the device's address in its Via.
    EXPECT_EQ(
        Sipp("reg_refused.xml", "127.0.0.33", {"-s", "8102", "-key", "via_extra", ";received=127.0.0.32"}),
        0);
    EXPECT_EQ(Sipp("reg_refused.xml", "127.0.0.32", {"-s", "9999", "-key", "via_extra", ";rport"}), 0);
    EXPECT_EQ(Sipp("reg_wrong_password.xml", "127.0.0.32", {"-s", "8102", "-au", "8102", "-ap", "wrong"}), 0);
    EXPECT_EQ(m_server->Log().find("online=1"), std::string::npos) << m_server->Log();
    EXPECT_TRUE(m_server->Running());

    EXPECT_EQ(Sipp("reg_refresh.xml", "127.0.0.34",
                   {"-s", "8103", "-au", "8103", "-ap", "p8103", "-key", "ua", "Gatepost", "-key", "expires",
                    "60"}),
              0);
    EXPECT_TRUE(m_server->WaitForLog("event 0 num=8103 ip=127.0.0.34 online=1")) << m_server->Log();
}

TEST_F(ServerSippTest, NotifyInsideACallIsAnsweredAndTheCallIsLogged) {
    // A door station calls the management centre, which is the PC client.
    ASSERT_NO_FATAL_FAILURE(
        StartServer({"1#8001,127.0.0.35,0,pwdoor", "9001,127.0.0.36,7,pwpc"}, {"--mode", "1"}));
    ASSERT_EQ(Sipp("register.xml", "127.0.0.35",
                   {"-s", "1#8001", "-au", "1#8001", "-ap", "pwdoor", "-key", "ua", "Gatepost"}),
              0);
    // The PC client registers, then answers on the port it registered from.
    auto callee = RegisterThenListen(
        [&](int& port) {
            return Sipp("register.xml", "127.0.0.36",
                        {"-s", "9001", "-au", "9001", "-ap", "pwpc", "-key", "ua", "WardexPlusClient"},
                        &port);
        },
        [&](int port) {
            return StartDevice(
                "callee_answer.xml", "127.0.0.36", port, m_port,
                {"-s", "9001", "-key", "ua", "WardexPlusClient", "-key", "caller_ip", "127.0.0.35"});
        });
    ASSERT_TRUE(callee);
    int callerPort = 0;
    auto caller = kbtest::StartListening(
        [&](int p) {
            return StartDevice("caller_notify.xml", "127.0.0.35", p, m_port,
                               {"-s", "1#8001", "-key", "ua", "Gatepost", "-key", "callee", "888888"});
        },
        callerPort, kbtest::Proto::Udp, 5, "0.0.0.0");
    ASSERT_TRUE(caller);
    EXPECT_EQ(caller->Wait(30000), 0) << caller->Log() << m_server->Log();
    EXPECT_EQ(callee->Wait(30000), 0) << callee->Log();
    // The call log names the caller with its platform id (the first device added) and ends by BYE (1).
    ASSERT_TRUE(m_server->WaitForLog("event 1 caller=1#8001 callee=9001 devid=1 ")) << m_server->Log();
    EXPECT_NE(m_server->Log().find(" end=1\n"), std::string::npos) << m_server->Log();
}

}  // namespace
