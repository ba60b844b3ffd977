// Layer between the facade, the call entities and the call cores on one side
// and the SIP client manager on the other. No thread of its own.
#pragma once

#include "Common/Observer.h"
#include "Logic/TalkLogic/IVtCallManager.h"
#include "Session/SipClient.h"
#include "TalkgateExport.h"
#include "kbl/DTimerMgr.h"

namespace Quelt {

class TALKGATE_EXPORT CVtCallManager : public IVtCallManager, public ISipClientManagerListener {
public:
    // stack: the SIP side for the client manager (owned); null takes the installed one.
    explicit CVtCallManager(kbl::DTimerMgr* timerMgr, ISipClientStack* stack = nullptr);
    ~CVtCallManager() override;

    void SetCallNum(const char* callNum) override;
    void SetLocalIP(const char* ip) override;
    void SetLocalPort(int port) override;
    void SetUserID(const char* userId) override;
    void SetPassword(const char* password) override;
    int Start() override;
    int Stop() override;
    bool Register(const sip_server_info& server, void** sipClient) override;
    bool UnRegister(void* sipClient) override;
    int RejectVtCall(const RejectVtCallReq& req) override;
    int CancelVtCall(const CancelVtCallReq& req) override;
    int PublishInfo(PublishInfoReq& req) override;
    int StopPublishInfo(StopPublishInfoReq& req) override;
    int RegisterEventObserver(IVtCallObserver* observer) override;
    int UnRegisterEventObserver(IVtCallObserver* observer) override;
    int RegisterSipMsgCallback(ISipMsgCallback* callback) override;
    int UnRegisterSipMsgCallback(ISipMsgCallback* callback) override;
    int SendSipMessage(CBaseMsg* msg) override;
    int PopWaitingMsg(int sequence) override;

    int OnSipResponse(CBaseMsg* msg) override;

    // Waits until the messages queued so far have been handled (bounded).
    void FlushQueue();
    CSipClientManager* GetClientManager() { return m_pClientManager; }

private:
    Common::CObservable<ISipMsgCallback> m_callbacks;
    CSipClientManager* m_pClientManager;
};

}  // namespace Quelt
