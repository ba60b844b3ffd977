// A TLS listen address or connection. The network framework of this system
// carries no TLS, so its sockets refuse every operation: a TLS listen address
// never opens and no TLS connection is ever made.
#pragma once

#include "Core/NetHandler.h"
#include "Socket/SslAsyncStream.h"
#include "Transport/Com/TcpTransport.h"

namespace Tarsk {
namespace SipStack {

class CTlsTransport : public Tarsk::NetFramework::CNetHandler {
public:
    CTlsTransport(uint32_t key, SipTportMsgCallback onReceive, SipTportMsgCallback onSendFailed,
                  TportConnectCallback onConnect, void* user, void* mgr);

    int StartSvr(const NetworkCfg& addr, const TportCfg& cfg, const TlsCfg& tls);
    int StartClient(const NetworkCfg& local, const NetworkCfg& remote, const TportCfg& cfg, const TlsCfg& tls,
                    Tarsk::NetFramework::CSockStream* stream);
    void AddSendMsg(const TportMsg& msg);
    int GeTimeOutOpt() { return 0; }
    void ReleaseResource();
    int handle_close(Tarsk::NetFramework::CNetHandler* self) override;

private:
    uint32_t m_key;
    void* m_user;
    SipTportMsgCallback m_onSendFailed;
    NetworkCfg m_localAddr{};
    NetworkCfg m_remoteAddr{};
    Tarsk::NetFramework::CSslAsyncAcceptor m_acceptor;
};

}  // namespace SipStack
}  // namespace Tarsk
