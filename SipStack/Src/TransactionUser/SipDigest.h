// Digest authentication (RFC 2617 as RFC 3261 section 22 uses it): client
// credentials for a 401/407 challenge, the server's challenge text and the
// verification of received credentials, plus the URI family check that
// chooses between the IPv4 and IPv6 URI sets of the configuration.
#pragma once

#include <stdint.h>

#include "Message/SipMessage.h"

// Credentials as printed into an Authorization or Proxy-Authorization value.
// When text is set it is the whole value and the other members are ignored.
struct SipCredentials {
    const char* scheme;
    const char* username;
    const char* realm;
    const char* nonce;
    const char* uri;
    const char* response;
    const char* digest;
    const char* algorithm;
    const char* cnonce;
    const char* opaque;
    const char* qop;
    const char* nc;
    const char* text;
};

// A parsed or built challenge; all members but scheme and algorithm are owned.
struct WwwAuthenticate {
    const char* scheme;
    char* realm;
    char* domain;
    char* nonce;
    char* opaque;
    char* stale;
    const char* algorithm;
    char* qop;
};

enum { SIP_DIGEST_MD5 = 0, SIP_DIGEST_SHA256 = 1 };

// Writes the response digest (lower-case hex) into out (at least 129 bytes).
SIP_API void digestCalcResponse(int algorithm, const char* userName, const char* realm, const char* password,
                                const char* nonce, const char* nc, const char* cnonce, const char* qop,
                                const char* method, const char* uri, char* out);
// Credentials text for the challenge in rsp (Proxy-Authenticate for 407,
// WWW-Authenticate otherwise) answering req. *out is freed with SIP_FREE.
SIP_API int sip_digestCalc(SipMsg* req, SipMsg* rsp, const char* userId, const char* userName,
                           const char* password, int status, char** out);
SIP_API int sip_authorizationToStr(const SipCredentials* cred, char** out);
SIP_API int sip_genMd5DigestUnAuthRsp(char** out, const char* realm, const char* nonce, const char* domain,
                                      const char* opaque, const char* stale, const char* algorithm,
                                      const char* qop);
SIP_API void freeWwwAuthenticate(WwwAuthenticate* challenge);

// Server-side checks: 0 when the request's credentials verify. The nonce
// count received with qop is written to *nc when nc is not null (0 without qop).
SIP_API int sip_authDigest(const char* userName, const char* realm, const char* nonce, const char* password,
                           SipMsg* req);
SIP_API int sip_authDigestNc(const char* userName, const char* realm, const char* nonce, const char* password,
                             SipMsg* req, uint32_t* nc);
SIP_API int sip_authDigestProxy(const char* userName, const char* realm, const char* nonce,
                                const char* password, SipMsg* req);

// A new request answering the challenge in rsp to req: a clone of req with
// the CSeq number cseq, a new top-Via branch and the credentials header. Null
// when req already carried credentials for this kind of challenge and the
// challenge does not say stale=true: a second challenge to credentials
// means they are wrong, and answering again would loop forever.
SIP_API SipMsg* sip_buildAuthReqFromMsg(SipMsg* req, SipMsg* rsp, uint32_t cseq, const char* userId,
                                        const char* userName, const char* password, int status);

// 0 IPv4 (or a host name), 1 IPv6; -2 null; -5 empty, no scheme or empty user.
SIP_API int sip_getUriType(const char* uri);
// 0 when received equals expected, bare or in double quotes.
SIP_API int sip_strcmp(const char* expected, const char* received);
SIP_API int sip_strcasecmp(const char* a, const char* b);
SIP_API char* sip_strAppend(char* dst, const char* src);
SIP_API char* sip_strnAppend(char* dst, const char* src, size_t n);

// Unpredictable hexadecimal text of 2 x bytes characters from the kernel's
// random source (used for nonces and client nonces); 0, or -1.
SIP_INTERNAL int sip_randomHex(char* out, int bytes);
// Whether a challenge says its nonce was merely stale (RFC 2617 section 3.2.1).
SIP_INTERNAL int sip_challengeIsStale(SipMsg* rsp, int status);
