// Binary min-heap in an array (slot 1 is the root, the children of slot n are
// 2n and 2n + 1); the heap never owns its elements.
#pragma once

#include "Utils/SipDefs.h"

typedef int (*SipMinHeapBefore)(const void* a, const void* b);

struct MinHeap {
    uint32_t magic;
    void** slots;  // slots[1..count]; slot 0 is not used
    int32_t count;
    int32_t capacity;  // slots allocated, slot 0 included
    SipMinHeapBefore before;
};

SIP_INTERNAL MinHeap* sip_minHeapCreate(SipMinHeapBefore before);
SIP_INTERNAL int sip_minHeapDestroy(MinHeap* heap);
SIP_INTERNAL int sip_minHeapInsert(MinHeap* heap, void* data);
SIP_INTERNAL void* sip_minHeapTop(MinHeap* heap);
SIP_INTERNAL void sip_minHeapPop(MinHeap* heap);
SIP_INTERNAL int sip_minHeapSize(MinHeap* heap);
