/*
 * Turns one received header line into entries in a message's header lists. sip_hdrLineParse splits
 * the line at its colon and hands over to sip_hdrLineParseAt, which trims the value, looks up the
 * name, picks the list and calls the parser for that kind through kLineParsers. Code that has
 * already found the colon can enter at the second step. The set-up functions do no work and return
 * SIP_OK, so parsing does not depend on them.
 */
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

// Adapter for the table: sip_hdrCommonAdd takes a sixth argument, so it does not fit LineParser
// directly.
static int commonLineParse(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs) {
    return sip_hdrCommonAdd(name, nlen, value, vlen, hdrs, 1);
}

// Received header lines by name kind (SipHdrKind).
static const LineParser kLineParsers[] = {
    sip_hdrFromParse,           // From
    sip_hdrToParse,             // To
    sip_hdrContactParse,        // Contact
    sip_hdrCSeqParse,           // CSeq
    sip_hdrCallIdParse,         // Call-ID
    sip_hdrMaxForwardsParse,    // Max-Forwards
    sip_hdrViaParse,            // Via
    routeLineParse,             // Route
    routeLineParse,             // Record-Route
    sip_hdrAuthenInfoParse,     // Authentication-Info
    sip_hdrAuthorParse,         // Authorization
    sip_hdrAuthorParse,         // Proxy-Authenticate
    sip_hdrAuthorParse,         // Proxy-Authorization
    sip_hdrWAuthenParse,        // WWW-Authenticate
    sip_hdrContentTypeParse,    // Content-Type
    sip_hdrContentLengthParse,  // Content-Length
    sip_hdrContentLengthParse,  // Expires
    sip_hdrMultipleParse,       // values split at commas
    commonLineParse,            // any other name
};
// This checks the number of entries, not their order. A new kind needs its parser at the index
// equal to its SipHdrKind value, with SIP_HK_OTHER kept last.
static_assert(sizeof kLineParsers / sizeof kLineParsers[0] == SIP_HK_OTHER + 1, "one parser per kind");

int sip_hdrLineParse(const char* line, int32_t len, SipMsg* msg) {
    // The scope object lives until this function returns, so the call to sip_hdrLineParseAt runs
    // inside it.
    SipArenaScope scope(sip_msgArena(msg));
    if (!line || len <= 0 || !sip_msgIsLive(msg)) return SIP_ERR_SYNTAX;
    const char* name = nullptr;
    int32_t nlen = 0;
    const char* colon = sip_getStrBeforeChrSet(line, len, ":", &name, &nlen);
    if (!colon || nlen == 0) return SIP_ERR_SYNTAX;
    // A NUL ends a name as it ends any stored text (framed messages hold none).
    if (const void* nul = memchr(name, '\0', static_cast<size_t>(nlen))) {
        nlen = static_cast<int32_t>(static_cast<const char*>(nul) - name);
        // A name that starts with NUL has nothing left after the cut and gives SIP_ERR_FAILED,
        // while a line with no name before the colon gives SIP_ERR_SYNTAX.
        if (nlen == 0) return SIP_ERR_FAILED;
    }
    return sip_hdrLineParseAt(name, nlen, colon, line + len, msg);
}

// No pointer is checked here: colon must point at the separator itself and end one past the last
// byte of the line. An empty or blank value still reaches the parser, with vlen 0.
int sip_hdrLineParseAt(const char* name, int32_t nlen, const char* colon, const char* end, SipMsg* msg) {
    const char* value = colon + 1;
    const char* valueEnd = end;
    sip_trim(value, valueEnd);
    const int32_t vlen = static_cast<int32_t>(valueEnd - value);
    const SipHdrName* known = sip_hdrNameLookup(name, nlen);
    // A known one-letter name is a SIP compact form, such as v for Via. Swapping in the table's
    // text makes list choice, parser and log all use that spelling.
    if (known && nlen == 1) {
        name = known->text;
        nlen = known->len;
    }
    List* hdrs = sip_msgHdrListOf(msg, known, name, nlen);
    if (!hdrs) return SIP_ERR_FAILED;
    int ret = kLineParsers[known ? known->kind : SIP_HK_OTHER](name, nlen, value, vlen, hdrs);
    // SIP_ERR_NO_FROM_TAG goes back to the caller without a log entry. The name is a span that
    // need not end in NUL, so the precision bounds the print: a 40-byte name shows its first 31
    // bytes.
    if (ret != SIP_OK && ret != SIP_ERR_NO_FROM_TAG)
        sip_logWrite(2, kSipLogFile, "sip_hdrLineParse", __LINE__, "Failed to Parse Header--%.*s!\n",
                     nlen < 31 ? static_cast<int>(nlen) : 31, name);
    return ret;
}
