/*
 * Receives the stack's callbacks, passes call setup and teardown to the server, and answers the
 * remaining requests with 200 by itself. INVITE responses are sorted by status class before one of
 * the server's Deal methods gets them. Incoming INVITEs and their responses also leave their call,
 * transaction and dialog ids in the handler, and sendInCallReq later builds on those ids. So a
 * request inside a call can be sent only after such a message has supplied a dialog. Every
 * callback with a PDU logs a null one and returns.
 */
#include "SipServer/SipStackCallHandler.h"

#include "Session/SipSdp.h"
#include "SipServer/SipServer.h"
#include "Utils/TalkgateLog.h"

namespace Quelt {

namespace {
constexpr const char* kSource = "SipServer/SipStackCallHandler";

// Building a std::string from a null pointer is undefined, so missing configuration strings and
// method names become empty ones.
const char* Text(const char* s) { return s != nullptr ? s : ""; }

std::string MethodOf(Tarsk::SipStack::CSipRequestPdu* req) {
    // Zeroed first, so the result is an empty string if getMethod writes nothing.
    char buffer[32] = {0};
    req->getMethod(buffer, sizeof(buffer));
    return buffer;
}
}  // namespace

// The test for 180 must come before the 1xx range, which would otherwise swallow it. So 180 is
// Ringing, 183 Provisional, 202 Answered and 486 Failure. Redirects such as 302 count as Failure,
// and so does a number below 100.
InviteRspRoute RouteOfInviteRsp(int status) {
    if (status == 180) {
        return InviteRspRoute::Ringing;
    }
    // 183 (session progress) and the other provisional answers only say the
    // INVITE arrived (RFC 3261 section 21.1); they neither ring nor end the leg.
    if (status >= 100 && status < 200) {
        return InviteRspRoute::Provisional;
    }
    if (status >= 200 && status < 300) {
        return InviteRspRoute::Answered;
    }
    return InviteRspRoute::Failure;
}

// The configuration's strings are copied, so config need not live on. The server pointer is only
// stored, and the callbacks use it unchecked: it must not be null and must outlive the handler.
CSipCallHandler::CSipCallHandler(const Tarsk::SipStack::SipConfigInfo& config, CSipServer* server)
    : m_strLocalUri(Text(config.localUri)),
      m_strTargetUri(Text(config.routeUri)),
      m_pServer(server),
      m_strLocalIp(Text(config.listenIp)) {}

Tarsk::Infra::CVersion CSipCallHandler::getVersion() {
    return Tarsk::Infra::CVersion("SipStackCallHandler", 1, 0, 0, "", __DATE__);
}

// Overwrites the ids of the previous message, so they describe the latest INVITE or INVITE
// response and not one particular call. Other requests leave them unchanged.
void CSipCallHandler::RecordIds(Tarsk::SipStack::CSipPdu* pdu) {
    m_nCid = pdu->getCid();
    m_nTid = pdu->getTid();
    m_nDid = pdu->getDid();
}

void CSipCallHandler::onInvite(Tarsk::SipStack::CSipRequestPdu* req) {
    if (req == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "From[%s] inviteReq is NULL", m_strLocalUri.c_str());
        return;
    }
    // Recorded before routing, so the accessors already give this INVITE's ids while DealInvite
    // runs.
    RecordIds(req);
    m_pServer->DealInvite(req);
}

void CSipCallHandler::onReInvite(Tarsk::SipStack::CSipRequestPdu* req) {
    if (req == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "[F=%s]inviteReq is NULL", m_strLocalUri.c_str());
        return;
    }
    TALKGATE_LOG(TG_LOG_INFO, kSource, "[F=%s]recv REINVITE request status=%d delay=%d cid=%d tid=%d did=%d",
                 m_strLocalUri.c_str(), 200, 0, req->getCid(), req->getTid(), req->getDid());
    // A re-INVITE is answered here and does not reach routing. The spelling "Invite" matters: it
    // makes sendAnswer attach an SDP body.
    sendAnswer("Invite", req->getTid(), 0, 200);
}

// Only logs; the server is not told.
void CSipCallHandler::onInviteNoAnswer(int cid) {
    TALKGATE_LOG(TG_LOG_ERROR, kSource, "[F=%s]invite has no answer cid=%d", m_strLocalUri.c_str(), cid);
}

void CSipCallHandler::onInviteRsp(Tarsk::SipStack::CSipResponsePdu* rsp) {
    if (rsp == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "[F=%s]inviteAnsweredRsp is NULL", m_strLocalUri.c_str());
        return;
    }
    RecordIds(rsp);
    const int status = rsp->getStatus();
    TALKGATE_LOG(TG_LOG_INFO, kSource, "[F=%s]recv INVITE response status=%d cid=%d tid=%d did=%d",
                 m_strLocalUri.c_str(), status, rsp->getCid(), rsp->getTid(), rsp->getDid());
    // The switch names every route and has no default, so a compiler that warns about unhandled
    // enum values points here when a route is added.
    switch (RouteOfInviteRsp(status)) {
        case InviteRspRoute::Provisional:
            m_pServer->Deal101(rsp);
            break;
        case InviteRspRoute::Ringing:
            m_pServer->DealCallRing(rsp);
            break;
        case InviteRspRoute::Answered:
            m_pServer->DealCallAnswered(rsp);
            break;
        case InviteRspRoute::Failure:
            m_pServer->DealCallRequestFailure(rsp);
            break;
    }
}

// An ACK never gets a response in SIP, so it is only handed on.
void CSipCallHandler::onAck(Tarsk::SipStack::CSipRequestPdu* req) {
    if (req == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "[F=%s]inviteReq is NULL", m_strLocalUri.c_str());
        return;
    }
    TALKGATE_LOG(TG_LOG_INFO, kSource, "[F=%s]recv ACK cid=%d tid=%d did=%d", m_strLocalUri.c_str(),
                 req->getCid(), req->getTid(), req->getDid());
    m_pServer->DealCallAck(req);
}

// No answer is sent from here, unlike in onInfo and its like; what follows a BYE is left to
// DealBye. The 200 and the 0 in the log line are constants, not results.
void CSipCallHandler::onBye(Tarsk::SipStack::CSipRequestPdu* req) {
    if (req == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "[F=%s]req is NULL", m_strLocalUri.c_str());
        return;
    }
    TALKGATE_LOG(TG_LOG_INFO, kSource, "[F=%s]recv BYE request status=%d delay=%d cid=%d tid=%d did=%d",
                 m_strLocalUri.c_str(), 200, 0, req->getCid(), req->getTid(), req->getDid());
    m_pServer->DealBye(req);
}

void CSipCallHandler::onCancel(Tarsk::SipStack::CSipRequestPdu* req) {
    if (req == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "[F=%s]req is NULL", m_strLocalUri.c_str());
        return;
    }
    TALKGATE_LOG(TG_LOG_INFO, kSource, "[F=%s]recv CANCEL request status=%d delay=%d cid=%d tid=%d did=%d",
                 m_strLocalUri.c_str(), 200, 0, req->getCid(), req->getTid(), req->getDid());
    // As with BYE, the server alone decides what happens next.
    m_pServer->DealCancel(req);
}

// Shared by the requests that need no routing: logs the request and answers 200 on its
// transaction. logName appears in the receive line; answerName goes to sendAnswer, where any name
// but "Invite" gives an answer without a body.
void CSipCallHandler::AnswerInDialog(Tarsk::SipStack::CSipRequestPdu* req, const char* logName,
                                     const char* answerName) {
    if (req == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "[F=%s]req is NULL", m_strLocalUri.c_str());
        return;
    }
    TALKGATE_LOG(TG_LOG_INFO, kSource, "[F=%s]recv %s request status=%d delay=%d cid=%d tid=%d did=%d",
                 m_strLocalUri.c_str(), logName, 200, 0, req->getCid(), req->getTid(), req->getDid());
    sendAnswer(answerName, req->getTid(), 0, 200);
}

void CSipCallHandler::onInfo(Tarsk::SipStack::CSipRequestPdu* req) { AnswerInDialog(req, "INFO", "Info"); }
void CSipCallHandler::onMessage(Tarsk::SipStack::CSipRequestPdu* req) {
    AnswerInDialog(req, "MESSAGE", "Message");
}
void CSipCallHandler::onUpdate(Tarsk::SipStack::CSipRequestPdu* req) {
    AnswerInDialog(req, "UPDATE", "Update");
}
void CSipCallHandler::onRefer(Tarsk::SipStack::CSipRequestPdu* req) { AnswerInDialog(req, "REFER", "Refer"); }
void CSipCallHandler::onOptions(Tarsk::SipStack::CSipRequestPdu* req) {
    AnswerInDialog(req, "OPTIONS", "Options");
}
// A NOTIFY left unanswered is retransmitted by its sender until timer F
// (RFC 3261 section 17.1.2.2); it is answered like the other requests.
void CSipCallHandler::onNotify(Tarsk::SipStack::CSipRequestPdu* req) {
    AnswerInDialog(req, "NOTIFY", "Notify");
}

void CSipCallHandler::onInCall(Tarsk::SipStack::CSipRequestPdu* req) {
    // Checked here as well as in AnswerInDialog, because MethodOf uses the pointer before that
    // call is made.
    if (req == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "[F=%s]req is NULL", m_strLocalUri.c_str());
        return;
    }
    // The temporary string from MethodOf lives until the whole call is finished, so its c_str()
    // stays valid inside AnswerInDialog.
    AnswerInDialog(req, MethodOf(req).c_str(), "Other");
}

// Responses to requests other than INVITE end here: they are logged, and neither the recorded ids
// nor the server see them.
void CSipCallHandler::LogResponse(Tarsk::SipStack::CSipResponsePdu* rsp, const char* name) {
    if (rsp == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "[F=%s]rsp is NULL", m_strLocalUri.c_str());
        return;
    }
    TALKGATE_LOG(TG_LOG_INFO, kSource, "[F=%s]recv %s response status=%d cid=%d tid=%d did=%d",
                 m_strLocalUri.c_str(), name, rsp->getStatus(), rsp->getCid(), rsp->getTid(), rsp->getDid());
}

void CSipCallHandler::onInfoRsp(Tarsk::SipStack::CSipResponsePdu* rsp) { LogResponse(rsp, "INFO"); }
void CSipCallHandler::onUpdateRsp(Tarsk::SipStack::CSipResponsePdu* rsp) { LogResponse(rsp, "UPDATE"); }
void CSipCallHandler::onReferRsp(Tarsk::SipStack::CSipResponsePdu* rsp) { LogResponse(rsp, "REFER"); }
void CSipCallHandler::onOptionsRsp(Tarsk::SipStack::CSipResponsePdu* rsp) { LogResponse(rsp, "OPTIONS"); }
void CSipCallHandler::onNotifyRsp(Tarsk::SipStack::CSipResponsePdu* rsp) { LogResponse(rsp, "NOTIFY"); }

void CSipCallHandler::onInCallRsp(Tarsk::SipStack::CSipResponsePdu* rsp) {
    if (rsp == nullptr) {
        // LogResponse writes the error line for null; going on would call getMethod through the
        // null pointer.
        LogResponse(rsp, "");
        return;
    }
    char method[32] = {0};
    rsp->getMethod(method, sizeof(method));
    LogResponse(rsp, method);
}

// Builds the response on transaction tid, adds a body for a final answer to "Invite", and sends
// it. False means it was not built or not sent; a body that could not be attached is only logged.
bool CSipCallHandler::sendAnswer(const char* method, int tid, int delay, int status) {
    const char* name = Text(method);
    Tarsk::SipStack::CSipResponsePdu* rsp = buildResponse(tid, status);
    if (rsp == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "[F=%s]buildResponse %s failed tid=%d", m_strLocalUri.c_str(),
                     name, tid);
        return false;
    }
    // The comparison is made on a std::string because comparing the char pointers would compare
    // addresses. A provisional status gets no body, nor does any other method name.
    if (status >= 200 && std::string(name) == "Invite") {
        const std::string body = BuildServerReInviteAnswerBody(m_strLocalIp);
        if (!rsp->setContent(kSdpContentType, body.c_str(), static_cast<int>(body.size()))) {
            TALKGATE_LOG(TG_LOG_ERROR, kSource, "[F=%s]setContent failed tid=%d", m_strLocalUri.c_str(), tid);
        }
    }
    if (!sendResponse(rsp)) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "[F=%s]sendResponse %s failed tid=%d", m_strLocalUri.c_str(),
                     name, tid);
        return false;
    }
    TALKGATE_LOG(TG_LOG_INFO, kSource, "[F=%s]sendResponse %s success status=%d delay=%d tid=%d",
                 m_strLocalUri.c_str(), name, status, delay, tid);
    return true;
}

// Calls the configured target. Returns the positive id on success, -1 when no request could be
// built, and otherwise the stack's own result below 1.
int CSipCallHandler::sendInvite(bool tcp, int delay) {
    Tarsk::SipStack::CSipRequestPdu* req = buildInitialInvite(m_strTargetUri.c_str());
    if (req == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "[F=%s T=%s]buildInitialInvite failed", m_strLocalUri.c_str(),
                     m_strTargetUri.c_str());
        return -1;
    }
    // The transport has to be chosen before the request is handed over for sending.
    if (tcp) {
        req->setRequestTcp(nullptr);
    }
    const int cid = sendInitialInvite(req);
    // Stored even on failure: a result below 1 replaces the earlier id, and sendInCallReq then
    // refuses to send. When the build fails above, the earlier id stays. The dialog id is not set
    // here; it comes with a response through onInviteRsp.
    m_nCid = cid;
    if (cid < 1) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "[F=%s T=%s]sendInitialInvite failed", m_strLocalUri.c_str(),
                     m_strTargetUri.c_str());
        return cid;
    }
    TALKGATE_LOG(TG_LOG_INFO, kSource, "[F=%s T=%s]sendInitialInvite success delay=%d cid=%d",
                 m_strLocalUri.c_str(), m_strTargetUri.c_str(), delay, cid);
    return cid;
}

// Sends a request within the call whose ids were recorded last. After sendInvite the first call
// has to wait for a response, since the dialog id starts at -1 and the check below rejects it.
bool CSipCallHandler::sendInCallReq(const char* method, bool tcp, int delay) {
    // Read once into locals, so the check, the request and the log lines use the same values even
    // if a callback records new ids meanwhile.
    const int cid = m_nCid;
    const int did = m_nDid;
    if (method == nullptr || cid <= 0 || did <= 0) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource,
                     "[F=%s]method is NULL or cid or did error method=%s cid=%d did=%d",
                     m_strLocalUri.c_str(), Text(method), cid, did);
        return false;
    }
    Tarsk::SipStack::CSipRequestPdu* req = buildReqPduInCall(method, did, m_nTid, cid);
    if (req == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "[F=%s]buildReqPduInCall %s failed cid=%d did=%d",
                     m_strLocalUri.c_str(), method, cid, did);
        return false;
    }
    // The same kind of SDP body goes with every method; if it cannot be attached, that is logged
    // and the request is still sent.
    const std::string body = BuildServerRequestBody(m_strLocalIp);
    if (!req->setContent(kSdpContentType, body.c_str(), static_cast<int>(body.size()))) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "[F=%s]setContent failed cid=%d did=%d", m_strLocalUri.c_str(),
                     cid, did);
    }
    if (tcp) {
        req->setRequestTcp(nullptr);
    }
    if (!sendSipRequest(req)) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "[F=%s]sendSipRequest %s failed cid=%d did=%d",
                     m_strLocalUri.c_str(), method, cid, did);
        return false;
    }
    TALKGATE_LOG(TG_LOG_INFO, kSource, "[F=%s]sendSipRequest %s success delay=%d cid=%d did=%d",
                 m_strLocalUri.c_str(), method, delay, cid, did);
    return true;
}

}  // namespace Quelt
