/*
 * Tests the SDP text that is written for calls, the parsers that read a peer's SDP, and the
 * reading of a body out of a SIP message. Offers and answers are split into lines and compared in
 * order, and a helper checks that each listed payload has an rtpmap in its own media section.
 * Parser tests preset their outputs with marker values, which shows whether a failed parse leaves
 * them alone. The last part runs ReadSipBody against two small PDU types that treat a too small
 * buffer differently: one refuses and reports the size, the other cuts the text and reports
 * success.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Session/SipBody.h"
#include "Session/SipSdp.h"

namespace {

using namespace Quelt;

// Splits at the given line end and drops it. A last line without one is reported and left out; the
// break is needed because pos could not move on from npos.
std::vector<std::string> Lines(const std::string& sdp, const std::string& eol = "\r\n") {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < sdp.size()) {
        size_t end = sdp.find(eol, pos);
        EXPECT_NE(end, std::string::npos) << "every line ends with the line end";
        if (end == std::string::npos) break;
        lines.push_back(sdp.substr(pos, end - pos));
        pos = end + eol.size();
    }
    return lines;
}

// Every payload of every media line must have its rtpmap (RFC 4566 section 6
// for dynamic payloads), within that media section.
void ExpectEveryPayloadMapped(const std::string& sdp, const std::string& what) {
    std::vector<std::string> lines = Lines(sdp);
    std::set<std::string> listed, mapped;
    // Judges the section just finished and clears both sets. Payload numbers may be reused between
    // sections, as 97 is for audio and video in the PCM offer, so a mapping must not carry over.
    auto flush = [&] {
        for (const auto& pt : listed)
            EXPECT_TRUE(mapped.count(pt)) << what << ": payload " << pt << " unmapped";
        listed.clear();
        mapped.clear();
    };
    for (const auto& line : lines) {
        if (line.rfind("m=", 0) == 0) {
            flush();
            // The first three words are media, port and protocol; what remains on the line are
            // payload numbers. For "m=audio 40000 RTP/AVP 0 97" the set becomes 0 and 97.
            std::istringstream in(line);
            std::string media, port, proto, pt;
            in >> media >> port >> proto;
            while (in >> pt) listed.insert(pt);
        } else if (line.rfind("a=rtpmap:", 0) == 0) {
            // The prefix is 9 characters long. In "a=rtpmap:97 PCM/16000" the first space is at
            // 11, so 11 - 9 = 2 characters are taken: 97.
            mapped.insert(line.substr(9, line.find(' ') - 9));
        }
    }
    // No further media line follows the last section, so it has to be checked here.
    flush();
}

TEST(SdpOfferTest, PcmOfferLinesInOrderWithoutZeroByte) {
    // The two numbers become session id and version in the o= line. The video line has port 0,
    // which in SDP marks a stream that is not in use.
    std::string sdp = BuildSdpOffer(123, 456, "192.168.1.20", 40000, AUDIO_TYPE_PCM);
    EXPECT_EQ(sdp.find('\0'), std::string::npos) << "the body carries no zero byte";
    EXPECT_EQ(Lines(sdp),
              (std::vector<std::string>{
                  "v=0", "o=- 123 456 IN IP4 192.168.1.20", "s=vtcall", "c=IN IP4 192.168.1.20", "t=0 0",
                  "m=audio 40000 RTP/AVP 0 97", "a=rtpmap:97 PCM/16000", "a=rtpmap:0 PCMU/8000", "a=sendrecv",
                  "m=video 0 RTP/AVP 97", "c=IN IP4 192.168.1.20", "a=recvonly", "a=rtpmap:97 H264/90000"}));
}

TEST(SdpOfferTest, EveryAudioTypeMapsBothListedPayloads) {
    // The range goes past the named types at both ends: 0 is unknown and 9 lies beyond the highest
    // number that ConvertAudioType is shown to give, 8.
    for (int type = 0; type <= 9; ++type) {
        // 4294967295 is the largest 32-bit unsigned value; printed as a signed int it would come
        // out as -1.
        std::string sdp = BuildSdpOffer(4294967295u, 1, "10.0.0.1", 5000, type);
        ExpectEveryPayloadMapped(sdp, "offer type " + std::to_string(type));
        EXPECT_NE(sdp.find("o=- 4294967295 1 IN IP4 10.0.0.1\r\n"), std::string::npos);
    }
}

struct AnswerCase {
    int audioType;
    int sampleRate;
    std::vector<std::string> audioLines;  // from "m=audio" up to the video line
};

TEST(SdpAnswerTest, AudioSectionPerType) {
    // PCMU and the unknown type are answered with payload 0, the others with 97. The clock rate
    // follows the offer, but the G726 row passes rate 0 and expects 8000. The PCM row also keeps
    // an rtpmap for payload 0, though its media line lists only 97.
    const AnswerCase cases[] = {
        {AUDIO_TYPE_PCMU,
         8000,
         {"m=audio 6000 RTP/AVP 0", "c=IN IP4 127.0.0.1", "a=sendrecv", "a=rtpmap:0 PCMU/8000"}},
        {AUDIO_TYPE_PCM,
         16000,
         {"m=audio 6000 RTP/AVP 97", "c=IN IP4 127.0.0.1", "a=sendrecv", "a=rtpmap:97 PCM/16000",
          "a=rtpmap:0 PCMU/8000"}},
        // Payload 97 names the offered encoding and clock rate.
        {AUDIO_TYPE_G711A,
         8000,
         {"m=audio 6000 RTP/AVP 97", "c=IN IP4 127.0.0.1", "a=sendrecv", "a=rtpmap:97 G711A/8000"}},
        {AUDIO_TYPE_AAC,
         16000,
         {"m=audio 6000 RTP/AVP 97", "c=IN IP4 127.0.0.1", "a=sendrecv", "a=rtpmap:97 AAC/16000"}},
        {AUDIO_TYPE_G726,
         0,
         {"m=audio 6000 RTP/AVP 97", "c=IN IP4 127.0.0.1", "a=sendrecv", "a=rtpmap:97 G726/8000"}},
        // An encoding we do not know is answered with PCMU.
        {AUDIO_TYPE_UNKNOWN,
         8000,
         {"m=audio 6000 RTP/AVP 0", "c=IN IP4 127.0.0.1", "a=sendrecv", "a=rtpmap:0 PCMU/8000"}},
    };
    for (const auto& c : cases) {
        std::string sdp = BuildSdpAnswer(7, 8, "127.0.0.1", 6000, c.audioType, c.sampleRate, true);
        EXPECT_EQ(sdp.find('\0'), std::string::npos);
        std::vector<std::string> lines = Lines(sdp);
        // Guards the iterator arithmetic below: five session lines, the audio section, then four
        // video lines. For PCMU that is 5 + 4 + 4 = 13. ASSERT ends the test here, since a shorter
        // list would be read out of range.
        ASSERT_GE(lines.size(), 5u + c.audioLines.size() + 4);
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5),
                  (std::vector<std::string>{"v=0", "o=- 7 8 IN IP4 127.0.0.1", "s=vtcall",
                                            "c=IN IP4 127.0.0.1", "t=0 0"}));
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 5, lines.begin() + 5 + c.audioLines.size()),
                  c.audioLines)
            << "type " << c.audioType;
        EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
                  (std::vector<std::string>{"m=video 0 RTP/AVP 97", "c=IN IP4 127.0.0.1", "a=sendrecv",
                                            "a=rtpmap:97 H264/90000"}));
        ExpectEveryPayloadMapped(sdp, "answer type " + std::to_string(c.audioType));
    }
    // An audio-only offer gets an audio-only answer (as many media lines as offered).
    const std::string audioOnly = BuildSdpAnswer(7, 8, "127.0.0.1", 6000, AUDIO_TYPE_PCMU, 8000, false);
    EXPECT_EQ(audioOnly.find("m=video"), std::string::npos) << audioOnly;
    EXPECT_EQ(Lines(audioOnly).back(), "a=rtpmap:0 PCMU/8000");
}

TEST(SdpServerBodiesTest, FixedBodiesAndRingingBody) {
    // This body ends its lines with a bare LF and puts video before audio; the request and ringing
    // bodies use CRLF. Such differences are part of the expected text.
    EXPECT_EQ(BuildServerReInviteAnswerBody("10.1.1.1"),
              "v=0\nc=IN IP4 10.1.1.1\nm=video 20001 RTP/AVP 96\na=framerate:25.000000\n"
              "a=rtpmap:96 H264/90000\nm=audio 20000 RTP/AVP 97\na=rtpmap:97 PCM/16000\n");
    EXPECT_EQ(BuildServerRequestBody("10.1.1.1"),
              "v=0\r\no=0 0 0 IN IP4 10.1.1.1\r\ns=Tarsk VT 1.5\r\nc=IN IP4 10.1.1.1\r\nt=0 0\r\n"
              "m=audio 15013 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=sendrecv\r\n");
    std::string ringing = BuildServerRingingBody("H265");
    EXPECT_EQ(ringing,
              "v=0\r\no=0 0 0 IN IP4 224.0.2.14\r\ns=Tarsk VT 1.5\r\nc=IN IP4 224.0.2.14\r\nt=0 0\r\n"
              "m=video 30000 RTP/AVP 96\r\na=framerate:25.000000\r\na=rtpmap:96 H265/90000\r\n"
              "m=audio 30001 RTP/AVP 97\r\na=rtpmap:97 PCM/16000\r\n");
    EXPECT_EQ(ringing.find('\0'), std::string::npos) << "the relayed ringing body carries no zero byte";
    // The codec name is inserted as given, so an empty one leaves just the slash and the rate.
    EXPECT_NE(BuildServerRingingBody("").find("a=rtpmap:96 /90000\r\n"), std::string::npos);
}

TEST(SdpTextTest, ZeroByteEndsTheText) {
    const char withZero[] = "v=0\r\ns=vtcall\r\n\0garbage";
    // Taking one off sizeof drops the literal's own terminator, so the length still covers the
    // inner zero byte and the text after it, which must be cut.
    EXPECT_EQ(SdpTextFromBody(withZero, sizeof(withZero) - 1), "v=0\r\ns=vtcall\r\n");
    EXPECT_EQ(SdpTextFromBody("abc", 3), "abc");
    EXPECT_EQ(SdpTextFromBody(nullptr, 5), "");
}

// G711U and PCMU share number 5, so the way back through AudioTypeName gives PCMU for both. Lower
// case, a trailing space or an unlisted name gives 0.
TEST(ConvertAudioTypeTest, ExactCaseSensitiveNames) {
    const std::pair<const char*, int> cases[] = {
        {"PCM", 1},    {"G711A", 2}, {"AMR", 3},  {"G726", 4}, {"G711U", 5}, {"PCMU", 5}, {"G72353", 6},
        {"G72363", 7}, {"AAC", 8},   {"pcmu", 0}, {"PCMA", 0}, {"", 0},      {"PCM ", 0}, {"H264", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConvertAudioType(c.first), c.second) << '"' << c.first << '"';
    }
    EXPECT_EQ(AudioTypeName(5), "PCMU");
    EXPECT_EQ(AudioTypeName(1), "PCM");
    EXPECT_EQ(AudioTypeName(0), "");
}

const char kDoorOffer[] =
    "v=0\r\n"
    "o=- 1 1 IN IP4 192.168.0.50\r\n"
    "s=vtcall\r\n"
    "c=IN IP4 192.168.0.50\r\n"
    "t=0 0\r\n"
    "m=audio 15000 RTP/AVP 8 0\r\n"
    "a=rtpmap:8 PCMA/8000\r\n"
    "a=rtpmap:0 PCMU/8000\r\n"
    "m=video 15002 RTP/AVP 96\r\n"
    "a=rtpmap:96 H264/90000\r\n";

// The first rtpmap decides, even when its encoding is unknown: kDoorOffer starts with PCMA, so the
// result is success with type 0 and rate 8000. ParseAudioParamVt, tested next, goes on to PCMU for
// the same text and gives 5.
TEST(SdpParseTest, AudioParamTakesFirstRtpmapAnywhere) {
    int type = -9, bits = -9, rate = -9;
    EXPECT_EQ(ParseAudioParam(kDoorOffer, type, bits, rate), 0);
    EXPECT_EQ(type, 0) << "PCMA is not a name of the table";
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(rate, 8000);

    type = bits = rate = -9;
    EXPECT_EQ(ParseAudioParam("v=0\r\ns=x\r\n", type, bits, rate), -1);
    EXPECT_EQ(type, -9);
    EXPECT_EQ(rate, -9);
}

TEST(SdpParseTest, AudioParamVtSkipsUnknownEncodings) {
    // Looks for the first known encoding after the audio line. When rtpmaps exist but none is
    // known, the call fails with type set to 0 and leaves bits and rate alone; without a usable
    // rtpmap all three outputs keep their -9.
    struct Case {
        const char* what;
        std::string body;
        int result, type, bits, rate;
    } cases[] = {
        {"second rtpmap known", kDoorOffer, 0, 5, 16, 8000},
        {"pcm first", "m=audio 1 RTP/AVP 97\r\na=rtpmap:97 PCM/16000\r\n", 0, 1, 16, 16000},
        {"lf line ends", "m=audio 1 RTP/AVP 97\na=rtpmap:97 G711U/8000\n", 0, 5, 16, 8000},
        {"none known", "m=audio 1 RTP/AVP 8\r\na=rtpmap:8 PCMA/8000\r\n", -1, 0, -9, -9},
        {"no rtpmap", "m=audio 1 RTP/AVP 0\r\n", -1, -9, -9, -9},
        {"no audio line", "a=rtpmap:0 PCMU/8000\r\n", -1, -9, -9, -9},
        {"rtpmap before audio line ignored",
         "a=rtpmap:0 PCMU/8000\r\nm=audio 1 RTP/AVP 97\r\na=rtpmap:97 AAC/44100\r\n", 0, 8, 16, 44100},
        {"malformed rtpmap skipped", "m=audio 1 RTP/AVP 0\r\na=rtpmap:97\r\na=rtpmap:0 PCMU/8000\r\n", 0, 5,
         16, 8000},
    };
    for (const auto& c : cases) {
        int type = -9, bits = -9, rate = -9;
        EXPECT_EQ(ParseAudioParamVt(c.body, type, bits, rate), c.result) << c.what;
        EXPECT_EQ(type, c.type) << c.what;
        EXPECT_EQ(bits, c.bits) << c.what;
        EXPECT_EQ(rate, c.rate) << c.what;
    }
}

TEST(SdpParseTest, RtpInfoVtGivesAddressAndPorts) {
    std::string ip = "unchanged";
    int audio = -1, video = -1;
    EXPECT_EQ(ParseRtpInfoVt(kDoorOffer, ip, audio, video), 0);
    EXPECT_EQ(ip, "192.168.0.50");
    EXPECT_EQ(audio, 15000);
    EXPECT_EQ(video, 15002);

    ip = "unchanged";
    audio = video = -1;
    // A port that is not a number fails the whole parse, and address and ports keep their earlier
    // values.
    EXPECT_EQ(ParseRtpInfoVt("v=0\r\nm=audio x RTP/AVP 0\r\n", ip, audio, video), -1);
    EXPECT_EQ(ip, "unchanged");
    EXPECT_EQ(audio, -1);
    EXPECT_EQ(video, -1);
}

TEST(SdpParseTest, GroupCallAttributes) {
    const std::string body =
        "v=0\r\ns=GroupCall\r\nc=IN IP4 239.0.0.1\r\n"
        "a=ReceiveChannel: ch-7 239.0.0.1 30000\r\n"
        "a=SendChannel: ch-8  10.0.0.9   30002\r\n"
        "a=TransmitParty: 1#2#301 Lobby\r\n";
    // Starts at 2, the value expected for unrecognised names, so the 1 below must come from the
    // parser.
    int callType = 2;
    EXPECT_EQ(ParseCallType(body, callType), 0);
    EXPECT_EQ(callType, 1);

    std::string channel, ip;
    int port = 0;
    // The flag picks the attribute: true reads ReceiveChannel, false SendChannel. The second line
    // has runs of spaces between its fields, which must count as one separator.
    EXPECT_EQ(ParseRtpInfo(true, body, channel, ip, port), 0);
    EXPECT_EQ(channel, "ch-7");
    EXPECT_EQ(ip, "239.0.0.1");
    EXPECT_EQ(port, 30000);
    EXPECT_EQ(ParseRtpInfo(false, body, channel, ip, port), 0);
    EXPECT_EQ(channel, "ch-8");
    EXPECT_EQ(ip, "10.0.0.9");
    EXPECT_EQ(port, 30002);

    std::string party;
    EXPECT_EQ(ParseCaller(body, party), 0);
    // The party is the rest of the line, inner space included, not just its first word.
    EXPECT_EQ(party, "1#2#301 Lobby");
    party = "kept";
    EXPECT_EQ(ParseCaller("v=0\r\n", party), -1);
    EXPECT_EQ(party, "kept");
}

TEST(SdpParseTest, CallTypeNamesAreExact) {
    const std::pair<const char*, int> cases[] = {
        {"s=GroupCall\r\n", 1}, {"s=SingleCall\r\n", 0}, {"s=vtcall\r\n", 2},        {"s=groupcall\r\n", 2},
        {"s=Session\r\n", 2},   {"v=0\r\n", 2},          {"v=0\r\ns=SingleCall", 0},
    };
    for (const auto& c : cases) {
        // Unrecognised names have to end at 2, whether the parser writes that value or leaves it.
        // The last row has no line end and must still be recognised.
        int type = 2;
        ParseCallType(c.first, type);
        EXPECT_EQ(type, c.second) << c.first;
    }
}

// A stand-in PDU whose getContent follows the stack's contract.
struct FakePdu {
    std::string body;
    int calls = 0;
    // length holds the buffer size on entry and the full body size on return, also when the body
    // is refused, so a caller can learn how much room to provide.
    bool getContent(char* buffer, int& length) {
        ++calls;
        int size = length;
        length = static_cast<int>(body.size());
        if (body.empty() || static_cast<int>(body.size()) > size) return false;
        std::copy(body.begin(), body.end(), buffer);
        return true;
    }
};

TEST(SipBodyTest, LongBodiesAreReadWhole) {
    FakePdu small{"v=0\r\n"};
    std::string out;
    EXPECT_TRUE(ReadSipBody(&small, out));
    EXPECT_EQ(out, "v=0\r\n");

    // The body is 1500 + 3000 + 2 + 5000 = 9502 bytes, with different letters in each part so that
    // a cut or misplaced piece shows in the comparison.
    FakePdu large{std::string(1500, 'a') + std::string(3000, 'b') + "\r\n" + std::string(5000, 'c')};
    EXPECT_TRUE(ReadSipBody(&large, out));
    EXPECT_EQ(out.size(), large.body.size()) << "no cut at 1000 or 1024 bytes";
    EXPECT_EQ(out, large.body);

    FakePdu empty{""};
    out = "kept";
    EXPECT_FALSE(ReadSipBody(&empty, out));
    EXPECT_EQ(out, "kept");
    // The cast gives the null a PDU type from which the reader's template argument can be deduced.
    EXPECT_FALSE(ReadSipBody(static_cast<FakePdu*>(nullptr), out));

    // One byte over the limit: the body is refused as a whole, not shortened.
    FakePdu huge{std::string(kMaxSipBodyLen + 1, 'x')};
    EXPECT_FALSE(ReadSipBody(&huge, out));
}

// The first attempt reads into a buffer of its own size; a body that fills
// it or is refused takes one more attempt with a larger buffer.
TEST(SipBodyTest, BodiesAroundTheFirstBufferAreReadWhole) {
    // The step from one call to two lies at kSipBodyFirstBuffer - 1. A PDU that keeps a byte for
    // its NUL returns that same length for a body that just fits and for one it has cut, so the
    // reader has to ask again.
    const struct {
        size_t size;
        int calls;
    } cases[] = {{1, 1},
                 {kSipBodyFirstBuffer - 2, 1},
                 {kSipBodyFirstBuffer - 1, 2},
                 {kSipBodyFirstBuffer, 2},
                 {kSipBodyFirstBuffer + 1, 2},
                 {5 * kSipBodyFirstBuffer + 3, 2}};
    for (const auto& c : cases) {
        FakePdu pdu;
        // Letters repeat every 23 bytes, so text shifted by a power of two does not line up with
        // itself.
        for (size_t i = 0; i < c.size; ++i) pdu.body += static_cast<char>('a' + i % 23);
        std::string out = "kept";
        EXPECT_TRUE(ReadSipBody(&pdu, out)) << c.size;
        EXPECT_EQ(out, pdu.body) << c.size;
        EXPECT_EQ(pdu.calls, c.calls) << c.size;
    }
}

// As the SIP stack's getContent: copies what fits before its NUL and answers
// the length copied, never a refusal.
struct CuttingPdu {
    std::string body;
    bool getContent(char* buffer, int& length) {
        // One byte is kept for the NUL, so a buffer of 10 takes at most 9 characters. The full
        // size is never reported; a cut shows only as a result that fills the buffer.
        size_t n = std::min(body.size(), static_cast<size_t>(length) - 1);
        std::copy(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(n), buffer);
        buffer[n] = '\0';
        length = static_cast<int>(n);
        return true;
    }
};

// Since this PDU reports success even when it cuts, the reader has to grow its buffer until the
// answer no longer fills it. 70000 bytes checks that growth well beyond the first buffer.
TEST(SipBodyTest, BodiesLongerThanTheStacksBufferAreNotCut) {
    for (size_t size :
         {size_t{1}, kSipBodyFirstBuffer - 1, kSipBodyFirstBuffer, size_t{5000}, size_t{70000}}) {
        CuttingPdu pdu;
        for (size_t i = 0; i < size; ++i) pdu.body += static_cast<char>('a' + i % 23);
        std::string out;
        EXPECT_TRUE(ReadSipBody(&pdu, out)) << size;
        EXPECT_EQ(out, pdu.body) << size;
    }
    // Here getContent returns true with length 0, and ReadSipBody must still fail and leave out
    // alone, as it does for the refusing PDU.
    CuttingPdu empty;
    std::string out = "kept";
    EXPECT_FALSE(ReadSipBody(&empty, out));
    EXPECT_EQ(out, "kept");
    CuttingPdu huge{std::string(kMaxSipBodyLen + 1, 'x')};
    EXPECT_FALSE(ReadSipBody(&huge, out));
    EXPECT_EQ(out, "kept");
}

}  // namespace
