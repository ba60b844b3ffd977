/*
 * Answers SIP requests that arrive outside a dialog and can send such requests itself. An incoming
 * request flows from onSipOutcallReq to sendAnswer, which builds a response for the transaction id
 * and sends it; incoming responses are only logged. sendOutCallReq works the other way: it builds
 * a request to the configured route URI, adds an SDP body made from the listen address and sends
 * it. The URIs and the address are copied from the configuration once, in the constructor.
 */
#include "SipServer/SipStackOutCallHandler.h"

#include "Session/SipSdp.h"
#include "Utils/TalkgateLog.h"

namespace Quelt {

namespace {
constexpr const char* kSource = "SipServer/SipStackOutCallHandler";

// Building a std::string from a null pointer is undefined behaviour, so unset configuration texts
// become empty ones.
const char* Text(const char* s) { return s != nullptr ? s : ""; }
}  // namespace

CSipOutcallHandler::CSipOutcallHandler(const Tarsk::SipStack::SipConfigInfo& config, CSipServer* server)
    : m_strLocalUri(Text(config.localUri)),
      m_strTargetUri(Text(config.routeUri)),
      m_strLocalIp(Text(config.listenIp)),
      m_pServer(server) {}

Tarsk::Infra::CVersion CSipOutcallHandler::getVersion() {
    return Tarsk::Infra::CVersion("SipStackOutCallHandler", 1, 0, 0, "", __DATE__);
}

void CSipOutcallHandler::onSipOutcallReq(Tarsk::SipStack::CSipRequestPdu* req) {
    if (req == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "[F=%s]req is NULL", m_strLocalUri.c_str());
        return;
    }
    // Zero-filled so that the log prints an empty method if getMethod writes nothing.
    char method[32] = {0};
    req->getMethod(method, sizeof(method));
    TALKGATE_LOG(TG_LOG_INFO, kSource, "[F=%s]recv %s request status=%d delay=%d tid=%d",
                 m_strLocalUri.c_str(), method, 200, 0, req->getTid());
    // Whatever the method is, the answer is 200. Only the transaction id ties it to the request,
    // and a failed send is logged inside sendAnswer.
    sendAnswer(req->getTid(), 0, 200);
}

void CSipOutcallHandler::onSipOutcallRsp(Tarsk::SipStack::CSipResponsePdu* rsp) {
    if (rsp == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "[F=%s]rsp is NULL", m_strLocalUri.c_str());
        return;
    }
    char method[32] = {0};
    rsp->getMethod(method, sizeof(method));
    TALKGATE_LOG(TG_LOG_INFO, kSource, "[F=%s]recv %s response status=%d tid=%d", m_strLocalUri.c_str(),
                 method, rsp->getStatus(), rsp->getTid());
}

// Returns true only when the response was both built and handed over by sendSipOutcallMsg.
bool CSipOutcallHandler::sendAnswer(int tid, int delay, int status) {
    Tarsk::SipStack::CSipResponsePdu* rsp = buildSipOutcallMsgRspPdu(tid, status);
    if (rsp == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "[F=%s]buildSipOutcallMsgRspPdu failed tid=%d",
                     m_strLocalUri.c_str(), tid);
        return false;
    }
    if (!sendSipOutcallMsg(rsp)) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "[F=%s]sendSipOutcallMsg failed tid=%d", m_strLocalUri.c_str(),
                     tid);
        return false;
    }
    TALKGATE_LOG(TG_LOG_INFO, kSource, "[F=%s]sendSipOutcallMsg success status=%d delay=%d tid=%d",
                 m_strLocalUri.c_str(), status, delay, tid);
    return true;
}

// method may not be null; the target is not a parameter but the route URI from the configuration.
// False means that nothing was built or that the send failed.
bool CSipOutcallHandler::sendOutCallReq(const char* method, bool tcp, int delay) {
    if (method == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "[F=%s T=%s]method is NULL", m_strLocalUri.c_str(),
                     m_strTargetUri.c_str());
        return false;
    }
    Tarsk::SipStack::CSipRequestPdu* req =
        buildSipOutcallMsgReqPdu(method, m_strTargetUri.c_str(), nullptr, nullptr);
    if (req == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "[F=%s T=%s]buildSipOutcallMsgReqPdu %s failed",
                     m_strLocalUri.c_str(), m_strTargetUri.c_str(), method);
        return false;
    }
    const std::string body = BuildServerRequestBody(m_strLocalIp);
    // A refused body is logged but does not end the method: the request still goes on to be sent.
    if (!req->setContent(kSdpContentType, body.c_str(), static_cast<int>(body.size()))) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "[F=%s T=%s]setContent failed", m_strLocalUri.c_str(),
                     m_strTargetUri.c_str());
    }
    // The transport has to be chosen before sendSipOutcallMsg; without the flag the request keeps
    // the one it was built with.
    if (tcp) {
        req->setRequestTcp(nullptr);
    }
    if (!sendSipOutcallMsg(req)) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "[F=%s T=%s]sendSipOutcallMsg %s failed", m_strLocalUri.c_str(),
                     m_strTargetUri.c_str(), method);
        return false;
    }
    TALKGATE_LOG(TG_LOG_INFO, kSource, "[F=%s T=%s]sendSipOutcallMsg %s success delay=%d",
                 m_strLocalUri.c_str(), m_strTargetUri.c_str(), method, delay);
    return true;
}

}  // namespace Quelt
