/*
 * Builds, copies, frees, parses and prints the simpler SIP header records, and maps header names
 * to their kinds. A parse function checks its arguments, has SipHdrLayout allocate one block for
 * the record and its strings, fills it, and passes it to sip_hdrInsert. Once the insert succeeds
 * the list holds the record; on any earlier failure the parse function destroys it. Each record
 * carries a table of clone and destroy functions matching its kind. The name lookup works apart
 * from the records, on tables fixed at compile time. The only changing state kept between calls is
 * one scratch string per thread.
 */
#include <stdio.h>
#include <string.h>

#include "Message/HdrImpl.h"

static const char* const kSipLogFile = "Src/Message/HdrCommon";
// Passed explicitly to SIP_LOGF, so that messages about these headers carry their own label
// instead of kSipLogFile.
static const char* const kContentFile = "Src/Message/HdrContent";
static const char* const kCSeqFile = "Src/Message/HdrCSeq";
static const char* const kCallIdFile = "Src/Message/HdrCallId";
static const char* const kMaxFwdFile = "Src/Message/HdrMaxForwords";

// ---------------------------------------------------------------------------
// Record basics

namespace {
// The destructor runs when the owning thread ends, which is what releases that thread's scratch
// string.
struct ScratchHolder {
    SipStr* str = nullptr;
    ~ScratchHolder() { strDestroy(str); }
};
thread_local ScratchHolder t_scratch;
}  // namespace

// Hands out the same string on every call in a thread, emptied each time. A caller must copy its
// text out before anything else on that thread asks for the scratch string, and must not destroy
// it. Returns null when memory runs out; the pointer is then null too, so the next call tries
// again.
SipStr* sip_scratch(void) {
    // The scratch string outlives every message: never from a message's arena.
    if (!t_scratch.str) {
        SipArenaScope heap(nullptr);
        t_scratch.str = strCreate3(256);
    }
    if (t_scratch.str) {
        // A buffer grown by an exceptionally long value is not kept.
        if (t_scratch.str->capacity > 4096) {
            SipArenaScope heap(nullptr);
            strDestroy(t_scratch.str);
            t_scratch.str = strCreate3(256);
            if (!t_scratch.str) return nullptr;
        }
        // Length and terminator are reset together, because some readers test data[0] and others
        // use length.
        t_scratch.str->length = 0;
        t_scratch.str->data[0] = '\0';
    }
    return t_scratch.str;
}

// Computes offsets only; nothing is allocated yet. The record size is rounded up to a multiple of
// 8 so that what follows it starts aligned: 36 becomes 40, while 40 stays 40. Further parts, such
// as the CSeq method, must be reserved before alloc(), which takes the total size as it stands
// then.
SipHdrLayout::SipHdrLayout(size_t recordSize, int32_t nameCap, int32_t valueCap)
    : m_record(recordSize), m_nameCap(nameCap), m_valueCap(valueCap), m_name(0), m_value(0), m_size(0) {
    m_size = (recordSize + 7) & ~static_cast<size_t>(7);
    m_name = str(nameCap);
    m_value = str(valueCap);
}

char* SipHdrLayout::alloc(const SipHdrVptr* ops) const {
    char* block = static_cast<char*>(SIP_MALLOC(m_size));
    if (!block) return nullptr;
    // Only the record itself is zeroed, so numbers start at 0 and pointers at null. The strings
    // behind it are set up by sip_strPlace, and parts reserved by a caller must be placed by that
    // caller after alloc() returns.
    memset(block, 0, m_record);
    SipHdr* hdr = reinterpret_cast<SipHdr*>(block);
    hdr->ops = ops;
    hdr->name = sip_strPlace(block + m_name, m_nameCap);
    hdr->value = sip_strPlace(block + m_value, m_valueCap);
    return block;
}

// Releases the two strings but not the block they were placed in. The caller frees the block
// afterwards, since hdr->name and hdr->value are read from it here.
void sip_hdrBaseFree(SipHdr* hdr) {
    sip_strRelease(hdr->name);
    sip_strRelease(hdr->value);
}

// Not atomic: if the value cannot be copied, dst already has the new name. The clone and copy
// functions of the other kinds build on this.
int sip_hdrBaseCopy(SipHdr* dst, const SipHdr* src) {
    int ret = strCopy(dst->name, src->name);
    if (ret == SIP_OK) ret = strCopy(dst->value, src->value);
    return ret;
}

int sip_hdrBaseSet(SipHdr* hdr, const char* name, int32_t nlen, const char* value, int32_t vlen) {
    int ret = sip_strSetSpan(hdr->name, name, nlen);
    if (ret == SIP_OK) ret = sip_strSetSpan(hdr->value, value, vlen);
    return ret;
}

// A nonzero append puts the record last, zero puts it first. sip_listAppend is used only for a
// list with the expected magic that is not marked sorted; other appends go through
// sip_listPushBack. Any list error is reported as SIP_ERR_FAILED, and the record then still
// belongs to the caller, who must destroy it.
int sip_hdrInsert(List* hdrs, SipHdr* hdr, int append) {
    int ret = append && hdrs->magic == SIP_MAGIC_LIST && !hdrs->sorted ? sip_listAppend(hdrs, hdr)
              : append                                                 ? sip_listPushBack(hdrs, hdr)
                                                                       : sip_listPushFront(hdrs, hdr);
    if (ret != SIP_OK) {
        SIP_LOG(2, "Failed to insert hdr to hdrs!\n");
        return SIP_ERR_FAILED;
    }
    return SIP_OK;
}

int sip_hdrSetValueFrom(SipHdr* hdr, const SipStr* text) {
    return sip_strSetSpan(hdr->value, text->data, text->length);
}

int sip_hdrNameIs(const char* name, int32_t nlen, const char* full) {
    return strinCmp2(full, name, nlen) == 0;
}

// The comma that ends the value starting at p, or end. Commas inside double
// quotes never separate; with nameAddr, neither do commas inside "<" ">"
// (RFC 3261 section 20.10: a URI with a comma is written in angle brackets
// exactly so that the comma does not split the list).
static const char* nextSeparator(const char* p, const char* end, bool nameAddr) {
    // Most values hold no comma, or none behind a quote or bracket.
    const char* comma = static_cast<const char*>(memchr(p, ',', static_cast<size_t>(end - p)));
    if (!comma) return end;
    const size_t before = static_cast<size_t>(comma - p);
    // The first comma can be trusted as a separator only if no quote, or bracket when those count,
    // opens before it. In "Doe, J" <sip:j@h>, <sip:k@h> the first comma follows a quote, so the
    // loop below rescans from p and stops at the comma after the first ">".
    if (!memchr(p, '"', before) && !(nameAddr && memchr(p, '<', before))) return comma;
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
    // Also reached when a quote or bracket is never closed; the whole rest is then one piece.
    return end;
}

// Calls fn once per piece, in order, and stops at the first error. Records that earlier pieces
// added stay in hdrs. Without SIP_SPLIT_SKIP_EMPTY, "a,,b" gives three calls, the middle one with
// length 0; with it, two.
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
            // An empty piece is passed as pos, so fn gets a pointer into the value even when the
            // length is 0.
            int ret = fn(name, nlen, plen ? piece : pos, plen, hdrs);
            if (ret != SIP_OK) return ret;
        }
        if (comma == end) break;
        pos = comma + 1;
        // A comma at the very end does not produce a last empty piece: "a," gives only "a".
        if (pos >= end) break;
    }
    return SIP_OK;
}

// ---------------------------------------------------------------------------
// Kinds: Common, ContentLength, CSeq

SipHdrCommon* sip_hdrCommonCreate(void) { return sip_hdrCommonCreateSized(24, 72); }

// The capacities size the strings inside the block, so a caller who knows the lengths can avoid
// later growth. Returns null if the block cannot be allocated.
SipHdrCommon* sip_hdrCommonCreateSized(int32_t nameCap, int32_t valueCap) {
    return reinterpret_cast<SipHdrCommon*>(
        SipHdrLayout(sizeof(SipHdrCommon), nameCap, valueCap).alloc(&sipCommonHdrVptr));
}

// Accepts null. The strings must go before the block, because they were placed inside it. The
// Content-Length and CSeq destroy functions end here as well.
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
    return reinterpret_cast<SipHdrContentLength*>(
        SipHdrLayout(sizeof(SipHdrContentLength), 24, 72).alloc(&sipContentLengthHdrVptr));
}

// The number needs no release, so the common destroy is enough.
void sip_hdrContentLengthDestroy(SipHdr* hdr) { sip_hdrCommonDestroy(hdr); }

// The number is copied first, so a failed string copy leaves dst with the new number and possibly
// old text.
int sip_hdrContentLengthCopy(SipHdrContentLength* dst, const SipHdrContentLength* src) {
    if (!dst || !src) return SIP_ERR_INVALID;
    dst->number = src->number;
    return sip_hdrBaseCopy(dst, src);
}
SIP_DEFINE_CLONE(ContentLength, SipHdrContentLength)

static SipHdrCSeq* cseqCreate(int32_t nameCap, int32_t valueCap) {
    SipHdrLayout layout(sizeof(SipHdrCSeq), nameCap, valueCap);
    // Reserved before alloc() so that the block has room for it; placed by hand below, since
    // alloc() sets up only name and value.
    const size_t method = layout.str(16);
    char* block = layout.alloc(&sipCSeqHdrVptr);
    if (!block) return nullptr;
    SipHdrCSeq* h = reinterpret_cast<SipHdrCSeq*>(block);
    h->method = sip_strPlace(block + method, 16);
    return h;
}

SipHdrCSeq* sip_hdrCSeqCreate(void) { return cseqCreate(24, 72); }

// The method string lies in the record's block, so it is released before the common destroy frees
// that block.
void sip_hdrCSeqDestroy(SipHdr* hdr) {
    if (!hdr) return;
    sip_strRelease(static_cast<SipHdrCSeq*>(hdr)->method);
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
// parseNumber gives this table to Max-Forwards records too, so they are cloned and destroyed as
// SipHdrContentLength.
const SipHdrVptr sipContentLengthHdrVptr = {sip_hdrContentLengthClone, sip_hdrContentLengthDestroy};
const SipHdrVptr sipCSeqHdrVptr = {sip_hdrCSeqClone, sip_hdrCSeqDestroy};

// ---------------------------------------------------------------------------
// Parsers

int sip_hdrCommonAdd(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs,
                     int append) {
    // A length of 0 is allowed for the value, giving a record with an empty value, but the name
    // must not be empty.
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
    // One byte more than each length leaves room for the terminator.
    SipHdrCommon* h = sip_hdrCommonCreateSized(nlen + 1, n + 1);
    if (!h) return SIP_ERR_NOMEM;
    sip_hdrBaseSet(h, name, nlen, v, n);  // the strings were made to fit
    int ret = sip_hdrInsert(hdrs, h, append);
    if (ret != SIP_OK) sip_hdrCommonDestroy(h);
    return ret;
}

static int addCommonPiece(const char* name, int32_t nlen, const char* piece, int32_t plen, List* hdrs) {
    return sip_hdrCommonAdd(name, nlen, piece, plen, hdrs, 1);
}

// Makes one record per non-empty piece, all with the same name: "gzip, ,deflate" gives two. An
// empty or null value is accepted and adds nothing.
int sip_hdrMultipleParse(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs) {
    if (!value || vlen <= 0) return SIP_OK;
    return sip_hdrSplitCommas(name, nlen, value, vlen, hdrs, addCommonPiece, SIP_SPLIT_SKIP_EMPTY);
}

// Allows one Call-ID per list; a second gives SIP_ERR_REDUNDANT and leaves the first untouched.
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

// A missing value is stored as an empty one instead of being refused. Nothing here looks for an
// existing record; sip_hdrContentTypeAdd makes that check, and refuses empty values, before
// calling this.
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
    SipHdrContentLength* h = reinterpret_cast<SipHdrContentLength*>(
        SipHdrLayout(sizeof(SipHdrContentLength), sip_capFor(nlen), sip_capFor(vlen))
            .alloc(&sipContentLengthHdrVptr));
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
    // After a successful insert the list holds the record, so it is destroyed only on failure.
    if (ret != SIP_OK) sip_hdrContentLengthDestroy(h);
    return ret;
}

int sip_hdrContentLengthParse(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs) {
    if (hdrs && hdrs->count != 0) return SIP_ERR_REDUNDANT;
    return parseNumber(name, nlen, value, vlen, hdrs, 0, kContentFile);
}

int sip_hdrMaxForwardsParse(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs) {
    // Differs from sip_hdrMaxForwardsAdd, which reports a second header as SIP_ERR_REDUNDANT.
    if (hdrs && hdrs->count != 0) return SIP_OK;  // a second received Max-Forwards is ignored
    return parseNumber(name, nlen, value, vlen, hdrs, 256, kMaxFwdFile);
}

int sip_hdrMaxForwardsAdd(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs) {
    if (hdrs && hdrs->count != 0) return SIP_ERR_REDUNDANT;
    return parseNumber(name, nlen, value, vlen, hdrs, 256, kMaxFwdFile);
}

// Keeps the received text as the value and also splits it: "314159 INVITE" gives number 314159 and
// method "INVITE". Both parts are required.
int sip_hdrCSeqParse(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs) {
    if (!name || nlen <= 0 || !value || vlen <= 0 || !hdrs) return SIP_ERR_SYNTAX;
    if (hdrs->count != 0) return SIP_ERR_REDUNDANT;
    SipHdrCSeq* h = cseqCreate(sip_capFor(nlen), sip_capFor(vlen));
    if (!h) return SIP_ERR_NOMEM;
    int ret = sip_hdrBaseSet(h, name, nlen, value, vlen);
    if (ret == SIP_OK) {
        const char* num = nullptr;
        int32_t numLen = 0;
        const char* after = sip_getStr(value, vlen, &num, &numLen);
        const char* method = nullptr;
        int32_t mlen = 0;
        // The second search covers only what remains after the number.
        if (after) sip_getStr(after, static_cast<int32_t>(value + vlen - after), &method, &mlen);
        if (!after || numLen == 0 || mlen == 0) {
            ret = SIP_ERR_SYNTAX;
        } else if (str2Uint(num, numLen, &h->number) != SIP_OK) {
            ret = SIP_ERR_SYNTAX;
        } else if (h->number >= 0x80000000u) {
            SIP_LOGF(kCSeqFile, 2, "The seq-num need be less than 2^31!\n");
            ret = SIP_ERR_SYNTAX;
        } else {
            ret = sip_strSetSpan(h->method, method, mlen);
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

// Writes directly into the value, as there is no second part to join.
int sip_hdrContentLengthDump(SipHdrContentLength* h) {
    if (!h) return SIP_ERR_INVALID;
    char num[16];
    int n = snprintf(num, sizeof num, "%d", static_cast<int32_t>(h->number));
    return strCopy3(h->value, num, n);
}

// ---------------------------------------------------------------------------
// Names

// Known header names by a hash of length and two letters, without regard to
// case; the hash places each of the 32 names in a bucket of its own, and a
// candidate is then compared in full.
namespace {

// The order matters: compactName refers to entries by index, so inserting or moving one means
// updating its numbers. Each len must equal the length of its text, and a new name must hash to a
// free bucket.
constexpr SipHdrName kKnownNames[] = {
    {"From", 4, SIP_HK_FROM},
    {"To", 2, SIP_HK_TO},
    {"Contact", 7, SIP_HK_CONTACT},
    {"CSeq", 4, SIP_HK_CSEQ},
    {"Call-ID", 7, SIP_HK_CALLID},
    {"Max-Forwards", 12, SIP_HK_MAXFORWARDS},
    {"Via", 3, SIP_HK_VIA},
    {"Route", 5, SIP_HK_ROUTE},
    {"Record-Route", 12, SIP_HK_RECORDROUTE},
    {"Authentication-Info", 19, SIP_HK_AUTHENINFO},
    {"Authorization", 13, SIP_HK_AUTHORIZATION},
    {"Proxy-Authenticate", 18, SIP_HK_PROXYAUTHENTICATE},
    {"Proxy-Authorization", 19, SIP_HK_PROXYAUTHORIZATION},
    {"WWW-Authenticate", 16, SIP_HK_WWWAUTHENTICATE},
    {"Content-Type", 12, SIP_HK_CONTENTTYPE},
    {"Content-Length", 14, SIP_HK_CONTENTLENGTH},
    {"Expires", 7, SIP_HK_EXPIRES},
    // Values split at commas.
    {"Accept", 6, SIP_HK_MULTIPLE},
    {"Accept-Encoding", 15, SIP_HK_MULTIPLE},
    {"Accept-Language", 15, SIP_HK_MULTIPLE},
    {"Alert-Info", 10, SIP_HK_MULTIPLE},
    {"Allow", 5, SIP_HK_MULTIPLE},
    {"Call-Info", 9, SIP_HK_MULTIPLE},
    {"Content-Encoding", 16, SIP_HK_MULTIPLE},
    {"Content-Language", 16, SIP_HK_MULTIPLE},
    {"Error-Info", 10, SIP_HK_MULTIPLE},
    {"In-Reply-To", 11, SIP_HK_MULTIPLE},
    {"Proxy-Require", 13, SIP_HK_MULTIPLE},
    {"Require", 7, SIP_HK_MULTIPLE},
    {"Supported", 9, SIP_HK_MULTIPLE},
    {"Unsupported", 11, SIP_HK_MULTIPLE},
    {"Warning", 7, SIP_HK_MULTIPLE},
};

// Needs len of at least 1. Setting bit 0x20 folds the case of letters. Names shorter than three
// characters use their last one twice: for "To", 2 * 29 + 111 + 111 * 7 = 946, and 946 & 63 is
// bucket 50; "TO" lands there too.
constexpr unsigned nameHash(const char* name, int32_t len) {
    const unsigned third = static_cast<unsigned char>(name[len > 2 ? 2 : len - 1]) | 0x20;
    const unsigned last = static_cast<unsigned char>(name[len - 1]) | 0x20;
    return (static_cast<unsigned>(len) * 29 + third + last * 7) & 63;
}

struct NameTable {
    int8_t buckets[64];  // index into kKnownNames, or -1
};

constexpr NameTable makeNameTable() {
    NameTable t{};
    // Index 0 is a real entry, "From", so empty buckets need -1 rather than the zero left by
    // initialization.
    for (int8_t& b : t.buckets) b = -1;
    // A later name falling into an occupied bucket would silently replace the earlier one, which
    // could then no longer be found.
    for (size_t i = 0; i < sizeof kKnownNames / sizeof kKnownNames[0]; ++i)
        t.buckets[nameHash(kKnownNames[i].text, kKnownNames[i].len)] = static_cast<int8_t>(i);
    return t;
}

constexpr NameTable kNameTable = makeNameTable();

// Subject has a compact form and nothing else that sets it apart.
const SipHdrName kSubject = {"Subject", 7, SIP_HK_OTHER};

// The compact forms of RFC 3261 section 7.3.3 (sip_hdrAbbr2Full).
const SipHdrName* compactName(char letter) {
    static const SipHdrName* const byLetter[26] = {
        nullptr,          nullptr,          &kKnownNames[14], nullptr,         &kKnownNames[23],
        &kKnownNames[0],  nullptr,          nullptr,          &kKnownNames[4], nullptr,
        &kKnownNames[29], &kKnownNames[15], &kKnownNames[2],  nullptr,         nullptr,
        nullptr,          nullptr,          nullptr,          &kSubject,       &kKnownNames[1],
        nullptr,          &kKnownNames[6],  nullptr,          nullptr,         nullptr,
        nullptr,
    };
    // One unsigned comparison rejects both sides of the alphabet: "1" gives a negative difference
    // that wraps to a huge number, and "[" gives exactly 26.
    const unsigned i = static_cast<unsigned>((letter | 0x20) - 'a');
    return i < 26 ? byLetter[i] : nullptr;
}

}  // namespace

// A single character is looked up as a compact form, anything longer through the hash. Null means
// the name is not listed, which includes the full name "Subject", although its compact form "s"
// returns an entry of kind SIP_HK_OTHER.
const SipHdrName* sip_hdrNameLookup(const char* name, int32_t len) {
    if (!name || len <= 0) return nullptr;
    if (len == 1) return compactName(*name);
    const int8_t i = kNameTable.buckets[nameHash(name, len)];
    if (i < 0) return nullptr;
    const SipHdrName* n = &kKnownNames[i];
    // Unlisted names can share a bucket with a known one, so the full comparison decides.
    return sip_nameEq(n->text, n->len, name, len) ? n : nullptr;
}

// Single letters give 0, even "k", whose full name "Supported" does split; expand them with
// sip_hdrAbbr2Full first. Contact also gives 0, because it has a kind of its own and is split by
// sip_hdrContactParse.
int sip_canBeMultipleHdr(const char* name, int32_t len) {
    if (!name || len <= 1) return 0;
    const SipHdrName* n = sip_hdrNameLookup(name, len);
    return n && n->kind == SIP_HK_MULTIPLE ? 1 : 0;
}

// Works for either case: "k" and "K" both give "Supported". The text is a constant that the caller
// must not free, and a letter without a compact form gives null.
const char* sip_hdrAbbr2Full(char letter) {
    const SipHdrName* n = compactName(letter);
    return n ? n->text : nullptr;
}
