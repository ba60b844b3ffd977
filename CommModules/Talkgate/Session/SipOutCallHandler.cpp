/*
 * Sends JSON messages outside a call as SIP MESSAGE requests and answers incoming out-of-dialog
 * requests with 200 or 403. Outgoing messages get the local call number through CompleteJsonBody;
 * incoming ones are judged by source address alone, through the check given at construction.
 */
#include "Session/SipOutCallHandler.h"

#include "CallMsg/VtCallJsonBody.h"
#include "Session/SipInCallNotice.h"
#include "Session/SipStackPdu.h"
#include "Utils/TalkgateLog.h"

namespace Quelt {

namespace {
constexpr const char* kSource = "Session/SipOutCallHandler";
}  // namespace

CSipOutCallHandler::CSipOutCallHandler(const std::string& localCallNum, ServerCheck isServer)
    : m_strLocalCallNum(localCallNum), m_isServer(std::move(isServer)) {}

Tarsk::Infra::CVersion CSipOutCallHandler::getVersion() {
    Tarsk::Infra::CVersion version;
    version.name = "SipOutCallHandler";
    version.major = 1;
    version.date = __DATE__;
    return version;
}

int CSipOutCallHandler::SendSipOutcallMsg(CBaseMsg* msg, const std::string& serverIp, int serverPort) {
    // A message of another type, like a null one, ends as -1 before a PDU is built.
    auto* json = dynamic_cast<CGeneralJsonMsg*>(msg);
    if (json == nullptr) {
        return -1;
    }
    std::string uri;
    if (!FormatServerTarget(serverIp, serverPort, uri)) {
        return -1;
    }
    Tarsk::SipStack::CSipRequestPdu* req = buildSipOutcallMsgReqPdu("MESSAGE", uri.c_str(), nullptr, nullptr);
    if (req == nullptr) {
        return -1;
    }
    const std::string body = WriteJsonBody(CompleteJsonBody(json->jsonRequest, m_strLocalCallNum));
    if (!req->setContent(kJsonContentType, body.data(), static_cast<int>(body.size()))) {
        // Released here because the request has not been handed to the send call; after
        // sendSipOutcallMsg this method no longer touches it.
        req->release();
        return -1;
    }
    return sendSipOutcallMsg(req) ? 0 : -1;
}

void CSipOutCallHandler::onSipOutcallReq(Tarsk::SipStack::CSipRequestPdu* req) {
    // Without a transaction id there is nothing to address a response to.
    if (req == nullptr || req->getTid() == 0) {
        return;
    }
    std::string ip;
    int port = 0;
    int status = 200;
    // The order matters: the address must be read before it is checked, and calling an empty
    // std::function would throw. A missing check therefore refuses everyone.
    if (!SourceAddressOf(req, ip, port) || !m_isServer || !m_isServer(ip)) {
        // Only the servers this PC is registered with talk to it outside a call.
        TALKGATE_LOG(TG_LOG_ERROR, kSource,
                     "out-of-dialog request from [%s] refused: not a registered server", ip.c_str());
        status = 403;
    }
    Tarsk::SipStack::CSipResponsePdu* rsp = buildSipOutcallMsgRspPdu(req->getTid(), status);
    if (rsp == nullptr || !sendSipOutcallMsg(rsp)) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "sendSipOutcallMsg return error.");
    }
}

}  // namespace Quelt
