// Tagged allocator of the SIP core. Every allocation names its source place so
// that a debugging hook table can account for it.
#pragma once

#include "Utils/Arena.h"
#include "Utils/SipDefs.h"

struct MallocTag {
    const char* module;  // always "Sipstack"
    const char* file;
    const char* function;
    uint32_t line;
};

struct SipMemoryCtx {
    void* (*mallocHook)(const MallocTag* tag, size_t size, void* user);
    void* (*reallocHook)(const MallocTag* tag, void* block, size_t size, void* user);
    void (*freeHook)(const MallocTag* tag, void* block, void* user);
    void* user;
};

SIP_INTERNAL int sip_mallocHook(const SipMemoryCtx* ctx);
SIP_INTERNAL void* sip_malloc(size_t size, const char* file, const char* function, uint32_t line);
SIP_INTERNAL void* sip_realloc(void* block, int size, const char* file, const char* function, uint32_t line);
SIP_INTERNAL void sip_free(void* block, const char* file, const char* function, uint32_t line);
SIP_INTERNAL char* sip_strDup(const char* text, int length);
// The allocator hooks themselves, never a thread's arena (see Arena.h): for
// memory that outlives whatever arena is switched on.
SIP_INTERNAL void* sip_heapMalloc(size_t size, const char* file, const char* function, uint32_t line);
SIP_INTERNAL void sip_heapFree(void* block, const char* file, const char* function, uint32_t line);
SIP_INTERNAL char* sip_strDupWwithoutQuote(const char* text);

// sip_malloc with the common case inline: room left in this thread's arena.
inline void* sip_mallocInline(size_t size, const char* file, const char* function, uint32_t line) {
    if (!SIP_CHECK_ARENA_OWNERSHIP) {
        SipArena* arena = sip_tArena;
        const size_t need = sizeof(SipArenaBlockHead) + ((size + 7) & ~static_cast<size_t>(7));
        if (arena && size <= SIP_ARENA_LARGEST_BLOCK &&
            static_cast<size_t>(arena->end - arena->cur) >= need) {
            SipArenaBlockHead* head = reinterpret_cast<SipArenaBlockHead*>(arena->cur);
            head->size = static_cast<uint32_t>(size);
            head->magic = SIP_ARENA_BLOCK_MAGIC;
            arena->cur += need;
            return head + 1;
        }
    }
    return sip_malloc(size, file, function, line);
}

#define SIP_MALLOC(size) sip_mallocInline((size), kSipLogFile, __func__, __LINE__)
#define SIP_REALLOC(block, size) sip_realloc((block), (size), kSipLogFile, __func__, __LINE__)
#define SIP_FREE(block) sip_free((block), kSipLogFile, __func__, __LINE__)

// Allocates a zeroed T through the tagged allocator (the records are plain data).
#define SIP_NEW(T) static_cast<T*>(sip_callocInline(sizeof(T), kSipLogFile, __func__, __LINE__))
void* sip_callocTagged(size_t size, const char* file, const char* function, uint32_t line);
inline void* sip_callocInline(size_t size, const char* file, const char* function, uint32_t line) {
    void* p = sip_mallocInline(size, file, function, line);
    if (p) __builtin_memset(p, 0, size);
    return p;
}
