// The client's INVITE-dialog handler: places calls with the SDP offer,
// answers incoming INVITEs (100, 180, 200 with the SDP answer, or a refusal),
// sends BYE, CANCEL and ACK, and hands every call event to the client manager
// as a notice record.
#pragma once

#include <mutex>
#include <string>

#include "ComponentAdapt/SipHandlerClasses.h"
#include "Session/SipClientStack.h"
#include "Session/SipInCallNotice.h"
#include "Session/SipSequenceTable.h"

namespace Quelt {

class CSipInCallHandler : public Tarsk::SipStack::ISipCallHandler, public IClientCallHandler {
public:
    explicit CSipInCallHandler(const std::string& localIp);

    void destroy() override {}
    Tarsk::Infra::CVersion getVersion() override;

    void attachDealMessage(SipDealMessageFn deal, void* user);
    void detachDealMessage();

    int SendInviteReq(CBaseMsg* msg, const std::string& serverIp, int serverPort) override;
    int SendInCallReq(CBaseMsg* msg) override;
    int SendResponse(CBaseMsg* msg) override;
    void SendAnswer(int tid, int status);

    void onInvite(Tarsk::SipStack::CSipRequestPdu* req) override;
    void onReInvite(Tarsk::SipStack::CSipRequestPdu* req) override { onInvite(req); }
    void onInviteRsp(Tarsk::SipStack::CSipResponsePdu* rsp) override;
    void onBye(Tarsk::SipStack::CSipRequestPdu* req) override;
    void onCancel(Tarsk::SipStack::CSipRequestPdu* req) override;
    void onInfo(Tarsk::SipStack::CSipRequestPdu* req) override;
    void onMessage(Tarsk::SipStack::CSipRequestPdu* req) override;

    CSipSequenceTable& SequenceTable() { return m_table; }

private:
    SipMessageTexts TextsOf(Tarsk::SipStack::CSipPdu* pdu);
    void Post(tagSipNetData& notice);

    std::string m_strLocalIp;
    std::mutex m_mutex;
    SipDealMessageFn m_deal = nullptr;
    void* m_pUser = nullptr;
    CSipSequenceTable m_table;
};

}  // namespace Quelt
