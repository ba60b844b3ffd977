/*
 * Writes the SDP bodies of call messages line by line and reads fields back out of received ones.
 * SdpTextFromBody turns raw body bytes into text, which the parsers search by line prefix through
 * FindLine and LineValue, with LeadingNumber for ports and rates. A field that is absent leaves
 * its output as the caller set it, so callers preset defaults and can run several parsers over the
 * same variables. The functions share no changing state. Session names and rtpmap names tie the
 * two halves together: what the builders write must stay readable to the parsers.
 */
#include "Session/SipSdp.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Quelt {

namespace {

struct AudioName {
    const char* name;
    int type;
};

// One type may have several names here. Lookup by type takes the first match, so the order of the
// rows decides which name is written.
const AudioName kAudioNames[] = {
    {"PCM", AUDIO_TYPE_PCM},       {"G711A", AUDIO_TYPE_G711A},   {"AMR", AUDIO_TYPE_AMR},
    {"G726", AUDIO_TYPE_G726},     {"G711U", AUDIO_TYPE_PCMU},    {"PCMU", AUDIO_TYPE_PCMU},
    {"G72353", AUDIO_TYPE_G72353}, {"G72363", AUDIO_TYPE_G72363}, {"AAC", AUDIO_TYPE_AAC},
};

// Appends one SDP line with the given line end.
void Line(std::string& out, const std::string& text, const char* eol = "\r\n") {
    out += text;
    out += eol;
}

// The format must take two unsigned numbers and then a text, in that order. Output beyond 255
// characters is cut off by snprintf.
std::string Fmt(const char* fmt, unsigned a, unsigned b, const std::string& ip) {
    char buf[256];
    std::snprintf(buf, sizeof(buf), fmt, a, b, ip.c_str());
    return buf;
}

std::string FmtPort(const char* fmt, int port) {
    char buf[64];
    std::snprintf(buf, sizeof(buf), fmt, port);
    return buf;
}

// Position just after the end of the line that starts at pos (its CR LF, or a lone LF/CR).
size_t LineEnd(const std::string& body, size_t pos) {
    // Stops on the CR or LF itself, or at the body's size for a last line without one, so a value
    // cut here has no line end in it.
    size_t end = body.find_first_of("\r\n", pos);
    return end == std::string::npos ? body.size() : end;
}

// Skips at most one CR and one LF, so an empty line still counts as a line. In "v=0\r\ns=x",
// LineEnd from 0 gives 3 and this gives 5.
size_t NextLine(const std::string& body, size_t pos) {
    size_t end = LineEnd(body, pos);
    if (end < body.size() && body[end] == '\r') ++end;
    if (end < body.size() && body[end] == '\n') ++end;
    return end;
}

// First line at or after pos that starts with prefix; npos when none. SDP
// fields are always at a line start (RFC 4566 section 5), so a prefix inside
// another line's value is not taken for one.
size_t FindLine(const std::string& body, const std::string& prefix, size_t pos = 0) {
    // pos must itself be a line start, since the first comparison is made right there.
    while (pos < body.size()) {
        if (body.compare(pos, prefix.size(), prefix) == 0) {
            return pos;
        }
        size_t next = NextLine(body, pos);
        if (next <= pos) break;
        pos = next;
    }
    return std::string::npos;
}

// The value of the line that starts with prefix (npos-safe); false when absent.
bool LineValue(const std::string& body, const std::string& prefix, std::string& value, size_t from = 0,
               size_t* lineStart = nullptr) {
    // When the line is absent, value and lineStart keep their content. lineStart lets a caller go
    // on searching from the line after the match.
    size_t pos = FindLine(body, prefix, from);
    if (pos == std::string::npos) {
        return false;
    }
    size_t start = pos + prefix.size();
    value = body.substr(start, LineEnd(body, start) - start);
    if (lineStart != nullptr) *lineStart = pos;
    return true;
}

// Leading decimal number of text; false when it does not start with a digit or overflows.
bool LeadingNumber(const std::string& text, int& out) {
    // Refuses signs and leading blanks, which strtol would accept. Text after the digits is
    // ignored: "16000/1" gives 16000.
    if (text.empty() || text[0] < '0' || text[0] > '9') {
        return false;
    }
    // strtol sets errno only on failure, so an old value has to be cleared first. The comparison
    // below catches numbers that fit a 64-bit long but not an int.
    errno = 0;
    long v = std::strtol(text.c_str(), nullptr, 10);
    if (errno != 0 || v > 0x7fffffff) {
        return false;
    }
    out = static_cast<int>(v);
    return true;
}

// "<payload> <name>/<rate>[/<channels>]" of an rtpmap value.
struct RtpMap {
    std::string name;
    std::string rate;
    bool valid = false;
};

// For "97 PCM/16000/1" the name is PCM and the rate "16000/1", whose channel part LeadingNumber
// later drops. Without a slash the rate stays empty and the caller's sample rate is kept; without
// a blank the map is invalid.
RtpMap SplitRtpMap(const std::string& value) {
    RtpMap map;
    size_t blank = value.find(' ');
    if (blank == std::string::npos) {
        return map;
    }
    std::string encoding = value.substr(blank + 1);
    size_t slash = encoding.find('/');
    map.name = encoding.substr(0, slash);
    if (slash != std::string::npos) {
        map.rate = encoding.substr(slash + 1);
    }
    map.valid = true;
    return map;
}

}  // namespace

int ConvertAudioType(const std::string& name) {
    for (const AudioName& entry : kAudioNames) {
        if (name == entry.name) {
            return entry.type;
        }
    }
    return AUDIO_TYPE_UNKNOWN;
}

std::string AudioTypeName(int audioType) {
    // The table lists G711U before PCMU for the same type, so the loop would write G711U instead
    // of the standard RTP name.
    if (audioType == AUDIO_TYPE_PCMU) {
        return "PCMU";
    }
    for (const AudioName& entry : kAudioNames) {
        if (entry.type == audioType) {
            return entry.name;
        }
    }
    return std::string();
}

std::string BuildSdpOffer(unsigned sessionId, unsigned sessionVersion, const std::string& localIp,
                          int audioPort, int /*audioType*/) {
    std::string sdp;
    Line(sdp, "v=0");
    Line(sdp, Fmt("o=- %u %u IN IP4 %s", sessionId, sessionVersion, localIp));
    // ParseCallType recognises a video-talk call by this exact session name.
    Line(sdp, "s=vtcall");
    Line(sdp, "c=IN IP4 " + localIp);
    Line(sdp, "t=0 0");
    Line(sdp, FmtPort("m=audio %d RTP/AVP 0 97", audioPort));
    // The audio line always lists 0 and 97; a dynamic payload needs its rtpmap
    // (RFC 4566 section 6), so both are mapped whatever the audio type.
    Line(sdp, "a=rtpmap:97 PCM/16000");
    // Stands after the PCM line on purpose for readers like ParseAudioParamVt, which take the
    // first known encoding: this offer read back gives PCM at 16000.
    Line(sdp, "a=rtpmap:0 PCMU/8000");
    Line(sdp, "a=sendrecv");
    // Port 0 marks the video stream as not in use. Payload 97 can appear again because an rtpmap
    // belongs to the media line above it.
    Line(sdp, "m=video 0 RTP/AVP 97");
    Line(sdp, "c=IN IP4 " + localIp);
    Line(sdp, "a=recvonly");
    Line(sdp, "a=rtpmap:97 H264/90000");
    return sdp;
}

std::string BuildSdpAnswer(unsigned sessionId, unsigned sessionVersion, const std::string& localIp,
                           int audioPort, int audioType, int sampleRate, bool offerHasVideo) {
    // An offer whose encoding is unknown to us is answered with PCMU, the
    // payload every intercom peer and the media library handle.
    const bool pcmu =
        audioType == AUDIO_TYPE_PCMU || audioType == AUDIO_TYPE_UNKNOWN || AudioTypeName(audioType).empty();
    std::string sdp;
    Line(sdp, "v=0");
    Line(sdp, Fmt("o=- %u %u IN IP4 %s", sessionId, sessionVersion, localIp));
    Line(sdp, "s=vtcall");
    Line(sdp, "c=IN IP4 " + localIp);
    Line(sdp, "t=0 0");
    // The payload number must agree with the rtpmap written below: 0 for PCMU, 97 for the rest.
    Line(sdp, FmtPort(pcmu ? "m=audio %d RTP/AVP 0" : "m=audio %d RTP/AVP 97", audioPort));
    Line(sdp, "c=IN IP4 " + localIp);
    Line(sdp, "a=sendrecv");
    // PCM has a fixed rate of 16000. Other encodings take the offered rate, or 8000 when none was
    // read: G726 with rate 0 becomes "a=rtpmap:97 G726/8000".
    if (pcmu) {
        Line(sdp, "a=rtpmap:0 PCMU/8000");
    } else if (audioType == AUDIO_TYPE_PCM) {
        Line(sdp, "a=rtpmap:97 PCM/16000");
        Line(sdp, "a=rtpmap:0 PCMU/8000");
    } else {
        // Payload 97 carries the offered encoding at the offered clock rate.
        Line(sdp, "a=rtpmap:97 " + AudioTypeName(audioType) + "/" +
                      std::to_string(sampleRate > 0 ? sampleRate : 8000));
    }
    // RFC 3264 wants an answer to have as many media lines as the offer, so offered video is
    // declined with port 0 instead of being left out.
    if (offerHasVideo) {
        Line(sdp, "m=video 0 RTP/AVP 97");
        Line(sdp, "c=IN IP4 " + localIp);
        Line(sdp, "a=sendrecv");
        Line(sdp, "a=rtpmap:97 H264/90000");
    }
    return sdp;
}

// Uses a lone LF as line end, which NextLine accepts too. Video comes before audio:
// ParseAudioParam would meet H264 first, while ParseAudioParamVt starts at the audio line and gets
// PCM at 16000. ParseRtpInfoVt reads the ports as 20000 and 20001.
std::string BuildServerReInviteAnswerBody(const std::string& ip) {
    std::string sdp;
    Line(sdp, "v=0", "\n");
    Line(sdp, "c=IN IP4 " + ip, "\n");
    Line(sdp, "m=video 20001 RTP/AVP 96", "\n");
    Line(sdp, "a=framerate:25.000000", "\n");
    Line(sdp, "a=rtpmap:96 H264/90000", "\n");
    Line(sdp, "m=audio 20000 RTP/AVP 97", "\n");
    Line(sdp, "a=rtpmap:97 PCM/16000", "\n");
    return sdp;
}

// ParseCallType does not know this session name and returns -1, so a reader keeps its preset call
// type.
std::string BuildServerRequestBody(const std::string& ip) {
    std::string sdp;
    Line(sdp, "v=0");
    Line(sdp, "o=0 0 0 IN IP4 " + ip);
    Line(sdp, "s=Tarsk VT 1.5");
    Line(sdp, "c=IN IP4 " + ip);
    Line(sdp, "t=0 0");
    Line(sdp, "m=audio 15013 RTP/AVP 0");
    Line(sdp, "a=rtpmap:0 PCMU/8000");
    Line(sdp, "a=sendrecv");
    return sdp;
}

// The connection address is a fixed multicast one; only the video encoding name varies, and it
// goes into the rtpmap as given.
std::string BuildServerRingingBody(const std::string& videoEncodeFormat) {
    std::string sdp;
    Line(sdp, "v=0");
    Line(sdp, "o=0 0 0 IN IP4 224.0.2.14");
    Line(sdp, "s=Tarsk VT 1.5");
    Line(sdp, "c=IN IP4 224.0.2.14");
    Line(sdp, "t=0 0");
    Line(sdp, "m=video 30000 RTP/AVP 96");
    Line(sdp, "a=framerate:25.000000");
    Line(sdp, "a=rtpmap:96 " + videoEncodeFormat + "/90000");
    Line(sdp, "m=audio 30001 RTP/AVP 97");
    Line(sdp, "a=rtpmap:97 PCM/16000");
    return sdp;
}

std::string SdpTextFromBody(const char* data, size_t len) {
    if (data == nullptr) {
        return std::string();
    }
    // A body may carry a terminator or padding within its length. Cutting at the first NUL keeps
    // those bytes out of the last line's value.
    const void* nul = std::memchr(data, '\0', len);
    return std::string(data, nul != nullptr ? static_cast<const char*>(nul) - data : len);
}

// Takes the first rtpmap whatever media it belongs to. An unknown name still returns 0 with the
// unknown type, and an unreadable rate leaves sampleRate as it was.
int ParseAudioParam(const std::string& body, int& audioType, int& audioBits, int& sampleRate) {
    std::string value;
    if (!LineValue(body, "a=rtpmap:", value)) {
        return -1;
    }
    RtpMap map = SplitRtpMap(value);
    if (!map.valid) {
        return -1;
    }
    audioType = ConvertAudioType(map.name);
    audioBits = 16;
    LeadingNumber(map.rate, sampleRate);
    return 0;
}

// Starts at the audio line, so mappings above it do not count, and passes over unknown names. With
// telephone-event/8000 followed by PCMU/8000, the result is PCMU, 16 bits, 8000.
int ParseAudioParamVt(const std::string& body, int& audioType, int& audioBits, int& sampleRate) {
    size_t pos = FindLine(body, "m=audio");
    if (pos == std::string::npos) {
        return -1;
    }
    bool examined = false;
    std::string value;
    size_t lineStart = 0;
    while (LineValue(body, "a=rtpmap:", value, pos, &lineStart)) {
        examined = true;
        RtpMap map = SplitRtpMap(value);
        if (map.valid && ConvertAudioType(map.name) != AUDIO_TYPE_UNKNOWN) {
            audioType = ConvertAudioType(map.name);
            audioBits = 16;
            LeadingNumber(map.rate, sampleRate);
            return 0;
        }
        // Without this step the search would find the same line again and the loop would not end.
        pos = NextLine(body, lineStart);
    }
    if (examined) {
        // Both failures return -1, but only mappings without a known name set the unknown type,
        // which BuildSdpAnswer answers with PCMU. With no mapping at all the caller's type stays.
        audioType = AUDIO_TYPE_UNKNOWN;
    }
    return -1;
}

int ParseRtpInfo(bool receive, const std::string& body, std::string& channel, std::string& mediaIp,
                 int& port) {
    std::string value;
    if (!LineValue(body, receive ? "a=ReceiveChannel: " : "a=SendChannel: ", value)) {
        return -1;
    }
    // Splits at runs of blanks and ignores what follows the third field. A value of "7 host 9000"
    // gives channel 7, address host and port 9000; a shorter one sets only the fields it has and
    // still returns 0.
    std::string fields[3];
    size_t count = 0;
    size_t pos = 0;
    while (count < 3 && pos < value.size()) {
        size_t start = value.find_first_not_of(' ', pos);
        if (start == std::string::npos) break;
        size_t end = value.find(' ', start);
        fields[count++] = value.substr(start, end == std::string::npos ? std::string::npos : end - start);
        pos = end == std::string::npos ? value.size() : end;
    }
    if (count > 0) channel = fields[0];
    if (count > 1) mediaIp = fields[1];
    if (count > 2) LeadingNumber(fields[2], port);
    return 0;
}

int ParseRtpInfoVt(const std::string& body, std::string& mediaIp, int& audioPort, int& videoPort) {
    bool found = false;
    std::string value;
    // Only the first connection line counts, normally the one for the whole session. One without
    // "IP4 " leaves mediaIp alone.
    if (LineValue(body, "c=", value)) {
        size_t ip4 = value.find("IP4 ");
        if (ip4 != std::string::npos) {
            std::string ip = value.substr(ip4 + 4);
            size_t last = ip.find_last_not_of(' ');
            mediaIp = last == std::string::npos ? std::string() : ip.substr(0, last + 1);
            found = true;
        }
    }
    // For "20000 RTP/AVP 97" the number ends at the blank, giving 20000. Port 0 also counts as
    // found, so a declined stream is reported as 0.
    if (LineValue(body, "m=audio ", value) && LeadingNumber(value, audioPort)) {
        found = true;
    }
    if (LineValue(body, "m=video ", value) && LeadingNumber(value, videoPort)) {
        found = true;
    }
    return found ? 0 : -1;
}

int ParseCallType(const std::string& body, int& callType) {
    std::string value;
    if (!LineValue(body, "s=", value)) {
        return -1;
    }
    // The whole value must match, so a trailing blank already makes the name unknown. The numbers
    // have to agree with the SIP_CALLTYPE constants that BuildIncomingInviteNotice compares them
    // with.
    if (value == "GroupCall") {
        callType = 1;
    } else if (value == "SingleCall") {
        callType = 0;
    } else if (value == "vtcall") {
        callType = 2;
    } else {
        return -1;
    }
    return 0;
}

// The prefix includes the blank after the colon; the rest of the line is taken unchanged. An empty
// rest gives an empty party and still returns 0.
int ParseCaller(const std::string& body, std::string& transmitParty) {
    std::string value;
    if (!LineValue(body, "a=TransmitParty: ", value)) {
        return -1;
    }
    transmitParty = value;
    return 0;
}

}  // namespace Quelt
