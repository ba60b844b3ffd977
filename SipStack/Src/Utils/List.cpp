/*
 * A circular doubly linked list of caller-owned pointers, closed by a sentinel node inside the
 * List itself. Every insertion goes through linkBefore and every single removal through unlink,
 * which keep count in step with the links. Nodes are allocated and freed here, but the data they
 * point to is never freed. Lists and iterators carry a magic number that is checked before use.
 * There is no locking, so callers sharing a list must serialise their calls.
 */
#include "Utils/List.h"

#include "Utils/Malloc.h"

static const char* const kSipLogFile = "Src/Utils/List";

static bool list_checkValid(const List* list) {
    if (!list) {
        SIP_LOG(2, "List is invalid\n");
        return false;
    }
    if (list->magic != SIP_MAGIC_LIST) {
        SIP_LOG(2, "List private data is invalid\n");
        return false;
    }
    return true;
}

static bool iter_checkValid(const ListIter* iter) {
    if (!iter || iter->magic != SIP_MAGIC_LIST) {
        SIP_LOG(2, "List Iter private data is invalid");
        return false;
    }
    if (!iter->list || iter->list->magic != SIP_MAGIC_LIST) {
        SIP_LOG(2, "List private data is invalid");
        return false;
    }
    return true;
}

// The sentinel spares any null or end case: with pos at the head the node becomes the last, with
// pos at head.next the first. In an empty list both are the head, and the node gets it as both
// neighbours.
static void linkBefore(List* list, ListNode* pos, ListNode* node) {
    node->next = pos;
    node->prev = pos->prev;
    pos->prev->next = node;
    pos->prev = node;
    list->count++;
}

// Leaves the node's memory and its own links alone; the caller frees it.
static void unlink(List* list, ListNode* node) {
    node->prev->next = node->next;
    node->next->prev = node->prev;
    list->count--;
}

static ListNode* newNode(void* data) {
    ListNode* node = static_cast<ListNode*>(SIP_MALLOC(sizeof(ListNode)));
    if (!node) {
        SIP_LOG(2, "malloc ListNode failed");
        return nullptr;
    }
    node->prev = node->next = nullptr;
    node->data = data;
    return node;
}

static List* initList(List* list, SipListCmp cmp, int sorted) {
    list->magic = SIP_MAGIC_LIST;
    list->sorted = sorted;
    list->count = 0;
    // An empty list is a head that points to itself both ways.
    list->head.next = list->head.prev = &list->head;
    list->head.data = nullptr;
    list->cmp = cmp;
    return list;
}

List* sip_listCreate(SipListCmp cmp, int sorted) {
    // Sorted insertion calls cmp without testing it, so a sorted list without one is refused here.
    if (sorted == 1 && !cmp) {
        SIP_LOG(2, "fn is invalid\n");
        return nullptr;
    }
    List* list = static_cast<List*>(SIP_MALLOC(sizeof(List)));
    if (!list) {
        SIP_LOG(2, "list allocate List priv data failed.");
        return nullptr;
    }
    return initList(list, cmp, sorted);
}

// Builds an unsorted list in storage the caller provides. End it with sip_listRelease, which frees
// the nodes only; sip_listDestroy would also pass that storage to SIP_FREE.
List* sip_listPlace(void* at) { return initList(static_cast<List*>(at), nullptr, 0); }

static void freeNodes(List* list) {
    ListNode* node = list->head.next;
    while (node != &list->head) {
        // Read before the node is freed, as its links are gone afterwards.
        ListNode* next = node->next;
        SIP_FREE(node);
        node = next;
    }
    // Marks the list as ended, so a placed list that has been released fails the magic checks
    // until it is set up again.
    list->magic = 0;
}

void sip_listRelease(List* list) {
    if (list && list->magic == SIP_MAGIC_LIST) freeNodes(list);
}

int sip_listDestroy(List* list) {
    if (!list_checkValid(list)) return SIP_ERR_INVALID;
    freeNodes(list);
    SIP_FREE(list);
    return SIP_OK;
}

int sip_listEmpty(List* list) {
    if (!list_checkValid(list)) return 1;
    return list->count == 0 ? 1 : 0;
}

int sip_listInsert(List* list, void* data) {
    if (!list_checkValid(list)) return SIP_ERR_INVALID;
    // Allocated before any link changes, so running out of memory leaves the list as it was.
    ListNode* node = newNode(data);
    if (!node) return SIP_ERR_NOMEM;
    ListNode* pos = &list->head;
    if (list->sorted) {
        // Before the first element not smaller than the new one: among equal
        // elements the newest comes first.
        for (ListNode* it = list->head.next; it != &list->head; it = it->next) {
            // The stored element is the first argument. With a comparison by subtraction and 1, 3,
            // 5 in the list, inserting 4 gives -3, -1, 1 and stops before 5; inserting 9 finds no
            // match, so pos stays at the head and 9 goes last.
            if (list->cmp(it->data, data) >= 0) {
                pos = it;
                break;
            }
        }
    }
    linkBefore(list, pos, node);
    return SIP_OK;
}

static int pushAt(List* list, void* data, bool front) {
    if (!list_checkValid(list)) return SIP_ERR_INVALID;
    // Pushing at an end would break the order that sip_listInsert relies on.
    if (list->sorted == 1) {
        SIP_LOG(2, "the list is a sorted list\n");
        return SIP_ERR_INVALID;
    }
    ListNode* node = newNode(data);
    if (!node) return SIP_ERR_NOMEM;
    linkBefore(list, front ? list->head.next : &list->head, node);
    return SIP_OK;
}

int sip_listPushFront(List* list, void* data) { return pushAt(list, data, true); }
int sip_listPushBack(List* list, void* data) { return pushAt(list, data, false); }

// Null means an empty or invalid list, but also a stored null pointer; check the size first where
// null can be stored.
void* sip_listPopFront(List* list) {
    if (!list_checkValid(list) || list->count == 0) return nullptr;
    ListNode* node = list->head.next;
    void* data = node->data;
    unlink(list, node);
    SIP_FREE(node);
    return data;
}

void* sip_listFront(List* list) {
    if (!list_checkValid(list) || list->count == 0) return nullptr;
    return list->head.next->data;
}

uint32_t sip_listSize(List* list) {
    if (!list_checkValid(list)) return 0;
    return list->count;
}

// The iterator is a heap block that the caller ends with sip_listIterDestroy. On an empty list it
// starts at the end.
ListIter* sip_listBegin(List* list) {
    if (!list_checkValid(list)) return nullptr;
    ListIter* iter = static_cast<ListIter*>(SIP_MALLOC(sizeof(ListIter)));
    if (!iter) {
        SIP_LOG(2, "list allocate Iterator priv data failed.\n");
        return nullptr;
    }
    iter->magic = SIP_MAGIC_LIST;
    iter->list = list;
    // Points straight at a node: removing that node by anything but sip_listErase on this iterator
    // leaves it dangling.
    iter->current = list->head.next;
    return iter;
}

int sip_listNext(ListIter* iter) {
    if (!iter_checkValid(iter)) return SIP_ERR_INVALID;
    if (iter->current == &iter->list->head) return SIP_ERR_INVALID;
    iter->current = iter->current->next;
    return SIP_OK;
}

// Answers -1 while there is an element and 0 at the end. An invalid iterator also gives 0, so a
// loop that runs while the result is nonzero stops.
int sip_listIterEnd(ListIter* iter) {
    if (!iter_checkValid(iter)) return 0;
    return iter->current == &iter->list->head ? 0 : -1;
}

void* sip_listGetValue(ListIter* iter) {
    if (!iter_checkValid(iter)) return nullptr;
    if (iter->current == &iter->list->head) return nullptr;
    return iter->current->data;
}

// The list argument is ignored; the iterator knows its list.
int sip_listErase(List*, ListIter* iter) {
    if (!iter_checkValid(iter)) return SIP_ERR_INVALID;
    if (iter->current == &iter->list->head) return SIP_ERR_INVALID;
    ListNode* node = iter->current;
    // Moves on to the following element: erasing B from A, B, C leaves the iterator at C, so
    // calling sip_listNext as well would skip C.
    iter->current = node->next;
    unlink(iter->list, node);
    SIP_FREE(node);
    return SIP_OK;
}

int sip_listIterDestroy(ListIter* iter) {
    if (!iter) return SIP_ERR_INVALID;
    iter->magic = 0;
    SIP_FREE(iter);
    return SIP_OK;
}

// Walks from the front, so the cost grows with the index. An index out of range gives null without
// a log line.
void* sip_listAt(List* list, int index) {
    if (!list || list->magic != SIP_MAGIC_LIST || index < 0 || static_cast<uint32_t>(index) >= list->count)
        return nullptr;
    ListNode* node = list->head.next;
    while (index-- > 0) node = node->next;
    return node->data;
}

void* sip_listTakeAt(List* list, int index) {
    if (!list || list->magic != SIP_MAGIC_LIST || index < 0 || static_cast<uint32_t>(index) >= list->count)
        return nullptr;
    ListNode* node = list->head.next;
    while (index-- > 0) node = node->next;
    void* data = node->data;
    unlink(list, node);
    SIP_FREE(node);
    return data;
}
