// The SIP server's out-of-dialog handler: answers requests outside a dialog
// (OPTIONS, MESSAGE, NOTIFY, ...) with 200.
#pragma once

#include <string>

#include "ComponentAdapt/ISipStack.h"

namespace Quelt {

class CSipServer;

class CSipOutcallHandler : public Tarsk::SipStack::ISipOutcallHandler {
public:
    CSipOutcallHandler(const Tarsk::SipStack::SipConfigInfo& config, CSipServer* server);

    void destroy() override {}
    Tarsk::Infra::CVersion getVersion() override;

    void onSipOutcallReq(Tarsk::SipStack::CSipRequestPdu* req) override;
    void onSipOutcallRsp(Tarsk::SipStack::CSipResponsePdu* rsp) override;
    using Tarsk::SipStack::ISipOutcallHandler::onSipOutcallReq;

    // The delay is only logged.
    bool sendAnswer(int tid, int delay, int status);
    bool sendOutCallReq(const char* method, bool tcp, int delay);

private:
    std::string m_strLocalUri;
    std::string m_strTargetUri;
    std::string m_strLocalIp;
    CSipServer* m_pServer;
};

}  // namespace Quelt
