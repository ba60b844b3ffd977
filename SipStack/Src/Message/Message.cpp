#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <stdlib.h>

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

// Room of a message's first arena chunk: the record, its start lines, map,
// body and address strings and its counter, with some left for headers added
// later. A parse reserves more, in proportion to the text it parses.
static const size_t kMsgFirstChunk = 1536;

static void destroyParts(SipMsg* msg) {
    sip_reqLineDestroy(msg->reqLine);
    sip_rspLineDestroy(msg->rspLine);
    if (msg->hdrMap) sip_mapDestroy(msg->hdrMap);
    strDestroy(msg->body);
    strDestroy(msg->localIp);
    sip_atomicDestroy(msg->refCount);
}

SipMsg* sip_msgCreate(void) {
    // Without an arena (memory is short) the message lives on the hooks alone.
    SipArena* arena = sip_arenaCreate(kMsgFirstChunk);
    SipArenaScope scope(arena);
    SipMsg* msg = SIP_NEW(SipMsg);
    if (!msg) {
        sip_arenaDestroy(arena);
        return nullptr;
    }
    msg->reqLine = sip_reqLineCreate();
    msg->rspLine = sip_rspLineCreate();
    msg->hdrMap = sip_mapCreate(sip_hdrFindCmp);
    msg->body = strCreate(nullptr);
    msg->localIp = strCreate(nullptr);
    msg->refCount = sip_atomicCreate(1);
    if (!msg->reqLine || !msg->rspLine || !msg->hdrMap || !msg->body || !msg->localIp || !msg->refCount) {
        destroyParts(msg);
        SIP_FREE(msg);
        sip_arenaDestroy(arena);
        return nullptr;
    }
    msg->arena = arena;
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

// A map entry's list lives in the block of its node (mapNode).
static void releaseHdrList(List* hdrs) {
    for (ListNode* n = sip_listFirstNode(hdrs); !sip_listIsEnd(hdrs, n); n = n->next)
        sip_hdrDestroyAny(static_cast<SipHdr*>(n->data));
    sip_listRelease(hdrs);
}

static void releaseAll(SipMsg* msg) {
    for (KVMapNode* node = sip_mapFirstNode(msg->hdrMap); node; node = sip_mapNextNode(msg->hdrMap, node))
        releaseHdrList(static_cast<List*>(node->value));
    destroyParts(msg);
    SIP_FREE(msg);
}

void sip_msgDestroy(SipMsg* msg) {
    if (!sip_msgIsLive(msg)) return;
    msg->tag = 0;
    SipArena* arena = msg->arena;
    // Every change to a message allocates from its arena (sip_msgArena); when
    // nothing came from the hooks, the arena holds the whole message and goes
    // in one piece. Sanitizer builds walk it anyway and check that claim.
    const bool whole = sip_arenaHoldsAll(arena);
    if (!whole || SIP_CHECK_ARENA_OWNERSHIP) {
        const uint32_t heapFrees = sip_heapFreeCount();
        releaseAll(msg);
        if (whole && sip_heapFreeCount() != heapFrees) {
            SIP_LOG(1, "A message held memory outside its arena!\n");
            abort();
        }
    }
    sip_arenaDestroy(arena);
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
    if (*len != 1) return;
    if (const SipHdrName* known = sip_hdrNameLookup(*name, 1)) {
        *name = known->text;
        *len = known->len;
    }
}

// The map node of a name; when absent and create is set, one is made with an
// empty list where the search ended (one walk down the tree).
static KVMapNode* mapNode(KVMap* map, const char* name, int32_t len, bool create) {
    KVMapNode* parent = nullptr;
    int c = 0;
    for (KVMapNode* cur = map->root; cur != &map->nil;) {
        const SipStr* key = static_cast<const SipStr*>(cur->key);
        c = sip_nameCmp(key->data, key->length, name, len);
        if (c == 0) return cur;
        parent = cur;
        cur = c > 0 ? cur->left : cur->right;
    }
    if (!create) return nullptr;
    // The node, its key and its list in one block, which the map frees with
    // the node (sip_msgDestroy releases the list's nodes first).
    const size_t listAt = (sizeof(KVMapNode) + 7) & ~static_cast<size_t>(7);
    const size_t keyAt = listAt + ((sizeof(List) + 7) & ~static_cast<size_t>(7));
    char* block = static_cast<char*>(SIP_MALLOC(keyAt + sip_strLayout(len + 1)));
    if (!block) return nullptr;
    SipStr* key = sip_strPlace(block + keyAt, len + 1);
    sip_copyBytes(key->data, name, static_cast<size_t>(len));
    key->data[len] = '\0';
    key->length = len;
    KVMapNode* node = reinterpret_cast<KVMapNode*>(block);
    node->key = key;
    node->value = sip_listPlace(block + listAt);
    sip_mapLinkPlaced(map, parent, c > 0, node);
    return node;
}

static List* mapList(KVMap* map, const char* name, int32_t len, bool create) {
    if (!map || !name || len <= 0) return nullptr;
    expandCompact(&name, &len);
    len = visibleLen(name, len);
    if (len == 0) return nullptr;
    KVMapNode* node = mapNode(map, name, len, create);
    return node ? static_cast<List*>(node->value) : nullptr;
}

List* sip_findHdrsRef(KVMap* map, const char* name, int32_t len) { return mapList(map, name, len, false); }

List* sip_getHdrsRef(KVMap* map, const char* name, int32_t len) { return mapList(map, name, len, true); }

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

static const size_t kCacheOffsets[SIP_HK_MULTIPLE] = {
    offsetof(SipMsg, from),
    offsetof(SipMsg, to),
    offsetof(SipMsg, contact),
    offsetof(SipMsg, cseq),
    offsetof(SipMsg, callId),
    offsetof(SipMsg, maxForwards),
    offsetof(SipMsg, via),
    offsetof(SipMsg, route),
    offsetof(SipMsg, recordRoute),
    offsetof(SipMsg, authenInfo),
    offsetof(SipMsg, authorization),
    offsetof(SipMsg, proxyAuthenticate),
    offsetof(SipMsg, proxyAuthorization),
    offsetof(SipMsg, wwwAuthenticate),
    offsetof(SipMsg, contentType),
    offsetof(SipMsg, contentLength),
    offsetof(SipMsg, expires),
};

List** sip_msgCachedList(SipMsg* msg, int32_t kind) {
    return reinterpret_cast<List**>(reinterpret_cast<char*>(msg) + kCacheOffsets[kind]);
}

// The cached list of a known name, or null for a name the message does not cache.
static List** cacheSlot(SipMsg* msg, const SipHdrName* known) {
    return known && known->kind < SIP_HK_MULTIPLE ? sip_msgCachedList(msg, known->kind) : nullptr;
}

List* sip_msgHdrListOf(SipMsg* msg, const SipHdrName* known, const char* name, int32_t nlen) {
    List** slot = cacheSlot(msg, known);
    if (slot && *slot) return *slot;
    // The name is in full form already and holds no NUL (framed text or a C string).
    KVMapNode* node = nlen > 0 ? mapNode(msg->hdrMap, name, nlen, true) : nullptr;
    List* hdrs = node ? static_cast<List*>(node->value) : nullptr;
    if (slot) *slot = hdrs;
    return hdrs;
}

List* sip_msgHdrList(SipMsg* msg, const char* name, int32_t nlen) {
    const SipHdrName* known = sip_hdrNameLookup(name, nlen);
    if (known && nlen == 1) {
        name = known->text;
        nlen = known->len;
    }
    return sip_msgHdrListOf(msg, known, name, nlen);
}

List* sip_msgFindList(SipMsg* msg, const char* name) {
    int32_t len = static_cast<int32_t>(strlen(name));
    List** slot = cacheSlot(msg, sip_hdrNameLookup(name, len));
    if (slot && *slot) return *slot;
    return sip_findHdrsRef(msg->hdrMap, name, len);
}

void sip_msgRelinkCache(SipMsg* msg) {
    for (KVMapNode* node = sip_mapFirstNode(msg->hdrMap); node; node = sip_mapNextNode(msg->hdrMap, node)) {
        const SipStr* key = static_cast<const SipStr*>(node->key);
        List** slot = cacheSlot(msg, sip_hdrNameLookup(key->data, key->length));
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

namespace {

// A logical header line found by framing: its name (trimmed), the colon and
// the end of its last physical line (folded: continuation lines follow).
struct HeaderLine {
    const char* begin;
    const char* name;
    int32_t nameLen;
    const char* colon;
    const char* end;
    bool folded;
};

// What framing hands on to the parse: the start line's end and the header
// lines, as many as fit (the rest are found again by the parse).
struct FrameSink {
    const char* startLineEnd = nullptr;
    HeaderLine lines[64];
    int count = 0;
    bool complete = true;  // every header line is in lines

    void add(const HeaderLine& line) {
        if (count < static_cast<int>(sizeof lines / sizeof lines[0]))
            lines[count++] = line;
        else
            complete = false;
    }
    void extendLast(const char* end) {
        if (!complete) return;
        lines[count - 1].end = end;
        lines[count - 1].folded = true;
    }
};

// The CR of the CR LF that ends the line at p, or null when the buffer ends
// first; notes the line's first colon and whether it holds a NUL.
const char* scanLine(const char* p, const char* end, const char** colon, bool* nul) {
    *colon = nullptr;
    *nul = false;
    const char* q = p;
    for (;;) {
        q = *colon ? sip_findAny(q, end, '\r', '\0', '\0') : sip_findAny(q, end, '\r', ':', '\0');
        if (q == end) return nullptr;
        if (*q == '\r') {
            if (q + 1 < end && q[1] == '\n') return q;
        } else if (*q == ':') {
            *colon = q;
        } else {
            *nul = true;
        }
        ++q;
    }
}

// Frames one message (sip_msgIntegrityCheck) and, with a sink, keeps the
// lines it has found so that the parse does not look for them again.
int frame(const char* buf, int32_t len, int transport, int32_t* start, int32_t* end, int32_t* missing,
          FrameSink* sink) {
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
    if (sink) sink->startLineEnd = cr;
    if (pos >= bufEnd) return SIP_ERR_INCOMPLETE;
    int maxForwards = 0;
    bool haveLength = false;
    uint32_t contentLength = 0;
    bool afterHeader = false;
    for (;;) {
        const char* colon = nullptr;
        bool nul = false;
        cr = pos < bufEnd ? scanLine(pos, bufEnd, &colon, &nul) : nullptr;
        if (!cr) {
            // A header section that never ends must not hold a reader forever.
            if (bufEnd - startLine > SIP_MAX_MESSAGE_SIZE) {
                sip_logWrite(2, kImpFile, "sip_msgIntegrityCheck", __LINE__, "Message too large!\n");
                return SIP_ERR_SYNTAX;
            }
            return SIP_ERR_INCOMPLETE;
        }
        if (cr == pos) break;
        const char* line = pos;
        int32_t llen = static_cast<int32_t>(cr - pos);
        pos = cr + 2;
        if (nul) return SIP_ERR_SYNTAX;
        // A line that starts with white space continues the header above it (RFC 3261 section 7.3.1).
        if (*line == ' ' || *line == '\t') {
            if (!afterHeader) return SIP_ERR_SYNTAX;
            if (sink) sink->extendLast(cr);
            continue;
        }
        if (!colon) return SIP_ERR_SYNTAX;
        const char* name = line;
        const char* nameEnd = colon;
        sip_trim(name, nameEnd);
        const int32_t nlen = static_cast<int32_t>(nameEnd - name);
        if (nlen == 0) return SIP_ERR_SYNTAX;
        afterHeader = true;
        if (sink) sink->add({line, name, nlen, colon, cr, false});
        if (nlen == 12 && sip_nameEq("Max-Forwards", 12, name, nlen) && ++maxForwards > 2) {
            sip_logWrite(2, kImpFile, "sip_msgIntegrityCheck", __LINE__, "Redundant Max-Forwards\n");
            return SIP_ERR_REDUNDANT;
        }
        if ((nlen == 1 && (*name == 'l' || *name == 'L')) || sip_nameEq("Content-Length", 14, name, nlen)) {
            if (haveLength) {
                sip_logWrite(2, kImpFile, "sip_msgIntegrityCheck", __LINE__, "Redundant Content-Length!\n");
                return SIP_ERR_REDUNDANT;
            }
            const char* v = nullptr;
            int32_t vlen = 0;
            sip_skipWsp(colon + 1, static_cast<int32_t>(line + llen - colon - 1), &v, &vlen);
            if (str2Uint(v, vlen, &contentLength) != SIP_OK) {
                sip_logWrite(2, kImpFile, "sip_msgIntegrityCheck", __LINE__, "Invalid Content-Length!\n");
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
        sip_logWrite(2, kImpFile, "sip_msgIntegrityCheck", __LINE__, "Message too large! Content-Length %u\n",
                     contentLength);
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

}  // namespace

int sip_msgIntegrityCheck(const char* buf, int32_t len, int transport, int32_t* start, int32_t* end,
                          int32_t* missing) {
    return frame(buf, len, transport, start, end, missing, nullptr);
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

// Parses the header lines from pos on, finding each line's end (the lines
// that framing did not keep). Returns the first failure other than a missing
// From tag, which is noted; *next is where the body starts.
static int parseRemainingLines(const char* pos, const char* msgEnd, SipMsg* msg, bool* fromTagMissing,
                               const char** next) {
    const char* cr = nullptr;
    for (;;) {
        if (msgEnd - pos >= 2 && pos[0] == '\r' && pos[1] == '\n') {
            *next = pos + 2;
            return SIP_OK;
        }
        if (sip_getNewLine(pos, static_cast<int32_t>(msgEnd - pos), &cr) != SIP_OK) return SIP_ERR_SYNTAX;
        bool folded = false;
        while (msgEnd - cr > 2 && (cr[2] == ' ' || cr[2] == '\t')) {
            const char* more = nullptr;
            if (sip_getNewLine(cr + 2, static_cast<int32_t>(msgEnd - cr - 2), &more) != SIP_OK) break;
            cr = more;
            folded = true;
        }
        int ret = parseLogicalLine(pos, static_cast<int32_t>(cr - pos), folded, msg);
        if (ret == SIP_ERR_NO_FROM_TAG) {
            *fromTagMissing = true;
        } else if (ret != SIP_OK) {
            return ret;
        }
        pos = cr + 2;
    }
}

// Parses the header lines framing kept.
static int parseKeptLines(const FrameSink& sink, SipMsg* msg, bool* fromTagMissing) {
    for (int i = 0; i < sink.count; ++i) {
        const HeaderLine& l = sink.lines[i];
        int ret = l.folded ? parseLogicalLine(l.begin, static_cast<int32_t>(l.end - l.begin), true, msg)
                           : sip_hdrLineParseAt(l.name, l.nameLen, l.colon, l.end, msg);
        if (ret == SIP_ERR_NO_FROM_TAG) {
            *fromTagMissing = true;
        } else if (ret != SIP_OK) {
            return ret;
        }
    }
    return SIP_OK;
}

// Arena room a parse takes per byte of message text (records, lists and
// copies of names and values).
static const size_t kParseBytesPerTextByte = 4;

int sip_msgParse(const char* buf, int32_t len, int transport, SipMsg* msg, int32_t* start, int32_t* end,
                 int32_t* missing) {
    if (!buf || len < 1 || !msg || !start || !end || !missing || !sip_msgIsLive(msg)) {
        SIP_LOGF(kImpFile, 2, "Invalid Parameter!!!\n");
        return SIP_ERR_INVALID;
    }
    // One pass over the head: framing keeps the lines it finds for the parse.
    FrameSink sink;
    int ret = frame(buf, len, transport, start, end, missing, &sink);
    if (ret != SIP_OK) {
        SIP_LOGF(kImpFile, 2, "sip_msgIntegrityCheck failed = %d!\n", ret);
        return ret;
    }
    // Everything the parse makes belongs to the message: it comes from the
    // message's arena, sized from the text at hand.
    SipArenaScope scope(msg->arena);
    sip_arenaReserve(msg->arena, kParseBytesPerTextByte * static_cast<size_t>(*end - *start) + 1024);
    const char* pos = buf + *start;
    const char* const msgEnd = buf + *end;
    ret = sip_startLineParse(pos, static_cast<int32_t>(sink.startLineEnd - pos), msg);
    if (ret != SIP_OK) {
        SIP_LOGF(kImpFile, 2, "Failed to Parse StartLine!\n");
        return ret;
    }
    bool fromTagMissing = false;
    ret = parseKeptLines(sink, msg, &fromTagMissing);
    if (ret != SIP_OK) return ret;
    pos = sink.count ? sink.lines[sink.count - 1].end + 2 : sink.startLineEnd + 2;
    ret = parseRemainingLines(pos, msgEnd, msg, &fromTagMissing, &pos);
    if (ret != SIP_OK) return ret;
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
    SipArenaScope scope(sip_msgArena(msg));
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
    SipArenaScope scope(sip_msgArena(msg));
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

// A clone owns its memory: what it copies comes from its own arena.
int sip_msgCloneHdrs(SipMsg* dst, SipMsg* src) {
    if (!sip_msgIsLive(dst) || !sip_msgIsLive(src)) return SIP_ERR_INVALID;
    SipArenaScope scope(dst->arena);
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
    if (ret != SIP_OK) return ret;
    SipArenaScope scope(dst->arena);
    return strCopy3(dst->body, src->body->data, src->body->length);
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
    SipArenaScope scope(dst->arena);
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
    SipArenaScope scope(dst->arena);
    int ret = sip_hdrMapDiffCopy(dst->hdrMap, src->hdrMap);
    if (ret != SIP_OK) {
        SIP_LOG(2, "sip_hdrMapDiffCopy failed: %d\n", ret);
        return ret;
    }
    sip_msgRelinkCache(dst);
    return SIP_OK;
}
