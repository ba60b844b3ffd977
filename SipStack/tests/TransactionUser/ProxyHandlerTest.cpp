// Forwarding proxy behind a started stack in proxy mode over the fake
// transport: forking with record-routing, Max-Forwards, response relay, the
// digest challenge and its checks, and the local address.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <atomic>
#include <functional>
#include <set>
#include <string>

#include "TransactionUser/SipDigest.h"
#include "TuStackFixture.h"

using namespace tutest;

namespace {

// Runs a real stack in proxy mode and plays its surroundings: the tests inject requests and
// answers as network input and read what the proxy sent from the recorded wire messages. The proxy
// asks onRequest for targets, and that callback names two, so a forwarded new request shows up as
// two messages. Handling happens on the stack's own threads, so tests wait for an expected
// message, and call settle() before they claim that something was not sent. The authentication
// tests add a challenge round in front: the INVITE gets a 407, and the answer built from it is
// sent next.
const char* const kTargets = "sip:bob@127.0.0.21:5070;sip:bob@127.0.0.22:5072";
const char* const kProxyRr = "<sip:proxy@127.0.0.1:5064;lr>";

// Atomic because the callback uses them on a stack thread while the test sets and reads them on
// its own. The branch counter is touched by the test thread alone and can be a plain int.
std::atomic<int> g_requests{0};
std::atomic<int> g_refuse{0};
int g_branch = 0;

// Called by the proxy to learn where a new request goes. The targets are written into the given
// buffer as one list separated by semicolons, and a nonzero return refuses the request. The count
// goes up before the refusal, so refused requests are counted too.
int onRequest(void*, SipPdu*, char* route, int size, void*) {
    ++g_requests;
    if (g_refuse) return -1;
    snprintf(route, static_cast<size_t>(size), "%s", kTargets);
    return 0;
}
int onResponse(void*, SipPdu*, void*) { return 0; }
int onInCall(void*, SipPdu*, void*) { return 0; }

std::string request(const std::string& method, const std::string& callId, const std::string& extra = "",
                    const std::string& maxForwards = "Max-Forwards: 70\n") {
    // Each call takes the next branch number, so two requests are separate transactions to the
    // stack even under the same Call-ID. The extra and maxForwards texts are whole header lines
    // with their newline; an empty maxForwards leaves the header out.
    return method + " sip:bob@127.0.0.1:5064 SIP/2.0\n" + "Via: SIP/2.0/UDP 127.0.0.9:5080;branch=z9hG4bK-p" +
           std::to_string(++g_branch) + ";rport\n" + maxForwards +
           "Route: <sip:proxy@127.0.0.1:5064;lr>\n"
           "From: <sip:alice@127.0.0.9>;tag=alice-1\n"
           "To: <sip:bob@127.0.0.1>\n"
           "Call-ID: " +
           callId +
           "\n"
           "CSeq: 1 " +
           method +
           "\n"
           "Contact: <sip:alice@127.0.0.9:5080>\n" +
           extra + "Content-Length: 0\n\n";
}

// A target's answer to the request the proxy forwarded to it.
std::string answerOf(const Wire& fwd, const std::string& status, const std::string& toTag) {
    std::string text = "SIP/2.0 " + status + "\n";
    // Copies the Vias in their order, as a SIP response must: the proxy's own is on top and leads
    // the answer back to it, the caller's is below.
    for (int i = 0; i < sip_msgGetHdrCnt(fwd.msg.get(), "Via"); ++i)
        text += "Via: " + fwd.hdr("Via", i) + "\n";
    text += "Record-Route: " + fwd.hdr("Record-Route") + "\n";
    // Appending the tag works because the forwarded request starts a dialog and its To has none
    // yet. Different tags let a test tell which target's answer was relayed.
    text += "From: " + fwd.hdr("From") + "\nTo: " + fwd.hdr("To") + ";tag=" + toTag + "\n";
    text += "Call-ID: " + fwd.hdr("Call-ID") + "\nCSeq: " + fwd.hdr("CSeq") + "\n";
    text += "Contact: <" + fwd.reqUri() + ">\nContent-Length: 0\n\n";
    return text;
}

class ProxyTest : public TuStack {
protected:
    void SetUp() override {
        TuStack::SetUp();
        // The counters are globals shared by the tests in this process, so each test has to start
        // them from zero.
        g_requests = 0;
        g_refuse = 0;
        m_proxy = sipProxyMsgHandler_create(onRequest, onResponse, onInCall, nullptr);
        ASSERT_NE(m_proxy, nullptr);
        SipProxyAuthorInfo info{"VDP", "", "secret", 0, {}};
        ASSERT_EQ(sipProxyMsgHandler_setAuthorInfo(m_proxy, &info), 0);
    }
    // The stack goes down first, since it still has the handler attached and its threads may be
    // using it.
    void TearDown() override {
        TuStack::TearDown();
        sipProxyMsgHandler_release(m_proxy);
    }
    // The handler is attached after the start. An ASSERT that fails in here ends only this helper,
    // not the test that called it.
    void startProxy(bool auth, const char* contact = nullptr) {
        SipStackConfig c = config("proxy", 5064);
        c.proxyMode = 1;
        c.proxyAuthEnable = auth ? 1 : 0;
        if (contact) snprintf(c.contactUri, sizeof(c.contactUri), "%s", contact);
        start(c);
        ASSERT_EQ(sipstack_attachHandler(m_stack, SIP_HANDLER_PROXY, m_proxy), 0);
    }
    // Everything the stack was given before has been handled and sent once
    // the 483 to a request without Max-Forwards is out: one thread handles
    // them in order, and one sends in order.
    void settle() {
        // A new Call-ID for each use, so that the 483 of an earlier settle() in the same test
        // cannot end this wait too soon.
        std::string callId = "settle-" + std::to_string(++m_settles);
        fromNet(request("OPTIONS", callId, "", ""));
        ASSERT_TRUE(WaitUntil([&] {
            for (const Wire& w : responses(483))
                if (w.hdr("Call-ID") == callId) return true;
            return false;
        }));
    }
    // Each forwarded request once: one that nobody answers is sent again
    // (timers A and E) as the same bytes, and a loaded machine gets there.
    std::vector<Wire> forwarded(const std::string& method) {
        // The set is new on each call, so the result covers everything recorded since the last
        // clear, not just what came since the previous call. The text is inserted only after
        // method and kind have matched, and insert reports true the first time a text is seen.
        std::set<std::string> seen;
        return sentWhere(
            [&](const Wire& w) { return w.request() && w.method() == method && seen.insert(w.text).second; });
    }

    SipProxyMsgHandlerInternal* m_proxy = nullptr;
    int m_settles = 0;
};

TEST_F(ProxyTest, InviteIsForkedToEveryTargetWithRecordRoute) {
    startProxy(false);
    fromNet(request("INVITE", "fork-1"));
    ASSERT_TRUE(WaitUntil([&] { return forwarded("INVITE").size() == 2; }));
    std::vector<Wire> fwd = forwarded("INVITE");
    std::set<std::string> uris;
    for (const Wire& w : fwd) {
        uris.insert(w.reqUri());
        // The proxy takes one off the 70 that request() put in.
        EXPECT_EQ(w.hdr("Max-Forwards"), "69");
        EXPECT_EQ(w.hdr("Record-Route"), kProxyRr);
        EXPECT_EQ(w.hdr("Route"), "<none>");  // its own Route was consumed (RFC 3261 section 16.4)
        // A find result of 0 means the header starts with this text. The proxy's Via must be on
        // top and the caller's below it, or the answer would bypass the proxy.
        EXPECT_EQ(w.hdr("Via", 0).find("SIP/2.0/UDP 127.0.0.1:5064;"), 0u) << w.hdr("Via", 0);
        EXPECT_NE(w.hdr("Via", 0).find("branch=z9hG4bK"), std::string::npos);
        EXPECT_EQ(w.hdr("Via", 0).find("xxxxx"), std::string::npos);
        EXPECT_EQ(w.hdr("Via", 1).find("SIP/2.0/UDP 127.0.0.9:5080;"), 0u) << w.text;
        EXPECT_NE(w.hdr("Via", 1).find("branch=z9hG4bK-p"), std::string::npos) << w.text;
        EXPECT_EQ(std::string(w.remote.ip) + ":" + std::to_string(w.remote.port),
                  w.reqUri().substr(w.reqUri().find('@') + 1));
    }
    // A set, because the order in which the two copies go out does not matter. The callback was
    // asked once and its single answer served both.
    EXPECT_EQ(uris, (std::set<std::string>{"sip:bob@127.0.0.21:5070", "sip:bob@127.0.0.22:5072"}));
    EXPECT_EQ(g_requests.load(), 1);
    EXPECT_EQ(sipProxyMsgHandler_routeCount(m_proxy), 1);

    // Answers go upstream without the proxy's Via; a 487 is the proxy's own
    // business (it answered the caller at CANCEL) and stays.
    fromNet(answerOf(fwd[0], "487 Request Terminated", "t-487"), "127.0.0.21", 5070);
    fromNet(answerOf(fwd[1], "200 OK", "t-200"), "127.0.0.22", 5072);
    ASSERT_TRUE(WaitUntil([&] { return !responses(200).empty(); }));
    // The 200 being out does not prove that the 487 has been handled. Without this wait the last
    // check could pass merely by looking too early.
    settle();
    Wire ok = responses(200)[0];
    // The answer came in with two Vias; one left means that the proxy removed its own.
    EXPECT_EQ(sip_msgGetHdrCnt(ok.msg.get(), "Via"), 1);
    EXPECT_EQ(ok.hdr("Via").find("SIP/2.0/UDP 127.0.0.9:5080"), 0u);
    EXPECT_EQ(ok.toTag(), "t-200");
    EXPECT_EQ(std::string(ok.remote.ip), "127.0.0.9");
    EXPECT_TRUE(responses(487).empty());
}

// A request of the caller in the dialog set up through the proxy.
std::string inDialog(const std::string& method, const std::string& callId, const std::string& target,
                     const std::string& toTag, int cseq) {
    // The request URI is the callee's contact, and the Route leads through the proxy. The number
    // is a parameter because an ACK repeats the INVITE's CSeq, here 1, while the BYE takes the
    // next one.
    return method + " " + target + " SIP/2.0\n" + "Via: SIP/2.0/UDP 127.0.0.9:5080;branch=z9hG4bK-p" +
           std::to_string(++g_branch) + ";rport\nMax-Forwards: 70\nRoute: " + kProxyRr +
           "\nFrom: <sip:alice@127.0.0.9>;tag=alice-1\nTo: <sip:bob@127.0.0.1>;tag=" + toTag +
           "\nCall-ID: " + callId + "\nCSeq: " + std::to_string(cseq) + " " + method +
           "\nContent-Length: 0\n\n";
}

TEST_F(ProxyTest, DialogRequestsFollowTheRecordedRoute) {
    startProxy(false);
    fromNet(request("INVITE", "dlg-1"));
    ASSERT_TRUE(WaitUntil([&] { return forwarded("INVITE").size() == 2; }));
    Wire fwd = forwarded("INVITE")[0];
    std::string target = fwd.reqUri();
    fromNet(answerOf(fwd, "200 OK", "callee-1"), "127.0.0.21", 5070);
    ASSERT_TRUE(WaitUntil([&] { return !responses(200).empty(); }));

    // The ACK and the BYE go to the callee only, past the proxy's own Route.
    fromNet(inDialog("ACK", "dlg-1", target, "callee-1", 1));
    // The INVITE went to two targets, but the dialog exists with one of them, so a single ACK is
    // expected.
    ASSERT_TRUE(WaitUntil([&] { return forwarded("ACK").size() == 1; }));
    Wire ack = forwarded("ACK")[0];
    EXPECT_EQ(ack.reqUri(), target);
    EXPECT_EQ(ack.hdr("Route"), "<none>");
    EXPECT_EQ(std::string(ack.remote.ip) + ":" + std::to_string(ack.remote.port),
              target.substr(target.find('@') + 1));

    // The callee's re-INVITE carries the tags crosswise: still this call's.
    std::string reinvite =
        "INVITE sip:alice@127.0.0.9:5080 SIP/2.0\n"
        "Via: SIP/2.0/UDP 127.0.0.21:5070;branch=z9hG4bK-re1\nMax-Forwards: 70\n"
        "Route: " +
        std::string(kProxyRr) +
        "\nFrom: <sip:bob@127.0.0.1>;tag=callee-1\nTo: <sip:alice@127.0.0.9>;tag=alice-1\n"
        "Call-ID: dlg-1\nCSeq: 5 INVITE\nContact: <" +
        target + ">\nContent-Length: 0\n\n";
    // Taken before the re-INVITE is sent, so the later comparison shows whether the callback was
    // asked again.
    size_t asked = static_cast<size_t>(g_requests.load());
    fromNet(reinvite, "127.0.0.21", 5070);
    // The two forked copies are already on record, so the re-INVITE is the third, at index 2.
    ASSERT_TRUE(WaitUntil([&] { return forwarded("INVITE").size() == 3; }));
    Wire re = forwarded("INVITE")[2];
    EXPECT_EQ(re.reqUri(), "sip:alice@127.0.0.9:5080");
    EXPECT_EQ(re.hdr("Record-Route"), "<none>");
    EXPECT_EQ(static_cast<size_t>(g_requests.load()), asked) << "a re-INVITE asks for no targets";

    fromNet(inDialog("BYE", "dlg-1", target, "callee-1", 2));
    ASSERT_TRUE(WaitUntil([&] { return forwarded("BYE").size() == 1; }));
    EXPECT_EQ(forwarded("BYE")[0].reqUri(), target);
    // Waits for the 200 to the BYE. No callee answers it in this test, so the 200 comes from the
    // proxy itself.
    ASSERT_TRUE(WaitUntil([&] {
        return !sentWhere([](const Wire& w) {
                    return !w.request() && w.method() == "BYE" && w.status() == 200;
                }).empty();
    }));
    settle();
    EXPECT_EQ(sipProxyMsgHandler_callCount(m_proxy), 0) << "the BYE ends the call's state";
}

TEST_F(ProxyTest, CancelBeforeAnyAnswerIsNotTaken) {
    startProxy(false);
    fromNet(request("INVITE", "cancel-1"));
    ASSERT_TRUE(WaitUntil([&] { return forwarded("INVITE").size() == 2; }));
    // Given straight to the handler function, so that its return code can be checked, which a
    // message sent through the network would not allow. The test owns the parsed message and drops
    // its reference afterwards.
    SipMsg* cancel = trtest::parseMsg(request("CANCEL", "cancel-1"));
    EXPECT_EQ(_sip_proxyHandleCancel(m_proxy, nullptr, 9, cancel), -8);
    sip_msgDecRef(cancel);
    // The refused CANCEL must leave the call in place, so that later answers still find it.
    EXPECT_EQ(sipProxyMsgHandler_callCount(m_proxy), 1);
}

TEST_F(ProxyTest, CancelOfARingingCallEndsItOnBothSides) {
    startProxy(false);
    std::string invite = request("INVITE", "cancel-2");
    fromNet(invite);
    ASSERT_TRUE(WaitUntil([&] { return forwarded("INVITE").size() == 2; }));
    Wire fwd = forwarded("INVITE")[0];
    // With this provisional answer one of the two branches is ringing, which the previous test
    // lacks.
    fromNet(answerOf(fwd, "180 Ringing", "ring-1"), "127.0.0.21", 5070);
    ASSERT_TRUE(WaitUntil([&] { return !responses(180).empty(); }));
    EXPECT_EQ(sip_msgGetHdrCnt(responses(180)[0].msg.get(), "Via"), 1);

    // RFC 3261 section 9.1: the CANCEL repeats the INVITE's Via and CSeq number.
    std::string cancel = invite;
    // INVITE and CANCEL both have 6 letters, and the CSeq text is 14 characters before and after,
    // so everything else, the Via branch included, stays as it was.
    cancel.replace(0, 6, "CANCEL");
    cancel.replace(cancel.find("CSeq: 1 INVITE"), 14, "CSeq: 1 CANCEL");
    fromNet(cancel);
    // Two answers with different meaning go to the caller: 200 for the CANCEL and 487 for the
    // INVITE. Their status and the method in CSeq tell them apart.
    auto answered = [&](int status, const char* method) {
        return !sentWhere([&](const Wire& w) {
                    return !w.request() && w.status() == status &&
                           w.hdr("CSeq").find(method) != std::string::npos;
                }).empty();
    };
    EXPECT_TRUE(WaitUntil([&] { return answered(200, "CANCEL"); }));
    EXPECT_TRUE(WaitUntil([&] { return answered(487, "INVITE"); }));
    ASSERT_TRUE(WaitUntil([&] { return forwarded("CANCEL").size() == 1; }));
    Wire down = forwarded("CANCEL")[0];
    // The same Via as on the forwarded INVITE, branch included, is how the target finds the
    // transaction to cancel. The matching request URI shows that the CANCEL went to the branch
    // that rang.
    EXPECT_EQ(down.hdr("Via"), fwd.hdr("Via"));
    EXPECT_EQ(down.reqUri(), fwd.reqUri());
    EXPECT_EQ(down.hdr("CSeq"), "1 CANCEL");
    settle();
    EXPECT_EQ(sipProxyMsgHandler_callCount(m_proxy), 0);
}

TEST_F(ProxyTest, MaxForwardsBoundsTheHops) {
    startProxy(false);
    // A received 0 or a missing header is answered with 483. A received 1 is still forwarded, and
    // goes out as 0.
    struct Case {
        const char* header;
        bool forwarded;
    } cases[] = {{"Max-Forwards: 0\n", false}, {"", false}, {"Max-Forwards: 1\n", true}};
    int n = 0;
    for (const Case& c : cases) {
        // The rows share one stack and its record, so each compares with the count before it sent
        // anything.
        size_t before = forwarded("MESSAGE").size();
        std::string callId = "mf-" + std::to_string(++n);
        fromNet(request("MESSAGE", callId, "", c.header));
        settle();
        size_t refused = 0;
        // The comparison adds 1 for a match and 0 otherwise, so this counts the 483s of this row's
        // call. The one that settle() causes has another Call-ID.
        for (const Wire& w : responses(483)) refused += w.hdr("Call-ID") == callId;
        if (c.forwarded) {
            std::vector<Wire> fwd = forwarded("MESSAGE");
            // Two more than before, one for each target.
            ASSERT_EQ(fwd.size(), before + 2) << c.header;
            EXPECT_EQ(fwd.back().hdr("Max-Forwards"), "0");
            EXPECT_EQ(fwd.back().hdr("Record-Route"), kProxyRr);
            EXPECT_EQ(refused, 0u);
        } else {
            EXPECT_EQ(forwarded("MESSAGE").size(), before) << c.header;
            EXPECT_EQ(refused, 1u) << c.header;
        }
    }
}

TEST_F(ProxyTest, RefusedRequestLeavesNoState) {
    startProxy(false);
    // Set before the request is sent, because the callback reads it on the stack's thread. SetUp
    // clears it again for the next test.
    g_refuse = 1;
    fromNet(request("INVITE", "refused-1"));
    settle();
    // The callback was asked and said no; the checks below show that neither a call nor a route
    // was kept for it.
    EXPECT_EQ(g_requests.load(), 1);
    EXPECT_TRUE(forwarded("INVITE").empty());
    EXPECT_EQ(sipProxyMsgHandler_callCount(m_proxy), 0);
    EXPECT_EQ(sipProxyMsgHandler_routeCount(m_proxy), 0);
}

TEST_F(ProxyTest, ContactWithOrWithoutBracketsGivesOneRecordRoute) {
    for (const char* contact : {"<sip:proxy@127.0.0.1:5064>", "sip:proxy@127.0.0.1:5064"}) {
        // The contact goes both to the handler and into the stack's configuration, in the same
        // spelling. Either spelling must give the one bracketed form with lr.
        sipProxyMsgHandler_setContactUri(m_proxy, contact);
        SipStackConfig c = config("proxy", 5064);
        c.proxyMode = 1;
        snprintf(c.contactUri, sizeof(c.contactUri), "%s", contact);
        // True from the second round on, when a stack is already running. The handler is detached
        // before the stop so that it can be attached to the next stack, and the record is cleared
        // so that the wait for two INVITEs does not count those of the first round.
        if (sipstack_getTransactionMgr(m_stack)) {
            void* out = nullptr;
            sipstack_detachHandler(m_stack, SIP_HANDLER_PROXY, &out);
            sipstack_stop(m_stack);
            m_net.clear();
        }
        start(c);
        ASSERT_EQ(sipstack_attachHandler(m_stack, SIP_HANDLER_PROXY, m_proxy), 0);
        fromNet(request("INVITE", std::string("rr-") + contact));
        ASSERT_TRUE(WaitUntil([&] { return forwarded("INVITE").size() == 2; })) << contact;
        EXPECT_EQ(forwarded("INVITE")[0].hdr("Record-Route"), kProxyRr) << contact;
    }
}

class ProxyAuthTest : public ProxyTest {
protected:
    void SetUp() override {
        ProxyTest::SetUp();
        // The base SetUp has created the handler and given it the realm and the password, which
        // the challenges need.
        startProxy(true);
    }
    // Sends the INVITE and waits for its challenge, the 407 as sent: one of
    // its call not seen before. Any 407 will not do: an earlier challenge
    // comes again (timer G, until an ACK), as the same bytes, and the
    // INVITE may still be in the stack's hands.
    Wire challenged(SipMsg* invite) {
        const std::string callId = siptest::hdr(invite, "Call-ID");
        // The known challenges are noted before the message goes out; noted later, the new one
        // could already be among them and would be passed over until the wait ends.
        std::set<std::string> seen;
        for (const Wire& w : responses(407))
            if (w.hdr("Call-ID") == callId) seen.insert(w.text);
        fromNet(invite);
        Wire fresh;
        const bool came = WaitUntil([&] {
            for (const Wire& w : responses(407)) {
                if (w.hdr("Call-ID") != callId || seen.count(w.text)) continue;
                fresh = w;
                return true;
            }
            return false;
        });
        // After a timeout the test records a failure and goes on with an empty Wire, since a
        // function with a return value cannot use ASSERT.
        EXPECT_TRUE(came) << "a new challenge of call " << callId;
        return fresh;
    }
    // The INVITE answering the challenge with the given password.
    SipMsg* retry(SipMsg* invite, const Wire& challenge, const char* password, uint32_t cseq) {
        // The new message belongs to the caller, who drops it with sip_msgDecRef. The password
        // alone decides whether it is right: "secret" is what the handler was set up with.
        SipMsg* r =
            sip_buildAuthReqFromMsg(invite, challenge.msg.get(), cseq, "alice", "alice", password, 407);
        EXPECT_NE(r, nullptr);
        return r;
    }
};

TEST_F(ProxyAuthTest, ChallengeStopsTheRequestAndOnlyItsAnswerPasses) {
    SipMsg* invite = trtest::parseMsg(request("INVITE", "auth-1"));
    Wire c = challenged(invite);
    std::string authenticate = c.hdr("Proxy-Authenticate");
    EXPECT_EQ(authenticate.find("Digest "), 0u) << authenticate;
    EXPECT_NE(authenticate.find("realm=\"VDP\""), std::string::npos) << authenticate;
    EXPECT_NE(authenticate.find("algorithm=MD5"), std::string::npos) << authenticate;
    // The 407 is already out here, so this wait is for a forwarded copy that should not exist.
    settle();
    EXPECT_TRUE(forwarded("INVITE").empty()) << "a challenged request is not forwarded";
    EXPECT_EQ(sipProxyMsgHandler_routeCount(m_proxy), 0);

    // A wrong password is challenged again; the new challenge replaces the old.
    SipMsg* wrong = retry(invite, c, "guess", 2);
    Wire c2 = challenged(wrong);
    sip_msgDecRef(wrong);
    settle();
    EXPECT_TRUE(forwarded("INVITE").empty());
    EXPECT_NE(c2.hdr("Proxy-Authenticate"), authenticate);

    // The right answer to the challenge in force passes, once.
    SipMsg* good = retry(invite, c2, "secret", 3);
    EXPECT_NE(siptest::hdr(good, "Proxy-Authorization").find("response=\""), std::string::npos)
        << "the digest travels quoted (RFC 2617 section 3.2.2)";
    fromNet(good);
    ASSERT_TRUE(WaitUntil([&] { return forwarded("INVITE").size() == 2; }));
    EXPECT_EQ(g_requests.load(), 1) << "the targets come from the first request";
    // The copy keeps the used credentials but gets a new branch. With the old branch the stack
    // would take it for a retransmission of the same transaction, and the proxy would not get to
    // check it again.
    SipMsg* replay = sip_msgCreate();
    ASSERT_EQ(sip_msgClone(replay, good), 0);
    sip_msgRefreshViaBranch(replay, 0);
    challenged(replay);
    settle();
    // Still the two copies from the accepted answer.
    EXPECT_EQ(forwarded("INVITE").size(), 2u) << "a replayed answer is challenged, not forwarded";
    sip_msgDecRef(replay);
    sip_msgDecRef(good);
    sip_msgDecRef(invite);
}

TEST_F(ProxyAuthTest, CredentialsWithoutOwnChallengeAreChallenged) {
    // Credentials computed for a challenge of another call: this proxy did not
    // issue it, so they count for nothing.
    SipMsg* first = trtest::parseMsg(request("INVITE", "auth-a"));
    Wire c = challenged(first);
    SipMsg* answer = retry(first, c, "secret", 2);
    // The Call-ID is not part of the digest, so the response is still arithmetically right after
    // this change. The refusal therefore shows that the proxy ties a challenge to its call.
    sip_msgSetCallId(answer, "auth-b");
    Wire other = challenged(answer);
    EXPECT_EQ(other.hdr("Call-ID"), "auth-b");
    settle();
    EXPECT_TRUE(forwarded("INVITE").empty());
    // One question for auth-a and one for auth-b.
    EXPECT_EQ(g_requests.load(), 2) << "the unknown call's targets are asked for as for any new call";
    sip_msgDecRef(answer);
    sip_msgDecRef(first);
}

TEST_F(ProxyAuthTest, OpenChallengesAreBounded) {
    // With room for two, the challenge of bound-2 pushes out that of bound-0 and leaves bound-1
    // and bound-2.
    ASSERT_EQ(sipProxyMsgHandler_setChallengeLimit(m_proxy, 2), 0);
    std::vector<SipMsg*> invites;
    std::vector<Wire> challenges;
    for (int i = 0; i < 3; ++i) {
        invites.push_back(trtest::parseMsg(request("INVITE", "bound-" + std::to_string(i))));
        challenges.push_back(challenged(invites.back()));
    }
    settle();
    EXPECT_EQ(sipProxyMsgHandler_callCount(m_proxy), 2) << "the oldest challenged call was dropped";
    // The answer to the dropped challenge no longer passes; a kept one does.
    SipMsg* late = retry(invites[0], challenges[0], "secret", 2);
    challenged(late);
    // Uses the newest call. Challenging the late answer can take up a place of its own, and then
    // bound-1 would be the oldest and the next to go.
    SipMsg* kept = retry(invites[2], challenges[2], "secret", 2);
    fromNet(kept);
    ASSERT_TRUE(WaitUntil([&] { return forwarded("INVITE").size() == 2; }));
    settle();
    for (const Wire& w : forwarded("INVITE")) EXPECT_EQ(w.hdr("Call-ID"), "bound-2");
    sip_msgDecRef(late);
    sip_msgDecRef(kept);
    for (SipMsg* m : invites) sip_msgDecRef(m);
}

// One rule of the proxy's challenge per row, each on a call of its own: the
// right answer to the challenge in force passes once (a replayed copy is
// challenged), and a wrong password, an answer to a challenge since replaced
// or to another call's challenge are challenged, never forwarded.
TEST_F(ProxyAuthTest, ChallengeCases) {
    // A row supplies only what happens after the first challenge. The expected number of 407s
    // includes that first one, so a row in which nothing more is refused has 1.
    struct Case {
        const char* name;
        // Sends what follows the first challenge of the call's INVITE.
        std::function<void(SipMsg* invite, const Wire& challenge)> then;
        size_t challenges;  // 407s the call got in all
        size_t forwarded;   // copies of its INVITE sent on (two targets)
    };
    // A 407 that is not acknowledged in time is sent again (RFC 3261 17.2.1,
    // timer G) as the same bytes: count each message once.
    auto ofCall = [](const std::vector<Wire>& all, const std::string& callId) {
        std::set<std::string> distinct;
        for (const Wire& w : all)
            if (w.hdr("Call-ID") == callId) distinct.insert(w.text);
        return distinct.size();
    };
    // Sends the message and gives up the reference, so the caller must not use it again. The
    // replay row keeps its message for cloning and therefore sends it directly.
    auto send = [&](SipMsg* m) {
        fromNet(m);
        sip_msgDecRef(m);
    };
    // Sends an answer to the challenge that is to be challenged again.
    auto refused = [&](SipMsg* m) {
        challenged(m);
        sip_msgDecRef(m);
    };
    const Case cases[] = {
        {"the right answer passes", [&](SipMsg* inv, const Wire& c) { send(retry(inv, c, "secret", 2)); }, 1,
         2},
        {"replay: a copy of the answer is challenged",
         [&](SipMsg* inv, const Wire& c) {
             SipMsg* good = retry(inv, c, "secret", 2);
             fromNet(good);
             const std::string callId = siptest::hdr(good, "Call-ID");
             // The answer must have been accepted before the copy is sent, or the copy might be
             // the one that passes. A failing ASSERT leaves only this lambda.
             ASSERT_TRUE(WaitUntil([&] { return ofCall(forwarded("INVITE"), callId) == 2; }));
             SipMsg* replay = sip_msgCreate();
             ASSERT_EQ(sip_msgClone(replay, good), 0);
             sip_msgRefreshViaBranch(replay, 0);
             challenged(replay);
             sip_msgDecRef(replay);
             sip_msgDecRef(good);
         },
         2, 2},
        {"a wrong password is challenged",
         [&](SipMsg* inv, const Wire& c) { refused(retry(inv, c, "guess", 2)); }, 2, 0},
        {"an answer to a replaced challenge is challenged",
         [&](SipMsg* inv, const Wire& c) {
             // The wrong password draws a second challenge, which replaces the first. The next
             // answer has the right password but is built from the first challenge, and draws the
             // third 407.
             refused(retry(inv, c, "guess", 2));
             refused(retry(inv, c, "secret", 3));
         },
         3, 0},
        {"an answer under another call's Call-ID is challenged",
         [&](SipMsg* inv, const Wire& c) {
             // The second 407 goes to the Call-ID elsewhere, so the row's own call keeps its count
             // of 1. The check after the loop covers the other call's forwarding.
             SipMsg* moved = retry(inv, c, "secret", 2);
             sip_msgSetCallId(moved, "elsewhere");
             refused(moved);
         },
         1, 0},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record is not cleared between rows, so the counts are kept apart by a Call-ID for
        // each row.
        const std::string callId = "case-" + std::to_string(row++);
        SipMsg* invite = trtest::parseMsg(request("INVITE", callId));
        Wire first = challenged(invite);
        c.then(invite, first);
        settle();
        EXPECT_EQ(ofCall(responses(407), callId), c.challenges);
        EXPECT_EQ(ofCall(forwarded("INVITE"), callId), c.forwarded);
        sip_msgDecRef(invite);
    }
    EXPECT_EQ(ofCall(forwarded("INVITE"), "elsewhere"), 0u);
}

TEST(ProxyLocalAddress, ComesFromTheInterfaces) {
    // Collects the addresses of this machine independently through getifaddrs, so the test needs
    // no fixed address.
    std::set<std::string> own;
    struct ifaddrs* list = nullptr;
    ASSERT_EQ(getifaddrs(&list), 0);
    for (struct ifaddrs* ifa = list; ifa; ifa = ifa->ifa_next) {
        // An interface may be listed without an address. For families other than IPv4 and IPv6 the
        // text stays empty and is not added.
        if (!ifa->ifa_addr) continue;
        char text[INET6_ADDRSTRLEN] = "";
        if (ifa->ifa_addr->sa_family == AF_INET)
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(ifa->ifa_addr)->sin_addr, text, sizeof(text));
        else if (ifa->ifa_addr->sa_family == AF_INET6)
            inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(ifa->ifa_addr)->sin6_addr, text,
                      sizeof(text));
        if (text[0]) own.insert(text);
    }
    freeifaddrs(list);
    char buf[65] = "";
    ASSERT_EQ(_sip_getLocalIp(0, buf, sizeof(buf)), 0);
    EXPECT_TRUE(own.count(buf)) << buf;
    char v6[65] = "";
    // The first argument selects the family, 0 for IPv4 and 1 for IPv6. A machine may have no
    // usable IPv6 address; the call then reports failure but still leaves the loopback address in
    // the buffer.
    if (_sip_getLocalIp(1, v6, sizeof(v6)) == 0)
        EXPECT_TRUE(own.count(v6)) << v6;
    else
        EXPECT_STREQ(v6, "::1");
    char small[4] = "x";
    EXPECT_EQ(_sip_getLocalIp(0, nullptr, 10), -1);
    _sip_getLocalIp(0, small, sizeof(small));
    EXPECT_LT(strlen(small), sizeof(small));
}

TEST(ProxyHandler, BadHandlerAndArguments) {
    // A null handler gives -8, except for release, which accepts it and returns 0 in the way free
    // accepts null.
    EXPECT_EQ(sipProxyMsgHandler_handle(nullptr, nullptr), -8);
    EXPECT_EQ(sipProxyMsgHandler_setTrMgr(nullptr, nullptr), -8);
    EXPECT_EQ(sipProxyMsgHandler_clear(nullptr), -8);
    EXPECT_EQ(sipProxyMsgHandler_release(nullptr), 0);
    SipProxyMsgHandlerInternal* h = sipProxyMsgHandler_create(onRequest, onResponse, onInCall, nullptr);
    ASSERT_NE(h, nullptr);
    // With a valid handler the null argument itself must be refused, with the same -8.
    EXPECT_EQ(sipProxyMsgHandler_setTrMgr(h, nullptr), -8);
    EXPECT_EQ(sipProxyMsgHandler_setConfig(h, nullptr), -8);
    EXPECT_EQ(sipProxyMsgHandler_setAuthorInfo(h, nullptr), -8);
    EXPECT_EQ(sipProxyMsgHandler_setContactUri(h, nullptr), -8);
    // This handler has been attached to no stack, so there is no request it could answer, and the
    // result is null.
    EXPECT_EQ(sipProxyMsgHandler_buildResponse(h, 1, 200), nullptr);
    EXPECT_EQ(sipProxyMsgHandler_release(h), 0);
}

}  // namespace
