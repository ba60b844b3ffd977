/*
 * Keeps untyped pointers ordered by a caller's comparison so that the foremost is found at once.
 * Insertion appends at the end and swaps upwards; removal moves the last element to the root and
 * swaps downwards. Reading the top and popping it are separate calls, so fetch the pointer before
 * the pop drops it.
 */
#include "Utils/MinHeap.h"

#include <string.h>

#include <utility>

#include "Utils/Malloc.h"

static const char* const kSipLogFile = "Src/Utils/MinHeap";

MinHeap* sip_minHeapCreate(SipMinHeapBefore before) {
    if (!before) {
        SIP_LOG(2, "fn is NULL\n");
        return nullptr;
    }
    MinHeap* heap = SIP_NEW(MinHeap);
    if (!heap) {
        SIP_LOG(2, "sip_minHeap allocate priv data failed\n");
        return nullptr;
    }
    // SIP_NEW zeroed the record, so count and capacity start at 0 and the first insert allocates
    // the array.
    heap->magic = SIP_MAGIC_MINHEAP;
    heap->before = before;
    return heap;
}

int sip_minHeapDestroy(MinHeap* heap) {
    if (!heap) {
        SIP_LOG(2, "minHeap is NULL\n");
        return SIP_ERR_FAILED;
    }
    SIP_FREE(heap->slots);
    heap->magic = 0;
    SIP_FREE(heap);
    return SIP_OK;
}

// Room for one more element: the array doubles when full.
static bool reserveOne(MinHeap* heap) {
    // The new element goes to slot count + 1, which must lie below capacity: 64 slots hold 63
    // elements, and the 64th insert grows to 128.
    if (heap->count + 1 < heap->capacity) return true;
    int32_t capacity = heap->capacity > 0 ? heap->capacity * 2 : 64;
    void** slots = static_cast<void**>(SIP_MALLOC(static_cast<size_t>(capacity) * sizeof(void*)));
    // The old array is still in place, so a failed insert leaves the heap unchanged.
    if (!slots) return false;
    if (heap->count > 0) memcpy(slots, heap->slots, static_cast<size_t>(heap->count + 1) * sizeof(void*));
    SIP_FREE(heap->slots);
    heap->slots = slots;
    heap->capacity = capacity;
    return true;
}

int sip_minHeapInsert(MinHeap* heap, void* data) {
    if (!heap) {
        SIP_LOG(2, "minHeap is NULL\n");
        return SIP_ERR_FAILED;
    }
    if (!reserveOne(heap)) {
        SIP_LOG(2, "SIP_MALLOC minHeap slots failed\n");
        return SIP_ERR_FAILED;
    }
    void** slots = heap->slots;
    int32_t n = ++heap->count;
    slots[n] = data;
    // Parent of slot 5 is slot 2.
    while (n > 1 && heap->before(slots[n], slots[n / 2])) {
        std::swap(slots[n], slots[n / 2]);
        n /= 2;
    }
    return SIP_OK;
}

void* sip_minHeapTop(MinHeap* heap) {
    if (!heap) {
        SIP_LOG(2, "minHeap is NULL\n");
        return nullptr;
    }
    return heap->count > 0 ? heap->slots[1] : nullptr;
}

void sip_minHeapPop(MinHeap* heap) {
    if (!heap || heap->count <= 0) return;
    void** slots = heap->slots;
    // With one element this copies the slot onto itself, and count 0 then ends the loop at once.
    slots[1] = slots[heap->count];
    int32_t count = --heap->count;
    // Sink: ties keep the element in place and prefer the left child.
    int32_t n = 1;
    for (;;) {
        int32_t chosen = n;
        if (2 * n <= count && heap->before(slots[2 * n], slots[chosen])) chosen = 2 * n;
        // Compared with the winner so far, so the foremost child rises: for a numeric less-than, 5
        // over 3 and 2 swaps with 2.
        if (2 * n + 1 <= count && heap->before(slots[2 * n + 1], slots[chosen])) chosen = 2 * n + 1;
        if (chosen == n) break;
        std::swap(slots[n], slots[chosen]);
        n = chosen;
    }
}

int sip_minHeapSize(MinHeap* heap) {
    if (!heap) return SIP_ERR_FAILED;
    return heap->count;
}
