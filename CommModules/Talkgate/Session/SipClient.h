// The SIP user agent behind the client facade: one record per SIP server the
// PC registers with, and one queue thread on which every SIP action of the
// client side and every notice of the SIP stack is handled in order.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CallMsg/SipNetData.h"
#include "CallMsg/VtCallMsg.h"
#include "Common/Observer.h"
#include "Logic/TimerDelegate/TimerDelegate.h"
#include "ServerCallDefine.h"
#include "Session/SipClientStack.h"
#include "TalkgateExport.h"
#include "kbl/DMessageQueue.h"
#include "kbl/DMutex.h"
#include "kbl/DRef.h"
#include "kbl/DTimerMgr.h"

namespace Quelt {

// The client manager's listener (the call manager): receives every finished
// request message, on the client manager's queue thread.
class TALKGATE_EXPORT ISipClientManagerListener {
public:
    virtual ~ISipClientManagerListener() = default;
    virtual int OnSipResponse(CBaseMsg* msg) = 0;
};

// One SIP server; its address is the SIP client handle.
struct SipClient {
    std::string strServerIp;
    int32_t nServerPort = 0;
    int32_t nRid = -1;
    int32_t nCid = -1;
    int32_t nTid = -1;
    int32_t nDid = -1;
    bool bOnline = false;
    int64_t nLastAnswerMs = 0;
};

class CSipClientManager : public kbl::DMessageQueueTpl<CSipClientManager>,
                          public ITimerListener,
                          public Common::CObservable<IVtCallObserver> {
public:
    enum { kHeartbeatMs = 60000, kSilenceMs = 120000, kRegisterExpires = 60, kDefaultLocalPort = 5080 };
    static constexpr unsigned int kNoTimer = 0xFFFFFFFFu;

    // stack: the SIP side to run on (owned); null takes one from the installed factory at Start.
    CSipClientManager(kbl::DTimerMgr* timerMgr, ISipClientManagerListener* listener,
                      ISipClientStack* stack = nullptr);
    ~CSipClientManager() override;

    void SetCallNum(const char* callNum);
    void SetUserID(const char* userId);
    void SetPassword(const char* password);
    void SetLocalPort(int port);
    void SetLocalIP(const char* ip);

    int Start() override;
    int Stop() override;

    bool Register(const sip_server_info& server, void** sipClient);
    bool UnRegister(void* sipClient);
    int SendMsg(CBaseMsg* msg);
    // Returns when every message queued before it has been handled (at most
    // boundMs; at once on the queue thread or when the queue does not run).
    void FlushQueue(int boundMs = 2000);

    int PushMsgForWaiting(int sequence, CBaseMsg* msg);
    int PopWaitingMsg(int sequence, kbl::DRef<CBaseMsg>& msg);
    void SetWaitingCid(CStartVtCallMsg* start, int cid);

    void OnTimerOut(unsigned int timerId) override;
    bool IsOnline(const std::string& serverIp, int port);
    bool IsRegisteredServer(const std::string& ip);
    bool IsStarted();
    int GetSipPort() const { return m_nSipPort; }
    unsigned int GetHeartbeatTimer() const { return m_nHeartbeatTimer; }
    std::string GetLocalIP();

    // Deal-message callback of the handlers (runs on the SIP stack's thread).
    static void SipStackCallBack(void* record, int len, void* user);

    void OnHandlRequestMsg(kbl::DMessage* msg);
    void OnHandlResponseMsg(kbl::DMessage* msg);
    void OnHandlNotifyMsg(kbl::DMessage* msg);
    void OnHandlBarrierMsg(kbl::DMessage* msg);

private:
    int StartStack();
    void HandleRegister(CBaseMsg* msg);
    int HandleStartVtCall(CBaseMsg* msg);
    int HandleStopVtCall(CBaseMsg* msg);
    int HandleInviteVtCall(CBaseMsg* msg);
    int HandleRingCall(CBaseMsg* msg);
    int HandleGeneralJson(CBaseMsg* msg);
    int HandleByeVtCall(CBaseMsg* msg);
    int HandleRejectVtCall(CBaseMsg* msg);
    int HandleCancelVtCall(CBaseMsg* msg);
    void FinishRefused(CBaseMsg* msg, int result);

    int ParseNetData(const tagSipNetData& record, int kind, int isResponse);
    void OnRegisterResponse(const tagSipNetData& record);
    void OnInviteNotify(const tagSipNetData& record);
    void OnRingMessageNotify(const tagSipNetData& record);
    void OnStartRingResponse(int sequence, const tagSipNetData& record);
    void OnByeNotify(const tagSipNetData& record);
    void OnCancelNotify(const tagSipNetData& record);
    int OnStartCallResponse(const tagSipNetData& record, CBaseMsg* msg);
    void OnCallBusyResponse(const tagSipNetData& record, CBaseMsg* msg);
    void OnEventCallBack(void* sipClient, int code, void* payload, int size);
    void CheckKeepAlive();

    // Under the client lock.
    SipClient* FindByHandle(void* handle);
    SipClient* FindByIds(int cid, int did, bool matchDid);
    // The client of the INVITE waiting under sequence (its handle), or null.
    void* WaitingClient(int sequence);
    // The client of a call: by its call id, else (an answer that came before
    // the INVITE's sender returned and the id was recorded) the client of the
    // INVITE waiting for it. Under m_clientMutex.
    SipClient* ClientOfCall(int cid, void* waiting);
    // The registered server a received request came from; null when it came from no such server.
    SipClient* CreditedClient(const tagSipNetData& record);
    bool InService(SipClient* client) const { return client != nullptr && client->bOnline; }

    ISipClientManagerListener* m_pListener;
    std::unique_ptr<ISipClientStack> m_pStack;
    std::atomic<bool> m_bStackStarted{false};
    std::string m_strUserId;
    std::string m_strCallNum;
    std::string m_strPassword;
    unsigned int m_nHeartbeatTimer = kNoTimer;
    kbl::DRef<CTimerDelegate> m_timerDelegate;
    kbl::DMutex m_waitingMutex;
    std::map<int, kbl::DRef<CBaseMsg>> m_waiting;
    char m_szLocalIp[64] = {0};
    int m_nSipPort;
    kbl::DMutex m_clientMutex;
    std::vector<SipClient*> m_clients;
    bool m_bStarted = false;
    int m_nLocalPort = kDefaultLocalPort;
    kbl::DMutex m_startMutex;
};

}  // namespace Quelt
