/*
 * Runs the RFC 3261 state machines for the four transaction kinds. sip_transactionExecute passes
 * each event to tr->handler; the handler checks the state, reports to the TU, saves or sends
 * messages, arms the timers of the next state and installs the next handler through setState.
 * _sip_TrOnStateNull takes the first event and picks the machine from its source and method. No
 * handler here cancels a timer: one left over from an earlier state fires into the current
 * handler, which ignores it. An ending goes through sip_trTerminate, which passes Terminated and
 * Destroyed in one call and asks the manager to remove the transaction.
 */
#include "Transaction/TransactionInternal.h"

#include <stdio.h>
#include <string.h>

#include "Utils/Malloc.h"

static const char* const kSipLogFile = "Src/Transaction/TransactionInternal";

namespace {

bool isRequest(SipMsg* msg) { return sip_msgGetType(msg) == SIP_MSG_REQUEST; }
bool isResponse(SipMsg* msg) { return sip_msgGetType(msg) == SIP_MSG_RESPONSE; }
int statusOf(SipMsg* msg) { return sip_msgGetStatus(msg); }

// Each handler starts with this guard: an event that meets a state its handler does not serve is
// logged and refused, and the transaction is left as it was.
int wrongState(SipTransaction* tr, const char* name) {
    SIP_LOG(2, " %s state[%d] is error!\n", name, static_cast<int>(tr->state));
    return SIP_ERR_WRONG_STATE;
}

// State and handler must change together, or the next event fails the handler's state check. The
// manager is told as soon as the new state only absorbs retransmissions: Completed for the other
// three kinds, but Confirmed for an INVITE server, which still waits for its ACK in Completed.
void setState(SipTransaction* tr, uint32_t state, SipTrHandler handler) {
    tr->state = state;
    tr->handler = handler;
    if (sip_transactionIsFinished(tr)) sip_transactionMgrNoteFinished(tr->mgr, tr);
}

// The key goes in by address, so a send can change the tportKey that later sends and reports of
// this transaction use.
int sendOwn(SipTransaction* tr, SipMsg* msg) {
    return sip_transactionSendMsg(tr->mgr, sip_transactionLocal(tr), msg, &tr->tportKey);
}

// Type 0 goes with a message off the network, 4 with the INVITE when timer C fires in a client's
// Proceeding state, and 2 with the saved request when the transaction ends on a timeout or a
// failed send.
void report(SipTransaction* tr, SipMsg* msg, int type) {
    sip_transactionToTu(sip_transactionLocal(tr), tr->tid, msg, type, tr->tportKey, tr->mgr, tr->trType);
}

// Timers A, E and G double from T1 up to 8*T1 (RFC 3261 sections 17.1.1.2,
// 17.1.2.2, 17.2.1; T2 = 4 s = 8*T1).
uint64_t nextInterval(SipTransaction* tr) {
    // The caller arms the first interval with T1 itself, so the count starts here at the second
    // one. With T1 = 500 ms the waits are 500, then 1000, 2000, 4000 and 4000 from there on. A
    // transaction uses just one of A, E and G, so one retranCount is enough.
    uint64_t interval = tr->retranCount == 0 ? 2 * tr->t1 : tr->retranCount == 1 ? 4 * tr->t1 : 8 * tr->t1;
    tr->retranCount++;
    return interval;
}

// A nonzero ictRetryInterval is a ceiling in milliseconds; 0 leaves the doubling alone. With T1 =
// 500 and a ceiling of 1500 the results are 1000, 1500, 1500.
uint64_t nextIntervalA(SipTransaction* tr) {
    uint64_t interval = nextInterval(tr);
    if (tr->ictRetryInterval != 0 && interval >= tr->ictRetryInterval) interval = tr->ictRetryInterval;
    return interval;
}

// RFC 3261 section 17.1.1.3: the ACK of a non-2xx final response is built
// from the INVITE, with its Route set and the To tag of the response.
SipMsg* _sipCreate3xxTo6xxAckMsg(SipTransaction* tr) {
    // Reads the saved response, so _sip_trSaveMsg must have run first. A 2xx is refused because
    // its ACK is the TU's to send, outside this transaction.
    int status = statusOf(tr->response);
    if (status <= 299) {
        SIP_LOG(2, "_sipCreate3xxTo6xxAckMsg msgStatus [%d] is error!\n", status);
        return nullptr;
    }
    SipMsg* ack = sip_msgCreate();
    if (!ack) return nullptr;
    // Once a step fails, ok keeps the later ones from running, and the single check at the end
    // drops the half-built message.
    bool ok = sip_msgCloneLite(ack, tr->request) == SIP_OK;
    // Route headers are added at the front: add them last to first.
    for (int i = sip_msgGetHdrCnt(tr->request, "Route") - 1; ok && i >= 0; --i) {
        // With three Routes the loop adds index 2, then 1, then 0, which leaves them in the
        // INVITE's order. A count of 0 starts i at -1 and skips the loop.
        const char* value = nullptr;
        ok = sip_msgGetHdr(tr->request, "Route", i, &value) == SIP_OK &&
             sip_msgAddHdr(ack, "Route", value) == SIP_OK;
    }
    const char* tag = nullptr;
    // A response whose To tag cannot be read does not fail the ACK; the To then stays as it was
    // cloned.
    if (ok && sip_msgGetToTag(tr->response, &tag) == SIP_OK) ok = sip_msgSetToTag(ack, tag) == SIP_OK;
    if (ok) ok = sip_msgSetMethod(ack, SIP_METHOD_ACK) == SIP_OK;
    if (!ok) {
        sip_msgDecRef(ack);
        return nullptr;
    }
    return ack;
}

// The ACK is built anew for each send and not stored in the transaction, so the reference from its
// creation is dropped here whether or not the send worked.
int sendAck(SipTransaction* tr) {
    SipMsg* ack = _sipCreate3xxTo6xxAckMsg(tr);
    if (!ack) return SIP_ERR_FAILED;
    int ret = sendOwn(tr, ack);
    sip_msgDecRef(ack);
    return ret;
}

// Client transactions tell their TU that the request went nowhere; server
// transactions and a client past its final answer end silently.
int onSendFailed(SipTransaction* tr, bool clientWaiting) {
    // The event type is given as a timer on purpose: _sip_TrOnStateTerminated looks at the reason
    // only for that type. Reason 11 makes it report the request to the TU, 12 does not.
    return sip_trTerminate(tr, SIP_TREVT_TIMER, clientWaiting ? 11 : 12);
}

// ---------------------------------------------------------------------------
// ICT (RFC 3261 section 17.1.1)

int _sip_TrOnStateCompletedIct(SipTransaction* tr, SipTransactionEvent* evt);
int _sip_TrOnStateProceedingIct(SipTransaction* tr, SipTransactionEvent* evt);

// Shared end of Calling and Proceeding. The response is saved before sendAck, which takes the To
// tag from the saved one. A 2xx ends the transaction at once, since its ACK and its repeats belong
// to the TU.
int ictFinal(SipTransaction* tr, SipTransactionEvent* evt, const char* name) {
    int status = statusOf(evt->msg);
    report(tr, evt->msg, 0);
    _sip_trSaveMsg(tr, evt->msg);
    if (status < 300) return sip_trTerminate(tr, SIP_TREVT_TIMER, 12);
    int ret = sendAck(tr);
    // A failed ACK is only logged: when the server repeats its final response, the Completed
    // handler sends the ACK again.
    if (ret != SIP_OK) SIP_LOG(2, "%s send failed ret[%d],object[%p]!\n", name, ret, static_cast<void*>(tr));
    setState(tr, SIP_TRSTATE_COMPLETED, _sip_TrOnStateCompletedIct);
    // With T1 = 500 ms this is 32 s, unless a positive maxRetranTime takes its place in
    // sip_trArmTimer, as it does for B, F, H and J too.
    sip_trArmTimer(tr, SIP_TIMER_D, 64 * tr->t1);
    return SIP_OK;
}

int _sip_TrOnStateCallingIct(SipTransaction* tr, SipTransactionEvent* evt) {
    if (tr->state != SIP_TRSTATE_CALLING) return wrongState(tr, "_sip_TrOnStateCallingIct");
    if (evt->evtType == SIP_TREVT_NETWORK && isResponse(evt->msg)) {
        int status = statusOf(evt->msg);
        // A status below 100 is handed up but does not count as a provisional response: the state
        // stays Calling, and timers A and B go on.
        if (status < 100) {
            report(tr, evt->msg, 0);
            return SIP_OK;
        }
        if (status < 200) {
            report(tr, evt->msg, 0);
            // The move to Proceeding is what stops the resends and the timer B limit: that handler
            // acts on timer C alone, so a late A is neither answered nor armed again.
            setState(tr, SIP_TRSTATE_PROCEEDING, _sip_TrOnStateProceedingIct);
            return SIP_OK;
        }
        return ictFinal(tr, evt, "_sip_TrOnStateCallingIct");
    }
    if (evt->evtType == SIP_TREVT_TIMER) {
        // In a timer event tportKey carries the timer kind, not a transport key. Once retranTag is
        // nonzero, timer A is not armed again, so resending stops for good while B still bounds
        // the wait.
        if (evt->tportKey == SIP_TIMER_A && tr->retranTag == 0) {
            int ret = sendOwn(tr, tr->request);
            if (ret != SIP_OK)
                SIP_LOG(2, "_sip_TrOnStateCallingIct send failed ret[%d],object[%p]!\n", ret,
                        static_cast<void*>(tr));
            // Armed even after a failed send, so that the next try still happens.
            sip_trArmTimer(tr, SIP_TIMER_A, nextIntervalA(tr));
        } else if (evt->tportKey == SIP_TIMER_B) {
            return sip_trTerminate(tr, SIP_TREVT_TIMER, 1);
        }
        return SIP_OK;
    }
    if (evt->evtType == SIP_TREVT_SEND_FAILED) return onSendFailed(tr, true);
    return SIP_OK;
}

int _sip_TrOnStateProceedingIct(SipTransaction* tr, SipTransactionEvent* evt) {
    if (tr->state != SIP_TRSTATE_PROCEEDING) return wrongState(tr, "_sip_TrOnStateProceedingIct");
    if (evt->evtType == SIP_TREVT_NETWORK && isResponse(evt->msg)) {
        int status = statusOf(evt->msg);
        // Each further provisional response is passed up without a change of state and without
        // restarting timer C, which was armed with the first send.
        if (status < 200) {
            report(tr, evt->msg, 0);
            return SIP_OK;
        }
        return ictFinal(tr, evt, "_sip_TrOnStateProceedingIct");
    }
    if (evt->evtType == SIP_TREVT_TIMER && evt->tportKey == ESipTransactionTime_C) {
        SIP_LOG(5, "ESipTransactionTime_C timeout object[%p] type[%d] tid[%d]\n", static_cast<void*>(tr),
                static_cast<int>(tr->trType), static_cast<int>(tr->tid));
        // The TU gets two reports here: type 4 now, then type 2 from _sip_TrOnStateTerminated,
        // because reason 2 counts as a timeout.
        if (tr->request) report(tr, tr->request, 4);
        return sip_trTerminate(tr, SIP_TREVT_TIMER, 2);
    }
    if (evt->evtType == SIP_TREVT_SEND_FAILED) return onSendFailed(tr, true);
    return SIP_OK;
}

int _sip_TrOnStateCompletedIct(SipTransaction* tr, SipTransactionEvent* evt) {
    if (tr->state != SIP_TRSTATE_COMPLETED) return wrongState(tr, "_sip_TrOnStateCompletedIct");
    // A repeated final response means the server may have missed the ACK, so it is sent again, but
    // the TU is not told twice. The ACK takes its To tag from the saved response, not from the one
    // that has just arrived.
    if (evt->evtType == SIP_TREVT_NETWORK && isResponse(evt->msg) && statusOf(evt->msg) >= 300) {
        int ret = sendAck(tr);
        if (ret != SIP_OK)
            SIP_LOG(2, "_sip_TrOnStateCompletedIct send failed ret[%d],object[%p]!\n", ret,
                    static_cast<void*>(tr));
        return SIP_OK;
    }
    if (evt->evtType == SIP_TREVT_TIMER && evt->tportKey == SIP_TIMER_D)
        return sip_trTerminate(tr, SIP_TREVT_TIMER, 3);
    if (evt->evtType == SIP_TREVT_SEND_FAILED) return onSendFailed(tr, false);
    return SIP_OK;
}

// ---------------------------------------------------------------------------
// NICT (RFC 3261 section 17.1.2)

int _sip_TrOnStateProceedingNict(SipTransaction* tr, SipTransactionEvent* evt);
int _sip_TrOnStateCompletedNict(SipTransaction* tr, SipTransactionEvent* evt);

// Common body of Trying and Proceeding, whose handlers have already checked the state. retranLog
// is used as a printf format and must take an int, a pointer and an int, in that order.
int nictCommon(SipTransaction* tr, SipTransactionEvent* evt, const char* retranLog) {
    if (evt->evtType == SIP_TREVT_NETWORK && isResponse(evt->msg)) {
        int status = statusOf(evt->msg);
        report(tr, evt->msg, 0);
        if (status >= 200) {
            setState(tr, SIP_TRSTATE_COMPLETED, _sip_TrOnStateCompletedNict);
            // With T1 = 500 ms this is 5 s. maxRetranTime has no effect on K.
            sip_trArmTimer(tr, SIP_TIMER_K, 10 * tr->t1);
        } else if (status >= 100 && tr->state == SIP_TRSTATE_TRYING) {
            setState(tr, SIP_TRSTATE_PROCEEDING, _sip_TrOnStateProceedingNict);
        }
        return SIP_OK;
    }
    if (evt->evtType == SIP_TREVT_TIMER) {
        // Each expiry arms the next, so the resends end when a final response moves the state to
        // Completed, where E is ignored, or when F ends the transaction.
        if (evt->tportKey == SIP_TIMER_E && tr->request) {
            int ret = sendOwn(tr, tr->request);
            if (ret != SIP_OK)
                SIP_LOG(2, retranLog, ret, static_cast<void*>(tr), static_cast<int>(tr->retranCount));
            sip_trArmTimer(tr, SIP_TIMER_E, nextInterval(tr));
        } else if (evt->tportKey == SIP_TIMER_F) {
            return sip_trTerminate(tr, SIP_TREVT_TIMER, 5);
        }
        return SIP_OK;
    }
    if (evt->evtType == SIP_TREVT_SEND_FAILED) return onSendFailed(tr, true);
    return SIP_OK;
}

int _sip_TrOnStateTringNict(SipTransaction* tr, SipTransactionEvent* evt) {
    if (tr->state != SIP_TRSTATE_TRYING) return wrongState(tr, "_sip_TrOnStateTringNict");
    return nictCommon(tr, evt, "_sip_TrOnStateTringNict retransmit ret[%d],object[%p],count[%d]!\n");
}

int _sip_TrOnStateProceedingNict(SipTransaction* tr, SipTransactionEvent* evt) {
    if (tr->state != SIP_TRSTATE_PROCEEDING) return wrongState(tr, "_sip_TrOnStateProceedingNict");
    return nictCommon(tr, evt, "_sip_TrOnStateProceedingNict retransmit ret[%d],object[%p],count[%d]!\n");
}

// Leftover E and F timers and late send failures also end up here without effect; only K ends the
// transaction.
int _sip_TrOnStateCompletedNict(SipTransaction* tr, SipTransactionEvent* evt) {
    if (tr->state != SIP_TRSTATE_COMPLETED) return wrongState(tr, "_sip_TrOnStateCompletedNict");
    if (evt->evtType == SIP_TREVT_TIMER && evt->tportKey == SIP_TIMER_K)
        return sip_trTerminate(tr, SIP_TREVT_TIMER, 10);
    return SIP_OK;  // retransmitted responses are absorbed
}

// ---------------------------------------------------------------------------
// IST (RFC 3261 section 17.2.1)

int _sip_TrOnStateCompletedIst(SipTransaction* tr, SipTransactionEvent* evt);
int _sip_TrOnStateConfirmedIst(SipTransaction* tr, SipTransactionEvent* evt);

// The response comes with a reference of its own, either the parsed message or one parsed again
// from the kept text, and is released after the send. When there is none to resend, nothing goes
// out and that counts as success. log is a printf format for an int and a pointer. The callers
// ignore the result, so a failed resend does not end the transaction.
int resendResponse(SipTransaction* tr, const char* log) {
    SipMsg* response = sip_transactionResponseToResend(tr);
    if (!response) return SIP_OK;
    int ret = sendOwn(tr, response);
    sip_msgDecRef(response);
    if (ret != SIP_OK) SIP_LOG(2, log, ret, static_cast<void*>(tr));
    return ret;
}

int _sip_TrOnStateProceedingIst(SipTransaction* tr, SipTransactionEvent* evt) {
    if (tr->state != SIP_TRSTATE_PROCEEDING) return wrongState(tr, "_sip_TrOnStateProceedingIst");
    if (evt->evtType == SIP_TREVT_NETWORK && isRequest(evt->msg)) {
        if (sip_msgGetMethod(evt->msg) == SIP_METHOD_INVITE)
            resendResponse(tr, "_sip_TrOnStateProceedingIst retransmit ret[%d],object[%p]!\n");
        return SIP_OK;
    }
    if (evt->evtType == SIP_TREVT_TU && isResponse(evt->msg)) {
        int status = statusOf(evt->msg);
        // Only the state changes here, not the handler: until sip_trTerminate finishes the job
        // below, another event would be refused by the guard at the top.
        if (status >= 200 && status < 300) tr->state = SIP_TRSTATE_TERMINATED;
        if (status >= 300) {
            setState(tr, SIP_TRSTATE_COMPLETED, _sip_TrOnStateCompletedIst);
            // G repeats the answer and H limits the wait for the ACK. With T1 = 500 ms, G first
            // fires after 500 ms and H after 32 s.
            sip_trArmTimer(tr, SIP_TIMER_G, tr->t1);
            sip_trArmTimer(tr, SIP_TIMER_H, 64 * tr->t1);
        }
        // Saved before the send, because repeated INVITEs and timer G resend what is stored, not
        // what the TU passes in.
        _sip_trSaveMsg(tr, evt->msg);
        int ret = sendOwn(tr, evt->msg);
        if (ret != SIP_OK) {
            SIP_LOG(2, "_sip_TrOnStateProceedingIst send failed ret[%d],object[%p]!\n", ret,
                    static_cast<void*>(tr));
            return sip_trTerminate(tr, SIP_TREVT_TIMER, 11);
        }
        // A 2xx leaves no Completed state behind: the TU itself repeats it until the ACK comes.
        if (status >= 200 && status < 300) return sip_trTerminate(tr, SIP_TREVT_TIMER, 12);
        return SIP_OK;
    }
    // Here timer C bounds how long the TU may take to give a final answer; reason 2 hands the
    // INVITE back to it with type 2.
    if (evt->evtType == SIP_TREVT_TIMER && evt->tportKey == ESipTransactionTime_C)
        return sip_trTerminate(tr, SIP_TREVT_TIMER, 2);
    if (evt->evtType == SIP_TREVT_SEND_FAILED) return onSendFailed(tr, false);
    return SIP_OK;
}

int _sip_TrOnStateCompletedIst(SipTransaction* tr, SipTransactionEvent* evt) {
    if (tr->state != SIP_TRSTATE_COMPLETED) return wrongState(tr, "_sip_TrOnStateCompletedIst");
    if (evt->evtType == SIP_TREVT_NETWORK && isRequest(evt->msg)) {
        int method = sip_msgGetMethod(evt->msg);
        if (method == SIP_METHOD_INVITE) {
            resendResponse(tr, "_sip_TrOnStateCompletedIst send failed ret[%d],object[%p]!\n");
        } else if (method == SIP_METHOD_ACK) {
            // Confirmed ignores timer G, so the ACK ends the resends. setState also files the
            // transaction as finished at this point.
            setState(tr, SIP_TRSTATE_CONFIRMED, _sip_TrOnStateConfirmedIst);
            // Confirmed lasts 10*T1, 5 s with T1 = 500 ms, to soak up repeated ACKs; maxRetranTime
            // does not apply to I.
            sip_trArmTimer(tr, SIP_TIMER_I, 10 * tr->t1);
        }
        return SIP_OK;
    }
    if (evt->evtType == SIP_TREVT_TIMER) {
        if (evt->tportKey == SIP_TIMER_G) {
            resendResponse(tr, "_sip_TrOnStateCompletedIst send failed ret[%d],object[%p]!\n");
            // The timer arms itself again after each resend, until the ACK or timer H takes the
            // transaction out of this state.
            sip_trArmTimer(tr, SIP_TIMER_G, nextInterval(tr));
        } else if (evt->tportKey == SIP_TIMER_H) {
            return sip_trTerminate(tr, SIP_TREVT_TIMER, 7);
        }
        return SIP_OK;
    }
    if (evt->evtType == SIP_TREVT_SEND_FAILED) return onSendFailed(tr, false);
    return SIP_OK;
}

int _sip_TrOnStateConfirmedIst(SipTransaction* tr, SipTransactionEvent* evt) {
    if (tr->state != SIP_TRSTATE_CONFIRMED) return wrongState(tr, "_sip_TrOnStateConfirmedIst");
    if (evt->evtType == SIP_TREVT_TIMER) {
        // Timers G and H armed in Completed can still fire here; they take the log line below.
        if (evt->tportKey == SIP_TIMER_I) return sip_trTerminate(tr, SIP_TREVT_TIMER, 8);
        SIP_LOG(5, " _sip_TrOnStateConfirmedIst timer type[%d] not deal!\n", static_cast<int>(evt->tportKey));
        return SIP_OK;
    }
    SIP_LOG(5, " _sip_TrOnStateConfirmedIst evt type[%d] ignore!\n", static_cast<int>(evt->evtType));
    return SIP_OK;
}

// ---------------------------------------------------------------------------
// NIST (RFC 3261 section 17.2.2)

int _sip_TrOnStateProceedingNist(SipTransaction* tr, SipTransactionEvent* evt);
int _sip_TrOnStateCompletedNist(SipTransaction* tr, SipTransactionEvent* evt);

// Sends the TU's answer from Trying or Proceeding. timerJ is 32*T1 from the first and 10*T1 from
// the second, so 16 s or 5 s with T1 = 500 ms, unless maxRetranTime replaces it.
int nistRespond(SipTransaction* tr, SipTransactionEvent* evt, const char* failLog, uint64_t timerJ) {
    int status = statusOf(evt->msg);
    _sip_trSaveMsg(tr, evt->msg);
    int ret = sendOwn(tr, evt->msg);
    if (ret != SIP_OK) {
        SIP_LOG(2, failLog, ret, static_cast<void*>(tr));
        return sip_trTerminate(tr, SIP_TREVT_TIMER, 11);
    }
    if (status < 200) {
        if (tr->state == SIP_TRSTATE_TRYING)
            setState(tr, SIP_TRSTATE_PROCEEDING, _sip_TrOnStateProceedingNist);
        return SIP_OK;
    }
    // With noCompleted set the transaction ends right after its final answer, so it is not there
    // to answer a repeated request.
    if (evt->noCompleted) return sip_trTerminate(tr, SIP_TREVT_TIMER, 9);
    // The printed copy is made last, since it lets the parsed messages go. Its result can be
    // ignored: on false the parsed response is still there, and sip_transactionResponseToResend
    // uses that one instead.
    setState(tr, SIP_TRSTATE_COMPLETED, _sip_TrOnStateCompletedNist);
    sip_trArmTimer(tr, SIP_TIMER_J, timerJ);
    // From here on it only answers retransmissions, with the same bytes.
    sip_transactionKeepPrintedResponse(tr);
    return SIP_OK;
}

int _sip_TrOnStateTringNist(SipTransaction* tr, SipTransactionEvent* evt) {
    if (tr->state != SIP_TRSTATE_TRYING) return wrongState(tr, "_sip_TrOnStateTringNist");
    if (evt->evtType == SIP_TREVT_TU && isResponse(evt->msg))
        return nistRespond(tr, evt, "_sip_TrOnStateTringNist retransmit ret[%d],object[%p]!\n", 32 * tr->t1);
    if (evt->evtType == SIP_TREVT_TIMER && evt->tportKey == SIP_TIMER_F)
        return sip_trTerminate(tr, SIP_TREVT_TIMER, 5);
    // A repeated request lands here and is dropped, as there is no answer to resend before the TU
    // gives one.
    SIP_LOG(5, " _sip_TrOnStateTringNist not deal event[%d] \n", static_cast<int>(evt->evtType));
    return SIP_OK;
}

int _sip_TrOnStateProceedingNist(SipTransaction* tr, SipTransactionEvent* evt) {
    if (tr->state != SIP_TRSTATE_PROCEEDING) return wrongState(tr, "_sip_TrOnStateProceedingNist");
    // The repeat gets the stored provisional answer and does not reach the TU a second time.
    if (evt->evtType == SIP_TREVT_NETWORK && isRequest(evt->msg)) {
        resendResponse(tr, "_sip_TrOnStateProceedingNist retransmit ret[%d],object[%p]!\n");
        return SIP_OK;
    }
    if (evt->evtType == SIP_TREVT_TU && isResponse(evt->msg))
        return nistRespond(tr, evt, "_sip_TrOnStateProceedingNist retransmit ret[%d],object[%p]!\n",
                           10 * tr->t1);
    // On the server side F limits how long the TU may take to answer; it was armed when the
    // request came in and runs on from Trying into this state.
    if (evt->evtType == SIP_TREVT_TIMER && evt->tportKey == SIP_TIMER_F)
        return sip_trTerminate(tr, SIP_TREVT_TIMER, 5);
    if (evt->evtType == SIP_TREVT_SEND_FAILED) return onSendFailed(tr, false);
    return SIP_OK;
}

// Only a repeated request, timer J and a failed send have an effect; a further answer from the TU
// is ignored, since the final one has been sent.
int _sip_TrOnStateCompletedNist(SipTransaction* tr, SipTransactionEvent* evt) {
    if (tr->state != SIP_TRSTATE_COMPLETED) return wrongState(tr, "_sip_TrOnStateCompletedNist");
    if (evt->evtType == SIP_TREVT_NETWORK && isRequest(evt->msg)) {
        resendResponse(tr, "_sip_TrOnStateCompletedNist retransmit ret[%d],object[%p]!\n");
        return SIP_OK;
    }
    if (evt->evtType == SIP_TREVT_TIMER && evt->tportKey == SIP_TIMER_J)
        return sip_trTerminate(tr, SIP_TREVT_TIMER, 9);
    if (evt->evtType == SIP_TREVT_SEND_FAILED) return onSendFailed(tr, false);
    return SIP_OK;
}

// ---------------------------------------------------------------------------
// First event

int nullFromTu(SipTransaction* tr, SipTransactionEvent* evt) {
    // Saved before the send: timers A and E resend tr->request, and a failure report hands that
    // same request to the TU.
    _sip_trSaveMsg(tr, evt->msg);
    if (sendOwn(tr, evt->msg) != SIP_OK) {
        // Outside a TU send the failure ends the transaction here. Inside one, the code goes on
        // below as if the request had left, so that the queued failure finds the Calling or Trying
        // handler, which reports it.
        if (!evt->fromTuSend) return sip_trTerminate(tr, SIP_TREVT_TIMER, 11);
        // The TU is still in its send: it learns of the failure from the
        // queue, as of one the transport reports later.
        TportMsg failed;
        // Only the message and the key are filled in, so the other fields have to read as zero.
        memset(&failed, 0, sizeof failed);
        failed.msg = evt->msg;
        failed.tportKey = tr->tportKey;
        sip_transactionMgrTransportSendMsgFailed(&failed, tr->mgr);
    }
    if (sip_msgGetMethod(evt->msg) == SIP_METHOD_INVITE) {
        setState(tr, SIP_TRSTATE_CALLING, _sip_TrOnStateCallingIct);
        // With T1 = 500 ms the first resend comes after 500 ms and the attempt is given up after
        // 32 s. Timer C takes its length in milliseconds from timerC and matters once a
        // provisional response has come.
        sip_trArmTimer(tr, SIP_TIMER_A, tr->t1);
        sip_trArmTimer(tr, SIP_TIMER_B, 64 * tr->t1);
        sip_trArmTimer(tr, ESipTransactionTime_C, static_cast<uint64_t>(tr->timerC));
        return SIP_OK;
    }
    setState(tr, SIP_TRSTATE_TRYING, _sip_TrOnStateTringNict);
    // With disableRegRetran at 1 a REGISTER goes out once, without timer E; F still ends the wait
    // for its answer.
    if (!(sip_msgGetMethod(evt->msg) == SIP_METHOD_REGISTER && tr->disableRegRetran == 1))
        sip_trArmTimer(tr, SIP_TIMER_E, tr->t1);
    sip_trArmTimer(tr, SIP_TIMER_F, 64 * tr->t1);
    return SIP_OK;
}

int nullFromNetwork(SipTransaction* tr, SipTransactionEvent* evt) {
    // Saved first, as the type 2 report and the manager key both read the stored request later.
    _sip_trSaveMsg(tr, evt->msg);
    report(tr, evt->msg, 0);
    if (sip_msgGetMethod(evt->msg) == SIP_METHOD_INVITE) {
        if (tr->disableRsp100 != 1) {
            SipMsg* trying = sip_msgCreate();
            // The chain stops at the first step that fails, including a null message. The 100 is
            // sent but not saved, so tr->response stays empty until the TU answers. A failure is
            // only logged, and the INVITE is still served.
            bool sent = trying && sip_msgCreateResponse(100, evt->msg, trying) == SIP_OK &&
                        sip_msgAddUserAgent(trying, tr->userAgent ? tr->userAgent : "") == SIP_OK &&
                        sendOwn(tr, trying) == SIP_OK;
            if (!sent) SIP_LOG(2, "_sip_TrOnStateNull send 100 tring failed!\n");
            if (trying) sip_msgDecRef(trying);
        }
        // An INVITE server has no Trying state and starts in Proceeding; other requests start in
        // Trying below.
        setState(tr, SIP_TRSTATE_PROCEEDING, _sip_TrOnStateProceedingIst);
        sip_trArmTimer(tr, ESipTransactionTime_C, static_cast<uint64_t>(tr->timerC));
        return SIP_OK;
    }
    setState(tr, SIP_TRSTATE_TRYING, _sip_TrOnStateTringNist);
    sip_trArmTimer(tr, SIP_TIMER_F, 64 * tr->t1);
    return SIP_OK;
}

}  // namespace

// First handler of a new transaction, set by sip_transactionCreate. A response cannot start a
// transaction and is refused. The message is tested for null because a timer event may carry none.
int _sip_TrOnStateNull(SipTransaction* tr, SipTransactionEvent* evt) {
    if (tr->state != SIP_TRSTATE_NULL) {
        SIP_LOG(2, " _sip_TrOnStateNull state[%d] is error!\n", static_cast<int>(tr->state));
        return SIP_ERR_WRONG_STATE;
    }
    if (evt->msg && isResponse(evt->msg)) {
        SIP_LOG(2, " _sip_TrOnStateNull msg type is [response] ,not deal!\n");
        return SIP_ERR_FAILED;
    }
    if (evt->evtType == SIP_TREVT_TU) return nullFromTu(tr, evt);
    if (evt->evtType == SIP_TREVT_NETWORK) return nullFromNetwork(tr, evt);
    SIP_LOG(5, "_sip_TrOnStateNull,object[%p],type[%d]\n", static_cast<void*>(tr),
            static_cast<int>(evt->evtType));
    return SIP_OK;
}

static int _sip_TrOnStateTerminated(SipTransaction* tr, int evtType, int reason) {
    if (tr->state != SIP_TRSTATE_TERMINATED) {
        SIP_LOG(2, "_sip_TrOnStateTerminated state[%d] is error!\n", static_cast<int>(tr->state));
        return SIP_ERR_WRONG_STATE;
    }
    bool reportTimeout = false;
    if (evtType == SIP_TREVT_TIMER) {
        switch (reason) {
            case 1:
            case 2:
            case 5:
            case 11:
                reportTimeout = true;
                break;
            case 3:
            case 7:
            case 8:
            case 9:
            case 10:
            case 12:
                break;
            default:
                SIP_LOG(2, "_sip_TrOnStateTerminated evt type[%d] or timer type[%d] is error!\n", evtType,
                        reason);
                // An unlisted reason returns with the state still Terminated and nothing removed,
                // so a new reason code must be added to this switch.
                return -200;
        }
    } else if (evtType != SIP_TREVT_SEND_FAILED) {
        SIP_LOG(2, "_sip_TrOnStateTerminated evt type[%d] or timer type[%d] is error!\n", evtType, reason);
        return -200;
    }
    // The report has to come before the removal, because the transaction holds the reference to
    // the request it passes on.
    if (reportTimeout && tr->request) report(tr, tr->request, 2);
    setState(tr, SIP_TRSTATE_DESTROYED, _sip_TrOnStateDestroyed);
    return _sip_TrOnStateDestroyed(tr, nullptr);
}

// The one way to end a transaction early or on a timer. Callers return straight after it and must
// not touch tr again, since the manager has been asked to remove it.
int sip_trTerminate(SipTransaction* tr, int evtType, int reason) {
    tr->state = SIP_TRSTATE_TERMINATED;
    return _sip_TrOnStateTerminated(tr, evtType, reason);
}

// Reached directly from Terminated with a null event, and also as the handler of the destroy timer
// that refuseIncoming arms.
int _sip_TrOnStateDestroyed(SipTransaction* tr, SipTransactionEvent*) {
    if (!tr) {
        SIP_LOG(2, "Invalid Parameter!\n");
        return SIP_ERR_INVALID;
    }
    if (tr->state != SIP_TRSTATE_DESTROYED) {
        SIP_LOG(2, "_sip_TrOnStateDestroyed state[%d] is error!\n", static_cast<int>(tr->state));
        return SIP_ERR_WRONG_STATE;
    }
    if (!tr->branchId || !tr->method) return SIP_OK;
    char key[1024];
    if (tr->txnKeyType == 1) {
        // The copied host comes first, because a completed non-INVITE server may have let its
        // request go. A transaction started by an ACK has no request and falls back to the ACK.
        const char* host = tr->keyViaHost;
        SipMsg* source = tr->request ? tr->request : tr->ack;
        if (!host && (sip_msgGetViaHost(source, 0, &host, nullptr) != SIP_OK || !host)) return SIP_OK;
        // The parts are joined without separators: branch z9hG4bK1, method INVITE, type 0 and host
        // proxy give z9hG4bK1INVITE0proxy. This must stay the same text the manager filed the
        // transaction under.
        snprintf(key, sizeof key, "%s%s%d%s", tr->branchId, tr->method, static_cast<int>(tr->trType), host);
    } else {
        snprintf(key, sizeof key, "%s%s%d", tr->branchId, tr->method, static_cast<int>(tr->trType));
    }
    return sip_transactionMgrDestoryTransaction(tr->tid, key, tr->mgr);
}

// A final response always replaces a provisional one, so a retransmitted
// request is answered with the final (RFC 3261 section 17.2.1).
int _sip_trSaveMsg(SipTransaction* tr, SipMsg* msg) {
    if (!msg) return SIP_ERR_INVALID;
    if (isResponse(msg)) {
        // The first response is always taken. After that, a 180 with tag a gives way to a 183 with
        // tag a or a 200 with tag b, but not to a 183 with tag b, which is sent or reported yet
        // not stored.
        bool replace = !tr->response;
        if (!replace) {
            const char* newTag = nullptr;
            const char* oldTag = nullptr;
            bool tagsEqual = sip_msgGetToTag(msg, &newTag) == SIP_OK &&
                             sip_msgGetToTag(tr->response, &oldTag) == SIP_OK && strcmp(newTag, oldTag) == 0;
            bool finalOverProvisional = statusOf(msg) >= 200 && statusOf(tr->response) < 200;
            replace = tagsEqual || finalOverProvisional;
        }
        // Saving the message already held changes nothing, so its reference count stays right. For
        // another one, the new reference is taken before the old one is dropped.
        if (replace && tr->response != msg) {
            sip_msgAddRef(msg);
            if (tr->response) sip_msgDecRef(tr->response);
            tr->response = msg;
        }
        return SIP_OK;
    }
    // The first request and the first ACK each keep their slot, and later ones are not stored.
    // Only when there is no request does a second ACK go into the request slot. With no slot free
    // the call still returns SIP_OK.
    bool ack = sip_msgGetMethod(msg) == SIP_METHOD_ACK;
    SipMsg** slot = nullptr;
    if (!ack && !tr->request) slot = &tr->request;
    if (ack && !tr->ack) slot = &tr->ack;
    if (ack && tr->ack && !tr->request) slot = &tr->request;
    if (slot) {
        // sip_transactionDestroyed gives this reference back.
        sip_msgAddRef(msg);
        *slot = msg;
    }
    return SIP_OK;
}
