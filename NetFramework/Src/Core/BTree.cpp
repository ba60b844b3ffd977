/*
 * Stores records in a B-tree with t = order / 2: a node holds at most 2t - 1 keys and, the root
 * aside, at least t - 1. Insertion and removal adjust nodes on the way down, so neither has to
 * climb back to a parent. Insert, Search and Delete take the tree lock around their InLock twins,
 * whose callers bring the lock themselves. Searches hold the record before the lock goes, whereas
 * removal hands it back unheld and leaves it to the caller.
 */
#include "Core/BTree.h"

#include "Core/NetHandler.h"
#include "Core/NetLog.h"
#include "Infra/Log.h"

namespace Tarsk {
namespace NetFramework {

// The order ends up even and at least 4 (3 becomes 4, 5 becomes 6), so two minimal nodes and their
// separator fill a node exactly: with order 6, 2 + 1 + 2 = 5 keys.
CBTree::CBTree(short order) : m_root(new Node), m_order(order) {
    if (m_order < 4) m_order = 4;
    if (m_order % 2) ++m_order;
}

CBTree::~CBTree() { FreeNode(m_root); }

void CBTree::FreeNode(Node* node) {
    if (!node) return;
    for (SIndex* rec : node->keys) {
        // Socket records belong to the index (descriptor 0 included);
        // handler records belong to their handlers.
        if (rec && rec->key >= 0) delete static_cast<SEvent*>(rec);
    }
    if (!node->leaf)
        for (Node* c : node->child) FreeNode(c);
    delete node;
}

// Runs under the tree lock, so the record cannot be unlinked between being found and being held.
// Entering the mutex may block with the tree locked: a thread that holds a socket record's mutex
// must not wait for the write lock, or the two wait on each other.
void CBTree::Hold(SIndex* rec) {
    if (!rec) return;
    if (rec->key >= 0)
        static_cast<SEvent*>(rec)->mutex.enter();
    else
        static_cast<SObjIdx*>(rec)->handler->AddRef();
}

void CBTree::Insert(SIndex* rec) {
    m_lock.enterWriting();
    InsertInLock(rec);
    m_lock.leave();
}

// The parent must have room for one more key. The new node takes the lower half and goes in at i,
// so the old node shifts to i + 1. With order 4, moved = 4 / 2 - 1 = 1: keys 10, 20, 30 become 10
// on the left, 20 in the parent and 30 on the right.
void CBTree::SplitChild(Node* parent, int i) {
    Node* full = parent->child[i];
    int c = static_cast<int>(full->keys.size());
    int moved = (c + 1) / 2 - 1;  // keys that go to the new left node
    Node* left = new Node;
    left->leaf = full->leaf;
    left->keys.assign(full->keys.begin(), full->keys.begin() + moved);
    SIndex* median = full->keys[moved];
    if (!full->leaf) left->child.assign(full->child.begin(), full->child.begin() + moved + 1);
    full->keys.erase(full->keys.begin(), full->keys.begin() + moved + 1);
    if (!full->leaf) full->child.erase(full->child.begin(), full->child.begin() + moved + 1);
    parent->keys.insert(parent->keys.begin() + i, median);
    parent->child.insert(parent->child.begin() + i, left);
}

// Splits each full node before stepping into it, so a parent has room for the median that comes
// up. Repeated keys are not looked for: callers must keep keys distinct, as CheckNode rejects
// equal ones.
void CBTree::InsertInLock(SIndex* rec) {
    if (!rec) return;
    const size_t maxKeys = static_cast<size_t>(m_order - 1);
    if (m_root->keys.size() == maxKeys) {
        // Height grows only here, at the top, which keeps the leaves at one depth. The new root
        // has no key until SplitChild moves the median up.
        Node* root = new Node;
        root->leaf = false;
        root->child.push_back(m_root);
        m_root = root;
        SplitChild(root, 0);
    }
    Node* node = m_root;
    const long long key = rec->key;
    while (!node->leaf) {
        int i = 0;
        int n = static_cast<int>(node->keys.size());
        while (i < n && node->keys[i]->key <= key) ++i;
        if (node->child[i]->keys.size() == maxKeys) {
            SplitChild(node, i);
            if (key >= node->keys[i]->key) ++i;
        }
        node = node->child[i];
    }
    size_t pos = 0;
    while (pos < node->keys.size() && node->keys[pos]->key < key) ++pos;
    node->keys.insert(node->keys.begin() + pos, rec);
}

SIndex* CBTree::Search(long long key) {
    m_lock.enterReading();
    SIndex* rec = SearchInLock(key);
    m_lock.leave();
    return rec;
}

SIndex* CBTree::FindInLock(long long key) {
    Node* node = m_root;
    while (node) {
        size_t i = 0;
        while (i < node->keys.size() && node->keys[i]->key < key) ++i;
        if (i < node->keys.size() && node->keys[i]->key == key) return node->keys[i];
        if (node->leaf) return nullptr;
        node = node->child[i];
    }
    return nullptr;
}

SIndex* CBTree::SearchInLock(long long key) {
    SIndex* rec = FindInLock(key);
    Hold(rec);
    return rec;
}

SIndex* CBTree::Delete(long long key) {
    m_lock.enterWriting();
    SIndex* rec = DeleteInLock(key);
    m_lock.leave();
    return rec;
}

SIndex* CBTree::DeleteInLock(long long key) {
    SIndex* rec = Remove(m_root, key);
    if (m_root->keys.empty() && !m_root->leaf) {
        Node* old = m_root;
        m_root = m_root->child[0];
        old->child.clear();
        delete old;
    }
    return rec;
}

// Merges child i+1 and the separating key into child i.
void CBTree::Merge(Node* node, int i) {
    // Both children have t - 1 keys at this point, so with the separator the result is a full node
    // of 2t - 1.
    Node* a = node->child[i];
    Node* b = node->child[i + 1];
    a->keys.push_back(node->keys[i]);
    a->keys.insert(a->keys.end(), b->keys.begin(), b->keys.end());
    if (!a->leaf) a->child.insert(a->child.end(), b->child.begin(), b->child.end());
    node->keys.erase(node->keys.begin() + i);
    node->child.erase(node->child.begin() + i + 1);
    b->child.clear();
    b->keys.clear();
    delete b;
    if (node->keys.empty()) INFRA_ASSERT(m_root == node);
}

// Gives child i at least t keys before the descent steps into it.
int CBTree::Fill(Node* node, int i) {
    const size_t t = static_cast<size_t>(m_order / 2);
    Node* c = node->child[i];
    // A sibling lends only if it has t keys, as it must keep t - 1. The loan goes through the
    // parent to preserve the order: with order 4, left 5, 10, separator 20 and child 30 turn into
    // left 5, separator 10 and child 20, 30.
    if (i > 0 && node->child[i - 1]->keys.size() >= t) {
        Node* l = node->child[i - 1];
        c->keys.insert(c->keys.begin(), node->keys[i - 1]);
        node->keys[i - 1] = l->keys.back();
        l->keys.pop_back();
        if (!c->leaf) {
            c->child.insert(c->child.begin(), l->child.back());
            l->child.pop_back();
        }
    } else if (i < static_cast<int>(node->keys.size()) && node->child[i + 1]->keys.size() >= t) {
        Node* r = node->child[i + 1];
        c->keys.push_back(node->keys[i]);
        node->keys[i] = r->keys.front();
        r->keys.erase(r->keys.begin());
        if (!c->leaf) {
            c->child.push_back(r->child.front());
            r->child.erase(r->child.begin());
        }
    } else if (i > 0) {
        Merge(node, i - 1);
        return i - 1;  // the child now lives in its left sibling
    } else {
        Merge(node, i);
    }
    return i;
}

// A node entered below the root has at least t keys, so taking one out leaves the minimum. To keep
// this rule, Fill may reshape the tree even when the key proves absent and null is returned.
SIndex* CBTree::Remove(Node* node, long long key) {
    const size_t t = static_cast<size_t>(m_order / 2);
    for (;;) {
        int n = static_cast<int>(node->keys.size());
        int idx = 0;
        while (idx < n && node->keys[idx]->key < key) ++idx;
        if (idx < n && node->keys[idx]->key == key) {
            SIndex* found = node->keys[idx];
            if (node->leaf) {
                node->keys.erase(node->keys.begin() + idx);
                return found;
            }
            Node* l = node->child[idx];
            Node* r = node->child[idx + 1];
            // A key in an inner node separates two subtrees and cannot simply be erased. The
            // largest key on its left replaces it and is then removed from its leaf; l needs t
            // keys for that nested call.
            if (l->keys.size() >= t) {
                Node* p = l;
                while (!p->leaf) p = p->child.back();
                SIndex* pred = p->keys.back();
                node->keys[idx] = pred;
                Remove(l, pred->key);
                return found;
            }
            if (r->keys.size() >= t) {
                Node* s = r;
                while (!s->leaf) s = s->child.front();
                SIndex* succ = s->keys.front();
                node->keys[idx] = succ;
                Remove(r, succ->key);
                return found;
            }
            // Neither side can spare a key. The wanted key sinks into the merged child, where the
            // loop finds it again.
            Merge(node, idx);
            if (node->keys.empty() && node == m_root) {
                // The merged node becomes the root.
                m_root = node->child[0];
                node->child.clear();
                delete node;
                node = m_root;
            } else {
                node = node->child[idx];
            }
            continue;
        }
        if (node->leaf) return nullptr;
        if (node->child[idx]->keys.size() < t) {
            idx = Fill(node, idx);
            if (node->keys.empty() && node == m_root) {
                m_root = node->child[0];
                node->child.clear();
                delete node;
                node = m_root;
                continue;
            }
        }
        node = node->child[idx];
    }
}

void CBTree::VisitInLock(const std::function<bool(SIndex*)>& visit) { Visit(m_root, visit); }

// A false from the visitor ends the walk at each level above. The visitor must not insert or
// delete, since that would shift the vectors being walked.
bool CBTree::Visit(Node* node, const std::function<bool(SIndex*)>& visit) {
    for (size_t i = 0; i < node->keys.size(); ++i) {
        if (!node->leaf && !Visit(node->child[i], visit)) return false;
        if (!visit(node->keys[i])) return false;
    }
    if (!node->leaf) return Visit(node->child.back(), visit);
    return true;
}

int CBTree::Count() {
    int n = 0;
    m_lock.enterReading();
    VisitInLock([&](SIndex*) {
        ++n;
        return true;
    });
    m_lock.leave();
    return n;
}

// The bounds are the separators around this subtree, exclusive, and null where open, so a key
// misplaced several levels down is still caught. leafDepth is negative until the first leaf sets
// it; later leaves must match.
bool CBTree::CheckNode(Node* node, int depth, int& leafDepth, const long long* lo, const long long* hi,
                       int& count) {
    const size_t maxKeys = static_cast<size_t>(m_order - 1);
    const size_t minKeys = static_cast<size_t>(m_order / 2 - 1);
    if (node->keys.size() > maxKeys) return false;
    if (node != m_root && node->keys.size() < minKeys) return false;
    for (size_t i = 0; i < node->keys.size(); ++i) {
        long long k = node->keys[i]->key;
        if (lo && k <= *lo) return false;
        if (hi && k >= *hi) return false;
        if (i > 0 && node->keys[i - 1]->key >= k) return false;
    }
    count += static_cast<int>(node->keys.size());
    if (node->leaf) {
        if (!node->child.empty()) return false;
        if (leafDepth < 0) leafDepth = depth;
        return leafDepth == depth;
    }
    if (node->child.size() != node->keys.size() + 1) return false;
    for (size_t i = 0; i < node->child.size(); ++i) {
        const long long* clo = i == 0 ? lo : &node->keys[i - 1]->key;
        const long long* chi = i == node->keys.size() ? hi : &node->keys[i]->key;
        if (!CheckNode(node->child[i], depth + 1, leafDepth, clo, chi, count)) return false;
    }
    return true;
}

bool CBTree::CheckInvariants() {
    m_lock.enterReading();
    int leafDepth = -1, count = 0;
    bool ok = CheckNode(m_root, 0, leafDepth, nullptr, nullptr, count);
    m_lock.leave();
    return ok;
}

}  // namespace NetFramework
}  // namespace Tarsk
