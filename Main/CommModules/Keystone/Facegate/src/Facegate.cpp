#include "Facegate/Facegate.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>

#include "Common.h"
#include "MonitorThread.h"
#include "SocketThread.h"
#include "TcpSocket.h"
#include "Testing.h"
#include "kbl/DPrintLog.h"

namespace FaceAttendance {

Facegate* Facegate::m_pInstance = nullptr;

namespace {
std::mutex s_instanceMutex;
std::atomic<Testing::Clock> s_clock{nullptr};
std::atomic<int> s_recvWaitMs{3000};
constexpr int kBacklog = 64;
}  // namespace

namespace Testing {
void SetClock(Clock clock) { s_clock = clock; }
void SetRecvWaitMs(int milliseconds) { s_recvWaitMs = milliseconds; }
void SetSendStallMs(int milliseconds) { TcpSocket::CTcpSocket::s_nSendStallMs = milliseconds; }
time_t Now() {
    Clock clock = s_clock.load();
    return clock ? clock() : time(nullptr);
}
int RecvWaitMs() { return s_recvWaitMs.load(); }
}  // namespace Testing

Facegate::Facegate() : m_nWakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

Facegate::~Facegate() {
    UnInit();
    ReapClosed(Reap::All);
    if (m_nWakeFd >= 0) close(m_nWakeFd);
}

Facegate* Facegate::GetInstance() {
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    if (!m_pInstance) m_pInstance = new Facegate();
    return m_pInstance;
}

void Facegate::UnInstance() {
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    delete m_pInstance;
    m_pInstance = nullptr;
}

void Facegate::RegisterCallbackFun(CallbackFun callback, void* userData) {
    m_pCallback = callback;
    m_pUserData = userData;
}

void Facegate::SetLocalIp(const std::string& ip) { m_strConfiguredIp = ip; }

int Facegate::Init(int port, int timeout) {
    if (m_bInit) return 0;
    ReapClosed(Reap::All);
    {
        kbl::DMutexGuard guard(m_mutex);
        m_lstSocketThread.clear();
    }
    m_strLocalIp = m_strConfiguredIp.empty() ? Common::GetLocalIP() : m_strConfiguredIp;
    if (m_strLocalIp.empty()) {
        kbl::DPrintLog::instance()->Log("Facegate", __LINE__, "Init", "", kbl::DPrintLog::Warning,
                                        "%s no IPv4 address besides loopback; listening on 127.0.0.1",
                                        "Init");
        m_strLocalIp = "127.0.0.1";
    }
    m_nPort = port;
    auto socket = std::make_shared<TcpSocket::CTcpSocket>();
    if (socket->CreateSocket(m_strLocalIp.c_str(), static_cast<unsigned short>(port & 0xFFFF), kBacklog) ==
        -1) {
        kbl::DPrintLog::instance()->Log("Facegate", 229, "Init", "", kbl::DPrintLog::Error,
                                        "%s CreateSocket() failed", "Init");
        socket->CloseSocket(socket->GetSocket());
        return -1;
    }
    // Port 0 asks for any free port: frames name the one actually bound.
    struct sockaddr_in bound = {};
    socklen_t length = sizeof bound;
    if (port == 0 && getsockname(socket->GetSocket(), reinterpret_cast<sockaddr*>(&bound), &length) == 0) {
        m_nPort = ntohs(bound.sin_port);
    }
    // The accept thread waits in poll, so that it can also reap; a connection
    // that vanishes between poll and accept must not block it.
    fcntl(socket->GetSocket(), F_SETFL, fcntl(socket->GetSocket(), F_GETFL) | O_NONBLOCK);
    m_bInit = true;
    m_pListenSocket = socket;
    m_pMonitorThread = new MonitorThread(this, timeout);
    m_pMonitorThread->Start();
    return 0;
}

void Facegate::UnInit() {
    m_bInit = false;
    // Accepting ends first, so no session is added while the others stop.
    if (m_pListenSocket) m_pListenSocket->Shutdown();
    if (m_pMonitorThread) {
        m_pMonitorThread->Stop();
        delete m_pMonitorThread;
        m_pMonitorThread = nullptr;
    }
    if (m_pListenSocket) {
        m_pListenSocket->CloseSocket(m_pListenSocket->GetSocket());
        m_pListenSocket.reset();
    }
    CloseAllMonitors();
    ReapClosed(Reap::All);
}

void Facegate::WakeMonitor() {
    uint64_t one = 1;
    if (m_nWakeFd >= 0 && write(m_nWakeFd, &one, sizeof one) < 0) {
        // The counter is full only when nobody reaps; a wake is pending then.
    }
}

void Facegate::SessionEnded() { WakeMonitor(); }

// Waits until a terminal connects or closed sessions are to be reaped; false
// when the listening socket failed or was shut down.
bool Facegate::WaitForWork(int listenFd) {
    struct pollfd fds[2] = {{listenFd, POLLIN, 0}, {m_nWakeFd, POLLIN, 0}};
    for (;;) {
        int ready = poll(fds, m_nWakeFd >= 0 ? 2 : 1, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return false;
        if (fds[1].revents & POLLIN) {
            uint64_t count = 0;
            if (read(m_nWakeFd, &count, sizeof count) < 0) {
                // Already drained: the wake that was asked for is this one.
            }
            ReapClosed(Reap::Finished);
        }
        if (fds[0].revents & (POLLERR | POLLNVAL)) return false;
        if (fds[0].revents & (POLLIN | POLLHUP)) return true;
    }
}

int Facegate::OpenMonitor(int timeout) {
    std::shared_ptr<TcpSocket::CTcpSocket> socket = m_pListenSocket;
    ReapClosed(Reap::Finished);
    while (socket) {
        if (!WaitForWork(socket->GetSocket())) return -1;
        struct sockaddr_in peer = {};
        int length = sizeof peer;
        int fd = socket->Accept(reinterpret_cast<sockaddr*>(&peer), &length);
        if (fd == -1 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        m_nAcceptSocket = fd;
        if (m_nAcceptSocket == -1) return -1;
        char ip[INET_ADDRSTRLEN] = {0};
        inet_ntop(AF_INET, &peer.sin_addr, ip, sizeof ip);
        auto session =
            std::make_shared<SocketThread>(this, socket, m_nAcceptSocket, m_strLocalIp, m_nPort, timeout,
                                           m_pCallback, m_pUserData, ip, ntohs(peer.sin_port));
        // Listed before it starts, so that a login answered from inside the
        // first callback finds its session; started under the lock, so that
        // no close can stop it while it is being started.
        {
            kbl::DMutexGuard guard(m_mutex);
            m_lstSocketThread.push_back(session);
            session->Start();
        }
    }
    return -1;
}

bool Facegate::HasOlderLiveSession(const SocketThread* session, const std::string& clientId) {
    kbl::DMutexGuard guard(m_mutex);
    for (const SessionPtr& s : m_lstSocketThread) {
        if (s.get() == session) return false;
        if (s->IsLive() && s->getClientId() == clientId) return true;
    }
    return false;
}

namespace {
bool Matches(const SocketThread& s, int match, const std::string& clientId) {
    if (s.getClientId() != clientId) return false;
    if (match >= 1 && !s.IsLive()) return false;
    if (match >= 2 && !s.IsLoggedIn()) return false;
    return true;
}
}  // namespace

Facegate::SessionPtr Facegate::Find(const std::string& clientId, Match match) {
    kbl::DMutexGuard guard(m_mutex);
    for (const SessionPtr& s : m_lstSocketThread) {
        if (Matches(*s, static_cast<int>(match), clientId)) return s;
    }
    return nullptr;
}

Facegate::SessionPtr Facegate::Find(const std::string& clientId, const std::string& ip, int port,
                                    Match match) {
    kbl::DMutexGuard guard(m_mutex);
    for (const SessionPtr& s : m_lstSocketThread) {
        if (Matches(*s, static_cast<int>(match), clientId) && s->GetClinetIP() == ip &&
            s->GetClientPort() == port) {
            return s;
        }
    }
    return nullptr;
}

// Stops sessions that are no longer listed. Never under m_mutex: a session
// thread may need it (the repeat check of a login) before it can end. A
// session thread never joins: the session it closes may be closing it at
// the same time, or be itself. The accept thread joins those later.
void Facegate::StopSessions(std::vector<SessionPtr> sessions) {
    for (const SessionPtr& s : sessions) s->BeginClose();
    if (SocketThread::OnSessionThread()) {
        for (const SessionPtr& s : sessions) s->SignalStop();
        {
            kbl::DMutexGuard guard(m_mutex);
            for (SessionPtr& s : sessions) m_lstClosed.push_back(std::move(s));
        }
        WakeMonitor();
        return;
    }
    for (SessionPtr& s : sessions) {
        s->Stop();
        s.reset();
    }
}

// Joins and deletes closed sessions: only those whose thread has finished,
// so that the accept thread never waits on a host callback, or all of them
// (stopping the server). Never on a session thread.
void Facegate::ReapClosed(Reap which) {
    if (SocketThread::OnSessionThread()) return;
    std::vector<SessionPtr> done;
    {
        kbl::DMutexGuard guard(m_mutex);
        for (auto it = m_lstClosed.begin(); it != m_lstClosed.end();) {
            if (which == Reap::All || (*it)->HasFinished()) {
                done.push_back(std::move(*it));
                it = m_lstClosed.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (SessionPtr& s : done) s->Stop();
}

void Facegate::CloseMonitor(std::string clientId) {
    SessionPtr found;
    {
        kbl::DMutexGuard guard(m_mutex);
        for (auto it = m_lstSocketThread.begin(); it != m_lstSocketThread.end(); ++it) {
            if ((*it)->getClientId() == clientId) {
                found = *it;
                m_lstSocketThread.erase(it);
                break;
            }
        }
    }
    if (found) StopSessions({found});
}

void Facegate::CloseMonitor(std::string clientId, std::string ip, int port) {
    SessionPtr found;
    {
        kbl::DMutexGuard guard(m_mutex);
        for (auto it = m_lstSocketThread.rbegin(); it != m_lstSocketThread.rend(); ++it) {
            const SessionPtr& s = *it;
            if (s->getClientId() == clientId && s->GetClinetIP() == ip && s->GetClientPort() == port) {
                found = s;
                m_lstSocketThread.erase(std::next(it).base());
                break;
            }
        }
    }
    if (found) StopSessions({found});
}

void Facegate::CloseAllMonitors() {
    std::vector<SessionPtr> all;
    {
        kbl::DMutexGuard guard(m_mutex);
        all.assign(m_lstSocketThread.begin(), m_lstSocketThread.end());
        m_lstSocketThread.clear();
    }
    StopSessions(std::move(all));
}

bool Facegate::isDevOnline(std::string clientId) { return Find(clientId, Match::Live) != nullptr; }

bool Facegate::isDevIDRepeat(std::string clientId) {
    kbl::DMutexGuard guard(m_mutex);
    int count = 0;
    for (const SessionPtr& s : m_lstSocketThread) {
        if (Matches(*s, static_cast<int>(Match::Live), clientId)) ++count;
    }
    return count >= 2;
}

SocketThread* Facegate::FindSocketThreadByClientId(const std::string& clientId) {
    return Find(clientId, Match::Live).get();
}

SocketThread* Facegate::FindSocketThreadByClientId(const std::string& clientId, const std::string& ip,
                                                   int port) {
    return Find(clientId, ip, port, Match::Live).get();
}

void Facegate::SendLoginRes(const LoginRes& res) {
    if (SessionPtr s = Find(res.clientId, res.clientIp, res.clientPort, Match::Live)) s->SendLoginRes(res);
}

void Facegate::SendBondDevicesRes(const BondDeviceRes& res) {
    if (SessionPtr s = Find(res.clientId, Match::LoggedIn)) s->SendBondDevicesRes(res);
}

void Facegate::SendAttendanceToClient(const AttendanceInfo& info) {
    if (SessionPtr s = Find(info.clientId, Match::LoggedIn)) s->SendAttendanceToClient(info);
}

void Facegate::SendMotifyToClient(const MotifyInfoReq& req) {
    if (SessionPtr s = Find(req.clientId, Match::LoggedIn)) s->SendMotifyToClient(req);
}

}  // namespace FaceAttendance
