/*
 * Implements a waitable event as a counter guarded by a mutex and a condition variable. Setting
 * and waiting fail unless the event is marked as created, which SFCreateEvent does and CloseEvent
 * undoes. A set adds one and wakes a waiter; a successful wait takes one back unless the event is
 * manual-reset.
 */
#include "SFEvent.h"

#include <chrono>
#include <new>

namespace Tracewell {

CSFEvent::CSFEvent() : m_pState(new (std::nothrow) State) {}

CSFEvent::~CSFEvent() {
    CloseEvent();
    delete m_pState;
}

bool CSFEvent::SFCreateEvent(int initiallySet, int manualReset) {
    if (!m_pState) return false;
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    m_pState->created = true;
    m_pState->manualReset = manualReset != 0;
    m_pState->count = initiallySet ? 1 : 0;
    return true;
}

bool CSFEvent::SetEvent() {
    if (!m_pState) return false;
    {
        std::lock_guard<std::mutex> lock(m_pState->mutex);
        if (!m_pState->created) return false;
        // Sets add up: on an auto-reset event, two sets before any wait let two waits succeed.
        ++m_pState->count;
    }
    m_pState->cond.notify_one();
    return true;
}

int CSFEvent::WaitForEvent(unsigned milliseconds) {
    if (!m_pState) return -1;
    std::unique_lock<std::mutex> lock(m_pState->mutex);
    if (!m_pState->created) return -1;
    // Closing also satisfies the condition, so a thread waiting without limit is released instead
    // of sleeping on.
    auto signalled = [this] { return m_pState->count > 0 || !m_pState->created; };
    // With 0 milliseconds nothing sleeps; the count is only polled.
    if (milliseconds == kInfinite) {
        m_pState->cond.wait(lock, signalled);
    } else if (milliseconds > 0) {
        m_pState->cond.wait_for(lock, std::chrono::milliseconds(milliseconds), signalled);
    }
    if (!m_pState->created || m_pState->count == 0) return -1;
    // A manual-reset event stays set for every later waiter.
    if (!m_pState->manualReset) --m_pState->count;
    return 0;
}

bool CSFEvent::ResetEvent() {
    if (!m_pState) return false;
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    m_pState->count = 0;
    return m_pState->created;
}

void CSFEvent::CloseEvent() {
    if (!m_pState) return;
    {
        std::lock_guard<std::mutex> lock(m_pState->mutex);
        m_pState->created = false;
        m_pState->count = 0;
    }
    m_pState->cond.notify_all();
}

}  // namespace Tracewell
