// A TCP listen address (listener) or one TCP connection of the SIP stack. A
// connection frames the byte stream into SIP messages by header end and
// Content-Length (RFC 3261 section 18.3) and writes the queued messages,
// resuming partial writes.
#pragma once

#include <deque>

#include "Core/NetHandler.h"
#include "Infra/Mutex.h"
#include "Socket/Sock.h"
#include "Transport/Com/CallbackGate.h"
#include "Transport/Com/TportDefs.h"

namespace Tarsk {
namespace SipStack {

// Hands an accepted stream to the transport manager; below 0 refuses it.
typedef int (*TportConnectCallback)(uint32_t serverKey, const TportCfg& cfg, const NetworkCfg& local,
                                    const NetworkCfg& peer, const TlsCfg* tls,
                                    Tarsk::NetFramework::CSockStream* stream, void* mgr);

class CTcpTransport : public Tarsk::NetFramework::CNetHandler {
public:
    CTcpTransport(uint32_t key, SipTportMsgCallback onReceive, SipTportMsgCallback onSendFailed,
                  TportConnectCallback onConnect, void* user, void* mgr);
    ~CTcpTransport() override;

    int StartSvr(const NetworkCfg& addr, const TportCfg& cfg);
    int StartClient(const NetworkCfg& local, const NetworkCfg& remote, const TportCfg& cfg,
                    Tarsk::NetFramework::CSockStream* stream, unsigned* portCursor);
    void AddSendMsg(const TportMsg& msg);
    int GetSendMsg(TportMsg& msg);
    void CancelRegWrite();
    int GeTimeOutOpt();
    void RecvSucHandle(SipMsg* msg);
    void ClearSendMsg();
    void ReleaseResource();

    int handle_input(int fd) override;
    int handle_output(int fd) override;
    int handle_exception(int fd) override;
    int handle_close(Tarsk::NetFramework::CNetHandler* self) override;

    static constexpr uint32_t kDefaultMaxLen = 524288;

private:
    enum SendResult { SEND_DONE, SEND_PENDING, SEND_FAILED };
    int Accept();
    int ConnectInRange(Tarsk::NetFramework::CSockAddr& dest, const NetworkCfg& local, const TportCfg& cfg,
                       unsigned* portCursor);
    SendResult SendMsg();
    bool PrintCurrent();
    void FailConnection();
    void Touch();
    bool ParseBuffered(int* stop);
    bool GrowRecv(uint32_t capacity);

    // Receive state: unparsed bytes at the start of the buffer.
    char* m_recvBuf = nullptr;
    uint32_t m_recvCap = 0;
    uint32_t m_recvLen = 0;
    // Pending send.
    char* m_sendBuf = nullptr;
    uint32_t m_sendTotal = 0;
    uint32_t m_sendOffset = 0;
    bool m_sending = false;
    TportMsg m_current{};

    uint32_t m_key;
    uint32_t m_idleTimeout = 33;
    uint64_t m_lastActivity = 0;
    Tarsk::Infra::CMutex m_activityLock;
    void* m_user;
    void* m_mgr;
    SipTportMsgCallback m_onReceive;
    SipTportMsgCallback m_onSendFailed;
    TportConnectCallback m_onConnect;
    Tarsk::Infra::CMutex m_connectLock;
    NetworkCfg m_localAddr{};
    NetworkCfg m_remoteAddr{};
    TportCfg m_cfg{};
    char m_streamIp[129] = {};
    uint32_t m_streamPort = 0;
    std::deque<TportMsg> m_sendQueue;
    Tarsk::Infra::CMutex m_sendLock;
    Tarsk::NetFramework::CSockStream* m_stream = nullptr;
    Tarsk::NetFramework::CSockAcceptor m_acceptor;
    uint32_t m_maxLen = kDefaultMaxLen;
    bool m_failed = false;
    // Held around every use of a socket's descriptor (the stream's or the
    // acceptor's): a release closes it on the manager's thread while a network
    // thread may be using it, and a closed descriptor number can already
    // belong to another socket. Never held while calling out.
    Tarsk::Infra::CMutex m_ioLock;
    bool IsOwnStream(int fd);
    // Once released, no callback reaches the core, which may be gone.
    CCallbackGate m_reports;

    void Report(SipTportMsgCallback cb, TportMsg* msg);
    void ReportCurrentFailed();
};

}  // namespace SipStack
}  // namespace Tarsk
