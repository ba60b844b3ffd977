/*
 * Turns the texts of one received SIP message into a notice record and, for answers to an INVITE,
 * into a decision on posting, ACK, BYE and the sequence table. The builders clear the record, set
 * the ids and then add what the SDP parsers and header helpers find, so a value that is absent
 * stays zero or empty. An SDP body first passes through SdpTextFromBody, and its call type decides
 * which fields an incoming INVITE fills. Nothing is sent or stored here: the caller acts on the
 * record and the decision.
 */
#include "Session/SipInCallNotice.h"

#include <cstdio>
#include <cstring>

#include "Session/SipSdp.h"
#include "Session/SipStackCommon.h"
#include "Utils/TextUtils.h"

namespace Quelt {

namespace {

// Counts characters without a terminator; a URI of exactly 127 still passes.
constexpr size_t kMaxUriLen = 127;

// Zeroing by memset holds only while the record consists of plain numbers and char arrays; a
// std::string member would be destroyed by it.
void ClearNotice(tagSipNetData& notice) { std::memset(&notice, 0, sizeof(notice)); }

// Has to run after ClearNotice, which would wipe the ids again.
void SetIds(const SipMessageTexts& msg, tagSipNetData& notice) {
    notice.nTid = msg.nTid;
    notice.nCid = msg.nCid;
    notice.nDid = msg.nDid;
}

// The video-talk fields of an SDP body: audio of the first known encoding,
// address and ports.
void FillVtMedia(const std::string& sdp, tagSipNetData& notice) {
    // The locals start from the present fields because the parser leaves its outputs alone when
    // the SDP has no audio line. Values read earlier by ParseAudioParam then survive.
    int type = notice.nAudioType, bits = notice.nAudioBits, rate = notice.nSampleRate;
    ParseAudioParamVt(sdp, type, bits, rate);
    notice.nAudioType = type;
    notice.nAudioBits = bits;
    notice.nSampleRate = rate;
    std::string ip = TextOf(notice.szMediaIp);
    int audioPort = notice.nAudioPort, videoPort = notice.nVideoPort;
    ParseRtpInfoVt(sdp, ip, audioPort, videoPort);
    CopyText(notice.szMediaIp, ip);
    notice.nAudioPort = audioPort;
    notice.nVideoPort = videoPort;
}

// A user part into a text field, only when one is found.
template <size_t N>
void CopyUser(char (&dst)[N], const std::string& value, bool toEndWithoutAt) {
    std::string user;
    if (UserOfHeaderValue(value, toEndWithoutAt, user)) {
        CopyText(dst, user);
    }
}

// An empty host is not copied, so szToHost keeps its earlier content; without a user part the
// whole party is left out.
void CopyToParty(const SipMessageTexts& msg, tagSipNetData& notice) {
    std::string user, host;
    int port = notice.nToPort;
    if (UserInfoOfHeaderValue(msg.strTo, user, host, port)) {
        CopyText(notice.szToUser, user);
        if (!host.empty()) CopyText(notice.szToHost, host);
        notice.nToPort = port;
    }
}

}  // namespace

bool BuildIncomingInviteNotice(const SipMessageTexts& invite, tagSipNetData& notice) {
    // Checked before ClearNotice, which is what keeps the caller's record intact on false.
    const std::string sdp = SdpTextFromBody(invite.strBody.data(), invite.strBody.size());
    if (sdp.empty()) {
        return false;
    }
    ClearNotice(notice);
    int type = 0, bits = 0, rate = 0;
    // Reads the first rtpmap of the whole body. If video comes first with H264/90000, this gives
    // an unknown type and 90000; for a video-talk call FillVtMedia then replaces both from the
    // audio section.
    ParseAudioParam(sdp, type, bits, rate);
    notice.nAudioType = type;
    notice.nAudioBits = bits;
    notice.nSampleRate = rate;

    std::string channel, ip;
    int rtpPort = 0;
    ParseRtpInfo(true, sdp, channel, ip, rtpPort);
    CopyText(notice.szReceiveChannel, channel);
    CopyText(notice.szMediaIp, ip);
    notice.nRtpPort = rtpPort;
    CopyText(notice.szUserAgent, invite.strUserAgent);

    // Preset because ParseCallType leaves it alone when the session name is absent or unknown:
    // such an INVITE counts as a video-talk call.
    int callType = SIP_CALLTYPE_VTCALL;
    ParseCallType(sdp, callType);
    notice.nCallType = callType;

    if (callType == SIP_CALLTYPE_VTCALL) {
        FillVtMedia(sdp, notice);
        std::string user, host;
        int port = 0;
        if (UserInfoOfHeaderValue(invite.strFrom, user, host, port)) {
            CopyText(notice.szPeerUser, user);
        }
        CopyToParty(invite, notice);
    } else {
        if (callType == SIP_CALLTYPE_SINGLE) {
            // The record has one address and one port for both directions. They start as the
            // receive values, so a send line that names only a channel keeps them, while a fuller
            // one overrides them.
            std::string sendChannel, sendIp = TextOf(notice.szMediaIp);
            int sendPort = notice.nRtpPort;
            ParseRtpInfo(false, sdp, sendChannel, sendIp, sendPort);
            CopyText(notice.szSendChannel, sendChannel);
            CopyText(notice.szMediaIp, sendIp);
            notice.nRtpPort = sendPort;
        } else {
            CopyText(notice.szSendChannel, TextOf(notice.szReceiveChannel));
        }
        std::string party;
        ParseCaller(sdp, party);
        CopyText(notice.szTransmitParty, party);
        // The call number is the called side for a single call and the calling side for a group
        // call.
        CopyUser(notice.szCallNum, callType == SIP_CALLTYPE_SINGLE ? invite.strTo : invite.strFrom, true);
    }
    SetIds(invite, notice);
    notice.nKind = SIPNET_KIND_INVITE;
    notice.nIsResponse = 0;
    return true;
}

InviteAnswerDecision BuildInviteAnswerNotice(const SipMessageTexts& answer, int sequence,
                                             tagSipNetData& notice) {
    InviteAnswerDecision decision;
    const int status = answer.nStatus;
    // Returns before the clear, with every flag false and the record untouched.
    if (status == 100 || status == 101) {
        return decision;
    }
    ClearNotice(notice);
    SetIds(answer, notice);
    notice.nStatus = status;
    notice.nIsResponse = 1;
    notice.nSequence = sequence;
    // Success is the starting point; the branches for failed answers set it back to false.
    notice.nResult = true;
    CopyText(notice.szMethod, answer.strMethod);

    if (status == 180) {
        notice.nKind = SIPNET_KIND_RINGING;
        notice.nIsResponse = 0;
        decision.bPost = true;
    } else if (status >= 200 && status < 300) {
        notice.nKind = SIPNET_KIND_INVITE;
        notice.nCallType = SIP_CALLTYPE_VTCALL;
        // Set before the body is examined, since a 2xx needs its ACK whether or not its SDP is
        // usable.
        decision.bSendAck = true;
        decision.bRemoveSequence = true;
        decision.bPost = true;
        const std::string sdp = SdpTextFromBody(answer.strBody.data(), answer.strBody.size());
        if (sdp.empty()) {
            // RFC 3264 section 4: an offer in the INVITE is answered in the 2xx.
            // Without it there is no media to set up.
            notice.nResult = false;
            notice.nStatus = kStatusNoSdpAnswer;
            decision.bSendBye = true;
        } else {
            FillVtMedia(sdp, notice);
            // An answer repeats the To of the request, so the peer of an outgoing call stands in
            // To, not in From as for an incoming INVITE.
            CopyUser(notice.szPeerUser, answer.strTo, false);
            CopyToParty(answer, notice);
        }
    } else if (status == 302) {
        std::string number;
        if (!answer.bHasContact || !UserOfHeaderValue(answer.strContact, false, number)) {
            return decision;  // nothing to redirect to
        }
        notice.nKind = SIPNET_KIND_INVITE;
        CopyText(notice.szRedirectNum, number);
        decision.bPost = true;
    } else if (status == 486 || status == 603) {
        notice.nKind = SIPNET_KIND_BUSY;
        notice.nResult = false;
        decision.bRemoveSequence = true;
        decision.bPost = true;
    } else {
        notice.nKind = SIPNET_KIND_INVITE;
        notice.nResult = false;
        // Splits the remaining statuses: 183 is provisional, so nothing is posted and the entry
        // stays, while 404 is final, so it is posted and the entry goes.
        decision.bRemoveSequence = status >= 200;
        decision.bPost = status >= 200;
    }
    return decision;
}

// Call it after BuildInviteAnswerNotice, which clears the record. The kind, ids and sequence
// number set there stay, so the notice still belongs to the same INVITE.
void MarkAckFailed(tagSipNetData& notice) {
    notice.nResult = false;
    notice.nStatus = kStatusAckFailed;
}

void BuildByeNotice(const SipMessageTexts& bye, tagSipNetData& notice) {
    ClearNotice(notice);
    SetIds(bye, notice);
    notice.nKind = SIPNET_KIND_BYE;
    CopyUser(notice.szCallNum, bye.strTo, true);
    CopyUser(notice.szTransmitParty, bye.strFrom, true);
}

void BuildCancelNotice(const SipMessageTexts& cancel, tagSipNetData& notice) {
    ClearNotice(notice);
    SetIds(cancel, notice);
    notice.nKind = SIPNET_KIND_CANCEL;
    CopyToParty(cancel, notice);
    std::string user, host;
    int port = 0;
    if (UserInfoOfHeaderValue(cancel.strFrom, user, host, port)) {
        CopyText(notice.szPeerUser, user);
    }
}

bool FormatInviteTarget(const std::string& callee, const std::string& serverIp, int serverPort,
                        std::string& uri) {
    // The fixed parts take 6 characters. With a 15-character address and a 5-digit port, 101 are
    // left for the callee. The caller's uri changes only on success.
    std::string text = "sip:" + callee + "@" + serverIp + ":" + std::to_string(serverPort);
    if (text.size() > kMaxUriLen) {
        return false;
    }
    uri = text;
    return true;
}

bool FormatServerTarget(const std::string& serverIp, int serverPort, std::string& uri) {
    std::string text = "sip:" + serverIp + ":" + std::to_string(serverPort);
    if (text.size() > kMaxUriLen) {
        return false;
    }
    uri = text;
    return true;
}

}  // namespace Quelt
