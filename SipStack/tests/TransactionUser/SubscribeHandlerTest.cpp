// Subscription handler behind a started stack over the fake transport: the
// notifier side (SUBSCRIBE in, 2xx and NOTIFY out), the subscriber side
// (SUBSCRIBE out, responses and NOTIFY in), the checks on tags and CSeq, the
// digest retry and the NOTIFY expiry text.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "TuStackFixture.h"

using namespace tutest;
using siptest::hdr;

namespace {

// One callback as the handler delivered it. The status is 0 for a request, and host and port stay
// empty and 0 for the callbacks that are not given a source.
struct Seen {
    std::string what;
    int did;
    int tid;
    int status;
    std::string host;
    int port;
};

// Collects what the handler's callbacks report, in order of arrival. Callbacks may run on a thread
// other than the test's, so appends and reads take the lock, and readers work on a copy made under
// it. Nothing is ever cleared: counts run over the whole test, and a test that expects a further
// event has to wait for the old count plus one.
class Recorder {
public:
    void add(const Seen& s) {
        std::lock_guard<std::mutex> l(m_lock);
        m_seen.push_back(s);
    }
    std::vector<Seen> all() {
        std::lock_guard<std::mutex> l(m_lock);
        return m_seen;
    }
    size_t count(const std::string& what) {
        size_t n = 0;
        for (auto& s : all()) n += s.what == what;
        return n;
    }
    Seen last(const std::string& what) {
        // With no match the caller gets this blank record, whose did and tid are 0, so tests wait
        // for the event before they read it.
        Seen out{"", 0, 0, 0, "", 0};
        for (auto& s : all())
            if (s.what == what) out = s;
        return out;
    }
    // Returns once at least n such records exist. It does not notice extra ones, so a test that
    // forbids them compares count() itself.
    bool waitFor(const std::string& what, size_t n = 1) {
        return WaitUntil([&] { return count(what) >= n; });
    }

private:
    std::mutex m_lock;
    std::vector<Seen> m_seen;
};

// Shared body of the callbacks: user is the Recorder that was registered with them. The status is
// read from responses alone, since a request has none. A null host becomes the text "(null)",
// because a std::string must not be built from a null pointer, and so it also differs from the
// empty default.
void note(const char* what, SipPdu* pdu, void* user, const char* host = "", int port = 0) {
    int status = sipPdu_getMessageType(pdu) == SIP_MSG_RESPONSE ? sipResponsePdu_getStatus(pdu) : 0;
    static_cast<Recorder*>(user)->add(
        {what, sipPdu_getDid(pdu), sipPdu_getTid(pdu), status, host ? host : "(null)", port});
}

void onSubReq(void*, SipPdu* pdu, void* user) { note("subscribe", pdu, user); }
// The variant that is also told the packet's source. One SUBSCRIBE produces both a "subscribe" and
// a "subscribe2" record; acceptSubscribe waits for this one and then reads the other, so it relies
// on "subscribe" having been recorded first.
void onSubReq2(void*, SipPdu* pdu, const char* host, int port, void* user) {
    note("subscribe2", pdu, user, host, port);
}
void onSubRsp(void*, SipPdu* pdu, void* user) { note("subscribeRsp", pdu, user); }
void onNotify(void*, SipPdu* pdu, void* user) { note("notify", pdu, user); }
void onNotifyRsp(void*, SipPdu* pdu, void* user) { note("notifyRsp", pdu, user); }
void onOutcallReq(void*, SipPdu* pdu, void* user) { note("outcall", pdu, user); }

// The handler's time in milliseconds. It stands still unless a test moves it, so an expiry of 120
// s is exactly g_now + 120000 and the NOTIFY texts can be compared literally.
uint64_t g_now = 1000000;
int g_branch = 0;
// A branch of its own for every request: a repeated one is a retransmission.
std::string branch() { return "z9hG4bK-t" + std::to_string(++g_branch); }
uint64_t fakeClock(void*) { return g_now; }

// A SUBSCRIBE from the remote subscriber, whose tag is always sub-a. The text in extra is put
// straight after the To URI, so ";tag=x" turns an initial request into a refresh. The contact is a
// whole header line with its line end, or empty to leave the header out.
std::string subscribe(const std::string& callId, int cseq, const std::string& extra = "",
                      const std::string& contact = "Contact: <sip:1001@127.0.0.9:5080>\n") {
    return "SUBSCRIBE sip:2001@127.0.0.1:5062 SIP/2.0\n"
           "Via: SIP/2.0/UDP 127.0.0.9:5080;branch=" +
           branch() +
           ";rport\n"
           "Max-Forwards: 70\n"
           "From: <sip:1001@127.0.0.9>;tag=sub-a\n"
           "To: <sip:2001@127.0.0.1>" +
           extra +
           "\n"
           "Call-ID: " +
           callId +
           "\n"
           "CSeq: " +
           std::to_string(cseq) +
           " SUBSCRIBE\n"
           "Event: presence\n"
           "Expires: 120\n" +
           contact + "Content-Length: 0\n\n";
}

// A NOTIFY from the remote notifier. Its From tag is the one answerTo puts into the To of a
// response, so it fits a dialog set up by such an answer. An empty toTag omits the parameter
// altogether, which makes the request one outside any dialog.
std::string notify(const std::string& callId, const std::string& toTag, int cseq) {
    return "NOTIFY sip:2001@127.0.0.1:5062 SIP/2.0\n"
           "Via: SIP/2.0/UDP 127.0.0.9:5080;branch=" +
           branch() +
           "\n"
           "Max-Forwards: 70\n"
           "From: <sip:1001@127.0.0.9>;tag=notifier-b\n"
           "To: <sip:2001@127.0.0.1>" +
           (toTag.empty() ? std::string() : ";tag=" + toTag) +
           "\n"
           "Call-ID: " +
           callId +
           "\n"
           "CSeq: " +
           std::to_string(cseq) +
           " NOTIFY\n"
           "Event: presence\n"
           "Subscription-State: active;expires=60\n"
           "Contact: <sip:1001@127.0.0.9:5080>\n"
           "Content-Length: 0\n\n";
}

// The answer to the SUBSCRIBE that the stack sent, as the notifier gives it.
std::string answerTo(const Wire& req, const std::string& status, const std::string& extra = "") {
    // Via, From, Call-ID and CSeq are echoed from the request so that the stack can match the
    // response to its transaction. A tag is always appended to To, so this suits requests whose To
    // has none yet. Each header in extra must end with its own line end.
    return "SIP/2.0 " + status + "\n" + "Via: " + req.hdr("Via") + "\n" + "From: " + req.hdr("From") + "\n" +
           "To: " + req.hdr("To") + ";tag=notifier-b\n" + "Call-ID: " + req.hdr("Call-ID") + "\n" +
           "CSeq: " + req.hdr("CSeq") + "\n" + extra + "Content-Length: 0\n\n";
}

class SubscribeTest : public TuStack {
protected:
    void SetUp() override {
        TuStack::SetUp();
        m_sub = sipSubscribeHandler_create();
        ASSERT_NE(m_sub, nullptr);
        // The initialiser is positional: the source-aware onSubReq2 comes after the response
        // callback, not next to onSubReq, and the two null slots are callbacks these tests do not
        // register.
        SipSubscribeCallbacks cbs{onSubReq, nullptr, onSubRsp, onSubReq2, onNotify, onNotifyRsp, nullptr};
        ASSERT_EQ(sipSubscribeHandler_setCallback(m_sub, &cbs, &m_rec), 0);
        sipSubscribeHandler_setClock(m_sub, fakeClock, nullptr);
        start(config("2001", 5062));
        ASSERT_EQ(sipstack_attachHandler(m_stack, SIP_HANDLER_SUBSCRIBE, m_sub), 0);
    }
    void TearDown() override {
        // The stack goes down first, because the handler is still attached to it; the test created
        // the handler and releases it afterwards.
        TuStack::TearDown();
        sipSubscribeHandler_release(m_sub);
    }
    // The notifier dialog of an accepted initial SUBSCRIBE: its did and tid.
    Seen acceptSubscribe(const std::string& callId, int status) {
        // Taken before the packet goes in, so that a subscription accepted earlier in the same
        // test does not satisfy the wait.
        size_t seen = m_rec.count("subscribe2");
        fromNet(subscribe(callId, 1));
        // EXPECT rather than ASSERT in this helper and in sendInitial: a fatal GoogleTest
        // assertion can be used only in a function returning void.
        EXPECT_TRUE(m_rec.waitFor("subscribe2", seen + 1));
        Seen s = m_rec.last("subscribe");
        size_t before = sentCount();
        SipPdu* rsp = sipSubscribeHandler_buildSubscribeRsp(m_sub, s.tid, status);
        EXPECT_NE(rsp, nullptr);
        EXPECT_EQ(sipSubscribeHandler_sendSubscribeRsp(m_sub, rsp), 0);
        EXPECT_TRUE(waitSent(before + 1));
        return s;
    }
    // Sends an initial SUBSCRIBE of this side; the wire copy.
    Wire sendInitial() {
        // The last argument is the expiry in seconds; with 0 the request goes out with Expires:
        // 60, as SubscriberDialogTakesNotifyInOrder checks.
        SipPdu* req = sipSubscribeHandler_buildSipinitSubscribeReq(m_sub, "sip:1001@127.0.0.9:5080",
                                                                   "presence", nullptr, nullptr, 0);
        EXPECT_NE(req, nullptr);
        // The count before sending is also the index of the next message out, which is how
        // sent(before) finds this request.
        size_t before = sentCount();
        EXPECT_EQ(sipSubscribeHandler_sendSipInitSubscribeReq(m_sub, req), 0);
        EXPECT_TRUE(waitSent(before + 1));
        return sent(before);
    }

    SipSubscribInternal* m_sub = nullptr;
    Recorder m_rec;
};

TEST_F(SubscribeTest, AcceptedSubscriptionIsNotifiedInItsDialog) {
    // 202 and 200 both accept (RFC 6665 section 4.2.1.1): the dialog stays.
    for (int status : {202, 200}) {
        std::string callId = "sub-accept-" + std::to_string(status);
        Seen s = acceptSubscribe(callId, status);
        EXPECT_GT(s.did, 0);
        Wire rsp = responses(status).back();
        EXPECT_FALSE(rsp.toTag().empty());
        EXPECT_EQ(rsp.hdr("Expires"), "120");
        EXPECT_EQ(rsp.hdr("Contact"), "<sip:2001@127.0.0.1:5062>");
        EXPECT_EQ(sipSubscribeHandler_dialogCount(m_sub), 1);

        SipPdu* n = sipSubscribeHandler_buildNotifyReq(m_sub, s.did);
        ASSERT_NE(n, nullptr) << status;
        size_t before = sentCount();
        ASSERT_EQ(sipSubscribeHandler_sendNotifyReq(m_sub, n), 0);
        ASSERT_TRUE(waitSent(before + 1));
        Wire w = sent(before);
        EXPECT_EQ(w.method(), "NOTIFY");
        EXPECT_EQ(w.reqUri(), "sip:1001@127.0.0.9:5080");
        EXPECT_EQ(w.hdr("Call-ID"), callId);
        // The NOTIFY runs against the direction of the SUBSCRIBE, so the tags swap places: From
        // carries the tag this side gave in its answer, To carries the subscriber's.
        EXPECT_EQ(w.fromTag(), rsp.toTag());
        EXPECT_EQ(w.toTag(), "sub-a");
        EXPECT_EQ(w.cseq(), 2u);
        EXPECT_EQ(w.hdr("Subscription-State"), "active;expires=120");
        // Ends the round with no dialog left; otherwise the count of 1 expected in the next round
        // would be 2.
        EXPECT_EQ(sipSubscribeHandler_removeSubscription(m_sub, s.did), 0);
        EXPECT_EQ(sipSubscribeHandler_dialogCount(m_sub), 0);
    }
}

TEST_F(SubscribeTest, RefusedSubscriptionEndsItsDialog) {
    Seen s = acceptSubscribe("sub-refused", 403);
    EXPECT_EQ(sipSubscribeHandler_dialogCount(m_sub), 0);
    // The id was valid when the callback reported it, but sending the 403 ended the dialog, so
    // nothing can be built from it any more.
    EXPECT_EQ(sipSubscribeHandler_buildNotifyReq(m_sub, s.did), nullptr);
    EXPECT_EQ(sipSubscribeHandler_removeSubscription(m_sub, s.did), 0);  // unknown id: logged only
}

TEST_F(SubscribeTest, ReceivedSubscribeChecks) {
    Seen s = acceptSubscribe("sub-checks", 202);
    EXPECT_EQ(m_rec.last("subscribe2").host, "127.0.0.9");
    EXPECT_EQ(m_rec.last("subscribe2").port, 5080);  // the source port, as rport (RFC 3581)
    std::string tag = responses(202).back().toTag();
    // The rows share one dialog and depend on their order. The initial SUBSCRIBE had CSeq 1, so 1
    // passes as a repeat, 3 raises the last value, and 2 is then below 3 and gets 500.
    struct Case {
        std::string text;
        int answer;  // 0: accepted and delivered
    } cases[] = {
        {subscribe("sub-checks", 1, ";tag=" + tag), 0},    // a refresh may repeat the CSeq
        {subscribe("sub-checks", 3, ";tag=" + tag), 0},    // higher CSeq
        {subscribe("sub-checks", 2, ";tag=" + tag), 500},  // lower than the last
        {subscribe("sub-unknown", 1, ";tag=zz"), 481},     // a refresh of no dialog
    };
    size_t delivered = m_rec.count("subscribe");
    for (const Case& c : cases) {
        size_t before = sentCount();
        fromNet(c.text);
        // An accepted refresh is left for the user to answer, and this test sends no answer, so
        // the sign of success is the callback. A refused one is answered by the stack without the
        // user.
        if (c.answer == 0) {
            ASSERT_TRUE(m_rec.waitFor("subscribe", ++delivered)) << c.text;
            EXPECT_EQ(m_rec.last("subscribe").did, s.did);
        } else {
            ASSERT_TRUE(waitSent(before + 1)) << c.text;
            EXPECT_EQ(sent(before).status(), c.answer) << c.text;
        }
    }
    // Neither the refreshes nor the refused requests added a dialog or ended the existing one.
    EXPECT_EQ(sipSubscribeHandler_dialogCount(m_sub), 1);
}

TEST_F(SubscribeTest, SubscribeWithoutContactIsAnsweredAtItsSource) {
    // The packet comes from port 5070 while its Via names 5080, so the port in the NOTIFY's
    // request URI shows which of the two was used.
    fromNet(subscribe("sub-nocontact", 1, "", ""), "127.0.0.9", 5070);
    ASSERT_TRUE(m_rec.waitFor("subscribe"));
    Seen s = m_rec.last("subscribe");
    SipPdu* rsp = sipSubscribeHandler_buildSubscribeRsp(m_sub, s.tid, 202);
    ASSERT_NE(rsp, nullptr);
    ASSERT_EQ(sipSubscribeHandler_sendSubscribeRsp(m_sub, rsp), 0);
    SipPdu* n = sipSubscribeHandler_buildNotifyReq(m_sub, s.did);
    ASSERT_NE(n, nullptr);
    char uri[256];
    EXPECT_STREQ(sipRequestPdu_getReqUri(n, uri, sizeof(uri)), "sip:1001@127.0.0.9:5070");
    // This NOTIFY is never sent, so it still belongs to the test and has to be released here.
    sipRequestPdu_release(n);
}

TEST_F(SubscribeTest, NotifyStatesTheSecondsLeft) {
    Seen s = acceptSubscribe("sub-expiry", 202);  // expires 120 s from g_now
    uint64_t expiry = g_now + 120000;
    // What is left is cut down to whole seconds, with 1 as the lowest value: 1500 ms gives 1,
    // 61900 ms gives 61, and 5000 ms past the expiry still gives 1 rather than 0 or a negative
    // number.
    struct Case {
        uint64_t at;
        const char* state;
    } cases[] = {
        {expiry - 1500, "active;expires=1"},
        {expiry - 61900, "active;expires=61"},
        {expiry + 5000, "active;expires=1"},
    };
    // The clock is shared by the tests of this file, so the value is put back after the loop.
    uint64_t saved = g_now;
    for (const Case& c : cases) {
        g_now = c.at;
        SipPdu* n = sipSubscribeHandler_buildNotifyReq(m_sub, s.did);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(hdr(n->msg, "Subscription-State"), c.state);
        sipRequestPdu_release(n);
    }
    g_now = saved;
}

TEST_F(SubscribeTest, SubscriberDialogTakesNotifyInOrder) {
    Wire req = sendInitial();
    EXPECT_EQ(req.method(), "SUBSCRIBE");
    EXPECT_EQ(req.hdr("Event"), "presence");
    EXPECT_EQ(req.hdr("Expires"), "60");
    EXPECT_EQ(req.cseq(), 1u);
    std::string callId = req.hdr("Call-ID");
    // The Contact names port 5090, while the SUBSCRIBE was addressed to 5080, so the refresh at
    // the end shows whether its target was taken from the answer.
    fromNet(answerTo(req, "202 Accepted", "Contact: <sip:1001@127.0.0.9:5090>\n"));
    ASSERT_TRUE(m_rec.waitFor("subscribeRsp"));
    Seen rsp = m_rec.last("subscribeRsp");
    EXPECT_EQ(rsp.status, 202);
    EXPECT_GT(rsp.did, 0);
    EXPECT_EQ(sipSubscribeHandler_dialogCount(m_sub), 1);

    // The order matters here too. The second row repeats CSeq 1 on a new branch, so it is a new
    // request and not a retransmission, and gets 500. The third has CSeq 2 but a wrong tag; that
    // the last row is still accepted with 2 shows that a refused NOTIFY does not advance the
    // dialog's number.
    struct Case {
        std::string text;
        int answer;
        bool delivered;
    } cases[] = {
        {notify(callId, req.fromTag(), 1), 200, true},
        {notify(callId, req.fromTag(), 1), 500, false},  // a NOTIFY may not repeat its CSeq
        {notify(callId, "other-tag", 2), 481, false},
        {notify("no-such-dialog", "t", 1), 481, false},
        {notify(callId, req.fromTag(), 2), 200, true},
    };
    size_t delivered = 0;
    for (const Case& c : cases) {
        size_t before = sentCount();
        fromNet(c.text);
        // The test never answers a NOTIFY, so even the 200 comes from the stack's side; each row
        // therefore has an answer to wait for, delivered or not.
        ASSERT_TRUE(waitSent(before + 1)) << c.text;
        EXPECT_EQ(sent(before).status(), c.answer) << c.text;
        if (c.delivered) {
            ASSERT_TRUE(m_rec.waitFor("notify", ++delivered));
            EXPECT_EQ(m_rec.last("notify").did, rsp.did);
        }
    }
    // Checked after all rows, so that a refused NOTIFY that reached the user as well would show as
    // an extra record.
    EXPECT_EQ(m_rec.count("notify"), delivered);

    // The refresh goes to the Contact of the 2xx with the notifier's tag.
    SipPdu* refresh = sipSubscribeHandler_buildRefreshSubscribeReq(m_sub, rsp.did);
    ASSERT_NE(refresh, nullptr);
    size_t before = sentCount();
    ASSERT_EQ(sipSubscribeHandler_sendRefreshSubscribeReq(m_sub, refresh), 0);
    ASSERT_TRUE(waitSent(before + 1));
    Wire w = sent(before);
    EXPECT_EQ(w.reqUri(), "sip:1001@127.0.0.9:5090");
    EXPECT_EQ(w.toTag(), "notifier-b");
    EXPECT_EQ(w.fromTag(), req.fromTag());
    EXPECT_EQ(w.cseq(), 2u);
}

TEST_F(SubscribeTest, NotifyOutsideEveryDialogWithoutToTagIsLeftToOthers) {
    SipMsg* m = trtest::parseMsg(notify("stray", "", 1));
    SipPdu* pdu = sipRequestPdu_createMessage(m);
    // The PDU keeps the message alive from here on, so the test gives up its own reference.
    sip_msgDecRef(m);
    // Without a To tag the NOTIFY is handed back as not this handler's, whereas one with an
    // unknown tag is answered 481 in the test above. The PDU stays with the caller, hence the
    // release that follows.
    EXPECT_EQ(sipSubscribeHandler_handle(m_sub, pdu), SIP_SUB_NOT_MINE);
    sipRequestPdu_release(pdu);

    // Through the stack it reaches the out-of-dialog handler.
    SipOutCallInternal* out = sipOutCallHandler_create();
    ASSERT_NE(out, nullptr);
    sipOutCallHandler_setReqCallback(out, onOutcallReq, &m_rec);
    ASSERT_EQ(sipstack_attachHandler(m_stack, SIP_HANDLER_OUTCALL, out), 0);
    fromNet(notify("stray", "", 1));
    EXPECT_TRUE(m_rec.waitFor("outcall"));
    EXPECT_EQ(m_rec.count("notify"), 0u);
    void* held = nullptr;
    // The stack runs on until TearDown, so the handler must be detached before it is released.
    sipstack_detachHandler(m_stack, SIP_HANDLER_OUTCALL, &held);
    sipOutCallHandler_release(out);
}

TEST_F(SubscribeTest, ChallengedSubscribeIsRetriedWithCredentials) {
    Wire req = sendInitial();
    fromNet(answerTo(req, "407 Proxy Authentication Required",
                     "Proxy-Authenticate: Digest realm=\"VDP\", nonce=\"abc123\", algorithm=MD5\n"));
    // The second SUBSCRIBE appears without any call from the test: the handler reacts to the 407
    // by itself.
    ASSERT_TRUE(WaitUntil([&] { return requests("SUBSCRIBE").size() == 2; }));
    Wire retry = requests("SUBSCRIBE")[1];
    // The retry keeps the Call-ID but takes the next CSeq, 2 after 1, as a new request in the same
    // dialog.
    EXPECT_EQ(retry.cseq(), 2u);
    EXPECT_EQ(retry.hdr("Call-ID"), req.hdr("Call-ID"));
    EXPECT_NE(retry.hdr("Proxy-Authorization").find("nonce=\"abc123\""), std::string::npos);
    // The 407 is not reported to the user while a retry is under way, and the dialog stays for the
    // answer to come.
    EXPECT_EQ(m_rec.count("subscribeRsp"), 0u);
    EXPECT_EQ(sipSubscribeHandler_dialogCount(m_sub), 1);

    // Refused: the dialog ends and the user sees the answer.
    fromNet(answerTo(retry, "403 Forbidden"));
    ASSERT_TRUE(m_rec.waitFor("subscribeRsp"));
    EXPECT_EQ(m_rec.last("subscribeRsp").status, 403);
    EXPECT_EQ(sipSubscribeHandler_dialogCount(m_sub), 0);
}

TEST_F(SubscribeTest, TransactionTimeoutEndsTheDialog) {
    Wire req = sendInitial();
    // No packet is involved: a 408 is built locally, marked as a timeout event and passed straight
    // to the handler, as a stand-alone way to raise a transaction timeout.
    SipMsg* m = trtest::parseMsg(answerTo(req, "408 Request Timeout"));
    SipPdu* pdu = sipResponsePdu_createMessage(m);
    sip_msgDecRef(m);
    sipPdu_setTuEventType(pdu, SIP_TUEVT_TIMEOUT);
    EXPECT_EQ(sipSubscribeHandler_handle(m_sub, pdu), 0);
    // The first call removed the dialog, so the same event now finds none. The PDU is still the
    // test's after both calls and is released once.
    EXPECT_EQ(sipSubscribeHandler_handle(m_sub, pdu), -2);  // gone already
    sipResponsePdu_release(pdu);
    EXPECT_EQ(sipSubscribeHandler_dialogCount(m_sub), 0);
}

TEST_F(SubscribeTest, DialogIdsStayPositive) {
    // The largest 32-bit signed value: the first dialog gets it, and adding one would overflow.
    // The second dialog must get 1 instead, which the refresh built for id 1 confirms.
    sipSubscribeHandler_setNextDid(m_sub, 2147483647);
    Wire first = sendInitial();
    Wire second = sendInitial();
    EXPECT_NE(first.hdr("Call-ID"), second.hdr("Call-ID"));
    SipPdu* last = sipSubscribeHandler_buildRefreshSubscribeReq(m_sub, 2147483647);
    ASSERT_NE(last, nullptr);
    sipRequestPdu_release(last);
    SipPdu* p = sipSubscribeHandler_buildRefreshSubscribeReq(m_sub, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(sipPdu_getDid(p), 1);
    sipRequestPdu_release(p);
}

// A plain TEST with no stack behind it, so the module has to be initialised here rather than by
// the fixture.
TEST(SubscribeHandler, BadHandlerAndDetachedHandler) {
    siptest::initModule();
    EXPECT_EQ(sipSubscribeHandler_release(nullptr), -2);
    EXPECT_EQ(sipSubscribeHandler_handle(nullptr, nullptr), -2);
    EXPECT_EQ(sipSubscribeHandler_getCallback(nullptr, nullptr), nullptr);
    SipSubscribInternal* h = sipSubscribeHandler_create();
    ASSERT_NE(h, nullptr);
    // Without a transaction manager the builders of requests still work, the
    // senders refuse and consume the PDU.
    SipStackConfig c;
    // Zeroing leaves all other settings off or empty, IPv6 among them, which the next check
    // depends on.
    memset(&c, 0, sizeof(c));
    snprintf(c.localUri, sizeof(c.localUri), "sip:2001@127.0.0.1");
    snprintf(c.listenIp, sizeof(c.listenIp), "127.0.0.1");
    sipSubscribeHandler_setConfig(h, &c);
    EXPECT_EQ(
        sipSubscribeHandler_buildSipinitSubscribeReq(h, "sip:[::1]:5060", "presence", nullptr, nullptr, 0),
        nullptr);  // an IPv6 target with IPv6 off
    EXPECT_EQ(sipSubscribeHandler_buildSipinitSubscribeReq(h, nullptr, "presence", nullptr, nullptr, 0),
              nullptr);
    SipPdu* req = sipSubscribeHandler_buildSipinitSubscribeReq(h, "sip:1001@127.0.0.9", "presence", nullptr,
                                                               nullptr, 30);
    ASSERT_NE(req, nullptr);
    EXPECT_EQ(hdr(req->msg, "Expires"), "30");
    // The request is not released afterwards, even though sending failed, because the sender has
    // already consumed it.
    EXPECT_EQ(sipSubscribeHandler_sendSipInitSubscribeReq(h, req), -1);
    EXPECT_EQ(sipSubscribeHandler_buildSubscribeRsp(h, 1, 200), nullptr);
    // Building a request and failing to send it leaves no dialog behind.
    EXPECT_EQ(sipSubscribeHandler_dialogCount(h), 0);
    EXPECT_EQ(sipSubscribeHandler_release(h), 0);
}

}  // namespace
