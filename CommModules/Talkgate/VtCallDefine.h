// Records, event codes and callback types through which the client side of
// the intercom talks to its caller. The payload records cross the library
// boundary by value and are read by their layout: field order, widths and
// sizes are part of the interface.
#pragma once

#include <cstdint>

#include "TalkgateExport.h"

namespace Quelt {

// Event codes of VtCallNotifyParam::nCode.
enum VtCallEventCode {
    QUELT_VTCALL_EVENT_REGISTER = 430,
    QUELT_VTCALL_EVENT_INVITE = 431,
    QUELT_VTCALL_EVENT_BYE = 432,
    QUELT_VTCALL_EVENT_RING = 433,
    QUELT_VTCALL_EVENT_CANCEL = 434,
    QUELT_VTCALL_EVENT_BUSY = 435,
    QUELT_VTCALL_EVENT_GROUP_INVITE = 441,
};

struct VtCallNotifyParam {
    int32_t nCode;
    void* pData;        // valid only during the callback
    int32_t nDataLen;   // fixed per code
    void* pSipClient;   // the client manager's client, null when none was found
    void* pTalkClient;  // the facade's client handle, set by the facade
};

// 430
struct QUELT_VTCALL_REGISTER_NOTIFY {
    char szReserved[64];
    int32_t nOnline;
};

// 431: an incoming video-talk call.
struct QUELT_VTCALL_INVITE_NOTIFY {
    int32_t nAudioType;
    int32_t nAudioBits;
    int32_t nSampleRate;
    char szMediaIp[64];
    int32_t nAudioPort;
    int32_t nVideoPort;
    int32_t nCallType;
    char szPeerUser[64];  // names the invitation in AcceptTalk and RejectTalk
    char szUserAgent[64];
    int32_t nCid;
    int32_t nDid;
    int32_t nTid;
};

// 441: an incoming single (0) or group (1) call.
struct QUELT_VTCALL_GROUP_INVITE_NOTIFY {
    int32_t nAudioType;
    int32_t nAudioBits;
    int32_t nSampleRate;
    char szMediaIp[64];
    int32_t nRtpPort;
    int32_t nCallType;
    char szCallNum[64];
    char szTransmitParty[64];
    char szReceiveChannel[64];
    char szSendChannel[64];
    char szUserAgent[64];
    int32_t nCid;
    int32_t nDid;
    int32_t nTid;
};

// 432
struct QUELT_VTCALL_BYE_NOTIFY {
    char szByeFrom[64];
    char szByeTo[64];
    int32_t nTid;
};

// 433
struct QUELT_VTCALL_RING_NOTIFY {
    char szLocalUser[64];  // the client's own user ID, not the callee
    int32_t nCid;
    int32_t nDid;
    int32_t nTid;
};

// 434
struct QUELT_VTCALL_CANCEL_NOTIFY {
    char szPeerUser[64];
    int32_t nCid;
    int32_t nDid;
};

// 435
struct QUELT_VTCALL_BUSY_NOTIFY {
    char szCallee[64];
    int32_t nCid;
    int32_t nDid;
    int32_t nTid;
};

// Result detail of an outgoing call: the redirect target of a 302 answer.
struct QUELT_START_VTCALL_RES {
    char szRedirectNum[64];
};

static_assert(sizeof(QUELT_VTCALL_REGISTER_NOTIFY) == 68, "layout of event 430");
static_assert(sizeof(QUELT_VTCALL_INVITE_NOTIFY) == 228, "layout of event 431");
static_assert(sizeof(QUELT_VTCALL_BYE_NOTIFY) == 132, "layout of event 432");
static_assert(sizeof(QUELT_VTCALL_RING_NOTIFY) == 76, "layout of event 433");
static_assert(sizeof(QUELT_VTCALL_CANCEL_NOTIFY) == 72, "layout of event 434");
static_assert(sizeof(QUELT_VTCALL_BUSY_NOTIFY) == 76, "layout of event 435");
static_assert(sizeof(QUELT_VTCALL_GROUP_INVITE_NOTIFY) == 416, "layout of event 441");

// An invitation and a cancel name the same call when call id, dialog id and
// caller agree.
TALKGATE_EXPORT bool operator==(const QUELT_VTCALL_INVITE_NOTIFY& invite,
                                const QUELT_VTCALL_CANCEL_NOTIFY& cancel);
TALKGATE_EXPORT bool operator==(const QUELT_VTCALL_CANCEL_NOTIFY& cancel,
                                const QUELT_VTCALL_INVITE_NOTIFY& invite);

// Registration target.
struct sip_server_info {
    char ip[64];
    int32_t port;
};

enum RejectReason : int {
    RejectReason_Busy = 1,     // SIP 486
    RejectReason_Timeout = 3,  // SIP 408; used for invitations left open by an unregistered client
};

// 486 for reason 1, 408 for reason 3, 488 for any other reason.
TALKGATE_EXPORT int RejectReasonToSipStatus(int reason);

enum MediaDataType : int {
    MediaDataType_Recv = 1,  // received media data
};

// Called on the client manager's queue thread.
typedef void (*VICallCallBack)(const VtCallNotifyParam& param, void* user);
// Called on the media library's thread with each received media block.
typedef void (*MediaDataCallBack)(void* talkClient, MediaDataType type, char* data, int32_t len, void* user);

}  // namespace Quelt
