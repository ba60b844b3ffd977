// Calls through the SIP server against sipp devices on loopback. The server
// runs in this process (its clock can be driven for the sweep); every device
// is a sipp process on its own 127.0.0.x address that first registers with
// MD5 digest and then, from the same address and port, calls or takes calls.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "TalkgateInterop.h"
#include "SipServer/SipServer.h"
#include "kbtest/Peers.h"
#include "kbtest/Wait.h"

namespace {

using namespace Quelt;
using namespace TalkgateInterop;
using kbtest::Child;

// A free UDP port with the four above it (sipp's media ports).
int FreeUdpPort() { return kbtest::FreePort(kbtest::Proto::Udp, 5); }

// Registrations (event 0) and call logs (event 1) as lines.
class Recorder : public IVtCallObserver {
public:
    void NotifyVtCallState(const VtCallNotifyParam&) override {}
    void NotifyVtCallServer(const tagServerCallBackNotifyParam& param) override {
        if (param.pData == nullptr) {
            return;
        }
        std::string line;
        if (param.emType == EM_EVENT_SERVER_CLIENT_STATUS) {
            const auto* s = static_cast<const tagSERVER_CLIENT_STATUS*>(param.pData);
            line = "0 " + s->strNum + " " + s->strIp + (s->bOnline ? " online" : " offline");
        } else {
            const auto* log = static_cast<const tag_SERVER_CALLLOG*>(param.pData);
            line = "1 " + log->strCallerNum + " callee=" + log->strCalleeNum +
                   " end=" + std::to_string(log->nEndType);
        }
        m_lines.Add(line);
    }
    bool WaitFor(const std::string& line, int ms = 8000) { return m_lines.WaitFor(line, 1, ms); }
    std::vector<std::string> Lines() { return m_lines.All(); }

private:
    kbtest::EventLog<std::string> m_lines;
};

struct Device {
    std::string number;
    EM_SIPDEV_TYPE kind;
    std::string ip;
    std::string agent;
    int port = 0;
};

// A sipp device on its own address talking to the server at serverPort;
// keys are passed as -key name value.
std::unique_ptr<Child> SippDevice(int serverPort, const Device& d, const std::string& scenario,
                                  const std::vector<std::pair<std::string, std::string>>& keys, int port = 0,
                                  const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args{"127.0.0.1:" + std::to_string(serverPort),
                                  "-sf",
                                  ServerScenario(scenario),
                                  "-i",
                                  d.ip,
                                  "-p",
                                  std::to_string(port != 0 ? port : d.port),
                                  "-mp",
                                  std::to_string(FreeUdpPort()),
                                  "-s",
                                  d.number,
                                  "-m",
                                  "1",
                                  "-timeout",
                                  "20",
                                  "-timeout_error",
                                  "-nostdin",
                                  "-key",
                                  "ua",
                                  d.agent};
    for (const auto& key : keys) {
        args.insert(args.end(), {"-key", key.first, key.second});
    }
    args.insert(args.end(), extra.begin(), extra.end());
    return std::unique_ptr<Child>(new Child("sipp", args));
}

// Digest registration (MD5) of the device from a fresh port, kept in d.port;
// 0 when sipp saw the 200.
int RegisterDevice(int serverPort, Device& d, const std::string& password) {
    std::unique_ptr<Child> sipp = kbtest::RunOnFreePort(
        [&](int port) {
            d.port = port;
            return SippDevice(serverPort, d, "register.xml", {}, port, {"-au", d.number, "-ap", password});
        },
        15000, kbtest::Proto::Udp, 5);
    if (!sipp) return -1;
    const int code = sipp->Wait(0);
    if (code != 0) std::printf("%s\n", sipp->Log().c_str());
    return code;
}

// The device registers, then takes calls with the scenario on the address
// and port it registered from. The scenario is told the caller's address,
// which the server's leg INVITE names.
std::unique_ptr<Child> StartCallee(int serverPort, Device& d, const std::string& password,
                                   const std::string& scenario, const std::string& callerIp) {
    return RegisterThenListen(
        [&](int& port) {
            const int code = RegisterDevice(serverPort, d, password);
            port = d.port;
            return code;
        },
        [&](int port) {
            return SippDevice(serverPort, d, scenario, {{"caller_ip", callerIp}}, port);
        });
}

// The device calls from a fresh port; the caller is running once it returns.
std::unique_ptr<Child> StartCaller(int serverPort, const Device& d, const std::string& scenario,
                                   const std::vector<std::pair<std::string, std::string>>& keys) {
    int port = 0;
    return kbtest::StartListening([&](int p) { return SippDevice(serverPort, d, scenario, keys, p); }, port,
                                  kbtest::Proto::Udp, 5);
}

class SipServerCallInteropTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_port = FreeUdpPort();
        ASSERT_GT(m_port, 0);
        m_server.reset(new CSipServer("127.0.0.1", m_port, &m_recorder, 1));
        CSipServer::Timing timing;
        timing.nFirstTimerMs = 1;
        timing.nTimerPeriodMs = 20;
        timing.clock = [this] { return m_now.load(); };
        m_server->SetTiming(timing);
        m_server->SetConfigPath(::testing::TempDir() + "SipServerCallInteropTest.ini");
        m_devices = {
            {"1#8001", EM_SIPDEV_DOOR, "127.0.0.151", "Gatepost V2"},
            {"1#101#0", EM_SIPDEV_INDOOR, "127.0.0.152", "Roomset V2"},
            {"1#101#1", EM_SIPDEV_INDOOR, "127.0.0.153", "Roomset V2"},
            {"1#102#0", EM_SIPDEV_INDOOR, "127.0.0.154", "Roomset V2"},
            {"9001", EM_SIPDEV_PC, "127.0.0.155", "WardexPlusClient"},
        };
        for (Device& d : m_devices) {
            tagSIP_NUMADNDEV_INFO info;
            info.strNum = d.number;
            info.emDevType = d.kind;
            info.strIp = d.ip;
            info.strPassword = "pw" + std::to_string(&d - m_devices.data());
            ASSERT_EQ(m_server->AddOneSipDev(info), 0);
        }
        ASSERT_EQ(m_server->Start(), 0);
    }

    void TearDown() override {
        if (HasFailure()) {
            for (const std::string& line : m_recorder.Lines()) std::printf("event: %s\n", line.c_str());
        }
        m_server.reset();
    }

    Device& Dev(const std::string& number) {
        for (Device& d : m_devices) {
            if (d.number == number) return d;
        }
        return m_devices.front();
    }

    std::string Password(const Device& d) const { return "pw" + std::to_string(&d - m_devices.data()); }

    // Digest registration of the device; its password is "pw" and its index.
    void Register(const std::string& number) {
        Device& d = Dev(number);
        ASSERT_EQ(RegisterDevice(m_port, d, Password(d)), 0);
        ASSERT_TRUE(m_recorder.WaitFor("0 " + d.number + " " + d.ip + " online")) << d.number;
    }

    std::unique_ptr<Child> Callee(const std::string& number, const std::string& scenario) {
        Device& d = Dev(number);
        std::unique_ptr<Child> sipp = StartCallee(m_port, d, Password(d), scenario, Dev("1#8001").ip);
        EXPECT_TRUE(sipp) << number;
        EXPECT_TRUE(m_recorder.WaitFor("0 " + d.number + " " + d.ip + " online")) << d.number;
        return sipp;
    }

    std::unique_ptr<Child> Caller(const std::string& callee, const std::string& scenario,
                                  const std::string& number = "1#8001") {
        std::unique_ptr<Child> sipp = StartCaller(m_port, Dev(number), scenario, {{"callee", callee}});
        EXPECT_TRUE(sipp) << number;
        return sipp;
    }

    static void ExpectDone(const std::unique_ptr<Child>& sipp, const char* who) {
        ASSERT_TRUE(sipp) << who;
        EXPECT_EQ(sipp->Wait(25000), 0) << who << "\n" << sipp->Log();
    }

    struct CalleeRun {
        const char* number;
        const char* scenario;
        const char* who;
    };

    // The door station 1#8001 dials after the callees are up; every scenario
    // passes and the server keeps no call.
    void ExpectCall(const std::vector<CalleeRun>& callees, const std::string& dialled,
                    const std::string& callerScenario) {
        Register("1#8001");
        std::vector<std::unique_ptr<Child>> running;
        for (const CalleeRun& c : callees) running.push_back(Callee(c.number, c.scenario));
        auto caller = Caller(dialled, callerScenario);
        ExpectDone(caller, "caller");
        for (size_t i = 0; i < running.size(); ++i) ExpectDone(running[i], callees[i].who);
        EXPECT_EQ(m_server->CallCount(), 0u);
    }

    int m_port = 0;
    std::atomic<int32_t> m_now{1000};
    Recorder m_recorder;
    std::vector<Device> m_devices;
    std::unique_ptr<CSipServer> m_server;
};

TEST_F(SipServerCallInteropTest, ShortNumberCallIsRelayedAndEndedByTheCaller) {
    ExpectCall({{"1#102#0", "callee_answer_whole.xml", "callee"}}, "102", "caller_bye.xml");
}

TEST_F(SipServerCallInteropTest, ByeBeforeTheAckIsRefusedAndEndsTheCall) {
    ExpectCall({{"1#102#0", "callee_answer_noack.xml", "callee"}}, "1#102#0", "caller_early_bye.xml");
}

TEST_F(SipServerCallInteropTest, BusyCalleeCancelsTheOtherMonitorsOfTheRoom) {
    ExpectCall(
        {{"1#101#0", "callee_busy.xml", "busy monitor"}, {"1#101#1", "callee_ring.xml", "ringing monitor"}},
        "101", "caller_busy.xml");
}

TEST_F(SipServerCallInteropTest, CancelByTheCallerReachesEveryMonitorOfTheRoom) {
    ExpectCall(
        {{"1#101#0", "callee_ring.xml", "first monitor"}, {"1#101#1", "callee_ring.xml", "second monitor"}},
        "1#101", "caller_cancel.xml");
}

TEST_F(SipServerCallInteropTest, CalleeAnswersAtOnceAndHangsUp) {
    ExpectCall({{"1#102#0", "callee_hangup.xml", "callee"}}, "1#102#0", "caller_wait.xml");
}

TEST_F(SipServerCallInteropTest, UnansweredManagementCentreCallIsSweptAndLogged) {
    Register("1#8001");
    auto pc = Callee("9001", "callee_ring.xml");
    const int pcPort = Dev("9001").port;
    auto caller = Caller("888888", "caller_timeout.xml");
    // Until the call rings, then three minutes pass for the server.
    kbtest::WaitUntil([&] { return m_server->CallCount() != 0; }, 8000);
    ASSERT_EQ(m_server->CallCount(), 1u);
    // Registrations last three times their 60 s: both devices refresh
    // (from other ports) so that only the call's 180 s run out.
    m_now += 100;
    Register("1#8001");
    Register("9001");
    Dev("9001").port = pcPort;
    m_now += 80;
    ExpectDone(caller, "caller");
    ExpectDone(pc, "PC client");
    EXPECT_TRUE(m_recorder.WaitFor("1 1#8001 callee= end=2"));
}

TEST_F(SipServerCallInteropTest, InviteInTheNameOfARegisteredDeviceFromAnotherAddressIsRefused) {
    Register("1#8001");
    auto callee = Callee("1#102#0", "callee_answer_whole.xml");
    Device impostor = Dev("1#8001");
    impostor.ip = "127.0.0.159";
    auto caller = StartCaller(m_port, impostor, "caller_forbidden.xml", {{"callee", "1#102#0"}});
    ExpectDone(caller, "impostor");
    EXPECT_EQ(m_server->CallCount(), 0u);
}

// The talkgate-server harness reports a management-centre call, answered by
// the PC client it fell back to, as an event 1 line once the caller hangs up.
TEST(SipServerHarnessInteropTest, ManagementCentreCallEndsWithACallLogLine) {
    Device door{"1#8001", EM_SIPDEV_DOOR, "127.0.0.161", "Gatepost V2"};
    Device pc{"9001", EM_SIPDEV_PC, "127.0.0.162", "WardexPlusClient"};
    int port = 0;
    auto server = StartServerHarness({"--mode", "1", "--duration-ms", "60000"},
                                     {"1#8001,127.0.0.161,0,doorpw", "9001,127.0.0.162,7,pcpw"}, port);
    ASSERT_TRUE(server);
    ASSERT_EQ(RegisterDevice(port, door, "doorpw"), 0);
    auto callee = StartCallee(port, pc, "pcpw", "callee_answer_whole.xml", door.ip);
    ASSERT_TRUE(callee);
    ASSERT_TRUE(server->WaitForLog("event 0 num=9001 ip=127.0.0.162 online=1\n")) << server->Log();
    auto caller = StartCaller(port, door, "caller_centre.xml", {{"callee", "888888"}});
    ASSERT_TRUE(caller);
    EXPECT_EQ(caller->Wait(25000), 0) << caller->Log();
    EXPECT_EQ(callee->Wait(25000), 0) << callee->Log();
    EXPECT_TRUE(server->WaitForLog("event 1 caller=1#8001 callee=9001 devid=")) << server->Log();
    EXPECT_NE(server->Log().find(" end=1\n"), std::string::npos) << server->Log();
    EXPECT_EQ(server->Terminate(), 0) << server->Log();
}

}  // namespace
