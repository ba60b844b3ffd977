/*
 * Keeps key and value pointers in a red-black tree ordered by the caller's comparison function.
 * Every map embeds one nil node that stands for all missing children and for the root's parent, so
 * the rebalancing code can read colours and links without null tests. Insertion searches for a
 * free place, links a red node there and repairs the colours; erasure unlinks a node and repairs
 * them the other way, both through the same rotation. Iterators are small heap objects over the
 * node functions and must be destroyed by the caller. No lock is taken here, so users sharing a
 * map must serialise their calls.
 */
#include "Utils/Wrapper/KVMap.h"

#include "Utils/Malloc.h"

static const char* const kSipLogFile = "Src/Utils/Wrapper/KVMap";

enum { RED = 1, BLACK = 2 };

KVMap* wrapper_kvmapCreate(SipKVMapCmp cmp) {
    if (!cmp) return nullptr;
    KVMap* map = SIP_NEW(KVMap);
    if (!map) return nullptr;
    map->cmp = cmp;
    map->nil.color = BLACK;
    // These links point into the map's own memory, so a KVMap must not be copied or moved by
    // value. The count is not set here; SIP_NEW is relied on to start it at zero.
    map->nil.parent = map->nil.left = map->nil.right = &map->nil;
    map->root = &map->nil;
    return map;
}

// Goes down to a childless node, frees it, clears the parent's link to it and resumes at the
// parent, which now has one child fewer. It stops only on passing the root, so node must be the
// root: started lower, it would climb and free the rest as well.
static void freeSubtree(KVMap* map, KVMapNode* node) {
    // Iterative post-order so that deep trees cannot exhaust the stack.
    while (node != &map->nil) {
        if (node->left != &map->nil) {
            node = node->left;
        } else if (node->right != &map->nil) {
            node = node->right;
        } else {
            KVMapNode* parent = node->parent;
            if (parent != &map->nil) {
                if (parent->left == node)
                    parent->left = &map->nil;
                else
                    parent->right = &map->nil;
            }
            SIP_FREE(node);
            node = parent;
        }
    }
}

// Iterators are separate blocks: they still need their own destroy call, and must not be stepped
// once the map is gone.
int wrapper_kvmapDestroy(KVMap* map) {
    if (!map) return SIP_ERR_FAILED;
    freeSubtree(map, map->root);
    SIP_FREE(map);
    return SIP_OK;
}

// A side of a node. The rebalancing below is written once for a node on the
// near side of its parent; the mirror case swaps near and far.
using Side = KVMapNode* KVMapNode::*;
// Pointers to members: with near equal to kLeft, x->*near reads x->left.
static const Side kLeft = &KVMapNode::left;
static const Side kRight = &KVMapNode::right;

static Side other(Side s) { return s == kLeft ? kRight : kLeft; }

// Turns x down to the near side: its far child takes its place.
static void rotate(KVMap* m, KVMapNode* x, Side near) {
    // The far child must be a real node. Example: x is 10, its right child y is 20, and 15 sits
    // left of y. Turning x down to the left puts 20 on top, 10 on its left and 15 on the right of
    // 10, so the order 10, 15, 20 holds.
    Side far = other(near);
    KVMapNode* y = x->*far;
    x->*far = y->*near;
    // The nil node's parent must stay as it is: during an erase it may record where eraseFixup is
    // working.
    if (y->*near != &m->nil) (y->*near)->parent = x;
    y->parent = x->parent;
    if (x->parent == &m->nil)
        m->root = y;
    else if (x == x->parent->*near)
        x->parent->*near = y;
    else
        x->parent->*far = y;
    y->*near = x;
    x->parent = y;
}

int wrapper_kvmapInsert(KVMap* m, void* key, void* value) {
    if (!m || !key || !value) return SIP_ERR_FAILED;
    KVMapNode* parent = &m->nil;
    KVMapNode* cur = m->root;
    int c = 0;
    while (cur != &m->nil) {
        // A positive result means the node's key is the greater one, so the search goes left.
        // Inserting 6 into a tree with 5 at the root and 8 on its right goes right at 5, left at
        // 8, and ends as the left child of 8.
        c = m->cmp(cur->key, key);
        if (c == 0) return SIP_ERR_FAILED;  // duplicate keys are refused
        parent = cur;
        cur = c > 0 ? cur->left : cur->right;
    }
    return sip_mapLinkNode(m, parent == &m->nil ? nullptr : parent, c > 0, key, value) ? SIP_OK
                                                                                       : SIP_ERR_FAILED;
}

KVMapNode* sip_mapLinkNode(KVMap* m, KVMapNode* parent, int left, void* key, void* value) {
    KVMapNode* z = SIP_NEW(KVMapNode);
    if (!z) return nullptr;
    // The pointers themselves are stored, so the key must outlive the node and must not change in
    // a way that alters its order.
    z->key = key;
    z->value = value;
    sip_mapLinkPlaced(m, parent, left, z);
    return z;
}

// Neither order nor duplicates are checked here; a wrong parent or side breaks later searches.
void sip_mapLinkPlaced(KVMap* m, KVMapNode* parent, int left, KVMapNode* z) {
    if (!parent) parent = &m->nil;
    // A red node leaves the number of black nodes on every path unchanged, so the one rule it can
    // break is that a red node has no red child.
    z->color = RED;
    z->left = z->right = &m->nil;
    z->parent = parent;
    if (parent == &m->nil)
        m->root = z;
    else if (left)
        parent->left = z;
    else
        parent->right = z;
    m->count++;
    while (z->parent->color == RED) {
        // The grandparent is a real node, because a red parent cannot be the root, which is kept
        // black.
        KVMapNode* gp = z->parent->parent;
        Side near = z->parent == gp->left ? kLeft : kRight;
        Side far = other(near);
        KVMapNode* y = gp->*far;
        // Red uncle: recolouring settles this level, but the grandparent is now red and may clash
        // with its own parent, so the check moves up.
        if (y->color == RED) {
            z->parent->color = BLACK;
            y->color = BLACK;
            gp->color = RED;
            z = gp;
        } else {
            // An inner grandchild is first turned to the outer side, since the final rotation only
            // works on a straight line. Adding 10, 20, 30 needs just that final one: 20 becomes
            // the black root over red 10 and 30.
            if (z == z->parent->*far) {
                z = z->parent;
                rotate(m, z, near);
            }
            z->parent->color = BLACK;
            z->parent->parent->color = RED;
            rotate(m, z->parent->parent, far);
        }
    }
    m->root->color = BLACK;
}

static KVMapNode* minimum(KVMap* m, KVMapNode* x) {
    while (x->left != &m->nil) x = x->left;
    return x;
}

static void transplant(KVMap* m, KVMapNode* u, KVMapNode* v) {
    if (u->parent == &m->nil)
        m->root = v;
    else if (u == u->parent->left)
        u->parent->left = v;
    else
        u->parent->right = v;
    // Set even when v is the nil node, because eraseFixup finds its starting place through
    // x->parent.
    v->parent = u->parent;
}

// The paths through x are one black node short. Each round either moves that shortage up to the
// parent or ends it by a rotation.
static void eraseFixup(KVMap* m, KVMapNode* x) {
    while (x != m->root && x->color == BLACK) {
        Side near = x == x->parent->left ? kLeft : kRight;
        Side far = other(near);
        KVMapNode* w = x->parent->*far;
        // A red sibling is rotated above the parent, which leaves x with a black sibling for the
        // cases below.
        if (w->color == RED) {
            w->color = BLACK;
            x->parent->color = RED;
            rotate(m, x->parent, near);
            w = x->parent->*far;
        }
        // Both of the sibling's children are black: reddening it makes its side equally short, so
        // the parent takes over the problem.
        if ((w->*near)->color == BLACK && (w->*far)->color == BLACK) {
            w->color = RED;
            x = x->parent;
        } else {
            if ((w->*far)->color == BLACK) {
                (w->*near)->color = BLACK;
                w->color = RED;
                rotate(m, w, far);
                w = x->parent->*far;
            }
            // The far child is red here. The rotation puts an extra black node above x, and
            // setting x to the root ends the loop.
            w->color = x->parent->color;
            x->parent->color = BLACK;
            (w->*far)->color = BLACK;
            rotate(m, x->parent, near);
            x = m->root;
        }
    }
    x->color = BLACK;
}

// Relinks nodes and never copies keys between them, so pointers to the other nodes stay valid. The
// node must belong to this map.
void sip_mapEraseNode(KVMap* m, KVMapNode* z) {
    m->count--;
    KVMapNode* y = z;
    int yColor = y->color;
    KVMapNode* x;
    if (z->left == &m->nil) {
        x = z->right;
        transplant(m, z, z->right);
    } else if (z->right == &m->nil) {
        x = z->left;
        transplant(m, z, z->left);
    } else {
        // The in-order successor takes over the node's links and colour.
        y = minimum(m, z->right);
        yColor = y->color;
        x = y->right;
        if (y->parent == z) {
            // Looks redundant but is needed when x is the nil node, whose parent would otherwise
            // not lead to y.
            x->parent = y;
        } else {
            transplant(m, y, y->right);
            y->right = z->right;
            y->right->parent = y;
        }
        transplant(m, z, y);
        y->left = z->left;
        y->left->parent = y;
        y->color = z->color;
    }
    // Taking out a red node shortens no path's black count, so only a black one needs repair.
    if (yColor == BLACK) eraseFixup(m, x);
    // The nil node's parent was borrowed above; the self-links are restored for later calls.
    m->nil.parent = m->nil.left = m->nil.right = &m->nil;
    SIP_FREE(z);
}

KVMapNode* sip_mapFirstNode(KVMap* m) {
    if (!m || m->root == &m->nil) return nullptr;
    return minimum(m, m->root);
}

// The successor is the smallest node on the right or, without a right child, the first ancestor
// reached from its left. With 20 over 10 and 30, 10 leads to 20, and 30 climbs past the root and
// gives null.
KVMapNode* sip_mapNextNode(KVMap* m, KVMapNode* x) {
    if (!x) return nullptr;
    if (x->right != &m->nil) return minimum(m, x->right);
    KVMapNode* p = x->parent;
    while (p != &m->nil && x == p->right) {
        x = p;
        p = p->parent;
    }
    return p == &m->nil ? nullptr : p;
}

KVMapNode* sip_mapFindNode(KVMap* m, const void* key) {
    if (!m || !key) return nullptr;
    KVMapNode* cur = m->root;
    while (cur != &m->nil) {
        int c = m->cmp(cur->key, key);
        if (c == 0) return cur;
        cur = c > 0 ? cur->left : cur->right;
    }
    return nullptr;
}

static KVMapIter* newIter(KVMap* m, KVMapNode* node) {
    KVMapIter* iter = SIP_NEW(KVMapIter);
    if (!iter) return nullptr;
    iter->map = m;
    iter->current = node;
    return iter;
}

// A missing key still gives an iterator, positioned at the end, which must be destroyed. Null
// means a bad argument or no memory.
KVMapIter* wrapper_kvmapFind(KVMap* m, const void* key) {
    if (!m || !key) return nullptr;
    return newIter(m, sip_mapFindNode(m, key));
}

int wrapper_kvmapErase(KVMap* m, KVMapIter* iter) {
    if (!m || !iter || !iter->current) return SIP_ERR_FAILED;
    KVMapNode* node = iter->current;
    // Steps on before the node is freed, so a loop that erases must not also call next. Other
    // iterators on this node become invalid.
    iter->current = sip_mapNextNode(m, node);
    sip_mapEraseNode(m, node);
    return SIP_OK;
}

KVMapIter* wrapper_kvmapBegin(KVMap* m) {
    KVMapNode* first = sip_mapFirstNode(m);
    if (!first) return nullptr;
    return newIter(m, first);
}

uint32_t wrapper_kvmapSize(KVMap* m) { return m ? m->count : 0; }

int wrapper_kvmapIterDestroy(KVMapIter* iter) {
    if (!iter) return SIP_ERR_FAILED;
    SIP_FREE(iter);
    return SIP_OK;
}

int wrapper_kvmapNext(KVMapIter* iter) {
    if (!iter || !iter->current) return SIP_ERR_FAILED;
    iter->current = sip_mapNextNode(iter->map, iter->current);
    return SIP_OK;
}

int wrapper_kvmapIterBegin(KVMapIter* iter) {
    if (!iter || !iter->current) return SIP_ERR_FAILED;
    return iter->current == sip_mapFirstNode(iter->map) ? 0 : -1;
}

// 0 means at the end. A null iterator counts as the end too, which suits wrapper_kvmapBegin
// returning null for an empty map.
int wrapper_kvmapIterEnd(KVMapIter* iter) { return (!iter || !iter->current) ? 0 : -1; }

void* wrapper_kvmapGetKey(KVMapIter* iter) { return (iter && iter->current) ? iter->current->key : nullptr; }

void* wrapper_kvmapGetValue(KVMapIter* iter) {
    return (iter && iter->current) ? iter->current->value : nullptr;
}

// Unlike insertion, this accepts a null value. The old value is not released.
int wrapper_kvmapSetValue(KVMapIter* iter, void* value) {
    if (!iter || !iter->current) return SIP_ERR_FAILED;
    iter->current->value = value;
    return SIP_OK;
}

KVMap* sip_mapCreate(SipKVMapCmp cmp) { return wrapper_kvmapCreate(cmp); }
int sip_mapDestroy(KVMap* map) { return wrapper_kvmapDestroy(map); }
int sip_mapInsert(KVMap* map, void* key, void* value) { return wrapper_kvmapInsert(map, key, value); }
KVMapIter* sip_mapFind(KVMap* map, const void* key) { return wrapper_kvmapFind(map, key); }
int sip_mapErase(KVMap* map, KVMapIter* iter) { return wrapper_kvmapErase(map, iter); }
KVMapIter* sip_mapBegin(KVMap* map) { return wrapper_kvmapBegin(map); }
uint32_t sip_mapSize(KVMap* map) { return wrapper_kvmapSize(map); }
int sip_mapIterDestroy(KVMapIter* iter) { return wrapper_kvmapIterDestroy(iter); }
int sip_mapNext(KVMapIter* iter) { return wrapper_kvmapNext(iter); }
int sip_mapIterBegin(KVMapIter* iter) { return wrapper_kvmapIterBegin(iter); }
int sip_mapIterEnd(KVMapIter* iter) { return wrapper_kvmapIterEnd(iter); }
void* sip_mapGetKey(KVMapIter* iter) { return wrapper_kvmapGetKey(iter); }
void* sip_mapGetValue(KVMapIter* iter) { return wrapper_kvmapGetValue(iter); }
int sip_mapSetValue(KVMapIter* iter, void* value) { return wrapper_kvmapSetValue(iter, value); }
