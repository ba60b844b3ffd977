/*
 * Builds and sends the SIP messages an application exchanges through one handle and passes
 * received ones to its callbacks. A request goes from the build function to the send function and
 * on to the transaction manager; what comes back enters through the handle function. There a 401
 * or 407 may be answered with the configured credentials, in which case the application does not
 * see it. Configuration and transaction manager have to be set first. Sequence number, saved
 * credentials and callbacks are shared state under objLock, which is let go before a callback
 * runs.
 */
#include <stdio.h>
#include <string.h>

#include <string>

#include "TransactionUser/SipDigest.h"
#include "TransactionUser/SipTuHandlers.h"
#include "TransactionUser/SipTuRecord.h"
#include "Utils/Malloc.h"

static const char* const kSipLogFile = "Src/TransactionUser/SipOutcallHandler";

enum : uint32_t { SIP_MAGIC_OUTCALL = 0x12459D0Au };

// config and trMgr are borrowed: release does not free them, so both must stay alive while they
// are set here.
struct SipOutCallInternal {
    uint32_t magic;
    SipMutex* objLock;
    SipOutcallReqCb outcallReq;
    void* user;
    SipOutcallReq2Cb outcallReq2;
    void* user2;
    SipOutcallRspCb outcallRsp;
    void* user3;
    // Number for the next request, drawn on by new requests and by repeats with credentials alike.
    int32_t cseq;
    const SipStackConfig* config;
    // Filled from the configuration, except that netProto is overwritten before each request is
    // sent.
    NetworkCfg localAddr;
    SipTransactionMgr* trMgr;
    // Owned copy of the Authorization value from the last OPTIONS challenge answered, reused by
    // later OPTIONS requests.
    char* authorization;
};

// Has to pass before objLock is touched, because the lock is itself reached through the handle.
static bool valid(SipOutCallInternal* h) {
    if (!h) {
        SIP_LOG(2, "sipOutCallHandler is invalid\n");
        return false;
    }
    if (h->magic != SIP_MAGIC_OUTCALL) {
        SIP_LOG(2, "sipOutCallHandler private data is invalid\n");
        return false;
    }
    return true;
}

// Keeps the number within 1 to INT32_MAX: 1 gives 2, while 2147483647 or a negative value gives 1,
// so the signed addition cannot overflow.
static int32_t nextCseq(int32_t cseq) { return cseq >= 0 && cseq < INT32_MAX ? cseq + 1 : 1; }

SipOutCallInternal* sipOutCallHandler_create(void) {
    SipOutCallInternal* h = sip_tu::newHandle<SipOutCallInternal>(SIP_TU_SITE, "SipOutCallInternal");
    if (!h) return nullptr;
    h->magic = SIP_MAGIC_OUTCALL;
    h->cseq = 1;
    return h;
}

// Takes no lock, since the lock goes away with the handle; no other thread may still be using it.
int sipOutCallHandler_release(SipOutCallInternal* h) {
    if (!valid(h)) return SIP_ERR_INVALID;
    SIP_FREE(h->authorization);
    sip_tu::freeHandle(SIP_TU_SITE, h);
    return SIP_OK;
}

// A null fromUri or routeUri falls back to the URI set of the configured address family. The
// caller gets a PDU to pass to the send function, or null on failure.
SipPdu* sipOutCallHandler_buildSipOutcallMsgReqPdu(SipOutCallInternal* h, const char* method,
                                                   const char* toUri, const char* fromUri,
                                                   const char* routeUri) {
    if (!valid(h)) return nullptr;
    if (!method || !toUri) {
        SIP_LOG(2, "sipOutCallHandler method or toUrl is NULL\n");
        return nullptr;
    }
    SipLock lock(h->objLock);
    const SipStackConfig* cfg = h->config;
    if (!cfg) {
        SIP_LOG(2, "sipOutCallHandler has no configuration\n");
        return nullptr;
    }
    int type = sip_getUriType(toUri);
    // The first half rejects the negative error results of sip_getUriType, the second a target of
    // the other family: with ipv6Enable set, a type 0 URI is refused.
    if ((type != 0 && type != 1) || type != (cfg->ipv6Enable ? 1 : 0)) {
        SIP_LOG(2, "toUrl type error, need type: %d!\n", cfg->ipv6Enable);
        return nullptr;
    }
    SipUriSet set = sip_tuUriSet(cfg, type == 1);
    // The number is taken before the message exists, so a build that fails later leaves a gap in
    // the sequence but does not give the same number out twice.
    uint32_t cseq = static_cast<uint32_t>(h->cseq);
    h->cseq = nextCseq(h->cseq);
    SipMsg* msg = sip_msgCreate();
    if (!msg) {
        SIP_LOG(2, "sip_msgCreate failed\n");
        return nullptr;
    }
    int transport = sip_tuTransportIndex(cfg);
    const char* from = fromUri ? fromUri : set.local;
    const char* route = routeUri ? routeUri : set.route;
    // An empty route is passed as null, the same as having no route.
    if (sip_msgCreateRequest2(method, from, toUri, nullptr, route && *route ? route : nullptr, cseq,
                              transport, msg) != SIP_OK) {
        SIP_LOG(2, "sip_msgCreateRequest failed\n");
        sip_msgDecRef(msg);
        return nullptr;
    }
    sip_msgAddUserAgent(msg, cfg->userAgent);
    // Sends the credentials of an earlier challenge up front, which can spare repeated OPTIONS
    // requests another 401 round trip.
    if (strcmp(method, "OPTIONS") == 0 && h->authorization)
        sip_msgSetHdr(msg, "Authorization", h->authorization);
    SipPdu* pdu = sip_tuWrapRequest(msg);
    if (!pdu) {
        SIP_LOG(2, "sipRequestPdu_createMessage failed\n");
        return nullptr;
    }
    // The send function reads this value back to choose the protocol of the local address.
    sipPdu_setNetProtoType(pdu, transport);
    return pdu;
}

SipPdu* sipOutCallHandler_buildSipOutcallMsgRspPdu(SipOutCallInternal* h, int tid, int status) {
    if (!valid(h)) return nullptr;
    SipLock lock(h->objLock);
    SipMsg* req = h->trMgr ? sip_transactionMgrGetRequest(h->trMgr, tid) : nullptr;
    if (!req) {
        SIP_LOG(2, "sip_transactionMgrGetRequest failed, tid is %d, status is : %d\n", tid, status);
        return nullptr;
    }
    const char* failed = nullptr;
    SipMsg* rsp = sip_tuCreateResponse(req, status, &failed);
    // The request was needed just to derive the response, so its reference is dropped before the
    // result is checked and both outcomes release it.
    sip_msgDecRef(req);
    if (!rsp) {
        SIP_LOG(2, "%s failed\n", failed);
        return nullptr;
    }
    if (h->config) sip_msgAddUserAgent(rsp, h->config->userAgent);
    SipPdu* pdu = sip_tuWrapResponse(rsp);
    if (!pdu) SIP_LOG(2, "sipResponsePdu_createMessage failed\n");
    return pdu;
}

// Once the argument checks pass, the chosen PDU is released whether or not sending worked, so the
// caller must not touch it again. With both given, req is sent and rsp is neither sent nor
// released.
int sipOutCallHandler_sendSipOutcallMsg(SipOutCallInternal* h, SipPdu* req, SipPdu* rsp) {
    if (!valid(h)) return SIP_ERR_INVALID;
    if (!req && !rsp) {
        SIP_LOG(2, "reqHandler and  rspHandler is null\n");
        return SIP_ERR_INVALID;
    }
    SipPdu* pdu = req ? req : rsp;
    int ret;
    {
        // The block ends the lock before the PDU is released.
        SipLock lock(h->objLock);
        if (!h->trMgr) {
            SIP_LOG(2, "sipOutCallHandler has no transaction manager\n");
            ret = SIP_ERR_NO_TRMGR;
        } else if (req) {
            h->localAddr.netProto = static_cast<uint32_t>(sipPdu_getNetProtoType(req));
            ret = sip_transactionMgrSendMsg(h->trMgr, req->msg, &h->localAddr);
        } else {
            ret = sip_transactionMgrSendMsg(h->trMgr, rsp->msg, nullptr);
        }
    }
    sipRequestPdu_release(pdu);
    return ret;
}

int sipOutCallHandler_setReqCallback(SipOutCallInternal* h, SipOutcallReqCb cb, void* user) {
    if (!valid(h)) return SIP_ERR_INVALID;
    SipLock lock(h->objLock);
    h->outcallReq = cb;
    h->user = user;
    return SIP_OK;
}

int sipOutCallHandler_setReqWithAddrCallback(SipOutCallInternal* h, SipOutcallReq2Cb cb, void* user) {
    if (!valid(h)) return SIP_ERR_INVALID;
    SipLock lock(h->objLock);
    h->outcallReq2 = cb;
    h->user2 = user;
    return SIP_OK;
}

int sipOutCallHandler_setRspCallback(SipOutCallInternal* h, SipOutcallRspCb cb, void* user) {
    if (!valid(h)) return SIP_ERR_INVALID;
    SipLock lock(h->objLock);
    h->outcallRsp = cb;
    h->user3 = user;
    return SIP_OK;
}

SipOutcallReqCb sipOutCallHandler_getReqCallback(SipOutCallInternal* h, void** user) {
    if (!valid(h)) return nullptr;
    SipLock lock(h->objLock);
    if (user) *user = h->user;
    return h->outcallReq;
}

// Keeps the pointer and not a copy, so later changes to cfg show up in the next build, whereas
// localAddr is worked out just once, here.
int sipOutCallHandler_setConfig(SipOutCallInternal* h, const SipStackConfig* cfg) {
    if (!valid(h)) return SIP_ERR_INVALID;
    SipLock lock(h->objLock);
    h->config = cfg;
    sip_tuLocalAddr(cfg, &h->localAddr);
    return SIP_OK;
}

int sipOutCallHandler_setTrMgr(SipOutCallInternal* h, SipTransactionMgr* mgr) {
    if (!valid(h)) return SIP_ERR_INVALID;
    SipLock lock(h->objLock);
    h->trMgr = mgr;
    return SIP_OK;
}

// Detaches the transaction manager alone: callbacks, configuration and saved credentials stay.
// Afterwards sending gives SIP_ERR_NO_TRMGR and building a response gives null.
int sipOutCallHandler_clear(SipOutCallInternal* h) { return sipOutCallHandler_setTrMgr(h, nullptr); }

// Answers a 401/407 with the same request carrying credentials; false when
// it cannot (the response then reaches the application).
static bool answerChallenge(SipOutCallInternal* h, SipPdu* rsp, int status) {
    SipLock lock(h->objLock);
    if (!h->trMgr || !h->config) return false;
    SipMsg* orig = sip_transactionMgrGetRequest(h->trMgr, sipPdu_getTid(rsp));
    if (!orig) return false;
    const SipStackConfig* cfg = h->config;
    // Uses the current number without advancing it yet, so a challenge that cannot be answered
    // leaves the sequence unchanged.
    SipMsg* req = sip_buildAuthReqFromMsg(orig, rsp->msg, static_cast<uint32_t>(h->cseq), cfg->userID,
                                          cfg->userName, cfg->password, status);
    sip_msgDecRef(orig);
    if (!req) return false;
    if (sip_msgGetMethod(req) == SIP_METHOD_OPTIONS) {
        const char* value = nullptr;
        if (sip_msgGetHdr(req, "Authorization", 0, &value) == SIP_OK && value) {
            SIP_FREE(h->authorization);
            h->authorization = sip_strDup(value, static_cast<int>(strlen(value)));
        }
    }
    sip_msgAddUserAgent(req, cfg->userAgent);
    // A negative result means no usable Via protocol and is mapped to 0, as the cast would
    // otherwise turn it into a huge unsigned value.
    int proto = sip_msgGetViaProto(req, 0);
    h->localAddr.netProto = proto >= 0 ? static_cast<uint32_t>(proto) : 0;
    sip_transactionMgrSendMsg(h->trMgr, req, &h->localAddr);
    sip_msgDecRef(req);
    h->cseq = nextCseq(h->cseq);
    return true;
}

int sipOutCallHandler_handle(SipOutCallInternal* h, SipPdu* pdu) {
    if (!valid(h)) return SIP_ERR_INVALID;
    if (!pdu) return SIP_ERR_INVALID;
    int tid = sipPdu_getTid(pdu);
    int evt = sipPdu_getTuEventType(pdu);
    // A non-zero event is logged and ends here, without reaching a callback.
    if (evt != 0) {
        char method[32] = "";
        sipPdu_getMethod(pdu, method, sizeof(method));
        SIP_LOG(3, "TuEvent Error : %d, method is : %s, type is : %d\n", evt, method,
                sipPdu_getMessageType(pdu));
        return SIP_OK;
    }
    if (sipPdu_getMessageType(pdu) == SIP_MSG_RESPONSE) {
        int status = sipResponsePdu_getStatus(pdu);
        // answerChallenge takes and drops objLock itself, so it has to run before the lock below
        // is taken.
        if ((status == 401 || status == 407) && answerChallenge(h, pdu, status)) return SIP_OK;
        SipLock lock(h->objLock);
        SipOutcallRspCb cb = h->outcallRsp;
        void* user = h->user3;
        // Callback and user pointer are copied as a pair under the lock and called outside it, so
        // the callback may use functions of this handle that lock again.
        lock.unlock();
        if (cb) {
            SIP_LOG(5, "enter outcallRsp. tid[%d]\n", tid);
            cb(h, pdu, user);
            SIP_LOG(5, "leave outcallRsp. tid[%d]\n", tid);
        }
        return SIP_OK;
    }
    SipLock lock(h->objLock);
    SipOutcallReqCb cb = h->outcallReq;
    void* user = h->user;
    SipOutcallReq2Cb cb2 = h->outcallReq2;
    void* user2 = h->user2;
    lock.unlock();
    if (cb) {
        SIP_LOG(5, "enter outcallReq. tid[%d]\n", tid);
        cb(h, pdu, user);
        SIP_LOG(5, "leave outcallReq. tid[%d]\n", tid);
    }
    // Not an alternative to the first callback: with both set, each gets the same PDU, this one
    // with the peer address added. The host text lives only until the callback returns.
    if (cb2) {
        std::string host;
        int port = 5060;
        sip_tuPeerAddr(pdu->msg, &host, &port);
        SIP_LOG(5, "enter outcallReq2. tid[%d]\n", tid);
        cb2(h, pdu, host.c_str(), port, user2);
        SIP_LOG(5, "leave outcallReq2. tid[%d]\n", tid);
    }
    return SIP_OK;
}
