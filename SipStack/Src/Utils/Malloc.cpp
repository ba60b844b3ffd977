#include "Utils/Malloc.h"

#include <stdlib.h>
#include <string.h>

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

void* sip_malloc(size_t size, const char* file, const char* function, uint32_t line) {
    MallocTag tag = {"Sipstack", file, function, line};
    return g_MemoryCtx.mallocHook(&tag, size, g_MemoryCtx.user);
}

void* sip_realloc(void* block, int size, const char* file, const char* function, uint32_t line) {
    MallocTag tag = {"Sipstack", file, function, line};
    return g_MemoryCtx.reallocHook(&tag, block, static_cast<size_t>(static_cast<long>(size)),
                                   g_MemoryCtx.user);
}

void sip_free(void* block, const char* file, const char* function, uint32_t line) {
    MallocTag tag = {"Sipstack", file, function, line};
    g_MemoryCtx.freeHook(&tag, block, g_MemoryCtx.user);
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
