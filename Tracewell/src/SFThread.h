// Thread wrapper in the style of the Windows thread calls.
#pragma once

#include <pthread.h>

namespace Tracewell {

using SFThreadFunc = void* (*)(void*);

class CSFThread {
public:
    CSFThread();
    virtual ~CSFThread();
    CSFThread(const CSFThread&) = delete;
    CSFThread& operator=(const CSFThread&) = delete;

    // Starts nothing and answers true when a thread runs or is held already.
    bool CreateThread(unsigned stackSize, SFThreadFunc func, void* arg, unsigned flags, void** threadId,
                      const char* name);
    // Cancels the thread. Nothing in the library uses it: a cancelled thread
    // may leave a lock held; stop threads with a flag and WaitThreadExit.
    bool TerminateThread(unsigned exitCode);
    int WaitThreadExit(unsigned timeoutMs);
    static unsigned GetCurrentThreadId();
    bool IsRunning() const;
    bool SetThreadDetachAttr();

private:
    struct State {
        bool running = false;
        bool held = false;
        pthread_t handle{};
    };
    State* m_pState;
};

}  // namespace Tracewell
