/*
 * Carries the client's calls in both directions between message objects and SIP requests and
 * responses. SendInviteReq notes the INVITE's From tag with the message's sequence in m_table, and
 * onInviteRsp uses that entry to tie an answer to its waiting message. Incoming INVITE, BYE and
 * CANCEL requests become notices passed to the attached callback through Post. SendInCallReq and
 * SendResponse work the other way, choosing the SIP message by the dynamic type of the object they
 * get. The callback pair is shared between threads and guarded by m_mutex.
 */
#include "Session/SipInCallHandler.h"

#include <cstring>

#include "Session/SipBody.h"
#include "Session/SipSdp.h"
#include "Session/SipStackCommon.h"
#include "Session/SipStackPdu.h"
#include "Utils/TalkgateLog.h"
#include "Utils/TextUtils.h"
#include "VtCallDefine.h"

namespace Quelt {

namespace {
constexpr const char* kSource = "Session/SipInCallHandler";

// The notice carries the request's real source address, by which the client
// manager credits it to a registered server.
void StampSource(Tarsk::SipStack::CSipRequestPdu* req, tagSipNetData& notice) {
    std::string ip;
    int port = 0;
    // Without a known source the address fields of the notice stay as they were.
    if (SourceAddressOf(req, ip, port)) {
        CopyText(notice.szSrcIp, ip);
        notice.nSrcPort = port;
    }
}
}  // namespace

CSipInCallHandler::CSipInCallHandler(const std::string& localIp) : m_strLocalIp(localIp) {}

Tarsk::Infra::CVersion CSipInCallHandler::getVersion() {
    Tarsk::Infra::CVersion version;
    version.name = "SipInCallHandler";
    version.major = 1;
    version.date = __DATE__;
    return version;
}

void CSipInCallHandler::attachDealMessage(SipDealMessageFn deal, void* user) {
    // A null in either argument leaves the earlier pair in place; only detachDealMessage clears
    // it.
    if (deal == nullptr || user == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_deal = deal;
    m_pUser = user;
}

void CSipInCallHandler::detachDealMessage() {
    // With the table empty, a late answer finds no sequence in onInviteRsp and is dropped there.
    m_table.ClearSequence();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_deal = nullptr;
    m_pUser = nullptr;
}

void CSipInCallHandler::Post(tagSipNetData& notice) {
    SipDealMessageFn deal;
    void* user;
    {
        // The pair is copied under the lock and called outside it, so the callback may attach or
        // detach without deadlocking on this non-recursive mutex.
        std::lock_guard<std::mutex> lock(m_mutex);
        deal = m_deal;
        user = m_pUser;
    }
    if (deal != nullptr && user != nullptr) {
        deal(&notice, static_cast<int>(sizeof(notice)), user);
    }
}

SipMessageTexts CSipInCallHandler::TextsOf(Tarsk::SipStack::CSipPdu* pdu) {
    SipMessageTexts texts;
    texts.nTid = pdu->getTid();
    texts.nCid = pdu->getCid();
    texts.nDid = pdu->getDid();
    ReadSipBody(pdu, texts.strBody);
    ParseHeadValue(pdu, "User-Agent", texts.strUserAgent);
    ParseHeadValue(pdu, "From", texts.strFrom);
    ParseHeadValue(pdu, "To", texts.strTo);
    texts.bHasContact = ParseHeadValue(pdu, "Contact", texts.strContact);
    return texts;
}

// Returns the stack's call id, or a value below 1 on failure. The id alone can't match an answer
// to its message, since the answer may come before the id is returned; the From tag is known
// earlier and serves as the key.
int CSipInCallHandler::SendInviteReq(CBaseMsg* msg, const std::string& serverIp, int serverPort) {
    auto* start = dynamic_cast<CStartVtCallMsg*>(msg);
    if (msg == nullptr || serverPort == 0 || serverIp.empty()) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "parameter invalid %p %d", static_cast<void*>(msg), serverPort);
        return -1;
    }
    if (start == nullptr) {
        return -1;
    }
    std::string target;
    if (!FormatInviteTarget(start->strCalleeNum, serverIp, serverPort, target)) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "buildInitialInvite error, toURL = [%s]", target.c_str());
        return -1;
    }
    Tarsk::SipStack::CSipRequestPdu* req = buildInitialInvite(target.c_str());
    if (req == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "buildInitialInvite error, toURL = [%s]", target.c_str());
        return -1;
    }
    // Done before From is read back below, so the key comes from the header as updateServerUrl
    // left it.
    updateServerUrl(req, "From", serverIp);
    const std::string sdp = BuildSdpOffer(static_cast<unsigned>(start->stPreStartResp.nSessionId),
                                          static_cast<unsigned>(start->stPreStartResp.nSessionVersion),
                                          m_strLocalIp, start->stPreStartResp.nAudioPort, start->nAudioType);
    if (!req->setContent(kSdpContentType, sdp.data(), static_cast<int>(sdp.size()))) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "setContent failed[%s]", target.c_str());
        // The request was never handed to sendInitialInvite, so it has to be released here.
        req->release();
        return -1;
    }
    std::string from;
    ParseHeadValue(req, "From", from);
    const std::string key = FromTagKey(from);
    // Entered before sending: the answer may arrive before sendInitialInvite returns.
    if (!key.empty()) {
        m_table.AddSipSequence(key, start->GetSequence());
    }
    const int cid = sendInitialInvite(req);
    if (cid < 1) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "send [%s] Invite failed[%d]", target.c_str(), cid);
        // No answer will come to remove this entry, so it is taken out at once.
        if (!key.empty()) m_table.DeleteKey(key);
        return cid;
    }
    return cid;
}

void CSipInCallHandler::onInviteRsp(Tarsk::SipStack::CSipResponsePdu* rsp) {
    if (rsp == nullptr) {
        return;
    }
    const int status = rsp->getStatus();
    // These two statuses end here, before the table is touched, so the entry stays for the answer
    // that follows.
    if (status == 100 || status == 101) {
        return;
    }
    char method[64] = {0};
    rsp->getMethod(method, sizeof(method));
    TALKGATE_LOG(TG_LOG_INFO, kSource, "method[%s]:cid = %d, tid = %d, did = %d; iStatue = %d, ", method,
                 rsp->getCid(), rsp->getTid(), rsp->getDid(), status);
    SipMessageTexts texts = TextsOf(rsp);
    if (texts.strFrom.empty()) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "don't have From member");
        return;
    }
    const std::string key = FromTagKey(texts.strFrom);
    int sequence = 0;
    // Fails for an INVITE this handler didn't enter, and also once the entry was removed by an
    // earlier answer or by detachDealMessage.
    if (key.empty() || !m_table.GetSipSequence(key, sequence)) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "FindSipSequence error.");
        return;
    }
    texts.nStatus = status;
    texts.strMethod = method;
    tagSipNetData notice;
    InviteAnswerDecision decision = BuildInviteAnswerNotice(texts, sequence, notice);
    if (decision.bRemoveSequence) {
        m_table.DeleteKey(key);
    }
    // The dialog id if the answer has one, else the call id: did 7 with cid 3 gives 7, did 0 with
    // cid 3 gives 3.
    const int session = texts.nDid > 0 ? texts.nDid : texts.nCid;
    if (decision.bSendAck) {
        Tarsk::SipStack::CSipRequestPdu* ack = buildReqPduInCall("ACK", session, 0, texts.nCid);
        if (ack == nullptr || !sendSipRequest(ack)) {
            TALKGATE_LOG(TG_LOG_ERROR, kSource, "ACK of the answer to [%s] could not be sent",
                         texts.strTo.c_str());
            // Changes the notice before Post below, so the receiver learns of the failed ACK
            // together with the answer.
            MarkAckFailed(notice);
        }
    }
    // Comes after the ACK, which completes the INVITE exchange that the BYE then ends.
    if (decision.bSendBye) {
        Tarsk::SipStack::CSipRequestPdu* bye = buildReqPduInCall("BYE", session, 0, texts.nCid);
        if (bye != nullptr) sendSipRequest(bye);
    }
    // Affects logging only; whether the notice goes out was settled by decision.bPost. Busy (486)
    // and decline (603) are ordinary refusals and are not logged as errors.
    if (status == 302) {
        TALKGATE_LOG(TG_LOG_INFO, kSource, "Move temporarily[%s].", notice.szRedirectNum);
    } else if (status >= 300 && status != 486 && status != 603) {
        TALKGATE_LOG(TG_LOG_INFO, kSource, "Invite response error[%d].", status);
    }
    if (decision.bPost) {
        Post(notice);
    }
}

void CSipInCallHandler::onInvite(Tarsk::SipStack::CSipRequestPdu* req) {
    if (req == nullptr) {
        return;
    }
    // Sent before any parsing, because a provisional answer stops the caller from repeating the
    // INVITE over UDP while the user decides.
    SendAnswer(req->getTid(), 100);
    SipMessageTexts texts = TextsOf(req);
    tagSipNetData notice;
    if (!BuildIncomingInviteNotice(texts, notice)) {
        return;  // no SDP offer: nothing to report
    }
    StampSource(req, notice);
    Post(notice);
}

void CSipInCallHandler::onBye(Tarsk::SipStack::CSipRequestPdu* req) {
    if (req == nullptr) {
        return;
    }
    // The BYE is confirmed here without waiting for the client manager, which only gets the
    // notice.
    SendAnswer(req->getTid(), 200);
    tagSipNetData notice;
    BuildByeNotice(TextsOf(req), notice);
    Post(notice);
}

void CSipInCallHandler::onCancel(Tarsk::SipStack::CSipRequestPdu* req) {
    if (req == nullptr) {
        return;
    }
    tagSipNetData notice;
    BuildCancelNotice(TextsOf(req), notice);
    StampSource(req, notice);
    Post(notice);
}

void CSipInCallHandler::onInfo(Tarsk::SipStack::CSipRequestPdu* req) {
    // The content of an INFO is not read; it is merely confirmed, as is a MESSAGE in onMessage.
    if (req != nullptr) SendAnswer(req->getTid(), 200);
}

void CSipInCallHandler::onMessage(Tarsk::SipStack::CSipRequestPdu* req) {
    if (req != nullptr) SendAnswer(req->getTid(), 200);
}

void CSipInCallHandler::SendAnswer(int tid, int status) {
    Tarsk::SipStack::CSipResponsePdu* rsp = buildResponse(tid, status);
    if (rsp == nullptr || !sendResponse(rsp)) {
        // A failure is only logged, so onInvite and onBye still post their notice.
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "Send response error[%d].", status);
    }
}

// Gives 1 when the request was sent and 0 when it could not be built or sent, or its ids are
// unusable.
int CSipInCallHandler::SendInCallReq(CBaseMsg* msg) {
    if (msg == nullptr) {
        return 0;
    }
    int cid = -1, did = -1, tid = 0;
    const char* method = nullptr;
    if (auto* stop = dynamic_cast<CStopVtCallMsg*>(msg)) {
        cid = stop->nCid;
        did = stop->nDid;
        method = "BYE";
    } else if (auto* bye = dynamic_cast<CByeVtCallMsg*>(msg)) {
        cid = bye->nCid;
        did = bye->nDid;
        method = "BYE";
    } else if (auto* cancel = dynamic_cast<CCancelVtCallMsg*>(msg)) {
        cid = cancel->nCid;
        did = cancel->nDid;
        tid = cancel->nTid;
        method = "CANCEL";
    } else {
        // A message of another type sends nothing and still counts as done, as at the end of
        // SendResponse.
        return 1;
    }
    // Before any answer the call's session is known by its call id only.
    const int session = did > 0 ? did : cid;
    // A BYE needs both ids, a CANCEL just one of them. With cid 5 and did 0 the session is 5: a
    // CANCEL goes out, a BYE returns 0.
    if (session <= 0 || (std::strcmp(method, "BYE") == 0 && (cid <= 0 || did <= 0))) {
        return 0;
    }
    // Only a CANCEL can bring a transaction id; for a BYE tid is still 0.
    Tarsk::SipStack::CSipRequestPdu* req = buildReqPduInCall(method, session, tid > 0 ? tid : 0, cid);
    if (req == nullptr) {
        return 0;
    }
    return sendSipRequest(req) ? 1 : 0;
}

int CSipInCallHandler::SendResponse(CBaseMsg* msg) {
    if (msg == nullptr) {
        return 0;
    }
    if (auto* reject = dynamic_cast<CRejectVtCallMsg*>(msg)) {
        Tarsk::SipStack::CSipResponsePdu* rsp =
            buildResponse(reject->nTid, RejectReasonToSipStatus(reject->nReason));
        if (rsp == nullptr || !sendResponse(rsp)) {
            TALKGATE_LOG(TG_LOG_ERROR, kSource, "HandleRejectVtCall Send response error.");
            return 0;
        }
        return 1;
    }
    if (auto* ring = dynamic_cast<CRingCallMsg*>(msg)) {
        Tarsk::SipStack::CSipResponsePdu* rsp = buildResponse(ring->nTid, 180);
        return rsp != nullptr && sendResponse(rsp) ? 1 : 0;
    }
    if (auto* answer = dynamic_cast<CInviteVtCallMsg*>(msg)) {
        // The port comes from stInviteResp, while audio type and sample rate come from the message
        // itself; video is requested from BuildSdpAnswer only when nVideoPort is above 0.
        const std::string sdp =
            BuildSdpAnswer(static_cast<unsigned>(answer->stInviteResp.nSessionId),
                           static_cast<unsigned>(answer->stInviteResp.nSessionVersion), m_strLocalIp,
                           answer->stInviteResp.nAudioPort, answer->nAudioType, answer->nRemoteSampleRate,
                           answer->nVideoPort > 0);
        Tarsk::SipStack::CSipResponsePdu* rsp = buildResponse(answer->nTid, 200);
        if (rsp == nullptr) {
            TALKGATE_LOG(TG_LOG_ERROR, kSource, "HandleInviteVtCall failed, buildResponse failed!");
            return 0;
        }
        if (!rsp->setContent(kSdpContentType, sdp.data(), static_cast<int>(sdp.size()))) {
            TALKGATE_LOG(TG_LOG_ERROR, kSource, "HandleInviteVtCall failed, setContent SDP failed!");
            // Not yet passed to sendResponse, so it is still this method's to release.
            rsp->release();
            return 0;
        }
        if (!sendResponse(rsp)) {
            TALKGATE_LOG(TG_LOG_ERROR, kSource, "send response error[%s].", answer->strCallText.c_str());
            return 0;
        }
        return 1;
    }
    return 1;
}

}  // namespace Quelt
