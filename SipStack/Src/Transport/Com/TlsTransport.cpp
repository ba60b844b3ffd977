/*
 * Offers the start, send and release calls of the TCP transport for TLS. A listen start fails when
 * the acceptor refuses the PEM path or the address, while an outgoing start ends in -1 on each
 * path. A message is not queued but goes straight back through the send-failed callback. Release
 * closes the acceptor, then the handler; handle_close deletes the object, so it must come from new
 * and must not be used afterwards.
 */
#include "Transport/Com/TlsTransport.h"

#include <string.h>

#include "Socket/SockAddr.h"
#include "Transport/Com/TportLog.h"

namespace Tarsk {
namespace SipStack {

using namespace Tarsk::NetFramework;

static const char* const kSrc = "Src/Transport/Com/TlsTransport";

CTlsTransport::CTlsTransport(uint32_t key, SipTportMsgCallback, SipTportMsgCallback onSendFailed,
                             TportConnectCallback, void* user, void*)
    : CNetHandler(0), m_key(key), m_user(user), m_onSendFailed(onSendFailed) {}

int CTlsTransport::StartSvr(const NetworkCfg& addr, const TportCfg& cfg, const TlsCfg& tls) {
    // The PEM path is set just when disable is 0, while Open below runs for either value.
    if (cfg.disable == 0 && m_acceptor.SetPemPath(tls.pemPath) != 0) {
        TPORT_LOG(2, kSrc, "tls server set pem path failed key=%u\n", m_key);
        return -1;
    }
    CSockAddrStorage local(addr.ip, static_cast<unsigned short>(addr.port));
    if (m_acceptor.Open(local) != 0) {
        TPORT_LOG(2, kSrc, "tls server listen failed key=%u\n", m_key);
        return -1;
    }
    m_localAddr = addr;
    TPORT_LOG(6, kSrc, "tls start server key=%u sip=%s sport=%u disable=%u\n", m_key, addr.ip, addr.port,
              static_cast<unsigned>(cfg.disable));
    return 0;
}

int CTlsTransport::StartClient(const NetworkCfg& local, const NetworkCfg& remote, const TportCfg&,
                               const TlsCfg& tls, CSockStream*) {
    CSslAsyncStream stream;
    if (stream.SetPemPath(tls.pemPath) != 0) {
        TPORT_LOG(2, kSrc, "tls client set pem path failed key=%u\n", m_key);
        return -1;
    }
    // Stored although the start fails, because handle_close logs both addresses.
    m_localAddr = local;
    m_remoteAddr = remote;
    TPORT_LOG(2, kSrc, "tls client connect failed key=%u\n", m_key);
    return -1;
}

// Never reached in this system (no TLS entry opens); a message is failed at once.
void CTlsTransport::AddSendMsg(const TportMsg& msg) {
    // The callback takes a writable record, so a copy gets this entry's key and local address and
    // the caller's record stays unchanged.
    TportMsg failed = msg;
    failed.tportKey = m_key;
    failed.localAddr = m_localAddr;
    if (m_onSendFailed) m_onSendFailed(&failed, m_user);
}

void CTlsTransport::ReleaseResource() {
    m_acceptor.Close();
    Close();
}

int CTlsTransport::handle_close(CNetHandler*) {
    TPORT_LOG(6, kSrc, "tls close key=%u sip=%s sport=%u cip=%s cport=%u\n", m_key, m_localAddr.ip,
              m_localAddr.port, m_remoteAddr.ip, m_remoteAddr.port);
    delete this;
    return 0;
}

}  // namespace SipStack
}  // namespace Tarsk
