// Thread pools, handlers, messages and handler timers on a running framework.
#include <gtest/gtest.h>

#include <memory>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "Core/Message.h"
#include "Core/MinHeap.h"
#include "Core/NetHandler.h"
#include "Core/NetThread.h"
#include "Core/NetTimer.h"
#include "Core/ThreadPool.h"
#include "Socket/GetHostByName.h"
#include "TestHandler.h"
#include "TestUtil.h"

using namespace Tarsk::NetFramework;
using kbtest::WaitUntil;
using nftest::Gate;
using nftest::LogCapture;
using nftest::TestHandler;

namespace {

// These settings are process-wide statics, so they outlast the test that sets them. Tests that
// build a pool by hand call this first, so that daemon and socket timer passes come within
// milliseconds.
void ShortDaemon() {
    CThreadPool::sm_daemon_sleep_ms = 20;
    CThreadPool::sm_daemon_wait_ms = 50;
    CSockTimer::sm_pass_ms = 20;
}

// Closes a handler and waits until its close has run.
void CloseAndWait(TestHandler& h) {
    h.Close();
    // handle_close runs later on a pool worker, so the handler must stay alive until the count
    // moves. A failed ASSERT here returns from this helper only, not from the calling test.
    ASSERT_TRUE(WaitUntil([&] { return h.closes.load() == 1; }));
}

}  // namespace

TEST(ThreadPoolLife, ReferenceCountedCreateAndDestroy) {
    ShortDaemon();
    ASSERT_EQ(CNetThread::PoolNum(), -1);
    ASSERT_EQ(CreateThreadPool(16, 0), 0);
    ASSERT_EQ(CreateThreadPool(16, 0), 0);
    // The count runs one above the number of creates: one create gives 2 (checked further down),
    // two give 3.
    EXPECT_EQ(CNetThread::PublicPoolRef(), 3);
    CThreadPool* pool = CNetThread::GetPool(0);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(DestroyThreadPool(), 0);
    EXPECT_EQ(CNetThread::GetPool(0), pool);  // other users remain
    // The resolver stays while the pool is still used.
    EXPECT_TRUE(CGetHostByName::Exists());
    // The second destroy matches the second create, so the pool and the resolver both go.
    EXPECT_EQ(DestroyThreadPool(), 0);
    EXPECT_EQ(CNetThread::PoolNum(), -1);
    EXPECT_FALSE(CGetHostByName::Exists());
    // A destroy without a pool is refused and takes no reference away.
    LogCapture log;
    EXPECT_EQ(DestroyThreadPool(), -1);
    EXPECT_TRUE(log.Has("The private pool 0 not exist! Can't close it!"));
    // Counting starts afresh after the refused destroy: 2 again, neither lowered by the refusal
    // nor raised by the earlier creates.
    ASSERT_EQ(CreateThreadPool(2, 0), 0);
    EXPECT_EQ(CNetThread::PublicPoolRef(), 2);
    EXPECT_EQ(DestroyThreadPool(), 0);
    EXPECT_EQ(CNetThread::PoolNum(), -1);
}

// Handlers closed right before the last pool reference goes are still closed
// (and may release themselves) instead of being dropped with the queue.
TEST(ThreadPoolLife, ClosesQueuedBeforeTheLastDestroyStillRun) {
    ShortDaemon();
    for (int round = 0; round < 3; ++round) {
        // With the high bit set the low bits are an exact worker count, not rounded up to the CPU
        // count; ThreadCountTable shows the rule.
        ASSERT_EQ(CreateThreadPool(0x80000000u | 2, 0), 0);
        std::vector<std::unique_ptr<TestHandler>> handlers;
        for (int i = 0; i < 8; ++i) handlers.emplace_back(new TestHandler());
        // Both workers busy, so that the closes are still queued at the destroy.
        TestHandler busy;
        std::atomic<int> started{0};
        busy.onMessage = [&](long, unsigned int, long) {
            ++started;
            Tarsk::Infra::CThread::sleep(20);
            return 0;
        };
        busy.Notify(busy.GetID(), 1, 0);
        busy.Notify(busy.GetID(), 1, 0);
        ASSERT_TRUE(WaitUntil([&] { return started.load() == 2; }));
        for (auto& h : handlers) h->Close();
        busy.Close();
        // The pool must have run the queued closes by the time this returns. The counts are
        // therefore read without waiting, and the handlers are destroyed right after.
        ASSERT_EQ(DestroyThreadPool(), 0);
        for (auto& h : handlers) ASSERT_EQ(h->closes.load(), 1) << "round " << round;
        EXPECT_EQ(busy.closes.load(), 1) << "round " << round;
    }
}

// A plain request is rounded up to a multiple of the CPU count: 16 on 6 CPUs gives 18, on 20 CPUs
// 20, and 0 on 4 CPUs gives 4. With the high bit set the number is taken as it is, so 3 on 8 CPUs
// stays 3. Either way the result is at least 2.
TEST(ThreadPoolLife, ThreadCountTable) {
    ShortDaemon();
    ASSERT_EQ(CreateThreadPool(0x80000000u | 2, 0), 0);
    CThreadPool* pool = CNetThread::GetPool(0);
    struct Case {
        int cpus;
        unsigned int requested;
        unsigned int expect;
    } cases[] = {{8, 16, 16},
                 {6, 16, 18},
                 {20, 16, 20},
                 {1, 16, 16},
                 {1, 1, 2},
                 {4, 0, 4},
                 {8, 0x80000000u | 3, 3},
                 {8, 0x80000000u | 0, 2},
                 {8, 0x80000000u | 1, 2}};
    for (const Case& c : cases) {
        CSystemInfo::SetCpuNumForTest(c.cpus);
        EXPECT_EQ(pool->adjustThreadNumber(c.requested), c.expect) << c.cpus << " " << c.requested;
    }
    CSystemInfo::SetCpuNumForTest(0);
    EXPECT_EQ(DestroyThreadPool(), 0);

    LogCapture log;
    // The CPU count has to be faked before the pool is created, because the worker count is
    // settled at creation: 1 requested on 1 CPU is raised to 2.
    CSystemInfo::SetCpuNumForTest(1);
    ASSERT_EQ(CreateThreadPool(1, 0), 0);
    EXPECT_EQ(CNetThread::GetPool(0)->ThreadCount(), 2);
    EXPECT_TRUE(log.Has("Too few threads to be created,It have been adjusted to: 2"));
    EXPECT_EQ(DestroyThreadPool(), 0);
    CSystemInfo::SetCpuNumForTest(0);
}

TEST(ThreadPoolLife, SixteenWorkersStopPromptlyAndRepeatedly) {
    // Daemon intervals at their defaults: shutdown must not wait on them.
    CThreadPool::sm_daemon_sleep_ms = 200;
    // At 5 seconds a wait, a shutdown that sat out the daemon's interval in each of the five
    // rounds would be plain to see.
    CThreadPool::sm_daemon_wait_ms = 5000;
    CSockTimer::sm_pass_ms = 20;
    for (int round = 0; round < 5; ++round) {
        ASSERT_EQ(CreateThreadPool(0x80000000u | 16, 0), 0);
        EXPECT_EQ(CNetThread::GetPool(0)->ThreadCount(), 16);
        // The destroy runs on a thread of its own so that wait_for can put a limit of 10 seconds
        // on it.
        auto done = std::async(std::launch::async, [] { return DestroyThreadPool(); });
        ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "shutdown hangs";
        EXPECT_EQ(done.get(), 0);
    }
    // Puts the short intervals back for the tests that follow in this process.
    ShortDaemon();
}

TEST(ThreadPoolLife, SettingsAndPrivatePools) {
    ShortDaemon();
    EXPECT_EQ(CNetThread::SetThreadPriority(50, 0, 0), -1);
    EXPECT_EQ(CNetThread::SetThreadPriority(127, 2, 0), -1);
    // Only the second argument differs from the refused call above: 1 is accepted, 2 is not.
    EXPECT_EQ(CNetThread::SetThreadPriority(127, 1, 0), 0);
    EXPECT_EQ(SetRecvThreadPriority(64, 2, 0), -1);
    EXPECT_EQ(SetRecvThreadPriority(64, 1, 0), 0);
    // Index 0 belongs to the public pool, which cannot be destroyed as a private one.
    EXPECT_EQ(CNetThread::DestroyPrivatePool(0), -1);
    EXPECT_EQ(CNetThread::DestroyPrivatePool(64), -1);
    // The first private pool gets index 1, and PoolNum() then reads 2 because the public pool's
    // place counts too.
    int idx = CNetThread::CreatePrivatePool(0x80000000u | 2, false);
    ASSERT_EQ(idx, 1);
    EXPECT_EQ(CNetThread::PoolNum(), 2);
    {
        TestHandler h(idx);
        EXPECT_EQ(CIdPool::PoolOf(h.GetID()), idx);
        // The first id in the public pool is -102400. Pool 1 starts 16 higher, at -102384, which
        // lets PoolOf() tell the pool from the id alone.
        EXPECT_EQ(h.GetID(), -102400 + 16);
        CloseAndWait(h);
    }
    // No user holds the public pool: the last private pool shuts everything down.
    EXPECT_EQ(CNetThread::DestroyPrivatePool(idx), 0);
    EXPECT_EQ(CNetThread::PoolNum(), -1);
}

TEST(ThreadPoolLife, HandlerWithoutPoolStopsTheProcess) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // With a pool present the first constructor below would succeed and the death test would fail.
    ASSERT_FALSE(CNetThread::IsInitialised());
    // The statement runs in a child process, and its error output is matched against the text, so
    // the test process itself survives.
    EXPECT_DEATH({ TestHandler h; }, "Can't find the thread pool 0, create thread pool first!");
    EXPECT_DEATH({ TestHandler h(64); }, "Can't find the thread pool 64");
}

class HandlerTest : public nftest::PoolFixture {};

TEST_F(HandlerTest, IdsCloseOnceAndRefuseAfterClose) {
    TestHandler a, b;
    EXPECT_EQ(a.GetID(), -102400);
    // Ids in one pool go down in steps of 1024: -102400, then -103424.
    EXPECT_EQ(b.GetID(), -103424);
    EXPECT_EQ(a.RefCount(), 1);
    a.Close();
    // The second Close must have no effect. The sleep further down gives a wrongly queued second
    // handle_close time to show.
    a.Close();
    ASSERT_TRUE(WaitUntil([&] { return a.closes.load() == 1; }));
    Tarsk::Infra::CThread::sleep(20);
    EXPECT_EQ(a.closes.load(), 1);
    std::string name;
    // The thread that ran handle_close is looked up by name, which proves that the close ran on a
    // pool worker and not on the caller.
    Tarsk::Infra::CThreadManager::instance()->getThreadNameByID(a.closeThread.load(), name);
    EXPECT_EQ(name, "NetFramework0");
    EXPECT_EQ(a.SetTimer(10000), -1);
    CloseAndWait(b);
}

TEST_F(HandlerTest, HeldReferenceDelaysCloseToItsRelease) {
    TestHandler h;
    // Raises the count from 1 to 2, so Close cannot bring it to zero.
    h.AddRef();  // an operation in flight
    h.Close();
    Tarsk::Infra::CThread::sleep(30);
    EXPECT_EQ(h.closes.load(), 0);
    uint64_t me = Tarsk::Infra::CThread::getCurrentThreadID();
    h.DecRef();  // the last reference: handle_close runs here, on this thread
    EXPECT_EQ(h.closes.load(), 1);
    EXPECT_EQ(h.closeThread.load(), me);
}

TEST_F(HandlerTest, MessagesRunOnPoolThreads) {
    TestHandler a, b;
    // Atomics, because a worker writes them while this thread reads them.
    std::atomic<long> sender{0}, info{0};
    std::atomic<unsigned int> type{0};
    b.onMessage = [&](long s, unsigned int t, long i) {
        sender = s;
        type = t;
        info = i;
        return 0;
    };
    a.Notify(b.GetID(), 77, 4242);
    ASSERT_TRUE(WaitUntil([&] { return b.messages.load() == 1; }));
    EXPECT_EQ(sender.load(), a.GetID());
    EXPECT_EQ(type.load(), 77u);
    EXPECT_EQ(info.load(), 4242);
    // Receiver 0 (no default receiver set) is refused.
    LogCapture log;
    // This form names no receiver: 5 is the type and 1 the info, and the message goes to the
    // default receiver.
    a.Notify(5, 1);
    EXPECT_TRUE(log.Has("CMessage::Notify, invalid receiver id: 0"));
    a.SetDefaultRcer(b.GetID());
    a.Notify(5, 1);
    ASSERT_TRUE(WaitUntil([&] { return b.messages.load() == 2; }));
    a.NotifyIO(6, 2);  // delivered on the pool: no file threads in this build
    ASSERT_TRUE(WaitUntil([&] { return b.messages.load() == 3; }));
    CloseAndWait(a);
    CloseAndWait(b);
}

TEST_F(HandlerTest, CloseOvertakesQueuedMessagesWhichAreDropped) {
    // A private pool of two workers: one waits in select(), one serves, so
    // the queue order is the order of execution.
    int idx = CNetThread::CreatePrivatePool(0x80000000u | 2, false);
    ASSERT_GE(idx, 1);
    {
        Gate gate;
        TestHandler blocker(idx), target(idx);
        blocker.onMessage = [&](long, unsigned int, long) {
            gate.Wait();
            return 0;
        };
        blocker.Notify(blocker.GetID(), 1, 0);
        // The serving worker has to be inside the handler before anything else is queued, or it
        // could deliver messages to the target first.
        ASSERT_TRUE(gate.WaitWaiting(1));
        for (int i = 0; i < 100; ++i) blocker.Notify(target.GetID(), 2, i);
        // Queued after the 100 messages, yet it runs before them; they then find a closed receiver
        // and are dropped.
        target.Close();
        gate.Open();
        ASSERT_TRUE(WaitUntil([&] { return target.closes.load() == 1; }));
        ASSERT_TRUE(WaitUntil([&] { return CNetThread::GetPool(idx)->MainQueue().Count() <= 2; }));
        // The queue may look drained while its last entry is still being handled, so the count is
        // read a little later.
        Tarsk::Infra::CThread::sleep(20);
        EXPECT_EQ(target.messages.load(), 0);
        CloseAndWait(blocker);
    }
    EXPECT_EQ(CNetThread::DestroyPrivatePool(idx), 0);
}

TEST_F(HandlerTest, SerialMessagesRunOneAtATimeInOrder) {
    TestHandler h;
    std::mutex orderMutex;
    std::vector<long> order;
    std::atomic<int> inside{0}, overlap{0};
    h.onMessage = [&](long, unsigned int, long i) {
        // fetch_add returns the value before the addition; anything but 0 means that another call
        // is still inside.
        if (inside.fetch_add(1) != 0) ++overlap;
        {
            std::lock_guard<std::mutex> l(orderMutex);
            order.push_back(i);
        }
        // Keeps each call inside long enough for a second worker to overlap it if serial delivery
        // failed.
        Tarsk::Infra::CThread::sleep(1);
        inside.fetch_sub(1);
        return 0;
    };
    for (int i = 0; i < 40; ++i) h.NotifySerial(h.GetID(), 3, i, 0);
    ASSERT_TRUE(WaitUntil([&] { return h.messages.load() == 40; }));
    EXPECT_EQ(overlap.load(), 0);
    std::vector<long> expect;
    for (int i = 0; i < 40; ++i) expect.push_back(i);
    {
        std::lock_guard<std::mutex> l(orderMutex);
        EXPECT_EQ(order, expect);
    }
    CloseAndWait(h);
}

TEST_F(HandlerTest, TimerResultSemantics) {
    TestHandler h;
    std::atomic<int> n{0};
    std::atomic<long> firstId{0}, lastId{0};
    // The result decides what comes next. Calls 1 and 2 return 0 and keep 4 ms, call 3 returns
    // 5000 and makes the next interval 5 ms, call 4 returns -1 and ends the timer, so n stops at
    // 4.
    h.onTimer = [&](long id) -> long {
        if (n == 0) firstId = id;
        lastId = id;
        int k = ++n;
        if (k < 3) return 0;      // same interval
        if (k == 3) return 5000;  // switch to 5 ms
        return -1;                // end
    };
    long id = h.SetTimer(4000);
    ASSERT_LE(id, -102);
    ASSERT_TRUE(WaitUntil([&] { return n.load() == 4; }));
    // Several 5 ms intervals, in which a timer that had not ended would fire again.
    Tarsk::Infra::CThread::sleep(30);
    EXPECT_EQ(n.load(), 4);
    EXPECT_EQ(firstId.load(), id);  // one id for the timer's whole life
    EXPECT_EQ(lastId.load(), id);
    CloseAndWait(h);
}

TEST_F(HandlerTest, TimerClampAndDestroyInHeap) {
    LogCapture log;
    TestHandler h;
    // 100000000000 us is 100000 s, nearly 28 hours, so it is over the limit of 24.
    long big = h.SetTimer(100000000000LL);
    EXPECT_TRUE(log.Has("Set timer's value is too big,it will be reduce to 24h."));
    EXPECT_EQ(CNetThread::sm_timer_heap().Count(), 1);
    h.DestroyTimer(big);
    EXPECT_EQ(CNetThread::sm_timer_heap().Count(), 0);
    // 1000 us is raised to 3 ms: it still fires.
    h.onTimer = [](long) -> long { return -1; };
    h.SetTimer(1000);
    ASSERT_TRUE(WaitUntil([&] { return h.timers.load() == 1; }));
    CloseAndWait(h);
}

TEST_F(HandlerTest, DestroyedQueuedTimerNeverFires) {
    Gate gate;
    TestHandler blocker, h;
    blocker.onMessage = [&](long, unsigned int, long) {
        gate.Wait();
        return 0;
    };
    for (int i = 0; i < 3; ++i) blocker.Notify(blocker.GetID(), 1, i);
    ASSERT_TRUE(gate.WaitWaiting(3));
    h.onTimer = [](long) -> long { return 0; };
    // The callback returns 0, so the timer would go on firing if the destroy below did not take
    // hold.
    long id = h.SetTimer(3000);
    // Expired and queued behind the blocked workers.
    ASSERT_TRUE(WaitUntil([] { return CNetThread::sm_timer_heap().Count() == 0; }));
    // Leaving the heap and entering the queue are separate steps; this gives the second one time
    // to finish.
    Tarsk::Infra::CThread::sleep(10);
    h.DestroyTimer(id);
    gate.Open();
    ASSERT_TRUE(WaitUntil([&] { return blocker.messages.load() == 3; }));
    Tarsk::Infra::CThread::sleep(30);
    EXPECT_EQ(h.timers.load(), 0);
    CloseAndWait(blocker);
    CloseAndWait(h);
}

TEST_F(HandlerTest, TimerOfClosedOwnerEnds) {
    TestHandler h;
    h.onTimer = [](long) -> long { return 0; };
    h.SetTimer(3000);
    ASSERT_TRUE(WaitUntil([&] { return h.timers.load() >= 1; }));
    CloseAndWait(h);
    ASSERT_TRUE(WaitUntil([] { return CNetThread::sm_timer_heap().Count() == 0; }));
    int seen = h.timers.load();
    Tarsk::Infra::CThread::sleep(30);
    // One more call is allowed for, since a callback may have been under way when the count was
    // read.
    EXPECT_LE(h.timers.load(), seen + 1);
}

TEST_F(HandlerTest, DaemonReportsStuckWorkers) {
    // Workers stuck for longer than this are reported. The static is set to 60000 before the test
    // ends, so that later tests with slow handlers do not set off the report.
    CThreadPool::sm_deadlock_ms = 100;
    LogCapture log(4);
    Gate gate;
    TestHandler blocker;
    blocker.onMessage = [&](long, unsigned int, long) {
        gate.Wait();
        return 0;
    };
    for (int i = 0; i < 3; ++i) blocker.Notify(blocker.GetID(), 1, i);
    ASSERT_TRUE(gate.WaitWaiting(3));
    EXPECT_TRUE(WaitUntil([&] { return log.Has("All NetFramework Thread deadlock !!!!!!"); }, 3000));
    EXPECT_TRUE(WaitUntil([&] { return log.Has("thread module info"); }));
    // The blocked workers must be let go before the close, which needs a worker to run on.
    gate.Open();
    CThreadPool::sm_deadlock_ms = 60000;
    CloseAndWait(blocker);
}
