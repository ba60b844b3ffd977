#include "Transaction/TransactionMgr.h"

#include <arpa/inet.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "Transaction/Transaction.h"
#include "Core/SpinWait.h"
#include "Message/Helper.h"
#include "Transport/Com/TransportMgrWrapper.h"
#include "Utils/Arena.h"
#include "Utils/List.h"
#include "Utils/Malloc.h"
#include "Utils/MinHeap.h"
#include "Utils/SipUtils.h"
#include "Utils/Wrapper/KVMap.h"
#include "Utils/Wrapper/OsWrapper.h"

static const char* const kSipLogFile = "Src/Transaction/TransactionMgr";

namespace {

enum : uint32_t { TRMGR_MAGIC_NUM = 0xaffd94ceu };

// Events handled per pass before due timers get another look.
constexpr int kEventsPerPass = 17;
// Finished transactions (waiting only for timer J, K, D or I) kept per
// stackMsgSize: enough for every transaction of a full load to see out its
// 32 s wait, yet bounded under a flood.
constexpr uint32_t kFinishedFactor = 64;
// Incoming responses are always preferred to requests, but a flood of them
// must not grow the queue without bound.
constexpr uint32_t kResponseQueueFactor = 2;

struct SipTuEntry {
    SipTuInfo info;
};

// What each listen address learned; its own lock is taken alone, so a TU may
// read it from any thread while holding its own locks.
struct NatStore {
    std::mutex lock;
    std::map<std::string, SipNatInfo> byListen;
};

// The local addresses transactions refer to: few (the listen addresses), so
// each transaction points at one record here instead of a copy of its own.
struct LocalRecords {
    std::mutex lock;
    std::deque<NetworkCfg> records;
};

std::string natKey(const NetworkCfg* a) {
    return std::string(a->ip, strnlen(a->ip, sizeof a->ip)) + "|" + std::to_string(a->port) + "|" +
           std::to_string(a->netProto);
}

// Index nodes come from the stack's allocator like the rest of its records;
// an allocation that fails throws, as the containers expect.
template <class T>
struct IndexAlloc {
    using value_type = T;
    IndexAlloc() = default;
    template <class U>
    IndexAlloc(const IndexAlloc<U>&) {}
    T* allocate(size_t n) {
        void* block = SIP_MALLOC(n * sizeof(T));
        if (!block) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t) { SIP_FREE(block); }
    template <class U>
    bool operator==(const IndexAlloc<U>&) const {
        return true;
    }
    template <class U>
    bool operator!=(const IndexAlloc<U>&) const {
        return false;
    }
};

// Filed transactions by tid, and by their key (branch and method, and for the
// older key type the Via host). A key's text is the transaction's indexKey,
// freed when its entry goes. Hashed: with thousands of finished transactions
// waiting out timer J, a tree lookup walked a dozen or more nodes, each a
// cache miss and most a string compare.
using TidIndex = std::unordered_map<uint32_t, SipTransaction*, std::hash<uint32_t>, std::equal_to<uint32_t>,
                                    IndexAlloc<std::pair<const uint32_t, SipTransaction*>>>;
using KeyIndex = std::unordered_map<std::string_view, SipTransaction*, std::hash<std::string_view>,
                                    std::equal_to<std::string_view>,
                                    IndexAlloc<std::pair<const std::string_view, SipTransaction*>>>;

}  // namespace

struct SipTransactionMgr {
    uint32_t magic;
    uint32_t t1;
    TidIndex* tidMap;
    KeyIndex* branchIdMap;
    SipMutex* indexLock;
    KVMap* tuInfoMap;
    SipMutex* tuLock;
    SipMutex* regLock;
    MinHeap* timerHeap;
    std::deque<SipTransactionEvent*>* eventList;  // under eventLock
    SipMutex* eventLock;
    // Queued events, readable without the lock (a waiting thread polls it).
    std::atomic<uint32_t>* eventCount;
    // Taken off the list, not yet executed.
    std::atomic<uint32_t>* eventsRunning;
    // Set while the manager's thread parks: only then does a producer wake it.
    std::atomic<uint32_t>* sleeping;
    // Held by whoever runs transactions: the manager's thread for a pass, or
    // a network thread that runs the message it received itself (see
    // sip_transactionMgrIncomingMsg). Transactions and timers are touched
    // only under it.
    std::recursive_mutex* execLock;
    // Set (under eventLock) while a network thread runs events under
    // execLock: it takes whatever is queued meanwhile before it lets go, so
    // a producer need not wake the manager's thread.
    std::atomic<uint32_t>* inlineRunning;
    // Listen addresses being removed: the removal waits for the transport's
    // receive callback under the TU lock, so no network thread may run
    // events (and take that lock) meanwhile.
    std::atomic<uint32_t>* tuRemovals;
    void* tportMgr;
    SipMutex* tportLock;
    uint32_t running;
    SipMutex* startLock;
    SipThread* thread;
    uint32_t disableRsp100;
    uint32_t disableLearnPort;
    uint32_t timerC;
    uint32_t disableRegRetran;
    uint32_t maxRetranTime;
    uint16_t ictRetryInterval;
    uint16_t txnKeyType;
    uint32_t stackMsgSize;
    uint32_t eventListSize;
    // Filed transactions that only absorb retransmissions, oldest first;
    // under indexLock.
    SipTransaction* finishedHead;
    SipTransaction* finishedTail;
    uint32_t finishedCount;
    uint32_t finishedLimit;
    InterrupterImpl* interrupter;
    SipClockFunc clock;
    void* clockUser;
    NatStore* nat;
    LocalRecords* locals;
};

// ---------------------------------------------------------------------------
// Map keys

static int cmpAddr(const void* a, const void* b) {
    const NetworkCfg* x = static_cast<const NetworkCfg*>(a);
    const NetworkCfg* y = static_cast<const NetworkCfg*>(b);
    int c = strcmp(x->ip, y->ip);
    if (c != 0) return c;
    if (x->port != y->port) return x->port < y->port ? -1 : 1;
    if (x->ipType != y->ipType) return x->ipType < y->ipType ? -1 : 1;
    if (x->netProto != y->netProto) return x->netProto < y->netProto ? -1 : 1;
    return 0;
}

static int timerBefore(const void* a, const void* b) {
    return static_cast<const SipTransactionTimer*>(a)->expire <
           static_cast<const SipTransactionTimer*>(b)->expire;
}

static bool isLive(const SipTransactionMgr* mgr) { return mgr && mgr->magic == TRMGR_MAGIC_NUM; }

// Transactions still in progress: only these count against stackMsgSize, so
// that finished ones waiting out timer J (32 s over UDP) do not shut out new
// requests. Under indexLock.
static uint32_t liveCount(const SipTransactionMgr* mgr, uint32_t filed) {
    return filed > mgr->finishedCount ? filed - mgr->finishedCount : 0;
}

// Under indexLock.
static void unlinkFinished(SipTransactionMgr* mgr, SipTransaction* tr) {
    if (!tr->finished) return;
    if (tr->finishedPrev)
        tr->finishedPrev->finishedNext = tr->finishedNext;
    else
        mgr->finishedHead = tr->finishedNext;
    if (tr->finishedNext)
        tr->finishedNext->finishedPrev = tr->finishedPrev;
    else
        mgr->finishedTail = tr->finishedPrev;
    tr->finishedPrev = tr->finishedNext = nullptr;
    tr->finished = 0;
    --mgr->finishedCount;
}

static void copyAddr(NetworkCfg* dst, const NetworkCfg* src) {
    if (src)
        *dst = *src;
    else
        memset(dst, 0, sizeof *dst);
    dst->ip[sizeof dst->ip - 1] = '\0';
}

// ---------------------------------------------------------------------------
// Transport facade

static const SipTportOps kRealTport = {wrapper_tportMgrCreate,   wrapper_tportMgrDestory,
                                       wrapper_tportMgrAddTport, wrapper_tportMgrRemoveTport,
                                       wrapper_tportMgrSendMsg,  wrapper_tportMgrIsConnected};
static std::atomic<const SipTportOps*> s_tportOps{&kRealTport};

void sip_tportSetOps(const SipTportOps* ops) { s_tportOps.store(ops ? ops : &kRealTport); }

void* sip_tportMgrCreate(SipTportMsgCallback onReceive, SipTportMsgCallback onSendFailed, void* user) {
    return s_tportOps.load()->create(onReceive, onSendFailed, user);
}
int sip_tportMgrDestory(void* handle) { return s_tportOps.load()->destroy(handle); }
int sip_tportMgrAddTport(void* handle, const NetworkCfg* addr, const TportCfg* cfg, const TlsCfg* tls) {
    return s_tportOps.load()->addTport(handle, addr, cfg, tls);
}
int sip_tportMgrRemoveTport(void* handle, const NetworkCfg* addr) {
    return s_tportOps.load()->removeTport(handle, addr);
}
uint32_t sip_tportMgrSendMsg(void* handle, TportMsg* msg) { return s_tportOps.load()->sendMsg(handle, msg); }
int sip_tportMgrIsConnected(const char* ip, uint32_t port, int timeoutMs) {
    return s_tportOps.load()->isConnected(ip, port, timeoutMs);
}

// ---------------------------------------------------------------------------
// Creation, options, clock

static void freeMgr(SipTransactionMgr* mgr) {
    delete mgr->tidMap;
    delete mgr->branchIdMap;
    if (mgr->tuInfoMap) sip_mapDestroy(mgr->tuInfoMap);
    if (mgr->timerHeap) sip_minHeapDestroy(mgr->timerHeap);
    delete mgr->eventList;
    delete mgr->eventCount;
    delete mgr->eventsRunning;
    delete mgr->sleeping;
    delete mgr->execLock;
    delete mgr->inlineRunning;
    delete mgr->tuRemovals;
    SipMutex* locks[] = {mgr->indexLock, mgr->tuLock,    mgr->regLock,
                         mgr->eventLock, mgr->tportLock, mgr->startLock};
    for (SipMutex* m : locks)
        if (m) sip_mutexDestroy(m);
    if (mgr->interrupter) sip_interrupterDestroy(mgr->interrupter);
    delete mgr->nat;
    delete mgr->locals;
    mgr->magic = 0;
    SIP_FREE(mgr);
}

SipTransactionMgr* sip_createTransactionMgr(void) {
    SipTransactionMgr* mgr = SIP_NEW(SipTransactionMgr);
    if (!mgr) {
        SIP_LOG(1, "SIP_MALLOC SipTransactionMgr failed!");
        return nullptr;
    }
    mgr->t1 = 500;
    mgr->timerC = 180000;
    mgr->stackMsgSize = 1000;
    mgr->eventListSize = 1000;
    mgr->finishedLimit = kFinishedFactor * mgr->stackMsgSize;
    mgr->tidMap = new (std::nothrow) TidIndex;
    mgr->branchIdMap = new (std::nothrow) KeyIndex;
    mgr->tuInfoMap = sip_mapCreate(cmpAddr);
    mgr->timerHeap = sip_minHeapCreate(timerBefore);
    mgr->eventList = new (std::nothrow) std::deque<SipTransactionEvent*>();
    mgr->eventCount = new (std::nothrow) std::atomic<uint32_t>(0);
    mgr->eventsRunning = new (std::nothrow) std::atomic<uint32_t>(0);
    mgr->sleeping = new (std::nothrow) std::atomic<uint32_t>(0);
    mgr->execLock = new (std::nothrow) std::recursive_mutex;
    mgr->inlineRunning = new (std::nothrow) std::atomic<uint32_t>(0);
    mgr->tuRemovals = new (std::nothrow) std::atomic<uint32_t>(0);
    mgr->indexLock = sip_mutexCreate(SIP_MUTEX_PLAIN);
    // Recursive: a TU callback runs under it and may call back in.
    mgr->tuLock = sip_mutexCreate(SIP_MUTEX_RECURSIVE);
    mgr->regLock = sip_mutexCreate(SIP_MUTEX_PLAIN);
    mgr->eventLock = sip_mutexCreate(SIP_MUTEX_PLAIN);
    mgr->tportLock = sip_mutexCreate(SIP_MUTEX_RECURSIVE);
    mgr->startLock = sip_mutexCreate(SIP_MUTEX_PLAIN);
    mgr->interrupter = sip_interrupterCreate();
    mgr->nat = new (std::nothrow) NatStore;
    mgr->locals = new (std::nothrow) LocalRecords;
    if (!mgr->nat || !mgr->locals || !mgr->tidMap || !mgr->branchIdMap || !mgr->tuInfoMap ||
        !mgr->timerHeap || !mgr->eventList || !mgr->eventCount || !mgr->eventsRunning || !mgr->sleeping ||
        !mgr->execLock || !mgr->inlineRunning || !mgr->tuRemovals || !mgr->indexLock || !mgr->tuLock ||
        !mgr->regLock || !mgr->eventLock || !mgr->tportLock || !mgr->startLock || !mgr->interrupter) {
        SIP_LOG(1, "SIP_MALLOC SipTransactionMgr failed!");
        freeMgr(mgr);
        return nullptr;
    }
    mgr->magic = TRMGR_MAGIC_NUM;
    mgr->tportMgr =
        sip_tportMgrCreate(sip_transactionMgrIncomingMsg, sip_transactionMgrTransportSendMsgFailed, mgr);
    SIP_LOG(3, "create objMgr [%p], tportMgrHandler[%p] stackMsgSize[%u] eventListSize[%u]!\n",
            static_cast<void*>(mgr), mgr->tportMgr, mgr->stackMsgSize, mgr->eventListSize);
    return mgr;
}

// The shared manager. Its lock is a static object, so it exists before the
// first call from any thread and no manager's end can take it away.
static std::mutex s_instanceMutex;
static SipTransactionMgr* s_instance = nullptr;

SipTransactionMgr* sip_getTransactionMgr(void) {
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    if (!s_instance) s_instance = sip_createTransactionMgr();
    return s_instance;
}

int sip_transactionMgrSetOptions(SipTransactionMgr* mgr, uint32_t flags, uint32_t timerCSeconds,
                                 uint32_t disableRegRetran, uint32_t maxRetranTime, uint16_t ictRetryInterval,
                                 uint16_t txnKeyType) {
    if (!isLive(mgr)) return SIP_ERR_INVALID;
    mgr->disableRsp100 = flags & 1u;
    mgr->disableLearnPort = (flags >> 6) & 1u;
    if (timerCSeconds != 0) mgr->timerC = timerCSeconds * 1000;
    mgr->disableRegRetran = disableRegRetran;
    mgr->maxRetranTime = maxRetranTime;
    mgr->ictRetryInterval = ictRetryInterval;
    mgr->txnKeyType = txnKeyType;
    SIP_LOG(4,
            "timerC: %d, disableRsp100 : %u, disableLearnPort: %u, disableRegRetran: %d, maxRetranTime: %d, "
            "ictRetryInterval: %d,txnKeyType: %d\n",
            static_cast<int>(mgr->timerC), mgr->disableRsp100, mgr->disableLearnPort,
            static_cast<int>(disableRegRetran), static_cast<int>(maxRetranTime), ictRetryInterval,
            txnKeyType);
    return SIP_OK;
}

void sip_transactionMgrSetClock(SipTransactionMgr* mgr, SipClockFunc clock, void* user) {
    if (!isLive(mgr)) return;
    mgr->clock = clock;
    mgr->clockUser = user;
}

// The time of the pass a thread is running for a manager: the timers a pass
// arms count from it instead of reading the clock once more each.
struct PassTime {
    const SipTransactionMgr* mgr;
    uint64_t now;
};
static thread_local PassTime t_pass = {nullptr, 0};
// Events of the batch this thread runs that come after the current one.
static thread_local int t_batchLeft = 0;
// Set while this thread runs a TU request at once (runNewAtOnce).
static thread_local bool t_atOnce = false;
// The transaction whose event this thread runs.
static thread_local const SipTransaction* t_current = nullptr;

static int runOn(SipTransactionMgr* mgr, SipTransaction* tr, SipTransactionEvent* ev) {
    const SipTransaction* outer = t_current;
    t_current = tr;
    int ret = sip_transactionExecute(tr, ev, mgr->disableLearnPort);
    t_current = outer;
    return ret;
}

uint64_t sip_transactionMgrNow(SipTransactionMgr* mgr) {
    if (isLive(mgr) && mgr->clock) return mgr->clock(mgr->clockUser);
    if (mgr && t_pass.mgr == mgr) return t_pass.now;
    return sip_getCurrentMilliSecond();
}

// ---------------------------------------------------------------------------
// Transaction users

int sip_transactionMgrAddTu(SipTransactionMgr* mgr, const NetworkCfg* listen, const TportCfg* tportCfg,
                            const TlsCfg* tlsCfg, SipTuCallback callback, const char* userAgent,
                            void* userData) {
    SIP_LOG(4, "sip_transactionMgrAddTu in!\n");
    if (!isLive(mgr) || !userData || !userAgent || !callback || !listen || !tportCfg) {
        SIP_LOG(2, "sip_transactionMgrAddTu parameter error!\n");
        return SIP_ERR_INVALID;
    }
    if (listen->netProto == SIP_TRANSPORT_TLS && !tlsCfg) {
        SIP_LOG(2, "sip_transactionMgrAddTu tlsCfg is NULL!\n");
        return SIP_ERR_INVALID;
    }
    sip_mutexLock(mgr->regLock);
    sip_mutexLock(mgr->tportLock);
    int ret = sip_tportMgrAddTport(mgr->tportMgr, listen, tportCfg, tlsCfg);
    sip_mutexUnlock(mgr->tportLock);
    if (ret != SIP_OK) {
        SIP_LOG(2, "sip_tportMgrAddTport error[%d]!\n", ret);
        sip_mutexUnlock(mgr->regLock);
        return ret;
    }
    NetworkCfg* key = SIP_NEW(NetworkCfg);
    SipTuEntry* entry = SIP_NEW(SipTuEntry);
    if (key && entry) {
        copyAddr(key, listen);
        entry->info.callback = callback;
        snprintf(entry->info.userAgent, sizeof entry->info.userAgent, "%.127s", userAgent);
        entry->info.userData = userData;
        SIP_LOG(4, "addTU userData[%p],port[%d],netProto[%d],ipType[%d],useAgent[%s], port range[%u~%u]\n",
                userData, static_cast<int>(listen->port), static_cast<int>(listen->netProto),
                static_cast<int>(listen->ipType), entry->info.userAgent, tportCfg->portMin,
                tportCfg->portMax);
        sip_mutexLock(mgr->tuLock);
        ret = sip_mapInsert(mgr->tuInfoMap, key, entry);
        sip_mutexUnlock(mgr->tuLock);
    } else {
        ret = SIP_ERR_NOMEM;
    }
    if (ret != SIP_OK) {
        SIP_FREE(key);
        SIP_FREE(entry);
    }
    sip_mutexUnlock(mgr->regLock);
    SIP_LOG(4, "sip_transactionMgrAddTu out !\n");
    return ret;
}

int sip_transactionMgrRemoveTu(SipTransactionMgr* mgr, const NetworkCfg* listen) {
    SIP_LOG(4, "sip_transactionMgrRemoveTu in !\n");
    if (!isLive(mgr) || !listen) {
        SIP_LOG(2, "sip_transactionMgrRemoveTu parameter error!\n");
        return SIP_ERR_INVALID;
    }
    NetworkCfg probe;
    copyAddr(&probe, listen);
    // A network thread running a received message holds the transport's
    // callback and wants the TU lock: it finishes first, and none starts.
    mgr->tuRemovals->fetch_add(1);
    { std::lock_guard<std::recursive_mutex> wait(*mgr->execLock); }
    sip_mutexLock(mgr->regLock);
    sip_mutexLock(mgr->tuLock);
    KVMapNode* node = sip_mapFindNode(mgr->tuInfoMap, &probe);
    if (node) {
        SIP_LOG(4, "RemoveTU,port[%d],netProto[%d],ipType[%d]\n", static_cast<int>(listen->port),
                static_cast<int>(listen->netProto), static_cast<int>(listen->ipType));
        sip_mutexLock(mgr->tportLock);
        sip_tportMgrRemoveTport(mgr->tportMgr, listen);
        sip_mutexUnlock(mgr->tportLock);
        void* key = node->key;
        void* value = node->value;
        sip_mapEraseNode(mgr->tuInfoMap, node);
        SIP_FREE(key);
        SIP_FREE(value);
    }
    sip_mutexUnlock(mgr->tuLock);
    sip_mutexUnlock(mgr->regLock);
    mgr->tuRemovals->fetch_sub(1);
    SIP_LOG(4, "sip_transactionMgrRemoveTu out !\n");
    return SIP_OK;
}

static SipTuEntry* findTu(SipTransactionMgr* mgr, const NetworkCfg* local) {
    NetworkCfg probe;
    copyAddr(&probe, local);
    KVMapNode* node = sip_mapFindNode(mgr->tuInfoMap, &probe);
    return node ? static_cast<SipTuEntry*>(node->value) : nullptr;
}

int sip_transactionToTu(const NetworkCfg* local, uint32_t tid, SipMsg* msg, int reportType, uint32_t tportKey,
                        SipTransactionMgr* mgr, uint32_t trType) {
    if (!local || !msg || !isLive(mgr)) {
        SIP_LOG(2, "parameter error!\n");
        return SIP_ERR_INVALID;
    }
    uint32_t tuType;
    switch (reportType) {
        case 0:
            tuType = SIP_TUEVT_MSG;
            break;
        case 2:
            tuType = SIP_TUEVT_TIMEOUT;
            break;
        case 4:
            tuType = SIP_TUEVT_NOANSWER;
            break;
        default:
            SIP_LOG(2, "sip_transactionToTu type error!\n");
            return SIP_ERR_INVALID;
    }
    if (reportType == 0 && sip_msgGetType(msg) == SIP_MSG_RESPONSE) {
        int status = sip_msgGetStatus(msg);
        int method = sip_msgGetMethod(msg);
        if (status >= 100 && status < 200 && method != SIP_METHOD_INVITE && method != SIP_METHOD_OPTIONS &&
            method != SIP_METHOD_SUBSCRIBE) {
            SIP_LOG(5, "ignore the 1xx(%d) rsp about method : %d\n", status, method);
            return SIP_OK;
        }
    }
    int ret = SIP_OK;
    sip_mutexLock(mgr->tuLock);
    SipTuEntry* tu = findTu(mgr, local);
    if (tu) {
        SipTuEvent* ev = SIP_NEW(SipTuEvent);
        if (ev) {
            ev->tuEvtType = tuType;
            ev->tportKey = tportKey;
            ev->tid = tid;
            ev->msg = msg;
            ev->trType = trType;
            ret = tu->info.callback(ev, tu->info.userData);
            if (ret != 0) SIP_FREE(ev);
        } else {
            ret = SIP_ERR_NOMEM;
        }
    }
    sip_mutexUnlock(mgr->tuLock);
    return ret;
}

// ---------------------------------------------------------------------------
// NAT stores

static SipNatInfo s_natInfo;
static std::mutex s_natMutex;

int updateNatNetWorkInfo(const char* host, int hostFlag, uint32_t port, int portFlag) {
    std::lock_guard<std::mutex> lock(s_natMutex);
    if (host) snprintf(s_natInfo.host, sizeof s_natInfo.host, "%.255s", host);
    if (hostFlag >= 0) s_natInfo.hostLearned = static_cast<uint32_t>(hostFlag);
    if (port > 0) s_natInfo.port = port;
    if (portFlag >= 0) s_natInfo.portLearned = static_cast<uint32_t>(portFlag);
    return SIP_OK;
}

int _sip_checkUpdateContact(SipMsg* msg, const char* host, int hostFlag, uint32_t port, int portFlag) {
    if (!msg) {
        SIP_LOG(5, "_sip_checkUpdateContact evt->msg is null!\n");
        return SIP_ERR_NO_OBJECT;
    }
    const char* newHost = (hostFlag == 1 && host && host[0]) ? host : nullptr;
    uint32_t newPort = (portFlag == 1) ? port : 0;
    if (!newHost && newPort == 0) return SIP_OK;
    if (sip_msgGetContactHost(msg, 0, nullptr, nullptr) != SIP_OK) return SIP_OK;
    return sip_msgUpdateContactHost(msg, 0, newHost, newPort);
}

int sip_checkContact(SipMsg* msg) {
    SipNatInfo copy;
    {
        std::lock_guard<std::mutex> lock(s_natMutex);
        copy = s_natInfo;
    }
    return _sip_checkUpdateContact(msg, copy.host, static_cast<int>(copy.hostLearned), copy.port,
                                   static_cast<int>(copy.portLearned));
}

int sip_transactionMgrGetNat(SipTransactionMgr* mgr, const NetworkCfg* listen, SipNatInfo* out) {
    if (!isLive(mgr) || !listen || !out) return SIP_ERR_INVALID;
    memset(out, 0, sizeof *out);
    std::lock_guard<std::mutex> lock(mgr->nat->lock);
    auto it = mgr->nat->byListen.find(natKey(listen));
    if (it != mgr->nat->byListen.end()) *out = it->second;
    return SIP_OK;
}

int sip_transactionMgrUpdateNat(SipTransactionMgr* mgr, const NetworkCfg* listen, const char* host,
                                int hostFlag, uint32_t port, int portFlag) {
    if (!isLive(mgr) || !listen) return SIP_ERR_INVALID;
    std::lock_guard<std::mutex> lock(mgr->nat->lock);
    SipNatInfo& nat = mgr->nat->byListen[natKey(listen)];
    if (host) snprintf(nat.host, sizeof nat.host, "%.255s", host);
    if (hostFlag >= 0) nat.hostLearned = static_cast<uint32_t>(hostFlag);
    if (port > 0) nat.port = port;
    if (portFlag >= 0) nat.portLearned = static_cast<uint32_t>(portFlag);
    return SIP_OK;
}

int sip_transactionMgrCheckContact(SipTransactionMgr* mgr, const NetworkCfg* listen, SipMsg* msg) {
    if (!listen) return SIP_OK;
    SipNatInfo nat;
    if (sip_transactionMgrGetNat(mgr, listen, &nat) != SIP_OK) return SIP_OK;
    return _sip_checkUpdateContact(msg, nat.host, static_cast<int>(nat.hostLearned), nat.port,
                                   static_cast<int>(nat.portLearned));
}

// ---------------------------------------------------------------------------
// Destinations and sending

// The address answers to a request go to, from its top Via (also the Via
// of its answers): received and rport where the sender's were learned.
static void viaRemote(SipMsg* msg, const char** host, uint32_t* port) {
    const char* viaHost = nullptr;
    uint32_t viaPort = 0;
    bool via = sip_msgGetViaHost(msg, 0, &viaHost, &viaPort) == SIP_OK;
    const char* received = nullptr;
    if (sip_msgGetViaParam(msg, 0, "received", &received) == SIP_OK && received && received[0])
        *host = received;
    else if (via && viaHost && viaHost[0])
        *host = viaHost;
    else
        *host = "127.0.0.1";
    const char* rport = nullptr;
    long rp = 0;
    if (sip_msgGetViaParam(msg, 0, "rport", &rport) == SIP_OK && rport) rp = strtol(rport, nullptr, 10);
    if (rp >= 1 && rp <= 65535)
        *port = static_cast<uint32_t>(rp);
    else if (via && viaPort >= 1)
        *port = viaPort;
    else
        *port = 5060;
}

int sip_pareseRemoteAddr(SipMsg* msg, NetworkCfg* out) {
    if (!out) return SIP_ERR_INVALID;
    memset(out, 0, sizeof *out);
    const char* host = nullptr;
    uint32_t port = 0;
    if (sip_msgGetType(msg) == SIP_MSG_RESPONSE) {
        viaRemote(msg, &host, &port);
    } else {
        const char* routeHost = nullptr;
        uint32_t routePort = 0;
        if (sip_msgGetRouteUriParam(msg, 0, "lr", nullptr) == SIP_OK &&
            sip_msgGetRouteHost(msg, 0, &routeHost, &routePort) == SIP_OK && routeHost && routeHost[0]) {
            host = routeHost;
            port = routePort ? routePort : 5060;
        } else {
            const char* reqHost = nullptr;
            uint32_t reqPort = 0;
            sip_msgGetRequestHost(msg, &reqHost, &reqPort);
            host = reqHost ? reqHost : "";
            port = reqPort ? reqPort : 5060;
        }
    }
    sip_copyText(out->ip, sizeof out->ip, host, 255);
    out->port = port;
    int proto = sip_msgGetViaProto(msg, 0);
    out->netProto = proto < 0 ? static_cast<uint32_t>(-1) : static_cast<uint32_t>(proto);
    return SIP_OK;
}

// The remote host as numeric text of its family (the transports take no names).
static void resolveRemote(NetworkCfg* remote) {
    char buf[256] = {};
    int type = 0;
    if (sip_domainResolve(remote->ip, buf, static_cast<int>(sizeof buf), &type)) {
        sip_copyText(remote->ip, sizeof remote->ip, buf);
        remote->ipType = static_cast<uint32_t>(type);
    } else {
        SIP_LOG(3, "sip_domainGetIpStr failed!remoteAddr ip [%s]\n", remote->ip);
        remote->ip[0] = '\0';
    }
}

int sip_sendMsgToTport(TportMsg* msg, SipTransactionMgr* mgr) {
    if (!isLive(mgr) || !mgr->tportMgr) {
        SIP_LOG(2, "sip_sendMsgToTport parameter error!\n");
        return SIP_ERR_INVALID;
    }
    sip_mutexLock(mgr->tportLock);
    uint32_t key = sip_tportMgrSendMsg(mgr->tportMgr, msg);
    sip_mutexUnlock(mgr->tportLock);
    return static_cast<int>(key);
}

// An initial request with a preloaded loose route (RFC 3261 section 8.1.2):
// the first Route names the next hop the message is sent to. A strict route
// (no lr) is kept: the Request-URI already names that hop and the Route
// carries the real target.
static bool dropsFirstRoute(SipMsg* msg) {
    if (sip_msgGetType(msg) != SIP_MSG_REQUEST || sip_msgGetMethod(msg) == SIP_METHOD_REGISTER) return false;
    if (sip_msgGetHdrCnt(msg, "Route") < 1) return false;
    if (sip_msgGetToTag(msg, nullptr) == SIP_OK) return false;
    return sip_msgGetRouteUriParam(msg, 0, "lr", nullptr) == SIP_OK;
}

int sip_transactionSendMsg(SipTransactionMgr* mgr, const NetworkCfg* local, SipMsg* msg, uint32_t* tportKey) {
    if (!mgr || !local || !msg || !tportKey) {
        SIP_LOG(2, "sip_transactionSendMsg NULL!\n");
        return SIP_ERR_NO_OBJECT;
    }
    TportMsg tm;
    memset(&tm, 0, sizeof tm);
    tm.tportKey = *tportKey;
    copyAddr(&tm.localAddr, local);
    sip_pareseRemoteAddr(msg, &tm.remoteAddr);
    SipMsg* clone = nullptr;
    tm.msg = msg;
    if (dropsFirstRoute(msg)) {
        clone = sip_msgCreate();
        if (clone && sip_msgClone(clone, msg) == SIP_OK && sip_msgRemoveHdr(clone, "Route", 0) == SIP_OK) {
            tm.msg = clone;
        } else {
            if (clone) sip_msgDecRef(clone);
            return SIP_ERR_FAILED;
        }
    }
    resolveRemote(&tm.remoteAddr);
    uint32_t key = 0;
    if (isLive(mgr) && mgr->tportMgr) {
        sip_mutexLock(mgr->tportLock);
        key = sip_tportMgrSendMsg(mgr->tportMgr, &tm);
        sip_mutexUnlock(mgr->tportLock);
    }
    int ret = SIP_OK;
    if (key != 0) {
        *tportKey = key;
    } else {
        SIP_LOG(3, "sip_transportSendMsg failed!local port [%d],remote port[%d]\n",
                static_cast<int>(local->port), static_cast<int>(tm.remoteAddr.port));
        ret = SIP_ERR_FAILED;
    }
    if (clone) sip_msgDecRef(clone);
    return ret;
}

int sip_transactionMgrSendMsg2(SipTransactionMgr* mgr, SipMsg* msg, const NetworkCfg* local,
                               uint32_t* tportKey) {
    if (!isLive(mgr) || !msg || !mgr->tportMgr) {
        SIP_LOG(2, "sip_transactionMgrSendMsg2 parameter error!\n");
        return SIP_ERR_INVALID;
    }
    int type = sip_msgGetType(msg);
    int method = sip_msgGetMethod(msg);
    bool ack = type == SIP_MSG_REQUEST && method == SIP_METHOD_ACK;
    bool inviteRsp = type == SIP_MSG_RESPONSE && method == SIP_METHOD_INVITE;
    if (!ack && !inviteRsp) {
        SIP_LOG(2, "send error ,method[%d] type[%d]!\n", method, type);
        return SIP_ERR_INVALID;
    }
    if (local && !mgr->disableLearnPort) sip_transactionMgrCheckContact(mgr, local, msg);
    TportMsg tm;
    memset(&tm, 0, sizeof tm);
    tm.msg = msg;
    tm.tportKey = tportKey ? *tportKey : 0;
    copyAddr(&tm.localAddr, local);
    sip_pareseRemoteAddr(msg, &tm.remoteAddr);
    resolveRemote(&tm.remoteAddr);
    sip_mutexLock(mgr->tportLock);
    uint32_t key = sip_tportMgrSendMsg(mgr->tportMgr, &tm);
    sip_mutexUnlock(mgr->tportLock);
    if (tportKey) *tportKey = key;
    return SIP_OK;
}

// ---------------------------------------------------------------------------
// Queues

// Under eventLock.
static void pushEvent(SipTransactionMgr* mgr, SipTransactionEvent* ev) {
    mgr->eventList->push_back(ev);
    mgr->eventCount->store(static_cast<uint32_t>(mgr->eventList->size()), std::memory_order_relaxed);
}

// Wakes the manager's thread only when it parks (or is about to): a thread
// that is running takes the event on its next pass without a wake-up.
// A network thread that runs events itself takes what is queued before it
// lets go: no wake-up then.
static void wakeIfSleeping(SipTransactionMgr* mgr) {
    if (mgr->inlineRunning->load()) return;
    if (mgr->sleeping->load()) sip_interrupterTrigger(mgr->interrupter);
}

static SipTransactionEvent* newEvent(uint32_t type, SipMsg* msg) {
    SipTransactionEvent* ev = SIP_NEW(SipTransactionEvent);
    if (!ev) return nullptr;
    ev->evtType = type;
    ev->msg = msg;
    if (msg) sip_msgAddRef(msg);
    return ev;
}

static void freeEvent(SipTransactionEvent* ev) {
    if (ev->evtType != SIP_TREVT_TIMER && ev->msg) sip_msgDecRef(ev->msg);
    SIP_FREE(ev);
}

static int executeEvent(SipTransactionMgr* mgr, SipTransactionEvent* ev);
static void trimFinished(SipTransactionMgr* mgr);
static int takeBatch(SipTransactionMgr* mgr, SipTransactionEvent** batch);
static void runBatch(SipTransactionMgr* mgr, SipTransactionEvent** batch, int taken);

// A received message is run on the network thread that read it when the
// manager is idle: nothing queued before it and no thread running events.
// That saves the hand-over to the manager's thread (a wake-up, and under load
// a wait for a processor) on the way to the answer. Only over UDP, whose
// reader holds nothing but its own callback; only while the manager's thread
// runs and no listen address is being removed. Called under eventLock;
// true with execLock held and inlineRunning set.
static bool takeInline(SipTransactionMgr* mgr, const TportMsg* msg) {
    if (msg->localAddr.netProto != SIP_TRANSPORT_UDP || !mgr->eventList->empty()) return false;
    if (!__atomic_load_n(&mgr->running, __ATOMIC_ACQUIRE) || !mgr->execLock->try_lock()) return false;
    // Read under execLock: a removal that began meanwhile waits for it, and
    // one that began earlier is seen here.
    if (mgr->tuRemovals->load() != 0 || !__atomic_load_n(&mgr->running, __ATOMIC_ACQUIRE)) {
        mgr->execLock->unlock();
        return false;
    }
    mgr->inlineRunning->store(1);
    return true;
}

// Events queued while a network thread runs (the answers its handlers send)
// are taken by it too, up to this many passes; then the manager's thread.
constexpr int kInlinePasses = 4;

static uint64_t nextDue(SipTransactionMgr* mgr) {
    SipTransactionTimer* top = static_cast<SipTransactionTimer*>(sip_minHeapTop(mgr->timerHeap));
    return top ? top->expire : UINT64_MAX;
}

// Runs a received event, and what its handlers queued, on the calling
// network thread (takeInline succeeded). The manager's thread is woken when
// events are left, or when a timer was armed before the one it waits for.
static void runInline(SipTransactionMgr* mgr, SipTransactionEvent* ev) {
    uint64_t dueBefore = nextDue(mgr);
    t_pass = PassTime{mgr, sip_transactionMgrNow(mgr)};
    mgr->eventsRunning->fetch_add(1);
    SipTransactionEvent* batch[kEventsPerPass];
    batch[0] = ev;
    runBatch(mgr, batch, 1);
    bool left = false;
    for (int pass = 0;; ++pass) {
        sip_mutexLock(mgr->eventLock);
        left = !mgr->eventList->empty();
        if (!left || pass == kInlinePasses) {
            // With the check under one lock: a producer after it sees the
            // flag cleared and wakes the manager's thread itself.
            mgr->inlineRunning->store(0);
            sip_mutexUnlock(mgr->eventLock);
            break;
        }
        int taken = takeBatch(mgr, batch);
        sip_mutexUnlock(mgr->eventLock);
        runBatch(mgr, batch, taken);
    }
    bool earlierTimer = nextDue(mgr) < dueBefore;
    t_pass = PassTime{nullptr, 0};
    // The sender's provisional answers, held so that the forks left first,
    // go before another thread can answer for it (a 180 before its 100).
    wrapper_tportSendHeld();
    if (left || earlierTimer) wakeIfSleeping(mgr);
    // The last use of the manager: a stop waits for this lock, then frees it.
    mgr->execLock->unlock();
}

void sip_transactionMgrIncomingMsg(TportMsg* msg, void* user) {
    SipTransactionMgr* mgr = static_cast<SipTransactionMgr*>(user);
    if (!isLive(mgr) || !msg || !msg->msg) return;
    bool request = sip_msgGetType(msg->msg) == SIP_MSG_REQUEST;
    sip_mutexLock(mgr->eventLock);
    uint32_t queued = static_cast<uint32_t>(mgr->eventList->size());
    if (request && queued > mgr->eventListSize) {
        sip_mutexUnlock(mgr->eventLock);
        SIP_LOG(3, "msg list size full[%d]!\n", static_cast<int>(mgr->eventListSize));
        return;
    }
    if (!request && queued > mgr->eventListSize * kResponseQueueFactor) {
        sip_mutexUnlock(mgr->eventLock);
        SIP_LOG(3, "msg list size full[%d], response dropped!\n",
                static_cast<int>(mgr->eventListSize * kResponseQueueFactor));
        return;
    }
    SipTransactionEvent* ev = newEvent(SIP_TREVT_NETWORK, msg->msg);
    int ret = SIP_ERR_NOMEM;
    bool here = false;
    if (ev) {
        ev->tportKey = msg->tportKey;
        copyAddr(&ev->localAddr, &msg->localAddr);
        copyAddr(&ev->remoteAddr, &msg->remoteAddr);
        here = takeInline(mgr, msg);
        if (!here) pushEvent(mgr, ev);
        ret = SIP_OK;
    }
    sip_mutexUnlock(mgr->eventLock);
    if (ret != SIP_OK) {
        SIP_LOG(2, "transactionEventList sip_listInsert failed,ret[%d]\n", ret);
        if (ev) freeEvent(ev);
        return;
    }
    if (here) {
        runInline(mgr, ev);
        return;
    }
    // Read without the start lock: a network thread must not wait on a stop.
    if (__atomic_load_n(&mgr->running, __ATOMIC_ACQUIRE)) wakeIfSleeping(mgr);
}

void sip_transactionMgrTransportSendMsgFailed(TportMsg* msg, void* user) {
    SipTransactionMgr* mgr = static_cast<SipTransactionMgr*>(user);
    if (!isLive(mgr) || !msg || !msg->msg) return;
    SipTransactionEvent* ev = newEvent(SIP_TREVT_SEND_FAILED, msg->msg);
    if (!ev) return;
    ev->tportKey = msg->tportKey;
    sip_mutexLock(mgr->eventLock);
    pushEvent(mgr, ev);
    sip_mutexUnlock(mgr->eventLock);
    wakeIfSleeping(mgr);
}

static bool opensTransaction(SipTransactionMgr* mgr, SipMsg* msg);
static bool mayRunAtOnce(SipTransactionMgr* mgr, SipMsg* msg, const NetworkCfg* local);
static bool runNewAtOnce(SipTransactionMgr* mgr, SipTransactionEvent* ev);

// The limit on transactions in progress applies to what would open one: an
// answer, or an ACK or CANCEL of an INVITE still filed, always goes, or the
// transactions already filed could not finish and free their places.
static int queueFromTu(SipTransactionMgr* mgr, SipMsg* msg, const NetworkCfg* local, uint32_t noCompleted) {
    const bool opens = opensTransaction(mgr, msg);
    sip_mutexLock(mgr->eventLock);
    sip_mutexLock(mgr->indexLock);
    uint32_t tids = liveCount(mgr, static_cast<uint32_t>(mgr->tidMap->size()));
    sip_mutexUnlock(mgr->indexLock);
    uint32_t events = static_cast<uint32_t>(mgr->eventList->size());
    if (opens && tids + events + 2 >= mgr->stackMsgSize) {
        sip_mutexUnlock(mgr->eventLock);
        SIP_LOG(3, "SipTransactionMgr over the max queue size, tidmapSize: %d, msgSize: %d!\n",
                static_cast<int>(tids), static_cast<int>(events));
        return SIP_ERR_QUEUE_FULL;
    }
    const bool atOnce = opens && mayRunAtOnce(mgr, msg, local);
    if (atOnce) sip_mutexUnlock(mgr->eventLock);
    SipTransactionEvent* ev = newEvent(SIP_TREVT_TU, msg);
    if (!ev) {
        if (!atOnce) sip_mutexUnlock(mgr->eventLock);
        SIP_LOG(1, "SIP_MALLOC SipTransactionEvent failed!\n");
        return SIP_ERR_NOMEM;
    }
    copyAddr(&ev->localAddr, local);
    ev->noCompleted = noCompleted;
    if (atOnce) {
        if (runNewAtOnce(mgr, ev)) return SIP_OK;
        sip_mutexLock(mgr->eventLock);
    }
    pushEvent(mgr, ev);
    sip_mutexUnlock(mgr->eventLock);
    wakeIfSleeping(mgr);
    return SIP_OK;
}

int sip_transactionMgrSendMsg(SipTransactionMgr* mgr, SipMsg* msg, const NetworkCfg* local) {
    if (!isLive(mgr) || !msg) {
        SIP_LOG(2, "sip_transactionMgrSendMsg parameter error!\n");
        return SIP_ERR_INVALID;
    }
    sip_mutexLock(mgr->startLock);
    bool running = mgr->thread && mgr->running;
    sip_mutexUnlock(mgr->startLock);
    if (!running) {
        // Nothing will ever take the message: the caller must know it was not sent.
        SIP_LOG(3, " sip_transactionMgrStop NULL == threadHandler!");
        return SIP_ERR_WRONG_STATE;
    }
    return queueFromTu(mgr, msg, local, 0);
}

int sip_transactionMgrSendMsg3(SipTransactionMgr* mgr, SipMsg* msg, const NetworkCfg* local,
                               uint32_t noCompleted) {
    if (!isLive(mgr) || !msg) {
        SIP_LOG(2, "sip_transactionMgrSendMsg parameter error!\n");
        return SIP_ERR_INVALID;
    }
    return queueFromTu(mgr, msg, local, noCompleted);
}

// ---------------------------------------------------------------------------
// Indexes

static SipTransaction* findByTid(SipTransactionMgr* mgr, uint32_t tid) {
    auto it = mgr->tidMap->find(tid);
    return it != mgr->tidMap->end() ? it->second : nullptr;
}

static SipTransaction* findByKey(SipTransactionMgr* mgr, const char* key) {
    auto it = mgr->branchIdMap->find(key);
    return it != mgr->branchIdMap->end() ? it->second : nullptr;
}

// Drops a key entry and frees its text.
static void eraseKey(SipTransactionMgr* mgr, KeyIndex::iterator it) {
    char* text = const_cast<char*>(it->first.data());
    mgr->branchIdMap->erase(it);
    SIP_FREE(text);
}

// The key entry of a transaction found by its value: a transaction made for
// the TU's ACK is filed under "INVITE" but rebuilds its key with "ACK".
static KeyIndex::iterator findKeyOf(SipTransactionMgr* mgr, const SipTransaction* tr) {
    KeyIndex::iterator it = mgr->branchIdMap->begin();
    while (it != mgr->branchIdMap->end() && it->second != tr) ++it;
    return it;
}

SipTransaction* sip_transactionMgrFind(SipTransactionMgr* mgr, uint32_t tid) {
    if (!isLive(mgr)) return nullptr;
    sip_mutexLock(mgr->indexLock);
    SipTransaction* tr = findByTid(mgr, tid);
    sip_mutexUnlock(mgr->indexLock);
    return tr;
}

uint32_t sip_transactionMgrTransactionCount(SipTransactionMgr* mgr) {
    if (!isLive(mgr)) return 0;
    sip_mutexLock(mgr->indexLock);
    uint32_t n = static_cast<uint32_t>(mgr->tidMap->size());
    sip_mutexUnlock(mgr->indexLock);
    return n;
}

void sip_transactionMgrNoteFinished(SipTransactionMgr* mgr, SipTransaction* tr) {
    if (!isLive(mgr) || !tr) return;
    sip_mutexLock(mgr->indexLock);
    // Only a filed transaction is counted (and later dropped) here.
    if (!tr->finished && findByTid(mgr, tr->tid) == tr) {
        tr->finished = 1;
        tr->finishedPrev = mgr->finishedTail;
        tr->finishedNext = nullptr;
        if (mgr->finishedTail)
            mgr->finishedTail->finishedNext = tr;
        else
            mgr->finishedHead = tr;
        mgr->finishedTail = tr;
        ++mgr->finishedCount;
    }
    sip_mutexUnlock(mgr->indexLock);
}

const NetworkCfg* sip_transactionMgrLocalRecord(SipTransactionMgr* mgr, const NetworkCfg* addr) {
    if (!isLive(mgr) || !addr) return nullptr;
    NetworkCfg probe;
    copyAddr(&probe, addr);
    std::lock_guard<std::mutex> lock(mgr->locals->lock);
    for (const NetworkCfg& r : mgr->locals->records)
        if (cmpAddr(&r, &probe) == 0) return &r;
    mgr->locals->records.push_back(probe);
    return &mgr->locals->records.back();
}

void sip_transactionMgrReleaseMessages(SipTransactionMgr* mgr, SipTransaction* tr) {
    if (!isLive(mgr) || !tr) return;
    sip_mutexLock(mgr->indexLock);
    SipMsg* request = tr->request;
    SipMsg* response = tr->response;
    tr->request = tr->response = nullptr;
    sip_mutexUnlock(mgr->indexLock);
    if (request) sip_msgDecRef(request);
    if (response) sip_msgDecRef(response);
}

// Past the bound the oldest finished transaction goes before its last timer:
// it would only have absorbed retransmissions, and a retransmission that comes
// after it is treated as a new request. Its pending timer later finds no tid.
// Runs between events, never while a transaction executes.
static void trimFinished(SipTransactionMgr* mgr) {
    for (;;) {
        sip_mutexLock(mgr->indexLock);
        SipTransaction* tr = mgr->finishedCount > mgr->finishedLimit ? mgr->finishedHead : nullptr;
        if (!tr) {
            sip_mutexUnlock(mgr->indexLock);
            return;
        }
        unlinkFinished(mgr, tr);
        auto byTid = mgr->tidMap->find(tr->tid);
        if (byTid != mgr->tidMap->end() && byTid->second == tr) mgr->tidMap->erase(byTid);
        auto byKey = tr->indexKey ? mgr->branchIdMap->find(tr->indexKey) : mgr->branchIdMap->end();
        if (byKey == mgr->branchIdMap->end() || byKey->second != tr) byKey = findKeyOf(mgr, tr);
        if (byKey != mgr->branchIdMap->end()) eraseKey(mgr, byKey);
        tr->indexKey = nullptr;
        sip_mutexUnlock(mgr->indexLock);
        SIP_LOG(4, "finished transaction dropped early, tid[%d], limit[%u]\n", static_cast<int>(tr->tid),
                mgr->finishedLimit);
        sip_transactionDestroyed(tr);
    }
}

uint32_t sip_transactionMgrFinishedCount(SipTransactionMgr* mgr) {
    if (!isLive(mgr)) return 0;
    sip_mutexLock(mgr->indexLock);
    uint32_t n = mgr->finishedCount;
    sip_mutexUnlock(mgr->indexLock);
    return n;
}

void sip_transactionMgrSetFinishedLimit(SipTransactionMgr* mgr, uint32_t limit) {
    if (!isLive(mgr)) return;
    sip_mutexLock(mgr->indexLock);
    mgr->finishedLimit = limit;
    sip_mutexUnlock(mgr->indexLock);
}

uint32_t sip_transactionMgrEventCount(SipTransactionMgr* mgr) {
    if (!isLive(mgr)) return 0;
    sip_mutexLock(mgr->eventLock);
    uint32_t n = static_cast<uint32_t>(mgr->eventList->size());
    sip_mutexUnlock(mgr->eventLock);
    return n;
}

bool sip_transactionMgrHasQueued(SipTransactionMgr* mgr) {
    return isLive(mgr) && mgr->eventCount->load(std::memory_order_relaxed) > 0;
}

uint32_t sip_transactionMgrPendingCount(SipTransactionMgr* mgr) {
    if (!isLive(mgr)) return 0;
    sip_mutexLock(mgr->eventLock);
    uint32_t n = static_cast<uint32_t>(mgr->eventList->size()) + mgr->eventsRunning->load();
    sip_mutexUnlock(mgr->eventLock);
    return n;
}

uint32_t sip_transactionMgrOpenInviteCount(SipTransactionMgr* mgr) {
    if (!isLive(mgr)) return 0;
    uint32_t n = 0;
    sip_mutexLock(mgr->indexLock);
    for (const auto& entry : *mgr->tidMap) {
        const SipTransaction* tr = entry.second;
        const uint32_t state = __atomic_load_n(&tr->state, __ATOMIC_ACQUIRE);
        if (tr->trType == SIP_TR_ICT && (state == SIP_TRSTATE_CALLING || state == SIP_TRSTATE_PROCEEDING))
            ++n;
    }
    sip_mutexUnlock(mgr->indexLock);
    return n;
}

SipMsg* sip_transactionMgrGetRequest(SipTransactionMgr* mgr, int tid) {
    if (!isLive(mgr) || tid <= 0) {
        SIP_LOG(2, "parameter error!\n");
        return nullptr;
    }
    sip_mutexLock(mgr->indexLock);
    SipTransaction* tr = findByTid(mgr, static_cast<uint32_t>(tid));
    SipMsg* req = tr ? tr->request : nullptr;
    if (req) sip_msgAddRef(req);
    sip_mutexUnlock(mgr->indexLock);
    return req;
}

SipMsg* sip_transactionMgrGetRequest2(SipTransactionMgr* mgr, const char* branchKey) {
    if (!isLive(mgr) || !branchKey) {
        SIP_LOG(2, "parameter error!\n");
        return nullptr;
    }
    sip_mutexLock(mgr->indexLock);
    SipTransaction* tr = findByKey(mgr, branchKey);
    SipMsg* req = tr ? tr->request : nullptr;
    if (req) sip_msgAddRef(req);
    sip_mutexUnlock(mgr->indexLock);
    return req;
}

int sip_transactionMgrDestoryTransaction(uint32_t tid, const char* branchKey, SipTransactionMgr* mgr) {
    if (static_cast<int>(tid) <= 0 || !isLive(mgr)) {
        SIP_LOG(2, "destory transaction parameter error!\n");
        return SIP_ERR_INVALID;
    }
    SipTransaction* byTid = nullptr;
    SipTransaction* byKey = nullptr;
    bool missing = false;
    sip_mutexLock(mgr->indexLock);
    auto tidEntry = mgr->tidMap->find(tid);
    if (tidEntry != mgr->tidMap->end()) {
        byTid = tidEntry->second;
        mgr->tidMap->erase(tidEntry);
    }
    auto keyEntry = branchKey ? mgr->branchIdMap->find(branchKey) : mgr->branchIdMap->end();
    if (keyEntry != mgr->branchIdMap->end()) {
        byKey = keyEntry->second;
        eraseKey(mgr, keyEntry);
    } else if (byTid) {
        missing = true;
        keyEntry = findKeyOf(mgr, byTid);
        if (keyEntry != mgr->branchIdMap->end()) eraseKey(mgr, keyEntry);
    }
    if (byTid) unlinkFinished(mgr, byTid);
    if (byKey && byKey != byTid) unlinkFinished(mgr, byKey);
    sip_mutexUnlock(mgr->indexLock);
    if (missing) {
        SIP_LOG(2, "tran_branchid missing, tid is : %d\n", static_cast<int>(tid));
        SIP_LOG(3, "branchIdMethod is : %s\n", branchKey ? branchKey : "");
        SIP_LOG(2, "Find the missing one!\n");
    }
    if (byKey && byKey != byTid) sip_transactionDestroyed(byKey);
    if (byTid) sip_transactionDestroyed(byTid);
    return SIP_OK;
}

int sip_transactionMgrCreateTimer(SipTransactionTimer* timer, SipTransactionMgr* mgr) {
    if (!timer || !isLive(mgr)) return SIP_ERR_INVALID;
    return sip_minHeapInsert(mgr->timerHeap, timer) == SIP_OK ? SIP_OK : SIP_ERR_NOMEM;
}

int sip_transactionMgrDestoryTimer(SipTransactionTimer* timer) {
    if (!timer) return SIP_ERR_INVALID;
    memset(timer, 0, sizeof *timer);
    SIP_FREE(timer);
    return SIP_OK;
}

// ---------------------------------------------------------------------------
// Matching

// Transaction digit of a message by who delivers it (RFC 3261 section 17.1.3
// and 17.2.3 keys, with the direction folded in). A send failure concerns a
// message the TU side sent, so it uses the TU's digit.
static int keyDigit(uint32_t evtType, bool request, bool inviteLike) {
    if (evtType == SIP_TREVT_NETWORK) return request ? (inviteLike ? 0 : 2) : (inviteLike ? 1 : 3);
    if (evtType == SIP_TREVT_TU || evtType == SIP_TREVT_SEND_FAILED)
        return request ? (inviteLike ? 1 : 3) : (inviteLike ? 0 : 2);
    return 4;
}

struct MsgKeyParts {
    const char* branch;
    const char* viaHost;
    char method[16];
};

static int readKeyParts(SipTransactionMgr* mgr, SipMsg* msg, MsgKeyParts* parts) {
    int ret = sip_msgGetViaBranch(msg, 0, &parts->branch);
    if (ret != SIP_OK || !parts->branch || !parts->branch[0]) {
        SIP_LOG(2, "sip_msgGetViaBranch failed ret[%d]!\n", ret);
        return SIP_ERR_FAILED;
    }
    parts->viaHost = nullptr;
    if (mgr->txnKeyType == 1) {
        ret = sip_msgGetViaHost(msg, 0, &parts->viaHost, nullptr);
        if (ret != SIP_OK || !parts->viaHost) {
            SIP_LOG(2, "sip_msgGetViaHost failed ret[%d]!\n", ret);
            return SIP_ERR_FAILED;
        }
    }
    const char* method = nullptr;
    ret = sip_msgGetMethodStr(msg, &method);
    if (ret != SIP_OK || !method) {
        SIP_LOG(2, "sip_msgGetMethodStr failed ret[%d]!\n", ret);
        return SIP_ERR_FAILED;
    }
    sip_copyText(parts->method, sizeof parts->method, method, 15);
    return SIP_OK;
}

// branch, method, the transaction kind's digit (0 to 4, keyDigit) and (when
// keyed by it) the Via host, cut where out is full.
static void makeKey(const MsgKeyParts& p, const char* method, int digit, char* out, size_t size) {
    const char digitText[2] = {static_cast<char>('0' + digit), '\0'};
    size_t used = 0;
    for (const char* part : {p.branch, method, static_cast<const char*>(digitText), p.viaHost}) {
        if (part) used += sip_copyText(out + used, size - used, part);
    }
}

// Whether the TU's message would open a transaction of its own: requests do,
// except an ACK or CANCEL whose INVITE client transaction is still filed.
static bool opensTransaction(SipTransactionMgr* mgr, SipMsg* msg) {
    if (sip_msgGetType(msg) != SIP_MSG_REQUEST) return false;
    int method = sip_msgGetMethod(msg);
    if (method != SIP_METHOD_ACK && method != SIP_METHOD_CANCEL) return true;
    MsgKeyParts parts;
    if (readKeyParts(mgr, msg, &parts) != SIP_OK) return true;
    char key[1024];
    makeKey(parts, "INVITE", SIP_TR_ICT, key, sizeof key);
    sip_mutexLock(mgr->indexLock);
    bool filed = findByKey(mgr, key) != nullptr;
    sip_mutexUnlock(mgr->indexLock);
    return !filed;
}

// exempt: a REGISTER of the TU, or the CANCEL (or the BYE standing in for
// it) of an INVITE already filed, which the limit must not strand.
static SipTransaction* makeTransaction(SipTransactionMgr* mgr, SipTransactionEvent* ev,
                                       const MsgKeyParts& parts, const char* key, int digit, bool exempt) {
    sip_mutexLock(mgr->indexLock);
    uint32_t filed = liveCount(mgr, static_cast<uint32_t>(mgr->branchIdMap->size()));
    sip_mutexUnlock(mgr->indexLock);
    if (!exempt && filed >= mgr->stackMsgSize) {
        SIP_LOG(3, "tid map size full[%u]!, Drop this Msg: [%s]\n", mgr->stackMsgSize, key);
        return nullptr;
    }
    SipTransaction* tr = sip_transactionCreate(
        mgr->t1, static_cast<int32_t>(mgr->timerC), mgr->disableRsp100, mgr->disableLearnPort,
        mgr->disableRegRetran, static_cast<int32_t>(mgr->maxRetranTime), mgr->ictRetryInterval,
        mgr->txnKeyType, parts.branch, parts.method, static_cast<uint32_t>(digit), mgr);
    if (!tr) return nullptr;
    if (digit == SIP_TR_IST && strcmp(parts.method, "INVITE") == 0) {
        sip_mutexLock(mgr->tuLock);
        SipTuEntry* tu = findTu(mgr, &ev->localAddr);
        if (tu) sip_transactionSetUserAgent(tr, tu->info.userAgent);
        sip_mutexUnlock(mgr->tuLock);
    }
    const size_t keyLength = strlen(key);
    char* ownedKey = sip_strDup(key, static_cast<int>(keyLength));
    sip_mutexLock(mgr->indexLock);
    KeyIndex::iterator keyEntry = mgr->branchIdMap->end();
    bool keyFiled = false;
    try {
        if (ownedKey)
            std::tie(keyEntry, keyFiled) =
                mgr->branchIdMap->emplace(std::string_view(ownedKey, keyLength), tr);
    } catch (const std::bad_alloc&) {
    }
    if (!keyFiled) {
        sip_mutexUnlock(mgr->indexLock);
        SIP_LOG(2, "insert branchIdMap failed,branch_method[%s]\n", key);
        SIP_FREE(ownedKey);
        sip_transactionDestroyed(tr);
        return nullptr;
    }
    bool tidFiled = false;
    try {
        tidFiled = mgr->tidMap->emplace(tr->tid, tr).second;
    } catch (const std::bad_alloc&) {
    }
    if (!tidFiled) {
        mgr->branchIdMap->erase(keyEntry);
        sip_mutexUnlock(mgr->indexLock);
        SIP_LOG(2, "delete success,branch_method[%s],\n", key);
        SIP_LOG(2, "insert tidMap failed,tid[%ld]\n", static_cast<long>(tr->tid));
        SIP_FREE(ownedKey);
        sip_transactionDestroyed(tr);
        return nullptr;
    }
    tr->indexKey = ownedKey;
    sip_mutexUnlock(mgr->indexLock);
    return tr;
}

// A CANCEL the TU sends for a call it can no longer cancel ends the call with a
// BYE instead; the BYE is a new request of the dialog, so it takes the next
// CSeq number (RFC 3261 section 12.2.1.1).
static SipMsg* cancelToBye(SipMsg* cancel) {
    SipMsg* bye = sip_msgCreate();
    if (!bye) return nullptr;
    uint32_t cseq = 0;
    if (sip_msgClone(bye, cancel) != SIP_OK || sip_msgSetMethodStr(bye, "BYE") != SIP_OK ||
        sip_msgGetCSeqNum(bye, &cseq) != SIP_OK ||
        sip_msgUpdateCSeqNum(bye, static_cast<int64_t>(cseq) + 1) != SIP_OK) {
        sip_msgDecRef(bye);
        return nullptr;
    }
    return bye;
}

static void send481(SipTransactionMgr* mgr, SipTransactionEvent* ev) {
    sip_transactionNatIncoming(nullptr, ev, mgr->disableLearnPort);
    SipMsg* rsp = sip_msgCreate();
    if (!rsp) return;
    if (sip_msgCreateResponse(481, ev->msg, rsp) == SIP_OK) {
        uint32_t key = ev->tportKey;
        sip_transactionSendMsg(mgr, &ev->localAddr, rsp, &key);
    }
    sip_msgDecRef(rsp);
}

static void runOnNew(SipTransactionMgr* mgr, SipTransactionEvent* ev, const MsgKeyParts& parts, int digit,
                     bool ofFiledInvite = false) {
    char key[1024];
    makeKey(parts, strcmp(parts.method, "ACK") == 0 ? "INVITE" : parts.method, digit, key, sizeof key);
    bool registerFromTu = ev->evtType == SIP_TREVT_TU && strcmp(parts.method, "REGISTER") == 0;
    SipTransaction* tr = makeTransaction(mgr, ev, parts, key, digit, registerFromTu || ofFiledInvite);
    if (tr) runOn(mgr, tr, ev);
}

static int handleCancel(SipTransactionMgr* mgr, SipTransactionEvent* ev, const MsgKeyParts& parts) {
    bool fromNet = ev->evtType == SIP_TREVT_NETWORK;
    char key[1024];
    makeKey(parts, "INVITE", fromNet ? 0 : 1, key, sizeof key);
    sip_mutexLock(mgr->indexLock);
    SipTransaction* invite = findByKey(mgr, key);
    sip_mutexUnlock(mgr->indexLock);
    if (fromNet) {
        if (invite && invite->state == SIP_TRSTATE_PROCEEDING)
            runOnNew(mgr, ev, parts, SIP_TR_NIST, true);
        else
            send481(mgr, ev);
        return SIP_OK;
    }
    if (invite) sip_transactionSetRetranTag(invite, 1);
    if (invite && invite->state <= SIP_TRSTATE_PROCEEDING) {
        runOnNew(mgr, ev, parts, SIP_TR_NICT, true);
        return SIP_OK;
    }
    SipMsg* bye = cancelToBye(ev->msg);
    if (!bye) return SIP_ERR_FAILED;
    sip_msgDecRef(ev->msg);
    ev->msg = bye;  // the event now owns the BYE's reference
    MsgKeyParts byeParts;
    if (readKeyParts(mgr, bye, &byeParts) != SIP_OK) return SIP_ERR_FAILED;
    sip_mutexLock(mgr->indexLock);
    char byeKey[1024];
    makeKey(byeParts, byeParts.method, SIP_TR_NICT, byeKey, sizeof byeKey);
    SipTransaction* existing = findByKey(mgr, byeKey);
    sip_mutexUnlock(mgr->indexLock);
    if (existing) return runOn(mgr, existing, ev);
    runOnNew(mgr, ev, byeParts, SIP_TR_NICT, invite != nullptr);
    return SIP_OK;
}

static int executeEvent(SipTransactionMgr* mgr, SipTransactionEvent* ev) {
    MsgKeyParts parts;
    if (!ev->msg || readKeyParts(mgr, ev->msg, &parts) != SIP_OK) return SIP_ERR_FAILED;
    bool request = sip_msgGetType(ev->msg) == SIP_MSG_REQUEST;
    bool ack = strcmp(parts.method, "ACK") == 0;
    bool inviteLike = ack || strcmp(parts.method, "INVITE") == 0;
    if (ev->evtType == SIP_TREVT_SEND_FAILED && request && ack) return SIP_OK;  // ACKs are not retried
    int digit = keyDigit(ev->evtType, request, inviteLike);
    char key[1024];
    makeKey(parts, ack ? "INVITE" : parts.method, digit, key, sizeof key);
    sip_mutexLock(mgr->indexLock);
    SipTransaction* tr = findByKey(mgr, key);
    sip_mutexUnlock(mgr->indexLock);
    if (tr) return runOn(mgr, tr, ev);
    if (ev->evtType == SIP_TREVT_SEND_FAILED || ev->evtType == SIP_TREVT_TIMER) return SIP_OK;
    if (!request) {
        if (strcmp(parts.method, "INVITE") != 0) return SIP_OK;
        if (ev->evtType == SIP_TREVT_TU) {
            uint32_t tportKey = 0;
            return sip_transactionMgrSendMsg2(mgr, ev->msg, &ev->localAddr, &tportKey);
        }
        sip_transactionNatIncoming(nullptr, ev, mgr->disableLearnPort);
        return sip_transactionToTu(&ev->localAddr, static_cast<uint32_t>(-1), ev->msg, 0, ev->tportKey, mgr,
                                   SIP_TR_ICT);
    }
    if (ack && ev->evtType == SIP_TREVT_NETWORK) {
        sip_transactionNatIncoming(nullptr, ev, mgr->disableLearnPort);
        return sip_transactionToTu(&ev->localAddr, static_cast<uint32_t>(-1), ev->msg, 0, ev->tportKey, mgr,
                                   4);
    }
    if (strcmp(parts.method, "CANCEL") == 0) return handleCancel(mgr, ev, parts);
    runOnNew(mgr, ev, parts, digit);
    return SIP_OK;
}

// Whether a queued event is the TU's answer on the transaction this thread
// runs (the 101 a call handler sends for the INVITE it is handed): it goes
// to that request's sender once the run ends, whatever is sent meanwhile.
static bool answersCurrent(SipTransactionMgr* mgr, const SipTransactionEvent* ev) {
    if (!t_current || !t_current->indexKey || ev->evtType != SIP_TREVT_TU || !ev->msg ||
        sip_msgGetType(ev->msg) != SIP_MSG_RESPONSE)
        return false;
    MsgKeyParts parts;
    if (readKeyParts(mgr, ev->msg, &parts) != SIP_OK) return false;
    char key[1024];
    makeKey(parts, parts.method, keyDigit(SIP_TREVT_TU, false, strcmp(parts.method, "INVITE") == 0), key,
            sizeof key);
    return strcmp(key, t_current->indexKey) == 0;
}

// An address literal as bytes (IPv6 with or without brackets); false for a
// name, which only the resolver could compare.
static bool literalAddr(const char* host, unsigned char out[16], int* family) {
    char text[64];
    size_t n = strlen(host);
    if (n >= 2 && host[0] == '[' && host[n - 1] == ']') {
        host++;
        n -= 2;
    }
    if (n >= sizeof text) return false;
    memcpy(text, host, n);
    text[n] = '\0';
    memset(out, 0, 16);
    if (inet_pton(AF_INET, text, out) == 1) {
        *family = AF_INET;
        return true;
    }
    *family = AF_INET6;
    return inet_pton(AF_INET6, text, out) == 1;
}

// Whether a request surely goes to another peer (address and port) than the
// transaction being run sends to: the answers to its request for a server
// transaction, its own ACK or resends for a client one. A name on either
// side counts as the same peer: nothing is resolved here.
static bool leavesForAnotherPeer(SipMsg* request) {
    if (!t_current) return true;
    if (!t_current->request) return false;
    NetworkCfg to, peer;
    sip_pareseRemoteAddr(request, &to);
    if (t_current->trType == SIP_TR_IST || t_current->trType == SIP_TR_NIST) {
        memset(&peer, 0, sizeof peer);
        const char* host = nullptr;
        viaRemote(t_current->request, &host, &peer.port);
        sip_copyText(peer.ip, sizeof peer.ip, host, 255);
    } else {
        sip_pareseRemoteAddr(t_current->request, &peer);
    }
    unsigned char a[16], b[16];
    int familyA = 0, familyB = 0;
    if (!literalAddr(to.ip, a, &familyA) || !literalAddr(peer.ip, b, &familyB)) return false;
    return to.port != peer.port || familyA != familyB || memcmp(a, b, sizeof a) != 0;
}

// A request the TU sends from inside a pass (its handler runs on the thread
// that runs the events, under execLock) is run at once when nothing waits
// before it (nothing later in the batch, nothing queued but the TU's answers
// on the transaction being run) and it goes to another peer than that
// transaction, whose own sends follow the TU's report. Only over UDP, whose
// send never blocks. So the INVITE to a ring group's first member leaves
// while the TU still opens the others, not after the last. Under eventLock.
static bool mayRunAtOnce(SipTransactionMgr* mgr, SipMsg* msg, const NetworkCfg* local) {
    if (t_pass.mgr != mgr || t_atOnce || t_batchLeft != 0 || !local || local->netProto != SIP_TRANSPORT_UDP)
        return false;
    for (const SipTransactionEvent* queued : *mgr->eventList)
        if (!answersCurrent(mgr, queued)) return false;
    return leavesForAnotherPeer(msg);
}

// Runs a request of the TU that opens a new transaction; false (nothing done)
// when its key already names one, or it is an ACK or CANCEL: those run in
// their turn, after the event whose handler sent them.
static bool runNewAtOnce(SipTransactionMgr* mgr, SipTransactionEvent* ev) {
    MsgKeyParts parts;
    if (readKeyParts(mgr, ev->msg, &parts) != SIP_OK || strcmp(parts.method, "ACK") == 0 ||
        strcmp(parts.method, "CANCEL") == 0)
        return false;
    const int digit = keyDigit(ev->evtType, true, strcmp(parts.method, "INVITE") == 0);
    char key[1024];
    makeKey(parts, parts.method, digit, key, sizeof key);
    sip_mutexLock(mgr->indexLock);
    const bool filed = findByKey(mgr, key) != nullptr;
    sip_mutexUnlock(mgr->indexLock);
    if (filed) return false;
    ev->fromTuSend = 1;
    t_atOnce = true;
    runOnNew(mgr, ev, parts, digit);
    t_atOnce = false;
    freeEvent(ev);
    return true;
}

// ---------------------------------------------------------------------------
// The loop

static void runTimer(SipTransactionMgr* mgr, SipTransactionTimer* timer) {
    SipTransactionEvent ev;
    memset(&ev, 0, sizeof ev);
    ev.evtType = SIP_TREVT_TIMER;
    ev.tportKey = timer->timerType;
    memcpy(ev.localAddr.ip, &timer->tid, sizeof timer->tid);
    sip_mutexLock(mgr->indexLock);
    SipTransaction* tr = findByTid(mgr, timer->tid);
    sip_mutexUnlock(mgr->indexLock);
    if (tr) runOn(mgr, tr, &ev);
}

// Due timers, then up to kEventsPerPass events taken off the queue under one
// lock. Answers how many events ran and sets *wait to the ms until the next
// timer (at most 500).
static int runPassAt(SipTransactionMgr* mgr, uint64_t now, int* wait) {
    *wait = 500;
    while (SipTransactionTimer* timer = static_cast<SipTransactionTimer*>(sip_minHeapTop(mgr->timerHeap))) {
        if (timer->expire >= now) {
            uint64_t left = timer->expire - now;
            *wait = left > 500 ? 500 : static_cast<int>(left);
            if (*wait == 0) *wait = 1;
            break;
        }
        sip_minHeapPop(mgr->timerHeap);
        runTimer(mgr, timer);
        sip_transactionMgrDestoryTimer(timer);
        trimFinished(mgr);
    }
    SipTransactionEvent* batch[kEventsPerPass];
    sip_mutexLock(mgr->eventLock);
    int taken = takeBatch(mgr, batch);
    sip_mutexUnlock(mgr->eventLock);
    runBatch(mgr, batch, taken);
    return taken;
}

// Up to kEventsPerPass events off the queue, counted as running; under eventLock.
static int takeBatch(SipTransactionMgr* mgr, SipTransactionEvent** batch) {
    int taken = 0;
    while (taken < kEventsPerPass && !mgr->eventList->empty()) {
        batch[taken++] = mgr->eventList->front();
        mgr->eventList->pop_front();
    }
    mgr->eventsRunning->fetch_add(static_cast<uint32_t>(taken));
    mgr->eventCount->store(static_cast<uint32_t>(mgr->eventList->size()), std::memory_order_relaxed);
    return taken;
}

// Runs events counted as running; under execLock.
static void runBatch(SipTransactionMgr* mgr, SipTransactionEvent** batch, int taken) {
    for (int i = 0; i < taken; ++i) {
        t_batchLeft = taken - i - 1;
        executeEvent(mgr, batch[i]);
        trimFinished(mgr);
        freeEvent(batch[i]);
        mgr->eventsRunning->fetch_sub(1);
    }
}

// A pass whose timers count from now.
static int runPass(SipTransactionMgr* mgr, uint64_t now, int* wait) {
    std::lock_guard<std::recursive_mutex> exec(*mgr->execLock);
    t_pass = PassTime{mgr, now};
    int ran = runPassAt(mgr, now, wait);
    t_pass = PassTime{nullptr, 0};
    return ran;
}

int sip_transactionMgrExecute(SipTransactionMgr* mgr) {
    if (!isLive(mgr)) return 500;
    int wait = 500;
    int ran = runPass(mgr, sip_transactionMgrNow(mgr), &wait);
    return ran > 0 ? 0 : wait;
}

// While events keep coming the clock is read once every few passes: a timer
// is then late by at most that many batches, microseconds.
constexpr int kPassesPerClockRead = 8;
// How long the thread polls the queue before it parks.
constexpr int kSpinBeforeParkUs = 10;

static long trMgrThread(void* user) {
    SipTransactionMgr* mgr = static_cast<SipTransactionMgr*>(user);
    uint64_t now = 0;
    int passesSinceClock = kPassesPerClockRead;
    while (sip_thrLooping(mgr->thread)) {
        if (passesSinceClock >= kPassesPerClockRead) {
            now = sip_transactionMgrNow(mgr);
            passesSinceClock = 0;
        }
        int wait = 500;
        if (runPass(mgr, now, &wait) > 0) {
            ++passesSinceClock;
            continue;
        }
        passesSinceClock = kPassesPerClockRead;
        auto queued = [mgr] { return mgr->eventCount->load(std::memory_order_relaxed) > 0; };
        if (Tarsk::NetFramework::SpinFor(queued, kSpinBeforeParkUs)) continue;
        // Announce the park, then look once more: a producer either sees the
        // flag and wakes the thread, or its event is seen here.
        mgr->sleeping->store(1);
        sip_mutexLock(mgr->eventLock);
        bool empty = mgr->eventList->empty();
        sip_mutexUnlock(mgr->eventLock);
        if (empty) sip_interrupterWaitWithTime(mgr->interrupter, wait < 300 ? wait : 300);
        mgr->sleeping->store(0);
    }
    return 0;
}

// Message chunks made ready when the manager starts (8 KiB each).
static const size_t kStockedChunks = 1024;

int sip_transactionMgrStart(SipTransactionMgr* mgr) {
    SIP_LOG(4, "sip_transactionMgrStart in in in !\n");
    if (!isLive(mgr)) {
        SIP_LOG(1, " sip_transactionMgrStart NULL == transactionMgr!");
        return SIP_ERR_NO_OBJECT;
    }
    sip_mutexLock(mgr->startLock);
    if (mgr->thread) {
        // Running, or still being stopped by another caller.
        bool running = mgr->running != 0;
        sip_mutexUnlock(mgr->startLock);
        return running ? SIP_OK : SIP_ERR_WRONG_STATE;
    }
    // Paged in before the first request: a fresh chunk costs a page fault or
    // two on the path of the message that takes it.
    sip_arenaStock(kStockedChunks);
    // The first digest loads the crypto library's provider (milliseconds):
    // done here, not on the path of the first request, which every request
    // behind it in a burst would wait for.
    sip_md5Destroy(sip_md5Create());
    SipThreadAttr attr = {"SipTrMgr", 64, 0, 0, 0};
    mgr->thread = sip_thrCreate(&attr, trMgrThread, mgr);
    if (!mgr->thread) {
        sip_mutexUnlock(mgr->startLock);
        SIP_LOG(2, "CreateThread Error!");
        return SIP_ERR_NOT_FOUND;
    }
    __atomic_store_n(&mgr->running, 1u, __ATOMIC_RELEASE);
    int ret = sip_thrStart(mgr->thread);
    if (ret != SIP_OK) {
        __atomic_store_n(&mgr->running, 0u, __ATOMIC_RELEASE);
        sip_thrDestroy(mgr->thread);
        mgr->thread = nullptr;
    }
    sip_mutexUnlock(mgr->startLock);
    SIP_LOG(4, "sip_transactionMgrStart out out out !\n");
    return ret;
}

// Ends the thread once running is 0. Waited for without the start lock: the
// thread's TU callbacks may send.
static void joinThread(SipTransactionMgr* mgr) {
    sip_mutexLock(mgr->startLock);
    SipThread* thread = mgr->thread;
    sip_mutexUnlock(mgr->startLock);
    if (!thread) return;
    sip_thrCancel(thread);
    sip_interrupterTrigger(mgr->interrupter);
    while (!sip_thrIsThreadOver(thread)) sip_usleep(100);
    sip_thrDestroy(thread);
    sip_mutexLock(mgr->startLock);
    mgr->thread = nullptr;
    sip_mutexUnlock(mgr->startLock);
}

// Frees every transaction, timer and queued event without running handlers.
static void dropAll(SipTransactionMgr* mgr) {
    std::lock_guard<std::recursive_mutex> exec(*mgr->execLock);
    sip_mutexLock(mgr->indexLock);
    for (const auto& entry : *mgr->tidMap) sip_transactionDestroyed(entry.second);
    mgr->tidMap->clear();
    while (!mgr->branchIdMap->empty()) eraseKey(mgr, mgr->branchIdMap->begin());
    mgr->finishedHead = mgr->finishedTail = nullptr;
    mgr->finishedCount = 0;
    sip_mutexUnlock(mgr->indexLock);
    while (SipTransactionTimer* timer = static_cast<SipTransactionTimer*>(sip_minHeapTop(mgr->timerHeap))) {
        sip_minHeapPop(mgr->timerHeap);
        sip_transactionMgrDestoryTimer(timer);
    }
    sip_mutexLock(mgr->eventLock);
    for (SipTransactionEvent* ev : *mgr->eventList) freeEvent(ev);
    mgr->eventList->clear();
    mgr->eventCount->store(0);
    sip_mutexUnlock(mgr->eventLock);
}

int sip_transactionMgrStop(SipTransactionMgr* mgr) {
    SIP_LOG(4, "sip_transactionMgrStop in \n");
    if (!isLive(mgr)) {
        SIP_LOG(1, " sip_transactionMgrStop NULL == transactionMgr!");
        return SIP_ERR_NO_OBJECT;
    }
    // The TU lock is never taken under the start lock: a TU callback holds it
    // and may send, which takes the start lock.
    sip_mutexLock(mgr->tuLock);
    uint32_t tus = sip_mapSize(mgr->tuInfoMap);
    sip_mutexUnlock(mgr->tuLock);
    sip_mutexLock(mgr->startLock);
    if (!mgr->thread) {
        sip_mutexUnlock(mgr->startLock);
        SIP_LOG(3, " sip_transactionMgrStop NULL == threadHandler!");
        return SIP_ERR_NO_OBJECT;
    }
    if (tus != 0) {
        sip_mutexUnlock(mgr->startLock);
        SIP_LOG(2, "tuInfoMap size is not zero!\n");
        return SIP_OK;
    }
    if (!mgr->running) {
        sip_mutexUnlock(mgr->startLock);  // another caller is stopping it
        return SIP_OK;
    }
    __atomic_store_n(&mgr->running, 0u, __ATOMIC_RELEASE);
    sip_mutexUnlock(mgr->startLock);
    joinThread(mgr);
    dropAll(mgr);
    SIP_LOG(4, "sip_transactionMgrStop out \n");
    return SIP_OK;
}

int sip_transactionMgrDestroy(SipTransactionMgr* mgr) {
    SIP_LOG(4, "sip_transactionMgrDestroy+++++++++++++++++++++++++++\n");
    std::unique_lock<std::mutex> lock(s_instanceMutex, std::defer_lock);
    if (!mgr) {
        lock.lock();
        SIP_LOG(2, "sip_transactionMgrDestroy instance!\n");
        mgr = s_instance;
        s_instance = nullptr;
    } else if (mgr == s_instance) {
        lock.lock();
        s_instance = nullptr;
    }
    if (!isLive(mgr)) return SIP_ERR_INVALID;
    // A thread left running would go on into freed memory.
    sip_mutexLock(mgr->startLock);
    bool running = mgr->running != 0;
    __atomic_store_n(&mgr->running, 0u, __ATOMIC_RELEASE);
    sip_mutexUnlock(mgr->startLock);
    if (running) joinThread(mgr);
    // A network thread still running a received message holds its transport's
    // callback, which the transport's release waits for; none starts now.
    { std::lock_guard<std::recursive_mutex> wait(*mgr->execLock); }
    sip_mutexLock(mgr->tportLock);
    if (mgr->tportMgr) sip_tportMgrDestory(mgr->tportMgr);
    mgr->tportMgr = nullptr;
    sip_mutexUnlock(mgr->tportLock);
    dropAll(mgr);
    while (KVMapNode* node = sip_mapFirstNode(mgr->tuInfoMap)) {
        void* key = node->key;
        void* value = node->value;
        sip_mapEraseNode(mgr->tuInfoMap, node);
        SIP_FREE(key);
        SIP_FREE(value);
    }
    freeMgr(mgr);
    SIP_LOG(4, "sip_transactionMgrDestroy-----------------------------\n");
    return SIP_OK;
}
