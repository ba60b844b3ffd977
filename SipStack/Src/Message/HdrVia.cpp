/*
 * Turns Via header values into SipHdrVia records and rebuilds value texts from them. A received
 * value is split at commas and each piece becomes one record: protocol, transport, host with port,
 * then parameters are read from left to right, with the branch kept in a string of its own. A
 * record shares one memory block with its first string buffers and its parameter list, which
 * shapes how it is created and destroyed. The operation table at the end lets code that knows just
 * SipHdr clone and destroy these records.
 */
#include <stdio.h>
#include <string.h>

#include "Message/HdrImpl.h"

static const char* const kSipLogFile = "Src/Message/HdrVia";

static SipHdrVia* viaCreate(int32_t nameCap, int32_t valueCap) {
    // Offsets must all be taken before alloc, and each capacity must match the one passed to
    // sip_strPlace below. A generated branch needs 7 + 32 characters and a terminator, 40 in all,
    // so it fits in 48.
    SipHdrLayout layout(sizeof(SipHdrVia), nameCap, valueCap);
    const size_t transport = layout.str(8);
    const size_t host = layout.str(40);
    const size_t branch = layout.str(48);
    const size_t params = layout.room(sizeof(List));
    char* block = layout.alloc(&sipViaHdrVptr);
    if (!block) return nullptr;
    SipHdrVia* h = reinterpret_cast<SipHdrVia*>(block);
    h->transport = sip_strPlace(block + transport, 8);
    h->host = sip_strPlace(block + host, 40);
    h->branch = sip_strPlace(block + branch, 48);
    h->params = sip_listPlace(block + params);
    return h;
}

SipHdrVia* sip_hdrViaCreate(void) { return viaCreate(24, 72); }

// The strings and the list lie inside the record's block, so they are released in place and the
// block is freed once, last.
void sip_hdrViaDestroy(SipHdr* hdr) {
    if (!hdr) return;
    SipHdrVia* h = static_cast<SipHdrVia*>(hdr);
    sip_strRelease(h->transport);
    sip_strRelease(h->host);
    sip_strRelease(h->branch);
    sip_paramsRelease(h->params);
    sip_hdrBaseFree(h);
    SIP_FREE(h);
}

// Stops at the first failure and leaves dst partly overwritten, so after an error dst should just
// be destroyed, as Clone does.
int sip_hdrViaCopy(SipHdrVia* dst, const SipHdrVia* src) {
    if (!dst || !src) return SIP_ERR_INVALID;
    dst->port = src->port;
    int ret = sip_hdrBaseCopy(dst, src);
    if (ret == SIP_OK) ret = strCopy(dst->transport, src->transport);
    if (ret == SIP_OK) ret = strCopy(dst->host, src->host);
    if (ret == SIP_OK) ret = strCopy(dst->branch, src->branch);
    if (ret == SIP_OK) ret = sip_paramsCopy(dst->params, src->params);
    return ret;
}

// The clone starts with the default capacities of sip_hdrViaCreate, and *out is untouched on
// failure.
SIP_DEFINE_CLONE(Via, SipHdrVia)

int sip_hdrViaDump(SipHdrVia* h) {
    if (!h) return SIP_ERR_INVALID;
    SipStr* text = strCreate3(128);
    if (!text) return SIP_ERR_NOMEM;
    int ret = strAppend3(text, "SIP/2.0/", 8);
    if (ret == SIP_OK) ret = strAppend(text, h->transport);
    if (ret == SIP_OK) ret = strAppend3(text, " ", 1);
    if (ret == SIP_OK) ret = sip_hostDumpAppend(h->host->data, h->port, text);
    if (ret == SIP_OK && h->params->count) {
        ret = strAppend3(text, ";", 1);
        if (ret == SIP_OK) ret = sip_keyValuesDumpAppend(h->params, ';', text);
    }
    // The branch is kept outside the list, so it is written here: a value received with its branch
    // first is rebuilt with it last.
    if (ret == SIP_OK) ret = strAppend3(text, ";branch=", 8);
    if (ret == SIP_OK) ret = strAppend(text, h->branch);
    // The old value text stays unless the whole new text was built.
    if (ret == SIP_OK) ret = sip_hdrSetValueFrom(h, text);
    strDestroy(text);
    return ret;
}

// Protocol name and version: "SIP" "/" "2.0" "/" transport (RFC 3261 section 20.42).
static int parseSentProtocol(const char* value, int32_t vlen, const char** rest) {
    // Pieces come back trimmed, so "SIP / 2.0 / UDP" passes too. In "SIP/2.0/UDP host" the slashes
    // are at offsets 3 and 7, and rest points at offset 8, the U.
    const char* end = value + vlen;
    const char* s = nullptr;
    int32_t n = 0;
    const char* slash1 = sip_getStrBeforeChrSet(value, vlen, "/", &s, &n);
    if (!slash1 || n == 0) return SIP_ERR_SYNTAX;
    if (strinCmp3(s, n, "SIP", 3) != 0) return SIP_ERR_NOT_SIP;
    const char* slash2 =
        sip_getStrBeforeChrSet(slash1 + 1, static_cast<int32_t>(end - slash1 - 1), "/", &s, &n);
    if (!slash2 || n == 0) return SIP_ERR_SYNTAX;
    if (strinCmp3(s, n, "2.0", 3) != 0) return SIP_ERR_NOT_SIP;
    *rest = slash2 + 1;
    return SIP_OK;
}

static int viaParseImp(SipHdrVia* h, const char* name, int32_t nlen, const char* value, int32_t vlen) {
    if (!name || nlen <= 0 || !value || vlen <= 0) {
        SIP_LOG(2, "Empty hname or hvalue!\n");
        return SIP_ERR_SYNTAX;
    }
    int ret = sip_hdrBaseSet(h, name, nlen, value, vlen);
    if (ret != SIP_OK) return ret;
    const char* end = value + vlen;
    const char* rest = nullptr;
    ret = parseSentProtocol(value, vlen, &rest);
    if (ret != SIP_OK) return ret;
    const char* t = nullptr;
    int32_t tlen = 0;
    const char* afterTransport = sip_getStr(rest, static_cast<int32_t>(end - rest), &t, &tlen);
    // Null here means the transport ran to the end of the value, so no host follows it.
    if (!afterTransport || tlen == 0) return SIP_ERR_SYNTAX;
    if (strinCmp3(t, tlen, "UDP", 3) != 0 && strinCmp3(t, tlen, "TCP", 3) != 0 &&
        strinCmp3(t, tlen, "TLS", 3) != 0) {
        SIP_LOG(2, "Error transport protocal in Via header!\n");
        return SIP_ERR_SYNTAX;
    }
    ret = sip_strSetSpan(h->transport, t, tlen);
    if (ret != SIP_OK) return ret;
    const char* semi = sip_getChr(afterTransport, static_cast<int32_t>(end - afterTransport), ';');
    const char* hostEnd = semi ? semi : end;
    ret = sip_hostParse(afterTransport, static_cast<int32_t>(hostEnd - afterTransport), h->host, &h->port);
    if (ret != SIP_OK) {
        SIP_LOG(2, "Failed to parse host:port!\n");
        return ret;
    }
    if (semi) ret = sip_keyValuesParse(semi + 1, static_cast<int32_t>(end - semi - 1), ';', h->params);
    // Without any parameters a branch is generated and sent through the same parser, so the lookup
    // below finds it like a received one. A parameter list that failed to parse but stored nothing
    // is handled the same way; one that stored something is an error. Parameters that parsed but
    // lack a branch get none here and end in SIP_ERR_NOT_FOUND.
    if (!semi || ret != SIP_OK) {
        if (ret != SIP_OK && h->params->count != 0) return ret;
        SipStr* generated = strCreate("branch=");
        SipStr* branch = strCreate(nullptr);
        int gret = (generated && branch) ? sip_genBranch(branch) : SIP_ERR_NOMEM;
        if (gret == SIP_OK) gret = strAppend(generated, branch);
        if (gret == SIP_OK) gret = sip_keyValuesParse(generated->data, generated->length, ';', h->params);
        strDestroy(generated);
        strDestroy(branch);
        if (gret != SIP_OK) return gret;
    }
    ret = sip_paramsTakeParam(h->params, "branch", h->branch);
    if (ret == SIP_ERR_NOT_FOUND) {
        SIP_LOG(2, "Missing Via branch!\n");
        return SIP_ERR_NOT_FOUND;
    }
    if (ret != SIP_OK) return ret;
    if (h->branch->length == 0) return SIP_ERR_SYNTAX;
    // A branch without this prefix is logged but accepted.
    if (h->branch->length < 7 || strncmp(h->branch->data, "z9hG4bK", 7) != 0)
        SIP_LOG(5, "Error Via branch[%s]!\n", h->branch->data);
    return SIP_OK;
}

int sip_hdrViaAdd(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs, int append) {
    if (!hdrs) return SIP_ERR_INVALID;
    // The lengths are unchecked at this point; sip_capFor tolerates bad ones and viaParseImp
    // refuses them.
    SipHdrVia* h = viaCreate(sip_capFor(nlen), sip_capFor(vlen));
    if (!h) return SIP_ERR_NOMEM;
    int ret = viaParseImp(h, name, nlen, value, vlen);
    if (ret != SIP_OK) {
        SIP_LOG(2, "Failed to Parse Via Header!\n");
    } else {
        ret = sip_hdrInsert(hdrs, h, append);
    }
    // The list owns the record once the insert succeeds; until then it is freed here.
    if (ret != SIP_OK) sip_hdrViaDestroy(h);
    return ret;
}

static int addViaPiece(const char* name, int32_t nlen, const char* piece, int32_t plen, List* hdrs) {
    return sip_hdrViaAdd(name, nlen, piece, plen, hdrs, 1);
}

int sip_hdrViaParse(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs) {
    if (!value || vlen <= 0) {
        SIP_LOG(2, "Empty hname or hvalue!\n");
        return SIP_ERR_SYNTAX;
    }
    // Flags 0 does not ask for empty pieces to be skipped, and viaParseImp refuses an empty piece.
    return sip_hdrSplitCommas(name, nlen, value, vlen, hdrs, addViaPiece, 0);
}

const SipHdrVptr sipViaHdrVptr = {sip_hdrViaClone, sip_hdrViaDestroy};
