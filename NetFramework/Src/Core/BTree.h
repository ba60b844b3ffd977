#pragma once
#include <functional>
#include <vector>

#include "Core/Event.h"
#include "Infra/Mutex.h"

namespace Tarsk {
namespace NetFramework {

// B-tree of records keyed by a signed 64-bit number, under a read-write
// lock. Keys >= 0 are socket event records (SEvent), keys < 0 handler
// records (SObjIdx). A record found is returned held: a socket record with
// its mutex entered, a handler record with one more reference.
class CBTree {
public:
    explicit CBTree(short order);
    ~CBTree();
    CBTree(const CBTree&) = delete;
    CBTree& operator=(const CBTree&) = delete;

    void Insert(SIndex* rec);
    void InsertInLock(SIndex* rec);
    SIndex* Delete(long long key);
    SIndex* DeleteInLock(long long key);
    SIndex* Search(long long key);
    SIndex* SearchInLock(long long key);
    void LockForWrite() { m_lock.enterWriting(); }
    void UnLockForWrite() { m_lock.leave(); }
    void LockForRead() { m_lock.enterReading(); }
    void UnLockForRead() { m_lock.leave(); }

    // Visits the records in key order (caller holds a lock); the visitor
    // returns false to stop.
    void VisitInLock(const std::function<bool(SIndex*)>& visit);
    // Lookup without holding the record (caller holds a lock).
    SIndex* FindInLock(long long key);
    // Structure check for tests: key order, node fill and equal leaf depth.
    bool CheckInvariants();
    int Count();
    short Order() const { return m_order; }

private:
    struct Node {
        bool leaf = true;
        std::vector<SIndex*> keys;
        std::vector<Node*> child;  // keys.size() + 1 entries in an inner node
    };

    static void Hold(SIndex* rec);
    void SplitChild(Node* parent, int i);
    SIndex* Remove(Node* node, long long key);
    int Fill(Node* node, int i);
    void Merge(Node* node, int i);
    void FreeNode(Node* node);
    bool CheckNode(Node* node, int depth, int& leafDepth, const long long* lo, const long long* hi,
                   int& count);
    bool Visit(Node* node, const std::function<bool(SIndex*)>& visit);

    Node* m_root;
    short m_order;
    Tarsk::Infra::CReadWriteMutex m_lock;
};

}  // namespace NetFramework
}  // namespace Tarsk
