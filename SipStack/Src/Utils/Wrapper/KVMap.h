// Ordered key/value map over an intrusive red-black tree. The map never owns
// its keys or values.
#pragma once

#include "Utils/SipDefs.h"

typedef int (*SipKVMapCmp)(const void* keyA, const void* keyB);

struct KVMapNode {
    void* key;
    void* value;
    int color;  // 1 red, 2 black
    KVMapNode* parent;
    KVMapNode* left;
    KVMapNode* right;
};

struct KVMap {
    SipKVMapCmp cmp;
    KVMapNode* root;
    KVMapNode nil;  // shared leaf: black, links to itself
    uint32_t count;
};

struct KVMapIter {
    KVMap* map;
    KVMapNode* current;  // null means past the end
};

SIP_INTERNAL KVMap* wrapper_kvmapCreate(SipKVMapCmp cmp);
SIP_INTERNAL int wrapper_kvmapDestroy(KVMap* map);
SIP_INTERNAL int wrapper_kvmapInsert(KVMap* map, void* key, void* value);
SIP_INTERNAL KVMapIter* wrapper_kvmapFind(KVMap* map, const void* key);
SIP_INTERNAL int wrapper_kvmapErase(KVMap* map, KVMapIter* iter);
SIP_INTERNAL KVMapIter* wrapper_kvmapBegin(KVMap* map);
SIP_INTERNAL uint32_t wrapper_kvmapSize(KVMap* map);
SIP_INTERNAL int wrapper_kvmapIterDestroy(KVMapIter* iter);
SIP_INTERNAL int wrapper_kvmapNext(KVMapIter* iter);
SIP_INTERNAL int wrapper_kvmapIterBegin(KVMapIter* iter);
SIP_INTERNAL int wrapper_kvmapIterEnd(KVMapIter* iter);
SIP_INTERNAL void* wrapper_kvmapGetKey(KVMapIter* iter);
SIP_INTERNAL void* wrapper_kvmapGetValue(KVMapIter* iter);
SIP_INTERNAL int wrapper_kvmapSetValue(KVMapIter* iter, void* value);

SIP_INTERNAL KVMap* sip_mapCreate(SipKVMapCmp cmp);
SIP_INTERNAL int sip_mapDestroy(KVMap* map);
SIP_INTERNAL int sip_mapInsert(KVMap* map, void* key, void* value);
SIP_INTERNAL KVMapIter* sip_mapFind(KVMap* map, const void* key);
SIP_INTERNAL int sip_mapErase(KVMap* map, KVMapIter* iter);
SIP_INTERNAL KVMapIter* sip_mapBegin(KVMap* map);
SIP_INTERNAL uint32_t sip_mapSize(KVMap* map);
SIP_INTERNAL int sip_mapIterDestroy(KVMapIter* iter);
SIP_INTERNAL int sip_mapNext(KVMapIter* iter);
SIP_INTERNAL int sip_mapIterBegin(KVMapIter* iter);
SIP_INTERNAL int sip_mapIterEnd(KVMapIter* iter);
SIP_INTERNAL void* sip_mapGetKey(KVMapIter* iter);
SIP_INTERNAL void* sip_mapGetValue(KVMapIter* iter);
SIP_INTERNAL int sip_mapSetValue(KVMapIter* iter, void* value);

// Allocation-free walks and lookups for the message code.
SIP_INTERNAL KVMapNode* sip_mapFirstNode(KVMap* map);
SIP_INTERNAL KVMapNode* sip_mapNextNode(KVMap* map, KVMapNode* node);
SIP_INTERNAL KVMapNode* sip_mapFindNode(KVMap* map, const void* key);
SIP_INTERNAL void sip_mapEraseNode(KVMap* map, KVMapNode* node);
// Links a new node as the left (left != 0) or right child of parent (null for
// an empty map), where a search for its key ended, and rebalances. The new
// node, or null when memory runs out.
SIP_INTERNAL KVMapNode* sip_mapLinkNode(KVMap* map, KVMapNode* parent, int left, void* key, void* value);
// The same for a node the caller made (key and value set); the map frees it
// with SIP_FREE when it is destroyed.
SIP_INTERNAL void sip_mapLinkPlaced(KVMap* map, KVMapNode* parent, int left, KVMapNode* node);
