#include <gtest/gtest.h>

#include <string>

#include "Session/SipInCallNotice.h"
#include "Session/SipSdp.h"

namespace {

using namespace Quelt;

const std::string kDoorSdp =
    "v=0\r\no=- 5 5 IN IP4 192.168.0.50\r\ns=vtcall\r\nc=IN IP4 192.168.0.50\r\nt=0 0\r\n"
    "m=audio 15000 RTP/AVP 8 0\r\na=rtpmap:8 PCMA/8000\r\na=rtpmap:0 PCMU/8000\r\n"
    "m=video 15002 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n";

SipMessageTexts DoorInvite() {
    SipMessageTexts m;
    m.nTid = 7;
    m.nCid = 8;
    m.nDid = 9;
    m.strBody = kDoorSdp;
    m.strUserAgent = "DoorStation V2";
    m.strFrom = "<sip:1%232%23101@192.168.0.50:5060>;tag=abc";
    m.strTo = "<sip:8001@192.168.0.10:5080>";
    return m;
}

TEST(IncomingInviteNoticeTest, VideoTalkCall) {
    tagSipNetData n;
    ASSERT_TRUE(BuildIncomingInviteNotice(DoorInvite(), n));
    EXPECT_EQ(n.nKind, SIPNET_KIND_INVITE);
    EXPECT_EQ(n.nIsResponse, 0);
    EXPECT_EQ(n.nCallType, 2);
    EXPECT_EQ(n.nAudioType, AUDIO_TYPE_PCMU) << "first known encoding of the audio section";
    EXPECT_EQ(n.nAudioBits, 16);
    EXPECT_EQ(n.nSampleRate, 8000);
    EXPECT_STREQ(n.szMediaIp, "192.168.0.50");
    EXPECT_EQ(n.nAudioPort, 15000);
    EXPECT_EQ(n.nVideoPort, 15002);
    EXPECT_STREQ(n.szPeerUser, "1#2#101");
    EXPECT_STREQ(n.szToUser, "8001");
    EXPECT_STREQ(n.szToHost, "192.168.0.10");
    EXPECT_EQ(n.nToPort, 5080);
    EXPECT_STREQ(n.szUserAgent, "DoorStation V2");
    EXPECT_EQ(n.nTid, 7);
    EXPECT_EQ(n.nCid, 8);
    EXPECT_EQ(n.nDid, 9);
}

TEST(IncomingInviteNoticeTest, BodyWithTrailingZeroByteIsParsed) {
    SipMessageTexts m = DoorInvite();
    m.strBody.push_back('\0');
    tagSipNetData n;
    ASSERT_TRUE(BuildIncomingInviteNotice(m, n));
    EXPECT_EQ(n.nVideoPort, 15002);
}

TEST(IncomingInviteNoticeTest, NoBodyPostsNothing) {
    SipMessageTexts m = DoorInvite();
    m.strBody.clear();
    tagSipNetData n;
    n.nKind = 77;
    EXPECT_FALSE(BuildIncomingInviteNotice(m, n));
    EXPECT_EQ(n.nKind, 77);
    m.strBody = std::string(1, '\0');
    EXPECT_FALSE(BuildIncomingInviteNotice(m, n));
}

TEST(IncomingInviteNoticeTest, SingleAndGroupCalls) {
    const std::string group =
        "v=0\r\ns=GroupCall\r\na=rtpmap:97 PCM/16000\r\na=ReceiveChannel: g1 239.1.1.1 30000\r\n"
        "a=TransmitParty: 1#1#1\r\n";
    SipMessageTexts m = DoorInvite();
    m.strBody = group;
    m.strFrom = "<sip:9%23100@10.0.0.1>";
    m.strTo = "<sip:8001@10.0.0.2>";
    tagSipNetData n;
    ASSERT_TRUE(BuildIncomingInviteNotice(m, n));
    EXPECT_EQ(n.nCallType, 1);
    EXPECT_EQ(n.nAudioType, AUDIO_TYPE_PCM);
    EXPECT_EQ(n.nSampleRate, 16000);
    EXPECT_STREQ(n.szReceiveChannel, "g1");
    EXPECT_STREQ(n.szSendChannel, "g1") << "a group call sends on its receive channel";
    EXPECT_STREQ(n.szMediaIp, "239.1.1.1");
    EXPECT_EQ(n.nRtpPort, 30000);
    EXPECT_STREQ(n.szTransmitParty, "1#1#1");
    EXPECT_STREQ(n.szCallNum, "9#100") << "group: number of the From value";

    m.strBody =
        "v=0\r\ns=SingleCall\r\na=ReceiveChannel: r1 10.0.0.1 30000\r\na=SendChannel: s1 10.0.0.9 30002\r\n";
    m.strTo = "<sip:7%23700>";
    ASSERT_TRUE(BuildIncomingInviteNotice(m, n));
    EXPECT_EQ(n.nCallType, 0);
    EXPECT_STREQ(n.szSendChannel, "s1");
    EXPECT_STREQ(n.szMediaIp, "10.0.0.9") << "a single call sends to the send channel";
    EXPECT_EQ(n.nRtpPort, 30002);
    EXPECT_STREQ(n.szCallNum, "7#700") << "single: number of the To value, to its end without '@'";
    EXPECT_STREQ(n.szPeerUser, "");
}

struct NoticeAnswerCase {
    const char* what;
    int status;
    std::string body;
    bool hasContact;
    std::string contact;
    bool post, ack, bye, remove;
    int kind;
    bool result;
    int noticeStatus;
};

TEST(InviteAnswerNoticeTest, DecisionsPerStatus) {
    const std::string answerSdp = BuildSdpAnswer(1, 1, "10.0.0.9", 16000, AUDIO_TYPE_PCMU, 8000, true);
    const NoticeAnswerCase cases[] = {
        {"trying", 100, "", false, "", false, false, false, false, 0, false, 0},
        {"101", 101, "", false, "", false, false, false, false, 0, false, 0},
        {"ringing", 180, "", false, "", true, false, false, false, SIPNET_KIND_RINGING, true, 180},
        {"session progress is not a failure", 183, answerSdp, false, "", false, false, false, false, 0, false,
         0},
        {"ok", 200, answerSdp, false, "", true, true, false, true, SIPNET_KIND_INVITE, true, 200},
        {"accepted", 202, answerSdp, false, "", true, true, false, true, SIPNET_KIND_INVITE, true, 202},
        {"ok without sdp", 200, "", false, "", true, true, true, true, SIPNET_KIND_INVITE, false, 488},
        {"redirect", 302, "", true, "<sip:1%23301@10.0.0.3>", true, false, false, false, SIPNET_KIND_INVITE,
         true, 302},
        {"redirect without contact", 302, "", false, "", false, false, false, false, 0, false, 0},
        {"moved permanently", 301, "", true, "<sip:1@h>", true, false, false, true, SIPNET_KIND_INVITE, false,
         301},
        {"not found", 404, "", false, "", true, false, false, true, SIPNET_KIND_INVITE, false, 404},
        {"busy", 486, "", false, "", true, false, false, true, SIPNET_KIND_BUSY, false, 486},
        {"decline", 603, "", false, "", true, false, false, true, SIPNET_KIND_BUSY, false, 603},
    };
    for (const auto& c : cases) {
        SipMessageTexts m;
        m.nStatus = c.status;
        m.nTid = 1;
        m.nCid = 2;
        m.nDid = 3;
        m.strMethod = "INVITE";
        m.strBody = c.body;
        m.bHasContact = c.hasContact;
        m.strContact = c.contact;
        m.strTo = "<sip:1001@10.0.0.2>;tag=x";
        tagSipNetData n;
        InviteAnswerDecision d = BuildInviteAnswerNotice(m, 55, n);
        EXPECT_EQ(d.bPost, c.post) << c.what;
        EXPECT_EQ(d.bSendAck, c.ack) << c.what;
        EXPECT_EQ(d.bSendBye, c.bye) << c.what;
        EXPECT_EQ(d.bRemoveSequence, c.remove) << c.what;
        if (!c.post) continue;
        EXPECT_EQ(n.nKind, c.kind) << c.what;
        EXPECT_EQ(n.nResult, c.result) << c.what;
        EXPECT_EQ(n.nStatus, c.noticeStatus) << c.what;
        EXPECT_EQ(n.nSequence, 55) << c.what;
        EXPECT_EQ(n.nCid, 2) << c.what;
        EXPECT_STREQ(n.szMethod, "INVITE") << c.what;
        EXPECT_EQ(n.nIsResponse, c.status == 180 ? 0 : 1) << c.what;
    }
}

TEST(InviteAnswerNoticeTest, OkCarriesTheAnswerMediaAndCallee) {
    SipMessageTexts m;
    m.nStatus = 200;
    m.strBody = BuildSdpAnswer(1, 1, "10.0.0.9", 16000, AUDIO_TYPE_PCM, 16000, true);
    m.strTo = "<sip:1%232%23301@10.0.0.2>;tag=x";
    tagSipNetData n;
    BuildInviteAnswerNotice(m, 1, n);
    EXPECT_EQ(n.nCallType, 2);
    EXPECT_EQ(n.nAudioType, AUDIO_TYPE_PCM);
    EXPECT_EQ(n.nSampleRate, 16000);
    EXPECT_STREQ(n.szMediaIp, "10.0.0.9");
    EXPECT_EQ(n.nAudioPort, 16000);
    EXPECT_EQ(n.nVideoPort, 0);
    EXPECT_STREQ(n.szPeerUser, "1#2#301");

    MarkAckFailed(n);
    EXPECT_FALSE(n.nResult);
    EXPECT_EQ(n.nStatus, 500);
}

TEST(InviteAnswerNoticeTest, RedirectNumber) {
    SipMessageTexts m;
    m.nStatus = 302;
    m.bHasContact = true;
    m.strContact = "<sip:1%23301@10.0.0.3:5060>";
    tagSipNetData n;
    ASSERT_TRUE(BuildInviteAnswerNotice(m, 1, n).bPost);
    EXPECT_STREQ(n.szRedirectNum, "1#301");

    m.strContact = "<sip:>";  // malformed: no number
    EXPECT_FALSE(BuildInviteAnswerNotice(m, 1, n).bPost);
}

TEST(InDialogNoticeTest, ByeAndCancel) {
    SipMessageTexts bye;
    bye.nTid = 4;
    bye.nCid = 5;
    bye.nDid = 6;
    bye.strFrom = "<sip:1%23101@10.0.0.1>;tag=1";
    bye.strTo = "<sip:8001@10.0.0.2>";
    tagSipNetData n;
    BuildByeNotice(bye, n);
    EXPECT_EQ(n.nKind, SIPNET_KIND_BYE);
    EXPECT_STREQ(n.szCallNum, "8001");
    EXPECT_STREQ(n.szTransmitParty, "1#101");
    EXPECT_EQ(n.nDid, 6);

    bye.strTo = "<sip:@x>";  // '@' right after the scheme: no user
    bye.strFrom = "<s";      // too short to hold a user
    BuildByeNotice(bye, n);
    EXPECT_STREQ(n.szCallNum, "");
    EXPECT_STREQ(n.szTransmitParty, "");

    SipMessageTexts cancel;
    cancel.nCid = 5;
    cancel.nDid = 6;
    cancel.strFrom = "<sip:1%23101@10.0.0.1>;tag=1";
    cancel.strTo = "<sip:8001@10.0.0.2:5080>";
    BuildCancelNotice(cancel, n);
    EXPECT_EQ(n.nKind, SIPNET_KIND_CANCEL);
    EXPECT_STREQ(n.szPeerUser, "1#101");
    EXPECT_STREQ(n.szToUser, "8001");
    EXPECT_STREQ(n.szToHost, "10.0.0.2");
    EXPECT_EQ(n.nToPort, 5080);
}

TEST(TargetUriTest, BoundedTo127Characters) {
    std::string uri = "kept";
    EXPECT_TRUE(FormatInviteTarget("1#2#301", "10.0.0.1", 5060, uri));
    EXPECT_EQ(uri, "sip:1#2#301@10.0.0.1:5060");
    EXPECT_TRUE(FormatServerTarget("10.0.0.1", 5060, uri));
    EXPECT_EQ(uri, "sip:10.0.0.1:5060");
    EXPECT_FALSE(FormatInviteTarget(std::string(120, '1'), "10.0.0.1", 5060, uri));
    EXPECT_EQ(uri, "sip:10.0.0.1:5060");
    EXPECT_FALSE(FormatServerTarget(std::string(200, 'h'), 1, uri));
}

}  // namespace
