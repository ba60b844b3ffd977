#pragma once
#include <atomic>

#include "Core/Event.h"
#include "Core/MinHeap.h"
#include "Infra/Mutex.h"

#define NETFRAMEWORK_API __attribute__((visibility("default")))

extern "C" {
NETFRAMEWORK_API int CreateThreadPool(unsigned int threadNum, int useFileThreads);
NETFRAMEWORK_API int DestroyThreadPool();
NETFRAMEWORK_API int SetRecvThreadPriority(int priority, int policy, int stackSize);
}

namespace Tarsk {
namespace NetFramework {

class CThreadPool;

class CSystemInfo {
public:
    static int GetCpuNum();
    // Overrides the processor count (0 restores the real one); for tests.
    static void SetCpuNumForTest(int n);

private:
    static std::atomic<int> sm_cpu_override;
};

// Process-wide state of the framework: pools, settings, shared free list and
// timer heap. The first pool initialises the framework, the last release
// shuts it down.
class CNetThread {
public:
    static int CreateThreadPool(unsigned int threadNum, bool useFileThreads);
    static int DestroyThreadPool();
    static int CreatePrivatePool(unsigned int threadNum, bool useFileThreads);
    static int DestroyPrivatePool(int index);
    static int SetThreadPriority(int priority, int policy, int stackSize);
    static int SetRecvThreadPriority(int priority, int policy, int stackSize);
    static void SetRcvPriority(int level);
    static void SetThreadTimeout(int ms, int index);

    static int push_event(int index, SEvent* chain);
    static int push_event_serial(int index, SEvent* chain);
    static int get_a_slot();
    static int TraversalSock();
    static void DumpSockEvent(int fd);
    static void DumpSockArrayEvent(int* fds, int n);
    static void DumpNethandlerEvent(long long id);

    // The pool with that index, or null (index outside 0-63 or empty).
    static CThreadPool* GetPool(int index);
    static int PoolNum();
    static int PublicPoolRef();
    static bool IsInitialised();
    // The remote runner stays off: EnableR3 logs and returns -1.
    static int EnableR3();
    static int DisableR3();

    static Tarsk::Infra::CMutex sm_mutex;
    static Tarsk::Infra::CMutex sm_pool_mutex[64];
    static std::atomic<CThreadPool*> sm_thread_pool[64];
    static int sm_pool_num;
    static int sm_pub_pool_ref;
    static CReclaimPool& sm_reclaim_pool();
    static CMinHeap& sm_timer_heap();
    static int sm_thread_priority, sm_thread_policy, sm_thread_stack_size;
    static int sm_recv_thread_priority, sm_recv_thread_policy, sm_recv_thread_stack_size;
    static int sm_cpu_num;
    static bool sm_use_aio;
    static std::atomic<int> sm_thread_timeout;
    static std::atomic<int> sm_thread_index;
    static int sm_ref_r3;
    static std::atomic<bool> sm_r3_trace;

private:
    static int check_on_init(unsigned int threadNum, bool useFileThreads);
    static int destroy_thread_pool(int index);
    static void check_on_destroy();
};

}  // namespace NetFramework
}  // namespace Tarsk
