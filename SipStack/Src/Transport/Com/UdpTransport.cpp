#include "Transport/Com/UdpTransport.h"

#include <string.h>

#include "Core/NetSock.h"
#include "Message/SipMessage.h"
#include "Socket/SockAddr.h"
#include "Transport/Com/TportLog.h"

namespace Tarsk {
namespace SipStack {

using namespace Tarsk::NetFramework;

static const char* const kSrc = "Src/Transport/Com/UdpTransport";

CUdpTransport::CUdpTransport(uint32_t key, SipTportMsgCallback onReceive, SipTportMsgCallback onSendFailed,
                             void* user)
    : CNetHandler(0), m_key(key), m_user(user), m_onReceive(onReceive), m_onSendFailed(onSendFailed) {}

CUdpTransport::~CUdpTransport() {
    if (m_recvBuf) Free(m_recvBuf);
    if (m_sendBuf) Free(m_sendBuf);
}

int CUdpTransport::StartSvr(const NetworkCfg& addr, const TportCfg& cfg) {
    CSockAddrStorage local(addr.ip, static_cast<unsigned short>(addr.port));
    if (!local.IsValid() || m_sock.Open(&local, true) != 0) {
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
    RegisterSock(m_sock, NF_MASK_READ | NF_MASK_EXCEPT, 0);
    return 0;
}

void CUdpTransport::AddSendMsg(const TportMsg& msg) {
    Tarsk::Infra::CGuard guard(m_sendLock);
    sip_msgAddRef(msg.msg);
    if (m_sendQueue.empty()) RegisterSock(m_sock, NF_MASK_READ | NF_MASK_WRITE | NF_MASK_EXCEPT, 0);
    m_sendQueue.push_back(msg);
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

void CUdpTransport::Report(SipTportMsgCallback cb, TportMsg* msg) {
    Tarsk::Infra::CGuard guard(m_cbLock);
    if (!m_released && cb) cb(msg, m_user);
}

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
    for (TportMsg& m : queued) {
        SendFailHandle(m);
        sip_msgDecRef(m.msg);
    }
}

void CUdpTransport::ReleaseResource() {
    // Datagrams queued before the release still leave, before the socket is
    // handed back to the network framework: a stack stopping right after a
    // BYE or an ACK must not leave the dialog up at the peer.
    FlushSendMsg();
    RemoveSock(m_sock);
    {
        Tarsk::Infra::CGuard guard(m_cbLock);
        m_released = true;
    }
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

int CUdpTransport::handle_input(int fd) {
    if (!m_recvBuf) {
        TPORT_LOG(2, kSrc, "udp malloc recv buffer failed key=%u\n", m_key);
        return 0;
    }
    CSockAddrStorage source;
    int n = 0;
    {
        Tarsk::Infra::CGuard guard(m_ioLock);
        if (fd < 0 || fd != m_sock.GetHandle()) return 0;
        n = m_sock.Recv(m_recvBuf, m_recvLen - 1, &source);
    }
    if (n < 6) {
        if (n <= 0) TPORT_LOG(2, kSrc, "udp recv buffer failed key=%u\n", m_key);
        return 0;  // keep-alive CR LF pairs and runts
    }
    if (static_cast<uint32_t>(n) >= m_recvLen - 1) {
        TPORT_LOG(2, kSrc, "udp recv datagram too long key=%u\n", m_key);
        return 0;
    }
    SipMsg* msg = sip_msgCreate();
    if (!msg) {
        TPORT_LOG(2, kSrc, "udp create sip msg failed key=%u\n", m_key);
        return 0;
    }
    m_recvBuf[n] = '\0';
    int32_t start = 0, end = 0, missing = 0;
    int ret = sip_msgParse(m_recvBuf, n, SIP_TRANSPORT_UDP, msg, &start, &end, &missing);
    if (ret != 0) {
        TPORT_LOG(2, kSrc, "udp recv data parse failed for ret=%d key=%u\n", ret, m_key);
        TPORT_LOG(6, kSrc, "udp recv buffer=%s\n", m_recvBuf);
        sip_msgDecRef(msg);
        return 0;
    }
    NetworkCfg peer;
    memset(&peer, 0, sizeof peer);
    source.GetIpStr(peer.ip, sizeof peer.ip);
    peer.port = source.GetPort();
    peer.ipType = source.GetRealType() == SOCKADDR_TYPE_IPV6 ? 1 : 0;
    peer.netProto = m_localAddr.netProto;
    RecvSucHandle(msg, peer);
    sip_msgDecRef(msg);
    return 0;
}

int CUdpTransport::handle_output(int fd) {
    if (!IsOwnSocket(fd)) return 0;
    TportMsg tm;
    if (GetSendMsg(tm) != 0) return 0;
    SendOne(tm);
    return 0;
}

void CUdpTransport::SendOne(TportMsg& tm) {
    Tarsk::Infra::CGuard guard(m_sendBufLock);
    bool ok = false;
    if (!m_sendBuf) {
        TPORT_LOG(2, kSrc, "udp malloc send buffer failed key=%u\n", m_key);
    } else {
        int ret = sip_msgPrint(tm.msg, m_sendBuf, static_cast<int32_t>(m_sendLen));
        size_t len = ret == 0 ? strlen(m_sendBuf) : 0;
        if (ret != 0) {
            TPORT_LOG(2, kSrc, "udp msg print failed ret=%d key=%u\n", ret, m_key);
        } else if (len > 0) {
            CSockAddrStorage dest(tm.remoteAddr.ip, static_cast<unsigned short>(tm.remoteAddr.port));
            int sent = -1;
            if (dest.IsValid()) {
                Tarsk::Infra::CGuard io(m_ioLock);
                if (m_sock.GetHandle() >= 0) sent = m_sock.Send(m_sendBuf, static_cast<unsigned int>(len), &dest);
            }
            ok = sent > 0;
            if (!ok) TPORT_LOG(2, kSrc, "udp send buffer failed key=%u\n", m_key);
        }
    }
    if (!ok) SendFailHandle(tm);
    sip_msgDecRef(tm.msg);
}

void CUdpTransport::FlushSendMsg() {
    TportMsg tm;
    while (GetSendMsg(tm) == 0) SendOne(tm);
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
