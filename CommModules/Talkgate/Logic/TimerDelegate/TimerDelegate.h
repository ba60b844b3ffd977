// Connects one listener to the base library's timer manager: creates, pauses,
// resumes and destroys the listener's timers and forwards their expiries. A
// listener that goes away detaches first and receives nothing afterwards.
#pragma once

#include <map>

#include <boost/thread/recursive_mutex.hpp>

#include "kbl/DTimerMgr.h"

namespace Quelt {

class ITimerListener {
public:
    virtual void OnTimerOut(unsigned int timerId) = 0;

protected:
    ~ITimerListener() = default;
};

class CTimerDelegate : public kbl::DTimerHandler {
public:
    // Both must be non-null: a null one stops the process.
    CTimerDelegate(ITimerListener* pListener, kbl::DTimerMgr* pTimerMgr);
    ~CTimerDelegate() override;

    // Creates and starts a repeating timer; its id, or (unsigned)-4 without a manager.
    unsigned int CreateTimer(unsigned int intervalMs);
    void PauseTimer(unsigned int timerId);
    // Starts a paused timer again with the interval it was created with.
    void ResumeTimer(unsigned int timerId);
    void DestroyTimer(unsigned int timerId);
    // Waits for a running expiry (unless called from inside it), then forgets
    // listener, manager and timers; the manager's timers are left as they are.
    void Detach();

    void OnTimeout(unsigned int timerId) override;

private:
    // Recursive: Detach from inside the listener's own expiry must not deadlock.
    boost::recursive_mutex m_listenerMutex;
    ITimerListener* m_pListener;
    boost::recursive_mutex m_mgrMutex;
    kbl::DTimerMgr* m_pTimerMgr;
    std::map<unsigned int, unsigned int> m_timers;  // id -> interval in ms
};

}  // namespace Quelt
