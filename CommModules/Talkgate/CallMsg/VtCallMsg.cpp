/*
 * Turns request records into the messages that travel through the client manager's queue, and SIP
 * notices into messages that own their bytes. The constructors copy the record's fields and fix
 * type and kind, but leave the sequence number at 0, so the creator must call SetSequence with a
 * number from NewVtCallSequence before an answer can be matched. A notice is kept as raw bytes and
 * rebuilt into a full record by GetRecord on demand.
 */
#include "CallMsg/VtCallMsg.h"

#include <algorithm>
#include <cstring>

#include "Rivulet/Rivulet.h"

namespace Quelt {

int NewVtCallSequence() { return Common::CSingleton<Rivulet::CRTSPManager>::GetInstance()->GetSequence(); }

CBaseMsg::~CBaseMsg() = default;

CRegisterMsg::CRegisterMsg(const std::string& serverIp, int serverPort, int rid)
    : CBaseMsg(VTCALL_MSGTYPE_REQUEST, VTCALL_MSG_REGISTER),
      strServerIp(serverIp),
      nServerPort(serverPort),
      nRid(rid) {}
CRegisterMsg::~CRegisterMsg() = default;

// The answer fields are not set from the request: they keep the header's defaults (audio 1, 8,
// 8000 and ids of -1) until an answer is filled in.
CStartVtCallMsg::CStartVtCallMsg(const StartVtCallReq& req, const Rivulet::tagPreStartVtCallResp& preStart)
    : CBaseMsg(VTCALL_MSGTYPE_REQUEST, VTCALL_MSG_START_VTCALL),
      strCalleeNum(req.strCalleeNum),
      nCallType(req.nCallType),
      nAudioType(req.nAudioType),
      stPreStartResp(preStart),
      pSipClient(req.pSipClient) {}
CStartVtCallMsg::~CStartVtCallMsg() = default;

CStopVtCallMsg::CStopVtCallMsg(const StopVtCallReq& req)
    : CBaseMsg(VTCALL_MSGTYPE_REQUEST, VTCALL_MSG_STOP_VTCALL),
      strCallee(req.strText),
      nAudioSessionId(req.nAudioSessionId),
      nVideoSessionId(req.nVideoSessionId),
      nCid(req.nCid),
      nDid(req.nDid) {}
CStopVtCallMsg::~CStopVtCallMsg() = default;

// The offered audio type feeds both nAudioType and nRemoteAudioType. These initializers override
// the header's defaults, so an untouched request gives 0, 0 and 0 for the remote audio, not 1, 8
// and 8000.
CInviteVtCallMsg::CInviteVtCallMsg(const InviteVtCallReq& req, const Rivulet::tagInviteVtCallResp& inviteResp)
    : CBaseMsg(VTCALL_MSGTYPE_REQUEST, VTCALL_MSG_INVITE_VTCALL),
      strCallText(req.strCallText),
      nCallType(req.nCallType),
      nAudioType(req.nAudioType),
      stInviteResp(inviteResp),
      nRemoteAudioType(req.nAudioType),
      nRemoteAudioBits(req.nAudioBits),
      nRemoteSampleRate(req.nSampleRate),
      strMediaIp(req.strMediaIp),
      nAudioPort(req.nAudioPort),
      nVideoPort(req.nVideoPort),
      nCid(req.nCid),
      nDid(req.nDid),
      nTid(req.nTid),
      pSipClient(req.pSipClient) {}
CInviteVtCallMsg::~CInviteVtCallMsg() = default;

CRingCallMsg::CRingCallMsg() : CBaseMsg(VTCALL_MSGTYPE_REQUEST, VTCALL_MSG_RING) {}
CRingCallMsg::~CRingCallMsg() = default;

// The JSON request is held by value, while the client pointer is merely stored: the destructor
// does not release it.
CGeneralJsonMsg::CGeneralJsonMsg(const kbl::Json::Value& request, void* sipClient)
    : CBaseMsg(VTCALL_MSGTYPE_REQUEST, VTCALL_MSG_GENERAL_JSON),
      jsonRequest(request),
      pSipClient(sipClient) {}
CGeneralJsonMsg::~CGeneralJsonMsg() = default;

CByeVtCallMsg::CByeVtCallMsg(const ByeVtCallReq& req)
    : CBaseMsg(VTCALL_MSGTYPE_REQUEST, VTCALL_MSG_BYE_VTCALL),
      strText(req.strText),
      nCid(req.nCid),
      nDid(req.nDid) {}
CByeVtCallMsg::~CByeVtCallMsg() = default;

CRejectVtCallMsg::CRejectVtCallMsg(const RejectVtCallReq& req)
    : CBaseMsg(VTCALL_MSGTYPE_REQUEST, VTCALL_MSG_REJECT_VTCALL),
      strCallText(req.strCallText),
      nCid(req.nCid),
      nDid(req.nDid),
      nTid(req.nTid),
      nReason(req.nReason),
      pSipClient(req.pSipClient) {}
CRejectVtCallMsg::~CRejectVtCallMsg() = default;

CCancelVtCallMsg::CCancelVtCallMsg(const CancelVtCallReq& req)
    : CBaseMsg(VTCALL_MSGTYPE_REQUEST, VTCALL_MSG_CANCEL_VTCALL),
      strText(req.strText),
      nCid(req.nCid),
      nDid(req.nDid),
      nTid(req.nTid),
      bFlag(req.bFlag) {}
CCancelVtCallMsg::~CCancelVtCallMsg() = default;

CNetSipPduNotifyMsg::CNetSipPduNotifyMsg(const void* record, size_t len)
    : CBaseMsg(VTCALL_MSGTYPE_NOTIFY, VTCALL_MSG_SIP_NOTIFY), nKind(0), nIsResponse(0) {
    // With no bytes the record reads as all zeros, so nKind becomes 0, which is none of the
    // SipNetDataKind values.
    if (record != nullptr && len > 0) {
        const uint8_t* bytes = static_cast<const uint8_t*>(record);
        m_bytes.assign(bytes, bytes + len);
    }
    // Needs m_bytes filled first. Going through GetRecord lets a short record be read without
    // running past its end.
    tagSipNetData data = GetRecord();
    nKind = data.nKind;
    nIsResponse = data.nIsResponse;
}
CNetSipPduNotifyMsg::~CNetSipPduNotifyMsg() = default;

tagSipNetData CNetSipPduNotifyMsg::GetRecord() const {
    tagSipNetData data;
    // Zeroes whatever the copy below does not reach. A register notice of 33 bytes (eight 4-byte
    // integers and the bool) fills the fields up to nResult and leaves nAudioType and the rest at
    // 0.
    std::memset(&data, 0, sizeof(data));
    if (!m_bytes.empty()) {
        std::memcpy(&data, m_bytes.data(), std::min(m_bytes.size(), sizeof(data)));
    }
    // Only 0 and 1 are valid bool representations.
    unsigned char result = 0;
    // The byte is read as a character, since reading a bool that holds, say, 2 is undefined; 2
    // becomes true here.
    std::memcpy(&result, &data.nResult, 1);
    data.nResult = result != 0;
    // Texts handed over by another side might lack their terminator.
    char* texts[] = {data.szMediaIp,        data.szPeerUser,    data.szCallNum, data.szTransmitParty,
                     data.szReceiveChannel, data.szSendChannel, data.szMethod,  data.szRedirectNum,
                     data.szUserAgent,      data.szToUser,      data.szToHost};
    for (char* text : texts) {
        // Index 63 is the last of each listed 64-byte array, so shorter terminated texts are
        // unaffected.
        text[63] = '\0';
    }
    return data;
}

}  // namespace Quelt
