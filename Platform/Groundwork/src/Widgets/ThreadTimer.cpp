/*
 * Emits SignalThreadRun periodically from its own thread, so directly connected slots run there.
 * The mutex guards the shared state; Start and Stop raise m_nGeneration to cancel a wait in
 * progress.
 */
#include "Groundwork/ThreadTimer.h"

#include <pthread.h>

#include <chrono>

ThreadTimer::ThreadTimer(QObject* parent) : QObject(parent) {}

ThreadTimer::~ThreadTimer() { ExitTimer(); }

void ThreadTimer::InitTmer(int periodMs) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nPeriodMs = periodMs > 0 ? periodMs : 1;
}

void ThreadTimer::Start() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bRunning = true;
    ++m_nGeneration;
    if (!m_thread.joinable() && !m_bExit) {
        m_thread = std::thread([this] { Run(); });
        pthread_setname_np(m_thread.native_handle(), "ThreadTimer");
    }
    m_cond.notify_all();
}

void ThreadTimer::Stop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bRunning = false;
    ++m_nGeneration;
    m_cond.notify_all();
}

void ThreadTimer::ExitTimer() {
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bExit = true;
        m_cond.notify_all();
        // A thread cannot join itself, so a call from a slot on the worker just sets the flag.
        if (m_thread.get_id() == std::this_thread::get_id()) return;
        thread = std::move(m_thread);
    }
    // Joined without the lock, which Run needs in order to finish.
    if (thread.joinable()) thread.join();
}

void ThreadTimer::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_bExit) {
        if (!m_bRunning) {
            m_cond.wait(lock);
            continue;
        }
        const unsigned generation = m_nGeneration;
        // Counted from the slot's return, so its running time adds to the period.
        const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_nPeriodMs);
        m_cond.wait_until(lock, due, [&] { return m_bExit || generation != m_nGeneration; });
        if (m_bExit || generation != m_nGeneration) continue;
        // Unlocked so that a slot can call Start or Stop.
        lock.unlock();
        emit SignalThreadRun();
        lock.lock();
    }
}
