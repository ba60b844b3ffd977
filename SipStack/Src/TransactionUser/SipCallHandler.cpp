/*
 * Runs INVITE calls for both the calling and the called side, from the first request to BYE,
 * CANCEL or timeout. Each call is a session in the handle's dialog table, looked up by Call-ID for
 * network messages and by did for application and timer calls. sipCallHandler_handle takes INVITE,
 * ACK, BYE and CANCEL traffic, and sipCallHandler_handle2 takes other requests and responses
 * inside a call. A sent 2xx is kept and repeated by timer until its ACK comes or the call is given
 * up. objLock guards the sessions; call callbacks run with it released, the timer callback with it
 * held.
 */
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <list>
#include <new>
#include <string>

#include "TransactionUser/SipDigest.h"
#include "TransactionUser/SipMsgText.h"
#include "TransactionUser/SipTuHandlers.h"
#include "TransactionUser/SipTuRecord.h"
#include "Utils/Malloc.h"

static const char* const kSipLogFile = "Src/TransactionUser/SipCallHandler";

enum : uint32_t { SIP_MAGIC_CALL = 0x12139D0Au };
enum { CALLEE = 0, CALLER = 1 };
// Progress of the INVITE handshake when this side answers: sendResponse moves to 200ok, the first
// ACK moves to ack. The 2xx timers act only in the middle state.
enum { SipSession_init = 0, SipSession_200ok = 1, SipSession_ack = 2 };

namespace {

// One call. The table owns it after a successful insert; until then its creator must delete it. It
// must not be copied, because the destructor gives up the message references and a copy would give
// them up twice.
struct SipSessionInfo {
    uint32_t did = 0;
    std::string callId;
    std::string localTag;
    std::string remoteTag;
    // Branch of the latest INVITE sent for this call through sendInitialInvite or answerChallenge.
    // buildCancel finds the transaction to cancel through it.
    std::string branchId;
    std::string viaHost;
    uint32_t localCseq = 0;
    // CSeq of the INVITE that opened the call. It is the lower bound for ACK and CANCEL, which
    // reuse an INVITE's number, while remoteLastCseq is the bound for other requests.
    uint32_t remoteInitCseq = 0;
    uint32_t remoteLastCseq = 0;
    uint32_t inviteTid = 0;
    std::string remoteUri;
    std::string localUri;
    // Request URI for requests inside the call, taken from the peer's Contact where there is one;
    // when empty, remoteUri is used.
    std::string remoteTarget;
    // Header values from the last answered challenge, repeated on later requests in the call.
    std::string authorization;
    std::string proxyAuthorization;
    std::list<std::string> routeSet;
    int answered = 0;
    int type = CALLEE;
    // Own copy of the 2xx, to be resent by timer. A null value switches the resend and no-ACK
    // handling off.
    SipMsg* lastOk = nullptr;
    // Own copy of the last ACK sent, to be repeated when the peer repeats its 2xx.
    SipMsg* lastAck = nullptr;
    int ackNetProto = 0;
    int ipv6 = 0;
    int state = SipSession_init;
    int retranInterval = 0;
    int retranMax = 0;
    // Current wait before the next resend of the 2xx; it doubles up to retranMax.
    int retranCur = 0;
    int noAckTimeout = 0;
    uint32_t tportKey = 0;
    // Transport the peer reached us on; the 2xx is resent over it.
    int netProto = 0;

    ~SipSessionInfo() {
        if (lastOk) sip_msgDecRef(lastOk);
        if (lastAck) sip_msgDecRef(lastAck);
    }
};

}  // namespace

struct SipSessionInternal {
    uint32_t magic;
    SipMutex* objLock;
    SipCallCallbacks callbacks;
    // Set apart from the other callbacks by setCallbackEx, but called with the same user pointer.
    SipCallRspCb noAck;
    void* user;
    const SipStackConfig* config;
    int disableRsp101;
    // Index is the status minus 180, so entry 3 blocks 183.
    int disableRsp18x[4];
    NetworkCfg localAddr;
    SipTransactionMgr* trMgr;
    sip_tu::DialogTable<SipSessionInfo>* dialogs;
    SipTuTimerCallback timerCb;
    void* timerUser;
    int retranInterval;
    int retranMax;
    int noAckTimeout;
    int cancelTimeout;
};

static bool valid(SipSessionInternal* h) {
    if (!h) {
        SIP_LOG(2, "sipHandler is invalid\n");
        return false;
    }
    if (h->magic != SIP_MAGIC_CALL) {
        SIP_LOG(2, "sipHandler private data is invalid\n");
        return false;
    }
    return true;
}

// ---- small readers -------------------------------------------------------------

using sip_tu::callIdOf;
// An empty tag counts as missing. On failure out is left untouched, so callers that start with an
// empty string can compare it without testing the result.
static bool fromTagOf(SipMsg* msg, std::string* out) {
    const char* v = nullptr;
    if (sip_msgGetFromTag(msg, &v) != SIP_OK || !v || !*v) return false;
    *out = v;
    return true;
}
static bool toTagOf(SipMsg* msg, std::string* out) {
    const char* v = nullptr;
    if (sip_msgGetToTag(msg, &v) != SIP_OK || !v || !*v) return false;
    *out = v;
    return true;
}
using sip_tu::bareUri;
using sip_tu::hdrOf;
// An empty string stands for failure, and callers treat it as a missing header.
static std::string toUriOf(SipMsg* msg) {
    char buf[256];
    return sip_msgGetToUri(msg, buf, sizeof(buf)) == SIP_OK ? std::string(buf) : std::string();
}
static std::string fromUriOf(SipMsg* msg) {
    char buf[256];
    return sip_msgGetFromUri(msg, buf, sizeof(buf)) == SIP_OK ? std::string(buf) : std::string();
}
// Next CSeq, wrapping to 1 rather than overflowing: 1 gives 2, INT32_MAX gives 1.
static int32_t advance(int32_t v) { return v >= 0 && v < INT32_MAX ? v + 1 : 1; }

// ---- sessions ------------------------------------------------------------------

static SipSessionInfo* byDid(SipSessionInternal* h, int did) { return h->dialogs->byDid(did); }
static SipSessionInfo* byCallId(SipSessionInternal* h, const std::string& callId) {
    return h->dialogs->byCallId(callId);
}
// Callers hold objLock and treat info as gone afterwards, so anything still needed, such as the
// did for a callback, has to be copied first.
static void removeInfo(SipSessionInternal* h, SipSessionInfo* info) { h->dialogs->remove(info); }
// On success the table owns info and its did is set. On failure the caller still owns it and must
// delete it.
static bool insertInfo(SipSessionInternal* h, SipSessionInfo* info) {
    if (!h->dialogs->insert(info)) {
        SIP_LOG(2, "sip_mapInsert info failed, callid is %s\n", info->callId.c_str());
        return false;
    }
    SIP_LOG(5, "create call dialog. did[%d], callid:<%s>\n", info->did, info->callId.c_str());
    return true;
}

// The IPv6 addresses are used only when the call runs over IPv6 and the configuration enables it;
// a null info selects IPv4.
static SipUriSet sessionUris(SipSessionInternal* h, const SipSessionInfo* info) {
    return sip_tuUriSet(h->config, info && info->ipv6 && h->config->ipv6Enable);
}

// Hands a heap-allocated event to the timer callback, which takes it over: nothing here frees it.
// The event carries the did and not a session pointer, so one that fires after the call has ended
// simply finds no session. There is no way to cancel a timer here, so handleTuTimeoutEvent has to
// check whether an event still applies. Returns false if no timer callback is set or memory runs
// out.
static bool armTimer(SipSessionInternal* h, int type, uint32_t did, uint32_t tportKey, int afterMs) {
    if (!h->timerCb) return false;
    SipTuTimerEvent* e = static_cast<SipTuTimerEvent*>(SIP_MALLOC(sizeof(SipTuTimerEvent)));
    if (!e) return false;
    memset(e, 0, sizeof(*e));
    e->base.tuEvtType = static_cast<uint32_t>(type);
    e->base.tportKey = tportKey;
    // Absolute time in milliseconds: with a wait of 2000 the event is due two seconds from now.
    e->expire = sip_getCurrentMilliSecond() + static_cast<uint64_t>(afterMs);
    e->did = did;
    h->timerCb(e, h->timerUser);
    return true;
}

// ---- lifecycle -------------------------------------------------------------------

SipSessionInternal* sipCallHandler_create(void) {
    SipSessionInternal* h =
        sip_tu::newDialogHandle<SipSessionInternal>(SIP_TU_SITE, "SipSessionInternal", "sessionMap");
    if (!h) return nullptr;
    // With these defaults an unacknowledged 2xx is repeated 2, 6, 10 and so on up to 30 seconds
    // after sending, and the call is closed at 32 seconds.
    h->retranInterval = 2000;
    h->retranMax = 4000;
    h->noAckTimeout = 32000;
    h->cancelTimeout = 32000;
    h->magic = SIP_MAGIC_CALL;
    return h;
}

int sipCallHandler_release(SipSessionInternal* h) {
    // Takes no lock, so no other thread may still be inside a call on this handle.
    if (!valid(h)) return SIP_ERR_INVALID;
    SIP_LOG(2, "====sipCallHandler_release-=====\n");
    sip_tu::freeDialogHandle(SIP_TU_SITE, h);
    return SIP_OK;
}

int sipCallHandler_setCallback(SipSessionInternal* h, const SipCallCallbacks* cbs, void* user) {
    if (!valid(h) || !cbs) return SIP_ERR_INVALID;
    SipLock lock(h->objLock);
    // The table is copied, so the caller's struct need not outlive this call.
    h->callbacks = *cbs;
    h->user = user;
    return SIP_OK;
}

// The last parameter is ignored: noAck receives the user pointer given to setCallback.
int sipCallHandler_setCallbackEx(SipSessionInternal* h, const SipCallCallbacksEx* cbs, void*) {
    if (!valid(h) || !cbs) return SIP_ERR_INVALID;
    SipLock lock(h->objLock);
    h->noAck = cbs->noAck;
    return SIP_OK;
}

// Returns a pointer into the handle, not a copy. A later setCallback changes what it points to,
// and it ends with the handle.
SipCallCallbacks* sipCallHandler_getCallback(SipSessionInternal* h, void** user) {
    if (!valid(h)) return nullptr;
    if (user) *user = h->user;
    return &h->callbacks;
}

SipCallRspCb sipCallHandler_getNoAckCallback(SipSessionInternal* h) { return valid(h) ? h->noAck : nullptr; }

int sipCallHandler_setConfig(SipSessionInternal* h, const SipStackConfig* cfg) {
    if (!valid(h) || !cfg) return SIP_ERR_INVALID;
    SipLock lock(h->objLock);
    // Only the pointer is kept, so cfg must outlive its use here. The option flags and the local
    // address are evaluated once, now; changing them in the same struct takes effect only after
    // another call.
    h->config = cfg;
    h->disableRsp101 = (cfg->optionFlags & 0x2) ? 1 : 0;
    // Bit 0x4 blocks 180, 0x8 blocks 181, 0x10 blocks 182 and 0x20 blocks 183; buildResponse then
    // refuses to build them.
    for (int i = 0; i < 4; ++i) h->disableRsp18x[i] = (cfg->optionFlags & (0x4 << i)) ? 1 : 0;
    sip_tuLocalAddr(cfg, &h->localAddr);
    return SIP_OK;
}

int sipCallHandler_setTrMgr(SipSessionInternal* h, SipTransactionMgr* mgr) {
    if (!valid(h)) return SIP_ERR_INVALID;
    SipLock lock(h->objLock);
    h->trMgr = mgr;
    return SIP_OK;
}

int sipCallHandler_setTuTimeoutEventCb(SipSessionInternal* h, SipTuTimerCallback cb, void* user) {
    if (!valid(h)) return SIP_ERR_INVALID;
    SipLock lock(h->objLock);
    h->timerCb = cb;
    h->timerUser = user;
    return SIP_OK;
}

// Drops all calls without sending anything or telling the application. Callbacks, configuration
// and intervals stay, but the transaction manager and timer callback must be set again before
// further use. Numbering restarts at 1, so a did remembered from before may later name a different
// call.
int sipCallHandler_clear(SipSessionInternal* h) {
    if (!valid(h)) return SIP_ERR_INVALID;
    SipLock lock(h->objLock);
    h->trMgr = nullptr;
    h->timerCb = nullptr;
    h->timerUser = nullptr;
    h->dialogs->clear();
    h->dialogs->setNextDid(1);
    return SIP_OK;
}

int sipCallHandler_removeSession(SipSessionInternal* h, int did) {
    if (!valid(h)) return SIP_ERR_INVALID;
    SipLock lock(h->objLock);
    removeInfo(h, byDid(h, did));
    return SIP_OK;
}

int sipCallHandler_removeSession2(SipSessionInternal* h, const char* callId) {
    if (!valid(h)) return SIP_ERR_INVALID;
    // A null Call-ID is accepted and removes nothing.
    if (!callId) return SIP_OK;
    SipLock lock(h->objLock);
    removeInfo(h, byCallId(h, callId));
    return SIP_OK;
}

// Times are in milliseconds. The first three are copied into a session when its INVITE arrives, so
// a change affects only later calls, whereas cancelTimeout is read from the handle whenever that
// timer is armed. retranMax may equal retranInterval, which gives a constant resend rate.
int sipCallHandler_setTimerIntervals(SipSessionInternal* h, int retranInterval, int retranMax,
                                     int noAckTimeout, int cancelTimeout) {
    if (!valid(h) || retranInterval <= 0 || retranMax < retranInterval || noAckTimeout <= 0 ||
        cancelTimeout <= 0)
        return SIP_ERR_INVALID;
    SipLock lock(h->objLock);
    h->retranInterval = retranInterval;
    h->retranMax = retranMax;
    h->noAckTimeout = noAckTimeout;
    h->cancelTimeout = cancelTimeout;
    return SIP_OK;
}

int sipCallHandler_sessionCount(SipSessionInternal* h) {
    if (!valid(h)) return SIP_ERR_INVALID;
    SipLock lock(h->objLock);
    return static_cast<int>(h->dialogs->size());
}

// Answers a request from its own headers, without a session. It takes no lock, because the
// functions here that use it already hold objLock.
int sipCallHandler_sendQuickAnswer(SipSessionInternal* h, int status, SipMsg* request) {
    if (!valid(h)) return SIP_ERR_INVALID;
    SipMsg* rsp = sip_msgCreate();
    if (!rsp) return SIP_ERR_NO_OBJECT;
    if (sip_msgCreateResponse(status, request, rsp) != SIP_OK) {
        sip_msgDecRef(rsp);
        return SIP_ERR_FAILED;
    }
    if (h->config) sip_msgAddUserAgent(rsp, h->config->userAgent);
    // The response is released below whether or not sending worked.
    int ret = h->trMgr ? sip_transactionMgrSendMsg(h->trMgr, rsp, nullptr) : SIP_ERR_NO_TRMGR;
    sip_msgDecRef(rsp);
    return ret;
}

// ---- outgoing ----------------------------------------------------------------------

SipPdu* sipCallHandler_buildInitialInvite(SipSessionInternal* h, const char* toUri) {
    // Only builds the message. The session comes into being in sendInitialInvite, so a PDU that is
    // never sent leaves no call behind.
    if (!valid(h)) {
        SIP_LOG(2, "sipCallHandler_checkValid failed!\n");
        return nullptr;
    }
    if (!toUri) {
        SIP_LOG(2, "toURI is NULL!\n");
        return nullptr;
    }
    SipLock lock(h->objLock);
    const SipStackConfig* cfg = h->config;
    if (!cfg) return nullptr;
    std::string to = toUri;
    // Cuts off a single trailing newline; further ones would stay.
    if (!to.empty() && to.back() == '\n') to.pop_back();
    int type = sip_getUriType(to.c_str());
    // The target must be of the address family in use: with ipv6Enable set only type 1 passes,
    // without it only type 0.
    if ((type != 0 && type != 1) || type != (cfg->ipv6Enable ? 1 : 0)) {
        SIP_LOG(2, "toUrl type error, need type: %d!\n", cfg->ipv6Enable);
        return nullptr;
    }
    SipUriSet set = sip_tuUriSet(cfg, type == 1);
    SipMsg* msg = sip_msgCreate();
    if (!msg) {
        SIP_LOG(2, "sip_msgCreate failed!!\n");
        return nullptr;
    }
    // The request is created with CSeq 1 below, the same number sendInitialInvite records as
    // localCseq. Change them together, or later requests in the call will carry wrong numbers.
    int transport = sip_tuTransportIndex(cfg);
    std::string contact = sip_tuContact(set);
    if (sip_msgCreateRequest2("INVITE", set.local, to.c_str(), contact.c_str(),
                              *set.route ? set.route : nullptr, 1, transport, msg) != SIP_OK) {
        SIP_LOG(2, "sip_msgCreateRequest Invite failed!!\n");
        sip_msgDecRef(msg);
        return nullptr;
    }
    sip_msgSetExpires(msg, 120);
    sip_msgAddUserAgent(msg, cfg->userAgent);
    // From here msg counts as handed over to the wrapper: it is not released again, even if the
    // wrapper returns null.
    SipPdu* pdu = sip_tuWrapRequest(msg);
    if (pdu) sipPdu_setNetProtoType(pdu, transport);
    return pdu;
}

// Returns the new did on success and 0 on failure, so callers should test for a positive value.
// Once the handle passes its check, a PDU is used up on each path.
int sipCallHandler_sendInitialInvite(SipSessionInternal* h, SipPdu* pdu) {
    if (!valid(h)) return SIP_ERR_INVALID;
    if (!pdu) return 0;
    SipLock lock(h->objLock);
    if (!h->trMgr) {
        SIP_LOG(2, "call->trMgr is null\n");
        sipRequestPdu_release(pdu);
        return 0;
    }
    SipMsg* msg = pdu->msg;
    std::string callId = callIdOf(msg), fromTag;
    const char* branch = nullptr;
    const char* viaHost = nullptr;
    uint32_t viaPort = 5060;
    char reqUri[256];
    if (callId.empty() || !fromTagOf(msg, &fromTag) || sip_msgGetViaBranch(msg, 0, &branch) != SIP_OK ||
        !branch || sip_msgGetViaHost(msg, 0, &viaHost, &viaPort) != SIP_OK ||
        sip_msgGetRequestUri(msg, reqUri, sizeof(reqUri)) != SIP_OK) {
        SIP_LOG(2, "sip_msgGetCallId or sip_msgGetFromTag failed\n");
        sipRequestPdu_release(pdu);
        return 0;
    }
    SipSessionInfo* info = new (std::nothrow) SipSessionInfo();
    if (!info) {
        SIP_LOG(2, "SIP_MALLOC SipSessionInfo failed\n");
        sipRequestPdu_release(pdu);
        return 0;
    }
    // The peer's tag is unknown until it answers, so remoteTag stays empty. Tag checks let an
    // empty remoteTag pass, and handleRsp fills it in.
    info->type = CALLER;
    info->localCseq = 1;
    info->callId = callId;
    info->localTag = fromTag;
    info->branchId = branch;
    info->viaHost = viaHost ? viaHost : "";
    info->localUri = fromUriOf(msg);
    info->remoteUri = toUriOf(msg);
    info->remoteTarget = reqUri;
    info->ipv6 = sip_getUriType(reqUri) == 1 ? 1 : 0;
    info->netProto = sipPdu_getNetProtoType(pdu);
    // The session goes in before the request goes out, so that a response can be matched by
    // Call-ID. If sending fails it is taken out again.
    if (!insertInfo(h, info)) {
        delete info;
        sipRequestPdu_release(pdu);
        return 0;
    }
    // localAddr is shared by all calls, so its transport is set anew for each request, under the
    // lock.
    h->localAddr.netProto = static_cast<uint32_t>(sipPdu_getNetProtoType(pdu));
    int ret = sip_transactionMgrSendMsg(h->trMgr, msg, &h->localAddr);
    sipRequestPdu_release(pdu);
    if (ret != SIP_OK) {
        SIP_LOG(2, "sip_trSendMsg failed, callid is %s\n", callId.c_str());
        removeInfo(h, info);
        return 0;
    }
    return static_cast<int>(info->did);
}

// Derives a CANCEL from the INVITE it is to stop, which must still be held by the transaction
// manager. A positive tid names that transaction directly; otherwise it is found through the
// branch stored in the session. Caller holds objLock.
static SipPdu* buildCancel(SipSessionInternal* h, int did, int tid) {
    SipMsg* invite = nullptr;
    if (h->trMgr && tid > 0) {
        invite = sip_transactionMgrGetRequest(h->trMgr, tid);
    } else if (h->trMgr) {
        SipSessionInfo* info = byDid(h, did);
        if (!info) {
            SIP_LOG(2, "Find dialog failed, did is %d\n", did);
            return nullptr;
        }
        if (info->branchId.empty()) {
            SIP_LOG(2, "branchId is NULL\n");
            return nullptr;
        }
        // The key has to match the transaction manager's own scheme: with txnKeyType 1 the Via
        // host is part of it, so a session without one cannot be cancelled this way.
        std::string key = info->branchId + "INVITE" + "1";
        if (h->config && h->config->txnKeyType == 1) {
            if (info->viaHost.empty()) {
                SIP_LOG(2, "viaHost is NULL\n");
                return nullptr;
            }
            key += info->viaHost;
        }
        invite = sip_transactionMgrGetRequest2(h->trMgr, key.c_str());
    }
    if (!invite) {
        SIP_LOG(3, "sipCallHandler_buildCancelReq sip_transactionMgrGetRequest failed\n");
        return nullptr;
    }
    SipMsg* cancel = sip_msgCreate();
    bool ok = cancel && sip_msgCloneLite(cancel, invite) == SIP_OK;
    // Read before the INVITE is released, since the CANCEL has to travel over the same transport.
    int proto = sip_msgGetViaProto(invite, 0);
    sip_msgDecRef(invite);
    if (!ok) {
        SIP_LOG(2, "sipCallHandler_buildCancelReq sip_msgCloneNoBody failed\n");
        if (cancel) sip_msgDecRef(cancel);
        return nullptr;
    }
    // Only the method changes, in the request line and in CSeq. Call-ID, CSeq number and Via
    // branch must stay those of the INVITE, or the peer could not match the CANCEL to it.
    if (sip_msgSetMethodStr(cancel, "CANCEL") != SIP_OK ||
        sip_msgUpdateCSeqMethod(cancel, "CANCEL") != SIP_OK) {
        SIP_LOG(2, "sipCallHandler_buildCancelReq sip_msgSetMethod failed\n");
        sip_msgDecRef(cancel);
        return nullptr;
    }
    if (h->config) sip_msgAddUserAgent(cancel, h->config->userAgent);
    SipPdu* pdu = sip_tuWrapRequest(cancel);
    if (!pdu) {
        SIP_LOG(2, "sipCallHandler_buildCancelReq sipRequestPdu_createMessage failed\n");
        return nullptr;
    }
    sipPdu_setNetProtoType(pdu, proto >= 0 ? proto : 0);
    return pdu;
}

// Builds a request inside an existing call from the session's tags, URIs, routes and credentials.
// tid is used only for CANCEL, which copies the INVITE instead. The result should be sent with
// sendSipRequest, which finds the session again by the did stored in the PDU.
SipPdu* sipCallHandler_buildReqPduInCall(SipSessionInternal* h, const char* method, int did, int tid) {
    if (!valid(h) || !method) return nullptr;
    SipLock lock(h->objLock);
    if (!h->config) return nullptr;
    if (strcmp(method, "CANCEL") == 0) return buildCancel(h, did, tid);
    SIP_LOG(5, "build ReqPduInCall, method: %s, did[%d], tid[%d]\n", method, did, tid);
    SipSessionInfo* info = byDid(h, did);
    if (!info) {
        SIP_LOG(2, "Find dialog failed, did is %d\n", did);
        return nullptr;
    }
    // An ACK repeats the number of its INVITE; other requests take the next one. A call with
    // INVITE 1 thus sends ACK 1 and then BYE 2.
    if (strcmp(method, "ACK") != 0)
        info->localCseq = static_cast<uint32_t>(advance(static_cast<int32_t>(info->localCseq)));
    SipUriSet set = sessionUris(h, info);
    std::string contact = sip_tuContact(set);
    const std::string& target = info->remoteTarget.empty() ? info->remoteUri : info->remoteTarget;
    // The first route is passed to the create call, so the loop further down adds only the
    // remaining ones and avoids a duplicate.
    std::string firstRoute = info->routeSet.empty() ? std::string() : info->routeSet.front();
    int transport = sip_tuTransportIndex(h->config);
    SipMsg* msg = sip_msgCreate();
    if (!msg ||
        sip_msgCreateDialogRequest2(method, info->localUri.c_str(), info->remoteUri.c_str(), target.c_str(),
                                    contact.c_str(), firstRoute.empty() ? nullptr : firstRoute.c_str(),
                                    info->localCseq, transport, msg) != SIP_OK) {
        SIP_LOG(2, "sip_msgCreateDialogRequest failed\n");
        if (msg) sip_msgDecRef(msg);
        return nullptr;
    }
    bool first = true;
    for (const std::string& r : info->routeSet) {
        if (!first) sip_msgAddHdr(msg, "Route", r.c_str());
        first = false;
    }
    sip_msgSetCallId(msg, info->callId.c_str());
    sip_msgSetFromTag(msg, info->localTag.c_str());
    // No To tag is written while the peer has not supplied one.
    if (!info->remoteTag.empty()) sip_msgSetToTag(msg, info->remoteTag.c_str());
    // At most one of the two headers is sent; stored Authorization wins over Proxy-Authorization.
    if (!info->authorization.empty())
        sip_msgSetHdr(msg, "Authorization", info->authorization.c_str());
    else if (!info->proxyAuthorization.empty())
        sip_msgSetHdr(msg, "Proxy-Authorization", info->proxyAuthorization.c_str());
    sip_msgAddUserAgent(msg, h->config->userAgent);
    SipPdu* pdu = sip_tuWrapRequest(msg);
    if (!pdu) {
        SIP_LOG(2, "sip_msgCreateRequest failed\n");
        return nullptr;
    }
    // A BYE keeps its session until its transaction ends, so that a
    // challenged or failed BYE can still be answered or retried.
    sipPdu_setNetProtoType(pdu, transport);
    sipPdu_setDid(pdu, static_cast<int>(info->did));
    return pdu;
}

// Sends a PDU from buildReqPduInCall and uses it up, on failure too, once handle and PDU have
// passed the first checks.
int sipCallHandler_sendSipRequest(SipSessionInternal* h, SipPdu* pdu) {
    if (!valid(h)) return SIP_ERR_INVALID;
    if (!pdu) return SIP_ERR_INVALID;
    SipLock lock(h->objLock);
    if (!h->trMgr) {
        SIP_LOG(2, "call->trMgr is null\n");
        sipRequestPdu_release(pdu);
        return SIP_ERR_NO_TRMGR;
    }
    int proto = sipPdu_getNetProtoType(pdu);
    h->localAddr.netProto = static_cast<uint32_t>(proto);
    int ret;
    // A 2xx is repeated by the peer until an ACK reaches it. The ACK is therefore copied into the
    // session together with its transport, and handleRsp sends it again when the 2xx reappears. If
    // copying fails, an earlier stored ACK stays.
    if (sip_msgGetMethod(pdu->msg) == SIP_METHOD_ACK) {
        SipSessionInfo* info = byDid(h, sipPdu_getDid(pdu));
        if (info) {
            SipMsg* copy = sip_msgCreate();
            if (copy && sip_msgClone(copy, pdu->msg) == SIP_OK) {
                if (info->lastAck) sip_msgDecRef(info->lastAck);
                info->lastAck = copy;
                info->ackNetProto = proto;
            } else if (copy) {
                sip_msgDecRef(copy);
            }
        }
        uint32_t key = 0;
        ret = sip_transactionMgrSendMsg2(h->trMgr, pdu->msg, &h->localAddr, &key);
    } else {
        ret = sip_transactionMgrSendMsg(h->trMgr, pdu->msg, &h->localAddr);
    }
    sipRequestPdu_release(pdu);
    return ret;
}

// Builds a response to the request held under tid and completes it from the session, found by the
// request's Call-ID. This has a side effect: if the first answer to an INVITE is 300 or above, the
// session is removed while building, so the did in the PDU no longer leads to a session when the
// response is sent.
SipPdu* sipCallHandler_buildResponse(SipSessionInternal* h, int tid, int status) {
    if (!valid(h)) return nullptr;
    SipLock lock(h->objLock);
    // The range test comes first and keeps the index within 0 to 3.
    if (status >= 180 && status <= 183 && h->disableRsp18x[status - 180]) {
        SIP_LOG(3, "this status <%d> is not enable!", status);
        return nullptr;
    }
    if (!h->trMgr || !h->config) {
        SIP_LOG(2, "call->trMgr is null\n");
        return nullptr;
    }
    SipMsg* req = sip_transactionMgrGetRequest(h->trMgr, tid);
    if (!req) {
        SIP_LOG(2, "sip_trGetRequest failed, tid is %d\n", tid);
        return nullptr;
    }
    const char* failed = nullptr;
    SipMsg* rsp = sip_tuCreateResponse(req, status, &failed);
    if (!rsp) {
        SIP_LOG(2, "%s failed, tid is %d\n", failed, tid);
        sip_msgDecRef(req);
        return nullptr;
    }
    sip_msgAddUserAgent(rsp, h->config->userAgent);
    std::string callId = callIdOf(req);
    int method = sip_msgGetMethod(req);
    sip_msgDecRef(req);
    SipSessionInfo* info = byCallId(h, callId);
    if (!info) {
        SIP_LOG(2, "can't find this session:  %s\n", callId.c_str());
        sip_msgDecRef(rsp);
        return nullptr;
    }
    // Responses of one call must carry the same To tag, the one chosen in handleInitInvite; the
    // peer identifies the dialog by it.
    sip_msgSetToTag(rsp, info->localTag.c_str());
    std::string contact = sip_tuContact(sessionUris(h, info));
    sip_msgAddHdr(rsp, "Contact", contact.c_str());
    if (method == SIP_METHOD_INVITE && status >= 180 && status < 300)
        for (const std::string& r : info->routeSet) sip_msgAddHdr(rsp, "Record-Route", r.c_str());
    SipPdu* pdu = sip_tuWrapResponse(rsp);
    if (!pdu) return nullptr;
    sipPdu_setDid(pdu, static_cast<int>(info->did));
    // A 2xx marks the call as answered, so a later refusal of a re-INVITE, such as 488, leaves the
    // established call in place.
    if (method == SIP_METHOD_INVITE && (status == 100 || status >= 200) && !info->answered) {
        info->answered = 1;
        if (status >= 300) {
            SIP_LOG(5, "remove call dialog. callId[%s]\n", callId.c_str());
            removeInfo(h, info);
        }
    }
    return pdu;
}

// Sends a response and uses up the PDU once the first checks pass. For a 2xx to an INVITE it also
// keeps a copy and starts two timers, one to resend the copy and one to give up on the ACK.
int sipCallHandler_sendResponse(SipSessionInternal* h, SipPdu* pdu) {
    if (!valid(h)) return SIP_ERR_INVALID;
    if (!pdu) return SIP_ERR_INVALID;
    SipLock lock(h->objLock);
    if (!h->trMgr) {
        SIP_LOG(2, "call->trMgr is null\n");
        sipResponsePdu_release(pdu);
        return SIP_ERR_NO_TRMGR;
    }
    int status = sipResponsePdu_getStatus(pdu);
    if (sip_msgGetMethod(pdu->msg) == SIP_METHOD_INVITE && status >= 200 && status < 300) {
        SipSessionInfo* info = byDid(h, sipPdu_getDid(pdu));
        // Only a 2xx to an INVITE needs its session here. A refusal has no such need, as
        // buildResponse may already have removed the session.
        if (!info) {
            SIP_LOG(2, "can't find this session did:  %d\n", sipPdu_getDid(pdu));
            sipResponsePdu_release(pdu);
            return SIP_ERR_FAILED;
        }
        if (info->lastOk) sip_msgDecRef(info->lastOk);
        info->lastOk = sip_msgCreate();
        if (info->lastOk && sip_msgClone(info->lastOk, pdu->msg) != SIP_OK) {
            sip_msgDecRef(info->lastOk);
            info->lastOk = nullptr;
        }
        // Without a copy the 2xx still goes out once, but there is nothing to resend and no timer
        // is started.
        if (info->lastOk) {
            // Also set again for a re-INVITE, so that its ACK is not mistaken for a repeat of the
            // first one.
            info->state = SipSession_200ok;
            info->retranCur = info->retranInterval;
            if (!armTimer(h, ESipStackTuEvent_ResendOkTimeOut, info->did, info->tportKey, info->retranCur) ||
                !armTimer(h, ESipStackTuEvent_CloseCallTimeOut, info->did, info->tportKey,
                          info->noAckTimeout)) {
                // If only the first timer could be armed, it must do nothing when it fires: the
                // timeout handler ignores events for a session without lastOk.
                sip_msgDecRef(info->lastOk);
                info->lastOk = nullptr;
            }
        }
    }
    int ret = sip_transactionMgrSendMsg(h->trMgr, pdu->msg, nullptr);
    sipResponsePdu_release(pdu);
    return ret;
}

// ---- incoming ------------------------------------------------------------------------

static void runReq(SipSessionInternal* h, SipCallReqCb cb, SipCallReqAddrCb cb2, SipPdu* pdu,
                   const char* name) {
    // Runs one request callback; objLock must be released first, so that the application can call
    // back into the handler. The plain callback takes precedence, and the variant with the peer's
    // address is used only where the plain one is missing.
    void* user = h->user;
    int tid = sipPdu_getTid(pdu), did = sipPdu_getDid(pdu);
    if (cb) {
        SIP_LOG(5, "enter %s. tid[%d], did[%d]\n", name, tid, did);
        cb(h, pdu, user);
        SIP_LOG(5, "leave %s. tid[%d], did[%d]\n", name, tid, did);
    } else if (cb2) {
        std::string host;
        int port = 5060;
        sip_tuPeerAddr(pdu->msg, &host, &port);
        SIP_LOG(5, "enter %s2. tid[%d], did[%d]\n", name, tid, did);
        cb2(h, pdu, host.c_str(), port, user);
        SIP_LOG(5, "leave %s2. tid[%d], did[%d]\n", name, tid, did);
    }
}

static void runRsp(SipSessionInternal* h, SipCallRspCb cb, SipPdu* pdu, const char* name) {
    // Counterpart of runReq for responses, likewise called without the lock. A missing callback
    // drops the event silently.
    if (!cb) return;
    int tid = sipPdu_getTid(pdu), did = sipPdu_getDid(pdu);
    SIP_LOG(5, "enter %s. tid[%d], did[%d]\n", name, tid, did);
    cb(h, pdu, h->user);
    SIP_LOG(5, "leave %s. tid[%d], did[%d]\n", name, tid, did);
}

// Request check: 1 new call, 0 in an existing one, -1 refused (answered).
static int checkReq(SipSessionInternal* h, SipPdu* pdu, uint32_t tportKey) {
    SipMsg* msg = pdu->msg;
    int method = sip_msgGetMethod(msg);
    std::string callId = callIdOf(msg);
    // Without a Call-ID the request is dropped and no answer is sent.
    if (callId.empty()) {
        SIP_LOG(2, "sipCallHandler_checkReq callId is NULL, method: %d\n", method);
        return -1;
    }
    SipSessionInfo* info = byCallId(h, callId);
    if (!info) {
        // An INVITE under an unknown Call-ID opens a call. Other requests get 481, except ACK,
        // which SIP does not allow to be answered.
        if (method == SIP_METHOD_INVITE) return 1;
        SIP_LOG(2, "sipCallHandler_checkReq can't find session info, method: %d\n", method);
        if (method != SIP_METHOD_ACK) sipCallHandler_sendQuickAnswer(h, 481, msg);
        return -1;
    }
    info->tportKey = tportKey;
    std::string fromTag, toTag;
    uint32_t cseq = 0;
    // ACK, BYE and CANCEL pass without a To tag; the remaining methods must carry one, because
    // here they can only belong to an existing call.
    bool tagsOk = fromTagOf(msg, &fromTag) && sip_msgGetCSeqNum(msg, &cseq) == SIP_OK;
    if (tagsOk && method != SIP_METHOD_ACK && method != SIP_METHOD_BYE && method != SIP_METHOD_CANCEL)
        tagsOk = toTagOf(msg, &toTag);
    if (!tagsOk) {
        SIP_LOG(
            2,
            "sipCallHandler_checkReq get tag or cseq failed, method: %d,cseq[%u],ret[%d],ret1[%d],ret2[%d]\n",
            method, cseq, 0, 0, 0);
        // A first INVITE has no To tag, so a repeat of it under a known Call-ID ends here. It gets
        // no answer, since a 481 would make the caller drop the call being set up.
        if (method != SIP_METHOD_INVITE && method != SIP_METHOD_ACK)
            sipCallHandler_sendQuickAnswer(h, 481, msg);
        return -1;
    }
    if (!info->remoteTag.empty() && fromTag != info->remoteTag) {
        SIP_LOG(2, "sipCallHandler_checkReq tag mismatch, method: %d\n", method);
        if (method != SIP_METHOD_ACK) sipCallHandler_sendQuickAnswer(h, 481, msg);
        return -1;
    }
    // ACK and CANCEL reuse an INVITE's number, others must exceed the last one. After INVITE 10,
    // ACK 10 and BYE 11 pass, while a BYE 10 is answered with 500.
    bool inOrder = (method == SIP_METHOD_ACK || method == SIP_METHOD_CANCEL) ? cseq >= info->remoteInitCseq
                                                                             : cseq > info->remoteLastCseq;
    if (!inOrder) {
        SIP_LOG(3,
                "the cseq is out of order. req cseq is %u, remote init cseq is %u, remote last cseq is %u\n",
                cseq, info->remoteInitCseq, info->remoteLastCseq);
        if (method != SIP_METHOD_ACK) sipCallHandler_sendQuickAnswer(h, 500, msg);
        return -1;
    }
    info->remoteLastCseq = cseq;
    // The did and cid are stamped for the callbacks and for the later steps in handleReq, which
    // look the session up by did.
    sipPdu_setDid(pdu, static_cast<int>(info->did));
    sipPdu_setCid(pdu, static_cast<int>(info->did));
    return 0;
}

// Opens a session for a new incoming call; the caller holds objLock and has checked that a
// configuration is set. A local tag has to be found first, as it goes into the session and into
// each later response. Only on SIP_OK is the session in the table and the PDU stamped with its
// did, so only then may onInvite run.
static int handleInitInvite(SipSessionInternal* h, SipPdu* pdu, uint32_t tportKey) {
    SipMsg* msg = pdu->msg;
    uint32_t cseq = 0;
    std::string callId = callIdOf(msg), fromTag;
    std::string fromUri = fromUriOf(msg), toUri = toUriOf(msg);
    if (sip_msgGetCSeqNum(msg, &cseq) != SIP_OK || callId.empty() || !fromTagOf(msg, &fromTag) ||
        fromUri.empty() || toUri.empty()) {
        sipCallHandler_sendQuickAnswer(h, 400, msg);
        SIP_LOG(2, "Bad Request\n");
        return SIP_ERR_INVALID;
    }
    std::string contactValue = hdrOf(msg, "Contact");
    NetworkCfg peer;
    memset(&peer, 0, sizeof(peer));
    // The peer's address decides whether the call uses IPv6 and stands in for a missing Contact
    // further down.
    sip_msgGetFromIpInfo(msg, &peer);
    bool ipv6 = peer.ipType == 1;
    // The 101 is built even when sending it is disabled, because the tag in its To header becomes
    // the call's local tag.
    SipMsg* rsp = sip_msgCreate();
    if (!rsp || sip_msgCreateResponse(101, msg, rsp) != SIP_OK) {
        SIP_LOG(2, rsp ? "sip_msgCreateResponse failed\n" : "sip_msgCreate failed\n");
        if (rsp) sip_msgDecRef(rsp);
        sipCallHandler_sendQuickAnswer(h, 500, msg);
        return SIP_ERR_INVALID;
    }
    std::string localTag;
    if (!toTagOf(rsp, &localTag)) {
        // The response creation gives the To a tag only when asked; make one.
        sip_msgRefreshToTag(rsp);
        if (!toTagOf(rsp, &localTag)) {
            SIP_LOG(2, "sip_msgGetToTag failed\n");
            sip_msgDecRef(rsp);
            sipCallHandler_sendQuickAnswer(h, 500, msg);
            return SIP_ERR_INVALID;
        }
    }
    std::string contact = sip_tuContact(sip_tuUriSet(h->config, ipv6 && h->config->ipv6Enable));
    sip_msgAddHdr(rsp, "Contact", contact.c_str());
    int rrCount = sip_msgGetHdrCnt(msg, "Record-Route");
    for (int i = rrCount - 1; i >= 0; --i)
        sip_msgAddHdr(rsp, "Record-Route", hdrOf(msg, "Record-Route", i).c_str());
    // Only the sending depends on the option; the tag has already been taken.
    if (h->trMgr && !h->disableRsp101) {
        sip_msgAddUserAgent(rsp, h->config->userAgent);
        sip_transactionMgrSendMsg(h->trMgr, rsp, nullptr);
    }
    sip_msgDecRef(rsp);

    SipSessionInfo* info = new (std::nothrow) SipSessionInfo();
    if (!info) {
        SIP_LOG(2, "SIP_MALLOC failed\n");
        sipCallHandler_sendQuickAnswer(h, 500, msg);
        return SIP_ERR_INVALID;
    }
    info->type = CALLEE;
    // Both bounds start at the INVITE's number, so its own ACK is accepted and the next request
    // must be higher.
    info->remoteInitCseq = info->remoteLastCseq = cseq;
    // Lets answerCancel fetch the INVITE for its 487.
    info->inviteTid = static_cast<uint32_t>(sipPdu_getTid(pdu));
    info->callId = callId;
    info->localTag = localTag;
    // Roles are swapped for requests sent by this side: the INVITE's To becomes the local URI and
    // its From the remote one.
    info->localUri = toUri;
    info->remoteTag = fromTag;
    info->remoteUri = fromUri;
    info->ipv6 = ipv6 ? 1 : 0;
    // Copied per call, so later changes to the handle's intervals do not alter a call in progress.
    info->retranInterval = h->retranInterval;
    info->retranMax = h->retranMax;
    info->noAckTimeout = h->noAckTimeout;
    info->tportKey = tportKey;
    int proto = sip_msgGetViaProto(msg, 0);
    info->netProto = proto >= 0 ? proto : 0;
    if (!contactValue.empty()) {
        info->remoteTarget = bareUri(contactValue);
    } else {
        SIP_LOG(3, "Req missing Contact header, Sipstack will create by self!!!\n");
        // With no Contact the target is put together from the part of From up to and including the
        // at sign, cut to 127 characters, plus the address and port the INVITE came from. A From
        // of sip:bob@host thus gives sip:bob@ followed by that address, in square brackets for
        // IPv6. Without an at sign the whole From URI is used.
        size_t at = fromUri.find('@');
        if (at == std::string::npos) {
            info->remoteTarget = fromUri;
        } else {
            char buf[512];
            std::string user = fromUri.substr(0, std::min<size_t>(at + 1, 127));
            snprintf(buf, sizeof(buf), ipv6 ? "%s[%s]:%u" : "%s%s:%u", user.c_str(), peer.ip, peer.port);
            info->remoteTarget = buf;
        }
    }
    for (int i = 0; i < rrCount; ++i) info->routeSet.push_front(hdrOf(msg, "Record-Route", i));
    if (!insertInfo(h, info)) {
        // The table did not take the session, so it is still owned here.
        delete info;
        return SIP_ERR_INVALID;
    }
    sipPdu_setCid(pdu, static_cast<int>(info->did));
    sipPdu_setDid(pdu, static_cast<int>(info->did));
    return SIP_OK;
}

static int handleNoAnswer(SipSessionInternal* h, SipPdu* pdu) {
    // An outgoing INVITE ended without an answer. The session is removed first, so in the callback
    // the did only tells the application which call ended and can no longer be used to build
    // requests.
    SipLock lock(h->objLock);
    std::string callId = callIdOf(pdu->msg);
    if (callId.empty()) {
        SIP_LOG(2, "sipCallHandler_handleInitInviteNoAns callId is NULL, method: %d\n",
                sip_msgGetMethod(pdu->msg));
        return SIP_ERR_FAILED;
    }
    SipSessionInfo* info = byCallId(h, callId);
    if (!info) return SIP_ERR_FAILED;
    int did = static_cast<int>(info->did);
    SIP_LOG(5, "remove call dialog. did[%d]\n", did);
    removeInfo(h, info);
    SipCallNoAnswerCb cb = h->callbacks.onInviteNoAnswer;
    lock.unlock();
    if (cb) cb(h, did, h->user);
    return SIP_OK;
}

// A CANCEL needs two answers: 200 for the CANCEL itself and 487 for the INVITE it stops. Both
// carry the call's local tag, so that the peer can assign them to the same dialog. Called with
// objLock held, before the session is removed.
static void answerCancel(SipSessionInternal* h, SipPdu* pdu) {
    SipMsg* cancel = pdu->msg;
    SipSessionInfo* info = byDid(h, sipPdu_getDid(pdu));
    std::string localTag = info ? info->localTag : std::string();
    uint32_t inviteTid = info ? info->inviteTid : 0;
    if (!h->trMgr) return;
    SipMsg* ok = sip_msgCreate();
    if (ok && sip_msgCreateResponse(200, cancel, ok) == SIP_OK) {
        if (!localTag.empty()) sip_msgSetToTag(ok, localTag.c_str());
        sip_msgAddUserAgent(ok, h->config->userAgent);
        sip_transactionMgrSendMsg(h->trMgr, ok, nullptr);
    }
    if (ok) sip_msgDecRef(ok);
    SipMsg* invite =
        inviteTid > 0 ? sip_transactionMgrGetRequest(h->trMgr, static_cast<int>(inviteTid)) : nullptr;
    if (!invite) {
        // If the INVITE is no longer available, one is rebuilt from the CANCEL. This works because
        // a CANCEL carries the INVITE's Call-ID, From, To, CSeq number and top Via; only the
        // method has to be changed back.
        invite = sip_msgCreate();
        if (invite &&
            (sip_msgClone(invite, cancel) != SIP_OK || sip_msgSetMethodStr(invite, "INVITE") != SIP_OK ||
             sip_msgUpdateCSeqMethod(invite, "INVITE") != SIP_OK)) {
            sip_msgDecRef(invite);
            invite = nullptr;
        }
    }
    if (!invite) return;
    SipMsg* terminated = sip_msgCreate();
    if (terminated && sip_msgCreateResponse(487, invite, terminated) == SIP_OK) {
        if (!localTag.empty()) sip_msgSetToTag(terminated, localTag.c_str());
        sip_msgAddUserAgent(terminated, h->config->userAgent);
        sip_transactionMgrSendMsg(h->trMgr, terminated, nullptr);
    }
    if (terminated) sip_msgDecRef(terminated);
    sip_msgDecRef(invite);
}

static int handleReq(SipSessionInternal* h, SipPdu* pdu, uint32_t tportKey) {
    SipMsg* msg = pdu->msg;
    int method = sip_msgGetMethod(msg);
    int evt = sipPdu_getTuEventType(pdu);
    // A nonzero event type means that this side's own request ended without an answer, not that a
    // request came in. BYE and CANCEL then end the call silently, while an INVITE is reported
    // through onInviteNoAnswer.
    if (evt != 0) {
        if (method == SIP_METHOD_BYE || method == SIP_METHOD_CANCEL) {
            SipLock lock(h->objLock);
            std::string callId = callIdOf(msg);
            if (callId.empty()) {
                SIP_LOG(2, "sipCallHandler_checkReq callId is NULL, method: %d\n", method);
                return SIP_ERR_FAILED;
            }
            SIP_LOG(5, "remove call dialog. callId[%s]\n", callId.c_str());
            removeInfo(h, byCallId(h, callId));
            return SIP_OK;
        }
        // handleNoAnswer takes the lock itself, so this has to happen before it is taken below.
        if (method == SIP_METHOD_INVITE) return handleNoAnswer(h, pdu);
        SIP_LOG(3, "TuEvent Error : %d, method is : %d\n", evt, method);
        return SIP_ERR_INVALID;
    }
    SipLock lock(h->objLock);
    SIP_LOG(5, "In CallHandler: msg Type : %d\n", method);
    if (!h->config) return SIP_ERR_INVALID;
    int check = checkReq(h, pdu, tportKey);
    if (check < 0) {
        SIP_LOG(3, "sipCallHandler_checkReq eventType: %d, method is : %d,check[%d]\n", evt, method, check);
        return SIP_ERR_INVALID;
    }
    // Copied under the lock, because the callbacks run after it is released and setCallback may
    // change the table meanwhile.
    const SipCallCallbacks cb = h->callbacks;
    switch (method) {
        case SIP_METHOD_INVITE:
            if (check == 1) {
                int ret = handleInitInvite(h, pdu, tportKey);
                lock.unlock();
                // The application hears of a call only if its session was set up.
                if (ret == SIP_OK) runReq(h, cb.onInvite, cb.onInvite2, pdu, "onInvite");
                return ret;
            }
            lock.unlock();
            runReq(h, cb.onReInvite, cb.onReInvite2, pdu, "onReInvite");
            return SIP_OK;
        case SIP_METHOD_ACK: {
            SipSessionInfo* info = byCallId(h, callIdOf(msg));
            if (!info) return SIP_ERR_INVALID;
            // The peer sends an ACK for each repeated 2xx; only the first is reported.
            if (info->state == SipSession_ack) {
                SIP_LOG(5, "re-transmit ack not process\n");
                return SIP_OK;
            }
            // Also ends the resending: a 2xx timer that fires from now on finds the state changed
            // and does nothing.
            info->state = SipSession_ack;
            lock.unlock();
            runReq(h, cb.onAck, nullptr, pdu, "onAck");
            return SIP_OK;
        }
        case SIP_METHOD_BYE: {
            // Saved before the callback. The session stays usable while onBye runs and is removed
            // afterwards; it is looked up anew by did, since the application may have removed it
            // in the meantime.
            int did = sipPdu_getDid(pdu);
            lock.unlock();
            runReq(h, cb.onBye, nullptr, pdu, "onBye");
            SipLock again(h->objLock);
            sipCallHandler_sendQuickAnswer(h, 200, msg);
            SIP_LOG(5, "remove call dialog. did[%d]\n", did);
            removeInfo(h, byDid(h, did));
            return SIP_OK;
        }
        case SIP_METHOD_CANCEL: {
            // The answers go out before the application is told, so a slow callback does not delay
            // them.
            answerCancel(h, pdu);
            int did = sipPdu_getDid(pdu);
            lock.unlock();
            runReq(h, cb.onCancel, nullptr, pdu, "onCancel");
            SipLock again(h->objLock);
            SIP_LOG(5, "remove call dialog. did[%d]\n", did);
            removeInfo(h, byDid(h, did));
            return SIP_OK;
        }
        default:
            SIP_LOG(2, "sipCallHandler_handleReq unkonwn method: %d\n", method);
            return SIP_ERR_INVALID;
    }
}

// Answers a challenge to this side's request with credentials: true when a
// new request went out. The credentials are kept for the rest of the call.
static bool answerChallenge(SipSessionInternal* h, SipPdu* rsp, SipSessionInfo* info, int status) {
    if (!h->trMgr) return false;
    // The response's tid leads to the request that was challenged, on which the new one is based.
    SipMsg* orig = sip_transactionMgrGetRequest(h->trMgr, sipPdu_getTid(rsp));
    if (!orig) return false;
    // The retry is a new request and needs a higher number: a challenged INVITE 1 goes out again
    // as 2. Storing it in the session makes the later ACK carry 2 as well.
    info->localCseq = static_cast<uint32_t>(advance(static_cast<int32_t>(info->localCseq)));
    const SipStackConfig* cfg = h->config;
    SipMsg* req = sip_buildAuthReqFromMsg(orig, rsp->msg, info->localCseq, cfg->userID, cfg->userName,
                                          cfg->password, status);
    sip_msgDecRef(orig);
    // A false result makes handleRsp treat the challenge as a final failure: the session is
    // removed, and for an INVITE the application is told.
    if (!req) return false;
    sip_msgAddUserAgent(req, cfg->userAgent);
    int proto = sip_msgGetViaProto(req, 0);
    h->localAddr.netProto = proto >= 0 ? static_cast<uint32_t>(proto) : 0;
    // The new INVITE is a new client transaction: CANCEL must find it.
    const char* branch = nullptr;
    if (sip_msgGetMethod(req) == SIP_METHOD_INVITE && sip_msgGetViaBranch(req, 0, &branch) == SIP_OK &&
        branch)
        info->branchId = branch;
    // A 407 comes from a proxy and is answered in a different header from a 401. The value is kept
    // where buildReqPduInCall picks it up.
    const char* name = status == 407 ? "Proxy-Authorization" : "Authorization";
    std::string value = hdrOf(req, name);
    if (status == 407)
        info->proxyAuthorization = value;
    else
        info->authorization = value;
    int ret = sip_transactionMgrSendMsg(h->trMgr, req, &h->localAddr);
    sip_msgDecRef(req);
    return ret == SIP_OK;
}

// Handles responses to this side's INVITE, BYE and CANCEL. A challenge or a repeated 2xx may be
// settled here without the application; the outcome of an INVITE is reported through onInviteRsp
// after the session has been updated or removed.
static int handleRsp(SipSessionInternal* h, SipPdu* pdu, uint32_t tportKey) {
    SipMsg* msg = pdu->msg;
    int method = sip_msgGetMethod(msg);
    if (method != SIP_METHOD_INVITE && method != SIP_METHOD_BYE && method != SIP_METHOD_CANCEL) return SIP_OK;
    SipLock lock(h->objLock);
    if (!h->config) return SIP_ERR_INVALID;
    const SipCallCallbacks cb = h->callbacks;
    std::string callId = callIdOf(msg);
    if (callId.empty()) {
        SIP_LOG(3, "sip_msgGetCallId failed\n");
        return SIP_ERR_INVALID;
    }
    int status = sipResponsePdu_getStatus(pdu);
    SipSessionInfo* info = byCallId(h, callId);
    if (method == SIP_METHOD_BYE) {
        // The call ends with its BYE transaction; a challenged BYE is
        // answered once with credentials and keeps the call until then.
        if (info && (status == 401 || status == 407) && answerChallenge(h, pdu, info, status)) return SIP_OK;
        // Whatever the final status, the call is over once its BYE is answered. No callback
        // reports this.
        if (status >= 200 && info) {
            SIP_LOG(5, "remove call dialog. callId[%s]\n", callId.c_str());
            removeInfo(h, info);
        }
        return SIP_OK;
    }
    // Reached, for example, by the 487 to an INVITE whose CANCEL was already confirmed, as that
    // confirmation removed the session. The application still gets the response, without a did
    // being set here.
    if (!info) {
        SIP_LOG(3, "can't find this session: %s\n", callId.c_str());
        lock.unlock();
        runRsp(h, cb.onInviteRsp, pdu, "onInviteRsp");
        return SIP_ERR_INVALID;
    }
    uint32_t cseq = 0;
    sip_msgGetCSeqNum(msg, &cseq);
    // A 2xx whose number matches the stored ACK is a repeat, meaning the ACK did not arrive in
    // time. The ACK is sent again and the application is not told twice. After ACK 1, another 2xx
    // with number 1 ends here, while the 2xx to a re-INVITE numbered 2 goes on.
    if (status >= 200 && status < 300 && info->lastAck) {
        uint32_t ackCseq = 0;
        sip_msgGetCSeqNum(info->lastAck, &ackCseq);
        if (ackCseq == cseq && method == SIP_METHOD_INVITE) {
            SIP_LOG(4, "re-transmit ack!\n");
            // Works on a copy, so the handle's own address keeps its transport setting.
            NetworkCfg local = h->localAddr;
            local.netProto = static_cast<uint32_t>(info->ackNetProto);
            uint32_t key = tportKey;
            sip_transactionMgrSendMsg2(h->trMgr, info->lastAck, &local, &key);
            return SIP_OK;
        }
    }
    sipPdu_setCid(pdu, static_cast<int>(info->did));
    sipPdu_setDid(pdu, static_cast<int>(info->did));
    if (method == SIP_METHOD_CANCEL) {
        // A confirmed CANCEL ends the session at once. If it is refused, the INVITE may still
        // finish by itself, so the session is kept for cancelTimeout, or removed now if no timer
        // can be armed.
        if (status >= 200 && status < 300) {
            SIP_LOG(5, "remove call dialog. did[%d]\n", info->did);
            removeInfo(h, info);
        } else if (status >= 200 && !armTimer(h, ESipStackTuEvent_CancelTimeOut, info->did, info->tportKey,
                                              h->cancelTimeout)) {
            removeInfo(h, info);
        }
        return SIP_OK;
    }
    if ((status == 401 || status == 407) && answerChallenge(h, pdu, info, status)) return SIP_OK;
    if (status >= 300) {
        SIP_LOG(5, "remove call dialog. did[%d]\n", info->did);
        // Removed before the callback, so the application can no longer build requests for this
        // did there.
        removeInfo(h, info);
        lock.unlock();
        runRsp(h, cb.onInviteRsp, pdu, "onInviteRsp");
        return SIP_OK;
    }
    // A 100 is skipped, as it tells nothing about the dialog and need not carry a To tag.
    if (status > 100) {
        bool final = status >= 200;
        if (final && sip_msgValidityCheck(msg) != SIP_OK) {
            SIP_LOG(5, "the msg has bad format!\n");
            removeInfo(h, info);
            return SIP_ERR_INVALID;
        }
        std::string toUri = toUriOf(msg), toTag;
        if (toUri.empty() || !toTagOf(msg, &toTag)) {
            SIP_LOG(2, toUri.empty() ? "Failed to get To Uri\n" : "Failed to get To tag!\n");
            // A malformed provisional response is merely ignored, since a usable one may follow;
            // after a malformed final one the session cannot go on. Neither is reported to the
            // application.
            if (final) removeInfo(h, info);
            return SIP_ERR_INVALID;
        }
        // Overwritten by each later response, so the values of the 2xx finally count, even if an
        // earlier ringing response came from another device.
        info->remoteUri = toUri;
        info->remoteTag = toTag;
        std::string contact = hdrOf(msg, "Contact");
        if (!contact.empty()) info->remoteTarget = bareUri(contact);
        int rr = sip_msgGetHdrCnt(msg, "Record-Route");
        if (rr > 0) {
            // The list is replaced rather than extended, because successive responses repeat the
            // same proxies.
            info->routeSet.clear();
            // Record-Route is in the order the proxies were passed; the caller
            // routes through them in reverse (RFC 3261 section 12.1.2).
            for (int i = 0; i < rr; ++i) info->routeSet.push_front(hdrOf(msg, "Record-Route", i));
        }
    }
    lock.unlock();
    runRsp(h, cb.onInviteRsp, pdu, "onInviteRsp");
    return SIP_OK;
}

// Entry point for INVITE, ACK, BYE and CANCEL. If both PDUs are given, the request is handled and
// the response ignored. The PDU is not released here and stays with the caller.
int sipCallHandler_handle(SipSessionInternal* h, SipPdu* req, SipPdu* rsp, uint32_t tportKey) {
    if (!valid(h)) return SIP_ERR_INVALID;
    if (req && req->msg) return handleReq(h, req, tportKey);
    if (rsp && rsp->msg) {
        if (sipPdu_getTuEventType(rsp) != 0) return SIP_ERR_INVALID;
        return handleRsp(h, rsp, tportKey);
    }
    return SIP_ERR_INVALID;
}

// RFC 3261 section 12.2: a request within a dialog carries the dialog's
// remote tag in From and its local tag in To; a response carries the local
// tag in From.
static bool tagsMatch(const SipSessionInfo* info, SipMsg* msg, bool isRequest) {
    std::string fromTag, toTag;
    fromTagOf(msg, &fromTag);
    toTagOf(msg, &toTag);
    if (isRequest) {
        // While the peer's tag is unknown, only the local tag decides.
        if (!info->remoteTag.empty() && fromTag != info->remoteTag) return false;
        return toTag == info->localTag;
    }
    return fromTag == info->localTag;
}

// Entry point for requests and responses inside a call that have no part in setting it up or
// ending it, such as INFO or REFER. Tags and numbers are checked under the lock, then one callback
// is chosen by method and run without it. The callback, not this function, has to see to the
// answer of an accepted request.
int sipCallHandler_handle2(SipSessionInternal* h, SipPdu* req, SipPdu* rsp) {
    if (!valid(h)) return SIP_ERR_INVALID;
    SipPdu* pdu = req ? req : rsp;
    if (!pdu || !pdu->msg) return SIP_ERR_INVALID;
    SipMsg* msg = pdu->msg;
    uint32_t cseq = 0;
    int ret = sip_msgGetCSeqNum(msg, &cseq);
    std::string callId = callIdOf(msg);
    if (ret != SIP_OK || callId.empty()) {
        SIP_LOG(3, "sip_msgGetCSeqNum or sip_msgGetCallId failed!\n");
        return ret;
    }
    SipLock lock(h->objLock);
    SipSessionInfo* info = byCallId(h, callId);
    if (!info) return SIP_ERR_INVALID;
    int method = sip_msgGetMethod(msg);
    int evt = sipPdu_getTuEventType(pdu);
    if (evt != 0) {
        SIP_LOG(3, "TuEvent Error : %d, method is : %d, type is : %d\n", evt, method, req ? 0 : 1);
        return SIP_ERR_FAILED;
    }
    if (!tagsMatch(info, msg, req != nullptr)) {
        SIP_LOG(3, "dialog tags do not match, method: %d\n", method);
        if (req) sipCallHandler_sendQuickAnswer(h, 481, msg);
        return SIP_OK;
    }
    if (req) {
        // Stricter than checkReq: the number must rise with each request, and both functions share
        // the same counter. After an INFO 11, a MESSAGE 11 gets 500 and a MESSAGE 12 passes.
        if (cseq <= info->remoteLastCseq) {
            SIP_LOG(3, "the cseq is out of order. req cseq is %u, remote cseq is %u\n", cseq,
                    info->remoteLastCseq);
            sipCallHandler_sendQuickAnswer(h, 500, msg);
            return SIP_OK;
        }
        info->remoteLastCseq = cseq;
    }
    sipPdu_setCid(pdu, static_cast<int>(info->did));
    sipPdu_setDid(pdu, static_cast<int>(info->did));
    const SipCallCallbacks cb = h->callbacks;
    lock.unlock();
    // Methods without a case below end up in these general callbacks.
    SipCallReqCb rq = cb.onInCall;
    SipCallRspCb rs = cb.onInCallRsp;
    switch (method) {
        case SIP_METHOD_INFO:
            rq = cb.onInfo;
            rs = cb.onInfoRsp;
            break;
        case SIP_METHOD_MESSAGE:
            rq = cb.onMessage;
            rs = cb.onMessageRsp;
            break;
        case SIP_METHOD_NOTIFY:
            rq = cb.onNotify;
            rs = cb.onNotifyRsp;
            break;
        case SIP_METHOD_OPTIONS:
            rq = cb.onOptions;
            rs = cb.onOptionsRsp;
            break;
        case SIP_METHOD_REFER:
            rq = cb.onRefer;
            rs = cb.onReferRsp;
            break;
        default:
            break;
    }
    SIP_LOG(5, "enter method : %d. tid[%d], did[%d]\n", method, sipPdu_getTid(pdu), sipPdu_getDid(pdu));
    if (req && rq) rq(h, pdu, h->user);
    if (!req && rs) rs(h, pdu, h->user);
    SIP_LOG(5, "leave method : %d. tid[%d], did[%d]\n", method, sipPdu_getTid(pdu), sipPdu_getDid(pdu));
    return SIP_OK;
}

// Handles events from armTimer. Since timers are not cancelled, an event may come after its reason
// is gone, so it is checked against the session's present state before anything is done. The event
// is not freed here.
int sipCallHandler_handleTuTimeoutEvent(SipSessionInternal* h, SipTuTimerEvent* event) {
    if (!valid(h) || !event) return SIP_ERR_INVALID;
    SipLock lock(h->objLock);
    SipSessionInfo* info = byDid(h, static_cast<int>(event->did));
    if (!info) return SIP_ERR_INVALID;
    int type = static_cast<int>(event->base.tuEvtType);
    // Comes before the check below, which would reject it: this timer belongs to a call this side
    // placed.
    if (type == ESipStackTuEvent_CancelTimeOut) {
        SIP_LOG(5, "ESipStackTuEvent_CancelTimeOut did[%d]\n", info->did);
        removeInfo(h, info);
        return SIP_OK;
    }
    // Rejects timers whose 2xx has been acknowledged meanwhile or for which no copy is held.
    if (info->type != CALLEE || info->state != SipSession_200ok || !info->lastOk) {
        SIP_LOG(2, "info->type != CALLEE || info->state != SipSession_200ok tid:%d\n", event->base.tid);
        return SIP_ERR_INVALID;
    }
    if (type == ESipStackTuEvent_CloseCallTimeOut) {
        SipMsg* ok = info->lastOk;
        // Removing the session gives up its reference to the 2xx, so an extra one is taken for the
        // callback.
        sip_msgAddRef(ok);
        int did = static_cast<int>(info->did);
        SIP_LOG(2, "ESipStackTuEvent_CloseCallTimeOut tid:%d, did:%d\n", event->base.tid, did);
        removeInfo(h, info);
        SipCallRspCb cb = h->noAck;
        void* user = h->user;
        lock.unlock();
        // The application gets the unacknowledged 2xx as a PDU carrying the old did. The PDU is
        // released right after the callback returns, so the callback must not keep the pointer.
        SipPdu* pdu = sip_tuWrapResponse(ok);
        if (pdu) {
            sipPdu_setDid(pdu, did);
            sipPdu_setCid(pdu, did);
            if (cb) cb(h, pdu, user);
            sipResponsePdu_release(pdu);
        }
        return SIP_OK;
    }
    // RFC 3261 section 13.3.1.4: the 2xx is resent, over the transport the
    // INVITE came in on, until the ACK arrives.
    if (h->trMgr) {
        SipMsg* copy = sip_msgCreate();
        if (copy && sip_msgClone(copy, info->lastOk) == SIP_OK) {
            NetworkCfg local = h->localAddr;
            local.netProto = static_cast<uint32_t>(info->netProto);
            sip_transactionMgrSendMsg2(h->trMgr, copy, &local, &info->tportKey);
        }
        if (copy) sip_msgDecRef(copy);
    }
    if (h->timerCb) {
        // Doubles the wait up to the limit: from 2000 with a maximum of 4000 it becomes 4000 and
        // stays there. The chain ends when the ACK changes the state or the close timer removes
        // the session, because the next event is then rejected and arms no successor.
        info->retranCur = std::min(2 * info->retranCur, info->retranMax);
        if (!armTimer(h, ESipStackTuEvent_ResendOkTimeOut, info->did, info->tportKey, info->retranCur))
            return SIP_ERR_INVALID;
    }
    return SIP_OK;
}
