#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <mutex>

#include "Message/HdrImpl.h"

static const char* const kSipLogFile = "Src/Message/Message";
static const char* const kImpFile = "Src/Message/MessageImp";

// ---------------------------------------------------------------------------
// Module initialisation

// The client and the server stacks may initialise the module at the same time;
// one process-wide once-flag replaces a lock made on first use.
static std::once_flag g_msgInitOnce;
static int g_msgInitResult = SIP_ERR_FAILED;

int sip_msgInit(void) {
    std::call_once(g_msgInitOnce, [] {
        SIP_LOG(2, "==================Init Message Module===================\n");
        if (sip_helperCreateLock() != SIP_OK) return;
        if (sip_helperInit() != SIP_OK) return;
        sip_hdrHandlerInit();
        sip_uriInit();
        g_msgInitResult = SIP_OK;
    });
    return g_msgInitResult;
}

int sip_msgDeinit(void) { return SIP_OK; }

// ---------------------------------------------------------------------------
// Life cycle

SipMsg* sip_msgCreate(void) {
    SipMsg* msg = SIP_NEW(SipMsg);
    if (!msg) return nullptr;
    msg->reqLine = sip_reqLineCreate();
    msg->rspLine = sip_rspLineCreate();
    msg->hdrMap = sip_mapCreate(sip_hdrFindCmp);
    msg->body = strCreate(nullptr);
    msg->localIp = strCreate(nullptr);
    msg->refCount = sip_atomicCreate(1);
    if (!msg->reqLine || !msg->rspLine || !msg->hdrMap || !msg->body || !msg->localIp || !msg->refCount) {
        sip_reqLineDestroy(msg->reqLine);
        sip_rspLineDestroy(msg->rspLine);
        if (msg->hdrMap) sip_mapDestroy(msg->hdrMap);
        strDestroy(msg->body);
        strDestroy(msg->localIp);
        sip_atomicDestroy(msg->refCount);
        SIP_FREE(msg);
        return nullptr;
    }
    msg->tag = SIP_MAGIC_MSG;
    return msg;
}

int sip_msgAddRef(SipMsg* msg) {
    if (!sip_msgIsLive(msg)) {
        SIP_LOG(2, "Invalid Message!\n");
        return SIP_ERR_FAILED;
    }
    return sip_atomicAdd(msg->refCount);
}

int sip_msgDecRef(SipMsg* msg) {
    if (!sip_msgIsLive(msg)) {
        SIP_LOG(2, "Invalid Message!\n");
        return SIP_ERR_FAILED;
    }
    int count = sip_atomicDec(msg->refCount);
    if (count == 0) sip_msgDestroy(msg);
    return count;
}

static void destroyHdrList(List* hdrs) {
    for (ListNode* n = sip_listFirstNode(hdrs); !sip_listIsEnd(hdrs, n); n = n->next)
        sip_hdrDestroyAny(static_cast<SipHdr*>(n->data));
    sip_listDestroy(hdrs);
}

void sip_msgDestroy(SipMsg* msg) {
    if (!sip_msgIsLive(msg)) return;
    msg->tag = 0;
    sip_reqLineDestroy(msg->reqLine);
    sip_rspLineDestroy(msg->rspLine);
    KVMapNode* node = sip_mapFirstNode(msg->hdrMap);
    while (node) {
        KVMapNode* next = sip_mapNextNode(msg->hdrMap, node);
        strDestroy(static_cast<SipStr*>(node->key));
        destroyHdrList(static_cast<List*>(node->value));
        node = next;
    }
    sip_mapDestroy(msg->hdrMap);
    strDestroy(msg->body);
    strDestroy(msg->localIp);
    sip_atomicDestroy(msg->refCount);
    SIP_FREE(msg);
}

// ---------------------------------------------------------------------------
// Header map

// The map's order must be a strict weak ordering, or lookups miss names that
// are there: names compare by sip_nameCmp.
int sip_hdrFindCmp(const void* a, const void* b) {
    const SipStr* x = static_cast<const SipStr*>(a);
    const SipStr* y = static_cast<const SipStr*>(b);
    if (!x || !y || !x->data || !y->data) return 0;
    return sip_nameCmp(x->data, static_cast<int32_t>(strlen(x->data)), y->data,
                       static_cast<int32_t>(strlen(y->data)));
}

// Visible length of a name span: a NUL ends it, as it ends the stored key.
static int32_t visibleLen(const char* name, int32_t len) {
    const void* nul = memchr(name, '\0', static_cast<size_t>(len));
    return nul ? static_cast<int32_t>(static_cast<const char*>(nul) - name) : len;
}

static void expandCompact(const char** name, int32_t* len) {
    if (*len == 1) {
        const char* full = sip_hdrAbbr2Full(**name);
        if (full) {
            *name = full;
            *len = static_cast<int32_t>(strlen(full));
        }
    }
}

static KVMapNode* findKey(KVMap* map, const char* name, int32_t len) {
    KVMapNode* cur = map->root;
    while (cur != &map->nil) {
        const SipStr* key = static_cast<const SipStr*>(cur->key);
        int c = sip_nameCmp(key->data, key->length, name, len);
        if (c == 0) return cur;
        cur = c > 0 ? cur->left : cur->right;
    }
    return nullptr;
}

List* sip_findHdrsRef(KVMap* map, const char* name, int32_t len) {
    if (!map || !name || len <= 0) return nullptr;
    expandCompact(&name, &len);
    len = visibleLen(name, len);
    if (len == 0) return nullptr;
    KVMapNode* node = findKey(map, name, len);
    return node ? static_cast<List*>(node->value) : nullptr;
}

List* sip_getHdrsRef(KVMap* map, const char* name, int32_t len) {
    if (!map || !name || len <= 0) return nullptr;
    expandCompact(&name, &len);
    len = visibleLen(name, len);
    if (len == 0) return nullptr;
    KVMapNode* node = findKey(map, name, len);
    if (node) return static_cast<List*>(node->value);
    SipStr* key = strCreate2(name, len);
    List* hdrs = sip_listCreate(nullptr, 0);
    if (!key || !hdrs || sip_mapInsert(map, key, hdrs) != SIP_OK) {
        strDestroy(key);
        if (hdrs) sip_listDestroy(hdrs);
        return nullptr;
    }
    return hdrs;
}

SipHdr* sip_findHdrRef(List* hdrs, int index) { return static_cast<SipHdr*>(sip_listAt(hdrs, index)); }

int sip_hdrsCopy(List* dst, List* src) {
    if (!dst || !src) return SIP_ERR_INVALID;
    for (ListNode* n = sip_listFirstNode(src); !sip_listIsEnd(src, n); n = n->next) {
        const SipHdr* hdr = static_cast<const SipHdr*>(n->data);
        SipHdr* copy = nullptr;
        int ret = hdr->ops->clone(&copy, hdr);
        if (ret != SIP_OK) return ret;
        if (sip_listPushBack(dst, copy) != SIP_OK) {
            sip_hdrDestroyAny(copy);
            return SIP_ERR_FAILED;
        }
    }
    return SIP_OK;
}

static int mapCopy(KVMap* dst, KVMap* src, bool onlyEmpty) {
    if (!dst || !src) return SIP_ERR_INVALID;
    for (KVMapNode* node = sip_mapFirstNode(src); node; node = sip_mapNextNode(src, node)) {
        const SipStr* key = static_cast<const SipStr*>(node->key);
        List* target = sip_getHdrsRef(dst, key->data, static_cast<int32_t>(strlen(key->data)));
        if (!target) return SIP_ERR_FAILED;
        if (onlyEmpty && target->count != 0) continue;
        int ret = sip_hdrsCopy(target, static_cast<List*>(node->value));
        if (ret != SIP_OK) return ret;
    }
    return SIP_OK;
}

int sip_hdrMapCopy(KVMap* dst, KVMap* src) { return mapCopy(dst, src, false); }
int sip_hdrMapDiffCopy(KVMap* dst, KVMap* src) { return mapCopy(dst, src, true); }

// The 17 headers whose lists the message caches.
struct CacheSlot {
    SipName name;
    size_t offset;
};

static const CacheSlot kCacheSlots[] = {
    {sip_name("From"), offsetof(SipMsg, from)},
    {sip_name("To"), offsetof(SipMsg, to)},
    {sip_name("Contact"), offsetof(SipMsg, contact)},
    {sip_name("CSeq"), offsetof(SipMsg, cseq)},
    {sip_name("Call-ID"), offsetof(SipMsg, callId)},
    {sip_name("Max-Forwards"), offsetof(SipMsg, maxForwards)},
    {sip_name("Via"), offsetof(SipMsg, via)},
    {sip_name("Route"), offsetof(SipMsg, route)},
    {sip_name("Record-Route"), offsetof(SipMsg, recordRoute)},
    {sip_name("Authentication-Info"), offsetof(SipMsg, authenInfo)},
    {sip_name("Authorization"), offsetof(SipMsg, authorization)},
    {sip_name("Proxy-Authenticate"), offsetof(SipMsg, proxyAuthenticate)},
    {sip_name("Proxy-Authorization"), offsetof(SipMsg, proxyAuthorization)},
    {sip_name("WWW-Authenticate"), offsetof(SipMsg, wwwAuthenticate)},
    {sip_name("Content-Type"), offsetof(SipMsg, contentType)},
    {sip_name("Content-Length"), offsetof(SipMsg, contentLength)},
    {sip_name("Expires"), offsetof(SipMsg, expires)},
};

static List** cacheSlot(SipMsg* msg, const char* name, int32_t len) {
    for (const CacheSlot& s : kCacheSlots)
        if (sip_nameEq(s.name.text, s.name.len, name, len))
            return reinterpret_cast<List**>(reinterpret_cast<char*>(msg) + s.offset);
    return nullptr;
}

List* sip_msgHdrList(SipMsg* msg, const char* name, int32_t nlen) {
    expandCompact(&name, &nlen);
    List** slot = cacheSlot(msg, name, nlen);
    if (slot && *slot) return *slot;
    List* hdrs = sip_getHdrsRef(msg->hdrMap, name, nlen);
    if (slot) *slot = hdrs;
    return hdrs;
}

List* sip_msgFindList(SipMsg* msg, const char* name) {
    int32_t len = static_cast<int32_t>(strlen(name));
    const char* n = name;
    expandCompact(&n, &len);
    List** slot = cacheSlot(msg, n, len);
    if (slot && *slot) return *slot;
    return sip_findHdrsRef(msg->hdrMap, n, len);
}

void sip_msgRelinkCache(SipMsg* msg) {
    for (KVMapNode* node = sip_mapFirstNode(msg->hdrMap); node; node = sip_mapNextNode(msg->hdrMap, node)) {
        const SipStr* key = static_cast<const SipStr*>(node->key);
        List** slot = cacheSlot(msg, key->data, static_cast<int32_t>(strlen(key->data)));
        if (slot) *slot = static_cast<List*>(node->value);
    }
}

// ---------------------------------------------------------------------------
// Framing

static bool isStartLine(const char* line, int32_t len) {
    const char* t = nullptr;
    int32_t n = 0;
    sip_skipWsp(line, len, &t, &n);
    if (n <= 6) return false;
    return strncmp(t, "SIP/2.0", 7) == 0 || (n >= 7 && strncmp(t + n - 7, "SIP/2.0", 7) == 0);
}

static void setOut(int32_t* p, int32_t v) {
    if (p) *p = v;
}

int sip_msgIntegrityCheck(const char* buf, int32_t len, int transport, int32_t* start, int32_t* end,
                          int32_t* missing) {
    if (!buf || len < 1) return SIP_ERR_SYNTAX;
    setOut(start, -1);
    setOut(end, -1);
    setOut(missing, -1);
    const char* const bufEnd = buf + len;
    const char* pos = buf;
    const char* cr = nullptr;
    // Start line: empty lines (keep-alives) and garbage before it are skipped.
    const char* startLine = nullptr;
    while (!startLine) {
        if (sip_getNewLine(pos, static_cast<int32_t>(bufEnd - pos), &cr) != SIP_OK) return SIP_ERR_INCOMPLETE;
        if (isStartLine(pos, static_cast<int32_t>(cr - pos))) startLine = pos;
        pos = cr + 2;
    }
    // Counted strings end at a NUL, so a NUL in the start line or a header would
    // silently cut what is stored and printed again; such messages are refused.
    if (memchr(startLine, '\0', static_cast<size_t>(cr - startLine))) return SIP_ERR_SYNTAX;
    setOut(start, static_cast<int32_t>(startLine - buf));
    if (pos >= bufEnd) return SIP_ERR_INCOMPLETE;
    int maxForwards = 0;
    bool haveLength = false;
    uint32_t contentLength = 0;
    bool afterHeader = false;
    for (;;) {
        if (sip_getNewLine(pos, static_cast<int32_t>(bufEnd - pos), &cr) != SIP_OK) {
            // A header section that never ends must not hold a reader forever.
            if (bufEnd - startLine > SIP_MAX_MESSAGE_SIZE) {
                SIP_LOGF(kImpFile, 2, "Message too large!\n");
                return SIP_ERR_SYNTAX;
            }
            return SIP_ERR_INCOMPLETE;
        }
        if (cr == pos) break;
        const char* line = pos;
        int32_t llen = static_cast<int32_t>(cr - pos);
        pos = cr + 2;
        if (memchr(line, '\0', static_cast<size_t>(llen))) return SIP_ERR_SYNTAX;
        // A line that starts with white space continues the header above it (RFC 3261 section 7.3.1).
        if (*line == ' ' || *line == '\t') {
            if (!afterHeader) return SIP_ERR_SYNTAX;
            continue;
        }
        const char* name = nullptr;
        int32_t nlen = 0;
        const char* colon = sip_getStrBeforeChrSet(line, llen, ":", &name, &nlen);
        if (!colon || nlen == 0) return SIP_ERR_SYNTAX;
        afterHeader = true;
        if (sip_nameEq("Max-Forwards", 12, name, nlen) && ++maxForwards > 2) {
            SIP_LOGF(kImpFile, 2, "Redundant Max-Forwards\n");
            return SIP_ERR_REDUNDANT;
        }
        if ((nlen == 1 && (*name == 'l' || *name == 'L')) || sip_nameEq("Content-Length", 14, name, nlen)) {
            if (haveLength) {
                SIP_LOGF(kImpFile, 2, "Redundant Content-Length!\n");
                return SIP_ERR_REDUNDANT;
            }
            const char* v = nullptr;
            int32_t vlen = 0;
            sip_skipWsp(colon + 1, static_cast<int32_t>(line + llen - colon - 1), &v, &vlen);
            if (str2Uint(v, vlen, &contentLength) != SIP_OK) {
                SIP_LOGF(kImpFile, 2, "Invalid Content-Length!\n");
                return SIP_ERR_SYNTAX;
            }
            haveLength = true;
        }
    }
    const char* body = cr + 2;
    int64_t bodyOffset = body - buf;
    if (!haveLength) {
        if (transport == SIP_TRANSPORT_TCP || transport == SIP_TRANSPORT_TLS) return SIP_ERR_SYNTAX;
        setOut(end, len);
        setOut(missing, 0);
        return SIP_OK;
    }
    // Sizes in 64 bits: a forged length is refused before anyone allocates for it.
    int64_t messageSize = (body - startLine) + static_cast<int64_t>(contentLength);
    if (messageSize > SIP_MAX_MESSAGE_SIZE) {
        SIP_LOGF(kImpFile, 2, "Message too large! Content-Length %u\n", contentLength);
        return SIP_ERR_SYNTAX;
    }
    int64_t present = len - bodyOffset;
    if (present >= contentLength) {
        setOut(end, static_cast<int32_t>(bodyOffset + contentLength));
        setOut(missing, 0);
        return SIP_OK;
    }
    setOut(missing, static_cast<int32_t>(contentLength - present));
    return SIP_ERR_INCOMPLETE;
}

// ---------------------------------------------------------------------------
// Parse

// Parses one logical header line; folded continuation lines are joined with
// their CR LF turned into spaces.
static int parseLogicalLine(const char* line, int32_t len, bool folded, SipMsg* msg) {
    if (!folded) return sip_hdrLineParse(line, len, msg);
    char stackBuf[512] = {0};
    char* joined =
        len <= static_cast<int32_t>(sizeof stackBuf) ? stackBuf : static_cast<char*>(SIP_MALLOC(len));
    if (!joined) return SIP_ERR_NOMEM;
    for (int32_t i = 0; i < len; ++i) joined[i] = (line[i] == '\r' || line[i] == '\n') ? ' ' : line[i];
    int ret = sip_hdrLineParse(joined, len, msg);
    if (joined != stackBuf) SIP_FREE(joined);
    return ret;
}

int sip_msgParse(const char* buf, int32_t len, int transport, SipMsg* msg, int32_t* start, int32_t* end,
                 int32_t* missing) {
    if (!buf || len < 1 || !msg || !start || !end || !missing || !sip_msgIsLive(msg)) {
        SIP_LOGF(kImpFile, 2, "Invalid Parameter!!!\n");
        return SIP_ERR_INVALID;
    }
    int ret = sip_msgIntegrityCheck(buf, len, transport, start, end, missing);
    if (ret != SIP_OK) {
        SIP_LOGF(kImpFile, 2, "sip_msgIntegrityCheck failed = %d!\n", ret);
        return ret;
    }
    const char* pos = buf + *start;
    const char* const msgEnd = buf + *end;
    const char* cr = nullptr;
    if (sip_getNewLine(pos, static_cast<int32_t>(msgEnd - pos), &cr) != SIP_OK) return SIP_ERR_SYNTAX;
    ret = sip_startLineParse(pos, static_cast<int32_t>(cr - pos), msg);
    if (ret != SIP_OK) {
        SIP_LOGF(kImpFile, 2, "Failed to Parse StartLine!\n");
        return ret;
    }
    pos = cr + 2;
    bool fromTagMissing = false;
    for (;;) {
        if (msgEnd - pos >= 2 && pos[0] == '\r' && pos[1] == '\n') {
            pos += 2;
            break;
        }
        if (sip_getNewLine(pos, static_cast<int32_t>(msgEnd - pos), &cr) != SIP_OK) return SIP_ERR_SYNTAX;
        bool folded = false;
        while (msgEnd - cr > 2 && (cr[2] == ' ' || cr[2] == '\t')) {
            const char* next = nullptr;
            if (sip_getNewLine(cr + 2, static_cast<int32_t>(msgEnd - cr - 2), &next) != SIP_OK) break;
            cr = next;
            folded = true;
        }
        ret = parseLogicalLine(pos, static_cast<int32_t>(cr - pos), folded, msg);
        if (ret == SIP_ERR_NO_FROM_TAG) {
            fromTagMissing = true;
        } else if (ret != SIP_OK) {
            return ret;
        }
        pos = cr + 2;
    }
    if (fromTagMissing && !(msg->kind == SIP_MSG_RESPONSE && sip_msgGetMethod(msg) == SIP_METHOD_REGISTER))
        return SIP_ERR_NO_FROM_TAG;
    if (pos >= msgEnd) return SIP_OK;
    ret = strCopy3(msg->body, pos, static_cast<int32_t>(msgEnd - pos));
    if (ret != SIP_OK) return ret;
    int32_t visible = static_cast<int32_t>(strlen(msg->body->data));
    int32_t declared = 0;
    sip_msgGetContentLength(msg, &declared);
    if (declared != visible) ret = sip_msgSetContentLength(msg, visible);
    return ret;
}

int sip_msgValidityCheck(SipMsg* msg) {
    if (!sip_msgIsLive(msg)) {
        SIP_LOG(2, "Invalid msg!!!\n");
        return SIP_ERR_INVALID;
    }
    List* lists[] = {msg->from, msg->to, msg->cseq, msg->callId, msg->via};
    for (List* l : lists)
        if (!l || l->count == 0) return SIP_ERR_INVALID;
    return SIP_OK;
}

// ---------------------------------------------------------------------------
// Message-level fields

int sip_msgGetType(SipMsg* msg) { return sip_msgIsLive(msg) ? msg->kind : SIP_ERR_FAILED; }

int sip_msgGetMethod(SipMsg* msg) {
    if (!sip_msgIsLive(msg)) return SIP_ERR_FAILED;
    SipHdrCSeq* cseq = static_cast<SipHdrCSeq*>(sip_findHdrRef(msg->cseq, 0));
    if (!cseq) return SIP_ERR_FAILED;
    static const char* const methods[] = {"ACK",    "BYE",     "CANCEL", "INFO",     "INVITE",   "MESSAGE",
                                          "NOTIFY", "OPTIONS", "REFER",  "REGISTER", "SUBSCRIBE"};
    for (int i = 0; i < 11; ++i)
        if (strcmp(cseq->method->data, methods[i]) == 0) return i;
    return SIP_METHOD_OTHER;
}

int sip_msgGetContentLength(SipMsg* msg, int32_t* out) {
    if (!sip_msgIsLive(msg) || !out) return SIP_ERR_INVALID;
    SipHdrContentLength* cl = static_cast<SipHdrContentLength*>(sip_findHdrRef(msg->contentLength, 0));
    *out = cl ? static_cast<int32_t>(cl->number) : 0;
    return SIP_OK;
}

int sip_msgSetContentLength(SipMsg* msg, int32_t value) {
    if (!sip_msgIsLive(msg) || value < 0) {
        SIP_LOG(2, "Invalid msg or clen!\n");
        return SIP_ERR_INVALID;
    }
    SipHdrContentLength* cl = static_cast<SipHdrContentLength*>(sip_findHdrRef(msg->contentLength, 0));
    if (!cl) {
        char text[16];
        snprintf(text, sizeof text, "%d", value);
        return sip_msgAddHdr(msg, "Content-Length", text);
    }
    uint32_t old = cl->number;
    cl->number = static_cast<uint32_t>(value);
    int ret = sip_hdrContentLengthDump(cl);
    if (ret != SIP_OK) cl->number = old;
    return ret;
}

int sip_msgGetLocalIp(SipMsg* msg, char* buffer, int32_t size) {
    if (!sip_msgIsLive(msg) || !buffer || size <= 0) {
        SIP_LOG(2, "Invalid Message/ip/size!\n");
        return SIP_ERR_INVALID;
    }
    return strPrint(msg->localIp, buffer, size);
}

int sip_msgSetLocalIp(SipMsg* msg, const char* bytes, int32_t len) {
    if (!sip_msgIsLive(msg) || !bytes || len < 0) {
        SIP_LOG(2, "Invalid Message/ip/size!\n");
        return SIP_ERR_INVALID;
    }
    int ret = strCopy3(msg->localIp, bytes, len);
    if (ret != SIP_OK) SIP_LOG(2, "strCopy3 Failed!\n");
    return ret;
}

int sip_msgGetLocalPort(SipMsg* msg) {
    if (!sip_msgIsLive(msg)) {
        SIP_LOG(2, "Invalid Message!\n");
        return SIP_ERR_INVALID;
    }
    return msg->localPort;
}

int sip_msgSetLocalPort(SipMsg* msg, int32_t port) {
    if (!sip_msgIsLive(msg)) {
        SIP_LOG(2, "Invalid Message/ip/size!\n");
        return SIP_ERR_INVALID;
    }
    msg->localPort = port;
    return SIP_OK;
}

int sip_msgGetFromIpInfo(SipMsg* msg, NetworkCfg* out) {
    if (!sip_msgIsLive(msg) || !out) {
        SIP_LOG(2, "Invalid Message/cfg!\n");
        return SIP_ERR_INVALID;
    }
    *out = msg->peer;
    return SIP_OK;
}

int sip_msgSetFromIpInfo(SipMsg* msg, const NetworkCfg* cfg) {
    if (!sip_msgIsLive(msg) || !cfg) {
        SIP_LOG(2, "Invalid Message/cfg!\n");
        return SIP_ERR_INVALID;
    }
    msg->peer = *cfg;
    return SIP_OK;
}

// ---------------------------------------------------------------------------
// Clones

static int copyStartLine(SipMsg* dst, SipMsg* src) {
    dst->kind = src->kind;
    return src->kind == SIP_MSG_REQUEST ? sip_reqLineCopy(dst->reqLine, src->reqLine)
                                        : sip_rspLineCopy(dst->rspLine, src->rspLine);
}

int sip_msgCloneHdrs(SipMsg* dst, SipMsg* src) {
    if (!sip_msgIsLive(dst) || !sip_msgIsLive(src)) return SIP_ERR_INVALID;
    int ret = copyStartLine(dst, src);
    if (ret == SIP_OK) ret = sip_hdrMapCopy(dst->hdrMap, src->hdrMap);
    if (ret != SIP_OK) return ret;
    sip_msgRelinkCache(dst);
    dst->peer = src->peer;
    dst->localPort = src->localPort;
    return strCopy(dst->localIp, src->localIp);
}

int sip_msgClone(SipMsg* dst, SipMsg* src) {
    int ret = sip_msgCloneHdrs(dst, src);
    if (ret == SIP_OK) ret = strCopy3(dst->body, src->body->data, src->body->length);
    return ret;
}

int sip_msgCloneNoBody(SipMsg* dst, SipMsg* src) {
    int ret = sip_msgCloneHdrs(dst, src);
    if (ret != SIP_OK) return ret;
    SipHdrContentLength* cl = static_cast<SipHdrContentLength*>(sip_findHdrRef(dst->contentLength, 0));
    if (cl && cl->number != 0) ret = sip_msgSetContentLength(dst, 0);
    return ret;
}

int sip_msgCloneLite(SipMsg* dst, SipMsg* src) {
    if (!sip_msgIsLive(dst) || !sip_msgIsLive(src)) return SIP_ERR_INVALID;
    int ret = copyStartLine(dst, src);
    if (ret != SIP_OK) return ret;
    static const char* const names[] = {"From", "To", "Call-ID", "CSeq", "Max-Forwards"};
    for (const char* name : names) {
        List* source = sip_msgFindList(src, name);
        if (!source) continue;
        List* target = sip_msgHdrList(dst, name, static_cast<int32_t>(strlen(name)));
        if (!target) return SIP_ERR_FAILED;
        ret = sip_hdrsCopy(target, source);
        if (ret != SIP_OK) return ret;
    }
    SipHdr* via = sip_findHdrRef(src->via, 0);
    if (via) {
        ret = sip_msgAddHdr(dst, "Via", via->value->data);
        if (ret != SIP_OK) return ret;
    }
    ret = sip_msgSetContentLength(dst, 0);
    if (ret != SIP_OK) return ret;
    dst->peer = src->peer;
    return strCopy(dst->localIp, src->localIp);
}

int sip_msgCopyDiffHeader(SipMsg* dst, SipMsg* src) {
    if (!sip_msgIsLive(dst) || !sip_msgIsLive(src)) return SIP_ERR_INVALID;
    int ret = sip_hdrMapDiffCopy(dst->hdrMap, src->hdrMap);
    if (ret != SIP_OK) {
        SIP_LOG(2, "sip_hdrMapDiffCopy failed: %d\n", ret);
        return ret;
    }
    sip_msgRelinkCache(dst);
    return SIP_OK;
}
