/*
 * Passes incoming REGISTER requests to the SIP server and sends the server's answers back through
 * the stack. onRegisterReq checks the pointers and calls DealRegister; sendRegRsp later builds the
 * response from the transaction id alone, so the request object is not needed for answering.
 */
#include "SipServer/SipStackPassiveRegister.h"

#include "SipServer/SipServer.h"
#include "Utils/TalkgateLog.h"

namespace Quelt {

namespace {
constexpr const char* kSource = "SipServer/SipStackPassiveRegister";
constexpr const char* kRealm = "VDP";

// Keeps a null localUri from reaching the std::string constructor, where it would be undefined
// behaviour.
const char* Text(const char* s) { return s != nullptr ? s : ""; }
}  // namespace

CSipPasRegHandler::CSipPasRegHandler(const Tarsk::SipStack::SipConfigInfo& config, CSipServer* server)
    : m_strLocalUri(Text(config.localUri)), m_pServer(server) {}

Tarsk::Infra::CVersion CSipPasRegHandler::getVersion() {
    return Tarsk::Infra::CVersion("SipStackPassiveRegister", 1, 0, 0, "", __DATE__);
}

void CSipPasRegHandler::onRegisterReq(Tarsk::SipStack::CSipRequestPdu* req, const char* userName,
                                      const char* address, int port) {
    // An incomplete request is logged and dropped here without an answer, so DealRegister can rely
    // on three non-null pointers.
    if (req == nullptr || userName == nullptr || address == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "[F=%s]param is invalid", m_strLocalUri.c_str());
        return;
    }
    // The stack reports the packet's source: it rewrites the top Via's
    // "received" to the real source address and "rport" to the real port
    // (RFC 3261 section 18.2.1, RFC 3581), whatever the sender wrote there.
    TALKGATE_LOG(TG_LOG_DEBUG, kSource, "userName[%s] register req", userName);
    m_pServer->DealRegister(req, userName, address, port);
}

int CSipPasRegHandler::sendRegRsp(int tid, int delay, int status, const char* nonce) {
    Tarsk::SipStack::CSipResponsePdu* rsp = buildGeneralRegisterRsp(tid, status);
    if (rsp == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "[F=%s]buildRegisterRsp failed tid=%d", m_strLocalUri.c_str(),
                     tid);
        return -1;
    }
    // The digest challenge is added for 401 only. With status 200, for example, the first test
    // fails, genMd5DigestUnAuthRsp is not called and nonce is not read.
    if (status == 401 &&
        genMd5DigestUnAuthRsp(rsp, kRealm, nonce, nullptr, nullptr, nullptr, nullptr, nullptr) != 0) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "[F=%s]genMd5DigestUnAuthRsp failed tid=%d",
                     m_strLocalUri.c_str(), tid);
        // On this path the response never reaches sendRegisterRsp, so it is released here.
        rsp->release();
        return -1;
    }
    if (sendRegisterRsp(rsp) != 0) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "[F=%s]sendRegisterRsp failed tid=%d", m_strLocalUri.c_str(),
                     tid);
        return -1;
    }
    TALKGATE_LOG(TG_LOG_INFO, kSource, "[F=%s]sendRegisterRsp success status=%d delay=%d tid=%d",
                 m_strLocalUri.c_str(), status, delay, tid);
    return 0;
}

}  // namespace Quelt
