#include <string.h>

#include "Message/HdrImpl.h"

static const char* const kSipLogFile = "Src/Message/MessageImp";

// The operation tables are constant; the init entries remain for callers that
// run the module's set-up explicitly.
SIP_API int sip_hdrAuthenInfoVptrInit(void) { return SIP_OK; }
SIP_API int sip_hdrAuthorVptrInit(void) { return SIP_OK; }
SIP_API int sip_hdrCommonVptrInit(void) { return SIP_OK; }
SIP_API int sip_hdrContactVptrInit(void) { return SIP_OK; }
SIP_API int sip_hdrContentLengthVptrInit(void) { return SIP_OK; }
SIP_API int sip_hdrCSeqVptrInit(void) { return SIP_OK; }
SIP_API int sip_hdrFromToVptrInit(void) { return SIP_OK; }
SIP_API int sip_hdrViaVptrInit(void) { return SIP_OK; }

int sip_hdrHandlerInit(void) {
    sip_hdrAuthenInfoVptrInit();
    sip_hdrAuthorVptrInit();
    sip_hdrCommonVptrInit();
    sip_hdrContactVptrInit();
    sip_hdrContentLengthVptrInit();
    sip_hdrCSeqVptrInit();
    sip_hdrFromToVptrInit();
    sip_hdrViaVptrInit();
    return SIP_OK;
}

typedef int (*LineParser)(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs);

static int routeLineParse(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs) {
    return sip_hdrContactParse(name, nlen, value, vlen, hdrs);
}

struct LineDispatch {
    SipName name;
    LineParser parser;
};

// Received header lines, in dispatch order.
static const LineDispatch kDispatch[] = {
    {sip_name("From"), sip_hdrFromParse},
    {sip_name("To"), sip_hdrToParse},
    {sip_name("Contact"), sip_hdrContactParse},
    {sip_name("Via"), sip_hdrViaParse},
    {sip_name("Max-Forwards"), sip_hdrMaxForwardsParse},
    {sip_name("Call-ID"), sip_hdrCallIdParse},
    {sip_name("CSeq"), sip_hdrCSeqParse},
    {sip_name("Route"), routeLineParse},
    {sip_name("Record-Route"), routeLineParse},
    {sip_name("Authentication-Info"), sip_hdrAuthenInfoParse},
    {sip_name("Authorization"), sip_hdrAuthorParse},
    {sip_name("Proxy-Authenticate"), sip_hdrAuthorParse},
    {sip_name("Proxy-Authorization"), sip_hdrAuthorParse},
    {sip_name("WWW-Authenticate"), sip_hdrWAuthenParse},
    {sip_name("Content-Type"), sip_hdrContentTypeParse},
    {sip_name("Content-Length"), sip_hdrContentLengthParse},
    {sip_name("Expires"), sip_hdrContentLengthParse},
};

int sip_hdrLineParse(const char* line, int32_t len, SipMsg* msg) {
    if (!line || len <= 0 || !sip_msgIsLive(msg)) return SIP_ERR_SYNTAX;
    const char* name = nullptr;
    int32_t nlen = 0;
    const char* colon = sip_getStrBeforeChrSet(line, len, ":", &name, &nlen);
    if (!colon || nlen == 0) return SIP_ERR_SYNTAX;
    const char* value = nullptr;
    int32_t vlen = 0;
    sip_skipWsp(colon + 1, static_cast<int32_t>(line + len - colon - 1), &value, &vlen);
    if (nlen == 1) {
        const char* full = sip_hdrAbbr2Full(name[0]);
        if (full) {
            name = full;
            nlen = static_cast<int32_t>(strlen(full));
        }
    }
    List* hdrs = sip_msgHdrList(msg, name, nlen);
    if (!hdrs) return SIP_ERR_FAILED;
    LineParser parser = nullptr;
    for (const LineDispatch& d : kDispatch) {
        if (sip_nameEq(d.name.text, d.name.len, name, nlen)) {
            parser = d.parser;
            break;
        }
    }
    int ret;
    if (parser) {
        ret = parser(name, nlen, value, vlen, hdrs);
    } else if (sip_canBeMultipleHdr(name, nlen)) {
        ret = sip_hdrMultipleParse(name, nlen, value, vlen, hdrs);
    } else {
        ret = sip_hdrCommonAdd(name, nlen, value, vlen, hdrs, 1);
    }
    if (ret != SIP_OK && ret != SIP_ERR_NO_FROM_TAG)
        SIP_LOG(2, "Failed to Parse Header--%.*s!\n", nlen < 31 ? static_cast<int>(nlen) : 31, name);
    return ret;
}
