// Counted strings, scanning primitives, number conversions and the generators
// of the unique texts a SIP user agent needs (tags, Call-IDs, branches).
#pragma once

#include "Utils/SipDefs.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// A counted string: data is always NUL-terminated; length < capacity.
struct SipStr {
    char* data;
    int32_t capacity;
    int32_t length;
};

SIP_API SipStr* strCreate(const char* text);
SIP_API SipStr* strCreate2(const char* text, int32_t length);
SIP_API SipStr* strCreate3(int32_t capacity);
SIP_API void strDestroy(SipStr* str);
SIP_API int strCopy(SipStr* dst, const SipStr* src);
SIP_API int strCopy2(SipStr* dst, const char* text);
SIP_API int strCopy3(SipStr* dst, const char* bytes, int32_t length);
SIP_API int strAppend(SipStr* dst, const SipStr* src);
SIP_API int strAppend2(SipStr* dst, const char* text);
SIP_API int strAppend3(SipStr* dst, const char* bytes, int32_t length);
SIP_API int strResize(SipStr* str, int32_t capacity);
SIP_API int strPrint(const SipStr* str, char* buffer, int32_t size);
SIP_API int strPrint3(const char* bytes, int32_t length, char* buffer, int32_t size);
SIP_API int strLen(const SipStr* str);
SIP_API const char* strCstr(const SipStr* str);
SIP_API char strChr(const SipStr* str, int32_t position);
SIP_API int striCmp(const SipStr* a, const SipStr* b);
SIP_API int striCmp2(const SipStr* a, const char* text);
SIP_API int strinCmp3(const char* a, int32_t lenA, const char* b, int32_t lenB);
SIP_API int strinCmp2(const char* text, const char* bytes, int32_t length);
SIP_API int str2Uint(const char* bytes, int32_t length, uint32_t* out);
SIP_API int uint2Str(uint32_t value, SipStr* dst);

SIP_API int sip_skipWsp(const char* buf, int32_t len, const char** start, int32_t* outLen);
SIP_API const char* sip_getChr(const char* buf, int32_t len, char c);
SIP_API const char* sip_getStr(const char* buf, int32_t len, const char** start, int32_t* outLen);
SIP_API int sip_getNewLine(const char* buf, int32_t len, const char** position);
SIP_API int sip_getNewLineCheck(const char* buf, int32_t len, const char** position);
SIP_API const char* sip_getStrBeforeChrSet(const char* buf, int32_t len, const char* delimiters,
                                           const char** start, int32_t* outLen);
SIP_API const char* sip_getStrBeforeChrSetUnquoted(const char* buf, int32_t len, const char* delimiters,
                                                   const char** start, int32_t* outLen);

struct SipDayTime {
    int32_t year;
    int32_t month;
    int32_t day;
    int32_t hour;
    int32_t minute;
    int32_t second;
    int32_t millisecond;
};

struct SipTimeVal {
    int32_t seconds;
    int32_t microseconds;
};

// Copies at most max characters of text (fewer where out, size bytes with its
// NUL, is full) and ends them with a NUL; answers how many were copied. What
// snprintf(out, size, "%.*s", max, text) gives, without the format parsing
// on paths that run for every message.
SIP_API size_t sip_copyText(char* out, size_t size, const char* text, size_t max = SIZE_MAX);

SIP_API int sip_helperInit(void);
SIP_API int genUUID(SipStr* dst);
SIP_API int genCALLID(SipStr* dst);
SIP_API int sip_genCallId(const char* method, SipStr* dst);
SIP_API int sip_genBranch(SipStr* dst);
SIP_API uint32_t sip_getRandomNum(void);
// Fills out with bytes of the kernel's generator, drawn a few hundred at a
// time per thread (one system call for many nonces and tags); false when the
// generator cannot be read.
SIP_INTERNAL bool sip_randomBytes(void* out, size_t bytes);
SIP_API int sip_getDayTime(SipDayTime* out);
SIP_API int sip_gettimeofday(SipTimeVal* out);

// Counted strings laid out inside a larger record: a SipStr header followed by
// its first buffer. sip_strLayout returns the bytes one such string needs;
// sip_strPlace sets one up at a position; sip_strRelease frees only a buffer
// that has outgrown the record (the record itself is freed by its owner).
// memcpy for the short texts of a message (names, tags, hosts, numbers):
// two overlapping moves instead of a call.
inline void sip_copyBytes(char* dst, const char* src, size_t n) {
    if (n >= 8 && n <= 16) {
        uint64_t head, tail;
        __builtin_memcpy(&head, src, 8);
        __builtin_memcpy(&tail, src + n - 8, 8);
        __builtin_memcpy(dst, &head, 8);
        __builtin_memcpy(dst + n - 8, &tail, 8);
    } else if (n >= 4 && n < 8) {
        uint32_t head, tail;
        __builtin_memcpy(&head, src, 4);
        __builtin_memcpy(&tail, src + n - 4, 4);
        __builtin_memcpy(dst, &head, 4);
        __builtin_memcpy(dst + n - 4, &tail, 4);
    } else if (n < 4) {
        for (size_t i = 0; i < n; ++i) dst[i] = src[i];
    } else {
        __builtin_memcpy(dst, src, n);
    }
}

inline size_t sip_strLayout(int32_t capacity) {
    return (sizeof(SipStr) + static_cast<size_t>(capacity) + 7) & ~static_cast<size_t>(7);
}
inline SipStr* sip_strPlace(char* at, int32_t capacity) {
    SipStr* str = reinterpret_cast<SipStr*>(at);
    str->data = reinterpret_cast<char*>(str + 1);
    str->data[0] = '\0';
    str->capacity = capacity;
    str->length = 0;
    return str;
}
SIP_INTERNAL void sip_strReleaseBuffer(SipStr* str);
inline void sip_strRelease(SipStr* str) {
    if (str && str->data != reinterpret_cast<char*>(str + 1)) sip_strReleaseBuffer(str);
}
// Sets or extends a string with a span as it is (plain copies; the parsers
// use them on framed text, which holds no NUL; the span never lies in the
// string itself). -4 when memory runs out.
SIP_INTERNAL int sip_strSetSpanSlow(SipStr* str, const char* bytes, int32_t length);
inline int sip_strSetSpan(SipStr* str, const char* bytes, int32_t length) {
    if (length >= str->capacity) return sip_strSetSpanSlow(str, bytes, length);
    sip_copyBytes(str->data, bytes, static_cast<size_t>(length));
    str->data[length] = '\0';
    str->length = length;
    return SIP_OK;
}
inline int sip_strAppendSpan(SipStr* str, const char* bytes, int32_t length) {
    if (str->length + length >= str->capacity) return strAppend3(str, bytes, length);
    sip_copyBytes(str->data + str->length, bytes, static_cast<size_t>(length));
    str->length += length;
    str->data[str->length] = '\0';
    return SIP_OK;
}
// Appends another string's visible text.
inline int sip_strAppendStr(SipStr* str, const SipStr* other) {
    return sip_strAppendSpan(str, other->data, static_cast<int32_t>(__builtin_strlen(other->data)));
}

// The identifier counters' lock, created once by the message module's initialisation.
SIP_INTERNAL int sip_helperCreateLock(void);
// The host identity fed into every UUID (the Ethernet address text or its fallback).
SIP_INTERNAL const char* sip_helperMacAddr(void);

// Equality of a header name with a known name, ASCII letters compared without case.
inline bool sip_nameEq(const char* known, int32_t knownLen, const char* name, int32_t len) {
    if (knownLen != len) return false;
    if (__builtin_memcmp(known, name, static_cast<size_t>(len)) == 0) return true;  // written as known
    for (int32_t i = 0; i < len; ++i) {
        char a = known[i], b = name[i];
        if (a == b) continue;
        if ((a | 0x20) != (b | 0x20) || (a | 0x20) < 'a' || (a | 0x20) > 'z') return false;
    }
    return true;
}

// A total order of header names without regard to the case of ASCII letters:
// every lower-case letter is compared as its upper-case form, whatever the
// other byte is. (strinCmp3 converts a letter only when it faces a letter of
// the other case, which is not transitive across the punctuation between "Z"
// and "a" and so cannot order a map.)
inline int sip_nameCmp(const char* a, int32_t lenA, const char* b, int32_t lenB) {
    int32_t n = lenA < lenB ? lenA : lenB;
    for (int32_t i = 0; i < n; ++i) {
        signed char ca = static_cast<signed char>(a[i]);
        signed char cb = static_cast<signed char>(b[i]);
        if (ca == cb) continue;
        if (ca >= 'a' && ca <= 'z') ca = static_cast<signed char>(ca - 32);
        if (cb >= 'a' && cb <= 'z') cb = static_cast<signed char>(cb - 32);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (lenA == lenB) return 0;
    return lenA < lenB ? -1 : 1;
}

// A literal with its length, for name tables.
struct SipName {
    const char* text;
    int32_t len;
};
template <size_t N>
constexpr SipName sip_name(const char (&text)[N]) {
    return {text, static_cast<int32_t>(N - 1)};
}

inline bool sip_isWsp(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// memchr over [p, end): the first c, or null.
inline const char* sip_find(const char* p, const char* end, char c) {
    return p < end ? static_cast<const char*>(__builtin_memchr(p, c, static_cast<size_t>(end - p))) : nullptr;
}

// The first byte of [p, end) that is a, b or c, or end; sixteen bytes at a
// time where the machine has SSE2.
inline const char* sip_findAny(const char* p, const char* end, char a, char b, char c) {
#ifdef __SSE2__
    const __m128i va = _mm_set1_epi8(a);
    const __m128i vb = _mm_set1_epi8(b);
    const __m128i vc = _mm_set1_epi8(c);
    while (end - p >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb)), _mm_cmpeq_epi8(x, vc));
        const int mask = _mm_movemask_epi8(hit);
        if (mask) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    for (; p < end; ++p)
        if (*p == a || *p == b || *p == c) return p;
    return end;
}

// The first of two delimiter bytes (they may be the same; neither is a
// double quote) outside double quotes, which pair without escapes, or end.
inline const char* sip_findUnquoted(const char* p, const char* end, char d0, char d1) {
    for (;;) {
        p = sip_findAny(p, end, d0, d1, '"');
        if (p == end || *p != '"') return p;
        const void* close = __builtin_memchr(p + 1, '"', static_cast<size_t>(end - p - 1));
        if (!close) return end;
        p = static_cast<const char*>(close) + 1;
    }
}

// [begin, end) without the white space (SP, HT, LF) at either end.
inline void sip_trim(const char*& begin, const char*& end) {
    while (begin < end && sip_isWsp(*begin)) ++begin;
    while (end > begin && sip_isWsp(end[-1])) --end;
}
