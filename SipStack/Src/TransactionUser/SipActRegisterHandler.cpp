/*
 * Keeps one SIP registration going: builds REGISTER requests, sends them and passes responses or
 * timeouts to a callback. The latest request stays in lastReq, and refreshes, unregistrations and
 * digest answers edit it in place and wrap it again. The handler for incoming events stores a
 * body-less copy of each response in lastRsp, from which the digest builder reads the challenge.
 * The number rid ties these steps together, so that PDUs of a replaced or removed registration are
 * refused when sent. A configuration must be set before building and a transaction manager before
 * sending.
 */
#include <string.h>

#include <string>

#include "TransactionUser/SipDigest.h"
#include "TransactionUser/SipTuHandlers.h"
#include "TransactionUser/SipTuRecord.h"
#include "Utils/Malloc.h"

static const char* const kSipLogFile = "Src/TransactionUser/SipActRegisterHandler";

enum : uint32_t { SIP_MAGIC_ACTREG = 0x12459A0Au };

// lastReq and lastRsp each hold one message reference, given up through dropMsg; objLock guards
// the fields below it.
struct SipActRegisterInternal {
    uint32_t magic;
    SipMutex* objLock;
    SipActRegisterRspCb onRegisterRsp;
    void* user;
    const SipStackConfig* config;
    NetworkCfg localAddr;
    SipTransactionMgr* trMgr;
    // Number the next request will carry, not the one last used.
    int32_t cseq;
    int32_t rid;
    SipMsg* lastReq;
    SipMsg* lastRsp;
    int32_t netProto;
    // Set when credentials were sent for the last challenge; a further
    // challenge before any other answer means they were refused.
    int32_t authAnswered;
};

static bool valid(SipActRegisterInternal* h) {
    if (!h) {
        SIP_LOG(2, "sipActRegisterHandler is invalid\n");
        return false;
    }
    if (h->magic != SIP_MAGIC_ACTREG) {
        SIP_LOG(2, "sipActRegisterHandler private data is invalid\n");
        return false;
    }
    return true;
}

// Wraps to 1 instead of overflowing, as a CSeq must stay below 2^31: 7 gives 8, while INT32_MAX
// and negative values give 1.
static int32_t nextCseq(int32_t cseq) { return cseq >= 0 && cseq < INT32_MAX ? cseq + 1 : 1; }

static void dropMsg(SipMsg** msg) {
    if (*msg) sip_msgDecRef(*msg);
    *msg = nullptr;
}

static SipPdu* pduOverLastReq(SipActRegisterInternal* h) {
    SipPdu* pdu = sipRequestPdu_createMessage(h->lastReq);
    if (!pdu) {
        SIP_LOG(2, "sipRequestPdu_createMessage failed\n");
        return nullptr;
    }
    sipPdu_setRid(pdu, h->rid);
    sipPdu_setNetProtoType(pdu, h->netProto);
    return pdu;
}

SipActRegisterInternal* sipActRegisterHandle_create(void) {
    SipActRegisterInternal* h =
        sip_tu::newHandle<SipActRegisterInternal>(SIP_TU_SITE, "SipActRegisterInternal");
    if (!h) return nullptr;
    h->cseq = 1;
    h->magic = SIP_MAGIC_ACTREG;
    return h;
}

int sipActRegisterHandle_release(SipActRegisterInternal* h) {
    // No lock is taken, so no other thread may still be using the handle.
    if (!valid(h)) return SIP_ERR_INVALID;
    dropMsg(&h->lastReq);
    dropMsg(&h->lastRsp);
    sip_tu::freeHandle(SIP_TU_SITE, h);
    return SIP_OK;
}

// Starts a registration from scratch; the caller holds objLock. rid and cseq move only after the
// message is complete, but the old messages go first, so after an early failure the old rid is
// still current while a refresh is refused for lack of lastReq.
static SipPdu* buildNew(SipActRegisterInternal* h, int expires) {
    const SipStackConfig* cfg = h->config;
    dropMsg(&h->lastReq);
    dropMsg(&h->lastRsp);
    h->authAnswered = 0;
    h->lastReq = sip_msgCreate();
    if (!h->lastReq) {
        SIP_LOG(2, "sip_msgCreate failed\n");
        return nullptr;
    }
    SipUriSet set = sip_tuUriSet(cfg, cfg->ipv6Enable != 0);
    int transport = sip_tuTransportIndex(cfg);
    int ret = sip_msgCreateRequest2("REGISTER", set.local, set.local, set.contact, set.proxy,
                                    static_cast<uint32_t>(h->cseq), transport, h->lastReq);
    // A Route value needs its URI in angle brackets, or parameters such as lr would count as
    // header parameters; a configured route without a bracket is wrapped.
    if (ret == SIP_OK && set.route && *set.route) {
        std::string route =
            strchr(set.route, '<') ? std::string(set.route) : "<" + std::string(set.route) + ">";
        ret = sip_msgAddHdr(h->lastReq, "Route", route.c_str());
    }
    if (ret != SIP_OK) {
        dropMsg(&h->lastReq);
        SIP_LOG(2, "sip_msgCreateRequest failed\n");
        return nullptr;
    }
    sip_msgSetExpires(h->lastReq, static_cast<uint32_t>(expires > 0 ? expires : cfg->registerExpires));
    sip_msgAddUserAgent(h->lastReq, cfg->userAgent);
    // Keeps rid from being negative, which the build call reads as a wish for a new registration:
    // -3 and -1 both give 0, 4 gives 5.
    h->rid = h->rid < -1 ? 0 : h->rid + 1;
    h->cseq = nextCseq(h->cseq);
    h->netProto = transport;
    SipPdu* pdu = pduOverLastReq(h);
    if (!pdu) dropMsg(&h->lastReq);
    return pdu;
}

// Picks one of three jobs: a negative rid with nonzero expires starts a new registration, the
// current rid refreshes it, and expires 0 unregisters whatever rid is passed. The last two need a
// lastReq to edit.
SipPdu* sipActRegisterHandle_buildGeneralRegReq(SipActRegisterInternal* h, int rid, int expires) {
    if (!valid(h)) return nullptr;
    SipLock lock(h->objLock);
    if (!h->config) {
        SIP_LOG(2, "sipActRegisterHandler has no configuration\n");
        return nullptr;
    }
    if (rid < 0 && expires != 0) return buildNew(h, expires);
    if ((expires != 0 && rid != h->rid) || !h->lastReq) {
        SIP_LOG(2, "rid mismatch or lastReq is NULL!\n");
        return nullptr;
    }
    // A refresh is a new transaction, so it needs a higher CSeq and a fresh Via branch; with the
    // old branch it would look like a retransmission.
    sip_msgUpdateCSeqNum(h->lastReq, h->cseq);
    h->cseq = nextCseq(h->cseq);
    sip_msgRefreshViaBranch(h->lastReq, 0);
    int lastStatus = h->lastRsp ? sip_msgGetStatus(h->lastRsp) : 0;
    // Credentials survive only while the last response is a challenge. Removing them also matters
    // to the digest builder, which refuses a retry only if lastReq still holds the header.
    if (expires == 0 || (lastStatus != 401 && lastStatus != 407)) {
        if (expires == 0) sip_msgSetExpires(h->lastReq, 0);
        sip_msgRemoveHdr(h->lastReq, "Authorization", 0);
        sip_msgRemoveHdr(h->lastReq, "Proxy-Authorization", 0);
    }
    return pduOverLastReq(h);
}

SipPdu* sipActRegisterHandle_buildMd5DigestAuthReqWithUser(SipActRegisterInternal* h, int rid, int,
                                                           const char* user, const char* password) {
    // Needs the 401 or 407 that sipActRegisterHandle_handle stored. user and password replace the
    // configured account only when both are given, and user then serves as both ID and name.
    if (!valid(h)) return nullptr;
    SipLock lock(h->objLock);
    if (rid != h->rid || !h->lastReq || !h->lastRsp || !h->config) {
        SIP_LOG(2, "rid mismatch or act->lastRsp or act->lastReq is NULL rid[%d] act->rid[%d]!\n", rid,
                h->rid);
        return nullptr;
    }
    int status = sip_msgGetStatus(h->lastRsp);
    const char* name = status == 407 ? "Proxy-Authorization" : "Authorization";
    // One answer per challenge: a challenge to the credentials just sent
    // means they are wrong, unless the server only found the nonce stale.
    if (h->authAnswered && sip_msgGetHdrCnt(h->lastReq, name) > 0 &&
        !sip_challengeIsStale(h->lastRsp, status)) {
        SIP_LOG(2, "credentials were refused and the nonce is not stale: no further retry\n");
        return nullptr;
    }
    const SipStackConfig* cfg = h->config;
    const char* userId = cfg->userID;
    const char* userName = cfg->userName;
    const char* pass = cfg->password;
    if (user && password) {
        userId = userName = user;
        pass = password;
    }
    char* text = nullptr;
    if (sip_digestCalc(h->lastReq, h->lastRsp, userId, userName, pass, status, &text) != SIP_OK) {
        SIP_LOG(2, "sip_digestCalc failed!\n");
        return nullptr;
    }
    sip_msgUpdateCSeqNum(h->lastReq, h->cseq);
    h->cseq = nextCseq(h->cseq);
    sip_msgRefreshViaBranch(h->lastReq, 0);
    sip_msgSetHdr(h->lastReq, name, text);
    SIP_FREE(text);
    h->authAnswered = 1;
    return pduOverLastReq(h);
}

SipPdu* sipActRegisterHandle_buildMd5DigestAuthReq(SipActRegisterInternal* h, int rid) {
    return sipActRegisterHandle_buildMd5DigestAuthReqWithUser(h, rid, 0, nullptr, nullptr);
}

// Once handle and PDU pass the first checks, the PDU is used up on success and failure alike, so
// the caller must not touch it again.
int sipActRegisterHandle_sendRegisterReq(SipActRegisterInternal* h, SipPdu* pdu) {
    if (!valid(h)) return SIP_ERR_INVALID;
    if (!pdu) {
        SIP_LOG(2, "req is NULL!\n");
        return SIP_ERR_INVALID;
    }
    int ret;
    {
        SipLock lock(h->objLock);
        if (sipPdu_getRid(pdu) != h->rid) {
            SIP_LOG(2, "rid is mismatch!\n");
            ret = SIP_ERR_INVALID;
        } else if (!h->trMgr) {
            SIP_LOG(2, "sipActRegisterHandler has no transaction manager\n");
            ret = SIP_ERR_NO_TRMGR;
        } else {
            // The stored request keeps changing with refreshes; the
            // transaction gets its own copy.
            SipMsg* copy = sip_msgCreate();
            if (!copy || sip_msgClone(copy, pdu->msg) != SIP_OK) {
                SIP_LOG(2, copy ? "sip_msgClone reg failed!\n" : "sip_msgCreate reg failed!\n");
                if (copy) sip_msgDecRef(copy);
                ret = SIP_ERR_FAILED;
            } else {
                h->localAddr.netProto = static_cast<uint32_t>(sipPdu_getNetProtoType(pdu));
                ret = sip_transactionMgrSendMsg(h->trMgr, copy, &h->localAddr);
                sip_msgDecRef(copy);
            }
        }
    }
    sipRequestPdu_release(pdu);
    return ret;
}

// Forgets the registration locally and sends nothing. Raising rid makes PDUs built earlier fail
// the check in sendRegisterReq. Caller holds objLock.
static void removeCurrent(SipActRegisterInternal* h) {
    h->rid = h->rid + 1;
    h->cseq = 1;
    h->authAnswered = 0;
    dropMsg(&h->lastReq);
    dropMsg(&h->lastRsp);
}

int sipActRegisterHandle_removeRegister(SipActRegisterInternal* h, int rid) {
    if (!valid(h)) return SIP_ERR_INVALID;
    SipLock lock(h->objLock);
    if (rid != h->rid) {
        SIP_LOG(3, "rid is mismatch, rid: %d, act rid : %d\n", rid, h->rid);
        return SIP_ERR_INVALID;
    }
    removeCurrent(h);
    return SIP_OK;
}

int sipActRegisterHandle_setCallback(SipActRegisterInternal* h, SipActRegisterRspCb cb, void* user) {
    if (!valid(h)) return SIP_ERR_INVALID;
    SipLock lock(h->objLock);
    h->onRegisterRsp = cb;
    h->user = user;
    return SIP_OK;
}

SipActRegisterRspCb sipActRegisterHandle_getCallback(SipActRegisterInternal* h, void** user) {
    if (!valid(h)) return nullptr;
    SipLock lock(h->objLock);
    if (user) *user = h->user;
    return h->onRegisterRsp;
}

int sipActRegisterHandle_setConfig(SipActRegisterInternal* h, const SipStackConfig* cfg) {
    if (!valid(h)) return SIP_ERR_INVALID;
    SipLock lock(h->objLock);
    // Only the pointer is kept, so cfg must stay alive while in use. The local address is derived
    // now and needs another call here after a change.
    h->config = cfg;
    sip_tuLocalAddr(cfg, &h->localAddr);
    h->netProto = 0;
    return SIP_OK;
}

int sipActRegisterHandle_setTrMgr(SipActRegisterInternal* h, SipTransactionMgr* mgr) {
    if (!valid(h)) return SIP_ERR_INVALID;
    SipLock lock(h->objLock);
    h->trMgr = mgr;
    return SIP_OK;
}

int sipActRegisterHandle_clear(SipActRegisterInternal* h) {
    if (!valid(h)) return SIP_ERR_INVALID;
    SipLock lock(h->objLock);
    h->trMgr = nullptr;
    removeCurrent(h);
    return SIP_OK;
}

int sipActRegisterHandle_handle(SipActRegisterInternal* h, SipPdu* pdu) {
    if (!valid(h)) return SIP_ERR_INVALID;
    if (!pdu || !pdu->msg) return SIP_ERR_INVALID;
    int tid = sipPdu_getTid(pdu);
    SipLock lock(h->objLock);
    SipActRegisterRspCb cb = h->onRegisterRsp;
    void* user = h->user;
    if (sipPdu_getTuEventType(pdu) != 0) {
        const char* reported = nullptr;
        const char* current = nullptr;
        sip_msgGetViaBranch(pdu->msg, 0, &reported);
        if (h->lastReq) sip_msgGetViaBranch(h->lastReq, 0, &current);
        // A timeout whose branch differs from lastReq belongs to a request that has since been
        // replaced, so it is not reported. If either branch is unknown, it is.
        if (reported && current && strcmp(reported, current) != 0) {
            SIP_LOG(4, "ActRegister Branch Mismatch!\n");
            return SIP_OK;
        }
        lock.unlock();
        SIP_LOG(5, "enter onRegisterRsp. tid[%d]\n", tid);
        // A null PDU tells the callback about a timeout. The lock is already free, so the callback
        // can build the next request.
        if (cb) cb(h, nullptr, user);
        SIP_LOG(5, "leave onRegisterRsp. tid[%d]\n", tid);
        SIP_LOG(3, "ActRegister Timeout!!!!\n");
        return SIP_OK;
    }
    sipPdu_setRid(pdu, h->rid);
    // If the copy fails, lastRsp stays null and the digest builder refuses to answer.
    dropMsg(&h->lastRsp);
    SipMsg* copy = sip_msgCreate();
    if (copy && sip_msgCloneNoBody(copy, pdu->msg) == SIP_OK) {
        h->lastRsp = copy;
    } else if (copy) {
        sip_msgDecRef(copy);
    }
    int status = sipResponsePdu_getStatus(pdu);
    // Any other answer ends the challenge exchange, so a later challenge may be answered afresh.
    if (status != 401 && status != 407) h->authAnswered = 0;
    lock.unlock();
    SIP_LOG(5, "enter onRegisterRsp. tid[%d]\n", tid);
    if (cb) cb(h, pdu, user);
    SIP_LOG(5, "leave onRegisterRsp. tid[%d]\n", tid);
    return SIP_OK;
}
