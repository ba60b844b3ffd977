// The client's REGISTER handler: sends the first registration and every
// refresh for one SIP server, answers a digest challenge itself (RFC 3261
// section 22.2) and hands every answer to the client manager.
#pragma once

#include <map>
#include <mutex>

#include "ComponentAdapt/SipHandlerClasses.h"
#include "Session/SipClientStack.h"

namespace Quelt {

class CSipActRegisterHandler : public Tarsk::SipStack::ISipActRegisterHandler, public IClientRegisterHandler {
public:
    CSipActRegisterHandler() = default;

    void destroy() override {}
    Tarsk::Infra::CVersion getVersion() override;

    void attachDealMessage(SipDealMessageFn deal, void* user);
    void detachDealMessage();

    int SendRegisterReq(CBaseMsg* msg, int expires) override;
    int SendUnRegisterReq(CBaseMsg* msg) { return SendRegisterReq(msg, 0); }
    int RemoveRegister(int rid) override;

    void onRegisterRsp(Tarsk::SipStack::CSipResponsePdu* rsp) override;

private:
    std::mutex m_mutex;
    SipDealMessageFn m_deal = nullptr;
    void* m_pUser = nullptr;
    // Registrations whose last REGISTER already carried credentials: a
    // further 401 to them is not answered again (a wrong password).
    std::map<int, bool> m_authSent;
};

}  // namespace Quelt
