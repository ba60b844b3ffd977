/*
 * Drives the call manager against a scripted stack: a test reads what the manager sent from the
 * stack's log, feeds server answers back with Deliver, and checks the notifications an observer
 * has recorded. Most fixture tests call Start and then RegisterOnline, because calls and messages
 * are only handled for a server that has answered 200. Delivered records are worked off through a
 * queue, so a test waits for a count, or flushes the queue when it expects nothing to come.
 * Answers find their request by the registration id or by the sequence number of the message sent,
 * so these are read back from the log first.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "FakeSipClientStack.h"
#include "Logic/TalkLogic/VtCallManager.h"
#include "Logic/VTalkLogic/VtCallEntity.h"
#include "Rivulet/Testing.h"
#include "Utils/TextUtils.h"
#include "kbl/Testing.h"
#include "kbtest/Wait.h"

namespace {

using namespace Quelt;
using namespace TalkgateTest;
using namespace std::chrono_literals;

// A notification flattened for comparison. The client pointer is only compared with handles, and
// online keeps -1 for events that are not registration changes, so 0 can mean offline.
struct Event {
    int code;
    void* client;
    int online = -1;
    std::string text;
};

// Copies what the tests need while the callback runs, so no test depends on the payload behind
// pData after the callback has returned.
class Recorder : public IVtCallObserver {
public:
    void NotifyVtCallState(const VtCallNotifyParam& p) override {
        Event e{p.nCode, p.pSipClient, -1, std::string()};
        // The code decides which struct pData points to, so each cast has to stay under its own
        // code. A code without a branch here is still recorded, with empty text.
        if (p.nCode == QUELT_VTCALL_EVENT_REGISTER)
            e.online = static_cast<QUELT_VTCALL_REGISTER_NOTIFY*>(p.pData)->nOnline;
        if (p.nCode == QUELT_VTCALL_EVENT_INVITE)
            e.text = TextOf(static_cast<QUELT_VTCALL_INVITE_NOTIFY*>(p.pData)->szPeerUser);
        if (p.nCode == QUELT_VTCALL_EVENT_GROUP_INVITE)
            e.text = TextOf(static_cast<QUELT_VTCALL_GROUP_INVITE_NOTIFY*>(p.pData)->szCallNum);
        if (p.nCode == QUELT_VTCALL_EVENT_CANCEL)
            e.text = TextOf(static_cast<QUELT_VTCALL_CANCEL_NOTIFY*>(p.pData)->szPeerUser);
        if (p.nCode == QUELT_VTCALL_EVENT_BUSY)
            e.text = TextOf(static_cast<QUELT_VTCALL_BUSY_NOTIFY*>(p.pData)->szCallee);
        // Taken after the payload has been read, so the lock covers just the shared vector and a
        // polling test thread is hardly held up.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(e);
    }
    void NotifyVtCallServer(const tagServerCallBackNotifyParam&) override {}

    // Hands out a copy, so a caller can use back() or an index without the lock. Two calls may
    // return different lists; take one snapshot when several checks must agree.
    std::vector<Event> Events() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    // Counts from the start of the test, not from the call: to await one new event, take the size
    // beforehand and pass that plus one. Returns false when the limit passes first.
    bool WaitCount(size_t n) {
        return kbtest::WaitUntil([&] { return Events().size() >= n; }, 10000);
    }

private:
    std::mutex m_mutex;
    std::vector<Event> m_events;
};

class SipClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Shortens the manager's waits. The answer wait is ten units, so it falls from ten seconds
        // to half a second (10 x 50 ms). The setting outlives the fixture object, hence the 1000
        // in TearDown.
        Rivulet::Testing::SetWaitUnitMs(50);
        // Handed to the manager and not deleted here. The plain pointer is kept for scripting and
        // for reading the log, so use it only while the manager exists.
        stack = new FakeSipClientStack();
        manager.reset(new CVtCallManager(&timers, stack));
        manager->RegisterEventObserver(&recorder);
        manager->SetCallNum("8001");
        manager->SetUserID("8001");
        manager->SetPassword("secret");
        manager->SetLocalIP("127.0.0.1");
    }
    void TearDown() override {
        // The recorder is declared after the manager and would be destroyed before it, so it is
        // taken off and the manager destroyed here, while both still exist.
        manager->UnRegisterEventObserver(&recorder);
        manager.reset();
        Rivulet::Testing::SetWaitUnitMs(1000);
        kbl::Testing::SetClock(nullptr);
    }

    CSipClientManager* client() { return manager->GetClientManager(); }

    // Registers with a server and lets it answer 200.
    void* RegisterOnline(const char* ip, int port) {
        sip_server_info server{};
        CopyText(server.ip, ip);
        server.port = port;
        void* handle = nullptr;
        EXPECT_TRUE(manager->Register(server, &handle));
        // Read before the answer is delivered, so that the wait below is for the event this answer
        // causes.
        size_t before = recorder.Events().size();
        // The counter is both the number of REGISTERs already used and the index of the next one:
        // on the second call it is 1, so this waits for two and reads entry 1. A refresh sent
        // between two calls would break that count.
        EXPECT_TRUE(stack->WaitSent("REGISTER", registers + 1));
        int rid = dynamic_cast<CRegisterMsg*>(stack->SentOf("REGISTER")[registers].msg.get())->nRid;
        ++registers;
        tagSipNetData answer = Record(SIPNET_KIND_REGISTER, 1);
        // The answer is matched to its client by this id, not by address; with several servers
        // registered, the id from the right REGISTER has to be used.
        answer.nRid = rid;
        answer.nStatus = 200;
        answer.nResult = true;
        stack->Deliver(answer, kSipNetDataRegisterLen);
        EXPECT_TRUE(recorder.WaitCount(before + 1));
        return handle;
    }

    // Declared ahead of the manager, which is given its address, so that it is destroyed later.
    kbl::DTimerMgr timers;
    FakeSipClientStack* stack = nullptr;
    std::unique_ptr<CVtCallManager> manager;
    Recorder recorder;
    size_t registers = 0;
};

// The number goes into the local URI and the contact, while the user id serves for both identity
// fields. Just the contact and the local IP follow the address passed in; the local URI stays on
// loopback.
TEST(SipClientConfigTest, ValuesTheStackIsGiven) {
    SipClientConfig c = BuildSipClientConfig("8001", "user", "pw", "192.168.1.20", 12345);
    EXPECT_EQ(c.strUserId, "user");
    EXPECT_EQ(c.strAuthUserId, "user");
    EXPECT_EQ(c.strPassword, "pw");
    EXPECT_EQ(c.strLocalUri, "sip:8001@127.0.0.1");
    EXPECT_EQ(c.strContact, "<sip:8001@192.168.1.20:12345>");
    EXPECT_EQ(c.strServerUri, "sip:127.0.0.1:4444");
    EXPECT_EQ(c.strUserAgent, "WardexPlusClient");
    EXPECT_EQ(c.nLocalPort, 12345);
    EXPECT_EQ(c.nExpires, 60);
    EXPECT_EQ(c.bRegistrar, 1);
    EXPECT_EQ(c.strRealm, "VDP");
    EXPECT_EQ(c.strLocalIp, "192.168.1.20");
}

// The one-argument constructor relies on an installed stack factory, and none may be set here.
// SipLoopbackTest installs one and clears it again in its TearDown, which matters if both run in
// one process.
TEST(SipClientStartTest, WithoutAStackNothingStarts) {
    kbl::DTimerMgr timers;
    CVtCallManager manager(&timers);
    manager.SetCallNum("8001");
    EXPECT_EQ(manager.Start(), -1);
    sip_server_info server{};
    CopyText(server.ip, "127.0.0.1");
    server.port = 5060;
    void* handle = nullptr;
    EXPECT_FALSE(manager.Register(server, &handle));
}

TEST(SipClientStartTest, APortThatCannotBeBoundIsNotPassedSilently) {
    kbl::DTimerMgr timers;
    auto* stack = new FakeSipClientStack();
    // The first two starts fail and the third succeeds, so three configurations are logged, and
    // the port the manager reports must be that of entry 2, not the one it tried first.
    stack->failStarts = 2;
    CVtCallManager manager(&timers, stack);
    manager.SetCallNum("8001");
    EXPECT_EQ(manager.Start(), 0) << "another port is tried";
    ASSERT_EQ(stack->configs.size(), 3u);
    EXPECT_NE(stack->configs[0].nLocalPort, stack->configs[2].nLocalPort);
    EXPECT_EQ(manager.GetClientManager()->GetSipPort(), stack->configs[2].nLocalPort);
    manager.Stop();

    auto* broken = new FakeSipClientStack();
    // More failures than the manager has attempts, so it must give up, return -1 and not count as
    // started.
    broken->failStarts = 100;
    CVtCallManager failing(&timers, broken);
    failing.SetCallNum("8001");
    EXPECT_EQ(failing.Start(), -1);
    EXPECT_FALSE(failing.GetClientManager()->IsStarted());
}

TEST_F(SipClientTest, RegistrationAnswersBecomeEvents) {
    sip_server_info server{};
    void* handle = nullptr;
    EXPECT_FALSE(manager->Register(server, &handle)) << "not started";
    ASSERT_EQ(manager->Start(), 0);
    // A result of 0 means the contact begins with this text; the port after the colon is chosen at
    // start and differs between runs.
    EXPECT_EQ(stack->configs.back().strContact.find("<sip:8001@127.0.0.1:"), 0u);

    CopyText(server.ip, "127.0.0.1");
    server.port = 5060;
    // Valid server, but nowhere to put the handle: refused. The next call still gets a fresh
    // handle, so the refused one has left no entry behind.
    EXPECT_FALSE(manager->Register(server, nullptr));
    ASSERT_TRUE(manager->Register(server, &handle));
    ASSERT_NE(handle, nullptr);
    // Starts out non-null, so the null seen afterwards must have been written by Register. A
    // repeated registration succeeds but gives no second handle; the caller has to keep the first.
    void* again = &handle;
    EXPECT_TRUE(manager->Register(server, &again));
    EXPECT_EQ(again, nullptr) << "the same server is registered once";
    ASSERT_TRUE(stack->WaitSent("REGISTER", 1));
    auto reg = stack->SentOf("REGISTER")[0];
    EXPECT_EQ(reg.value, 60);
    EXPECT_EQ(reg.ip, "127.0.0.1");
    const int rid = dynamic_cast<CRegisterMsg*>(reg.msg.get())->nRid;

    // A 401 is a step of the digest exchange and raises nothing, each 200 raises an online event
    // even when already online, and 403 raises offline. The expected total therefore runs 0, 1, 2,
    // 3.
    struct Case {
        int status;
        int online;  // -1: no event
    } cases[] = {{401, -1}, {200, 1}, {200, 1}, {403, 0}};
    size_t expected = 0;
    for (const auto& c : cases) {
        tagSipNetData answer = Record(SIPNET_KIND_REGISTER, 1);
        answer.nRid = rid;
        answer.nStatus = c.status;
        answer.nResult = true;
        stack->Deliver(answer, kSipNetDataRegisterLen);
        // After a 401 there is no event to wait for; draining the queue first is what makes an
        // unchanged count meaningful.
        client()->FlushQueue();
        if (c.online >= 0) ++expected;
        auto events = recorder.Events();
        ASSERT_EQ(events.size(), expected) << c.status;
        if (c.online >= 0) {
            EXPECT_EQ(events.back().code, 430);
            EXPECT_EQ(events.back().online, c.online);
            EXPECT_EQ(events.back().client, handle);
        }
    }
    EXPECT_FALSE(client()->IsOnline("127.0.0.1", 5060));

    // The refused client is tried again at the refresh interval.
    client()->OnTimerOut(client()->GetHeartbeatTimer());
    ASSERT_TRUE(stack->WaitSent("REGISTER", 2));
    // The retry keeps the id of the first REGISTER, so answers to it still lead to the same client
    // and handle.
    EXPECT_EQ(dynamic_cast<CRegisterMsg*>(stack->SentOf("REGISTER")[1].msg.get())->nRid, rid);

    EXPECT_TRUE(manager->UnRegister(handle));
    auto removed = stack->SentOf("REMOVE");
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].value, rid);
}

TEST_F(SipClientTest, SilentServerIsReportedOffline) {
    std::atomic<int64_t> now{1000000};
    // Installed before Start and the registration, so that the time of the last answer and the
    // later check are read from the same clock.
    kbl::Testing::SetClock([&] { return now.load(); });
    ASSERT_EQ(manager->Start(), 0);
    void* handle = RegisterOnline("127.0.0.1", 5060);
    size_t before = recorder.Events().size();
    now += 121000;
    client()->OnTimerOut(client()->GetHeartbeatTimer());  // the refresh runs the keep-alive check
    ASSERT_TRUE(recorder.WaitCount(before + 1));
    EXPECT_EQ(recorder.Events().back().code, 430);
    EXPECT_EQ(recorder.Events().back().online, 0);
    EXPECT_EQ(recorder.Events().back().client, handle);
}

TEST_F(SipClientTest, IncomingCallsAreCreditedToTheServerTheyCameFrom) {
    ASSERT_EQ(manager->Start(), 0);
    void* first = RegisterOnline("127.0.0.1", 5060);
    void* second = RegisterOnline("127.0.0.2", 5062);
    void* sameHost = RegisterOnline("127.0.0.2", 5064);
    size_t before = recorder.Events().size();

    tagSipNetData invite = Record(SIPNET_KIND_INVITE, 0);
    invite.nCallType = SIP_CALLTYPE_VTCALL;
    invite.nCid = 7;
    invite.nDid = 8;
    invite.nTid = 9;
    CopyText(invite.szPeerUser, "1#101");
    CopyText(invite.szToHost, "127.0.0.2");
    CopyText(invite.szSrcIp, "127.0.0.2");
    invite.nSrcPort = 5062;
    stack->Deliver(invite);
    ASSERT_TRUE(recorder.WaitCount(before + 1));
    Event e = recorder.Events().back();
    EXPECT_EQ(e.code, 431);
    EXPECT_EQ(e.client, second) << "not the first registered server";
    EXPECT_NE(e.client, first);
    EXPECT_EQ(e.text, "1#101");
    // The 180 follows whatever the local-port setting (5080 here, not the
    // server's port): the call came through a server that is online.
    ASSERT_TRUE(stack->WaitSent("RESPONSE", 1));
    EXPECT_NE(dynamic_cast<CRingCallMsg*>(stack->SentOf("RESPONSE")[0].msg.get()), nullptr);

    // Everything but the source port is the same as before, call ids included, so a different
    // handle can only be due to the port.
    tagSipNetData fromSameHost = invite;
    fromSameHost.nSrcPort = 5064;
    stack->Deliver(fromSameHost);
    ASSERT_TRUE(recorder.WaitCount(before + 2));
    EXPECT_EQ(recorder.Events().back().client, sameHost) << "the port tells servers on one host apart";

    // A group call's notice carries no To host: it rings all the same.
    tagSipNetData group = invite;
    // The copy still holds the caller "1#101", but a group event reports szCallNum, so the
    // expected text is "9#1".
    group.nCallType = SIP_CALLTYPE_GROUP;
    CopyText(group.szCallNum, "9#1");
    CopyText(group.szSrcIp, "127.0.0.1");
    group.nSrcPort = 5060;
    group.szToHost[0] = '\0';
    stack->Deliver(group);
    ASSERT_TRUE(recorder.WaitCount(before + 3));
    EXPECT_EQ(recorder.Events().back().code, 441);
    EXPECT_EQ(recorder.Events().back().client, first);
    EXPECT_EQ(recorder.Events().back().text, "9#1");
    ASSERT_TRUE(stack->WaitSent("RESPONSE", 3)) << "180 to the group call";
    EXPECT_NE(dynamic_cast<CRingCallMsg*>(stack->SentOf("RESPONSE")[2].msg.get()), nullptr);

    // Repeats the call ids of the first invite and its source port 5062, so the cancel must be
    // credited to the second server and not to its neighbour on 5064.
    tagSipNetData cancel = Record(SIPNET_KIND_CANCEL, 0);
    cancel.nCid = 7;
    cancel.nDid = 8;
    CopyText(cancel.szPeerUser, "1#101");
    CopyText(cancel.szSrcIp, "127.0.0.2");
    cancel.nSrcPort = 5062;
    stack->Deliver(cancel);
    ASSERT_TRUE(recorder.WaitCount(before + 4));
    EXPECT_EQ(recorder.Events().back().code, 434);
    EXPECT_EQ(recorder.Events().back().client, second);
}

TEST_F(SipClientTest, CallsFromAnyoneElseAreRefused) {
    ASSERT_EQ(manager->Start(), 0);
    RegisterOnline("127.0.0.1", 5060);
    size_t before = recorder.Events().size();
    size_t responses = stack->SentOf("RESPONSE").size();

    // The To host names the registered server but the source address does not. The source decides,
    // so the call gets a refusal and raises no event.
    tagSipNetData invite = Record(SIPNET_KIND_INVITE, 0);
    invite.nCallType = SIP_CALLTYPE_VTCALL;
    CopyText(invite.szToHost, "127.0.0.1");  // a forged To host
    CopyText(invite.szSrcIp, "127.0.0.66");
    stack->Deliver(invite);
    ASSERT_TRUE(stack->WaitSent("RESPONSE", responses + 1));
    // The message type tells the answers apart: the cast gives null for a ring message, so a 180
    // would fail here.
    auto* reject = dynamic_cast<CRejectVtCallMsg*>(stack->SentOf("RESPONSE").back().msg.get());
    ASSERT_NE(reject, nullptr) << "refused";
    EXPECT_EQ(RejectReasonToSipStatus(reject->nReason), 488);

    tagSipNetData cancel = Record(SIPNET_KIND_CANCEL, 0);
    CopyText(cancel.szSrcIp, "127.0.0.66");
    stack->Deliver(cancel);
    client()->FlushQueue();
    EXPECT_EQ(recorder.Events().size(), before) << "no event for a stranger";
}

// StartVtCall blocks until an answer comes, so it runs on a second thread while the test plays the
// server. Success gives 0, a failure 1008500 plus the SIP status (486 gives 1008986), and a
// redirect the bare 302 with the new number.
TEST_F(SipClientTest, OutgoingCallOutcomesReachTheWaitingEntity) {
    ASSERT_EQ(manager->Start(), 0);
    void* handle = RegisterOnline("127.0.0.1", 5060);
    CVtCallEntity entity(manager.get());
    // Answers reach the entity through this registration. It has to be undone before the entity
    // goes out of scope, as the last line does.
    manager->RegisterSipMsgCallback(&entity);

    struct Case {
        const char* what;
        bool ring;
        int status;
        bool ok;
        int expected;
    } cases[] = {
        {"answered", false, 200, true, 0},          {"rings then answers", true, 200, true, 0},
        {"busy", false, 486, false, 1008500 + 486}, {"not found", false, 404, false, 1008500 + 404},
        {"redirect", false, 302, true, 302},        {"declined", false, 603, false, 1008500 + 603},
    };
    for (const auto& c : cases) {
        size_t invites = stack->SentOf("INVITE").size();
        StartVtCallReq req;
        req.strCalleeNum = "1001";
        req.nCallType = 2;
        req.nAudioType = 1;
        req.pSipClient = handle;
        Rivulet::tagPreStartVtCallResp pre{1, 1, 40000, 0};
        StartVtCallRsp rsp;
        // The lambda holds references to the request and response of this round; result.get()
        // below ends the call before they are checked or destroyed.
        auto result = std::async(std::launch::async, [&] { return entity.StartVtCall(req, pre, rsp); });
        ASSERT_TRUE(stack->WaitSent("INVITE", invites + 1)) << c.what;
        // The answer must carry the sequence number of this INVITE to wake the waiting call; each
        // round therefore reads the newest entry.
        int seq = stack->SentOf("INVITE").back().msg->GetSequence();
        if (c.ring) {
            tagSipNetData ring = Record(SIPNET_KIND_RINGING, 0);
            ring.nSequence = seq;
            ring.nStatus = 180;
            ring.nResult = true;
            ring.nCid = 5;
            stack->Deliver(ring);
            // Lets the 180 be handled on its own, so that the final answer meets a call that is
            // already ringing.
            std::this_thread::sleep_for(20ms);
        }
        // Busy and decline arrive as their own record kind; a 404 or 302 comes as an INVITE
        // answer.
        const bool busy = c.status == 486 || c.status == 603;
        size_t events = recorder.Events().size();
        tagSipNetData answer = Record(busy ? SIPNET_KIND_BUSY : SIPNET_KIND_INVITE, 1);
        answer.nSequence = seq;
        answer.nStatus = c.status;
        answer.nResult = c.ok;
        answer.nCid = 5;
        answer.nDid = 6;
        answer.nTid = 7;
        answer.nAudioType = 5;
        answer.nAudioPort = 16000;
        CopyText(answer.szMediaIp, "10.0.0.9");
        CopyText(answer.szRedirectNum, "1#301");
        stack->Deliver(answer);
        EXPECT_EQ(result.get(), c.expected) << c.what;
        if (c.expected == 0) {
            EXPECT_EQ(rsp.strMediaIp, "10.0.0.9") << c.what;
            EXPECT_EQ(rsp.nAudioPort, 16000) << c.what;
            EXPECT_EQ(rsp.nDid, 6) << c.what;
        }
        if (c.expected == 302) {
            EXPECT_EQ(rsp.strRedirectNum, "1#301") << c.what;
        }
        // Busy and decline raise 435 with the callee, before the start ends.
        std::vector<Event> seen = recorder.Events();
        // The size check is needed because the 435 of the busy round is still the last event when
        // the 404 round looks: without it that round would seem to have raised one too.
        const bool raised = seen.size() > events && seen.back().code == QUELT_VTCALL_EVENT_BUSY;
        EXPECT_EQ(raised, busy) << c.what;
        if (raised) {
            EXPECT_EQ(seen.back().text, "1001") << c.what;
            EXPECT_EQ(seen.back().client, handle) << c.what;
        }
    }

    // A call through a server that is not online is refused at once, not by
    // time-out: with a unit of a second the answer wait is ten seconds, which
    // no busy machine takes for a refusal that does not wait.
    Rivulet::Testing::SetWaitUnitMs(1000);
    StartVtCallReq req;
    req.strCalleeNum = "1001";
    // A non-null pointer that matches no registered client, so the lookup has to fail by
    // comparison and not by a null check.
    req.pSipClient = &req;  // not a client
    Rivulet::tagPreStartVtCallResp pre{};
    StartVtCallRsp rsp;
    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(entity.StartVtCall(req, pre, rsp), -8);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 10s) << "sooner than the answer wait";
    manager->UnRegisterSipMsgCallback(&entity);
}

// A refusal needs its client to know where to go, so Stop has to drain the queue before it removes
// the clients. The counts are read without waiting: both refusals must be out when Stop returns.
TEST_F(SipClientTest, QueuedRefusalsGoOutBeforeStopForgetsTheClients) {
    ASSERT_EQ(manager->Start(), 0);
    void* handle = RegisterOnline("127.0.0.1", 5060);
    size_t responses = stack->SentOf("RESPONSE").size();
    for (int i = 0; i < 2; ++i) {
        RejectVtCallReq req;
        req.strCallText = "1#101";
        req.nCid = 10 + i;
        req.nReason = RejectReason_Timeout;
        req.pSipClient = handle;
        EXPECT_EQ(manager->RejectVtCall(req), 0);
    }
    manager->Stop();
    EXPECT_EQ(stack->SentOf("RESPONSE").size(), responses + 2);
    EXPECT_EQ(stack->SentOf("REMOVE").size(), 1u);
    EXPECT_FALSE(stack->started);
}

TEST_F(SipClientTest, JsonMessagesGoOnlyToOnlineServers) {
    ASSERT_EQ(manager->Start(), 0);
    void* handle = RegisterOnline("127.0.0.1", 5060);
    StopPublishInfoReq req;
    req.strMsgId = "m1";
    req.pSipClient = handle;
    EXPECT_EQ(manager->StopPublishInfo(req), 0);
    ASSERT_TRUE(stack->WaitSent("MESSAGE", 1));
    // The request names only the handle, so the address and port must come from the registration
    // behind it.
    EXPECT_EQ(stack->SentOf("MESSAGE")[0].ip, "127.0.0.1");
    EXPECT_EQ(stack->SentOf("MESSAGE")[0].port, 5060);

    // Returning 0 means accepted into the queue, not sent. The client is looked up when the
    // message is worked off, so the queue is flushed before the count is compared.
    req.pSipClient = &req;
    EXPECT_EQ(manager->StopPublishInfo(req), 0) << "queued";
    client()->FlushQueue();
    EXPECT_EQ(stack->SentOf("MESSAGE").size(), 1u) << "not sent for an unknown client";
}

}  // namespace
