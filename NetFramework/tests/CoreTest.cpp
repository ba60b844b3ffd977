// Id pool, ordered record index, event queues, per-thread memory and dump
// control: the parts that need no running pool.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <thread>
#include <vector>

#include "Core/BTree.h"
#include "Core/Event.h"
#include "Core/IdPool.h"
#include "Core/NetThread.h"
#include "Core/TsMemory.h"
#include "Debug/Debug.h"
#include "Debug/DebugControl.h"
#include "Infra/Testing.h"
#include "TestUtil.h"

using namespace Tarsk::NetFramework;
using nftest::LogCapture;

TEST(IdPool, FreshIdsCarryPoolAndSerial) {
    // An id is serial * 1024 + pool * 16 + generation, with serials running down from -100. Pool 5
    // thus starts at -102400 + 80 = -102320, and its next id lies 1024 lower at -103344.
    struct Case {
        int pool;
        long long first;
        long long second;
    } cases[] = {{0, -102400, -103424}, {5, -102320, -103344}, {63, -101392, -102416}};
    for (const Case& c : cases) {
        CIdPool ids(c.pool);
        long long a = ids.GetId(), b = ids.GetId();
        EXPECT_EQ(a, c.first) << c.pool;
        EXPECT_EQ(b, c.second) << c.pool;
        EXPECT_EQ(CIdPool::PoolOf(a), c.pool);
        EXPECT_EQ(CIdPool::PoolOf(b), c.pool);
        // The bound is the highest id possible: serial -100, pool 63 and generation 15 give
        // -102400 + 1008 + 15 = -101377.
        EXPECT_LE(a, -101377);
    }
}

TEST(IdPool, ReuseAfterThresholdWithGeneration) {
    CIdPool ids(0);
    std::vector<long long> taken;
    // The count is one above the 1024 released ids that must stay waiting before any is reused.
    // The 1025 fresh ids use up serials -100 to -1124, so the next fresh one has serial -1125.
    for (int i = 0; i < 1025; ++i) taken.push_back(ids.GetId());
    for (long long id : taken) ids.ReleaseId(id);
    // 1025 waiting: the first released comes back with generation 1.
    EXPECT_EQ(ids.GetId(), -102399);
    // Only 1024 wait now: a fresh id.
    EXPECT_EQ(ids.GetId(), (-100 - 1025) * 64 * 16);
    // Each reuse bumps the generation; after 16 reuses the id value repeats.
    long long id = -102400, cur = id;
    // Each round uses a new pool, so the id under test is the oldest in it. The 1024 fillers
    // behind it lift the count over the threshold, and their distant serials cannot be mistaken
    // for it.
    for (int round = 0; round < 16; ++round) {
        CIdPool g(0);
        g.ReleaseId(cur);
        for (int i = 0; i < 1024; ++i) g.ReleaseId(-(1000000LL + i) * 1024);
        long long next = g.GetId();
        // The mask drops the four generation bits: serial and pool must survive a reuse while the
        // full value changes. Fifteen rounds lead from -102400 to -102385, and the sixteenth wraps
        // back to the start.
        EXPECT_EQ(next & ~0xFLL, id & ~0xFLL);
        EXPECT_NE(next, cur);
        cur = next;
    }
    EXPECT_EQ(cur, id);
}

TEST(IdPool, RingGrowsKeepingOrderAndCaps) {
    CIdPool ids(0);
    std::vector<long long> released;
    // One id more than 2048 makes the ring grow to 4096. The two GetId calls below then check that
    // growing kept the release order.
    for (int i = 0; i < 2049; ++i) {
        long long id = -((i + 200LL) * 1024);
        released.push_back(id);
        ids.ReleaseId(id);
    }
    EXPECT_EQ(ids.Capacity(), 4096u);
    EXPECT_EQ(ids.PoolSize(), 2049u);
    // Oldest first, generation bumped.
    EXPECT_EQ(ids.GetId(), released[0] + 1);
    EXPECT_EQ(ids.GetId(), released[1] + 1);
    CIdPool big(0);
    // At the cap of 204800 the ring stops growing, and the one id beyond it does not add to the
    // size.
    for (int i = 0; i < 204801; ++i) big.ReleaseId(-((i + 200LL) * 1024));
    EXPECT_EQ(big.Capacity(), 204800u);
    EXPECT_EQ(big.PoolSize(), 204800u);
}

namespace {
SEvent* NewRec(long long key) {
    SEvent* ev = new SEvent;
    CReclaimPool::resetSEvent(ev);
    ev->key = key;
    return ev;
}
}  // namespace

TEST(BTree, SplitAtEighthKey) {
    CBTree tree(8);
    for (long long k = 1; k <= 8; ++k) tree.Insert(NewRec(k));
    EXPECT_TRUE(tree.CheckInvariants());
    EXPECT_EQ(tree.Count(), 8);
    for (long long k = 1; k <= 8; ++k) {
        SIndex* r = tree.Search(k);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->key, k);
        // Found socket records come back with their mutex held.
        EXPECT_FALSE(static_cast<SEvent*>(r)->mutex.tryEnter());
        // Search leaves the record locked for its caller, so each successful search needs a
        // matching leave.
        static_cast<SEvent*>(r)->mutex.leave();
    }
    EXPECT_EQ(tree.Search(9), nullptr);
    // Deleting everything leaves an empty tree.
    for (long long k = 1; k <= 8; ++k) delete static_cast<SEvent*>(tree.Delete(k));
    EXPECT_EQ(tree.Count(), 0);
    EXPECT_EQ(tree.Delete(3), nullptr);
    EXPECT_TRUE(tree.CheckInvariants());
}

TEST(BTree, RandomisedAgainstStdMap) {
    // The fixed seed makes a failing sequence repeatable. With only 600 possible keys in 20000
    // steps, inserts, deletes and lookups keep meeting keys that are present as well as absent
    // ones.
    std::mt19937 rng(12345);
    for (short order : {4, 5, 8, 16}) {
        CBTree tree(order);
        std::map<long long, SEvent*> model;
        for (int step = 0; step < 20000; ++step) {
            long long key = static_cast<long long>(rng() % 600);
            int op = static_cast<int>(rng() % 3);
            if (op == 0) {
                // A key already in the model is skipped, so the tree is not given duplicates here.
                if (!model.count(key)) {
                    SEvent* ev = NewRec(key);
                    tree.Insert(ev);
                    model[key] = ev;
                }
            } else if (op == 1) {
                SIndex* r = tree.Delete(key);
                auto it = model.find(key);
                if (it == model.end()) {
                    EXPECT_EQ(r, nullptr);
                } else {
                    EXPECT_EQ(r, it->second);
                    delete it->second;
                    model.erase(it);
                }
            } else {
                // FindInLock relies on the read lock the caller holds around it. No leave follows,
                // unlike after Search, and only the pointer is tested once the lock is gone.
                tree.LockForRead();
                SIndex* r = tree.FindInLock(key);
                tree.UnLockForRead();
                EXPECT_EQ(r != nullptr, model.count(key) == 1);
            }
            // The full structure check runs at step 0 and then at every 997th, 21 times per order,
            // and once more after the loop.
            if (step % 997 == 0) {
                ASSERT_TRUE(tree.CheckInvariants()) << "order " << order << " step " << step;
            }
        }
        ASSERT_TRUE(tree.CheckInvariants());
        EXPECT_EQ(tree.Count(), static_cast<int>(model.size()));
        std::vector<long long> keys;
        tree.LockForRead();
        tree.VisitInLock([&](SIndex* r) {
            keys.push_back(r->key);
            // Returning true keeps the visit going. The collected keys must match the model's
            // ascending order, which std::map guarantees.
            return true;
        });
        tree.UnLockForRead();
        std::vector<long long> expect;
        for (auto& e : model) expect.push_back(e.first);
        EXPECT_EQ(keys, expect);
        // The destructor frees the socket records still indexed (key 0 too).
        if (!model.count(0)) tree.Insert(NewRec(0));
    }
}

TEST(EventQueue, PushChainPopSerialAndHead) {
    CEventQueue q;
    SEvent* a = NewRec(1);
    SEvent* b = NewRec(2);
    SEvent* c = NewRec(3);
    a->next = b;
    b->next = c;
    // Pushing the first event takes in everything linked behind it, so one call adds three.
    q.Push(a);
    EXPECT_EQ(q.Count(), 3);
    SEvent* head = NewRec(-50);
    q.PushToHead(head);
    EXPECT_EQ(q.Pop(), head);
    EXPECT_EQ(q.Pop(), a);
    EXPECT_EQ(q.Pop(), b);
    EXPECT_EQ(q.Pop(), c);
    for (SEvent* e : {a, b, c, head}) delete e;
    // On an empty queue PopSerial returns null at once, whereas Pop would block, as the thread
    // below relies on.
    EXPECT_EQ(q.PopSerial(), nullptr);
    // Wake makes a blocked Pop return null without the error line.
    LogCapture log;
    std::thread t([&] { EXPECT_EQ(q.Pop(), nullptr); });
    q.Wake(1);
    // The join returns only if the wake-up reaches the thread, whichever of the two gets there
    // first.
    t.join();
    EXPECT_FALSE(log.Has("sem_wait error"));
}

TEST(ReclaimPool, TrimsInBlocksOfThousand) {
    CReclaimPool pool;
    std::vector<SEvent*> out;
    // These numbers are picked to cross the trim condition exactly once at a known push: trimming
    // 1000 of the 1001 free events leaves 10002 alive and 1 free, and the pushed event makes 2.
    for (int i = 0; i < 11002; ++i) out.push_back(pool.Pop());
    EXPECT_EQ(pool.Alive(), 11002u);
    for (int i = 0; i < 1001; ++i) pool.Push(out[i]);
    EXPECT_EQ(pool.Free(), 1001u);
    pool.Push(out[1001]);  // 11002 alive, 1001 free: trim, then push
    EXPECT_EQ(pool.Alive(), 10002u);
    EXPECT_EQ(pool.Free(), 2u);
    for (size_t i = 1002; i < out.size(); ++i) pool.Push(out[i]);
    // A recycled event must not show traces of its last use, so its key is back to -1 and its link
    // is null.
    SEvent* ev = pool.Pop();
    EXPECT_EQ(ev->key, -1);
    EXPECT_EQ(ev->next, nullptr);
    pool.Push(ev);
}

TEST(TsMemory, SizeClassTable) {
    // Sizes rise in steps of 8 up to 128, then go 256, 512, 1500, 4096 and 8192, then by 4096 up
    // to 65536 and by 16384 up to 229376. A request gets the smallest block that fits: 100 bytes
    // fall in class 12 with 13 * 8 = 104. The rows sit on both sides of the points where the step
    // changes.
    struct Case {
        unsigned int n;
        int cls;
        unsigned int block;
    } cases[] = {{0, 0, 8},          {1, 0, 8},          {8, 0, 8},           {9, 1, 16},
                 {100, 12, 104},     {128, 15, 128},     {129, 16, 256},      {257, 17, 512},
                 {1500, 18, 1500},   {1501, 19, 4096},   {8192, 20, 8192},    {8193, 21, 12288},
                 {65536, 34, 65536}, {65537, 35, 81920}, {229376, 44, 229376}};
    for (const Case& c : cases) {
        EXPECT_EQ(CTsMemory::ClassOf(c.n), c.cls) << c.n;
        EXPECT_EQ(CTsMemory::Template()[c.cls].size, c.block) << c.n;
    }
    // One byte above the largest block has no class. Entry 45, just after the last class, has size
    // 0.
    EXPECT_EQ(CTsMemory::ClassOf(229377), -1);
    EXPECT_EQ(CTsMemory::Template()[18].limit, 4096);
    EXPECT_EQ(CTsMemory::Template()[21].limit, 128);
    EXPECT_EQ(CTsMemory::Template()[37].limit, 64);
    EXPECT_EQ(CTsMemory::Template()[45].size, 0u);
}

TEST(TsMemory, ThreadCacheKeepsLimitAndReusesInOrder) {
    // The cache belongs to a thread, so a new thread gives the test one that no earlier test has
    // filled.
    std::thread worker([] {
        CTsMemory::CreateMemPool();
        ASSERT_TRUE(CTsMemory::HasThreadCache());
        std::vector<void*> blocks;
        // One block more than the class keeps: after all 2049 are freed, 2048 remain in the cache.
        for (int i = 0; i < 2049; ++i) blocks.push_back(CTsMemory::TsMalloc(8));
        for (void* b : blocks) CTsMemory::TsFree(b);
        EXPECT_EQ(CTsMemory::ThreadKept(0), 2048);
        // Blocks come back in the order they were freed, oldest first, so the addresses match from
        // index 0 on.
        for (int i = 0; i < 2048; ++i) EXPECT_EQ(CTsMemory::TsMalloc(8), blocks[i]);
        for (int i = 0; i < 2048; ++i) CTsMemory::TsFree(blocks[i]);
        void* zero = CTsMemory::TsMalloc(0);  // the smallest class, never out of range
        EXPECT_EQ(CTsMemory::BlockClass(zero), 0);
        CTsMemory::TsFree(zero);
        void* big = CTsMemory::TsMalloc(229377);
        EXPECT_EQ(CTsMemory::BlockClass(big), -1);
        CTsMemory::TsFree(big);
    });
    worker.join();
    // The shared cache from the worker's start.
    void* p = CTsMemory::Malloc(100);
    EXPECT_EQ(CTsMemory::BlockClass(p), 12);
    CTsMemory::Free(p);
    EXPECT_EQ(CTsMemory::SharedKept(12), 1);
    CTsMemory::DestroyMemPool();
}

TEST(TsMemory, TsFreeWithoutCacheReturnsBlock) {
    LogCapture log;
    std::thread t([] {
        void* p = CTsMemory::TsMalloc(64);
        ASSERT_NE(p, nullptr);
        // This thread never called CreateMemPool, so even 64 bytes, which fit a size class, come
        // as a block marked -1.
        EXPECT_EQ(CTsMemory::BlockClass(p), -1);
        CTsMemory::TsFree(p);  // logged and returned to the system (ASan: no leak)
    });
    t.join();
    EXPECT_TRUE(log.Has("TsFree falid!"));
}

TEST(DebugControl, TraceRuleTable) {
    // A socket is traced when tracing is on, the fd is listed or all are selected, and minDetail
    // does not exceed the level. Each false row breaks one of these: the switch is off, fd 6 is
    // not among 5 and 7, or the detail is above the level.
    struct Case {
        bool on;
        int level;
        bool all;
        std::vector<int> fds;
        int fd;
        int minDetail;
        bool expect;
    } cases[] = {
        {false, 2, true, {}, 7, 0, false},    {true, 2, false, {5, 7}, 6, 0, false},
        {true, 2, false, {5, 7}, 7, 2, true}, {true, 0, false, {7}, 7, 1, false},
        {true, 0, false, {7}, 7, 0, true},    {true, 1, true, {}, 99, 1, true},
        {true, 1, true, {}, 99, 2, false},
    };
    for (const Case& c : cases) {
        // The rules are static, so without a reset the fds of one row would still be selected in
        // the next.
        CDebugControl::ResetSockDumpRule();
        CDebugControl::sm_sock_on = c.on;
        CDebugControl::sm_sock_level = c.level;
        CDebugControl::sm_sock_dump_all = c.all;
        for (int fd : c.fds) CDebugControl::AddTraceFd(fd);
        EXPECT_EQ(CDebugControl::SockTraceSelected(c.fd, c.minDetail), c.expect)
            << c.fd << " " << c.minDetail;
    }
    CDebugControl::ResetSockDumpRule();
    LogCapture log;
    CDebugControl::ShowSockDumpRule();
    EXPECT_TRUE(log.Has("sm_sock_on    = false"));
    EXPECT_TRUE(log.Has("sm_sock_level = less"));
    EXPECT_TRUE(log.Has("sm_sock_fd    = none"));
    // An id that matches no thread still logs the heading, followed by a line saying it was not
    // found.
    CDebugControl::DumpThreadModInfo(987654321);
    EXPECT_TRUE(log.Has("thread module info"));
    EXPECT_TRUE(log.Has("---- thread[987654321] not found"));
}

TEST(DebugConsole, NtfCommands) {
    ASSERT_TRUE(InitConsoleDebug());
    LogCapture log;
    EXPECT_EQ(Tarsk::Infra::Testing::RunConsoleCommand("ntf"), 0);
    EXPECT_TRUE(log.Has("ntf  -man   revents [all]|<value>"));
    Tarsk::Infra::Testing::RunConsoleCommand("ntf -sockx on");
    EXPECT_TRUE(CDebugControl::sm_sock_on.load());
    // Both numbers after -fd are taken as descriptors, and the check uses the second to show that
    // the list does not end at the first.
    Tarsk::Infra::Testing::RunConsoleCommand("ntf -sock -fd 5 7");
    EXPECT_TRUE(CDebugControl::SockTraceSelected(7, 0));
    Tarsk::Infra::Testing::RunConsoleCommand("ntf -sock off");
    EXPECT_FALSE(CDebugControl::sm_sock_on.load());
    // The mask is decoded bit by bit: 3 is 1 for Read plus 2 for Write.
    Tarsk::Infra::Testing::RunConsoleCommand("ntf -man mask 3");
    EXPECT_TRUE(log.Has("event mask type[3] = 3|Read|Write|"));
    Tarsk::Infra::Testing::RunConsoleCommand("ntf -man revents 0");
    EXPECT_TRUE(log.Has("revents type[0] = 0|TK_NOPOLL|"));
    // A level above the maximum is not rejected but lowered to 4, both in the reply and in the
    // stored value.
    Tarsk::Infra::Testing::RunConsoleCommand("ntf -log 9");
    EXPECT_TRUE(log.Has("The current log level is 4"));
    EXPECT_EQ(CDebugControl::sm_debug_level.load(), 4);
    char buf[64];
    // The text starts with the value in decimal, then names each set bit: 2048 | 1 prints as 2049
    // with Read and Protect, and 0x400 prints as 1024.
    EXPECT_STREQ(SockMaskType(2048 | 1, sizeof(buf), buf), "2049|Read|Protect|");
    EXPECT_STREQ(ReventsType(0x400, sizeof(buf), buf), "1024|TK_POLLDEL|");
    EXPECT_STREQ(SocketFdType(-1), "ERR");
}
