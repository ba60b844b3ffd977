#include "Transaction/Transaction.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <charconv>
#include <mutex>

#include "Transaction/TransactionInternal.h"
#include "Utils/Arena.h"
#include "Utils/Malloc.h"

static const char* const kSipLogFile = "Src/Transaction/Transaction";

// Transactions are made on several managers' threads at once.
static std::atomic<uint32_t> s_tid{0};

static bool isLive(const SipTransaction* tr) { return tr && tr->magic == TR_MAGIC_NUM; }

// Transaction records, and the printed answers that finished transactions
// keep until timer J, go many to an arena, whose chunks are mostly already
// paged in, instead of one heap block each that the heap grows by a fresh
// page every few registrations. An arena is filled while it has room in its
// first chunk and goes when the last block in it does; transactions end in
// about the order they began, so the arenas empty as they age.
struct SipKeptArena {
    SipArena* arena;
    uint32_t live;  // blocks in use in it
};

namespace {

// Room kept back in an arena's first chunk for the block header and its
// alignment: the arena is not filled into a second chunk.
constexpr size_t kKeptSlack = 64;
std::mutex s_keptLock;
SipKeptArena* s_keptFilling;  // under s_keptLock

// Under s_keptLock. The record lies in the arena itself.
void dropKeptArena(SipKeptArena* kept) { sip_arenaDestroy(kept->arena); }

// A block of bytes in the arena being filled, or null when none can hold it
// (a long answer is left to the heap).
char* keepBlock(size_t bytes, SipKeptArena** owner) {
    if (bytes > SIP_ARENA_LARGEST_BLOCK) return nullptr;
    std::lock_guard<std::mutex> lock(s_keptLock);
    SipKeptArena* kept = s_keptFilling;
    if (kept && static_cast<size_t>(kept->arena->end - kept->arena->cur) < bytes + kKeptSlack) {
        s_keptFilling = nullptr;
        if (kept->live == 0) dropKeptArena(kept);
        kept = nullptr;
    }
    if (!kept) {
        SipArena* arena = sip_arenaCreate(sizeof(SipKeptArena) + bytes + 2 * kKeptSlack);
        if (!arena) return nullptr;
        kept = static_cast<SipKeptArena*>(sip_arenaAlloc(arena, sizeof(SipKeptArena)));
        if (!kept) {
            sip_arenaDestroy(arena);
            return nullptr;
        }
        kept->arena = arena;
        kept->live = 0;
        s_keptFilling = kept;
    }
    char* block = static_cast<char*>(sip_arenaAlloc(kept->arena, bytes));
    if (!block) return nullptr;
    ++kept->live;
    *owner = kept;
    return block;
}

void releaseKept(SipKeptArena* kept) {
    std::lock_guard<std::mutex> lock(s_keptLock);
    if (--kept->live == 0 && kept != s_keptFilling) dropKeptArena(kept);
}

}  // namespace

SipTransaction* sip_transactionCreate(uint32_t t1, int32_t timerC, uint32_t disableRsp100,
                                      uint32_t disableLearnPort, uint32_t disableRegRetran,
                                      int32_t maxRetranTime, uint16_t ictRetryInterval, uint16_t txnKeyType,
                                      const char* branch, const char* method, uint32_t trType,
                                      SipTransactionMgr* mgr) {
    // One block: the record, then its branch and method texts.
    const size_t branchLength = branch ? strlen(branch) + 1 : 0;
    const size_t methodLength = method ? strlen(method) + 1 : 0;
    const size_t bytes = sizeof(SipTransaction) + branchLength + methodLength;
    SipKeptArena* recordArena = nullptr;
    void* block = keepBlock(bytes, &recordArena);
    if (!block) block = SIP_MALLOC(bytes);
    SipTransaction* tr = static_cast<SipTransaction*>(block);
    if (tr) {
        memset(tr, 0, bytes);
        tr->recordArena = recordArena;
        char* text = reinterpret_cast<char*>(tr + 1);
        if (branch) tr->branchId = static_cast<char*>(memcpy(text, branch, branchLength));
        if (method) tr->method = static_cast<char*>(memcpy(text + branchLength, method, methodLength));
    }
    if (!tr) {
        SIP_LOG(1, "SIP_MALLOC sip_createSipTransaction failed!\n");
        return nullptr;
    }
    tr->magic = TR_MAGIC_NUM;
    tr->mgr = mgr;
    tr->trType = trType;
    tr->tid = ++s_tid;
    if (tr->tid == 0 || static_cast<int32_t>(tr->tid) < 0) {
        // The tid travels as a positive int; start the count again.
        s_tid.store(1);
        tr->tid = 1;
    }
    tr->state = SIP_TRSTATE_NULL;
    tr->handler = _sip_TrOnStateNull;
    tr->t1 = t1;
    tr->timerC = timerC;
    tr->disableRsp100 = disableRsp100;
    tr->disableLearnPort = disableLearnPort;
    tr->disableRegRetran = disableRegRetran;
    tr->maxRetranTime = maxRetranTime;
    tr->ictRetryInterval = ictRetryInterval;
    tr->txnKeyType = txnKeyType;
    SIP_LOG(5, "sip_transactionCreate tid[%d],Obj[%p],branchId[%s],method[%s],type[%d]\n",
            static_cast<int>(tr->tid), static_cast<void*>(tr), tr->branchId ? tr->branchId : "",
            tr->method ? tr->method : "", static_cast<int>(trType));
    return tr;
}

int sip_transactionSetUserAgent(SipTransaction* tr, const char* text) {
    if (!isLive(tr) || !text) {
        SIP_LOG(2, "sip_transaction SetUserAgent error!\n");
        return SIP_ERR_INVALID;
    }
    size_t length = strnlen(text, 127);
    char* copy = sip_strDup(text, static_cast<int>(length));
    if (!copy) return SIP_ERR_NOMEM;
    SIP_FREE(tr->userAgent);
    tr->userAgent = copy;
    return SIP_OK;
}

int sip_transactionDestroyed(SipTransaction* tr) {
    if (!isLive(tr)) {
        SIP_LOG(2, "NULL == intervalObject || TR_MAGIC_NUM != intervalObject->magic\n");
        return SIP_ERR_NO_OBJECT;
    }
    SIP_LOG(5, "sip_transactionDestroyed tid[%d],Obj[%p],branchId[%s],method[%s],type[%d]\n",
            static_cast<int>(tr->tid), static_cast<void*>(tr), tr->branchId ? tr->branchId : "",
            tr->method ? tr->method : "", static_cast<int>(tr->trType));
    if (tr->ack) sip_msgDecRef(tr->ack);
    if (tr->request) sip_msgDecRef(tr->request);
    if (tr->response) sip_msgDecRef(tr->response);
    SIP_FREE(tr->userAgent);
    // The Via host lies in the answer's block.
    if (tr->keptArena)
        releaseKept(tr->keptArena);
    else
        SIP_FREE(tr->printedResponse);
    tr->magic = 0;
    if (tr->recordArena)
        releaseKept(tr->recordArena);
    else
        SIP_FREE(tr);
    return SIP_OK;
}

const NetworkCfg* sip_transactionLocal(const SipTransaction* tr) {
    static const NetworkCfg kNone{};
    return tr->localAddr ? tr->localAddr : &kNone;
}

int sip_transactionGetTid(SipTransaction* tr) { return isLive(tr) ? static_cast<int>(tr->tid) : -1; }
int sip_transactionGetType(SipTransaction* tr) { return isLive(tr) ? static_cast<int>(tr->trType) : 4; }
const char* sip_transactionGetBranchId(SipTransaction* tr) { return isLive(tr) ? tr->branchId : nullptr; }
const char* sip_transactionGetMethod(SipTransaction* tr) { return isLive(tr) ? tr->method : nullptr; }

SipMsg* sip_transactionGetRequest(SipTransaction* tr) {
    if (!isLive(tr)) {
        SIP_LOG(2, "sip_transactionGetRequest intervalObject[%p] failed!\n", static_cast<void*>(tr));
        return nullptr;
    }
    return tr->request;
}

int sip_transactionGetState(SipTransaction* tr) {
    if (!isLive(tr)) {
        SIP_LOG(2, "sip_getTransactionState intervalObject[%p] failed!\n", static_cast<void*>(tr));
        return 8;
    }
    return static_cast<int>(tr->state);
}

// An INVITE server transaction in Completed still resends its answer and
// waits for the ACK (RFC 3261 section 17.2.1), so it is not finished yet.
bool sip_transactionIsFinished(const SipTransaction* tr) {
    if (!isLive(tr)) return false;
    if (tr->state == SIP_TRSTATE_CONFIRMED) return true;
    return tr->state == SIP_TRSTATE_COMPLETED && tr->trType != SIP_TR_IST;
}

int sip_transactionSetRetranTag(SipTransaction* tr, uint32_t flag) {
    if (!isLive(tr)) {
        SIP_LOG(2, "sip_getTransactionState intervalObject[%p] failed!\n", static_cast<void*>(tr));
        return SIP_OK;
    }
    tr->retranTag = flag;
    return SIP_OK;
}

bool sip_transactionKeepPrintedResponse(SipTransaction* tr) {
    if (!isLive(tr) || !tr->response) return false;
    // A response too long for the buffer stays parsed.
    char text[8192];
    if (sip_msgPrint(tr->response, text, static_cast<int32_t>(sizeof text)) != SIP_OK) return false;
    const size_t length = strlen(text);
    const char* host = nullptr;
    if (tr->txnKeyType == 1 && tr->request &&
        (sip_msgGetViaHost(tr->request, 0, &host, nullptr) != SIP_OK || !host))
        return false;
    const size_t hostLength = host ? strlen(host) : 0;
    // The answer and the host, each with its terminator, in one block.
    const size_t bytes = length + 1 + (host ? hostLength + 1 : 0);
    SipKeptArena* kept = nullptr;
    char* block = keepBlock(bytes, &kept);
    if (!block) block = static_cast<char*>(SIP_MALLOC(bytes));
    if (!block) return false;
    memcpy(block, text, length + 1);
    tr->printedResponse = block;
    tr->printedLength = static_cast<int32_t>(length);
    if (host) {
        tr->keyViaHost = static_cast<char*>(memcpy(block + length + 1, host, hostLength));
        tr->keyViaHost[hostLength] = '\0';
    }
    tr->keptArena = kept;
    sip_transactionMgrReleaseMessages(tr->mgr, tr);
    return true;
}

SipMsg* sip_transactionResponseToResend(SipTransaction* tr) {
    if (!isLive(tr)) return nullptr;
    if (tr->response) {
        sip_msgAddRef(tr->response);
        return tr->response;
    }
    if (!tr->printedResponse) return nullptr;
    SipMsg* msg = sip_msgCreate();
    if (!msg) return nullptr;
    int32_t start = 0, end = 0, missing = 0;
    if (sip_msgParse(tr->printedResponse, tr->printedLength, SIP_TRANSPORT_UDP, msg, &start, &end,
                     &missing) != SIP_OK) {
        SIP_LOG(2, "the kept response of tid[%d] does not parse\n", static_cast<int>(tr->tid));
        sip_msgDecRef(msg);
        return nullptr;
    }
    return msg;
}

// An incoming request that is not a valid SIP request is answered with 400
// (RFC 3261 section 8.2) and the transaction ends at the next timer pass; the
// TU never sees it.
static int refuseIncoming(SipTransaction* tr, SipTransactionEvent* evt) {
    SipMsg* rsp = sip_msgCreate();
    if (rsp && sip_msgCreateResponse(400, evt->msg, rsp) == SIP_OK) {
        if (sip_transactionSendMsg(tr->mgr, sip_transactionLocal(tr), rsp, &tr->tportKey) != SIP_OK)
            SIP_LOG(2, "_sip_trNetworkSend  error!\n");
    }
    if (rsp) sip_msgDecRef(rsp);
    tr->state = SIP_TRSTATE_DESTROYED;
    tr->handler = _sip_TrOnStateDestroyed;
    sip_trArmTimer(tr, SIP_TIMER_DESTROY, 0);
    return -202;
}

int sip_transactionExecute(SipTransaction* tr, SipTransactionEvent* evt, uint32_t disableLearnPort) {
    if (!tr) return evt ? sip_transactionNatIncoming(nullptr, evt, disableLearnPort) : SIP_OK;
    if (!isLive(tr) || !evt || (evt->evtType != SIP_TREVT_TIMER && !evt->msg)) {
        SIP_LOG(2, "NULL = object ||TR_MAGIC_NUM != intervalObject|| NULL = evt || NULL = evt->msg !\n");
        return SIP_ERR_NO_OBJECT;
    }
    switch (evt->evtType) {
        case SIP_TREVT_SEND_FAILED:
        case SIP_TREVT_TIMER:
            return tr->handler(tr, evt);
        case SIP_TREVT_TU:
            if (sip_msgGetType(evt->msg) == SIP_MSG_REQUEST)
                tr->localAddr = sip_transactionMgrLocalRecord(tr->mgr, &evt->localAddr);
            if (!tr->disableLearnPort)
                sip_transactionMgrCheckContact(tr->mgr, sip_transactionLocal(tr), evt->msg);
            break;
        case SIP_TREVT_NETWORK:
            sip_transactionNatIncoming(tr, evt, disableLearnPort);
            tr->localAddr = sip_transactionMgrLocalRecord(tr->mgr, &evt->localAddr);
            tr->tportKey = evt->tportKey;
            break;
        default:
            break;
    }
    if (sip_msgGetType(evt->msg) == SIP_MSG_REQUEST && sip_msgValidityCheck(evt->msg) != SIP_OK) {
        SIP_LOG(2, "sip_msgValidityCheck  error !\n");
        if (evt->evtType == SIP_TREVT_NETWORK) return refuseIncoming(tr, evt);
        // An outgoing request that cannot be sent ends at once with a report,
        // so it neither lingers nor counts against the transaction limit.
        _sip_trSaveMsg(tr, evt->msg);
        sip_trTerminate(tr, SIP_TREVT_TIMER, 11);
        return -202;
    }
    return tr->handler(tr, evt);
}

// ---------------------------------------------------------------------------
// NAT handling of incoming messages

static void markRequestSource(SipTransactionEvent* evt) {
    const char* viaHost = nullptr;
    if (sip_msgGetViaHost(evt->msg, 0, &viaHost, nullptr) != SIP_OK || !viaHost) return;
    const char* source = evt->remoteAddr.ip;
    const bool hasReceived = sip_msgGetViaParam(evt->msg, 0, "received", nullptr) == SIP_OK;
    // RFC 3261 section 18.2.1: received when the Via host is not the source.
    // A received parameter that arrives with the request is only the
    // sender's claim: it is replaced too, so that "received, else host"
    // always names the real source of the packet.
    if (source[0] && (hasReceived || strcmp(source, viaHost) != 0)) {
        if (hasReceived)
            sip_msgUpdateViaParam(evt->msg, 0, "received", source);
        else
            sip_msgAddViaParam(evt->msg, 0, "received", source);
    }
    // RFC 3581 section 4: rport always names the source port.
    char port[16];
    *std::to_chars(port, port + sizeof port - 1, evt->remoteAddr.port).ptr = '\0';
    if (sip_msgGetViaParam(evt->msg, 0, "rport", nullptr) == SIP_OK)
        sip_msgUpdateViaParam(evt->msg, 0, "rport", port);
    else
        sip_msgAddViaParam(evt->msg, 0, "rport", port);
}

// Learns the public address of a listen address from the Via of an answer to
// this stack's own REGISTER: only the registrar's view of where our requests
// come from may rewrite our Contact.
static void learnFromResponse(SipTransaction* tr, SipTransactionEvent* evt) {
    if (!tr || tr->trType != SIP_TR_NICT || !tr->method || strcmp(tr->method, "REGISTER") != 0) return;
    uint32_t p = evt->localAddr.port;
    if (evt->localAddr.netProto != SIP_TRANSPORT_UDP) {
        int connPort = sip_msgGetLocalPort(evt->msg);
        if (connPort > 0) p = static_cast<uint32_t>(connPort);
    }
    const char* viaHost = nullptr;
    const char* received = nullptr;
    const char* rport = nullptr;
    bool hostKnown = sip_msgGetViaHost(evt->msg, 0, &viaHost, nullptr) == SIP_OK && viaHost && viaHost[0];
    bool hasReceived =
        sip_msgGetViaParam(evt->msg, 0, "received", &received) == SIP_OK && received && received[0];
    int hostFlag =
        (hasReceived && hostKnown && strcmp(received, viaHost) != 0 && strcmp(received, "127.0.0.1") != 0);
    long rp = 0;
    if (sip_msgGetViaParam(evt->msg, 0, "rport", &rport) == SIP_OK && rport) rp = strtol(rport, nullptr, 10);
    int portFlag = rp > 0 && rp <= 65535 && static_cast<uint32_t>(rp) != p;
    sip_transactionMgrUpdateNat(tr->mgr, &evt->localAddr, hostFlag ? received : nullptr, hostFlag,
                                portFlag ? static_cast<uint32_t>(rp) : 0, portFlag);
}

int sip_transactionNatIncoming(SipTransaction* tr, SipTransactionEvent* evt, uint32_t disableLearnPort) {
    if (!evt || !evt->msg || evt->evtType != SIP_TREVT_NETWORK) return SIP_OK;
    if (sip_msgGetType(evt->msg) == SIP_MSG_REQUEST)
        markRequestSource(evt);
    else if (!disableLearnPort)
        learnFromResponse(tr, evt);
    return SIP_OK;
}

int sip_trArmTimer(SipTransaction* tr, uint32_t kind, uint64_t intervalMs) {
    SipTransactionTimer* timer = SIP_NEW(SipTransactionTimer);
    if (!timer) return SIP_ERR_NOMEM;
    switch (kind) {
        case SIP_TIMER_B:
        case SIP_TIMER_D:
        case SIP_TIMER_F:
        case SIP_TIMER_H:
        case SIP_TIMER_J:
            if (tr->maxRetranTime > 0) intervalMs = static_cast<uint64_t>(tr->maxRetranTime) * 1000;
            break;
        default:
            break;
    }
    timer->timerType = kind;
    timer->tid = tr->tid;
    timer->expire = sip_transactionMgrNow(tr->mgr) + intervalMs;
    if (sip_transactionMgrCreateTimer(timer, tr->mgr) != SIP_OK) {
        SIP_FREE(timer);
        return SIP_ERR_NOMEM;
    }
    return SIP_OK;
}
