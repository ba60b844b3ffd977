// One UDP listen address of the SIP stack: receives datagrams (as many as are
// waiting, up to a bound, per readiness event), parses each into a message for
// the transaction manager, and sends each message as one datagram, at once
// from the sending thread unless the socket would block; then it waits in a
// queue for the network framework's writable event.
#pragma once

#include <deque>
#include <vector>

#include "Core/NetHandler.h"
#include "Infra/Mutex.h"
#include "Socket/SockAddr.h"
#include "Socket/SockDgram.h"
#include "Transport/Com/CallbackGate.h"
#include "Transport/Com/TportDefs.h"

namespace Tarsk {
namespace SipStack {

class CUdpTransport : public Tarsk::NetFramework::CNetHandler {
public:
    CUdpTransport(uint32_t key, SipTportMsgCallback onReceive, SipTportMsgCallback onSendFailed, void* user);
    ~CUdpTransport() override;

    int StartSvr(const NetworkCfg& addr, const TportCfg& cfg);
    void AddSendMsg(const TportMsg& msg);
    int GetSendMsg(TportMsg& msg);
    void RecvSucHandle(SipMsg* msg, const NetworkCfg& peer);
    void SendFailHandle(TportMsg& msg);
    void ClearSendMsg();
    // Sends every queued message at once, on the calling thread.
    void FlushSendMsg();
    // While a received datagram is run on its reading thread, provisional
    // answers to its sender are held back, so that what the run sends to
    // other peers, the forks of an INVITE, leaves first. Whatever any thread
    // sends to that peer meanwhile joins them: each peer still gets its
    // datagrams in the order sent. Sends what the calling thread holds and
    // ends its hold: the core calls it before another thread may run
    // messages again.
    static void SendHeld();
    struct Held;
    void ReleaseResource();

    int handle_input(int fd) override;
    int handle_output(int fd) override;
    int handle_exception(int fd) override;
    int handle_close(Tarsk::NetFramework::CNetHandler* self) override;

    // Largest UDP payload (IPv6 without jumbograms): a datagram is always read whole.
    static constexpr uint32_t kMaxDatagram = 65535;
    // Datagrams read per readiness event at most. The wait is handed on at
    // the second one, so the rest of the pool keeps a waiting worker through
    // a long turn; each return of the socket to the wait within a burst wakes
    // that worker (a pipe write), and on a busy machine such a wake-up can
    // leave the burst behind another process's whole time slice.
    static constexpr int kReadsPerEvent = 256;

private:
    char* m_recvBuf = nullptr;
    uint32_t m_recvLen = 4096;
    char* m_sendBuf = nullptr;
    uint32_t m_sendLen = 4096;
    uint32_t m_key;
    void* m_user;
    SipTportMsgCallback m_onReceive;
    SipTportMsgCallback m_onSendFailed;
    NetworkCfg m_localAddr{};
    std::deque<TportMsg> m_sendQueue;
    Tarsk::Infra::CMutex m_sendLock;
    Tarsk::NetFramework::CSockDgram m_sock;
    // Once released, no callback reaches the core, which may be gone. The
    // core may run a received message within the callback and send, and a
    // failed send is reported on the same thread.
    CCallbackGate m_reports;

    // Guards the send buffer: the network thread and a release may both send.
    Tarsk::Infra::CMutex m_sendBufLock;
    // Held around every use of the socket's descriptor: a release closes it
    // on the manager's thread while a network thread may be reading it, and a
    // closed descriptor number can already belong to another socket.
    Tarsk::Infra::CMutex m_ioLock;
    bool IsOwnSocket(int fd);

    enum class SendResult { Sent, WouldBlock, Failed };

    // The holds that have something, of the threads now running a datagram
    // of this socket (under the send lock); at most one per peer.
    Held* m_holds = nullptr;
    Held* HoldingFor(const NetworkCfg& peer);
    void EndHold(Held* held);
    // Sends (or queues behind a blocked socket) what the hold has; under the send lock.
    void ReleaseHeld(Held* held, std::vector<TportMsg>& failed);
    // Sends at once, or queues behind a blocked socket; under the send lock.
    SendResult SendOrQueue(const TportMsg& msg);

    void Report(SipTportMsgCallback cb, TportMsg* msg);
    void Deliver(int n, const Tarsk::NetFramework::CSockAddrStorage& source);
    SendResult SendNow(const TportMsg& msg);
    // Reports each message as not sent and drops its reference.
    template <class Msgs>
    void ReportFailed(Msgs& failed);
};

}  // namespace SipStack
}  // namespace Tarsk
