// The intercom's client facade: makes the PC a SIP user agent of one or more
// SIP servers and lets the platform SDK place, answer, refuse and end calls.
#pragma once

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Logic/TalkLogic/VtCallManager.h"
#include "Logic/VTalkLogic/VtCallCore.h"
#include "ServerCallDefine.h"
#include "TalkgateExport.h"
#include "VtCallDefine.h"
#include "kbl/DMutex.h"
#include "kbl/DTimerMgr.h"

namespace Quelt {

// One registered server; its address is the client handle given to the caller.
struct SipTalkClient {
    std::string strServerIp;
    int32_t nServerPort = 0;
    void* pSipClient = nullptr;
};

// A reported, not yet answered incoming invitation.
struct InviteVtCallNotify {
    QUELT_VTCALL_INVITE_NOTIFY stNotify;
    void* pSipClient;
    const void* pTalkClient;
};

enum VtCallState {
    VtCall_Free = 0,
    VtCall_Accepting = 3,
    VtCall_Calling = 4,
    VtCall_CalleeRinging = 5,
    VtCall_Talking = 8,
};

class TALKGATE_EXPORT SipTalkCore : public IVtCallObserver {
public:
    // stack: the SIP side to run on (owned); null takes the one the library installed.
    explicit SipTalkCore(ISipClientStack* stack = nullptr);
    virtual ~SipTalkCore();
    SipTalkCore(const SipTalkCore&) = delete;
    SipTalkCore& operator=(const SipTalkCore&) = delete;

    void SetLocalIp(const std::string& ip);
    std::string GetLocalIp();
    void SetUserName(const std::string& name);
    std::string GetUserName();
    void SetPassword(const std::string& password);
    std::string GetPassword();
    void SetLocalPort(int port);

    // 0, or -1 when the SIP side does not start (also after Stop: the facade is used once).
    int Start();
    void Stop();

    const void* Register(const std::string& serverIp, int serverPort);
    void UnRegister(const void* talkClient);
    bool GetSipClient(const void* talkClient, void** sipClient, std::string& serverIp);
    const void* GetSipTalkClient(const std::string& serverIp, int port);

    int StartTalk(const void* talkClient, const std::string& calleeNum, MediaDataCallBack callback,
                  void* user, const std::string& localIp);
    int AcceptTalk(const void* talkClient, MediaDataCallBack callback, void* user,
                   const std::string& callText);
    int RejectTalk(const void* talkClient, RejectReason reason, const std::string& callText);
    void StopTalk(const void* talkClient, const std::string& callText);
    void SendTalk(const void* talkClient, char* data, int len);

    // The state of the call that changed last.
    int32_t GetCurrentVtCallState();
    // The state of one client's call (VtCall_Free when it has none).
    int32_t GetVtCallState(const void* talkClient);
    void setVICallCallBack(const VICallCallBack& callback, void* user);

    void NotifyVtCallState(const VtCallNotifyParam& param) override;
    void NotifyVtCallServer(const tagServerCallBackNotifyParam& param) override;

private:
    void SetState(const void* talkClient, int32_t state);
    bool FindClient(const void* talkClient, SipTalkClient& copy);
    void RefusePendingInvites(const void* talkClient);
    void DropPendingInvites(const void* talkClient);
    std::shared_ptr<CVtCallCore> TakeCall(const void* talkClient);

    kbl::DTimerMgr* m_pTimerMgr;
    CVtCallManager* m_pVtCallManager;
    std::string m_strUserName;
    std::string m_strPassword;
    std::string m_strLocalIp;
    kbl::DMutex m_settingsMutex;

    kbl::DMutex m_stateMutex;
    std::map<const void*, int32_t> m_callStates;  // per client handle
    int32_t m_VtCallCurrState = VtCall_Free;      // of the call that changed last

    kbl::DMutex m_callMapMutex;
    std::map<const void*, std::shared_ptr<CVtCallCore>> m_callMap;

    kbl::DMutex m_inviteMutex;
    std::list<InviteVtCallNotify> m_pendingInvites;

    kbl::DMutex m_clientMutex;
    std::vector<SipTalkClient*> m_clients;

    kbl::DMutex m_callbackMutex;
    VICallCallBack m_callback = nullptr;
    void* m_pCallbackUser = nullptr;

    static std::atomic<int32_t> m_sSeqGenerator;
};

}  // namespace Quelt
