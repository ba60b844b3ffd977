/*
 * Registrar side of REGISTER: passes requests to the application and runs the digest challenges
 * that authenticate them. The usual path is handle, then the callback, which builds a response,
 * adds a challenge and sends it; the client's next REGISTER is then verified against the nonce
 * filed for its From user. Each user has at most one open challenge, found by name and dropped by
 * age. The table, settings and callback share objLock, which is not held while the callback runs.
 */
#include <string.h>

#include <list>
#include <new>
#include <string>
#include <unordered_map>

#include "TransactionUser/SipDigest.h"
#include "TransactionUser/SipTuHandlers.h"
#include "TransactionUser/SipTuRecord.h"
#include "Utils/Malloc.h"

static const char* const kSipLogFile = "Src/TransactionUser/SipPasRegisterHandler";

enum : uint32_t { SIP_MAGIC_PASREG = 0x12459A0Bu };

// A challenge is good for this long: long enough for a client to answer it,
// short enough that a captured REGISTER cannot be replayed later.
static const uint32_t kDefaultNonceLifetimeMs = 300000;

namespace {

// One user's open challenge. The challenges are kept in the order they were
// issued, so that the expired ones are always at the front.
struct Challenge {
    std::string user;
    SipDiegestInfo* info;
};

// Two views of the same entries, which must be changed together. The map can hold list iterators
// because those of std::list stay valid while other entries are added or erased.
struct ChallengeTable {
    std::list<Challenge> byAge;  // oldest first
    std::unordered_map<std::string, std::list<Challenge>::iterator> byUser;
};

}  // namespace

// digests is owned and trMgr borrowed; userAgent and realm are copies, so the configuration need
// not outlive setConfig.
struct SipPasRegisterInternal {
    uint32_t magic;
    SipMutex* objLock;
    SipPasRegisterReqCb onRegister;
    void* user;
    char userAgent[128];
    char realm[64];
    uint8_t enabled;
    SipTransactionMgr* trMgr;
    ChallengeTable* digests;
    uint32_t nonceLifetimeMs;
    SipPasClock clock;
    void* clockUser;
};

static bool valid(SipPasRegisterInternal* h) {
    if (!h) {
        SIP_LOG(2, "sipPasRegisterHandler is invalid\n");
        return false;
    }
    if (h->magic != SIP_MAGIC_PASREG) {
        SIP_LOG(2, "sipPasRegisterHandler private data is invalid\n");
        return false;
    }
    return true;
}

// The replaceable clock lets expiry be driven without waiting for real time to pass.
static uint64_t now(SipPasRegisterInternal* h) {
    return h->clock ? h->clock(h->clockUser) : sip_getCurrentMilliSecond();
}

static void clearDigests(SipPasRegisterInternal* h) {
    for (auto& c : h->digests->byAge) sipPasRegisterHandle_freeSipDegestInfo(c.info);
    h->digests->byAge.clear();
    h->digests->byUser.clear();
}

// With a lifetime of 300000 and issue at 1000, time 301000 is still good and 301001 is not. A time
// before the issue counts as expired; without that test the unsigned subtraction would wrap to a
// huge age.
static bool expired(const SipPasRegisterInternal* h, const SipDiegestInfo* info, uint64_t t) {
    return t < info->issuedMs || t - info->issuedMs > h->nonceLifetimeMs;
}

// The iterator is taken by value because removeChallenge passes the one stored in the map, and
// that map node is erased here. The list entry goes last, since its user string is the key for the
// map erase.
static void dropChallenge(SipPasRegisterInternal* h, std::list<Challenge>::iterator at) {
    sipPasRegisterHandle_freeSipDegestInfo(at->info);
    h->digests->byUser.erase(at->user);
    h->digests->byAge.erase(at);
}

// Challenges whose nonce can no longer verify are dropped, so that
// REGISTERs under ever new user names cannot grow the table without bound.
// They are dropped from the front of the issue order: each challenge is
// visited once, whatever the size of the table.
static void pruneExpired(SipPasRegisterInternal* h, uint64_t t) {
    while (!h->digests->byAge.empty() && expired(h, h->digests->byAge.front().info, t))
        dropChallenge(h, h->digests->byAge.begin());
}

// The result still belongs to the table: use it under objLock and not after the entry is dropped.
static SipDiegestInfo* findChallenge(SipPasRegisterInternal* h, const std::string& user) {
    auto it = h->digests->byUser.find(user);
    return it == h->digests->byUser.end() ? nullptr : it->second->info;
}

static bool removeChallenge(SipPasRegisterInternal* h, const std::string& user) {
    auto it = h->digests->byUser.find(user);
    if (it == h->digests->byUser.end()) return false;
    dropChallenge(h, it->second);
    return true;
}

// A new challenge replaces the user's earlier one and goes to the back.
static void fileChallenge(SipPasRegisterInternal* h, const std::string& user, SipDiegestInfo* info) {
    // Frees the old entry, so user must not refer to the string inside it. With A and B filed, a
    // new challenge for A leaves the order B, A.
    removeChallenge(h, user);
    h->digests->byAge.push_back(Challenge{user, info});
    h->digests->byUser[user] = std::prev(h->digests->byAge.end());
}

// Gives the key of the challenge table. An empty result covers both a failed read and a missing
// user part, and callers treat it as failure.
static std::string fromUser(SipMsg* msg) {
    const char* user = nullptr;
    const char* password = nullptr;
    if (sip_msgGetFromUserInfo(msg, &user, &password) != SIP_OK || !user || !*user) return std::string();
    return user;
}

SipPasRegisterInternal* sipPasRegisterHandle_create(void) {
    SipPasRegisterInternal* h =
        sip_tu::newHandle<SipPasRegisterInternal>(SIP_TU_SITE, "SipPasRegisterInternal");
    if (!h) return nullptr;
    h->digests = new (std::nothrow) ChallengeTable();
    if (!h->digests) {
        SIP_LOG(2, "allocate objLock failed.\n");
        sip_tu::freeHandle(SIP_TU_SITE, h);
        return nullptr;
    }
    h->nonceLifetimeMs = kDefaultNonceLifetimeMs;
    // Set last, so the handle counts as valid only once its table exists.
    h->magic = SIP_MAGIC_PASREG;
    return h;
}

int sipPasRegisterHandle_release(SipPasRegisterInternal* h) {
    if (!valid(h)) return SIP_ERR_INVALID;
    // Deleting the table alone would lose the info blocks, which it holds as raw pointers.
    clearDigests(h);
    delete h->digests;
    sip_tu::freeHandle(SIP_TU_SITE, h);
    return SIP_OK;
}

void sipPasRegisterHandle_freeSipDegestInfo(SipDiegestInfo* info) {
    if (!info) return;
    SIP_FREE(info->userName);
    SIP_FREE(info->realm);
    SIP_FREE(info->nonce);
    SIP_FREE(info);
}

// The response carries no challenge yet; for a 401 the caller adds one with the
// genMd5DigestUnAuthRsp function before sending.
SipPdu* sipPasRegisterHandle_buildGeneralRegisterRsp(SipPasRegisterInternal* h, int tid, int status) {
    if (!valid(h)) return nullptr;
    SipLock lock(h->objLock);
    SipMsg* req = h->trMgr ? sip_transactionMgrGetRequest(h->trMgr, tid) : nullptr;
    if (!req) {
        SIP_LOG(2, "sip_trGetRequest failed, tid is %d\n", tid);
        return nullptr;
    }
    const char* failed = nullptr;
    SipMsg* rsp = sip_tuCreateResponse(req, status, &failed);
    sip_msgDecRef(req);
    if (!rsp) {
        SIP_LOG(2, "%s failed\n", failed);
        return nullptr;
    }
    sip_msgAddUserAgent(rsp, h->userAgent);
    SipPdu* pdu = sip_tuWrapResponse(rsp);
    if (!pdu) SIP_LOG(2, "sipResponsePdu_createMessage failed\n");
    return pdu;
}

// Past the argument checks the PDU is released on success and failure alike, even without a
// transaction manager, so the caller must not use it afterwards.
int sipPasRegisterHandle_sendRegisterRsp(SipPasRegisterInternal* h, SipPdu* pdu) {
    if (!valid(h)) return SIP_ERR_INVALID;
    if (!pdu) return SIP_ERR_INVALID;
    int ret;
    {
        SipLock lock(h->objLock);
        if (!h->trMgr) {
            SIP_LOG(2, "sipPasRegisterHandler has no transaction manager\n");
            ret = SIP_ERR_NO_TRMGR;
        } else {
            ret = sip_transactionMgrSendMsg(h->trMgr, pdu->msg, nullptr);
        }
    }
    sipResponsePdu_release(pdu);
    return ret;
}

// Writes the challenge into rsp and files its nonce under the From user, so that a later REGISTER
// can be checked. A null realm means the configured one, and an empty realm is refused.
int sipPasRegisterHandle_genMd5DigestUnAuthRsp(SipPasRegisterInternal* h, SipPdu* rsp, const char* realm,
                                               const char* nonce, const char* domain, const char* opaque,
                                               const char* stale, const char* algorithm, const char* qop) {
    if (!valid(h) || !rsp || !rsp->msg) return SIP_ERR_FAILED;
    SipLock lock(h->objLock);
    const char* useRealm = realm ? realm : h->realm;
    if (!useRealm || !*useRealm) {
        SIP_LOG(2, "sipPasRegisterHandle_genMd5DigestUnAuthRsp has no realm\n");
        return SIP_ERR_FAILED;
    }
    // The nonce must be unpredictable: one derived from the clock can be
    // guessed and lets a captured REGISTER be replayed (RFC 2617 section 4.3).
    char fresh[33];
    // 16 random bytes give 32 hex characters, and the 33rd place holds the terminator. A nonce
    // supplied by the caller is used as it is.
    if (!nonce) {
        if (sip_randomHex(fresh, 16) != SIP_OK) return SIP_ERR_FAILED;
        nonce = fresh;
    }
    char* text = nullptr;
    if (sip_genMd5DigestUnAuthRsp(&text, useRealm, nonce, domain, opaque, stale, algorithm, qop) != SIP_OK ||
        !text) {
        SIP_LOG(2, "sip_genMd5DigestUnAuthRsp failed\n");
        return SIP_ERR_FAILED;
    }
    int ret = sip_msgSetHdr(rsp->msg, "WWW-Authenticate", text);
    SIP_FREE(text);
    if (ret != SIP_OK) return SIP_ERR_FAILED;
    // A SIP response repeats the From of its request, so this is the same key that verification
    // reads from the client's next REGISTER.
    std::string user = fromUser(rsp->msg);
    if (user.empty()) {
        SIP_LOG(2, "sip_msgGetFromUserInfo failed\n");
        return SIP_ERR_FAILED;
    }
    SipDiegestInfo* info = static_cast<SipDiegestInfo*>(SIP_MALLOC(sizeof(SipDiegestInfo)));
    if (!info) {
        SIP_LOG(2, "sipPasRegisterHandle_genMd5DigestUnAuthRsp SIP_MALLOC SipDiegestInfo failed\n");
        return SIP_ERR_FAILED;
    }
    // Zeroes used and lastNc, so the first use of the nonce passes, and leaves the pointers null
    // for the cleanup path below.
    memset(info, 0, sizeof(*info));
    info->userName = sip_strDup(user.c_str(), static_cast<int>(user.size()));
    info->realm = sip_strDup(useRealm, static_cast<int>(strlen(useRealm)));
    // A copy is needed because nonce may point to the local buffer, which ends with this function.
    info->nonce = sip_strDup(nonce, static_cast<int>(strlen(nonce)));
    info->issuedMs = now(h);
    if (!info->userName || !info->realm || !info->nonce) {
        SIP_LOG(2, "sipPasRegisterHandle_genMd5DigestUnAuthRsp sip_strDup SipDiegestInfo failed\n");
        sipPasRegisterHandle_freeSipDegestInfo(info);
        return SIP_ERR_FAILED;
    }
    // Pruning happens only when a challenge is issued, so its cost falls on the requests that make
    // the table grow. It comes before filing and uses the same time reading.
    pruneExpired(h, info->issuedMs);
    fileChallenge(h, user, info);
    return SIP_OK;
}

// Checks run in a fixed order: known user, age of the challenge, digest, then reuse of the nonce.
// Success leaves the challenge in the table, so a client that counts with nc can use the same
// nonce again until it expires or is replaced.
int sipPasRegisterHandle_doMd5DigestVerification(SipPasRegisterInternal* h, SipPdu* req,
                                                 const SipMd5VerifyInfo* v) {
    if (!valid(h)) return SIP_ERR_INVALID;
    if (!v || !v->realm || !v->userName || !v->password || !req || !req->msg) {
        SIP_LOG(2, "sipPasRegisterHandle_doMd5DigestVerification verifyInfo failed\n");
        return SIP_ERR_INVALID;
    }
    // The challenge is looked up by the From user, while the digest is computed with v->userName;
    // the two need not be equal.
    std::string user = fromUser(req->msg);
    if (user.empty()) {
        SIP_LOG(2, "sipPasRegisterHandle_doMd5DigestVerification sip_msgGetFromUserInfo failed\n");
        return SIP_ERR_FAILED;
    }
    SipLock lock(h->objLock);
    SipDiegestInfo* info = findChallenge(h, user);
    if (!info) {
        SIP_LOG(2, "sipPasRegisterHandle_doMd5DigestVerification can't find the user info\n");
        return SIP_ERR_FAILED;
    }
    if (expired(h, info, now(h))) {
        SIP_LOG(3, "the challenge of user %s has expired\n", user.c_str());
        removeChallenge(h, user);
        return SIP_ERR_FAILED;
    }
    uint32_t nc = 0;
    // Realm and nonce come from the filed challenge and not from the request. The reuse marks
    // below change only after this check, so a wrong password cannot use up the nonce.
    if (sip_authDigestNc(v->userName, info->realm, info->nonce, v->password, req->msg, &nc) != SIP_OK)
        return SIP_ERR_FAILED;
    // A nonce verifies once, or again only with a higher nonce count (RFC
    // 2617 section 3.2.2): a replayed request carries a count already seen.
    if (nc == 0) {
        if (info->used) {
            SIP_LOG(3, "the nonce of user %s was already used\n", user.c_str());
            return SIP_ERR_FAILED;
        }
        info->used = 1;
    } else {
        // Counts may skip but not repeat or fall: after 1 and 3 are accepted, lastNc is 3, and
        // both 2 and a second 3 are refused.
        if (nc <= info->lastNc) {
            SIP_LOG(3, "nonce count %u of user %s is not above %u\n", nc, user.c_str(), info->lastNc);
            return SIP_ERR_FAILED;
        }
        info->lastNc = nc;
    }
    return SIP_OK;
}

// Drops the user's open challenge and nothing more. Credentials for its nonce fail from then on,
// until a new challenge is issued.
int sipPasRegisterHandle_removeRegister(SipPasRegisterInternal* h, const char* user) {
    if (!valid(h) || !user) return SIP_ERR_FAILED;
    SipLock lock(h->objLock);
    if (!removeChallenge(h, user)) {
        SIP_LOG(2, "can't find the user info\n");
        return SIP_ERR_FAILED;
    }
    return SIP_OK;
}

int sipPasRegisterHandle_setCallback(SipPasRegisterInternal* h, SipPasRegisterReqCb cb, void* user) {
    if (!valid(h)) return SIP_ERR_INVALID;
    SipLock lock(h->objLock);
    h->onRegister = cb;
    h->user = user;
    return SIP_OK;
}

// Longer texts are cut to 127 and 63 characters, which leaves room for the terminator. A changed
// realm affects new challenges only, as each filed one keeps the realm it was issued with.
int sipPasRegisterHandle_setConfig(SipPasRegisterInternal* h, const SipStackConfig* cfg) {
    if (!valid(h) || !cfg) return SIP_ERR_INVALID;
    SipLock lock(h->objLock);
    h->enabled = cfg->registrarEnable;
    snprintf(h->userAgent, sizeof(h->userAgent), "%.127s", cfg->userAgent);
    snprintf(h->realm, sizeof(h->realm), "%.63s", cfg->realm);
    return SIP_OK;
}

int sipPasRegisterHandle_setTrMgr(SipPasRegisterInternal* h, SipTransactionMgr* mgr) {
    if (!valid(h)) return SIP_ERR_INVALID;
    SipLock lock(h->objLock);
    h->trMgr = mgr;
    return SIP_OK;
}

// Also forgets the open challenges, so clients still answering one have to be challenged again.
// Callback, realm, lifetime and clock are kept.
int sipPasRegisterHandle_clear(SipPasRegisterInternal* h) {
    if (!valid(h)) return SIP_ERR_INVALID;
    SipLock lock(h->objLock);
    h->trMgr = nullptr;
    clearDigests(h);
    return SIP_OK;
}

// May include expired challenges, since they stay until the next one is issued or their user tries
// to verify.
int sipPasRegisterHandle_challengeCount(SipPasRegisterInternal* h) {
    if (!valid(h)) return SIP_ERR_INVALID;
    SipLock lock(h->objLock);
    return static_cast<int>(h->digests->byAge.size());
}

// Applies at once to challenges already filed, because expired reads the lifetime from the handle
// and not from the entry.
int sipPasRegisterHandle_setNonceLifetime(SipPasRegisterInternal* h, uint32_t ms) {
    if (!valid(h)) return SIP_ERR_INVALID;
    SipLock lock(h->objLock);
    h->nonceLifetimeMs = ms;
    return SIP_OK;
}

// A null clock returns to the system time. Times already filed are compared with the new clock, so
// one that reads lower makes those challenges expire. The clock is called with objLock held and
// must not call back into this handle.
int sipPasRegisterHandle_setClock(SipPasRegisterInternal* h, SipPasClock clock, void* user) {
    if (!valid(h)) return SIP_ERR_INVALID;
    SipLock lock(h->objLock);
    h->clock = clock;
    h->clockUser = user;
    return SIP_OK;
}

int sipPasRegisterHandle_handle(SipPasRegisterInternal* h, SipPdu* req) {
    if (!valid(h) || !req) return SIP_ERR_INVALID;
    SipLock lock(h->objLock);
    if (!h->enabled) {
        SIP_LOG(2, "sipPasRegisterHandle_handle disable\n");
        return SIP_ERR_INVALID;
    }
    SipPasRegisterReqCb cb = h->onRegister;
    void* user = h->user;
    // The callback typically builds, challenges, verifies or sends through this same handle, and
    // those functions take objLock themselves.
    lock.unlock();
    // Having no callback is not an error: the request is accepted and no response is produced
    // here.
    if (!cb) return SIP_OK;
    std::string name = fromUser(req->msg);
    if (name.empty()) {
        SIP_LOG(2, "sip_msgGetFromUserInfo failed\n");
        return SIP_ERR_FAILED;
    }
    std::string host;
    int port = 5060;
    sip_tuPeerAddr(req->msg, &host, &port);
    int tid = sipPdu_getTid(req);
    SIP_LOG(5, "enter onRegister. tid[%d]\n", tid);
    // The name and host strings are local, so a callback that needs them later has to copy them.
    cb(h, req, name.c_str(), host.c_str(), port, user);
    SIP_LOG(5, "after onRegister. tid[%d]\n", tid);
    return SIP_OK;
}
