/*
 * Carries a REGISTER from the client manager to the SIP stack and brings its answer back as a
 * tagSipNetData notice. SendRegisterReq builds and sends the request and writes the registration
 * id into the message; onRegisterRsp reads that id from the response, answers a first challenge
 * with credentials and reports to the attached callback. m_authSent, keyed by registration id,
 * links the two, and m_mutex guards both the map and the callback pair.
 */
#include "Session/SipActRegisterHandler.h"

#include <cstring>

#include "CallMsg/SipNetData.h"
#include "Session/SipInCallNotice.h"
#include "Session/SipStackPdu.h"
#include "Utils/TalkgateLog.h"

namespace Quelt {

namespace {
constexpr const char* kSource = "Session/SipActRegisterHandler";
}  // namespace

Tarsk::Infra::CVersion CSipActRegisterHandler::getVersion() {
    Tarsk::Infra::CVersion version;
    version.name = "SipActRegisterHandler";
    version.major = 1;
    version.minor = 0;
    version.build = 0;
    version.date = __DATE__;
    return version;
}

void CSipActRegisterHandler::attachDealMessage(SipDealMessageFn deal, void* user) {
    if (deal == nullptr || user == nullptr) {
        return;
    }
    // Function and user change together under the lock, so onRegisterRsp cannot pair a new
    // function with an old user.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_deal = deal;
    m_pUser = user;
}

void CSipActRegisterHandler::detachDealMessage() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_deal = nullptr;
    m_pUser = nullptr;
}

int CSipActRegisterHandler::SendRegisterReq(CBaseMsg* msg, int expires) {
    if (msg == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "pRegisterReq == NULL");
        return -1;
    }
    auto* reg = dynamic_cast<CRegisterMsg*>(msg);
    if (reg == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "covert to registerMsg failed!");
        return -1;
    }
    Tarsk::SipStack::CSipRequestPdu* req = buildGeneralRegReq(reg->nRid, expires);
    if (req == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "buildGeneralRegReq failed.");
        return -1;
    }
    std::string uri;
    if (!FormatServerTarget(reg->strServerIp, reg->nServerPort, uri)) {
        req->release();
        return -1;
    }
    req->setRequestUri(uri.c_str());
    updateServerUrl(req, "From", reg->strServerIp);
    updateServerUrl(req, "To", reg->strServerIp);
    reg->nRid = req->getRid();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_authSent.erase(reg->nRid);  // a new REGISTER: a challenge to it is answered once
    }
    int ret = sendRegisterReq(req);
    // A failed send leaves nothing behind: the stack drops the registration and the message
    // carries -1 instead of a dead id.
    if (ret != 0) {
        removeRegister(reg->nRid);
        reg->nRid = -1;
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "sendRegisterReq error[%d]", ret);
    }
    return ret;
}

int CSipActRegisterHandler::RemoveRegister(int rid) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_authSent.erase(rid);
    }
    return removeRegister(rid);
}

void CSipActRegisterHandler::onRegisterRsp(Tarsk::SipStack::CSipResponsePdu* rsp) {
    if (rsp == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "onRegisterRsp rsp is NULL");
        return;
    }
    const int rid = rsp->getRid();
    const int status = rsp->getStatus();
    bool result = true;
    if (status == 401 || status == 407) {
        bool alreadyAuthenticated = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // An id without an entry reads as false. The flag flips with each challenge: the first
            // 401 stores true and sends credentials, a second one stores false and counts as a
            // refusal.
            alreadyAuthenticated = m_authSent[rid];
            m_authSent[rid] = !alreadyAuthenticated;
        }
        if (alreadyAuthenticated) {
            // The credentials were refused: no further retry for this challenge.
            TALKGATE_LOG(TG_LOG_ERROR, kSource, "register %d refused: credentials not accepted", rid);
            result = false;
        } else {
            Tarsk::SipStack::CSipRequestPdu* again =
                buildMd5DigestAuthReqWithUserInfo(rid, -1, nullptr, nullptr);
            if (again == nullptr) {
                TALKGATE_LOG(TG_LOG_ERROR, kSource, "buildMd5DigestAuthReq regReq is NULL");
                return;
            }
            int ret = sendRegisterReq(again);
            if (ret != 0) {
                TALKGATE_LOG(TG_LOG_ERROR, kSource, "sendRegisterReq %d failed\xA3\xA1 iRet = %d", rid, ret);
            }
        }
    } else {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Any other status ends the exchange, so the next challenge to this id is again answered
        // with credentials.
        m_authSent.erase(rid);
    }

    tagSipNetData notice;
    std::memset(&notice, 0, sizeof(notice));
    notice.nRid = rid;
    notice.nStatus = status;
    notice.nKind = SIPNET_KIND_REGISTER;
    notice.nIsResponse = 1;
    // Beside a 401, nResult 1 marks a first challenge and 0 a repeated one; the client manager
    // reports only the latter as offline.
    notice.nResult = result;
    SipDealMessageFn deal;
    void* user;
    {
        // Copied under the lock but called without it: m_mutex is not recursive, so a callback
        // that enters this handler again on the same thread would deadlock.
        std::lock_guard<std::mutex> lock(m_mutex);
        deal = m_deal;
        user = m_pUser;
    }
    if (deal != nullptr && user != nullptr) {
        deal(&notice, static_cast<int>(kSipNetDataRegisterLen), user);
    }
}

}  // namespace Quelt
