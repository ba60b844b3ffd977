// Turns a call core's call operations into messages for the SIP client
// manager's queue and, for an outgoing call, waits on the calling thread for
// the SIP outcome.
#pragma once

#include <atomic>

#include "Logic/TalkLogic/IVtCallManager.h"
#include "Rivulet/Rivulet.h"
#include "TalkgateExport.h"
#include "kbl/DMutex.h"

namespace Quelt {

class TALKGATE_EXPORT IVtCallEntity {
public:
    virtual int StartVtCall(const StartVtCallReq& req, Rivulet::tagPreStartVtCallResp& preStart,
                            StartVtCallRsp& rsp) = 0;
    virtual int StopCall(const StopVtCallReq& req) = 0;
    virtual int InviteVtCall(const InviteVtCallReq& req, Rivulet::tagInviteVtCallResp& inviteResp) = 0;
    virtual int ByeVtCall(const ByeVtCallReq& req) = 0;
    virtual int ModifyVtCallStatus(const ModifyVtCallStatusReq& req) = 0;
    virtual int RejectVtCall(const RejectVtCallReq& req) = 0;
    virtual int CancelVtCall(const CancelVtCallReq& req) = 0;
    virtual int DemandVtCall(const DemandVtCallReq& req) = 0;
    virtual int CeaseVtCall(const CeaseVtCallReq& req) = 0;
    virtual int PublishInfo(PublishInfoReq& req) = 0;
    virtual int StopPublishInfo(StopPublishInfoReq& req) = 0;
    virtual int CancelCommand() = 0;
    virtual int RegisterEventObserver(IVtCallObserver* observer) = 0;
    virtual int UnRegisterEventObserver(IVtCallObserver* observer) = 0;
    virtual void OnSipMsgCallback(const ISipMsgCallback::Param& param) = 0;

protected:
    ~IVtCallEntity() = default;
};

class TALKGATE_EXPORT CVtCallEntity : public ISipMsgCallback, public IVtCallEntity {
public:
    enum WaitState {
        Wait_Idle = 0,
        Wait_Answer = 1,
        Wait_Ringing = 2,
        Wait_Answered = 3,
        Wait_Cancelled = 4
    };
    // Bounds of the two waits of StartVtCall, in units of the media library's wait.
    enum { kAnswerWait = 10, kRingingWait = 125 };

    explicit CVtCallEntity(IVtCallManager* manager);
    ~CVtCallEntity() override;

    int StartVtCall(const StartVtCallReq& req, Rivulet::tagPreStartVtCallResp& preStart,
                    StartVtCallRsp& rsp) override;
    int StopCall(const StopVtCallReq& req) override;
    int InviteVtCall(const InviteVtCallReq& req, Rivulet::tagInviteVtCallResp& inviteResp) override;
    int ByeVtCall(const ByeVtCallReq& req) override;
    int ModifyVtCallStatus(const ModifyVtCallStatusReq& req) override;
    int RejectVtCall(const RejectVtCallReq& req) override;
    int CancelVtCall(const CancelVtCallReq& req) override;
    int DemandVtCall(const DemandVtCallReq& req) override;
    int CeaseVtCall(const CeaseVtCallReq& req) override;
    int PublishInfo(PublishInfoReq& req) override;
    int StopPublishInfo(StopPublishInfoReq& req) override;
    int CancelCommand() override;
    int RegisterEventObserver(IVtCallObserver* observer) override;
    int UnRegisterEventObserver(IVtCallObserver* observer) override;
    void OnSipMsgCallback(const ISipMsgCallback::Param& param) override;

    int GetWaitState();
    int GetCurrentSequence() const { return m_nCurrentSequence.load(); }

private:
    int Post(CBaseMsg* msg);
    void SetWaitState(int state);
    // Hands over the final answer of the awaited start, once.
    bool TakeFinalOutcome(int& outcome);

    IVtCallManager* m_pManager;
    // Sequence of the last message this entity posted.
    std::atomic<int> m_nCurrentSequence{0};
    // Sequence of the start-call message a StartVtCall waits for (0: none).
    // Kept apart from the current sequence: a stop, bye or cancel posted while
    // the start waits must not make the start's answer unrecognised.
    std::atomic<int> m_nStartSequence{0};
    kbl::DMutex m_stateMutex;
    int m_nWaitState = Wait_Idle;
    bool m_bFinal = false;  // the awaited start has its final answer
    int m_nFinalResult = 0;
    Rivulet::CConditionVariable m_cond;
};

}  // namespace Quelt
