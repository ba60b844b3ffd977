// The SIP server's call handler: hands INVITEs, their answers, ACK, BYE and
// CANCEL to the server and answers the other in-dialog requests itself.
#pragma once

#include <atomic>
#include <string>

#include "ComponentAdapt/ISipStack.h"

namespace Quelt {

// A forward declaration is enough, as this header only handles a pointer to the server.
class CSipServer;

// Where an answer to one of the server's INVITEs goes.
enum class InviteRspRoute { Provisional, Ringing, Answered, Failure };
// 100/101 provisional; 180 and 183 ringing; 2xx answered; the rest failed.
InviteRspRoute RouteOfInviteRsp(int status);

// One handler keeps one set of last ids, not a table of calls. Code that needs the ids of a
// particular call must take them from that call's PDU.
class CSipCallHandler : public Tarsk::SipStack::ISipCallHandler {
public:
    CSipCallHandler(const Tarsk::SipStack::SipConfigInfo& config, CSipServer* server);

    // Does nothing, so calling it does not free the handler; its lifetime stays with whoever
    // created it.
    void destroy() override {}
    Tarsk::Infra::CVersion getVersion() override;

    void onInvite(Tarsk::SipStack::CSipRequestPdu* req) override;
    void onReInvite(Tarsk::SipStack::CSipRequestPdu* req) override;
    void onInviteNoAnswer(int cid) override;
    void onInviteRsp(Tarsk::SipStack::CSipResponsePdu* rsp) override;
    void onAck(Tarsk::SipStack::CSipRequestPdu* req) override;
    void onBye(Tarsk::SipStack::CSipRequestPdu* req) override;
    void onCancel(Tarsk::SipStack::CSipRequestPdu* req) override;
    void onInfo(Tarsk::SipStack::CSipRequestPdu* req) override;
    void onInfoRsp(Tarsk::SipStack::CSipResponsePdu* rsp) override;
    void onMessage(Tarsk::SipStack::CSipRequestPdu* req) override;
    void onUpdate(Tarsk::SipStack::CSipRequestPdu* req) override;
    void onUpdateRsp(Tarsk::SipStack::CSipResponsePdu* rsp) override;
    void onRefer(Tarsk::SipStack::CSipRequestPdu* req) override;
    void onReferRsp(Tarsk::SipStack::CSipResponsePdu* rsp) override;
    void onOptions(Tarsk::SipStack::CSipRequestPdu* req) override;
    void onOptionsRsp(Tarsk::SipStack::CSipResponsePdu* rsp) override;
    void onNotify(Tarsk::SipStack::CSipRequestPdu* req) override;
    void onNotifyRsp(Tarsk::SipStack::CSipResponsePdu* rsp) override;
    void onInCall(Tarsk::SipStack::CSipRequestPdu* req) override;
    void onInCallRsp(Tarsk::SipStack::CSipResponsePdu* rsp) override;

    // The delay is only logged.
    bool sendAnswer(const char* method, int tid, int delay, int status);
    // Returns an id of 1 or more on success and a smaller number on failure; the delay is only
    // logged here too.
    int sendInvite(bool tcp, int delay);
    // Needs a recorded call id and dialog id above 0, otherwise it returns false without building
    // anything.
    bool sendInCallReq(const char* method, bool tcp, int delay);

    const std::string& LocalUri() const { return m_strLocalUri; }
    // -1 until an INVITE, a response to one or sendInvite sets it; after a failed send it holds
    // the stack's result below 1.
    int LastCallId() const { return m_nCid; }
    int LastTransactionId() const { return m_nTid; }
    // Unlike the call id, this is not touched by sendInvite, so it may still belong to an earlier
    // call until a response arrives.
    int LastDialogId() const { return m_nDid; }

private:
    void RecordIds(Tarsk::SipStack::CSipPdu* pdu);
    void AnswerInDialog(Tarsk::SipStack::CSipRequestPdu* req, const char* logName, const char* answerName);
    void LogResponse(Tarsk::SipStack::CSipResponsePdu* rsp, const char* name);

    std::string m_strLocalUri;
    // Taken from the configuration's routeUri; sendInvite calls this address.
    std::string m_strTargetUri;
    // Not owned.
    CSipServer* m_pServer;
    // Taken from listenIp and handed to the builders of the SDP bodies.
    std::string m_strLocalIp;
    // Atomic so that a callback can store the ids while another thread sends or reads them. Each
    // id is atomic on its own; -1 means none yet.
    std::atomic<int> m_nCid{-1};
    std::atomic<int> m_nTid{-1};
    std::atomic<int> m_nDid{-1};
};

}  // namespace Quelt
