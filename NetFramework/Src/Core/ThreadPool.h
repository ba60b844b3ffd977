#pragma once
#include <atomic>

#include "Core/BTree.h"
#include "Core/Event.h"
#include "Core/IdPool.h"
#include "Core/Multiplexer.h"
#include "Core/NetHandler.h"
#include "Infra/Mutex.h"
#include "Infra/Thread.h"

namespace Tarsk {
namespace NetFramework {

class CThreadPool {
public:
    CThreadPool(int index, unsigned int threadNum, int priority, int policy, int stackSize);
    ~CThreadPool();
    CThreadPool(const CThreadPool&) = delete;
    CThreadPool& operator=(const CThreadPool&) = delete;

    void OpenObject(SObjIdx* idx);
    void CloseObject(SObjIdx* idx);
    unsigned int adjustThreadNumber(unsigned int requested);

    int Index() const { return m_index; }
    int ThreadCount() const { return m_thread_count; }
    long long EventCount() const { return m_event_counter.load(); }

    CIdPool& IdPool() { return m_id_pool; }
    CBTree& ObjectIndex() { return m_obj_index; }
    CBTree& SockIndex() { return m_sock_index; }
    CMultiplexer& Multiplexer() { return m_multiplexer; }
    CEventQueue& MainQueue() { return m_main_queue; }
    CEventQueue& SerialQueue() { return m_serial_queue; }
    Tarsk::Infra::CMutex& SerialMutex() { return m_serial_mutex; }
    bool& SerialTokenFree() { return m_serial_token_free; }

    // Handler closes queued on this pool and not yet carried out. A pool that
    // is about to go lets them run first (bounded), so that the handlers they
    // close are released rather than left behind with the dropped queue.
    void CloseQueued() { m_pending_closes.fetch_add(1); }
    void CloseDone() { m_pending_closes.fetch_sub(1); }
    void DrainCloses(int boundMs);

    void DumpSockEvent(int fd);
    void DumpSockArrayEvent(const int* fds, int n);
    void DumpNethandlerEvent(long long id);
    int TraversalSock();

    // Called by a handler of a socket registered with NF_MASK_BRIEF when its
    // turn will take longer (a second datagram waits): when this worker still
    // holds its pool's wait, another worker takes it up now. Does nothing on
    // any other thread.
    static void HandOnWait();

    // Daemon intervals (ms); tests shorten them.
    static std::atomic<int> sm_deadlock_ms;
    static std::atomic<int> sm_daemon_sleep_ms;
    static std::atomic<int> sm_daemon_wait_ms;

private:
    void ThreadProc(Tarsk::Infra::CThreadLite& self);
    void DaemonThreadProc(Tarsk::Infra::CThreadLite& self);
    void WaitAndRun(Tarsk::Infra::CThreadLite& self, SEvent* token);
    void DumpOneSock(SEvent* ev, bool allForm);
    void DumpConnInfo(int fd);

    int m_index;
    Tarsk::Infra::CThreadLite** m_workers = nullptr;
    int m_thread_count = 0;
    SEvent* m_mux_token = nullptr;
    Tarsk::Infra::CThreadLite* m_daemon = nullptr;
    SEvent* m_last_heartbeat = nullptr;
    std::atomic<long long> m_event_counter{0};
    std::atomic<int> m_pending_closes{0};
    Tarsk::Infra::CSemaphore m_daemon_sem{0};
    Tarsk::Infra::CMutex m_serial_mutex;
    bool m_serial_token_free = false;
    CIdPool m_id_pool;
    CBTree m_obj_index;
    CBTree m_sock_index;
    CMultiplexer m_multiplexer;
    CEventQueue m_main_queue;
    CEventQueue m_serial_queue;
};

}  // namespace NetFramework
}  // namespace Tarsk
