// SUBSCRIBE/NOTIFY dialogs (RFC 6665) on both sides: the subscriber sends
// SUBSCRIBE and receives NOTIFY, the notifier answers SUBSCRIBE and sends
// NOTIFY. Refreshing and ending subscriptions is left to the user: the
// handler records the expiry only to state it in NOTIFY requests.
#include <stdio.h>
#include <stdlib.h>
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

static const char* const kSipLogFile = "Src/TransactionUser/SipSubscribeHandler";

// Written into the handle on creation and compared at the entry of the public functions that take
// a handle, so that a pointer to some other record is refused with an error.
enum : uint32_t { SIP_MAGIC_SUBSCRIBE = 0x12429D0Au };
enum { SUB_SUBSCRIBER = 0, SUB_NOTIFIER = 1 };

namespace {

// One subscription. A filed record belongs to the dialog table, which finds it by did and by
// Call-ID, and it is read and changed under objLock. The did is assigned on insertion, so it means
// nothing before that.
struct SipSubDialogInfo {
    uint32_t did = 0;
    std::string callId;
    // On the subscriber side this is the From tag of the SUBSCRIBE being sent. On the notifier
    // side it stays empty until the first response to the SUBSCRIBE is built, whose To tag is then
    // kept.
    std::string localTag;
    // Empty on the subscriber side until a 2xx brings the peer's To tag; the notifier takes it
    // from the From header of the initial SUBSCRIBE.
    std::string remoteTag;
    // Number of the last request built for this dialog. It starts at 1 because the initial
    // SUBSCRIBE is created with CSeq 1, so the first refresh carries 2; the first NOTIFY of a
    // notifier dialog carries 2 as well.
    int32_t localCseq = 1;
    // Last CSeq accepted from the peer. The starting 0 lets a first NOTIFY with CSeq 1 pass the
    // order check.
    uint32_t remoteCseq = 0;
    std::string remoteUri;
    std::string localUri;
    // Where later requests of the dialog are addressed: the peer's Contact once it is known.
    // buildInDialog falls back to remoteUri when this is empty.
    std::string remoteTarget;
    std::list<std::string> routeSet;
    int32_t role = SUB_SUBSCRIBER;
    uint32_t expires = 0;
    // A point in time in milliseconds on the clock that nowMs reads, whereas expires is a duration
    // in seconds.
    uint64_t expiryTime = 0;
    int32_t ipv6 = 0;
};

}  // namespace

struct SipSubscribInternal {
    uint32_t magic;
    // Guards the dialogs and the settings below. Code that holds it calls helpers that lock it
    // again, such as sipSubscribeHandler_removeDialog and sipSubscribeHandler_sendQuickAnswer, so
    // it has to be a mutex that its owner can lock repeatedly; with a plain one the first refused
    // request would block its own thread.
    SipMutex* objLock;
    SipSubscribeCallbacks callbacks;
    void* user;
    // Borrowed, not copied: the record must outlive its use here, or be replaced through
    // sipSubscribeHandler_setConfig first.
    const SipStackConfig* config;
    // Shared by the requests of all dialogs. The address and port are set with the configuration,
    // but netProto is overwritten just before a send, so setting it and sending must stay under
    // one hold of objLock; otherwise another thread could switch the transport in between.
    NetworkCfg sendAddr;
    SipTransactionMgr* trMgr;
    sip_tu::DialogTable<SipSubDialogInfo>* dialogs;
    SipSubscribeClock clock;
    void* clockUser;
};

static bool sipSubscribeHandler_checkValid(SipSubscribInternal* h) {
    if (!h) {
        SIP_LOG(2, "sipSubscribeHandler is invalid\n");
        return false;
    }
    if (h->magic != SIP_MAGIC_SUBSCRIBE) {
        SIP_LOG(2, "sipSubscribeHandler private data is invalid\n");
        return false;
    }
    return true;
}

// ---- small readers -------------------------------------------------------------

using sip_tu::bareUri;
using sip_tu::callIdOf;
using sip_tu::fromTagOf;
using sip_tu::hdrOf;
using sip_tu::toTagOf;
// Runs one of the message's URI getters into a local buffer. On failure out keeps its old content,
// so callers test the result and not the string.
static bool uriOf(int (*get)(SipMsg*, char*, int32_t), SipMsg* msg, std::string* out) {
    char buf[256];
    if (get(msg, buf, sizeof(buf)) != SIP_OK) return false;
    *out = buf;
    return true;
}
// Next CSeq number, kept within 1 to INT32_MAX: 7 gives 8, while INT32_MAX or a negative value
// gives 1, which avoids signed overflow.
static int32_t advance(int32_t v) { return v >= 0 && v < INT32_MAX ? v + 1 : 1; }

// The installed clock wins over the system time. Expiry times are stored from this source and
// later compared with it, so changing the clock while dialogs exist makes their remaining time
// meaningless.
static uint64_t nowMs(SipSubscribInternal* h) {
    return h->clock ? h->clock(h->clockUser) : sip_getCurrentMilliSecond();
}

// ---- dialogs -------------------------------------------------------------------

static SipSubDialogInfo* byCallId(SipSubscribInternal* h, const std::string& callId) {
    return h->dialogs->byCallId(callId);
}
// Callers of both lookups hold objLock and must not use the result after releasing it or after
// removing the dialog, because the table owns the record.
static SipSubDialogInfo* byDid(SipSubscribInternal* h, int did) { return h->dialogs->byDid(did); }

// Removes a dialog from both maps and frees it; false for an unknown id.
static bool sipSubscribeHandler_removeDialog(SipSubscribInternal* h, int did) {
    // Some callers already hold this lock and others do not. Taking it here covers both and keeps
    // lookup and removal in one step.
    SipLock lock(h->objLock);
    SipSubDialogInfo* info = byDid(h, did);
    if (!info) {
        SIP_LOG(3, "can't find the dialog: %d\n", did);
        return false;
    }
    h->dialogs->remove(info);
    return true;
}

// Files a new dialog under the next id; false when its Call-ID is taken.
static bool insertDialog(SipSubscribInternal* h, SipSubDialogInfo* info) {
    // A refused record is not freed here; it still belongs to the caller, who must delete it. On
    // success the table takes it over and info->did is set.
    if (!h->dialogs->insert(info)) {
        SIP_LOG(2, "sip_mapInsert info failed, callid is %s\n", info->callId.c_str());
        return false;
    }
    return true;
}

// ---- lifecycle -------------------------------------------------------------------

SipSubscribInternal* sipSubscribeHandler_create(void) {
    SipSubscribInternal* h =
        sip_tu::newDialogHandle<SipSubscribInternal>(SIP_TU_SITE, "SipSubscribInternal", "dialogMap");
    if (!h) return nullptr;
    h->magic = SIP_MAGIC_SUBSCRIBE;
    return h;
}

int sipSubscribeHandler_release(SipSubscribInternal* h) {
    if (!sipSubscribeHandler_checkValid(h)) return SIP_ERR_INVALID;
    sip_tu::freeDialogHandle(SIP_TU_SITE, h);
    return SIP_OK;
}

int sipSubscribeHandler_setCallback(SipSubscribInternal* h, const SipSubscribeCallbacks* cbs, void* user) {
    if (!sipSubscribeHandler_checkValid(h)) return SIP_ERR_INVALID;
    SipLock lock(h->objLock);
    // The set is copied whole, and null switches all callbacks off. Handlers copy what they need
    // before they unlock, so an event already on its way to the user still goes to the old
    // callback.
    if (cbs)
        h->callbacks = *cbs;
    else
        memset(&h->callbacks, 0, sizeof(h->callbacks));
    h->user = user;
    return SIP_OK;
}

SipSubscribeCallbacks* sipSubscribeHandler_getCallback(SipSubscribInternal* h, void** user) {
    if (!sipSubscribeHandler_checkValid(h)) return nullptr;
    SipLock lock(h->objLock);
    if (user) *user = h->user;
    return &h->callbacks;
}

int sipSubscribeHandler_setConfig(SipSubscribInternal* h, const SipStackConfig* cfg) {
    if (!sipSubscribeHandler_checkValid(h)) return SIP_ERR_INVALID;
    SipLock lock(h->objLock);
    // sendAddr is worked out once, here. A listen address or port changed later inside the same
    // record has no effect on sending until this function is called again. A null cfg zeroes
    // sendAddr.
    h->config = cfg;
    sip_tuLocalAddr(cfg, &h->sendAddr);
    return SIP_OK;
}

int sipSubscribeHandler_setTrMgr(SipSubscribInternal* h, SipTransactionMgr* mgr) {
    if (!sipSubscribeHandler_checkValid(h)) return SIP_ERR_INVALID;
    SipLock lock(h->objLock);
    // Null is accepted and stops traffic: the send functions then release the PDU and fail, and
    // quick answers are dropped.
    h->trMgr = mgr;
    return SIP_OK;
}

int sipSubscribeHandler_clear(SipSubscribInternal* h) {
    if (!sipSubscribeHandler_checkValid(h)) return SIP_ERR_INVALID;
    SipLock lock(h->objLock);
    // Callbacks, configuration and clock survive a clear, but a manager must be set again before
    // anything can be sent.
    h->trMgr = nullptr;
    h->dialogs->clear();
    return SIP_OK;
}

int sipSubscribeHandler_setClock(SipSubscribInternal* h, SipSubscribeClock clock, void* user) {
    if (!sipSubscribeHandler_checkValid(h)) return SIP_ERR_INVALID;
    SipLock lock(h->objLock);
    h->clock = clock;
    h->clockUser = user;
    return SIP_OK;
}

int sipSubscribeHandler_setNextDid(SipSubscribInternal* h, int did) {
    if (!sipSubscribeHandler_checkValid(h)) return SIP_ERR_INVALID;
    SipLock lock(h->objLock);
    // Dialog ids start at 1, so zero and negative values are raised to it.
    h->dialogs->setNextDid(did > 0 ? did : 1);
    return SIP_OK;
}

int sipSubscribeHandler_dialogCount(SipSubscribInternal* h) {
    if (!sipSubscribeHandler_checkValid(h)) return SIP_ERR_INVALID;
    SipLock lock(h->objLock);
    return static_cast<int>(h->dialogs->size());
}

int sipSubscribeHandler_sipMapStrCmpProc(const void* a, const void* b) {
    return strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
}

int sipSubscribeHandler_sipMapIntCmpProc(const void* a, const void* b) {
    return *static_cast<const int*>(a) - *static_cast<const int*>(b);
}

int sipSubscribeHandler_removeSubscription(SipSubscribInternal* h, int did) {
    if (!sipSubscribeHandler_checkValid(h)) return SIP_ERR_INVALID;
    SIP_LOG(5, "remove sub dialog. did[%d]\n", did);
    // An unknown did is only logged and the caller still gets SIP_OK, so removing a subscription
    // twice does no harm.
    sipSubscribeHandler_removeDialog(h, did);
    return SIP_OK;
}

// ---- incoming ----------------------------------------------------------------------

// Answers a request at once; endAtOnce ends the server transaction without
// its Completed wait. Failures are silent.
static void sipSubscribeHandler_sendQuickAnswer(SipSubscribInternal* h, int status, SipMsg* req,
                                                int endAtOnce) {
    const char* failed = nullptr;
    SipMsg* rsp = sip_tuCreateResponse(req, status, &failed);
    if (!rsp) return;
    // Several callers are already inside objLock here, which is why it must allow nested locking.
    // Without a manager the response is simply released.
    SipLock lock(h->objLock);
    if (h->trMgr) {
        if (h->config) sip_msgAddUserAgent(rsp, h->config->userAgent);
        // No send address is given for a response, unlike for requests, which pass sendAddr.
        sip_transactionMgrSendMsg3(h->trMgr, rsp, nullptr, static_cast<uint32_t>(endAtOnce));
    }
    sip_msgDecRef(rsp);
}

// A new notifier dialog from an initial SUBSCRIBE; -2 when refused (answered).
static int createNotifierDialog(SipSubscribInternal* h, SipMsg* msg, const std::string& callId, uint32_t cseq,
                                SipSubDialogInfo** out) {
    std::string fromTag = fromTagOf(msg), fromUri, toUri;
    // These four values identify the dialog and its two ends. They are checked before anything is
    // allocated, so a refusal has nothing to undo. The caller has already turned away an empty
    // Call-ID.
    if (callId.empty() || fromTag.empty() || !uriOf(sip_msgGetFromUri, msg, &fromUri) ||
        !uriOf(sip_msgGetToUri, msg, &toUri)) {
        SIP_LOG(2, "Bad Request\n");
        sipSubscribeHandler_sendQuickAnswer(h, 400, msg, 0);
        return SIP_ERR_INVALID;
    }
    // A To tag means the peer believes it is inside a dialog, yet the caller found none under this
    // Call-ID. Answering 481 tells it that the subscription is gone, instead of silently starting
    // another one.
    if (!toTagOf(msg).empty()) {
        SIP_LOG(3, "can't find this refresh sub dialog : %s\n", callId.c_str());
        sipSubscribeHandler_sendQuickAnswer(h, 481, msg, 1);
        return SIP_ERR_INVALID;
    }
    std::string contact = hdrOf(msg, "Contact");
    SipSubDialogInfo* info = new (std::nothrow) SipSubDialogInfo();
    if (!info) {
        SIP_LOG(2, "SIP_MALLOC SipSubDialogInfo failed\n");
        return SIP_ERR_INVALID;
    }
    NetworkCfg peer;
    memset(&peer, 0, sizeof(peer));
    sip_msgGetFromIpInfo(msg, &peer);
    info->callId = callId;
    info->remoteTag = fromTag;
    info->remoteCseq = cseq;
    info->remoteUri = fromUri;
    info->localUri = toUri;
    info->role = SUB_NOTIFIER;
    // Remembered per dialog because it later selects the Contact of responses and in-dialog
    // requests, and the brackets in the address built below.
    info->ipv6 = peer.ipType == 1 ? 1 : 0;
    uint32_t expires = 0;
    if (sip_msgGetExpires(msg, &expires) == SIP_OK) info->expires = expires;
    if (!contact.empty()) {
        info->remoteTarget = bareUri(contact);
    } else {
        SIP_LOG(3, "Req missing Contact header, Sipstack will create by self!!!\n");
        size_t at = fromUri.find('@');
        if (at == std::string::npos) {
            info->remoteTarget = fromUri;
        } else {
            char buf[256];
            std::string user = fromUri.substr(0, std::min<size_t>(at + 1, 127));
            snprintf(buf, sizeof(buf), info->ipv6 ? "%s[%s]:%u" : "%s%s:%u", user.c_str(), peer.ip,
                     peer.port);
            info->remoteTarget = buf;
        }
    }
    int rr = sip_msgGetHdrCnt(msg, "Record-Route");
    for (int i = 0; i < rr; ++i) info->routeSet.push_front(hdrOf(msg, "Record-Route", i));
    // The cast comes before the multiplication because 32 bits overflow above 4294967 seconds:
    // 5000000 s is 5000000000 ms, which needs the wider type.
    info->expiryTime = nowMs(h) + static_cast<uint64_t>(info->expires) * 1000u;
    if (!insertDialog(h, info)) {
        delete info;
        return SIP_ERR_INVALID;
    }
    SIP_LOG(5, "create subdialog.did[%d], callid:<%s>\n", info->did, callId.c_str());
    *out = info;
    return SIP_OK;
}

static int handleSubscribeReq(SipSubscribInternal* h, SipPdu* pdu) {
    SipMsg* msg = pdu->msg;
    std::string callId = callIdOf(msg);
    if (callId.empty()) {
        SIP_LOG(3, "sip_msgGetCallId failed\n");
        return SIP_ERR_INVALID;
    }
    uint32_t cseq = 0;
    if (sip_msgGetCSeqNum(msg, &cseq) != SIP_OK) {
        SIP_LOG(3, "sip_msgGetCSeqNum failed\n");
        return SIP_ERR_INVALID;
    }
    SipLock lock(h->objLock);
    SipSubDialogInfo* info = byCallId(h, callId);
    if (info) {
        std::string fromTag = fromTagOf(msg);
        // In a request from the peer the From tag is the peer's own, so it is compared with
        // remoteTag. A request with a known Call-ID but another tag belongs to a different dialog
        // and must not change this one.
        if (fromTag.empty() || info->remoteTag.empty() || fromTag != info->remoteTag) {
            SIP_LOG(3, "tag mismatch! fromTag : %s, remoteTag : %s\n", fromTag.c_str(),
                    info->remoteTag.c_str());
            sipSubscribeHandler_sendQuickAnswer(h, 481, msg, 0);
            return SIP_ERR_INVALID;
        }
        // A refresh may repeat the last CSeq; only a lower one is out of order.
        if (cseq < info->remoteCseq) {
            // With 5 as the last number, another 5 passes, while 4 is answered with 500 and leaves
            // the dialog unchanged.
            SIP_LOG(3, "the cseq is out of order. req cseq is %d, remote cseq is %d\n",
                    static_cast<int>(cseq), static_cast<int>(info->remoteCseq));
            sipSubscribeHandler_sendQuickAnswer(h, 500, msg, 0);
            return SIP_ERR_INVALID;
        }
        info->remoteCseq = cseq;
        uint32_t expires = 0;
        // A refresh without a readable Expires keeps the earlier duration, and the deadline then
        // restarts from now with it. After a first value of 600, such a refresh gives another 600
        // seconds.
        if (sip_msgGetExpires(msg, &expires) == SIP_OK) info->expires = expires;
        info->expiryTime = nowMs(h) + static_cast<uint64_t>(info->expires) * 1000u;
    } else if (createNotifierDialog(h, msg, callId, cseq, &info) != SIP_OK) {
        return SIP_ERR_INVALID;
    }
    int did = static_cast<int>(info->did);
    sipPdu_setDid(pdu, did);
    // Everything needed after the unlock is copied first: another thread may remove the dialog or
    // replace the callbacks as soon as the lock is free, so info must not be touched below. User
    // code runs outside the lock so that it does not hold up other threads.
    SipSubscribeCallbacks cbs = h->callbacks;
    void* user = h->user;
    lock.unlock();
    int tid = sipPdu_getTid(pdu);
    if (cbs.onSubscribeReq) {
        SIP_LOG(5, "enter onSubscribeReq. tid[%d], did[%d]\n", tid, did);
        cbs.onSubscribeReq(h, pdu, user);
        SIP_LOG(5, "leave onSubscribeReq. tid[%d], did[%d]\n", tid, did);
    }
    // Both callbacks run when both are set, this one with the peer address added. pdu and msg are
    // still used here, so the first callback must leave them alive.
    if (cbs.onSubscribeReq2) {
        std::string host;
        int port = 5060;
        sip_tuPeerAddr(msg, &host, &port);
        SIP_LOG(5, "enter onSubscribeReq2. tid[%d], did[%d]\n", tid, did);
        cbs.onSubscribeReq2(h, pdu, host.empty() ? nullptr : host.c_str(), port, user);
        SIP_LOG(5, "leave onSubscribeReq2. tid[%d], did[%d]\n", tid, did);
    }
    return SIP_OK;
}

static int handleNotifyReq(SipSubscribInternal* h, SipPdu* pdu) {
    SipMsg* msg = pdu->msg;
    std::string callId = callIdOf(msg);
    if (callId.empty()) {
        SIP_LOG(3, "sip_msgGetCallId failed\n");
        return SIP_ERR_INVALID;
    }
    uint32_t cseq = 0;
    if (sip_msgGetCSeqNum(msg, &cseq) != SIP_OK) {
        SIP_LOG(3, "sip_msgGetCSeqNum failed\n");
        return SIP_ERR_INVALID;
    }
    SipLock lock(h->objLock);
    SipSubDialogInfo* info = byCallId(h, callId);
    std::string toTag = toTagOf(msg);
    if (!info) {
        // No dialog and no To tag: this NOTIFY does not claim to belong to a subscription made
        // here. It is left unanswered and the result tells the caller that it was not handled;
        // with a tag it is answered 481 below.
        if (toTag.empty()) return SIP_SUB_NOT_MINE;
        SIP_LOG(3, "can't find this sub dialog : %s\n", callId.c_str());
        sipSubscribeHandler_sendQuickAnswer(h, 481, msg, 1);
        return SIP_ERR_INVALID;
    }
    // The peer puts this side's tag in To. It was stored before the SUBSCRIBE went out, so a
    // NOTIFY that overtakes the 2xx response still matches.
    if (toTag.empty() || toTag != info->localTag) {
        SIP_LOG(3, "tag mismatch! toTag : %s, localTag : %s\n", toTag.c_str(), info->localTag.c_str());
        sipSubscribeHandler_sendQuickAnswer(h, 481, msg, 0);
        return SIP_ERR_INVALID;
    }
    // Stricter than for SUBSCRIBE, since a repeated number is refused too: after 3 both 3 and 2
    // get a 500, and 4 is the lowest accepted.
    if (cseq <= info->remoteCseq) {
        SIP_LOG(3, "the cseq is out of order. req cseq is %d, remote cseq is %d\n", static_cast<int>(cseq),
                static_cast<int>(info->remoteCseq));
        sipSubscribeHandler_sendQuickAnswer(h, 500, msg, 0);
        return SIP_ERR_INVALID;
    }
    info->remoteCseq = cseq;
    int did = static_cast<int>(info->did);
    sipPdu_setDid(pdu, did);
    SipSubscribeMsgCb cb = h->callbacks.onNotifyReq;
    void* user = h->user;
    // From here on only the copies of did, callback and user pointer are used, because the dialog
    // may be removed by another thread.
    lock.unlock();
    int tid = sipPdu_getTid(pdu);
    if (cb) {
        SIP_LOG(5, "enter onNotifyReq. tid[%d], did[%d]\n", tid, did);
        cb(h, pdu, user);
        SIP_LOG(5, "leave onNotifyReq. tid[%d], did[%d]\n", tid, did);
    }
    // The handler accepts the NOTIFY itself, with or without a callback. msg is read again after
    // the callback returns, so the callback must not release the PDU.
    sipSubscribeHandler_sendQuickAnswer(h, 200, msg, 0);
    return SIP_OK;
}

// Sends the SUBSCRIBE again with credentials for a 401/407; false when it
// cannot (the response then ends the dialog and reaches the user).
static bool retryWithCredentials(SipSubscribInternal* h, SipSubDialogInfo* info, SipPdu* rsp, int status) {
    // The repeated request needs a new CSeq. After an initial SUBSCRIBE with 1 the retry carries
    // 2, and the next refresh continues with 3. The step is kept even when no retry can be made.
    info->localCseq = advance(info->localCseq);
    if (!h->trMgr || !h->config) return false;
    // The original request is fetched through the transaction of the response. The reference
    // obtained is dropped once the new request has been built from it.
    SipMsg* orig = sip_transactionMgrGetRequest(h->trMgr, sipPdu_getTid(rsp));
    if (!orig) return false;
    const SipStackConfig* cfg = h->config;
    SipMsg* req = sip_buildAuthReqFromMsg(orig, rsp->msg, static_cast<uint32_t>(info->localCseq), cfg->userID,
                                          cfg->userName, cfg->password, status);
    sip_msgDecRef(orig);
    if (!req) return false;
    sip_msgAddUserAgent(req, cfg->userAgent);
    // The retry uses the transport named in its own Via rather than the configured one, so that
    // header and actual transport agree. An unreadable value falls back to 0, UDP.
    int proto = sip_msgGetViaProto(req, 0);
    h->sendAddr.netProto = proto >= 0 ? static_cast<uint32_t>(proto) : 0;
    sip_transactionMgrSendMsg(h->trMgr, req, &h->sendAddr);
    sip_msgDecRef(req);
    return true;
}

static void removeWithLog(SipSubscribInternal* h, int did) {
    sipSubscribeHandler_removeDialog(h, did);
    SIP_LOG(5, "remove sub dialog. did[%d]\n", did);
}

static int sipSubscribeHandler_handleSubscribeRsp(SipSubscribInternal* h, SipPdu* pdu) {
    SipMsg* msg = pdu->msg;
    std::string callId = callIdOf(msg);
    if (callId.empty()) {
        SIP_LOG(3, "sip_msgGetCallId failed\n");
        return SIP_ERR_INVALID;
    }
    SipLock lock(h->objLock);
    SipSubDialogInfo* info = byCallId(h, callId);
    if (!info) {
        SIP_LOG(3, "can't find this sub dialog : %s\n", callId.c_str());
        return SIP_ERR_INVALID;
    }
    std::string fromTag = fromTagOf(msg);
    // A response repeats the From header of the request it answers, so here the From tag is this
    // side's own, the reverse of the check on an incoming SUBSCRIBE.
    if (fromTag.empty() || fromTag != info->localTag) {
        SIP_LOG(3, "tag mismatch! fromTag : %s, localTag : %s\n", fromTag.c_str(), info->localTag.c_str());
        return SIP_ERR_INVALID;
    }
    int did = static_cast<int>(info->did);
    sipPdu_setDid(pdu, did);
    SipSubscribeMsgCb cb = h->callbacks.onSubscribeRsp;
    void* user = h->user;
    int status = sipResponsePdu_getStatus(pdu);
    // After a successful retry the user is not told about the 401 or 407; the response to the new
    // request arrives here later under the same dialog. If no retry is possible, the status falls
    // through and is treated as a refusal.
    if ((status == 401 || status == 407) && retryWithCredentials(h, info, pdu, status)) return SIP_OK;
    if (status >= 300) {
        // This frees info. The code after the branches relies on did, cb and user, which were
        // copied before it.
        removeWithLog(h, did);
    } else if (status >= 200) {
        std::string toUri;
        if (!uriOf(sip_msgGetToUri, msg, &toUri)) {
            removeWithLog(h, did);
            SIP_LOG(2, "Failed to get To Uri\n");
            return SIP_ERR_INVALID;
        }
        // Provisional responses reach the callback without changing the dialog; the peer's data is
        // taken over from a 2xx.
        info->remoteUri = toUri;
        // The peer's tag is learned once, and the 2xx to a later refresh leaves it alone. A first
        // 2xx without a tag cannot form a dialog, so the record is dropped and the callback is not
        // called.
        if (info->remoteTag.empty()) {
            std::string toTag = toTagOf(msg);
            if (toTag.empty()) {
                removeWithLog(h, did);
                SIP_LOG(2, "Failed to get To tag!\n");
                return SIP_ERR_INVALID;
            }
            info->remoteTag = toTag;
        }
        std::string contact = hdrOf(msg, "Contact");
        // A 2xx without a Contact keeps the target known so far, at first the Request-URI of the
        // SUBSCRIBE.
        if (!contact.empty()) info->remoteTarget = bareUri(contact);
        int rr = sip_msgGetHdrCnt(msg, "Record-Route");
        if (rr > 0) {
            info->routeSet.clear();
            for (int i = 0; i < rr; ++i) info->routeSet.push_back(hdrOf(msg, "Record-Route", i));
        }
    }
    lock.unlock();
    if (cb) {
        int tid = sipPdu_getTid(pdu);
        SIP_LOG(5, "enter onSubscribeRsp. tid[%d], did[%d]\n", tid, did);
        cb(h, pdu, user);
        SIP_LOG(5, "leave onSubscribeRsp. tid[%d], did[%d]\n", tid, did);
    }
    return SIP_OK;
}

static int sipSubscribeHandler_handleNotifyRsp(SipSubscribInternal* h, SipPdu* pdu) {
    SipMsg* msg = pdu->msg;
    std::string callId = callIdOf(msg);
    if (callId.empty()) {
        SIP_LOG(3, "sip_msgGetCallId failed\n");
        return SIP_ERR_INVALID;
    }
    SipLock lock(h->objLock);
    SipSubDialogInfo* info = byCallId(h, callId);
    if (!info) {
        SIP_LOG(4, "can't find this sub dialog : %s, maybe its a outcall msg\n", callId.c_str());
        // Not treated as an error: the result lets the caller offer the response to another owner.
        return SIP_SUB_NOT_MINE;
    }
    std::string fromTag = fromTagOf(msg);
    // The NOTIFY was sent from this side, so its response carries the local tag in From.
    if (fromTag.empty() || fromTag != info->localTag) {
        SIP_LOG(3, "tag mismatch! fromTag : %s, localTag : %s\n", fromTag.c_str(), info->localTag.c_str());
        return SIP_ERR_INVALID;
    }
    int did = static_cast<int>(info->did);
    sipPdu_setDid(pdu, did);
    SipSubscribeMsgCb cb = h->callbacks.onNotifyRsp;
    void* user = h->user;
    lock.unlock();
    if (cb) {
        int tid = sipPdu_getTid(pdu);
        SIP_LOG(5, "enter onNotifyRsp. tid[%d], did[%d]\n", tid, did);
        cb(h, pdu, user);
        SIP_LOG(5, "leave onNotifyRsp. tid[%d], did[%d]\n", tid, did);
    }
    return SIP_OK;
}

int sipSubscribeHandler_handle(SipSubscribInternal* h, SipPdu* pdu) {
    if (!sipSubscribeHandler_checkValid(h)) return SIP_ERR_INVALID;
    // The message is checked before its type, method and event are read, since the code below
    // depends on it being alive.
    if (!pdu || !sip_msgIsLive(pdu->msg)) {
        SIP_LOG(3, "sipSubscribeHandler the message is bad\n");
        return SIP_ERR_INVALID;
    }
    SipMsg* msg = pdu->msg;
    int type = sip_msgGetType(msg);
    int method = sip_msgGetMethod(msg);
    int evt = sipPdu_getTuEventType(pdu);
    if (evt != SIP_TUEVT_MSG) {
        // A transaction of the dialog timed out or got no answer: the peer is
        // gone, so the subscription ends (RFC 6665 section 4.1.2.4).
        SIP_LOG(5, "sipSubscribeHandler type:%d method:%d is unusual\n", evt, method);
        // The event is matched by Call-ID alone. The lookup and the removal share one hold of the
        // lock, so the dialog found is the one removed.
        std::string callId = callIdOf(msg);
        if (callId.empty()) {
            SIP_LOG(3, "sip_msgGetCallId failed\n");
            return SIP_ERR_INVALID;
        }
        SIP_LOG(5, "remove sub dialog. callid[%s]\n", callId.c_str());
        SipLock lock(h->objLock);
        SipSubDialogInfo* info = byCallId(h, callId);
        if (!info) {
            SIP_LOG(3, "can't find the dialog: %s\n", callId.c_str());
            return SIP_ERR_INVALID;
        }
        sipSubscribeHandler_removeDialog(h, static_cast<int>(info->did));
        return SIP_OK;
    }
    if (type == SIP_MSG_REQUEST && method == SIP_METHOD_SUBSCRIBE) return handleSubscribeReq(h, pdu);
    if (type == SIP_MSG_REQUEST && method == SIP_METHOD_NOTIFY) return handleNotifyReq(h, pdu);
    if (type == SIP_MSG_RESPONSE && method == SIP_METHOD_SUBSCRIBE)
        return sipSubscribeHandler_handleSubscribeRsp(h, pdu);
    if (type == SIP_MSG_RESPONSE && method == SIP_METHOD_NOTIFY)
        return sipSubscribeHandler_handleNotifyRsp(h, pdu);
    SIP_LOG(3, "sipSubscribeHandler the message is bad\n");
    return SIP_ERR_INVALID;
}

// ---- building and sending -------------------------------------------------------------

SipPdu* sipSubscribeHandler_buildSipinitSubscribeReq(SipSubscribInternal* h, const char* toUri,
                                                     const char* event, const char* fromUri,
                                                     const char* proxyUri, int expires) {
    if (!sipSubscribeHandler_checkValid(h)) return nullptr;
    if (!toUri || !event) {
        SIP_LOG(2, "sipSubscribeHandler toUrl or eventHeader is NULL\n");
        return nullptr;
    }
    SipLock lock(h->objLock);
    const SipStackConfig* cfg = h->config;
    if (!cfg) {
        SIP_LOG(2, "sipSubscribeHandler has no configuration\n");
        return nullptr;
    }
    int type = sip_getUriType(toUri);
    // The target must be of the family the stack is configured for, 0 being IPv4 and 1 IPv6. With
    // ipv6Enable set, a target of type 0 is refused, because the URIs chosen next would belong to
    // the other family.
    if ((type != 0 && type != 1) || type != (cfg->ipv6Enable ? 1 : 0)) {
        SIP_LOG(2, "toUrl type error, need type: %d!\n", cfg->ipv6Enable);
        return nullptr;
    }
    SipUriSet set = sip_tuUriSet(cfg, type == 1);
    // These strings are copies because set points into the configuration, which is read under the
    // lock, while the message is built after the unlock. The caller's URIs take precedence over
    // the configured ones.
    std::string from = fromUri ? fromUri : set.local;
    std::string contact = set.contact && *set.contact ? set.contact : from;
    std::string route = proxyUri ? proxyUri : set.route;
    // Zero and negative values select the configured duration: with registerExpires at 3600, a
    // request for 0 states 3600.
    uint32_t exp = expires > 0 ? static_cast<uint32_t>(expires) : static_cast<uint32_t>(cfg->registerExpires);
    int transport = sip_tuTransportIndex(cfg);
    lock.unlock();
    SipMsg* msg = sip_msgCreate();
    if (!msg) {
        SIP_LOG(2, "sip_msgCreate failed\n");
        return nullptr;
    }
    // The CSeq 1 must match the initial localCseq of the dialog record that is created when this
    // request is sent. No dialog exists yet at this point.
    if (sip_msgCreateRequest2("SUBSCRIBE", from.c_str(), toUri, contact.c_str(),
                              route.empty() ? nullptr : route.c_str(), 1, transport, msg) != SIP_OK) {
        SIP_LOG(2, "sip_msgCreateRequest failed\n");
        sip_msgDecRef(msg);
        return nullptr;
    }
    sip_msgAddHdr(msg, "Event", event);
    sip_msgSetExpires(msg, exp);
    SipPdu* pdu = sip_tuWrapRequest(msg);
    // The wrapper has already dropped the message reference, so releasing msg here would be one
    // release too many.
    if (!pdu) {
        SIP_LOG(2, "sipRequestPdu_createMessage failed\n");
        return nullptr;
    }
    // The PDU carries the transport to the send function, which copies it into sendAddr.
    sipPdu_setNetProtoType(pdu, transport);
    return pdu;
}

int sipSubscribeHandler_sendSipInitSubscribeReq(SipSubscribInternal* h, SipPdu* pdu) {
    if (!sipSubscribeHandler_checkValid(h)) return SIP_ERR_FAILED;
    // Once this check is passed the PDU is released on every path, so the caller must not use it
    // afterwards, whether or not the send succeeded. A PDU refused here stays with the caller.
    if (!pdu || !sip_msgIsLive(pdu->msg)) return SIP_ERR_FAILED;
    SipLock lock(h->objLock);
    if (!h->trMgr) {
        SIP_LOG(2, "sub->trMgr is null\n");
        sipRequestPdu_release(pdu);
        return SIP_ERR_FAILED;
    }
    SipMsg* msg = pdu->msg;
    SipSubDialogInfo* info = new (std::nothrow) SipSubDialogInfo();
    std::string reqUri;
    // The order matters, because the test of info guards the writes through it. The identity is
    // read back from the message itself, so the dialog matches what is really sent even if the PDU
    // was edited after it was built.
    if (!info || !uriOf(sip_msgGetToUri, msg, &info->remoteUri) ||
        !uriOf(sip_msgGetFromUri, msg, &info->localUri) || !uriOf(sip_msgGetRequestUri, msg, &reqUri) ||
        (info->callId = callIdOf(msg)).empty() || (info->localTag = fromTagOf(msg)).empty()) {
        SIP_LOG(2, info ? "sip_msgGetCallId or sip_msgGetFromTag failed\n"
                        : "SIP_MALLOC SipSubDialogInfo failed\n");
        delete info;
        sipRequestPdu_release(pdu);
        return SIP_ERR_FAILED;
    }
    // A provisional target until a 2xx names the peer's Contact.
    info->remoteTarget = reqUri;
    info->ipv6 = sip_getUriType(reqUri.c_str()) == 1 ? 1 : 0;
    // Filing comes before sending, so that a Call-ID already in use stops the request and the
    // replies find their dialog.
    if (!insertDialog(h, info)) {
        delete info;
        sipRequestPdu_release(pdu);
        return SIP_ERR_FAILED;
    }
    int did = static_cast<int>(info->did);
    std::string callId = info->callId;
    h->sendAddr.netProto = static_cast<uint32_t>(sipPdu_getNetProtoType(pdu));
    if (h->config) sip_msgAddUserAgent(msg, h->config->userAgent);
    int ret = sip_transactionMgrSendMsg(h->trMgr, msg, &h->sendAddr);
    sipRequestPdu_release(pdu);
    if (ret != SIP_OK) {
        SIP_LOG(2, "sip_trSendMsg failed, callid is %s\n", callId.c_str());
        // The request did not go out, so no response will settle the dialog; it is taken back
        // here.
        sipSubscribeHandler_removeDialog(h, did);
        return SIP_ERR_FAILED;
    }
    SIP_LOG(5, "create sub dialog.did[%d], callid:<%s>\n", did, callId.c_str());
    return SIP_OK;
}

// The in-dialog SUBSCRIBE or NOTIFY of a dialog (RFC 3261 section 12.2.1.1).
static SipMsg* buildInDialog(SipSubscribInternal* h, SipSubDialogInfo* info, const char* method) {
    const SipStackConfig* cfg = h->config;
    if (!cfg) return nullptr;
    // The number is used up when a request is built, not when it is sent. Two requests built in a
    // row get different numbers, and discarding one leaves a gap.
    info->localCseq = advance(info->localCseq);
    // The IPv6 Contact needs both an IPv6 dialog and IPv6 enabled in the configuration; otherwise
    // the IPv4 one is used.
    const char* contact = info->ipv6 == 1 && cfg->ipv6Enable ? cfg->contactUri6 : cfg->contactUri;
    const std::string& target = info->remoteTarget.empty() ? info->remoteUri : info->remoteTarget;
    std::string firstRoute = info->routeSet.empty() ? std::string() : info->routeSet.front();
    SipMsg* msg = sip_msgCreate();
    if (!msg) return nullptr;
    if (sip_msgCreateDialogRequest2(method, info->localUri.c_str(), info->remoteUri.c_str(), target.c_str(),
                                    contact, firstRoute.empty() ? nullptr : firstRoute.c_str(),
                                    static_cast<uint32_t>(info->localCseq), sip_tuTransportIndex(cfg),
                                    msg) != SIP_OK) {
        SIP_LOG(2, "sip_msgCreateDialogRequest failed\n");
        sip_msgDecRef(msg);
        return nullptr;
    }
    // The first route was already passed to the creation call, so the loop skips it and adds the
    // rest in list order. With routes A, B, C, the call gets A and the loop adds B and C.
    bool first = true;
    for (const std::string& r : info->routeSet) {
        if (!first) sip_msgAddHdr(msg, "Route", r.c_str());
        first = false;
    }
    // Call-ID and tags are overwritten with those of the dialog, because the peer matches the
    // request by them. The To tag is left out while the peer's tag is still unknown.
    sip_msgSetCallId(msg, info->callId.c_str());
    sip_msgSetFromTag(msg, info->localTag.c_str());
    if (!info->remoteTag.empty()) sip_msgSetToTag(msg, info->remoteTag.c_str());
    return msg;
}

SipPdu* sipSubscribeHandler_buildRefreshSubscribeReq(SipSubscribInternal* h, int did) {
    if (!sipSubscribeHandler_checkValid(h)) return nullptr;
    SipLock lock(h->objLock);
    SipSubDialogInfo* info = byDid(h, did);
    if (!info) {
        SIP_LOG(2, "can't find the msg,did is %d\n", did);
        return nullptr;
    }
    SipMsg* msg = buildInDialog(h, info, "SUBSCRIBE");
    if (!msg) return nullptr;
    // The wrapper consumes the message reference, so msg needs no release on either outcome. The
    // CSeq taken for it is not given back.
    SipPdu* pdu = sip_tuWrapRequest(msg);
    if (!pdu) {
        SIP_LOG(2, "sipRequestPdu_createMessage failed\n");
        return nullptr;
    }
    sipPdu_setNetProtoType(pdu, sip_tuTransportIndex(h->config));
    sipPdu_setDid(pdu, did);
    return pdu;
}

SipPdu* sipSubscribeHandler_buildNotifyReq(SipSubscribInternal* h, int did) {
    if (!sipSubscribeHandler_checkValid(h)) return nullptr;
    uint64_t now = nowMs(h);
    SIP_LOG(5, "build Notify, did[%d]\n", did);
    SipLock lock(h->objLock);
    SipSubDialogInfo* info = byDid(h, did);
    if (!info) {
        SIP_LOG(3, "can't find this sub dialog : %d\n", did);
        return nullptr;
    }
    SipMsg* msg = buildInDialog(h, info, "NOTIFY");
    if (!msg) return nullptr;
    // RFC 6665 section 4.1.3: the state names the time left, in whole seconds.
    uint64_t left = info->expiryTime > now ? (info->expiryTime - now) / 1000u : 0;
    char state[64];
    // Rounded down, with 1 as the lowest value stated: 1.5 s into a 3600 s subscription, 3598500
    // ms remain and the header says 3598; with 400 ms left, or past the deadline, it says 1.
    snprintf(state, sizeof(state), "active;expires=%u", static_cast<unsigned>(left > 0 ? left : 1));
    sip_msgAddHdr(msg, "Subscription-State", state);
    SipPdu* pdu = sip_tuWrapRequest(msg);
    if (!pdu) {
        SIP_LOG(2, "sipRequestPdu_createMessage failed\n");
        return nullptr;
    }
    sipPdu_setNetProtoType(pdu, sip_tuTransportIndex(h->config));
    return pdu;
}

static int sendInDialog(SipSubscribInternal* h, SipPdu* pdu) {
    if (!sipSubscribeHandler_checkValid(h)) return SIP_ERR_FAILED;
    if (!pdu || !sip_msgIsLive(pdu->msg)) return SIP_ERR_FAILED;
    SipLock lock(h->objLock);
    if (!h->trMgr) {
        SIP_LOG(2, "sub->trMgr is null\n");
        sipRequestPdu_release(pdu);
        return SIP_ERR_FAILED;
    }
    // Set under the same lock as the send below, since sendAddr serves all dialogs.
    h->sendAddr.netProto = static_cast<uint32_t>(sipPdu_getNetProtoType(pdu));
    if (h->config) sip_msgAddUserAgent(pdu->msg, h->config->userAgent);
    int ret = sip_transactionMgrSendMsg(h->trMgr, pdu->msg, &h->sendAddr);
    lock.unlock();
    // Released whatever the send returned, so a PDU that got past the entry checks is gone for the
    // caller. The refusal above for a missing manager does the same.
    sipRequestPdu_release(pdu);
    return ret == SIP_OK ? SIP_OK : SIP_ERR_FAILED;
}

int sipSubscribeHandler_sendRefreshSubscribeReq(SipSubscribInternal* h, SipPdu* pdu) {
    return sendInDialog(h, pdu);
}

int sipSubscribeHandler_sendNotifyReq(SipSubscribInternal* h, SipPdu* pdu) { return sendInDialog(h, pdu); }

SipPdu* sipSubscribeHandler_buildSubscribeRsp(SipSubscribInternal* h, int tid, int status) {
    if (!sipSubscribeHandler_checkValid(h)) return nullptr;
    SipLock lock(h->objLock);
    if (!h->trMgr) {
        SIP_LOG(2, "sub->trMgr is null\n");
        return nullptr;
    }
    // The request comes with a reference that must be dropped on every way out. It is needed for
    // the response and the Expires value, and is released right after the latter is copied.
    SipMsg* req = sip_transactionMgrGetRequest(h->trMgr, tid);
    if (!req) {
        SIP_LOG(2, "sip_trGetRequest failed, tid is %d\n", tid);
        return nullptr;
    }
    std::string callId = callIdOf(req);
    SipSubDialogInfo* info = callId.empty() ? nullptr : byCallId(h, callId);
    if (callId.empty()) SIP_LOG(2, "sip_msgGetCallId or sip_msgGetFromTag failed, tid is %d\n", tid);
    if (!info) {
        if (!callId.empty())
            SIP_LOG(2, "can't find this dialog , tid is %d, callid is %s\n", tid, callId.c_str());
        sip_msgDecRef(req);
        return nullptr;
    }
    const char* failed = nullptr;
    SipMsg* rsp = sip_tuCreateResponse(req, status, &failed);
    if (!rsp) {
        SIP_LOG(2, "%s failed\n", failed);
        sip_msgDecRef(req);
        return nullptr;
    }
    std::string expires = hdrOf(req, "Expires");
    sip_msgDecRef(req);
    // The accepted duration is stated as the request gave it; a request without Expires gets none
    // from here.
    if (!expires.empty()) sip_msgSetHdr(rsp, "Expires", expires.c_str());
    const SipStackConfig* cfg = h->config;
    if (cfg) {
        SipUriSet set = sip_tuUriSet(cfg, info->ipv6 == 1 && cfg->ipv6Enable);
        std::string contact = sip_tuContact(set);
        if (contact.empty() || sip_msgAddHdr(rsp, "Contact", contact.c_str()) != SIP_OK)
            SIP_LOG(2, "sub rsp add Contact failed\n");
    }
    // The first response fixes this side's tag, taken from the To header of the new response.
    // Later responses, including those to refreshes, get the stored tag instead, because the peer
    // would otherwise see a different dialog.
    if (info->localTag.empty()) {
        std::string toTag = toTagOf(rsp);
        if (toTag.empty()) {
            SIP_LOG(2, "to op failed\n");
            sip_msgDecRef(rsp);
            return nullptr;
        }
        info->localTag = toTag;
    } else {
        sip_msgSetToTag(rsp, info->localTag.c_str());
    }
    if (status >= 200 && status < 300)
        for (const std::string& r : info->routeSet) sip_msgAddHdr(rsp, "Record-Route", r.c_str());
    SipPdu* pdu = sip_tuWrapResponse(rsp);
    if (!pdu) {
        SIP_LOG(2, "sipResponsePdu_createMessage failed\n");
        return nullptr;
    }
    // Copied because the removal below frees info. The removal happens on building, not on
    // sending, so a built refusal ends the dialog even if it is never sent.
    int did = static_cast<int>(info->did);
    sipPdu_setDid(pdu, did);
    // Any 2xx accepts the subscription (202 included, RFC 6665 section
    // 4.2.1.1) and its dialog must stay to be notified; a refusal ends it.
    if (status >= 300) {
        sipSubscribeHandler_removeDialog(h, did);
        SIP_LOG(5, "remove sub dialog. did[%d]\n", did);
    }
    return pdu;
}

int sipSubscribeHandler_sendSubscribeRsp(SipSubscribInternal* h, SipPdu* pdu) {
    if (!sipSubscribeHandler_checkValid(h)) return SIP_ERR_FAILED;
    if (!pdu || !sip_msgIsLive(pdu->msg)) return SIP_ERR_FAILED;
    SipLock lock(h->objLock);
    if (!h->trMgr) {
        SIP_LOG(2, "sub->trMgr is null\n");
        sipResponsePdu_release(pdu);
        return SIP_ERR_FAILED;
    }
    if (h->config) sip_msgAddUserAgent(pdu->msg, h->config->userAgent);
    // The address is null as for quick answers. Once the entry checks are passed, the PDU is
    // released whether this succeeds or not.
    int ret = sip_transactionMgrSendMsg(h->trMgr, pdu->msg, nullptr);
    lock.unlock();
    sipResponsePdu_release(pdu);
    return ret == SIP_OK ? SIP_OK : SIP_ERR_FAILED;
}
