#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FakeSipClientStack.h"
#include "Rivulet/RTSPVtCall.h"
#include "Rivulet/Testing.h"
#include "SipTalkCore.h"
#include "Utils/TextUtils.h"

namespace {

using namespace Quelt;
using namespace TalkgateTest;
using namespace std::chrono_literals;

struct Seen {
    std::mutex mutex;
    std::vector<VtCallNotifyParam> events;
    std::vector<std::string> peers;
};

void OnEvent(const VtCallNotifyParam& p, void* user) {
    auto* seen = static_cast<Seen*>(user);
    std::lock_guard<std::mutex> lock(seen->mutex);
    seen->events.push_back(p);
    seen->peers.push_back(p.nCode == 431
                              ? TextOf(static_cast<QUELT_VTCALL_INVITE_NOTIFY*>(p.pData)->szPeerUser)
                              : std::string());
}

class SipTalkCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        Rivulet::Testing::SetWaitUnitMs(50);
        stack = new FakeSipClientStack();
        core.reset(new SipTalkCore(stack));
        core->SetUserName("8001");
        core->SetPassword("pw");
        core->SetLocalIp("127.0.0.1");
        core->setVICallCallBack(&OnEvent, &seen);
        peer.SetDefaultIP("127.0.0.1");
        Rivulet::tagPreStartVtCallParam p{};
        peer.PreStartVtCall(p, peerPorts, nullptr, nullptr);
        // The callee answers every INVITE with 200 and its media address.
        stack->onInvite = [this](FakeSipClientStack& s, CStartVtCallMsg* start) {
            if (answerStatus == 0) return;
            tagSipNetData ring = Record(SIPNET_KIND_RINGING, 0);
            ring.nSequence = start->GetSequence();
            ring.nCid = stack->inviteResult;
            s.Deliver(ring);
            tagSipNetData answer = Record(answerStatus == 486 ? SIPNET_KIND_BUSY : SIPNET_KIND_INVITE, 1);
            answer.nSequence = start->GetSequence();
            answer.nStatus = answerStatus;
            answer.nResult = answerStatus == 200;
            answer.nCid = stack->inviteResult;
            answer.nDid = 3;
            answer.nAudioType = 5;
            answer.nAudioPort = peerPorts.nAudioPort;
            CopyText(answer.szMediaIp, "127.0.0.1");
            s.Deliver(answer);
        };
    }
    void TearDown() override {
        core.reset();
        peer.StopVtCall();
        Rivulet::Testing::SetWaitUnitMs(1000);
    }

    const void* RegisterOnline(const char* ip, int port) {
        const void* handle = core->Register(ip, port);
        EXPECT_NE(handle, nullptr);
        EXPECT_TRUE(stack->WaitSent("REGISTER", ++registers));
        tagSipNetData answer = Record(SIPNET_KIND_REGISTER, 1);
        answer.nRid = dynamic_cast<CRegisterMsg*>(stack->SentOf("REGISTER").back().msg.get())->nRid;
        answer.nStatus = 200;
        answer.nResult = true;
        size_t before = Events();
        stack->Deliver(answer, kSipNetDataRegisterLen);
        WaitEvents(before + 1);
        return handle;
    }

    void Invite(const void* /*handle*/, const char* serverIp, const char* caller, int cid) {
        tagSipNetData invite = Record(SIPNET_KIND_INVITE, 0);
        invite.nCallType = SIP_CALLTYPE_VTCALL;
        invite.nCid = cid;
        invite.nDid = cid + 1;
        invite.nTid = cid + 2;
        invite.nAudioType = 5;
        invite.nAudioPort = peerPorts.nAudioPort;
        CopyText(invite.szMediaIp, "127.0.0.1");
        CopyText(invite.szPeerUser, caller);
        CopyText(invite.szToHost, serverIp);
        CopyText(invite.szSrcIp, serverIp);
        size_t before = Events();
        stack->Deliver(invite);
        WaitEvents(before + 1);
    }

    size_t Events() {
        std::lock_guard<std::mutex> lock(seen.mutex);
        return seen.events.size();
    }
    void WaitEvents(size_t n) {
        for (int i = 0; i < 1000 && Events() < n; ++i) std::this_thread::sleep_for(2ms);
        ASSERT_GE(Events(), n);
    }
    std::vector<CRejectVtCallMsg*> Rejects() {
        std::vector<CRejectVtCallMsg*> out;
        for (auto& s : stack->SentOf("RESPONSE"))
            if (auto* r = dynamic_cast<CRejectVtCallMsg*>(s.msg.get())) out.push_back(r);
        return out;
    }

    FakeSipClientStack* stack = nullptr;
    std::unique_ptr<SipTalkCore> core;
    Seen seen;
    Rivulet::CRTSPVtCall peer;
    Rivulet::tagPreStartVtCallResp peerPorts{};
    int answerStatus = 200;
    size_t registers = 0;
};

TEST_F(SipTalkCoreTest, ReturnCodesOfTheCallOperations) {
    ASSERT_EQ(core->Start(), 0);
    const void* handle = RegisterOnline("127.0.0.1", 5060);
    EXPECT_EQ(core->Register("127.0.0.1", 5060), handle) << "the same server is registered once";
    int other = 0;
    struct Case {
        const char* what;
        int got;
        int expected;
    } cases[] = {
        {"start, empty callee", core->StartTalk(handle, "", nullptr, nullptr, "127.0.0.1"), -4},
        {"start, unknown client", core->StartTalk(&other, "1001", nullptr, nullptr, "127.0.0.1"), -8},
        {"accept, unknown client", core->AcceptTalk(&other, nullptr, nullptr, "1#101"), -8},
        {"accept, no invitation", core->AcceptTalk(handle, nullptr, nullptr, "1#101"), -7},
        {"reject, empty text", core->RejectTalk(&other, RejectReason_Busy, ""), -4},
        {"reject, unknown client", core->RejectTalk(&other, RejectReason_Busy, "1#101"), -8},
        {"reject, no invitation", core->RejectTalk(handle, RejectReason_Busy, "1#101"), -7},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
    EXPECT_EQ(core->GetCurrentVtCallState(), VtCall_Free);

    void* sipClient = nullptr;
    std::string ip;
    EXPECT_TRUE(core->GetSipClient(handle, &sipClient, ip));
    EXPECT_EQ(ip, "127.0.0.1");
    EXPECT_FALSE(core->GetSipClient(handle, nullptr, ip));
    EXPECT_FALSE(core->GetSipClient(&other, &sipClient, ip));
    EXPECT_EQ(core->GetSipTalkClient("127.0.0.1", 5060), handle);
    EXPECT_EQ(core->GetSipTalkClient("127.0.0.1", 5061), nullptr);
}

TEST_F(SipTalkCoreTest, OutgoingCallTalksAndStops) {
    ASSERT_EQ(core->Start(), 0);
    const void* handle = RegisterOnline("127.0.0.1", 5060);
    EXPECT_EQ(core->StartTalk(handle, "1001", nullptr, nullptr, "127.0.0.1"), 0);
    EXPECT_EQ(core->GetVtCallState(handle), VtCall_Talking);
    EXPECT_EQ(core->GetCurrentVtCallState(), VtCall_Talking);
    core->StopTalk(handle, "");
    EXPECT_EQ(core->GetVtCallState(handle), VtCall_Free);
    ASSERT_TRUE(stack->WaitSent("INCALL", 1));
    EXPECT_NE(dynamic_cast<CStopVtCallMsg*>(stack->SentOf("INCALL")[0].msg.get()), nullptr) << "BYE";
    core->StopTalk(handle, "");  // no call: nothing changes
    EXPECT_EQ(core->GetCurrentVtCallState(), VtCall_Free);

    answerStatus = 486;
    EXPECT_EQ(core->StartTalk(handle, "1002", nullptr, nullptr, "127.0.0.1"), 1008500 + 486);
    EXPECT_EQ(core->GetVtCallState(handle), VtCall_Free);
}

TEST_F(SipTalkCoreTest, StopTalkUsesTheStateOfItsOwnCall) {
    ASSERT_EQ(core->Start(), 0);
    const void* a = RegisterOnline("127.0.0.1", 5060);
    const void* b = RegisterOnline("127.0.0.2", 5060);
    ASSERT_EQ(core->StartTalk(a, "1001", nullptr, nullptr, "127.0.0.1"), 0);

    // b's call is still being placed when a's is stopped (its answer wait of
    // 10 units is long enough not to end by itself meanwhile).
    Rivulet::Testing::SetWaitUnitMs(100);
    answerStatus = 0;
    std::thread placing([&] { core->StartTalk(b, "1002", nullptr, nullptr, "127.0.0.1"); });
    ASSERT_TRUE(stack->WaitSent("INVITE", 2));
    EXPECT_EQ(core->GetVtCallState(b), VtCall_Calling);
    EXPECT_EQ(core->GetVtCallState(a), VtCall_Talking);
    core->StopTalk(a, "");
    ASSERT_TRUE(stack->WaitSent("INCALL", 1));
    auto incall = stack->SentOf("INCALL");
    EXPECT_NE(dynamic_cast<CStopVtCallMsg*>(incall[0].msg.get()), nullptr) << "a talking call ends with BYE";
    core->StopTalk(b, "");
    placing.join();
    ASSERT_TRUE(stack->WaitSent("INCALL", 2));
    EXPECT_NE(dynamic_cast<CCancelVtCallMsg*>(stack->SentOf("INCALL")[1].msg.get()), nullptr)
        << "a call being placed ends with CANCEL";
}

TEST_F(SipTalkCoreTest, InvitationsAreAnsweredRefusedOrCancelled) {
    ASSERT_EQ(core->Start(), 0);
    const void* handle = RegisterOnline("127.0.0.1", 5060);
    Invite(handle, "127.0.0.1", "1#101", 10);
    {
        std::lock_guard<std::mutex> lock(seen.mutex);
        EXPECT_EQ(seen.events.back().nCode, 431);
        EXPECT_EQ(seen.events.back().pTalkClient, handle) << "the caller sees its own client handle";
        EXPECT_EQ(seen.peers.back(), "1#101");
    }
    EXPECT_EQ(core->AcceptTalk(handle, nullptr, nullptr, "1#10"), -7) << "the whole caller text must match";
    EXPECT_EQ(core->AcceptTalk(handle, nullptr, nullptr, "1#101"), 0);
    EXPECT_EQ(core->GetVtCallState(handle), VtCall_Accepting);
    ASSERT_TRUE(stack->WaitSent("RESPONSE", 2));  // 180 and the 200 with SDP
    bool answered = false;
    for (auto& s : stack->SentOf("RESPONSE"))
        answered |= dynamic_cast<CInviteVtCallMsg*>(s.msg.get()) != nullptr;
    EXPECT_TRUE(answered);
    core->StopTalk(handle, "");

    Invite(handle, "127.0.0.1", "1#102", 20);
    EXPECT_EQ(core->RejectTalk(handle, RejectReason_Busy, "1#102"), 0);
    for (int i = 0; i < 500 && Rejects().empty(); ++i) std::this_thread::sleep_for(2ms);
    ASSERT_EQ(Rejects().size(), 1u);
    EXPECT_EQ(RejectReasonToSipStatus(Rejects()[0]->nReason), 486);

    Invite(handle, "127.0.0.1", "1#103", 30);
    tagSipNetData cancel = Record(SIPNET_KIND_CANCEL, 0);
    cancel.nCid = 30;
    cancel.nDid = 31;
    CopyText(cancel.szPeerUser, "1#103");
    CopyText(cancel.szSrcIp, "127.0.0.1");
    size_t before = Events();
    stack->Deliver(cancel);
    WaitEvents(before + 1);
    EXPECT_EQ(core->AcceptTalk(handle, nullptr, nullptr, "1#103"), -7) << "cancelled by the caller";
}

TEST_F(SipTalkCoreTest, UnRegisterRefusesOpenInvitationsBeforeForgettingTheServer) {
    ASSERT_EQ(core->Start(), 0);
    const void* handle = RegisterOnline("127.0.0.1", 5060);
    Invite(handle, "127.0.0.1", "1#201", 40);
    Invite(handle, "127.0.0.1", "1#202", 50);
    core->UnRegister(handle);
    auto rejects = Rejects();
    ASSERT_EQ(rejects.size(), 2u) << "both refusals went out";
    EXPECT_EQ(RejectReasonToSipStatus(rejects[0]->nReason), 408);
    EXPECT_EQ(rejects[1]->nCid, 50);
    EXPECT_EQ(core->GetSipTalkClient("127.0.0.1", 5060), nullptr);
}

TEST_F(SipTalkCoreTest, StartAfterStopIsRefused) {
    ASSERT_EQ(core->Start(), 0);
    core->Stop();
    EXPECT_EQ(core->Start(), -1);
    EXPECT_EQ(core->Register("127.0.0.1", 5060), nullptr);
    core->Stop();
}

}  // namespace
