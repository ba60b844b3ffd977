#pragma once
// Timer manager: one thread ("DTimerMgr") that calls each timer's handler
// when it expires. The manager holds a reference to every handler until the
// timer is destroyed.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

#include "kbl/DRef.h"

namespace kbl {

class KBL_EXPORT DTimerHandler : public DRefObj {
public:
    // Called on the manager's thread.
    virtual void OnTimeout(unsigned int timerId) = 0;
    ~DTimerHandler() override;
};

class KBL_EXPORT DTimerMgr {
public:
    static constexpr unsigned int InvalidTimer = 0xFFFFFFFFu;

    DTimerMgr();
    ~DTimerMgr();
    DTimerMgr(const DTimerMgr&) = delete;
    DTimerMgr& operator=(const DTimerMgr&) = delete;

    // A new, not yet running timer; InvalidTimer for a null handler.
    unsigned int CreateTimer(DRef<DTimerHandler> handler);
    // (Re)starts a timer: first expiry after intervalMs, then every intervalMs
    // unless repeat is false. -1 for an unknown id.
    int StartTimer(unsigned int timerId, unsigned int intervalMs, bool repeat = true);
    // Stops a timer without destroying it. -1 for an unknown id.
    int PauseTimer(unsigned int timerId);
    // Forgets a timer and drops the handler reference. Called from another
    // thread it waits for a running OnTimeout of that timer; called from inside
    // the callback it only marks the timer. -1 for an unknown id.
    int DestroyTimer(unsigned int timerId);

    std::size_t TimerCount() const;

private:
    struct Timer {
        DRef<DTimerHandler> handler;
        bool running = false;
        bool repeat = true;
        bool destroyed = false;
        unsigned int intervalMs = 0;
        int64_t dueMs = 0;
    };

    void EnsureThread();
    void ThreadMain();

    mutable std::mutex m_mutex;
    std::condition_variable m_cond;      // wakes the timer thread
    std::condition_variable m_doneCond;  // signals the end of a callback
    std::map<unsigned int, Timer> m_timers;
    std::thread m_thread;
    std::thread::id m_threadId;
    unsigned int m_nNextId = 1;
    unsigned int m_nRunningId = InvalidTimer;
    bool m_bStop = false;
};

}  // namespace kbl
