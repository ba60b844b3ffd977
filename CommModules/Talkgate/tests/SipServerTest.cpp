// The SIP server object without SIP traffic: start and stop over the real
// stack (pool references, timer, failed start), the periodic expiry with an
// injected clock, the device operations it adds to the device table, and the
// routing of INVITE answers.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Core/NetThread.h"
#include "ServerTestSupport.h"
#include "SipServer/SipServer.h"
#include "SipServer/SipStackCallHandler.h"
#include "SipServer/SipStackModule.h"
#include "SipServer/VtCallServerManager.h"
#include "kbtest/Ports.h"

namespace {

using TalkgateTest::Dev;
using TalkgateTest::StatusRecorder;

using namespace Quelt;

// Registers a device in the table as an accepted REGISTER would.
void Register(CSipServer& server, const std::string& num, const std::string& ip, const char* expires,
              int32_t now) {
    SipRegisterRequest r;
    r.strUser = num;
    r.strSourceIp = ip;
    r.nSourcePort = 5070;
    r.bHasExpires = true;
    r.strExpires = expires;
    r.bHasAuthorization = true;
    auto accept = [](const std::string&, const std::string&, const std::string&) { return true; };
    SipRegisterDecision d = server.DeviceTable().DecideRegister(r, now, accept);
    ASSERT_EQ(d.nStatus, 200);
    ASSERT_TRUE(server.DeviceTable().ApplyRegister(r, d));
}

TEST(SipServerTest, InviteAnswersGoWhereTheirClassSays) {
    struct Case {
        int status;
        InviteRspRoute route;
    } cases[] = {
        {100, InviteRspRoute::Provisional}, {101, InviteRspRoute::Provisional},
        {183, InviteRspRoute::Provisional}, {181, InviteRspRoute::Provisional},
        {180, InviteRspRoute::Ringing},     {200, InviteRspRoute::Answered},
        {202, InviteRspRoute::Answered},    {299, InviteRspRoute::Answered},
        {302, InviteRspRoute::Failure},     {486, InviteRspRoute::Failure},
        {603, InviteRspRoute::Failure},     {0, InviteRspRoute::Failure},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RouteOfInviteRsp(c.status), c.route) << c.status;
    }
}

TEST(SipServerTest, ExpiryReportsEachDeviceOfflineOnceWithInjectedClock) {
    StatusRecorder recorder;
    CSipServer server("127.0.0.1", 5060, &recorder, 0);
    auto first = Dev("8001", EM_SIPDEV_DOOR, "127.0.0.2");
    ASSERT_EQ(server.AddOneSipDev(first), 0);
    auto second = Dev("8002", EM_SIPDEV_DOOR, "127.0.0.3");
    ASSERT_EQ(server.AddOneSipDev(second), 0);
    Register(server, "8001", "127.0.0.2", "10", 1000);  // ends at 1030
    Register(server, "8002", "127.0.0.3", "20", 1000);  // ends at 1060

    server.RunPeriodic(1029);
    EXPECT_TRUE(recorder.Events().empty());
    server.RunPeriodic(1030);
    server.RunPeriodic(1031);
    EXPECT_EQ(recorder.Events(), (std::vector<std::string>{"8001@127.0.0.2 off"}));
    server.RunPeriodic(2000);
    EXPECT_EQ(recorder.Events(), (std::vector<std::string>{"8001@127.0.0.2 off", "8002@127.0.0.3 off"}));
}

TEST(SipServerTest, StatusReportChangesOnlyTheManagementStationOfThatAddress) {
    StatusRecorder recorder;
    CSipServer server("127.0.0.1", 5060, &recorder, 0);
    // Both share one address; the door station comes first in number order.
    auto door = Dev("1000", EM_SIPDEV_DOOR, "127.0.0.5");
    auto desk = Dev("2000", EM_SIPDEV_MANAGE, "127.0.0.5");
    ASSERT_EQ(server.AddOneSipDev(door), 0);
    ASSERT_EQ(server.AddOneSipDev(desk), 0);
    Register(server, "1000", "127.0.0.5", "60", 1000);
    Register(server, "2000", "127.0.0.5", "60", 1000);

    server.DeviceStatusChanged(0, "127.0.0.5", 0, EM_SIPDEV_DOOR, false);  // not a station report: ignored
    server.RunPeriodic(1001);
    EXPECT_TRUE(recorder.Events().empty());
    server.DeviceStatusChanged(0, "127.0.0.5", 0, EM_SIPDEV_MANAGE, false);
    EXPECT_TRUE(server.GetOneDevInfoForNum("1000")->bOnline);
    EXPECT_FALSE(server.GetOneDevInfoForNum("2000")->bOnline);
    server.RunPeriodic(1002);
    EXPECT_EQ(recorder.Events(), (std::vector<std::string>{"2000@127.0.0.5 off"}));
}

TEST(SipServerTest, ModifyKeepsKindAndPasswordAndTakesTheNewAddress) {
    CSipServer server("127.0.0.1", 5060, nullptr, 0);
    auto dev = Dev("1#2#301#0", EM_SIPDEV_INDOOR, "127.0.0.7", "secret");
    ASSERT_EQ(server.AddOneSipDev(dev), 0);

    tagSIP_NUMADNDEV_INFO change;
    change.strNum = "1#2#301#0";
    change.strIp = "127.0.0.8";
    change.emDevType = EM_SIPDEV_DOOR;  // ignored: the stored kind stays
    EXPECT_EQ(server.ModOneSipDev(change), 0);
    auto stored = server.GetOneDevInfoForNum("1#2#301#0");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->strIp, "127.0.0.8");
    EXPECT_EQ(stored->strPassword, "secret");
    EXPECT_EQ(stored->emDevType, EM_SIPDEV_INDOOR);
    EXPECT_TRUE(server.NumberPlan().IsRoomKey("1#2#301"));

    tagSIP_NUMADNDEV_INFO unknown;
    unknown.strNum = "9999";
    EXPECT_EQ(server.ModOneSipDev(unknown), 2);

    struct Case {
        int operate;
        int result;
    } cases[] = {{3, 0}, {2, 4}, {7, 4}, {1, 0}, {1, 2}, {3, 2}};
    for (const Case& c : cases) {
        tagSIP_NUMADNDEV_INFO info;
        info.strNum = "1#2#301#0";
        info.nOperate = c.operate;
        EXPECT_EQ(server.OperateOneSipDev(info), c.result) << c.operate;
    }
    EXPECT_FALSE(server.NumberPlan().IsRoomKey("1#2#301"));
}

TEST(SipServerTest, RepeatedStartAndStopKeepThePoolReferencesBalanced) {
    const int before = Tarsk::NetFramework::CNetThread::PublicPoolRef();
    CSipServer server("127.0.0.1", kbtest::FreePort(kbtest::Proto::Udp), nullptr, 0);
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(server.Start(), 0) << round;
        EXPECT_EQ(server.Start(), 0) << "a second Start changes nothing";
        EXPECT_TRUE(server.IsTimerRunning());
        ASSERT_NE(server.StackModule(), nullptr);
        EXPECT_TRUE(server.StackModule()->HasStack());
        EXPECT_EQ(server.Stop(), 0);
        EXPECT_FALSE(server.IsTimerRunning()) << "Stop stops the timer";
        EXPECT_EQ(server.StackModule(), nullptr);
        EXPECT_EQ(Tarsk::NetFramework::CNetThread::PublicPoolRef(), before) << round;
    }
    EXPECT_EQ(server.Stop(), 0) << "Stop without Start";
    EXPECT_EQ(Tarsk::NetFramework::CNetThread::PublicPoolRef(), before);
}

TEST(SipServerTest, FailedStackStartLeavesNothingBehind) {
    // The listen address is taken: the stack cannot start.
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    socklen_t len = sizeof(a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    const int before = Tarsk::NetFramework::CNetThread::PublicPoolRef();

    CSipServer server("127.0.0.1", ntohs(a.sin_port), nullptr, 0);
    EXPECT_EQ(server.Start(), 4);
    EXPECT_EQ(server.StackModule(), nullptr);
    EXPECT_FALSE(server.IsTimerRunning());
    EXPECT_FALSE(server.IsStarted());
    EXPECT_EQ(Tarsk::NetFramework::CNetThread::PublicPoolRef(), before);
    close(fd);
    // Once the address is free the same server starts.
    EXPECT_EQ(server.Start(), 0);
    EXPECT_EQ(server.Stop(), 0);
}

TEST(SipServerTest, TimerRunsExpiryWithInjectedIntervalAndClock) {
    StatusRecorder recorder;
    std::atomic<int32_t> now{1000};
    CSipServer server("127.0.0.1", kbtest::FreePort(kbtest::Proto::Udp), &recorder, 0);
    CSipServer::Timing timing;
    timing.nFirstTimerMs = 1;
    timing.nTimerPeriodMs = 5;
    timing.clock = [&now] { return now.load(); };
    server.SetTiming(timing);
    auto dev = Dev("8001", EM_SIPDEV_DOOR, "127.0.0.2");
    ASSERT_EQ(server.AddOneSipDev(dev), 0);
    Register(server, "8001", "127.0.0.2", "1", 1000);  // ends at 1003
    ASSERT_EQ(server.Start(), 0);
    now = 1003;
    EXPECT_TRUE(recorder.WaitFor(1));
    EXPECT_EQ(recorder.Events(), (std::vector<std::string>{"8001@127.0.0.2 off"}));
    server.Stop();
}

TEST(SipServerTest, ManagerForwardsAndReportsMissingServer) {
    InstallVtCallServerManager();
    std::unique_ptr<IVtCallServerManager> manager(CreateVtCallServerManager("127.0.0.1", 5060, nullptr, 0));
    ASSERT_NE(manager, nullptr);
    auto dev = Dev("8001", EM_SIPDEV_MANAGE, "127.0.0.2");
    EXPECT_EQ(manager->OperateOneSipDev(dev), 0);
    EXPECT_EQ(manager->OperateOneSipDev(dev), 1);
    std::map<std::string, int64_t> stations;
    std::map<int64_t, std::string> clients;
    manager->GetDeskpostAndWdx(stations, clients);
    EXPECT_EQ(stations, (std::map<std::string, int64_t>{{"8001", -1}}));
    EXPECT_FALSE(manager->GetDevCallEnable("8001"));
    SetVtCallServerManagerFactory(nullptr);
}

}  // namespace
