// One call's media session on the client side: prepares, starts and stops the
// call's media object, queues outgoing talk audio, hands received media to the
// caller, and reaches SIP only through its own call entity.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "Logic/TalkLogic/IVtCallManager.h"
#include "Logic/VTalkLogic/TalkDataHandle.h"
#include "Logic/VTalkLogic/VtCallEntity.h"
#include "Rivulet/RTSPVtCall.h"
#include "TalkgateExport.h"
#include "VtCallDefine.h"
#include "kbl/DRef.h"

namespace Quelt {

// The caller's publish input.
struct QUELT_VTCALL_PUBLISH_PARAM {
    char szId[64];
    int32_t nTargetCount;
    char (*pTargets)[64];  // nTargetCount texts, or null for none
    void* pSipClient;
};

struct VtCallParam {
    bool bRawAudio = false;
    std::string strCallText;  // callee of an outgoing call, caller of an answered one
    int32_t nAudioSessionId = 0;
    int32_t nVideoSessionId = 0;
    int32_t nCid = -1;
    int32_t nDid = -1;
    int32_t nTid = -1;
};

// Owned through std::shared_ptr: a media callback keeps its core alive while
// it runs, so the caller may end the call from inside the callback.
class TALKGATE_EXPORT CVtCallCore : public std::enable_shared_from_this<CVtCallCore> {
public:
    enum State { State_New = 0, State_Starting = 1, State_Started = 2, State_Closed = 4 };

    // Creates the call's own entity over the manager and registers it for the
    // SIP outcomes; it is unregistered before the core goes.
    CVtCallCore(IVtCallManager* manager, int mediaSessionId, bool flag, const std::string& ip);
    virtual ~CVtCallCore();
    CVtCallCore(const CVtCallCore&) = delete;
    CVtCallCore& operator=(const CVtCallCore&) = delete;

    void SetMediaDataCallBack(void* talkClient, MediaDataCallBack callback, void* user);

    int StartVtCall(const StartVtCallReq& req, const std::string& unused, QUELT_START_VTCALL_RES* res);
    int InviteVtCall(const InviteVtCallReq& req, const std::string& peerIp);
    int CancelVtCall();
    int Close();
    int ByeVtCall();
    int RejectVtCall();
    int CeaseVtCall(void* user);
    int DemandVtCall(void* user);
    int ModifyVtCallStatus(int status);
    int VtCallPublishInfo(const QUELT_VTCALL_PUBLISH_PARAM* param);
    int StopPublishInfo(const std::string& text, void* user);
    int HandleStartMediaPlay();
    virtual int CloseMediaPlayer();
    void SendAudioData(const char* data, int len);

    int GetState();
    IVtCallEntity* GetEntity() const { return m_pEntity.get(); }
    VtCallParam GetParam();

    static int RealDataCallbackFunc(Rivulet::rtsp_media_func_e code, const char* text, int param, char* data,
                                    int len, void* user);
    static int RTSPEventCallbackFunc(int event, void* data, unsigned int len, void* user);

private:
    CancelVtCallReq MakeCancelReq();

    IVtCallManager* m_pManager;
    std::unique_ptr<CVtCallEntity> m_pEntity;
    Rivulet::CRTSPVtCall m_RTSPVtCall;
    // Guards state and media callback; held while the media callback runs.
    // Recursive: the callback may stop the call it belongs to.
    std::recursive_mutex m_mutex;
    int m_nState = State_New;
    kbl::DRef<CTalkDataHandle> m_talkData;
    VtCallParam m_param;  // under m_mutex: the caller's thread and a stopping thread both use it
    int m_nMediaSessionId;
    void* m_pTalkClient = nullptr;
    MediaDataCallBack m_mediaCallback = nullptr;
    void* m_pMediaUser = nullptr;
};

}  // namespace Quelt
