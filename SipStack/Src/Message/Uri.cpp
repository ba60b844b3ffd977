/*
 * Parses sip, sips and tel URIs into a record of scheme, user, password, host, port and two
 * parameter lists, and prints such a record as text again. The user part is unescaped on the way
 * in and escaped on the way out with a shared bit table, which sip_uriInit has to fill before the
 * first dump. Host parsing and printing mirror each other: IPv6 brackets are dropped when read and
 * put back when the stored host holds a colon. A URI is either placed in another record's memory
 * and released, or created in a block of its own and destroyed.
 */
#include <stdio.h>
#include <string.h>

#include "Message/SipMessage.h"
#include "Utils/Malloc.h"

static const char* const kSipLogFile = "Src/Message/Uri";

// Characters of a user part printed as they are (RFC 3261 section 25.1,
// "user" = unreserved / escaped / user-unreserved); every other ASCII
// character and every byte from 0x80 up is printed escaped.
static uint32_t userEscapeSet[4];
static const char kUserUnescaped[] =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_.!~*'()&=+$,;?/";

int sip_uriEscapedSetInit(void) {
    // The table has one bit for each ASCII character: c >> 5 picks the word and c & 31 the bit, so
    // '@' (64) is bit 0 of word 2. Bits are cleared as well as set, so a second call gives the
    // same table.
    for (int c = 0; c < 128; ++c) {
        // NUL needs its own test, because strchr finds the terminator when asked for 0 and would
        // list it among the unescaped characters.
        if (!strchr(kUserUnescaped, c) || c == 0)
            userEscapeSet[c >> 5] |= 1u << (c & 31);
        else
            userEscapeSet[c >> 5] &= ~(1u << (c & 31));
    }
    return SIP_OK;
}

int sip_uriInit(void) { return sip_uriEscapedSetInit(); }

// A URI's record, its three strings and its two parameter lists in one
// block: laid out inside another record (sip_uriPlace) or on its own.
namespace {
constexpr int32_t kUserCap = 24;
constexpr int32_t kPasswordCap = 8;
constexpr int32_t kHostCap = 40;
// Rounds up to a multiple of 8 so that the next part starts aligned: 60 becomes 64, and 64 stays
// 64.
constexpr size_t kOffUser = (sizeof(SipUri) + 7) & ~static_cast<size_t>(7);
// Each offset adds the size of the part before it. sip_uriPlace has to use the same order and
// capacities, or the parts would overlap; a new part needs an offset here, a place there and a
// release in sip_uriRelease.
const size_t kOffPassword = kOffUser + sip_strLayout(kUserCap);
const size_t kOffHost = kOffPassword + sip_strLayout(kPasswordCap);
const size_t kOffParams = kOffHost + sip_strLayout(kHostCap);
const size_t kOffHeaders = kOffParams + ((sizeof(List) + 7) & ~static_cast<size_t>(7));
const size_t kUriBlock = kOffHeaders + ((sizeof(List) + 7) & ~static_cast<size_t>(7));
}  // namespace

size_t sip_uriBlockSize(void) { return kUriBlock; }

// at must point to at least sip_uriBlockSize() bytes, aligned for a SipUri; it isn't checked for
// null. The parts become pointers into that same block, so the block can't be moved by copying its
// bytes.
SipUri* sip_uriPlace(void* at) {
    char* block = static_cast<char*>(at);
    SipUri* uri = static_cast<SipUri*>(at);
    uri->scheme = SIP_URI_SIP;
    uri->port = 0;
    uri->user = sip_strPlace(block + kOffUser, kUserCap);
    uri->password = sip_strPlace(block + kOffPassword, kPasswordCap);
    uri->host = sip_strPlace(block + kOffHost, kHostCap);
    uri->params = sip_listPlace(block + kOffParams);
    uri->headers = sip_listPlace(block + kOffHeaders);
    return uri;
}

// Releases the parts but leaves the block. A URI placed inside another record has no allocation of
// its own, so sip_uriDestroy would free a pointer into that record.
void sip_uriRelease(SipUri* uri) {
    if (!uri) return;
    sip_strRelease(uri->user);
    sip_strRelease(uri->password);
    sip_strRelease(uri->host);
    sip_paramsRelease(uri->params);
    sip_paramsRelease(uri->headers);
}

SipUri* sip_uriCreate(void) {
    void* block = SIP_MALLOC(kUriBlock);
    // The record sits at the start of the block, so the returned pointer is also the one that
    // sip_uriDestroy frees.
    return block ? sip_uriPlace(block) : nullptr;
}

void sip_uriDestroy(SipUri* uri) {
    if (!uri) return;
    sip_uriRelease(uri);
    SIP_FREE(uri);
}

static void clearParams(List* params) {
    while (params->count) sip_paramDestroy(static_cast<SipParam*>(sip_listPopFront(params)));
}

int sip_uriCopy(SipUri* dst, const SipUri* src) {
    if (!dst || !src) {
        SIP_LOG(2, "The uri object isn't Valid!\n");
        return SIP_ERR_INVALID;
    }
    dst->scheme = src->scheme;
    dst->port = src->port;
    // The user's recorded length keeps an escaped NUL that ended its text.
    int ret = strCopy3(dst->user, src->user->data, src->user->length);
    if (ret == SIP_OK) ret = strCopy(dst->password, src->password);
    if (ret == SIP_OK) ret = strCopy(dst->host, src->host);
    if (ret != SIP_OK) return ret;
    // Parameters that dst held before must not mix with the copied ones. dst and src have to be
    // different records: with one and the same, this would empty the source before it is copied.
    clearParams(dst->params);
    clearParams(dst->headers);
    ret = sip_paramsCopy(dst->params, src->params);
    if (ret == SIP_OK) ret = sip_paramsCopy(dst->headers, src->headers);
    return ret;
}

static inline int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Adds to str without clearing it, so a caller who wants only the decoded text has to pass an
// empty string.
int sip_uriUnescape(const char* buf, int32_t len, SipStr* str) {
    if (!buf || len < 0 || !str) return SIP_ERR_INVALID;
    const char* p = buf;
    const char* end = buf + len;
    while (p < end) {
        // The bytes up to the next percent sign are appended as one run: "a%41b" is added as "a",
        // "A" and "b".
        const char* pct = static_cast<const char*>(memchr(p, '%', static_cast<size_t>(end - p)));
        const char* runEnd = pct ? pct : end;
        if (runEnd > p && strAppend3(str, p, static_cast<int32_t>(runEnd - p)) != SIP_OK) {
            SIP_LOG(2, "Failed to Append String!\n");
            return SIP_ERR_NOMEM;
        }
        if (!pct) break;
        if (end - pct < 3) break;  // a cut escape ends the user part
        int hi = hexValue(pct[1]);
        int lo = hexValue(pct[2]);
        char out[3];
        int32_t n = 1;
        if (hi >= 0 && lo >= 0) {
            // "%2F" gives 2 * 16 + 15 = 47, a slash. "%00" gives a NUL that counts in the string's
            // length, which is why the copy goes by the recorded length and the dump compares it
            // with strlen.
            out[0] = static_cast<char>(hi * 16 + lo);
        } else if (hi >= 0) {
            out[0] = static_cast<char>(hi);
        } else {
            // Not an escape: keep the three bytes as they are.
            out[0] = pct[0];
            out[1] = pct[1];
            out[2] = pct[2];
            n = 3;
        }
        if (strAppend3(str, out, n) != SIP_OK) {
            SIP_LOG(2, "Failed to Append String!\n");
            return SIP_ERR_NOMEM;
        }
        p = pct + 3;
    }
    return SIP_OK;
}

int sip_uriEscapeAppend(const SipStr* str, const uint32_t* set, SipStr* dst) {
    if (!str || !set || !dst) return SIP_ERR_INVALID;
    static const char digits[] = "0123456789ABCDEF";
    // The scan ends at the first NUL, not at str->length; sip_uriDumpAppendWithoutParam compares
    // the two lengths and adds "%00" itself.
    const char* p = str->data;
    const char* run = p;
    for (; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        // The range test has to come first: the set has four words for 128 characters, and 0x80 >>
        // 5 would index a fifth.
        bool escape = c >= 0x80 || (set[c >> 5] & (1u << (c & 31)));
        if (!escape) continue;
        if (p > run && sip_strAppendSpan(dst, run, static_cast<int32_t>(p - run)) != SIP_OK)
            return SIP_ERR_NOMEM;
        // The high half goes first: '@' is 0x40 and prints as "%40".
        char esc[3] = {'%', digits[c >> 4], digits[c & 15]};
        if (sip_strAppendSpan(dst, esc, 3) != SIP_OK) return SIP_ERR_NOMEM;
        run = p + 1;
    }
    // Adds what follows the last escape, or the whole text if there was none: "ab@c" goes out as
    // "ab", "%40" and "c".
    if (p > run && sip_strAppendSpan(dst, run, static_cast<int32_t>(p - run)) != SIP_OK) return SIP_ERR_NOMEM;
    return SIP_OK;
}

static int parsePort(const char* text, int32_t len, uint32_t* port, const char* failText) {
    uint32_t value = 0;
    // The usual port is one to five digits with nothing around them.
    bool plain = len > 0 && len <= 5;
    for (int32_t i = 0; plain && i < len; ++i) {
        // A byte below '0' turns into a very large unsigned number, so the one comparison with 9
        // refuses bytes on both sides of the digits.
        const unsigned digit = static_cast<unsigned char>(text[i]) - '0';
        plain = digit <= 9;
        value = value * 10 + digit;
    }
    // Text that fails the quick test, being empty, longer than five bytes or holding something
    // other than digits, is left to str2Uint to accept or refuse.
    if (!plain && str2Uint(text, len, &value) != SIP_OK) {
        SIP_LOG(2, "%s", failText);
        return SIP_ERR_SYNTAX;
    }
    // Five digits can reach 99999, so the quick path needs this limit too: 65535 passes and 65536
    // doesn't. The caller's port is written only after it.
    if (value >= 65536) {
        SIP_LOG(2, "Error Port!\n");
        return SIP_ERR_SYNTAX;
    }
    *port = value;
    return SIP_OK;
}

// One flag for each byte value, true where a host may not hold that byte. With 256 entries, an
// index cast to unsigned char can't leave the table.
struct HostBytes {
    bool odd[256];
};

constexpr HostBytes makeHostBytes() {
    HostBytes t{};
    for (int c = 0; c <= ' '; ++c) t.odd[c] = true;
    t.odd[0x7F] = true;
    // Brackets are in the list because those around an IPv6 host are stripped before the check, so
    // one that is still there is misplaced.
    for (const char* c = "@<>\",[]"; *c; ++c) t.odd[static_cast<unsigned char>(*c)] = true;
    return t;
}

constexpr HostBytes kHostBytes = makeHostBytes();

static bool hostPrintable(const char* h, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (kHostBytes.odd[static_cast<unsigned char>(h[i])]) return false;
    return true;
}

// port is written only when the text holds one, so the caller sets it to 0 beforehand, as
// sip_uriPlace does for a new URI.
int sip_hostParse(const char* buf, int32_t len, SipStr* host, uint32_t* port) {
    if (!buf || len < 0 || !host || !port) return SIP_ERR_INVALID;
    const char* t = buf;
    const char* tEnd = buf + len;
    sip_trim(t, tEnd);
    const int32_t n = static_cast<int32_t>(tEnd - t);
    // Colons and brackets: most hosts hold one colon at most and no bracket.
    int colons = 0;
    const char* lastColon = nullptr;
    const char* lastOpen = nullptr;
    const char* lastClose = nullptr;
    for (const char* p = sip_find(t, tEnd, ':'); p; p = sip_find(p + 1, tEnd, ':')) {
        ++colons;
        lastColon = p;
    }
    if (sip_find(t, tEnd, '[') || sip_find(t, tEnd, ']')) {
        for (const char* p = t; p < tEnd; ++p) {
            if (*p == '[') lastOpen = p;
            if (*p == ']') lastClose = p;
        }
    }
    const char* h = nullptr;
    int32_t hlen = 0;
    // The number of colons picks the form. "h:5060" splits into host and port, "a:b:c" is all host
    // because no bracket shows where a port would start, and "[a:b:c]:5060" gives the host "a:b:c"
    // and port 5060.
    if (colons < 2) {
        if (colons == 0) {
            h = t;
            hlen = n;
        } else {
            sip_skipWsp(t, static_cast<int32_t>(lastColon - t), &h, &hlen);
        }
        if (hlen == 0) {
            SIP_LOG(2, "Failed to Parse IPv4 host!\n");
            return SIP_ERR_SYNTAX;
        }
        if (colons == 1) {
            // The length covers what follows the colon: for "h:5060" it is 6 - 1 - 1 = 4. For "h:"
            // it is 0.
            int ret = parsePort(lastColon + 1, static_cast<int32_t>(t + n - lastColon - 1), port,
                                "Failed to Parse IPv4 Port!\n");
            if (ret != SIP_OK) return ret;
        }
    } else if (!lastOpen && !lastClose) {
        h = t;
        hlen = n;
    } else if (lastOpen && lastClose && lastOpen < lastClose && lastOpen == t) {
        // The last opening bracket is also the first byte here, so there is just one and nothing
        // stands before it.
        sip_skipWsp(lastOpen + 1, static_cast<int32_t>(lastClose - lastOpen - 1), &h, &hlen);
        if (hlen == 0) {
            SIP_LOG(2, "Empty IPv6 host!\n");
            return SIP_ERR_SYNTAX;
        }
        // An IPv6 reference holds at least two colons (RFC 3261 section
        // 25.1); with fewer, the printed "[h]" would read back as a host
        // with a port.
        const void* firstColon = memchr(h, ':', static_cast<size_t>(hlen));
        if (!firstColon ||
            !memchr(static_cast<const char*>(firstColon) + 1, ':',
                    static_cast<size_t>(h + hlen - static_cast<const char*>(firstColon) - 1))) {
            SIP_LOG(2, "Error IPv6 address!\n");
            return SIP_ERR_SYNTAX;
        }
        // The last colon of the text has to be the one right behind the bracket, so "[a:b:c]:1:2"
        // is refused.
        const char* after = lastClose + 1;
        const char* end = t + n;
        if (after < end) {
            // Only ":port" may follow the closing bracket.
            if (*after != ':' || lastColon != after) {
                SIP_LOG(2, "Error IPv6 address!\n");
                return SIP_ERR_SYNTAX;
            }
            int ret = parsePort(after + 1, static_cast<int32_t>(end - after - 1), port,
                                "Failed to Parse IPv6 Port!\n");
            if (ret != SIP_OK) return ret;
        }
    } else {
        SIP_LOG(2, "Error IPv6 address!\n");
        return SIP_ERR_SYNTAX;
    }
    // This also catches brackets in the forms with fewer than two colons: in "[h]:5060" the host
    // is taken as "[h]" and refused here.
    if (!hostPrintable(h, hlen)) {
        SIP_LOG(2, "Error host!\n");
        return SIP_ERR_SYNTAX;
    }
    return sip_strSetSpan(host, h, hlen);
}

// Expects a URI as sip_uriPlace leaves it. Parts that the text lacks, such as port, password or
// parameters, aren't reset, and an unescaped user is appended to what is there. After a failure
// the record may be partly filled.
int sip_uriParse(const char* buf, int32_t len, SipUri* uri) {
    if (!buf || !uri || len < 0) return SIP_ERR_INVALID;
    if (len == 0) return SIP_ERR_SYNTAX;
    const char* end = buf + len;
    const char* colon = sip_find(buf, buf + len, ':');
    const char* s = nullptr;
    int32_t slen = 0;
    if (colon) sip_skipWsp(buf, static_cast<int32_t>(colon - buf), &s, &slen);
    if (!colon || slen == 0) {
        SIP_LOG(2, "Cann't find scheme!\n");
        return SIP_ERR_SYNTAX;
    }
    if (sip_nameEq("sip", 3, s, slen)) {
        uri->scheme = SIP_URI_SIP;
    } else if (sip_nameEq("sips", 4, s, slen)) {
        uri->scheme = SIP_URI_SIPS;
    } else if (sip_nameEq("tel", 3, s, slen)) {
        uri->scheme = SIP_URI_TEL;
    } else {
        SIP_LOG(2, "Unsupport uri scheme!\n");
        return SIP_ERR_SYNTAX;
    }
    const char* rest = colon + 1;
    const char* hostStart = rest;
    // The user part is split off before the search for ';' and '?', since both may stand in it
    // unescaped: in "sip:a;b@h" the user is "a;b" and the host "h".
    const char* at = sip_find(rest, end, '@');
    if (at) {
        const char* pwColon = sip_find(rest, at, ':');
        const char* userEnd = pwColon ? pwColon : at;
        const char* u = nullptr;
        int32_t ulen = 0;
        sip_skipWsp(rest, static_cast<int32_t>(userEnd - rest), &u, &ulen);
        if (ulen == 0) {
            SIP_LOG(2, "Has @ but No username!\n");
            return SIP_ERR_SYNTAX;
        }
        // Most users hold no escape: copied as they are.
        int ret = uri->user->length == 0 && !memchr(u, '%', static_cast<size_t>(ulen))
                      ? sip_strSetSpan(uri->user, u, ulen)
                      : sip_uriUnescape(u, ulen, uri->user);
        if (ret != SIP_OK) return ret;
        // A user that is nothing but a cut escape ("%4") leaves no user at all.
        if (uri->user->length == 0) {
            SIP_LOG(2, "Has @ but No username!\n");
            return SIP_ERR_SYNTAX;
        }
        if (pwColon) {
            const char* pw = nullptr;
            int32_t pwlen = 0;
            sip_skipWsp(pwColon + 1, static_cast<int32_t>(at - pwColon - 1), &pw, &pwlen);
            // Stored without unescaping, and printed without escaping, so an escape in a password
            // passes through unchanged.
            ret = sip_strSetSpan(uri->password, pw, pwlen);
            if (ret != SIP_OK) return ret;
        }
        hostStart = at + 1;
    }
    // The host ends at the parameters or, without them, at the headers.
    const char* semi = sip_find(hostStart, end, ';');
    const char* question = sip_find(hostStart, semi ? semi : end, '?');
    const char* hostEnd = question ? question : (semi ? semi : end);
    int ret = sip_hostParse(hostStart, static_cast<int32_t>(hostEnd - hostStart), uri->host, &uri->port);
    if (ret != SIP_OK) {
        SIP_LOG(2, "Failed to parse host:port!, ret is %d\n", ret);
        return ret;
    }
    const char* headers = question;
    // A '?' before the first ';' starts the headers at once, and a later ';' belongs to them.
    // Otherwise the parameters come first, and the search for '?' skips quoted text, so that a
    // quoted value may hold one.
    if (!question && semi) {
        const char* after = semi + 1;
        const char* p = nullptr;
        int32_t plen = 0;
        headers = sip_getStrBeforeChrSetUnquoted(after, static_cast<int32_t>(end - after), "?", &p, &plen);
        const char* paramsEnd = headers ? headers : end;
        // An empty parameter part, as in "sip:h;" or "sip:h;?x=1", is accepted and adds nothing.
        if (paramsEnd > after) {
            ret = sip_keyValuesParse(after, static_cast<int32_t>(paramsEnd - after), ';', uri->params);
            if (ret != SIP_OK) return ret;
        }
    }
    if (headers) {
        ret = sip_keyValuesParse(headers + 1, static_cast<int32_t>(end - headers - 1), '&', uri->headers);
        if (ret != SIP_OK) return ret;
    }
    return SIP_OK;
}

int sip_hostDumpAppend(const char* host, uint32_t port, SipStr* str) {
    if (!host || !*host || !str) return SIP_ERR_INVALID;
    const size_t hostLen = strlen(host);
    bool v6 = memchr(host, ':', hostLen) != nullptr;
    int ret = v6 ? sip_strAppendSpan(str, "[", 1) : SIP_OK;
    if (ret == SIP_OK) ret = sip_strAppendSpan(str, host, static_cast<int32_t>(hostLen));
    if (ret == SIP_OK && v6) ret = sip_strAppendSpan(str, "]", 1);
    // Port 0 stands for no port and isn't printed, so "h:0" comes out as "h".
    if (ret == SIP_OK && port != 0) {
        char text[16];
        // Digits are filled in from the end of the buffer: 5060 is written as 0, 6, 0, 5 and then
        // the colon. Sixteen bytes are enough for the ten digits of the largest 32-bit port and
        // the colon; no terminator is written, as the length is passed along.
        char* p = text + sizeof text;
        do {
            *--p = static_cast<char>('0' + port % 10);
            port /= 10;
        } while (port);
        *--p = ':';
        ret = sip_strAppendSpan(str, p, static_cast<int32_t>(text + sizeof text - p));
    }
    return ret;
}

int sip_uriDumpAppendWithoutParam(const SipUri* uri, SipStr* str) {
    if (!uri || !str) {
        SIP_LOG(2, "Invalid Parameters!\n");
        return SIP_ERR_INVALID;
    }
    static const SipName schemes[] = {sip_name("sip:"), sip_name("sips:"), sip_name("tel:")};
    // The value is used as an index, so the order of the table has to match the scheme constants.
    // A value outside 0 to 2 prints as "sip:".
    int scheme = (uri->scheme >= 0 && uri->scheme <= 2) ? uri->scheme : 0;
    int ret = sip_strAppendSpan(str, schemes[scheme].text, schemes[scheme].len);
    if (ret == SIP_OK && uri->user->length > 0) {
        ret = sip_uriEscapeAppend(uri->user, userEscapeSet, str);
        // An escaped NUL ended the user's visible text (RFC 4475 section
        // 3.1.2.6 allows it): it is printed again, so that a user that is
        // nothing but %00 still prints with its "@".
        if (ret == SIP_OK && strlen(uri->user->data) < static_cast<size_t>(uri->user->length))
            ret = sip_strAppendSpan(str, "%00", 3);
        // A password is printed only together with a user, as the parser accepts none without one.
        if (ret == SIP_OK && uri->password->data[0]) {
            ret = sip_strAppendSpan(str, ":", 1);
            if (ret == SIP_OK) ret = sip_strAppendStr(str, uri->password);
        }
        if (ret == SIP_OK) ret = sip_strAppendSpan(str, "@", 1);
    }
    // Without a host the port is left out as well, and the dump still succeeds.
    if (ret == SIP_OK && uri->host->data[0]) ret = sip_hostDumpAppend(uri->host->data, uri->port, str);
    return ret;
}

int sip_uriDumpAppend(const SipUri* uri, SipStr* str) {
    if (!uri || !str) {
        SIP_LOG(2, "Invalid Parameters!\n");
        return SIP_ERR_INVALID;
    }
    // Everything is appended straight to str, so after a failure it may end in part of a URI;
    // dumpRequestLine keeps such a rest from its caller by printing to scratch text.
    int ret = sip_uriDumpAppendWithoutParam(uri, str);
    // Parameters go before headers because the parser gives everything after a leading '?' to the
    // headers. A full result looks like "sip:a@h:5060;p=1?x=2".
    if (ret == SIP_OK && uri->params->count) {
        ret = sip_strAppendSpan(str, ";", 1);
        if (ret == SIP_OK) ret = sip_keyValuesDumpAppend(uri->params, ';', str);
    }
    if (ret == SIP_OK && uri->headers->count) {
        ret = sip_strAppendSpan(str, "?", 1);
        if (ret == SIP_OK) ret = sip_keyValuesDumpAppend(uri->headers, '&', str);
    }
    return ret;
}
