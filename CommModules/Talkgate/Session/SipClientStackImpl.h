// The client's SIP side over the SIP stack component: creates the stack from
// the component registry, configures and starts it and attaches the client's
// handlers (register 1, call 0, out-of-dialog 3).
#pragma once

#include <memory>
#include <string>

#include "ComponentAdapt/ISipStack.h"
#include "Session/SipActRegisterHandler.h"
#include "Session/SipClientStack.h"
#include "Session/SipInCallHandler.h"
#include "Session/SipOutCallHandler.h"

namespace Quelt {

class CSipClientStack : public ISipClientStack {
public:
    CSipClientStack() = default;
    ~CSipClientStack() override;

    int Start(const SipClientConfig& config, SipDealMessageFn deal, void* user) override;
    void Stop() override;
    IClientRegisterHandler* RegisterHandler() override { return m_pRegister.get(); }
    IClientCallHandler* CallHandler() override { return m_pCall.get(); }
    IClientOutCallHandler* OutCallHandler() override { return m_pOutCall.get(); }

private:
    SipClientConfig m_config;  // the texts the stack configuration points into
    Tarsk::SipStack::ISipStack* m_pStack = nullptr;
    std::unique_ptr<CSipActRegisterHandler> m_pRegister;
    std::unique_ptr<CSipOutCallHandler> m_pOutCall;
    std::unique_ptr<CSipInCallHandler> m_pCall;
};

ISipClientStack* CreateComponentSipClientStack();
// Makes the client manager run on the SIP stack component.
void InstallComponentSipClientStack();

}  // namespace Quelt
