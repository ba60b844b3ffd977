#include "Transport/Com/UdpTransport.h"

#include <string.h>

#include "Core/NetSock.h"
#include "Core/ThreadPool.h"
#include "Message/SipMessage.h"
#include "Socket/SockAddr.h"
#include "Transport/Com/TportLog.h"

namespace Tarsk {
namespace SipStack {

using namespace Tarsk::NetFramework;

static const char* const kSrc = "Src/Transport/Com/UdpTransport";

// What a network thread holds back while it runs the datagram it read: an
// INVITE's 100 and 101, in practice. When it is full, what it holds leaves
// before the next one is taken in.
struct CUdpTransport::Held {
    CUdpTransport* owner;
    const NetworkCfg* sender;
    Held* next;
    bool linked;  // in the socket's list of holds: from the first message held
    int count;
    TportMsg msgs[4];
};

namespace {

thread_local CUdpTransport::Held* t_held = nullptr;

bool isProvisionalAnswer(SipMsg* msg) {
    if (sip_msgGetType(msg) != SIP_MSG_RESPONSE) return false;
    int status = sip_msgGetStatus(msg);
    return status >= 100 && status < 200;
}

bool samePeer(const NetworkCfg& a, const NetworkCfg& b) {
    return a.port == b.port && strcmp(a.ip, b.ip) == 0;
}

}  // namespace

CUdpTransport::CUdpTransport(uint32_t key, SipTportMsgCallback onReceive, SipTportMsgCallback onSendFailed,
                             void* user)
    : CNetHandler(0), m_key(key), m_user(user), m_onReceive(onReceive), m_onSendFailed(onSendFailed) {}

CUdpTransport::~CUdpTransport() {
    if (m_recvBuf) Free(m_recvBuf);
    if (m_sendBuf) Free(m_sendBuf);
}

int CUdpTransport::StartSvr(const NetworkCfg& addr, const TportCfg& cfg) {
    CSockAddrStorage local(addr.ip, static_cast<unsigned short>(addr.port));
    // No SO_REUSEADDR: a unicast UDP port has no TIME_WAIT to wait out, and
    // with it a second socket that asks for it binds the port held here and
    // takes the datagrams meant for this one (Linux hands them to the newest).
    // A port in use fails the start, and the caller may pick another.
    if (!local.IsValid() || m_sock.Open(&local, false) != 0) {
        TPORT_LOG(2, kSrc, "udp start server failed key=%u\n", m_key);
        return -1;
    }
    if (cfg.socketRecvBuffer) m_sock.SetSockRecvBuf(cfg.socketRecvBuffer);
    if (cfg.socketSendBuffer) m_sock.SetSockSendBuf(cfg.socketSendBuffer);
    if (cfg.sendBufferLen > m_sendLen) m_sendLen = cfg.sendBufferLen;
    if (cfg.recvBufferLen > m_recvLen) m_recvLen = cfg.recvBufferLen;
    // Datagrams are read whole whatever the configured length: a cut datagram
    // would parse as a shorter, valid-looking message.
    if (m_recvLen < kMaxDatagram + 1) m_recvLen = kMaxDatagram + 1;
    m_recvBuf = static_cast<char*>(Malloc(m_recvLen + 1));
    m_sendBuf = static_cast<char*>(Malloc(m_sendLen));
    m_localAddr = addr;
    TPORT_LOG(
        6, kSrc,
        "udp start server key=%u sip=%s sport=%u, sendBufferLen=%u, recvBufferLen=%u, socketRecvBuffer=%u, "
        "socketSendBuffer=%u\n",
        m_key, addr.ip, addr.port, m_sendLen, m_recvLen, cfg.socketRecvBuffer, cfg.socketSendBuffer);
    RegisterSock(m_sock, NF_MASK_READ | NF_MASK_EXCEPT | NF_MASK_BRIEF, 0);
    return 0;
}

// A message goes out at once from the queueing thread when nothing waits
// before it; only a socket that would block queues it for the writable event.
// Sends happen under the send lock, so they leave in the order queued.
void CUdpTransport::AddSendMsg(const TportMsg& msg) {
    SendResult result;
    std::vector<TportMsg> failed;
    {
        Tarsk::Infra::CGuard guard(m_sendLock);
        Held* held = m_holds ? HoldingFor(msg.remoteAddr) : nullptr;
        if (!held && t_held && t_held->owner == this && samePeer(msg.remoteAddr, *t_held->sender) &&
            isProvisionalAnswer(msg.msg)) {
            held = t_held;
            if (!held->linked) {
                held->next = m_holds;
                m_holds = held;
                held->linked = true;
            }
        }
        if (held) {
            // Full: what is held leaves now, still before this one.
            if (held->count == static_cast<int>(sizeof held->msgs / sizeof held->msgs[0]))
                ReleaseHeld(held, failed);
            sip_msgAddRef(msg.msg);
            held->msgs[held->count++] = msg;
            result = SendResult::Sent;
        } else {
            result = SendOrQueue(msg);
        }
    }
    ReportFailed(failed);
    if (result != SendResult::Failed) return;
    TportMsg lost = msg;
    SendFailHandle(lost);
}

CUdpTransport::SendResult CUdpTransport::SendOrQueue(const TportMsg& msg) {
    SendResult result = m_sendQueue.empty() ? SendNow(msg) : SendResult::WouldBlock;
    if (result == SendResult::WouldBlock) {
        sip_msgAddRef(msg.msg);
        if (m_sendQueue.empty()) RegisterSock(m_sock, NF_MASK_READ | NF_MASK_WRITE | NF_MASK_EXCEPT, 0);
        m_sendQueue.push_back(msg);
    }
    return result;
}

CUdpTransport::Held* CUdpTransport::HoldingFor(const NetworkCfg& peer) {
    for (Held* h = m_holds; h; h = h->next)
        if (h->count > 0 && samePeer(peer, *h->sender)) return h;
    return nullptr;
}

void CUdpTransport::ReleaseHeld(Held* held, std::vector<TportMsg>& failed) {
    for (int i = 0; i < held->count; ++i) {
        TportMsg& m = held->msgs[i];
        if (SendOrQueue(m) == SendResult::Failed)
            failed.push_back(m);  // keeps the hold's reference
        else
            sip_msgDecRef(m.msg);
    }
    held->count = 0;
}

void CUdpTransport::EndHold(Held* held) {
    if (!held->linked) return;  // nothing was held
    std::vector<TportMsg> failed;
    {
        Tarsk::Infra::CGuard guard(m_sendLock);
        ReleaseHeld(held, failed);
        for (Held** p = &m_holds; *p; p = &(*p)->next) {
            if (*p == held) {
                *p = held->next;
                break;
            }
        }
    }
    ReportFailed(failed);
}

int CUdpTransport::GetSendMsg(TportMsg& msg) {
    Tarsk::Infra::CGuard guard(m_sendLock);
    if (m_sendQueue.empty()) {
        TPORT_LOG(6, kSrc, "udp get sip msg is null key=%u\n", m_key);
        return -1;
    }
    msg = m_sendQueue.front();
    m_sendQueue.pop_front();
    if (m_sendQueue.empty()) UnregisterSock(m_sock, NF_MASK_WRITE);
    return 0;
}

void CUdpTransport::RecvSucHandle(SipMsg* msg, const NetworkCfg& peer) {
    TportMsg tm;
    memset(&tm, 0, sizeof tm);
    tm.msg = msg;
    tm.tportKey = m_key;
    tm.localAddr = m_localAddr;
    tm.remoteAddr = peer;
    sip_msgSetFromIpInfo(msg, &peer);
    Report(m_onReceive, &tm);
}

void CUdpTransport::Report(SipTportMsgCallback cb, TportMsg* msg) { m_reports.Call(cb, msg, m_user); }

void CUdpTransport::SendFailHandle(TportMsg& msg) {
    msg.tportKey = m_key;
    msg.localAddr = m_localAddr;
    Report(m_onSendFailed, &msg);
}

void CUdpTransport::ClearSendMsg() {
    std::deque<TportMsg> queued;
    {
        Tarsk::Infra::CGuard guard(m_sendLock);
        queued.swap(m_sendQueue);
    }
    ReportFailed(queued);
}

void CUdpTransport::ReleaseResource() {
    // Datagrams queued before the release still leave, before the socket is
    // handed back to the network framework: a stack stopping right after a
    // BYE or an ACK must not leave the dialog up at the peer.
    FlushSendMsg();
    RemoveSock(m_sock);
    m_reports.Close();
    {
        Tarsk::Infra::CGuard guard(m_ioLock);
        m_sock.Close();
    }
    Close();
}

bool CUdpTransport::IsOwnSocket(int fd) {
    Tarsk::Infra::CGuard guard(m_ioLock);
    return fd >= 0 && fd == m_sock.GetHandle();
}

// Reads until the socket has nothing more (bounded, so that one busy socket
// cannot hold a worker from the rest of the pool); the first read of a
// readiness event reports a failure as before.
int CUdpTransport::handle_input(int fd) {
    if (!m_recvBuf) {
        TPORT_LOG(2, kSrc, "udp malloc recv buffer failed key=%u\n", m_key);
        return 0;
    }
    for (int i = 0; i < kReadsPerEvent; ++i) {
        CSockAddrStorage source;
        int n = 0;
        {
            Tarsk::Infra::CGuard guard(m_ioLock);
            if (fd < 0 || fd != m_sock.GetHandle()) return 0;
            n = m_sock.Recv(m_recvBuf, m_recvLen - 1, &source);
        }
        if (n <= 0) {
            if (i == 0) TPORT_LOG(2, kSrc, "udp recv buffer failed key=%u\n", m_key);
            return 0;
        }
        // A burst: the other sockets get a waiting worker while this one reads on.
        if (i == 1) CThreadPool::HandOnWait();
        Deliver(n, source);
    }
    return 0;
}

void CUdpTransport::Deliver(int n, const CSockAddrStorage& source) {
    if (n < 6) return;  // keep-alive CR LF pairs and runts
    if (static_cast<uint32_t>(n) >= m_recvLen - 1) {
        TPORT_LOG(2, kSrc, "udp recv datagram too long key=%u\n", m_key);
        return;
    }
    SipMsg* msg = sip_msgCreate();
    if (!msg) {
        TPORT_LOG(2, kSrc, "udp create sip msg failed key=%u\n", m_key);
        return;
    }
    m_recvBuf[n] = '\0';
    int32_t start = 0, end = 0, missing = 0;
    int ret = sip_msgParse(m_recvBuf, n, SIP_TRANSPORT_UDP, msg, &start, &end, &missing);
    if (ret != 0) {
        TPORT_LOG(2, kSrc, "udp recv data parse failed for ret=%d key=%u\n", ret, m_key);
        TPORT_LOG(6, kSrc, "udp recv buffer=%s\n", m_recvBuf);
        sip_msgDecRef(msg);
        return;
    }
    NetworkCfg peer;
    memset(&peer, 0, sizeof peer);
    source.GetIpStr(peer.ip, sizeof peer.ip);
    peer.port = source.GetPort();
    peer.ipType = source.GetRealType() == SOCKADDR_TYPE_IPV6 ? 1 : 0;
    peer.netProto = m_localAddr.netProto;
    Held held;
    held.owner = this;
    held.sender = &peer;
    held.next = nullptr;
    held.linked = false;
    held.count = 0;
    t_held = &held;
    RecvSucHandle(msg, peer);
    SendHeld();  // when the core queued the message instead of running it
    sip_msgDecRef(msg);
}

void CUdpTransport::SendHeld() {
    Held* held = t_held;
    if (!held) return;
    t_held = nullptr;
    held->owner->EndHold(held);
}

// Sends what was queued while the socket would block, in order, until it
// would block again.
int CUdpTransport::handle_output(int fd) {
    if (!IsOwnSocket(fd)) return 0;
    std::deque<TportMsg> failed;
    {
        Tarsk::Infra::CGuard guard(m_sendLock);
        while (!m_sendQueue.empty()) {
            SendResult result = SendNow(m_sendQueue.front());
            if (result == SendResult::WouldBlock) break;
            if (result == SendResult::Failed)
                failed.push_back(m_sendQueue.front());
            else
                sip_msgDecRef(m_sendQueue.front().msg);
            m_sendQueue.pop_front();
        }
        if (m_sendQueue.empty()) UnregisterSock(m_sock, NF_MASK_WRITE);
    }
    ReportFailed(failed);
    return 0;
}

template <class Msgs>
void CUdpTransport::ReportFailed(Msgs& failed) {
    for (TportMsg& m : failed) {
        SendFailHandle(m);
        sip_msgDecRef(m.msg);
    }
}

// Prints and sends one message; the caller holds the send lock.
CUdpTransport::SendResult CUdpTransport::SendNow(const TportMsg& tm) {
    Tarsk::Infra::CGuard guard(m_sendBufLock);
    if (!m_sendBuf) {
        TPORT_LOG(2, kSrc, "udp malloc send buffer failed key=%u\n", m_key);
        return SendResult::Failed;
    }
    int ret = sip_msgPrint(tm.msg, m_sendBuf, static_cast<int32_t>(m_sendLen));
    if (ret != 0) {
        TPORT_LOG(2, kSrc, "udp msg print failed ret=%d key=%u\n", ret, m_key);
        return SendResult::Failed;
    }
    size_t len = strlen(m_sendBuf);
    if (len == 0) return SendResult::Failed;
    CSockAddrStorage dest(tm.remoteAddr.ip, static_cast<unsigned short>(tm.remoteAddr.port));
    int sent = -1;
    if (dest.IsValid()) {
        Tarsk::Infra::CGuard io(m_ioLock);
        if (m_sock.GetHandle() >= 0) sent = m_sock.Send(m_sendBuf, static_cast<unsigned int>(len), &dest);
    }
    // The socket's Send answers 0 when the datagram would block (or was
    // interrupted): it waits for the writable event.
    if (sent == 0) return SendResult::WouldBlock;
    if (sent > 0) return SendResult::Sent;
    TPORT_LOG(2, kSrc, "udp send buffer failed key=%u\n", m_key);
    return SendResult::Failed;
}

// On a release every queued message is tried once more; one that would
// still block counts as failed.
void CUdpTransport::FlushSendMsg() {
    std::deque<TportMsg> failed;
    {
        Tarsk::Infra::CGuard guard(m_sendLock);
        for (TportMsg& m : m_sendQueue) {
            if (SendNow(m) == SendResult::Sent)
                sip_msgDecRef(m.msg);
            else
                failed.push_back(m);
        }
        m_sendQueue.clear();
    }
    ReportFailed(failed);
}

int CUdpTransport::handle_exception(int) {
    TPORT_LOG(6, kSrc, "udp exception key=%u sip=%s sport=%u\n", m_key, m_localAddr.ip, m_localAddr.port);
    return 0;
}

int CUdpTransport::handle_close(CNetHandler*) {
    TPORT_LOG(6, kSrc, "udp close key=%u sip=%s sport=%u\n", m_key, m_localAddr.ip, m_localAddr.port);
    delete this;
    return 0;
}

}  // namespace SipStack
}  // namespace Tarsk
