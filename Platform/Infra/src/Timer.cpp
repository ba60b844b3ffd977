/*
 * Runs a callback on a thread of its own, once or periodically, after an initial delay. start()
 * puts the settings into a State that it shares with run(), the thread's loop; stop() and
 * stopAndWait() set its stopped flag and wake the loop. The object's mutex guards the thread
 * handle and the State pointer and is taken before the State's own mutex. run() holds neither
 * while the callback runs, so the callback may stop or restart its timer.
 */
#include "Infra/Timer.h"

#include <pthread.h>

#include <chrono>

#include "Infra/Log.h"
#include "Infra/Thread.h"
#include "Infra/Time.h"

namespace Tarsk {
namespace Infra {

// Shared between the timer object and its thread so that a thread whose
// timer was restarted from inside its callback keeps a valid state.
struct CTimer::State {
    std::mutex mutex;
    std::condition_variable cond;
    bool stopped = false;
    bool inCallback = false;
    unsigned long generation = 0;  // bumped by a restart from the callback
    Proc proc;
    unsigned int delayMs = 0;
    unsigned int periodMs = 0;
    unsigned long param = 0;
    unsigned int timeoutMs = 0;
};

CTimer::CTimer(const char* name) : m_name(name ? name : "") {}

CTimer::~CTimer() {
    stopAndWait();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_thread.joinable()) m_thread.detach();
}

// The caller holds m_mutex. An id may be reused once its thread is joined, so m_threadId counts
// only while m_thread is joinable.
bool CTimer::onTimerThread() const { return m_thread.joinable() && std::this_thread::get_id() == m_threadId; }

bool CTimer::start(Proc proc, unsigned int delayMs, unsigned int periodMs, unsigned long param,
                   unsigned int timeoutMs) {
    if (!proc) return false;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_state && onTimerThread()) {
        // Restart from inside the callback: the running thread takes the new
        // settings when the callback returns.
        std::lock_guard<std::mutex> sl(m_state->mutex);
        m_state->stopped = false;
        m_state->proc = std::move(proc);
        m_state->delayMs = delayMs;
        m_state->periodMs = periodMs;
        m_state->param = param;
        m_state->timeoutMs = timeoutMs;
        ++m_state->generation;
        return true;
    }
    if (m_state) {
        std::lock_guard<std::mutex> sl(m_state->mutex);
        m_state->stopped = true;
        m_state->cond.notify_all();
    }
    if (m_thread.joinable()) {
        // Join outside the lock: the old callback may still call stop().
        std::thread old = std::move(m_thread);
        m_state.reset();
        lock.unlock();
        old.join();
        lock.lock();
    }
    auto st = std::make_shared<State>();
    st->proc = std::move(proc);
    st->delayMs = delayMs;
    st->periodMs = periodMs;
    st->param = param;
    st->timeoutMs = timeoutMs;
    m_state = st;
    try {
        m_thread = std::thread(&CTimer::run, this, st);
    } catch (...) {
        m_state.reset();
        logFilter(LOG_ERROR, "Infra", "Src/Timer", "start", __LINE__, "", "timer %s: thread creation failed",
                  m_name.c_str());
        return false;
    }
    // Set under m_mutex, so a callback that fires at once and calls start() or stopAndWait() waits
    // until the id can be compared.
    m_threadId = m_thread.get_id();
    return true;
}

void CTimer::run(std::shared_ptr<State> st) {
    std::string shortName = m_name.substr(0, 15);
    // Linux takes at most 15 characters here and refuses a longer name; the thread manager gets
    // the whole one.
    pthread_setname_np(pthread_self(), shortName.c_str());
    uint64_t tid = CThread::getCurrentThreadID();
    CThreadManager::instance()->registerThread(tid, m_name);
    std::unique_lock<std::mutex> lock(st->mutex);
    auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(st->delayMs);
    while (!st->stopped) {
        // True means stopped was set before the due time, so no call is made; a timeout gives
        // false and goes on to the callback.
        if (st->cond.wait_until(lock, due, [&] { return st->stopped; })) break;
        unsigned long gen = st->generation;
        // Copied, because a restart from the callback replaces st->proc while this one is still
        // running.
        Proc proc = st->proc;
        unsigned long param = st->param;
        unsigned int timeoutMs = st->timeoutMs;
        st->inCallback = true;
        lock.unlock();
        uint64_t begin = CTime::getCurrentMilliSecond();
        proc(param);
        uint64_t spent = CTime::getCurrentMilliSecond() - begin;
        if (timeoutMs > 0 && spent > timeoutMs)
            logFilter(LOG_WARN, "Infra", "Src/Timer", "run", __LINE__, "", "timer %s: callback ran %llu ms",
                      m_name.c_str(), static_cast<unsigned long long>(spent));
        lock.lock();
        st->inCallback = false;
        st->cond.notify_all();
        // Tested before the one-shot check, so a one-shot timer restarted by its callback goes on,
        // the new delay counted from now.
        if (st->generation != gen) {
            due = std::chrono::steady_clock::now() + std::chrono::milliseconds(st->delayMs);
            continue;
        }
        if (st->periodMs == 0) break;
        due += std::chrono::milliseconds(st->periodMs);
        auto now = std::chrono::steady_clock::now();
        // Missed periods are dropped: with a period of 10 ms, a call due at 100 that ends at 135
        // makes the next one due at 135, not 110.
        if (due < now) due = now;
    }
    st->stopped = true;
    lock.unlock();
    CThreadManager::instance()->unregisterThread(tid);
}

// Does not wait: a callback may still be running on return. The thread is joined later, by
// stopAndWait() or by a start() from outside the callback.
bool CTimer::stop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_state) return true;
    std::lock_guard<std::mutex> sl(m_state->mutex);
    m_state->stopped = true;
    m_state->cond.notify_all();
    return true;
}

bool CTimer::stopAndWait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_state) return true;
    {
        std::lock_guard<std::mutex> sl(m_state->mutex);
        m_state->stopped = true;
        m_state->cond.notify_all();
    }
    if (onTimerThread()) return true;  // inside the callback: only mark it
    std::thread old = std::move(m_thread);
    m_state.reset();
    lock.unlock();
    if (old.joinable()) old.join();
    return true;
}

bool CTimer::isStarted() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_state) return false;
    std::lock_guard<std::mutex> sl(m_state->mutex);
    return !m_state->stopped;
}

}  // namespace Infra
}  // namespace Tarsk
