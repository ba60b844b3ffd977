/*
 * Computes and checks SIP digest credentials for both ends of the exchange. On the client side, a
 * 401 or 407 response and the refused request go through sip_buildAuthReqFromMsg, which clones the
 * request, has sip_digestCalc turn the challenge into a header value, and returns the clone ready
 * to send. On the server side, sip_genMd5DigestUnAuthRsp writes a challenge, and the
 * sip_authDigest functions recompute the response from the known password and compare it. Both
 * sides meet in digestCalcResponse. The state shared between calls is the process-wide nonce
 * counter, guarded by its own mutex.
 */
#include "TransactionUser/SipDigest.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>

#include "Message/Helper.h"
#include "Utils/Malloc.h"

static const char* const kSipLogFile = "Src/TransactionUser/SipDigest";

namespace {

// Returns the hash of text as hex, or an empty string when the hash can't be computed. Any
// algorithm value other than SIP_DIGEST_SHA256 is hashed as MD5, so unsupported algorithms must be
// rejected earlier, as algorithmOf does.
std::string hashHex(int algorithm, const std::string& text) {
    char out[129] = {0};
    if (algorithm != SIP_DIGEST_SHA256) {
        if (sip_md5HexOf(text.data(), static_cast<int>(text.size()), out) != SIP_OK) return std::string();
        // The explicit length takes exactly the 32 hex digits of a 16-byte MD5 value, without
        // relying on a terminator.
        return std::string(out, 32);
    }
    SipHash* h = sip_hashCreate(SIP_HASH_SHA256);
    if (!h) return std::string();
    sip_hashUpdate(h, text.data(), static_cast<int>(text.size()));
    sip_hashFinal(h, out);
    sip_hashDestroy(h);
    return out;
}

// Strips one outer pair of double quotes and leaves other text as it is. For example, "\"abc\""
// becomes abc, while a lone quote character has length 1 and is kept. Null gives an empty string,
// so callers that must tell absent from empty have to test the pointer first.
std::string unquote(const char* text) {
    if (!text) return std::string();
    size_t len = strlen(text);
    if (len >= 2 && text[0] == '"' && text[len - 1] == '"') return std::string(text + 1, len - 2);
    return std::string(text, len);
}

// Copies text and its terminator into a SIP_MALLOC block that the caller owns and releases with
// SIP_FREE. Returns null when the allocation fails.
char* dupText(const std::string& text) {
    char* out = static_cast<char*>(SIP_MALLOC(text.size() + 1));
    if (!out) return nullptr;
    memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

bool empty(const char* text) { return !text || !*text; }

// Nonce counts this side has used, per realm and nonce (RFC 2617 section
// 3.2.2: nc counts the requests sent with one nonce). Bounded: the oldest
// nonces are forgotten first, which only restarts their count.
class NonceCounter {
public:
    // Returns 1 for a key not held in the map and one more on each later call. The whole lookup,
    // eviction and increment runs under the lock, so two threads answering the same challenge
    // can't get the same count.
    uint32_t next(const std::string& key) {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_counts.find(key);
        if (it == m_counts.end()) {
            // Evicting before inserting keeps the map at no more than kMaxNonces entries.
            if (m_counts.size() >= kMaxNonces) m_counts.erase(oldest());
            it = m_counts.emplace(key, Entry{0, ++m_clock}).first;
        }
        // Refreshing the stamp on every use makes eviction pick the least recently used key, not
        // the first one inserted, so a nonce in steady use keeps its count.
        it->second.used = ++m_clock;
        return ++it->second.count;
    }

private:
    struct Entry {
        uint32_t count;
        // Value of m_clock at the last use; a logical tick, not a time of day.
        uint64_t used;
    };
    // Linear scan for the smallest stamp. Needs m_lock held and a non-empty map, because on an
    // empty one it would return end(), which can't be erased.
    std::map<std::string, Entry>::iterator oldest() {
        auto best = m_counts.begin();
        for (auto it = m_counts.begin(); it != m_counts.end(); ++it)
            if (it->second.used < best->second.used) best = it;
        return best;
    }
    static constexpr size_t kMaxNonces = 64;
    std::mutex m_lock;
    std::map<std::string, Entry> m_counts;
    uint64_t m_clock = 0;
};

NonceCounter& nonceCounter() {
    // A function-local static is built on first use, and C++11 makes that initialization
    // thread-safe.
    static NonceCounter counter;
    return counter;
}

typedef int (*ParamGetter)(SipMsg*, const char*, const char**);

// Folds a getter's error status into a null result, so callers test one pointer for a missing
// parameter. The text comes back as the getter gives it, possibly still quoted, and nothing in
// this code frees it.
const char* param(SipMsg* msg, ParamGetter get, const char* name) {
    const char* value = nullptr;
    if (get(msg, name, &value) != SIP_OK) return nullptr;
    return value;
}

// Algorithm of a challenge: SIP_DIGEST_* or -1 when not supported.
int algorithmOf(const char* text) {
    // A challenge without an algorithm parameter means MD5 in RFC 2617. Because null is handled
    // here, a -1 result implies text was not null, which lets sip_digestCalc log it.
    if (!text) return SIP_DIGEST_MD5;
    std::string bare = unquote(text);
    if (strcasecmp(bare.c_str(), "MD5") == 0) return SIP_DIGEST_MD5;
    if (strcasecmp(bare.c_str(), "SHA-256") == 0) return SIP_DIGEST_SHA256;
    return -1;
}

}  // namespace

// Writes 2 * bytes hex digits plus a terminator, so out needs room for 2 * bytes + 1 characters;
// 16 bytes need 33. Accepts 1 to 64 bytes, the upper bound being the size of raw.
int sip_randomHex(char* out, int bytes) {
    if (!out || bytes <= 0 || bytes > 64) return SIP_ERR_FAILED;
    unsigned char raw[64];
    if (!sip_randomBytes(raw, static_cast<size_t>(bytes))) {
        SIP_LOG(2, "short read from the random source\n");
        return SIP_ERR_FAILED;
    }
    sip_hexEncode(raw, bytes, out);
    out[bytes * 2] = '\0';
    return SIP_OK;
}

// Writes the hex response into out, which must hold 129 characters. Realm, nonce and nc are hashed
// exactly as passed, so callers must strip their quotes first; uri and cnonce may come quoted or
// bare. A non-null qop selects the longer form that also covers nc and cnonce.
void digestCalcResponse(int algorithm, const char* userName, const char* realm, const char* password,
                        const char* nonce, const char* nc, const char* cnonce, const char* qop,
                        const char* method, const char* uri, char* out) {
    if (!out) return;
    auto s = [](const char* t) { return std::string(t ? t : ""); };
    std::string ha1 = hashHex(algorithm, s(userName) + ":" + s(realm) + ":" + s(password));
    std::string ha2 = hashHex(algorithm, s(method) + ":" + unquote(uri));
    std::string response;
    // Only qop=auth is offered and understood, so "auth" is what is hashed
    // (RFC 2617 section 3.2.2.1).
    if (qop)
        response =
            hashHex(algorithm, ha1 + ":" + s(nonce) + ":" + s(nc) + ":" + unquote(cnonce) + ":auth:" + ha2);
    else
        response = hashHex(algorithm, ha1 + ":" + s(nonce) + ":" + ha2);
    snprintf(out, 129, "%s", response.c_str());
}

// Builds the header value in a new block that the caller frees with SIP_FREE. Values are copied
// verbatim, so those that need quotes must already carry them. A preset cred->text replaces the
// whole assembly, although scheme must still be set.
int sip_authorizationToStr(const SipCredentials* cred, char** out) {
    if (!cred || !out || !cred->scheme) return SIP_ERR_FAILED;
    if (cred->text) {
        *out = dupText(cred->text);
        return *out ? SIP_OK : SIP_ERR_FAILED;
    }
    std::string t = cred->scheme;
    bool first = true;
    // Skips absent parameters. The first one follows the scheme after a space and later ones after
    // a comma, giving for example: Digest username="bob", realm="x".
    auto add = [&](const char* name, const char* value) {
        if (!value) return;
        t += first ? " " : ", ";
        first = false;
        t += name;
        t += "=";
        t += value;
    };
    add("username", cred->username);
    add("realm", cred->realm);
    add("nonce", cred->nonce);
    add("uri", cred->uri);
    add("response", cred->response);
    add("digest", cred->digest);
    if (cred->algorithm) {
        if (strcasecmp(cred->scheme, "Capability") == 0) {
            t += " algorithm=";
            t += cred->algorithm;
            first = false;
        } else {
            add("algorithm", cred->algorithm);
        }
    }
    add("cnonce", cred->cnonce);
    add("opaque", cred->opaque);
    add("qop", cred->qop);
    add("nc", cred->nc);
    *out = dupText(t);
    return *out ? SIP_OK : SIP_ERR_FAILED;
}

// Answers the challenge in rsp for the request req and hands the header value to the caller in
// *out, which stays null on failure. Status 407 selects the proxy challenge, other values the
// WWW-Authenticate one.
int sip_digestCalc(SipMsg* req, SipMsg* rsp, const char* userId, const char* userName, const char* password,
                   int status, char** out) {
    if (!out || !sip_msgIsLive(req) || !sip_msgIsLive(rsp)) return SIP_ERR_FAILED;
    *out = nullptr;
    ParamGetter get = status == 407 ? sip_msgGetPAuthenParam : sip_msgGetWAuthenParam;
    int scheme = status == 407 ? sip_msgGetPAuthenMethod(rsp) : sip_msgGetWAuthenMethod(rsp);
    const char* realm = param(rsp, get, "realm");
    const char* nonce = param(rsp, get, "nonce");
    const char* opaque = param(rsp, get, "opaque");
    const char* algorithm = param(rsp, get, "algorithm");
    const char* qop = param(rsp, get, "qop");
    const char* method = nullptr;
    sip_msgGetMethodStr(rsp, &method);
    if (!realm || !nonce || empty(method)) {
        SIP_LOG(2, "www_authenticate header is not acceptable.\n");
        return SIP_ERR_FAILED;
    }
    char uri[256];
    if (sip_msgGetRequestUri(req, uri, sizeof(uri)) != SIP_OK) {
        SIP_LOG(2, "sip_msgGetRequestUri failed.\n");
        return SIP_ERR_FAILED;
    }
    if (scheme != 0) {
        SIP_LOG(2, "Authentication method not supported. (Digest only).\n");
        return SIP_ERR_FAILED;
    }
    int alg = algorithmOf(algorithm);
    if (alg < 0) {
        SIP_LOG(2, "Authentication algorithm not supported: %s.\n", algorithm);
        return SIP_ERR_FAILED;
    }
    if (empty(userId) || empty(password) || empty(userName)) {
        SIP_LOG(2, "userID or password or userName is empty.\n");
        return SIP_ERR_FAILED;
    }
    // The hash needs the bare values, while the header further down sends back realm and nonce
    // just as the challenge had them.
    std::string bareRealm = unquote(realm);
    std::string bareNonce = unquote(nonce);
    // A fresh client nonce per request and a counting nc keep a captured
    // response from being replayed with another request (RFC 2617 section 4.5).
    char cnonce[33];
    if (sip_randomHex(cnonce, 16) != SIP_OK) return SIP_ERR_FAILED;
    char nc[9];
    // The newline separates realm from nonce so that different pairs such as ab + c and a + bc
    // don't share a key. Eight hex digits hold any 32-bit count, so the first use of a nonce gives
    // 00000001 and fills nc[9] with its terminator.
    snprintf(nc, sizeof(nc), "%08x", nonceCounter().next(bareRealm + '\n' + bareNonce));
    char digest[129];
    digestCalcResponse(alg, userName, bareRealm.c_str(), password, bareNonce.c_str(), nc, cnonce,
                       qop ? "auth" : nullptr, method, uri, digest);

    std::string qUser = "\"" + std::string(userName) + "\"";
    std::string qUri = "\"" + std::string(uri) + "\"";
    std::string qResponse = "\"" + std::string(digest) + "\"";
    std::string qCnonce = "\"" + std::string(cnonce) + "\"";
    // cred only borrows pointers to the local strings and buffers, so they must outlive the
    // sip_authorizationToStr call, which copies them into its result.
    SipCredentials cred{};
    cred.scheme = "Digest";
    cred.username = qUser.c_str();
    cred.realm = realm;
    cred.nonce = nonce;
    cred.uri = qUri.c_str();
    cred.response = qResponse.c_str();
    cred.algorithm = algorithm;
    cred.opaque = opaque;
    // qop, nc and cnonce are sent together or not at all, matching the form of the hash chosen
    // above.
    if (qop) {
        cred.qop = "auth";
        cred.nc = nc;
        cred.cnonce = qCnonce.c_str();
    }
    return sip_authorizationToStr(&cred, out);
}

// Quotes are added here, so the caller passes bare values; only algorithm is written without them.
// Realm and nonce are required, and the other parameters are left out when null.
int sip_genMd5DigestUnAuthRsp(char** out, const char* realm, const char* nonce, const char* domain,
                              const char* opaque, const char* stale, const char* algorithm, const char* qop) {
    if (!out || !realm || !nonce) {
        SIP_LOG(2, "param error\n");
        return SIP_ERR_FAILED;
    }
    *out = nullptr;
    auto quoted = [](const char* t) { return "\"" + std::string(t) + "\""; };
    std::string t = "Digest realm=" + quoted(realm);
    if (domain) t += ", domain=" + quoted(domain);
    t += ", nonce=" + quoted(nonce);
    if (opaque) t += ", opaque=" + quoted(opaque);
    if (stale) t += ", stale=" + quoted(stale);
    if (algorithm) t += ", algorithm=" + std::string(algorithm);
    if (qop) t += ", qop=" + quoted(qop);
    *out = dupText(t);
    return SIP_OK;
}

// Frees the strings but not the structure itself. Clearing it afterwards leaves null pointers
// instead of dangling ones, so the structure can be filled again.
void freeWwwAuthenticate(WwwAuthenticate* c) {
    if (!c) return;
    SIP_FREE(c->realm);
    SIP_FREE(c->domain);
    SIP_FREE(c->nonce);
    SIP_FREE(c->opaque);
    SIP_FREE(c->stale);
    SIP_FREE(c->qop);
    memset(c, 0, sizeof(*c));
}

// Compares a bare expected value with a received one that may be quoted, returning 0 on a match.
// With expected abc, a received text of length 3 is compared directly, and one of length 5, such
// as "abc" in quotes, from its second character. The argument order therefore matters.
int sip_strcmp(const char* expected, const char* received) {
    if (!expected || !received) return SIP_ERR_FAILED;
    size_t le = strlen(expected), lr = strlen(received);
    if (le == lr) return strcmp(expected, received) == 0 ? 0 : SIP_ERR_FAILED;
    if (lr == le + 2) return strncmp(expected, received + 1, le) == 0 ? 0 : SIP_ERR_FAILED;
    return SIP_ERR_FAILED;
}

int sip_strcasecmp(const char* a, const char* b) {
    if (!a || !b) return SIP_ERR_FAILED;
    return strcasecmp(a, b) == 0 ? 0 : SIP_ERR_FAILED;
}

// Copies src with its terminator to dst and returns the new end, so calls can be chained without
// rescanning. The caller must provide enough room; a null src leaves dst unchanged.
char* sip_strAppend(char* dst, const char* src) {
    if (!dst || !src) return dst;
    size_t n = strlen(src);
    memcpy(dst, src, n + 1);
    return dst + n;
}

// Copies exactly n bytes without stopping at a terminator, so src must have n readable bytes and
// dst room for n + 1.
char* sip_strnAppend(char* dst, const char* src, size_t n) {
    if (!dst || !src) return dst;
    memcpy(dst, src, n);
    dst[n] = '\0';
    return dst + n;
}

// Checks the Authorization header of req against the expected bare values by recomputing the MD5
// response. The method hashed is always REGISTER. On success with qop, ncOut receives the count
// the client sent, for the caller to judge; in every other case it is 0.
int sip_authDigestNc(const char* userName, const char* realm, const char* nonce, const char* password,
                     SipMsg* req, uint32_t* ncOut) {
    if (ncOut) *ncOut = 0;
    if (!userName || !realm || !nonce || !password || !sip_msgIsLive(req)) return SIP_ERR_FAILED;
    const char* rRealm = param(req, sip_msgGetAuthorParam, "realm");
    const char* rNonce = param(req, sip_msgGetAuthorParam, "nonce");
    const char* rUser = param(req, sip_msgGetAuthorParam, "username");
    const char* rUri = param(req, sip_msgGetAuthorParam, "uri");
    const char* rResponse = param(req, sip_msgGetAuthorParam, "response");
    const char* rQop = param(req, sip_msgGetAuthorParam, "qop");
    const char* rNc = param(req, sip_msgGetAuthorParam, "nc");
    const char* rCnonce = param(req, sip_msgGetAuthorParam, "cnonce");
    // With qop present, nc and cnonce are part of the hash, so a header lacking either can't be
    // checked.
    if (!rRealm || !rNonce || !rUser || !rUri || !rResponse || (rQop && (!rNc || !rCnonce))) {
        SIP_LOG(2, "sip_msgGetAuthorParam failed\n");
        return SIP_ERR_FAILED;
    }
    if (sip_strcmp(realm, rRealm) != 0 || sip_strcmp(nonce, rNonce) != 0 ||
        sip_strcmp(userName, rUser) != 0) {
        SIP_LOG(2, "auth header is invalid\n");
        return SIP_ERR_FAILED;
    }
    std::string qop = rQop ? unquote(rQop) : std::string();
    std::string nc = rNc ? unquote(rNc) : std::string();
    char digest[129];
    digestCalcResponse(SIP_DIGEST_MD5, userName, realm, password, nonce, rQop ? nc.c_str() : nullptr, rCnonce,
                       rQop ? qop.c_str() : nullptr, "REGISTER", rUri, digest);
    if (sip_strcmp(digest, rResponse) != 0) {
        SIP_LOG(2, "response mismatch\n");
        return SIP_ERR_FAILED;
    }
    // nc is hexadecimal text, so 0000000a becomes 10. It is read only after the response matched,
    // which covers nc.
    if (ncOut && rQop) *ncOut = static_cast<uint32_t>(strtoul(nc.c_str(), nullptr, 16));
    return SIP_OK;
}

int sip_authDigest(const char* userName, const char* realm, const char* nonce, const char* password,
                   SipMsg* req) {
    return sip_authDigestNc(userName, realm, nonce, password, req, nullptr);
}

// Counterpart of sip_authDigest for the Proxy-Authorization header. It takes the method from the
// request itself and computes the response in the short form, without qop, nc or cnonce.
int sip_authDigestProxy(const char* userName, const char* realm, const char* nonce, const char* password,
                        SipMsg* req) {
    if (!userName || !realm || !nonce || !password || !sip_msgIsLive(req)) return SIP_ERR_FAILED;
    const char* rRealm = param(req, sip_msgGetPAuthorParam, "realm");
    const char* rNonce = param(req, sip_msgGetPAuthorParam, "nonce");
    const char* rUser = param(req, sip_msgGetPAuthorParam, "username");
    const char* rUri = param(req, sip_msgGetPAuthorParam, "uri");
    const char* rResponse = param(req, sip_msgGetPAuthorParam, "response");
    const char* method = nullptr;
    if (!rRealm || !rNonce || !rUser || !rUri || !rResponse || sip_msgGetMethodStr(req, &method) != SIP_OK) {
        SIP_LOG(2, "sip_msgGetPAuthorParam failed\n");
        return SIP_ERR_FAILED;
    }
    if (sip_strcmp(realm, rRealm) != 0 || sip_strcmp(nonce, rNonce) != 0 ||
        sip_strcmp(userName, rUser) != 0) {
        SIP_LOG(2, "auth header is invalid\n");
        return SIP_ERR_FAILED;
    }
    char digest[129];
    digestCalcResponse(SIP_DIGEST_MD5, userName, realm, password, nonce, nullptr, nullptr, nullptr, method,
                       rUri, digest);
    // The response is compared with its quotes removed, as RFC 2617 writes it
    // quoted; comparing the quoted text would refuse every correct answer.
    if (strcasecmp(digest, unquote(rResponse).c_str()) != 0) {
        SIP_LOG(2, "response mismatch\n");
        return SIP_ERR_FAILED;
    }
    return SIP_OK;
}

// Returns 1 when the challenge carries stale=true, quoted or not and in any letter case, and 0
// when the parameter is absent or different. Stale means the nonce has expired, not that the
// password was wrong.
int sip_challengeIsStale(SipMsg* rsp, int status) {
    ParamGetter get = status == 407 ? sip_msgGetPAuthenParam : sip_msgGetWAuthenParam;
    const char* stale = param(rsp, get, "stale");
    return stale && strcasecmp(unquote(stale).c_str(), "true") == 0 ? 1 : 0;
}

// Returns a new request carrying credentials for the challenge, or null. The original req is left
// for the caller, who also owns the reference to the returned clone. cseq is the sequence number
// the new request gets.
SipMsg* sip_buildAuthReqFromMsg(SipMsg* req, SipMsg* rsp, uint32_t cseq, const char* userId,
                                const char* userName, const char* password, int status) {
    if (!sip_msgIsLive(req) || !sip_msgIsLive(rsp)) return nullptr;
    const char* name = status == 401 ? "Authorization" : "Proxy-Authorization";
    // Credentials already in the request mean this challenge refuses them. Trying again makes
    // sense only for a stale nonce; otherwise the same password would be refused again and the
    // exchange could loop.
    if (sip_msgGetHdrCnt(req, name) > 0) {
        SIP_LOG(3, status == 401 ? "the req has already contained the auth header, try again!!!\n"
                                 : "the req has already contained the proxy auth header, try again!!!\n");
        if (!sip_challengeIsStale(rsp, status)) {
            SIP_LOG(2, "credentials refused again and the nonce is not stale: no further retry\n");
            return nullptr;
        }
    }
    SipMsg* clone = sip_msgCreate();
    if (!clone) return nullptr;
    char* text = nullptr;
    // The chain stops at the first failure. Cloning has to come first, since the later steps read
    // or change the clone, and the header is set last because it needs the text from
    // sip_digestCalc.
    bool ok = sip_msgClone(clone, req) == SIP_OK &&
              sip_digestCalc(clone, rsp, userId, userName, password, status, &text) == SIP_OK &&
              sip_msgUpdateCSeqNum(clone, cseq) == SIP_OK && sip_msgRefreshViaBranch(clone, 0) == SIP_OK &&
              sip_msgSetHdr(clone, name, text) == SIP_OK;
    SIP_FREE(text);
    if (!ok) {
        sip_msgDecRef(clone);
        return nullptr;
    }
    return clone;
}

int sip_getUriType(const char* uri) {
    if (!uri) return SIP_ERR_INVALID;
    if (!*uri) return SIP_ERR_SYNTAX;
    const char* colon = strchr(uri, ':');
    if (!colon || colon == uri) {
        SIP_LOG(2, "Cann't find scheme!\n");
        return SIP_ERR_SYNTAX;
    }
    const char* rest = colon + 1;
    // The search ends at the first semicolon, so an @ or a colon inside URI parameters isn't
    // counted as part of the address.
    const char* end = rest + strcspn(rest, ";");
    const char* at = static_cast<const char*>(memchr(rest, '@', static_cast<size_t>(end - rest)));
    const char* host = rest;
    if (at) {
        // The user name ends at a colon or the @, so both sip:@host and sip::pw@host are refused
        // as having none.
        const char* userEnd = rest + strcspn(rest, ":@");
        if (userEnd == rest) {
            SIP_LOG(2, "Has @ but No username!\n");
            return SIP_ERR_SYNTAX;
        }
        // Counting starts after the @, which keeps the colon between user and password out of the
        // total.
        host = at + 1;
    }
    int colons = 0;
    for (const char* p = host; p < end; ++p)
        if (*p == ':') ++colons;
    return colons > 1 ? 1 : 0;
}
