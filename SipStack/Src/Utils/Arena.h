// Block arenas behind the tagged allocator.
//
// An arena hands out blocks by bumping a cursor through chunks it takes from
// the allocator hooks; freeing one of its blocks does nothing, and destroying
// the arena returns all its chunks at once. A SIP message owns one: what
// sip_msgCreate and sip_msgParse allocate comes from it, so a parsed message
// costs a few chunk allocations instead of a hundred small ones, and
// sip_msgDestroy releases them together.
//
// While a thread has an arena switched on (SipArenaScope), every sip_malloc
// of that thread is served from it. sip_free and sip_realloc recognise arena
// blocks by address: a process-wide map records, per 256-byte granule of the
// address space, what kind of chunk owns it. Chunks are ordinary blocks of
// the allocator hooks (so leak and address checkers see them as such); only
// the granules that lie wholly inside a chunk are marked, so a granule never
// belongs to two owners.
//
// The granule map keeps a kind byte rather than a flag, so that further chunk
// kinds (for instance slabs of one block size for per-thread caches) can be
// recognised by sip_free the same way.
#pragma once

#include "Utils/SipDefs.h"

#if defined(__SANITIZE_ADDRESS__)
#define SIP_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SIP_ASAN 1
#endif
#endif

// AddressSanitizer builds check what the arena is trusted with.
#ifdef SIP_ASAN
constexpr bool SIP_CHECK_ARENA_OWNERSHIP = true;
#else
constexpr bool SIP_CHECK_ARENA_OWNERSHIP = false;
#endif

struct SipArenaChunk;

// The arena record: its chunks and the free room of the newest one.
struct SipArena {
    SipArenaChunk* chunks;
    char* cur;
    char* end;
    size_t nextChunk;     // room asked for the next chunk
    uint32_t heapBlocks;  // blocks the hooks served while the arena was switched on
};

// Each arena block is preceded by its requested size; blocks are 8-byte
// aligned. Larger blocks than SIP_ARENA_LARGEST_BLOCK come from the hooks.
struct SipArenaBlockHead {
    uint32_t size;
    uint32_t magic;
};
constexpr uint32_t SIP_ARENA_BLOCK_MAGIC = 0xA7E4B10Cu;
constexpr size_t SIP_ARENA_LARGEST_BLOCK = 2048;

// This thread's arena (sip_arenaSwitch); read by the inline allocation path.
extern __thread SipArena* sip_tArena __attribute__((tls_model("initial-exec")));

// Kinds of the granule map; 0 is memory the map does not own.
enum : uint8_t { SIP_CHUNK_NONE = 0, SIP_CHUNK_ARENA = 1 };

// A new arena whose first chunk has room for at least firstBytes of blocks;
// null when memory runs out.
SIP_INTERNAL SipArena* sip_arenaCreate(size_t firstBytes);
// Returns every chunk of the arena to the allocator hooks. Blocks taken from
// it must not be used afterwards; blocks of the hooks that they point to are
// not freed here.
SIP_INTERNAL void sip_arenaDestroy(SipArena* arena);
// The next chunk the arena takes holds at least bytes (a hint before a run of
// allocations of known size).
SIP_INTERNAL void sip_arenaReserve(SipArena* arena, size_t bytes);
// Fills the process-wide store of released chunks up to the given count
// (bounded by its capacity) with chunks already paged in, so that a stack
// starting to take traffic does not fault on every fresh chunk; answers the
// count it holds. Sanitizer builds keep no store and answer 0.
SIP_INTERNAL size_t sip_arenaStock(size_t chunks);
// A block from the arena, or null when the size is better served by the hooks.
SIP_INTERNAL void* sip_arenaAlloc(SipArena* arena, size_t size);

// Whether every block taken while the arena was switched on came from it
// (none was too large for it, no chunk was missing): an owner that makes all
// its changes with its arena switched on then holds nothing but arena blocks
// and need not free them one by one.
SIP_INTERNAL bool sip_arenaHoldsAll(const SipArena* arena);
// Heap blocks this thread has given back through sip_free so far, counted in
// AddressSanitizer builds only (0 otherwise): lets such a build check an
// owner that relies on sip_arenaHoldsAll.
SIP_INTERNAL uint32_t sip_heapFreeCount(void);

// The kind of chunk that owns the address (SIP_CHUNK_NONE for other memory).
SIP_INTERNAL uint8_t sip_chunkKind(const void* address);
// Size requested for an arena block.
SIP_INTERNAL size_t sip_arenaBlockSize(const void* block);
// An arena block given back before its arena ends (its memory stays with the
// arena until then).
SIP_INTERNAL void sip_arenaBlockFree(void* block);

// The arena that serves this thread's sip_malloc calls (null: the hooks).
SIP_INTERNAL SipArena* sip_arenaCurrent(void);
// Switches this thread's arena and returns the previous one.
SIP_INTERNAL SipArena* sip_arenaSwitch(SipArena* arena);

// Serves this thread's allocations from an arena (or, with null, from the
// hooks) for the lifetime of the scope.
class SipArenaScope {
public:
    explicit SipArenaScope(SipArena* arena) : m_saved(sip_arenaSwitch(arena)) {}
    ~SipArenaScope() { sip_arenaSwitch(m_saved); }
    SipArenaScope(const SipArenaScope&) = delete;
    SipArenaScope& operator=(const SipArenaScope&) = delete;

private:
    SipArena* m_saved;
};
