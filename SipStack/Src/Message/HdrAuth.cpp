/*
 * Creates, parses, copies and frees two kinds of SIP header: one with a scheme word and
 * parameters, and Authentication-Info with parameters only. A parse call builds one header sized
 * for its text, keeps the raw name and value in the base part, splits the value and inserts the
 * header into the caller's list. If a step fails, the header is destroyed and the list does not
 * take it.
 */
#include <string.h>

#include "Message/HdrImpl.h"

static const char* const kSipLogFile = "Src/Message/HdrAuth";

static SipHdrAuthor* authorCreate(int32_t nameCap, int32_t valueCap) {
    // The header, its strings and its list share one block. str() and room() only reserve space
    // and return offsets, so they come before alloc(), and the parts are placed afterwards.
    SipHdrLayout layout(sizeof(SipHdrAuthor), nameCap, valueCap);
    // The 16 has to match the one given to sip_strPlace() below, or the string would assume a
    // capacity that was not reserved.
    const size_t scheme = layout.str(16);
    const size_t params = layout.room(sizeof(List));
    char* block = layout.alloc(&sipAuthorHdrVptr);
    if (!block) return nullptr;
    SipHdrAuthor* h = reinterpret_cast<SipHdrAuthor*>(block);
    h->scheme = sip_strPlace(block + scheme, 16);
    h->params = sip_listPlace(block + params);
    return h;
}

SipHdrAuthor* sip_hdrAuthorCreate(void) { return authorCreate(24, 72); }

void sip_hdrAuthorDestroy(SipHdr* hdr) {
    if (!hdr) return;
    SipHdrAuthor* h = static_cast<SipHdrAuthor*>(hdr);
    // scheme and params lie inside the block of h, so they are released before it is freed.
    sip_strRelease(h->scheme);
    sip_paramsRelease(h->params);
    sip_hdrBaseFree(h);
    SIP_FREE(h);
}

int sip_hdrAuthorCopy(SipHdrAuthor* dst, const SipHdrAuthor* src) {
    if (!dst || !src) return SIP_ERR_INVALID;
    int ret = sip_hdrBaseCopy(dst, src);
    if (ret == SIP_OK) ret = strCopy(dst->scheme, src->scheme);
    if (ret == SIP_OK) ret = sip_paramsCopy(dst->params, src->params);
    return ret;
}

SIP_DEFINE_CLONE(Author, SipHdrAuthor)

static SipHdrAuthenInfo* authenInfoCreate(int32_t nameCap, int32_t valueCap) {
    SipHdrLayout layout(sizeof(SipHdrAuthenInfo), nameCap, valueCap);
    const size_t params = layout.room(sizeof(List));
    char* block = layout.alloc(&sipAuthenInfoHdrVptr);
    if (!block) return nullptr;
    SipHdrAuthenInfo* h = reinterpret_cast<SipHdrAuthenInfo*>(block);
    h->params = sip_listPlace(block + params);
    return h;
}

SipHdrAuthenInfo* sip_hdrAuthenInfoCreate(void) { return authenInfoCreate(24, 72); }

void sip_hdrAuthenInfoDestroy(SipHdr* hdr) {
    if (!hdr) return;
    SipHdrAuthenInfo* h = static_cast<SipHdrAuthenInfo*>(hdr);
    sip_paramsRelease(h->params);
    sip_hdrBaseFree(h);
    SIP_FREE(h);
}

int sip_hdrAuthenInfoCopy(SipHdrAuthenInfo* dst, const SipHdrAuthenInfo* src) {
    if (!dst || !src) return SIP_ERR_INVALID;
    int ret = sip_hdrBaseCopy(dst, src);
    if (ret == SIP_OK) ret = sip_paramsCopy(dst->params, src->params);
    return ret;
}

SIP_DEFINE_CLONE(AuthenInfo, SipHdrAuthenInfo)

static int authorParseImp(SipHdrAuthor* h, const char* name, int32_t nlen, const char* value, int32_t vlen) {
    if (!name || nlen <= 0 || !value || vlen <= 0) return SIP_ERR_SYNTAX;
    int ret = sip_hdrBaseSet(h, name, nlen, value, vlen);
    if (ret != SIP_OK) return ret;
    const char* end = value + vlen;
    const char* s = nullptr;
    int32_t slen = 0;
    const char* after = sip_getStr(value, vlen, &s, &slen);
    if (slen == 0) return SIP_ERR_SYNTAX;
    // In Digest realm="a" the first word is the scheme Digest. A comma or equals sign in that
    // word, as in realm="a", means the scheme is missing.
    if (sip_getChr(s, slen, ',') || sip_getChr(s, slen, '=')) return SIP_ERR_SYNTAX;
    ret = sip_strSetSpan(h->scheme, s, slen);
    // A scheme with nothing behind it is accepted and adds no parameters.
    if (ret != SIP_OK || !after) return ret;
    const char* rest = nullptr;
    int32_t rlen = 0;
    sip_skipWsp(after, static_cast<int32_t>(end - after), &rest, &rlen);
    if (rlen == 0) return SIP_OK;
    // Catches a missing scheme that a space hides: in realm ="a" the first word is realm and the
    // rest starts with the equals sign.
    if (*rest == ',' || *rest == '=') {
        SIP_LOG(2, "Missing Authentication Method!\n");
        return SIP_ERR_SYNTAX;
    }
    return sip_keyValuesParse(rest, rlen, ',', h->params);
}

// Owns h until sip_hdrInsert() succeeds, so a failed parse and a failed insert both end in the
// destroy below.
static int authorAdd(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs) {
    SipHdrAuthor* h = authorCreate(sip_capFor(nlen), sip_capFor(vlen));
    if (!h) return SIP_ERR_NOMEM;
    int ret = authorParseImp(h, name, nlen, value, vlen);
    if (ret != SIP_OK) {
        SIP_LOG(2, "Failed to parse the auth-like header!\n");
    } else {
        ret = sip_hdrInsert(hdrs, h, 1);
    }
    if (ret != SIP_OK) sip_hdrAuthorDestroy(h);
    return ret;
}

int sip_hdrAuthorParse(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs) {
    if (!hdrs) return SIP_ERR_INVALID;
    if (hdrs->count != 0) {
        SIP_LOG(2, "The auth-like header is exsited!\n");
        return SIP_ERR_REDUNDANT;
    }
    return authorAdd(name, nlen, value, vlen, hdrs);
}

// Unlike sip_hdrAuthorParse(), this has no count check, so several headers can gather in one list.
int sip_hdrWAuthenParse(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs) {
    if (!hdrs) return SIP_ERR_INVALID;
    return authorAdd(name, nlen, value, vlen, hdrs);
}

int sip_hdrAuthenInfoParse(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs) {
    if (!hdrs) return SIP_ERR_INVALID;
    if (hdrs->count != 0) {
        SIP_LOG(2, "The header Authenication-Info is exsited!\n");
        return SIP_ERR_REDUNDANT;
    }
    if (!name || nlen <= 0 || !value || vlen <= 0) return SIP_ERR_SYNTAX;
    SipHdrAuthenInfo* h = authenInfoCreate(sip_capFor(nlen), sip_capFor(vlen));
    if (!h) return SIP_ERR_NOMEM;
    int ret = sip_hdrBaseSet(h, name, nlen, value, vlen);
    // There is no scheme word here, so parameters start at the first character, as in
    // nextnonce="a", qop=auth.
    if (ret == SIP_OK) ret = sip_keyValuesParse(value, vlen, ',', h->params);
    if (ret != SIP_OK) {
        SIP_LOG(2, "Failed to parser Authentication-Info header!\n");
    } else {
        ret = sip_hdrInsert(hdrs, h, 1);
    }
    if (ret != SIP_OK) sip_hdrAuthenInfoDestroy(h);
    return ret;
}

// The destroy functions cast SipHdr back to their own type, so a header must carry the table of
// its own kind.
const SipHdrVptr sipAuthorHdrVptr = {sip_hdrAuthorClone, sip_hdrAuthorDestroy};
const SipHdrVptr sipAuthenInfoHdrVptr = {sip_hdrAuthenInfoClone, sip_hdrAuthenInfoDestroy};
