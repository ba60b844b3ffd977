// The client's handler for requests outside a call: sends the JSON MESSAGE
// requests to the SIP server and answers the out-of-dialog requests that come
// from the servers this PC is registered with.
#pragma once

#include <functional>
#include <string>

#include "ComponentAdapt/SipHandlerClasses.h"
#include "Session/SipClientStack.h"

namespace Quelt {

class CSipOutCallHandler : public Tarsk::SipStack::ISipOutcallHandler, public IClientOutCallHandler {
public:
    // Tells whether a request's source address is one of the registered servers.
    typedef std::function<bool(const std::string& ip)> ServerCheck;

    CSipOutCallHandler(const std::string& localCallNum, ServerCheck isServer);

    void destroy() override {}
    Tarsk::Infra::CVersion getVersion() override;
    int attachDealMessage() { return 1; }
    int detachDealMessage() { return 1; }

    int SendSipOutcallMsg(CBaseMsg* msg, const std::string& serverIp, int serverPort) override;

    void onSipOutcallReq(Tarsk::SipStack::CSipRequestPdu* req) override;
    void onSipOutcallRsp(Tarsk::SipStack::CSipResponsePdu* /*rsp*/) override {}

private:
    std::string m_strLocalCallNum;
    ServerCheck m_isServer;
};

}  // namespace Quelt
