/*
 * Runs the transaction-user layer of a SIP stack: it takes events from a transaction manager,
 * wraps their messages in PDUs and hands them to the attached handlers by SIP method. A stack is
 * created, configured, started, stopped and released; configuration is refused while it runs,
 * whereas handlers can be attached before or after the start. Events arrive through
 * sipstack_tuMsgCallBack and are either handled there on the delivering thread or queued for the
 * TU thread, which also serves the timers. The dispatching flag passes the turn between those
 * threads. Configuration and life cycle are guarded by objLock, the queues by listLock, and the
 * handler slots by handlerLock.
 */
#include "TransactionUser/SipStack.h"

#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <queue>
#include <thread>
#include <utility>
#include <vector>

#include "Core/SpinWait.h"
#include "TransactionUser/SipDigest.h"
#include "Utils/Malloc.h"

static const char* const kSipLogFile = "Src/TransactionUser/SipStack";

// Written by sipstack_create and zeroed by sipStack_release; checkValid compares against it before
// a call goes any further.
enum : uint32_t { SIP_MAGIC_STACK = 0x123A123Au };

namespace {
// std::priority_queue keeps the largest element on top, so the comparison is turned round to bring
// the earliest expiry there: of timers due at 500 and 200, the one at 200 is on top.
struct TimerLater {
    bool operator()(const SipTuTimerEvent* a, const SipTuTimerEvent* b) const {
        return a->expire > b->expire;
    }
};
}  // namespace

// Shared state of one stack. Where locks nest in this code, objLock is the outer one and
// handlerLock or listLock the inner. A handler runs under handlerLock and may add a timer, which
// takes listLock, so handlerLock must not be requested while listLock is held.
struct SipStackInteral {
    uint32_t magic = 0;
    // Becomes 1 as the last step of a successful start and 0 at the end of a stop, both under
    // objLock.
    uint32_t started = 0;
    SipStackConfig config;
    TlsCfg tlsConfig;
    std::thread tuThread;
    // Guarded by listLock, so that a loop can check it and go to sleep without missing a stop in
    // between.
    bool stopRequested = false;
    // Owns its events, each with the message reference taken in sipstack_tuMsgCallBack. Expired
    // timers are moved here too and wait their turn behind the messages.
    std::deque<SipTuEvent*> msgList;
    // The size of msgList, readable without the lock by the polling thread.
    std::atomic<size_t> queued{0};
    // The TU thread waits on the interrupter: only then is it notified.
    bool tuSleeping = false;
    // Set (under listLock) while one thread dispatches events: the TU thread
    // its batch, or the manager's thread the one event it handles itself.
    // Whoever holds it dispatches, so events keep their order.
    std::atomic<bool> dispatching{false};
    std::condition_variable interrupter;
    // Owns timers that have not expired yet; tuPass moves them to msgList, and whatever is left is
    // freed by the stop.
    std::priority_queue<SipTuTimerEvent*, std::vector<SipTuTimerEvent*>, TimerLater> timeOutList;
    std::mutex listLock;
    // Held for the whole of a start or a stop, so neither can overlap the other or a configuration
    // change.
    std::mutex objLock;
    // Held during each call into a handler's message or timeout function, so taking it also waits
    // until the running dispatch has left the handler.
    std::mutex handlerLock;
    // Exists from start to stop and is null otherwise.
    SipTransactionMgr* trMgr = nullptr;
    SipOutCallInternal* outCallHandler = nullptr;
    SipSessionInternal* callHandler = nullptr;
    SipSubscribInternal* subscribeHandler = nullptr;
    SipActRegisterInternal* actRegisterHandler = nullptr;
    SipPasRegisterInternal* pasRegisterHandler = nullptr;
    SipProxyMsgHandlerInternal* proxyHandler = nullptr;
};

static bool checkValid(SipStackInteral* s) {
    if (!s) {
        SIP_LOG(2, "sipHandler is invalid\n");
        return false;
    }
    if (s->magic != SIP_MAGIC_STACK) {
        SIP_LOG(2, "sipHandler private data is invalid\n");
        return false;
    }
    return true;
}

// Drops the message reference the event holds, then the event itself. Timer events that went
// through msgList are freed here as well, by the address of their base.
static void freeEvent(SipTuEvent* e) {
    if (!e) return;
    if (e->msg) sip_msgDecRef(e->msg);
    SIP_FREE(e);
}

void sipstack_initService(void) {}
void sipstack_unInitService(void) {}

// Returns null when the allocation fails. The sip_msgInit call here is paired with sip_msgDeinit
// in sipStack_release.
SipStackInteral* sipstack_create(void) {
    SipStackInteral* s = new (std::nothrow) SipStackInteral();
    if (!s) {
        SIP_LOG(2, "allocate SipStackInteral failed.\n");
        return nullptr;
    }
    // An empty string is how fillDefaults recognizes a setting that was not given, so the config
    // has to begin as zeros.
    memset(&s->config, 0, sizeof(s->config));
    memset(&s->tlsConfig, 0, sizeof(s->tlsConfig));
    s->magic = SIP_MAGIC_STACK;
    sip_msgInit();
    return s;
}

// Ends the life of the stack. The handlers are only unhooked, not freed: they remain the property
// of whoever attached them.
int sipStack_release(SipStackInteral* s) {
    if (!checkValid(s)) return SIP_ERR_INVALID;
    // The stop has to come first: it joins the TU thread, since destroying a joinable std::thread
    // ends the process, and it needs the slots still filled to take the manager away from the
    // handlers.
    if (s->started) sipstack_stop(s);
    {
        std::lock_guard<std::mutex> lock(s->handlerLock);
        s->outCallHandler = nullptr;
        s->callHandler = nullptr;
        s->subscribeHandler = nullptr;
        s->actRegisterHandler = nullptr;
        s->pasRegisterHandler = nullptr;
        s->proxyHandler = nullptr;
    }
    s->magic = 0;
    delete s;
    sip_msgDeinit();
    return SIP_OK;
}

static void fillDefaults(SipStackConfig* c) {
    if (!c->listenIp[0]) snprintf(c->listenIp, sizeof(c->listenIp), "%s", c->ipv6Enable ? "::0" : "0.0.0.0");
    if (!c->userAgent[0]) snprintf(c->userAgent, sizeof(c->userAgent), "UA(V%s)", "");
}

// Checks everything before it writes, so a refused configuration leaves the former one as it was.
int sipstack_setConfigEx(SipStackInteral* s, const SipStackConfig* cfg) {
    if (!checkValid(s) || !cfg) {
        SIP_LOG(2, "sipstack_checkValid failed.\n");
        return SIP_ERR_INVALID;
    }
    std::lock_guard<std::mutex> lock(s->objLock);
    if (s->started) {
        SIP_LOG(3, "sipstack has started!!\n");
        return SIP_ERR_INVALID;
    }
    // Only the URI of the chosen address family is looked at: with ipv6Enable set, an empty
    // localUri does not matter.
    const char* local = cfg->ipv6Enable ? cfg->localUri6 : cfg->localUri;
    if (!local[0]) {
        SIP_LOG(3, cfg->ipv6Enable ? "fromIPv6URI is empty!!\n" : "fromURI is empty!!\n");
        return SIP_ERR_INVALID;
    }
    // The URI type has to agree with the address family: 1 is required with ipv6Enable, 0 without.
    if (sip_getUriType(local) != (cfg->ipv6Enable ? 1 : 0)) {
        SIP_LOG(3, cfg->ipv6Enable ? "fromIPv6URI format error!\n" : "fromURI format error!\n");
        return SIP_ERR_INVALID;
    }
    s->config = *cfg;
    fillDefaults(&s->config);
    return SIP_OK;
}

// Copies the basic settings one by one into the full configuration, cutting long strings instead
// of refusing them.
int sipstack_setConfig(SipStackInteral* s, const SipStackBasicConfig* b) {
    if (!checkValid(s) || !b) {
        SIP_LOG(2, "sipstack_checkValid failed.\n");
        return SIP_ERR_INVALID;
    }
    std::lock_guard<std::mutex> lock(s->objLock);
    if (s->started) {
        SIP_LOG(3, "sipstack has started!!\n");
        return SIP_ERR_INVALID;
    }
    SipStackConfig& c = s->config;
    // Copies at most max bytes and adds the terminator itself, so dst needs max + 1 bytes. A
    // 70-character name with max 62 keeps its first 62 characters and gets the terminator at index
    // 62. The source need not be terminated within max bytes.
    auto cut = [](char* dst, const char* src, size_t max) {
        size_t n = strnlen(src, max);
        memcpy(dst, src, n);
        dst[n] = '\0';
    };
    cut(c.userName, b->userName, 62);
    cut(c.password, b->password, 62);
    cut(c.userID, b->userID, 62);
    cut(c.localUri, b->localUri, 62);
    cut(c.contactUri, b->contactUri, 62);
    cut(c.proxyUri, b->proxyUri, 62);
    cut(c.routeUri, b->routeUri, 62);
    cut(c.userAgent, b->userAgent, 126);
    c.localPort = b->localPort;
    c.registerExpires = b->registerExpires;
    c.registrarEnable = b->registrarEnable;
    c.reserved1 = b->reserved1;
    c.proxyMode = b->proxyMode;
    c.proxyAuthEnable = b->proxyAuthEnable;
    c.optionFlags = b->optionFlags;
    cut(c.realm, b->realm, 62);
    c.transportType = b->transportType;
    c.ipv6Enable = b->ipv6Enable;
    cut(c.listenIp, b->listenIp, 62);
    cut(c.reserved2, b->reserved2, 62);
    c.timerC = b->timerC;
    c.disableRegRetran = b->disableRegRetran;
    c.threadModel = b->threadModel;
    // Set back to zero because an earlier sipstack_setConfigEx may have left other values in these
    // fields.
    c.udpBufferLen = c.tcpBufferLen = 0;
    c.idleTimeout = c.disableListenFlag = 0;
    c.portMin = c.portMax = c.socketRecvBufferKB = c.socketSendBufferKB = c.ictRetryInterval = c.txnKeyType =
        0;
    // Has to follow the copies: the default listen address depends on ipv6Enable, and only fields
    // still empty are filled.
    fillDefaults(&c);
    return SIP_OK;
}

// Keeps the TLS settings until start passes them to a TLS listener; the other transports do not
// use them.
int sipstack_setTlsConfig(SipStackInteral* s, const TlsCfg* tls) {
    if (!checkValid(s) || !tls) {
        SIP_LOG(2, "sipstack_checkValid failed.\n");
        return SIP_ERR_INVALID;
    }
    std::lock_guard<std::mutex> lock(s->objLock);
    if (s->started) {
        SIP_LOG(3, "sipstack has started!!\n");
        return SIP_ERR_INVALID;
    }
    s->tlsConfig = *tls;
    return SIP_OK;
}

// ---- dispatch ------------------------------------------------------------------

static void notDealt(int method) { SIP_LOG(3, "this msg is not dealed by stack : %d\n", method); }

// In proxy mode a message for another user (To user of a request, From user
// of a response) belongs to the forwarding proxy.
static bool forProxy(SipStackInteral* s, SipPdu* pdu, bool isReq, int method) {
    // REGISTER is kept out of forwarding, so even in proxy mode it reaches the registration
    // handlers.
    if (s->config.proxyMode != 1 || method == SIP_METHOD_REGISTER) return false;
    const char* user = nullptr;
    const char* password = nullptr;
    int ret = isReq ? sip_msgGetToUserInfo(pdu->msg, &user, &password)
                    : sip_msgGetFromUserInfo(pdu->msg, &user, &password);
    // A message whose user cannot be read is treated as our own and goes through the normal
    // dispatch.
    if (ret != SIP_OK || !user) return false;
    // strncmp looks at 63 characters at most, so the length is tested as well: a 70-character user
    // that begins with a 63-character userID compares equal but is still somebody else.
    return strncmp(user, s->config.userID, 63) != 0 || strlen(user) > 63;
}

// Picks the handler for one message. The proxy rules come before the switch on the method, so a
// forwarded message does not reach the local handlers. The caller holds handlerLock, which keeps
// the slots from changing between the null test and the call. Exactly one of req and rsp is set.
static void dispatch(SipStackInteral* s, SipTuEvent* e, SipPdu* pdu) {
    bool isReq = sipPdu_getMessageType(pdu) == SIP_MSG_REQUEST;
    SipPdu* req = isReq ? pdu : nullptr;
    SipPdu* rsp = isReq ? nullptr : pdu;
    int method = sip_msgGetMethod(pdu->msg);
    // A method that could not be determined is treated like any other unlisted one and ends in the
    // default branch.
    if (method < 0) method = SIP_METHOD_OTHER;
    if (s->config.proxyMode == 1 && !isReq && (method == SIP_METHOD_BYE || method == SIP_METHOD_CANCEL)) {
        // The proxy answers BYE and CANCEL itself; the far end's answers end here.
        notDealt(method);
        return;
    }
    if (forProxy(s, pdu, isReq, method)) {
        if (s->proxyHandler)
            sipProxyMsgHandler_handle(s->proxyHandler, pdu);
        else
            notDealt(method);
        return;
    }
    switch (method) {
        case SIP_METHOD_ACK:
        case SIP_METHOD_BYE:
        case SIP_METHOD_CANCEL:
        case SIP_METHOD_INVITE:
            if (s->callHandler)
                sipCallHandler_handle(s->callHandler, req, rsp, e->tportKey);
            else
                notDealt(method);
            return;
        case SIP_METHOD_REGISTER:
            // A REGISTER request with event type 0 goes to the passive handler. What remains, such
            // as a response to our own REGISTER, goes to the active handler, and only when it
            // comes from a client non-INVITE transaction.
            if (isReq && e->tuEvtType == 0) {
                if (s->pasRegisterHandler)
                    sipPasRegisterHandle_handle(s->pasRegisterHandler, pdu);
                else
                    notDealt(method);
            } else if (e->trType == 3 /* client non-INVITE transaction */ && s->actRegisterHandler) {
                sipActRegisterHandle_handle(s->actRegisterHandler, pdu);
            } else {
                notDealt(method);
            }
            return;
        case SIP_METHOD_SUBSCRIBE:
            if (s->subscribeHandler)
                sipSubscribeHandler_handle(s->subscribeHandler, pdu);
            else
                notDealt(method);
            return;
        case SIP_METHOD_NOTIFY: {
            // A NOTIFY may belong to a call, to a subscription or to neither, so the handlers are
            // asked in that order. SIP_ERR_INVALID from the call handler and SIP_SUB_NOT_MINE from
            // the subscribe handler mean "not mine" and pass the message on; any other result ends
            // the search.
            if (s->callHandler && sipCallHandler_handle2(s->callHandler, req, rsp) != SIP_ERR_INVALID) return;
            if (s->subscribeHandler &&
                sipSubscribeHandler_handle(s->subscribeHandler, pdu) != SIP_SUB_NOT_MINE)
                return;
            if (s->outCallHandler)
                sipOutCallHandler_handle(s->outCallHandler, pdu);
            else if (!s->callHandler && !s->subscribeHandler)
                notDealt(method);
            return;
        }
        default: {
            // INFO, MESSAGE, NOTIFY, OPTIONS, REFER and other methods: inside a
            // call first, otherwise out of dialog.
            if (s->callHandler && sipCallHandler_handle2(s->callHandler, req, rsp) != SIP_ERR_INVALID) return;
            if (s->outCallHandler)
                sipOutCallHandler_handle(s->outCallHandler, pdu);
            else if (!s->callHandler)
                notDealt(method);
            return;
        }
    }
}

// Events per pass: then due timers get another look.
constexpr int kTuEventsPerPass = 17;

// Hands one event to its handler and lets go of it.
static void handleEvent(SipStackInteral* s, SipTuEvent* e) {
    // Called without listLock by the thread that holds the dispatch turn. The event is freed on
    // every path, also when no PDU could be made, so callers must not touch it afterwards.
    uint32_t t = e->tuEvtType;
    // These three types denote timer events. The cast back to SipTuTimerEvent relies on base lying
    // at the very start of that struct.
    if (t == ESipStackTuEvent_ResendOkTimeOut || t == ESipStackTuEvent_CloseCallTimeOut ||
        t == ESipStackTuEvent_CancelTimeOut) {
        std::lock_guard<std::mutex> lock(s->handlerLock);
        if (s->callHandler)
            sipCallHandler_handleTuTimeoutEvent(s->callHandler, reinterpret_cast<SipTuTimerEvent*>(e));
    } else if (e->msg) {
        SipPdu* pdu = sip_msgGetType(e->msg) == SIP_MSG_REQUEST ? sipRequestPdu_createMessage(e->msg)
                                                                : sipResponsePdu_createMessage(e->msg);
        if (pdu) {
            // Most handlers are given the PDU but not the event, so the transaction id and event
            // type travel on the PDU.
            sipPdu_setTid(pdu, static_cast<int>(e->tid));
            sipPdu_setTuEventType(pdu, static_cast<int>(e->tuEvtType));
            {
                // Only the dispatch itself needs the handler slots; building and releasing the PDU
                // stay outside the lock.
                std::lock_guard<std::mutex> lock(s->handlerLock);
                dispatch(s, e, pdu);
            }
            sipRequestPdu_release(pdu);
        }
    }
    freeEvent(e);
}

// Gives up the dispatch turn; the TU thread is woken when events came in
// meanwhile.
static void endDispatch(SipStackInteral* s) {
    bool wake;
    {
        // Giving up the turn and looking at the queue under one lock leaves no gap: an event added
        // during the dispatch is either seen here or taken by a TU thread that is awake.
        std::lock_guard<std::mutex> lock(s->listLock);
        s->dispatching.store(false, std::memory_order_relaxed);
        wake = s->tuSleeping && !s->msgList.empty();
    }
    // Notified after the unlock, so the woken thread does not run straight into a held listLock.
    if (wake) s->interrupter.notify_one();
}

// One pass; due timers are looked at only when checkTimers is set.
static int tuPass(SipStackInteral* s, bool checkTimers) {
    // The answer in milliseconds when there is no timer to wait for, or when the timers were not
    // looked at.
    int wait = 500;
    SipTuEvent* batch[kTuEventsPerPass];
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(s->listLock);
        if (checkTimers && !s->timeOutList.empty()) {
            uint64_t now = sip_getCurrentMilliSecond();
            // A timer has to be past its time, not just at it: with now at 1000, an expiry of 999
            // is taken and one of 1000 stays. The latter gives a wait of 0, which makes the loop
            // come back at once.
            while (!s->timeOutList.empty() && s->timeOutList.top()->expire < now) {
                // Ownership moves from the timer heap to msgList, so the pop that follows must not
                // free the event.
                s->msgList.push_back(&s->timeOutList.top()->base);
                s->timeOutList.pop();
            }
            // The next expiry sets the wait: 1250 with now at 1000 gives 250. The subtraction
            // cannot wrap, because everything earlier than now has just been removed.
            if (!s->timeOutList.empty()) wait = static_cast<int>(s->timeOutList.top()->expire - now);
        }
        // While the manager's thread dispatches, the events wait for it.
        if (!s->dispatching.load(std::memory_order_relaxed)) {
            // With 40 events waiting, successive passes take 17, 17 and 6.
            while (count < kTuEventsPerPass && !s->msgList.empty()) {
                batch[count++] = s->msgList.front();
                s->msgList.pop_front();
            }
            // The turn is taken in the same locked section that empties the queue. Otherwise the
            // manager's thread could find the queue empty and handle a newer event ahead of this
            // batch.
            if (count > 0) s->dispatching.store(true, std::memory_order_relaxed);
        }
        // Published on each pass, since expired timers may have come in and a batch may have gone
        // out.
        s->queued.store(s->msgList.size(), std::memory_order_relaxed);
    }
    // Also reached when events are queued but another thread has the dispatch turn; endDispatch
    // then wakes a sleeping TU thread.
    if (count == 0) return wait;
    // Runs without listLock: a handler may start a timer, and sipstack_tuCallMsgCallBack would
    // deadlock on the non-recursive mutex.
    for (int taken = 0; taken < count; ++taken) handleEvent(s, batch[taken]);
    endDispatch(s);
    // Zero tells the loop that events were handled and more may be waiting, so it should not
    // sleep.
    return 0;
}

// A single pass that includes the timers, as singleLoop needs it; that loop has a fixed wait and
// ignores the result.
int sip_stackExecute(SipStackInteral* s) { return tuPass(s, true); }

// The thread that runs the transaction (the manager's, or the network thread
// that received the message) handles the event itself, without waking the
// TU thread and being woken again for the answer, when nothing else waits: no
// event queued for the TU thread, the TU thread not dispatching, and no event
// queued for the manager (under load the threads keep working side by side).
// A new INVITE too: every hand-over to a parked thread is a wait for a
// processor on a busy machine, longer than building the legs one after
// another. Not once a stop has begun: the TU thread's end is the last dispatch.
static bool takeDispatchForManager(SipStackInteral* s) {
    // In thread model 1 the same thread runs the manager and then the TU pass, so events are
    // simply queued. The manager is asked before listLock is taken, which keeps calls into it out
    // of that lock.
    if (s->config.threadModel == 1 || !s->trMgr || sip_transactionMgrHasQueued(s->trMgr)) return false;
    std::lock_guard<std::mutex> lock(s->listLock);
    if (s->stopRequested || s->dispatching.load(std::memory_order_relaxed) || !s->msgList.empty())
        return false;
    // Claimed under the same lock as the checks above, so two threads cannot both get the turn.
    // The caller must give it back with endDispatch.
    s->dispatching.store(true, std::memory_order_relaxed);
    return true;
}

// The callback registered with the manager for each listener. On SIP_OK the event belongs to the
// stack, and may already be handled and freed on return. On SIP_ERR_INVALID it has not been
// touched.
int sipstack_tuMsgCallBack(SipTuEvent* event, void* stack) {
    SipStackInteral* s = static_cast<SipStackInteral*>(stack);
    if (!checkValid(s) || !event) return SIP_ERR_INVALID;
    // Has to happen before the event is handled or queued, because freeEvent drops one reference
    // when the event is done.
    if (event->msg) sip_msgAddRef(event->msg);
    if (takeDispatchForManager(s)) {
        handleEvent(s, event);
        endDispatch(s);
        return SIP_OK;
    }
    bool wake;
    {
        std::lock_guard<std::mutex> lock(s->listLock);
        s->msgList.push_back(event);
        s->queued.store(s->msgList.size(), std::memory_order_relaxed);
        // Read under the lock the TU thread holds when it sets the flag. If it is false, that
        // thread has yet to check the queue before sleeping and will find this event.
        wake = s->tuSleeping;
    }
    // A TU thread that is running takes the event on its next pass.
    if (wake && s->config.threadModel != 1) s->interrupter.notify_one();
    return SIP_OK;
}

// Called by the call handler to start a timer. It takes over the event, and frees it if the stack
// turns out to be invalid.
void sipstack_tuCallMsgCallBack(SipTuTimerEvent* event, void* stack) {
    SipStackInteral* s = static_cast<SipStackInteral*>(stack);
    if (!event) return;
    if (!checkValid(s)) {
        SIP_LOG(2, "sipstack_tuCallMsgCallBack error\n");
        SIP_FREE(event);
        return;
    }
    std::lock_guard<std::mutex> lock(s->listLock);
    // Nobody is woken for a new timer. A parked TU thread looks again after 300 ms at the latest,
    // which bounds how late it notices one that is due sooner.
    s->timeOutList.push(event);
}

// How long the TU thread polls its queue before it parks.
constexpr int kTuSpinBeforeParkUs = 10;

// Linux allows 15 characters plus the terminator for a thread name; a longer one is refused and
// the old name stays.
static void nameTuThread() { pthread_setname_np(pthread_self(), "SipTU"); }

// While events keep coming the timers (and the clock) are looked at once
// every few passes.
constexpr int kTuPassesPerTimerCheck = 8;

// Body of the TU thread when the manager has threads of its own. It runs passes as long as they
// find work, then makes sure the timers were looked at, polls briefly, and only then sleeps.
static void tuLoop(SipStackInteral* s) {
    nameTuThread();
    SIP_LOG(5, "enter the sip_tuThrProc\n");
    bool checkTimers = true;
    int passesSinceTimers = 0;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(s->listLock);
            if (s->stopRequested) break;
        }
        int r = tuPass(s, checkTimers);
        if (r == 0) {
            // After a pass with a timer check, seven busy passes in a row skip the timers and the
            // next one looks at them again, so a steady stream of messages cannot hold them back
            // for good.
            checkTimers = ++passesSinceTimers >= kTuPassesPerTimerCheck;
            if (checkTimers) passesSinceTimers = 0;
            continue;
        }
        if (!checkTimers) {
            // Nothing ran: the timers get their look before the thread parks.
            checkTimers = true;
            passesSinceTimers = 0;
            continue;
        }
        // Reads the two atomics without the lock, so the result is only a hint; the decision to
        // sleep is made again under listLock below.
        auto queued = [s] {
            return s->queued.load(std::memory_order_relaxed) > 0 &&
                   !s->dispatching.load(std::memory_order_relaxed);
        };
        if (Tarsk::NetFramework::SpinFor(queued, kTuSpinBeforeParkUs)) continue;
        std::unique_lock<std::mutex> lock(s->listLock);
        // A stop or a new event may have come in since the last locked look, so both are checked
        // again before sleeping.
        if (s->stopRequested) break;
        if (!s->msgList.empty() && !s->dispatching.load(std::memory_order_relaxed)) continue;
        // Set in the same locked section as the checks, so whoever queues an event from here on
        // sees it and notifies. The thread also parks when events are queued but another thread is
        // dispatching; endDispatch wakes it then.
        s->tuSleeping = true;
        // At most 300 ms: a pass result of 500 is cut to 300, while 120 is used as it is. Waking
        // early does no harm, because the loop checks everything afresh.
        s->interrupter.wait_for(lock, std::chrono::milliseconds(r < 300 ? r : 300));
        s->tuSleeping = false;
    }
    SIP_LOG(4, "leave the sip_tuThrProc\n");
}

// Body of the only thread in thread model 1, which takes turns between the manager's work and the
// TU's.
static void singleLoop(SipStackInteral* s) {
    nameTuThread();
    SIP_LOG(5, "enter the sipstack_tuSingleThrProc\n");
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(s->listLock);
            if (s->stopRequested) break;
        }
        // The manager runs first, so the events it delivers are queued in time for the TU pass
        // right after it.
        sip_transactionMgrExecute(s->trMgr);
        sip_stackExecute(s);
        std::unique_lock<std::mutex> lock(s->listLock);
        if (s->stopRequested) break;
        // In this model only a stop notifies, so a message or timer that arrives during the wait
        // is picked up within about 100 ms.
        s->interrupter.wait_for(lock, std::chrono::milliseconds(100));
    }
    SIP_LOG(4, "leave the sipstack_tuSingleThrProc\n");
}

// ---- start and stop ------------------------------------------------------------

static void listenAddr(const SipStackConfig& c, int proto, NetworkCfg* out) {
    // Start and stop both build the listen address here, and stop names the listener to remove by
    // it. The configuration must therefore stay the same in between, which the setters ensure by
    // refusing while started.
    memset(out, 0, sizeof(*out));
    snprintf(out->ip, sizeof(out->ip), "%s", c.listenIp);
    out->port = static_cast<uint32_t>(c.localPort);
    out->ipType = c.ipv6Enable ? 1 : 0;
    out->netProto = static_cast<uint32_t>(proto);
}

// The listeners a transport setting stands for. SIP_CFG_UDP_TCP gives two, both on the configured
// port; an unknown setting gives an empty list, which start refuses.
static std::vector<int> protocols(int transportType) {
    switch (transportType) {
        case SIP_CFG_UDP:
            return {SIP_TRANSPORT_UDP};
        case SIP_CFG_TCP:
            return {SIP_TRANSPORT_TCP};
        case SIP_CFG_TLS:
            return {SIP_TRANSPORT_TLS};
        case SIP_CFG_UDP_TCP:
            return {SIP_TRANSPORT_UDP, SIP_TRANSPORT_TCP};
        default:
            return {};
    }
}

// Does nothing without a manager. Called by start and stop with objLock held; clearing the pointer
// makes later readers see null instead of a destroyed manager.
static void dropManager(SipStackInteral* s) {
    if (!s->trMgr) return;
    sip_transactionMgrStop(s->trMgr);
    sip_transactionMgrDestroy(s->trMgr);
    s->trMgr = nullptr;
}

// Hands the attached handlers the manager (null when it goes away): a
// handler left holding a destroyed manager would send through freed memory.
static void giveManager(SipStackInteral* s, SipTransactionMgr* mgr) {
    // Waits for a dispatch in progress, so the manager is not exchanged while a handler is working
    // on a message.
    std::lock_guard<std::mutex> lock(s->handlerLock);
    if (s->callHandler) sipCallHandler_setTrMgr(s->callHandler, mgr);
    if (s->actRegisterHandler) sipActRegisterHandle_setTrMgr(s->actRegisterHandler, mgr);
    if (s->pasRegisterHandler) sipPasRegisterHandle_setTrMgr(s->pasRegisterHandler, mgr);
    if (s->outCallHandler) sipOutCallHandler_setTrMgr(s->outCallHandler, mgr);
    if (s->subscribeHandler) sipSubscribeHandler_setTrMgr(s->subscribeHandler, mgr);
    // The proxy does not accept a null manager, so it is cleared instead when the manager goes
    // away.
    if (s->proxyHandler) {
        if (mgr)
            sipProxyMsgHandler_setTrMgr(s->proxyHandler, mgr);
        else
            sipProxyMsgHandler_clear(s->proxyHandler);
    }
}

// Builds the manager, adds one listener per protocol, connects the handlers and then starts the
// threads. objLock is held throughout, so the configuration cannot change halfway.
int sipstack_start(SipStackInteral* s) {
    SIP_LOG(4, "sipstack started++++++++++++++!!\n");
    if (!checkValid(s)) return SIP_ERR_INVALID;
    std::lock_guard<std::mutex> lock(s->objLock);
    if (s->started) {
        SIP_LOG(3, "sipstack has started!!\n");
        return SIP_ERR_INVALID;
    }
    const SipStackConfig& c = s->config;
    std::vector<int> protos = protocols(c.transportType);
    if (protos.empty()) {
        SIP_LOG(3, "sipstack tranport not support: %d!!\n", c.transportType);
        return SIP_ERR_INVALID;
    }
    // Every stack gets a manager of its own, so that the options below (timer
    // C, port learning, retry cap) stay those of this stack: a client and a
    // server stack sharing one manager would overwrite each other's.
    s->trMgr = sip_createTransactionMgr();
    if (!s->trMgr) {
        SIP_LOG(3, "sipstack create TransactionMgr failed!!\n");
        return SIP_ERR_NOMEM;
    }
    sip_transactionMgrSetOptions(s->trMgr, static_cast<uint32_t>(c.optionFlags),
                                 static_cast<uint32_t>(c.timerC), static_cast<uint32_t>(c.disableRegRetran),
                                 static_cast<uint32_t>(c.maxRetranTime), c.ictRetryInterval, c.txnKeyType);
    for (int proto : protos) {
        NetworkCfg listen;
        listenAddr(c, proto, &listen);
        TportCfg tport;
        memset(&tport, 0, sizeof(tport));
        // The configuration is in kilobytes and the transport gets bytes: 64 becomes 65536, and 0
        // stays 0.
        tport.socketRecvBuffer = c.socketRecvBufferKB * 1024u;
        tport.socketSendBuffer = c.socketSendBufferKB * 1024u;
        tport.idleTimeout = c.idleTimeout;
        tport.disable = c.disableListenFlag;
        // The buffer lengths differ by protocol and the port range is for TCP only; TLS keeps the
        // zeros set by memset for all of these.
        if (proto == SIP_TRANSPORT_UDP) {
            tport.recvBufferLen = tport.sendBufferLen = c.udpBufferLen;
        } else if (proto == SIP_TRANSPORT_TCP) {
            tport.recvBufferLen = tport.sendBufferLen = c.tcpBufferLen;
            tport.portMin = c.portMin;
            tport.portMax = c.portMax;
        }
        // The stack pointer comes back as the second argument of the callback, so the stack has to
        // outlive the manager; sipStack_release therefore stops it before freeing it.
        int ret = sip_transactionMgrAddTu(s->trMgr, &listen, &tport,
                                          proto == SIP_TRANSPORT_TLS ? &s->tlsConfig : nullptr,
                                          sipstack_tuMsgCallBack, c.userAgent, s);
        if (ret != SIP_OK) {
            SIP_LOG(3, "sip_transactionMgrAddTu failed, port is : %u\n", static_cast<unsigned>(c.localPort));
            // One failing listener fails the whole start: with UDP and TCP configured, a TCP error
            // gives up the UDP listener too. The handlers have not been given this manager yet.
            dropManager(s);
            return ret;
        }
    }
    // Done before the threads are started, so a handler already has its manager when the first
    // message is dispatched.
    giveManager(s, s->trMgr);
    {
        // A previous stop leaves the flag set, and the new thread would quit at its first check.
        std::lock_guard<std::mutex> l(s->listLock);
        s->stopRequested = false;
    }
    // Here the manager is not started with threads of its own: singleLoop drives it through
    // sip_transactionMgrExecute.
    if (c.threadModel == 1) {
        s->tuThread = std::thread(singleLoop, s);
    } else {
        if (sip_transactionMgrStart(s->trMgr) != SIP_OK) {
            SIP_LOG(3, "sipstack sip_thrCreate failed!!\n");
            dropManager(s);
            return SIP_ERR_FAILED;
        }
        s->tuThread = std::thread(tuLoop, s);
    }
    s->started = 1;
    SIP_LOG(4, "sipstack started-------------------!!\n");
    return SIP_OK;
}

// Requests and answers handed to the transaction manager just before a stop
// (a BYE, a CANCEL, a refusal) are still sent, and an INVITE whose final
// answer is due (it was just cancelled) gets it and its ACK (RFC 3261
// section 17.1.1.3), so the peer is not left with an open dialog or
// retransmitting. The wait is bounded: a peer that never answers only
// delays the stop.
static void drainQueuedSends(SipStackInteral* s) {
    constexpr int kDrainBoundMs = 1000;
    // The steady clock keeps the bound at one second even if the system time is changed during the
    // wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDrainBoundMs);
    while (s->trMgr && std::chrono::steady_clock::now() < end) {
        // Both counts have to be zero: an empty send queue alone may still leave an INVITE waiting
        // for its final answer.
        if (sip_transactionMgrPendingCount(s->trMgr) == 0 && sip_transactionMgrOpenInviteCount(s->trMgr) == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Must not be called from a handler on the TU thread, which would then join itself. objLock is
// held during the join, so a handler that asks for this lock meanwhile would block the stop and
// itself.
int sipstack_stop(SipStackInteral* s) {
    SIP_LOG(4, "sipstack stopped+++++++++++++++++++!!\n");
    if (!checkValid(s)) {
        SIP_LOG(3, "sipstack_stop sipstack_checkValid failed!\n");
        return SIP_ERR_INVALID;
    }
    std::lock_guard<std::mutex> lock(s->objLock);
    if (!s->started) {
        SIP_LOG(3, "sipstack has stopped!\n");
        return SIP_ERR_INVALID;
    }
    // Comes before stopRequested is set, because the wait depends on the threads still running:
    // they dispatch the answers, and in thread model 1 the same thread also does the sending.
    drainQueuedSends(s);
    {
        std::lock_guard<std::mutex> l(s->listLock);
        s->stopRequested = true;
    }
    s->interrupter.notify_all();
    // From here on the TU thread no longer dispatches, so what follows can take apart what it was
    // using.
    if (s->tuThread.joinable()) s->tuThread.join();
    for (int proto : protocols(s->config.transportType)) {
        NetworkCfg listen;
        listenAddr(s->config, proto, &listen);
        sip_transactionMgrRemoveTu(s->trMgr, &listen);
    }
    // The handlers have to let go of the manager before dropManager destroys it.
    giveManager(s, nullptr);
    dropManager(s);
    {
        // The leftovers are freed only now, when the manager that delivers events is gone. Queued
        // events may hold a message reference and go through freeEvent; timers still in the heap
        // are freed directly.
        std::lock_guard<std::mutex> l(s->listLock);
        for (SipTuEvent* e : s->msgList) freeEvent(e);
        s->msgList.clear();
        while (!s->timeOutList.empty()) {
            SIP_FREE(s->timeOutList.top());
            s->timeOutList.pop();
        }
    }
    s->started = 0;
    SIP_LOG(4, "sipstack stopped------------------------!!\n");
    return SIP_OK;
}

// ---- handlers -------------------------------------------------------------------

static void giveConfig(SipStackInteral* s, int id) {
    // Called with handlerLock held. An empty slot is skipped, so the call is harmless for a
    // handler that is not attached.
    const SipStackConfig* c = &s->config;
    switch (id) {
        case SIP_HANDLER_CALL:
            if (s->callHandler) sipCallHandler_setConfig(s->callHandler, c);
            break;
        case SIP_HANDLER_ACT_REGISTER:
            if (s->actRegisterHandler) sipActRegisterHandle_setConfig(s->actRegisterHandler, c);
            break;
        case SIP_HANDLER_PAS_REGISTER:
            if (s->pasRegisterHandler) sipPasRegisterHandle_setConfig(s->pasRegisterHandler, c);
            break;
        case SIP_HANDLER_OUTCALL:
            if (s->outCallHandler) sipOutCallHandler_setConfig(s->outCallHandler, c);
            break;
        case SIP_HANDLER_SUBSCRIBE:
            if (s->subscribeHandler) sipSubscribeHandler_setConfig(s->subscribeHandler, c);
            break;
        case SIP_HANDLER_PROXY:
            if (s->proxyHandler) sipProxyMsgHandler_setConfig(s->proxyHandler, c);
            break;
        default:
            break;
    }
}

// Fills an empty handler slot and hands the handler the transaction manager;
// false when one is attached already.
template <typename H>
static bool fillSlot(H*& slot, void* handler, SipTransactionMgr* mgr,
                     int (*setTrMgr)(H*, SipTransactionMgr*)) {
    if (slot) return false;
    // Nothing checks the type behind the void pointer: the caller has to pass a handler that
    // matches the id.
    slot = static_cast<H*>(handler);
    if (setTrMgr) setTrMgr(slot, mgr);
    return true;
}

// Works before and after the start. Before it the manager is still null, and giveManager supplies
// it later; afterwards the handler gets the running manager here.
int sipstack_attachHandler(SipStackInteral* s, int id, void* handler) {
    if (!checkValid(s)) return SIP_ERR_INVALID;
    SIP_LOG(5, "+++++++++++++++++++++attach handler type: %d\n", id);
    if (!handler) {
        SIP_LOG(2, "sipstack attachHandler : handler is null!!\n");
        return SIP_ERR_INVALID;
    }
    SipTransactionMgr* mgr;
    {
        // objLock is released before handlerLock is taken. Taking them nested the other way round
        // could deadlock with start and stop, which take handlerLock inside objLock.
        std::lock_guard<std::mutex> lock(s->objLock);
        mgr = s->trMgr;
    }
    std::lock_guard<std::mutex> lock(s->handlerLock);
    bool stored = false;
    switch (id) {
        case SIP_HANDLER_CALL:
            stored = fillSlot(s->callHandler, handler, mgr, sipCallHandler_setTrMgr);
            // Gives the call handler its way to start timers; when they expire, handleEvent brings
            // them back to this handler.
            if (stored) sipCallHandler_setTuTimeoutEventCb(s->callHandler, sipstack_tuCallMsgCallBack, s);
            break;
        case SIP_HANDLER_ACT_REGISTER:
            stored = fillSlot(s->actRegisterHandler, handler, mgr, sipActRegisterHandle_setTrMgr);
            break;
        case SIP_HANDLER_PAS_REGISTER:
            stored = fillSlot(s->pasRegisterHandler, handler, mgr, sipPasRegisterHandle_setTrMgr);
            break;
        case SIP_HANDLER_OUTCALL:
            stored = fillSlot(s->outCallHandler, handler, mgr, sipOutCallHandler_setTrMgr);
            break;
        case SIP_HANDLER_SUBSCRIBE:
            stored = fillSlot(s->subscribeHandler, handler, mgr, sipSubscribeHandler_setTrMgr);
            break;
        case SIP_HANDLER_PROXY:
            // The proxy refuses a null manager; before start it gets one at start.
            stored = fillSlot(s->proxyHandler, handler, mgr, mgr ? sipProxyMsgHandler_setTrMgr : nullptr);
            break;
        default:
            break;
    }
    if (!stored) {
        SIP_LOG(3, "sipstack type not support: %d!! or maybe the handler has attached\n", id);
    } else {
        giveConfig(s, id);
    }
    if (id == SIP_HANDLER_ACT_REGISTER || id == SIP_HANDLER_PAS_REGISTER) {
        giveConfig(s, id);
        giveConfig(s, SIP_HANDLER_CALL);
        giveConfig(s, SIP_HANDLER_OUTCALL);
        giveConfig(s, SIP_HANDLER_SUBSCRIBE);
        giveConfig(s, SIP_HANDLER_PROXY);
    }
    SIP_LOG(5, "-----------------attach handler type: %d\n", id);
    return SIP_OK;
}

// Takes a handler out of its slot, clears it and returns it to the caller. When the slot is empty
// the result is still SIP_OK and *out is left unchanged, so the caller should set it to null
// beforehand.
int sipstack_detachHandler(SipStackInteral* s, int id, void** out) {
    if (!checkValid(s)) return SIP_ERR_INVALID;
    SIP_LOG(5, "++++++++++++++++ detach Handler type : %d!!\n", id);
    if (!out) {
        SIP_LOG(2, "sipstack dettachHandler : handler is null!!\n");
        return SIP_ERR_INVALID;
    }
    // Has to come before the switch, whose default branch takes any id left over as the proxy.
    if (id < 0 || id > 5) {
        SIP_LOG(3, "sipstack type not support: %d!!\n", id);
        return SIP_ERR_INVALID;
    }
    void* held = nullptr;
    {
        // Once the lock is held no dispatch is inside the handler, and after the exchange later
        // events find the slot empty. That is why the handler can be cleared below without the
        // lock.
        std::lock_guard<std::mutex> lock(s->handlerLock);
        switch (id) {
            case SIP_HANDLER_CALL:
                held = std::exchange(s->callHandler, nullptr);
                break;
            case SIP_HANDLER_ACT_REGISTER:
                held = std::exchange(s->actRegisterHandler, nullptr);
                break;
            case SIP_HANDLER_PAS_REGISTER:
                held = std::exchange(s->pasRegisterHandler, nullptr);
                break;
            case SIP_HANDLER_OUTCALL:
                held = std::exchange(s->outCallHandler, nullptr);
                break;
            case SIP_HANDLER_SUBSCRIBE:
                held = std::exchange(s->subscribeHandler, nullptr);
                break;
            default:
                held = std::exchange(s->proxyHandler, nullptr);
                break;
        }
    }
    if (held) {
        *out = held;
        switch (id) {
            case SIP_HANDLER_CALL:
                sipCallHandler_clear(static_cast<SipSessionInternal*>(held));
                break;
            case SIP_HANDLER_ACT_REGISTER:
                sipActRegisterHandle_clear(static_cast<SipActRegisterInternal*>(held));
                break;
            case SIP_HANDLER_PAS_REGISTER:
                sipPasRegisterHandle_clear(static_cast<SipPasRegisterInternal*>(held));
                break;
            case SIP_HANDLER_OUTCALL:
                sipOutCallHandler_clear(static_cast<SipOutCallInternal*>(held));
                break;
            case SIP_HANDLER_SUBSCRIBE:
                sipSubscribeHandler_clear(static_cast<SipSubscribInternal*>(held));
                break;
            case SIP_HANDLER_PROXY:
                sipProxyMsgHandler_clear(static_cast<SipProxyMsgHandlerInternal*>(held));
                break;
            default:
                break;
        }
    }
    SIP_LOG(5, " ---------------detach Handler type : %d!!\n", id);
    return SIP_OK;
}

// Tells whether a TCP connection to the given address exists. SIP_ERR_INVALID means the question
// could not be put, SIP_ERR_FAILED that there is no such connection. The last parameter is
// ignored.
int sipstack_isConnected(SipStackInteral* s, const char* ip, int port, int) {
    if (!checkValid(s) || !ip) {
        SIP_LOG(2, "sipstack_checkValid failed.\n");
        return SIP_ERR_INVALID;
    }
    std::lock_guard<std::mutex> lock(s->objLock);
    if (!s->started) {
        SIP_LOG(3, "sipstack not started!\n");
        return SIP_ERR_INVALID;
    }
    // Only the two settings that include plain TCP are accepted; a stack set to UDP or TLS gets
    // SIP_ERR_INVALID.
    if (s->config.transportType != SIP_CFG_TCP && s->config.transportType != SIP_CFG_UDP_TCP) {
        SIP_LOG(3, "sipstack not enable tcp mode!\n");
        return SIP_ERR_INVALID;
    }
    return sip_tportMgrIsConnected(ip, static_cast<uint32_t>(port), 0) == SIP_OK ? SIP_OK : SIP_ERR_FAILED;
}

// Returns the stack's own configuration, not a copy: it follows later changes by the setters and
// is gone after sipStack_release.
const SipStackConfig* sipstack_getConfig(SipStackInteral* s) { return checkValid(s) ? &s->config : nullptr; }

// Null before the start and after a stop. The manager is destroyed by the stop, so the pointer
// must not be kept beyond it.
SipTransactionMgr* sipstack_getTransactionMgr(SipStackInteral* s) {
    if (!checkValid(s)) return nullptr;
    std::lock_guard<std::mutex> lock(s->objLock);
    return s->trMgr;
}
