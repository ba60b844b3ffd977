/*
 * Runs two separate time-out services. Handler timers wait in a heap: SetTimer arms one, the timer
 * thread moves expired events to their pools' queues in one chain per pool, and a worker then
 * calls handle_timeout, which re-arms or ends the timer. sm_value, guarded by sm_mutex, holds the
 * earliest due time, or zero while the thread may park. Socket time-outs sit in a linked list that
 * a second thread walks once per pass against a tick counter; an expired socket leaves the list
 * and the multiplexer and is queued with a time-out mark.
 */
#include "Core/NetTimer.h"

#include <typeinfo>

#include "Core/IdPool.h"
#include "Core/NetHandler.h"
#include "Core/NetLog.h"
#include "Core/NetSock.h"
#include "Core/NetThread.h"
#include "Core/ThreadPool.h"
#include "Debug/DebugControl.h"
#include "Infra/Thread.h"
#include "Infra/Time.h"

namespace Tarsk {
namespace NetFramework {

static const char* kSrc = "Src/Core/NetTimer";
static const char* kSockSrc = "Src/Core/SockTimer";

CMinHeap* CNetTimer::sm_timer_heap = nullptr;
Tarsk::Infra::CMutex CNetTimer::sm_mutex;
unsigned long long CNetTimer::sm_value = 0;
Tarsk::Infra::CSemaphore CNetTimer::sm_Semaphore(0);
Tarsk::Infra::CThreadLite* CNetTimer::sm_thread = nullptr;
SEvent* CNetTimer::sm_event_head[64];
short CNetTimer::sm_index_list[64];
short CNetTimer::sm_list_count = 0;
std::set<long long> CNetTimer::sm_live;
std::set<long long> CNetTimer::sm_cancelled;

int CNetTimer::Init(CMinHeap* heap) {
    sm_timer_heap = heap;
    for (auto& h : sm_event_head) h = nullptr;
    sm_list_count = 0;
    sm_mutex.enter();
    sm_value = 0;
    sm_mutex.leave();
    sm_thread = new Tarsk::Infra::CThreadLite(&CNetTimer::ThreadProc, "Timer_Thread", 64, 0, 0);
    if (!sm_thread->createThread()) {
        delete sm_thread;
        sm_thread = nullptr;
        return -1;
    }
    return 0;
}

// The loop flag goes down before the post, so a thread parked on an empty heap wakes, sees it and
// leaves. The heap belongs to Init's caller: its pointer is dropped, not deleted.
void CNetTimer::Destory() {
    if (!sm_thread) return;
    sm_thread->cancelThread();
    sm_Semaphore.post();
    sm_thread->destroyThread();
    delete sm_thread;
    sm_thread = nullptr;
    sm_timer_heap = nullptr;
    sm_mutex.enter();
    sm_value = 0;
    sm_live.clear();
    sm_cancelled.clear();
    sm_mutex.leave();
}

long CNetTimer::SetTimer(long long ownerId, long long intervalUs) {
    CThreadPool* pool = CNetThread::GetPool(CIdPool::PoolOf(ownerId));
    if (!pool || !sm_timer_heap) return -1;
    SEvent* ev = CNetThread::sm_reclaim_pool().Pop();
    ev->key = pool->IdPool().GetId();
    ev->owner = ownerId;
    ev->interval = intervalUs < 0 ? 0 : static_cast<unsigned long long>(intervalUs);
    // The id is registered before the event can reach the heap, so DestroyTimer recognises the
    // timer from its first moment.
    sm_mutex.enter();
    sm_live.insert(ev->key);
    sm_mutex.leave();
    return set_timer(ev);
}

long CNetTimer::set_timer(SEvent* ev) {
    unsigned long long now = Tarsk::Infra::CTime::getCurrentMicroSecond();
    // The clamped value is stored in the event, so later re-arms keep it. An interval of 0 becomes
    // 3000 us, which puts due at now + 1000; the minimum thus keeps due from falling into the
    // past.
    if (ev->interval < kMinInterval) {
        ev->interval = kMinInterval;
    } else if (ev->interval > kMaxInterval) {
        ev->interval = kMaxInterval;
        NF_LOG(NF_WARN, kSrc, "Set timer's value is too big,it will be reduce to 24h.\n");
    }
    // The thread's 5 ms pass and 1 ms look-ahead make up the 2 ms.
    ev->due = now + ev->interval - 2000;
    // Copied now because, once in the heap, the event can expire and be recycled by another thread
    // before this method returns.
    long id = static_cast<long>(ev->key);
    sm_mutex.enter();
    // Tested again under the lock, since Destory may have run after SetTimer's check. EndTimer
    // takes sm_mutex itself, so the lock is released first.
    if (!sm_timer_heap) {
        sm_mutex.leave();
        EndTimer(ev);
        return -1;
    }
    unsigned long long earliest = sm_timer_heap->Push(ev);
    if (earliest != 0) {
        // The thread parks only after reading zero, so just the change from zero needs a post.
        // Otherwise it is polling and picks up an earlier sm_value by itself.
        bool wasIdle = sm_value == 0;
        sm_value = earliest;
        if (wasIdle) sm_Semaphore.post();
    }
    sm_mutex.leave();
    return id;
}

bool CNetTimer::TakeCancelled(long long id) {
    Tarsk::Infra::CGuard g(sm_mutex);
    return sm_cancelled.erase(id) == 1;
}

// The id leaves both sets before it is released; otherwise a new timer given the same id could
// inherit an old cancel mark.
void CNetTimer::EndTimer(SEvent* ev) {
    long long id = ev->key;
    sm_mutex.enter();
    sm_live.erase(id);
    sm_cancelled.erase(id);
    sm_mutex.leave();
    CThreadPool* pool = CNetThread::GetPool(CIdPool::PoolOf(id));
    if (pool) pool->IdPool().ReleaseId(id);
    CNetThread::sm_reclaim_pool().Push(ev);
}

// A timer still in the heap is ended here. One that is live but outside it, for example when a
// handler destroys its own timer from inside handle_timeout, is only marked. An unknown id is
// ignored.
void CNetTimer::DestroyTimer(long long timerId) {
    SEvent* ev = nullptr;
    sm_mutex.enter();
    if (sm_timer_heap) ev = sm_timer_heap->DeleteById(timerId);
    if (!ev && sm_live.count(timerId)) {
        // Already queued or being handled: it ends at its next expiry check
        // instead of firing again.
        sm_cancelled.insert(timerId);
    }
    sm_mutex.leave();
    if (ev) EndTimer(ev);
}

// The handler's result decides what follows: negative ends the timer, 0 repeats the stored
// interval, and a positive value is the new interval in microseconds. Returning 50000 sets due to
// 48000 us after the re-arm, so the handler's running time adds to the period.
int CNetTimer::handle_timeout(SEvent* ev) {
    long long id = ev->key;
    if (TakeCancelled(id)) {
        EndTimer(ev);
        return 0;
    }
    CThreadPool* pool = CNetThread::GetPool(CIdPool::PoolOf(id));
    SIndex* rec = pool ? pool->ObjectIndex().Search(ev->owner) : nullptr;
    if (!rec) {
        EndTimer(ev);
        return 0;
    }
    CNetHandler* h = static_cast<SObjIdx*>(rec)->handler;
    bool trace = CNetThread::sm_r3_trace.load();
    if (trace)
        NF_LOG(NF_TRACE, kSrc, "thread:%d, object:%p,class:%s, handle message begin at %llu us\n",
               static_cast<int>(Tarsk::Infra::CThread::getCurrentThreadID()), static_cast<void*>(h),
               typeid(*h).name(),
               static_cast<unsigned long long>(Tarsk::Infra::CTime::getCurrentMicroSecond()));
    CDebugControl::SetThreadHandler(h);
    long r = h->handle_timeout(static_cast<long>(id));
    CDebugControl::SetThreadHandler(nullptr);
    if (trace)
        NF_LOG(NF_TRACE, kSrc, "thread:%d, object:%p,class:%s, handle message end at %llu us\n",
               static_cast<int>(Tarsk::Infra::CThread::getCurrentThreadID()), static_cast<void*>(h),
               typeid(*h).name(),
               static_cast<unsigned long long>(Tarsk::Infra::CTime::getCurrentMicroSecond()));
    h->DecRef();
    if (r < 0 || TakeCancelled(id)) {
        EndTimer(ev);
        return 0;
    }
    if (r > 0) ev->interval = static_cast<unsigned long long>(r);
    set_timer(ev);
    return 0;
}

void CNetTimer::ThreadProc(Tarsk::Infra::CThreadLite& self) {
    while (self.looping()) {
        sm_mutex.enter();
        unsigned long long value = sm_value;
        sm_mutex.leave();
        if (value == 0) {
            sm_Semaphore.pend();
            continue;
        }
        unsigned long long now = Tarsk::Infra::CTime::getCurrentMicroSecond();
        if (now >= value) {
            sm_timer_heap->Pop(now + 1000);
            for (int i = 0; i < sm_list_count; ++i) {
                int p = sm_index_list[i];
                // The slot is emptied before the chain is handed on, because workers may recycle
                // its events at once and the next Pop must not find them.
                SEvent* chain = sm_event_head[p];
                sm_event_head[p] = nullptr;
                CNetThread::push_event(p, chain);
            }
            sm_list_count = 0;
            sm_mutex.enter();
            // Pushing null adds nothing and just asks for the earliest due time. Holding sm_mutex
            // keeps a concurrent set_timer from having its newer value overwritten by an older
            // one.
            sm_value = sm_timer_heap->Push(nullptr);
            sm_mutex.leave();
        }
        Tarsk::Infra::CThread::sleep(5);
    }
}

// ---- socket time-outs -------------------------------------------------------

std::atomic<int> CSockTimer::sm_pass_ms{200};

static Tarsk::Infra::CSemaphore g_sockTimerWake(0);

int CSockTimer::Init() {
    m_head = nullptr;
    m_tick = 0;
    m_thread = new Tarsk::Infra::CThreadLite([this](Tarsk::Infra::CThreadLite& t) { ThreadProc(t); },
                                             "Sock_Timer_Thread", 64, 0, 0);
    if (!m_thread->createThread()) {
        delete m_thread;
        m_thread = nullptr;
        return -1;
    }
    return 0;
}

int CSockTimer::Destory() {
    if (!m_thread) return 0;
    m_thread->cancelThread();
    g_sockTimerWake.post();
    m_thread->destroyThread();
    delete m_thread;
    m_thread = nullptr;
    // Swallows a post the thread did not consume; left over, it would cut short the first pass
    // after another Init.
    while (g_sockTimerWake.tryPend() == 0) {
    }
    m_mutex.enter();
    m_head = nullptr;
    m_mutex.leave();
    m_tick = 0;
    return 0;
}

void CSockTimer::Trace(const char* op, SEvent* ev) {
    int level;
    if (ev->owner > 0)
        level = NF_ERROR;
    else if (CDebugControl::SockTraceSelected(static_cast<int>(ev->key), 2))
        level = CDebugControl::sm_debug_level.load();
    else
        return;
    NF_LOG(level, kSockSrc,
           "<NetFrameWork Debug>CSockTimer::%s SEvent: obj-id:%lld, event_mask:%u, revents:%u, set_time:%d, "
           "time_out:%lld, container:%p\n",
           op, ev->owner, ev->m_event_mask, ev->m_revents, ev->timer.m_set_time, ev->timer.m_time_out,
           static_cast<void*>(ev));
}

// The extra pass makes up for joining in mid-pass. With a pass of 200, a tick of 1000 and ms of
// 500, the limit is 1700 and the socket expires at tick 1800; without it, tick 1600 could come
// after just 400 ms.
int CSockTimer::Add(SEvent* ev, int ms) {
    ev->timer.m_set_time = ms;
    ev->timer.m_time_out = m_tick.load() + ms + sm_pass_ms.load();
    ev->timer.container = ev;
    ev->timer.prev = nullptr;
    ev->timer.next = nullptr;
    Trace("Add", ev);
    m_mutex.enter();
    ev->timer.next = m_head;
    if (m_head) m_head->prev = &ev->timer;
    m_head = &ev->timer;
    m_mutex.leave();
    return 0;
}

int CSockTimer::Reset(SEvent* ev, int ms) {
    ev->timer.m_set_time = ms;
    ev->timer.m_time_out = m_tick.load() + ms + sm_pass_ms.load();
    Trace("Reset", ev);
    return 0;
}

// Both callers hold m_mutex. An entry that is not linked has no neighbours and is not the head, so
// unlinking it again changes nothing.
void CSockTimer::Unlink(STimer* t) {
    if (t->prev)
        t->prev->next = t->next;
    else if (m_head == t)
        m_head = t->next;
    if (t->next) t->next->prev = t->prev;
    t->prev = nullptr;
    t->next = nullptr;
}

int CSockTimer::Delete(SEvent* ev) {
    Trace("Delete", ev);
    m_mutex.enter();
    Unlink(&ev->timer);
    ev->timer.m_set_time = 0;
    ev->timer.m_time_out = 0;
    m_mutex.leave();
    return 0;
}

// Zero fails the pass's "at least 1" test, so the entry stays linked but dormant, and Reset can
// arm it again without Add.
int CSockTimer::Cancel(SEvent* ev) {
    ev->timer.m_time_out = 0;
    return 0;
}

// A sole entry has no neighbours, hence the extra comparison with the head.
bool CSockTimer::IsExist(STimer* t) {
    Tarsk::Infra::CGuard g(m_mutex);
    return t->prev || t->next || m_head == t;
}

void CSockTimer::ThreadProc(Tarsk::Infra::CThreadLite& self) {
    while (self.looping()) {
        int pass = sm_pass_ms.load();
        g_sockTimerWake.pend(pass);
        if (!self.looping()) break;
        long long tick = m_tick.fetch_add(pass) + pass;
        m_mutex.enter();
        STimer* t = m_head;
        while (t) {
            // Read ahead because Unlink clears t->next.
            STimer* next = t->next;
            SEvent* ev = t->container;
            // This thread already holds m_mutex, while a caller of Delete may hold the event's
            // mutex and wait for m_mutex. Blocking here could deadlock, so a busy event is left
            // for the next pass.
            if (!ev->mutex.tryEnter()) {
                t = next;
                continue;
            }
            if (t->m_time_out >= 1 && t->m_time_out <= tick) {
                int index = CIdPool::PoolOf(ev->owner);
                CThreadPool* pool = CNetThread::GetPool(index);
                if (pool) pool->Multiplexer().Remove(ev);
                // A socket with neither Read nor Write still needs a non-zero
                // mark while queued; it is reported as a read time-out.
                ev->m_revents = (ev->m_event_mask & NF_MASK_READ) || !(ev->m_event_mask & NF_MASK_WRITE)
                                    ? TK_POLLIN_TIMEOUT
                                    : TK_POLLOUT_TIMEOUT;
                Unlink(t);
                t->m_set_time = 0;
                t->m_time_out = 0;
                // push_event takes a chain, so a stale link would drag other events along. The
                // event's mutex is released before the push because a worker may take the event
                // immediately.
                ev->next = nullptr;
                ev->mutex.leave();
                CNetThread::push_event(index, ev);
            } else {
                ev->mutex.leave();
            }
            t = next;
        }
        m_mutex.leave();
    }
}

}  // namespace NetFramework
}  // namespace Tarsk
