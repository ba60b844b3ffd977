/*
 * Supplies the base tools of the message code: counted strings, text scanners, clock readings,
 * random numbers and the identifiers built from them. Strings carry a capacity that counts the
 * terminator and move from their inline buffer to a separate block when they outgrow it. Scanners
 * work on pointer and length spans, copy nothing and return positions inside the caller's buffer.
 * Identifiers mix a host text, counters and the time, so sip_helperInit and sip_helperCreateLock
 * belong before the first identifier is made. Random numbers come from a per-thread pool, with a
 * seeded generator as the fallback.
 */
#include "Message/Helper.h"

#include <errno.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if_arp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "Utils/Malloc.h"
#include "Utils/SipUtils.h"

static const char* const kSipLogFile = "Src/Message/Helper";

// ---------------------------------------------------------------------------
// Counted strings

// The record and its first buffer are one allocation; a buffer that outgrows
// it lives in its own block.
static inline char* inlineData(SipStr* str) { return reinterpret_cast<char*>(str + 1); }

// Capacity counts the terminator, so a string of capacity 8 holds 7 characters before it has to
// grow.
SipStr* strCreate3(int32_t capacity) {
    if (capacity < 1) return nullptr;
    SipStr* str = static_cast<SipStr*>(SIP_MALLOC(sizeof(SipStr) + static_cast<size_t>(capacity)));
    if (!str) return nullptr;
    str->data = inlineData(str);
    str->data[0] = '\0';
    str->capacity = capacity;
    str->length = 0;
    return str;
}

// Frees without looking where the buffer lives, so the caller must know that the text has moved
// out of the inline buffer.
void sip_strReleaseBuffer(SipStr* str) { SIP_FREE(str->data); }

// Copies the span as it is, NUL bytes included, unlike strCopy3. The arguments are not checked,
// and bytes must not point into str's own buffer, which may be released before the copy.
int sip_strSetSpanSlow(SipStr* str, const char* bytes, int32_t length) {
    if (length >= str->capacity) {
        char* data = static_cast<char*>(SIP_MALLOC(static_cast<size_t>(length) + 1));
        if (!data) return SIP_ERR_NOMEM;
        if (str->data != inlineData(str)) SIP_FREE(str->data);
        str->data = data;
        str->capacity = length + 1;
    }
    memcpy(str->data, bytes, static_cast<size_t>(length));
    str->data[length] = '\0';
    str->length = length;
    return SIP_OK;
}

// Copies with NUL-stopping semantics: a NUL inside the span ends the visible
// text and the rest of the span is zeroed. dst may be src itself.
static void copyStopAtNul(char* dst, const char* src, int32_t length) {
    const size_t n = static_cast<size_t>(length);
    const void* nul = memchr(src, '\0', n);
    // For "ab", NUL, "cd" with length 5, visible is 2 and the last three bytes become zero.
    // Callers still record length 5, so length can exceed strlen of the text.
    const size_t visible = nul ? static_cast<size_t>(static_cast<const char*>(nul) - src) : n;
    memmove(dst, src, visible);
    if (visible < n) memset(dst + visible, 0, n - visible);
    dst[length] = '\0';
}

SipStr* strCreate2(const char* text, int32_t length) {
    if (!text || length < 0) return nullptr;
    SipStr* str = strCreate3(length + 1);
    if (!str) return nullptr;
    copyStopAtNul(str->data, text, length);
    str->length = length;
    return str;
}

SipStr* strCreate(const char* text) {
    // A null text gives an empty string ready to be filled, not a failure.
    if (!text) return strCreate3(8);
    return strCreate2(text, static_cast<int32_t>(strlen(text)));
}

void strDestroy(SipStr* str) {
    if (!str) return;
    // An inline buffer is part of the record's allocation and must not be freed by itself.
    if (str->data != inlineData(str)) SIP_FREE(str->data);
    SIP_FREE(str);
}

int strResize(SipStr* str, int32_t capacity) {
    if (!str || capacity < 1) return SIP_ERR_INVALID;
    char* data;
    if (str->data == inlineData(str)) {
        data = static_cast<char*>(SIP_MALLOC(static_cast<size_t>(capacity)));
        if (!data) return SIP_ERR_NOMEM;
        // The inline buffer cannot be reallocated, so the text is copied out of it. Its space
        // stays unused inside the record until strDestroy.
        memcpy(data, str->data, static_cast<size_t>(capacity < str->capacity ? capacity : str->capacity));
    } else {
        data = static_cast<char*>(SIP_REALLOC(str->data, capacity));
        if (!data) return SIP_ERR_NOMEM;
    }
    str->data = data;
    str->capacity = capacity;
    // Shrinking may cut the text, so the terminator and the length are set again. With length 20
    // and a new capacity of 10, the length becomes 9.
    data[capacity - 1] = '\0';
    if (str->length >= capacity) str->length = capacity - 1;
    return SIP_OK;
}

int strCopy3(SipStr* dst, const char* bytes, int32_t length) {
    if (!dst || !bytes || length < 0) return SIP_ERR_INVALID;
    if (length < dst->capacity) {
        if (bytes + length > dst->data && bytes < dst->data + dst->capacity) {
            // The source overlaps the destination's own buffer.
            memmove(dst->data, bytes, static_cast<size_t>(length));
            copyStopAtNul(dst->data, dst->data, length);
        } else {
            copyStopAtNul(dst->data, bytes, length);
        }
    } else {
        char* data = static_cast<char*>(SIP_MALLOC(static_cast<size_t>(length) + 1));
        if (!data) return SIP_ERR_NOMEM;
        // The copy is made before the old buffer is freed, so bytes may point into dst itself.
        copyStopAtNul(data, bytes, length);
        if (dst->data != inlineData(dst)) SIP_FREE(dst->data);
        dst->data = data;
        dst->capacity = length + 1;
    }
    dst->length = length;
    return SIP_OK;
}

int strCopy2(SipStr* dst, const char* text) {
    if (!dst || !text) return SIP_ERR_INVALID;
    return strCopy3(dst, text, static_cast<int32_t>(strlen(text)));
}

int strCopy(SipStr* dst, const SipStr* src) {
    if (!dst || !src) return SIP_ERR_INVALID;
    // Measured with strlen and not with src->length, so text after an embedded NUL, and its zeroed
    // tail, are left behind.
    return strCopy3(dst, src->data, static_cast<int32_t>(strlen(src->data)));
}

int strAppend3(SipStr* dst, const char* bytes, int32_t length) {
    if (!dst || !bytes || length < 0) return SIP_ERR_INVALID;
    if (length == 0) return SIP_OK;
    // Summed in 64 bits so that two large lengths cannot wrap before the check against INT32_MAX.
    int64_t need = static_cast<int64_t>(dst->length) + length;
    if (need >= dst->capacity) {
        // Capacity doubles below 512 and then grows in steps of 512. With capacity 8, length 5 and
        // 6 new bytes, need is 11 and n becomes 16; with capacity 600 and need 700, n becomes
        // 1112.
        int64_t n = dst->capacity;
        while (n <= need) n = n < 512 ? n * 2 : n + 512;
        if (n > INT32_MAX) return SIP_ERR_NOMEM;
        // The source may live in the buffer that is about to move.
        bool inside = bytes >= dst->data && bytes < dst->data + dst->capacity;
        ptrdiff_t offset = bytes - dst->data;
        int ret = strResize(dst, static_cast<int32_t>(n));
        if (ret != SIP_OK) return SIP_ERR_NOMEM;
        if (inside) bytes = dst->data + offset;
    }
    char* tail = dst->data + dst->length;
    // Appending a string to itself ends up here: the source lies in the destination's buffer, so
    // the bytes are moved first and cleaned in place.
    if (bytes + length > dst->data && bytes < dst->data + dst->capacity) {
        memmove(tail, bytes, static_cast<size_t>(length));
        copyStopAtNul(tail, tail, length);
    } else {
        copyStopAtNul(tail, bytes, length);
    }
    dst->length += length;
    return SIP_OK;
}

int strAppend2(SipStr* dst, const char* text) {
    if (!dst || !text) return SIP_ERR_INVALID;
    return strAppend3(dst, text, static_cast<int32_t>(strlen(text)));
}

int strAppend(SipStr* dst, const SipStr* src) {
    if (!dst || !src) return SIP_ERR_INVALID;
    return strAppend3(dst, src->data, static_cast<int32_t>(strlen(src->data)));
}

int strPrint3(const char* bytes, int32_t length, char* buffer, int32_t size) {
    if (!bytes || !buffer || length < 0 || size < 0) return SIP_ERR_INVALID;
    // The terminator needs a byte too: 8 characters need a size of at least 9. Text that does not
    // fit is refused, not cut.
    if (length >= size) return SIP_ERR_BUF_SHORT;
    memcpy(buffer, bytes, static_cast<size_t>(length));
    buffer[length] = '\0';
    return SIP_OK;
}

int strPrint(const SipStr* str, char* buffer, int32_t size) {
    if (!str) return SIP_ERR_INVALID;
    return strPrint3(str->data, str->length, buffer, size);
}

int strLen(const SipStr* str) { return str ? str->length : -1; }

const char* strCstr(const SipStr* str) { return str ? str->data : nullptr; }

char strChr(const SipStr* str, int32_t position) {
    // A result of 0 can mean a bad position or a zero byte stored in the text.
    if (!str || position < 0 || position >= str->length) {
        SIP_LOG(2, "Failed Call strChr!\n");
        return 0;
    }
    return str->data[position];
}

static inline signed char foldPair(signed char c, signed char other) {
    // Only a lowercase letter facing a letter of the other case is converted.
    bool lower = c >= 'a' && c <= 'z';
    // Folding looks at both letters: 'a' facing 'B' becomes 'A', while 'a' facing '_' stays as it
    // is. This decides the order of unequal texts, not whether they are equal.
    bool otherUpper = other >= 'A' && other <= 'Z';
    return (lower && otherUpper) ? static_cast<signed char>(c - 32) : c;
}

int strinCmp3(const char* a, int32_t lenA, const char* b, int32_t lenB) {
    // Besides -1, 0 and 1, the value 2 reports invalid arguments, so callers testing for equality
    // must compare with 0.
    if (!a || !b || lenA < 0 || lenB < 0) return 2;
    int32_t n = lenA < lenB ? lenA : lenB;
    for (int32_t i = 0; i < n; ++i) {
        // Signed comparison puts bytes from 0x80 up before all ASCII characters.
        signed char ca = static_cast<signed char>(a[i]);
        signed char cb = static_cast<signed char>(b[i]);
        if (ca == cb) continue;
        signed char fa = foldPair(ca, cb);
        signed char fb = foldPair(cb, ca);
        if (fa < fb) return -1;
        if (fa > fb) return 1;
    }
    // The shared part is equal here, so the shorter text sorts first: "UDP" comes before "udpx".
    if (lenA == lenB) return 0;
    return lenA < lenB ? -1 : 1;
}

int strinCmp2(const char* text, const char* bytes, int32_t length) {
    if (!text) return 2;
    return strinCmp3(text, static_cast<int32_t>(strlen(text)), bytes, length);
}

int striCmp(const SipStr* a, const SipStr* b) {
    if (!a || !b || !a->data || !b->data) {
        SIP_LOG(2, "Invalid String!!!\n");
        return 2;
    }
    return strinCmp3(a->data, static_cast<int32_t>(strlen(a->data)), b->data,
                     static_cast<int32_t>(strlen(b->data)));
}

int striCmp2(const SipStr* a, const char* text) {
    if (!a || !text || !a->data) {
        SIP_LOG(2, "Invalid String!!!\n");
        return 2;
    }
    return strinCmp3(a->data, static_cast<int32_t>(strlen(a->data)), text,
                     static_cast<int32_t>(strlen(text)));
}

int str2Uint(const char* bytes, int32_t length, uint32_t* out) {
    if (!bytes || length < 0 || !out) return SIP_ERR_INVALID;
    const char* start = nullptr;
    int32_t len = 0;
    if (sip_skipWsp(bytes, length, &start, &len) != 0) return SIP_ERR_SYNTAX;
    // Ten digits are enough for 4294967295 and cannot overflow the 64-bit sum. Leading zeros count
    // towards the ten, and surrounding blanks were trimmed above.
    if (len < 1 || len > 10) return SIP_ERR_SYNTAX;
    uint64_t value = 0;
    for (int32_t i = 0; i < len; ++i) {
        if (start[i] < '0' || start[i] > '9') return SIP_ERR_SYNTAX;
        value = value * 10 + static_cast<uint64_t>(start[i] - '0');
    }
    // 4294967295 passes and 4294967296 is refused; out is not written on any failure.
    if (value > 0xFFFFFFFFull) {
        SIP_LOG(2, "The Num is Overflow!\n");
        return SIP_ERR_SYNTAX;
    }
    *out = static_cast<uint32_t>(value);
    return SIP_OK;
}

int uint2Str(uint32_t value, SipStr* dst) {
    if (!dst) return SIP_ERR_INVALID;
    char text[16];
    int n = snprintf(text, sizeof text, "%d", static_cast<int32_t>(value));
    return strCopy3(dst, text, n);
}

// ---------------------------------------------------------------------------
// Scanners

int sip_skipWsp(const char* buf, int32_t len, const char** start, int32_t* outLen) {
    if (!buf || len < 0) {
        SIP_LOG(2, "The bufLen is less than 0!\n");
        return -1;
    }
    const char* b = buf;
    const char* e = buf + len;
    while (b < e && sip_isWsp(*b)) ++b;
    while (e > b && sip_isWsp(e[-1])) --e;
    // A span of nothing but blanks succeeds with length 0, so callers that need text must check
    // the length.
    if (start) *start = b;
    if (outLen) *outLen = static_cast<int32_t>(e - b);
    return 0;
}

const char* sip_getChr(const char* buf, int32_t len, char c) {
    if (!buf || len <= 0) return nullptr;
    return static_cast<const char*>(memchr(buf, c, static_cast<size_t>(len)));
}

// Finds the next blank-delimited word. The result is the blank after it, or null when the word
// runs to the end of the span, though start and outLen are still set then. A span holding just
// blanks returns its end with length 0. For "UDP host" the word is "UDP", length 3, and the result
// points at the blank.
const char* sip_getStr(const char* buf, int32_t len, const char** start, int32_t* outLen) {
    if (outLen) *outLen = 0;
    if (!buf || len <= 0) return nullptr;
    const char* p = buf;
    const char* end = buf + len;
    while (p < end && sip_isWsp(*p)) ++p;
    if (start) *start = p;
    if (p == end) return end;
    const char* w = p;
    while (w < end && !sip_isWsp(*w)) ++w;
    if (outLen) *outLen = static_cast<int32_t>(w - p);
    return w == end ? nullptr : w;
}

int sip_getNewLine(const char* buf, int32_t len, const char** position) {
    if (!buf || len < 2) return SIP_ERR_INVALID;
    const char* p = buf;
    const char* last = buf + len - 1;  // a CR here has no LF inside the span
    // A CR without an LF behind it is passed over. If the span ends in CR the answer is
    // SIP_ERR_INCOMPLETE, since the LF may still arrive.
    while (p < last) {
        const char* cr = static_cast<const char*>(memchr(p, '\r', static_cast<size_t>(last - p)));
        if (!cr) break;
        if (cr[1] == '\n') {
            if (position) *position = cr;
            return SIP_OK;
        }
        p = cr + 1;
    }
    return SIP_ERR_INCOMPLETE;
}

int sip_getNewLineCheck(const char* buf, int32_t len, const char** position) {
    if (!buf || len < 2) return SIP_ERR_INVALID;
    for (int32_t i = 0; i + 1 < len; ++i) {
        // Bytes from 0x80 up are refused only as far as the scan gets; whatever follows the first
        // CR LF is not looked at.
        if (static_cast<unsigned char>(buf[i]) >= 0x80) {
            SIP_LOG(2, "illegal character! %d\n", static_cast<int>(static_cast<signed char>(buf[i])));
            return SIP_ERR_SYNTAX;
        }
        if (buf[i] == '\r' && buf[i + 1] == '\n') {
            if (position) *position = buf + i;
            return SIP_OK;
        }
    }
    return SIP_ERR_INCOMPLETE;
}

static inline bool isDelimiter(char c, const char* delimiters) {
    // The NUL test matters because a zero byte in the scanned text must not count as a match for
    // the end of the delimiter string.
    if (static_cast<unsigned char>(c) >= 0x80 || c == '\0') return false;
    for (const char* d = delimiters; *d; ++d)
        if (*d == c) return true;
    return false;
}

// The first delimiter (outside double quotes when honourQuotes), or end.
static const char* findDelimiter(const char* p, const char* end, const char* delimiters, bool honourQuotes) {
    const char d0 = delimiters[0];
    const char d1 = d0 ? delimiters[1] : '\0';
    if (!d0 || static_cast<unsigned char>(d0) >= 0x80) return end;
    // A single delimiter without quote handling is a plain memchr.
    if (!d1 && !honourQuotes) {
        const void* hit = memchr(p, d0, static_cast<size_t>(end - p));
        return hit ? static_cast<const char*>(hit) : end;
    }
    // Three or more delimiters, or a second one outside ASCII, take the byte-by-byte walk. An
    // unclosed quote hides the delimiters after it, so the result is then end.
    if (d1 && (delimiters[2] || static_cast<unsigned char>(d1) >= 0x80)) {
        bool quoted = false;
        for (; p < end; ++p) {
            if (honourQuotes && *p == '"') {
                quoted = !quoted;
            } else if (!quoted && isDelimiter(*p, delimiters)) {
                return p;
            }
        }
        return end;
    }
    // One or two delimiters: the common sets ("=;", ":", ",", ...).
    const char second = d1 ? d1 : d0;
    // With fewer than three delimiters the last one is repeated to fill the argument list, which
    // does not change the set searched for.
    if (!honourQuotes) return sip_findAny(p, end, d0, second, second);
    if (d0 == '"' || second == '"') {
        // A quote that delimits is taken as a delimiter, never as a quote.
        return sip_findAny(p, end, d0, second, second);
    }
    return sip_findUnquoted(p, end, d0, second);
}

static const char* beforeChrSet(const char* buf, int32_t len, const char* delimiters, const char** start,
                                int32_t* outLen, bool honourQuotes) {
    // The outputs are set first, so a failed call or an empty piece leaves start at buf and length
    // 0.
    if (start) *start = buf;
    if (outLen) *outLen = 0;
    if (!buf || len <= 0 || !delimiters) return nullptr;
    const char* end = buf + len;
    const char* p = findDelimiter(buf, end, delimiters, honourQuotes);
    const char* s = buf;
    const char* e = p;
    while (s < e && sip_isWsp(*s)) ++s;
    while (e > s && sip_isWsp(e[-1])) --e;
    if (e > s) {
        if (start) *start = s;
        if (outLen) *outLen = static_cast<int32_t>(e - s);
    }
    // Null says that no delimiter was found, not that there is no piece: for "a, b" the second
    // call returns null with "b" in start and outLen. Callers must check the length as well.
    return p < end ? p : nullptr;
}

const char* sip_getStrBeforeChrSet(const char* buf, int32_t len, const char* delimiters, const char** start,
                                   int32_t* outLen) {
    return beforeChrSet(buf, len, delimiters, start, outLen, false);
}

const char* sip_getStrBeforeChrSetUnquoted(const char* buf, int32_t len, const char* delimiters,
                                           const char** start, int32_t* outLen) {
    return beforeChrSet(buf, len, delimiters, start, outLen, true);
}

// ---------------------------------------------------------------------------
// Identifiers

static char macAddr[16];
// Counters set apart identifiers made within the same clock reading; both are advanced through
// nextSeq.
static uint32_t g_uuidSeq;
static uint32_t g_callIdSeq;
static SipMutex* g_uuidLock;

const char* sip_helperMacAddr(void) { return macAddr; }

// Repeated calls keep the first lock. Call it before other threads make identifiers, because
// nextSeq counts without locking while the lock is null.
int sip_helperCreateLock(void) {
    if (!g_uuidLock) g_uuidLock = sip_mutexCreate(SIP_MUTEX_RECURSIVE);
    return g_uuidLock ? SIP_OK : SIP_ERR_NOMEM;
}

int sip_getDayTime(SipDayTime* out) {
    if (!out) return SIP_ERR_INVALID;
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm tmv;
    time_t t = tv.tv_sec;
    localtime_r(&t, &tmv);
    // The C library counts years from 1900 and months from 0, so both are shifted to calendar
    // values.
    out->year = tmv.tm_year + 1900;
    out->month = tmv.tm_mon + 1;
    out->day = tmv.tm_mday;
    out->hour = tmv.tm_hour;
    out->minute = tmv.tm_min;
    out->second = tmv.tm_sec;
    out->millisecond = static_cast<int32_t>(tv.tv_usec / 1000);
    return SIP_OK;
}

int sip_gettimeofday(SipTimeVal* out) {
    if (!out) return SIP_ERR_INVALID;
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    out->seconds = static_cast<int32_t>(tv.tv_sec);
    out->microseconds = static_cast<int32_t>(tv.tv_usec);
    return SIP_OK;
}

// The host's Ethernet address through the packet-family entries of the
// interface list (Linux has no link-level family of its own).
static int sip_uuidInit(void) {
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        SIP_LOG(3, "Get Mac Addr Failed!\n");
        return -1;
    }
    for (struct ifaddrs* ifa = list; ifa; ifa = ifa->ifa_next) {
        if (!ifa->ifa_addr || ifa->ifa_addr->sa_family != AF_PACKET) continue;
        const struct sockaddr_ll* ll = reinterpret_cast<const struct sockaddr_ll*>(ifa->ifa_addr);
        // Takes the first Ethernet interface with a 6-byte address and stops there. Its text is 12
        // hex digits, which leaves room in the 16-byte macAddr.
        if (ll->sll_hatype != ARPHRD_ETHER || ll->sll_halen != 6) continue;
        const unsigned char* a = ll->sll_addr;
        snprintf(macAddr, sizeof macAddr, "%02x%02x%02x%02x%02x%02x", a[0], a[1], a[2], a[3], a[4], a[5]);
        break;
    }
    freeifaddrs(list);
    return 0;
}

static void sip_uuidInit2(void) {
    SipDayTime now;
    sip_getDayTime(&now);
    // Stands in for the address when the interface list cannot be read. 2024-03-05 14:07:09.250
    // gives "1803050e07090fa": 15 characters, which with the terminator fill macAddr exactly.
    snprintf(macAddr, sizeof macAddr, "%02x%02x%02x%02x%02x%02x%03x", now.year % 100, now.month, now.day,
             now.hour, now.minute, now.second, now.millisecond);
}

static void sip_initRandomSeed(void) {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    // The clock goes in first, so the seed still varies when the device cannot be opened or a read
    // fails.
    uint32_t seed = static_cast<uint32_t>(tv.tv_sec) + static_cast<uint32_t>(tv.tv_usec);
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        for (int i = 0; i < 512; ++i) {
            uint32_t v = 0;
            if (read(fd, &v, sizeof v) != static_cast<ssize_t>(sizeof v)) {
                SIP_LOG(2, "ReadFailed!\r\n");
                continue;
            }
            seed += v;
        }
        close(fd);
    }
    // This seed matters just for lrand48, which sip_getRandomNum uses when the kernel's generator
    // fails.
    srand48(static_cast<long>(seed));
}

size_t sip_copyText(char* out, size_t size, const char* text, size_t max) {
    if (!out || size == 0) return 0;
    // Both limits apply, with one byte kept for the terminator: size 8 and max 100 copy at most 7
    // characters. The return value is the number copied, without the terminator.
    size_t room = size - 1 < max ? size - 1 : max;
    size_t n = text ? strnlen(text, room) : 0;
    memcpy(out, text ? text : "", n);
    out[n] = '\0';
    return n;
}

int sip_helperInit(void) {
    if (sip_uuidInit() != 0) {
        SIP_LOG(2, "Failed to init uuid generator!\n");
        // A failed address lookup is not an error for the caller, since the time-based text takes
        // its place.
        sip_uuidInit2();
    }
    sip_initRandomSeed();
    return SIP_OK;
}

static uint32_t nextSeq(uint32_t* counter) {
    // Works without the lock too, so identifiers can be made before sip_helperCreateLock as long
    // as one thread does it.
    if (g_uuidLock) sip_mutexLock(g_uuidLock);
    uint32_t v = ++*counter;
    if (g_uuidLock) sip_mutexUnlock(g_uuidLock);
    return v;
}

int genUUID(SipStr* dst) {
    if (!dst) return SIP_ERR_INVALID;
    uint32_t seq = nextSeq(&g_uuidSeq);
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    uint32_t sec = static_cast<uint32_t>(tv.tv_sec);
    uint32_t usec = static_cast<uint32_t>(tv.tv_usec);
    // The address text, the counter, the time and eight zero bytes in a row.
    unsigned char input[sizeof macAddr + 20] = {0};
    // With a 12-character address the counter goes to offset 12, seconds to 16, microseconds to 20
    // and the zero bytes to 24, for 32 bytes hashed. The counter keeps two calls in the same
    // microsecond apart.
    size_t macLen = strnlen(macAddr, sizeof macAddr);
    memcpy(input, macAddr, macLen);
    memcpy(input + macLen, &seq, 4);
    memcpy(input + macLen + 4, &sec, 4);
    memcpy(input + macLen + 8, &usec, 4);
    char hex[32];
    if (sip_md5HexOf(input, static_cast<int>(macLen + 20), hex) != SIP_OK) return SIP_ERR_FAILED;
    // Exactly 32 digits are copied by count, so hex needs no terminator.
    return strCopy3(dst, hex, 32);
}

int genCALLID(SipStr* dst) {
    if (!dst) return SIP_ERR_INVALID;
    uint32_t random = sip_getRandomNum();
    SipTime now = sip_getCurrentTime();
    uint32_t seq = nextSeq(&g_callIdSeq);
    char text[64];
    // With a four-digit year the text has 14 date and time digits and at most 10 digits for each
    // number, 34 in all, so 64 bytes are enough. For 2024-03-05 14:07:09, counter 1 and random 77
    // it is "20240305140709177".
    int n = snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d%u%u", now.year, now.month, now.day,
                     now.hour, now.minute, now.second, seq, random);
    return strCopy3(dst, text, n);
}

int sip_genCallId(const char* method, SipStr* dst) {
    // The comparison is case-sensitive. A null method, or one other than INVITE, gets the hashed
    // form.
    if (method && strcmp(method, "INVITE") == 0) return genCALLID(dst);
    return genUUID(dst);
}

int sip_genBranch(SipStr* dst) {
    if (!dst) return SIP_ERR_INVALID;
    SipStr* uuid = strCreate(nullptr);
    if (!uuid) return SIP_ERR_NOMEM;
    // The identifier is built in its own string first, so dst keeps its old text if that fails.
    // The result replaces dst: the RFC 3261 prefix of 7 characters plus 32 hex digits, 39 in all.
    int ret = genUUID(uuid);
    if (ret == SIP_OK) ret = strCopy2(dst, "z9hG4bK");
    if (ret == SIP_OK) ret = strAppend(dst, uuid);
    strDestroy(uuid);
    return ret;
}

namespace {

// Bytes of the kernel's generator not handed out yet; each is handed out
// once and then wiped.
struct RandomPool {
    unsigned char bytes[256];
    // Counts the unused bytes, which sit at the end of the array. Zero at the start makes the
    // first request fill the pool.
    size_t left = 0;
};
// Each thread has its own pool, so no lock is needed and threads do not share its bytes.
thread_local RandomPool t_random;

// Refills the pool whole (up to 256 bytes come in one read once the
// generator is seeded).
bool refill(RandomPool& pool) {
    size_t got = 0;
    while (got < sizeof pool.bytes) {
        ssize_t n = getrandom(pool.bytes + got, sizeof pool.bytes - got, 0);
        // A signal may interrupt the call before it delivers anything, which is a reason to retry
        // and not a failure.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    // Set only after the whole array is filled; after a failure left stays 0, so the next request
    // tries the refill again.
    pool.left = sizeof pool.bytes;
    return true;
}

}  // namespace

// Serves requests of any size by emptying and refilling the pool as needed. With 100 bytes left, a
// request for 300 takes those 100, refills, takes 200 more and leaves 56. After false, out may be
// partly written and must not be used.
bool sip_randomBytes(void* out, size_t bytes) {
    RandomPool& pool = t_random;
    unsigned char* to = static_cast<unsigned char*>(out);
    while (bytes > 0) {
        if (pool.left == 0 && !refill(pool)) return false;
        size_t take = bytes < pool.left ? bytes : pool.left;
        // With 100 bytes left the next unused one is at offset 256 - 100 = 156.
        unsigned char* from = pool.bytes + sizeof pool.bytes - pool.left;
        memcpy(to, from, take);
        memset(from, 0, take);
        pool.left -= take;
        to += take;
        bytes -= take;
    }
    return true;
}

uint32_t sip_getRandomNum(void) {
    uint32_t v = 0;
    // The fallback has a narrower range, 0 to 2^31 - 1, and depends on the seed set by
    // sip_helperInit.
    if (!sip_randomBytes(&v, sizeof v)) return static_cast<uint32_t>(lrand48());
    return v;
}
