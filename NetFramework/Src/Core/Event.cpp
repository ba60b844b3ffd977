/*
 * Passes SEvent records between threads and recycles them. In the queue, a mutex guards the list
 * while a semaphore carries one post per record pushed or wake requested, so Pop can block without
 * holding the mutex. The serial calls use the same list but leave the semaphore alone. The pool
 * keeps returned records on a free list, so that most of its work is relinking rather than
 * allocating.
 */
#include "Core/Event.h"

#include "Core/NetLog.h"
#include "Core/SpinWait.h"

namespace Tarsk {
namespace NetFramework {

static const char* kSrc = "Src/Core/Event";

CEventQueue::CEventQueue() : m_sem(0) {}

CEventQueue::~CEventQueue() {
    SEvent* ev = m_head;
    while (ev) {
        SEvent* next = ev->next;
        delete ev;
        ev = next;
    }
}

int CEventQueue::Append(SEvent* chain) {
    int n = 0;
    m_mutex.enter();
    SEvent* last = chain;
    for (SEvent* e = chain; e; e = e->next) {
        last = e;
        ++n;
    }
    if (m_tail)
        m_tail->next = chain;
    else
        m_head = chain;
    m_tail = last;
    m_count += n;
    m_mutex.leave();
    return n;
}

void CEventQueue::Push(SEvent* chain) {
    if (!chain) return;
    // The count comes from Append, taken under the mutex: once the chain is visible, other threads
    // may unlink its records, and it can no longer be walked here.
    int n = Append(chain);
    for (int i = 0; i < n; ++i) m_sem.post();
}

void CEventQueue::PushSerial(SEvent* chain) {
    if (!chain) return;
    Append(chain);
}

void CEventQueue::PushToHead(SEvent* ev) {
    if (!ev) return;
    m_mutex.enter();
    ev->next = m_head;
    m_head = ev;
    if (!m_tail) m_tail = ev;
    ++m_count;
    m_mutex.leave();
    m_sem.post();
}

SEvent* CEventQueue::UnlinkHead() {
    SEvent* ev = m_head;
    if (ev) {
        m_head = ev->next;
        if (!m_head) m_tail = nullptr;
        ev->next = nullptr;
        --m_count;
    }
    return ev;
}

// How long a worker polls for a record before it parks on the semaphore.
static constexpr int kSpinBeforeParkUs = 10;

SEvent* CEventQueue::Pop() {
    SpinFor([this] { return m_count.load(std::memory_order_relaxed) > 0; }, kSpinBeforeParkUs);
    m_sem.pend();
    m_mutex.enter();
    SEvent* ev = UnlinkHead();
    bool woken = false;
    // Records go before wakes: with two records queued and Wake(1), three Pop calls return both
    // records and then null. The wake is used up only when the list is empty.
    if (!ev && m_wakes > 0) {
        --m_wakes;
        woken = true;
    }
    m_mutex.leave();
    if (!ev && !woken)
        NF_LOG(NF_ERROR, kSrc, "this:%p sem_wait error unexpected!!\n", static_cast<void*>(this));
    return ev;
}

// Takes no post from the semaphore. On a queue filled by Push it would leave a post behind, and a
// later Pop could come through to an empty list.
SEvent* CEventQueue::PopSerial() {
    m_mutex.enter();
    SEvent* ev = UnlinkHead();
    m_mutex.leave();
    return ev;
}

void CEventQueue::Wake(int n) {
    m_mutex.enter();
    // Must precede the posts, or a released Pop could find neither a record nor a wake and log an
    // error.
    m_wakes += n;
    m_mutex.leave();
    for (int i = 0; i < n; ++i) m_sem.post();
}

int CEventQueue::Count() {
    m_mutex.enter();
    int n = m_count.load();
    m_mutex.leave();
    return n;
}

CReclaimPool::~CReclaimPool() {
    SEvent* ev = m_head;
    while (ev) {
        SEvent* next = ev->next;
        delete ev;
        ev = next;
    }
}

SEvent* CReclaimPool::Pop() {
    m_mutex.enter();
    SEvent* ev = m_head;
    if (ev) {
        m_head = ev->next;
        --m_free;
    } else {
        // m_alive counts pooled records as well as those handed out, so it rises only when a new
        // one is made.
        ++m_alive;
    }
    m_mutex.leave();
    if (!ev) {
        ev = new SEvent;
        resetSEvent(ev);
    }
    ev->next = nullptr;
    return ev;
}

void CReclaimPool::resetSEvent(SEvent* ev) {
    ev->key = EVENT_KEY_FREE;
    ev->owner = 0;
    ev->m_event_mask = 0;
    ev->m_revents = 0;
    ev->timer = STimer{0, 0, nullptr, nullptr, nullptr};
    ev->m_runner = nullptr;
    ev->m_waiters = nullptr;
    ev->due = 0;
    ev->interval = 0;
    ev->receiver = 0;
    ev->info = 0;
    ev->type = 0;
    ev->next = nullptr;
}

void CReclaimPool::Push(SEvent* ev) {
    if (!ev) return;
    // The reset leaves the mutex as it is, so a record must come back with its mutex released.
    resetSEvent(ev);
    SEvent* trimmed = nullptr;
    m_mutex.enter();
    if (m_alive > 10000 && m_free > 1000) {
        // Free in blocks so that the hot path never touches the allocator.
        trimmed = m_head;
        SEvent* last = m_head;
        // Takes 999 steps to the 1000th record; m_free > 1000 ensures that it exists. The block is
        // cut off here but deleted only after the mutex is left.
        for (int i = 1; i < 1000; ++i) last = last->next;
        m_head = last->next;
        last->next = nullptr;
        m_alive -= 1000;
        m_free -= 1000;
    }
    ev->next = m_head;
    m_head = ev;
    ++m_free;
    m_mutex.leave();
    while (trimmed) {
        SEvent* next = trimmed->next;
        delete trimmed;
        trimmed = next;
    }
}

unsigned long long CReclaimPool::Alive() {
    m_mutex.enter();
    unsigned long long n = m_alive;
    m_mutex.leave();
    return n;
}

unsigned long long CReclaimPool::Free() {
    m_mutex.enter();
    unsigned long long n = m_free;
    m_mutex.leave();
    return n;
}

}  // namespace NetFramework
}  // namespace Tarsk
