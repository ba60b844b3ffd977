// The notice record in which the client's SIP handlers hand a SIP event to
// the client manager's queue.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Quelt {

enum SipNetDataKind {
    SIPNET_KIND_REGISTER = 1,
    SIPNET_KIND_INVITE = 2,
    SIPNET_KIND_RINGING = 3,
    SIPNET_KIND_BUSY = 4,
    SIPNET_KIND_BYE = 8,
    SIPNET_KIND_CANCEL = 10,
    SIPNET_KIND_MESSAGE = 13,
};

enum SipCallType {
    SIP_CALLTYPE_SINGLE = 0,
    SIP_CALLTYPE_GROUP = 1,
    SIP_CALLTYPE_VTCALL = 2,
};

// Zero-filled before use; texts are cut to 63 characters and terminated.
struct tagSipNetData {
    int32_t nTid;
    int32_t nCid;
    int32_t nDid;
    int32_t nRid;
    int32_t nStatus;
    int32_t nKind;        // SipNetDataKind
    int32_t nIsResponse;  // 1: answer to a request of this side, matched by nSequence
    int32_t nSequence;
    bool nResult;
    int32_t nAudioType;
    int32_t nAudioBits;
    int32_t nSampleRate;
    int32_t nRtpPort;
    int32_t nVideoPort;
    int32_t nAudioPort;
    int32_t nCallType;  // SipCallType
    char szMediaIp[64];
    char szPeerUser[64];
    char szCallNum[64];
    char szTransmitParty[64];
    char szReceiveChannel[64];
    char szSendChannel[64];
    char szMethod[64];
    char szRedirectNum[64];
    char szUserAgent[64];
    char szToUser[64];
    char szToHost[64];
    int32_t nToPort;
    // Transport source of a received request (empty when unknown): a request
    // is credited to the registered server it really came from.
    char szSrcIp[64];
    int32_t nSrcPort;
};

// The register handler hands over only the leading fields, up to and including nResult.
constexpr size_t kSipNetDataRegisterLen = offsetof(tagSipNetData, nResult) + sizeof(bool);

}  // namespace Quelt
