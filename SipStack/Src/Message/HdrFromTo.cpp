#include <string.h>

#include <type_traits>

#include "Message/HdrImpl.h"

static const char* const kSipLogFile = "Src/Message/HdrFromTo";
static const char* const kContactFile = "Src/Message/HdrContact";

// Whether the double quotes of a display name pair up (a backslash escapes the
// next character inside a quoted string, RFC 3261 section 25.1).
static bool quotesBalanced(const char* p, int32_t n) {
    bool quoted = false;
    for (int32_t i = 0; i < n; ++i) {
        if (quoted && p[i] == '\\') {
            ++i;
            continue;
        }
        if (p[i] == '"') quoted = !quoted;
    }
    return !quoted;
}

// Whether a span holds an even number of double quotes: the parameter parser
// toggles its quoted state at every quote, without escapes.
static bool quotesPaired(const char* p, int32_t n) {
    int32_t quotes = 0;
    for (const char* q = p; (q = static_cast<const char*>(memchr(q, '"', static_cast<size_t>(p + n - q))));
         ++q)
        ++quotes;
    return quotes % 2 == 0;
}

// An addr-spec is printed back inside "<" and ">": it must not hold what
// would end or split the bracketed form. RFC 3261 section 20.10 requires the
// name-addr form for a URI with a comma, question mark or semicolon (the
// semicolon already starts the header parameters here); "<", ">" and the
// double quote are never part of a URI (section 25.1: they are escaped).
static bool addrSpecPrintable(const char* u, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        switch (u[i]) {
            case ',':
            case '?':
            case '<':
            case '>':
            case '"':
                return false;
            default:
                break;
        }
    }
    return true;
}

int sip_nameAddrParse(const char* value, int32_t vlen, SipUri* uri, SipStr* displayName, List* params) {
    const char* end = value + vlen;
    const char* lt = sip_getChr(value, vlen, '<');
    const char* semi = sip_getChr(value, vlen, ';');
    const char* paramStart = nullptr;
    int ret;
    if (lt && (!semi || lt < semi)) {
        const char* d = nullptr;
        int32_t dlen = 0;
        sip_skipWsp(value, static_cast<int32_t>(lt - value), &d, &dlen);
        if (!quotesBalanced(d, dlen)) return SIP_ERR_SYNTAX;
        ret = strCopy3(displayName, d, dlen);
        if (ret != SIP_OK) return ret;
        const char* gt = sip_getChr(lt + 1, static_cast<int32_t>(end - lt - 1), '>');
        if (!gt) return SIP_ERR_SYNTAX;
        const char* u = nullptr;
        int32_t ulen = 0;
        sip_skipWsp(lt + 1, static_cast<int32_t>(gt - lt - 1), &u, &ulen);
        ret = sip_uriParse(u, ulen, uri);
        if (ret != SIP_OK) return ret;
        // name-addr *( SEMI param ) (RFC 3261 section 20.10): text between
        // ">" and the parameters would be lost on printing.
        paramStart = gt + 1;
        while (paramStart < end && sip_isWsp(*paramStart)) ++paramStart;
        if (paramStart == end)
            paramStart = nullptr;
        else if (*paramStart != ';')
            return SIP_ERR_SYNTAX;
    } else {
        const char* uriEnd = semi ? semi : end;
        const char* u = nullptr;
        int32_t ulen = 0;
        sip_skipWsp(value, static_cast<int32_t>(uriEnd - value), &u, &ulen);
        if (!addrSpecPrintable(u, ulen)) return SIP_ERR_SYNTAX;
        ret = sip_uriParse(u, ulen, uri);
        if (ret != SIP_OK) {
            SIP_LOG(2, "Failed to parse uri!\n");
            return ret;
        }
        paramStart = semi;
    }
    if (!paramStart) return SIP_OK;
    const char* p = paramStart + 1;
    int32_t plen = static_cast<int32_t>(end - p);
    // An open quote would run over whatever is printed after these
    // parameters (the tag of From and To); such a header is malformed.
    if (!quotesPaired(p, plen)) return SIP_ERR_SYNTAX;
    return sip_keyValuesParse(p, plen, ';', params);
}

int sip_nameAddrDump(const SipUri* uri, const SipStr* displayName, List* params, SipStr* out) {
    int ret = sip_strAppendStr(out, displayName);
    if (ret == SIP_OK) ret = sip_strAppendSpan(out, "<", 1);
    if (ret == SIP_OK) ret = sip_uriDumpAppend(uri, out);
    if (ret == SIP_OK) ret = sip_strAppendSpan(out, ">", 1);
    if (ret == SIP_OK && params->count) {
        ret = sip_strAppendSpan(out, ";", 1);
        if (ret == SIP_OK) ret = sip_keyValuesDumpAppend(params, ';', out);
    }
    return ret;
}

// The name-addr text, followed by ";tag=" and the tag when one is given.
static int nameAddrText(const SipUri* uri, const SipStr* displayName, List* params, const SipStr* tag,
                        SipStr* out) {
    int ret = sip_nameAddrDump(uri, displayName, params, out);
    if (ret == SIP_OK && tag && tag->data[0]) {
        ret = sip_strAppendSpan(out, ";tag=", 5);
        if (ret == SIP_OK) ret = sip_strAppendStr(out, tag);
    }
    return ret;
}

// Rebuilds a record's value from its fields. The text is made aside, in the
// thread's scratch string (which outlives every message, so never from an
// arena), so that a failure leaves the value as it was.
static int rebuildValue(SipHdr* h, const SipUri* uri, const SipStr* displayName, List* params,
                        const SipStr* tag) {
    SipStr* text = nullptr;
    int ret;
    {
        SipArenaScope heap(nullptr);
        text = sip_scratch();
        if (!text) return SIP_ERR_NOMEM;
        ret = nameAddrText(uri, displayName, params, tag, text);
    }
    return ret == SIP_OK ? sip_hdrSetValueFrom(h, text) : ret;
}

// ---------------------------------------------------------------------------
// From / To

// The name-addr records (From and To, Contact, Route and Record-Route) keep
// their display name, URI and parameter list (and a From or To its tag) in
// the record's block.
template <class H>
static H* nameAddrCreate(const SipHdrVptr* ops, int32_t nameCap, int32_t valueCap) {
    constexpr bool hasTag = std::is_same<H, SipHdrFromTo>::value;
    SipHdrLayout layout(sizeof(H), nameCap, valueCap);
    const size_t display = layout.str(24);
    const size_t tag = hasTag ? layout.str(40) : 0;
    const size_t uri = layout.room(sip_uriBlockSize());
    const size_t params = layout.room(sizeof(List));
    char* block = layout.alloc(ops);
    if (!block) return nullptr;
    H* h = reinterpret_cast<H*>(block);
    h->displayName = sip_strPlace(block + display, 24);
    if constexpr (hasTag) h->tag = sip_strPlace(block + tag, 40);
    h->uri = sip_uriPlace(block + uri);
    h->params = sip_listPlace(block + params);
    return h;
}

template <class H>
static void nameAddrDestroy(H* h) {
    sip_uriRelease(h->uri);
    sip_strRelease(h->displayName);
    if constexpr (std::is_same<H, SipHdrFromTo>::value) sip_strRelease(h->tag);
    sip_paramsRelease(h->params);
    sip_hdrBaseFree(h);
    SIP_FREE(h);
}

static SipHdrFromTo* fromToCreate(int32_t nameCap, int32_t valueCap) {
    return nameAddrCreate<SipHdrFromTo>(&sipFromToHdrVptr, nameCap, valueCap);
}

SipHdrFromTo* sip_hdrFromToCreate(void) { return fromToCreate(24, 72); }

void sip_hdrFromToDestroy(SipHdr* hdr) {
    if (hdr) nameAddrDestroy(static_cast<SipHdrFromTo*>(hdr));
}

int sip_hdrFromToCopy(SipHdrFromTo* dst, const SipHdrFromTo* src) {
    if (!dst || !src) return SIP_ERR_INVALID;
    int ret = sip_hdrBaseCopy(dst, src);
    if (ret == SIP_OK) ret = sip_uriCopy(dst->uri, src->uri);
    if (ret == SIP_OK) ret = strCopy(dst->displayName, src->displayName);
    if (ret == SIP_OK) ret = strCopy(dst->tag, src->tag);
    if (ret == SIP_OK) ret = sip_paramsCopy(dst->params, src->params);
    return ret;
}

SIP_DEFINE_CLONE(FromTo, SipHdrFromTo)

int sip_hdrFromToDump(SipHdrFromTo* h) {
    if (!h) return SIP_ERR_INVALID;
    return rebuildValue(h, h->uri, h->displayName, h->params, h->tag);
}

// The value of a parsed name-addr header: its rebuilt form, written straight
// into the new record (the received text is not kept).
static int dumpParsed(SipHdr* h, const SipUri* uri, const SipStr* displayName, List* params,
                      const SipStr* tag) {
    h->value->length = 0;
    h->value->data[0] = '\0';
    return nameAddrText(uri, displayName, params, tag, h->value);
}

static int fromToParseImp(SipHdrFromTo* h, const char* name, int32_t nlen, const char* value, int32_t vlen) {
    if (!name || nlen <= 0 || !value || vlen <= 0) return SIP_ERR_SYNTAX;
    int ret = sip_strSetSpan(h->name, name, nlen);
    if (ret == SIP_OK) ret = sip_nameAddrParse(value, vlen, h->uri, h->displayName, h->params);
    if (ret != SIP_OK) return ret;
    ret = sip_paramsTakeParam(h->params, "tag", h->tag);
    if (ret == SIP_OK) {
        if (!h->tag->data[0]) SIP_LOG(4, "Empty tag value, Remove tag param!\n");
        // A second tag would name another dialog once the first is printed
        // after the other parameters (RFC 3261 section 19.3: one tag).
        if (sip_paramsGetParam(h->params, "tag", nullptr) == SIP_OK) {
            SIP_LOG(2, "Duplicate tag!\n");
            return SIP_ERR_SYNTAX;
        }
    } else if (ret != SIP_ERR_NOT_FOUND) {
        return ret;
    }
    return dumpParsed(h, h->uri, h->displayName, h->params, h->tag);
}

int sip_hdrFromParse(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs) {
    if (!hdrs) return SIP_ERR_INVALID;
    if (hdrs->count != 0) return SIP_ERR_REDUNDANT;
    SipHdrFromTo* h = fromToCreate(sip_capFor(nlen), sip_capFor(vlen, kSipValueSlack));
    if (!h) return SIP_ERR_NOMEM;
    int ret = fromToParseImp(h, name, nlen, value, vlen);
    if (ret != SIP_OK) {
        SIP_LOG(2, "Failed to Parse From/To Header!\n");
        SIP_LOG(2, "Failed to parser From header!\n");
        sip_hdrFromToDestroy(h);
        return ret == SIP_ERR_NOMEM ? ret : SIP_OK;  // the message goes on without a From header
    }
    ret = sip_hdrInsert(hdrs, h, 1);
    if (ret != SIP_OK) {
        sip_hdrFromToDestroy(h);
        return ret;
    }
    if (!h->tag->data[0]) {
        SIP_LOG(2, "Missing From Tag!\n");
        return SIP_ERR_NO_FROM_TAG;
    }
    return SIP_OK;
}

int sip_hdrToParse(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs) {
    if (!hdrs) return SIP_ERR_INVALID;
    if (hdrs->count != 0) return SIP_ERR_REDUNDANT;
    SipHdrFromTo* h = fromToCreate(sip_capFor(nlen), sip_capFor(vlen, kSipValueSlack));
    if (!h) return SIP_ERR_NOMEM;
    int ret = fromToParseImp(h, name, nlen, value, vlen);
    if (ret == SIP_OK) {
        ret = sip_hdrInsert(hdrs, h, 1);
    } else {
        SIP_LOG(2, "Failed to Parse From/To Header!\n");
        SIP_LOG(2, "Failed to Parse To header\n");
    }
    if (ret != SIP_OK) sip_hdrFromToDestroy(h);
    return ret;
}

// ---------------------------------------------------------------------------
// Contact, Route, Record-Route

static SipHdrContact* contactCreate(int32_t nameCap, int32_t valueCap) {
    return nameAddrCreate<SipHdrContact>(&sipContactHdrVptr, nameCap, valueCap);
}

SipHdrContact* sip_hdrContactCreate(void) { return contactCreate(24, 72); }

void sip_hdrContactDestroy(SipHdr* hdr) {
    if (hdr) nameAddrDestroy(static_cast<SipHdrContact*>(hdr));
}

int sip_hdrContactCopy(SipHdrContact* dst, const SipHdrContact* src) {
    if (!dst || !src) return SIP_ERR_INVALID;
    int ret = sip_hdrBaseCopy(dst, src);
    if (ret == SIP_OK) ret = sip_uriCopy(dst->uri, src->uri);
    if (ret == SIP_OK) ret = strCopy(dst->displayName, src->displayName);
    if (ret == SIP_OK) ret = sip_paramsCopy(dst->params, src->params);
    return ret;
}

SIP_DEFINE_CLONE(Contact, SipHdrContact)

int sip_hdrContactDump(SipHdrContact* h) {
    if (!h) return SIP_ERR_INVALID;
    return rebuildValue(h, h->uri, h->displayName, h->params, nullptr);
}

int sip_hdrContactAdd(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs,
                      int append) {
    if (!name || nlen <= 0 || !value || vlen <= 0) {
        SIP_LOGF(kContactFile, 2, "Empty hname or hvalue!\n");
        return SIP_ERR_SYNTAX;
    }
    if (!hdrs) return SIP_ERR_INVALID;
    SipHdrContact* h = contactCreate(sip_capFor(nlen), sip_capFor(vlen, kSipValueSlack));
    if (!h) return SIP_ERR_NOMEM;
    int ret = sip_strSetSpan(h->name, name, nlen);
    if (ret == SIP_OK) ret = sip_nameAddrParse(value, vlen, h->uri, h->displayName, h->params);
    if (ret == SIP_OK) ret = dumpParsed(h, h->uri, h->displayName, h->params, nullptr);
    if (ret != SIP_OK) {
        SIP_LOGF(kContactFile, 2, "Failed to Parse Contact header!\n");
    } else {
        ret = sip_hdrInsert(hdrs, h, append);
    }
    if (ret != SIP_OK) sip_hdrContactDestroy(h);
    return ret;
}

static int addContactPiece(const char* name, int32_t nlen, const char* piece, int32_t plen, List* hdrs) {
    return sip_hdrContactAdd(name, nlen, piece, plen, hdrs, 1);
}

int sip_hdrContactParse(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs) {
    if (!value || vlen <= 0) {
        SIP_LOGF(kContactFile, 2, "Empty hname or hvalue!\n");
        return SIP_ERR_SYNTAX;
    }
    return sip_hdrSplitCommas(name, nlen, value, vlen, hdrs, addContactPiece, SIP_SPLIT_NAME_ADDR);
}

const SipHdrVptr sipFromToHdrVptr = {sip_hdrFromToClone, sip_hdrFromToDestroy};
const SipHdrVptr sipContactHdrVptr = {sip_hdrContactClone, sip_hdrContactDestroy};

// From or To added by the message accessors: one header only; a missing tag is
// not an error here (a To usually has none).
SIP_API int sip_hdrFromToAdd(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs) {
    if (!hdrs) return SIP_ERR_INVALID;
    if (hdrs->count != 0) return SIP_ERR_REDUNDANT;
    SipHdrFromTo* h = fromToCreate(sip_capFor(nlen), sip_capFor(vlen, kSipValueSlack));
    if (!h) return SIP_ERR_NOMEM;
    int ret = fromToParseImp(h, name, nlen, value, vlen);
    if (ret == SIP_OK) {
        ret = sip_hdrInsert(hdrs, h, 1);
    } else {
        SIP_LOG(2, "Failed to Parse From/To Header!\n");
    }
    if (ret != SIP_OK) sip_hdrFromToDestroy(h);
    return ret;
}
