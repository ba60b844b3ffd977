/*
 * Calls timer handlers from one thread, which is started by the first CreateTimer. The loop picks
 * the earliest due timer, sleeps until then or until StartTimer or the destructor wakes it, and
 * calls the handler with the lock released. m_nRunningId marks the timer being called, so that
 * DestroyTimer can wait on m_doneCond for its end. Handler references are dropped outside m_mutex,
 * because a handler's destructor may call the manager again.
 */
#include "kbl/DTimerMgr.h"

#include <pthread.h>

#include <chrono>
#include <vector>

namespace kbl {

namespace {

int64_t SteadyMs() {
    using namespace std::chrono;
    // Reads the steady clock directly, so a clock set through Testing::SetClock does not move the
    // timers.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

DTimerHandler::~DTimerHandler() = default;

DTimerMgr::DTimerMgr() = default;

DTimerMgr::~DTimerMgr() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
        m_cond.notify_all();
    }
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
    // Takes the timers out under the lock; the handlers are released at the end of the destructor,
    // after the unlock.
    std::map<unsigned int, Timer> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        dropped.swap(m_timers);
    }
}

// Called with m_mutex held. The new thread needs that lock first, so m_threadId is set before any
// callback can run.
void DTimerMgr::EnsureThread() {
    if (m_thread.joinable()) return;
    m_thread = std::thread([this] { ThreadMain(); });
    m_threadId = m_thread.get_id();
    pthread_setname_np(m_thread.native_handle(), "DTimerMgr");
}

unsigned int DTimerMgr::CreateTimer(DRef<DTimerHandler> handler) {
    if (!handler) return InvalidTimer;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bStop) return InvalidTimer;
    EnsureThread();
    unsigned int id = m_nNextId++;
    // Ids run from 1 to InvalidTimer - 1 and then start again, so the "no timer" value is not
    // handed out.
    if (m_nNextId == InvalidTimer) m_nNextId = 1;
    Timer t;
    t.handler = std::move(handler);
    m_timers[id] = std::move(t);
    return id;
}

int DTimerMgr::StartTimer(unsigned int timerId, unsigned int intervalMs, bool repeat) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_timers.find(timerId);
    if (it == m_timers.end() || it->second.destroyed) return -1;
    Timer& t = it->second;
    t.intervalMs = intervalMs;
    t.repeat = repeat;
    t.running = true;
    t.dueMs = SteadyMs() + intervalMs;
    // The new due time may be earlier than the one the thread is sleeping towards.
    m_cond.notify_all();
    return 0;
}

int DTimerMgr::PauseTimer(unsigned int timerId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_timers.find(timerId);
    if (it == m_timers.end() || it->second.destroyed) return -1;
    // No wake-up is needed: the thread skips the timer when it next looks. A callback already
    // running is not waited for.
    it->second.running = false;
    return 0;
}

int DTimerMgr::DestroyTimer(unsigned int timerId) {
    DRef<DTimerHandler> released;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        auto it = m_timers.find(timerId);
        if (it == m_timers.end() || it->second.destroyed) return -1;
        // Marked first, so that the timer thread cannot pick it up again while
        // this call waits for a running callback.
        it->second.destroyed = true;
        it->second.running = false;
        if (m_nRunningId == timerId && std::this_thread::get_id() == m_threadId) {
            return 0;  // inside its own callback: the loop forgets it afterwards
        }
        m_doneCond.wait(lock, [&] { return m_nRunningId != timerId; });
        // Looked up again because the wait released the lock, and the timer thread may have erased
        // the entry after the callback.
        it = m_timers.find(timerId);
        if (it == m_timers.end()) return 0;
        released = std::move(it->second.handler);
        m_timers.erase(it);
    }
    return 0;  // the handler reference drops here, outside the lock
}

std::size_t DTimerMgr::TimerCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::size_t n = 0;
    for (const auto& kv : m_timers)
        if (!kv.second.destroyed) ++n;
    return n;
}

void DTimerMgr::ThreadMain() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_bStop) {
        unsigned int dueId = InvalidTimer;
        int64_t dueMs = 0;
        for (const auto& kv : m_timers) {
            const Timer& t = kv.second;
            if (!t.running || t.destroyed) continue;
            // On equal due times the lower id wins, since the map is walked in id order.
            if (dueId == InvalidTimer || t.dueMs < dueMs) {
                dueId = kv.first;
                dueMs = t.dueMs;
            }
        }
        if (dueId == InvalidTimer) {
            m_cond.wait(lock);
            continue;
        }
        const int64_t now = SteadyMs();
        if (dueMs > now) {
            m_cond.wait_for(lock, std::chrono::milliseconds(dueMs - now));
            continue;
        }
        Timer& t = m_timers[dueId];
        if (t.repeat && t.intervalMs > 0) {
            // Counted from the due time, not from now, so delays do not add up. With interval 100
            // and due 1000, a call at 1030 sets 1100; one at 1250 finds 1100 already past and sets
            // 1350.
            t.dueMs += t.intervalMs;
            if (t.dueMs <= now) t.dueMs = now + t.intervalMs;  // do not burst after a stall
        } else {
            // Also taken by a repeating timer with interval 0, which fires once. Cleared before
            // the callback, so that the handler can start its timer again.
            t.running = false;
        }
        DRef<DTimerHandler> handler = t.handler;
        m_nRunningId = dueId;
        lock.unlock();
        handler->OnTimeout(dueId);
        handler.reset();
        lock.lock();
        m_nRunningId = InvalidTimer;
        DRef<DTimerHandler> released;
        auto it = m_timers.find(dueId);
        // The timer was destroyed during its callback, by the handler or by another thread still
        // waiting.
        if (it != m_timers.end() && it->second.destroyed) {
            released = std::move(it->second.handler);
            m_timers.erase(it);
        }
        m_doneCond.notify_all();
        if (released) {
            lock.unlock();
            released.reset();
            lock.lock();
        }
    }
}

}  // namespace kbl
