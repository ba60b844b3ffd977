/*
 * Posts call operations to the manager as numbered messages and makes an outgoing start wait for
 * its result. StartVtCall records the sequence of its message, posts it and sleeps on m_cond;
 * OnSipMsgCallback, on another thread, matches that sequence, stores ringing or the final result
 * under m_stateMutex and wakes the waiter. The stored state decides the outcome, and the wake-up
 * value is only a hint. CancelCommand ends the same wait early.
 */
#include "Logic/VTalkLogic/VtCallEntity.h"

#include "CallMsg/VtCallJsonBody.h"
#include "Utils/TalkgateLog.h"

namespace Quelt {

namespace {
constexpr const char* kSource = "Logic/VTalkLogic/VtCallEntity";
constexpr int kTimeout = Rivulet::CConditionVariable::WAIT_TIMEOUT;  // -405
constexpr int kCancelled = -501;
}  // namespace

CVtCallEntity::CVtCallEntity(IVtCallManager* manager) : m_pManager(manager) {}

CVtCallEntity::~CVtCallEntity() { m_pManager = nullptr; }

int CVtCallEntity::GetWaitState() {
    kbl::DMutexGuard lock(m_stateMutex);
    return m_nWaitState;
}

void CVtCallEntity::SetWaitState(int state) {
    kbl::DMutexGuard lock(m_stateMutex);
    m_nWaitState = state;
}

// Leaves outcome untouched when there is no final answer, so a timeout or cancel value set by the
// caller stands.
bool CVtCallEntity::TakeFinalOutcome(int& outcome) {
    kbl::DMutexGuard lock(m_stateMutex);
    if (!m_bFinal) {
        return false;
    }
    m_bFinal = false;
    outcome = m_nFinalResult;
    return true;
}

// hold keeps the message alive across the send, even if the manager drops its own reference.
// Sequence 0 means not numbered yet; StartVtCall numbers its message beforehand and keeps that
// number.
int CVtCallEntity::Post(CBaseMsg* msg) {
    kbl::DRef<CBaseMsg> hold(msg);
    if (msg->GetSequence() == 0) {
        msg->SetSequence(NewVtCallSequence());
    }
    m_nCurrentSequence.store(msg->GetSequence());
    return m_pManager->SendSipMessage(msg);
}

int CVtCallEntity::StartVtCall(const StartVtCallReq& req, Rivulet::tagPreStartVtCallResp& preStart,
                               StartVtCallRsp& rsp) {
    if (m_pManager == nullptr) {
        return -1;
    }
    kbl::DRef<CStartVtCallMsg> msg(new CStartVtCallMsg(req, preStart));
    const int sequence = NewVtCallSequence();
    msg->SetSequence(sequence);
    {
        // Clears what an earlier start left behind, before the new message can be answered.
        kbl::DMutexGuard lock(m_stateMutex);
        m_nWaitState = Wait_Answer;
        m_bFinal = false;
    }
    // Set before posting, because the answer may arrive before Post returns and OnSipMsgCallback
    // ignores results that do not match this sequence.
    m_nStartSequence.store(sequence);
    const int posted = Post(msg.get());
    if (posted != 0) {
        m_nStartSequence.store(0);
        return posted;
    }

    // The outcome is read from the entity, not from the wake-up value: a
    // ringing and the final answer can arrive back to back, and the waiter
    // must not take the ringing's wake-up for the answer.
    int outcome = kTimeout;
    // Each pass waits for the full bound again: 10 units until the first ringing, then 125.
    int bound = kAnswerWait;
    bool ringing = false;
    for (;;) {
        const int woken = m_cond.ConditionVariableTimedWait(bound);
        // Checked first, so an answer that arrives together with a timeout or a cancel wins.
        if (TakeFinalOutcome(outcome)) {
            break;
        }
        if (GetWaitState() == Wait_Cancelled || woken == kCancelled) {
            outcome = kCancelled;
            break;
        }
        if (woken == kTimeout) {
            outcome = kTimeout;
            break;
        }
        if (!ringing && GetWaitState() == Wait_Ringing) {
            ringing = true;
            bound = kRingingWait;
        }
        // Otherwise a wake-up left over from an earlier call: wait on.
    }
    if (outcome == kTimeout || outcome == kCancelled) {
        // 0 means the message was still waiting and is now withdrawn, so the timeout or cancel
        // stands.
        if (m_pManager->PopWaitingMsg(sequence) != 0) {
            // Not waiting any more: the answer is being handled on the queue
            // thread right now, and its outcome is about to arrive.
            m_cond.ConditionVariableTimedWait(1);
            TakeFinalOutcome(outcome);
        }
    }
    m_nStartSequence.store(0);

    // A redirect hands back only the new number; the ids in rsp stay as the caller passed them.
    if (outcome == 302) {
        rsp.strRedirectNum = msg->strRedirectNum;
        return outcome;
    }
    // Copied for failed starts too, since the caller needs the ids for its cancel request.
    rsp.nCid = msg->nCid;
    rsp.nDid = msg->nDid;
    rsp.nTid = msg->nTid;
    if (outcome != 0) {
        TALKGATE_LOG(TG_LOG_INFO, kSource, "StartVtCall to [%s] ended with %d", req.strCalleeNum.c_str(),
                     outcome);
        return outcome;
    }
    rsp.strRedirectNum.clear();
    rsp.nAudioType = msg->nRspAudioType;
    rsp.nAudioBits = msg->nRspAudioBits;
    rsp.nSampleRate = msg->nRspSampleRate;
    rsp.strMediaIp = msg->strRspMediaIp;
    rsp.nAudioPort = msg->nRspAudioPort;
    rsp.nVideoPort = msg->nRspVideoPort;
    return 0;
}

// As with the other operations that only post, 0 means the manager accepted the message, not that
// the peer answered.
int CVtCallEntity::StopCall(const StopVtCallReq& req) {
    if (m_pManager == nullptr) return -1;
    return Post(new CStopVtCallMsg(req));
}

int CVtCallEntity::InviteVtCall(const InviteVtCallReq& req, Rivulet::tagInviteVtCallResp& inviteResp) {
    if (m_pManager == nullptr) return -1;
    return Post(new CInviteVtCallMsg(req, inviteResp));
}

int CVtCallEntity::ByeVtCall(const ByeVtCallReq& req) {
    if (m_pManager == nullptr) return -1;
    return Post(new CByeVtCallMsg(req));
}

int CVtCallEntity::ModifyVtCallStatus(const ModifyVtCallStatusReq& req) {
    kbl::DMutexGuard lock(m_stateMutex);
    if (m_nWaitState != req.nStatus) {
        m_nWaitState = req.nStatus;
    }
    return 0;
}

int CVtCallEntity::RejectVtCall(const RejectVtCallReq& req) {
    if (m_pManager == nullptr) return -1;
    return Post(new CRejectVtCallMsg(req));
}

int CVtCallEntity::CancelVtCall(const CancelVtCallReq& req) {
    if (m_pManager == nullptr) return -1;
    return Post(new CCancelVtCallMsg(req));
}

// Demand, cease and both publish operations share one general JSON message type; only the body
// builder differs, and the request's SIP client goes along with it.
int CVtCallEntity::DemandVtCall(const DemandVtCallReq& req) {
    if (m_pManager == nullptr) return -1;
    return Post(new CGeneralJsonMsg(BuildDemandVtCallBody(req), req.pSipClient));
}

int CVtCallEntity::CeaseVtCall(const CeaseVtCallReq& req) {
    if (m_pManager == nullptr) return -1;
    return Post(new CGeneralJsonMsg(BuildCeaseVtCallBody(req), req.pSipClient));
}

int CVtCallEntity::PublishInfo(PublishInfoReq& req) {
    if (m_pManager == nullptr) return -1;
    return Post(new CGeneralJsonMsg(BuildStartPublishBody(req), req.pSipClient));
}

int CVtCallEntity::StopPublishInfo(StopPublishInfoReq& req) {
    if (m_pManager == nullptr) return -1;
    return Post(new CGeneralJsonMsg(BuildStopPublishBody(req), req.pSipClient));
}

int CVtCallEntity::CancelCommand() {
    if (m_pManager == nullptr) {
        return 0;
    }
    // Set before the wake-up, so the waiting loop finds the cancel in the state even if it wakes
    // with another value.
    SetWaitState(Wait_Cancelled);
    // Only a start in progress is woken; a wake-up without one would be kept
    // by the condition and end the next start at once.
    if (m_nStartSequence.load() != 0) {
        m_cond.ConditionVariableNotifyAll(kCancelled);
    }
    return 0;
}

int CVtCallEntity::RegisterEventObserver(IVtCallObserver* observer) {
    if (m_pManager == nullptr) return -1;
    return m_pManager->RegisterEventObserver(observer);
}

int CVtCallEntity::UnRegisterEventObserver(IVtCallObserver* observer) {
    if (m_pManager == nullptr) return -1;
    return m_pManager->UnRegisterEventObserver(observer);
}

// Runs for each SIP outcome but acts only on the one awaited. Ringing is an interim step; any
// other kind counts as final, and nResult becomes the return value of StartVtCall.
void CVtCallEntity::OnSipMsgCallback(const ISipMsgCallback::Param& param) {
    const int start = m_nStartSequence.load();
    if (start == 0 || param.nSequence != start) {
        return;
    }
    {
        kbl::DMutexGuard lock(m_stateMutex);
        if (param.nKind == VTCALL_MSG_RING) {
            // Only the first ringing moves the wait on; repeated 180s change nothing.
            if (m_nWaitState != Wait_Answer) {
                return;
            }
            m_nWaitState = Wait_Ringing;
        } else {
            if (param.nKind == VTCALL_MSG_START_VTCALL) {
                m_nWaitState = Wait_Answered;
            }
            m_bFinal = true;
            m_nFinalResult = param.nResult;
        }
    }
    // Sent after m_stateMutex is released, so the woken thread can read the result at once.
    m_cond.ConditionVariableNotifyAll(param.nResult);
}

}  // namespace Quelt
