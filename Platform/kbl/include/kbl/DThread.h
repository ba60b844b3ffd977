#pragma once
// Thread base class. The default run() loop calls heartbeat() while the state
// is Running: a negative result ends the thread (state Ended), 0 pauses 10 ms
// before the next call, a positive result calls again at once.
//
// A derived class must call Stop() in its own destructor, for the same reason
// as with DMessageQueue.

#include <atomic>
#include <string>
#include <thread>

#include "kbl_export.h"

namespace kbl {

class KBL_EXPORT DThread {
public:
    enum State { Idle = 0, Stopping = 1, Running = 2, Ended = 3 };

    explicit DThread(const char* name = nullptr);
    virtual ~DThread();
    DThread(const DThread&) = delete;
    DThread& operator=(const DThread&) = delete;

    // Runs run() on a new thread. 0 on success, -1 when it already runs or the
    // thread cannot be created.
    virtual int Start();
    // Asks the loop to end; does not wait.
    virtual void SignalStop();
    // Asks the loop to end and returns when the thread no longer runs (from the
    // thread itself it only asks). Always 0.
    virtual int Stop();
    virtual int run();
    virtual int heartbeat();

    int GetState() const { return m_nState.load(); }
    static void SleepMs(unsigned int ms);

protected:
    std::atomic<int> m_nState{Idle};

private:
    void ThreadMain();

    std::string m_strName;
    std::thread m_thread;
};

}  // namespace kbl
