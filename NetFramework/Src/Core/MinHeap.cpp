/*
 * Keeps timer records in an array-based binary heap with the earliest due time at slot 0. Push and
 * the removals restore the order through Up and Down, and Pop moves expired records into the
 * per-pool chains of CNetTimer. The public methods take the mutex; RemoveAt, Up and Down expect
 * the caller to hold it, while the destructor runs without it.
 */
#include "Core/MinHeap.h"

#include <cstdlib>
#include <cstring>

#include "Core/IdPool.h"
#include "Core/NetThread.h"
#include "Core/NetTimer.h"
#include "Infra/Log.h"

namespace Tarsk {
namespace NetFramework {

CMinHeap::CMinHeap() : m_capacity(200), m_count(0) {
    m_slots = static_cast<SEvent**>(calloc(static_cast<size_t>(m_capacity), sizeof(SEvent*)));
    INFRA_ASSERT(m_slots != nullptr);
}

CMinHeap::~CMinHeap() {
    for (int i = 0; i < m_count; ++i) delete m_slots[i];
    free(m_slots);
}

void CMinHeap::Up(int i) {
    while (i > 0) {
        int parent = (i - 1) / 2;
        // Equal due times are not swapped, so a newcomer that ties with its parent stays below it.
        if (m_slots[i]->due >= m_slots[parent]->due) break;
        SEvent* t = m_slots[i];
        m_slots[i] = m_slots[parent];
        m_slots[parent] = t;
        i = parent;
    }
}

void CMinHeap::Down(int i) {
    for (;;) {
        int l = 2 * i + 1, r = 2 * i + 2;
        if (l >= m_count) break;
        int c = l;
        if (r < m_count && m_slots[r]->due < m_slots[l]->due) c = r;
        if (m_slots[c]->due >= m_slots[i]->due) break;
        SEvent* t = m_slots[i];
        m_slots[i] = m_slots[c];
        m_slots[c] = t;
        i = c;
    }
}

unsigned long long CMinHeap::Push(SEvent* ev) {
    Tarsk::Infra::CGuard g(m_mutex);
    if (!ev) return m_count ? m_slots[0]->due : 0;
    if (m_count == m_capacity) {
        SEvent** grown =
            static_cast<SEvent**>(realloc(m_slots, sizeof(SEvent*) * static_cast<size_t>(m_capacity + 50)));
        INFRA_ASSERT(grown != nullptr);
        m_slots = grown;
        m_capacity += 50;
    }
    m_slots[m_count] = ev;
    Up(m_count);
    ++m_count;
    // A nonzero result tells the caller that the earliest due time has changed; a tie with the
    // current root gives 0.
    return m_slots[0] == ev ? ev->due : 0;
}

SEvent* CMinHeap::RemoveAt(int i) {
    if (i < 0 || i >= m_count) return nullptr;
    SEvent* ev = m_slots[i];
    --m_count;
    if (i != m_count) {
        m_slots[i] = m_slots[m_count];
        // The last record may come from another branch and can be earlier than its new parent.
        // With dues 1, 10, 2, 11, 12, 3, removing slot 3 puts 3 below 10, so it must go up rather
        // than down.
        int parent = (i - 1) / 2;
        if (i > 0 && m_slots[i]->due < m_slots[parent]->due)
            Up(i);
        else
            Down(i);
    }
    m_slots[m_count] = nullptr;
    return ev;
}

int CMinHeap::Pop(unsigned long long limit) {
    Tarsk::Infra::CGuard g(m_mutex);
    while (m_count > 0 && m_slots[0]->due <= limit) {
        SEvent* ev = RemoveAt(0);
        int p = CIdPool::PoolOf(ev->owner);
        // A pool enters the index list only when its chain was empty, so it is listed once however
        // many of its timers expire.
        if (!CNetTimer::sm_event_head[p])
            CNetTimer::sm_index_list[CNetTimer::sm_list_count++] = static_cast<short>(p);
        // Linking at the front reverses the order: records due at 5 and 8 for one pool end up
        // chained as 8, then 5.
        ev->next = CNetTimer::sm_event_head[p];
        CNetTimer::sm_event_head[p] = ev;
    }
    return 0;
}

SEvent* CMinHeap::DeleteById(long long id) {
    Tarsk::Infra::CGuard g(m_mutex);
    // The heap is ordered by due time, not by id, so this is a linear scan.
    for (int i = 0; i < m_count; ++i)
        if (m_slots[i]->key == id) return RemoveAt(i);
    return nullptr;
}

SEvent* CMinHeap::DeleteByIndex(int i) {
    Tarsk::Infra::CGuard g(m_mutex);
    return RemoveAt(i);
}

void CMinHeap::Clear() {
    m_mutex.enter();
    SEvent** slots = m_slots;
    int n = m_count;
    // A fresh array is swapped in under the mutex, so the old records can be recycled after it is
    // released without holding up other users of the heap.
    m_slots = static_cast<SEvent**>(calloc(static_cast<size_t>(m_capacity), sizeof(SEvent*)));
    INFRA_ASSERT(m_slots != nullptr);
    m_count = 0;
    m_mutex.leave();
    for (int i = 0; i < n; ++i) CNetThread::sm_reclaim_pool().Push(slots[i]);
    free(slots);
}

int CMinHeap::Count() {
    Tarsk::Infra::CGuard g(m_mutex);
    return m_count;
}

}  // namespace NetFramework
}  // namespace Tarsk
