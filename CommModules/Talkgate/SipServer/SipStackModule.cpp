/*
 * Creates one instance of the SIP stack component, configures and starts it, and hooks the three
 * member handlers into it. initHandler runs those steps in a fixed order and sends each failure
 * through unInitHandler, so a caller sees either a running stack or none. m_pSipStack, m_bStarted
 * and m_bAttached record how far the setup got, and the teardown undoes just what they show. The
 * stack is handed plain pointers to members, which is why it has to be taken down before this
 * object goes.
 */
#include "SipServer/SipStackModule.h"

#include "Utils/TalkgateLog.h"

namespace Quelt {

namespace {
constexpr const char* kSource = "SipServer/SipStackModule";
}  // namespace

SipStackModule::SipStackModule(const Tarsk::SipStack::SipConfigInfo& config, CSipServer* server)
    : m_pasRegHandler(config, server), m_callHandler(config, server), m_outcallHandler(config, server) {}

SipStackModule::~SipStackModule() {
    // The handlers are members: the stack must not call them once they go.
    if (m_pSipStack != nullptr) {
        unInitHandler();
    }
}

int SipStackModule::initSipStack() {
    TALKGATE_LOG(TG_LOG_INFO, kSource, "1  initSipStack");
    Tarsk::Component::IFactoryUnknown* factory =
        Tarsk::Component::CComponentHelper::getComponentFactory("SipStack", "Local", nullptr);
    // A null from the factory lookup, from create or from makeComponentInstance runs through to
    // the dynamic_cast, which yields null for null, so one check below covers all these failures.
    Tarsk::Component::IUnknown* created = factory != nullptr ? factory->create() : nullptr;
    Tarsk::Component::IUnknown* instance =
        created != nullptr ? Tarsk::Component::CComponentHelper::makeComponentInstance(created) : nullptr;
    m_pSipStack = dynamic_cast<Tarsk::SipStack::ISipStack*>(instance);
    if (m_pSipStack == nullptr) {
        // instance is non-null here when the component exists but is not an ISipStack. It is
        // released through its base pointer, because m_pSipStack is null in that case.
        Tarsk::Component::CComponentHelper::release(instance);
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "get component SipStack failed");
        return -1;
    }
    TALKGATE_LOG(TG_LOG_INFO, kSource, "2  initSipStack");
    return 0;
}

int SipStackModule::setSipConfig(Tarsk::SipStack::SipConfigInfo& config) {
    if (m_pSipStack == nullptr) {
        return -1;
    }
    // Done before each setConfig, start, stop, attachHandler and detachHandler call in this class;
    // keep the pair together when adding a call.
    Tarsk::Component::CComponentHelper::setAsCurrentUser(m_pSipStack);
    if (!m_pSipStack->setConfig(config)) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "SipStack setConfig failed");
        return -1;
    }
    return 0;
}

int SipStackModule::attachSipHandler() {
    if (m_pSipStack == nullptr) {
        return -1;
    }
    struct Step {
        int id;
        Tarsk::Component::IUnknown* handler;
        const char* failure;
    };
    const Step steps[] = {
        {kPasRegHandlerId, &m_pasRegHandler, "attachHandler pasRegHandler failed"},
        {kCallHandlerId, &m_callHandler, "attachHandler inviteHandler failed"},
        {kOutcallHandlerId, &m_outcallHandler, "attachHandler outCallMsgHandler failed"},
    };
    // The index links this table to m_bAttached: 0 is the registrar, 1 the calls, 2 the
    // out-of-dialog requests. The table in detachSipHandler has to keep the same order.
    for (size_t i = 0; i < 3; ++i) {
        Tarsk::Component::CComponentHelper::setAsCurrentUser(m_pSipStack);
        // The stack takes the slot even when it refuses the handler: it is
        // detached again on the way down either way.
        m_bAttached[i] = true;
        if (!m_pSipStack->attachHandler(steps[i].id, steps[i].handler)) {
            TALKGATE_LOG(TG_LOG_ERROR, kSource, "%s", steps[i].failure);
            return -1;
        }
    }
    return 0;
}

int SipStackModule::detachSipHandler() {
    if (m_pSipStack == nullptr) {
        return -1;
    }
    struct Step {
        int id;
        const char* failure;
    };
    const Step steps[] = {
        {kPasRegHandlerId, "detachHandler pasRegHandler failed"},
        {kCallHandlerId, "detachHandler inviteHandler failed"},
        {kOutcallHandlerId, "detachHandler outCallMsgHandler failed"},
    };
    bool lastFailed = false;
    for (size_t i = 0; i < 3; ++i) {
        if (!m_bAttached[i]) {
            continue;
        }
        // Cleared before the call, so a slot is tried once even if its detach fails.
        m_bAttached[i] = false;
        Tarsk::Component::IUnknown* out = nullptr;
        Tarsk::Component::CComponentHelper::setAsCurrentUser(m_pSipStack);
        if (!m_pSipStack->detachHandler(steps[i].id, &out)) {
            TALKGATE_LOG(TG_LOG_ERROR, kSource, "%s", steps[i].failure);
            // Only slot 2 decides the result: if slot 0 fails and slot 2 succeeds, the failure is
            // logged and the method still returns 0.
            lastFailed = i == 2;
        }
    }
    if (lastFailed) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "detachSipHandler failed.");
        return -1;
    }
    return 0;
}

int SipStackModule::initHandler(Tarsk::SipStack::SipConfigInfo& config) {
    if (m_pSipStack != nullptr) {
        unInitHandler();
    }
    if (initSipStack() != 0 || setSipConfig(config) != 0) {
        unInitHandler();
        return -1;
    }
    Tarsk::Component::CComponentHelper::setAsCurrentUser(m_pSipStack);
    if (!m_pSipStack->start()) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "sipStac start Failed!");
        unInitHandler();
        return -1;
    }
    // Set before the handlers are attached, so that a failed attach makes unInitHandler stop the
    // stack as well.
    m_bStarted = true;
    if (attachSipHandler() != 0) {
        // Nothing half set up stays behind: the stack is stopped and released.
        unInitHandler();
        return -1;
    }
    TALKGATE_LOG(TG_LOG_INFO, kSource, "SipStack init success");
    return 0;
}

int SipStackModule::unInitHandler() {
    if (m_pSipStack != nullptr) {
        // The order is stop, detach, release: detachSipHandler needs m_pSipStack, which
        // releaseStack sets to null. Without a stack the method does nothing but log, so repeated
        // calls are harmless.
        if (m_bStarted) {
            Tarsk::Component::CComponentHelper::setAsCurrentUser(m_pSipStack);
            m_pSipStack->stop();
            m_bStarted = false;
        }
        detachSipHandler();
        releaseStack();
    }
    TALKGATE_LOG(TG_LOG_INFO, kSource, "SipStack unInit success");
    return 0;
}

void SipStackModule::releaseStack() {
    Tarsk::Component::CComponentHelper::release(m_pSipStack);
    m_pSipStack = nullptr;
}

}  // namespace Quelt
