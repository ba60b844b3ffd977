/*
 * Forwards settings, registration and start or stop to the SIP client manager, and turns reject,
 * cancel and publish requests into messages for its queue. Each such message gets a fresh sequence
 * number before it is queued. Results come back through OnSipResponse, which passes them with that
 * number to the registered callbacks, so a caller can tell which request finished.
 */
#include "Logic/TalkLogic/VtCallManager.h"

#include "CallMsg/VtCallJsonBody.h"

namespace Quelt {

// The client manager receives this object as its listener during construction; m_callbacks is
// declared before the pointer and therefore already exists.
CVtCallManager::CVtCallManager(kbl::DTimerMgr* timerMgr, ISipClientStack* stack)
    : m_pClientManager(new CSipClientManager(timerMgr, this, stack)) {}

CVtCallManager::~CVtCallManager() {
    // The client manager goes first because it holds this object as its listener, and the callback
    // list must outlive it.
    delete m_pClientManager;
    m_pClientManager = nullptr;
    m_callbacks.RemoveAllObservers();
}

void CVtCallManager::SetCallNum(const char* callNum) { m_pClientManager->SetCallNum(callNum); }
void CVtCallManager::SetLocalIP(const char* ip) { m_pClientManager->SetLocalIP(ip); }
void CVtCallManager::SetLocalPort(int port) { m_pClientManager->SetLocalPort(port); }
void CVtCallManager::SetUserID(const char* userId) { m_pClientManager->SetUserID(userId); }
void CVtCallManager::SetPassword(const char* password) { m_pClientManager->SetPassword(password); }
int CVtCallManager::Start() { return m_pClientManager->Start(); }

int CVtCallManager::Stop() {
    m_pClientManager->Stop();
    return 0;
}

bool CVtCallManager::Register(const sip_server_info& server, void** sipClient) {
    return m_pClientManager->Register(server, sipClient);
}

bool CVtCallManager::UnRegister(void* sipClient) { return m_pClientManager->UnRegister(sipClient); }

int CVtCallManager::RejectVtCall(const RejectVtCallReq& req) {
    kbl::DRef<CBaseMsg> msg(new CRejectVtCallMsg(req));
    // Set before queuing, since the queue thread may handle the message before SendSipMessage
    // returns.
    msg->SetSequence(NewVtCallSequence());
    return SendSipMessage(msg.get());
}

int CVtCallManager::CancelVtCall(const CancelVtCallReq& req) {
    kbl::DRef<CBaseMsg> msg(new CCancelVtCallMsg(req));
    msg->SetSequence(NewVtCallSequence());
    return SendSipMessage(msg.get());
}

int CVtCallManager::PublishInfo(PublishInfoReq& req) {
    // The body has no "sender" at this point; CompleteJsonBody is what adds it.
    kbl::DRef<CBaseMsg> msg(new CGeneralJsonMsg(BuildStartPublishBody(req), req.pSipClient));
    msg->SetSequence(NewVtCallSequence());
    return SendSipMessage(msg.get());
}

int CVtCallManager::StopPublishInfo(StopPublishInfoReq& req) {
    kbl::DRef<CBaseMsg> msg(new CGeneralJsonMsg(BuildStopPublishBody(req), req.pSipClient));
    msg->SetSequence(NewVtCallSequence());
    return SendSipMessage(msg.get());
}

int CVtCallManager::RegisterEventObserver(IVtCallObserver* observer) {
    // Event observers are kept by the client manager, whereas the SIP message callbacks are kept
    // in this object.
    m_pClientManager->AddObserver(observer);
    return 0;
}

int CVtCallManager::UnRegisterEventObserver(IVtCallObserver* observer) {
    m_pClientManager->RemoveObserver(observer);
    return 0;
}

int CVtCallManager::RegisterSipMsgCallback(ISipMsgCallback* callback) {
    m_callbacks.AddObserver(callback);
    return 0;
}

int CVtCallManager::UnRegisterSipMsgCallback(ISipMsgCallback* callback) {
    m_callbacks.RemoveObserver(callback);
    return 0;
}

int CVtCallManager::SendSipMessage(CBaseMsg* msg) {
    if (m_pClientManager == nullptr) {
        return -1;
    }
    return m_pClientManager->SendMsg(msg);
}

int CVtCallManager::PopWaitingMsg(int sequence) {
    if (m_pClientManager == nullptr) {
        return -1;
    }
    // Receives the popped message and drops that reference on return, so the caller learns only
    // whether it was waiting.
    kbl::DRef<CBaseMsg> msg;
    return m_pClientManager->PopWaitingMsg(sequence, msg);
}

int CVtCallManager::OnSipResponse(CBaseMsg* msg) {
    if (msg == nullptr) {
        return 0;
    }
    // The values are copied out first, so callbacks never handle the message itself. A START
    // message refused with SIP status 486 arrives as kind 3 with result 1008986 (1008500 + 486).
    ISipMsgCallback::Param param{msg->GetSequence(), msg->GetKind(), msg->GetResult()};
    m_callbacks.NotifyObservers([&](ISipMsgCallback* cb) { cb->OnSipMsgCallback(param); });
    return 0;
}

void CVtCallManager::FlushQueue() {
    if (m_pClientManager != nullptr) {
        m_pClientManager->FlushQueue();
    }
}

}  // namespace Quelt
