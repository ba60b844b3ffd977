/*
 * Keeps one table of listen entries and one of connections, and routes each outgoing message to
 * the transport that can carry it. UDP messages go to a listen entry; TCP and TLS messages go to a
 * connection, which is opened when none fits. Connections also arrive from listeners through
 * ClientConnectCallBack, and they leave on idle timeout, on a failure notice or together with
 * their listen entry. Each table has its own lock, and the server key stored in a connection ties
 * it to its listener. UnInitMgr must run before the object is deleted.
 */
#include "Transport/Com/TransportMgrHandler.h"

#include <assert.h>
#include <poll.h>
#include <string.h>

#include <new>
#include <vector>

#include "Socket/SockAddr.h"
#include "Transport/Com/TportLog.h"
#include "Utils/SipDefs.h"

namespace Tarsk {
namespace SipStack {

using namespace Tarsk::NetFramework;

static const char* const kSrc = "Src/Transport/Com/TransportMgrHandler";

// Read when OpenTimer runs, so a new value does not alter a timer that is already set.
std::atomic<long long> CTransportMgrHandler::sm_housekeeping_us{5000000};
// Notify type of a connection that failed.
static constexpr unsigned int kMsgConnectionFailed = 1;

CTransportMgrHandler::CTransportMgrHandler(SipTportMsgCallback onReceive, SipTportMsgCallback onSendFailed,
                                           void* user)
    : CNetHandler(0), m_user(user), m_onReceive(onReceive), m_onSendFailed(onSendFailed) {}

// UnInitMgr sets this mark, so with asserts enabled a deletion that bypassed it stops here.
CTransportMgrHandler::~CTransportMgrHandler() { assert(m_prefix == MAGIC_NUM_END); }

// Both tables draw their keys from this one counter. Zero is skipped because callers return it for
// failure and a message uses it for "no entry chosen": after 0xFFFFFFFF the next key is 1.
uint32_t CTransportMgrHandler::NextKey() {
    Tarsk::Infra::CGuard g(m_keyLock);
    m_keyCounter = m_keyCounter == 0xFFFFFFFFu ? 1 : m_keyCounter + 1;
    return m_keyCounter;
}

// Addresses are compared as text, so two spellings of one IP address count as different listen
// addresses.
bool CTransportMgrHandler::SameListen(const NetworkCfg& a, const NetworkCfg& b) {
    return strncmp(a.ip, b.ip, sizeof a.ip) == 0 && a.netProto == b.netProto && a.port == b.port;
}

// At most one of the three pointers is set. They are cleared because a released transport may
// delete itself, as the TLS one does in handle_close.
void CTransportMgrHandler::Release(TportInfo& info) {
    if (info.udp) info.udp->ReleaseResource();
    if (info.tcp) info.tcp->ReleaseResource();
    if (info.tls) info.tls->ReleaseResource();
    info.udp = nullptr;
    info.tcp = nullptr;
    info.tls = nullptr;
}

// Entries leave their table under its lock and are released after it: a
// release waits for the transport's running handler and reports, which may
// be sending through this manager (and so be waiting for that lock).
void CTransportMgrHandler::Release(std::vector<TportInfo>& taken) {
    for (TportInfo& info : taken) Release(info);
}

// Connections taken out of the client table count as open until they are
// released (their sockets closed).
void CTransportMgrHandler::ReleaseClients(std::vector<TportInfo>& taken) {
    Release(taken);
    // Takes back what the caller added under m_clientLock, so each caller must add exactly
    // taken.size() before it calls here.
    m_clientsReleasing -= taken.size();
}

int CTransportMgrHandler::InitMgr() { return OpenTimer(); }

int CTransportMgrHandler::OpenTimer() {
    m_timerId = SetTimer(sm_housekeeping_us.load());
    return m_timerId < 0 ? -1 : 0;
}

void CTransportMgrHandler::CloseTimer() {
    // The exchange lets just one caller destroy the timer, and an expiry already on its way no
    // longer matches the stored id in handle_timeout.
    const long id = m_timerId.exchange(-1);
    if (id >= 0) DestroyTimer(id);
}

// The order matters. Listeners go before connections, since an open listener could still add a
// connection after the client table was emptied. Close comes last because handle_close deletes
// this object.
void CTransportMgrHandler::UnInitMgr() {
    m_prefix = MAGIC_NUM_END;
    CloseTimer();
    ClearServerTport();
    ClearClientTport();
    Close();
}

void CTransportMgrHandler::ClearServerTport() {
    std::vector<TportInfo> taken;
    {
        Tarsk::Infra::CGuard g(m_serverLock);
        TakeIf(m_servers, taken, [](const TportInfo&) { return true; });
    }
    Release(taken);
}

void CTransportMgrHandler::ClearClientTport() {
    std::vector<TportInfo> taken;
    {
        Tarsk::Infra::CGuard g(m_clientLock);
        TakeIf(m_clients, taken, [](const TportInfo&) { return true; });
        // Added while the lock is still held, so ClientCount, which takes the same lock, cannot
        // run between the removal from the table and this count.
        m_clientsReleasing += taken.size();
    }
    ReleaseClients(taken);
}

int CTransportMgrHandler::RepeatAddCheck(const NetworkCfg& addr) {
    Tarsk::Infra::CGuard g(m_serverLock);
    for (auto& kv : m_servers)
        if (SameListen(kv.second.localAddr, addr)) return 1;
    return 0;
}

int CTransportMgrHandler::AddServerTport(const TportInfo& info) {
    Tarsk::Infra::CGuard g(m_serverLock);
    m_servers[info.serverKey] = info;
    return 0;
}

int CTransportMgrHandler::AddClientTport(uint32_t key, const TportInfo& info) {
    Tarsk::Infra::CGuard g(m_clientLock);
    m_clients[key] = info;
    return 0;
}

// Returns the new key, or 0 when the address is already listed, the protocol is unknown or the
// start fails. The entry joins the table only after a successful start, so a sender cannot find a
// listener that is not open.
uint32_t CTransportMgrHandler::CreateServerTport(const NetworkCfg& addr, const TportCfg& cfg,
                                                 const TlsCfg* tls) {
    if (RepeatAddCheck(addr)) {
        TPORT_LOG(2, kSrc, "mgr server transport already added! type=%u ip=%s port=%u\n", addr.netProto,
                  addr.ip, addr.port);
        return 0;
    }
    uint32_t key = NextKey();
    TportInfo info;
    // Leaves the transport pointers null, so the Release on failure touches just the one created
    // below. TportInfo must stay a plain struct for this to be valid.
    memset(&info, 0, sizeof info);
    info.serverKey = key;
    info.localAddr = addr;
    info.tportCfg = cfg;
    if (tls) info.tlsCfg = *tls;
    int rc = -1;
    switch (addr.netProto) {
        case SIP_TRANSPORT_UDP:
            info.udp = new (std::nothrow) CUdpTransport(key, m_onReceive, m_onSendFailed, m_user);
            if (!info.udp) {
                TPORT_LOG(2, kSrc, "mgr new server udp transport failed\n");
                return 0;
            }
            rc = info.udp->StartSvr(addr, cfg);
            break;
        case SIP_TRANSPORT_TCP:
            // Outgoing connections from this address begin their local port search here;
            // SendTcpTportMsg later stores the advanced value.
            info.nextPort = cfg.portMin;
            // A listener gets no message callbacks, only the connect callback with this manager as
            // its context. The connections made from its streams get the message callbacks
            // instead.
            info.tcp =
                new (std::nothrow) CTcpTransport(key, nullptr, nullptr, ClientConnectCallBack, m_user, this);
            if (!info.tcp) {
                TPORT_LOG(2, kSrc, "mgr new server tcp transport failed\n");
                return 0;
            }
            rc = info.tcp->StartSvr(addr, cfg);
            break;
        case SIP_TRANSPORT_TLS:
            info.tls =
                new (std::nothrow) CTlsTransport(key, nullptr, nullptr, ClientConnectCallBack, m_user, this);
            if (!info.tls) {
                TPORT_LOG(2, kSrc, "mgr new server tls transport failed\n");
                return 0;
            }
            rc = info.tls->StartSvr(addr, cfg, info.tlsCfg);
            break;
        default:
            return 0;
    }
    if (rc != 0) {
        Release(info);
        return 0;
    }
    AddServerTport(info);
    return key;
}

// Turns a stream accepted by a listener into a client entry; mgr is the pointer given to that
// listener's constructor. Returning -1 refuses the stream.
int CTransportMgrHandler::ClientConnectCallBack(uint32_t serverKey, const TportCfg& cfg,
                                                const NetworkCfg& local, const NetworkCfg& peer,
                                                const TlsCfg* tls, CSockStream* stream, void* mgr) {
    if (!stream || !mgr) {
        TPORT_LOG(2, kSrc, "mgr connect callback param stream or mgrData error\n");
        return -1;
    }
    CTransportMgrHandler* self = static_cast<CTransportMgrHandler*>(mgr);
    TportInfo info;
    memset(&info, 0, sizeof info);
    info.serverKey = serverKey;
    info.localAddr = local;
    info.remoteAddr = peer;
    info.tportCfg = cfg;
    if (tls) info.tlsCfg = *tls;
    // No port cursor is passed, because an accepted stream already has its local port.
    if (self->CreateClientTport(info, stream, nullptr) == 0) {
        TPORT_LOG(2, kSrc, "mgr connect callback create client transport failed\n");
        return -1;
    }
    return 0;
}

// Builds a connection around an accepted stream, or opens an outgoing one when stream is null.
// Returns its key, or 0 on failure.
uint32_t CTransportMgrHandler::CreateClientTport(TportInfo& info, CSockStream* stream, unsigned* port) {
    uint32_t key = NextKey();
    TportInfo entry = info;
    // The info passed in may be a copy of a listen entry that still points to the listener's
    // transport. Without clearing, releasing this connection would release the listener too. The
    // copied serverKey stays, as removal by listener relies on it.
    entry.udp = nullptr;
    entry.tcp = nullptr;
    entry.tls = nullptr;
    if (entry.localAddr.netProto == SIP_TRANSPORT_TCP) {
        entry.tcp =
            new (std::nothrow) CTcpTransport(key, m_onReceive, m_onSendFailed, nullptr, m_user, nullptr);
        if (!entry.tcp) {
            TPORT_LOG(2, kSrc, "mgr new client tcp transport failed\n");
            return 0;
        }
        entry.tcp->SetDefaultRcer(GetID());
    } else if (entry.localAddr.netProto == SIP_TRANSPORT_TLS) {
        entry.tls =
            new (std::nothrow) CTlsTransport(key, m_onReceive, m_onSendFailed, nullptr, m_user, nullptr);
        if (!entry.tls) {
            TPORT_LOG(2, kSrc, "mgr new client tls transport failed\n");
            return 0;
        }
        entry.tls->SetDefaultRcer(GetID());
    } else {
        return 0;
    }
    // Listed before it starts, so a failure notice that arrives during the start finds the entry.
    // From here on the table owns the transport, and a failed start is undone through the table,
    // not by a direct release.
    AddClientTport(key, entry);
    int rc = entry.tcp
                 ? entry.tcp->StartClient(entry.localAddr, entry.remoteAddr, entry.tportCfg, stream, port)
                 : entry.tls->StartClient(entry.localAddr, entry.remoteAddr, entry.tportCfg, entry.tlsCfg,
                                          nullptr);
    if (rc != 0) {
        DelClientTportByKey(KEY_CLIENT, key);
        return 0;
    }
    return key;
}

// With KEY_CLIENT the key names one connection; otherwise it is a listener's key and takes out
// each connection that carries it. A key no longer listed is ignored, so a failure notice may
// arrive after the idle timer has removed the same connection.
void CTransportMgrHandler::DelClientTportByKey(EKeyType type, uint32_t key) {
    std::vector<TportInfo> taken;
    {
        Tarsk::Infra::CGuard g(m_clientLock);
        if (type == KEY_CLIENT) {
            auto it = m_clients.find(key);
            if (it == m_clients.end()) return;
            taken.push_back(it->second);
            m_clients.erase(it);
        } else {
            TakeIf(m_clients, taken, [key](const TportInfo& c) { return c.serverKey == key; });
        }
        m_clientsReleasing += taken.size();
    }
    ReleaseClients(taken);
}

int CTransportMgrHandler::DestoryServerTport(const NetworkCfg& addr) { return DelServerTportByAddr(addr); }

// Returns 0 even if no entry matches. Key and protocol are saved before the erase because the
// connections are looked up by them afterwards.
int CTransportMgrHandler::DelServerTportByAddr(const NetworkCfg& addr) {
    uint32_t key = 0;
    uint32_t proto = 0;
    std::vector<TportInfo> taken;
    {
        Tarsk::Infra::CGuard g(m_serverLock);
        for (auto it = m_servers.begin(); it != m_servers.end(); ++it) {
            if (!SameListen(it->second.localAddr, addr)) continue;
            key = it->first;
            proto = it->second.localAddr.netProto;
            taken.push_back(it->second);
            m_servers.erase(it);
            // The erase has invalidated the iterator, so the loop must end here.
            break;
        }
    }
    // The listener is released before its connections, so it cannot add another one under this key
    // once they have been collected.
    Release(taken);
    if (key != 0 && (proto == SIP_TRANSPORT_TCP || proto == SIP_TRANSPORT_TLS))
        DelClientTportByKey(KEY_SERVER, key);
    return 0;
}

int CTransportMgrHandler::GetServerTportByAddr(const NetworkCfg& addr, TportInfo& out) {
    Tarsk::Infra::CGuard g(m_serverLock);
    for (auto& kv : m_servers) {
        if (SameListen(kv.second.localAddr, addr)) {
            // The caller gets a copy. Its settings stay usable after the lock is gone, but its
            // transport pointers do not, since another thread may release the listener.
            out = kv.second;
            return 0;
        }
    }
    TPORT_LOG(2, kSrc, "mgr get server tport by addr failed type=%u ip=%s port=%u\n", addr.netProto, addr.ip,
              addr.port);
    return -1;
}

int CTransportMgrHandler::UpdateServerTportByAddr(const NetworkCfg& addr, uint32_t nextPort) {
    Tarsk::Infra::CGuard g(m_serverLock);
    for (auto& kv : m_servers) {
        if (SameListen(kv.second.localAddr, addr)) {
            kv.second.nextPort = nextPort;
            return 0;
        }
    }
    TPORT_LOG(2, kSrc, "mgr get server tport by addr failed type=%u ip=%s port=%u\n", addr.netProto, addr.ip,
              addr.port);
    return -1;
}

uint32_t CTransportMgrHandler::AddServerMsgByAddr(const TportMsg& msg) {
    Tarsk::Infra::CGuard g(m_serverLock);
    for (auto& kv : m_servers) {
        if (SameListen(kv.second.localAddr, msg.localAddr) && kv.second.udp) {
            // Queued under the table lock: a removal needs that lock to take the entry out, so the
            // transport cannot be released during this call.
            kv.second.udp->AddSendMsg(msg);
            return kv.first;
        }
    }
    TPORT_LOG(6, kSrc, "mgr add server msg by addr failed type=%u ip=%s port=%u\n", msg.localAddr.netProto,
              msg.localAddr.ip, msg.localAddr.port);
    return 0;
}

uint32_t CTransportMgrHandler::AddServerMsgByKey(const TportMsg& msg) {
    Tarsk::Infra::CGuard g(m_serverLock);
    auto it = m_servers.find(msg.tportKey);
    if (it == m_servers.end() || !it->second.udp) {
        TPORT_LOG(6, kSrc, "mgr add server msg by key failed key=%u\n", msg.tportKey);
        return 0;
    }
    it->second.udp->AddSendMsg(msg);
    return it->first;
}

// Reuses a connection only if the local address and the remote IP, protocol and port all match.
// Returns its key, or 0 when there is none.
uint32_t CTransportMgrHandler::AddClientMsgByAddr(const TportMsg& msg) {
    Tarsk::Infra::CGuard g(m_clientLock);
    for (auto& kv : m_clients) {
        const TportInfo& c = kv.second;
        if (!SameListen(c.localAddr, msg.localAddr)) continue;
        if (strncmp(c.remoteAddr.ip, msg.remoteAddr.ip, sizeof c.remoteAddr.ip) != 0 ||
            c.remoteAddr.netProto != msg.remoteAddr.netProto || c.remoteAddr.port != msg.remoteAddr.port)
            continue;
        if (c.tcp) c.tcp->AddSendMsg(msg);
        if (c.tls) c.tls->AddSendMsg(msg);
        return kv.first;
    }
    return 0;
}

uint32_t CTransportMgrHandler::AddClientMsgByKey(uint32_t key, const TportMsg& msg) {
    Tarsk::Infra::CGuard g(m_clientLock);
    auto it = m_clients.find(key);
    if (it == m_clients.end()) {
        TPORT_LOG(6, kSrc, "mgr add client msg by key failed key=%u\n", key);
        return 0;
    }
    if (it->second.tcp) it->second.tcp->AddSendMsg(msg);
    if (it->second.tls) it->second.tls->AddSendMsg(msg);
    return key;
}

uint32_t CTransportMgrHandler::SendUdpTportMsg(const TportMsg& msg) {
    return msg.tportKey != 0 ? AddServerMsgByKey(msg) : AddServerMsgByAddr(msg);
}

// Tries the connection named by the key, then one between the same two addresses, then a new one.
// A key whose connection has gone is no error, but the last two ways need a listen entry for the
// local address, even one without a listening socket.
uint32_t CTransportMgrHandler::SendTcpTportMsg(const TportMsg& msg) {
    if (msg.tportKey != 0) {
        uint32_t key = AddClientMsgByKey(msg.tportKey, msg);
        if (key) return key;
    }
    TportInfo entry;
    if (GetServerTportByAddr(msg.localAddr, entry) != 0) return 0;
    entry.remoteAddr = msg.remoteAddr;
    uint32_t key = AddClientMsgByAddr(msg);
    if (key) return key;
    // Without a listening socket the listen port is bound by the one outgoing
    // connection of this entry; only this entry's connections make way.
    if (entry.tportCfg.disable == 1) DelClientTportByKey(KEY_SERVER, entry.serverKey);
    // StartClient may move this cursor. Since entry is a copy, the new value must be written back
    // to the table: if 5000 went in and 5001 comes out, 5001 is stored and the next connection
    // starts there. A cursor of 0 or an unchanged one is not written.
    unsigned port = entry.nextPort;
    key = CreateClientTport(entry, nullptr, &port);
    if (!key) return 0;
    // The new connection can already have failed and been removed; the key is then not found and
    // the send returns 0.
    uint32_t taken = AddClientMsgByKey(key, msg);
    if (taken && port != 0 && port != entry.nextPort) UpdateServerTportByAddr(msg.localAddr, port);
    return taken;
}

// Returns the key of the entry that took the message, or 0 if none did. A key means the message
// was handed over, not that it was sent.
uint32_t CTransportMgrHandler::SendTportMsg(const TportMsg& msg) {
    switch (msg.localAddr.netProto) {
        case SIP_TRANSPORT_UDP:
            return SendUdpTportMsg(msg);
        case SIP_TRANSPORT_TCP:
        case SIP_TRANSPORT_TLS:
            return SendTcpTportMsg(msg);
        default:
            TPORT_LOG(2, kSrc, "mgr send transport msg net type error=%d\n",
                      static_cast<int>(msg.localAddr.netProto));
            return 0;
    }
}

// Probes a TCP address with a temporary connection that uses neither table. A negative timeoutMs
// makes poll wait without limit.
bool CTransportMgrHandler::IsConnected(const char* ip, uint32_t port, int timeoutMs) {
    CSockAddrStorage dest(ip, static_cast<unsigned short>(port));
    if (!dest.IsValid()) return false;
    CSockStream stream;
    if (stream.Connect(dest) != 0) return false;
    pollfd p{stream.GetHandle(), POLLOUT, 0};
    int r = poll(&p, 1, timeoutMs);
    bool ok = false;
    if (r < 0)
        TPORT_LOG(2, kSrc, "mgr select/poll failed\n");
    else if (r == 0)
        TPORT_LOG(6, kSrc, "mgr select/poll timeout time=%u ms\n", static_cast<unsigned>(timeoutMs));
    else
        ok = stream.GetConnectStatus() == 0;
    stream.Close();
    return ok;
}

long CTransportMgrHandler::handle_timeout(long timerId) {
    // Ignores an expiry that was already under way when CloseTimer cleared the id.
    if (timerId != m_timerId.load()) return 0;
    std::vector<TportInfo> taken;
    {
        Tarsk::Infra::CGuard g(m_clientLock);
        // The idle check runs under the table lock, which keeps the transports alive meanwhile. A
        // TLS entry answers 0 and so is not removed by the timer.
        TakeIf(m_clients, taken, [](const TportInfo& c) {
            return c.tcp ? c.tcp->GeTimeOutOpt() != 0 : (c.tls ? c.tls->GeTimeOutOpt() != 0 : false);
        });
        m_clientsReleasing += taken.size();
    }
    ReleaseClients(taken);
    return 0;
}

int CTransportMgrHandler::handle_message(long, unsigned int type, long info) {
    // The info value is the client key of the failed connection.
    if (type == kMsgConnectionFailed) DelClientTportByKey(KEY_CLIENT, static_cast<uint32_t>(info));
    return 0;
}

int CTransportMgrHandler::handle_close(CNetHandler*) {
    TPORT_LOG(6, kSrc, "mgr close\n");
    delete this;
    return 0;
}

// Connections being closed still count: with 3 open and 2 of them timed out, the sum is 1 + 2 = 3
// until the release ends, then 1.
size_t CTransportMgrHandler::ClientCount() {
    Tarsk::Infra::CGuard g(m_clientLock);
    return m_clients.size() + m_clientsReleasing.load();
}

}  // namespace SipStack
}  // namespace Tarsk
