/*
 * Checks the request numbers, the timed wait and the RTP calls, the last with real UDP sockets on
 * loopback. The wait tests shorten the process-wide wait unit to keep time-outs brief. The call
 * tests exchange ports as signalling would, then send repeatedly until a callback has recorded
 * something, because delivery happens on the receive threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Rivulet/RTSPVtCall.h"
#include "Rivulet/Rivulet.h"
#include "Rivulet/Testing.h"

namespace {

// Restores 1000 ms afterwards, because the unit is shared by the whole process and would affect
// later tests.
class WaitUnit : public ::testing::Test {
protected:
    void SetUp() override { Rivulet::Testing::SetWaitUnitMs(5); }
    void TearDown() override { Rivulet::Testing::SetWaitUnitMs(1000); }
};

TEST(RTSPManagerTest, SequencesArePositiveAndDistinct) {
    auto* manager = Common::CSingleton<Rivulet::CRTSPManager>::GetInstance();
    ASSERT_EQ(manager, Common::CSingleton<Rivulet::CRTSPManager>::GetInstance());
    int a = manager->GetSequence();
    int b = manager->GetSequence();
    EXPECT_GT(a, 0);
    EXPECT_NE(a, b);
}

TEST_F(WaitUnit, TimedWaitRunsOutWithMinus405) {
    Rivulet::CConditionVariable cond;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(cond.ConditionVariableTimedWait(2), -405);
    // Two units of 5 ms make the bound 10 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10));
}

TEST_F(WaitUnit, ValueNotifiedBeforeTheWaitIsLatchedOnce) {
    Rivulet::CConditionVariable cond;
    cond.ConditionVariableNotifyAll(7);
    EXPECT_EQ(cond.ConditionVariableTimedWait(100), 7);
    // The first wait used up the latched 7, so this one has to run out.
    EXPECT_EQ(cond.ConditionVariableTimedWait(1), -405);
}

TEST_F(WaitUnit, NotifyWakesEveryWaiterWithTheValue) {
    // Undoes the fixture's 5 ms: ten such units are 50 ms, which a slow machine could use up
    // before the notify arrives.
    Rivulet::Testing::SetWaitUnitMs(1000);
    Rivulet::CConditionVariable cond;
    std::atomic<int> woken{0};
    std::vector<int> results(3, 0);
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&, i] {
            results[i] = cond.ConditionVariableTimedWait(10);
            ++woken;
        });
    }
    // Keep notifying until all three have returned; the latch absorbs early notifies.
    for (int round = 0; round < 500 && woken.load() < 3; ++round) {
        // A value latched before any thread waits goes to a single waiter, so one notify might not
        // reach all three.
        cond.ConditionVariableNotifyAll(-501);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (auto& t : waiters) t.join();
    EXPECT_EQ(results, (std::vector<int>{-501, -501, -501}));
}

// Filled on a receive thread and read by the test, hence the mutex.
struct Received {
    std::mutex mutex;
    std::vector<std::string> payloads;
};

// Copies the payload by its length, because data points into the receive loop's buffer, which the
// next packet overwrites, and carries no NUL.
int OnMedia(Rivulet::rtsp_media_func_e code, const char*, int param, char* data, int len, void* user) {
    if (code == Rivulet::RTSP_MEDIA_FUNC_RECV_DATA && param == Rivulet::RTSP_MEDIA_PARAM_AUDIO) {
        auto* r = static_cast<Received*>(user);
        std::lock_guard<std::mutex> lock(r->mutex);
        r->payloads.emplace_back(data, static_cast<size_t>(len));
    }
    return 0;
}

TEST(RTSPVtCallTest, AudioTravelsAsRtpBetweenTwoCallsOnLoopback) {
    // Declared before the calls and so destroyed after them: the calls' destructors join the
    // threads that write here.
    Received atCaller, atCallee;
    Rivulet::CRTSPVtCall caller, callee;
    caller.SetDefaultIP("127.0.0.1");
    callee.SetDefaultIP("127.0.0.1");

    Rivulet::tagPreStartVtCallParam pre{};
    std::strcpy(pre.szCalleeNum, "1001");
    Rivulet::tagPreStartVtCallResp offer{};
    ASSERT_EQ(caller.PreStartVtCall(pre, offer, &OnMedia, &atCaller), 0);
    EXPECT_GT(offer.nAudioPort, 0);
    EXPECT_GT(offer.nVideoPort, 0);
    // The sockets are bound by now, but m_bStarted is still false.
    EXPECT_EQ(caller.send("x", 1), -1) << "nothing is sent before the call starts";

    Rivulet::tagInviteVtCallParam inv{};
    inv.nAudioType = 5;
    std::strcpy(inv.szRemoteIp, "127.0.0.1");
    inv.nRemoteAudioPort = offer.nAudioPort;
    Rivulet::tagInviteVtCallResp answer{};
    ASSERT_EQ(callee.InviteVtCall(inv, answer, &OnMedia, &atCallee), 0);

    // Both ends are on the same host with the same audio type, so only the port differs: each side
    // must send to the port that the other one bound.
    Rivulet::tagStartVtCallParam start = inv;
    start.nRemoteAudioPort = answer.nAudioPort;
    ASSERT_EQ(caller.StartVtCall(start), 0);

    // Allows at least a second of tries, since UDP promises no delivery and the threads need time
    // to run.
    for (int i = 0; i < 200; ++i) {
        caller.send("hello", 5);
        callee.send("world!", 6);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::lock_guard<std::mutex> a(atCaller.mutex);
        std::lock_guard<std::mutex> b(atCallee.mutex);
        if (!atCaller.payloads.empty() && !atCallee.payloads.empty()) break;
    }
    // Stopping joins the receive threads, so the payloads can be read below without their locks.
    caller.StopVtCall();
    callee.StopVtCall();
    ASSERT_FALSE(atCallee.payloads.empty());
    ASSERT_FALSE(atCaller.payloads.empty());
    EXPECT_EQ(atCallee.payloads.front(), "hello");
    EXPECT_EQ(atCaller.payloads.front(), "world!");
}

struct SelfDestroying {
    std::mutex mutex;  // guards call: it is reset on the media thread
    std::unique_ptr<Rivulet::CRTSPVtCall> call;
    std::atomic<int> calls{0};
};

// Only the first packet destroys the call; a second run would find the pointer empty. StopVtCall
// detaches the thread it runs on, and the loop then ends on the Shared block that it still holds.
int DestroyFromCallback(Rivulet::rtsp_media_func_e, const char*, int, char*, int, void* user) {
    auto* s = static_cast<SelfDestroying*>(user);
    if (s->calls++ == 0) {
        std::lock_guard<std::mutex> lock(s->mutex);
        s->call->StopVtCall();
        s->call.reset();  // the call is destroyed on its own receive thread
    }
    return 0;
}

TEST(RTSPVtCallTest, StopAndDestroyFromInsideTheCallback) {
    SelfDestroying target;
    target.call.reset(new Rivulet::CRTSPVtCall());
    target.call->SetDefaultIP("127.0.0.1");
    Rivulet::CRTSPVtCall sender;
    sender.SetDefaultIP("127.0.0.1");

    Rivulet::tagPreStartVtCallParam pre{};
    Rivulet::tagPreStartVtCallResp senderPorts{};
    // The null user is harmless only because the target sends nothing back, so OnMedia does not
    // run.
    ASSERT_EQ(sender.PreStartVtCall(pre, senderPorts, &OnMedia, nullptr), 0);
    Rivulet::tagInviteVtCallParam inv{};
    std::strcpy(inv.szRemoteIp, "127.0.0.1");
    inv.nRemoteAudioPort = senderPorts.nAudioPort;
    Rivulet::tagInviteVtCallResp targetPorts{};
    // The sender starts after this returns, so its packets cannot trigger the callback while
    // InviteVtCall is still using the object.
    ASSERT_EQ(target.call->InviteVtCall(inv, targetPorts, &DestroyFromCallback, &target), 0);
    Rivulet::tagStartVtCallParam start = inv;
    start.nRemoteAudioPort = targetPorts.nAudioPort;
    ASSERT_EQ(sender.StartVtCall(start), 0);

    for (int i = 0; i < 200 && target.calls.load() == 0; ++i) {
        sender.send("x", 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (int i = 0; i < 10; ++i) sender.send("y", 1);  // nothing may reach the destroyed call
    // Longer than the loop's 50 ms poll, so a loop that failed to stop would have time to deliver
    // a "y" and raise the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(target.calls.load(), 1);
    {
        // The count rises before the callback resets the pointer, so the lock is needed to read
        // it.
        std::lock_guard<std::mutex> lock(target.mutex);
        EXPECT_EQ(target.call, nullptr);
    }
    sender.StopVtCall();
}

TEST(RTSPVtCallTest, RefusesAnAddressThatIsNotLocal) {
    Rivulet::CRTSPVtCall call;
    // The text is no IPv4 address, so the audio socket is closed again and no port is offered.
    call.SetDefaultIP("not-an-address");
    Rivulet::tagPreStartVtCallParam pre{};
    Rivulet::tagPreStartVtCallResp resp{};
    EXPECT_EQ(call.PreStartVtCall(pre, resp, &OnMedia, nullptr), -1);
}

}  // namespace
