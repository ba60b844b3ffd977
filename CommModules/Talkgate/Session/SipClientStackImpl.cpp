/*
 * Brings up the SIP stack component for the client and takes it down again. Start creates the
 * component, hands it the configuration, starts it, then builds the three handlers and attaches
 * them; a failure after the component is held goes through Stop, so a failed Start leaves nothing
 * half built. Stop is also the way out for the destructor and for a repeated Start. The handlers
 * are owned here while the stack works with raw pointers to them, which fixes the order of the
 * teardown.
 */
#include "Session/SipClientStackImpl.h"

#include <Infra/Component.h>

#include "Utils/TalkgateLog.h"

namespace Quelt {

namespace {
constexpr const char* kSource = "Session/SipClient";
}  // namespace

CSipClientStack::~CSipClientStack() { Stop(); }

int CSipClientStack::Start(const SipClientConfig& config, SipDealMessageFn deal, void* user) {
    Stop();
    Tarsk::Component::IFactoryUnknown* factory =
        Tarsk::Component::CComponentHelper::getComponentFactory("SipStack", "Local", nullptr);
    Tarsk::Component::IUnknown* created = factory != nullptr ? factory->create() : nullptr;
    if (created == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "Create component SipStack failed.");
        return -1;
    }
    Tarsk::Component::IUnknown* instance = Tarsk::Component::CComponentHelper::makeComponentInstance(created);
    m_pStack = dynamic_cast<Tarsk::SipStack::ISipStack*>(instance);
    if (m_pStack == nullptr) {
        // Released by hand, because Stop only releases what m_pStack holds and the failed cast
        // left that null.
        Tarsk::Component::CComponentHelper::release(instance);
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "Create component SipStack failed.");
        return -1;
    }

    // Copied before info is filled: info holds bare c_str pointers, which must point into the
    // member and not into the caller's config.
    m_config = config;
    Tarsk::SipStack::SipConfigInfo info{};
    info.reserved32 = 4444;
    info.userName = m_config.strUserId.c_str();
    info.password = m_config.strPassword.c_str();
    info.userID = m_config.strAuthUserId.c_str();
    info.localUri = m_config.strLocalUri.c_str();
    info.contactUri = m_config.strContact.c_str();
    info.proxyUri = m_config.strServerUri.c_str();
    info.userAgent = m_config.strUserAgent.c_str();
    info.localPort = m_config.nLocalPort;
    info.registerExpires = m_config.nExpires;
    info.registrarEnable = m_config.bRegistrar;
    info.realm = m_config.strRealm.c_str();
    info.listenIp = m_config.strLocalIp.empty() ? nullptr : m_config.strLocalIp.c_str();
    if (!m_pStack->setConfig(info)) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "SipStack setConfig failed");
        Stop();
        return -1;
    }
    if (!m_pStack->start()) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "SipStack start failed (port %d)", m_config.nLocalPort);
        Stop();
        return -1;
    }
    // Each deal callback is set before its handler is attached, so the first event the stack
    // delivers already has a receiver.
    m_pRegister.reset(new CSipActRegisterHandler());
    m_pRegister->attachDealMessage(deal, user);
    m_pOutCall.reset(new CSipOutCallHandler(m_config.strCallNum, m_config.isRegisteredServer));
    m_pCall.reset(new CSipInCallHandler(m_config.strLocalIp));
    m_pCall->attachDealMessage(deal, user);
    if (!m_pStack->attachHandler(1, m_pRegister.get())) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "attachHandler [actRegHandler] error.");
        Stop();
        return -1;
    }
    if (!m_pStack->attachHandler(0, m_pCall.get())) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "attachHandler [inviteHandler] error.");
        Stop();
        return -1;
    }
    if (!m_pStack->attachHandler(3, m_pOutCall.get())) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "attachHandler [outCallMsgHandler] error.");
        Stop();
        return -1;
    }
    return 0;
}

void CSipClientStack::Stop() {
    if (m_pStack != nullptr) {
        // The stack is stopped and the handlers detached before they are destroyed below;
        // reversing this would leave the stack with pointers to freed handlers. A second call
        // finds m_pStack and the handlers null and does nothing.
        m_pStack->stop();
        Tarsk::Component::IUnknown* out = nullptr;
        m_pStack->detachHandler(1, &out);
        m_pStack->detachHandler(3, &out);
        m_pStack->detachHandler(0, &out);
        Tarsk::Component::CComponentHelper::release(m_pStack);
        m_pStack = nullptr;
    }
    if (m_pRegister) {
        m_pRegister->detachDealMessage();
    }
    if (m_pCall) {
        m_pCall->detachDealMessage();
    }
    m_pRegister.reset();
    m_pOutCall.reset();
    m_pCall.reset();
}

ISipClientStack* CreateComponentSipClientStack() { return new CSipClientStack(); }

void InstallComponentSipClientStack() { SetSipClientStackFactory(&CreateComponentSipClientStack); }

}  // namespace Quelt
