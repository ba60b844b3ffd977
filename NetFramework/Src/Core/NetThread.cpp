/*
 * Keeps the process's table of 64 thread pools, slot 0 public and 1 to 63 private, and counts who
 * uses them. The first creation of either kind also starts the sockets, timers, media receivers
 * and the public pool; the teardown runs once no private pool and no user of the public one is
 * left. Creation and destruction run whole under sm_mutex, while events are handed over under the
 * mutex of their slot alone. Priority, policy and stack size set beforehand serve the next
 * creation and then fall back to the defaults.
 */
#include "Core/NetThread.h"

#include "Core/FileThread.h"
#include "Tool/MediaStreamReceiver.h"

#include <unistd.h>

#include "Core/NetLog.h"
#include "Core/NetSock.h"
#include "Core/NetTimer.h"
#include "Core/ThreadPool.h"
#include "Core/TsMemory.h"
#include "Socket/GetHostByName.h"

namespace Tarsk {
namespace NetFramework {

static const char* kSrc = "Src/Core/NetThread";
// How long a pool about to go waits for the handler closes queued on it.
static constexpr int kCloseDrainMs = 1000;

std::atomic<int> CSystemInfo::sm_cpu_override{0};

// A positive override wins; zero or less falls through to the processors online, and to 1 if the
// system cannot tell.
int CSystemInfo::GetCpuNum() {
    int n = sm_cpu_override.load();
    if (n > 0) return n;
    long p = sysconf(_SC_NPROCESSORS_ONLN);
    return p > 0 ? static_cast<int>(p) : 1;
}

void CSystemInfo::SetCpuNumForTest(int n) { sm_cpu_override = n; }

Tarsk::Infra::CMutex CNetThread::sm_mutex;
Tarsk::Infra::CMutex CNetThread::sm_pool_mutex[64];
std::atomic<CThreadPool*> CNetThread::sm_thread_pool[64];
// -1 means not initialised; otherwise the number of live pools with the public one included, so
// one public and two private pools give 3.
int CNetThread::sm_pool_num = -1;
// One reference belongs to the framework itself, and each successful CreateThreadPool adds one;
// with a single user it is 2.
int CNetThread::sm_pub_pool_ref = 0;
int CNetThread::sm_thread_priority = 64;
int CNetThread::sm_thread_policy = 0;
int CNetThread::sm_thread_stack_size = 0;
int CNetThread::sm_recv_thread_priority = 64;
int CNetThread::sm_recv_thread_policy = 0;
int CNetThread::sm_recv_thread_stack_size = 0;
int CNetThread::sm_cpu_num = 0;
bool CNetThread::sm_use_aio = false;
std::atomic<int> CNetThread::sm_thread_timeout{0};
std::atomic<int> CNetThread::sm_thread_index{-1};
int CNetThread::sm_ref_r3 = 0;
std::atomic<bool> CNetThread::sm_r3_trace{false};

CReclaimPool& CNetThread::sm_reclaim_pool() {
    // Lives for the process: records may be recycled by threads that end
    // during exit.
    static CReclaimPool* pool = new CReclaimPool;
    return *pool;
}

// Never deleted, like the reclaim pool: the teardown empties the heap instead, and the next
// initialisation hands the same one to CNetTimer.
CMinHeap& CNetThread::sm_timer_heap() {
    static CMinHeap* heap = new CMinHeap;
    return *heap;
}

// Null for an index out of range and for an empty slot. No lock or reference is taken, so the
// pointer is good only until the pool is destroyed.
CThreadPool* CNetThread::GetPool(int index) {
    if (index < 0 || index > 63) return nullptr;
    return sm_thread_pool[index].load();
}

int CNetThread::PoolNum() {
    Tarsk::Infra::CGuard g(sm_mutex);
    return sm_pool_num;
}

int CNetThread::PublicPoolRef() {
    Tarsk::Infra::CGuard g(sm_mutex);
    return sm_pub_pool_ref;
}

bool CNetThread::IsInitialised() { return PoolNum() != -1; }

// Caller holds sm_mutex. Returns the public reference count, at least 1, on success and -1 on
// failure, so callers test only for a negative result.
int CNetThread::check_on_init(unsigned int threadNum, bool useFileThreads) {
    if (sm_pool_num == -1) {
        for (auto& p : sm_thread_pool) p.store(nullptr);
        CTsMemory::InitStaticVal();
        sm_cpu_num = CSystemInfo::GetCpuNum();
        if (CNetSock::InitEnvironment() != 0) {
            NF_LOG(NF_ERROR, kSrc, "CNetThread::check_on_init, CNetSock init environment failed!\n");
            return -1;
        }
        if (CNetTimer::Init(&sm_timer_heap()) != 0) {
            NF_LOG(NF_ERROR, kSrc, "CNetThread::check_on_init, CNetTimer init failed!\n");
            // Undoes the socket setup. sm_pool_num is still -1 here, so the next creation starts
            // over from the beginning.
            CNetSock::UnInit();
            CNetSock::UnInitEnvironment();
            return -1;
        }
        CMediaRecvManager::Init(sm_cpu_num, sm_recv_thread_priority, sm_recv_thread_policy,
                                sm_recv_thread_stack_size);
        // Made even when the first call asks for a private pool; both pools then get the same
        // thread number and settings. A later CreateThreadPool only adds a reference, and its
        // threadNum has no effect.
        sm_thread_pool[0].store(
            new CThreadPool(0, threadNum, sm_thread_priority, sm_thread_policy, sm_thread_stack_size));
        sm_pool_num = 1;
        sm_pub_pool_ref += 1;
    }
    // Outside the first-time block: file threads can be asked for by a later creation, and the
    // flag keeps them from being started twice.
    if (useFileThreads && !sm_use_aio) {
        CFileThread::CreateFileThread(static_cast<unsigned int>(sm_cpu_num > 0 ? sm_cpu_num : 1));
        sm_use_aio = true;
    }
    return sm_pub_pool_ref;
}

int CNetThread::CreateThreadPool(unsigned int threadNum, bool useFileThreads) {
    sm_mutex.enter();
    if (check_on_init(threadNum, useFileThreads) < 0) {
        sm_mutex.leave();
        return -1;
    }
    sm_pub_pool_ref += 1;
    // Reset even when the public pool already existed and the settings were used for nothing.
    sm_thread_priority = 64;
    sm_thread_policy = 0;
    sm_thread_stack_size = 0;
    sm_mutex.leave();
    NF_LOG(NF_INFO, kSrc, "Create NetFramework thread pool success!\n");
    CGetHostByName::Instance();
    return 0;
}

int CNetThread::DestroyThreadPool() {
    int rc = destroy_thread_pool(0);
    // The resolver serves every pool: only the framework's shutdown ends it.
    if (!IsInitialised()) CGetHostByName::Destroy();
    NF_LOG(NF_INFO, kSrc, "Destroy NetFramework thread pool! ret:%d\n", rc);
    return rc;
}

int CNetThread::CreatePrivatePool(unsigned int threadNum, bool useFileThreads) {
    sm_mutex.enter();
    if (check_on_init(threadNum, useFileThreads) < 0) {
        sm_mutex.leave();
        return -1;
    }
    int slot = -1;
    // The count includes the public pool, so 64 means that all 63 private slots are taken.
    if (sm_pool_num < 64) {
        for (int i = 1; i < 64; ++i) {
            if (!sm_thread_pool[i].load()) {
                slot = i;
                break;
            }
        }
    }
    if (slot < 0) {
        sm_mutex.leave();
        NF_LOG(NF_ERROR, kSrc, "No more private pool can be created!\n");
        return -1;
    }
    // push_event reads the slot under this mutex, so a push to this index waits until the pool is
    // constructed and stored.
    sm_pool_mutex[slot].enter();
    sm_thread_pool[slot].store(
        new CThreadPool(slot, threadNum, sm_thread_priority, sm_thread_policy, sm_thread_stack_size));
    sm_pool_mutex[slot].leave();
    sm_pool_num += 1;
    sm_thread_priority = 64;
    sm_thread_policy = 0;
    sm_thread_stack_size = 0;
    sm_mutex.leave();
    NF_LOG(NF_INFO, kSrc, "Create NetFramework privatepool success!\n");
    CGetHostByName::Instance();
    return slot;
}

int CNetThread::DestroyPrivatePool(int index) {
    if (index < 1 || index > 63) return -1;
    int rc = destroy_thread_pool(index);
    if (!IsInitialised()) CGetHostByName::Destroy();
    NF_LOG(NF_INFO, kSrc, "Destroy NetFramework privatepool! ret:%d\n", rc);
    return rc;
}

// The index is not checked here: callers pass 0 or a value already limited to 1 to 63.
int CNetThread::destroy_thread_pool(int index) {
    sm_mutex.enter();
    if (!sm_thread_pool[index].load() || sm_pool_num < 1) {
        // Nothing is released: a stray destroy must not eat another user's
        // reference.
        sm_mutex.leave();
        NF_LOG(NF_ERROR, kSrc, "The private pool %d not exist! Can't close it!\n", index);
        return -1;
    }
    if (index == 0) {
        if (sm_pub_pool_ref <= 1) {
            // Only the framework's own reference is left: no user to release.
            sm_mutex.leave();
            NF_LOG(NF_ERROR, kSrc, "The private pool %d not exist! Can't close it!\n", index);
            return -1;
        }
        int before = sm_pub_pool_ref;
        sm_pub_pool_ref -= 1;
        // Other users remain. After two CreateThreadPool calls the count is 3: the first destroy
        // makes it 2 and returns here, the second makes it 1 and goes on to check_on_destroy.
        if (before > 2) {
            sm_mutex.leave();
            return 0;
        }
    } else {
        sm_pool_num -= 1;
        // Drained while the pool is still in its slot, since GetPool and push_event find it only
        // there.
        if (CThreadPool* going = sm_thread_pool[index].load()) going->DrainCloses(kCloseDrainMs);
        sm_pool_mutex[index].enter();
        CThreadPool* pool = sm_thread_pool[index].exchange(nullptr);
        sm_pool_mutex[index].leave();
        // Deleted after the slot mutex is left: a pool on its way out still finishes its last
        // events, and a handler run by one may push to this same slot. Such a push finds the slot
        // empty and its records are recycled.
        delete pool;
    }
    check_on_destroy();
    sm_mutex.leave();
    return 0;
}

// Caller holds sm_mutex. The public pool outlives its last user while a private pool exists: the
// count of pools is then 2 or more, and the DestroyPrivatePool that brings it to 1 ends the
// framework.
void CNetThread::check_on_destroy() {
    if (sm_pool_num != 1 || sm_pub_pool_ref != 1) return;
    // Stopped before the pools: files still closing need them for their close.
    CFileThread::DestroyFileThread();
    CMediaRecvManager::Destroy();
    // The handlers closed so far (the media rows' included) are released
    // while the timers and sockets they may still hold are there.
    if (CThreadPool* going = sm_thread_pool[0].load()) going->DrainCloses(kCloseDrainMs);
    CNetTimer::Destory();
    CNetSock::UnInit();
    sm_pool_mutex[0].enter();
    CThreadPool* pool = sm_thread_pool[0].exchange(nullptr);
    sm_pool_mutex[0].leave();
    delete pool;
    sm_pool_num = 0;
    sm_pub_pool_ref = 0;
    // The file threads were ended above; with the flag left set, the next framework would not
    // start them.
    sm_use_aio = false;
    // Timers of the gone handlers must not fire into a later framework whose
    // ids start again from the same numbers.
    sm_timer_heap().Clear();
    CTsMemory::DestroyMemPool();
    CNetSock::UnInitEnvironment();
    // Last, so that the next creation runs the full initialisation. The 0 set above is not seen by
    // PoolNum, which waits for sm_mutex.
    sm_pool_num = -1;
}

// Takes effect on the next pool constructed, so it must come before the creation call it is meant
// for.
int CNetThread::SetThreadPriority(int priority, int policy, int stackSize) {
    if (priority != 1 && priority != 64 && priority != 127) {
        NF_LOG(NF_WARN, kSrc, "%s : Thread priority set error!\n", "SetThreadPriority");
        return -1;
    }
    if (policy != 0 && policy != 1) {
        NF_LOG(NF_WARN, kSrc, "%s : Thread policy set error!\n", "SetThreadPriority");
        return -1;
    }
    Tarsk::Infra::CGuard g(sm_mutex);
    sm_thread_priority = priority;
    sm_thread_policy = policy;
    sm_thread_stack_size = stackSize;
    return 0;
}

// Read only when the framework initialises, so a call made while it is up waits for the next
// start. Unlike the pool settings, these are not reset by a creation.
int CNetThread::SetRecvThreadPriority(int priority, int policy, int stackSize) {
    if (policy > 1) {
        NF_LOG(NF_WARN, kSrc, "%s : Thread policy set error!\n", "SetRecvThreadPriority");
        return -1;
    }
    Tarsk::Infra::CGuard g(sm_mutex);
    sm_recv_thread_priority = priority;
    sm_recv_thread_policy = policy;
    sm_recv_thread_stack_size = stackSize;
    return 0;
}

void CNetThread::SetRcvPriority(int level) {
    static const int kSlotMs[4] = {10, 20, 25, 30};
    Tarsk::Infra::CGuard g(sm_mutex);
    // Level 2 gives 25; a level outside 0 to 3 gives 20, the same as level 1.
    CMediaRecvManager::SetTimerSlot(level >= 0 && level <= 3 ? kSlotMs[level] : 20);
}

void CNetThread::SetThreadTimeout(int ms, int index) {
    sm_thread_timeout = ms;
    sm_thread_index = index;
}

namespace {

// Hands a chain to the queue of a live pool; without one its records go back
// to the reclaim pool.
template <typename Deliver>
int handToPool(int index, SEvent* chain, Deliver deliver) {
    if (!chain) return 0;
    if (index >= 0 && index <= 63) {
        // Held across the delivery: destroy_thread_pool needs this mutex to empty the slot before
        // it deletes, so the pool cannot go while the chain is being queued.
        CNetThread::sm_pool_mutex[index].enter();
        CThreadPool* pool = CNetThread::sm_thread_pool[index].load();
        if (pool) {
            deliver(pool, chain);
            // The pool has the records now; the loop below must not recycle them as well.
            chain = nullptr;
        }
        CNetThread::sm_pool_mutex[index].leave();
    }
    while (chain) {
        // Read before Push: once recycled, the record may be taken by another thread, and its link
        // rewritten.
        SEvent* next = chain->next;
        CNetThread::sm_reclaim_pool().Push(chain);
        chain = next;
    }
    return 0;
}

}  // namespace

int CNetThread::push_event(int index, SEvent* chain) {
    return handToPool(index, chain, [](CThreadPool* pool, SEvent* c) { pool->MainQueue().Push(c); });
}

int CNetThread::push_event_serial(int index, SEvent* chain) {
    return handToPool(index, chain, [](CThreadPool* pool, SEvent* c) { pool->SerialQueue().PushSerial(c); });
}

// Returns 64 when no private slot is free. The slot is not reserved: another creation may take it
// once the lock is left, and CreatePrivatePool searches for itself.
int CNetThread::get_a_slot() {
    Tarsk::Infra::CGuard g(sm_mutex);
    if (sm_pool_num >= 64) return 64;
    for (int i = 1; i < 64; ++i)
        if (!sm_thread_pool[i].load()) return i;
    return 64;
}

int CNetThread::TraversalSock() {
    // Pools are deleted only under this mutex, so none can vanish during the walk.
    Tarsk::Infra::CGuard g(sm_mutex);
    int n = 0;
    for (auto& p : sm_thread_pool) {
        CThreadPool* pool = p.load();
        if (pool) n += pool->TraversalSock();
    }
    return n;
}

// Looks in the public pool only, as do the two dumps below; a socket registered on a private pool
// is not found by them.
void CNetThread::DumpSockEvent(int fd) {
    CThreadPool* pool = GetPool(0);
    if (pool) pool->DumpSockEvent(fd);
}

void CNetThread::DumpSockArrayEvent(int* fds, int n) {
    CThreadPool* pool = GetPool(0);
    if (pool) pool->DumpSockArrayEvent(fds, n);
}

void CNetThread::DumpNethandlerEvent(long long id) {
    CThreadPool* pool = GetPool(0);
    if (pool) pool->DumpNethandlerEvent(id);
}

}  // namespace NetFramework
}  // namespace Tarsk

// Any nonzero useFileThreads counts as true.
extern "C" int CreateThreadPool(unsigned int threadNum, int useFileThreads) {
    return Tarsk::NetFramework::CNetThread::CreateThreadPool(threadNum, useFileThreads != 0);
}

extern "C" int DestroyThreadPool() { return Tarsk::NetFramework::CNetThread::DestroyThreadPool(); }

extern "C" int SetRecvThreadPriority(int priority, int policy, int stackSize) {
    return Tarsk::NetFramework::CNetThread::SetRecvThreadPriority(priority, policy, stackSize);
}
