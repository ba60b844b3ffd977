// One fuzz input through framing, parsing, printing and re-parsing. Shared by
// the libFuzzer target and the seed-corpus test.
#include "FuzzOne.h"

#include <stdlib.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "Message/HdrImpl.h"

namespace {

// Owns the reference that sip_msgCreate returns and drops it at the end of the scope. msg is null
// when creation failed or when roundTrip released it early, hence the check in the destructor.
// Copying is deleted because two holders would drop the same reference twice.
struct MsgRef {
    SipMsg* msg = sip_msgCreate();
    MsgRef() = default;
    MsgRef(const MsgRef&) = delete;
    MsgRef& operator=(const MsgRef&) = delete;
    ~MsgRef() {
        if (msg) sip_msgDecRef(msg);
    }
};

// Whether an escaped NUL ended a user's visible text.
long escapedNul(const SipStr* s) { return strlen(s->data) < static_cast<size_t>(s->length); }

// Collects what differs between two parses of the same message.
class Diff {
public:
    bool ok() const { return m_what.empty(); }
    const std::string& what() const { return m_what; }

    // Only the first difference is kept. Callers can therefore go on comparing after a failure,
    // and need to ask ok() only where a later step relies on an earlier one having matched, such
    // as indexing two lists by one count.
    void fail(const std::string& where, const std::string& a, const std::string& b) {
        if (m_what.empty()) m_what = where + ": [" + a + "] vs [" + b + "]";
    }
    void text(const char* where, const SipStr* a, const SipStr* b) {
        // strcmp stops at the first NUL, so bytes behind an embedded NUL are not compared here;
        // uri() adds a separate check for the user part.
        if (strcmp(a->data, b->data) != 0) fail(where, a->data, b->data);
    }
    void number(const char* where, long a, long b) {
        if (a != b) fail(where, std::to_string(a), std::to_string(b));
    }
    void params(const char* where, List* a, List* b) {
        number(where, a->count, b->count);
        // The loop runs only while ok() holds, so unequal counts, say 3 and 2, end the comparison
        // before b is indexed past its end. Entries are paired by position, which makes a changed
        // order a difference too.
        for (uint32_t i = 0; ok() && i < a->count; ++i) {
            const SipParam* pa = static_cast<const SipParam*>(sip_listAt(a, static_cast<int>(i)));
            const SipParam* pb = static_cast<const SipParam*>(sip_listAt(b, static_cast<int>(i)));
            text(where, pa->name, pb->name);
            text(where, pa->value, pb->value);
        }
    }
    void uri(const char* where, const SipUri* a, const SipUri* b) {
        number(where, a->scheme, b->scheme);
        text(where, a->user, b->user);
        // A user held as the bytes a, NUL, b has length 3 but strlen 1, so its flag is 1. Against
        // a plain "a" the text comparison above sees no difference, and this one does.
        number(where, escapedNul(a->user), escapedNul(b->user));
        text(where, a->password, b->password);
        text(where, a->host, b->host);
        number(where, a->port, b->port);
        params(where, a->params, b->params);
        params(where, a->headers, b->headers);
    }

private:
    std::string m_what;
};

void compareHeader(Diff& d, const SipHdr* a, const SipHdr* b) {
    const char* name = a->name->data;
    // The ops pointer identifies the concrete header type. Once both sides have the same one, the
    // casts below are valid for a and b alike; a header with any other ops is compared by name and
    // value alone.
    if (a->ops != b->ops) return d.fail(name, "kind", "another kind");
    d.text(name, a->name, b->name);
    d.text(name, a->value, b->value);
    if (a->ops == &sipFromToHdrVptr) {
        auto x = static_cast<const SipHdrFromTo*>(a);
        auto y = static_cast<const SipHdrFromTo*>(b);
        d.uri(name, x->uri, y->uri);
        d.text(name, x->displayName, y->displayName);
        d.text(name, x->tag, y->tag);
        d.params(name, x->params, y->params);
    } else if (a->ops == &sipContactHdrVptr) {
        auto x = static_cast<const SipHdrContact*>(a);
        auto y = static_cast<const SipHdrContact*>(b);
        d.uri(name, x->uri, y->uri);
        d.text(name, x->displayName, y->displayName);
        d.params(name, x->params, y->params);
    } else if (a->ops == &sipViaHdrVptr) {
        auto x = static_cast<const SipHdrVia*>(a);
        auto y = static_cast<const SipHdrVia*>(b);
        d.text(name, x->transport, y->transport);
        d.text(name, x->host, y->host);
        d.number(name, x->port, y->port);
        // A branch generated for a Via without one is new on every parse.
        if (strstr(x->value->data, x->branch->data)) d.text(name, x->branch, y->branch);
        d.params(name, x->params, y->params);
    } else if (a->ops == &sipCSeqHdrVptr) {
        auto x = static_cast<const SipHdrCSeq*>(a);
        auto y = static_cast<const SipHdrCSeq*>(b);
        d.number(name, x->number, y->number);
        d.text(name, x->method, y->method);
    } else if (a->ops == &sipContentLengthHdrVptr) {
        d.number(name, static_cast<const SipHdrContentLength*>(a)->number,
                 static_cast<const SipHdrContentLength*>(b)->number);
    } else if (a->ops == &sipAuthorHdrVptr) {
        auto x = static_cast<const SipHdrAuthor*>(a);
        auto y = static_cast<const SipHdrAuthor*>(b);
        d.text(name, x->scheme, y->scheme);
        d.params(name, x->params, y->params);
    } else if (a->ops == &sipAuthenInfoHdrVptr) {
        d.params(name, static_cast<const SipHdrAuthenInfo*>(a)->params,
                 static_cast<const SipHdrAuthenInfo*>(b)->params);
    }
}

// The header lists that hold headers, in map order.
std::vector<std::pair<const SipStr*, List*>> headerLists(SipMsg* msg) {
    // The pairs borrow the map's own keys and lists, so they are usable only while the message
    // lives and its headers stay unchanged.
    std::vector<std::pair<const SipStr*, List*>> lists;
    for (KVMapNode* n = sip_mapFirstNode(msg->hdrMap); n; n = sip_mapNextNode(msg->hdrMap, n)) {
        List* hdrs = static_cast<List*>(n->value);
        // A name can stay in the map with an empty list; counting it would report a difference
        // between messages that hold the same headers.
        if (hdrs->count) lists.emplace_back(static_cast<const SipStr*>(n->key), hdrs);
    }
    return lists;
}

void compareMessages(Diff& d, SipMsg* a, SipMsg* b) {
    d.number("kind", a->kind, b->kind);
    // The branch below picks the start line by a's kind and reads the same member of b, so
    // differing kinds must stop here.
    if (!d.ok()) return;
    if (a->kind == SIP_MSG_REQUEST) {
        d.text("method", a->reqLine->method, b->reqLine->method);
        d.uri("request uri", a->reqLine->uri, b->reqLine->uri);
        d.text("request line", a->reqLine->line, b->reqLine->line);
    } else {
        d.number("status", a->rspLine->code, b->rspLine->code);
        d.text("reason", a->rspLine->reason, b->rspLine->reason);
        d.text("status line", a->rspLine->line, b->rspLine->line);
    }
    auto la = headerLists(a);
    auto lb = headerLists(b);
    d.number("header names", static_cast<long>(la.size()), static_cast<long>(lb.size()));
    // Names are paired by their position in the two maps. An unequal number of names has already
    // failed above, which keeps lb[i] within range.
    for (size_t i = 0; d.ok() && i < la.size(); ++i) {
        const SipStr* name = la[i].first;
        if (strinCmp3(name->data, name->length, lb[i].first->data, lb[i].first->length) != 0)
            d.fail("header name", name->data, lb[i].first->data);
        d.number(name->data, la[i].second->count, lb[i].second->count);
        for (uint32_t k = 0; d.ok() && k < la[i].second->count; ++k)
            compareHeader(d, sip_findHdrRef(la[i].second, static_cast<int>(k)),
                          sip_findHdrRef(lb[i].second, static_cast<int>(k)));
    }
    d.text("body", a->body, b->body);
}

// Every header is found by its map key, by its own name and by the compact form.
void checkFindable(Diff& d, SipMsg* msg) {
    // The one-letter header names to try; each is expanded by sip_hdrAbbr2Full and checked only
    // against the map entry with that full name.
    static const char kCompact[] = "cefiklmstv";
    for (const auto& entry : headerLists(msg)) {
        const int count = static_cast<int>(entry.second->count);
        d.number(entry.first->data, sip_msgGetHdrCnt(msg, entry.first->data), count);
        for (uint32_t k = 0; d.ok() && k < entry.second->count; ++k) {
            const SipHdr* h = sip_findHdrRef(entry.second, static_cast<int>(k));
            d.number(h->name->data, sip_msgGetHdrCnt(msg, h->name->data), count);
            const char* value = nullptr;
            // The value is compared as a pointer, not as text. Two headers with the same name and
            // equal values would otherwise hide a lookup that returned the wrong index.
            if (sip_msgGetHdr(msg, h->name->data, static_cast<int>(k), &value) != SIP_OK ||
                value != h->value->data)
                d.fail(h->name->data, "found by index", "not found");
        }
        for (const char* c = kCompact; *c; ++c) {
            const char letter[2] = {*c, '\0'};
            if (strinCmp2(sip_hdrAbbr2Full(*c), entry.first->data, entry.first->length) == 0)
                d.number(letter, sip_msgGetHdrCnt(msg, letter), count);
        }
    }
}

std::string printed(SipMsg* msg, int32_t cap) {
    std::string out(static_cast<size_t>(cap), '\0');
    // An empty result stands for a failed print, and roundTrip reports it as such.
    if (sip_msgPrint(msg, &out[0], cap) != SIP_OK) return std::string();
    // The buffer was filled with cap zero bytes, so the string is cut back to the text before the
    // first NUL.
    out.resize(strlen(out.c_str()));
    return out;
}

std::string roundTrip(const char* data, int32_t size, int transport) {
    MsgRef msg;
    if (!msg.msg) return std::string();
    int32_t start = 0, end = 0, missing = 0;
    // Input that does not parse is no broken property: it returns the same empty text as a message
    // that passed everything.
    if (sip_msgParse(data, size, transport, msg.msg, &start, &end, &missing) != SIP_OK) return std::string();
    // The results of these two calls are dropped; whatever they answer, the checks below must
    // still hold.
    sip_msgValidityCheck(msg.msg);
    sip_msgGetMethod(msg.msg);
    Diff d;
    checkFindable(d, msg.msg);
    // Twice the framed length plus 4096, so a message of 300 bytes gets a buffer of 4696. This has
    // to be computed before the second parse, which overwrites start and end.
    const std::string text = printed(msg.msg, 2 * (end - start) + 4096);
    if (text.empty()) return "the parsed message does not print";
    // What the printer writes must parse again into the same message.
    MsgRef again;
    if (!again.msg) return std::string();
    // The second parse uses UDP even when the first one used TCP.
    int ret = sip_msgParse(text.data(), static_cast<int32_t>(text.size()), SIP_TRANSPORT_UDP, again.msg,
                           &start, &end, &missing);
    if (ret != SIP_OK) return "the printed message does not parse (" + std::to_string(ret) + "):\n" + text;
    compareMessages(d, msg.msg, again.msg);
    // A clone owns its memory: it outlives the original and prints the same.
    MsgRef copy;
    if (copy.msg && sip_msgClone(copy.msg, msg.msg) == SIP_OK) {
        // The original has to go before the clone is printed, since only then would memory shared
        // between them show up. Setting the pointer to null keeps the destructor of MsgRef from
        // dropping the reference a second time.
        sip_msgDecRef(msg.msg);
        msg.msg = nullptr;
        // The extra byte leaves room for the NUL. If the clone fails to print, the empty result
        // differs as well, because text is known not to be empty here.
        if (printed(copy.msg, static_cast<int32_t>(text.size()) + 1) != text)
            d.fail("clone", text, "differs");
    }
    if (d.ok()) return std::string();
    return d.what() + "\nprinted:\n" + text;
}

}  // namespace

std::string sipFuzzOne(const uint8_t* data, size_t size) {
    // Initialised once, on the first input; if that fails, every input returns an empty text
    // without being parsed.
    static const bool ready = sip_msgInit() == SIP_OK;
    // The limit also keeps the size, and twice the size plus 4096, well within int32_t.
    if (!ready || size > 65536) return std::string();
    // Work on an exact-size heap copy so that any read past the input is caught.
    char* copy = static_cast<char*>(malloc(size ? size : 1));
    if (!copy) return std::string();
    memcpy(copy, data, size);
    int32_t n = static_cast<int32_t>(size);
    int32_t s, e, m;
    // Neither the result nor the three positions are used; the call only runs the stream framing
    // over the exact-size buffer.
    sip_msgIntegrityCheck(copy, n, SIP_TRANSPORT_TCP, &s, &e, &m);
    // Both runs read the same buffer, and the TCP run takes place only when the UDP run found
    // nothing.
    std::string broken = roundTrip(copy, n, SIP_TRANSPORT_UDP);
    if (broken.empty()) broken = roundTrip(copy, n, SIP_TRANSPORT_TCP);
    free(copy);
    return broken;
}
