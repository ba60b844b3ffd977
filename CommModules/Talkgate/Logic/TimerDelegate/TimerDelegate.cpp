/*
 * Passes timer expiries from a shared timer manager to one listener and lets that listener be cut
 * off at any moment. The delegate registers itself as the handler and remembers the interval of
 * each timer it created. One mutex guards the listener, the other the manager pointer and the
 * timer table. The listener's owner must call Detach before the listener dies, as the manager's
 * reference can keep the delegate alive longer.
 */
#include "Logic/TimerDelegate/TimerDelegate.h"

#include <cstdlib>

#include "Utils/TalkgateLog.h"

namespace Quelt {

namespace {
constexpr const char* kSource = "Logic/TimerDelegate/TimerDelegate";

void Require(const void* pointer, const char* name) {
    if (pointer == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "assertion failed: %s != NULL", name);
        // Stops the process in release builds too, unlike assert, which NDEBUG removes.
        std::abort();
    }
}
}  // namespace

CTimerDelegate::CTimerDelegate(ITimerListener* pListener, kbl::DTimerMgr* pTimerMgr)
    : m_pListener(pListener), m_pTimerMgr(pTimerMgr) {
    Require(pListener, "pListener");
    Require(pTimerMgr, "pTimerMgr");
}

CTimerDelegate::~CTimerDelegate() { Detach(); }

unsigned int CTimerDelegate::CreateTimer(unsigned int intervalMs) {
    boost::recursive_mutex::scoped_lock lock(m_mgrMutex);
    if (m_pTimerMgr == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "Invalid param. m_pTimerMgr = NULL");
        // Reads as 4294967292 where unsigned int has 32 bits.
        return static_cast<unsigned int>(-4);
    }
    unsigned int id = m_pTimerMgr->CreateTimer(kbl::DRef<kbl::DTimerHandler>(this));
    if (id == kbl::DTimerMgr::InvalidTimer) {
        return id;
    }
    m_pTimerMgr->StartTimer(id, intervalMs, true);
    m_timers.emplace(id, intervalMs);
    return id;
}

void CTimerDelegate::PauseTimer(unsigned int timerId) {
    boost::recursive_mutex::scoped_lock lock(m_mgrMutex);
    if (m_pTimerMgr == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "Invalid param. m_pTimerMgr = NULL");
        return;
    }
    // Ids that this delegate did not create are ignored, as the manager is shared.
    if (m_timers.count(timerId) != 0) {
        m_pTimerMgr->PauseTimer(timerId);
    }
}

void CTimerDelegate::ResumeTimer(unsigned int timerId) {
    boost::recursive_mutex::scoped_lock lock(m_mgrMutex);
    if (m_pTimerMgr == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "Invalid param. m_pTimerMgr = NULL");
        return;
    }
    auto it = m_timers.find(timerId);
    if (it != m_timers.end()) {
        // Starts with the full stored interval, not the time left at the pause: a 5000 ms timer
        // gets 5000 ms again.
        m_pTimerMgr->StartTimer(timerId, it->second, true);
    }
}

void CTimerDelegate::DestroyTimer(unsigned int timerId) {
    kbl::DTimerMgr* manager = nullptr;
    {
        boost::recursive_mutex::scoped_lock lock(m_mgrMutex);
        if (m_pTimerMgr == nullptr) {
            TALKGATE_LOG(TG_LOG_ERROR, kSource, "Invalid param. m_pTimerMgr = NULL");
            return;
        }
        // Erasing under the lock lets just one of two concurrent calls go on to the manager.
        if (m_timers.erase(timerId) == 0) {
            return;
        }
        manager = m_pTimerMgr;
    }
    // Outside the lock: the manager waits for a running expiry of this timer,
    // and that expiry's listener may call back into this delegate.
    manager->DestroyTimer(timerId);
}

void CTimerDelegate::Detach() {
    {
        // Waits for an expiry running on another thread, so the listener is not in use once this
        // block is done.
        boost::recursive_mutex::scoped_lock lock(m_listenerMutex);
        m_pListener = nullptr;
    }
    boost::recursive_mutex::scoped_lock lock(m_mgrMutex);
    m_pTimerMgr = nullptr;
    m_timers.clear();
}

void CTimerDelegate::OnTimeout(unsigned int timerId) {
    // Held during the callback so that Detach can wait for it; being recursive, it also lets the
    // listener call Detach from inside.
    boost::recursive_mutex::scoped_lock lock(m_listenerMutex);
    if (m_pListener != nullptr) {
        m_pListener->OnTimerOut(timerId);
    }
}

}  // namespace Quelt
