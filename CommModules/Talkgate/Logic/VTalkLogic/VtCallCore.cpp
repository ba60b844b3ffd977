/*
 * Runs one call by pairing its media object with SIP messages sent through the call's entity. An
 * outgoing start prepares the media, blocks for the SIP answer and then starts media with what was
 * negotiated; an invite opens the media first and posts its SIP message with the resulting
 * session. Received audio goes to the caller's callback under m_mutex, while outgoing audio passes
 * through the talk queue into the media object. Requests that end a call are built from m_param,
 * which start and invite fill in. Once CloseMediaPlayer has set State_Closed, StartVtCall refuses
 * to run.
 */
#include "Logic/VTalkLogic/VtCallCore.h"

#include <cstring>

#include "Utils/NetUtils.h"
#include "Utils/TalkgateLog.h"
#include "Utils/TextUtils.h"

namespace Quelt {

namespace {
constexpr const char* kSource = "Logic/VTalkLogic/VtCallCore";
// Outgoing blocks start with an 8-byte header of the caller that is not audio.
constexpr int kAudioHeaderLen = 8;

// The media parameters of a call from the negotiated answer or offer; both
// records carry the same fields under the same names.
template <class Param, class Negotiated>
void FillMediaParam(Param& media, int32_t callType, const Negotiated& sdp) {
    // The call type is a separate argument because StartVtCall takes it from its request and the
    // other fields from the answer; InviteVtCall takes both from the same request.
    media.nCallType = callType;
    media.nAudioType = sdp.nAudioType;
    media.nAudioBits = sdp.nAudioBits;
    media.nSampleRate = sdp.nSampleRate;
    CopyText(media.szRemoteIp, sdp.strMediaIp);
    media.nRemoteAudioPort = sdp.nAudioPort;
    media.nRemoteVideoPort = sdp.nVideoPort;
    media.nCid = sdp.nCid;
    media.nDid = sdp.nDid;
    media.nTid = sdp.nTid;
}
}  // namespace

// Without a manager no entity is created, and the call operations that need one then return -1.
CVtCallCore::CVtCallCore(IVtCallManager* manager, int mediaSessionId, bool /*flag*/, const std::string& ip)
    : m_pManager(manager), m_nMediaSessionId(mediaSessionId) {
    m_RTSPVtCall.SetDefaultIP(ip.c_str());
    m_talkData = new CTalkDataHandle(&m_RTSPVtCall);
    if (m_pManager != nullptr) {
        m_pEntity.reset(new CVtCallEntity(m_pManager));
        m_pManager->RegisterSipMsgCallback(m_pEntity.get());
    }
}

CVtCallCore::~CVtCallCore() {
    // No media callback and no SIP outcome may reach this core once it goes.
    m_RTSPVtCall.StopVtCall();
    if (m_pManager != nullptr && m_pEntity) {
        m_pManager->UnRegisterSipMsgCallback(m_pEntity.get());
    }
    // The queue sends into m_RTSPVtCall through a plain pointer, so its thread has to stop before
    // the members are destroyed.
    if (m_talkData) {
        m_talkData->Stop();
    }
}

// The media callback runs under the same lock, so the three values change together, and a call
// from another thread waits for a running callback to finish.
void CVtCallCore::SetMediaDataCallBack(void* talkClient, MediaDataCallBack callback, void* user) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_pTalkClient = talkClient;
    m_mediaCallback = callback;
    m_pMediaUser = user;
}

int CVtCallCore::GetState() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_nState;
}

// Returns a copy, so callers can build and post a request without holding m_mutex.
VtCallParam CVtCallCore::GetParam() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_param;
}

CancelVtCallReq CVtCallCore::MakeCancelReq() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    CancelVtCallReq req;
    req.strText = m_param.strCallText;
    req.nCid = m_param.nCid;
    req.nDid = m_param.nDid;
    req.nTid = m_param.nTid;
    return req;
}

// Blocks the calling thread until the SIP outcome is known. Returns -1 when closed or without an
// entity, otherwise the media library's error or the entity's outcome, such as 302 for a redirect
// or -405 for a timeout. 0 also covers a call that was closed just as the answer came in.
int CVtCallCore::StartVtCall(const StartVtCallReq& req, const std::string& /*unused*/,
                             QUELT_START_VTCALL_RES* res) {
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (m_nState == State_Closed) {
            return -1;
        }
        m_nState = State_Starting;
    }
    if (!m_pEntity) {
        return -1;
    }
    Rivulet::tagPreStartVtCallParam preParam;
    CopyText(preParam.szCalleeNum, req.strCalleeNum);
    Rivulet::tagPreStartVtCallResp preStart{};
    int ret = m_RTSPVtCall.PreStartVtCall(preParam, preStart, &CVtCallCore::RealDataCallbackFunc, this);
    if (ret != 0) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "PreStartVtCall failed iRet[%d]! iMediaSessionID = %d", ret,
                     m_nMediaSessionId);
        CancelVtCall();
        return ret;
    }
    m_RTSPVtCall.RegisterEventCallBack(&CVtCallCore::RTSPEventCallbackFunc, this);
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_param.strCallText = req.strCalleeNum;
        m_param.nAudioSessionId = preStart.nSessionId;
        m_param.nVideoSessionId = preStart.nSessionVersion;
    }

    StartVtCallRsp rsp;
    // Starting values only: on success the entity overwrites all three from the answer.
    rsp.nAudioType = 1;
    rsp.nAudioBits = 8;
    rsp.nSampleRate = 8000;
    // m_mutex is not held during this wait; otherwise Close or CancelVtCall from another thread
    // would block on it and could not end the wait.
    ret = m_pEntity->StartVtCall(req, preStart, rsp);
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // Stored even when the start failed, because CancelVtCall below reads these ids through
        // MakeCancelReq.
        m_param.nCid = rsp.nCid;
        m_param.nDid = rsp.nDid;
        m_param.nTid = rsp.nTid;
    }
    if (ret != 0) {
        if (res != nullptr) {
            CopyText(res->szRedirectNum, rsp.strRedirectNum);
        }
        CancelVtCall();
        return ret;
    }

    Rivulet::tagStartVtCallParam media{};
    FillMediaParam(media, req.nCallType, rsp);
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // The check and the media start share one lock, so CloseMediaPlayer on another thread
        // cannot close the call between them.
        if (m_nState != State_Starting) {
            return 0;  // closed while the answer was awaited: no media
        }
        m_nState = State_Started;
        m_talkData->Start();
        ret = m_RTSPVtCall.StartVtCall(media);
    }
    if (ret != 0) {
        // Answered but without usable media: end the call and say so.
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "m_RTSPVtCall StartVtCall Failed iRet[%d]! iMediaSessionID = %d",
                     ret, m_nMediaSessionId);
        // The result of Close is dropped so that the caller gets the media error.
        Close();
        return ret;
    }
    return 0;
}

// Opens the media before posting, since the SIP message carries the session from inviteResp. It
// does not wait for a SIP outcome: 0 means the message was handed to the manager and the talk
// queue was told to start.
int CVtCallCore::InviteVtCall(const InviteVtCallReq& req, const std::string& peerIp) {
    if (!m_pEntity) {
        return -1;
    }
    // The media binds to this PC's address on the route to the peer; the
    // peer's own address is not local.
    QUELT_IP local{};
    CNetUtils::GetLocalIP(local, peerIp.c_str());
    m_RTSPVtCall.SetDefaultIP(local.szIp);

    Rivulet::tagInviteVtCallParam media{};
    FillMediaParam(media, req.nCallType, req);
    Rivulet::tagInviteVtCallResp inviteResp{};
    int ret = m_RTSPVtCall.InviteVtCall(media, inviteResp, &CVtCallCore::RealDataCallbackFunc, this);
    if (ret != 0) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "m_RTSPVtCall InviteVtCall Failed iRet[%d]! iMediaSessionID = %d",
                     ret, m_nMediaSessionId);
        Close();
        return ret;
    }
    m_RTSPVtCall.RegisterEventCallBack(&CVtCallCore::RTSPEventCallbackFunc, this);
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // Filled before the message is posted, because Close builds its stop request from these
        // fields if posting fails.
        m_param.strCallText = req.strCallText;
        m_param.nAudioSessionId = inviteResp.nSessionId;
        m_param.nVideoSessionId = inviteResp.nSessionVersion;
        m_param.nCid = req.nCid;
        m_param.nDid = req.nDid;
        m_param.nTid = req.nTid;
    }

    ret = m_pEntity->InviteVtCall(req, inviteResp);
    if (ret != 0) {
        Close();
        return ret;
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_talkData->Start();
    return 0;
}

// CancelCommand comes first so that a StartVtCall waiting on another thread wakes up. StartVtCall
// also calls this after its own wait has ended; no start is pending then, so no wake-up is left
// behind. m_nState is not changed here.
int CVtCallCore::CancelVtCall() {
    if (!m_pEntity) {
        return -1;
    }
    m_pEntity->CancelCommand();
    m_RTSPVtCall.StopVtCall();
    return m_pEntity->CancelVtCall(MakeCancelReq());
}

// A media stop failure is only logged: the stop request is still posted, and CloseMediaPlayer runs
// whatever that returns. The result is that of posting the request.
int CVtCallCore::Close() {
    const VtCallParam param = GetParam();
    if (!m_pEntity) {
        return -1;
    }
    m_pEntity->CancelCommand();
    int stopped = m_RTSPVtCall.StopVtCall();
    if (stopped != 0) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "m_RTSPVtCall StopVtCall Failed iRet[%d]! iMediaSessionID = %d",
                     stopped, m_nMediaSessionId);
    }
    StopVtCallReq req;
    req.strText = param.strCallText;
    req.nAudioSessionId = param.nAudioSessionId;
    req.nVideoSessionId = param.nVideoSessionId;
    req.nCid = param.nCid;
    req.nDid = param.nDid;
    int ret = m_pEntity->StopCall(req);
    CloseMediaPlayer();
    return ret;
}

// Stops the media and posts the bye, but leaves m_nState and the talk queue as they are;
// CloseMediaPlayer handles those.
int CVtCallCore::ByeVtCall() {
    const VtCallParam param = GetParam();
    if (!m_pEntity) {
        return -1;
    }
    m_RTSPVtCall.StopVtCall();
    ByeVtCallReq req;
    req.strText = param.strCallText;
    req.nCid = param.nCid;
    req.nDid = param.nDid;
    req.nTid = param.nTid;
    return m_pEntity->ByeVtCall(req);
}

int CVtCallCore::RejectVtCall() {
    const VtCallParam param = GetParam();
    if (!m_pEntity) {
        return -1;
    }
    RejectVtCallReq req;
    req.strCallText = param.strCallText;
    req.nCid = param.nCid;
    req.nDid = param.nDid;
    req.nTid = param.nTid;
    return m_pEntity->RejectVtCall(req);
}

int CVtCallCore::CeaseVtCall(void* user) {
    const VtCallParam param = GetParam();
    if (!m_pEntity) return -1;
    if (user == nullptr) return -4;
    CeaseVtCallReq req;
    req.strCalledUserID = param.strCallText;
    req.nAudioSessionId = param.nAudioSessionId;
    req.nVideoSessionId = param.nVideoSessionId;
    req.pSipClient = user;
    int ret = m_pEntity->CeaseVtCall(req);
    // The media status changes only once the message was handed over, so a failed post leaves the
    // media as it was.
    if (ret == 0) {
        m_RTSPVtCall.ModifyVtCallStatus(4);
    }
    return ret;
}

int CVtCallCore::DemandVtCall(void* user) {
    const VtCallParam param = GetParam();
    if (!m_pEntity) return -1;
    if (user == nullptr) return -4;
    DemandVtCallReq req;
    req.strCalledUserID = param.strCallText;
    req.nAudioSessionId = param.nAudioSessionId;
    req.nVideoSessionId = param.nVideoSessionId;
    req.pSipClient = user;
    return m_pEntity->DemandVtCall(req);
}

int CVtCallCore::ModifyVtCallStatus(int status) {
    const VtCallParam param = GetParam();
    if (!m_pEntity) return -1;
    ModifyVtCallStatusReq req;
    req.strText = param.strCallText;
    req.nAudioSessionId = param.nAudioSessionId;
    req.nVideoSessionId = param.nVideoSessionId;
    req.nStatus = status;
    int ret = m_pEntity->ModifyVtCallStatus(req);
    // Status 2 ends here with the entity's result and never reaches the media object. Any other
    // value is passed on, and the media object's result is returned instead.
    if (status == 2) {
        return ret;
    }
    return m_RTSPVtCall.ModifyVtCallStatus(status);
}

int CVtCallCore::VtCallPublishInfo(const QUELT_VTCALL_PUBLISH_PARAM* param) {
    if (!m_pEntity) return -1;
    if (param == nullptr) return -4;
    PublishInfoReq req;
    req.strMsgId = TextOf(param->szId);
    // A null target list is allowed and publishes with no targets, whatever nTargetCount says.
    if (param->pTargets != nullptr) {
        for (int32_t i = 0; i < param->nTargetCount; ++i) {
            req.vecTargetNums.push_back(TextOf(param->pTargets[i]));
        }
    }
    req.pSipClient = param->pSipClient;
    return m_pEntity->PublishInfo(req);
}

int CVtCallCore::StopPublishInfo(const std::string& text, void* user) {
    if (!m_pEntity) return -1;
    if (user == nullptr) return -4;
    StopPublishInfoReq req;
    req.strMsgId = text;
    req.pSipClient = user;
    return m_pEntity->StopPublishInfo(req);
}

int CVtCallCore::HandleStartMediaPlay() {
    if (m_talkData) {
        m_talkData->Start();
    }
    return 0;
}

// After this a StartVtCall still waiting for its answer finds the state changed and starts no
// media.
int CVtCallCore::CloseMediaPlayer() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_nState = State_Closed;
    if (m_talkData) {
        m_talkData->Stop();
    }
    return 0;
}

void CVtCallCore::SendAudioData(const char* data, int len) {
    if (data == nullptr || len <= 0 || !m_talkData || !m_talkData->IsRunning()) {
        return;
    }
    // The cut comes before the header is dropped: 70000 bytes become 65536 and then 65528 of
    // audio, while 328 become 320. Eight bytes or fewer leave size 0 and queue an empty block.
    // With bRawAudio set, nothing is skipped.
    size_t size = std::min(static_cast<size_t>(len), CTalkDataHandle::kMaxBlock);
    const char* start = data;
    if (!m_param.bRawAudio) {
        size = size > static_cast<size_t>(kAudioHeaderLen) ? size - kAudioHeaderLen : 0;
        start = data + kAudioHeaderLen;
    }
    m_talkData->PushMsg(new CTalkDataHandle::TalkDataMsg(size > 0 ? start : nullptr, size));
}

int CVtCallCore::RealDataCallbackFunc(Rivulet::rtsp_media_func_e code, const char* /*text*/, int param,
                                      char* data, int len, void* user) {
    if (user == nullptr) {
        return -2;
    }
    if (code != Rivulet::RTSP_MEDIA_FUNC_RECV_DATA) {
        return 0;
    }
    auto* core = static_cast<CVtCallCore*>(user);
    if (param != Rivulet::RTSP_MEDIA_PARAM_AUDIO) {
        TALKGATE_LOG(TG_LOG_DEBUG, kSource, "iParamVal = %d", param);
        return 0;
    }
    // Keeps a shared-owned core alive should the caller drop it from inside the callback.
    std::shared_ptr<CVtCallCore> keep = core->weak_from_this().lock();
    // Declared after keep, so it is released first on return: if keep holds the last reference,
    // the core and its mutex are destroyed only after the mutex is unlocked.
    std::lock_guard<std::recursive_mutex> lock(core->m_mutex);
    if (core->m_mediaCallback != nullptr) {
        core->m_mediaCallback(core->m_pTalkClient, MediaDataType_Recv, data, len, core->m_pMediaUser);
    }
    return 0;
}

int CVtCallCore::RTSPEventCallbackFunc(int /*event*/, void* /*data*/, unsigned int /*len*/, void* /*user*/) {
    return 0;
}

}  // namespace Quelt
