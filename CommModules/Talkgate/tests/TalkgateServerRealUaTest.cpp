// The SIP server against a real user agent on loopback: twinkle-console, with
// a home folder of its own under the test's temporary folder, registers with
// MD5 digest as the PC client and answers by itself (its auto-answer
// service, a null sound device); a sipp door station calls the management
// centre through the server and hangs up. The talkgate-server harness prints
// the registration and the finished call. Skipped where twinkle-console is
// not installed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "TalkgateInterop.h"
#include "kbtest/Peers.h"
#include "kbtest/TempDir.h"

namespace {

using namespace TalkgateInterop;
using kbtest::Child;
using kbtest::ChildOptions;
using kbtest::FindProgram;
using kbtest::ReadFile;
using kbtest::WriteFile;

class ServerRealUaTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_twinkle = FindProgram("twinkle-console");
        m_sipp = FindProgram("sipp");
        if (m_twinkle.empty() || m_sipp.empty()) GTEST_SKIP() << "twinkle-console or sipp is not installed";
        ASSERT_FALSE(m_dir.path().empty());
        m_home = m_dir.path();
    }

    // The harness on 127.0.0.1 with the given devices.
    void StartServer(const std::vector<std::string>& devices) {
        m_server = StartServerHarness({"--mode", "1"}, devices, m_port);
        if (!m_server) FAIL() << "talkgate-server did not start";
    }

    // twinkle-console as device number/password: its profile registers at
    // start (the lifetime in an "Expires" header, which the registrar
    // requires), its auto-answer service is on and every sound device is
    // ALSA's null device.
    void StartUa(const std::string& number, const std::string& password) {
        const std::string dir = m_home + "/.twinkle";
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        const std::string server = "127.0.0.1:" + std::to_string(m_port);
        ASSERT_TRUE(WriteFile(dir + "/twinkle.cfg", "user_name=" + number + "\nuser_domain=" + server +
                                                        "\nauth_realm=\nauth_name=" + number +
                                                        "\nauth_pass=" + password + "\nregistrar=" + server +
                                                        "\nregister_at_startup=yes\nregistration_time=60"
                                                        "\nregistration_time_in_contact=no\n"));
        ASSERT_TRUE(WriteFile(dir + "/twinkle.svc", "dnd=no\nauto_answer=yes\n"));
        // On a SIP port (UDP and TCP) it could bind, its media from four ports above.
        int sipPort = 0;
        m_ua = kbtest::StartListening(
            [&](int port) {
                if (!WriteFile(dir + "/twinkle.sys",
                               "dev_ringtone=alsa:null\ndev_speaker=alsa:null\n"
                               "dev_mic=alsa:null\nvalidate_audio_dev=no\n"
                               "play_ringtone=no\nplay_ringback=no\nlog_show_sip=yes\n"
                               "sip_port=" +
                                   std::to_string(port) + "\nrtp_port=" + std::to_string(port + 4) + "\n"))
                    return std::unique_ptr<Child>();
                return std::unique_ptr<Child>(
                    new Child(m_twinkle, {}, ChildOptions{true, {"HOME=" + m_home}}));
            },
            sipPort, kbtest::Proto::UdpAndTcp, 9, "0.0.0.0");
        ASSERT_TRUE(m_ua) << "twinkle-console did not start";
    }

    std::string UaLog() const { return m_ua ? m_ua->Log() + ReadFile(m_home + "/.twinkle/twinkle.log") : ""; }

    // One sipp run as a device at ip; its exit code (0: scenario passed).
    int Sipp(const std::string& scenario, const std::string& ip, const std::vector<std::string>& extra) {
        return RunDevice(scenario, ip, m_port, extra);
    }

    std::string m_twinkle;
    std::string m_sipp;
    kbtest::TempDir m_dir{"talkgate_realua"};
    std::string m_home;
    int m_port = 0;
    std::unique_ptr<Child> m_server;
    std::unique_ptr<Child> m_ua;
};

TEST_F(ServerRealUaTest, RegisteredUserAgentAnswersACallRelayedFromADoorStation) {
    // The UA is the PC client (kind 7) that takes the management centre's
    // number; it sends from 127.0.0.1, the address it is registered for.
    ASSERT_NO_FATAL_FAILURE(StartServer({"1#8001,127.0.0.71,0,pwdoor", "9001,127.0.0.1,7,pwpc"}));
    ASSERT_NO_FATAL_FAILURE(StartUa("9001", "pwpc"));
    ASSERT_TRUE(m_server->WaitForLog("event 0 num=9001 ip=127.0.0.1 online=1", 8000))
        << m_server->Log() << UaLog();

    ASSERT_EQ(Sipp("register.xml", "127.0.0.71",
                   {"-s", "1#8001", "-au", "1#8001", "-ap", "pwdoor", "-key", "ua", "Gatepost"}),
              0);
    ASSERT_TRUE(m_server->WaitForLog("event 0 num=1#8001 ip=127.0.0.71 online=1", 5000)) << m_server->Log();
    EXPECT_EQ(Sipp("caller_answered_bye.xml", "127.0.0.71",
                   {"-s", "1#8001", "-key", "ua", "Gatepost", "-key", "callee", "888888"}),
              0)
        << UaLog();
    // Caller, callee, the caller's platform id (the first device added), ended by BYE (1).
    EXPECT_TRUE(m_server->WaitForLog("event 1 caller=1#8001 callee=9001 devid=1 ", 5000)) << m_server->Log();
    EXPECT_NE(m_server->Log().find(" end=1\n"), std::string::npos) << m_server->Log();
    EXPECT_TRUE(m_ua->WaitForLog("far end ended call", 5000)) << UaLog();

    m_ua.reset();
    EXPECT_EQ(m_server->Terminate(10000), 0) << m_server->Log();
    EXPECT_NE(m_server->Log().find("stop 0"), std::string::npos) << m_server->Log();
}

}  // namespace
