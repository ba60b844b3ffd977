// Fake clock, fake transport and a recording transaction user for the
// transaction layer tests.
#pragma once

#include <string.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "Utils/Malloc.h"
#include "Transaction/Transaction.h"
#include "Transaction/TransactionMgr.h"

namespace trtest {

// Replaces network, clock and transaction user so that tests drive the transaction layer by hand.
// The fake operations find their FakeTransport through current(), which must be set before a
// manager creates its transport. fakeSend then records what leaves as Sent entries, tuCallback
// records what is reported as TuRecord entries, and both stamp them with the time a test sets in
// now. Each entry holds a message reference that clear() gives back, so call it before the
// recorder goes away.
struct Sent {
    uint64_t at;
    std::string text;
    int status;          // responses
    std::string method;  // CSeq method
    bool request;
    NetworkCfg remote;
    SipMsg* msg;  // one reference held
};

struct FakeTransport {
    std::vector<Sent> sent;
    uint64_t now = 0;
    uint32_t failSends = 0;  // refuse this many sends
    int added = 0;
    SipTportMsgCallback onReceive = nullptr;
    SipTportMsgCallback onFailed = nullptr;
    void* user = nullptr;

    std::mutex lock;  // taken by sends; tests with a manager thread read through size()

    void clear() {
        std::lock_guard<std::mutex> l(lock);
        for (auto& s : sent) sip_msgDecRef(s.msg);
        sent.clear();
    }
    size_t size() {
        std::lock_guard<std::mutex> l(lock);
        return sent.size();
    }
    // The copies share the references held in sent, so their messages must not be used after
    // clear(). No lock is taken here.
    std::vector<Sent> byMethod(const std::string& m, bool request) const {
        std::vector<Sent> out;
        for (auto& s : sent)
            if (s.method == m && s.request == request) out.push_back(s);
        return out;
    }
};

// Returns a reference to the pointer, so a test installs its transport by assigning to the call.
inline FakeTransport*& current() {
    static FakeTransport* t = nullptr;
    return t;
}

inline void* fakeCreate(SipTportMsgCallback r, SipTportMsgCallback f, void* u) {
    current()->onReceive = r;
    current()->onFailed = f;
    current()->user = u;
    return current();
}
inline int fakeDestroy(void*) { return 0; }
inline int fakeAdd(void*, const NetworkCfg*, const TportCfg*, const TlsCfg*) {
    current()->added++;
    return 0;
}
inline int fakeRemove(void*, const NetworkCfg*) { return 0; }
inline uint32_t fakeSend(void* h, TportMsg* m) {
    FakeTransport* t = static_cast<FakeTransport*>(h);
    // A refused send returns 0 and leaves no record; with failSends at 1 only the next send fails.
    if (t->failSends > 0) {
        t->failSends--;
        return 0;
    }
    Sent s;
    s.at = t->now;
    // Printed at once, so the text shows the message as it was sent even if it is changed later.
    s.text = siptest::print(m->msg);
    s.status = sip_msgGetStatus(m->msg);
    const char* method = nullptr;
    sip_msgGetMethodStr(m->msg, &method);
    s.method = method ? method : "";
    s.request = sip_msgGetType(m->msg) == SIP_MSG_REQUEST;
    s.remote = m->remoteAddr;
    sip_msgAddRef(m->msg);
    s.msg = m->msg;
    std::lock_guard<std::mutex> l(t->lock);
    t->sent.push_back(s);
    // Any value but 0 counts as a sent message; the tests also use 7 as the transport key of
    // incoming ones.
    return 7;
}
inline int fakeConnected(const char*, uint32_t, int) { return -1; }

inline const SipTportOps& fakeOps() {
    static const SipTportOps ops = {fakeCreate, fakeDestroy, fakeAdd, fakeRemove, fakeSend, fakeConnected};
    return ops;
}

struct TuRecord {
    uint32_t type;
    uint32_t tid;
    uint32_t trType;
    int status;
    std::string method;
    bool request;
    uint64_t at;
    SipMsg* msg;
    std::thread::id thread;  // the thread the report came on
};

struct Tu {
    std::vector<TuRecord> events;  // read directly only when the manager has no thread
    FakeTransport* clock = nullptr;
    // Called for each report, on the reporting thread, before it is recorded:
    // a handler that answers or sends from inside its report.
    std::function<void(SipTuEvent*)> react;
    std::mutex lock;
    void clear() {
        std::lock_guard<std::mutex> l(lock);
        for (auto& e : events) sip_msgDecRef(e.msg);
        events.clear();
        // Handlers often capture a test's local variables, so none is left behind for the next
        // round.
        react = nullptr;
    }
    size_t size() {
        std::lock_guard<std::mutex> l(lock);
        return events.size();
    }
    TuRecord at(size_t i) {
        std::lock_guard<std::mutex> l(lock);
        // Returns a copy made under the lock, which stays valid when the manager's thread adds
        // events; an index past the end throws.
        return events.at(i);
    }
    int count(uint32_t type) const {
        int n = 0;
        for (auto& e : events) n += e.type == type;
        return n;
    }
};

inline int tuCallback(SipTuEvent* ev, void* user) {
    Tu* tu = static_cast<Tu*>(user);
    // Runs without the lock, so a handler may call size() or send messages that lead to further
    // reports. Those are recorded before this one. The handler must not free the event, which is
    // still read below.
    if (tu->react) tu->react(ev);
    TuRecord r;
    r.type = ev->tuEvtType;
    r.tid = ev->tid;
    r.trType = ev->trType;
    r.status = sip_msgGetStatus(ev->msg);
    const char* method = nullptr;
    sip_msgGetMethodStr(ev->msg, &method);
    r.method = method ? method : "";
    r.request = sip_msgGetType(ev->msg) == SIP_MSG_REQUEST;
    r.at = tu->clock ? tu->clock->now : 0;
    r.thread = std::this_thread::get_id();
    // Taken before the event is freed, so the record keeps its message alive by itself.
    sip_msgAddRef(ev->msg);
    r.msg = ev->msg;
    std::lock_guard<std::mutex> l(tu->lock);
    tu->events.push_back(r);
    // The callback owns the event and has to free it.
    sip_free(ev, "test", "tuCallback", 0);
    return 0;
}

inline uint64_t fakeNow(void* user) { return static_cast<FakeTransport*>(user)->now; }

inline NetworkCfg addr(const char* ip, uint32_t port, uint32_t proto = 0) {
    NetworkCfg a;
    // Clears the fields not set below, so that no stray values reach the manager.
    memset(&a, 0, sizeof a);
    strcpy(a.ip, ip);
    a.port = port;
    a.netProto = proto;
    return a;
}

// Takes text with plain line ends. The caller owns the returned reference and must release it; a
// parse error is reported but the message is still returned.
inline SipMsg* parseMsg(const std::string& readable) {
    std::string text = siptest::crlf(readable);
    SipMsg* m = sip_msgCreate();
    int32_t s, e, miss;
    int ret = sip_msgParse(text.data(), static_cast<int32_t>(text.size()), 0, m, &s, &e, &miss);
    EXPECT_EQ(ret, 0) << readable;
    return m;
}

}  // namespace trtest
