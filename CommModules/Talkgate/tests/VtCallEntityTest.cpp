#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "FakeVtCallManager.h"
#include "Logic/VTalkLogic/VtCallEntity.h"
#include "Rivulet/Testing.h"

namespace {

using namespace Quelt;
using namespace TalkgateTest;
using Clock = std::chrono::steady_clock;
constexpr int kUnitMs = 10;

class VtCallEntityTest : public ::testing::Test {
protected:
    // 10 ms a unit: the answer wait is 100 ms, long enough for the fake's
    // thread to ring on a loaded machine, the ringing wait 1.25 s.
    void SetUp() override { Rivulet::Testing::SetWaitUnitMs(kUnitMs); }
    void TearDown() override { Rivulet::Testing::SetWaitUnitMs(1000); }

    static void Answer(FakeVtCallManager& m, CStartVtCallMsg* start, int result) {
        start->nCid = 11;
        start->nDid = 12;
        start->nTid = 13;
        if (result == 0) {
            start->nRspAudioType = 5;
            start->nRspAudioBits = 16;
            start->nRspSampleRate = 8000;
            start->strRspMediaIp = "10.0.0.9";
            start->nRspAudioPort = 16000;
            start->nRspVideoPort = 16002;
        }
        if (result == 302) start->strRedirectNum = "1#301";
        m.TakeWaiting(start->GetSequence());
        m.Finish(start->GetSequence(), VTCALL_MSG_START_VTCALL, result);
    }

    StartVtCallReq Req() {
        StartVtCallReq req;
        req.strCalleeNum = "1001";
        req.nCallType = 2;
        req.nAudioType = 1;
        return req;
    }
};

// unitMs: the wait unit of the case. A call the fake answers at once waits
// long units (the answer only has to come before them, however busy the
// machine); a call that rings first waits shorter ones, past whose answer
// wait the fake rings on; a call nobody answers waits the shortest.
// minMs: the least it must wait (no upper bound: the result tells a call
// that waited out its bound from one that was answered).
struct OutcomeCase {
    const char* what;
    bool ring;
    int answer;  // -1: no answer
    int expected;
    int unitMs;
    int minMs;
};

TEST_F(VtCallEntityTest, OutcomesOfAnOutgoingCall) {
    const OutcomeCase cases[] = {
        {"answered at once", false, 0, 0, 500, 0},
        {"rings then answers", true, 0, 0, 50, 12 * 50},
        {"busy", false, 1008500 + 486, 1008500 + 486, 500, 0},
        {"rings then busy", true, 1008500 + 486, 1008500 + 486, 50, 12 * 50},
        {"redirected", false, 302, 302, 500, 0},
        {"never answers", false, -1, -405, kUnitMs, 9 * kUnitMs},
        {"rings, never answers", true, -1, -405, 50, 125 * 50},
    };
    for (const auto& c : cases) {
        Rivulet::Testing::SetWaitUnitMs(c.unitMs);
        FakeVtCallManager manager;
        CVtCallEntity entity(&manager);
        manager.RegisterSipMsgCallback(&entity);
        manager.script = [&](FakeVtCallManager& m, CBaseMsg* msg) {
            auto* start = dynamic_cast<CStartVtCallMsg*>(msg);
            if (start == nullptr) return;
            if (c.ring) {
                start->nCid = 11;
                m.Finish(start->GetSequence(), VTCALL_MSG_RING, 0);
                m.Finish(start->GetSequence(), VTCALL_MSG_RING, 0);  // a repeated 180 changes nothing
                std::this_thread::sleep_for(
                    std::chrono::milliseconds(12 * c.unitMs));  // past the answer wait
            }
            if (c.answer >= 0) Answer(m, start, c.answer);
        };
        Rivulet::tagPreStartVtCallResp pre{1, 2, 3, 4};
        StartVtCallRsp rsp;
        auto begin = Clock::now();
        int result = entity.StartVtCall(Req(), pre, rsp);
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count();
        EXPECT_EQ(result, c.expected) << c.what;
        EXPECT_GE(ms, c.minMs) << c.what;
        EXPECT_EQ(manager.WaitingCount(), 0u) << c.what << ": the waiting table keeps nothing";
        if (c.answer == 0) {
            EXPECT_EQ(rsp.strMediaIp, "10.0.0.9") << c.what;
            EXPECT_EQ(rsp.nAudioPort, 16000) << c.what;
            EXPECT_EQ(rsp.nAudioType, 5) << c.what;
            EXPECT_EQ(rsp.nCid, 11) << c.what;
            EXPECT_EQ(rsp.nTid, 13) << c.what;
        }
        if (c.answer == 1008500 + 486) {
            EXPECT_EQ(rsp.nCid, 11) << c.what << ": the call's ids come back with a refusal";
            EXPECT_EQ(rsp.nDid, 12) << c.what;
        }
        if (c.answer == 302) {
            EXPECT_EQ(rsp.strRedirectNum, "1#301") << c.what;
        }
        manager.UnRegisterSipMsgCallback(&entity);
    }
}

// A ringing and the final answer back to back: the waiter may wake for the
// ringing while the answer is already being recorded. Whatever the
// interleaving, the start ends with the answer, and nothing of it is left to
// end the next start.
TEST_F(VtCallEntityTest, RingingFollowedAtOnceByTheAnswerEndsWithTheAnswer) {
    FakeVtCallManager manager;
    CVtCallEntity entity(&manager);
    manager.RegisterSipMsgCallback(&entity);
    int answer = 302;
    manager.script = [&](FakeVtCallManager& m, CBaseMsg* msg) {
        auto* start = dynamic_cast<CStartVtCallMsg*>(msg);
        if (start == nullptr) return;
        m.Finish(start->GetSequence(), VTCALL_MSG_RING, 0);
        if (answer >= 0) Answer(m, start, answer);
    };
    for (int i = 0; i < 300; ++i) {
        answer = (i % 3 == 0) ? 0 : (i % 3 == 1) ? 302 : 1008500 + 603;
        Rivulet::tagPreStartVtCallResp pre{};
        StartVtCallRsp rsp;
        ASSERT_EQ(entity.StartVtCall(Req(), pre, rsp), answer) << "round " << i;
    }
    // A start that is never answered still waits its full bound.
    answer = -1;
    Rivulet::Testing::SetWaitUnitMs(1);
    Rivulet::tagPreStartVtCallResp pre{};
    StartVtCallRsp rsp;
    EXPECT_EQ(entity.StartVtCall(Req(), pre, rsp), -405);
    manager.UnRegisterSipMsgCallback(&entity);
}

TEST_F(VtCallEntityTest, UnregisteredEntityEndsByTimeOut) {
    FakeVtCallManager manager;
    CVtCallEntity entity(&manager);
    manager.script = [&](FakeVtCallManager& m, CBaseMsg* msg) {
        if (auto* start = dynamic_cast<CStartVtCallMsg*>(msg)) Answer(m, start, 0);
    };
    Rivulet::tagPreStartVtCallResp pre{};
    StartVtCallRsp rsp;
    EXPECT_EQ(entity.StartVtCall(Req(), pre, rsp), -405);
}

TEST_F(VtCallEntityTest, StopPostedWhileTheStartWaitsDoesNotHideTheAnswer) {
    // Generous waits: the answer comes within milliseconds, a loaded machine
    // must not turn it into a time-out.
    Rivulet::Testing::SetWaitUnitMs(100);
    FakeVtCallManager manager;
    CVtCallEntity entity(&manager);
    manager.RegisterSipMsgCallback(&entity);
    manager.script = [&](FakeVtCallManager& m, CBaseMsg* msg) {
        if (auto* start = dynamic_cast<CStartVtCallMsg*>(msg)) {
            m.Finish(start->GetSequence(), VTCALL_MSG_RING, 0);
            // Meanwhile another thread posts a bye through the same entity.
            ByeVtCallReq bye;
            bye.strText = "1001";
            entity.ByeVtCall(bye);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            Answer(m, start, 0);
        }
    };
    Rivulet::tagPreStartVtCallResp pre{};
    StartVtCallRsp rsp;
    EXPECT_EQ(entity.StartVtCall(Req(), pre, rsp), 0);
    EXPECT_EQ(rsp.nAudioPort, 16000);
    manager.UnRegisterSipMsgCallback(&entity);
}

TEST_F(VtCallEntityTest, CancelCommandEndsEitherWaitAndEmptiesTheWaitingTable) {
    for (bool ring : {false, true}) {
        FakeVtCallManager manager;
        CVtCallEntity entity(&manager);
        manager.RegisterSipMsgCallback(&entity);
        manager.script = [&](FakeVtCallManager& m, CBaseMsg* msg) {
            if (auto* start = dynamic_cast<CStartVtCallMsg*>(msg)) {
                if (ring) m.Finish(start->GetSequence(), VTCALL_MSG_RING, 0);
            }
        };
        // Long waits (500 ms, then 6 s while ringing): only the cancel ends them.
        Rivulet::Testing::SetWaitUnitMs(50);
        const int awaited = ring ? CVtCallEntity::Wait_Ringing : CVtCallEntity::Wait_Answer;
        std::thread canceller([&] {
            for (int i = 0; i < 2000 && entity.GetWaitState() != awaited; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            entity.CancelCommand();
        });
        Rivulet::tagPreStartVtCallResp pre{};
        StartVtCallRsp rsp;
        EXPECT_EQ(entity.StartVtCall(Req(), pre, rsp), -501) << (ring ? "ringing" : "first wait");
        canceller.join();
        EXPECT_EQ(manager.WaitingCount(), 0u) << (ring ? "ringing" : "first wait");
        EXPECT_EQ(entity.GetWaitState(), CVtCallEntity::Wait_Cancelled);
        manager.UnRegisterSipMsgCallback(&entity);
    }
}

TEST_F(VtCallEntityTest, PostingOperationsQueueTheirMessages) {
    FakeVtCallManager manager;
    CVtCallEntity entity(&manager);
    StopVtCallReq stop;
    stop.nCid = 5;
    ByeVtCallReq bye;
    RejectVtCallReq reject;
    reject.nReason = 1;
    CancelVtCallReq cancel;
    cancel.bFlag = true;
    CeaseVtCallReq cease;
    cease.strCalledUserID = "1001";
    PublishInfoReq pub;
    pub.strMsgId = "m";
    StopPublishInfoReq unpub;
    Rivulet::tagInviteVtCallResp inv{};
    EXPECT_EQ(entity.StopCall(stop), 0);
    EXPECT_EQ(entity.InviteVtCall(InviteVtCallReq(), inv), 0);
    EXPECT_EQ(entity.ByeVtCall(bye), 0);
    EXPECT_EQ(entity.RejectVtCall(reject), 0);
    EXPECT_EQ(entity.CancelVtCall(cancel), 0);
    EXPECT_EQ(entity.CeaseVtCall(cease), 0);
    EXPECT_EQ(entity.DemandVtCall(cease), 0);
    EXPECT_EQ(entity.PublishInfo(pub), 0);
    EXPECT_EQ(entity.StopPublishInfo(unpub), 0);

    auto posted = manager.Posted();
    ASSERT_EQ(posted.size(), 9u);
    const int kinds[] = {4, 5, 9, 10, 11, 7, 7, 7, 7};
    int last = 0;
    for (size_t i = 0; i < posted.size(); ++i) {
        EXPECT_EQ(posted[i]->GetKind(), kinds[i]) << i;
        EXPECT_GT(posted[i]->GetSequence(), last) << "every post takes a new sequence";
        last = posted[i]->GetSequence();
    }
    EXPECT_EQ(entity.GetCurrentSequence(), last);
    auto* ceaseMsg = dynamic_cast<CGeneralJsonMsg*>(posted[5].get());
    ASSERT_NE(ceaseMsg, nullptr);
    EXPECT_EQ(ceaseMsg->jsonRequest["method"].asString(), "CallManager.uTxCeased");

    manager.refuse = true;
    EXPECT_EQ(entity.ByeVtCall(bye), -1) << "a failed post returns its result";
    CVtCallEntity orphan(nullptr);
    EXPECT_EQ(orphan.ByeVtCall(bye), -1);
    EXPECT_EQ(orphan.CancelCommand(), 0);
    ModifyVtCallStatusReq modify;
    modify.nStatus = 7;
    EXPECT_EQ(orphan.ModifyVtCallStatus(modify), 0);
    EXPECT_EQ(orphan.GetWaitState(), 7);
}

}  // namespace
