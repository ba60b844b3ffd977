// The transaction manager: owns every transaction of its transaction users,
// matches messages to them, runs their timers from one heap and feeds all of
// it to them from one queue drained by the "SipTrMgr" thread (or by a TU
// thread calling sip_transactionMgrExecute in a loop). Also the facade over
// the transports (whose seam records it includes from below) and the choice
// of a message's destination.
#pragma once

#include "Message/SipMessage.h"
#include "Transport/Com/TportDefs.h"
#include "Utils/SipDefs.h"
#include "Utils/SipNetTypes.h"

struct SipTransactionMgr;
struct SipTransaction;

enum {
    SIP_TREVT_NETWORK = 0,
    SIP_TREVT_TU = 1,
    SIP_TREVT_TIMER = 2,
    SIP_TREVT_SEND_FAILED = 3,
};

// One queued event. For a timer event tportKey holds the timer kind and the
// first four bytes of localAddr the tid.
struct SipTransactionEvent {
    uint32_t evtType;
    uint32_t tportKey;
    NetworkCfg localAddr;
    NetworkCfg remoteAddr;
    SipMsg* msg;
    uint32_t noCompleted;
    // Run at once from inside the TU's own send (sip_transactionMgrSendMsg
    // during a pass): a send that fails is reported to the TU from the
    // queue, never back into the TU that is still sending.
    uint32_t fromTuSend;
};

// Timer kinds (RFC 3261 section 17 names) and the destroy timer.
enum {
    SIP_TIMER_A = 0,
    SIP_TIMER_B = 1,
    ESipTransactionTime_C = 2,
    SIP_TIMER_D = 3,
    SIP_TIMER_E = 4,
    SIP_TIMER_F = 5,
    SIP_TIMER_G = 6,
    SIP_TIMER_H = 7,
    SIP_TIMER_I = 8,
    SIP_TIMER_J = 9,
    SIP_TIMER_K = 10,
    SIP_TIMER_DESTROY = 12,
};

struct SipTransactionTimer {
    uint32_t timerType;
    uint64_t expire;  // absolute ms of the manager's clock
    uint32_t tid;
};

// TU event types.
enum { SIP_TUEVT_MSG = 0, SIP_TUEVT_TIMEOUT = 3, SIP_TUEVT_NOANSWER = 4 };

// Handed to a TU callback. A callback that answers 0 owns the record (free it
// with SIP_FREE); any other answer leaves it to the manager, which frees it.
// No message reference is added for the TU: a TU that keeps msg beyond the
// callback adds its own.
struct SipTuEvent {
    uint32_t tuEvtType;
    uint32_t tportKey;
    uint32_t tid;  // (uint32_t)-1 for a message without transaction
    SipMsg* msg;
    uint32_t trType;  // 0 IST, 1 ICT, 2 NIST, 3 NICT; 4 an ACK without transaction
};

typedef int (*SipTuCallback)(SipTuEvent* event, void* userData);

struct SipTuInfo {
    SipTuCallback callback;
    char userAgent[128];
    void* userData;
};

// ---- The manager -------------------------------------------------------------
SIP_INTERNAL SipTransactionMgr* sip_getTransactionMgr(void);
SIP_INTERNAL SipTransactionMgr* sip_createTransactionMgr(void);
SIP_INTERNAL int sip_transactionMgrSetOptions(SipTransactionMgr* mgr, uint32_t flags, uint32_t timerCSeconds,
                                              uint32_t disableRegRetran, uint32_t maxRetranTime,
                                              uint16_t ictRetryInterval, uint16_t txnKeyType);
SIP_INTERNAL int sip_transactionMgrAddTu(SipTransactionMgr* mgr, const NetworkCfg* listen,
                                         const TportCfg* tportCfg, const TlsCfg* tlsCfg,
                                         SipTuCallback callback, const char* userAgent, void* userData);
SIP_INTERNAL int sip_transactionMgrRemoveTu(SipTransactionMgr* mgr, const NetworkCfg* listen);
SIP_INTERNAL int sip_transactionMgrStart(SipTransactionMgr* mgr);
SIP_INTERNAL int sip_transactionMgrStop(SipTransactionMgr* mgr);
// Null destroys the shared manager.
SIP_INTERNAL int sip_transactionMgrDestroy(SipTransactionMgr* mgr);

// Queues the TU's message for its transaction: 0; -9 when full; -4 without
// memory; -2 when invalid; -3 when the manager's thread does not run (nothing
// was queued).
SIP_INTERNAL int sip_transactionMgrSendMsg(SipTransactionMgr* mgr, SipMsg* msg, const NetworkCfg* local);
// As sip_transactionMgrSendMsg, also without a running thread; noCompleted
// ends a server non-INVITE transaction without its Completed wait.
SIP_INTERNAL int sip_transactionMgrSendMsg3(SipTransactionMgr* mgr, SipMsg* msg, const NetworkCfg* local,
                                            uint32_t noCompleted);
// Sends an ACK or an INVITE response at once, past every transaction.
SIP_INTERNAL int sip_transactionMgrSendMsg2(SipTransactionMgr* mgr, SipMsg* msg, const NetworkCfg* local,
                                            uint32_t* tportKey);
// The request of a transaction with one reference added for the caller.
SIP_INTERNAL SipMsg* sip_transactionMgrGetRequest(SipTransactionMgr* mgr, int tid);
SIP_INTERNAL SipMsg* sip_transactionMgrGetRequest2(SipTransactionMgr* mgr, const char* branchKey);
// One pass: due timers, then up to 17 events. Answers the ms to wait before the next pass.
SIP_INTERNAL int sip_transactionMgrExecute(SipTransactionMgr* mgr);

// Transport callbacks (network threads). A message received over UDP while
// the running manager is idle is run on the calling thread, with what its
// handlers queue meanwhile; otherwise it waits for the manager's thread.
SIP_INTERNAL void sip_transactionMgrIncomingMsg(TportMsg* msg, void* mgr);
SIP_INTERNAL void sip_transactionMgrTransportSendMsgFailed(TportMsg* msg, void* mgr);

// Used by the transactions.
SIP_INTERNAL int sip_transactionToTu(const NetworkCfg* local, uint32_t tid, SipMsg* msg, int reportType,
                                     uint32_t tportKey, SipTransactionMgr* mgr, uint32_t trType);
SIP_INTERNAL int sip_transactionMgrDestoryTransaction(uint32_t tid, const char* branchKey,
                                                      SipTransactionMgr* mgr);
SIP_INTERNAL int sip_transactionMgrCreateTimer(SipTransactionTimer* timer, SipTransactionMgr* mgr);
// A transaction entered a state that only absorbs retransmissions until its
// last timer: from then on it no longer counts against stackMsgSize but
// against the larger bound of finished transactions.
SIP_INTERNAL void sip_transactionMgrNoteFinished(SipTransactionMgr* mgr, SipTransaction* tr);
// Lets go of a transaction's parsed request and response (under the index
// lock, which readers of the request take).
SIP_INTERNAL void sip_transactionMgrReleaseMessages(SipTransactionMgr* mgr, SipTransaction* tr);
// The manager's one record of a local address, kept while the manager lives;
// null without memory.
SIP_INTERNAL const NetworkCfg* sip_transactionMgrLocalRecord(SipTransactionMgr* mgr, const NetworkCfg* addr);
SIP_INTERNAL int sip_transactionMgrDestoryTimer(SipTransactionTimer* timer);

// Counts for inspection: filed transactions and queued events.
SIP_INTERNAL uint32_t sip_transactionMgrTransactionCount(SipTransactionMgr* mgr);
SIP_INTERNAL uint32_t sip_transactionMgrEventCount(SipTransactionMgr* mgr);
// Filed transactions that only wait out their last timer.
SIP_INTERNAL uint32_t sip_transactionMgrFinishedCount(SipTransactionMgr* mgr);
// How many finished transactions are kept (default 64 x stackMsgSize); past
// it the oldest is dropped early. Tests lower it.
SIP_INTERNAL void sip_transactionMgrSetFinishedLimit(SipTransactionMgr* mgr, uint32_t limit);
// Whether events wait in the queue, read without the lock (a hint for the
// thread that runs the manager: it may have changed by the time it is used).
SIP_INTERNAL bool sip_transactionMgrHasQueued(SipTransactionMgr* mgr);
// Queued events plus the one being executed: 0 once everything queued has been handled.
SIP_INTERNAL uint32_t sip_transactionMgrPendingCount(SipTransactionMgr* mgr);
// Client INVITE transactions still waiting for their final answer.
SIP_INTERNAL uint32_t sip_transactionMgrOpenInviteCount(SipTransactionMgr* mgr);
// The transaction filed under a tid (no ownership), or null.
SIP_INTERNAL SipTransaction* sip_transactionMgrFind(SipTransactionMgr* mgr, uint32_t tid);

// The manager's millisecond clock; tests give a fake one (null restores the
// stack clock). Set before the first transaction is made.
typedef uint64_t (*SipClockFunc)(void* user);
SIP_INTERNAL void sip_transactionMgrSetClock(SipTransactionMgr* mgr, SipClockFunc clock, void* user);
SIP_INTERNAL uint64_t sip_transactionMgrNow(SipTransactionMgr* mgr);

// ---- Transport facade ----------------------------------------------------------
SIP_INTERNAL void* sip_tportMgrCreate(SipTportMsgCallback onReceive, SipTportMsgCallback onSendFailed,
                                      void* user);
SIP_INTERNAL int sip_tportMgrDestory(void* handle);
SIP_INTERNAL int sip_tportMgrAddTport(void* handle, const NetworkCfg* addr, const TportCfg* cfg,
                                      const TlsCfg* tls);
SIP_INTERNAL int sip_tportMgrRemoveTport(void* handle, const NetworkCfg* addr);
SIP_INTERNAL uint32_t sip_tportMgrSendMsg(void* handle, TportMsg* msg);
SIP_INTERNAL int sip_tportMgrIsConnected(const char* ip, uint32_t port, int timeoutMs);

// Replaces the transport functions the facade forwards to (a test's fake
// transport); null restores the real one.
SIP_INTERNAL void sip_tportSetOps(const SipTportOps* ops);

// ---- Destinations, sending and NAT ---------------------------------------------
SIP_INTERNAL int sip_pareseRemoteAddr(SipMsg* msg, NetworkCfg* out);
SIP_INTERNAL int sip_transactionSendMsg(SipTransactionMgr* mgr, const NetworkCfg* local, SipMsg* msg,
                                        uint32_t* tportKey);
SIP_INTERNAL int sip_sendMsgToTport(TportMsg* msg, SipTransactionMgr* mgr);

// What a stack learned of its public address from the Via of the answers to
// its own REGISTER requests (RFC 3581 rport, RFC 3261 section 18.2.1 received).
struct SipNatInfo {
    char host[256];
    uint32_t port;
    uint32_t portLearned;
    uint32_t hostLearned;
};
// The process-wide store of these functions is kept for outside callers; the
// transactions keep one store per listen address in their manager.
SIP_INTERNAL int updateNatNetWorkInfo(const char* host, int hostFlag, uint32_t port, int portFlag);
SIP_INTERNAL int _sip_checkUpdateContact(SipMsg* msg, const char* host, int hostFlag, uint32_t port,
                                         int portFlag);
SIP_INTERNAL int sip_checkContact(SipMsg* msg);
// The NAT store of one listen address of a manager.
SIP_INTERNAL int sip_transactionMgrGetNat(SipTransactionMgr* mgr, const NetworkCfg* listen, SipNatInfo* out);
SIP_INTERNAL int sip_transactionMgrUpdateNat(SipTransactionMgr* mgr, const NetworkCfg* listen,
                                             const char* host, int hostFlag, uint32_t port, int portFlag);
SIP_INTERNAL int sip_transactionMgrCheckContact(SipTransactionMgr* mgr, const NetworkCfg* listen,
                                                SipMsg* msg);
