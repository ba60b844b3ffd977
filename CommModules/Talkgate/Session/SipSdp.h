// SDP bodies of the intercom (RFC 4566): the client's offer and answer, the
// fixed bodies of the server-side handlers and the relayed ringing body, and
// the parsers the client applies to the SDP it receives.
#pragma once

#include <cstddef>
#include <string>

namespace Quelt {

// Audio type numbers of the intercom.
enum AudioType {
    AUDIO_TYPE_UNKNOWN = 0,
    AUDIO_TYPE_PCM = 1,
    AUDIO_TYPE_G711A = 2,
    AUDIO_TYPE_AMR = 3,
    AUDIO_TYPE_G726 = 4,
    AUDIO_TYPE_PCMU = 5,
    AUDIO_TYPE_G72353 = 6,
    AUDIO_TYPE_G72363 = 7,
    AUDIO_TYPE_AAC = 8,
};

constexpr const char* kSdpContentType = "application/sdp";

// Exact, case-sensitive encoding names; "G711U" and "PCMU" both give 5; anything else 0.
int ConvertAudioType(const std::string& name);
// The encoding name written for a type ("PCMU" for 5); empty for 0 and unknown numbers.
std::string AudioTypeName(int audioType);

// Offer of an outgoing INVITE (CR LF line ends). Every payload the audio line
// lists gets its rtpmap; the body holds no zero byte.
std::string BuildSdpOffer(unsigned sessionId, unsigned sessionVersion, const std::string& localIp,
                          int audioPort, int audioType);

// Answer in the 200 to an incoming INVITE (CR LF line ends). sampleRate is the
// offer's clock rate and names the dynamic payload of types other than 1 and 5.
// The refused video line is written only when the offer has one: an answer
// holds exactly the offer's media lines (RFC 3264 section 6).
std::string BuildSdpAnswer(unsigned sessionId, unsigned sessionVersion, const std::string& localIp,
                           int audioPort, int audioType, int sampleRate, bool offerHasVideo);

// Fixed answer of the server call handler to a re-INVITE (LF line ends).
std::string BuildServerReInviteAnswerBody(const std::string& ip);
// Fixed body of the server handlers' own requests (CR LF line ends).
std::string BuildServerRequestBody(const std::string& ip);
// Body of every ringing answer the SIP server relays to a caller (CR LF line
// ends); videoEncodeFormat is the configured video encoding (may be empty).
std::string BuildServerRingingBody(const std::string& videoEncodeFormat);

// The SDP text of a received body: a body may end with (or contain) a zero
// byte, after which nothing belongs to the SDP.
std::string SdpTextFromBody(const char* data, size_t len);

// Parsers. Lines end at CR LF (a lone LF or CR is accepted as well); a line or
// attribute that is absent, or a field that does not parse, leaves its output
// unchanged. They return 0 when they found what they look for, -1 otherwise.

// First "a=rtpmap:" line of the body: type, bits (16) and clock rate.
int ParseAudioParam(const std::string& body, int& audioType, int& audioBits, int& sampleRate);
// From the audio media line on, the first rtpmap line with a known encoding.
// When none is known the result is -1 and the type becomes 0 if any rtpmap
// line was examined; bits and rate stay unchanged.
int ParseAudioParamVt(const std::string& body, int& audioType, int& audioBits, int& sampleRate);
// "a=ReceiveChannel: " (receive) or "a=SendChannel: " line: channel, address, port.
int ParseRtpInfo(bool receive, const std::string& body, std::string& channel, std::string& mediaIp,
                 int& port);
// Address of the first "c=" line, ports of the first audio and video media lines.
int ParseRtpInfoVt(const std::string& body, std::string& mediaIp, int& audioPort, int& videoPort);
// "s=" value: "GroupCall" 1, "SingleCall" 0, "vtcall" 2; anything else leaves callType.
int ParseCallType(const std::string& body, int& callType);
// Text of "a=TransmitParty: " to the line end.
int ParseCaller(const std::string& body, std::string& transmitParty);

}  // namespace Quelt
