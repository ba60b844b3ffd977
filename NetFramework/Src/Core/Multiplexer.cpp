#include "Core/Multiplexer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Core/NetLog.h"
#include "Core/NetSock.h"
#include "Core/NetThread.h"
#include "Core/ThreadPool.h"
#include "Infra/Thread.h"

namespace Tarsk {
namespace NetFramework {

static const char* kSrc = "Src/Core/Select_win";

CMultiplexer::CMultiplexer(int poolIndex) : m_pool_index(poolIndex) {
    for (int i = 0; i < 3; ++i) {
        FD_ZERO(&m_work[i]);
        FD_ZERO(&m_reg[i]);
    }
}

CMultiplexer::~CMultiplexer() {
    if (m_pipe[0] >= 0) close(m_pipe[0]);
    if (m_pipe[1] >= 0) close(m_pipe[1]);
}

int CMultiplexer::Init() {
    // Close-on-exec, as every descriptor of the framework: a program the host
    // starts must not hold the reactor's wake-up pipe.
    if (pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        NF_LOG(NF_ERROR, kSrc, "%s : pipe failed, error:%d,%s\n", "Init", errno, strerror(errno));
        m_pipe[0] = m_pipe[1] = -1;
        return -1;
    }
    m_set_mutex.enter();
    if (m_pipe[0] < FD_SETSIZE) FD_SET(m_pipe[0], &m_reg[0]);
    m_set_mutex.leave();
    return 0;
}

void CMultiplexer::AddToSets(SEvent* ev) {
    int fd = static_cast<int>(ev->key);
    if (fd < 0 || fd >= FD_SETSIZE) return;
    if (ev->m_event_mask & NF_MASK_READ) FD_SET(fd, &m_reg[0]);
    if (ev->m_event_mask & NF_MASK_WRITE) FD_SET(fd, &m_reg[1]);
    if (ev->m_event_mask & NF_MASK_EXCEPT) FD_SET(fd, &m_reg[2]);
}

void CMultiplexer::RemoveFromSets(int fd) {
    if (fd < 0 || fd >= FD_SETSIZE) return;
    for (int i = 0; i < 3; ++i) FD_CLR(fd, &m_reg[i]);
}

void CMultiplexer::Register(SEvent* ev) {
    m_set_mutex.enter();
    AddToSets(ev);
    m_set_mutex.leave();
    WakeIfWaiting();
}

void CMultiplexer::Change(SEvent* ev) {
    m_set_mutex.enter();
    RemoveFromSets(static_cast<int>(ev->key));
    AddToSets(ev);
    m_set_mutex.leave();
    WakeIfWaiting();
}

void CMultiplexer::Remove(SEvent* ev) {
    m_set_mutex.enter();
    RemoveFromSets(static_cast<int>(ev->key));
    m_set_mutex.leave();
    WakeIfWaiting();
}

void CMultiplexer::WaitOutSelect() {
    std::unique_lock<std::mutex> lock(m_turn_mutex);
    if (!m_in_select) return;
    const unsigned long long turn = m_turns;
    lock.unlock();
    Stop();
    lock.lock();
    m_turn_done.wait(lock, [&] { return m_turns != turn; });
}

bool CMultiplexer::IsRegistered(int fd, int which) {
    if (fd < 0 || fd >= FD_SETSIZE || which < 0 || which > 2) return false;
    Tarsk::Infra::CGuard g(m_set_mutex);
    return FD_ISSET(fd, &m_reg[which]);
}

void CMultiplexer::get_fd_array() {
    Tarsk::Infra::CGuard g(m_set_mutex);
    for (int i = 0; i < 3; ++i) m_work[i] = m_reg[i];
}

void CMultiplexer::Stop() {
    if (m_pipe[1] < 0) return;
    m_pipe_mutex.enter();
    if (m_pending < 1) {
        ssize_t n = write(m_pipe[1], "M", 1);
        if (n > 0) m_pending += static_cast<int>(n);
    }
    m_pipe_mutex.leave();
}

void CMultiplexer::WakeIfWaiting() {
    if (m_waiting.load()) Stop();
}

void CMultiplexer::Drain() {
    m_pipe_mutex.enter();
    if (m_pending > 0) {
        char buf[256];
        ssize_t n = read(m_pipe[0], buf, sizeof(buf));
        if (n > 0) m_pending -= static_cast<int>(n);
    }
    m_pipe_mutex.leave();
}

// A descriptor closed while still registered makes every select() fail with
// EBADF; take such descriptors out of the sets so the wait can go on.
void CMultiplexer::DropDeadDescriptors() {
    m_set_mutex.enter();
    for (int fd = 0; fd < FD_SETSIZE; ++fd) {
        if (!FD_ISSET(fd, &m_reg[0]) && !FD_ISSET(fd, &m_reg[1]) && !FD_ISSET(fd, &m_reg[2])) continue;
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            RemoveFromSets(fd);
            NF_LOG(NF_ERROR, kSrc, "this:%p closed descriptor %d dropped from the select sets\n",
                   static_cast<void*>(this), fd);
        }
    }
    m_set_mutex.leave();
}

// Marks a ready event and links it to the ready chain (the caller hands it on).
int CMultiplexer::DealEvent(SEvent* ev, SEvent**& tail) {
    int fd = static_cast<int>(ev->key);
    if (fd < 0 || fd >= FD_SETSIZE) return 0;
    ev->mutex.enter();
    if (ev->m_revents != 0) {
        ev->mutex.leave();
        return 0;
    }
    if (FD_ISSET(fd, &m_work[2])) {
        ev->m_revents = TK_POLLERR;
    } else {
        if (FD_ISSET(fd, &m_work[0])) ev->m_revents |= TK_POLLIN;
        if (FD_ISSET(fd, &m_work[1])) ev->m_revents |= TK_POLLOUT;
    }
    if (ev->m_revents == 0) {
        ev->mutex.leave();
        return 0;
    }
    if (ev->timer.m_time_out != 0) CNetSock::m_sock_timer.Cancel(ev);
    Remove(ev);
    ev->next = nullptr;
    *tail = ev;
    tail = &ev->next;
    ev->mutex.leave();
    return 1;
}

// The first ready event is handed back for the calling worker to run at once,
// without waking another worker for it; the rest go to the pool's queue.
SEvent* CMultiplexer::Wait() {
    // Set before the sets are copied: a change made after the copy sees it
    // and wakes the select, one made before is in the copy.
    m_waiting.store(true);
    {
        // Marked before the copy: a descriptor removed after the mark may be
        // in the copy, and its remover then waits for this turn to end.
        std::lock_guard<std::mutex> lock(m_turn_mutex);
        m_in_select = true;
    }
    get_fd_array();
    int n = select(FD_SETSIZE, &m_work[0], &m_work[1], &m_work[2], nullptr);
    const int err = errno;
    {
        std::lock_guard<std::mutex> lock(m_turn_mutex);
        m_in_select = false;
        ++m_turns;
    }
    m_turn_done.notify_all();
    errno = err;
    m_waiting.store(false);
    if (n == -1) {
        if (errno == EINTR) return nullptr;
        int err = errno;
        NF_LOG(NF_ERROR, kSrc, "this:%p select failed!%d,%s\n", static_cast<void*>(this), err, strerror(err));
        if (err == EBADF) DropDeadDescriptors();
        // Never spin on a wait that keeps failing.
        if (++m_failures > 1) Tarsk::Infra::CThread::sleep(10);
        return nullptr;
    }
    m_failures = 0;
    if (m_pipe[0] >= 0 && FD_ISSET(m_pipe[0], &m_work[0])) {
        Drain();
        --n;
    }
    if (n <= 0) return nullptr;
    CThreadPool* pool = CNetThread::GetPool(m_pool_index);
    if (!pool) return nullptr;
    SEvent* ready = nullptr;
    SEvent** tail = &ready;
    CBTree& index = pool->SockIndex();
    index.LockForRead();
    index.VisitInLock([&](SIndex* rec) {
        if (n <= 0) return false;
        if (DealEvent(static_cast<SEvent*>(rec), tail)) --n;
        return true;
    });
    index.UnLockForRead();
    if (!ready) return nullptr;
    SEvent* first = ready;
    CNetThread::push_event(m_pool_index, first->next);
    first->next = nullptr;
    return first;
}

}  // namespace NetFramework
}  // namespace Tarsk
