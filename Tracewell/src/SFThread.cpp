/*
 * Runs one pthread per object and tracks it with two flags. CreateThread sets both; held means the
 * handle can still be joined, and WaitThreadExit joins and clears both, after which another thread
 * can be started. The flags do not change when the thread function returns, so IsRunning does not
 * show that it has ended.
 */
#include "SFThread.h"

#include <cstdint>
#include <new>

namespace Tracewell {

CSFThread::CSFThread() : m_pState(new (std::nothrow) State) {}

CSFThread::~CSFThread() { delete m_pState; }

bool CSFThread::CreateThread(unsigned, SFThreadFunc func, void* arg, unsigned, void** threadId, const char*) {
    if (!m_pState || !func) return false;
    if (m_pState->running || m_pState->held) return true;
    if (pthread_create(&m_pState->handle, nullptr, func, arg) != 0) return false;
    m_pState->running = true;
    m_pState->held = true;
    if (threadId) {
        *threadId = reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(m_pState->handle)));
    }
    return true;
}

bool CSFThread::TerminateThread(unsigned) {
    if (!m_pState || !m_pState->held) return false;
    if (pthread_cancel(m_pState->handle) != 0) return false;
    m_pState->running = false;
    m_pState->held = false;
    return true;
}

// Blocks until the thread function ends, whatever time-out is given; -1 means there is nothing to
// join.
int CSFThread::WaitThreadExit(unsigned) {
    if (!m_pState || !m_pState->held) return -1;
    pthread_join(m_pState->handle, nullptr);
    m_pState->running = false;
    m_pState->held = false;
    return 0;
}

unsigned CSFThread::GetCurrentThreadId() { return static_cast<uint32_t>(pthread_self()); }

bool CSFThread::IsRunning() const { return m_pState && (m_pState->running || m_pState->held); }

bool CSFThread::SetThreadDetachAttr() {
    if (!m_pState || !m_pState->running) return false;
    if (pthread_detach(m_pState->handle) != 0) return false;
    m_pState->held = false;
    return true;
}

}  // namespace Tracewell
