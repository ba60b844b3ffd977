// The SIP server's registrar handler: hands every REGISTER to the server.
#pragma once

#include <string>

#include "ComponentAdapt/ISipStack.h"

namespace Quelt {

class CSipServer;

class CSipPasRegHandler : public Tarsk::SipStack::ISipPasRegisterHandler {
public:
    CSipPasRegHandler(const Tarsk::SipStack::SipConfigInfo& config, CSipServer* server);

    void destroy() override {}
    Tarsk::Infra::CVersion getVersion() override;

    void onRegisterReq(Tarsk::SipStack::CSipRequestPdu* req, const char* userName, const char* address,
                       int port) override;
    // Answers a REGISTER; a 401 carries the digest challenge (realm "VDP").
    int sendRegRsp(int tid, int delay, int status, const char* nonce);

    const std::string& LocalUri() const { return m_strLocalUri; }

private:
    std::string m_strLocalUri;
    CSipServer* m_pServer;
};

}  // namespace Quelt
