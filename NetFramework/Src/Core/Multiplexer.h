#pragma once
#include <sys/select.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "Core/Event.h"
#include "Infra/Mutex.h"

namespace Tarsk {
namespace NetFramework {

// Per-pool readiness wait on select() with a self-pipe for wake-ups.
class CMultiplexer {
public:
    explicit CMultiplexer(int poolIndex);
    ~CMultiplexer();
    CMultiplexer(const CMultiplexer&) = delete;
    CMultiplexer& operator=(const CMultiplexer&) = delete;

    int Init();
    void Register(SEvent* ev);
    void Change(SEvent* ev);
    void Remove(SEvent* ev);
    // Returns once no select() that may have watched a descriptor removed
    // before the call is still running: the kernel holds a reference to every
    // file that select() waits on until it returns, so a socket closed during
    // that wait stays open (its port bound, a listener listening) until the
    // waiting thread comes back. Never call it from the waiting thread.
    void WaitOutSelect();
    // Waits for readiness; answers the first ready event (the caller runs
    // it) and queues the others on the pool.
    SEvent* Wait();
    // Wakes the wait (always: for shutdown and hand-overs).
    void Stop();
    void get_fd_array();

    // Whether the descriptor is in the registered read/write/exception set.
    bool IsRegistered(int fd, int which);

private:
    void AddToSets(SEvent* ev);
    void RemoveFromSets(int fd);
    void Drain();
    // A change of the sets wakes the wait only while select() is (about to
    // be) blocked: otherwise the next wait copies the sets anyway.
    void WakeIfWaiting();
    int DealEvent(SEvent* ev, SEvent**& tail);
    void DropDeadDescriptors();

    Tarsk::Infra::CMutex m_set_mutex;
    Tarsk::Infra::CMutex m_pipe_mutex;
    fd_set m_work[3];
    fd_set m_reg[3];
    int m_pipe[2] = {-1, -1};
    int m_pending = 0;
    int m_pool_index;
    int m_failures = 0;
    std::atomic<bool> m_waiting{false};
    // Whether a thread is in (or on its way into) select(), and how many
    // select() calls have returned.
    std::mutex m_turn_mutex;
    std::condition_variable m_turn_done;
    bool m_in_select = false;
    unsigned long long m_turns = 0;
};

}  // namespace NetFramework
}  // namespace Tarsk
