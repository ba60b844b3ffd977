/*
 * Runs a pool of workers that take sockets, timers and messages from one main queue. Two queued
 * events are tokens: whoever pops the multiplexer token waits for ready sockets, and whoever pops
 * the serial token drains the serial queue, so each of these jobs has one worker at a time and
 * needs no thread of its own. A daemon thread queues heartbeats and watches the event counter to
 * notice when the workers stop popping. The constructor queues both tokens before it starts the
 * workers, and the destructor ends the workers before the daemon. The dump methods walk the socket
 * and object indexes under their read locks.
 */
#include "Core/ThreadPool.h"

#include <cstdio>
#include <typeinfo>

#include "Core/Message.h"
#include "Core/NetHandler.h"
#include "Core/NetLog.h"
#include "Core/NetSock.h"
#include "Core/NetThread.h"
#include "Core/NetTimer.h"
#include "Core/TsMemory.h"
#include "Debug/Debug.h"
#include "Debug/DebugControl.h"
#include "Socket/Sock.h"
#include "Socket/SockAddr.h"

namespace Tarsk {
namespace NetFramework {

static const char* kSrc = "Src/Core/ThreadPool";

// Milliseconds without a popped event before the daemon reports a deadlock. With the two pauses
// below, a heartbeat goes out about every 5.2 seconds, so some eleven go unanswered first.
std::atomic<int> CThreadPool::sm_deadlock_ms{60000};
std::atomic<int> CThreadPool::sm_daemon_sleep_ms{200};
std::atomic<int> CThreadPool::sm_daemon_wait_ms{5000};

CThreadPool::CThreadPool(int index, unsigned int threadNum, int priority, int policy, int stackSize)
    : m_index(index), m_id_pool(index), m_obj_index(8), m_sock_index(8), m_multiplexer(index) {
    Version();
    if (threadNum == 0)
        NF_LOG(NF_ERROR, kSrc, "this:%p Invalid thread num 0, Please check it!\n", static_cast<void*>(this));
    if (m_multiplexer.Init() == -1)
        NF_LOG(NF_ERROR, kSrc, "this:%p socket mutiplexer init fail, Please check it!\n",
               static_cast<void*>(this));

    char name[256];
    snprintf(name, sizeof(name), "NetFramework%d daemon", index);
    // The daemon starts before the workers; a heartbeat it queues early simply waits until one of
    // them pops it.
    m_daemon = new Tarsk::Infra::CThreadLite([this](Tarsk::Infra::CThreadLite& t) { DaemonThreadProc(t); },
                                             name, priority, policy, stackSize);
    m_daemon->createThread();

    m_thread_count = static_cast<int>(adjustThreadNumber(threadNum));

    // Both tokens must exist before the first worker starts: ThreadProc asserts m_mux_token on
    // entry, and without this event in the queue no worker would wait for sockets.
    m_mux_token = CNetThread::sm_reclaim_pool().Pop();
    m_mux_token->key = EVENT_KEY_MULTIPLEXER;
    m_main_queue.Push(m_mux_token);
    SEvent* serial = CNetThread::sm_reclaim_pool().Pop();
    serial->key = EVENT_KEY_SERIAL_TOKEN;
    m_main_queue.Push(serial);
    // False means the serial token is queued or held by a worker. It turns true when a worker
    // finds the serial queue empty and recycles the token.
    m_serial_token_free = false;

    snprintf(name, sizeof(name), "NetFramework%d", index);
    m_workers = new Tarsk::Infra::CThreadLite*[m_thread_count];
    for (int i = 0; i < m_thread_count; ++i) {
        m_workers[i] = new Tarsk::Infra::CThreadLite([this](Tarsk::Infra::CThreadLite& t) { ThreadProc(t); },
                                                     name, priority, policy, stackSize);
        m_workers[i]->createThread();
    }
}

// Polls once per millisecond and gives up after about boundMs without telling the caller which way
// it ended; a bound of zero or less does not wait.
void CThreadPool::DrainCloses(int boundMs) {
    for (int waited = 0; m_pending_closes.load() > 0 && waited < boundMs; ++waited) {
        Tarsk::Infra::CThread::sleep(1);
    }
}

CThreadPool::~CThreadPool() {
    // Every worker is told to stop before any is woken, so that one returning from the queue or
    // the multiplexer sees looping() false and leaves instead of waiting again.
    for (int i = 0; i < m_thread_count; ++i) m_workers[i]->cancelThread();
    m_multiplexer.Stop();
    // Wake every worker blocked in the queue at once, so that shutdown does
    // not wait for one daemon heartbeat per worker.
    m_main_queue.Wake(m_thread_count);
    for (int i = 0; i < m_thread_count; ++i) {
        m_workers[i]->destroyThread();
        delete m_workers[i];
    }
    delete[] m_workers;
    m_workers = nullptr;
    m_daemon->cancelThread();
    // The daemon has two waits per round on this semaphore and tests looping() after both, so it
    // leaves from whichever it is in.
    m_daemon_sem.post();
    m_daemon_sem.post();
    m_daemon->destroyThread();
    delete m_daemon;
    m_daemon = nullptr;
}

// Rounds up to a multiple of the processor count unless the top bit asks for an exact number. With
// 8 processors, 3 gives 8, 10 gives (10 / 8 + 1) * 8 = 16, and 0x80000003 gives exactly 3.
unsigned int CThreadPool::adjustThreadNumber(unsigned int n) {
    unsigned int count;
    if (n & 0x80000000u) {
        count = n & 0x7FFFFFFFu;
    } else {
        unsigned int p = static_cast<unsigned int>(CSystemInfo::GetCpuNum());
        if (p >= 2) {
            if (p > n)
                count = p;
            else
                count = (n % p == 0) ? n : (n / p + 1) * p;
        } else {
            count = n;
        }
    }
    // Two is the minimum because one worker may be sitting in the multiplexer wait, and another
    // has to serve the queue meanwhile.
    if (count <= 1) {
        count = 2;
        NF_LOG(NF_WARN, kSrc, "this:%p  Too few threads to be created,It have been adjusted to: %u \n",
               static_cast<void*>(this), count);
    }
    return count;
}

// The reference is taken and the key set before the insert, since another thread can find the
// object as soon as it is in the index.
void CThreadPool::OpenObject(SObjIdx* idx) {
    idx->handler->AddRef();
    idx->key = m_id_pool.GetId();
    m_obj_index.Insert(idx);
}

// Works in the reverse order of OpenObject: the object leaves the index before its id can be given
// out again, and the pool's reference goes last because dropping it may end the handler.
void CThreadPool::CloseObject(SObjIdx* idx) {
    long long id = idx->key;
    m_obj_index.Delete(id);
    m_id_pool.ReleaseId(id);
    idx->handler->DecRef();
}

// Runs one dispatch with the watchdog armed when configured.
template <class F>
static void Guarded(Tarsk::Infra::CThreadLite& self, F&& f) {
    int timeout = CNetThread::sm_thread_timeout.load();
    // The decision is kept in a variable so that arming and disarming stay paired even if the
    // settings change while f runs.
    bool arm = timeout >= 1 && CNetThread::sm_thread_index.load() == -1;
    if (arm) self.setTimeout(timeout);
    f();
    if (arm) self.setTimeout(0);
}

// The key alone selects the path: zero and above is a socket descriptor, values up to
// EVENT_KEY_TIMER_MAX are timer ids, and the fixed keys cover the rest. Keys for new event kinds
// must stay clear of both ranges.
void CThreadPool::ThreadProc(Tarsk::Infra::CThreadLite& self) {
    CTsMemory::CreateMemPool();
    INFRA_ASSERT(m_mux_token && m_mux_token->key == EVENT_KEY_MULTIPLEXER);
    CDebugControl::SetThreadHandler(nullptr);
    while (self.looping()) {
        SEvent* ev = m_main_queue.Pop();
        // Counted before the null test, so even an empty wake-up shows the daemon that a worker is
        // alive.
        m_event_counter.fetch_add(1);
        if (!ev) continue;
        // Copied because the event may be recycled before the key is used again for logging.
        long long key = ev->key;
        if (key == EVENT_KEY_HEARTBEAT) {
            CNetThread::sm_reclaim_pool().Push(ev);
        } else if (key >= 0) {
            Guarded(self, [&] { CNetSock::handle_netevent(ev); });
        } else if (key <= EVENT_KEY_TIMER_MAX) {
            Guarded(self, [&] { CNetTimer::handle_timeout(ev); });
        } else if (key == EVENT_KEY_MESSAGE) {
            Guarded(self, [&] { CMessage::handle_message(ev); });
        } else if (key == EVENT_KEY_MULTIPLEXER) {
            WaitAndRun(self, ev);
        } else if (key == EVENT_KEY_SERIAL_TOKEN) {
            // Holding the token makes this worker the sole consumer, so serial messages run one
            // after another. The mutex is released before each message runs, so posting is not
            // held up by a handler.
            while (self.looping()) {
                m_serial_mutex.enter();
                SEvent* s = m_serial_queue.PopSerial();
                if (!s) {
                    // Empty check and flag under one lock: a message posted
                    // meanwhile finds the flag and brings a new token.
                    m_serial_token_free = true;
                    m_serial_mutex.leave();
                    CNetThread::sm_reclaim_pool().Push(ev);
                    // Null records that the token is gone, which keeps the line after the loop
                    // from queueing a recycled event.
                    ev = nullptr;
                    break;
                }
                m_serial_mutex.leave();
                if (s->key != EVENT_KEY_SERIAL_MESSAGE) {
                    long long bad = s->key;
                    NF_LOG(NF_FATAL, kSrc,
                           "this:%p Exist unexpected event_serial, Please check it, key : [%lld]!\n",
                           static_cast<void*>(this), bad);
                    CNetThread::sm_reclaim_pool().Push(s);
                    INFRA_ASSERT(bad == EVENT_KEY_SERIAL_MESSAGE);
                }
                Guarded(self, [&] { CMessage::handle_message(s); });
            }
            if (ev) m_main_queue.Push(ev);  // stopped while serial messages wait
        } else {
            NF_LOG(NF_FATAL, kSrc, "this:%p Exist unexpected event, Please check it, key : [%lld]!\n",
                   static_cast<void*>(this), key);
            CNetThread::sm_reclaim_pool().Push(ev);
            INFRA_ASSERT(key == EVENT_KEY_MESSAGE);
        }
    }
    m_multiplexer.Stop();
    // Pairs with CreateMemPool at the top; both act on the calling thread, so this has to run here
    // and not in the destructor.
    CTsMemory::DestroyThreadMemPool();
    uint64_t tid = Tarsk::Infra::CThread::getCurrentThreadID();
    CDebugControl::sm_map_mutex.enter();
    // Without this, the debug map would keep an entry for a thread that has ended.
    CDebugControl::sm_thread_map.erase(tid);
    CDebugControl::sm_map_mutex.leave();
}

namespace {
// The wait token that this worker holds while it runs a brief socket, and its pool.
thread_local SEvent* t_heldToken = nullptr;
// Meaningful only while t_heldToken is set; it is not cleared afterwards.
thread_local CThreadPool* t_heldPool = nullptr;
}  // namespace

// Does nothing on a thread that holds no token, so a second call in the same turn is harmless. The
// pointer is cleared before the push, which is how WaitAndRun learns that the token has gone and
// must not be queued twice.
void CThreadPool::HandOnWait() {
    if (!t_heldToken) return;
    SEvent* token = t_heldToken;
    t_heldToken = nullptr;
    t_heldPool->m_main_queue.Push(token);
}

// A wait that ends without a ready socket (a set changed, a signal) is taken
// up again by this worker: handing the token on would wake another one only
// to wait in its place. A ready socket is run by this worker; the next one
// takes the wait first, unless the socket is brief: then this worker keeps the
// token through the turn and waits again after it, so that a lone datagram
// wakes no other worker. It goes back to the queue when the handler hands the
// wait on, or when other work waits there (the other workers may all be
// busy, and messages and timers must not wait behind the sockets).
void CThreadPool::WaitAndRun(Tarsk::Infra::CThreadLite& self, SEvent* token) {
    while (self.looping()) {
        SEvent* ready = nullptr;
        while (!ready && self.looping()) ready = m_multiplexer.Wait();
        // Reached with null only when the worker is stopping; the break still returns the token to
        // the queue.
        if (!ready) break;
        ready->mutex.enter();
        const bool brief = (ready->m_event_mask & NF_MASK_BRIEF) != 0;
        ready->mutex.leave();
        if (!brief) {
            // Queued before the handler runs, so another worker can wait for sockets during a long
            // turn.
            m_main_queue.Push(token);
            Guarded(self, [&] { CNetSock::handle_netevent(ready); });
            return;
        }
        t_heldToken = token;
        t_heldPool = this;
        Guarded(self, [&] { CNetSock::handle_netevent(ready); });
        if (!t_heldToken) return;  // handed on during the turn
        t_heldToken = nullptr;
        if (m_main_queue.Count() > 0) break;
    }
    m_main_queue.Push(token);
}

// Each round compares the event counter with the last one seen and restarts the deadlock time-out
// only if it moved. The heartbeat pushed in one round is what should move the counter by the next,
// even in an idle pool.
void CThreadPool::DaemonThreadProc(Tarsk::Infra::CThreadLite& self) {
    long long seen = 0;
    int attempts = 1;
    bool consoleDone = false;
    while (self.looping()) {
        // Starting from a seen value of 0, the time-out is first armed once a worker has popped
        // something.
        long long now = m_event_counter.load();
        if (now != seen) {
            self.setTimeout(sm_deadlock_ms.load());
            seen = now;
        }
        SEvent* hb = CNetThread::sm_reclaim_pool().Pop();
        hb->key = EVENT_KEY_HEARTBEAT;
        m_last_heartbeat = hb;
        m_main_queue.Push(hb);
        if (!consoleDone) {
            if (InitConsoleDebug()) {
                NF_LOG(NF_WARN, kSrc, "InitConsoleDebug ok! run happy.\n");
                consoleDone = true;
            } else {
                // The count starts at 1, so the fifth failure brings it to 6 and ends the
                // attempts; the four before it log "try again".
                ++attempts;
                if (attempts < 6) {
                    NF_LOG(NF_WARN, kSrc, "InitConsoleDebug Failed! try again.\n");
                } else {
                    NF_LOG(NF_WARN, kSrc,
                           "InitConsoleDebug Failed! Will not to able use console commands.\n");
                    consoleDone = true;
                }
            }
        }
        // Handlers that run very long in the workers look the same as a deadlock here, since the
        // test is just that nothing was popped.
        if (self.isTimeout()) {
            NF_LOG(NF_ERROR, kSrc, "All NetFramework Thread deadlock !!!!!!\n");
            CDebugControl::DumpThreadModALL();
        }
        // The pause is a wait on the daemon semaphore so that destruction
        // ends it at once.
        if (!self.looping()) break;
        m_daemon_sem.pend(sm_daemon_sleep_ms.load());
        if (!self.looping()) break;
        m_daemon_sem.pend(sm_daemon_wait_ms.load());
    }
}

// ---- dumps ----------------------------------------------------------------

#define DUMP_LOG(...) NF_LOG(CDebugControl::sm_debug_level.load(), kSrc, __VA_ARGS__)

void CThreadPool::DumpConnInfo(int fd) {
    const char* kind = SocketFdType(fd);
    if (std::string(kind) != "TCP" && std::string(kind) != "UDP") return;
    CSock tmp;
    char local[64] = "", remote[64] = "";
    int lport = 0, rport = 0;
    if (tmp.Attach(fd) < 0) {
        NF_LOG(NF_WARN, kSrc, "this:%p %s : Attach sockfd failed, sockfd :%d\n", static_cast<void*>(this),
               "DumpEventConnInfo", fd);
    } else {
        CSockAddrStorage la, ra;
        if (tmp.GetLocalAddr(&la) == 0) {
            la.GetIpStr(local, sizeof(local));
            lport = la.GetPort();
        }
        if (tmp.GetRemoteAddr(&ra) == 0) {
            ra.GetIpStr(remote, sizeof(remote));
            rport = ra.GetPort();
        }
        // The descriptor is only borrowed from its owner; detaching keeps tmp from closing it when
        // it goes out of scope.
        tmp.Detach();
    }
    DUMP_LOG("<NetFrameWork Debug>---- local addr: %s :%d\n", local, lport);
    DUMP_LOG("<NetFrameWork Debug>---- remote addr: %s :%d\n", remote, rport);
}

// Callers hold the read lock of the socket index, which keeps ev in place. The object index is
// searched inside that lock, so the order is sockets first, then objects. allForm changes just how
// the descriptor is printed.
void CThreadPool::DumpOneSock(SEvent* ev, bool allForm) {
    int fd = static_cast<int>(ev->key);
    if (allForm)
        DUMP_LOG("<NetFrameWork Debug>------------ Dump Sock fd[%lld][%s] SEvent ------------\n", ev->key,
                 SocketFdType(fd));
    else
        DUMP_LOG("<NetFrameWork Debug>------------ Dump Sock fd[%d][%s] SEvent ------------\n", fd,
                 SocketFdType(fd));
    SIndex* rec = m_obj_index.Search(ev->owner);
    if (!rec) {
        DUMP_LOG("<NetFrameWork Debug>---- obj: not found\n");
        DUMP_LOG("<NetFrameWork Debug>---- obj_id: %lld\n", ev->owner);
        return;
    }
    CNetHandler* h = static_cast<SObjIdx*>(rec)->handler;
    char mask[128], revents[128];
    DUMP_LOG("<NetFrameWork Debug>---- obj: %p\n", static_cast<void*>(h));
    DUMP_LOG("<NetFrameWork Debug>---- obj_id: %lld\n", ev->owner);
    DUMP_LOG("<NetFrameWork Debug>---- obj_type: %s\n", typeid(*h).name());
    DUMP_LOG("<NetFrameWork Debug>---- m_revents: %s\n",
             ReventsType(ev->m_revents, sizeof(revents), revents));
    DUMP_LOG("<NetFrameWork Debug>---- m_event_mask: %s\n",
             SockMaskType(ev->m_event_mask, sizeof(mask), mask));
    DUMP_LOG("<NetFrameWork Debug>---- timer.m_set_time: %d\n", ev->timer.m_set_time);
    DUMP_LOG("<NetFrameWork Debug>---- timer.m_time_out: %lld\n", ev->timer.m_time_out);
    // Balances the Search above, as after the other successful searches here; h must not be used
    // beyond this point.
    h->DecRef();
    DumpConnInfo(fd);
}

// A positive fd selects one socket; zero or a negative value dumps the whole index, so descriptor
// 0 cannot be picked by itself.
void CThreadPool::DumpSockEvent(int fd) {
    m_sock_index.LockForRead();
    if (fd > 0) {
        SIndex* rec = m_sock_index.FindInLock(fd);
        if (rec) {
            DumpOneSock(static_cast<SEvent*>(rec), false);
        } else {
            DUMP_LOG("<NetFrameWork Debug>------------ Dump Sock fd[%d][%s] SEvent ------------\n", fd,
                     SocketFdType(fd));
            DUMP_LOG("<NetFrameWork Debug>---- sock fd[%d] not found\n", fd);
        }
    } else {
        m_sock_index.VisitInLock([&](SIndex* r) {
            DumpOneSock(static_cast<SEvent*>(r), true);
            return true;
        });
    }
    m_sock_index.UnLockForRead();
}

// A null list or a count of zero or less selects every socket. Since the walk goes over the index
// and not the list, a repeated descriptor is dumped once and an unknown one yields no output.
void CThreadPool::DumpSockArrayEvent(const int* fds, int n) {
    m_sock_index.LockForRead();
    m_sock_index.VisitInLock([&](SIndex* r) {
        bool take = !fds || n <= 0;
        for (int i = 0; !take && i < n; ++i) take = fds[i] == r->key;
        if (take) DumpOneSock(static_cast<SEvent*>(r), true);
        return true;
    });
    m_sock_index.UnLockForRead();
}

// An id of 0 lists the handlers without their sockets; another id prints that handler and then the
// sockets it owns.
void CThreadPool::DumpNethandlerEvent(long long id) {
    auto dumpHandler = [&](long long hid, CNetHandler* h) {
        DUMP_LOG("<NetFrameWork Debug>------------ Dump NetHandler obj[%lld] SEvent ------------\n", hid);
        DUMP_LOG("<NetFrameWork Debug>---- obj: %p\n", static_cast<void*>(h));
        DUMP_LOG("<NetFrameWork Debug>---- obj_id: %lld\n", hid);
        DUMP_LOG("<NetFrameWork Debug>---- obj_type: %s\n", typeid(*h).name());
    };
    if (id == 0) {
        m_obj_index.LockForRead();
        m_obj_index.VisitInLock([&](SIndex* r) {
            // No DecRef follows here: the handler comes from the walk under the read lock, not
            // from Search.
            dumpHandler(r->key, static_cast<SObjIdx*>(r)->handler);
            return true;
        });
        m_obj_index.UnLockForRead();
        return;
    }
    SIndex* rec = m_obj_index.Search(id);
    if (!rec) {
        DUMP_LOG("<NetFrameWork Debug>------------ Dump NetHandler obj[%lld] SEvent ------------\n", id);
        DUMP_LOG("<NetFrameWork Debug>---- obj: not found\n");
        DUMP_LOG("<NetFrameWork Debug>---- obj_id: %lld\n", id);
        return;
    }
    CNetHandler* h = static_cast<SObjIdx*>(rec)->handler;
    dumpHandler(id, h);
    // Released before the socket walk. DumpOneSock looks the owner up again, so a handler closed
    // in between is reported as not found.
    h->DecRef();
    m_sock_index.LockForRead();
    m_sock_index.VisitInLock([&](SIndex* r) {
        SEvent* ev = static_cast<SEvent*>(r);
        if (ev->owner == id) DumpOneSock(ev, true);
        return true;
    });
    m_sock_index.UnLockForRead();
}

// Returns the number of sockets whose owner is still in the object index; the others are neither
// logged nor counted.
int CThreadPool::TraversalSock() {
    int n = 0;
    m_sock_index.LockForRead();
    m_sock_index.VisitInLock([&](SIndex* r) {
        SEvent* ev = static_cast<SEvent*>(r);
        SIndex* o = m_obj_index.Search(ev->owner);
        if (o) {
            CNetHandler* h = static_cast<SObjIdx*>(o)->handler;
            NF_LOG(NF_INFO, kSrc, "CThreadPool::Traversal, sock fd: %lld, owner: %p, owner type:%s \n",
                   ev->key, static_cast<void*>(h), typeid(*h).name());
            h->DecRef();
            ++n;
        }
        return true;
    });
    m_sock_index.UnLockForRead();
    return n;
}

}  // namespace NetFramework
}  // namespace Tarsk
