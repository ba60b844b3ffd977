/*
 * Runs a call core against a fake manager and a real media peer on loopback, so the signalling is
 * scripted while the audio crosses real sockets. The fixture's script fills in each start message
 * with ids and the peer's audio port and finishes it with the result the test chose, which the
 * core's start then returns. The tests check that result, the messages the core posted, in their
 * order, and the blocks that arrived. Where audio must flow, the test also starts the peer's call
 * towards the port the core offered, which the script has saved.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FakeVtCallManager.h"
#include "Logic/VTalkLogic/VtCallCore.h"
#include "kbtest/Wait.h"

namespace {

using namespace Quelt;
using namespace TalkgateTest;

// The far end of a call: a media object on loopback that records what it receives.
struct Peer {
    std::mutex mutex;
    std::vector<std::string> received;
    Rivulet::CRTSPVtCall call;
    Rivulet::tagPreStartVtCallResp ports{};

    // Only prepares the media and learns its ports. The peer's call is started later by the tests
    // that need audio, because the core's port is not known until the core has made its offer.
    Peer() {
        call.SetDefaultIP("127.0.0.1");
        Rivulet::tagPreStartVtCallParam p{};
        call.PreStartVtCall(p, ports, &Peer::OnMedia, this);
    }
    static int OnMedia(Rivulet::rtsp_media_func_e, const char*, int, char* data, int len, void* user) {
        auto* peer = static_cast<Peer*>(user);
        std::lock_guard<std::mutex> lock(peer->mutex);
        peer->received.emplace_back(data, static_cast<size_t>(len));
        return 0;
    }
    // Returns a copy taken under the lock, so a test can look through it while the media callback
    // goes on adding blocks.
    std::vector<std::string> Received() {
        std::lock_guard<std::mutex> lock(mutex);
        return received;
    }
};

class VtCallCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fake manager's thread answers every start at once: the start
        // waits for that answer (the default wait unit bounds it at 10 s,
        // which only a stalled machine reaches).
        manager.script = [this](FakeVtCallManager& m, CBaseMsg* msg) {
            auto* start = dynamic_cast<CStartVtCallMsg*>(msg);
            // Other messages, such as the stop or cancel that follows a start, are left
            // unanswered.
            if (start == nullptr) return;
            offeredAudioPort = start->stPreStartResp.nAudioPort;
            start->nCid = 21;
            start->nDid = 22;
            start->nTid = 23;
            start->nRspAudioType = 5;
            start->strRspMediaIp = "127.0.0.1";
            start->nRspAudioPort = peer.ports.nAudioPort;
            m.TakeWaiting(start->GetSequence());
            // The fields above must be filled in before this, since finishing the message lets the
            // waiting start return and the core then takes its ids from them.
            m.Finish(start->GetSequence(), VTCALL_MSG_START_VTCALL, answer);
        };
    }
    StartVtCallReq Req() {
        StartVtCallReq req;
        req.strCalleeNum = "1001";
        req.nCallType = 2;
        req.nAudioType = 1;
        return req;
    }

    Peer peer;
    FakeVtCallManager manager;
    std::atomic<int> offeredAudioPort{0};
    // Result the script gives to a start, 0 for an answered call. It is read on the manager's
    // thread, so a test sets it before starting a call.
    int answer = 0;
};

TEST_F(VtCallCoreTest, CoreRegistersItsOwnEntityAndPlacesACall) {
    auto core = std::make_shared<CVtCallCore>(&manager, 1, false, "127.0.0.1");
    EXPECT_EQ(manager.CallbackCount(), 1u) << "the core's entity is registered for SIP outcomes";
    QUELT_START_VTCALL_RES res{};
    EXPECT_EQ(core->StartVtCall(Req(), "", &res), 0);
    EXPECT_EQ(core->GetState(), CVtCallCore::State_Started);
    EXPECT_GT(offeredAudioPort.load(), 0) << "the offer names the bound media port";
    EXPECT_EQ(core->GetParam().nCid, 21);
    EXPECT_EQ(core->GetParam().strCallText, "1001");

    EXPECT_EQ(core->Close(), 0);
    EXPECT_EQ(core->GetState(), CVtCallCore::State_Closed);
    auto posted = manager.Posted();
    // The first message is the start itself, the second comes from Close. The refused second start
    // below must leave the count at 2.
    ASSERT_EQ(posted.size(), 2u);
    auto* stop = dynamic_cast<CStopVtCallMsg*>(posted[1].get());
    ASSERT_NE(stop, nullptr) << "closing a started call posts a stop (BYE)";
    EXPECT_EQ(stop->nCid, 21);
    EXPECT_EQ(stop->nDid, 22);

    EXPECT_EQ(core->StartVtCall(Req(), "", &res), -1) << "a closed core places no call";
    EXPECT_EQ(manager.Posted().size(), 2u);
    core.reset();
    EXPECT_EQ(manager.CallbackCount(), 0u) << "the entity is unregistered before the core goes";
}

TEST_F(VtCallCoreTest, RefusedCallCancelsAndReportsTheRefusal) {
    // 1008500 plus the SIP status, here 1008986 for 486 (busy). The script still fills in the ids,
    // so the cancel can name call 21 although it was refused.
    answer = 1008500 + 486;
    CVtCallCore core(&manager, 2, false, "127.0.0.1");
    EXPECT_EQ(core.StartVtCall(Req(), "", nullptr), 1008500 + 486);
    auto posted = manager.Posted();
    ASSERT_EQ(posted.size(), 2u);
    auto* cancel = dynamic_cast<CCancelVtCallMsg*>(posted[1].get());
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->nCid, 21);
}

TEST_F(VtCallCoreTest, WithoutAManagerEveryOperationFails) {
    CVtCallCore core(nullptr, 3, false, "127.0.0.1");
    EXPECT_EQ(core.StartVtCall(Req(), "", nullptr), -1);
    EXPECT_EQ(core.InviteVtCall(InviteVtCallReq(), "127.0.0.1"), -1);
    EXPECT_EQ(core.Close(), -1);
    EXPECT_EQ(core.CancelVtCall(), -1);
    EXPECT_EQ(core.ByeVtCall(), -1);
    EXPECT_EQ(core.RejectVtCall(), -1);
    // A valid pointer, so that the -1 can come only from the missing manager. With a manager
    // present, the null arguments below give -4 instead.
    int user = 0;
    EXPECT_EQ(core.CeaseVtCall(&user), -1);
    CVtCallCore withManager(&manager, 4, false, "127.0.0.1");
    EXPECT_EQ(withManager.CeaseVtCall(nullptr), -4);
    EXPECT_EQ(withManager.DemandVtCall(nullptr), -4);
    EXPECT_EQ(withManager.StopPublishInfo("x", nullptr), -4);
    EXPECT_EQ(withManager.VtCallPublishInfo(nullptr), -4);
}

TEST_F(VtCallCoreTest, TalkAudioLosesItsHeaderAndIsCutTo64KiB) {
    auto core = std::make_shared<CVtCallCore>(&manager, 5, false, "127.0.0.1");
    // Had these ten digits gone out, they would show up ahead of the block of 'a' that is expected
    // first.
    core->SendAudioData("0123456789", 10);  // before the call: dropped
    ASSERT_EQ(core->StartVtCall(Req(), "", nullptr), 0);
    Rivulet::tagStartVtCallParam back{};
    std::strcpy(back.szRemoteIp, "127.0.0.1");
    back.nRemoteAudioPort = offeredAudioPort;
    ASSERT_EQ(peer.call.StartVtCall(back), 0);

    std::string block(1000, 'a');
    std::memcpy(&block[0], "HEADER!!", 8);
    core->SendAudioData(block.data(), static_cast<int>(block.size()));
    core->SendAudioData("12345678", 8);
    std::string big(70000, 'b');
    core->SendAudioData(big.data(), static_cast<int>(big.size()));
    // The 8-byte block goes out as an RTP packet without payload, which the
    // receiving side does not hand up; the 70000-byte block arrives in pieces.
    auto bytesAfterFirst = [&] {
        // Adds up the pieces after the first block, so the check does not depend on how the large
        // block was split.
        auto got = peer.Received();
        size_t total = 0;
        for (size_t i = 1; i < got.size(); ++i) total += got[i].size();
        return total;
    };
    ASSERT_TRUE(kbtest::WaitUntil([&] { return bytesAfterFirst() >= 65536u - 8u; }));
    auto got = peer.Received();
    EXPECT_EQ(got[0], std::string(992, 'a')) << "the first 8 bytes are dropped";
    // 70000 is cut to 65536, and dropping 8 leaves 65528. The other order would drop 8 first and
    // then cut 69992 to 65536.
    EXPECT_EQ(bytesAfterFirst(), 65536u - 8u) << "a 70000-byte block is cut to 65536 before the 8 go";
    core->Close();
    peer.call.StopVtCall();
}

// The media threads of the process (Rivulet names them).
int MediaThreads() {
    int count = 0;
    // Linux lists one directory per thread here, with the thread's name in comm. If a thread ends
    // during the walk, its file cannot be read, the name stays empty and it is not counted.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        count += name == "RtspMedia";
    }
    return count;
}

struct Sink {
    std::atomic<int> blocks{0};
    std::shared_ptr<CVtCallCore> core;  // dropped from inside the callback
};

void StopFromCallback(void* talkClient, MediaDataType type, char*, int32_t, void* user) {
    auto* sink = static_cast<Sink*>(user);
    EXPECT_EQ(type, MediaDataType_Recv);
    EXPECT_EQ(talkClient, sink);
    // Only the first block sees 0 here, so the stop runs once and a later block would be counted
    // without touching the core that was moved out.
    if (sink->blocks++ == 0) {
        // What the facade's StopTalk does, here on the media thread itself.
        std::shared_ptr<CVtCallCore> core = std::move(sink->core);
        // The callback is removed before the close. The local pointer then gives up the test's
        // only reference at the end of this block, so the core can be destroyed on its own media
        // thread.
        core->SetMediaDataCallBack(nullptr, nullptr, nullptr);
        core->Close();
    }
}

TEST_F(VtCallCoreTest, ReceivedMediaReachesTheCallerWhoMayStopTheCallInsideTheCallback) {
    Sink sink;
    sink.core = std::make_shared<CVtCallCore>(&manager, 6, false, "127.0.0.1");
    sink.core->SetMediaDataCallBack(&sink, &StopFromCallback, &sink);
    ASSERT_EQ(sink.core->StartVtCall(Req(), "", nullptr), 0);
    Rivulet::tagStartVtCallParam back{};
    std::strcpy(back.szRemoteIp, "127.0.0.1");
    back.nRemoteAudioPort = offeredAudioPort;
    ASSERT_EQ(peer.call.StartVtCall(back), 0);
    // A datagram may be lost: the peer sends until the first block arrives.
    ASSERT_TRUE(kbtest::WaitUntil(
        [&] {
            peer.call.send("audio", 5);
            return sink.blocks.load() > 0;
        },
        30000));
    // The core unregisters its entity as it goes, so an empty callback table shows its end without
    // reading sink.core, which the media thread changes.
    ASSERT_TRUE(kbtest::WaitUntil([&] { return manager.CallbackCount() == 0; }, 30000))
        << "the core went, without deadlock";
    // The core's media thread, left to end by itself when the call stopped
    // on it, may still see these; it hands none of them up.
    for (int i = 0; i < 5; ++i) peer.call.send("late", 4);
    // Once the core's media thread has ended, nothing can raise the block count any more, so the
    // check for exactly 1 is final.
    ASSERT_TRUE(kbtest::WaitUntil([] { return MediaThreads() == 1; }, 30000)) << "only the peer's is left";
    EXPECT_EQ(sink.blocks.load(), 1);
    peer.call.StopVtCall();
}

TEST_F(VtCallCoreTest, AnsweredCallBindsLocallyAndPostsTheAnswer) {
    // No local address is given here, and the answer must still bind a media port, which the
    // posted message then names.
    CVtCallCore core(&manager, 7, false, "");
    InviteVtCallReq req;
    req.strCallText = "8001";
    req.nAudioType = 5;
    req.nAudioBits = 16;
    req.nSampleRate = 8000;
    req.strMediaIp = "127.0.0.1";
    req.nAudioPort = peer.ports.nAudioPort;
    req.nCid = 31;
    req.nDid = 32;
    req.nTid = 33;
    // The text given with the answer is the server's address, not a local one.
    EXPECT_EQ(core.InviteVtCall(req, "127.0.0.1"), 0);
    auto posted = manager.Posted();
    ASSERT_EQ(posted.size(), 1u);
    auto* answerMsg = dynamic_cast<CInviteVtCallMsg*>(posted[0].get());
    ASSERT_NE(answerMsg, nullptr);
    EXPECT_GT(answerMsg->stInviteResp.nAudioPort, 0);
    EXPECT_EQ(answerMsg->nTid, 33);
    EXPECT_EQ(core.GetParam().strCallText, "8001");

    EXPECT_EQ(core.ModifyVtCallStatus(2), 0);
    int user = 1;
    EXPECT_EQ(core.CeaseVtCall(&user), 0);
    EXPECT_EQ(core.ByeVtCall(), 0);
    posted = manager.Posted();
    // The answer, the cease and the bye make three, so the status change in between posted
    // nothing.
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[1]->GetKind(), VTCALL_MSG_GENERAL_JSON);
    EXPECT_EQ(posted[2]->GetKind(), VTCALL_MSG_BYE_VTCALL);
}

}  // namespace
