// One RFC 3261 transaction (section 17): INVITE and non-INVITE, client and
// server, run one event at a time on the thread of its manager.
#pragma once

#include "Transaction/TransactionMgr.h"

enum : uint32_t { TR_MAGIC_NUM = 0xaecd1156u };

enum { SIP_TR_IST = 0, SIP_TR_ICT = 1, SIP_TR_NIST = 2, SIP_TR_NICT = 3 };

enum {
    SIP_TRSTATE_NULL = 0,
    SIP_TRSTATE_CALLING = 1,
    SIP_TRSTATE_TRYING = 2,
    SIP_TRSTATE_PROCEEDING = 3,
    SIP_TRSTATE_COMPLETED = 4,
    SIP_TRSTATE_CONFIRMED = 5,
    SIP_TRSTATE_TERMINATED = 6,
    SIP_TRSTATE_DESTROYED = 7,
};

typedef int (*SipTrHandler)(SipTransaction* tr, SipTransactionEvent* evt);

struct SipTransaction {
    uint32_t magic;
    SipTransactionMgr* mgr;
    uint32_t trType;
    char* userAgent;  // server INVITE transactions only (their 100); null otherwise
    char* method;
    char* branchId;
    uint32_t tid;
    uint32_t state;
    SipTrHandler handler;
    SipMsg* request;
    SipMsg* response;
    SipMsg* ack;
    uint32_t retranCount;
    uint64_t t1;
    int32_t timerC;
    uint32_t disableRsp100;
    uint32_t disableLearnPort;
    uint32_t disableRegRetran;
    int32_t maxRetranTime;
    uint16_t ictRetryInterval;
    uint16_t txnKeyType;
    // The local address, one record per address kept by the manager (the
    // same few listen addresses serve every transaction); null until set.
    const NetworkCfg* localAddr;
    uint32_t retranTag;
    uint32_t tportKey;
    // Kept by the manager under its index lock: the key this transaction is
    // filed under, and its place among the transactions that only wait out
    // their last timer (oldest first).
    const char* indexKey;
    uint32_t finished;
    SipTransaction* finishedPrev;
    SipTransaction* finishedNext;
    // A server non-INVITE transaction that completed keeps only the printed
    // final response for retransmissions (and, when the key holds the Via
    // host, that host): the parsed request and response are let go.
    // Both lie in one block: of a shared arena (keptArena), or of the heap
    // when no arena could take it.
    char* printedResponse;
    int32_t printedLength;
    char* keyViaHost;
    struct SipKeptArena* keptArena;
    // The shared arena that holds this record, or null for a heap block.
    struct SipKeptArena* recordArena;
};

SIP_INTERNAL SipTransaction* sip_transactionCreate(uint32_t t1, int32_t timerC, uint32_t disableRsp100,
                                                   uint32_t disableLearnPort, uint32_t disableRegRetran,
                                                   int32_t maxRetranTime, uint16_t ictRetryInterval,
                                                   uint16_t txnKeyType, const char* branch,
                                                   const char* method, uint32_t trType,
                                                   SipTransactionMgr* mgr);
SIP_INTERNAL int sip_transactionSetUserAgent(SipTransaction* tr, const char* text);
// The transaction's local address (an empty one until it has one).
SIP_INTERNAL const NetworkCfg* sip_transactionLocal(const SipTransaction* tr);
SIP_INTERNAL int sip_transactionDestroyed(SipTransaction* tr);
SIP_INTERNAL int sip_transactionGetTid(SipTransaction* tr);
SIP_INTERNAL int sip_transactionGetType(SipTransaction* tr);
SIP_INTERNAL const char* sip_transactionGetBranchId(SipTransaction* tr);
SIP_INTERNAL const char* sip_transactionGetMethod(SipTransaction* tr);
SIP_INTERNAL SipMsg* sip_transactionGetRequest(SipTransaction* tr);
SIP_INTERNAL int sip_transactionGetState(SipTransaction* tr);
// True in the states that only absorb retransmissions until a last timer
// (J, K, D, I) ends the transaction.
SIP_INTERNAL bool sip_transactionIsFinished(const SipTransaction* tr);
SIP_INTERNAL int sip_transactionSetRetranTag(SipTransaction* tr, uint32_t flag);
SIP_INTERNAL int sip_transactionExecute(SipTransaction* tr, SipTransactionEvent* evt,
                                        uint32_t disableLearnPort);
// NAT handling of an incoming message: received/rport on requests (RFC 3581),
// learning from answers to the stack's own REGISTER.
// Lets a completed server non-INVITE transaction keep only the printed final
// response; false (all kept) when it cannot be printed.
SIP_INTERNAL bool sip_transactionKeepPrintedResponse(SipTransaction* tr);
// The response to retransmit, with a reference for the caller; null when none.
SIP_INTERNAL SipMsg* sip_transactionResponseToResend(SipTransaction* tr);
SIP_INTERNAL int sip_transactionNatIncoming(SipTransaction* tr, SipTransactionEvent* evt,
                                            uint32_t disableLearnPort);
