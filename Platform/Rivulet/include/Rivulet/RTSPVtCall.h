// One intercom call's media: RTP audio over UDP between this PC and the peer
// named by the call's SDP. Video ports are bound (so the SDP names ports that
// exist) but carry nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Rivulet_export.h"

namespace Rivulet {

enum rtsp_media_func_e {
    RTSP_MEDIA_FUNC_UNKNOWN = 0,
    RTSP_MEDIA_FUNC_RECV_DATA = 7,  // a block of received media; param 100 for audio payloads
};

enum { RTSP_MEDIA_PARAM_AUDIO = 100 };

// (function code, text, param, data, length, user) -> int
typedef int (*fRTSPMediaCallBack)(rtsp_media_func_e code, const char* text, int param, char* data, int len,
                                  void* user);
// (event, data, length, user) -> int; stored, never called.
typedef int (*fRTSPEventCallBack)(int event, void* data, unsigned int len, void* user);

struct tagPreStartVtCallParam {
    char szCalleeNum[64];
};

struct tagPreStartVtCallResp {
    int nSessionId;
    int nSessionVersion;
    int nAudioPort;
    int nVideoPort;
};

struct tagInviteVtCallResp {
    int nSessionId;
    int nSessionVersion;
    int nAudioPort;
    int nVideoPort;
};

// Remote media description of a call, from the peer's SDP.
struct tagStartVtCallParam {
    int nCallType;
    int nAudioType;  // audio type number of the intercom (1 PCM, 5 PCMU, ...)
    int nAudioBits;
    int nSampleRate;
    char szRemoteIp[64];
    int nRemoteAudioPort;
    int nRemoteVideoPort;
    int nCid;
    int nDid;
    int nTid;
};

typedef tagStartVtCallParam tagInviteVtCallParam;

class RIVULET_EXPORT ISendAudioAble {
public:
    virtual int send(const char* data, int len) = 0;

protected:
    ~ISendAudioAble() = default;
};

class RIVULET_EXPORT CRTSPVtCall : public ISendAudioAble {
public:
    CRTSPVtCall();
    virtual ~CRTSPVtCall();
    CRTSPVtCall(const CRTSPVtCall&) = delete;
    CRTSPVtCall& operator=(const CRTSPVtCall&) = delete;

    // The local address the call's sockets bind to (empty: every address).
    void SetDefaultIP(const char* ip);

    // Outgoing call, before the INVITE: binds the local ports for the offer.
    int PreStartVtCall(const tagPreStartVtCallParam& param, tagPreStartVtCallResp& resp,
                       fRTSPMediaCallBack mediaCb, void* user);
    void RegisterEventCallBack(fRTSPEventCallBack cb, void* user);
    // Outgoing call, after the answer: starts sending and receiving.
    int StartVtCall(const tagStartVtCallParam& param);
    // Incoming call: binds the local ports for the answer and starts media.
    int InviteVtCall(const tagInviteVtCallParam& param, tagInviteVtCallResp& resp, fRTSPMediaCallBack mediaCb,
                     void* user);
    int ModifyVtCallStatus(int status);
    // Joins the receive thread; no media callback runs after it returns. Called
    // from inside the media callback it only tells the thread to end.
    int StopVtCall();

    // Sends one block of talk audio as RTP (blocks over 1400 bytes as several
    // packets); -1 before the call started.
    int send(const char* data, int len) override;

    int GetStatus() const { return m_nStatus.load(); }

private:
    // The call's sockets and stop flag, shared with the receive thread so that
    // the call may be stopped (and destroyed) from inside its own callback.
    struct Shared;

    int BindPorts();
    int StartMedia(const tagStartVtCallParam& param);
    int SendPacket(const char* data, int len);
    static void ReceiveLoop(std::shared_ptr<Shared> shared);

    std::mutex m_mutex;  // guards everything below
    std::string m_strDefaultIp;
    std::shared_ptr<Shared> m_shared;
    int m_nAudioPort = 0;
    int m_nVideoPort = 0;
    int m_nSessionId = 0;
    fRTSPMediaCallBack m_mediaCb = nullptr;
    void* m_pMediaUser = nullptr;
    fRTSPEventCallBack m_eventCb = nullptr;
    void* m_pEventUser = nullptr;
    bool m_bStarted = false;
    uint8_t m_remoteAddr[16] = {0};  // sockaddr_in of the peer's audio port
    int m_nPayloadType = 0;
    uint16_t m_nRtpSeq = 0;
    uint32_t m_nRtpTimestamp = 0;
    uint32_t m_nSsrc = 0;
    std::atomic<int> m_nStatus{0};
    std::thread m_thread;
};

}  // namespace Rivulet
