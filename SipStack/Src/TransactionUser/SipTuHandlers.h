// The flat transaction users the stack object dispatches to: the call
// handler (INVITE dialogs), client registration, the registrar and the
// out-of-dialog requests. Each is a handle object created and released by
// its owner, wired to a stack by attach (manager and configuration) and fed
// by the stack's "SipTU" thread (or the thread running the transaction, one
// at a time; see SipStack.h). Every send hands its PDU over, whatever the
// result; a send without an attached transaction manager is refused with
// SIP_ERR_NO_TRMGR.
#pragma once

#include <stdint.h>

#include "Message/SipPdu.h"
#include "Transaction/TransactionMgr.h"
#include "TransactionUser/SipStackConfig.h"

enum { SIP_ERR_NO_TRMGR = -4 };

// Timer events of the call handler, filed in the stack's timer heap.
enum {
    ESipStackTuEvent_ResendOkTimeOut = 1,
    ESipStackTuEvent_CloseCallTimeOut = 2,
    ESipStackTuEvent_CancelTimeOut = 5,
};

struct SipTuTimerEvent {
    SipTuEvent base;  // tuEvtType is one of the timer kinds; tid 0, msg null
    uint64_t expire;  // absolute ms of sip_getCurrentMilliSecond
    uint32_t did;
};

// Takes ownership of the record (free with SIP_FREE).
typedef void (*SipTuTimerCallback)(SipTuTimerEvent* event, void* user);

// ---- Call handler -----------------------------------------------------------
struct SipSessionInternal;

typedef void (*SipCallReqCb)(void* handler, SipPdu* pdu, void* user);
typedef void (*SipCallRspCb)(void* handler, SipPdu* pdu, void* user);
typedef void (*SipCallReqAddrCb)(void* handler, SipPdu* pdu, const char* host, int port, void* user);
typedef void (*SipCallNoAnswerCb)(void* handler, int did, void* user);

struct SipCallCallbacks {
    SipCallReqCb onInvite;
    SipCallReqCb onReInvite;
    SipCallReqAddrCb onInvite2;
    SipCallReqAddrCb onReInvite2;
    SipCallNoAnswerCb onInviteNoAnswer;
    SipCallRspCb onInviteRsp;
    SipCallReqCb onAck;
    SipCallReqCb onBye;
    SipCallReqCb onCancel;
    SipCallReqCb onInfo;
    SipCallRspCb onInfoRsp;
    SipCallReqCb onMessage;
    SipCallRspCb onMessageRsp;
    SipCallReqCb onUpdate;
    SipCallRspCb onUpdateRsp;
    SipCallReqCb onRefer;
    SipCallRspCb onReferRsp;
    SipCallReqCb onOptions;
    SipCallRspCb onOptionsRsp;
    SipCallReqCb onInCall;
    SipCallRspCb onInCallRsp;
    SipCallReqCb onNotify;
    SipCallRspCb onNotifyRsp;
};

struct SipCallCallbacksEx {
    SipCallRspCb noAck;
};

SIP_API SipSessionInternal* sipCallHandler_create(void);
SIP_API int sipCallHandler_release(SipSessionInternal* h);
SIP_API int sipCallHandler_setCallback(SipSessionInternal* h, const SipCallCallbacks* cbs, void* user);
SIP_API int sipCallHandler_setCallbackEx(SipSessionInternal* h, const SipCallCallbacksEx* cbs, void* user);
SIP_API SipCallCallbacks* sipCallHandler_getCallback(SipSessionInternal* h, void** user);
SIP_API SipCallRspCb sipCallHandler_getNoAckCallback(SipSessionInternal* h);
SIP_API int sipCallHandler_setConfig(SipSessionInternal* h, const SipStackConfig* cfg);
SIP_API int sipCallHandler_setTrMgr(SipSessionInternal* h, SipTransactionMgr* mgr);
SIP_API int sipCallHandler_setTuTimeoutEventCb(SipSessionInternal* h, SipTuTimerCallback cb, void* user);
SIP_API int sipCallHandler_clear(SipSessionInternal* h);
SIP_API int sipCallHandler_removeSession(SipSessionInternal* h, int did);
SIP_API int sipCallHandler_removeSession2(SipSessionInternal* h, const char* callId);
SIP_API int sipCallHandler_sendQuickAnswer(SipSessionInternal* h, int status, SipMsg* request);
SIP_API SipPdu* sipCallHandler_buildInitialInvite(SipSessionInternal* h, const char* toUri);
SIP_API int sipCallHandler_sendInitialInvite(SipSessionInternal* h, SipPdu* pdu);
SIP_API SipPdu* sipCallHandler_buildReqPduInCall(SipSessionInternal* h, const char* method, int did, int tid);
SIP_API int sipCallHandler_sendSipRequest(SipSessionInternal* h, SipPdu* pdu);
SIP_API SipPdu* sipCallHandler_buildResponse(SipSessionInternal* h, int tid, int status);
SIP_API int sipCallHandler_sendResponse(SipSessionInternal* h, SipPdu* pdu);
SIP_API int sipCallHandler_handle(SipSessionInternal* h, SipPdu* req, SipPdu* rsp, uint32_t tportKey);
SIP_API int sipCallHandler_handle2(SipSessionInternal* h, SipPdu* req, SipPdu* rsp);
SIP_API int sipCallHandler_handleTuTimeoutEvent(SipSessionInternal* h, SipTuTimerEvent* event);
// The answering side's 2xx retransmission interval and its cap, the no-ACK
// time and the wait after a failed CANCEL, in ms (defaults 2000, 4000,
// 32000, 32000); tests shorten them.
SIP_API int sipCallHandler_setTimerIntervals(SipSessionInternal* h, int retranInterval, int retranMax,
                                             int noAckTimeout, int cancelTimeout);
// Number of live sessions (for inspection).
SIP_API int sipCallHandler_sessionCount(SipSessionInternal* h);

// ---- Client registration ----------------------------------------------------
struct SipActRegisterInternal;
typedef void (*SipActRegisterRspCb)(void* handler, SipPdu* rsp, void* user);

SIP_API SipActRegisterInternal* sipActRegisterHandle_create(void);
SIP_API int sipActRegisterHandle_release(SipActRegisterInternal* h);
SIP_API SipPdu* sipActRegisterHandle_buildGeneralRegReq(SipActRegisterInternal* h, int rid, int expires);
SIP_API SipPdu* sipActRegisterHandle_buildMd5DigestAuthReqWithUser(SipActRegisterInternal* h, int rid,
                                                                   int ignored, const char* user,
                                                                   const char* password);
SIP_API SipPdu* sipActRegisterHandle_buildMd5DigestAuthReq(SipActRegisterInternal* h, int rid);
SIP_API int sipActRegisterHandle_sendRegisterReq(SipActRegisterInternal* h, SipPdu* pdu);
SIP_API int sipActRegisterHandle_removeRegister(SipActRegisterInternal* h, int rid);
SIP_API int sipActRegisterHandle_setCallback(SipActRegisterInternal* h, SipActRegisterRspCb cb, void* user);
SIP_API SipActRegisterRspCb sipActRegisterHandle_getCallback(SipActRegisterInternal* h, void** user);
SIP_API int sipActRegisterHandle_setConfig(SipActRegisterInternal* h, const SipStackConfig* cfg);
SIP_API int sipActRegisterHandle_setTrMgr(SipActRegisterInternal* h, SipTransactionMgr* mgr);
SIP_API int sipActRegisterHandle_clear(SipActRegisterInternal* h);
SIP_API int sipActRegisterHandle_handle(SipActRegisterInternal* h, SipPdu* pdu);

// ---- Registrar ----------------------------------------------------------------
struct SipPasRegisterInternal;
typedef void (*SipPasRegisterReqCb)(void* handler, SipPdu* req, const char* user, const char* host, int port,
                                    void* userData);

struct SipDiegestInfo {
    char* userName;
    char* realm;
    char* nonce;
    uint64_t issuedMs;  // when the challenge was made
    uint32_t lastNc;    // highest nonce count accepted (qop=auth)
    uint32_t used;      // 1 once accepted without qop
};

struct SipMd5VerifyInfo {
    const char* realm;
    const char* userName;
    const char* password;
};

SIP_API SipPasRegisterInternal* sipPasRegisterHandle_create(void);
SIP_API int sipPasRegisterHandle_release(SipPasRegisterInternal* h);
SIP_API SipPdu* sipPasRegisterHandle_buildGeneralRegisterRsp(SipPasRegisterInternal* h, int tid, int status);
SIP_API int sipPasRegisterHandle_sendRegisterRsp(SipPasRegisterInternal* h, SipPdu* pdu);
SIP_API int sipPasRegisterHandle_genMd5DigestUnAuthRsp(SipPasRegisterInternal* h, SipPdu* rsp,
                                                       const char* realm, const char* nonce,
                                                       const char* domain, const char* opaque,
                                                       const char* stale, const char* algorithm,
                                                       const char* qop);
SIP_API int sipPasRegisterHandle_doMd5DigestVerification(SipPasRegisterInternal* h, SipPdu* req,
                                                         const SipMd5VerifyInfo* info);
SIP_API int sipPasRegisterHandle_removeRegister(SipPasRegisterInternal* h, const char* user);
SIP_API int sipPasRegisterHandle_setCallback(SipPasRegisterInternal* h, SipPasRegisterReqCb cb, void* user);
SIP_API int sipPasRegisterHandle_setConfig(SipPasRegisterInternal* h, const SipStackConfig* cfg);
SIP_API int sipPasRegisterHandle_setTrMgr(SipPasRegisterInternal* h, SipTransactionMgr* mgr);
SIP_API int sipPasRegisterHandle_clear(SipPasRegisterInternal* h);
SIP_API int sipPasRegisterHandle_handle(SipPasRegisterInternal* h, SipPdu* req);
SIP_API void sipPasRegisterHandle_freeSipDegestInfo(SipDiegestInfo* info);
// How long a challenge's nonce is accepted (default 300000 ms), and the
// millisecond clock it is measured with (null: the stack clock).
typedef uint64_t (*SipPasClock)(void* user);
SIP_API int sipPasRegisterHandle_setNonceLifetime(SipPasRegisterInternal* h, uint32_t ms);
SIP_API int sipPasRegisterHandle_setClock(SipPasRegisterInternal* h, SipPasClock clock, void* user);
// Number of challenges kept (for inspection).
SIP_API int sipPasRegisterHandle_challengeCount(SipPasRegisterInternal* h);

// ---- Out-of-dialog requests ---------------------------------------------------
struct SipOutCallInternal;
typedef void (*SipOutcallReqCb)(void* handler, SipPdu* req, void* user);
typedef void (*SipOutcallReq2Cb)(void* handler, SipPdu* req, const char* host, int port, void* user);
typedef void (*SipOutcallRspCb)(void* handler, SipPdu* rsp, void* user);

SIP_API SipOutCallInternal* sipOutCallHandler_create(void);
SIP_API int sipOutCallHandler_release(SipOutCallInternal* h);
SIP_API SipPdu* sipOutCallHandler_buildSipOutcallMsgReqPdu(SipOutCallInternal* h, const char* method,
                                                           const char* toUri, const char* fromUri,
                                                           const char* routeUri);
SIP_API SipPdu* sipOutCallHandler_buildSipOutcallMsgRspPdu(SipOutCallInternal* h, int tid, int status);
SIP_API int sipOutCallHandler_sendSipOutcallMsg(SipOutCallInternal* h, SipPdu* req, SipPdu* rsp);
SIP_API int sipOutCallHandler_setReqCallback(SipOutCallInternal* h, SipOutcallReqCb cb, void* user);
SIP_API int sipOutCallHandler_setReqWithAddrCallback(SipOutCallInternal* h, SipOutcallReq2Cb cb, void* user);
SIP_API int sipOutCallHandler_setRspCallback(SipOutCallInternal* h, SipOutcallRspCb cb, void* user);
SIP_API SipOutcallReqCb sipOutCallHandler_getReqCallback(SipOutCallInternal* h, void** user);
SIP_API int sipOutCallHandler_setConfig(SipOutCallInternal* h, const SipStackConfig* cfg);
SIP_API int sipOutCallHandler_setTrMgr(SipOutCallInternal* h, SipTransactionMgr* mgr);
SIP_API int sipOutCallHandler_clear(SipOutCallInternal* h);
SIP_API int sipOutCallHandler_handle(SipOutCallInternal* h, SipPdu* pdu);

// ---- Subscriptions (RFC 6665 SUBSCRIBE/NOTIFY dialogs) ----------------------------
struct SipSubscribInternal;
typedef void (*SipSubscribeMsgCb)(void* handler, SipPdu* pdu, void* user);
typedef void (*SipSubscribeReq2Cb)(void* handler, SipPdu* pdu, const char* host, int port, void* user);

struct SipSubscribeCallbacks {
    SipSubscribeMsgCb onSubscribeReq;
    SipSubscribeMsgCb reserved1;
    SipSubscribeMsgCb onSubscribeRsp;
    SipSubscribeReq2Cb onSubscribeReq2;
    SipSubscribeMsgCb onNotifyReq;
    SipSubscribeMsgCb onNotifyRsp;
    SipSubscribeMsgCb reserved6;
};

// Result of handle for a NOTIFY that belongs to no dialog of the handler.
enum { SIP_SUB_NOT_MINE = -300 };

SIP_API SipSubscribInternal* sipSubscribeHandler_create(void);
SIP_API int sipSubscribeHandler_release(SipSubscribInternal* h);
SIP_API int sipSubscribeHandler_setCallback(SipSubscribInternal* h, const SipSubscribeCallbacks* cbs,
                                            void* user);
SIP_API SipSubscribeCallbacks* sipSubscribeHandler_getCallback(SipSubscribInternal* h, void** user);
SIP_API int sipSubscribeHandler_setConfig(SipSubscribInternal* h, const SipStackConfig* cfg);
SIP_API int sipSubscribeHandler_setTrMgr(SipSubscribInternal* h, SipTransactionMgr* mgr);
SIP_API int sipSubscribeHandler_clear(SipSubscribInternal* h);
SIP_API int sipSubscribeHandler_handle(SipSubscribInternal* h, SipPdu* pdu);
SIP_API SipPdu* sipSubscribeHandler_buildSipinitSubscribeReq(SipSubscribInternal* h, const char* toUri,
                                                             const char* event, const char* fromUri,
                                                             const char* proxyUri, int expires);
SIP_API int sipSubscribeHandler_sendSipInitSubscribeReq(SipSubscribInternal* h, SipPdu* pdu);
SIP_API SipPdu* sipSubscribeHandler_buildRefreshSubscribeReq(SipSubscribInternal* h, int did);
SIP_API int sipSubscribeHandler_sendRefreshSubscribeReq(SipSubscribInternal* h, SipPdu* pdu);
SIP_API SipPdu* sipSubscribeHandler_buildSubscribeRsp(SipSubscribInternal* h, int tid, int status);
SIP_API int sipSubscribeHandler_sendSubscribeRsp(SipSubscribInternal* h, SipPdu* pdu);
SIP_API SipPdu* sipSubscribeHandler_buildNotifyReq(SipSubscribInternal* h, int did);
SIP_API int sipSubscribeHandler_sendNotifyReq(SipSubscribInternal* h, SipPdu* pdu);
SIP_API int sipSubscribeHandler_removeSubscription(SipSubscribInternal* h, int did);
SIP_API int sipSubscribeHandler_sipMapStrCmpProc(const void* a, const void* b);
SIP_API int sipSubscribeHandler_sipMapIntCmpProc(const void* a, const void* b);
// The millisecond clock that expiry times are measured with (null: the stack
// clock), and the next dialog id to hand out; tests set both.
typedef uint64_t (*SipSubscribeClock)(void* user);
SIP_API int sipSubscribeHandler_setClock(SipSubscribInternal* h, SipSubscribeClock clock, void* user);
SIP_API int sipSubscribeHandler_setNextDid(SipSubscribInternal* h, int did);
// Number of live dialogs (for inspection).
SIP_API int sipSubscribeHandler_dialogCount(SipSubscribInternal* h);

// ---- Forwarding proxy (RFC 3261 section 16) ------------------------------------------
struct SipProxyMsgHandlerInternal;
// Targets of a new request: writes URIs separated by ';' into route (size
// bytes, zeroed); 0 accepts, anything else refuses.
typedef int (*SipProxyRequestFunc)(void* handler, SipPdu* req, char* route, int size, void* user);
typedef int (*SipProxyResponseFunc)(void* handler, SipPdu* rsp, void* user);
typedef int (*SipProxyInCallRequestFunc)(void* handler, SipPdu* req, void* user);

struct SipProxyAuthorInfo {
    const char* realm;
    const char* text2;
    const char* password;
    int32_t number;
    uint8_t bytes[64];
};

// Result of the forwarding preparation when the request was answered with a
// 407 challenge instead: nothing is forwarded.
enum { SIP_PROXY_CHALLENGED = 1 };

SIP_API SipProxyMsgHandlerInternal* sipProxyMsgHandler_create(
    SipProxyRequestFunc onProxyRequestFunc, SipProxyResponseFunc onProxyResponseFunc,
    SipProxyInCallRequestFunc onProxyInCallRequestFunc, void* user);
SIP_API int sipProxyMsgHandler_release(SipProxyMsgHandlerInternal* h);
SIP_API int sipProxyMsgHandler_setTrMgr(SipProxyMsgHandlerInternal* h, SipTransactionMgr* mgr);
SIP_API int sipProxyMsgHandler_clear(SipProxyMsgHandlerInternal* h);
SIP_API int sipProxyMsgHandler_setConfig(SipProxyMsgHandlerInternal* h, const SipStackConfig* cfg);
SIP_API int sipProxyMsgHandler_setAuthorInfo(SipProxyMsgHandlerInternal* h, const SipProxyAuthorInfo* info);
SIP_API int sipProxyMsgHandler_setContactUri(SipProxyMsgHandlerInternal* h, const char* uri);
SIP_API int sipProxyMsgHandler_setContactIPv6Uri(SipProxyMsgHandlerInternal* h, const char* uri);
SIP_API SipPdu* sipProxyMsgHandler_buildResponse(SipProxyMsgHandlerInternal* h, int tid, int status);
SIP_API int sipProxyMsgHandler_sendResponse(SipProxyMsgHandlerInternal* h, SipPdu* pdu);
SIP_API int sipProxyMsgHandler_handle(SipProxyMsgHandlerInternal* h, SipPdu* pdu);

SIP_API int _sip_proxyHandleInvite(SipProxyMsgHandlerInternal* h, void* ignored, int tid, SipMsg* msg);
SIP_API int _sip_proxyHandleReInvite(SipProxyMsgHandlerInternal* h, void* ignored, int tid, SipMsg* msg);
SIP_API int _sip_proxyHandlePrepareForward(SipProxyMsgHandlerInternal* h, void* ignored, int tid,
                                           SipMsg* msg);
SIP_API int _sip_proxyHandleAck(SipProxyMsgHandlerInternal* h, void* ignored, int tid, SipMsg* msg);
SIP_API int _sip_proxyHandleBye(SipProxyMsgHandlerInternal* h, void* ignored, int tid, SipMsg* msg);
SIP_API int _sip_proxyHandleCancel(SipProxyMsgHandlerInternal* h, void* ignored, int tid, SipMsg* msg);
SIP_API int _sip_proxyHandleInCall(SipProxyMsgHandlerInternal* h, void* ignored, int tid, SipMsg* msg);
SIP_API int _sip_proxyHandleInOutCall(SipProxyMsgHandlerInternal* h, void* ignored, int tid, SipMsg* msg);
SIP_API int _sip_proxyHandleNotifyReq(SipProxyMsgHandlerInternal* h, void* ignored, int tid, SipMsg* msg);
SIP_API int _sip_proxyHandleSubscribeReq(SipProxyMsgHandlerInternal* h, void* ignored, int tid, SipMsg* msg);
SIP_API int _sip_proxyHandleCallRsp(SipProxyMsgHandlerInternal* h, void* ignored, int tid, SipMsg* msg);
SIP_API int _sip_proxyHandleInOutCallRsp(SipProxyMsgHandlerInternal* h, void* ignored, int tid, SipMsg* msg);
SIP_API int _sip_proxyHandleSubscribeRsp(SipProxyMsgHandlerInternal* h, void* ignored, int tid, SipMsg* msg);
SIP_API int _sip_proxyHandleNotifyRsp(SipProxyMsgHandlerInternal* h, void* ignored, int tid, SipMsg* msg);
// The local address of a family as text (an address of the host's own
// interfaces, loopback when it has no other); 0, or -1.
SIP_API int _sip_getLocalIp(int ipv6, char* buffer, int size);
// Most open challenges kept (default 1024); beyond it the oldest is dropped
// with the state of its call when nothing was forwarded for it. 0, or -8.
SIP_API int sipProxyMsgHandler_setChallengeLimit(SipProxyMsgHandlerInternal* h, int limit);
// Number of route items and of calls with targets (for inspection).
SIP_API int sipProxyMsgHandler_routeCount(SipProxyMsgHandlerInternal* h);
SIP_API int sipProxyMsgHandler_callCount(SipProxyMsgHandlerInternal* h);

// Shared by the handlers: a PDU over a message the caller holds one
// reference to; the reference is handed to the PDU (null: dropped).
SipPdu* sip_tuWrapRequest(SipMsg* msg);
SipPdu* sip_tuWrapResponse(SipMsg* msg);
// A response with that status to a request whose reference stays with the
// caller; null when a step fails, *failedStep then naming it for the log.
SipMsg* sip_tuCreateResponse(SipMsg* req, int status, const char** failedStep);
