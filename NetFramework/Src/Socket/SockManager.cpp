/*
 * Keeps the shared tables that map descriptors and socket objects to their status, plus one for
 * listening descriptors. Each table has its own lock, and lookups copy the status pointer out
 * while holding it. Socket entries may start out null and be filled in by a later update, so a
 * null status counts as not found. The listening table also collects queue lengths per port and
 * raises a diagnostic dump when a queue does not shrink.
 */
#include "Socket/SockManager.h"

#include "Core/NetLog.h"
#include "Core/NetThread.h"
#include "Debug/DebugControl.h"
#include "Socket/Sock.h"

namespace Tarsk {
namespace NetFramework {

static const char* kSrc = "Src/Socket/SockManager";

CSockManager* CSockManager::instance() {
    // Never destroyed: socket objects with static storage may close their
    // descriptors after this unit's statics are gone.
    static CSockManager* mgr = new CSockManager;
    return mgr;
}

// An existing entry is reported and then replaced. The kernel hands out closed descriptor numbers
// again, so the newest status has to win.
void CSockManager::insertValueByFD(int fd, const SocketStatusPtr& st) {
    Tarsk::Infra::CGuard g(m_fd_mutex);
    if (MapFdStatus.count(fd))
        NF_LOG(NF_WARN, kSrc, "%s : The key value already exists in the MapFdStatus! sockfd :%d\n",
               "insertValueByFD", fd);
    MapFdStatus[fd] = st;
}

// Returns -1 for both a missing and a null entry, and out is then left untouched.
int CSockManager::findValueByFD(int fd, SocketStatusPtr& out) {
    Tarsk::Infra::CGuard g(m_fd_mutex);
    auto it = MapFdStatus.find(fd);
    if (it == MapFdStatus.end()) return -1;
    if (!it->second) {
        NF_LOG(NF_WARN, kSrc, "%s : fdStatus is NULL! sockfd :%d\n", "findValueByFD", fd);
        return -1;
    }
    out = it->second;
    return 0;
}

void CSockManager::deleteValueByFD(int fd) {
    Tarsk::Infra::CGuard g(m_fd_mutex);
    MapFdStatus.erase(fd);
}

// Also called from constructors, when the socket has no descriptor yet; a duplicate key is logged
// and overwritten.
void CSockManager::insertValueBySock(CSock* sock, const SocketStatusPtr& st) {
    m_sock_lock.enterWriting();
    if (MapSockStatus.count(sock))
        NF_LOG(NF_WARN, kSrc,
               "%s : The key value already exists in the MapSockStatus! Socket: %p, sockfd :%d\n",
               "insertValueBySock", static_cast<void*>(sock), sock ? sock->GetHandle() : -1);
    MapSockStatus[sock] = st;
    m_sock_lock.leave();
}

int CSockManager::findValueBySock(CSock* sock, SocketStatusPtr& out) {
    m_sock_lock.enterReading();
    auto it = MapSockStatus.find(sock);
    // The result is collected in rc so that each path reaches leave(); this lock is released by
    // hand, so an early return would leave it held.
    int rc = -1;
    if (it != MapSockStatus.end()) {
        if (!it->second) {
            NF_LOG(NF_WARN, kSrc, "%s : sockStatus is NULL! Socket: %p, sockfd :%d\n", "findValueBySock",
                   static_cast<void*>(sock), sock ? sock->GetHandle() : -1);
        } else {
            out = it->second;
            rc = 0;
        }
    }
    m_sock_lock.leave();
    return rc;
}

void CSockManager::updateValueBySock(CSock* sock, const SocketStatusPtr& st) {
    m_sock_lock.enterWriting();
    auto it = MapSockStatus.find(sock);
    // A socket that is not in the table is ignored, so a late update cannot bring back an entry
    // already deleted.
    if (it != MapSockStatus.end()) it->second = st;
    m_sock_lock.leave();
}

void CSockManager::deleteValueBySock(CSock* sock) {
    m_sock_lock.enterWriting();
    MapSockStatus.erase(sock);
    m_sock_lock.leave();
}

void CSockManager::insertValueByListenFD(int fd, const ListenStatusPtr& st) {
    m_listen_lock.enterWriting();
    if (MapListenFdStatus.count(fd))
        NF_LOG(NF_WARN, kSrc, "%s : The key value already exists in the MapListenFdStatus! sockfd :%d\n",
               "insertValueByListenFD", fd);
    MapListenFdStatus[fd] = st;
    m_listen_lock.leave();
}

// Follows findValueBySock: null counts as not found, and there is one exit so that the lock is
// released.
int CSockManager::findValueByListenFD(int fd, ListenStatusPtr& out) {
    m_listen_lock.enterReading();
    auto it = MapListenFdStatus.find(fd);
    int rc = -1;
    if (it != MapListenFdStatus.end()) {
        if (!it->second) {
            NF_LOG(NF_WARN, kSrc, "%s : ListenSocketStatus is NULL! sockfd :%d\n", "findValueByListenFD", fd);
        } else {
            out = it->second;
            rc = 0;
        }
    }
    m_listen_lock.leave();
    return rc;
}

void CSockManager::deleteValueByListenFD(int fd) {
    m_listen_lock.enterWriting();
    MapListenFdStatus.erase(fd);
    m_listen_lock.leave();
}

// Adds one queue-length sample to the first listener on this port. It takes the writing lock
// because the record changes.
void CSockManager::findValueByPort(int port, unsigned int queueLen) {
    m_listen_lock.enterWriting();
    for (auto& e : MapListenFdStatus) {
        if (!e.second || e.second->rec()->port != port) continue;
        CListenSocketStatus::Record* r = e.second->rec();
        int len = static_cast<int>(queueLen);
        // A slot below 1 counts as empty, so samples of 0 do not fill the first two. Samples 3, 5,
        // 8 fill first, second and third; later ones overwrite third alone and are judged against
        // the same two.
        if (r->first < 1) {
            r->first = len;
        } else if (r->second < 1) {
            r->second = len;
        } else {
            r->third = len;
            dealTheInfo(e.second);
        }
        break;
    }
    m_listen_lock.leave();
}

// Runs with the listen lock held for writing, so nothing called from here may use the listen
// methods of this class.
void CSockManager::dealTheInfo(const ListenStatusPtr& st) {
    CListenSocketStatus::Record* r = st->rec();
    // Three samples without a drop mean a stall: 3, 5, 8 qualifies. While third stays at or above
    // second, each new sample logs and dumps again.
    if (r->second >= r->first && r->third >= r->second) {
        NF_LOG(NF_WARN, kSrc, "The listen fd: %d maybe not accept in time, the rxq is :%d\n", r->fd,
               r->third);
        r->stalled = true;
        CNetThread::DumpSockEvent(r->fd);
        CDebugControl::DumpThreadModALL();
    }
    // The stall ends once a sample falls below second, for example 4 after 3, 5, 8. Setting -1
    // empties both slots, so the next positive samples form a new baseline.
    if (r->stalled && r->third < r->second) {
        r->first = -1;
        r->second = -1;
        r->stalled = false;
    }
}

}  // namespace NetFramework
}  // namespace Tarsk
