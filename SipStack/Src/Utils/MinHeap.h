// Binary min-heap over a complete tree of linked nodes; the heap never owns its elements.
#pragma once

#include "Utils/SipDefs.h"

typedef int (*SipMinHeapBefore)(const void* a, const void* b);

struct MinHeap;

struct SipMinHeapNode {
    SipMinHeapNode* left;
    SipMinHeapNode* right;
    SipMinHeapNode* parent;
    void* data;
    MinHeap* heap;
};

struct MinHeap {
    uint32_t magic;
    SipMinHeapNode* root;
    int32_t count;
    SipMinHeapBefore before;
};

SIP_INTERNAL MinHeap* sip_minHeapCreate(SipMinHeapBefore before);
SIP_INTERNAL int sip_minHeapDestroy(MinHeap* heap);
SIP_INTERNAL int sip_minHeapInsert(MinHeap* heap, void* data);
SIP_INTERNAL void* sip_minHeapTop(MinHeap* heap);
SIP_INTERNAL void sip_minHeapPop(MinHeap* heap);
SIP_INTERNAL int sip_minHeapSize(MinHeap* heap);
