#include <stdio.h>
#include <string.h>

#include "Message/HdrImpl.h"

static const char* const kSipLogFile = "Src/Message/HdrCommon";
static const char* const kContentFile = "Src/Message/HdrContent";
static const char* const kCSeqFile = "Src/Message/HdrCSeq";
static const char* const kCallIdFile = "Src/Message/HdrCallId";
static const char* const kMaxFwdFile = "Src/Message/HdrMaxForwords";

// ---------------------------------------------------------------------------
// Record basics

namespace {
struct ScratchHolder {
    SipStr* str = nullptr;
    ~ScratchHolder() { strDestroy(str); }
};
thread_local ScratchHolder t_scratch;
}  // namespace

SipStr* sip_scratch(void) {
    if (!t_scratch.str) t_scratch.str = strCreate3(256);
    if (t_scratch.str) {
        // A buffer grown by an exceptionally long value is not kept.
        if (t_scratch.str->capacity > 4096) {
            strDestroy(t_scratch.str);
            t_scratch.str = strCreate3(256);
            if (!t_scratch.str) return nullptr;
        }
        t_scratch.str->length = 0;
        t_scratch.str->data[0] = '\0';
    }
    return t_scratch.str;
}

void* sip_hdrAllocBlock(size_t recordSize, int32_t nameCap, int32_t valueCap) {
    size_t offName = (recordSize + 7) & ~static_cast<size_t>(7);
    size_t offValue = offName + sip_strLayout(nameCap);
    char* block = static_cast<char*>(SIP_MALLOC(offValue + sip_strLayout(valueCap)));
    if (!block) return nullptr;
    memset(block, 0, recordSize);
    SipHdr* hdr = reinterpret_cast<SipHdr*>(block);
    hdr->name = sip_strPlace(block + offName, nameCap);
    hdr->value = sip_strPlace(block + offValue, valueCap);
    return block;
}

bool sip_hdrBaseInit(SipHdr* hdr, const SipHdrVptr* ops) {
    hdr->ops = ops;
    return hdr->name && hdr->value;
}

void sip_hdrBaseFree(SipHdr* hdr) {
    sip_strRelease(hdr->name);
    sip_strRelease(hdr->value);
}

int sip_hdrBaseCopy(SipHdr* dst, const SipHdr* src) {
    int ret = strCopy(dst->name, src->name);
    if (ret == SIP_OK) ret = strCopy(dst->value, src->value);
    return ret;
}

int sip_hdrBaseSet(SipHdr* hdr, const char* name, int32_t nlen, const char* value, int32_t vlen) {
    int ret = strCopy3(hdr->name, name, nlen);
    if (ret == SIP_OK) ret = strCopy3(hdr->value, value, vlen);
    return ret;
}

int sip_hdrInsert(List* hdrs, SipHdr* hdr, int append) {
    int ret = append ? sip_listPushBack(hdrs, hdr) : sip_listPushFront(hdrs, hdr);
    if (ret != SIP_OK) {
        SIP_LOG(2, "Failed to insert hdr to hdrs!\n");
        return SIP_ERR_FAILED;
    }
    return SIP_OK;
}

int sip_hdrSetValueFrom(SipHdr* hdr, const SipStr* text) {
    return strCopy3(hdr->value, text->data, text->length);
}

int sip_hdrNameIs(const char* name, int32_t nlen, const char* full) {
    return strinCmp2(full, name, nlen) == 0;
}

// The comma that ends the value starting at p, or end. Commas inside double
// quotes never separate; with nameAddr, neither do commas inside "<" ">"
// (RFC 3261 section 20.10: a URI with a comma is written in angle brackets
// exactly so that the comma does not split the list).
static const char* nextSeparator(const char* p, const char* end, bool nameAddr) {
    char closing = 0;  // the byte that ends the quoted or bracketed part we are in
    for (; p < end; ++p) {
        char c = *p;
        if (closing) {
            if (c == closing) closing = 0;
        } else if (c == ',') {
            return p;
        } else if (c == '"') {
            closing = '"';
        } else if (c == '<' && nameAddr) {
            closing = '>';
        }
    }
    return end;
}

int sip_hdrSplitCommas(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs,
                       SipHdrPieceFn fn, int flags) {
    const char* pos = value;
    const char* end = value + vlen;
    for (;;) {
        const char* comma = nextSeparator(pos, end, (flags & SIP_SPLIT_NAME_ADDR) != 0);
        const char* piece = nullptr;
        int32_t plen = 0;
        sip_skipWsp(pos, static_cast<int32_t>(comma - pos), &piece, &plen);
        if (!((flags & SIP_SPLIT_SKIP_EMPTY) && plen == 0)) {
            int ret = fn(name, nlen, plen ? piece : pos, plen, hdrs);
            if (ret != SIP_OK) return ret;
        }
        if (comma == end) break;
        pos = comma + 1;
        if (pos >= end) break;
    }
    return SIP_OK;
}

// ---------------------------------------------------------------------------
// Kinds: Common, ContentLength, CSeq

SipHdrCommon* sip_hdrCommonCreate(void) { return sip_hdrCommonCreateSized(24, 72); }

SipHdrCommon* sip_hdrCommonCreateSized(int32_t nameCap, int32_t valueCap) {
    SipHdrCommon* h = static_cast<SipHdrCommon*>(sip_hdrAllocBlock(sizeof(SipHdrCommon), nameCap, valueCap));
    if (!h) return nullptr;
    if (!sip_hdrBaseInit(h, &sipCommonHdrVptr)) {
        sip_hdrCommonDestroy(h);
        return nullptr;
    }
    return h;
}

void sip_hdrCommonDestroy(SipHdr* hdr) {
    if (!hdr) return;
    sip_hdrBaseFree(hdr);
    SIP_FREE(hdr);
}

int sip_hdrCommonCopy(SipHdrCommon* dst, const SipHdrCommon* src) {
    if (!dst || !src) return SIP_ERR_INVALID;
    return sip_hdrBaseCopy(dst, src);
}
SIP_DEFINE_CLONE(Common, SipHdrCommon)

SipHdrContentLength* sip_hdrContentLengthCreate(void) {
    SipHdrContentLength* h =
        static_cast<SipHdrContentLength*>(sip_hdrAllocBlock(sizeof(SipHdrContentLength), 24, 72));
    if (!h) return nullptr;
    if (!sip_hdrBaseInit(h, &sipContentLengthHdrVptr)) {
        sip_hdrContentLengthDestroy(h);
        return nullptr;
    }
    return h;
}

void sip_hdrContentLengthDestroy(SipHdr* hdr) { sip_hdrCommonDestroy(hdr); }

int sip_hdrContentLengthCopy(SipHdrContentLength* dst, const SipHdrContentLength* src) {
    if (!dst || !src) return SIP_ERR_INVALID;
    dst->number = src->number;
    return sip_hdrBaseCopy(dst, src);
}
SIP_DEFINE_CLONE(ContentLength, SipHdrContentLength)

SipHdrCSeq* sip_hdrCSeqCreate(void) {
    SipHdrCSeq* h = static_cast<SipHdrCSeq*>(sip_hdrAllocBlock(sizeof(SipHdrCSeq), 24, 72));
    if (!h) return nullptr;
    h->method = strCreate3(16);
    if (!sip_hdrBaseInit(h, &sipCSeqHdrVptr) || !h->method) {
        sip_hdrCSeqDestroy(h);
        return nullptr;
    }
    return h;
}

void sip_hdrCSeqDestroy(SipHdr* hdr) {
    if (!hdr) return;
    strDestroy(static_cast<SipHdrCSeq*>(hdr)->method);
    sip_hdrCommonDestroy(hdr);
}

int sip_hdrCSeqCopy(SipHdrCSeq* dst, const SipHdrCSeq* src) {
    if (!dst || !src) return SIP_ERR_INVALID;
    dst->number = src->number;
    int ret = strCopy(dst->method, src->method);
    if (ret == SIP_OK) ret = sip_hdrBaseCopy(dst, src);
    return ret;
}
SIP_DEFINE_CLONE(CSeq, SipHdrCSeq)

const SipHdrVptr sipCommonHdrVptr = {sip_hdrCommonClone, sip_hdrCommonDestroy};
const SipHdrVptr sipContentLengthHdrVptr = {sip_hdrContentLengthClone, sip_hdrContentLengthDestroy};
const SipHdrVptr sipCSeqHdrVptr = {sip_hdrCSeqClone, sip_hdrCSeqDestroy};

// ---------------------------------------------------------------------------
// Parsers

int sip_hdrCommonAdd(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs,
                     int append) {
    if (!name || nlen <= 0 || !value || vlen < 0 || !hdrs) {
        SIP_LOG(2, "Bad Parameter!\n");
        return SIP_ERR_SYNTAX;
    }
    const char* v = nullptr;
    int32_t n = 0;
    if (sip_skipWsp(value, vlen, &v, &n) != 0) {
        SIP_LOG(2, "Failed to skip space!\n");
        return SIP_ERR_FAILED;
    }
    SipHdrCommon* h = sip_hdrCommonCreateSized(nlen + 1, n + 1);
    if (!h) return SIP_ERR_NOMEM;
    int ret = sip_hdrBaseSet(h, name, nlen, v, n);
    if (ret == SIP_OK) ret = sip_hdrInsert(hdrs, h, append);
    if (ret != SIP_OK) sip_hdrCommonDestroy(h);
    return ret;
}

static int addCommonPiece(const char* name, int32_t nlen, const char* piece, int32_t plen, List* hdrs) {
    return sip_hdrCommonAdd(name, nlen, piece, plen, hdrs, 1);
}

int sip_hdrMultipleParse(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs) {
    if (!value || vlen <= 0) return SIP_OK;
    return sip_hdrSplitCommas(name, nlen, value, vlen, hdrs, addCommonPiece, SIP_SPLIT_SKIP_EMPTY);
}

int sip_hdrCallIdParse(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs) {
    if (!name || nlen <= 0 || !value || vlen <= 0) {
        SIP_LOGF(kCallIdFile, 2, "Empty hname or hvalue!\n");
        return SIP_ERR_SYNTAX;
    }
    if (!hdrs) return SIP_ERR_INVALID;
    if (hdrs->count != 0) {
        SIP_LOGF(kCallIdFile, 2, "The Call-ID header is existed!\n");
        return SIP_ERR_REDUNDANT;
    }
    return sip_hdrCommonAdd(name, nlen, value, vlen, hdrs, 1);
}

int sip_hdrContentTypeParse(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs) {
    int ret = sip_hdrCommonAdd(name, nlen, value ? value : "", value ? vlen : 0, hdrs, 1);
    if (ret != SIP_OK) SIP_LOGF(kContentFile, 2, "Failed to parser Content-Type header!\n");
    return ret;
}

int sip_hdrContentTypeAdd(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs) {
    if (!name || nlen <= 0 || !value || vlen <= 0) {
        SIP_LOGF(kContentFile, 2, "Bad Parameter!\n");
        return SIP_ERR_INVALID;
    }
    if (!hdrs) return SIP_ERR_INVALID;
    if (hdrs->count != 0) return SIP_ERR_REDUNDANT;
    return sip_hdrContentTypeParse(name, nlen, value, vlen, hdrs);
}

// A number-valued record (Content-Length, Expires, Max-Forwards).
static int parseNumber(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs,
                       uint32_t limit, const char* file) {
    if (!name || nlen <= 0 || !value || vlen <= 0 || !hdrs) return SIP_ERR_SYNTAX;
    SipHdrContentLength* h = sip_hdrContentLengthCreate();
    if (!h) return SIP_ERR_NOMEM;
    int ret = sip_hdrBaseSet(h, name, nlen, value, vlen);
    if (ret == SIP_OK) {
        ret = str2Uint(value, vlen, &h->number);
        if (ret != SIP_OK) {
            SIP_LOGF(file, 2, limit ? "Invalid Content-Length!\n" : "Failed to convert the string to num!\n");
            ret = SIP_ERR_SYNTAX;
        } else if (limit && h->number >= limit) {
            SIP_LOGF(file, 2, "Max-Forwards should be less than 256!\n");
            ret = SIP_ERR_SYNTAX;
        }
    }
    if (ret == SIP_OK) {
        ret = sip_hdrInsert(hdrs, h, 1);
    } else {
        SIP_LOGF(file, 2, "Failed to parser from/to header!\n");
    }
    if (ret != SIP_OK) sip_hdrContentLengthDestroy(h);
    return ret;
}

int sip_hdrContentLengthParse(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs) {
    if (hdrs && hdrs->count != 0) return SIP_ERR_REDUNDANT;
    return parseNumber(name, nlen, value, vlen, hdrs, 0, kContentFile);
}

int sip_hdrMaxForwardsParse(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs) {
    if (hdrs && hdrs->count != 0) return SIP_OK;  // a second received Max-Forwards is ignored
    return parseNumber(name, nlen, value, vlen, hdrs, 256, kMaxFwdFile);
}

int sip_hdrMaxForwardsAdd(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs) {
    if (hdrs && hdrs->count != 0) return SIP_ERR_REDUNDANT;
    return parseNumber(name, nlen, value, vlen, hdrs, 256, kMaxFwdFile);
}

int sip_hdrCSeqParse(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs) {
    if (!name || nlen <= 0 || !value || vlen <= 0 || !hdrs) return SIP_ERR_SYNTAX;
    if (hdrs->count != 0) return SIP_ERR_REDUNDANT;
    SipHdrCSeq* h = sip_hdrCSeqCreate();
    if (!h) return SIP_ERR_NOMEM;
    int ret = sip_hdrBaseSet(h, name, nlen, value, vlen);
    if (ret == SIP_OK) {
        const char* num = nullptr;
        int32_t numLen = 0;
        const char* after = sip_getStr(value, vlen, &num, &numLen);
        const char* method = nullptr;
        int32_t mlen = 0;
        if (after) sip_getStr(after, static_cast<int32_t>(value + vlen - after), &method, &mlen);
        if (!after || numLen == 0 || mlen == 0) {
            ret = SIP_ERR_SYNTAX;
        } else if (str2Uint(num, numLen, &h->number) != SIP_OK) {
            ret = SIP_ERR_SYNTAX;
        } else if (h->number >= 0x80000000u) {
            SIP_LOGF(kCSeqFile, 2, "The seq-num need be less than 2^31!\n");
            ret = SIP_ERR_SYNTAX;
        } else {
            ret = strCopy3(h->method, method, mlen);
        }
    }
    if (ret == SIP_OK) {
        ret = sip_hdrInsert(hdrs, h, 1);
    } else {
        SIP_LOGF(kCSeqFile, 2, "Failed to parser from/to header!\n");
    }
    if (ret != SIP_OK) sip_hdrCSeqDestroy(h);
    return ret;
}

// ---------------------------------------------------------------------------
// Dumps

int sip_hdrCSeqDump(SipHdrCSeq* h) {
    if (!h) return SIP_ERR_INVALID;
    char num[16];
    int n = snprintf(num, sizeof num, "%d ", static_cast<int32_t>(h->number));
    SipStr* text = strCreate2(num, n);
    if (!text) return SIP_ERR_NOMEM;
    int ret = strAppend(text, h->method);
    if (ret == SIP_OK) ret = sip_hdrSetValueFrom(h, text);
    strDestroy(text);
    return ret;
}

int sip_hdrContentLengthDump(SipHdrContentLength* h) {
    if (!h) return SIP_ERR_INVALID;
    char num[16];
    int n = snprintf(num, sizeof num, "%d", static_cast<int32_t>(h->number));
    return strCopy3(h->value, num, n);
}

// ---------------------------------------------------------------------------
// Names

const char* sip_hdrAbbr2Full(char letter) {
    switch (letter | 0x20) {
        case 'c':
            return "Content-Type";
        case 'e':
            return "Content-Encoding";
        case 'f':
            return "From";
        case 'i':
            return "Call-ID";
        case 'k':
            return "Supported";
        case 'l':
            return "Content-Length";
        case 'm':
            return "Contact";
        case 's':
            return "Subject";
        case 't':
            return "To";
        case 'v':
            return "Via";
        default:
            return nullptr;
    }
}

int sip_canBeMultipleHdr(const char* name, int32_t len) {
    static const SipName names[] = {sip_name("Accept"),
                                    sip_name("Accept-Encoding"),
                                    sip_name("Accept-Language"),
                                    sip_name("Alert-Info"),
                                    sip_name("Allow"),
                                    sip_name("Call-Info"),
                                    sip_name("Content-Encoding"),
                                    sip_name("Content-Language"),
                                    sip_name("Error-Info"),
                                    sip_name("In-Reply-To"),
                                    sip_name("Proxy-Require"),
                                    sip_name("Require"),
                                    sip_name("Supported"),
                                    sip_name("Unsupported"),
                                    sip_name("Warning")};
    if (!name || len <= 0) return 0;
    for (const SipName& n : names)
        if (sip_nameEq(n.text, n.len, name, len)) return 1;
    return 0;
}
