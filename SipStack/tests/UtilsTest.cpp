// Containers, allocator hooks and the facades over the base library.
#include <gtest/gtest.h>

#include <Infra/Time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "Utils/Arena.h"
#include "Utils/List.h"
#include "Utils/Malloc.h"
#include "Utils/MinHeap.h"
#include "Utils/SipUtils.h"
#include "Utils/Wrapper/KVMap.h"
#include "Utils/Wrapper/OsWrapper.h"

namespace {

// The tagged allocator names the calling file.
const char* const kSipLogFile = "tests/UtilsTest";

// The sign of the difference gives the order, so equal values yield 0. The subtraction cannot
// overflow here because the ints compared in these tests lie between 0 and 5000.
int cmpInt(const void* a, const void* b) { return *static_cast<const int*>(a) - *static_cast<const int*>(b); }

// Copies the stored ints out from front to back, leaving the list as it was. sip_listIterEnd reads
// the opposite of its name: it returns 0 once the iterator is past the last element, so a non-zero
// result keeps the loop going. The iterator is a separate object, which the caller must destroy.
std::vector<int> walk(List* list) {
    std::vector<int> out;
    ListIter* it = sip_listBegin(list);
    while (sip_listIterEnd(it) != 0) {
        out.push_back(*static_cast<int*>(sip_listGetValue(it)));
        sip_listNext(it);
    }
    sip_listIterDestroy(it);
    return out;
}

}  // namespace

TEST(SipList, EmptyListAndInsertionOrder) {
    List* list = sip_listCreate(nullptr, 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(sip_listPopFront(list), nullptr);
    EXPECT_EQ(sip_listFront(list), nullptr);
    EXPECT_EQ(sip_listSize(list), 0u);
    EXPECT_EQ(sip_listEmpty(list), 1);
    // Even an empty list hands out an iterator. It starts past the end, refuses to step with -2
    // and still has to be destroyed.
    ListIter* it = sip_listBegin(list);
    EXPECT_EQ(sip_listIterEnd(it), 0);
    EXPECT_EQ(sip_listNext(it), -2);
    sip_listIterDestroy(it);

    // The list stores the pointers it is given, so this array must outlive it. The calls build
    // {2}, {1, 2}, {1, 2, 3} and {1, 2, 3, 4}: without a comparer, sip_listInsert adds at the
    // back.
    int v[4] = {1, 2, 3, 4};
    sip_listPushBack(list, &v[1]);
    sip_listPushFront(list, &v[0]);
    sip_listInsert(list, &v[2]);
    sip_listPushBack(list, &v[3]);
    EXPECT_EQ(walk(list), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(*static_cast<int*>(sip_listPopFront(list)), 1);
    EXPECT_EQ(sip_listSize(list), 3u);
    // Three elements are still linked here. They are stack ints, so the test relies on the list
    // releasing its own nodes and not the values.
    EXPECT_EQ(sip_listDestroy(list), 0);
}

TEST(SipList, EraseDuringWalk) {
    List* list = sip_listCreate(nullptr, 0);
    int v[5] = {0, 1, 2, 3, 4};
    for (int& x : v) sip_listPushBack(list, &x);
    ListIter* it = sip_listBegin(list);
    // The walk steps forward itself only when nothing was erased. It erases 0 and lands on 1,
    // steps to 2, erases it and lands on 3, steps to 4, and erases that to arrive past the end.
    // The list argument may be null because the iterator is enough to find the element.
    while (sip_listIterEnd(it) != 0) {
        int x = *static_cast<int*>(sip_listGetValue(it));
        if (x % 2 == 0) {
            ASSERT_EQ(sip_listErase(nullptr, it), 0);  // already on the next element
        } else {
            sip_listNext(it);
        }
    }
    EXPECT_EQ(sip_listErase(nullptr, it), -2);
    sip_listIterDestroy(it);
    EXPECT_EQ(walk(list), (std::vector<int>{1, 3}));
    // Erasing the last element leaves the iterator past the end.
    it = sip_listBegin(list);
    // The list holds {1, 3} now, so one step reaches 3, the last element.
    sip_listNext(it);
    EXPECT_EQ(sip_listErase(nullptr, it), 0);
    EXPECT_EQ(sip_listIterEnd(it), 0);
    EXPECT_EQ(sip_listGetValue(it), nullptr);
    sip_listIterDestroy(it);
    sip_listDestroy(list);
}

TEST(SipList, SortedListsAndRefusals) {
    siptest::LogCapture log;
    // The second argument asks for a sorted list, which cannot exist without a comparer, so the
    // call gives null and logs the reason. The capture is set up first so that it sees the
    // message.
    EXPECT_EQ(sip_listCreate(nullptr, 1), nullptr);
    EXPECT_TRUE(log.contains("fn is invalid"));
    List* list = sip_listCreate(cmpInt, 1);
    int v[] = {5, 1, 3, 3, 9};
    for (int& x : v) sip_listInsert(list, &x);
    EXPECT_EQ(walk(list), (std::vector<int>{1, 3, 3, 5, 9}));
    // Among equal elements the newest comes first.
    ListIter* it = sip_listBegin(list);
    sip_listNext(it);
    // Both candidates have the value 3, so only the address tells them apart. One step past 1 must
    // land on v[3], which was inserted after v[2].
    EXPECT_EQ(sip_listGetValue(it), &v[3]);
    sip_listIterDestroy(it);
    int extra = 0;
    // Pushing at a chosen end could break the order, so a sorted list takes new elements through
    // sip_listInsert alone.
    EXPECT_EQ(sip_listPushFront(list, &extra), -2);
    EXPECT_EQ(sip_listPushBack(list, &extra), -2);
    EXPECT_TRUE(log.contains("the list is a sorted list"));
    sip_listDestroy(list);
    // The two queries treat a null list as an empty one, while destroying null is reported as an
    // error.
    EXPECT_EQ(sip_listSize(nullptr), 0u);
    EXPECT_EQ(sip_listEmpty(nullptr), 1);
    EXPECT_EQ(sip_listDestroy(nullptr), -2);
}

TEST(SipMap, MatchesAnOrderedReferenceUnderRandomOperations) {
    KVMap* map = sip_mapCreate(cmpInt);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(sip_mapBegin(map), nullptr);  // the standard walk over an empty map does nothing
    EXPECT_EQ(sip_mapIterEnd(nullptr), 0);
    EXPECT_EQ(sip_mapIterDestroy(nullptr), -1);

    // The map keeps pointers into this vector, as keys and as values, so it must not be resized or
    // reordered once the inserts begin.
    std::vector<int> keys(2000);
    for (int i = 0; i < 2000; ++i) keys[i] = i;
    // The fixed seed repeats the same shuffle on every run with a given standard library, so a
    // failure can be reproduced.
    std::mt19937 rng(7);
    std::shuffle(keys.begin(), keys.end(), rng);
    std::map<int, int*> ref;
    for (int& k : keys) {
        ASSERT_EQ(sip_mapInsert(map, &k, &k), 0);
        ref[k] = &k;
    }
    // A copy at another address shows that duplicates are recognised through the comparer and not
    // by pointer.
    int dup = keys[0];
    int other = 0;
    EXPECT_EQ(sip_mapInsert(map, &dup, &other), -1);
    KVMapIter* found = sip_mapFind(map, &dup);
    EXPECT_EQ(sip_mapGetValue(found), ref[dup]);  // the old value stays
    sip_mapIterDestroy(found);
    int absent = 5000;
    // A failed search still returns an iterator, already past the end, and the caller has to
    // destroy it. This differs from sip_mapBegin on an empty map, which returns null.
    found = sip_mapFind(map, &absent);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(sip_mapIterEnd(found), 0);
    sip_mapIterDestroy(found);

    // Erase every third key while walking, then compare the order.
    KVMapIter* it = sip_mapBegin(map);
    EXPECT_EQ(sip_mapIterBegin(it), 0);
    while (sip_mapIterEnd(it) != 0) {
        // The key is copied before the erase because the iterator moves on to the following entry,
        // while the reference still needs the old key. That is also why sip_mapNext is called only
        // in the other branch.
        int k = *static_cast<int*>(sip_mapGetKey(it));
        if (k % 3 == 0) {
            ASSERT_EQ(sip_mapErase(map, it), 0);
            ref.erase(k);
        } else {
            sip_mapNext(it);
        }
    }
    EXPECT_EQ(sip_mapErase(map, it), -1);
    sip_mapIterDestroy(it);
    // The multiples of 3 from 0 to 1998 are 667 keys, so 1333 of the 2000 remain in both
    // containers.
    ASSERT_EQ(sip_mapSize(map), ref.size());
    it = sip_mapBegin(map);
    // Both containers are walked in step. The checks after the loop then show that the map ends
    // exactly where the reference does and has no extra entries.
    for (auto& kv : ref) {
        ASSERT_NE(sip_mapIterEnd(it), 0);
        EXPECT_EQ(*static_cast<int*>(sip_mapGetKey(it)), kv.first);
        sip_mapNext(it);
    }
    EXPECT_EQ(sip_mapIterEnd(it), 0);
    EXPECT_EQ(sip_mapNext(it), -1);
    sip_mapIterDestroy(it);
    EXPECT_EQ(sip_mapDestroy(map), 0);
    EXPECT_EQ(sip_mapDestroy(nullptr), -1);
    EXPECT_EQ(sip_mapCreate(nullptr), nullptr);
}

namespace {
struct Timer {
    uint64_t expiry;
    int id;
};
// This is a yes-or-no test, not a three-way comparison like cmpInt: it returns 1 if a expires
// strictly earlier and 0 otherwise, including for equal times.
int before(const void* a, const void* b) {
    return static_cast<const Timer*>(a)->expiry < static_cast<const Timer*>(b)->expiry;
}
}  // namespace

TEST(SipMinHeap, PopsInExpiryOrder) {
    siptest::LogCapture log;
    EXPECT_EQ(sip_minHeapCreate(nullptr), nullptr);
    EXPECT_TRUE(log.contains("fn is NULL"));
    MinHeap* heap = sip_minHeapCreate(before);
    std::vector<Timer> timers;
    std::mt19937 rng(3);
    // The vector is filled completely before the first insert. The heap stores addresses of its
    // elements, and a later push_back could move them. Expiries run from 0 to 49, so 500 timers
    // share each value about ten times.
    for (int i = 0; i < 500; ++i) timers.push_back({rng() % 50, i});  // many equal keys
    for (auto& t : timers) ASSERT_EQ(sip_minHeapInsert(heap, &t), 0);
    EXPECT_EQ(sip_minHeapSize(heap), 500);
    uint64_t last = 0;
    // Order alone would not reveal a timer lost or returned twice among equal expiries, so each id
    // is ticked off as well.
    std::vector<bool> seen(500, false);
    while (sip_minHeapSize(heap) > 0) {
        // sip_minHeapTop leaves the element in place, so it has to be read before sip_minHeapPop
        // removes it.
        Timer* t = static_cast<Timer*>(sip_minHeapTop(heap));
        ASSERT_GE(t->expiry, last);
        last = t->expiry;
        seen[t->id] = true;
        sip_minHeapPop(heap);
    }
    for (bool s : seen) EXPECT_TRUE(s);
    EXPECT_EQ(sip_minHeapTop(heap), nullptr);
    sip_minHeapPop(heap);  // nothing happens on an empty heap
    // A heap that has been drained can be filled again.
    Timer one{1, 0};
    sip_minHeapInsert(heap, &one);
    sip_minHeapPop(heap);
    EXPECT_EQ(sip_minHeapSize(heap), 0);
    EXPECT_EQ(sip_minHeapDestroy(heap), 0);
    // A null heap reports -1, which keeps it distinct from an empty one; sip_listSize returns 0 in
    // that case.
    EXPECT_EQ(sip_minHeapSize(nullptr), -1);
    EXPECT_EQ(sip_minHeapDestroy(nullptr), -1);
}

namespace {
int g_hookAllocs = 0;
// Counts the requests tagged with the module "Sipstack" and tolerates a missing tag. The memory
// comes from the C heap like that of the other hooks here, so a block obtained under one table can
// be released under the next.
void* countingMalloc(const MallocTag* tag, size_t size, void*) {
    if (tag && strcmp(tag->module, "Sipstack") == 0) ++g_hookAllocs;
    return malloc(size);
}
void* plainRealloc(const MallocTag*, void* p, size_t n, void*) { return realloc(p, n); }
void plainFree(const MallocTag*, void* p, void*) { free(p); }
}  // namespace

TEST(SipMalloc, HookTableAndDuplicates) {
    siptest::LogCapture log;
    EXPECT_EQ(sip_mallocHook(nullptr), -2);
    // A table that lacks one of its functions is refused as a whole, here the allocating one.
    SipMemoryCtx bad = {nullptr, plainRealloc, plainFree, nullptr};
    EXPECT_EQ(sip_mallocHook(&bad), -2);
    EXPECT_TRUE(log.contains("invalid param"));
    SipMemoryCtx counting = {countingMalloc, plainRealloc, plainFree, nullptr};
    ASSERT_EQ(sip_mallocHook(&counting), 0);
    List* list = sip_listCreate(nullptr, 0);
    sip_listDestroy(list);
    EXPECT_GT(g_hookAllocs, 0);
    // Replaces the counting table, so that later allocations stop changing g_hookAllocs. Its
    // blocks come from malloc, which is what lets the checks below release the duplicates with
    // plain free.
    SipMemoryCtx standard = {[](const MallocTag*, size_t n, void*) { return malloc(n); }, plainRealloc,
                             plainFree, nullptr};
    sip_mallocHook(&standard);

    char* d = sip_strDup("abc", 3);
    EXPECT_STREQ(d, "abc");
    free(d);
    // Length 0 gives null, not an empty string, so callers cannot take a non-null result for
    // granted.
    EXPECT_EQ(sip_strDup("abc", 0), nullptr);
    EXPECT_EQ(sip_strDup(nullptr, 3), nullptr);
    // Quotes go only as a pair: an opening quote without a closing one stays. A single quote
    // character on its own is the exception and becomes an empty text.
    struct {
        const char* in;
        const char* out;
    } quotes[] = {{"\"a\"", "a"}, {"\"abc", "\"abc"}, {"\"", ""}, {"plain", "plain"}, {"\"\"", ""}};
    for (auto& q : quotes) {
        char* r = sip_strDupWwithoutQuote(q.in);
        ASSERT_NE(r, nullptr) << q.in;
        EXPECT_STREQ(r, q.out);
        free(r);
    }
    // Empty input gives null, whereas input that becomes empty by losing its quotes gives an
    // allocated empty string that must be freed.
    EXPECT_EQ(sip_strDupWwithoutQuote(""), nullptr);
    EXPECT_EQ(sip_strDupWwithoutQuote(nullptr), nullptr);
}

TEST(SipArena, BlocksComeFromTheSwitchedOnArenaAndAreKnownByAddress) {
    SipArena* arena = sip_arenaCreate(512);
    ASSERT_NE(arena, nullptr);
    // No arena is switched on yet, so this block comes from the hooks and belongs to no arena
    // chunk.
    void* heapBlock = SIP_MALLOC(32);
    EXPECT_EQ(sip_chunkKind(heapBlock), SIP_CHUNK_NONE);
    std::vector<char*> blocks;
    {
        SipArenaScope scope(arena);
        EXPECT_EQ(sip_arenaCurrent(), arena);
        // Many more bytes than the first chunk holds: further chunks follow.
        for (int i = 0; i < 40; ++i) {
            char* b = static_cast<char*>(SIP_MALLOC(1000));
            ASSERT_NE(b, nullptr);
            // Each block is filled with its own index so that the check after the scope can detect
            // an overlap.
            memset(b, i, 1000);
            blocks.push_back(b);
        }
        {
            SipArenaScope heap(nullptr);  // a nested scope back to the hooks
            void* inner = SIP_MALLOC(16);
            EXPECT_EQ(sip_chunkKind(inner), SIP_CHUNK_NONE);
            SIP_FREE(inner);
        }
        // Still true although a hook block was just made: that one was requested under the nested
        // null scope and does not count against this arena.
        EXPECT_TRUE(sip_arenaHoldsAll(arena));
        // A block too large for the arena comes from the hooks and is counted.
        void* large = SIP_MALLOC(64 * 1024);
        EXPECT_EQ(sip_chunkKind(large), SIP_CHUNK_NONE);
        EXPECT_FALSE(sip_arenaHoldsAll(arena));
        SIP_FREE(large);
    }
    EXPECT_EQ(sip_arenaCurrent(), nullptr);
    // Leaving the scope only stops new requests from going to the arena. The blocks stay readable
    // until sip_arenaDestroy.
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(sip_chunkKind(blocks[i]), SIP_CHUNK_ARENA);
        EXPECT_EQ(sip_arenaBlockSize(blocks[i]), 1000u);
        EXPECT_EQ(blocks[i][999], static_cast<char>(i));  // no block overlaps another
    }
    // An arena block given back or grown: freeing does nothing to the others,
    // growing outside the scope moves the text to the hooks.
    SIP_FREE(blocks[0]);
    // The contents are carried over, so byte 999 still holds the 1 written to the second block.
    // The result now belongs to the hooks and needs its own SIP_FREE; destroying the arena would
    // not release it.
    char* grown = static_cast<char*>(SIP_REALLOC(blocks[1], 4000));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(sip_chunkKind(grown), SIP_CHUNK_NONE);
    EXPECT_EQ(grown[999], 1);
    SIP_FREE(grown);
    EXPECT_EQ(blocks[2][0], 2);
    sip_arenaDestroy(arena);
    SIP_FREE(heapBlock);
}

TEST(SipArena, ArenasOfSeveralThreadsStayApart) {
    std::vector<std::thread> threads;
    // Four threads may add to this at once, so it is atomic; the total is read after the joins.
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &failures] {
            for (int round = 0; round < 200; ++round) {
                SipArena* arena = sip_arenaCreate(256);
                if (!arena) {
                    ++failures;
                    return;
                }
                std::vector<char*> blocks;
                {
                    SipArenaScope scope(arena);
                    // Twenty blocks of 300 bytes make 6000, far above the 256 the arena was
                    // created with, so every round has to add chunks while the other threads do
                    // the same.
                    for (int i = 0; i < 20; ++i) {
                        char* b = static_cast<char*>(SIP_MALLOC(300));
                        // The fill is the thread's number, so a block shared with another thread
                        // would show a foreign value in its last byte.
                        memset(b, t, 300);
                        blocks.push_back(b);
                    }
                }
                for (char* b : blocks)
                    if (sip_chunkKind(b) != SIP_CHUNK_ARENA || b[299] != t) ++failures;
                sip_arenaDestroy(arena);
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(SipHashFacade, DigestsAsLowerCaseHex) {
    // The last row uses a type the facade does not know: creating, updating and finishing still
    // succeed, and the digest is an empty string.
    struct {
        int type;
        std::string in;
        const char* out;
    } cases[] = {
        {SIP_HASH_MD5, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {SIP_HASH_MD5, "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {SIP_HASH_SHA256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {SIP_HASH_SHA256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {7, "abc", ""},
    };
    for (auto& c : cases) {
        SipHash* h = sip_hashCreate(c.type);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(sip_hashUpdate(h, c.in.data(), static_cast<int>(c.in.size())), 0);
        char out[128];
        // The filler proves that sip_hashFinal writes the terminator itself, also for the unknown
        // type. The longest result, SHA-256, takes 64 digits and the terminator.
        memset(out, 'x', sizeof out);
        EXPECT_EQ(sip_hashFinal(h, out), 0);
        EXPECT_STREQ(out, c.out);
        EXPECT_EQ(sip_hashDestroy(h), 0);
    }
    EXPECT_EQ(sip_hashUpdate(nullptr, "a", 1), -2);
    EXPECT_EQ(sip_hashDestroy(nullptr), -2);

    // Sixteen bytes become two digits each, leading zeros included, so the text needs 32
    // characters and a terminator.
    unsigned char zero[16] = {0};
    char hex[33] = {0};
    EXPECT_EQ(wrapper_md5Hex(zero, hex), 0);
    EXPECT_STREQ(hex, "00000000000000000000000000000000");
    EXPECT_EQ(wrapper_md5Update(nullptr, "a", 1), -1);
    EXPECT_EQ(wrapper_md5Final(nullptr, zero), -1);
}

TEST(SipFacades, SleepWaitsTheWholeInterval) {
    // One second and a tenth: the part below a second is waited too.
    uint64_t before = Tarsk::Infra::CTime::getCurrentMicroSecond();
    sip_usleep(1100000);
    uint64_t waited = Tarsk::Infra::CTime::getCurrentMicroSecond() - before;
    // Only the lower bound is checked, since the scheduler may wake the thread later than asked.
    EXPECT_GE(waited, 1100000u);
    before = Tarsk::Infra::CTime::getCurrentMicroSecond();
    sip_usleep(20000);
    EXPECT_GE(Tarsk::Infra::CTime::getCurrentMicroSecond() - before, 20000u);
}

TEST(SipFacades, InterrupterRemembersATriggerBeforeTheWait) {
    InterrupterImpl* it = sip_interrupterCreate();
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(sip_interrupterTrigger(it), 0);
    auto t0 = std::chrono::steady_clock::now();
    // A triggered wait and a timed-out wait both return 0, so the result cannot tell them apart.
    // The elapsed time is what shows that the earlier trigger was remembered.
    EXPECT_EQ(sip_interrupterWaitWithTime(it, 20000), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    // A wait without a trigger ends at its time-out.
    EXPECT_EQ(sip_interrupterWaitWithTime(it, 10), 0);
    // The trigger may come before or during the wait. Either order works because a trigger is kept
    // until a wait consumes it. The join must precede the destroy, as the thread uses the
    // interrupter.
    std::thread poster([it] { sip_interrupterTrigger(it); });
    EXPECT_EQ(sip_interrupterWaitWithTime(it, 20000), 0);
    poster.join();
    EXPECT_EQ(sip_interrupterDestroy(it), 0);
    EXPECT_EQ(sip_interrupterDestroy(nullptr), -2);
}

TEST(SipFacades, MutexesSemaphoresAndCounters) {
    EXPECT_EQ(sip_mutexCreate(2), nullptr);
    SipMutex* plain = sip_mutexCreate(SIP_MUTEX_PLAIN);
    SipMutex* rec = sip_mutexCreate(SIP_MUTEX_RECURSIVE);
    EXPECT_EQ(sip_mutexTryLock(plain), 0);
    EXPECT_EQ(sip_mutexUnlock(plain), 0);
    // Trying is refused for the recursive kind even though nobody holds it; such a mutex has to be
    // taken with sip_mutexLock.
    EXPECT_EQ(sip_mutexTryLock(rec), -1);
    EXPECT_EQ(sip_mutexLock(rec), 0);
    // The same thread may lock again, and each lock needs its own unlock.
    EXPECT_EQ(sip_mutexLock(rec), 0);
    EXPECT_EQ(sip_mutexUnlock(rec), 0);
    EXPECT_EQ(sip_mutexUnlock(rec), 0);
    EXPECT_EQ(sip_mutexLock(nullptr), -1);
    EXPECT_EQ(sip_mutexDestroy(plain), 0);
    EXPECT_EQ(sip_mutexDestroy(rec), 0);
    EXPECT_EQ(sip_mutexDestroy(nullptr), -1);

    // The count goes from 1 to 0 with the first try, which makes the second fail. The post brings
    // it back to 1, so the timed wait succeeds.
    SipSem* sem = sip_semCreate(1);
    EXPECT_EQ(sip_semTryPend(sem), 0);
    EXPECT_NE(sip_semTryPend(sem), 0);
    EXPECT_EQ(sip_semPost(sem), 0);
    EXPECT_EQ(sip_semPendWithTime(sem, 10), 0);
    EXPECT_EQ(sip_semDestroy(sem), 0);
    EXPECT_EQ(sip_semPend(nullptr), -1);

    SipAtomic* counter = sip_atomicCreate(1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([counter] {
            for (int i = 0; i < 1000; ++i) sip_atomicAdd(counter);
        });
    for (auto& th : threads) th.join();
    // Starting at 1, four threads add 1000 each and reach 4001. The decrement returns the new
    // value, 4000.
    EXPECT_EQ(sip_atomicDec(counter), 4000);
    sip_atomicDestroy(counter);
}

TEST(SipFacades, ThreadsTakeTheirAttributesAndStopWhenDestroyed) {
    EXPECT_EQ(sip_thrCreate(nullptr, nullptr, nullptr), nullptr);
    SipThreadAttr attr = {nullptr, 30, 1, 0, 0xFFFF};
    // The body needs its own handle to ask whether it should go on, but that handle exists only
    // once sip_thrCreate has returned. It is therefore given the address of t, which is filled in
    // before the start.
    auto body = [](void* user) -> long {
        SipThread** self = static_cast<SipThread**>(user);
        while (!*self) std::this_thread::yield();
        while (sip_thrLooping(*self)) sip_sleep(1);
        return 0;
    };
    SipThread* t = nullptr;
    SipThread* created = sip_thrCreate(&attr, body, &t);
    ASSERT_NE(created, nullptr);
    // A null name in the attributes is replaced by this default.
    EXPECT_STREQ(sip_thrGetName(created), "SIPSTACK");
    EXPECT_EQ(sip_thrGetPriority(created), 1);
    EXPECT_EQ(sip_thrGetPolicy(created), 1);
    t = created;
    ASSERT_EQ(sip_thrStart(t), 0);
    EXPECT_FALSE(sip_thrIsThreadOver(t));
    EXPECT_EQ(sip_thrDestroy(t), 0);  // stops and joins the looping thread first

    SipThreadAttr other = {"SipTU", 100, 0, 0, 0xFFFF};
    SipThread* u = sip_thrCreate(
        &other, [](void*) -> long { return 0; }, nullptr);
    EXPECT_STREQ(sip_thrGetName(u), "SipTU");
    // The reported priority is not simply the number passed in: 100 comes back as 64 here, and 30
    // came back as 1 above.
    EXPECT_EQ(sip_thrGetPriority(u), 64);
    EXPECT_EQ(sip_thrStart(u), 0);
    // Stopping succeeds even if the body has already returned, and afterwards the thread counts as
    // over.
    EXPECT_EQ(sip_thrStop(u), 0);
    EXPECT_TRUE(sip_thrIsThreadOver(u));
    sip_thrDestroy(u);
    EXPECT_EQ(sip_thrDestroy(nullptr), 0);
}

TEST(SipFacades, AddressHolderGivesNumericTexts) {
    // Type 0 stands for IPv4 and 1 for IPv6. A null expected text marks the mapped address, where
    // only the IPv4 part inside the result is compared.
    struct {
        const char* in;
        const char* out;
        int type;
    } cases[] = {{"127.0.0.1", "127.0.0.1", 0}, {"::1", "::1", 1}, {"::ffff:10.1.2.3", nullptr, 0}};
    for (auto& c : cases) {
        SipDomain* d = sip_domainCreate();
        ASSERT_EQ(sip_domainSetAddrName(d, c.in), 0) << c.in;
        char buf[64];
        ASSERT_NE(sip_domainGetIpStr(d, buf, sizeof buf), nullptr);
        // A mapped address is an IPv4 host; its text may keep the IPv6 form.
        if (c.out) {
            EXPECT_STREQ(buf, c.out);
        } else {
            EXPECT_NE(strstr(buf, "10.1.2.3"), nullptr);
        }
        EXPECT_EQ(sip_domainGetAddrType(d), c.type);
        EXPECT_EQ(sip_domainDestory(d), 0);
    }
    // Resolving in one step gives the same texts, and the family.
    for (auto& c : cases) {
        char buf[64];
        // Starts at a value that is neither family, so the check also proves that the call wrote
        // it.
        int type = -1;
        ASSERT_EQ(sip_domainResolve(c.in, buf, sizeof buf, &type), buf) << c.in;
        if (c.out) {
            EXPECT_STREQ(buf, c.out);
        }
        EXPECT_EQ(type, c.type) << c.in;
    }
    char tight[10];
    EXPECT_EQ(sip_domainResolve("10.1.2.3", tight, 9, nullptr), tight);
    EXPECT_EQ(sip_domainResolve("10.11.12.13", tight, sizeof tight, nullptr), nullptr);  // no room
    SipDomain* d = sip_domainCreate();
    char buf[64];
    EXPECT_EQ(sip_domainGetIpStr(d, buf, sizeof buf), nullptr);  // nothing given yet
    EXPECT_EQ(sip_domainSetAddrName(d, nullptr), -2);
    sip_domainDestory(d);
}
