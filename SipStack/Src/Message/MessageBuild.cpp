// Printing, construction and accessors of a message.
#include <stdio.h>
#include <string.h>

#include <string_view>

#include "Message/HdrImpl.h"

// Prints, builds, reads and edits SIP messages. A message keeps its start line and headers twice,
// as parsed fields and as ready text. sip_msgPrint copies only the text, so a setter that changes
// a field must also run the matching dump function. Headers live in lists found by name.
// sip_msgAddHdr picks the parser for a name, and the request and response builders feed their
// lines through it or clone whole lists. Edits to single fields typically save the old value,
// change, rebuild, and put the old value back on failure. Getters that hand out a const char* lend
// a pointer into the message.
static const char* const kSipLogFile = "Src/Message/Message";

namespace {

// Owned scratch string released at scope end.
struct Scratch {
    // Null when the allocation in the constructor failed, so users test it before the first write.
    SipStr* s;
    explicit Scratch(int32_t cap = 128) : s(strCreate3(cap)) {}
    ~Scratch() { strDestroy(s); }
    // Copying is deleted because two holders of the same string would both destroy it.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
};

// The cast is unchecked: H must be the record type that the add function for this list creates.
// Callers treat a null result as "no such record".
template <class H>
H* hdrAt(List* hdrs, int index) {
    return static_cast<H*>(sip_listAt(hdrs, index));
}

// True only for a non-null string with at least one character, so null and "" count alike as
// missing arguments.
bool nonEmpty(const char* s) { return s && *s; }

}  // namespace

// ---------------------------------------------------------------------------
// Reason phrases

const char* sip_getStatusMsg(int code) {
    // The table also decides which codes are accepted: sip_msgSetStatus and sip_msgCreateResponse
    // refuse a code that yields null here. 202 is not listed, so it is usable only where
    // sip_msgCreateResponse supplies its own phrase.
    switch (code) {
        case 100:
            return "Trying";
        case 101:
            return "Dialog Establishment";
        case 180:
            return "Ringing";
        case 181:
            return "Call Is Being Forwarded";
        case 182:
            return "Queued";
        case 183:
            return "Session Progress";
        case 200:
            return "OK";
        case 300:
            return "Multiple Choices";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Moved Temporarily";
        case 305:
            return "Use Proxy";
        case 380:
            return "Alternative Service";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 402:
            return "Payment Required";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 406:
            return "Not Acceptable";
        case 407:
            return "Proxy Authentication Required";
        case 408:
            return "Request Timeout";
        case 410:
            return "Gone";
        case 413:
            return "Request Entity Too Large";
        case 414:
            return "Request-URI Too Long";
        case 415:
            return "Unsupported Media Type";
        case 416:
            return "Unsupported URI Scheme";
        case 420:
            return "Bad Extension";
        case 421:
            return "Extension Required";
        case 423:
            return "Interval Too Brief";
        case 480:
            return "Temporarily Unavailable";
        case 481:
            return "Call/Transaction Does Not Exist";
        case 482:
            return "Loop Detected";
        case 483:
            return "Too Many Hops";
        case 484:
            return "Address Incomplete";
        case 485:
            return "Ambiguous";
        case 486:
            return "Busy Here";
        case 487:
            return "Request Terminated";
        case 488:
            return "Not Acceptable Here";
        case 491:
            return "Request Pending";
        case 493:
            return "Undecipherable";
        case 500:
            return "Server Internal Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Server Time-out";
        case 505:
            return "Version Not Supported";
        case 513:
            return "Message Too Large";
        case 600:
            return "Busy Everywhere";
        case 603:
            return "Decline";
        case 604:
            return "Does Not Exist Anywhere";
        case 606:
            return "Not Acceptable";
        default:
            return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Printing

namespace {
// Bounded appender over the caller's buffer. pos counts the characters written so far, and
// buf[pos] is the terminating NUL after each successful put.
struct Writer {
    char* buf;
    int32_t size;
    int32_t pos;
    bool put(const char* text, int32_t len) {
        // The extra 1 reserves the NUL, and the 64-bit sum cannot wrap. With size 10 and pos 7,
        // two characters fit (7+2+1 = 10) and move pos to 9; three give 11 and are refused with
        // nothing written.
        if (static_cast<int64_t>(pos) + len + 1 > size) return false;
        memcpy(buf + pos, text, static_cast<size_t>(len));
        pos += len;
        buf[pos] = '\0';
        return true;
    }
    // Measures with strlen rather than the stored length, so a string holding a NUL byte is
    // written only up to it. sip_msgSetBody computes Content-Length in the same way, which keeps
    // header and printed body in agreement.
    bool put(const SipStr* s) { return put(s->data, static_cast<int32_t>(strlen(s->data))); }
};
}  // namespace

// Writes start line, headers, blank line and body. The result is a status, not a length. When the
// text does not fit, SIP_ERR_BUF_SHORT comes back and the buffer holds a NUL-terminated beginning
// of the message.
int sip_msgPrint(SipMsg* msg, char* buffer, int32_t size) {
    if (!sip_msgIsLive(msg) || !buffer || size <= 0) return SIP_ERR_INVALID;
    Writer w{buffer, size, 0};
    // Makes the buffer a valid empty string even if the first put is refused.
    buffer[0] = '\0';
    // Takes the ready text of the start line, not its fields. A field changed without
    // sip_reqLineDump or sip_rspLineDump would not show up in the output.
    const SipStr* line = msg->kind == SIP_MSG_REQUEST ? msg->reqLine->line : msg->rspLine->line;
    bool ok = w.put(line) && w.put("\r\n", 2);
    // Header groups come out in map order, and within one name in list order, so the order of Via
    // or Route records is kept. The first failed put clears ok and ends both loops.
    for (KVMapNode* node = sip_mapFirstNode(msg->hdrMap); ok && node;
         node = sip_mapNextNode(msg->hdrMap, node)) {
        List* hdrs = static_cast<List*>(node->value);
        for (ListNode* n = sip_listFirstNode(hdrs); ok && !sip_listIsEnd(hdrs, n); n = n->next) {
            const SipHdr* h = static_cast<const SipHdr*>(n->data);
            if (!h) return SIP_ERR_FAILED;
            ok = w.put(h->name) && w.put(": ", 2) && w.put(h->value) && w.put("\r\n", 2);
        }
    }
    // The first CRLF is the empty line that ends the headers; it is written even when the body is
    // empty.
    ok = ok && w.put("\r\n", 2) && w.put(msg->body);
    if (!ok) {
        SIP_LOG(2, "Buffer is too short!\n");
        return SIP_ERR_BUF_SHORT;
    }
    return SIP_OK;
}

// ---------------------------------------------------------------------------
// Generic header access

typedef int (*AddFn)(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs);

// These small adapters give the add functions one common signature and fix the position flag: 0
// for the front of the list, 1 for the back.
static int addRouteFront(const char* n, int32_t nl, const char* v, int32_t vl, List* h) {
    return sip_hdrContactAdd(n, nl, v, vl, h, 0);
}
static int addContactBack(const char* n, int32_t nl, const char* v, int32_t vl, List* h) {
    return sip_hdrContactAdd(n, nl, v, vl, h, 1);
}
// A new Via goes on top, so index 0 in the Via accessors is the one added last.
static int addViaFront(const char* n, int32_t nl, const char* v, int32_t vl, List* h) {
    return sip_hdrViaAdd(n, nl, v, vl, h, 0);
}
static int addCommonBack(const char* n, int32_t nl, const char* v, int32_t vl, List* h) {
    return sip_hdrCommonAdd(n, nl, v, vl, h, 1);
}
static int addSingleAuthor(const char* n, int32_t nl, const char* v, int32_t vl, List* h) {
    return sip_hdrAuthorParse(n, nl, v, vl, h);
}

// Chooses the parser by full header name. Expires shares the Content-Length parser, so both
// produce a numeric record that getNumber and setNumber can handle.
static AddFn addFnFor(const char* name, int32_t len) {
    struct Entry {
        std::string_view name;
        AddFn fn;
    };
    static const Entry table[] = {
        {"From", sip_hdrFromToAdd},
        {"To", sip_hdrFromToAdd},
        {"Contact", addContactBack},
        {"Route", addRouteFront},
        {"Record-Route", addRouteFront},
        {"Via", addViaFront},
        {"CSeq", sip_hdrCSeqParse},
        {"Call-ID", sip_hdrCallIdParse},
        {"Max-Forwards", sip_hdrMaxForwardsAdd},
        {"Content-Length", sip_hdrContentLengthParse},
        {"Expires", sip_hdrContentLengthParse},
        {"Content-Type", sip_hdrContentTypeAdd},
        {"Authentication-Info", sip_hdrAuthenInfoParse},
        {"Authorization", addSingleAuthor},
        {"Proxy-Authenticate", addSingleAuthor},
        {"Proxy-Authorization", addSingleAuthor},
        {"WWW-Authenticate", addSingleAuthor},
    };
    // Names of another length cannot match: most of the table is passed over
    // without a byte compared.
    for (const Entry& e : table)
        if (static_cast<int32_t>(e.name.size()) == len && strinCmp3(e.name.data(), len, name, len) == 0)
            return e.fn;
    // Names outside the table, such as User-Agent or Event, become plain name and value records at
    // the back of their list.
    return addCommonBack;
}

static void fullName(const char** name, int32_t* len) {
    *len = static_cast<int32_t>(strlen(*name));
    // Only one-letter names can be compact forms, such as "v" for Via. Expansion has to come
    // before addFnFor: a length of 1 matches no table entry, so the header would be stored as a
    // plain record.
    if (*len == 1) {
        const char* full = sip_hdrAbbr2Full(**name);
        // A letter without a long form stays as it is and is treated as an ordinary header name.
        if (full) {
            *name = full;
            *len = static_cast<int32_t>(strlen(full));
        }
    }
}

// The common way into a message for a new header: expand the name, get its list, then run the
// parser chosen for that name. An empty value is passed on and left to the parser; only a null one
// is refused here.
int sip_msgAddHdr(SipMsg* msg, const char* name, const char* value) {
    // The scope is opened before the checks and before any string is created, so sip_msgArena
    // receives msg before sip_msgIsLive has judged it. Locals declared later are destroyed first,
    // which means scratch strings are gone before the scope closes.
    SipArenaScope scope(sip_msgArena(msg));
    if (!sip_msgIsLive(msg) || !nonEmpty(name) || !value) {
        SIP_LOG(2, "Invalid Message/hname/hvalue!\n");
        return SIP_ERR_INVALID;
    }
    int32_t nlen = 0;
    fullName(&name, &nlen);
    List* hdrs = sip_msgHdrList(msg, name, nlen);
    if (!hdrs) return SIP_ERR_FAILED;
    int ret = addFnFor(name, nlen)(name, nlen, value, static_cast<int32_t>(strlen(value)), hdrs);
    if (ret != SIP_OK) SIP_LOG(2, "Failed to Add Header ------> %s, ret %d!\n", name, ret);
    return ret;
}

// Replaces the first record of a header. Only position 0 is accepted, and a missing list and an
// empty one both give SIP_ERR_NOT_FOUND.
int sip_msgUpdateHdr(SipMsg* msg, const char* name, const char* value, int position) {
    SipArenaScope scope(sip_msgArena(msg));
    if (!sip_msgIsLive(msg) || !nonEmpty(name) || !value || position != 0) {
        SIP_LOG(2, "Invalid Parameter!\n");
        return SIP_ERR_INVALID;
    }
    int32_t nlen = 0;
    fullName(&name, &nlen);
    List* hdrs = sip_msgFindList(msg, name);
    if (!hdrs || hdrs->count == 0) return SIP_ERR_NOT_FOUND;
    // The old record is taken out but not destroyed, so it can go back to the front unchanged if
    // the new value does not parse.
    SipHdr* old = static_cast<SipHdr*>(sip_listPopFront(hdrs));
    int ret = addFnFor(name, nlen)(name, nlen, value, static_cast<int32_t>(strlen(value)), hdrs);
    if (ret != SIP_OK) {
        sip_listPushFront(hdrs, old);
        return ret;
    }
    // The new record takes the old one's place at the front.
    SipHdr* front = static_cast<SipHdr*>(sip_listFront(hdrs));
    SipHdr* last = static_cast<SipHdr*>(sip_listAt(hdrs, static_cast<int>(hdrs->count) - 1));
    if (hdrs->count > 1 && front != last) {
        sip_listTakeAt(hdrs, static_cast<int>(hdrs->count) - 1);
        sip_listPushFront(hdrs, last);
    }
    // Destroyed last, once the new value is stored. This also keeps value readable during parsing
    // when the caller passed text obtained from this very record.
    sip_hdrDestroyAny(old);
    return SIP_OK;
}

// Adds the header when there is none, otherwise replaces the first record; further records under
// the same name stay. The count is tested too, because removing headers can leave an empty list
// behind.
int sip_msgSetHdr(SipMsg* msg, const char* name, const char* value) {
    if (!sip_msgIsLive(msg) || !nonEmpty(name) || !value) return SIP_ERR_INVALID;
    List* hdrs = sip_msgFindList(msg, name);
    if (!hdrs || hdrs->count == 0) return sip_msgAddHdr(msg, name, value);
    return sip_msgUpdateHdr(msg, name, value, 0);
}

// index counts from 0 within one header name. The returned pointer belongs to the record, so it
// must not be freed and is not to be kept after the header is changed or removed.
int sip_msgGetHdr(SipMsg* msg, const char* name, int index, const char** value) {
    if (!sip_msgIsLive(msg) || !nonEmpty(name) || !value || index < 0) {
        SIP_LOG(2, "Invalid Parameter!\n");
        return SIP_ERR_INVALID;
    }
    SipHdr* h = sip_findHdrRef(sip_msgFindList(msg, name), index);
    if (!h) return SIP_ERR_NOT_FOUND;
    *value = h->value->data;
    return SIP_OK;
}

int sip_msgRemoveHdr(SipMsg* msg, const char* name, int index) {
    SipArenaScope scope(sip_msgArena(msg));
    if (!sip_msgIsLive(msg) || !nonEmpty(name) || index < 0) {
        SIP_LOG(2, "Invalid Message!\n");
        return SIP_ERR_INVALID;
    }
    // Taking the record out of the list passes it to this function, which then has to destroy it.
    // The list itself stays in the message even when this was its last record.
    SipHdr* h = static_cast<SipHdr*>(sip_listTakeAt(sip_msgFindList(msg, name), index));
    if (!h) return SIP_ERR_NOT_FOUND;
    sip_hdrDestroyAny(h);
    return SIP_OK;
}

int sip_msgRemoveHdrAll(SipMsg* msg, const char* name) {
    SipArenaScope scope(sip_msgArena(msg));
    if (!sip_msgIsLive(msg) || !nonEmpty(name)) {
        SIP_LOG(2, "Invalid Parameter!\n");
        return SIP_ERR_INVALID;
    }
    List* hdrs = sip_msgFindList(msg, name);
    // A name with no list gives SIP_ERR_NOT_FOUND, while a list that exists but is already empty
    // gives SIP_OK.
    if (!hdrs) return SIP_ERR_NOT_FOUND;
    while (hdrs->count) sip_hdrDestroyAny(static_cast<SipHdr*>(sip_listPopFront(hdrs)));
    return SIP_OK;
}

// A missing list and an empty one both count as 0. A bad argument returns an error code through
// the same int, so callers with unchecked input must tell the two apart.
int sip_msgGetHdrCnt(SipMsg* msg, const char* name) {
    if (!sip_msgIsLive(msg) || !nonEmpty(name)) {
        SIP_LOG(2, "Invalid Parameter!\n");
        return SIP_ERR_FAILED;
    }
    List* hdrs = sip_msgFindList(msg, name);
    return hdrs ? static_cast<int>(hdrs->count) : 0;
}

int sip_msgAddUserAgent(SipMsg* msg, const char* text) {
    if (!sip_msgIsLive(msg) || !text) return SIP_ERR_INVALID;
    // An existing User-Agent wins: text is then ignored and the call still reports success.
    if (sip_msgGetHdrCnt(msg, "User-Agent") > 0) return SIP_OK;
    return sip_msgAddHdr(msg, "User-Agent", text);
}

// ---------------------------------------------------------------------------
// Construction

static int wrapUri(const char* uri, SipStr* out) {
    // An absent URI becomes an empty string instead of an error, so optional arguments pass
    // through and the builders test them with nonEmpty later.
    if (!nonEmpty(uri)) return strCopy2(out, "");
    // Text that already has a bracket is copied whole, keeping its display name and parameters.
    // Otherwise "sip:a@b;x=1" becomes "<sip:a@b;x=1>", so a later ";tag=" belongs to the header
    // and not to the URI.
    if (strchr(uri, '<')) return strCopy2(out, uri);
    int ret = strCopy2(out, "<");
    if (ret == SIP_OK) ret = strAppend2(out, uri);
    if (ret == SIP_OK) ret = strAppend2(out, ">");
    return ret;
}

// The URI of a name-addr record without its parameters, at most 255 characters.
static int uriWithoutParam(const SipUri* uri, SipStr* out) {
    Scratch t;
    if (!t.s) return SIP_ERR_NOMEM;
    int ret = sip_uriDumpAppendWithoutParam(uri, t.s);
    if (ret != SIP_OK) return ret;
    // A result of 255 characters passes and one of 256 is refused. out is written only after this
    // test, so it keeps its old content on failure.
    if (t.s->length > 255) return SIP_ERR_BUF_SHORT;
    return strCopy(out, t.s);
}

// Appends a fresh UUID as tag, so "<sip:a@b>" becomes "<sip:a@b>;tag=" plus the UUID. uri should
// have its brackets already, as wrapUri gives it, or the tag would read as part of the URI.
static int addWithTag(SipMsg* msg, const char* name, const char* uri) {
    Scratch v, tag;
    if (!v.s || !tag.s) return SIP_ERR_NOMEM;
    int ret = genUUID(tag.s);
    if (ret == SIP_OK) ret = strCopy2(v.s, uri);
    if (ret == SIP_OK) ret = strAppend2(v.s, ";tag=");
    if (ret == SIP_OK) ret = strAppend(v.s, tag.s);
    if (ret == SIP_OK) ret = sip_msgAddHdr(msg, name, v.s->data);
    return ret;
}

// Builds the line as text, for example "OPTIONS sip:b@d SIP/2.0", and parses it into msg. The
// parsed fields and the stored line thus come from one source, and a parse error becomes the
// result.
static int setRequestLine(SipMsg* msg, const char* method, const SipStr* reqUri) {
    Scratch line;
    if (!line.s) return SIP_ERR_NOMEM;
    int ret = strCopy2(line.s, method);
    if (ret == SIP_OK) ret = strAppend2(line.s, " ");
    if (ret == SIP_OK) ret = strAppend(line.s, reqUri);
    if (ret == SIP_OK) ret = strAppend2(line.s, " SIP/2.0");
    if (ret == SIP_OK) ret = sip_startLineParse(line.s->data, line.s->length, msg);
    return ret;
}

// Via, CSeq, Max-Forwards, Call-ID and Content-Length of a new request.
static int addRequestTail(SipMsg* msg, const char* method, uint32_t cseq, int transport, bool haveContact) {
    // Indexed by transport, so the order must match the codes 0, 1 and 2 accepted by the range
    // test below. sip_msgSetViaProto has the same table.
    static const char* const words[] = {"UDP", "TCP", "TLS"};
    if (transport < 0 || transport > 2) return SIP_ERR_INVALID;
    // The Via host comes from the first Contact, or from the first From when there is no Contact.
    // Those headers must therefore be in the message before this function runs.
    const SipUri* uri = nullptr;
    if (haveContact) {
        SipHdrContact* c = hdrAt<SipHdrContact>(msg->contact, 0);
        if (c) uri = c->uri;
    }
    if (!uri) {
        SipHdrFromTo* f = hdrAt<SipHdrFromTo>(msg->from, 0);
        if (!f) return SIP_ERR_NOT_FOUND;
        uri = f->uri;
    }
    Scratch via, branch;
    if (!via.s || !branch.s) return SIP_ERR_NOMEM;
    // Every new request gets a newly generated branch; it is collected separately and appended as
    // the last Via parameter.
    int ret = sip_genBranch(branch.s);
    if (ret == SIP_OK) ret = strCopy2(via.s, "SIP/2.0/");
    if (ret == SIP_OK) ret = strAppend2(via.s, words[transport]);
    if (ret == SIP_OK) ret = strAppend2(via.s, " ");
    if (ret == SIP_OK) ret = sip_hostDumpAppend(uri->host->data, uri->port, via.s);
    // rport is sent without a value; the receiver fills in the port it saw the request come from.
    if (ret == SIP_OK) ret = strAppend2(via.s, ";rport;branch=");
    if (ret == SIP_OK) ret = strAppend(via.s, branch.s);
    if (ret == SIP_OK) ret = sip_msgAddHdr(msg, "Via", via.s->data);
    if (ret != SIP_OK) return ret;
    char text[32];
    Scratch cs;
    if (!cs.s) return SIP_ERR_NOMEM;
    // The largest uint32_t has 10 digits, so digits, space and NUL need at most 12 of the 32
    // bytes. With cseq 7 and INVITE the finished value is "7 INVITE".
    snprintf(text, sizeof text, "%u ", cseq);
    ret = strCopy2(cs.s, text);
    if (ret == SIP_OK) ret = strAppend2(cs.s, method);
    if (ret == SIP_OK) ret = sip_msgAddHdr(msg, "CSeq", cs.s->data);
    if (ret == SIP_OK) ret = sip_msgAddHdr(msg, "Max-Forwards", "70");
    if (ret != SIP_OK) return ret;
    Scratch callId;
    if (!callId.s) return SIP_ERR_NOMEM;
    ret = sip_genCallId(method, callId.s);
    if (ret == SIP_OK) ret = sip_msgAddHdr(msg, "Call-ID", callId.s->data);
    // A new request has no body yet. sip_msgSetBody later replaces the 0 with the real length.
    if (ret == SIP_OK) ret = sip_msgAddHdr(msg, "Content-Length", "0");
    return ret;
}

// Tests only for the presence of lr, hence the null value pointer. The parameter is looked up
// inside the URI, not among the header's own parameters. It tells a loose-routing proxy from a
// strict one.
static bool hasLr(const SipUri* uri) { return sip_paramsGetParam(uri->params, "lr", nullptr) == SIP_OK; }

// Checks which URIs the method needs, puts them in brackets and hands over to
// sip_msgCreateRequestImp2. REGISTER needs proxy and contact, INVITE needs contact and target, and
// other methods need only the target.
int sip_msgCreateRequest2(const char* method, const char* fromUri, const char* toUri, const char* contactUri,
                          const char* proxyUri, uint32_t cseq, int transport, SipMsg* msg) {
    if (!sip_msgIsLive(msg) || !nonEmpty(method) || !nonEmpty(fromUri)) return SIP_ERR_INVALID;
    // The comparison is case-sensitive, so "register" would be handled by the general branch at
    // the end.
    if (strcmp(method, "REGISTER") == 0) {
        if (!nonEmpty(proxyUri)) {
            SIP_LOG(2, "Missing proxyUri in REGISTER method!\n");
            return SIP_ERR_INVALID;
        }
        if (!nonEmpty(contactUri)) {
            SIP_LOG(2, "Missing contactUri in REGISTER method!\n");
            return SIP_ERR_INVALID;
        }
    } else if (strcmp(method, "INVITE") == 0) {
        if (!nonEmpty(contactUri)) {
            SIP_LOG(2, "Missing contactUri in INVITE method!\n");
            return SIP_ERR_INVALID;
        }
        if (!nonEmpty(toUri)) {
            SIP_LOG(2, "Missing proxyUri in INVITE method!\n");
            return SIP_ERR_INVALID;
        }
    } else if (!nonEmpty(toUri)) {
        SIP_LOG(2, "Missing proxyUri in %s method!\n", method);
        return SIP_ERR_INVALID;
    }
    Scratch from, to, contact, proxy;
    if (!from.s || !to.s || !contact.s || !proxy.s) return SIP_ERR_NOMEM;
    int ret = wrapUri(fromUri, from.s);
    if (ret == SIP_OK) ret = wrapUri(toUri, to.s);
    if (ret == SIP_OK) ret = wrapUri(contactUri, contact.s);
    if (ret == SIP_OK) ret = wrapUri(proxyUri, proxy.s);
    if (ret != SIP_OK) return ret;
    // The Imp2 function gets pointers into the scratch strings, which stay alive until this call
    // has returned.
    return sip_msgCreateRequestImp2(method, from.s->data, to.s->data, contact.s->data, proxy.s->data, cseq,
                                    transport, msg);
}

// The REGISTER target: the proxy URI between "<" and ">", up to its parameters.
static int registerTarget(const char* proxyUri, SipStr* out) {
    const char* lt = strchr(proxyUri, '<');
    const char* gt = lt ? strchr(lt + 1, '>') : nullptr;
    // The target must be in brackets. The route through sip_msgCreateRequest2 adds them; a direct
    // caller of sip_msgCreateRequestImp2 has to supply them or gets SIP_ERR_SYNTAX.
    if (!lt || !gt) return SIP_ERR_SYNTAX;
    // For "<sip:proxy;lr>" the semicolon is found at offset 10, so 10-0-1 = 9 characters remain:
    // "sip:proxy". Without a semicolon the closing bracket marks the end.
    const char* semi = sip_getChr(lt + 1, static_cast<int32_t>(gt - lt - 1), ';');
    const char* t = nullptr;
    int32_t n = 0;
    sip_skipWsp(lt + 1, static_cast<int32_t>((semi ? semi : gt) - lt - 1), &t, &n);
    // Nothing is left for input such as "<>" or "<;lr>", and a request line without a target
    // cannot be built.
    if (n == 0) return SIP_ERR_SYNTAX;
    return strCopy3(out, t, n);
}

// Fills msg in a fixed order: From, To, routing, request line, Contact, then the remaining
// headers. There is no rollback, so after an error msg still holds the headers added so far and
// should not be sent.
int sip_msgCreateRequestImp2(const char* method, const char* fromUri, const char* toUri,
                             const char* contactUri, const char* proxyUri, uint32_t cseq, int transport,
                             SipMsg* msg) {
    SipArenaScope scope(sip_msgArena(msg));
    if (!sip_msgIsLive(msg) || !nonEmpty(method) || !nonEmpty(fromUri)) return SIP_ERR_INVALID;
    // From comes first because addRequestTail falls back to its host when the request has no
    // Contact.
    int ret = addWithTag(msg, "From", fromUri);
    if (ret != SIP_OK) return ret;
    Scratch reqUri;
    if (!reqUri.s) return SIP_ERR_NOMEM;
    if (strcmp(method, "REGISTER") != 0) {
        // sip_msgAddHdr refuses a null value, so a missing target is passed as "" and the To
        // parser decides about it.
        ret = sip_msgAddHdr(msg, "To", toUri ? toUri : "");
        if (ret != SIP_OK) return ret;
        SipHdrFromTo* to = hdrAt<SipHdrFromTo>(msg->to, 0);
        if (nonEmpty(proxyUri)) {
            ret = sip_msgAddHdr(msg, "Route", proxyUri);
            if (ret != SIP_OK) return ret;
            SipHdrContact* route = hdrAt<SipHdrContact>(msg->route, 0);
            // Example with To "<sip:b@d>". For proxy "<sip:p;lr>" the request line names sip:b@d
            // and Route keeps the proxy. For "<sip:p>" the request line names sip:p and Route
            // becomes "<sip:b@d>".
            if (hasLr(route->uri)) {
                ret = uriWithoutParam(to->uri, reqUri.s);
            } else {
                // Strict routing (RFC 3261 section 12.2.1.1): target the proxy and
                // carry the remote target as the last Route.
                ret = uriWithoutParam(route->uri, reqUri.s);
                Scratch toRoute;
                if (ret == SIP_OK && !toRoute.s) ret = SIP_ERR_NOMEM;
                // Removal destroys the record that route points to, so the proxy URI had to be
                // copied into reqUri before this step.
                if (ret == SIP_OK) ret = sip_msgRemoveHdr(msg, "Route", 0);
                if (ret == SIP_OK) ret = strCopy2(toRoute.s, "<");
                if (ret == SIP_OK) ret = sip_uriDumpAppendWithoutParam(to->uri, toRoute.s);
                if (ret == SIP_OK) ret = strAppend2(toRoute.s, ">");
                // Calls sip_hdrContactAdd directly because the table entry for Route inserts at
                // the front, while this record has to go last.
                if (ret == SIP_OK)
                    ret = sip_hdrContactAdd("Route", 5, toRoute.s->data, toRoute.s->length,
                                            sip_msgHdrList(msg, "Route", 5), 1);
            }
        } else {
            // Without a proxy the request goes straight to the To URI, less its parameters.
            ret = uriWithoutParam(to->uri, reqUri.s);
        }
    } else {
        // A REGISTER names the same address in To as in From, so toUri is not used. The From tag
        // does not leak in, since addWithTag added it to its own copy.
        ret = sip_msgAddHdr(msg, "To", fromUri);
        if (ret == SIP_OK) ret = registerTarget(proxyUri ? proxyUri : "", reqUri.s);
    }
    if (ret == SIP_OK) ret = setRequestLine(msg, method, reqUri.s);
    // Contact is added before addRequestTail, which reads the Via host from it.
    bool haveContact = nonEmpty(contactUri);
    if (ret == SIP_OK && haveContact) ret = sip_msgAddHdr(msg, "Contact", contactUri);
    if (ret == SIP_OK) ret = addRequestTail(msg, method, cseq, transport, haveContact);
    return ret;
}

// Checks and brackets the URIs for a request inside a dialog. remoteUri is treated differently: it
// ends up bare in the request line, so its brackets are removed instead of added.
int sip_msgCreateDialogRequest2(const char* method, const char* fromUri, const char* toUri,
                                const char* remoteUri, const char* contactUri, const char* routeUri,
                                uint32_t cseq, int transport, SipMsg* msg) {
    if (!sip_msgIsLive(msg) || !nonEmpty(method) || !nonEmpty(fromUri) || !nonEmpty(toUri))
        return SIP_ERR_INVALID;
    Scratch from, to, contact, route, remote;
    if (!from.s || !to.s || !contact.s || !route.s || !remote.s) return SIP_ERR_NOMEM;
    int ret = wrapUri(fromUri, from.s);
    if (ret == SIP_OK) ret = wrapUri(toUri, to.s);
    if (ret == SIP_OK) ret = wrapUri(contactUri, contact.s);
    if (ret == SIP_OK) ret = wrapUri(routeUri, route.s);
    if (ret != SIP_OK) return ret;
    const char* r = remoteUri ? remoteUri : "";
    const char* lt = strchr(r, '<');
    // Keeps what is between the brackets, parameters included: "Bob <sip:b@h;x=1>" gives
    // "sip:b@h;x=1". An opening bracket without a closing one is a syntax error.
    if (lt) {
        const char* gt = strchr(lt + 1, '>');
        if (!gt) return SIP_ERR_SYNTAX;
        ret = strCopy3(remote.s, lt + 1, static_cast<int32_t>(gt - lt - 1));
    } else {
        ret = strCopy2(remote.s, r);
    }
    if (ret != SIP_OK) return ret;
    return sip_msgCreateDialogRequestImp2(method, from.s->data, to.s->data, remote.s->data, contact.s->data,
                                          route.s->data, cseq, transport, msg);
}

int sip_msgCreateDialogRequestImp2(const char* method, const char* fromUri, const char* toUri,
                                   const char* remoteUri, const char* contactUri, const char* routeUri,
                                   uint32_t cseq, int transport, SipMsg* msg) {
    SipArenaScope scope(sip_msgArena(msg));
    if (!sip_msgIsLive(msg) || !nonEmpty(method) || !nonEmpty(fromUri) || !nonEmpty(toUri))
        return SIP_ERR_INVALID;
    Scratch reqUri;
    if (!reqUri.s) return SIP_ERR_NOMEM;
    int ret = SIP_OK;
    // Set when the route's URI has no lr and so supplies the request target itself; remoteUri is
    // not consulted in that case.
    bool targetSet = false;
    if (nonEmpty(routeUri)) {
        ret = sip_msgAddHdr(msg, "Route", routeUri);
        if (ret != SIP_OK) return ret;
        SipHdrContact* route = hdrAt<SipHdrContact>(msg->route, 0);
        if (!hasLr(route->uri)) {
            ret = uriWithoutParam(route->uri, reqUri.s);
            if (ret != SIP_OK) return ret;
            targetSet = true;
        }
    }
    if (!targetSet) {
        // Tested only here because a route without lr makes remoteUri unnecessary. With no route,
        // or with one that has lr, it is required.
        if (!nonEmpty(remoteUri)) {
            SIP_LOG(2, "Missing remoteUri!\n");
            return SIP_ERR_INVALID;
        }
        ret = strCopy2(reqUri.s, remoteUri);
        if (ret != SIP_OK) return ret;
    }
    ret = setRequestLine(msg, method, reqUri.s);
    if (ret == SIP_OK) ret = addWithTag(msg, "From", fromUri);
    if (ret == SIP_OK) ret = sip_msgAddHdr(msg, "To", toUri);
    bool haveContact = nonEmpty(contactUri);
    if (ret == SIP_OK && haveContact) ret = sip_msgAddHdr(msg, "Contact", contactUri);
    if (ret == SIP_OK) ret = addRequestTail(msg, method, cseq, transport, haveContact);
    return ret;
}

static int cloneListInto(SipMsg* dst, const char* name, List* src, const char* createFail,
                         const char* cloneFail) {
    // The list is requested before src is looked at, so the response gets a list for this name
    // even when the request has none; that case is a success with nothing copied.
    List* target = sip_msgHdrList(dst, name, static_cast<int32_t>(strlen(name)));
    if (!target) {
        SIP_LOG(2, "%s", createFail);
        return SIP_ERR_NOMEM;
    }
    if (!src) return SIP_OK;
    int ret = sip_hdrsCopy(target, src);
    if (ret != SIP_OK) SIP_LOG(2, "%s", cloneFail);
    return ret;
}

// Answers a request by copying the headers that tie the two together: To, From, Via, Call-ID and
// CSeq. The status line is set first. An error part way leaves response partly filled.
int sip_msgCreateResponse(int code, SipMsg* request, SipMsg* response) {
    SipArenaScope scope(sip_msgArena(response));
    if (!sip_msgIsLive(request) || !sip_msgIsLive(response)) return SIP_ERR_INVALID;
    int method = sip_msgGetMethod(request);
    const char* phrase = sip_getStatusMsg(code);
    // These two cases depend on the method. 202 has no table entry, so it works only for
    // SUBSCRIBE; 481 for NOTIFY replaces the general phrase.
    if (code == 202 && method == SIP_METHOD_SUBSCRIBE) phrase = "Accepted subscription";
    if (code == 481 && method == SIP_METHOD_NOTIFY) phrase = "Subscription Does Not Exist";
    // An unknown code is refused here, before anything in response has been changed.
    if (!phrase) return SIP_ERR_INVALID;
    response->kind = SIP_MSG_RESPONSE;
    response->rspLine->code = code;
    int ret = strCopy2(response->rspLine->reason, phrase);
    if (ret == SIP_OK) ret = sip_rspLineDump(response->rspLine, response->rspLine->line);
    if (ret != SIP_OK) return ret;
    ret = cloneListInto(response, "To", request->to, "Failed to create To Hdrs!\n",
                        "Failed to Clone To-Header!\n");
    if (ret != SIP_OK) return ret;
    SipHdrFromTo* to = hdrAt<SipHdrFromTo>(response->to, 0);
    // The tag is added to the response's own copy of To, so the request stays as received. A tag
    // that is already there is kept, since it identifies an existing dialog, and 100 is sent
    // without a new one.
    if (code != 100 && to && !to->tag->data[0]) {
        Scratch tag;
        if (!tag.s) return SIP_ERR_NOMEM;
        ret = genUUID(tag.s);
        if (ret == SIP_OK) ret = sip_msgSetToTag(response, tag.s->data);
        if (ret != SIP_OK) return ret;
    }
    ret = cloneListInto(response, "From", request->from, "Failed to create From Hdrs!\n",
                        "Failed to Clone From-Header!\n");
    if (ret == SIP_OK)
        ret = cloneListInto(response, "Via", request->via, "Failed to create Via Hdrs!\n",
                            "Failed to Clone Via-Header!\n");
    if (ret == SIP_OK)
        ret = cloneListInto(response, "Call-ID", request->callId, "Failed to create Call-ID Hdrs!\n",
                            "Failed to Clone Call-ID Header!\n");
    if (ret == SIP_OK)
        ret = cloneListInto(response, "CSeq", request->cseq, "Failed to create CSeq Hdrs!\n",
                            "Failed to Clone CSeq-Header!\n");
    if (ret != SIP_OK) return ret;
    // The response repeats the request's Event, or says "presence" when the request has none.
    if (method == SIP_METHOD_SUBSCRIBE) {
        const char* event = nullptr;
        if (sip_msgGetHdr(request, "Event", 0, &event) != SIP_OK) event = "presence";
        ret = sip_msgAddHdr(response, "Event", event);
        if (ret != SIP_OK) return ret;
    }
    return sip_msgAddHdr(response, "Content-Length", "0");
}

// ---------------------------------------------------------------------------
// Start lines

int sip_msgGetStatus(SipMsg* msg) {
    // Status codes and the error share the int result; a request has no status and gives
    // SIP_ERR_FAILED.
    if (!sip_msgIsLive(msg) || msg->kind != SIP_MSG_RESPONSE) return SIP_ERR_FAILED;
    return msg->rspLine->code;
}

int sip_msgSetStatus(SipMsg* msg, int code) {
    SipArenaScope scope(sip_msgArena(msg));
    // The reason phrase comes from the general table alone, so a code without an entry, such as
    // 202, is refused here.
    const char* phrase = sip_getStatusMsg(code);
    if (!sip_msgIsLive(msg) || msg->kind != SIP_MSG_RESPONSE || !phrase) {
        SIP_LOG(2, "Invalid Parameter!\n");
        return SIP_ERR_INVALID;
    }
    SipRspLine* line = msg->rspLine;
    int oldCode = line->code;
    Scratch oldReason;
    // The old phrase is saved before the first change; if the copy fails, the line has not been
    // touched.
    if (!oldReason.s || strCopy(oldReason.s, line->reason) != SIP_OK) return SIP_ERR_NOMEM;
    line->code = code;
    int ret = strCopy2(line->reason, phrase);
    if (ret == SIP_OK) ret = sip_rspLineDump(line, line->line);
    if (ret != SIP_OK) {
        line->code = oldCode;
        strCopy(line->reason, oldReason.s);
    }
    return ret;
}

static bool isRequest(SipMsg* msg) { return sip_msgIsLive(msg) && msg->kind == SIP_MSG_REQUEST; }

// Prints the URI from its parsed fields into a scratch string and then copies that to the caller's
// buffer, with size as the limit.
int sip_msgGetRequestUri(SipMsg* msg, char* buffer, int32_t size) {
    if (!isRequest(msg) || !buffer) return SIP_ERR_INVALID;
    Scratch t;
    if (!t.s) return SIP_ERR_NOMEM;
    int ret = sip_uriDumpAppend(msg->reqLine->uri, t.s);
    if (ret == SIP_OK) ret = strPrint(t.s, buffer, size);
    return ret;
}

int sip_msgUpdateRequestUri(SipMsg* msg, const char* uri) {
    SipArenaScope scope(sip_msgArena(msg));
    if (!isRequest(msg)) return SIP_ERR_INVALID;
    return sip_reqUriUpdate(msg->reqLine, uri);
}

// Either output may be null when the caller does not need it. The host pointer is borrowed from
// the request line.
int sip_msgGetRequestHost(SipMsg* msg, const char** host, uint32_t* port) {
    if (!isRequest(msg)) return SIP_ERR_INVALID;
    if (host) *host = msg->reqLine->uri->host->data;
    if (port) *port = msg->reqLine->uri->port;
    return SIP_OK;
}

int sip_msgSetRequestHost(SipMsg* msg, const char* host, uint32_t port) {
    SipArenaScope scope(sip_msgArena(msg));
    if (!isRequest(msg) || !nonEmpty(host) || port > 65535) return SIP_ERR_INVALID;
    SipUri* uri = msg->reqLine->uri;
    Scratch oldHost;
    if (!oldHost.s || strCopy(oldHost.s, uri->host) != SIP_OK) return SIP_ERR_NOMEM;
    uint32_t oldPort = uri->port;
    int ret = strCopy2(uri->host, host);
    // Port 0 means "keep the current port": with 5070 stored, passing 0 changes only the host.
    if (port != 0) uri->port = port;
    // The stored request line is rebuilt because sip_msgPrint sends that text. If the rebuild
    // fails, host and port go back to their saved values.
    if (ret == SIP_OK) ret = sip_reqLineDump(msg->reqLine, msg->reqLine->line);
    if (ret != SIP_OK) {
        strCopy(uri->host, oldHost.s);
        uri->port = oldPort;
    }
    return ret;
}

// Reads the method from CSeq and not from the request line, so it works for responses too, whose
// start line has no method.
int sip_msgGetMethodStr(SipMsg* msg, const char** method) {
    if (!sip_msgIsLive(msg) || !method) return SIP_ERR_FAILED;
    SipHdrCSeq* cseq = hdrAt<SipHdrCSeq>(msg->cseq, 0);
    if (!cseq) return SIP_ERR_FAILED;
    *method = cseq->method->data;
    return SIP_OK;
}

int sip_msgSetMethod(SipMsg* msg, int code) {
    // The position in this table is the method code: 0 is ACK, 4 is INVITE, 10 is SUBSCRIBE. A new
    // entry in the middle would shift the codes after it, and the range test must match the
    // table's length.
    static const char* const methods[] = {"ACK",    "BYE",     "CANCEL", "INFO",     "INVITE",   "MESSAGE",
                                          "NOTIFY", "OPTIONS", "REFER",  "REGISTER", "SUBSCRIBE"};
    if (code < 0 || code > 10) return SIP_ERR_INVALID;
    return sip_msgSetMethodStr(msg, methods[code]);
}

int sip_msgUpdateCSeqMethod(SipMsg* msg, const char* method) {
    SipArenaScope scope(sip_msgArena(msg));
    if (!sip_msgIsLive(msg) || !nonEmpty(method)) return SIP_ERR_INVALID;
    SipHdrCSeq* cseq = hdrAt<SipHdrCSeq>(msg->cseq, 0);
    if (!cseq) return SIP_ERR_NOT_FOUND;
    Scratch old;
    if (!old.s || strCopy(old.s, cseq->method) != SIP_OK) return SIP_ERR_NOMEM;
    int ret = strCopy2(cseq->method, method);
    // Rebuilds the header text from the unchanged number and the new method. On failure the old
    // method is put back.
    if (ret == SIP_OK) ret = sip_hdrCSeqDump(cseq);
    if (ret != SIP_OK) strCopy(cseq->method, old.s);
    return ret;
}

// In a request the method stands in both the request line and CSeq, and both have to agree. A
// response carries it only in CSeq, so the first step is skipped.
int sip_msgSetMethodStr(SipMsg* msg, const char* method) {
    SipArenaScope scope(sip_msgArena(msg));
    if (!sip_msgIsLive(msg) || !nonEmpty(method)) return SIP_ERR_INVALID;
    if (msg->kind == SIP_MSG_REQUEST) {
        int ret = sip_reqLineSetMethodStr(msg->reqLine, method);
        if (ret != SIP_OK) return ret;
    }
    return sip_msgUpdateCSeqMethod(msg, method);
}

// ---------------------------------------------------------------------------
// Via

#define SIP_GET_HDR(Type, list, index)               \
    if (!sip_msgIsLive(msg)) return SIP_ERR_INVALID; \
    Type* h = hdrAt<Type>((list), (index));          \
    if (!h) return SIP_ERR_NOT_FOUND;

int sip_msgGetViaBranch(SipMsg* msg, int index, const char** branch) {
    // The macro uses the parameter named msg, declares h, and returns from the enclosing function
    // on error, so it fits once per scope. Its list argument is pasted in after the liveness test,
    // so msg->via is not read before msg has passed.
    SIP_GET_HDR(SipHdrVia, msg->via, index)
    if (branch) *branch = h->branch->data;
    return SIP_OK;
}

int sip_msgGetViaProto(SipMsg* msg, int index) {
    if (!sip_msgIsLive(msg)) return SIP_ERR_FAILED;
    SipHdrVia* h = hdrAt<SipHdrVia>(msg->via, index);
    if (!h) return SIP_ERR_FAILED;
    if (striCmp2(h->transport, "UDP") == 0) return SIP_TRANSPORT_UDP;
    if (striCmp2(h->transport, "TCP") == 0) return SIP_TRANSPORT_TCP;
    if (striCmp2(h->transport, "TLS") == 0) return SIP_TRANSPORT_TLS;
    // A transport other than these three gives the same result as a missing Via.
    return SIP_ERR_FAILED;
}

int sip_msgGetViaHost(SipMsg* msg, int index, const char** host, uint32_t* port) {
    SIP_GET_HDR(SipHdrVia, msg->via, index)
    if (host) *host = h->host->data;
    if (port) *port = h->port;
    return SIP_OK;
}

int sip_msgGetViaParam(SipMsg* msg, int index, const char* name, const char** value) {
    SIP_GET_HDR(SipHdrVia, msg->via, index)
    return sip_paramsGetParam(h->params, name, value);
}

// Sets one text field and rebuilds the value; the old text comes back on failure.
template <class H>
static int setTextField(H* h, SipStr* field, const char* text, int (*dump)(H*)) {
    // The copy is made before the field is overwritten; if it cannot be made, the header is left
    // as it was.
    Scratch old;
    if (!old.s || strCopy(old.s, field) != SIP_OK) return SIP_ERR_NOMEM;
    int ret = strCopy2(field, text);
    if (ret == SIP_OK) ret = dump(h);
    if (ret != SIP_OK) strCopy(field, old.s);
    return ret;
}

int sip_msgUpdateViaBranch(SipMsg* msg, int index, const char* branch) {
    SipArenaScope scope(sip_msgArena(msg));
    if (!nonEmpty(branch)) return SIP_ERR_INVALID;
    SIP_GET_HDR(SipHdrVia, msg->via, index)
    return setTextField(h, h->branch, branch, sip_hdrViaDump);
}

int sip_msgRefreshViaBranch(SipMsg* msg, int index) {
    // sip_msgUpdateViaBranch opens a scope on the same message while this one is still open, so
    // scopes have to nest.
    SipArenaScope scope(sip_msgArena(msg));
    Scratch b;
    if (!b.s) return SIP_ERR_NOMEM;
    int ret = sip_genBranch(b.s);
    return ret == SIP_OK ? sip_msgUpdateViaBranch(msg, index, b.s->data) : ret;
}

int sip_msgSetViaProto(SipMsg* msg, int index, int transport) {
    SipArenaScope scope(sip_msgArena(msg));
    static const char* const words[] = {"UDP", "TCP", "TLS"};
    if (transport < 0 || transport > 2) return SIP_ERR_INVALID;
    SIP_GET_HDR(SipHdrVia, msg->via, index)
    return setTextField(h, h->transport, words[transport], sip_hdrViaDump);
}

int sip_msgSetViaHost(SipMsg* msg, int index, const char* host, uint32_t port) {
    SipArenaScope scope(sip_msgArena(msg));
    if (!nonEmpty(host) || port > 65535) return SIP_ERR_INVALID;
    SIP_GET_HDR(SipHdrVia, msg->via, index)
    uint32_t oldPort = h->port;
    // The port is set before the host because setTextField rebuilds the text once, and that text
    // must contain both. Port 0 keeps the old port.
    if (port != 0) h->port = port;
    int ret = setTextField(h, h->host, host, sip_hdrViaDump);
    if (ret != SIP_OK) h->port = oldPort;
    return ret;
}

// Parameter edits on a header's own list, undone when the rebuild fails.
template <class H>
static int addParam(H* h, List* params, const char* name, const char* value, int (*dump)(H*)) {
    int ret = sip_paramsAddParam(params, name, value);
    if (ret != SIP_OK) return ret;
    ret = dump(h);
    // The undo takes the last entry of the list, so it relies on sip_paramsAddParam appending at
    // the end.
    if (ret != SIP_OK)
        sip_paramDestroy(static_cast<SipParam*>(sip_listTakeAt(params, static_cast<int>(params->count) - 1)));
    return ret;
}

template <class H>
static int updateParam(H* h, List* params, const char* name, const char* value, int (*dump)(H*)) {
    const char* current = nullptr;
    int ret = sip_paramsGetParam(params, name, &current);
    // A parameter that is not there is an error; this function does not add it.
    if (ret != SIP_OK) return ret;
    Scratch old;
    // current points into the parameter list and the update may overwrite that text, so the old
    // value is copied first.
    if (!old.s || strCopy2(old.s, current) != SIP_OK) return SIP_ERR_NOMEM;
    ret = sip_paramsUpdateParam(params, name, value);
    if (ret == SIP_OK) ret = dump(h);
    if (ret != SIP_OK) sip_paramsUpdateParam(params, name, old.s->data);
    return ret;
}

template <class H>
static int removeParam(H* h, List* params, const char* name, int (*dump)(H*)) {
    if (!name) return SIP_ERR_INVALID;
    Scratch old;
    if (!old.s) return SIP_ERR_NOMEM;
    // The removed value is moved into old so that it can be added again if the header text cannot
    // be rebuilt.
    int ret = sip_paramsTakeParam(params, name, old.s);
    if (ret != SIP_OK) return ret;
    ret = dump(h);
    if (ret != SIP_OK) sip_paramsAddParam(params, name, old.s->data);
    return ret;
}

int sip_msgAddViaParam(SipMsg* msg, int index, const char* name, const char* value) {
    SipArenaScope scope(sip_msgArena(msg));
    SIP_GET_HDR(SipHdrVia, msg->via, index)
    return addParam(h, h->params, name, value, sip_hdrViaDump);
}

int sip_msgUpdateViaParam(SipMsg* msg, int index, const char* name, const char* value) {
    SipArenaScope scope(sip_msgArena(msg));
    SIP_GET_HDR(SipHdrVia, msg->via, index)
    return updateParam(h, h->params, name, value, sip_hdrViaDump);
}

int sip_msgRemoveViaParam(SipMsg* msg, int index, const char* name) {
    SipArenaScope scope(sip_msgArena(msg));
    SIP_GET_HDR(SipHdrVia, msg->via, index)
    return removeParam(h, h->params, name, sip_hdrViaDump);
}

// ---------------------------------------------------------------------------
// From and To

static int getTag(SipMsg* msg, List* list, const char** tag) {
    // Reads the first record. An empty tag counts as missing, and tag may be null when the caller
    // only wants to know whether there is one.
    SIP_GET_HDR(SipHdrFromTo, list, 0)
    if (!h->tag->data[0]) return SIP_ERR_NOT_FOUND;
    if (tag) *tag = h->tag->data;
    return SIP_OK;
}

static int getHost(SipMsg* msg, List* list, int index, const char** host, uint32_t* port) {
    if (!sip_msgIsLive(msg)) return SIP_ERR_INVALID;
    SipHdr* rec = sip_findHdrRef(list, index);
    if (!rec) return SIP_ERR_NOT_FOUND;
    // From and To records differ in type from Contact and Route records. The ops pointer tells
    // which one this is, so that the cast before reading uri fits the record.
    const SipUri* uri = rec->ops == &sipFromToHdrVptr ? static_cast<SipHdrFromTo*>(rec)->uri
                                                      : static_cast<SipHdrContact*>(rec)->uri;
    if (host) *host = uri->host->data;
    if (port) *port = uri->port;
    return SIP_OK;
}

static int getUserInfo(SipMsg* msg, List* list, const char** user, const char** password) {
    SIP_GET_HDR(SipHdrFromTo, list, 0)
    if (user) *user = h->uri->user->data;
    if (password) *password = h->uri->password->data;
    return SIP_OK;
}

static int getUri(SipMsg* msg, List* list, char* buffer, int32_t size, bool withParams) {
    if (!buffer) return SIP_ERR_INVALID;
    SIP_GET_HDR(SipHdrFromTo, list, 0)
    Scratch t;
    if (!t.s) return SIP_ERR_NOMEM;
    // The scratch string takes the URI with or without its parameters; the display name and the
    // header's own parameters are not part of it.
    int ret = withParams ? sip_uriDumpAppend(h->uri, t.s) : sip_uriDumpAppendWithoutParam(h->uri, t.s);
    if (ret == SIP_OK) ret = strPrint(t.s, buffer, size);
    return ret;
}

static int setTag(SipMsg* msg, List* list, const char* tag) {
    // Only null is refused. An empty string is stored as the tag, after which getTag reports
    // SIP_ERR_NOT_FOUND.
    if (!tag) return SIP_ERR_INVALID;
    SIP_GET_HDR(SipHdrFromTo, list, 0)
    return setTextField(h, h->tag, tag, sip_hdrFromToDump);
}

static int refreshTag(SipMsg* msg, List* list) {
    Scratch t;
    if (!t.s) return SIP_ERR_NOMEM;
    int ret = genUUID(t.s);
    return ret == SIP_OK ? setTag(msg, list, t.s->data) : ret;
}

// Changes host and port of the URI in a From, To or Contact record. A null host keeps the host and
// port 0 keeps the port: null with 5080 changes only the port.
template <class H>
static int setUriHost(H* h, const char* host, uint32_t port, int (*dump)(H*)) {
    if (port > 65535) return SIP_ERR_INVALID;
    uint32_t oldPort = h->uri->port;
    if (port != 0) h->uri->port = port;
    // The new port is already in place, so one rebuild covers both fields. With no host to set,
    // the dump alone updates the text.
    int ret = host ? setTextField(h, h->uri->host, host, dump) : dump(h);
    if (ret != SIP_OK) h->uri->port = oldPort;
    return ret;
}

int sip_msgGetFromTag(SipMsg* msg, const char** tag) {
    // Function arguments are evaluated before the call, so msg->from may be read only after a
    // liveness test here. The null list is harmless because getTag checks msg again before using
    // it. The wrappers below follow the same pattern.
    return getTag(msg, sip_msgIsLive(msg) ? msg->from : nullptr, tag);
}
int sip_msgGetFromHost(SipMsg* msg, const char** host, uint32_t* port) {
    return getHost(msg, sip_msgIsLive(msg) ? msg->from : nullptr, 0, host, port);
}
int sip_msgGetFromUserInfo(SipMsg* msg, const char** user, const char** password) {
    return getUserInfo(msg, sip_msgIsLive(msg) ? msg->from : nullptr, user, password);
}
int sip_msgGetFromUri(SipMsg* msg, char* buffer, int32_t size) {
    return getUri(msg, sip_msgIsLive(msg) ? msg->from : nullptr, buffer, size, true);
}
int sip_msgSetFromTag(SipMsg* msg, const char* tag) {
    SipArenaScope scope(sip_msgArena(msg));
    return setTag(msg, sip_msgIsLive(msg) ? msg->from : nullptr, tag);
}
int sip_msgRefreshFromTag(SipMsg* msg) {
    SipArenaScope scope(sip_msgArena(msg));
    return refreshTag(msg, sip_msgIsLive(msg) ? msg->from : nullptr);
}
// host may be null to change only the port; sip_msgSetToHost, by contrast, insists on a host.
int sip_msgSetFromHost(SipMsg* msg, const char* host, uint32_t port) {
    SipArenaScope scope(sip_msgArena(msg));
    SIP_GET_HDR(SipHdrFromTo, msg->from, 0)
    return setUriHost(h, host, port, sip_hdrFromToDump);
}

int sip_msgGetToTag(SipMsg* msg, const char** tag) {
    return getTag(msg, sip_msgIsLive(msg) ? msg->to : nullptr, tag);
}
int sip_msgGetToHost(SipMsg* msg, const char** host, uint32_t* port) {
    // Both outputs are required here, unlike in sip_msgGetFromHost, where either may be null.
    if (!host || !port) return SIP_ERR_INVALID;
    return getHost(msg, sip_msgIsLive(msg) ? msg->to : nullptr, 0, host, port);
}
int sip_msgGetToUserInfo(SipMsg* msg, const char** user, const char** password) {
    return getUserInfo(msg, sip_msgIsLive(msg) ? msg->to : nullptr, user, password);
}
int sip_msgGetToUri(SipMsg* msg, char* buffer, int32_t size) {
    return getUri(msg, sip_msgIsLive(msg) ? msg->to : nullptr, buffer, size, true);
}
// Leaves out the URI's parameters, while sip_msgGetToUri includes them.
int sip_msgGetToUriWithoutParam(SipMsg* msg, char* buffer, int32_t size) {
    return getUri(msg, sip_msgIsLive(msg) ? msg->to : nullptr, buffer, size, false);
}
int sip_msgSetToTag(SipMsg* msg, const char* tag) {
    SipArenaScope scope(sip_msgArena(msg));
    return setTag(msg, sip_msgIsLive(msg) ? msg->to : nullptr, tag);
}
int sip_msgRefreshToTag(SipMsg* msg) {
    SipArenaScope scope(sip_msgArena(msg));
    return refreshTag(msg, sip_msgIsLive(msg) ? msg->to : nullptr);
}
int sip_msgSetToHost(SipMsg* msg, const char* host, uint32_t port) {
    SipArenaScope scope(sip_msgArena(msg));
    if (!nonEmpty(host)) return SIP_ERR_INVALID;
    SIP_GET_HDR(SipHdrFromTo, msg->to, 0)
    return setUriHost(h, host, port, sip_hdrFromToDump);
}

// ---------------------------------------------------------------------------
// Contact and Route

int sip_msgGetContactHost(SipMsg* msg, int index, const char** host, uint32_t* port) {
    return getHost(msg, sip_msgIsLive(msg) ? msg->contact : nullptr, index, host, port);
}

// index selects one of several Contacts. A null host or port 0 leaves that part as it is.
int sip_msgUpdateContactHost(SipMsg* msg, int index, const char* host, uint32_t port) {
    SipArenaScope scope(sip_msgArena(msg));
    SIP_GET_HDR(SipHdrContact, msg->contact, index)
    return setUriHost(h, host, port, sip_hdrContactDump);
}

int sip_msgGetRouteHost(SipMsg* msg, int index, const char** host, uint32_t* port) {
    return getHost(msg, sip_msgIsLive(msg) ? msg->route : nullptr, index, host, port);
}

// Looks at the parameters after the closing bracket. In "<sip:p;lr>;x=1" this finds x but not lr.
int sip_msgGetRouteParam(SipMsg* msg, int index, const char* name, const char** value) {
    SIP_GET_HDR(SipHdrContact, msg->route, index)
    return sip_paramsGetParam(h->params, name, value);
}

// Looks at the parameters inside the brackets. In "<sip:p;lr>;x=1" this finds lr but not x.
int sip_msgGetRouteUriParam(SipMsg* msg, int index, const char* name, const char** value) {
    SIP_GET_HDR(SipHdrContact, msg->route, index)
    return sip_paramsGetParam(h->uri->params, name, value);
}

int sip_msgGetRouteUriWithoutParam(SipMsg* msg, int index, char* buffer, int32_t size) {
    if (!buffer) return SIP_ERR_INVALID;
    SIP_GET_HDR(SipHdrContact, msg->route, index)
    Scratch t;
    if (!t.s) return SIP_ERR_NOMEM;
    int ret = sip_uriDumpAppendWithoutParam(h->uri, t.s);
    if (ret == SIP_OK) ret = strPrint(t.s, buffer, size);
    return ret;
}

// This call, like the update and remove calls after it, edits the header's own parameters; those
// inside the Route URI are not touched.
int sip_msgAddRouteParam(SipMsg* msg, int index, const char* name, const char* value) {
    SipArenaScope scope(sip_msgArena(msg));
    SIP_GET_HDR(SipHdrContact, msg->route, index)
    return addParam(h, h->params, name, value, sip_hdrContactDump);
}

int sip_msgUpdateRouteParam(SipMsg* msg, int index, const char* name, const char* value) {
    SipArenaScope scope(sip_msgArena(msg));
    SIP_GET_HDR(SipHdrContact, msg->route, index)
    return updateParam(h, h->params, name, value, sip_hdrContactDump);
}

int sip_msgRemoveRouteParam(SipMsg* msg, int index, const char* name) {
    SipArenaScope scope(sip_msgArena(msg));
    SIP_GET_HDR(SipHdrContact, msg->route, index)
    return removeParam(h, h->params, name, sip_hdrContactDump);
}

// ---------------------------------------------------------------------------
// CSeq, Call-ID, Content-Type, Max-Forwards, Expires

int sip_msgGetCSeqNum(SipMsg* msg, uint32_t* num) {
    SIP_GET_HDR(SipHdrCSeq, msg->cseq, 0)
    if (num) *num = h->number;
    return SIP_OK;
}

int sip_msgUpdateCSeqNum(SipMsg* msg, int64_t num) {
    SipArenaScope scope(sip_msgArena(msg));
    // The argument is 64 bits wide so that negative and oversized values reach this test intact.
    // 2147483647 is accepted and 2147483648 is refused, which keeps the number below 2 to the
    // power 31.
    if (!sip_msgIsLive(msg) || num < 0 || num > 0x7FFFFFFF) {
        SIP_LOG(2, "Invalid msg or num!\n");
        return SIP_ERR_INVALID;
    }
    SipHdrCSeq* h = hdrAt<SipHdrCSeq>(msg->cseq, 0);
    if (!h) return SIP_ERR_NOT_FOUND;
    uint32_t old = h->number;
    h->number = static_cast<uint32_t>(num);
    int ret = sip_hdrCSeqDump(h);
    if (ret != SIP_OK) h->number = old;
    return ret;
}

// Lends the complete value text of the first record. It reads only the common SipHdr part, so it
// serves lists of different record types.
static int getValueText(SipMsg* msg, List* list, const char** out) {
    SIP_GET_HDR(SipHdr, list, 0)
    if (out) *out = h->value->data;
    return SIP_OK;
}

int sip_msgGetCallId(SipMsg* msg, const char** callId) {
    return getValueText(msg, sip_msgIsLive(msg) ? msg->callId : nullptr, callId);
}

int sip_msgSetCallId(SipMsg* msg, const char* callId) {
    SipArenaScope scope(sip_msgArena(msg));
    if (!sip_msgIsLive(msg) || !nonEmpty(callId)) return SIP_ERR_INVALID;
    SipHdr* h = sip_findHdrRef(msg->callId, 0);
    if (!h) return sip_msgAddHdr(msg, "Call-ID", callId);
    // Writes the value text directly, with no parsing or rebuild, since sip_msgPrint and
    // sip_msgGetCallId both read that text.
    return strCopy2(h->value, callId);
}

int sip_msgGetContentType(SipMsg* msg, const char** type) {
    return getValueText(msg, sip_msgIsLive(msg) ? msg->contentType : nullptr, type);
}

int sip_msgSetContentType(SipMsg* msg, const char* type) {
    SipArenaScope scope(sip_msgArena(msg));
    if (!sip_msgIsLive(msg) || !type) {
        SIP_LOG(2, "Invalid msg/type!\n");
        return SIP_ERR_INVALID;
    }
    // Null and empty are reported with different codes. sip_msgSetBody passes its contentType on
    // unchecked, so either error makes it undo the body change.
    if (!*type) {
        SIP_LOG(2, "Empty type!\n");
        return SIP_ERR_SYNTAX;
    }
    SipHdr* h = sip_findHdrRef(msg->contentType, 0);
    if (!h) return sip_msgAddHdr(msg, "Content-Type", type);
    return strCopy2(h->value, type);
}

static int getNumber(SipMsg* msg, List* list, uint32_t* value) {
    // Max-Forwards and Expires are both read through the Content-Length record type, so their
    // records must keep the number in the same place.
    SIP_GET_HDR(SipHdrContentLength, list, 0)
    if (value) *value = h->number;
    return SIP_OK;
}

static int setNumber(SipMsg* msg, List* list, const char* name, uint32_t value) {
    // Does not test msg itself; the callers do so first, because they have to read the list from
    // it.
    SipHdrContentLength* h = hdrAt<SipHdrContentLength>(list, 0);
    if (!h) {
        char text[16];
        // Ten digits and the NUL need 11 of the 16 bytes. name is used only on this path, where
        // the header does not exist yet.
        snprintf(text, sizeof text, "%u", value);
        return sip_msgAddHdr(msg, name, text);
    }
    uint32_t old = h->number;
    h->number = value;
    int ret = sip_hdrContentLengthDump(h);
    if (ret != SIP_OK) h->number = old;
    return ret;
}

int sip_msgGetMaxForwards(SipMsg* msg, uint32_t* value) {
    return getNumber(msg, sip_msgIsLive(msg) ? msg->maxForwards : nullptr, value);
}

int sip_msgSetMaxForwards(SipMsg* msg, uint32_t value) {
    SipArenaScope scope(sip_msgArena(msg));
    // 255 is the largest value accepted; 256 is refused before the message is changed.
    if (!sip_msgIsLive(msg) || value > 255) {
        SIP_LOG(2, "Invalid Msg or maxForwards!\n");
        return SIP_ERR_INVALID;
    }
    return setNumber(msg, msg->maxForwards, "Max-Forwards", value);
}

int sip_msgGetExpires(SipMsg* msg, uint32_t* value) {
    return getNumber(msg, sip_msgIsLive(msg) ? msg->expires : nullptr, value);
}

int sip_msgSetExpires(SipMsg* msg, uint32_t value) {
    SipArenaScope scope(sip_msgArena(msg));
    if (!sip_msgIsLive(msg)) {
        SIP_LOG(2, "Invalid msg or expires!\n");
        return SIP_ERR_INVALID;
    }
    return setNumber(msg, msg->expires, "Expires", value);
}

// ---------------------------------------------------------------------------
// Authentication headers

int sip_msgGetAuthMethod(List* hdrs) {
    SipHdrAuthor* h = hdrAt<SipHdrAuthor>(hdrs, 0);
    // Results are 0 for Digest, 1 for MD5, 2 for another scheme and 3 for no header at all. The
    // wrappers below return SIP_ERR_FAILED for a message that is not live.
    if (!h) return 3;
    if (striCmp2(h->scheme, "Digest") == 0) return 0;
    if (striCmp2(h->scheme, "MD5") == 0) return 1;
    return 2;
}

// Shared lookup for the four authentication headers. It searches only the first record of the
// list, even when a message carries several.
static int authParam(SipMsg* msg, List* list, const char* name, const char** value) {
    SIP_GET_HDR(SipHdrAuthor, list, 0)
    return sip_paramsGetParam(h->params, name, value);
}

int sip_msgGetAuthorMethod(SipMsg* msg) {
    return sip_msgIsLive(msg) ? sip_msgGetAuthMethod(msg->authorization) : SIP_ERR_FAILED;
}
int sip_msgGetAuthorParam(SipMsg* msg, const char* name, const char** value) {
    return authParam(msg, sip_msgIsLive(msg) ? msg->authorization : nullptr, name, value);
}
int sip_msgGetPAuthenMethod(SipMsg* msg) {
    return sip_msgIsLive(msg) ? sip_msgGetAuthMethod(msg->proxyAuthenticate) : SIP_ERR_FAILED;
}
int sip_msgGetPAuthenParam(SipMsg* msg, const char* name, const char** value) {
    return authParam(msg, sip_msgIsLive(msg) ? msg->proxyAuthenticate : nullptr, name, value);
}
int sip_msgGetPAuthorMethod(SipMsg* msg) {
    return sip_msgIsLive(msg) ? sip_msgGetAuthMethod(msg->proxyAuthorization) : SIP_ERR_FAILED;
}
int sip_msgGetPAuthorParam(SipMsg* msg, const char* name, const char** value) {
    return authParam(msg, sip_msgIsLive(msg) ? msg->proxyAuthorization : nullptr, name, value);
}
int sip_msgGetWAuthenMethod(SipMsg* msg) {
    return sip_msgIsLive(msg) ? sip_msgGetAuthMethod(msg->wwwAuthenticate) : SIP_ERR_FAILED;
}
int sip_msgGetWAuthenParam(SipMsg* msg, const char* name, const char** value) {
    return authParam(msg, sip_msgIsLive(msg) ? msg->wwwAuthenticate : nullptr, name, value);
}

// ---------------------------------------------------------------------------
// Body

int sip_msgGetBody(SipMsg* msg, char* buffer, int32_t size) {
    if (!sip_msgIsLive(msg) || !buffer) return SIP_ERR_INVALID;
    // Copies the body up to its first NUL byte, the same extent that sip_msgPrint writes.
    return strPrint3(msg->body->data, static_cast<int32_t>(strlen(msg->body->data)), buffer, size);
}

// Replaces body, Content-Length and Content-Type together. A failure in a later step restores the
// old body and length, so the two do not drift apart.
int sip_msgSetBody(SipMsg* msg, const char* contentType, const char* bytes, int32_t len) {
    SipArenaScope scope(sip_msgArena(msg));
    if (!sip_msgIsLive(msg) || !bytes || len < 0) return SIP_ERR_INVALID;
    int32_t oldLength = 0;
    sip_msgGetContentLength(msg, &oldLength);
    // Remembers whether the header existed, because a missing header and a length of 0 must be
    // restored differently.
    bool hadLength = msg->contentLength && msg->contentLength->count;
    Scratch oldBody;
    if (!oldBody.s || strCopy3(oldBody.s, msg->body->data, msg->body->length) != SIP_OK) return SIP_ERR_NOMEM;
    int ret = strCopy3(msg->body, bytes, len);
    // The length is measured on the stored text, not taken from len, to match what sip_msgPrint
    // writes. The bytes a, NUL, b with len 3 give Content-Length 1.
    if (ret == SIP_OK) ret = sip_msgSetContentLength(msg, static_cast<int32_t>(strlen(msg->body->data)));
    if (ret == SIP_OK) ret = sip_msgSetContentType(msg, contentType);
    if (ret != SIP_OK) {
        strCopy3(msg->body, oldBody.s->data, oldBody.s->length);
        // With an earlier header its old number is set again; otherwise the one added above is
        // removed, so the message again has no Content-Length.
        if (hadLength)
            sip_msgSetContentLength(msg, oldLength);
        else
            sip_msgRemoveHdrAll(msg, "Content-Length");
    }
    return ret;
}
