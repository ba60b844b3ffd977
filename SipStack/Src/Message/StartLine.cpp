/*
 * Builds, copies, prints and parses the first line of a SIP message, which is either method, URI
 * and version or version, code and reason. Each record keeps its parts beside a full text in its
 * line field, and a change of method or URI rebuilds that text so the two agree. Parsing looks at
 * the first word to choose the status or the request path, and sets msg->kind last, once the parts
 * are stored. A status line keeps its text as received, while a request's text is printed again
 * from its parsed parts.
 */
#include <stdio.h>
#include <string.h>

#include "Message/HdrImpl.h"
#include "Utils/Malloc.h"

static const char* const kSipLogFile = "Src/Message/StartLine";

SipReqLine* sip_reqLineCreate(void) {
    SipReqLine* line = SIP_NEW(SipReqLine);
    if (!line) return nullptr;
    line->method = strCreate3(16);
    line->uri = sip_uriCreate();
    line->line = strCreate3(96);
    // The three parts are created first and tested together, so on a failure the destroy function
    // gets a record in which the failed ones are null.
    if (!line->method || !line->uri || !line->line) {
        sip_reqLineDestroy(line);
        return nullptr;
    }
    return line;
}

void sip_reqLineDestroy(SipReqLine* line) {
    if (!line) return;
    strDestroy(line->method);
    sip_uriDestroy(line->uri);
    strDestroy(line->line);
    SIP_FREE(line);
}

// Copies into the strings and URI that dst already owns and stops at the first failure, which can
// leave a new method beside the old URI or text.
int sip_reqLineCopy(SipReqLine* dst, const SipReqLine* src) {
    if (!dst || !src) return SIP_ERR_INVALID;
    int ret = strCopy(dst->method, src->method);
    if (ret == SIP_OK) ret = sip_uriCopy(dst->uri, src->uri);
    if (ret == SIP_OK) ret = strCopy(dst->line, src->line);
    return ret;
}

// method + " " + uri + " SIP/2.0"
static int dumpRequestLine(const SipStr* method, const SipUri* uri, SipStr* out) {
    SipStr* text = nullptr;
    int ret;
    {
        SipArenaScope heap(nullptr);  // the scratch text outlives the message
        // The line is pieced together here and reaches out only when every append has worked, so a
        // failed append leaves out unchanged. The first append adds to whatever sip_scratch
        // returns, so that text has to come back empty.
        text = sip_scratch();
        if (!text) return SIP_ERR_NOMEM;
        ret = strAppend(text, method);
        if (ret == SIP_OK) ret = strAppend3(text, " ", 1);
        if (ret == SIP_OK) ret = sip_uriDumpAppend(uri, text);
        if (ret == SIP_OK) ret = strAppend3(text, " SIP/2.0", 8);
    }
    if (ret == SIP_OK) ret = strCopy3(out, text->data, text->length);
    return ret;
}

// str may be the record's own line field, as in sip_reqLineSetMethodStr, because the parts are
// read before str is written.
int sip_reqLineDump(const SipReqLine* line, SipStr* str) {
    if (!line || !str) return SIP_ERR_INVALID;
    return dumpRequestLine(line->method, line->uri, str);
}

int sip_reqLineSetMethodStr(SipReqLine* line, const char* method) {
    if (!line || !method) return SIP_ERR_INVALID;
    // Kept so that a failed copy or rebuild can put the old method back; without it the method and
    // the line text would disagree.
    SipStr* old = strCreate(line->method->data);
    if (!old) return SIP_ERR_NOMEM;
    int ret = strCopy2(line->method, method);
    if (ret == SIP_OK) ret = sip_reqLineDump(line, line->line);
    if (ret != SIP_OK) strCopy(line->method, old);
    strDestroy(old);
    return ret;
}

int sip_reqUriUpdate(SipReqLine* line, const char* text) {
    if (!line || !text) {
        SIP_LOG(2, "Invalid Uri!\n");
        return SIP_ERR_INVALID;
    }
    // The new text is parsed into a URI of its own, because sip_uriParse fills its target piece by
    // piece and a refused text would leave the current URI half changed.
    SipUri* uri = sip_uriCreate();
    if (!uri) return SIP_ERR_NOMEM;
    int ret = sip_uriParse(text, static_cast<int32_t>(strlen(text)), uri);
    if (ret == SIP_OK) ret = dumpRequestLine(line->method, uri, line->line);
    if (ret != SIP_OK) {
        sip_uriDestroy(uri);
        return ret;
    }
    // Nothing can fail from here on. The record takes over the new URI, and pointers into the old
    // one are dead after this call.
    sip_uriDestroy(line->uri);
    line->uri = uri;
    return SIP_OK;
}

SipRspLine* sip_rspLineCreate(void) {
    SipRspLine* line = SIP_NEW(SipRspLine);
    if (!line) return nullptr;
    line->reason = strCreate3(24);
    line->line = strCreate3(48);
    if (!line->reason || !line->line) {
        sip_rspLineDestroy(line);
        return nullptr;
    }
    return line;
}

void sip_rspLineDestroy(SipRspLine* line) {
    if (!line) return;
    strDestroy(line->reason);
    strDestroy(line->line);
    SIP_FREE(line);
}

int sip_rspLineCopy(SipRspLine* dst, const SipRspLine* src) {
    if (!dst || !src) return SIP_ERR_INVALID;
    int ret = strCopy(dst->reason, src->reason);
    if (ret == SIP_OK) ret = strCopy(dst->line, src->line);
    // The number follows only after both texts were copied, so a failed copy keeps the old code.
    if (ret == SIP_OK) dst->code = src->code;
    return ret;
}

int sip_rspLineDump(const SipRspLine* line, SipStr* str) {
    if (!line || !str) return SIP_ERR_INVALID;
    char code[8];
    // Keeps the last three digits and pads with zeros: 1180 prints as 180, and 7 as 007.
    int value = line->code % 1000;
    int n = 3;
    if (value >= 0) {
        code[0] = static_cast<char>('0' + value / 100);
        code[1] = static_cast<char>('0' + value / 10 % 10);
        code[2] = static_cast<char>('0' + value % 10);
        code[3] = '\0';
    } else {
        // A negative value takes a sign as well as three digits, so -7 gives "-007" and n becomes
        // 4, which still fits the buffer.
        n = snprintf(code, sizeof code, "%.3d", value);
    }
    SipStr* text = strCreate3(64);
    if (!text) return SIP_ERR_NOMEM;
    int ret = strAppend3(text, "SIP/2.0 ", 8);
    if (ret == SIP_OK) ret = strAppend3(text, code, n);
    // This space is written even when the reason is empty, so code 200 without a reason prints as
    // "SIP/2.0 200 " with the space at its end.
    if (ret == SIP_OK) ret = strAppend3(text, " ", 1);
    if (ret == SIP_OK) ret = strAppend(text, line->reason);
    if (ret == SIP_OK) ret = strCopy3(str, text->data, text->length);
    strDestroy(text);
    return ret;
}

static const char* const kStartLineFile = "Src/Message/MessageImp";

static int parseStatusLine(const char* line, int32_t len, const char* afterVersion, SipMsg* msg) {
    const char* end = line + len;
    const char* code = nullptr;
    int32_t clen = 0;
    const char* afterCode = sip_getStr(afterVersion, static_cast<int32_t>(end - afterVersion), &code, &clen);
    uint32_t value = 0;
    // The length test comes first because the loop reads three bytes without checking again. "200"
    // passes; "20", "2000" and "2x0" are refused.
    bool digits = clen == 3;
    for (int32_t i = 0; digits && i < 3; ++i) digits = code[i] >= '0' && code[i] <= '9';
    if (!digits || str2Uint(code, clen, &value) != SIP_OK) {
        sip_logWrite(2, kStartLineFile, __func__, __LINE__, "status code error\n");
        return SIP_ERR_SYNTAX;
    }
    int ret = strCopy3(msg->rspLine->line, line, len);
    if (ret != SIP_OK) return ret;
    msg->rspLine->code = static_cast<int32_t>(value);
    const char* reason = nullptr;
    int32_t rlen = 0;
    // The reason may be missing: if nothing follows the code, the pointer stays null and the
    // length 0, and an empty reason is stored.
    if (afterCode) sip_skipWsp(afterCode, static_cast<int32_t>(end - afterCode), &reason, &rlen);
    ret = strCopy3(msg->rspLine->reason, reason ? reason : "", rlen);
    if (ret == SIP_OK) msg->kind = SIP_MSG_RESPONSE;
    return ret;
}

static int parseRequestLine(const char* line, int32_t len, const char* method, int32_t mlen,
                            const char* afterMethod, SipMsg* msg) {
    const char* end = line + len;
    const char* uri = nullptr;
    int32_t ulen = 0;
    const char* afterUri = sip_getStr(afterMethod, static_cast<int32_t>(end - afterMethod), &uri, &ulen);
    if (ulen == 0) {
        sip_logWrite(2, kStartLineFile, __func__, __LINE__, "request uri is missing!\n");
        return SIP_ERR_SYNTAX;
    }
    // The URI goes straight into the message's own record, so a line refused further down has
    // already changed it, while method, text and kind are still untouched.
    int ret = sip_uriParse(uri, ulen, msg->reqLine->uri);
    if (ret != SIP_OK) {
        sip_logWrite(2, kStartLineFile, __func__, __LINE__, "Failed to parse request Line %.*s\n",
                     static_cast<int>(len), line);
        return ret;
    }
    // Request-Line = Method SP Request-URI SP SIP-Version (RFC 3261 section
    // 7.1): white space inside the URI or a missing or extra word is refused.
    const char* version = nullptr;
    int32_t vlen = 0;
    // For "INVITE sip:a b@h SIP/2.0" the URI is "sip:a", the version word is "b@h" and the extra
    // word is "SIP/2.0", so the line is refused.
    const char* afterVersion =
        afterUri ? sip_getStr(afterUri, static_cast<int32_t>(end - afterUri), &version, &vlen) : nullptr;
    const char* extra = nullptr;
    int32_t xlen = 0;
    if (afterVersion) sip_getStr(afterVersion, static_cast<int32_t>(end - afterVersion), &extra, &xlen);
    if (vlen == 0 || xlen != 0) {
        sip_logWrite(2, kStartLineFile, __func__, __LINE__, "Failed to parse request Line %.*s\n",
                     static_cast<int>(len), line);
        return SIP_ERR_SYNTAX;
    }
    ret = strCopy3(msg->reqLine->method, method, mlen);
    if (ret != SIP_OK) return ret;
    ret = sip_reqLineDump(msg->reqLine, msg->reqLine->line);
    if (ret != SIP_OK) {
        sip_logWrite(2, kStartLineFile, __func__, __LINE__, "Failed to dump request Line\n");
        return ret;
    }
    msg->kind = SIP_MSG_REQUEST;
    return SIP_OK;
}

int sip_startLineParse(const char* line, int32_t len, SipMsg* msg) {
    SipArenaScope scope(sip_msgArena(msg));
    if (!line || len < 8 || !sip_msgIsLive(msg)) return SIP_ERR_INVALID;
    const char* word = nullptr;
    int32_t wlen = 0;
    const char* after = sip_getStr(line, len, &word, &wlen);
    if (!after || wlen == 0) return SIP_ERR_SYNTAX;
    // Other versions don't count as a response: "SIP/1.0 200 OK" goes on as a request with the
    // method SIP/1.0 and fails because "200" has no URI scheme.
    if (strinCmp3(word, wlen, "SIP/2.0", 7) == 0) return parseStatusLine(line, len, after, msg);
    return parseRequestLine(line, len, word, wlen, after, msg);
}
