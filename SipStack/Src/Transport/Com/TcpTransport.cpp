/*
 * Runs one TCP endpoint on the reactor: a listener while m_stream is null, otherwise a single
 * connection. Input events fill m_recvBuf, ParseBuffered cuts messages out of it and Report hands
 * them up through the gate. AddSendMsg queues messages, and handle_output prints and sends them
 * one at a time, keeping a half-sent one in m_current between events. m_sendLock guards the queue
 * and m_current, m_ioLock the socket against being closed during a call, and m_connectLock the
 * accept callback. A broken connection only notifies the manager; ReleaseResource then shuts it
 * down, and handle_close deletes the object.
 */
#include "Transport/Com/TcpTransport.h"

#include <errno.h>
#include <string.h>
#include <sys/socket.h>

#include <new>

#include "Core/NetSock.h"
#include "Infra/Time.h"
#include "Message/SipMessage.h"
#include "Socket/SockAddr.h"
#include "Transport/Com/TportLog.h"

namespace Tarsk {
namespace SipStack {

using namespace Tarsk::NetFramework;

static const char* const kSrc = "Src/Transport/Com/TcpTransport";

namespace {
// First size of the receive buffer, and its growth step when it is full. One byte is kept for the
// terminating NUL, so the first read takes at most 8191 bytes.
constexpr uint32_t kFirstRecv = 8192;
// Reads per input event before the reactor gets the thread back.
constexpr int kReadsPerEvent = 4096;
// Used only while messages wait to be sent; otherwise the socket is registered with kMaskR,
// without write interest.
constexpr unsigned kMaskRw = NF_MASK_READ | NF_MASK_WRITE | NF_MASK_EXCEPT;
constexpr unsigned kMaskR = NF_MASK_READ | NF_MASK_EXCEPT;

void fillPeer(const CSockAddrStorage& a, uint32_t proto, NetworkCfg* out) {
    memset(out, 0, sizeof *out);
    a.GetIpStr(out->ip, sizeof out->ip);
    out->port = a.GetPort();
    out->ipType = a.GetRealType() == SOCKADDR_TYPE_IPV6 ? 1 : 0;
    out->netProto = proto;
}
}  // namespace

// Registers nothing: StartSvr or StartClient decides whether the object listens or carries a
// connection.
CTcpTransport::CTcpTransport(uint32_t key, SipTportMsgCallback onReceive, SipTportMsgCallback onSendFailed,
                             TportConnectCallback onConnect, void* user, void* mgr)
    : CNetHandler(0),
      m_key(key),
      m_user(user),
      m_mgr(mgr),
      m_onReceive(onReceive),
      m_onSendFailed(onSendFailed),
      m_onConnect(onConnect) {}

// Messages still queued are not released here; ClearSendMsg must have dropped their references
// before.
CTcpTransport::~CTcpTransport() {
    delete m_stream;
    if (m_recvBuf) Free(m_recvBuf);
    if (m_sendBuf) Free(m_sendBuf);
}

void CTcpTransport::Touch() {
    Tarsk::Infra::CGuard g(m_activityLock);
    m_lastActivity = Tarsk::Infra::CTime::getCurrentMilliSecond();
}

// Returns 1 once the connection has been idle for strictly longer than m_idleTimeout seconds. With
// a timeout of 60 and the last activity at 1000000 ms, 1060000 still gives 0 and 1060001 gives 1.
// It gives 0 before the first Touch, and the test now > m_lastActivity keeps the unsigned
// difference from wrapping if the clock steps back.
int CTcpTransport::GeTimeOutOpt() {
    Tarsk::Infra::CGuard g(m_activityLock);
    if (m_lastActivity == 0) return 0;
    uint64_t now = Tarsk::Infra::CTime::getCurrentMilliSecond();
    return now > m_lastActivity && now - m_lastActivity > static_cast<uint64_t>(m_idleTimeout) * 1000 ? 1 : 0;
}

// With a nonzero disable no socket is opened or registered, yet the addresses and configuration
// are kept and the start succeeds.
int CTcpTransport::StartSvr(const NetworkCfg& addr, const TportCfg& cfg) {
    CSockAddrStorage local(addr.ip, static_cast<unsigned short>(addr.port));
    if (cfg.disable == 0 && (!local.IsValid() || m_acceptor.Open(local) != 0)) {
        TPORT_LOG(2, kSrc, "tcp server listen failed key=%u\n", m_key);
        return -1;
    }
    m_localAddr = addr;
    m_cfg = cfg;
    TPORT_LOG(6, kSrc, "tcp start server key=%u sip=%s sport=%u disable=%u\n", m_key, addr.ip, addr.port,
              static_cast<unsigned>(cfg.disable));
    // Registered last, because Accept reads m_localAddr and m_cfg as soon as events arrive.
    if (cfg.disable == 0) RegisterSock(m_acceptor, kMaskR, 0);
    return 0;
}

// Tries each port of the range at most once, starting at the cursor and wrapping at the top. For
// 10000 to 10002 with the cursor at 10002 the order is 10002, 10000, 10001; success on 10002
// leaves the cursor at 10000 for the next connection. When every port fails the cursor is
// unchanged.
int CTcpTransport::ConnectInRange(CSockAddr& dest, const NetworkCfg& local, const TportCfg& cfg,
                                  unsigned* cursor) {
    unsigned lo = cfg.portMin;
    // A maximum below the minimum shrinks the range to the single port portMin.
    unsigned hi = cfg.portMax >= cfg.portMin ? cfg.portMax : cfg.portMin;
    unsigned p = (*cursor >= lo && *cursor <= hi) ? *cursor : lo;
    for (unsigned tries = 0; tries < hi - lo + 1; ++tries) {
        CSockAddrStorage bindAddr(local.ip, static_cast<unsigned short>(p));
        // A bind failure means the port is taken: try the next one.
        if (m_stream->Connect(dest, &bindAddr) == 0) {
            *cursor = p >= hi ? lo : p + 1;
            return 0;
        }
        p = p >= hi ? lo : p + 1;
    }
    TPORT_LOG(2, kSrc, "the port from <%u> to <%u> are all used!\n", lo, hi);
    return -1;
}

// Takes over an accepted stream, or connects a new one when stream is null. The failing returns
// all lie on the connecting path, so a stream passed in is never deleted here on failure.
int CTcpTransport::StartClient(const NetworkCfg& local, const NetworkCfg& remote, const TportCfg& cfg,
                               CSockStream* stream, unsigned* portCursor) {
    bool active = stream == nullptr;
    if (stream) {
        m_stream = stream;
        m_stream->set_block_opt();
    } else {
        m_stream = new (std::nothrow) CSockStream;
        if (!m_stream) {
            TPORT_LOG(2, kSrc, "tcp client stream is error key=%u\n", m_key);
            return -1;
        }
        CSockAddrStorage dest(remote.ip, static_cast<unsigned short>(remote.port));
        int rc = -1;
        if (!dest.IsValid()) {
            TPORT_LOG(2, kSrc, "tcp client connect failed key=%u\n", m_key);
        } else if (portCursor && *portCursor != 0 && cfg.portMin != 0) {
            rc = ConnectInRange(dest, local, cfg, portCursor);
        } else {
            CSockAddrStorage bindAddr(local.ip, static_cast<unsigned short>(local.port));
            rc = m_stream->Connect(dest, cfg.disable == 1 ? &bindAddr : nullptr);
            if (rc != 0) TPORT_LOG(2, kSrc, "tcp client connect failed key=%u\n", m_key);
        }
        // Resetting m_stream matters: the destructor would delete it again, and the other methods
        // take a non-null m_stream for a live connection.
        if (rc != 0) {
            delete m_stream;
            m_stream = nullptr;
            return -1;
        }
        if (cfg.disable == 1) {
            // Closing resets at once, so the bound listen port is free again.
            linger lg{1, 0};
            if (setsockopt(m_stream->GetHandle(), SOL_SOCKET, SO_LINGER, &lg, sizeof lg) != 0)
                TPORT_LOG(2, kSrc, "tcp setsockopt SO_LINGER failed key=%u\n", m_key);
        }
    }
    if (cfg.socketRecvBuffer) m_stream->SetSockRecvBuf(cfg.socketRecvBuffer);
    if (cfg.socketSendBuffer) m_stream->SetSockSendBuf(cfg.socketSendBuffer);
    // Zero keeps the present idle timeout. Likewise m_maxLen below is only ever raised, so a
    // smaller configured length has no effect.
    if (cfg.idleTimeout) m_idleTimeout = cfg.idleTimeout;
    m_localAddr = local;
    m_remoteAddr = remote;
    m_cfg = cfg;
    if (cfg.sendBufferLen > m_maxLen) m_maxLen = cfg.sendBufferLen;
    // Starts the idle clock; without it GeTimeOutOpt would report no timeout until the first
    // event.
    Touch();
    CSockAddrStorage mine;
    // The address the socket really uses, which may differ from the configured one. ParseBuffered
    // stamps it on received messages and PrintCurrent writes it into the Via of requests, unless
    // m_streamIp is empty.
    if (m_stream->GetLocalAddr(&mine) == 0 && mine.IsValid()) {
        mine.GetIpStr(m_streamIp, sizeof m_streamIp);
        m_streamPort = mine.GetPort();
    }
    TPORT_LOG(6, kSrc,
              "tcp start client key=%u sip=%s sport=%u cip=%s cport=%u max_len=%u active=%d disable=%u, "
              "usePort=%u, socketRecvBuffer=%u, socketSendBuffer=%u\n",
              m_key, local.ip, local.port, remote.ip, remote.port, m_maxLen, active ? 1 : 0,
              static_cast<unsigned>(cfg.disable), m_streamPort, cfg.socketRecvBuffer, cfg.socketSendBuffer);
    RegisterSock(*m_stream, kMaskR, 0);
    return 0;
}

// The queue holds a reference of its own to each message. Write interest is requested only on the
// change from idle to busy; registering before the push is harmless, since handle_output needs
// m_sendLock before it looks at the queue. After a failure messages are still queued, and
// ClearSendMsg reports them as failed.
void CTcpTransport::AddSendMsg(const TportMsg& msg) {
    Tarsk::Infra::CGuard guard(m_sendLock);
    sip_msgAddRef(msg.msg);
    if (!m_sending && m_sendQueue.empty() && m_stream && !m_failed) RegisterSock(*m_stream, kMaskRw, 0);
    m_sendQueue.push_back(msg);
}

// The queue's reference passes to the caller with the message.
int CTcpTransport::GetSendMsg(TportMsg& msg) {
    Tarsk::Infra::CGuard guard(m_sendLock);
    if (m_sendQueue.empty()) {
        TPORT_LOG(6, kSrc, "tcp get sip msg is null key=%u\n", m_key);
        return -1;
    }
    msg = m_sendQueue.front();
    m_sendQueue.pop_front();
    return 0;
}

void CTcpTransport::CancelRegWrite() {
    Tarsk::Infra::CGuard guard(m_sendLock);
    if (!m_sending && m_sendQueue.empty() && m_stream && !m_failed) UnregisterSock(*m_stream, NF_MASK_WRITE);
}

// ParseBuffered drops its reference soon after this returns, so a receiver that keeps the message
// needs one of its own.
void CTcpTransport::RecvSucHandle(SipMsg* msg) {
    TportMsg tm;
    memset(&tm, 0, sizeof tm);
    tm.msg = msg;
    tm.tportKey = m_key;
    tm.localAddr = m_localAddr;
    tm.remoteAddr = m_remoteAddr;
    sip_msgSetFromIpInfo(msg, &m_remoteAddr);
    Report(m_onReceive, &tm);
}

// Once ReleaseResource has closed the gate, a report is silently skipped.
void CTcpTransport::Report(SipTportMsgCallback cb, TportMsg* msg) { m_reports.Call(cb, msg, m_user); }

// Leaves the reference in m_current alone; the caller drops it afterwards.
void CTcpTransport::ReportCurrentFailed() {
    m_current.tportKey = m_key;
    m_current.localAddr = m_localAddr;
    m_current.remoteAddr = m_remoteAddr;
    Report(m_onSendFailed, &m_current);
}

// Fails everything unsent, oldest first. The queue is swapped out under the lock and reported
// without it, so a callback may call AddSendMsg. Clearing m_sending keeps handle_close from
// reporting the half-written message a second time.
void CTcpTransport::ClearSendMsg() {
    std::deque<TportMsg> queued;
    {
        Tarsk::Infra::CGuard guard(m_sendLock);
        queued.swap(m_sendQueue);
        // A half-written message fails first: it was the oldest.
        if (m_sending) {
            queued.push_front(m_current);
            memset(&m_current, 0, sizeof m_current);
            m_sending = false;
            if (m_sendBuf) Free(m_sendBuf);
            m_sendBuf = nullptr;
        }
    }
    for (TportMsg& m : queued) {
        m.tportKey = m_key;
        m.localAddr = m_localAddr;
        m.remoteAddr = m_remoteAddr;
        Report(m_onSendFailed, &m);
        sip_msgDecRef(m.msg);
    }
}

// The order matters. The socket leaves the reactor first, then closes under m_ioLock so that no
// read or send is cut in the middle. Unsent messages are failed while the gate is still open, as
// their reports would be dropped after m_reports.Close(). Close() comes last because handle_close
// deletes the object.
void CTcpTransport::ReleaseResource() {
    if (m_stream) {
        RemoveSock(*m_stream);
        {
            Tarsk::Infra::CGuard io(m_ioLock);
            m_stream->Close();
        }
        ClearSendMsg();
        m_reports.Close();
    } else {
        if (m_acceptor.IsValid()) RemoveSock(m_acceptor);
        {
            // Taking the lock waits for a connect callback in progress; afterwards Accept finds
            // none and discards the new stream.
            Tarsk::Infra::CGuard g(m_connectLock);
            m_onConnect = nullptr;
        }
        Tarsk::Infra::CGuard io(m_ioLock);
        m_acceptor.Close();
    }
    Close();
}

// Tells whether an event still belongs to this connection. An event that arrives after the socket
// was closed, or any event on a listener, gives false.
bool CTcpTransport::IsOwnStream(int fd) {
    Tarsk::Infra::CGuard io(m_ioLock);
    return m_stream && fd >= 0 && fd == m_stream->GetHandle();
}

// The connection is gone: leave the reactor and let the manager release it.
void CTcpTransport::FailConnection() {
    // Input, output and exception events can all end here; the flag makes sure the manager is
    // notified once. It is set before RemoveSock so that AddSendMsg and CancelRegWrite stop
    // changing the registration.
    if (m_failed) return;
    m_failed = true;
    if (m_stream) RemoveSock(*m_stream);
    Notify(1, static_cast<long>(m_key));
}

int CTcpTransport::Accept() {
    CSockAddrStorage peerAddr;
    CSockStream* stream = nullptr;
    {
        Tarsk::Infra::CGuard io(m_ioLock);
        if (!m_acceptor.IsValid()) return 0;
        stream = m_acceptor.Accept(&peerAddr);
    }
    if (!stream) {
        TPORT_LOG(2, kSrc, "tcp server accept failed key=%u\n", m_key);
        return 0;
    }
    NetworkCfg peer;
    fillPeer(peerAddr, m_localAddr.netProto, &peer);
    // Stays -1 when the callback has been cleared, so the stream is closed and deleted below. A
    // result of 0 or more means the callback has taken the stream over.
    int rc = -1;
    {
        Tarsk::Infra::CGuard g(m_connectLock);
        if (m_onConnect) rc = m_onConnect(m_key, m_cfg, m_localAddr, peer, nullptr, stream, m_mgr);
    }
    if (rc < 0) {
        TPORT_LOG(6, kSrc, "tcp connect callback failed key=%u\n", m_key);
        stream->Close();
        delete stream;
    }
    return 0;
}

// Needs a capacity above m_recvLen, to leave room for the NUL. On failure the old buffer and its
// contents remain valid.
bool CTcpTransport::GrowRecv(uint32_t capacity) {
    char* buf = static_cast<char*>(Malloc(capacity));
    if (!buf) return false;
    if (m_recvBuf) {
        memcpy(buf, m_recvBuf, m_recvLen);
        Free(m_recvBuf);
    }
    buf[m_recvLen] = '\0';
    m_recvBuf = buf;
    m_recvCap = capacity;
    return true;
}

// Delivers every complete message in the buffer. False when the stream can no
// longer be framed (parse error, oversize): the connection must close, since a
// line inside a body could otherwise be taken for a message.
bool CTcpTransport::ParseBuffered(int* stop) {
    *stop = 0;
    while (m_recvLen > 0) {
        SipMsg* msg = sip_msgCreate();
        if (!msg) {
            TPORT_LOG(2, kSrc, "tcp create sip msg failed key=%u\n", m_key);
            *stop = 1;
            // Not a framing error: the bytes stay buffered and are parsed again after the next
            // read.
            return true;
        }
        int32_t start = -1, end = -1, missing = -1;
        int ret = sip_msgParse(m_recvBuf, static_cast<int32_t>(m_recvLen), SIP_TRANSPORT_TCP, msg, &start,
                               &end, &missing);
        if (ret == 0) {
            sip_msgSetLocalIp(msg, m_streamIp, static_cast<int32_t>(strlen(m_streamIp)));
            sip_msgSetLocalPort(msg, static_cast<int32_t>(m_streamPort));
            RecvSucHandle(msg);
            sip_msgDecRef(msg);
            // Drops everything up to the end of the message and moves the rest to the front. With
            // 1200 bytes buffered and end at 700, 500 bytes remain and the loop parses them as the
            // next message.
            uint32_t used = static_cast<uint32_t>(end);
            memmove(m_recvBuf, m_recvBuf + used, m_recvLen - used);
            m_recvLen -= used;
            m_recvBuf[m_recvLen] = '\0';
            continue;
        }
        sip_msgDecRef(msg);
        if (ret != SIP_ERR_INCOMPLETE) {
            TPORT_LOG(2, kSrc, "tcp msg parse failed ret=%d key=%u\n", ret, m_key);
            TPORT_LOG(6, kSrc, "tcp recv buffer=%s\n", m_recvBuf);
            return false;
        }
        // Incomplete with nothing missing is contradictory, and waiting for more data could not
        // resolve it.
        if (missing == 0) {
            TPORT_LOG(2, kSrc, "tcp msg parse remain count error key=%u\n", m_key);
            return false;
        }
        // Room for the rest of the message. A known remainder needs exactly that plus the NUL:
        // 8000 bytes held and 500 missing give 8501. An unknown one asks for more only when fewer
        // than 1025 bytes are free: 7500 held of 8192 give 15693. Zero means the present buffer
        // will do.
        uint64_t need = missing > 0
                            ? static_cast<uint64_t>(m_recvLen) + static_cast<uint64_t>(missing) + 1
                            : (m_recvCap - m_recvLen < 1025 ? static_cast<uint64_t>(m_recvLen) + 8193 : 0);
        if (need > static_cast<uint64_t>(m_maxLen)) {
            TPORT_LOG(2, kSrc, "tcp recv buffer beyond maximum [%u] key=%u\n", m_maxLen, m_key);
            return false;
        }
        if (need > m_recvCap && !GrowRecv(static_cast<uint32_t>(need))) {
            TPORT_LOG(2, kSrc, "tcp malloc recv buffer failed key=%u\n", m_key);
            return false;
        }
        return true;
    }
    return true;
}

int CTcpTransport::handle_input(int fd) {
    if (!m_stream) {
        Accept();
        return 0;
    }
    // An event already under way may arrive after a failure or a release.
    if (m_failed || !IsOwnStream(fd)) return 0;
    Touch();
    if (!m_recvBuf && !GrowRecv(kFirstRecv)) {
        TPORT_LOG(2, kSrc, "tcp malloc recv buffer failed key=%u\n", m_key);
        return 0;
    }
    for (int i = 0; i < kReadsPerEvent; ++i) {
        uint32_t space = m_recvCap - m_recvLen - 1;
        // Happens when the last parse stopped for want of a message object and left the buffer
        // full.
        if (space == 0 && !GrowRecv(m_recvCap + kFirstRecv)) {
            FailConnection();
            return 0;
        }
        space = m_recvCap - m_recvLen - 1;
        int n = 0;
        {
            Tarsk::Infra::CGuard io(m_ioLock);
            if (m_stream->GetHandle() != fd) return 0;  // released meanwhile
            n = m_stream->Recv(m_recvBuf + m_recvLen, space);
        }
        if (n < 0) {
            // Saved first, since the logging calls may change errno.
            int err = errno;
            TPORT_LOG(6, kSrc, "tcp recv data failed key=%u errno=%d msg=%s\n", m_key, err, strerror(err));
            FailConnection();
            return 0;
        }
        // Nothing more to read for now; the connection stays registered.
        if (n == 0) return 0;
        m_recvLen += static_cast<uint32_t>(n);
        m_recvBuf[m_recvLen] = '\0';
        int stop = 0;
        if (!ParseBuffered(&stop)) {
            FailConnection();
            return 0;
        }
        if (stop) return 0;
    }
    return 0;
}

// Prints m_current into a new m_sendBuf and resets the send position. If the copy cannot be made
// or changed, the original is printed with its Via as it is. On failure m_sendBuf is not set, and
// the message stays with the caller.
bool CTcpTransport::PrintCurrent() {
    SipMsg* out = m_current.msg;
    SipMsg* copy = nullptr;
    if (sip_msgGetType(out) == SIP_MSG_REQUEST && m_streamIp[0]) {
        // The message may be shared with other threads: the Via naming this
        // connection's address is set on a copy.
        copy = sip_msgCreate();
        if (copy && sip_msgClone(copy, out) == SIP_OK &&
            sip_msgSetViaHost(copy, 0, m_streamIp, m_streamPort) == SIP_OK)
            out = copy;
    }
    int32_t contentLength = 0;
    sip_msgGetContentLength(out, &contentLength);
    // A first guess of the body plus 1024 bytes for the headers, raised by 1024 while the printer
    // finds it short: a body of 300 tries 1324, then 2348, up to m_maxLen.
    uint64_t size = static_cast<uint64_t>(contentLength > 0 ? contentLength : 0) + 1024;
    bool ok = false;
    while (true) {
        if (size > m_maxLen) {
            TPORT_LOG(2, kSrc, "tcp send buffer beyond maximum [%u] key=%u\n", m_maxLen, m_key);
            break;
        }
        char* buf = static_cast<char*>(Malloc(static_cast<unsigned>(size)));
        if (!buf) {
            TPORT_LOG(2, kSrc, "tcp malloc send buffer failed key=%u\n", m_key);
            break;
        }
        int ret = sip_msgPrint(out, buf, static_cast<int32_t>(size));
        if (ret == SIP_ERR_BUF_SHORT) {
            Free(buf);
            size += 1024;
            continue;
        }
        if (ret != 0) {
            TPORT_LOG(2, kSrc, "tcp msg print failed ret=%d key=%u\n", ret, m_key);
            Free(buf);
            break;
        }
        m_sendBuf = buf;
        m_sendTotal = static_cast<uint32_t>(strlen(buf));
        m_sendOffset = 0;
        ok = true;
        break;
    }
    if (copy) sip_msgDecRef(copy);
    return ok;
}

// Sends from m_sendOffset, so a partly accepted message resumes where it stopped. m_ioLock is
// taken for each piece only; if the socket was closed in between, n stays -1 and the send counts
// as failed.
CTcpTransport::SendResult CTcpTransport::SendMsg() {
    while (m_sendOffset < m_sendTotal) {
        int n = -1;
        {
            Tarsk::Infra::CGuard io(m_ioLock);
            if (m_stream->GetHandle() >= 0)
                n = m_stream->Send(m_sendBuf + m_sendOffset, m_sendTotal - m_sendOffset);
        }
        if (n == 0) return SEND_PENDING;  // socket full: resume on the next writable event
        if (n < 0) {
            TPORT_LOG(2, kSrc, "tcp send buffer failed key=%u\n", m_key);
            FailConnection();
            return SEND_FAILED;
        }
        m_sendOffset += static_cast<uint32_t>(n);
    }
    return SEND_DONE;
}

int CTcpTransport::handle_output(int fd) {
    if (m_failed || !IsOwnStream(fd)) return 0;
    int status = -1;
    {
        Tarsk::Infra::CGuard io(m_ioLock);
        if (m_stream->GetHandle() != fd) return 0;  // released meanwhile
        status = m_stream->GetConnectStatus();
    }
    // Messages may be queued before the connection is established, so its state is checked before
    // anything is sent.
    if (status != 0) {
        TPORT_LOG(2, kSrc, "tcp stream not connect key=%u\n", m_key);
        FailConnection();
        return 0;
    }
    Touch();
    // Held to the end: a concurrent AddSendMsg either queues before the empty test or finds the
    // transport idle and registers for writing again.
    Tarsk::Infra::CGuard guard(m_sendLock);
    if (!m_sending) {
        if (m_sendQueue.empty()) {
            UnregisterSock(*m_stream, NF_MASK_WRITE);
            return 0;
        }
        m_current = m_sendQueue.front();
        m_sendQueue.pop_front();
        m_sending = true;
        // A message that cannot be printed fails alone; the connection stays up, and write
        // interest remains if others wait.
        if (!PrintCurrent()) {
            m_sending = false;
            ReportCurrentFailed();
            sip_msgDecRef(m_current.msg);
            memset(&m_current, 0, sizeof m_current);
            if (m_sendQueue.empty()) UnregisterSock(*m_stream, NF_MASK_WRITE);
            return 0;
        }
    }
    SendResult r = SendMsg();
    // m_current, m_sendBuf and the offset are kept for the next writable event.
    if (r == SEND_PENDING) return 0;
    // Only the current message is reported here; the others stay queued until ClearSendMsg fails
    // them.
    if (r == SEND_FAILED) ReportCurrentFailed();
    Free(m_sendBuf);
    m_sendBuf = nullptr;
    m_sending = false;
    sip_msgDecRef(m_current.msg);
    memset(&m_current, 0, sizeof m_current);
    // After a failure the socket has already left the reactor, so there is nothing to unregister.
    if (m_sendQueue.empty() && !m_failed) UnregisterSock(*m_stream, NF_MASK_WRITE);
    return 0;
}

int CTcpTransport::handle_exception(int fd) {
    TPORT_LOG(6, kSrc, "tcp exception key=%u sip=%s sport=%u cip=%s cport=%u\n", m_key, m_localAddr.ip,
              m_localAddr.port, m_remoteAddr.ip, m_remoteAddr.port);
    // On a listener the exception is only logged.
    if (IsOwnStream(fd)) FailConnection();
    return 0;
}

int CTcpTransport::handle_close(CNetHandler*) {
    TPORT_LOG(6, kSrc, "tcp close key=%u sip=%s sport=%u cip=%s cport=%u\n", m_key, m_localAddr.ip,
              m_localAddr.port, m_remoteAddr.ip, m_remoteAddr.port);
    // Covers a close that did not pass through ClearSendMsg, which would have cleared m_sending.
    if (m_sending && m_current.msg) {
        ReportCurrentFailed();
        sip_msgDecRef(m_current.msg);
        m_sending = false;
    }
    // The object must come from new, and no member may be used after this. The destructor frees
    // the stream and both buffers.
    delete this;
    return 0;
}

}  // namespace SipStack
}  // namespace Tarsk
