// The attendance server with real terminals on loopback.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "Facegate/Facegate.h"
#include "Host.h"
#include "Terminal.h"
#include "Testing.h"

using namespace FaceAttendance;
using testutil::Event;
using testutil::Host;
using testutil::Received;
using testutil::Terminal;

namespace {

// The server's threads read this clock while a test moves it, hence the atomic. Time stands still
// unless a test adds to it, and the value carries over from test to test, so only differences
// matter.
std::atomic<time_t> g_now{1000000};
time_t FakeNow() { return g_now.load(); }

// Threads of this process that serve a terminal session (named by the server).
int SessionThreads() {
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    // -1 differs from 0, so a caller waiting for no threads cannot take a failed listing for
    // success.
    if (!tasks) return -1;
    while (dirent* e = readdir(tasks)) {
        if (e->d_name[0] == '.') continue;
        // A thread may end between the listing and this open. The read then fails, the name stays
        // empty and the thread is not counted.
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        count += name == "FaceSession";
    }
    closedir(tasks);
    return count;
}

// Gives each test a newly started server on a free loopback port, with a Host as the receiver of
// its callbacks and a clock that the test controls. Tests usually begin with LoggedIn, which takes
// a terminal through the login and uses up both the host's event and the answer, so that the next
// event and the next frame belong to the test itself. Terminals are locals of a test body and are
// gone before TearDown ends the server.
class FacegateServer : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before Init, so that sessions run with these values from the start. Some tests
        // change them; setting them here again keeps that from reaching the next test.
        Testing::SetRecvWaitMs(20);
        Testing::SetSendStallMs(10000);
        Testing::SetClock(&FakeNow);
        server = Facegate::GetInstance();
        server->RegisterCallbackFun(&Host::Callback, &host);
        server->SetLocalIp("127.0.0.1");
        // Port 0 asks the system for a free port; 30 is the silence in seconds after which a
        // session is given up.
        ASSERT_EQ(server->Init(0, 30), 0);
        port = server->Port();
        ASSERT_GT(port, 0);
    }
    void TearDown() override {
        // The server goes before the clock is taken back, so that no running session sees the time
        // jump and takes it for a long silence.
        Facegate::UnInstance();
        Testing::SetClock(nullptr);
    }

    // Connects a terminal and logs it in (the host accepts); the answer is read.
    std::unique_ptr<Terminal> LoggedIn(const std::string& id, const char* source = "127.0.0.1") {
        auto t = std::make_unique<Terminal>(port, source);
        EXPECT_TRUE(t->connected());
        t->Send(testutil::Login(id));
        Event e;
        EXPECT_TRUE(host.Wait(e, LOGIN_REQ));
        // Having the answer in hand also means that the server has processed the host's decision,
        // so a test may go on at once with requests that need a login.
        Received r = t->Read();
        EXPECT_TRUE(r.ok) << id;
        EXPECT_EQ(r.json["result"].asBool(), host.acceptLogins);
        return t;
    }

    // Fills a record with text that JSON has to escape: quotes in the name, a backslash in the
    // company, a line break and a backslash in the memo. With pictureBytes 0 both pictures are
    // empty and their lengths 0.
    AttendanceInfo Attendance(const std::string& id, size_t pictureBytes = 0) {
        AttendanceInfo a;
        a.clientId = id;
        a.attResult = "ok";
        a.name = "Zhang \"Wei\"";
        a.sex = 1;
        a.code = "E-17";
        a.company = "Dept\\Ops";
        a.time = "2026-03-01 08:59:59";
        a.attName = "Main gate";
        a.personType = 2;
        a.attPicData = std::string(pictureBytes, 'A');
        // A backslash at 0, 97, 194 and so on spreads escapes over the whole picture; 2048 bytes
        // contain 22 of them.
        for (size_t i = 0; i < pictureBytes; i += 97) a.attPicData[i] = '\\';
        a.attPicLen = static_cast<int>(a.attPicData.size());
        a.personPicData = std::string(pictureBytes / 2, '/');
        a.personPicLen = static_cast<int>(a.personPicData.size());
        a.bySimilarity = 93;
        a.memo = "line1\nline2 \\ end";
        return a;
    }

    // The server holds a pointer to this object from SetUp on. As a member of the fixture it lives
    // past TearDown, where the server ends.
    Host host;
    Facegate* server = nullptr;
    int port = 0;
};

TEST_F(FacegateServer, LoginReachesTheHostAndItsAnswerComesBackFramed) {
    Terminal t(port);
    ASSERT_TRUE(t.connected());
    t.Send(testutil::Login("T1", 5));
    Event e;
    ASSERT_TRUE(host.Wait(e, LOGIN_REQ));
    EXPECT_EQ(e.clientId, "T1");
    EXPECT_EQ(e.deviceID, "DEV-T1");
    EXPECT_EQ(e.clientIp, "10.1.2.3");
    EXPECT_EQ(e.clientType, "FaceTerminal");
    EXPECT_EQ(e.serverIp, "127.0.0.1");
    // The request says 9500 although the server listens on a port the system chose: clientIp,
    // clientType, serverIp and serverPort are the terminal's own statements. peerIp and peerPort
    // describe the real connection, as the comparison with localPort shows.
    EXPECT_EQ(e.serverPort, 9500);
    EXPECT_EQ(e.peerIp, "127.0.0.1");
    EXPECT_EQ(e.peerPort, t.localPort());

    Received r = t.Read();
    ASSERT_TRUE(r.ok);
    // The request line of an answer names the server itself, with the address given to SetLocalIp
    // and the port it really listens on.
    EXPECT_EQ(r.requestLine, "POST http://127.0.0.1:" + std::to_string(port) + "/Transfer HTTP/1.1\r\n");
    EXPECT_EQ(r.header, r.requestLine + "Content-Length:" + std::to_string(r.body.size()) +
                            "\r\nContent-Type:application/octet-stream");
    EXPECT_EQ(r.json["method"].asString(), "cu.login");
    EXPECT_EQ(r.json["sessionId"].asInt(), 5);
    EXPECT_TRUE(r.json["result"].asBool());
    EXPECT_EQ(r.json["code"].asInt(), 200);
    EXPECT_EQ(r.json["name"].asString(), "Gate T1");
    EXPECT_EQ(r.json["memo"].asString(), "welcome");
    EXPECT_EQ(r.json["currentTime"].asString().size(), 19u) << "at the top level";
    EXPECT_TRUE(server->isDevOnline("T1"));
    EXPECT_FALSE(server->isDevIDRepeat("T1"));

    // The wrong peer port selects no session.
    LoginRes other;
    other.clientId = "T1";
    other.clientIp = "127.0.0.1";
    other.clientPort = t.localPort() + 1;
    server->SendLoginRes(other);
    EXPECT_FALSE(t.Read(100).ok);
}

TEST_F(FacegateServer, HeartbeatIsAnsweredWithItsSessionIdAndAnIdlessOneKeepsTheId) {
    auto t = LoggedIn("T2");
    t->Send(testutil::Request("cu.heartbeat", "T2", 77));
    Received r = t->Read();
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.json["method"].asString(), "cu.heartbeat");
    EXPECT_EQ(r.json["sessionId"].asInt(), 77);
    EXPECT_TRUE(r.json["result"].asBool());
    EXPECT_EQ(r.json["code"].asInt(), 200);
    // A heartbeat answer carries the time inside info, a login answer at the top level; terminals
    // have to look in different places.
    EXPECT_EQ(r.json["info"]["currentTime"].asString().size(), 19u);

    t->Send(testutil::Request("cu.heartbeat", "", 78));
    ASSERT_TRUE(t->Read().ok);
    EXPECT_TRUE(server->isDevOnline("T2")) << "a heartbeat without clientId keeps the session's id";
    EXPECT_FALSE(server->isDevOnline(""));
    // After login the id is fixed: another id in a request does not move it.
    t->Send(testutil::Request("cu.heartbeat", "SOMEONE-ELSE", 79));
    ASSERT_TRUE(t->Read().ok);
    EXPECT_TRUE(server->isDevOnline("T2"));
    EXPECT_FALSE(server->isDevOnline("SOMEONE-ELSE"));
}

// The two sessions differ only in whether they send. QUIET was last heard before the clock moved
// and ends up 40 s silent; CHATTY sent its last heartbeat at 35 s and is 5 s silent at the end.
TEST_F(FacegateServer, SilenceBeyondTheTimeOutIsReportedOnceAndHeartbeatsKeepASessionAlive) {
    auto quiet = LoggedIn("QUIET");
    auto chatty = LoggedIn("CHATTY");
    for (int step = 0; step < 8; ++step) {
        chatty->Send(testutil::Request("cu.heartbeat", "CHATTY", step));
        // The answer is awaited before the clock moves on, so the heartbeat is taken in at the old
        // time. Otherwise it could be counted for a later step and the sums would no longer hold.
        ASSERT_TRUE(chatty->Read().ok);
        g_now += 5;  // 40 s in all against a 30 s time-out
    }
    Event e;
    ASSERT_TRUE(host.Wait(e, ERROR_LOGOUT));
    EXPECT_EQ(e.clientId, "QUIET");
    EXPECT_EQ(e.reason, "heartbeat");
    EXPECT_EQ(e.peerPort, quiet->localPort());
    EXPECT_TRUE(quiet->ClosedByServer());
    EXPECT_FALSE(server->isDevOnline("QUIET"));
    EXPECT_TRUE(server->isDevOnline("CHATTY"));
    EXPECT_FALSE(host.Wait(ERROR_LOGOUT, 100)) << "reported once, and not for the chatty terminal";
}

TEST_F(FacegateServer, ClosedConnectionIsReportedAsSocketError) {
    auto t = LoggedIn("GONE");
    // Noted while the socket is still open, to compare with the report that comes after the close.
    int peerPort = t->localPort();
    t->Close();
    Event e;
    ASSERT_TRUE(host.Wait(e, ERROR_LOGOUT));
    EXPECT_EQ(e.reason, "SocketError");
    EXPECT_EQ(e.clientId, "GONE");
    EXPECT_EQ(e.peerPort, peerPort);
    EXPECT_FALSE(server->isDevOnline("GONE"));
    // Sends to it go nowhere and do not fail.
    server->SendAttendanceToClient(Attendance("GONE"));
    // A lost session stays listed until the host closes it; this takes the dead entry away.
    server->CloseMonitor("GONE");
}

TEST_F(FacegateServer, BoundDevicesOnlyAfterASuccessfulLogin) {
    // The host now leaves logins unanswered, so the test can send the refusal and the acceptance
    // itself and in its own order.
    host.acceptLogins = false;
    Terminal t(port);
    kbl::Json::Value info;
    info["clientType"] = "FaceTerminal";
    t.Send(testutil::Request("cu.getdev", "T3", 4, info));
    Received refused = t.Read();
    // The server answers this request on its own, with a failure and an empty channelList; the
    // terminal is not left waiting although the host hears nothing.
    ASSERT_TRUE(refused.ok);
    EXPECT_EQ(refused.json["method"].asString(), "cu.getdev");
    EXPECT_FALSE(refused.json["result"].asBool());
    EXPECT_EQ(refused.json["channelList"].size(), 0u);
    EXPECT_FALSE(host.Wait(BOND_DEVICE_REQ, 100)) << "never handed to the host before login";

    // A refused login does not let it in either.
    t.Send(testutil::Login("T3"));
    ASSERT_TRUE(host.Wait(LOGIN_REQ));
    LoginRes no;
    no.result = false;
    no.code = 401;
    // Id, peer address and peer port together select the session that gets the answer.
    no.clientId = "T3";
    no.clientIp = "127.0.0.1";
    no.clientPort = t.localPort();
    server->SendLoginRes(no);
    ASSERT_FALSE(t.Read().json["result"].asBool());
    t.Send(testutil::Request("cu.getdev", "T3", 5, info));
    EXPECT_FALSE(t.Read().json["result"].asBool());
    EXPECT_FALSE(host.Wait(BOND_DEVICE_REQ, 100));

    // The refusal left the connection open, and the host may still let the same session in without
    // a second login request. All but the result and the code is kept, so the same session is
    // addressed.
    LoginRes yes = no;
    yes.result = true;
    yes.code = 200;
    server->SendLoginRes(yes);
    ASSERT_TRUE(t.Read().json["result"].asBool());
    t.Send(testutil::Request("cu.getdev", "T3", 6, info));
    Event e;
    ASSERT_TRUE(host.Wait(e, BOND_DEVICE_REQ));
    EXPECT_EQ(e.clientId, "T3");
    EXPECT_EQ(e.clientType, "FaceTerminal");

    BondDeviceRes res;
    res.result = true;
    res.clientId = "T3";
    res.code = 200;
    res.key = "k1";
    res.memo = "m";
    // The channels are given as 3, 1, 2 and are expected as 1, 2, 3 below: the answer lists them
    // in ascending order. The second device has none and must still get an empty array, not a
    // null.
    res.devices.push_back({"127.0.0.11", "37777", "admin", "secret", {3, 1, 2}});
    res.devices.push_back({"127.0.0.12", "80", "u", "p", {}});
    server->SendBondDevicesRes(res);
    Received r = t.Read();
    ASSERT_TRUE(r.ok);
    // The host's answer has no field set for the request number. The 6 comes from the session,
    // which remembers it from the request being answered.
    EXPECT_EQ(r.json["sessionId"].asInt(), 6);
    EXPECT_FALSE(r.json.isMember("clientId"));
    EXPECT_EQ(r.json["key"].asString(), "k1");
    const kbl::Json::Value& list = r.json["channelList"];
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0]["Port"].isString());
    EXPECT_EQ(list[0]["Port"].asString(), "37777");
    EXPECT_EQ(list[0]["Password"].asString(), "secret");
    ASSERT_EQ(list[0]["channelNo"].size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list[0]["channelNo"][i].asInt(), i + 1);
    EXPECT_TRUE(list[1]["channelNo"].isArray());
    EXPECT_EQ(list[1]["channelNo"].size(), 0u);
}

TEST_F(FacegateServer, LargePushesArriveWholeAsValidJson) {
    auto t = LoggedIn("BIG");
    // The person picture is half as long as the other one, so the last round carries 900 + 450 =
    // 1350 KB before escaping. That is far more than one TCP segment, so the frame travels in many
    // pieces and has to be put together again.
    for (size_t bytes : {size_t(0), size_t(300 * 1024), size_t(900 * 1024)}) {
        AttendanceInfo a = Attendance("BIG", bytes);
        server->SendAttendanceToClient(a);
        Received r = t->Read(5000);
        ASSERT_TRUE(r.ok) << bytes;
        EXPECT_EQ(r.json["method"].asString(), "server.att");
        EXPECT_EQ(r.json["clientId"].asString(), "BIG");
        const kbl::Json::Value& info = r.json["info"];
        EXPECT_EQ(info["attPicData"].asString(), a.attPicData) << "backslashes are kept";
        EXPECT_EQ(info["personPicData"].asString(), a.personPicData);
        EXPECT_EQ(info["name"].asString(), a.name);
        EXPECT_EQ(info["company"].asString(), a.company);
        EXPECT_EQ(info["memo"].asString(), a.memo);
        EXPECT_EQ(info["attPicLen"].asInt(), a.attPicLen);
        EXPECT_EQ(info["bySimilarity"].asInt(), 93);
        EXPECT_EQ(info["sex"].asInt(), 1);
    }
    MotifyInfoReq m;
    m.clientId = "BIG";
    m.modifyType = 3;
    server->SendMotifyToClient(m);
    Received r = t->Read();
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.json["method"].asString(), "server.modify");
    EXPECT_EQ(r.json["info"]["modifyType"].asInt(), 3);
}

TEST_F(FacegateServer, FramesSplitAndCoalescedByTcpAreEachAnsweredOnce) {
    Terminal t(port);
    const std::string login = testutil::Login("SPLIT", 1);
    // A byte at a time for the header, then the rest.
    for (size_t i = 0; i < 40; ++i) t.Send(login.substr(i, 1));
    // The pause is longer than the 20 ms receive wait from SetUp, so the server can run out of
    // data in the middle of a frame and has to keep what it already holds.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    t.Send(login.substr(40));
    ASSERT_TRUE(host.Wait(LOGIN_REQ));
    ASSERT_TRUE(t.Read().ok);

    // Three heartbeats and a frame with a spaced Content-Type in one send.
    std::string burst = testutil::Request("cu.heartbeat", "SPLIT", 11) +
                        testutil::Frame(R"({"method":"cu.heartbeat","sessionId":99})",
                                        "Content-Type: application/octet-stream") +
                        testutil::Request("cu.heartbeat", "SPLIT", 12) +
                        testutil::Request("cu.heartbeat", "SPLIT", 13);
    t.Send(burst);
    // The numbers prove both the order and the gap: 99 belongs to the frame with the spaced
    // header, which is taken off the buffer without an answer and must not stop the two frames
    // behind it.
    for (int expected : {11, 12, 13}) {
        Received r = t.Read();
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.json["sessionId"].asInt(), expected);
    }
    EXPECT_FALSE(t.Read(100).ok) << "the frame with a spaced header is ignored";
    // A body over the 500 bytes of one old-style receive is still one request.
    kbl::Json::Value info;
    info["clientType"] = std::string(3000, 'x');
    t.Send(testutil::Request("cu.getdev", "SPLIT", 14, info));
    Event e;
    ASSERT_TRUE(host.Wait(e, BOND_DEVICE_REQ));
    EXPECT_EQ(e.clientType.size(), 3000u);
}

TEST_F(FacegateServer, MalformedRequestsAreIgnoredAndOversizedFramesDropTheSession) {
    Terminal t(port);
    // These frames are well formed on the outside, with valid lengths, so the stream stays in step
    // and the connection survives them. Their JSON has wrong types, is no object or is no JSON.
    t.Send(testutil::Frame(R"({"method":5,"clientId":{},"sessionId":"x","info":[1]})"));
    t.Send(testutil::Frame(R"({"method":"cu.login","clientId":7,"sessionId":1e99,"info":"str"})"));
    t.Send(testutil::Frame("not json"));
    t.Send(testutil::Frame("[1,2]"));
    Event e;
    ASSERT_TRUE(host.Wait(e, LOGIN_REQ));
    // The login with the number 7 as its id and a string as its info still reaches the host.
    // Fields of the wrong type read as empty or 0 instead of being converted.
    EXPECT_EQ(e.clientId, "");
    EXPECT_EQ(e.serverPort, 0);
    t.Send(testutil::Request("cu.heartbeat", "", 3));
    EXPECT_TRUE(t.Read().ok) << "still served";

    // The length alone is enough for the refusal: no byte of the body is ever sent.
    t.Send("POST / HTTP/1.1\r\nContent-Length:999999999\r\n\r\n");
    EXPECT_TRUE(host.Wait(e, ERROR_LOGOUT));
    EXPECT_EQ(e.reason, "SocketError");
    EXPECT_TRUE(t.ClosedByServer());
}

TEST_F(FacegateServer, FrameWithoutAPlainLengthDropsOnlyItsSessionAndNothingOfItIsActedOn) {
    auto bystander = LoggedIn("BYSTANDER");
    const std::string getdev = R"({"method":"cu.getdev","clientId":"BAD","sessionId":1,"info":{}})";
    const std::string header = "POST http://127.0.0.1:1/Transfer HTTP/1.1\r\n";
    const std::string type = "Content-Type:application/octet-stream\r\n\r\n";
    // The body has 63 bytes, so the rows are: no length at all, -63, 63abc and 12abc. The third
    // would give the right length if reading stopped at the first letter, and the request would
    // then wrongly be carried out.
    const std::string lengths[] = {"", "Content-Length:-" + std::to_string(getdev.size()) + "\r\n",
                                   "Content-Length:" + std::to_string(getdev.size()) + "abc\r\n",
                                   "Content-Length:12abc\r\n"};
    for (const std::string& length : lengths) {
        // The session is logged in, so a cu.getdev that got through would reach the host. Before a
        // login its absence would prove nothing.
        auto bad = LoggedIn("BAD");
        // A valid heartbeat right behind the malformed frame, in the same send.
        bad->Send(header + length + type + getdev + testutil::Request("cu.heartbeat", "BAD", 2));
        Event e;
        ASSERT_TRUE(host.Wait(e, ERROR_LOGOUT)) << length;
        EXPECT_EQ(e.reason, "SocketError");
        EXPECT_EQ(e.peerPort, bad->localPort());
        EXPECT_TRUE(bad->ClosedByServer()) << length;
        EXPECT_FALSE(host.Wait(BOND_DEVICE_REQ, 50)) << "acted on nothing: " << length;
        // Removes the dead session, so that the next row's BAD is the sole session with that id.
        server->CloseMonitor("BAD");

        bystander->Send(testutil::Request("cu.heartbeat", "BYSTANDER", 7));
        EXPECT_EQ(bystander->Read().json["sessionId"].asInt(), 7) << "other sessions are unaffected";
        host.Clear();
    }
}

// 2^64 + n in decimal: a Content-Length that a length wrapping around at 64
// bits would read as n.
std::string BeyondSixtyFourBits(size_t n) {
    unsigned __int128 value = (static_cast<unsigned __int128>(1) << 64) + n;
    std::string digits;
    // Digits come out lowest first and are put in front one by one. For n = 2 the result is
    // 18446744073709551618. The value is at least 2^64, so the text cannot be empty.
    for (; value > 0; value /= 10) digits.insert(digits.begin(), static_cast<char>('0' + value % 10));
    return digits;
}

// Where a frame's limits lie, on a logged-in session: a header of 8 KB that
// has not ended yet is held, one byte more closes the connection, and so does
// a Content-Length with more digits than 64 bits hold; nothing of a refused
// frame or of what follows it is acted on.
TEST_F(FacegateServer, FramesBeyondTheLimitsCloseTheConnection) {
    const std::string requestLine = "POST http://127.0.0.1:1/Transfer HTTP/1.1\r\n";
    const std::string type = "Content-Type:application/octet-stream\r\n\r\n";
    const std::string getdev = R"({"method":"cu.getdev","clientId":"LIMIT","sessionId":3,"info":{}})";
    const std::string heartbeat = testutil::Request("cu.heartbeat", "LIMIT", 7);
    const std::string heartbeatBody = heartbeat.substr(heartbeat.find("\r\n\r\n") + 4);
    // A header padded to exactly 8 KB up to its last byte, which comes apart.
    std::string head = requestLine + "Content-Length:" + std::to_string(heartbeatBody.size()) + "\r\nX-Pad: ";
    // The end of the header without its last line feed: the text stops at "\r\n\r", and the first
    // row sends the missing "\n" together with the body.
    const std::string headEnd = "\r\n" + type.substr(0, type.size() - 1);
    // The padding is what the fixed parts leave of 8192 bytes, so the head has exactly the
    // permitted size however long the request line is.
    head += std::string(8 * 1024 - head.size() - headEnd.size(), 'p') + headEnd;
    ASSERT_EQ(head.size(), 8u * 1024);
    std::string oversized = requestLine + "X-Pad: ";
    oversized += std::string(8 * 1024 + 1 - oversized.size(), 'p');

    // The sends go out one after the other on one connection; closes says whether the server must
    // then end the session or answer the heartbeat.
    struct Case {
        const char* name;
        std::vector<std::string> sends;
        bool closes;
    } cases[] = {
        {"a header of 8 KB is held until it ends", {head, "\n" + heartbeatBody}, false},
        {"a header of 8 KB + 1 byte closes the connection", {oversized}, true},
        {"a Content-Length beyond 64 bits closes the connection",
         {requestLine + "Content-Length:" + BeyondSixtyFourBits(getdev.size()) + "\r\n" + type + getdev +
          heartbeat},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = LoggedIn("LIMIT");
        for (const std::string& part : c.sends) ASSERT_TRUE(t->Send(part));
        Event e;
        if (!c.closes) {
            Received r = t->Read();
            ASSERT_TRUE(r.ok);
            // The 7 is the heartbeat's number, so the held header was joined with its late end and
            // body into one request.
            EXPECT_EQ(r.json["sessionId"].asInt(), 7);
            EXPECT_FALSE(host.Wait(ERROR_LOGOUT, 50));
        } else {
            ASSERT_TRUE(host.Wait(e, ERROR_LOGOUT));
            EXPECT_EQ(e.reason, "SocketError");
            EXPECT_EQ(e.peerPort, t->localPort());
            EXPECT_TRUE(t->ClosedByServer());
            EXPECT_FALSE(host.Wait(BOND_DEVICE_REQ, 50)) << "acted on nothing";
        }
        // The session is stopped before the terminal goes, so that its end
        // is reported to no later row.
        server->CloseMonitor("LIMIT");
        t.reset();
        host.Clear();
    }
}

TEST_F(FacegateServer, ReconnectingTerminalGetsItsPushes) {
    auto first = LoggedIn("RE");
    first->Close();
    ASSERT_TRUE(host.Wait(ERROR_LOGOUT));
    // The host has not closed the old session; the terminal comes back.
    auto second = LoggedIn("RE");
    // The old session is still listed under the same id but is no longer live, and a dead entry
    // does not make the new one a repeat.
    EXPECT_FALSE(server->isDevIDRepeat("RE"));
    server->SendAttendanceToClient(Attendance("RE"));
    Received r = second->Read();
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.json["method"].asString(), "server.att");

    // The host closes by id: the dead session goes first, the live one stays.
    server->CloseMonitor("RE");
    EXPECT_TRUE(server->isDevOnline("RE"));
    server->CloseMonitor("RE");
    EXPECT_FALSE(server->isDevOnline("RE"));
    EXPECT_TRUE(second->ClosedByServer());
}

TEST_F(FacegateServer, SecondLiveSessionWithTheIdIsARepeatUntilTheFirstGoes) {
    auto first = LoggedIn("DUP", "127.0.0.2");
    auto second = LoggedIn("DUP", "127.0.0.3");
    // The first session that logged in keeps the id. The later one stays connected but is passed
    // over by sends that go by id.
    EXPECT_TRUE(server->isDevIDRepeat("DUP"));
    server->SendAttendanceToClient(Attendance("DUP"));
    ASSERT_TRUE(first->Read().ok);
    EXPECT_FALSE(second->Read(100).ok) << "the repeat gets no pushes";
    // Its heartbeats are still answered, its logout is not handed on.
    second->Send(testutil::Request("cu.heartbeat", "DUP", 2));
    EXPECT_TRUE(second->Read().ok);

    first->Close();
    Event e;
    ASSERT_TRUE(host.Wait(e, ERROR_LOGOUT));
    // Both sessions have the id DUP, so the peer address is what tells which of them ended.
    EXPECT_EQ(e.peerIp, "127.0.0.2");
    server->SendAttendanceToClient(Attendance("DUP"));
    EXPECT_TRUE(second->Read().ok) << "with the first gone the second takes over";
}

TEST_F(FacegateServer, LogoutEndsTheSessionAndItStaysListedUntilClosed) {
    auto t = LoggedIn("OUT");
    kbl::Json::Value info;
    info["clientIp"] = "10.0.0.9";
    info["clientType"] = "FaceTerminal";
    t->Send(testutil::Request("cu.logout", "OUT", 3, info));
    Event e;
    ASSERT_TRUE(host.Wait(e, LOGOUT_REQ));
    EXPECT_EQ(e.clientId, "OUT");
    EXPECT_EQ(e.clientIp, "10.0.0.9");
    EXPECT_EQ(e.peerPort, t->localPort());
    EXPECT_TRUE(t->ClosedByServer());
    EXPECT_FALSE(server->isDevOnline("OUT"));
    // An orderly logout has already been reported as LOGOUT_REQ; the close that follows must not
    // be reported a second time as an error.
    EXPECT_FALSE(host.Wait(ERROR_LOGOUT, 100));
    // The server has closed its side, but the terminal's socket is still open here, so localPort
    // still names the session to remove.
    server->CloseMonitor("OUT", "127.0.0.1", t->localPort());
}

TEST_F(FacegateServer, PeerThatVanishesMidSendCostsNothingButItsSession) {
    // SetUp allows 10 s for a stalled send; 200 ms keeps the test short. It is set before the
    // terminal connects.
    Testing::SetSendStallMs(200);
    // A terminal that stops reading: the push stalls and the session is given up.
    auto stalled = LoggedIn("STALL");
    int small = 4096;
    setsockopt(stalled->fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    // Each push has 512 + 256 = 768 KB of pictures. Twenty of them, about 15 MB, are meant to
    // exceed what the socket buffers take, and the loop ends as soon as the session has been given
    // up.
    for (int i = 0; i < 20 && server->isDevOnline("STALL"); ++i) {
        server->SendAttendanceToClient(Attendance("STALL", 512 * 1024));
    }
    Event e;
    ASSERT_TRUE(host.Wait(e, ERROR_LOGOUT));
    EXPECT_EQ(e.clientId, "STALL");
    EXPECT_EQ(e.reason, "SocketError");

    // A terminal that resets its connection while pushes are under way.
    auto reset = LoggedIn("RST");
    std::atomic<bool> stop{false};
    std::thread pusher([&] {
        for (int i = 0; i < 50 && !stop; ++i) server->SendAttendanceToClient(Attendance("RST", 256 * 1024));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // On a connection that was reset, a plain send raises SIGPIPE, which by default ends the
    // process. The server must get past this while the pusher is still sending.
    reset->Reset();
    ASSERT_TRUE(host.Wait(e, ERROR_LOGOUT));
    EXPECT_EQ(e.clientId, "RST");
    stop = true;
    // The pusher uses stop and server by reference, so it has to end before the test goes on and
    // leaves this scope.
    pusher.join();
    // The server still serves others.
    auto other = LoggedIn("AFTER");
    other->Send(testutil::Request("cu.heartbeat", "AFTER", 1));
    EXPECT_TRUE(other->Read().ok);
}

TEST_F(FacegateServer, HostMayCloseASessionFromItsOwnCallback) {
    // The host closes the session from within the report about it. A close that waited for the
    // thread making this call would wait for itself and never return.
    host.onEvent = [this](const Event& e) {
        if (e.type == ERROR_LOGOUT) server->CloseMonitor(e.clientId, e.peerIp, e.peerPort);
        if (e.type == LOGOUT_REQ) server->CloseMonitor(e.clientId);
    };
    for (int i = 0; i < 5; ++i) {
        auto t = LoggedIn("SELF" + std::to_string(i));
        // Odd rounds lose the connection and take the close with address and port; even rounds log
        // out and take the close by id.
        if (i % 2) {
            t->Close();
            ASSERT_TRUE(host.Wait(ERROR_LOGOUT));
        } else {
            t->Send(testutil::Request("cu.logout", "SELF" + std::to_string(i), 1));
            ASSERT_TRUE(host.Wait(LOGOUT_REQ));
        }
    }
    // Closing all from a login callback while other sessions run.
    host.onEvent = [this](const Event& e) {
        // This ends the caller's own session along with the others, while its login is still being
        // handled.
        if (e.type == LOGIN_REQ && e.clientId == "CLOSER") server->CloseAllMonitors();
    };
    auto a = LoggedIn("KEPT");
    Terminal closer(port);
    closer.Send(testutil::Login("CLOSER"));
    ASSERT_TRUE(host.Wait(LOGIN_REQ));
    EXPECT_TRUE(a->ClosedByServer());
    EXPECT_TRUE(closer.ClosedByServer());
    EXPECT_FALSE(server->isDevOnline("KEPT"));
}

TEST_F(FacegateServer, BurstsOfSessionsResettingAtOnceAreClosedFromTheirOwnCallbacks) {
    // The host closes every lost session from inside its report, by both
    // close variants, while the other sessions of the burst do the same.
    host.onEvent = [this](const Event& e) {
        if (e.type != ERROR_LOGOUT) return;
        // The port's parity spreads the burst over both variants. Closing by id alone is exact
        // here, because the ids contain round and number and do not repeat.
        if (e.peerPort % 2) {
            server->CloseMonitor(e.clientId, e.peerIp, e.peerPort);
        } else {
            server->CloseMonitor(e.clientId);
        }
    };
    constexpr int kSessions = 40, kRounds = 5;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::unique_ptr<Terminal>> terminals;
        for (int i = 0; i < kSessions; ++i) {
            terminals.push_back(std::make_unique<Terminal>(port));
            ASSERT_TRUE(terminals.back()->connected());
        }
        for (int i = 0; i < kSessions; ++i) {
            terminals[i]->Send(testutil::Login("B" + std::to_string(round) + "-" + std::to_string(i), i));
        }
        // All answers are read before the first reset, so the 40 sessions exist together and their
        // ends fall close to each other.
        for (int i = 0; i < kSessions; ++i) ASSERT_TRUE(terminals[i]->Read(10000).ok) << round << " " << i;
        for (auto& t : terminals) t->Reset();
        // One wait per session, each using up one report: a missing one makes the last wait time
        // out.
        for (int i = 0; i < kSessions; ++i) ASSERT_TRUE(host.Wait(ERROR_LOGOUT, 10000)) << round << " " << i;
        for (int i = 0; i < kSessions; ++i) {
            EXPECT_FALSE(server->isDevOnline("B" + std::to_string(round) + "-" + std::to_string(i)));
        }
        host.Clear();
    }
    // Every closed session's thread is joined and gone.
    for (int i = 0; i < 500 && SessionThreads() != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(SessionThreads(), 0);
    // And the server still answers.
    auto after = LoggedIn("AFTER-BURST");
    after->Send(testutil::Request("cu.heartbeat", "AFTER-BURST", 9));
    EXPECT_EQ(after->Read().json["sessionId"].asInt(), 9);
}

TEST_F(FacegateServer, InitUnInitCycles) {
    EXPECT_EQ(server->Init(port + 1, 5), 0) << "already listening: nothing changes";
    EXPECT_EQ(server->Port(), port);

    auto t = LoggedIn("CYCLE");
    // A login in flight while the server goes down.
    Terminal late(port);
    late.Send(testutil::Login("LATE"));
    server->UnInit();
    EXPECT_TRUE(t->ClosedByServer());
    EXPECT_FALSE(server->isDevOnline("CYCLE"));
    server->UnInit();  // twice is harmless

    // Same port again at once.
    ASSERT_EQ(server->Init(port, 30), 0);
    auto again = LoggedIn("CYCLE");
    EXPECT_TRUE(server->isDevOnline("CYCLE"));

    // A port in use fails and says so; a later Init on a free port works.
    server->UnInit();
    // A plain listening socket occupies a port chosen by the system, and getsockname reads back
    // which one it is.
    int busy = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = 0;
    inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    ASSERT_EQ(bind(busy, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(busy, 1), 0);
    socklen_t len = sizeof addr;
    getsockname(busy, reinterpret_cast<sockaddr*>(&addr), &len);
    EXPECT_EQ(server->Init(ntohs(addr.sin_port), 30), -1);
    // The failed Init must leave nothing behind that makes the server believe it is already
    // listening.
    EXPECT_EQ(server->Init(0, 30), 0);
    close(busy);
}

// The session's own answers and the host's pushes come from different threads but share one
// connection. If two frames mixed, a length would no longer fit its body and the next Read would
// fail.
TEST_F(FacegateServer, HeartbeatAnswersAndHostPushesNeverInterleave) {
    auto t = LoggedIn("MIX");
    constexpr int kPushes = 40, kBeats = 200;
    std::thread pusher([&] {
        // The picture length doubles as a serial number: push i has 20000 + i bytes, which the
        // reader compares with its own count.
        for (int i = 0; i < kPushes; ++i) server->SendAttendanceToClient(Attendance("MIX", 20000 + i));
    });
    std::thread beater([&] {
        for (int i = 0; i < kBeats; ++i) t->Send(testutil::Request("cu.heartbeat", "MIX", i));
    });
    // Two counters, because pushes and answers may alternate in any way while each kind must keep
    // its own order. Reading goes on while both threads send, so the connection does not fill up.
    int pushes = 0, beats = 0;
    for (int i = 0; i < kPushes + kBeats; ++i) {
        Received r = t->Read(5000);
        ASSERT_TRUE(r.ok) << "frame " << i << " is whole and parses";
        if (r.json["method"].asString() == "server.att") {
            EXPECT_EQ(r.json["info"]["attPicLen"].asInt(), 20000 + pushes);
            ++pushes;
        } else {
            EXPECT_EQ(r.json["sessionId"].asInt(), beats);
            ++beats;
        }
    }
    pusher.join();
    beater.join();
    EXPECT_EQ(pushes, kPushes);
    EXPECT_EQ(beats, kBeats);
}

TEST_F(FacegateServer, SendsRacingClosesAndReconnectsAreSafe) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> pushers;
    // The pushers never pause for a login or a close, so their calls meet the session in whatever
    // state it is in, or find none at all.
    for (int p = 0; p < 3; ++p) {
        pushers.emplace_back([&] {
            while (!stop) {
                server->SendAttendanceToClient(Attendance("RACE", 4096));
                server->SendMotifyToClient(MotifyInfoReq{"RACE", 1});
                server->isDevOnline("RACE");
                server->isDevIDRepeat("RACE");
            }
        });
    }
    for (int round = 0; round < 15; ++round) {
        // LoggedIn takes the first frame for the login answer, so a push must not get ahead of it
        // even though three threads are sending to this id.
        auto t = LoggedIn("RACE");
        // 15 rounds give each way of ending five turns: close by id, close all, and a reset by the
        // terminal.
        if (round % 3 == 0)
            server->CloseMonitor("RACE");
        else if (round % 3 == 1)
            server->CloseAllMonitors();
        else
            t->Reset();
        // After a reset this takes the session away, so that the next round does not start with a
        // second RACE. Where the host has already closed it, the call finds nothing to do.
        server->CloseMonitor("RACE", "127.0.0.1", t->localPort());
        host.Clear();
    }
    stop = true;
    for (auto& p : pushers) p.join();
}

// Runs without the fixture, so there is no callback and nobody is listening. Closing, asking and
// giving up the instance twice must all be harmless in that state.
TEST(FacegateLifecycle, UnInitWithoutInitAndInstanceCycles) {
    Facegate* a = Facegate::GetInstance();
    a->UnInit();
    a->CloseAllMonitors();
    EXPECT_FALSE(a->isDevOnline("x"));
    EXPECT_EQ(a->FindSocketThreadByClientId("x"), nullptr);
    Facegate::UnInstance();
    Facegate::UnInstance();
    EXPECT_EQ(Facegate::m_pInstance, nullptr);

    std::vector<std::thread> threads;
    std::atomic<Facegate*> seen[8];
    // Eight threads ask for the instance while there is none. If two of them each created one, the
    // pointers compared below would differ.
    for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[i] = Facegate::GetInstance(); });
    for (auto& t : threads) t.join();
    for (auto& s : seen) EXPECT_EQ(s.load(), seen[0].load()) << "one instance, whatever the race";
    Facegate::UnInstance();
}

TEST_F(FacegateServer, FiveHundredTerminalsAtOnce) {
    constexpr int kTerminals = 500;
    struct rlimit rl;
    getrlimit(RLIMIT_NOFILE, &rl);
    // Both ends of a connection live in this process, so 500 terminals take 1000 descriptors, and
    // 100 are reckoned for everything else. The new limit of 1200 is capped at the hard limit,
    // which an ordinary process cannot raise.
    if (rl.rlim_cur < 2 * kTerminals + 100) {
        rl.rlim_cur = std::min<rlim_t>(rl.rlim_max, 2 * kTerminals + 200);
        setrlimit(RLIMIT_NOFILE, &rl);
    }
    // Ten times the wait from SetUp, so that 500 idle sessions wake up less often.
    Testing::SetRecvWaitMs(200);
    std::vector<std::unique_ptr<Terminal>> terminals;
    const char* sources[] = {"127.0.0.21", "127.0.0.22", "127.0.0.23", "127.0.0.24"};
    // Terminals arrive in waves of 50 (the listen backlog is 64), and every
    // wave stays connected: at the end all 500 are in session together.
    for (int wave = 0; wave < kTerminals; wave += 50) {
        for (int i = wave; i < wave + 50; ++i) {
            // The index modulo 4 spreads the terminals evenly, 125 to each source address.
            terminals.push_back(std::make_unique<Terminal>(port, sources[i % 4]));
            ASSERT_TRUE(terminals.back()->connected()) << i;
            terminals.back()->Send(testutil::Login("M" + std::to_string(i), i));
        }
        for (int i = wave; i < wave + 50; ++i) {
            // Reading the whole wave's answers shows that its connections were accepted, so the
            // backlog is free again before the next 50 arrive.
            Received r = terminals[i]->Read(10000);
            ASSERT_TRUE(r.ok) << i;
            ASSERT_EQ(r.json["sessionId"].asInt(), i);
        }
    }
    // The number 1000 + i is different for each terminal, so an answer delivered to the wrong one
    // is noticed. The id is left empty; the session keeps the one from its login.
    for (int i = 0; i < kTerminals; ++i) terminals[i]->Send(testutil::Request("cu.heartbeat", "", 1000 + i));
    for (int i = 0; i < kTerminals; ++i) {
        Received r = terminals[i]->Read(10000);
        ASSERT_TRUE(r.ok) << i;
        ASSERT_EQ(r.json["sessionId"].asInt(), 1000 + i);
    }
    // Pushes from several host threads at once.
    std::vector<std::thread> pushers;
    for (int p = 0; p < 4; ++p) {
        pushers.emplace_back([&, p] {
            // Thread p serves p, p + 4, p + 8 and so on. The four shares do not overlap, so each
            // terminal gets exactly one push, and the id in it is checked below.
            for (int i = p; i < kTerminals; i += 4)
                server->SendAttendanceToClient(Attendance("M" + std::to_string(i), 2048));
        });
    }
    for (auto& t : pushers) t.join();
    for (int i = 0; i < kTerminals; ++i) {
        Received r = terminals[i]->Read(10000);
        ASSERT_TRUE(r.ok) << i;
        ASSERT_EQ(r.json["clientId"].asString(), "M" + std::to_string(i));
    }
    // Taken before UnInit, while all sessions should still be running. The clock has not moved
    // during the test, so none of them can have timed out.
    EXPECT_EQ(host.Count(ERROR_LOGOUT), 0u);
    server->UnInit();
    for (auto& t : terminals) EXPECT_TRUE(t->ClosedByServer(5000));
}

}  // namespace
