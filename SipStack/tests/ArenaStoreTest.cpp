// The store of chunks that arenas let go, which serves later arenas of any
// thread without the allocator hooks. Sanitized builds keep no store (every
// chunk goes back to the hooks, where the address checker sees it), so these
// cases mean something only in a build without the sanitizers: they carry
// the label "plain", which keeps them out of a sanitized build.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "Utils/Arena.h"
#include "Utils/Malloc.h"

namespace {

void* plainMalloc(const MallocTag*, size_t n, void*) { return malloc(n); }
void* plainRealloc(const MallocTag*, void* p, size_t n, void*) { return realloc(p, n); }
void plainFree(const MallocTag*, void* p, void*) { free(p); }

// Counts the blocks taken from the allocator hooks while it lives.
class HookBlockCounter {
public:
    HookBlockCounter() {
        SipMemoryCtx counting = {[](const MallocTag* tag, size_t n, void* user) {
                                     ++*static_cast<std::atomic<int>*>(user);
                                     return plainMalloc(tag, n, nullptr);
                                 },
                                 plainRealloc, plainFree, &m_blocks};
        m_installed = sip_mallocHook(&counting) == 0;
    }
    ~HookBlockCounter() {
        SipMemoryCtx standard = {plainMalloc, plainRealloc, plainFree, nullptr};
        sip_mallocHook(&standard);
    }
    bool installed() const { return m_installed; }
    int blocks() const { return m_blocks.load(); }

private:
    std::atomic<int> m_blocks{0};
    bool m_installed = false;
};

}  // namespace

// Messages are mostly made on one thread and destroyed on another: the
// chunks that the destroying thread lets go serve the next arenas of the
// making thread instead of new blocks of the hooks.
TEST(SipArena, ChunksLetGoOnOneThreadServeArenasOfAnother) {
    if (SIP_CHECK_ARENA_OWNERSHIP) GTEST_SKIP() << "sanitizer builds give every chunk back to the hooks";
    const int kArenas = 40;
    std::vector<SipArena*> arenas;
    std::thread([&] {
        for (int i = 0; i < kArenas; ++i) arenas.push_back(sip_arenaCreate(256));
    }).join();
    ASSERT_EQ(std::count(arenas.begin(), arenas.end(), nullptr), 0);
    std::thread([&] {
        for (SipArena* a : arenas) sip_arenaDestroy(a);
    }).join();

    {
        HookBlockCounter hooks;
        ASSERT_TRUE(hooks.installed());
        std::thread([&] {
            arenas.clear();
            for (int i = 0; i < kArenas; ++i) arenas.push_back(sip_arenaCreate(256));
            for (SipArena* a : arenas) sip_arenaDestroy(a);
        }).join();
        EXPECT_EQ(hooks.blocks(), 0);
    }
    EXPECT_EQ(std::count(arenas.begin(), arenas.end(), nullptr), 0);
}

// A stocked store serves the first arenas of any thread without the hooks, up
// to its capacity.
TEST(SipArena, StockedChunksServeTheFirstArenas) {
    if (SIP_CHECK_ARENA_OWNERSHIP) GTEST_SKIP() << "sanitizer builds keep no store of chunks";
    const int kArenas = 48;
    EXPECT_EQ(sip_arenaStock(kArenas), size_t(kArenas));
    EXPECT_EQ(sip_arenaStock(kArenas), size_t(kArenas));  // already full to that count

    std::vector<SipArena*> arenas;
    {
        HookBlockCounter hooks;
        ASSERT_TRUE(hooks.installed());
        std::thread([&] {
            for (int i = 0; i < kArenas; ++i) arenas.push_back(sip_arenaCreate(256));
        }).join();
        EXPECT_EQ(hooks.blocks(), 0);
    }
    for (SipArena* a : arenas) sip_arenaDestroy(a);
    EXPECT_EQ(std::count(arenas.begin(), arenas.end(), nullptr), 0);
    EXPECT_EQ(sip_arenaStock(1 << 20), size_t(1024));  // bounded by the store
}
