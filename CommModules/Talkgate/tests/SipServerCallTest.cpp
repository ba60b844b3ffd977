// Call routing of the SIP server against a recording port: set-up, relay of
// the legs' answers, ACK/BYE/CANCEL, the sweep and the call log.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "SipServer/SipServer.h"

namespace {

using namespace Quelt;

// One call made by the server to its port. Fields that a kind of message does not use keep their
// defaults, so a tid of 0 in an "invite" entry carries no meaning.
struct Sent {
    std::string what;  // "status", "invite", "ring", "answer" or the in-dialog method
    int tid = 0;
    int status = 0;
    std::string callee;
    int did = 0;
    std::string body;
    bool park = false;
};

// Takes the place of the network: it notes what the server wants to send, in order, and lets a
// test choose which sends fail. Nothing is answered by itself, so the tests feed replies back
// through RouteAnswer and RouteRequest.
class RecordingPort : public ISipCallPort {
public:
    bool SendStatus(int tid, int status) override {
        Sent s;
        s.what = "status";
        s.tid = tid;
        s.status = status;
        sent.push_back(s);
        return true;
    }
    // The attempt is recorded before the failure sets are consulted, so Of("invite") also lists
    // legs that failed. An unbuilt leg fails before it has a Call-ID, an unsent one after the
    // Call-ID was written to info. In neither case is dialogId set.
    bool SendLegInvite(const SipCallMessage& invite, tagVideoTalkInfo& info, int& dialogId) override {
        Sent s;
        s.what = "invite";
        s.callee = info.strCalleeNum;
        s.body = invite.strBody;
        sent.push_back(s);
        if (unbuilt.count(info.strCalleeNum) != 0) {
            return false;
        }
        // The counter runs on through a whole test, so two calls to the same number get different
        // Call-IDs. If the third leg goes to 1#101#0, it gets leg-1#101#0-3 and dialog 103.
        info.strCallId = "leg-" + info.strCalleeNum + "-" + std::to_string(++legs);
        if (unsent.count(info.strCalleeNum) != 0) {
            return false;
        }
        dialogId = 100 + legs;
        // Keeps the latest Call-ID for each callee, where Answer() looks it up. A second call to
        // the same callee overwrites the first entry.
        legCallIds[info.strCalleeNum] = info.strCallId;
        return true;
    }
    bool SendRinging(int callerTid, const SipCallMessage&, bool managementCentre,
                     const std::string& body) override {
        Sent s;
        s.what = "ring";
        s.tid = callerTid;
        s.body = body;
        s.park = managementCentre;
        sent.push_back(s);
        return true;
    }
    bool SendAnswer(int callerTid, const SipCallMessage& answer, const std::string& calleeNum) override {
        Sent s;
        s.what = "answer";
        s.tid = callerTid;
        s.callee = calleeNum;
        s.body = answer.strBody;
        sent.push_back(s);
        return true;
    }
    // The method name becomes the kind of the record, so tests count "ACK", "BYE" and "CANCEL"
    // directly. A method without an entry in inDialogResult succeeds, and one with an entry is
    // still recorded before its failure is returned.
    int SendInDialog(const char* method, int did, int tid, int) override {
        Sent s;
        s.what = method;
        s.did = did;
        s.tid = tid;
        sent.push_back(s);
        auto result = inDialogResult.find(method);
        return result == inDialogResult.end() ? kSent : result->second;
    }

    // What was sent of one kind, in order.
    std::vector<Sent> Of(const std::string& what) const {
        std::vector<Sent> found;
        for (const Sent& s : sent) {
            if (s.what == what) {
                found.push_back(s);
            }
        }
        return found;
    }

    std::vector<Sent> sent;
    // Callees whose leg INVITE fails before a Call-ID exists; unsent below holds those that fail
    // once it has been given. The server has to drop the leg in both cases.
    std::set<std::string> unbuilt;
    std::set<std::string> unsent;
    std::map<std::string, int> inDialogResult;
    std::map<std::string, std::string> legCallIds;
    int legs = 0;
};

class LogObserver : public IVtCallObserver {
public:
    void NotifyVtCallState(const VtCallNotifyParam&) override {}
    // pData is cast only after the event type has shown that it points to a call log. The log is
    // copied into the vector, so tests can read it after the callback has returned.
    void NotifyVtCallServer(const tagServerCallBackNotifyParam& param) override {
        if (param.emType == EM_EVENT_SERVER_CALLLOG) {
            logs.push_back(*static_cast<tag_SERVER_CALLLOG*>(param.pData));
        }
    }
    std::vector<tag_SERVER_CALLLOG> logs;
};

const char* const kCallerSdp =
    "v=0\r\no=- 1 1 IN IP4 127.0.0.21\r\ns=-\r\nc=IN IP4 127.0.0.21\r\nt=0 0\r\nm=audio 4000 RTP/AVP 0\r\n";

// Drives CSipServer by direct calls: RouteInvite starts a call, RouteAnswer feeds in the answers
// of its legs, RouteRequest brings ACK, BYE or CANCEL, and SweepCalls ends what has run too long.
// Start() is not called, so the tests alone decide the order of events and the passing of time.
class SipServerCallTest : public ::testing::Test {
protected:
    void SetUp() override { MakeServer(1); }
    void TearDown() override { std::remove(m_cfg.c_str()); }

    // Replaces the server, so devices and rules have to be entered after this call. A test that
    // needs another numbering mode calls it again first, since SetUp has already built a server in
    // mode 1.
    void MakeServer(int mode) {
        m_server.reset(new CSipServer("127.0.0.1", 5080, &m_observer, mode));
        CSipServer::Timing timing;
        // Read afresh whenever the server asks for the time, so adding to m_now is enough to let
        // seconds pass.
        timing.clock = [this] { return m_now; };
        m_server->SetTiming(timing);
        // One file per process: the cases run as processes of their own, side
        // by side, and each removes its file when it ends.
        m_cfg = ::testing::TempDir() + "SipServerCallTest-" + std::to_string(getpid()) + ".ini";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the server is told its path. The H265 entry shows up again in the body sent with
        // the ringing.
        std::ofstream(m_cfg) << "[SIPCFG]\nOpenSipLog=0\nVideoEncodeFormat=H265\n";
        m_server->SetConfigPath(m_cfg);
        m_server->SetCallPort(&m_port);
    }

    // A device entered and registered from its address.
    void Device(const std::string& num, EM_SIPDEV_TYPE kind, const std::string& ip, bool registered = true) {
        tagSIP_NUMADNDEV_INFO info;
        info.strNum = num;
        info.emDevType = kind;
        info.strIp = ip;
        info.strPassword = "pw";
        ASSERT_EQ(m_server->AddOneSipDev(info), 0);
        // The device is then known by number and address but not registered, which the refusal
        // tests and the skipped management station need.
        if (!registered) {
            return;
        }
        // The registration is written straight into the device table with a ready-made decision,
        // without a digest exchange. It ends 100000 s from now, far beyond the steps by which
        // these tests move the clock.
        SipRegisterRequest reg;
        reg.strUser = num;
        reg.strSourceIp = ip;
        reg.nSourcePort = 5060;
        SipRegisterDecision decision;
        decision.nStatus = 200;
        decision.nEnd = m_now + 100000;
        m_server->DeviceTable().ApplyRegister(reg, decision);
    }

    // A management-centre rule: callers whose number begins with key ring
    // the stations in this order.
    void Rule(const std::string& key, const std::vector<std::string>& stations) {
        tagOPERATE_Deskpost_RULE_INFO rule;
        rule.strRuleName = "rule " + key;
        rule.nOperate = 0;
        rule.vecParkKeys = {key};
        rule.vecDeskpostNums = stations;
        ASSERT_EQ(m_server->OperateDeskpostRule(rule), 0);
    }

    static std::string Uri(const std::string& user) { return "<sip:" + user + "@127.0.0.1:5080>"; }

    // Transaction, call and dialog ids all take the value of tid. A test that invites with 7 can
    // therefore recognise the caller by tid 7 in a ringing or an answer, and by did 7 in a BYE.
    SipCallMessage Invite(const std::string& from, const std::string& to, const std::string& callId, int tid,
                          const std::string& source, const std::string& agent = "Gatepost V1") {
        SipCallMessage m;
        m.nTid = tid;
        m.nCid = tid;
        m.nDid = tid;
        m.strCallId = callId;
        m.strFrom = Uri(from) + ";tag=caller";
        m.strTo = Uri(to);
        m.strRequestUri = "sip:" + to + "@127.0.0.1:5080";
        m.bHasUserAgent = true;
        m.strUserAgent = agent;
        m.strBody = kCallerSdp;
        m.strSourceIp = source;
        m.nSourcePort = 5060;
        return m;
    }

    // Must follow the INVITE to that callee, because the Call-ID comes from the port's record of
    // the leg; without one it would be empty. From stays the caller and To the callee, as SIP
    // answers repeat the headers of the request.
    SipCallMessage Answer(const std::string& caller, const std::string& callee, int status, int tid,
                          const std::string& body = std::string()) {
        SipCallMessage m;
        m.nStatus = status;
        m.nTid = tid;
        m.nCid = tid;
        m.nDid = tid;
        m.strCallId = m_port.legCallIds[callee];
        m.strFrom = Uri(caller) + ";tag=caller";
        m.strTo = Uri(callee) + ";tag=callee";
        m.strBody = body;
        return m;
    }

    // Carries no method: the caller of RouteRequest passes it as a number, 0 for ACK, 1 for BYE
    // and 2 for CANCEL.
    SipCallMessage Request(const std::string& callId, const std::string& from, const std::string& target,
                           int tid) {
        SipCallMessage m;
        m.nTid = tid;
        m.strCallId = callId;
        m.strFrom = Uri(from) + ";tag=x";
        m.strTo = Uri(target);
        m.strRequestUri = "sip:" + target + "@127.0.0.30:5060";
        return m;
    }

    // Works on its own copy and leaves the Call-ID alone, so the request still names a live call
    // while its sender and target cannot be read.
    static SipCallMessage Malformed(SipCallMessage m) {
        m.strFrom = "<sip:";
        m.strRequestUri = std::string(5000, '@');
        return m;
    }

    std::vector<int> Statuses() const {
        std::vector<int> statuses;
        for (const Sent& s : m_port.Of("status")) {
            statuses.push_back(s.status);
        }
        return statuses;
    }

    // Door station 1#8001 and the indoor monitors 1#101#0 and 1#101#1 of room 1#101 (numbering mode 1).
    void Building() {
        Device("1#8001", EM_SIPDEV_DOOR, "127.0.0.21");
        Device("1#101#0", EM_SIPDEV_INDOOR, "127.0.0.31");
        Device("1#101#1", EM_SIPDEV_INDOOR, "127.0.0.32");
    }

    // Members are destroyed in reverse order, so the clock value, the observer and the port
    // declared ahead of m_server are still there while the server shuts down.
    int32_t m_now = 1000;
    LogObserver m_observer;
    RecordingPort m_port;
    std::unique_ptr<CSipServer> m_server;
    std::string m_cfg;
};

const std::string kAnswerSdp = "v=0\r\no=- 2 2 IN IP4 127.0.0.32\r\ns=-\r\nc=IN IP4 127.0.0.32\r\nt=0 0\r\n";

TEST_F(SipServerCallTest, RoomCallRingsEveryMonitorAndConnectsTheOneThatAnswers) {
    Building();
    // 101 dialled by 1#8001 is completed to 1#101, the key of the room, so both monitors get a leg
    // of their own. The caller's transaction is 7 and must reappear in whatever is relayed to the
    // caller.
    EXPECT_EQ(m_server->RouteInvite(Invite("1#8001", "101", "caller-1", 7, "127.0.0.21")), 1);
    ASSERT_EQ(m_port.Of("invite").size(), 2u);
    EXPECT_EQ(m_port.Of("invite")[0].callee, "1#101#0");
    EXPECT_EQ(m_port.Of("invite")[1].callee, "1#101#1");
    EXPECT_EQ(m_port.Of("invite")[0].body, kCallerSdp);
    EXPECT_TRUE(Statuses().empty());
    // Caller and callees count as being in a call from the INVITE on, before anyone has answered.
    EXPECT_TRUE(m_server->GetDevCallEnable("1#101#1"));
    EXPECT_TRUE(m_server->GetDevCallEnable("1#8001"));

    // Only the first ringing reaches the caller, with the server's ringing body.
    EXPECT_EQ(m_server->RouteAnswer(Answer("1#8001", "1#101#0", 180, 11), 180), 1);
    EXPECT_EQ(m_server->RouteAnswer(Answer("1#8001", "1#101#1", 180, 12), 180), 1);
    ASSERT_EQ(m_port.Of("ring").size(), 1u);
    // Of() returns a temporary vector, so the entry has to be copied; a reference to it would
    // dangle after this statement.
    const Sent ring = m_port.Of("ring")[0];
    EXPECT_EQ(ring.tid, 7);
    EXPECT_FALSE(ring.park);
    EXPECT_NE(ring.body.find("a=rtpmap:96 H265/90000\r\n"), std::string::npos);
    // A body built in a fixed buffer could drag its terminator along, and that byte would then be
    // sent as part of the SDP.
    EXPECT_EQ(ring.body.find('\0'), std::string::npos);

    EXPECT_EQ(m_server->RouteAnswer(Answer("1#8001", "1#101#1", 200, 12, kAnswerSdp), 200), 1);
    ASSERT_EQ(m_port.Of("answer").size(), 1u);
    EXPECT_EQ(m_port.Of("answer")[0].callee, "1#101#1");
    EXPECT_EQ(m_port.Of("answer")[0].body, kAnswerSdp);

    // The caller's ACK acknowledges the answering leg and cancels the other one.
    EXPECT_EQ(m_server->RouteRequest(Request("caller-1", "1#8001", "1#101#1", 8), 0), 1);
    ASSERT_EQ(m_port.Of("ACK").size(), 1u);
    // The server learns the transaction of a leg from the leg's answers: 12 came with the 200 of
    // 1#101#1, 11 with the 180 of 1#101#0. ACK and CANCEL must each use the one of their own leg.
    EXPECT_EQ(m_port.Of("ACK")[0].tid, 12);
    ASSERT_EQ(m_port.Of("CANCEL").size(), 1u);
    EXPECT_EQ(m_port.Of("CANCEL")[0].tid, 11);
    EXPECT_FALSE(m_server->GetDevCallEnable("1#101#0"));

    // 75 s later the caller hangs up: only the answering callee gets the BYE.
    m_now += 75;
    EXPECT_EQ(m_server->RouteRequest(Request("caller-1", "1#8001", "1#101#1", 9), 1), 1);
    ASSERT_EQ(m_port.Of("BYE").size(), 1u);
    EXPECT_EQ(m_port.Of("BYE")[0].tid, 12);
    // Nothing was cleared since the INVITE, so this covers the whole call: the 200 to the BYE is
    // the only bare status the server sent.
    EXPECT_EQ(Statuses(), std::vector<int>{200});
    EXPECT_EQ(m_server->CallCount(), 0u);
    EXPECT_FALSE(m_server->GetDevCallEnable("1#8001"));
    EXPECT_TRUE(m_observer.logs.empty());  // ordinary calls are not reported
}

// Two calls run one after the other on the same server. A 200 must be relayed whether or not a 180
// came before it, and its body must arrive unchanged, including the extra a=CallType: line.
TEST_F(SipServerCallTest, AnswerIsRelayedWithoutRingingAndWithCallTypeLine) {
    Building();
    const std::string callTypeSdp = kAnswerSdp + "a=CallType:1\r\n";
    struct Case {
        const char* what;
        bool ringFirst;
        std::string body;
    } cases[] = {{"answer without ringing", false, kAnswerSdp},
                 {"answer with a=CallType:", true, callTypeSdp}};
    int tid = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_port.sent.clear();
        std::string callId = std::string("call-") + c.what;
        ASSERT_EQ(m_server->RouteInvite(Invite("1#8001", "101", callId, ++tid, "127.0.0.21")), 1);
        if (c.ringFirst) {
            m_server->RouteAnswer(Answer("1#8001", "1#101#0", 180, 40), 180);
        }
        EXPECT_EQ(m_server->RouteAnswer(Answer("1#8001", "1#101#0", 200, 41, c.body), 200), 1);
        ASSERT_EQ(m_port.Of("answer").size(), 1u);
        EXPECT_EQ(m_port.Of("answer")[0].body, c.body);
        EXPECT_EQ(m_server->RouteRequest(Request(callId, "1#8001", "1#101#0", 50), 0), 1);
        EXPECT_EQ(m_port.Of("ACK").size(), 1u);
        // Here the callee hangs up using the caller's Call-ID instead of that of its leg, and the
        // call must be found all the same.
        EXPECT_EQ(m_server->RouteRequest(Request(callId, "1#101#0", "1#8001", 51), 1), 1);
        EXPECT_EQ(m_server->CallCount(), 0u);
    }
}

// Both monitors pick up before the caller's ACK arrives. The first 200 wins the call, and the
// second monitor must be released without the caller noticing.
TEST_F(SipServerCallTest, SecondAnswerIsHungUp) {
    Building();
    ASSERT_EQ(m_server->RouteInvite(Invite("1#8001", "101", "c", 7, "127.0.0.21")), 1);
    m_server->RouteAnswer(Answer("1#8001", "1#101#0", 200, 11, kAnswerSdp), 200);
    m_server->RouteAnswer(Answer("1#8001", "1#101#1", 200, 12, kAnswerSdp), 200);
    EXPECT_EQ(m_port.Of("answer").size(), 1u);
    // The one ACK belongs to the late monitor, because SIP wants a 200 acknowledged even if the
    // leg is hung up straight away. The winning leg gets its ACK only when the caller's arrives.
    ASSERT_EQ(m_port.Of("ACK").size(), 1u);
    ASSERT_EQ(m_port.Of("BYE").size(), 1u);
    EXPECT_EQ(m_port.Of("BYE")[0].tid, 12);
    EXPECT_FALSE(m_server->GetDevCallEnable("1#101#1"));
}

// Shows the two kinds of failure in a room of three. A 480 returns 0 and goes no further while
// other legs remain; a 486 returns 1 because it ends the call for everyone.
TEST_F(SipServerCallTest, FailuresOfAnOrdinaryGroup) {
    Building();
    Device("1#101#2", EM_SIPDEV_INDOOR, "127.0.0.33");
    ASSERT_EQ(m_server->RouteInvite(Invite("1#8001", "101", "c", 7, "127.0.0.21")), 1);
    ASSERT_EQ(m_port.Of("invite").size(), 3u);
    // 480 drops only its leg.
    EXPECT_EQ(m_server->RouteAnswer(Answer("1#8001", "1#101#0", 480, 11), 480), 0);
    EXPECT_TRUE(Statuses().empty());
    EXPECT_FALSE(m_server->GetDevCallEnable("1#101#0"));
    EXPECT_TRUE(m_server->GetDevCallEnable("1#101#2"));
    // 486 cancels the remaining leg and reaches the caller.
    m_server->RouteAnswer(Answer("1#8001", "1#101#2", 180, 13), 180);
    EXPECT_EQ(m_server->RouteAnswer(Answer("1#8001", "1#101#1", 486, 12), 486), 1);
    // One CANCEL is right for three legs: 1#101#0 was dropped with its 480, 1#101#1 sent the 486
    // itself, and only 1#101#2, known by tid 13 from its 180, is left to stop.
    ASSERT_EQ(m_port.Of("CANCEL").size(), 1u);
    EXPECT_EQ(m_port.Of("CANCEL")[0].tid, 13);
    EXPECT_EQ(Statuses(), std::vector<int>{486});
    EXPECT_EQ(m_server->CallCount(), 0u);
}

// No monitor has rung or answered when the caller gives up. Each of the two legs is first tried
// with CANCEL, and since that cannot be built, each gets a BYE. The call is removed either way.
TEST_F(SipServerCallTest, CancelFallsBackToByeWhenItCannotBeBuilt) {
    Building();
    ASSERT_EQ(m_server->RouteInvite(Invite("1#8001", "101", "c", 7, "127.0.0.21")), 1);
    m_port.inDialogResult["CANCEL"] = ISipCallPort::kNotBuilt;
    EXPECT_EQ(m_server->RouteRequest(Request("c", "1#8001", "101", 8), 2), 1);
    EXPECT_EQ(m_port.Of("CANCEL").size(), 2u);
    EXPECT_EQ(m_port.Of("BYE").size(), 2u);
    EXPECT_EQ(m_server->CallCount(), 0u);
}

TEST_F(SipServerCallTest, RefusedInvites) {
    Building();
    // These three devices serve one refusal each: 2#8001 stands in another building than the room
    // it calls, 1#8002 is a caller that is not registered, and 1#102#0 is a callee that is not
    // registered.
    Device("2#8001", EM_SIPDEV_DOOR, "127.0.0.22");
    Device("1#8002", EM_SIPDEV_DOOR, "127.0.0.23", false);
    Device("1#102#0", EM_SIPDEV_INDOOR, "127.0.0.34", false);
    // 403 is for a sender that is not accepted, by its agent or by an address that does not fit
    // the device in From. 404 covers a caller or callee that cannot be resolved or may not be
    // reached, and headers that are missing or unreadable.
    struct Case {
        const char* what;
        SipCallMessage invite;
        int status;
    } cases[] = {
        {"unknown User-Agent gets a final refusal",
         Invite("1#8001", "101", "a", 1, "127.0.0.21", "softphone"), 403},
        {"From of a registered device sent from another address",
         Invite("1#8001", "101", "b", 2, "127.0.0.99"), 403},
        {"caller not registered", Invite("1#8002", "101", "c", 3, "127.0.0.23"), 404},
        {"caller unknown", Invite("9#9", "101", "d", 4, "127.0.0.21"), 404},
        {"callee not registered", Invite("1#8001", "102", "e", 5, "127.0.0.21"), 404},
        {"callee of another building", Invite("2#8001", "1#101", "f", 6, "127.0.0.22"), 404},
        {"only the caller itself", Invite("1#8001", "1#8001", "g", 7, "127.0.0.21"), 404},
        {"no Call-ID", Invite("1#8001", "101", "", 8, "127.0.0.21"), 404},
    };
    // The same INVITE is damaged in one header at a time, so the refusal can be traced to that
    // header. The oversized From has 10000 digits as its user part.
    SipCallMessage noUser = Invite("1#8001", "101", "h", 9, "127.0.0.21");
    noUser.strFrom = "<sip:@127.0.0.1>;tag=1";
    SipCallMessage notAUri = Invite("1#8001", "101", "i", 10, "127.0.0.21");
    notAUri.strFrom = "garbage";
    SipCallMessage huge = Invite("1#8001", "101", "j", 11, "127.0.0.21");
    huge.strFrom = "<sip:" + std::string(10000, '1') + "@127.0.0.1>";
    SipCallMessage noTo = Invite("1#8001", "101", "k", 12, "127.0.0.21");
    noTo.strTo.clear();
    const Case malformed[] = {{"From without user", noUser, 404},
                              {"From that is no URI", notAUri, 404},
                              {"From of 10000 characters", huge, 404},
                              {"no To", noTo, 404}};
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.insert(all.end(), std::begin(malformed), std::end(malformed));
    for (const Case& c : all) {
        SCOPED_TRACE(c.what);
        // Cleared for each row, so the checks below demand exactly one status for this INVITE and
        // no leg at all.
        m_port.sent.clear();
        EXPECT_EQ(m_server->RouteInvite(c.invite), 0);
        EXPECT_EQ(Statuses(), std::vector<int>{c.status});
        EXPECT_TRUE(m_port.Of("invite").empty());
    }
    EXPECT_EQ(m_server->CallCount(), 0u);
}

TEST_F(SipServerCallTest, LegsThatCouldNotBeSentDoNotCount) {
    Building();
    // One leg fails: the other rings, and the failed one is not waited for.
    m_port.unsent.insert("1#101#0");
    // One living leg is enough for the INVITE to count as routed. The leg that failed must also
    // free its monitor again, or 1#101#0 would look busy for the rest of the call.
    ASSERT_EQ(m_server->RouteInvite(Invite("1#8001", "101", "a", 7, "127.0.0.21")), 1);
    EXPECT_FALSE(m_server->GetDevCallEnable("1#101#0"));
    EXPECT_TRUE(m_server->GetDevCallEnable("1#101#1"));
    // The remaining leg's failure reaches the caller at once.
    EXPECT_EQ(m_server->RouteAnswer(Answer("1#8001", "1#101#1", 480, 12), 480), 1);
    // A 480 is held back while other legs remain, as in the test of the ordinary group. That it
    // comes through here proves that the unsent leg is not being waited for.
    EXPECT_EQ(Statuses(), std::vector<int>{480});

    // No leg at all: the caller is answered at once and nothing is stored.
    m_port.sent.clear();
    // 1#101#0 is still in the unsent set, so now both legs fail, each in its own way. With nobody
    // left to ring, the caller gets 404.
    m_port.unbuilt.insert("1#101#1");
    EXPECT_EQ(m_server->RouteInvite(Invite("1#8001", "101", "b", 8, "127.0.0.21")), 0);
    EXPECT_EQ(Statuses(), std::vector<int>{404});
    EXPECT_EQ(m_server->CallCount(), 0u);
}

// A live call is set up first, so a wrong match would do visible harm. The CANCEL from a callee
// carries the right Call-ID, but only the caller may cancel; the malformed BYE names the call too,
// but its sender cannot be told.
TEST_F(SipServerCallTest, RequestsThatMatchNoCallAre481) {
    Building();
    ASSERT_EQ(m_server->RouteInvite(Invite("1#8001", "101", "c", 7, "127.0.0.21")), 1);
    m_server->RouteAnswer(Answer("1#8001", "1#101#0", 200, 11, kAnswerSdp), 200);
    struct Case {
        const char* what;
        SipCallMessage request;
        int kind;
    } cases[] = {
        {"stray BYE", Request("nothing", "1#8001", "1#101#0", 30), 1},
        {"stray CANCEL", Request("nothing", "1#8001", "1#101#0", 31), 2},
        {"CANCEL from a callee", Request("c", "1#101#1", "1#8001", 33), 2},
        {"BYE with malformed From and URI", Malformed(Request("c", "1#8001", "1#101#0", 35)), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_port.sent.clear();
        EXPECT_EQ(m_server->RouteRequest(c.request, c.kind), 0);
        EXPECT_EQ(Statuses(), std::vector<int>{481});
        // The refusal has to go to the transaction of the request itself, not to 7, which is the
        // caller's INVITE.
        EXPECT_EQ(m_port.Of("status")[0].tid, c.request.nTid);
    }
    // A stray ACK gets nothing: ACKs are never answered.
    m_port.sent.clear();
    EXPECT_EQ(m_server->RouteRequest(Request("nothing", "1#8001", "1#101#0", 34), 0), 0);
    EXPECT_TRUE(m_port.sent.empty());
    // All the refused requests have left the answered call standing.
    EXPECT_EQ(m_server->CallCount(), 1u);
}

// Between the relayed 200 and the caller's ACK the call is not yet established. A BYE in that gap
// returns 0 and gets 481, but the call is still torn down, unlike after a BYE whose sender cannot
// be read.
TEST_F(SipServerCallTest, ByeBeforeTheAckIsRefusedAndEndsTheCall) {
    Building();
    struct Case {
        const char* what;
        std::string from;
        std::string target;
        const char* toCaller;  // what the caller gets after the refusal
    } cases[] = {{"from the caller", "1#8001", "1#101#1", ""},
                 {"from the answering callee", "1#101#1", "1#8001", "BYE"}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_port.sent.clear();
        const std::string callId = "early" + std::to_string(++n);
        ASSERT_EQ(m_server->RouteInvite(Invite("1#8001", "101", callId, 7, "127.0.0.21")), 1);
        m_server->RouteAnswer(Answer("1#8001", "1#101#0", 180, 11), 180);
        m_server->RouteAnswer(Answer("1#8001", "1#101#1", 200, 12, kAnswerSdp), 200);
        // Each side knows the call by its own Call-ID: the caller by the one it chose, the monitor
        // by the one the port gave its leg.
        const std::string byeCallId = c.from == "1#8001" ? callId : m_port.legCallIds["1#101#1"];
        EXPECT_EQ(m_server->RouteRequest(Request(byeCallId, c.from, c.target, 40), 1), 0);
        EXPECT_EQ(Statuses(), std::vector<int>{481});
        // The ringing monitor is cancelled; the other talking party gets a BYE.
        ASSERT_EQ(m_port.Of("CANCEL").size(), 1u);
        EXPECT_EQ(m_port.Of("CANCEL")[0].tid, 11);
        std::vector<Sent> byes = m_port.Of("BYE");
        ASSERT_EQ(byes.size(), 1u);
        // The BYE goes to the party that did not hang up: dialog 12 from the monitor's 200, or
        // dialog 7 from the caller's INVITE.
        EXPECT_EQ(byes[0].did, c.from == "1#8001" ? 12 : 7);
        EXPECT_EQ(m_server->CallCount(), 0u);
    }
}

TEST_F(SipServerCallTest, ByeFromTheCalleeReachesTheCallerEvenWhenSendsFail) {
    Building();
    ASSERT_EQ(m_server->RouteInvite(Invite("1#8001", "101", "c", 7, "127.0.0.21")), 1);
    m_server->RouteAnswer(Answer("1#8001", "1#101#1", 200, 12, kAnswerSdp), 200);
    // With this ACK the call is established, so the monitor's BYE below is accepted and returns 1
    // instead of being refused with 481.
    m_server->RouteRequest(Request("c", "1#8001", "1#101#1", 8), 0);
    // The relayed BYE now fails to go out. The call must be removed nonetheless, or both devices
    // would stay marked as busy.
    m_port.inDialogResult["BYE"] = ISipCallPort::kNotSent;
    EXPECT_EQ(m_server->RouteRequest(Request(m_port.legCallIds["1#101#1"], "1#101#1", "1#8001", 40), 1), 1);
    ASSERT_EQ(m_port.Of("BYE").size(), 1u);
    EXPECT_EQ(m_port.Of("BYE")[0].did, 7);  // the caller's dialog
    EXPECT_EQ(m_server->CallCount(), 0u);
}

TEST_F(SipServerCallTest, CallIdsFollowEachOtherAndEveryCallIdFindsTheCall) {
    Building();
    Device("1#8002", EM_SIPDEV_DOOR, "127.0.0.23");
    // A number with its extension names a single monitor, so the two calls have one leg each and
    // share no device.
    ASSERT_EQ(m_server->RouteInvite(Invite("1#8001", "1#101#0", "first", 7, "127.0.0.21")), 1);
    ASSERT_EQ(m_server->RouteInvite(Invite("1#8002", "1#101#1", "second", 8, "127.0.0.23")), 1);
    EXPECT_EQ(m_server->CallCount(), 2u);
    // CANCEL by the caller's Call-ID ends only its own call.
    EXPECT_EQ(m_server->RouteRequest(Request("second", "1#8002", "1#101#1", 9), 2), 1);
    EXPECT_TRUE(m_server->GetDevCallEnable("1#8001"));
    EXPECT_FALSE(m_server->GetDevCallEnable("1#8002"));
    // The leg's Call-ID leads to the first call.
    EXPECT_EQ(m_server->RouteAnswer(Answer("1#8001", "1#101#0", 180, 11), 180), 1);
    // The leg's answer must still find the first call after the second one has gone.
    EXPECT_EQ(m_port.Of("ring").size(), 1u);
}

// Routing in numbering mode 0 (building#unit#room#extension): whom each
// INVITE rings, in order, or the refusal it gets.
TEST_F(SipServerCallTest, RoutingTableOfNumberingModeZero) {
    // Replaces the mode 1 server from SetUp before any device is entered, since the devices would
    // be lost with it.
    MakeServer(0);
    Device("1#2#8001", EM_SIPDEV_DOOR, "127.0.0.21");
    Device("1#3#8001", EM_SIPDEV_DOOR, "127.0.0.22");
    Device("1#2#301#0", EM_SIPDEV_INDOOR, "127.0.0.31");
    Device("1#2#301#1", EM_SIPDEV_INDOOR, "127.0.0.32");
    Device("1#3#302#0", EM_SIPDEV_INDOOR, "127.0.0.33");
    Device("A", EM_SIPDEV_MANAGE, "127.0.0.41");
    Device("C", EM_SIPDEV_MANAGE, "127.0.0.43");
    Device("PC", EM_SIPDEV_PC, "127.0.0.44");
    // Callers under 1 reach A and then C. PC is left out of the rule, so when station A dials the
    // centre and PC rings, it got there as the fallback target.
    Rule("1", {"A", "C"});

    // The server takes the kind of caller from the User-Agent, so each row has to pair its number
    // with the agent that fits it.
    const std::string door = "Gatepost V1", indoor = "Roomset V1", station = "Deskpost V1";
    // One INVITE and what becomes of it. rung also lists legs whose sending failed, because the
    // port records the attempt first; the last row therefore expects A and C although only C can
    // ring.
    struct Row {
        const char* what;
        const char* from;
        const char* ip;
        std::string agent;
        const char* to;
        std::set<std::string> unsent;
        std::vector<std::string> rung;  // leg INVITEs in order
        int status;                     // the caller's answer from the server, 0: none yet
        bool park;
    } rows[] = {
        {"door completes a short number to its unit and rings the room",
         "1#2#8001",
         "127.0.0.21",
         door,
         "301",
         {},
         {"1#2#301#0", "1#2#301#1"},
         0,
         false},
        {"door calls a monitor of its own unit",
         "1#2#8001",
         "127.0.0.21",
         door,
         "1#2#301#1",
         {},
         {"1#2#301#1"},
         0,
         false},
        {"door calls a monitor of another unit of its building: the second part differs",
         "1#2#8001",
         "127.0.0.21",
         door,
         "1#3#302#0",
         {},
         {},
         404,
         false},
        {"monitor completes a short number two levels up and leaves itself out",
         "1#2#301#0",
         "127.0.0.31",
         indoor,
         "301",
         {},
         {"1#2#301#1"},
         0,
         false},
        {"monitor calls a door station of another unit: tested, refused",
         "1#2#301#0",
         "127.0.0.31",
         indoor,
         "1#3#8001",
         {},
         {},
         404,
         false},
        {"monitor calls a monitor of another unit: not tested",
         "1#2#301#0",
         "127.0.0.31",
         indoor,
         "1#3#302#0",
         {},
         {"1#3#302#0"},
         0,
         false},
        {"management station dialling 888888001 calls the centre, which for it is the PC client",
         "A",
         "127.0.0.41",
         station,
         "888888001",
         {},
         {"PC"},
         0,
         true},
        {"door dialling 888888001 reaches nobody",
         "1#2#8001",
         "127.0.0.21",
         door,
         "888888001",
         {},
         {},
         404,
         false},
        {"centre call: the first station's INVITE cannot be sent, the next one rings",
         "1#2#8001",
         "127.0.0.21",
         door,
         "888888",
         {"A"},
         {"A", "C"},
         0,
         true},
    };
    // Each message takes the next number. The first row uses Call-ID route-100 with 101 for the
    // INVITE, 102 for the ringing and 103 for the CANCEL, so the second row starts at route-103
    // and no two rows share a Call-ID.
    int tid = 100;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        m_port.sent.clear();
        // Assigned, not added to, so a leg that fails in one row works again in the next.
        m_port.unsent = r.unsent;
        const std::string callId = "route-" + std::to_string(tid);
        EXPECT_EQ(m_server->RouteInvite(Invite(r.from, r.to, callId, ++tid, r.ip, r.agent)),
                  r.rung.empty() ? 0 : 1);
        std::vector<std::string> rung;
        for (const Sent& invite : m_port.Of("invite")) rung.push_back(invite.callee);
        EXPECT_EQ(rung, r.rung);
        EXPECT_EQ(Statuses(), r.status == 0 ? std::vector<int>{} : std::vector<int>{r.status});
        if (r.status != 0) continue;
        // The ringing leg tells whether this is a management-centre call;
        // then the caller gives up.
        m_server->RouteAnswer(Answer(r.from, r.rung.back(), 180, ++tid), 180);
        // The 180 was sent by the last callee in rung. In the row where A fails, that is C, the
        // one station with a living leg.
        ASSERT_EQ(m_port.Of("ring").size(), 1u);
        EXPECT_EQ(m_port.Of("ring")[0].park, r.park);
        // Ends the call, so the next row finds all devices free again.
        EXPECT_EQ(m_server->RouteRequest(Request(callId, r.from, r.to, ++tid), 2), 1);
        EXPECT_EQ(m_server->CallCount(), 0u);
    }
}

// Each test starts with 1#8001 already calling the centre under Call-ID mc and transaction 7, and
// with station A as the only leg. From there the tests differ in how the call goes on and what its
// log says.
class ManagementCentreCallTest : public SipServerCallTest {
protected:
    void SetUp() override {
        // Has to come first, because it builds the server that the devices and the rule are
        // entered into. B is entered without a registration so that the server must pass it over.
        SipServerCallTest::SetUp();
        Device("1#8001", EM_SIPDEV_DOOR, "127.0.0.21");
        Device("A", EM_SIPDEV_MANAGE, "127.0.0.41");
        Device("B", EM_SIPDEV_MANAGE, "127.0.0.42", false);
        Device("C", EM_SIPDEV_MANAGE, "127.0.0.43");
        Device("PC", EM_SIPDEV_PC, "127.0.0.44");
        Rule("1", {"A", "B", "C", "PC"});
        // Set before the INVITE, so the call begins at 5000 and the sweep limits count from there.
        // The registrations made at 1000 run until 101000 and stay valid.
        m_now = 5000;
        ASSERT_EQ(m_server->RouteInvite(Invite("1#8001", "888888", "mc", 7, "127.0.0.21")), 1);
    }
};

TEST_F(ManagementCentreCallTest, StationsRingOneAfterTheOtherAndTheEndIsLogged) {
    // Unlike a room, whose monitors all ring together, the centre rings one station at a time, in
    // the order of the rule.
    ASSERT_EQ(m_port.Of("invite").size(), 1u);
    EXPECT_EQ(m_port.Of("invite")[0].callee, "A");
    m_server->RouteAnswer(Answer("1#8001", "A", 180, 11), 180);
    ASSERT_EQ(m_port.Of("ring").size(), 1u);
    EXPECT_TRUE(m_port.Of("ring")[0].park);
    // Busy: B is offline and passed over, C rings; the caller hears nothing.
    EXPECT_EQ(m_server->RouteAnswer(Answer("1#8001", "A", 486, 11), 486), 0);
    ASSERT_EQ(m_port.Of("invite").size(), 2u);
    EXPECT_EQ(m_port.Of("invite")[1].callee, "C");
    EXPECT_TRUE(Statuses().empty());
    // C times out: PC is next; PC declines with 603, which reaches the caller.
    EXPECT_EQ(m_server->RouteAnswer(Answer("1#8001", "C", 408, 12), 408), 0);
    // The third leg is PC. A 486 and a 408 both move the call to the next station, and the caller
    // is told nothing while one is left.
    EXPECT_EQ(m_port.Of("invite")[2].callee, "PC");
    EXPECT_EQ(m_server->RouteAnswer(Answer("1#8001", "PC", 603, 13), 603), 1);
    EXPECT_EQ(Statuses(), std::vector<int>{603});
    ASSERT_EQ(m_observer.logs.size(), 1u);
    EXPECT_EQ(m_observer.logs[0].strCallerNum, "1#8001");
    // PC is the last station of the rule, so its 603 ends the call. The log gives end type 3, and
    // since nobody answered it has no callee and a duration of 0.
    EXPECT_EQ(m_observer.logs[0].nEndType, 3);
    EXPECT_TRUE(m_observer.logs[0].strCalleeNum.empty());
    EXPECT_EQ(m_observer.logs[0].nDuration, 0);
    EXPECT_GT(m_observer.logs[0].nStartTime, 0);
}

// All three reachable stations are busy. The caller hears the 486 of the last one, and the log
// says 4 where the declined call said 3.
TEST_F(ManagementCentreCallTest, LastStationBusyIsRelayedAsBusy) {
    m_server->RouteAnswer(Answer("1#8001", "A", 486, 11), 486);
    m_server->RouteAnswer(Answer("1#8001", "C", 486, 12), 486);
    EXPECT_EQ(m_server->RouteAnswer(Answer("1#8001", "PC", 486, 13), 486), 1);
    EXPECT_EQ(Statuses(), std::vector<int>{486});
    ASSERT_EQ(m_observer.logs.size(), 1u);
    EXPECT_EQ(m_observer.logs[0].nEndType, 4);
}

TEST_F(ManagementCentreCallTest, ByeReportsTheTalkTime) {
    m_server->RouteAnswer(Answer("1#8001", "A", 200, 11, kAnswerSdp), 200);
    m_server->RouteRequest(Request("mc", "1#8001", "A", 8), 0);
    // The clock stands still from the answer to the ACK, so the 75 s up to the BYE are the whole
    // talk and must appear as the duration, with end type 1 and A as the callee.
    m_now += 75;
    EXPECT_EQ(m_server->RouteRequest(Request("mc", "1#8001", "A", 9), 1), 1);
    ASSERT_EQ(m_observer.logs.size(), 1u);
    EXPECT_EQ(m_observer.logs[0].nEndType, 1);
    EXPECT_EQ(m_observer.logs[0].strCalleeNum, "A");
    EXPECT_EQ(m_observer.logs[0].nDuration, 75);
}

TEST_F(ManagementCentreCallTest, SweepCancelsTheRingingStationAndAnswersTheCaller) {
    m_server->RouteAnswer(Answer("1#8001", "A", 180, 11), 180);
    // The sweep is given the time to judge by, and the empty list means that no device has left.
    // After 179 s the ringing call stays, at 180 s exactly it ends.
    m_server->SweepCalls({}, m_now + 179);
    EXPECT_EQ(m_server->CallCount(), 1u);
    m_server->SweepCalls({}, m_now + 180);
    EXPECT_EQ(m_server->CallCount(), 0u);
    ASSERT_EQ(m_port.Of("CANCEL").size(), 1u);
    EXPECT_EQ(m_port.Of("CANCEL")[0].tid, 11);
    // The caller's INVITE is still open, so it has to be closed with a final status; the station,
    // which is only ringing, gets a CANCEL instead. End type 2 marks the timeout.
    EXPECT_EQ(Statuses(), std::vector<int>{408});
    ASSERT_EQ(m_observer.logs.size(), 1u);
    EXPECT_EQ(m_observer.logs[0].nEndType, 2);
}

TEST_F(ManagementCentreCallTest, SweepHangsUpBothPartiesOfATalk) {
    m_server->RouteAnswer(Answer("1#8001", "A", 200, 11, kAnswerSdp), 200);
    m_server->RouteRequest(Request("mc", "1#8001", "A", 8), 0);
    // Once answered and acknowledged, a call may last 7200 s instead of 180 s, and again ends on
    // the very second of the limit.
    m_server->SweepCalls({}, m_now + 7199);
    EXPECT_EQ(m_server->CallCount(), 1u);
    m_server->SweepCalls({}, m_now + 7200);
    EXPECT_EQ(m_server->CallCount(), 0u);
    std::vector<Sent> byes = m_port.Of("BYE");
    ASSERT_EQ(byes.size(), 2u);
    EXPECT_EQ(byes[0].tid, 11);  // the station's leg
    EXPECT_EQ(byes[1].did, 7);   // the caller's dialog
    // The caller's INVITE already had its final answer with the 200, so both parties are released
    // by BYE and no 408 is sent.
    EXPECT_TRUE(Statuses().empty());
}

TEST_F(ManagementCentreCallTest, DepartedDevicesAreNotCalledAgain) {
    // The ringing station leaves: its call ends without a CANCEL to it, the caller is answered.
    m_server->SweepCalls({{"A", "127.0.0.41"}}, m_now + 1);
    // Only a second has passed, so it is the departure of A that ends the call and not the limit.
    // The call is not handed on to C, and the log shows end type 2, as after a timeout.
    EXPECT_EQ(m_server->CallCount(), 0u);
    EXPECT_TRUE(m_port.Of("CANCEL").empty());
    EXPECT_EQ(Statuses(), std::vector<int>{408});
    ASSERT_EQ(m_observer.logs.size(), 1u);
    EXPECT_EQ(m_observer.logs[0].nEndType, 2);
}

// Both sweeps use the current time, so the 180 s limit plays no part. What counts is who left: a
// callee takes just its own leg along, the caller takes the whole call.
TEST_F(SipServerCallTest, SweepOfADepartedCallerCancelsTheLegs) {
    Building();
    ASSERT_EQ(m_server->RouteInvite(Invite("1#8001", "101", "c", 7, "127.0.0.21")), 1);
    m_server->RouteAnswer(Answer("1#8001", "1#101#0", 180, 11), 180);
    // One callee leaves: the call goes on with the other.
    m_server->SweepCalls({{"1#101#0", "127.0.0.31"}}, m_now);
    EXPECT_EQ(m_server->CallCount(), 1u);
    EXPECT_TRUE(m_port.Of("CANCEL").empty());
    // The caller leaves: the remaining leg is cancelled, the caller gets nothing.
    m_server->SweepCalls({{"1#8001", "127.0.0.21"}}, m_now);
    EXPECT_EQ(m_server->CallCount(), 0u);
    // The CANCEL goes to 1#101#1, which has not rung yet but was invited. The leg of the departed
    // 1#101#0 is gone by now and gets nothing.
    EXPECT_EQ(m_port.Of("CANCEL").size(), 1u);
    EXPECT_TRUE(Statuses().empty());
}

}  // namespace
