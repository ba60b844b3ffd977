/*
 * Runs a worker thread whose default run() calls heartbeat() until it is told to stop or ends by
 * itself. m_nState carries the control: Start sets Running, SignalStop turns that into Stopping,
 * and a thread that finishes unasked leaves Ended. Stop waits for the heartbeat in progress.
 */
#include "kbl/DThread.h"

#include <pthread.h>

#include <chrono>

#include "kbl/DPrintLog.h"

namespace kbl {

DThread::DThread(const char* name) : m_strName(name ? name : "DThread") {
    // A Linux thread name holds 15 characters; pthread_setname_np refuses a longer one.
    if (m_strName.size() > 15) m_strName.resize(15);
}

DThread::~DThread() {
    Stop();
    if (m_thread.joinable()) m_thread.detach();  // only when destroyed on its own thread
}

int DThread::Start() {
    if (m_nState.load() == Running || m_nState.load() == Stopping) return -1;
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id()) return -1;
        // A thread that has ended still has to be joined before m_thread can take a new one.
        m_thread.join();
    }
    // Set before the thread exists, because run() leaves at once unless it finds Running.
    m_nState = Running;
    try {
        m_thread = std::thread([this] { ThreadMain(); });
    } catch (...) {
        m_nState = Idle;
        DPrintLog::instance()->Log("kbl/DThread", __LINE__, "Start", "", DPrintLog::Error,
                                   "cannot create thread %s", m_strName.c_str());
        return -1;
    }
    pthread_setname_np(m_thread.native_handle(), m_strName.c_str());
    return 0;
}

void DThread::SignalStop() {
    // Only Running changes, so an Idle or Ended state is kept.
    int expected = Running;
    m_nState.compare_exchange_strong(expected, Stopping);
}

int DThread::Stop() {
    SignalStop();
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
        m_thread.join();
        if (m_nState.load() == Stopping) m_nState = Idle;
    }
    return 0;
}

int DThread::run() {
    while (m_nState.load() == Running) {
        const int r = heartbeat();
        // Negative ends the thread, zero pauses 10 ms, positive calls again at once.
        if (r < 0) {
            int expected = Running;
            m_nState.compare_exchange_strong(expected, Ended);
            break;
        }
        if (r == 0) SleepMs(10);
    }
    return 0;
}

int DThread::heartbeat() { return -1; }

void DThread::SleepMs(unsigned int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void DThread::ThreadMain() {
    run();
    int expected = Running;
    // A run() that returns on its own counts as ending by itself.
    m_nState.compare_exchange_strong(expected, Ended);
}

}  // namespace kbl
