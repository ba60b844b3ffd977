#include "Utils/MinHeap.h"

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
    heap->magic = SIP_MAGIC_MINHEAP;
    heap->before = before;
    return heap;
}

int sip_minHeapDestroy(MinHeap* heap) {
    if (!heap) {
        SIP_LOG(2, "minHeap is NULL\n");
        return SIP_ERR_FAILED;
    }
    heap->magic = 0;
    SIP_FREE(heap);
    return SIP_OK;
}

// Node number n (root = 1): the binary digits of n after its leading 1 say,
// from the most significant, 0 for the left and 1 for the right child.
static SipMinHeapNode* nodeAt(SipMinHeapNode* root, uint32_t n) {
    int bit = 31 - __builtin_clz(n) - 1;
    SipMinHeapNode* node = root;
    for (; bit >= 0 && node; --bit) node = ((n >> bit) & 1u) ? node->right : node->left;
    return node;
}

static void swapData(SipMinHeapNode* a, SipMinHeapNode* b) {
    void* tmp = a->data;
    a->data = b->data;
    b->data = tmp;
}

int sip_minHeapInsert(MinHeap* heap, void* data) {
    if (!heap) {
        SIP_LOG(2, "minHeap is NULL\n");
        return SIP_ERR_FAILED;
    }
    SipMinHeapNode* node = SIP_NEW(SipMinHeapNode);
    if (!node) {
        SIP_LOG(2, "SIP_MALLOC SipMinHeapNode failed\n");
        return SIP_ERR_FAILED;
    }
    node->data = data;
    node->heap = heap;
    uint32_t n = static_cast<uint32_t>(heap->count) + 1;
    if (n == 1) {
        heap->root = node;
    } else {
        SipMinHeapNode* parent = nodeAt(heap->root, n >> 1);
        node->parent = parent;
        if (n & 1u)
            parent->right = node;
        else
            parent->left = node;
    }
    heap->count = static_cast<int32_t>(n);
    while (node->parent && heap->before(node->data, node->parent->data)) {
        swapData(node, node->parent);
        node = node->parent;
    }
    return SIP_OK;
}

void* sip_minHeapTop(MinHeap* heap) {
    if (!heap) {
        SIP_LOG(2, "minHeap is NULL\n");
        return nullptr;
    }
    return heap->root ? heap->root->data : nullptr;
}

void sip_minHeapPop(MinHeap* heap) {
    if (!heap || heap->count <= 0 || !heap->root) return;
    if (heap->count == 1) {
        SIP_FREE(heap->root);
        heap->root = nullptr;
        heap->count = 0;
        return;
    }
    SipMinHeapNode* last = nodeAt(heap->root, static_cast<uint32_t>(heap->count));
    if (last->parent->left == last)
        last->parent->left = nullptr;
    else
        last->parent->right = nullptr;
    heap->count--;
    heap->root->data = last->data;
    SIP_FREE(last);
    // Sink: ties keep the node in place and prefer the left child.
    SipMinHeapNode* node = heap->root;
    for (;;) {
        SipMinHeapNode* chosen = node;
        if (node->left && heap->before(node->left->data, chosen->data)) chosen = node->left;
        if (node->right && heap->before(node->right->data, chosen->data)) chosen = node->right;
        if (chosen == node) break;
        swapData(node, chosen);
        node = chosen;
    }
}

int sip_minHeapSize(MinHeap* heap) {
    if (!heap) return SIP_ERR_FAILED;
    return heap->count;
}
