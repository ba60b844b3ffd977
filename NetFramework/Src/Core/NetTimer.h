#pragma once
#include <set>

#include "Core/Event.h"
#include "Core/MinHeap.h"
#include "Infra/Mutex.h"
#include "Infra/Thread.h"

namespace Tarsk {
namespace NetFramework {

// Handler timers: one process-wide thread moves expired timers into their
// pools' queues; a worker calls the owner's handle_timeout.
class CNetTimer {
public:
    static int Init(CMinHeap* heap);
    static long SetTimer(long long ownerId, long long intervalUs);
    static long set_timer(SEvent* ev);
    static int handle_timeout(SEvent* ev);
    static void DestroyTimer(long long timerId);
    static void Destory();

    static const unsigned long long kMinInterval = 3000ULL;
    static const unsigned long long kMaxInterval = 86400000000ULL;

private:
    friend class CMinHeap;
    static void ThreadProc(Tarsk::Infra::CThreadLite& self);
    static void EndTimer(SEvent* ev);
    static bool TakeCancelled(long long id);

    static CMinHeap* sm_timer_heap;
    static Tarsk::Infra::CMutex sm_mutex;
    static unsigned long long sm_value;
    static Tarsk::Infra::CSemaphore sm_Semaphore;
    static Tarsk::Infra::CThreadLite* sm_thread;
    static SEvent* sm_event_head[64];
    static short sm_index_list[64];
    static short sm_list_count;
    // Timers alive (armed, queued or being handled) and those destroyed while
    // not in the heap; a destroyed timer never fires again.
    static std::set<long long> sm_live;
    static std::set<long long> sm_cancelled;
};

// Socket time-outs: a list walked every pass by "Sock_Timer_Thread".
class CSockTimer {
public:
    CSockTimer() = default;
    int Init();
    int Add(SEvent* ev, int ms);
    int Reset(SEvent* ev, int ms);
    int Delete(SEvent* ev);
    int Cancel(SEvent* ev);
    bool IsExist(STimer* t);
    int Destory();
    long long Tick() const { return m_tick; }

    // Length of one pass in ms (200); tests shorten it.
    static std::atomic<int> sm_pass_ms;

private:
    void ThreadProc(Tarsk::Infra::CThreadLite& self);
    void Unlink(STimer* t);
    void Trace(const char* op, SEvent* ev);

    Tarsk::Infra::CMutex m_mutex;
    Tarsk::Infra::CThreadLite* m_thread = nullptr;
    STimer* m_head = nullptr;
    std::atomic<long long> m_tick{0};
};

}  // namespace NetFramework
}  // namespace Tarsk
