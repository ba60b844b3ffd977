// Doubly linked list of untyped pointers. The list never owns its elements.
#pragma once

#include "Utils/Malloc.h"
#include "Utils/SipDefs.h"

typedef int (*SipListCmp)(const void* a, const void* b);

struct ListNode {
    ListNode* prev;
    ListNode* next;
    void* data;
};

struct List {
    uint32_t magic;
    int32_t sorted;
    uint32_t count;
    ListNode head;  // sentinel: head.next is the first element, head.prev the last
    SipListCmp cmp;
};

struct ListIter {
    uint32_t magic;
    ListNode* current;  // the sentinel means past the end
    List* list;
};

SIP_INTERNAL List* sip_listCreate(SipListCmp cmp, int sorted);
SIP_INTERNAL int sip_listDestroy(List* list);
SIP_INTERNAL int sip_listEmpty(List* list);
SIP_INTERNAL int sip_listInsert(List* list, void* data);
SIP_INTERNAL int sip_listPushFront(List* list, void* data);
SIP_INTERNAL int sip_listPushBack(List* list, void* data);
SIP_INTERNAL void* sip_listPopFront(List* list);
SIP_INTERNAL void* sip_listFront(List* list);
SIP_INTERNAL uint32_t sip_listSize(List* list);
SIP_INTERNAL ListIter* sip_listBegin(List* list);
SIP_INTERNAL int sip_listNext(ListIter* iter);
SIP_INTERNAL int sip_listIterEnd(ListIter* iter);
SIP_INTERNAL void* sip_listGetValue(ListIter* iter);
SIP_INTERNAL int sip_listErase(List* unused, ListIter* iter);
SIP_INTERNAL int sip_listIterDestroy(ListIter* iter);

// Fast internal walks used by the message code: node-level access without an
// iterator allocation. They assume a valid list.
inline ListNode* sip_listFirstNode(List* list) { return list->head.next; }
inline bool sip_listIsEnd(List* list, ListNode* node) { return node == &list->head; }
// Data at index, or null when the index is outside the list.
SIP_INTERNAL void* sip_listAt(List* list, int index);
// Unlinks and frees the node at index; returns its data (null when absent).
SIP_INTERNAL void* sip_listTakeAt(List* list, int index);
// A list laid out inside a larger record (at: room for a List), unsorted and
// empty; sip_listRelease frees its nodes but not the record that holds it.
SIP_INTERNAL List* sip_listPlace(void* at);
SIP_INTERNAL void sip_listRelease(List* list);

// Appends to a live unsorted list: sip_listPushBack without its checks, for
// the message model's own lists. -4 when memory runs out.
inline int sip_listAppend(List* list, void* data) {
    ListNode* node =
        static_cast<ListNode*>(sip_mallocInline(sizeof(ListNode), "Src/Utils/List", __func__, __LINE__));
    if (!node) return SIP_ERR_NOMEM;
    node->data = data;
    node->next = &list->head;
    node->prev = list->head.prev;
    list->head.prev->next = node;
    list->head.prev = node;
    list->count++;
    return SIP_OK;
}
