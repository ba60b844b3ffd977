#include "Utils/Malloc.h"

#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <type_traits>

#include "Utils/Arena.h"

#ifdef SIP_ASAN
#include <sanitizer/asan_interface.h>
#endif

static const char* const kSipLogFile = "Src/Utils/Malloc";

namespace {
void* defaultMalloc(const MallocTag*, size_t size, void*) { return malloc(size); }
void* defaultRealloc(const MallocTag*, void* block, size_t size, void*) { return realloc(block, size); }
void defaultFree(const MallocTag*, void* block, void*) { free(block); }
}  // namespace

// One table per process, meant to be set before the first allocation.
static SipMemoryCtx g_MemoryCtx = {defaultMalloc, defaultRealloc, defaultFree, nullptr};

int sip_mallocHook(const SipMemoryCtx* ctx) {
    if (!ctx || !ctx->mallocHook || !ctx->freeHook) {
        SIP_LOG(2, "invalid param");
        return SIP_ERR_INVALID;
    }
    g_MemoryCtx = *ctx;
    return SIP_OK;
}

// ---------------------------------------------------------------------------
// Granule map: one kind byte per 256 bytes of the address space, in leaves of
// 2^20 granules (256 MiB) made on first use and kept for the process.

namespace {

constexpr unsigned kGranuleShift = 8;
constexpr uintptr_t kGranule = uintptr_t(1) << kGranuleShift;
constexpr unsigned kLeafBits = 20;
constexpr unsigned kAddressBits = 47;  // user space of x86-64 and arm64 Linux
constexpr size_t kLeaves = size_t(1) << (kAddressBits - kGranuleShift - kLeafBits);

uint8_t* g_leaves[kLeaves];

uint8_t* leafOf(uintptr_t granule, bool create) {
    const size_t index = granule >> kLeafBits;
    if (index >= kLeaves) return nullptr;
    uint8_t* leaf = __atomic_load_n(&g_leaves[index], __ATOMIC_ACQUIRE);
    if (leaf || !create) return leaf;
    uint8_t* fresh = static_cast<uint8_t*>(calloc(size_t(1) << kLeafBits, 1));
    if (!fresh) return nullptr;
    if (__atomic_compare_exchange_n(&g_leaves[index], &leaf, fresh, false, __ATOMIC_ACQ_REL,
                                    __ATOMIC_ACQUIRE))
        return fresh;
    free(fresh);  // another thread made it first
    return leaf;
}

// Marks the granules of [begin, end), both granule-aligned, leaf by leaf.
bool markGranules(uintptr_t begin, uintptr_t end, uint8_t kind) {
    constexpr uintptr_t kLeafMask = (uintptr_t(1) << kLeafBits) - 1;
    uintptr_t g = begin >> kGranuleShift;
    const uintptr_t last = end >> kGranuleShift;
    while (g < last) {
        const uintptr_t leafEnd = (g | kLeafMask) + 1;
        const uintptr_t stop = leafEnd < last ? leafEnd : last;
        uint8_t* leaf = leafOf(g, kind != SIP_CHUNK_NONE);
        if (!leaf) {
            if (kind != SIP_CHUNK_NONE) return false;
            g = stop;  // nothing marked there
            continue;
        }
        for (; g < stop; ++g) __atomic_store_n(&leaf[g & kLeafMask], kind, __ATOMIC_RELAXED);
    }
    return true;
}

}  // namespace

uint8_t sip_chunkKind(const void* address) {
    const uintptr_t granule = reinterpret_cast<uintptr_t>(address) >> kGranuleShift;
    const uint8_t* leaf = leafOf(granule, false);
    if (!leaf) return SIP_CHUNK_NONE;
    return __atomic_load_n(&leaf[granule & ((uintptr_t(1) << kLeafBits) - 1)], __ATOMIC_RELAXED);
}

// ---------------------------------------------------------------------------
// Arenas

namespace {

// Under AddressSanitizer a poisoned gap follows every block, the unused rest
// of a chunk is poisoned, and a block given back is poisoned again, so that
// overruns and uses after free inside an arena are reported as on the heap.
using BlockHead = SipArenaBlockHead;
constexpr uint32_t kBlockMagic = SIP_ARENA_BLOCK_MAGIC;
#ifdef SIP_ASAN
constexpr size_t kRedZone = 8;
#else
constexpr size_t kRedZone = 0;
#endif
// Larger blocks come from the hooks directly: an arena chunk is sized for the
// many small records of a message, not for a big body.
constexpr size_t kLargestBlock = SIP_ARENA_LARGEST_BLOCK;
constexpr size_t kDefaultChunk = 4096;

}  // namespace

struct SipArenaChunk {
    SipArenaChunk* next;
    void* raw;      // the block of the hooks that holds the chunk
    uintptr_t end;  // end of the marked granules
    bool standard;  // of the usual size: worth keeping for the next arena
};

namespace {

using Chunk = SipArenaChunk;

inline size_t align8(size_t n) { return (n + 7) & ~size_t(7); }

inline void poison(const void* p, size_t n) {
#ifdef SIP_ASAN
    ASAN_POISON_MEMORY_REGION(p, n);
#else
    (void)p;
    (void)n;
#endif
}

inline void unpoison(const void* p, size_t n) {
#ifdef SIP_ASAN
    ASAN_UNPOISON_MEMORY_REGION(p, n);
#else
    (void)p;
    (void)n;
#endif
}

}  // namespace

// Chunks of the usual size are kept for the next arenas instead of going
// back to the hooks (they keep their marks while they wait). A thread keeps a
// few itself; beyond that it hands a batch to a process-wide pool, and a
// thread that has none left takes a batch from there. Messages are mostly
// made on one thread (a worker parses, the transaction user answers) and
// destroyed on another (the transaction manager): through the pool their
// chunks come back to the thread that makes the next ones, already paged in,
// rather than being freed into the malloc arena of a thread that no longer
// allocates while the maker grows its own. The pool is bounded; what it does
// not take goes back to the hooks. Sanitizer builds give every chunk back, so
// that a use after the arena's end is reported.
namespace {

constexpr size_t kStandardRaw = 8192;
constexpr int kKeptChunks = 32;
constexpr int kChunkBatch = kKeptChunks / 2;  // moved to or from the pool at once
constexpr size_t kPooledChunks = 1024;        // 8 MiB

struct KeptChunks {
    Chunk* chunks[kKeptChunks] = {};
    int count = 0;
    ~KeptChunks();
};

thread_local KeptChunks t_kept;

// Trivially destructible: threads may still use it while the process ends.
struct ChunkPool {
    std::mutex lock;
    Chunk* head = nullptr;  // linked through Chunk::next
    size_t count = 0;
};

static_assert(std::is_trivially_destructible<ChunkPool>::value, "the pool outlives static destruction");
ChunkPool g_pool;

}  // namespace

static void freeChunk(Chunk* chunk) {
    void* raw = chunk->raw;
    markGranules(reinterpret_cast<uintptr_t>(chunk), chunk->end, SIP_CHUNK_NONE);
    sip_heapFree(raw, kSipLogFile, __func__, __LINE__);
}

// Puts chunks into the pool; those it has no room for go back to the hooks.
static void giveToPool(Chunk* const* chunks, int count) {
    int given = 0;
    {
        std::lock_guard<std::mutex> guard(g_pool.lock);
        for (; given < count && g_pool.count < kPooledChunks; ++given) {
            chunks[given]->next = g_pool.head;
            g_pool.head = chunks[given];
            ++g_pool.count;
        }
    }
    for (; given < count; ++given) freeChunk(chunks[given]);
}

// A thread that ends leaves its chunks to the others.
KeptChunks::~KeptChunks() {
    giveToPool(chunks, count);
    count = 0;
}

// Moves the older half of this thread's kept chunks to the pool.
static void handToPool(KeptChunks& kept) {
    giveToPool(kept.chunks, kChunkBatch);
    kept.count -= kChunkBatch;
    memmove(kept.chunks, kept.chunks + kChunkBatch, static_cast<size_t>(kept.count) * sizeof(Chunk*));
}

// Fills this thread's empty store with up to a batch from the pool.
static void takeFromPool(KeptChunks& kept) {
    std::lock_guard<std::mutex> guard(g_pool.lock);
    while (g_pool.head && kept.count < kChunkBatch) {
        Chunk* chunk = g_pool.head;
        g_pool.head = chunk->next;
        --g_pool.count;
        kept.chunks[kept.count++] = chunk;
    }
}

static Chunk* takeKeptChunk() {
    if (t_kept.count == 0) takeFromPool(t_kept);
    return t_kept.count > 0 ? t_kept.chunks[--t_kept.count] : nullptr;
}

// A chunk of rawSize bytes from the hooks, its granules marked; they are
// cleared before it goes back.
static Chunk* chunkFromHooks(size_t rawSize) {
    void* raw = sip_heapMalloc(rawSize, kSipLogFile, __func__, __LINE__);
    if (!raw) return nullptr;
    const uintptr_t first = (reinterpret_cast<uintptr_t>(raw) + kGranule - 1) & ~(kGranule - 1);
    const uintptr_t last = (reinterpret_cast<uintptr_t>(raw) + rawSize) & ~(kGranule - 1);
    if (!markGranules(first, last, SIP_CHUNK_ARENA)) {
        markGranules(first, last, SIP_CHUNK_NONE);
        sip_heapFree(raw, kSipLogFile, __func__, __LINE__);
        return nullptr;
    }
    Chunk* chunk = reinterpret_cast<Chunk*>(first);
    chunk->raw = raw;
    chunk->end = last;
    chunk->standard = rawSize == kStandardRaw;
    return chunk;
}

// A chunk with room for at least bytes after its header.
static Chunk* newChunk(size_t bytes, char** begin, char** end) {
    size_t rawSize = align8(sizeof(Chunk)) + bytes + 2 * kGranule;
    Chunk* chunk = nullptr;
    if (rawSize <= kStandardRaw) {
        rawSize = kStandardRaw;
        if (!SIP_CHECK_ARENA_OWNERSHIP) chunk = takeKeptChunk();
    }
    if (!chunk) chunk = chunkFromHooks(rawSize);
    if (!chunk) return nullptr;
    chunk->next = nullptr;
    *begin = reinterpret_cast<char*>(chunk) + align8(sizeof(Chunk));
    *end = reinterpret_cast<char*>(chunk->end);
    poison(*begin, static_cast<size_t>(*end - *begin));
    return chunk;
}

size_t sip_arenaStock(size_t chunks) {
    if (SIP_CHECK_ARENA_OWNERSHIP) return 0;
    if (chunks > kPooledChunks) chunks = kPooledChunks;
    size_t pooled = 0;
    {
        std::lock_guard<std::mutex> guard(g_pool.lock);
        pooled = g_pool.count;
    }
    Chunk* made[kChunkBatch];
    int count = 0;
    for (; pooled < chunks; ++pooled) {
        Chunk* chunk = chunkFromHooks(kStandardRaw);
        if (!chunk) break;
        // Written now, so that the first messages do not wait for the pages.
        memset(chunk + 1, 0, chunk->end - reinterpret_cast<uintptr_t>(chunk + 1));
        made[count++] = chunk;
        if (count == kChunkBatch) {
            giveToPool(made, count);
            count = 0;
        }
    }
    giveToPool(made, count);
    return pooled;
}

static void releaseChunk(Chunk* chunk) {
    if (SIP_CHECK_ARENA_OWNERSHIP || !chunk->standard) {
        freeChunk(chunk);
        return;
    }
    if (t_kept.count == kKeptChunks) handToPool(t_kept);
    t_kept.chunks[t_kept.count++] = chunk;
}

SipArena* sip_arenaCreate(size_t firstBytes) {
    char* begin = nullptr;
    char* end = nullptr;
    Chunk* chunk = newChunk(align8(sizeof(SipArena)) + firstBytes, &begin, &end);
    if (!chunk) return nullptr;
    unpoison(begin, sizeof(SipArena));
    SipArena* arena = reinterpret_cast<SipArena*>(begin);
    arena->chunks = chunk;
    arena->cur = begin + align8(sizeof(SipArena));
    arena->end = end;
    arena->nextChunk = kDefaultChunk;
    arena->heapBlocks = 0;
    return arena;
}

bool sip_arenaHoldsAll(const SipArena* arena) { return arena && arena->heapBlocks == 0; }

void sip_arenaDestroy(SipArena* arena) {
    if (!arena) return;
    Chunk* chunk = arena->chunks;  // the first holds the arena record itself
    while (chunk) {
        Chunk* next = chunk->next;
        releaseChunk(chunk);
        chunk = next;
    }
}

void sip_arenaReserve(SipArena* arena, size_t bytes) {
    if (!arena) return;
    if (static_cast<size_t>(arena->end - arena->cur) >= bytes) return;
    if (bytes > arena->nextChunk) arena->nextChunk = bytes;
}

// Places a block at the cursor, which has room for need bytes.
static inline void* carve(SipArena* arena, size_t size, size_t need) {
    BlockHead* head = reinterpret_cast<BlockHead*>(arena->cur);
    unpoison(head, sizeof(BlockHead) + size);
    head->size = static_cast<uint32_t>(size);
    head->magic = kBlockMagic;
    arena->cur += need;
    return head + 1;
}

static inline size_t blockNeed(size_t size) { return sizeof(BlockHead) + align8(size) + kRedZone; }

// The cursor's chunk is full: a new one takes its place.
static void* allocInNewChunk(SipArena* arena, size_t size) {
    const size_t need = blockNeed(size);
    char* begin = nullptr;
    char* end = nullptr;
    Chunk* chunk = newChunk(need > arena->nextChunk ? need : arena->nextChunk, &begin, &end);
    if (!chunk) return nullptr;
    arena->nextChunk = kDefaultChunk;
    // New chunks go behind the first, which holds the arena record itself.
    chunk->next = arena->chunks->next;
    arena->chunks->next = chunk;
    arena->cur = begin;
    arena->end = end;
    return carve(arena, size, need);
}

void* sip_arenaAlloc(SipArena* arena, size_t size) {
    if (!arena || size > kLargestBlock) return nullptr;
    const size_t need = blockNeed(size);
    if (static_cast<size_t>(arena->end - arena->cur) < need) return allocInNewChunk(arena, size);
    return carve(arena, size, need);
}

size_t sip_arenaBlockSize(const void* block) { return (static_cast<const BlockHead*>(block) - 1)->size; }

void sip_arenaBlockFree(void* block) { poison(block, sip_arenaBlockSize(block)); }

// ---------------------------------------------------------------------------
// The thread's arena and the tagged allocator

// Initial-exec: every allocation reads it; it is one pointer.
__thread SipArena* sip_tArena __attribute__((tls_model("initial-exec")));

SipArena* sip_arenaCurrent(void) { return sip_tArena; }

SipArena* sip_arenaSwitch(SipArena* arena) {
    SipArena* previous = sip_tArena;
    sip_tArena = arena;
    return previous;
}

void* sip_heapMalloc(size_t size, const char* file, const char* function, uint32_t line) {
    MallocTag tag = {"Sipstack", file, function, line};
    return g_MemoryCtx.mallocHook(&tag, size, g_MemoryCtx.user);
}

void sip_heapFree(void* block, const char* file, const char* function, uint32_t line) {
    MallocTag tag = {"Sipstack", file, function, line};
    g_MemoryCtx.freeHook(&tag, block, g_MemoryCtx.user);
}

void* sip_malloc(size_t size, const char* file, const char* function, uint32_t line) {
    SipArena* arena = sip_tArena;
    if (arena && size <= kLargestBlock) {
        const size_t need = blockNeed(size);
        void* block = static_cast<size_t>(arena->end - arena->cur) >= need ? carve(arena, size, need)
                                                                           : allocInNewChunk(arena, size);
        if (block) return block;
    }
    if (arena) ++arena->heapBlocks;
    return sip_heapMalloc(size, file, function, line);
}

void* sip_realloc(void* block, int size, const char* file, const char* function, uint32_t line) {
    const size_t bytes = static_cast<size_t>(static_cast<long>(size));
    if (block && sip_chunkKind(block) == SIP_CHUNK_ARENA) {
        void* moved = sip_malloc(bytes, file, function, line);
        if (!moved) return nullptr;
        const size_t old = sip_arenaBlockSize(block);
        memcpy(moved, block, old < bytes ? old : bytes);
        sip_arenaBlockFree(block);
        return moved;
    }
    MallocTag tag = {"Sipstack", file, function, line};
    return g_MemoryCtx.reallocHook(&tag, block, bytes, g_MemoryCtx.user);
}

#ifdef SIP_ASAN
static thread_local uint32_t t_heapFrees;
uint32_t sip_heapFreeCount(void) { return t_heapFrees; }
#else
uint32_t sip_heapFreeCount(void) { return 0; }
#endif

void sip_free(void* block, const char* file, const char* function, uint32_t line) {
    if (block && sip_chunkKind(block) == SIP_CHUNK_ARENA) {
        sip_arenaBlockFree(block);
        return;
    }
#ifdef SIP_ASAN
    if (block) ++t_heapFrees;
#endif
    sip_heapFree(block, file, function, line);
}

void* sip_callocTagged(size_t size, const char* file, const char* function, uint32_t line) {
    void* p = sip_malloc(size, file, function, line);
    if (p) memset(p, 0, size);
    return p;
}

char* sip_strDup(const char* text, int length) {
    if (!text || length <= 0) return nullptr;
    char* copy = static_cast<char*>(SIP_MALLOC(static_cast<size_t>(length) + 1));
    if (!copy) return nullptr;
    memcpy(copy, text, static_cast<size_t>(length));
    copy[length] = '\0';
    return copy;
}

char* sip_strDupWwithoutQuote(const char* text) {
    if (!text || !*text) return nullptr;
    size_t len = strlen(text);
    if (text[0] == '"' && text[len - 1] == '"') {
        if (len == 1) {
            char* empty = static_cast<char*>(SIP_MALLOC(1));
            if (empty) empty[0] = '\0';
            return empty;
        }
        if (len == 2) {
            char* empty = static_cast<char*>(SIP_MALLOC(1));
            if (empty) empty[0] = '\0';
            return empty;
        }
        return sip_strDup(text + 1, static_cast<int>(len - 2));
    }
    return sip_strDup(text, static_cast<int>(len));
}
