#include "Core/NetSock.h"

#include <signal.h>
#include <sys/select.h>

#include <cerrno>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <typeinfo>

#include "Core/IdPool.h"
#include "Core/NetHandler.h"
#include "Core/NetLog.h"
#include "Core/NetThread.h"
#include "Core/ThreadPool.h"
#include "Debug/DebugControl.h"
#include "Infra/Time.h"
#include "Socket/Sock.h"
#include "Socket/SockManager.h"

namespace Tarsk {
namespace NetFramework {

static const char* kSrc = "Src/Core/NetSock";

CSockTimer CNetSock::m_sock_timer;

// A removal returns only once no handler runs on the socket: a running
// handler's recv or accept holds the socket open (its port stays bound after
// the owner's close), and past the close it would use a descriptor number
// that the next open is given. A handler that removes its own socket cannot
// wait for itself, and two runs must never wait for each other: each thread
// says which run it waits for, and a removal whose wait would close a cycle
// does not wait.
struct SRunner {
    SRunner* waitsFor = nullptr;  // under g_runLock
};

struct SRunWaiter {
    SRunner* runner;  // the waiting thread
    bool done;        // under g_runLock
    SRunWaiter* next;
};

namespace {

thread_local SRunner t_runner;
std::mutex g_runLock;
std::condition_variable g_runEnded;

// The socket's handler starts on this thread; ev->mutex held.
void BeginRun(SEvent* ev) { ev->m_runner = &t_runner; }

// The run ends; ev->mutex held. Answers the removals that waited for it,
// for WakeWaiters once the mutex is left.
SRunWaiter* EndRun(SEvent* ev) {
    ev->m_runner = nullptr;
    SRunWaiter* waiters = ev->m_waiters;
    ev->m_waiters = nullptr;
    return waiters;
}

void WakeWaiters(SRunWaiter* waiters) {
    if (!waiters) return;
    {
        std::lock_guard<std::mutex> lock(g_runLock);
        for (SRunWaiter* w = waiters; w;) {
            SRunWaiter* next = w->next;  // w is gone once its thread sees done
            w->runner->waitsFor = nullptr;
            w->done = true;
            w = next;
        }
    }
    g_runEnded.notify_all();
}

// Links the waiter to the run in progress on ev, unless none runs or the
// wait would close a cycle (the run's thread waits, at some remove, for this
// one); ev->mutex held. True when the caller is to wait (WaitRun).
bool JoinRun(SEvent* ev, SRunWaiter& waiter) {
    SRunner* runner = ev->m_runner;
    if (!runner) return false;
    std::lock_guard<std::mutex> lock(g_runLock);
    for (SRunner* r = runner; r; r = r->waitsFor) {
        if (r != &t_runner) continue;
        if (runner != &t_runner)
            NF_LOG(NF_WARN, kSrc,
                   "socket %lld removed without waiting for its handler: that handler waits for this one\n",
                   ev->key);
        return false;
    }
    t_runner.waitsFor = runner;
    waiter = SRunWaiter{&t_runner, false, ev->m_waiters};
    ev->m_waiters = &waiter;
    return true;
}

void WaitRun(SRunWaiter& waiter) {
    std::unique_lock<std::mutex> lock(g_runLock);
    g_runEnded.wait(lock, [&] { return waiter.done; });
}

}  // namespace

namespace {

bool IsListenFd(int fd) {
    Tarsk::Memory::TSharedPtr<CListenSocketStatus> st;
    return CSockManager::instance()->findValueByListenFD(fd, st) == 0;
}

// Event-flow trace: written at the console level when the rule selects the
// descriptor, at level 2 for a positive handler id, and (registration lines)
// at level 3 for listening sockets.
void Trace(int minDetail, int fd, long long hid, bool regLine, const char* fmt, ...)
    __attribute__((format(printf, 5, 6)));
void Trace(int minDetail, int fd, long long hid, bool regLine, const char* fmt, ...) {
    int level;
    if (hid > 0)
        level = NF_ERROR;
    else if (CDebugControl::SockTraceSelected(fd, minDetail))
        level = CDebugControl::sm_debug_level.load();
    else if (regLine && IsListenFd(fd))
        level = NF_WARN;
    else
        return;
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof(text), fmt, ap);
    va_end(ap);
    NF_LOG(level, kSrc, "%s", text);
}

const char* TypeName(CNetHandler* h) { return h ? typeid(*h).name() : "NULL"; }

CThreadPool* PoolOf(CNetHandler* h) { return CNetThread::GetPool(h->GetPoolIndex()); }

}  // namespace

int CNetSock::check_valid(int fd) { return (fd >= 0 && fd < FD_SETSIZE) ? 0 : -1; }

bool CNetSock::check_owner(SEvent* ev, long long id) { return ev && ev->owner == id; }

int CNetSock::RegisterSock(CNetHandler* h, CSock& sock, unsigned int mask, int timeoutUs) {
    int fd = sock.GetHandle();
    Trace(1, fd, h->GetID(), true,
          "<NetFrameWork Debug>CNetSock::RegisterSock obj:%p, obj_id:%ld, obj_type:%s, socket:%d, mask:%d, "
          "time_out:%d\n",
          static_cast<void*>(h), h->GetID(), TypeName(h), fd, mask, timeoutUs);
    if (sock.GetType() == 8) {
        if (sock.doProxyRegister(h, sock, mask, timeoutUs) == -1) return 0;
    }
    return Register(h, fd, mask, timeoutUs);
}

int CNetSock::generalRegisterSock(CNetHandler* h, CSock& sock, unsigned int mask, int timeoutUs) {
    return Register(h, sock.GetHandle(), mask, timeoutUs);
}

int CNetSock::Register(CNetHandler* h, int fd, unsigned int mask, int timeoutUs) {
    if (fd < 0) {
        NF_LOG(NF_ERROR, kSrc, "RegisterSock sock fd error, fd: %d\n", fd);
        NF_LOG(NF_WARN, kSrc,
               "CNetSock Register an invalid sock, obj:%p, obj_id:%ld, obj_type:%s, socket:%d\n, mask:%d, "
               "time_out:%u\n",
               static_cast<void*>(h), h->GetID(), TypeName(h), fd, mask,
               static_cast<unsigned int>(timeoutUs));
        return -1;
    }
    if (fd >= FD_SETSIZE) {
        // select() cannot watch it (and FD_SET beyond the set would corrupt
        // memory): refuse instead of registering a socket that never fires.
        NF_LOG(NF_ERROR, kSrc,
               "RegisterSock sock fd %d is beyond the select limit %d, obj:%p, obj_id:%ld, obj_type:%s\n", fd,
               FD_SETSIZE, static_cast<void*>(h), h->GetID(), TypeName(h));
        return -1;
    }
    if (fd <= 2) NF_LOG(NF_WARN, kSrc, "RegisterSock sock fd specially with standard stream value: %d\n", fd);
    CThreadPool* pool = PoolOf(h);
    if (!pool) return -1;
    int ms = timeoutUs / 1000;
    CBTree& index = pool->SockIndex();
    index.LockForWrite();
    SIndex* rec = index.SearchInLock(fd);
    if (rec) {
        index.UnLockForWrite();
        return modify_exist_event(h, static_cast<SEvent*>(rec), mask, ms);
    }
    SEvent* ev = CNetThread::sm_reclaim_pool().Pop();
    ev->key = fd;
    ev->owner = h->GetID();
    ev->m_event_mask = mask;
    ev->m_revents = 0;
    ev->timer = STimer{0, 0, ev, nullptr, nullptr};
    ev->next = nullptr;
    Trace(1, fd, h->GetID(), true,
          "<NetFrameWork Debug>CNetSock::register_new_event obj:%p, obj_id:%ld, obj_type:%s, socket:%d, "
          "mask:%u, "
          "time_out:%d\n",
          static_cast<void*>(h), h->GetID(), TypeName(h), fd, mask, ms);
    ev->mutex.enter();
    index.InsertInLock(ev);
    index.UnLockForWrite();
    if (ms >= 1) m_sock_timer.Add(ev, ms);
    pool->Multiplexer().Register(ev);
    h->AddSock();
    ev->mutex.leave();
    return 0;
}

int CNetSock::modify_exist_event(CNetHandler* h, SEvent* ev, unsigned int mask, int ms) {
    int fd = static_cast<int>(ev->key);
    Trace(0, fd, h->GetID(), true,
          "<NetFrameWork Debug>CNetSock::modify_exist_event obj:%p, obj_id:%ld, obj_type:%s, socket:%d, "
          "mask:%u, "
          "time_out:%d, m_set_time:%d, m_revents:%d.\n",
          static_cast<void*>(h), h->GetID(), TypeName(h), fd, mask, ms, ev->timer.m_set_time, ev->m_revents);
    if ((ev->m_event_mask & NF_MASK_PROTECT) && ev->owner != h->GetID() &&
        !(ev->m_event_mask & NF_MASK_DELETE)) {
        long long owner = ev->owner;
        ev->mutex.leave();
        CThreadPool* opool = CNetThread::GetPool(CIdPool::PoolOf(owner));
        SIndex* orec = opool ? opool->ObjectIndex().Search(owner) : nullptr;
        CNetHandler* oh = orec ? static_cast<SObjIdx*>(orec)->handler : nullptr;
        NF_LOG(NF_WARN, kSrc,
               "modify a protected socket event failed, socket:%d, owner:%p, owner type:%s, new:%p, new "
               "type:%s,\n",
               fd, static_cast<void*>(oh), TypeName(oh), static_cast<void*>(h), TypeName(h));
        if (oh) oh->DecRef();
        return -1;
    }
    ev->owner = h->GetID();
    if (ev->timer.m_set_time != 0 || ms != 0) {
        if (ev->m_revents != 0)
            ev->timer.m_set_time = ms;  // the dispatching worker applies it
        else
            reset_timer(ev, ms);
    }
    ev->m_event_mask |= mask;
    CThreadPool* pool = PoolOf(h);
    if (ev->m_revents == 0 && pool) pool->Multiplexer().Change(ev);
    if (ev->m_event_mask & NF_MASK_DELETE) {
        h->AddSock();
        ev->m_event_mask &= ~NF_MASK_DELETE;
    }
    ev->mutex.leave();
    return 0;
}

int CNetSock::UnregisterSock(CNetHandler* h, CSock& sock, unsigned int mask) {
    int fd = sock.GetHandle();
    Trace(
        1, fd, h->GetID(), true,
        "<NetFrameWork Debug>CNetSock::UnregisterSock obj:%p, obj_id:%ld, obj_type:%s, socket:%d, mask:%d.\n",
        static_cast<void*>(h), h->GetID(), TypeName(h), fd, mask);
    if (sock.GetType() == 8) {
        if (sock.doProxyUnregisterSock(h, sock, mask) == -1) return 0;
    }
    return Unregister(h, fd, mask);
}

int CNetSock::generalUnregisterSock(CNetHandler* h, CSock& sock, unsigned int mask) {
    return Unregister(h, sock.GetHandle(), mask);
}

int CNetSock::Unregister(CNetHandler* h, int fd, unsigned int mask) {
    CThreadPool* pool = PoolOf(h);
    if (!pool || fd < 0) return 0;
    SIndex* rec = pool->SockIndex().Search(fd);
    if (!rec) return 0;
    SEvent* ev = static_cast<SEvent*>(rec);
    if ((ev->m_event_mask & NF_MASK_PROTECT) && ev->owner != h->GetID()) {
        long long owner = ev->owner;
        ev->mutex.leave();
        NF_LOG(NF_WARN, kSrc,
               "unregister a protected socket event failed, socket:%d, owner:%p, owner type:%s, new:%p, new "
               "type:%s\n",
               fd, reinterpret_cast<void*>(owner), "protected", static_cast<void*>(h), TypeName(h));
        return -1;
    }
    if (ev->m_event_mask & mask) {
        ev->m_event_mask &= ~mask;
        if (!(ev->m_event_mask & (NF_MASK_READ | NF_MASK_WRITE)) && m_sock_timer.IsExist(&ev->timer))
            m_sock_timer.Delete(ev);
        if (ev->m_revents == 0) pool->Multiplexer().Change(ev);
    }
    ev->mutex.leave();
    return 0;
}

int CNetSock::RemoveSock(CNetHandler* h, CSock& sock) {
    int fd = sock.GetHandle();
    Trace(0, fd, h->GetID(), true,
          "<NetFrameWork Debug>CNetSock::RemoveSock obj:%p, obj_id:%ld, obj_type:%s, socket:%d.\n",
          static_cast<void*>(h), h->GetID(), TypeName(h), fd);
    if (sock.GetType() == 8) {
        if (sock.doProxyRemoveSock(h, sock) == -1) return 0;
    }
    return Remove(h, fd);
}

int CNetSock::generalRemoveSock(CNetHandler* h, CSock& sock) { return Remove(h, sock.GetHandle()); }

int CNetSock::Remove(CNetHandler* h, int fd) {
    CThreadPool* pool = PoolOf(h);
    if (!pool || fd < 0) return 0;
    CBTree& index = pool->SockIndex();
    index.LockForWrite();
    SIndex* rec = index.SearchInLock(fd);
    if (!rec) {
        index.UnLockForWrite();
        return 0;
    }
    SEvent* ev = static_cast<SEvent*>(rec);
    if ((ev->m_event_mask & NF_MASK_PROTECT) && ev->owner != h->GetID()) {
        long long owner = ev->owner;
        ev->mutex.leave();
        index.UnLockForWrite();
        NF_LOG(NF_WARN, kSrc,
               "remove a protected socket failed, socket:%d, owner:%p, owner type:%s, new:%p, new type:%s\n",
               fd, reinterpret_cast<void*>(owner), "protected", static_cast<void*>(h), TypeName(h));
        return -1;
    }
    if (ev->m_revents != 0) {
        // Dispatched: queued (its handler is then passed over) or running.
        index.UnLockForWrite();
        if (!(ev->m_event_mask & NF_MASK_DELETE)) {
            h->DecSock();
            ev->m_revents = TK_POLLDEL;
            ev->m_event_mask = NF_MASK_DELETE;
            Trace(0, fd, h->GetID(), true,
                  "<NetFrameWork Debug>CNetSock::RemoveSock &2 obj:%p, obj_id:%ld, obj_type:%s, socket:%d.\n",
                  static_cast<void*>(h), h->GetID(), TypeName(h), fd);
        }
        SRunWaiter waiter{nullptr, false, nullptr};
        const bool wait = JoinRun(ev, waiter);
        ev->mutex.leave();
        if (wait) WaitRun(waiter);
        // Out of the sets since it became ready or timed out; a select()
        // begun before a time-out may still hold it.
        pool->Multiplexer().WaitOutSelect();
        return 0;
    }
    h->DecSock();
    pool->Multiplexer().Remove(ev);
    remove_sock(pool, ev);
    Trace(0, fd, h->GetID(), true,
          "<NetFrameWork Debug>CNetSock::RemoveSock &1 obj:%p, obj_id:%ld, obj_type:%s, socket:%d.\n",
          static_cast<void*>(h), h->GetID(), TypeName(h), fd);
    // A removed socket is closed by its owner next: the close must free it
    // then (a listener moved back to its port binds again at once).
    pool->Multiplexer().WaitOutSelect();
    return 0;
}

// Caller holds the index write lock and the record's mutex; both are released.
// The pool is the caller's: looked up again by index, it may already have left
// its slot while a pool being destroyed finishes its last events.
void CNetSock::remove_sock(CThreadPool* pool, SEvent* ev) {
    Trace(0, static_cast<int>(ev->key), ev->owner, false,
          "<NetFrameWork Debug>Enter CNetSock::remove_sock obj_id:%lld, socket:%lld.\n", ev->owner, ev->key);
    pool->SockIndex().DeleteInLock(ev->key);
    pool->SockIndex().UnLockForWrite();
    if (m_sock_timer.IsExist(&ev->timer)) m_sock_timer.Delete(ev);
    ev->mutex.leave();
    CNetThread::sm_reclaim_pool().Push(ev);
}

void CNetSock::reset_timer(SEvent* ev, int ms) {
    Trace(2, static_cast<int>(ev->key), ev->owner, false,
          "<NetFrameWork Debug>CNetSock::reset_timer obj_id:%lld, timt_out:%d, socket:%lld.\n", ev->owner, ms,
          ev->key);
    bool listed = m_sock_timer.IsExist(&ev->timer);
    if (ms > 0) {
        if (listed)
            m_sock_timer.Reset(ev, ms);
        else
            m_sock_timer.Add(ev, ms);
    } else if (listed) {
        m_sock_timer.Delete(ev);
    }
}

namespace {

// The socket record's owner as the event names it, and its handler when it is
// still in its pool's index (the search takes a reference the caller drops).
struct SEventOwner {
    long long id;
    unsigned short revents;
    int fd;
    CNetHandler* handler;
};

SEventOwner LookUpOwner(SEvent* ev) {
    ev->mutex.enter();
    SEventOwner o{ev->owner, ev->m_revents, static_cast<int>(ev->key), nullptr};
    ev->mutex.leave();
    CThreadPool* pool = CNetThread::GetPool(CIdPool::PoolOf(o.id));
    SIndex* rec = pool ? pool->ObjectIndex().Search(o.id) : nullptr;
    if (rec) o.handler = static_cast<SObjIdx*>(rec)->handler;
    return o;
}

}  // namespace

int CNetSock::handle_net(SEvent* ev, bool& ownerGone) {
    const SEventOwner o = LookUpOwner(ev);
    const long long owner = o.id;
    const unsigned short rev = o.revents;
    const int fd = o.fd;
    if (!o.handler) {
        Trace(1, fd, owner, false,
              "<NetFrameWork Debug>CNetSock::handle_net obj_id:%lld, handle sock net event: not found obj.\n",
              owner);
        ownerGone = true;
        return -1;
    }
    CNetHandler* h = o.handler;
    Trace(1, fd, owner, false,
          "<NetFrameWork Debug>CNetSock::handle_net obj:%p, obj_id:%lld, obj_type:%s handle sock event begin "
          "at "
          "%llu us, fd:%lld, revents:%d.\n",
          static_cast<void*>(h), owner, TypeName(h),
          static_cast<unsigned long long>(Tarsk::Infra::CTime::getCurrentMicroSecond()), ev->key, rev);
    CDebugControl::SetThreadHandler(h);
    int r;
    if (rev & TK_POLLERR) {
        r = h->handle_exception(fd);
    } else if (rev & TK_POLLIN) {
        r = h->handle_input(fd);
        if (rev & TK_POLLOUT) r = h->handle_output(fd);
    } else if (rev & TK_POLLOUT) {
        r = h->handle_output(fd);
    } else {
        r = -1;
    }
    CDebugControl::SetThreadHandler(nullptr);
    h->DecRef();
    return r;
}

void CNetSock::handle_timeout(SEvent* ev, bool& ownerGone) {
    const SEventOwner o = LookUpOwner(ev);
    const long long owner = o.id;
    const unsigned short rev = o.revents;
    const int fd = o.fd;
    if (!o.handler) {
        Trace(
            1, fd, owner, false,
            "<NetFrameWork Debug>CNetSock::handle_timeout obj_id:%lld, handle sock timeout: not found obj.\n",
            owner);
        ownerGone = true;
        return;
    }
    CNetHandler* h = o.handler;
    Trace(1, fd, owner, false,
          "<NetFrameWork Debug>CNetSock::handle_timeout obj:%p, obj_id:%lld, obj_type:%s handle sock timeout "
          "begin "
          "at %llu us, fd:%lld, revents:%d.\n",
          static_cast<void*>(h), owner, TypeName(h),
          static_cast<unsigned long long>(Tarsk::Infra::CTime::getCurrentMicroSecond()), ev->key, rev);
    CDebugControl::SetThreadHandler(h);
    if (rev & TK_POLLIN_TIMEOUT)
        h->handle_input_timeout(fd);
    else
        h->handle_output_timeout(fd);
    CDebugControl::SetThreadHandler(nullptr);
    h->DecRef();
}

int CNetSock::handle_netevent(SEvent* ev) {
    ev->mutex.enter();
    unsigned short rev = ev->m_revents;
    int poolIndex = CIdPool::PoolOf(ev->owner);
    // Removed while it waited in the queue: its owner may have closed the
    // descriptor already, and the number may be another socket's by now.
    const bool removed = (ev->m_event_mask & NF_MASK_DELETE) != 0;
    if (!removed) BeginRun(ev);
    ev->mutex.leave();
    CThreadPool* pool = CNetThread::GetPool(poolIndex);
    bool ownerGone = false;
    long long r = -1;
    bool timeout = (rev & (TK_POLLIN_TIMEOUT | TK_POLLOUT_TIMEOUT)) != 0;
    if (!removed && timeout)
        handle_timeout(ev, ownerGone);
    else if (!removed)
        r = handle_net(ev, ownerGone);
    int fd = static_cast<int>(ev->key);
    if (!pool) {
        ev->mutex.enter();
        SRunWaiter* waiters = EndRun(ev);
        ev->mutex.leave();
        WakeWaiters(waiters);
        return 0;
    }
    CBTree& index = pool->SockIndex();
    index.LockForWrite();
    ev->mutex.enter();
    SRunWaiter* waiters = EndRun(ev);
    if (timeout)
        Trace(0, fd, ev->owner, false,
              "<NetFrameWork Debug>CNetSock::handle_netevent handle_timeout end obj_id:%lld socket:%lld, "
              "m_revents:%d, m_event_mask:%d ret:%lld, m_set_time:%d.\n",
              ev->owner, ev->key, ev->m_revents, ev->m_event_mask, r, ev->timer.m_set_time);
    else
        Trace(0, fd, ev->owner, false,
              "<NetFrameWork Debug>Enter CNetSock::handle_netevent handle_net end obj_id:%lld socket:%lld, "
              "m_revents:%d, m_event_mask:%d ret:%lld, m_set_time:%d.\n",
              ev->owner, ev->key, ev->m_revents, ev->m_event_mask, r, ev->timer.m_set_time);
    if (ev->m_event_mask & NF_MASK_DELETE) {
        remove_sock(pool, ev);
        WakeWaiters(waiters);
        return 0;
    }
    if (ownerGone) {
        // Nobody serves this socket any more: putting it back into the sets
        // would spin a worker on a readable descriptor. Drop the entry.
        NF_LOG(NF_WARN, kSrc, "socket %d of a closed handler %lld dropped from the reactor\n", fd, ev->owner);
        remove_sock(pool, ev);
        WakeWaiters(waiters);
        return 0;
    }
    index.UnLockForWrite();
    if (ev->m_revents & TK_POLLDEL) r = 0;
    ev->m_revents = 0;
    pool->Multiplexer().Register(ev);
    int t;
    if (r == 0 && ev->timer.m_set_time >= 1)
        t = ev->timer.m_set_time;
    else if (r < 1)
        t = static_cast<int>(r);
    else
        t = static_cast<int>(r / 1000);
    reset_timer(ev, t);
    ev->mutex.leave();
    WakeWaiters(waiters);
    return 0;
}

int CNetSock::InitEnvironment() {
    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_handler = SIG_IGN;
    if (sigaction(SIGPIPE, &sa, nullptr) != 0)
        NF_LOG(NF_ERROR, kSrc, "Try to ignore SIGPIPE fialed, ERR:[%d],%s\n", errno, strerror(errno));
    return m_sock_timer.Init();
}

int CNetSock::UnInit() { return m_sock_timer.Destory(); }

int CNetSock::UnInitEnvironment() { return 0; }

}  // namespace NetFramework
}  // namespace Tarsk
