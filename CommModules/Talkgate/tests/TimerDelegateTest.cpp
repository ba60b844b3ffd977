/*
 * Runs timer delegates over a real timer manager with 5 ms timers and judges by a counter which
 * expiries get through to the listener. Expiries arrive on another thread, so a test first waits
 * until the count shows the timer running, then acts on the delegate, notes the count and looks
 * again 30 ms later, about six intervals on.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Logic/TimerDelegate/TimerDelegate.h"
#include "kbtest/Wait.h"

namespace {

using namespace Quelt;
using namespace std::chrono_literals;

struct CountingListener : ITimerListener {
    std::atomic<int> count{0};
    std::atomic<unsigned int> lastId{0};
    void OnTimerOut(unsigned int id) override {
        // The id is stored before the count goes up, so a test that has seen the count rise also
        // reads the id of a real expiry.
        lastId = id;
        ++count;
    }
};

TEST(TimerDelegateTest, ExpiriesReachTheListenerUntilPausedOrDestroyed) {
    kbl::DTimerMgr manager;
    CountingListener listener;
    kbl::DRef<CTimerDelegate> delegate(new CTimerDelegate(&listener, &manager));

    unsigned int id = delegate->CreateTimer(5);
    // CreateTimer reports failure as -4 turned unsigned, the value a detached delegate gives
    // below.
    ASSERT_NE(id, static_cast<unsigned int>(-4));
    ASSERT_TRUE(kbtest::WaitUntil([&] { return listener.count >= 2; }));
    EXPECT_EQ(listener.lastId.load(), id);

    delegate->PauseTimer(id);
    std::this_thread::sleep_for(20ms);  // let an expiry already under way finish
    int paused = listener.count;
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(listener.count, paused) << "a paused timer does not fire";

    delegate->ResumeTimer(id);
    ASSERT_TRUE(kbtest::WaitUntil([&] { return listener.count > paused; }))
        << "resumed with its own interval";

    delegate->DestroyTimer(id);
    // Unlike after the pause, there is no sleep before this reading: the test holds DestroyTimer
    // to letting no expiry through once it has returned.
    int destroyed = listener.count;
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(listener.count, destroyed);
    EXPECT_EQ(manager.TimerCount(), 0u);

    delegate->DestroyTimer(12345);  // never created: nothing happens
    delegate->PauseTimer(12345);
    delegate->ResumeTimer(12345);
    EXPECT_EQ(manager.TimerCount(), 0u);
}

TEST(TimerDelegateTest, DetachedDelegateCallsNoListener) {
    kbl::DTimerMgr manager;
    CountingListener listener;
    kbl::DRef<CTimerDelegate> delegate(new CTimerDelegate(&listener, &manager));
    unsigned int id = delegate->CreateTimer(5);
    ASSERT_TRUE(kbtest::WaitUntil([&] { return listener.count >= 1; }));

    delegate->Detach();
    int atDetach = listener.count;
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(listener.count, atDetach) << "the timer still fires in the manager but reaches no listener";
    EXPECT_EQ(delegate->CreateTimer(5), static_cast<unsigned int>(-4));
    // Detaching left the timer in the manager, so it is destroyed there, under the id the delegate
    // gave out.
    manager.DestroyTimer(id);
}

struct DetachingListener : ITimerListener {
    CTimerDelegate* delegate = nullptr;
    std::atomic<int> count{0};
    void OnTimerOut(unsigned int) override {
        ++count;
        delegate->Detach();  // from inside its own expiry: must not deadlock
    }
};

TEST(TimerDelegateTest, DetachFromInsideTheExpiry) {
    kbl::DTimerMgr manager;
    DetachingListener listener;
    kbl::DRef<CTimerDelegate> delegate(new CTimerDelegate(&listener, &manager));
    listener.delegate = delegate.get();
    unsigned int id = delegate->CreateTimer(5);
    ASSERT_TRUE(kbtest::WaitUntil([&] { return listener.count >= 1; }));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(listener.count, 1);
    manager.DestroyTimer(id);
}

TEST(TimerDelegateDeathTest, NullListenerOrManagerStopsTheProcess) {
    // This style starts the test program afresh for the child instead of only forking, which
    // matters when other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    kbl::DTimerMgr manager;
    CountingListener listener;
    EXPECT_DEATH({ new CTimerDelegate(nullptr, &manager); }, "");
    EXPECT_DEATH({ new CTimerDelegate(&listener, nullptr); }, "");
}

}  // namespace
