// Messages of the SIP client manager's queue and the request and result
// records with which the call cores, the facade and the call manager ask for
// SIP work. Every message carries a kind, a sequence number that ties a SIP
// answer to its request, and a result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CallMsg/SipNetData.h"
#include "Rivulet/RTSPVtCall.h"
#include "TalkgateExport.h"
#include "kbl/DMessage.h"
#include "kbl/DRef.h"
#include "kbl/Json.h"

namespace Quelt {

// Message type: selects the queue handler of the client manager.
enum VtCallMsgType {
    VTCALL_MSGTYPE_REQUEST = 1,
    VTCALL_MSGTYPE_RESPONSE = 2,
    VTCALL_MSGTYPE_NOTIFY = 3,
};

// Message kind: the work a message asks for.
enum VtCallMsgKind {
    VTCALL_MSG_REGISTER = 1,
    VTCALL_MSG_SIP_NOTIFY = 2,
    VTCALL_MSG_START_VTCALL = 3,
    VTCALL_MSG_STOP_VTCALL = 4,
    VTCALL_MSG_INVITE_VTCALL = 5,
    VTCALL_MSG_RING = 6,
    VTCALL_MSG_GENERAL_JSON = 7,
    VTCALL_MSG_BYE_VTCALL = 9,
    VTCALL_MSG_REJECT_VTCALL = 10,
    VTCALL_MSG_CANCEL_VTCALL = 11,
};

// A new sequence number from the media library's process-wide request
// manager; all messages of the library share this numbering.
int NewVtCallSequence();

// ---- request and result records ----

struct StartVtCallReq {
    std::string strCalleeNum;
    int32_t nCallType = 0;
    int32_t nAudioType = 0;
    void* pSipClient = nullptr;
};

struct StartVtCallRsp {
    std::string strRedirectNum;
    int32_t nAudioType = 0;
    int32_t nAudioBits = 0;
    int32_t nSampleRate = 0;
    std::string strMediaIp;
    int32_t nAudioPort = 0;
    int32_t nVideoPort = 0;
    int32_t nCid = -1;
    int32_t nDid = -1;
    int32_t nTid = -1;
};

struct InviteVtCallReq {
    std::string strCallText;
    int32_t nCallType = 0;
    int32_t nAudioType = 0;
    int32_t nAudioBits = 0;
    int32_t nSampleRate = 0;
    std::string strMediaIp;
    int32_t nAudioPort = 0;
    int32_t nVideoPort = 0;
    int32_t nCid = -1;
    int32_t nDid = -1;
    int32_t nTid = -1;
    void* pSipClient = nullptr;
};

struct StopVtCallReq {
    std::string strText;
    int32_t nAudioSessionId = 0;
    int32_t nVideoSessionId = 0;
    int32_t nCid = -1;
    int32_t nDid = -1;
};

struct ByeVtCallReq {
    std::string strText;
    int32_t nCid = -1;
    int32_t nDid = -1;
    int32_t nTid = -1;  // does not reach the message
};

struct RejectVtCallReq {
    std::string strCallText;
    int32_t nCid = -1;
    int32_t nDid = -1;
    int32_t nTid = -1;
    int32_t nReason = 0;  // RejectReason
    void* pSipClient = nullptr;
};

struct CancelVtCallReq {
    std::string strText;
    int32_t nCid = -1;
    int32_t nDid = -1;
    int32_t nTid = -1;
    bool bFlag = false;  // send without looking for an online client
};

struct CeaseVtCallReq {
    std::string strCalledUserID;
    int32_t nAudioSessionId = 0;
    int32_t nVideoSessionId = 0;
    void* pSipClient = nullptr;
};

typedef CeaseVtCallReq DemandVtCallReq;

struct ModifyVtCallStatusReq {
    std::string strText;
    int32_t nAudioSessionId = 0;
    int32_t nVideoSessionId = 0;
    int32_t nStatus = 0;
};

struct PublishInfoReq {
    std::string strMsgId;
    std::vector<std::string> vecTargetNums;  // not carried in the body
    void* pSipClient = nullptr;
};

struct StopPublishInfoReq {
    std::string strMsgId;
    void* pSipClient = nullptr;
};

// ---- messages ----

class TALKGATE_EXPORT CBaseMsg : public kbl::DMessage {
public:
    CBaseMsg(int msgType, int kind) : kbl::DMessage(msgType), m_nKind(kind) {}
    ~CBaseMsg() override;

    int GetKind() const { return m_nKind; }
    int GetSequence() const { return m_nSequence; }
    void SetSequence(int sequence) { m_nSequence = sequence; }
    int GetResult() const { return m_nResult; }
    void SetResult(int result) { m_nResult = result; }

private:
    int32_t m_nKind;
    int32_t m_nSequence = 0;
    int32_t m_nResult = 0;
};

class TALKGATE_EXPORT CRegisterMsg : public CBaseMsg {
public:
    CRegisterMsg(const std::string& serverIp, int serverPort, int rid = -1);
    ~CRegisterMsg() override;

    std::string strServerIp;
    int32_t nServerPort;
    int32_t nRid;
};

class TALKGATE_EXPORT CStartVtCallMsg : public CBaseMsg {
public:
    CStartVtCallMsg(const StartVtCallReq& req, const Rivulet::tagPreStartVtCallResp& preStart);
    ~CStartVtCallMsg() override;

    std::string strCalleeNum;
    int32_t nCallType;
    int32_t nAudioType;
    Rivulet::tagPreStartVtCallResp stPreStartResp;
    void* pSipClient;
    std::string strRedirectNum;
    int32_t nRspAudioType = 1;
    int32_t nRspAudioBits = 8;
    int32_t nRspSampleRate = 8000;
    std::string strRspMediaIp;
    int32_t nRspAudioPort = 0;
    int32_t nRspVideoPort = 0;
    int32_t nCid = -1;
    int32_t nDid = -1;
    int32_t nTid = -1;
};

class TALKGATE_EXPORT CStopVtCallMsg : public CBaseMsg {
public:
    explicit CStopVtCallMsg(const StopVtCallReq& req);
    ~CStopVtCallMsg() override;

    std::string strCallee;
    int32_t nAudioSessionId;
    int32_t nVideoSessionId;
    int32_t nCid;
    int32_t nDid;
};

class TALKGATE_EXPORT CInviteVtCallMsg : public CBaseMsg {
public:
    CInviteVtCallMsg(const InviteVtCallReq& req, const Rivulet::tagInviteVtCallResp& inviteResp);
    ~CInviteVtCallMsg() override;

    std::string strCallText;
    int32_t nCallType;
    int32_t nAudioType;
    Rivulet::tagInviteVtCallResp stInviteResp;
    int32_t nRemoteAudioType = 1;
    int32_t nRemoteAudioBits = 8;
    int32_t nRemoteSampleRate = 8000;
    std::string strMediaIp;
    int32_t nAudioPort = 0;
    int32_t nVideoPort = 0;
    int32_t nCid = -1;
    int32_t nDid = -1;
    int32_t nTid = -1;
    void* pSipClient;
};

class TALKGATE_EXPORT CRingCallMsg : public CBaseMsg {
public:
    CRingCallMsg();
    ~CRingCallMsg() override;

    std::string strCaller;
    int32_t nCid = -1;
    int32_t nDid = -1;
    int32_t nTid = -1;
    std::string strServerIp;
    int32_t nServerPort = 0;
};

class TALKGATE_EXPORT CGeneralJsonMsg : public CBaseMsg {
public:
    CGeneralJsonMsg(const kbl::Json::Value& request, void* sipClient);
    ~CGeneralJsonMsg() override;

    kbl::Json::Value jsonRequest;
    kbl::Json::Value jsonResponse;  // not used
    void* pSipClient;
};

class TALKGATE_EXPORT CByeVtCallMsg : public CBaseMsg {
public:
    explicit CByeVtCallMsg(const ByeVtCallReq& req);
    ~CByeVtCallMsg() override;

    std::string strText;
    int32_t nCid;
    int32_t nDid;
};

class TALKGATE_EXPORT CRejectVtCallMsg : public CBaseMsg {
public:
    explicit CRejectVtCallMsg(const RejectVtCallReq& req);
    ~CRejectVtCallMsg() override;

    std::string strCallText;
    int32_t nCid;
    int32_t nDid;
    int32_t nTid;
    int32_t nReason;
    void* pSipClient;
};

class TALKGATE_EXPORT CCancelVtCallMsg : public CBaseMsg {
public:
    explicit CCancelVtCallMsg(const CancelVtCallReq& req);
    ~CCancelVtCallMsg() override;

    std::string strText;
    int32_t nCid;
    int32_t nDid;
    int32_t nTid;
    bool bFlag;
};

// A SIP notice of the client handlers, copied off the SIP stack's thread.
class TALKGATE_EXPORT CNetSipPduNotifyMsg : public CBaseMsg {
public:
    // Copies len bytes of the record (the register handler hands over only its leading part).
    CNetSipPduNotifyMsg(const void* record, size_t len);
    ~CNetSipPduNotifyMsg() override;

    // The record, zero-filled beyond the bytes that were handed over.
    tagSipNetData GetRecord() const;
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

    int32_t nKind;
    int32_t nIsResponse;

private:
    std::vector<uint8_t> m_bytes;
};

}  // namespace Quelt
