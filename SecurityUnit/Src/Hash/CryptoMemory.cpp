/*
 * Wraps calloc and realloc, so blocks are released with free; bytes added by a resize are not
 * zeroed.
 */
#include <stdlib.h>

#include "Hash/SecUnitHash.h"

void* SecUnit_CryptoMalloc(size_t size) { return calloc(1, size); }

void* SecUnit_CryptoResize(void* block, size_t size) {
    if (!block) return SecUnit_CryptoMalloc(size);
    void* resized = realloc(block, size);
    if (!resized) free(block);
    return resized;
}
