// The intercom client against sipp on loopback. The talkgate-client harness
// is run as a child process and its event lines are checked; sipp plays the
// SIP server as registrar (digest with realm "VDP"), as callee (answer, 486,
// 603) and as a door station calling the client (call, cancel). The silent
// server case runs the client manager in this process, where the clock and
// the refresh timer can be driven.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ComponentAdapt/ISipStack.h"
#include "Core/NetThread.h"
#include "Core/ThreadPool.h"
#include "Logic/TalkLogic/VtCallManager.h"
#include "Session/SipClientStackImpl.h"
#include "TalkgateInterop.h"
#include "Utils/TextUtils.h"
#include "kbl/Testing.h"
#include "kbtest/Peers.h"
#include "kbtest/Wait.h"

using namespace Quelt;

namespace {

constexpr int kRefusedBase = 1008500;  // a refused call comes back as this plus the SIP status

using namespace TalkgateInterop;
using kbtest::Child;

// sipp as a server with the arguments for its port, on a port it could bind.
std::unique_ptr<Child> StartSippServer(const std::function<std::vector<std::string>(int port)>& args,
                                       int& port) {
    return kbtest::StartListening([&](int p) { return kbtest::StartSipp(args(p)); }, port, kbtest::Proto::Udp,
                                  5);
}

// sipp listening on port with a scenario, each run bounded.
std::vector<std::string> SippServer(const std::string& scenario, int port, int calls,
                                    const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args{"-sf",
                                  Scenario(scenario),
                                  "-i",
                                  "127.0.0.1",
                                  "-p",
                                  std::to_string(port),
                                  "-m",
                                  std::to_string(calls),
                                  "-timeout",
                                  "20s",
                                  "-timeout_error",
                                  "-nostdin"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

std::vector<std::string> HarnessArgs(int serverPort, const std::string& password,
                                     const std::vector<std::string>& extra) {
    std::vector<std::string> args{"--server",   "127.0.0.1", "--port",        std::to_string(serverPort),
                                  "--user",     "8001",      "--password",    password,
                                  "--local-ip", "127.0.0.1", "--duration-ms", "10000"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

TEST(TalkgateSippInteropTest, RegistersWithDigestAtSippRegistrar) {
    struct Case {
        const char* password;
        const char* event;
    } cases[] = {
        {"secret", "430 online=1"},  // 401 with realm "VDP", then 200
        {"wrong", "430 online=0"},   // 401, then 403 to the one authenticated retry
    };
    for (const Case& c : cases) {
        int port = 0;
        auto sipp = StartSippServer([](int p) { return SippServer("registrar.xml", p, 1); }, port);
        ASSERT_TRUE(sipp);
        Child client(Harness(), HarnessArgs(port, c.password, {}));
        ASSERT_TRUE(client.Started());
        EXPECT_EQ(sipp->Wait(15000), 0) << c.password << "\n" << sipp->Log();
        EXPECT_TRUE(client.WaitForLog(c.event)) << c.password << "\n" << client.Log();
        EXPECT_EQ(client.Terminate(), 0);
        EXPECT_NE(client.Log().find("\nstop\n"), std::string::npos) << client.Log();
    }
}

TEST(TalkgateSippInteropTest, CallsSippAsCallee) {
    // The harness stops right after its call: the BYE, the ACK of a refusal
    // and the CANCEL still reach sipp, whose scenarios wait for them.
    struct Case {
        const char* scenario;
        std::string result;
        bool audio;
        const char* waitUnitMs = "1000";
        bool busy = false;
    } cases[] = {
        {"uas_answer.xml", "call 0", true},  // 180, 200 with SDP; the client ends with BYE
        {"uas_busy.xml", "call " + std::to_string(kRefusedBase + 486), false, "1000", true},
        {"uas_decline.xml", "call " + std::to_string(kRefusedBase + 603), false, "1000", true},
        {"uas_redirect.xml", "call 302", false},
        // Rings without an answer until the client's wait ends (scaled to
        // 50 ms a unit: the ringing must come within the first wait, half a
        // second, on a loaded machine under the thread checker, and the
        // ringing wait end well within sipp's bound); the client then cancels.
        {"uas_noanswer.xml", "call -405", false, "50"},
    };
    for (const Case& c : cases) {
        int port = 0;
        auto sipp = StartSippServer(
            [&](int p) {
                return SippServer(c.scenario, p, 2,
                                  {"-mi", "127.0.0.1", "-mp", std::to_string(p + 2), "-rtp_echo"});
            },
            port);
        ASSERT_TRUE(sipp);
        Child client(Harness(),
                     HarnessArgs(port, "secret",
                                 {"--call", "2001", "--hangup-ms", "400", "--wait-unit-ms", c.waitUnitMs}));
        EXPECT_EQ(client.Wait(25000), 0) << c.scenario << "\n" << client.Log();
        EXPECT_EQ(sipp->Wait(10000), 0) << c.scenario << "\n" << sipp->Log() << "\n" << client.Log();
        const std::string out = client.Log();
        EXPECT_NE(out.find("433 local=8001\n"), std::string::npos) << c.scenario << "\n" << out;
        EXPECT_NE(out.find(c.result + "\n"), std::string::npos) << c.scenario << "\n" << out;
        EXPECT_EQ(out.find("435 callee=2001\n") != std::string::npos, c.busy) << c.scenario << "\n" << out;
        if (c.audio) {
            // sipp echoes the talk audio: RTP went both ways.
            EXPECT_NE(out.find("hangup local\n"), std::string::npos) << out;
            EXPECT_EQ(out.find("audio received=0\n"), std::string::npos) << out;
        }
    }
}

// sipp calls the client (or sends it a MESSAGE) from the registered server's
// address 127.0.0.1, or from 127.0.0.2, which the client is not registered
// with and whose requests it refuses without raising an event.
TEST(TalkgateSippInteropTest, SippCallsTheClient) {
    struct Case {
        const char* scenario;
        const char* source;
        std::vector<std::string> mode;
        std::vector<std::string> lines;
    } cases[] = {
        {"uac_call.xml",
         "127.0.0.1",
         {"--answer"},
         {"431 peer=door ", "accept 0\n", "432 from=door to=8001\n"}},
        {"uac_cancel.xml", "127.0.0.1", {}, {"431 peer=door ", "434 peer=door\n"}},
        // Rings (180) although a group call's notice names no To host.
        {"uac_group.xml", "127.0.0.1", {}, {"441 num=door media=127.0.0.1:30000 call_type=1\n"}},
        {"uac_message.xml", "127.0.0.1", {}, {}},            // 200
        {"uac_refused.xml", "127.0.0.2", {"--answer"}, {}},  // 488
        {"uac_message_refused.xml", "127.0.0.2", {}, {}},    // 403
    };
    for (const Case& c : cases) {
        kbtest::TempDir dir("talkgate_registrar");
        const std::string registrarLog = dir / "registrar.log";
        int port = 0;
        auto registrar = StartSippServer(
            [&](int p) {
                return SippServer("registrar.xml", p, 1, {"-trace_logs", "-log_file", registrarLog});
            },
            port);
        ASSERT_TRUE(registrar);
        Child client(Harness(), HarnessArgs(port, "secret", c.mode));
        ASSERT_TRUE(client.WaitForLog("registered\n")) << client.Log();
        EXPECT_EQ(registrar->Wait(5000), 0) << registrar->Log();

        // The registrar logged the port the client's REGISTER came from.
        const std::string log = kbtest::ReadFile(registrarLog);
        const size_t at = log.find("client-port ");
        ASSERT_NE(at, std::string::npos) << log;
        const int clientPort = std::atoi(log.c_str() + at + 12);
        ASSERT_GT(clientPort, 0);

        // The door on ports it could bind at its address, media two above.
        auto door = kbtest::RunOnFreePort(
            [&](int p) {
                return kbtest::StartSipp({"127.0.0.1:" + std::to_string(clientPort),
                                          "-sf",
                                          Scenario(c.scenario),
                                          "-s",
                                          "8001",
                                          "-i",
                                          c.source,
                                          "-p",
                                          std::to_string(p),
                                          "-mi",
                                          c.source,
                                          "-mp",
                                          std::to_string(p + 2),
                                          "-rtp_echo",
                                          "-m",
                                          "1",
                                          "-timeout",
                                          "10s",
                                          "-timeout_error",
                                          "-nostdin"});
            },
            15000, kbtest::Proto::Udp, 5, "0.0.0.0");
        ASSERT_TRUE(door);
        EXPECT_EQ(door->Wait(0), 0) << c.scenario << "\n" << door->Log() << "\n" << client.Log();
        for (const std::string& line : c.lines) {
            EXPECT_TRUE(client.WaitForLog(line, 3000)) << c.scenario << ": " << line << "\n" << client.Log();
        }
        if (c.lines.empty()) {
            const std::string out = client.Log();
            EXPECT_EQ(out.find("\n431 "), std::string::npos) << c.scenario << "\n" << out;
            EXPECT_EQ(out.find("\naccept "), std::string::npos) << c.scenario << "\n" << out;
        }
        EXPECT_EQ(client.Terminate(), 0) << c.scenario << "\n" << client.Log();
    }
}

// The client manager in this process, so that the clock and the refresh
// timer can be driven: the registration is refreshed at its interval, and a
// server that answered once and then goes silent is reported offline (event
// 430) once the silence exceeds its bound.
class Recorder : public IVtCallObserver {
public:
    void NotifyVtCallState(const VtCallNotifyParam& p) override {
        if (p.nCode != QUELT_VTCALL_EVENT_REGISTER || p.pData == nullptr) return;
        m_online.Add(static_cast<QUELT_VTCALL_REGISTER_NOTIFY*>(p.pData)->nOnline);
    }
    void NotifyVtCallServer(const tagServerCallBackNotifyParam&) override {}
    bool WaitCount(size_t n, int ms = 5000) { return m_online.WaitSize(n, ms); }
    std::vector<int> Online() { return m_online.All(); }

private:
    kbtest::EventLog<int> m_online;
};

class RegistrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        Tarsk::NetFramework::CThreadPool::sm_daemon_sleep_ms = 20;
        Tarsk::NetFramework::CThreadPool::sm_daemon_wait_ms = 50;
        ASSERT_EQ(CreateThreadPool(0x80000000u | 4, 0), 0);
        initSipStackComponentLibrary();
        InstallComponentSipClientStack();
        kbl::Testing::SetClock([this] { return now.load(); });
        manager.RegisterEventObserver(&recorder);
        manager.SetCallNum("8001");
        manager.SetUserID("8001");
        manager.SetPassword("secret");
        manager.SetLocalIP("127.0.0.1");
        ASSERT_EQ(manager.Start(), 0);
    }
    void TearDown() override {
        manager.UnRegisterEventObserver(&recorder);
        manager.Stop();
        kbl::Testing::SetClock({});
        SetSipClientStackFactory(nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(DestroyThreadPool(), 0);
    }
    bool Register() {
        sip_server_info target{};
        CopyText(target.ip, "127.0.0.1");
        target.port = port;
        void* handle = nullptr;
        return manager.Register(target, &handle) && recorder.WaitCount(1);
    }
    // What the refresh timer does every interval, after the clock moved on.
    void Refresh(int64_t advanceMs) {
        now += advanceMs;
        CSipClientManager* client = manager.GetClientManager();
        client->OnTimerOut(client->GetHeartbeatTimer());
        client->FlushQueue();
    }

    std::atomic<int64_t> now{1000000};
    int port = 0;  // the registrar's
    Recorder recorder;
    kbl::DTimerMgr timers;
    CVtCallManager manager{&timers};
};

TEST_F(RegistrationTest, RegistrationIsRefreshedAtTheInterval) {
    auto sipp = StartSippServer([](int p) { return SippServer("registrar_refresh.xml", p, 1); }, port);
    ASSERT_TRUE(sipp);
    ASSERT_TRUE(Register());
    EXPECT_EQ(recorder.Online(), std::vector<int>{1});
    Refresh(61000);
    EXPECT_EQ(sipp->Wait(5000), 0) << sipp->Log();
    ASSERT_TRUE(recorder.WaitCount(2));
    EXPECT_EQ(recorder.Online(), (std::vector<int>{1, 1}));
}

TEST_F(RegistrationTest, SilentRegistrarGivesEvent430Offline) {
    auto sipp = StartSippServer([](int p) { return SippServer("registrar.xml", p, 1); }, port);
    ASSERT_TRUE(sipp);
    ASSERT_TRUE(Register());
    EXPECT_EQ(recorder.Online(), std::vector<int>{1});
    EXPECT_EQ(sipp->Wait(5000), 0) << sipp->Log();

    // The server's port stays bound but nothing answers there any more.
    int silent = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = kbtest::Loopback(port);
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    Refresh(61000);  // one refresh interval: still within the silence bound
    EXPECT_EQ(recorder.Online(), std::vector<int>{1});
    Refresh(60000);  // two unanswered refreshes
    ASSERT_TRUE(recorder.WaitCount(2));
    EXPECT_EQ(recorder.Online(), (std::vector<int>{1, 0}));
    close(silent);
}

}  // namespace
