// The SIP server's own instance of the SIP stack component with its three
// handlers: registrar (id 2), calls (id 0) and out-of-dialog requests (id 3).
#pragma once

#include <string>

#include "ComponentAdapt/ISipStack.h"
#include "SipServer/SipStackCallHandler.h"
#include "SipServer/SipStackOutCallHandler.h"
#include "SipServer/SipStackPassiveRegister.h"

namespace Quelt {

class CSipServer;

class SipStackModule {
public:
    SipStackModule(const Tarsk::SipStack::SipConfigInfo& config, CSipServer* server);
    virtual ~SipStackModule();
    SipStackModule(const SipStackModule&) = delete;
    SipStackModule& operator=(const SipStackModule&) = delete;

    // 0 when the stack runs with all handlers attached; -1 otherwise, with
    // whatever was set up taken down again.
    int initHandler(Tarsk::SipStack::SipConfigInfo& config);
    // Always 0.
    int unInitHandler();

    int initSipStack();
    int setSipConfig(Tarsk::SipStack::SipConfigInfo& config);
    int attachSipHandler();
    int detachSipHandler();

    CSipPasRegHandler& PasRegHandler() { return m_pasRegHandler; }
    CSipCallHandler& CallHandler() { return m_callHandler; }
    CSipOutcallHandler& OutcallHandler() { return m_outcallHandler; }
    bool HasStack() const { return m_pSipStack != nullptr; }

    // Handler ids of the stack.
    enum { kCallHandlerId = 0, kPasRegHandlerId = 2, kOutcallHandlerId = 3 };

private:
    void releaseStack();

    CSipPasRegHandler m_pasRegHandler;
    CSipCallHandler m_callHandler;
    CSipOutcallHandler m_outcallHandler;
    Tarsk::SipStack::ISipStack* m_pSipStack = nullptr;
    bool m_bStarted = false;
    // Which handlers are attached, so that a partial attach can be undone.
    bool m_bAttached[3] = {false, false, false};
};

}  // namespace Quelt
