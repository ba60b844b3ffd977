// Request and response construction, the header accessors and the PDU layer.
#include <gtest/gtest.h>

#include "TestSupport.h"

using namespace siptest;

namespace {
class BuildTest : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so every test can create and parse messages whatever
    // the order in which the tests run.
    void SetUp() override { initModule(); }
};

std::string reqUri(SipMsg* m) {
    char buf[512];
    // A marker instead of an empty text, so that a failed read shows plainly in the output of a
    // failed comparison.
    if (sip_msgGetRequestUri(m, buf, sizeof buf) != 0) return "<none>";
    return buf;
}
}  // namespace

// Each row lacks one thing its method needs, and each is expected to give -2. MESSAGE and INVITE
// need a proxy when there is no To, REGISTER needs a proxy and a contact, and INVITE needs a
// contact even when To is given.
TEST_F(BuildTest, RequestArgumentsAreChecked) {
    LogCapture log;
    struct {
        const char* method;
        const char* from;
        const char* to;
        const char* contact;
        const char* proxy;
        const char* logText;
    } cases[] = {
        {"MESSAGE", "sip:a@h", nullptr, nullptr, nullptr, "Missing proxyUri in MESSAGE method!"},
        {"REGISTER", "sip:a@h", nullptr, "sip:a@1.2.3.4", nullptr, "Missing proxyUri in REGISTER method!"},
        {"REGISTER", "sip:a@h", nullptr, nullptr, "sip:h", "Missing contactUri in REGISTER method!"},
        {"INVITE", "sip:a@h", "sip:b@h", nullptr, nullptr, "Missing contactUri in INVITE method!"},
        {"INVITE", "sip:a@h", nullptr, "sip:a@1.2.3.4", nullptr, "Missing proxyUri in INVITE method!"},
        {"", "sip:a@h", "sip:b@h", nullptr, nullptr, nullptr},
        {"OPTIONS", "", "sip:b@h", nullptr, nullptr, nullptr},
    };
    for (auto& c : cases) {
        MsgPtr m = newMsg();
        EXPECT_EQ(sip_msgCreateRequest2(c.method, c.from, c.to, c.contact, c.proxy, 1, 0, m.get()), -2);
        // The rows with an empty method or an empty From have no expected log text; only their
        // return value is checked.
        if (c.logText) {
            EXPECT_TRUE(log.contains(c.logText)) << c.logText;
        }
    }
}

TEST_F(BuildTest, RegisterTargetsTheProxy) {
    MsgPtr m = newMsg();
    ASSERT_EQ(sip_msgCreateRequest2("REGISTER", "sip:8001@10.0.0.1", nullptr, "sip:8001@192.0.2.5:5070",
                                    "<sip:10.0.0.1:5060;transport=udp>", 7, 0, m.get()),
              0);
    // The request URI is the proxy's address without its transport parameter. The proxy is the
    // target here, not a hop on the way, so no Route is expected either.
    EXPECT_EQ(reqUri(m.get()), "sip:10.0.0.1:5060");
    // With no To argument the header repeats the From address, but without the tag that From
    // carries.
    EXPECT_EQ(hdr(m.get(), "To"), "<sip:8001@10.0.0.1>");
    EXPECT_EQ(sip_msgGetHdrCnt(m.get(), "Route"), 0);
    EXPECT_TRUE(prefixThenHex(hdr(m.get(), "Via"), "SIP/2.0/UDP 192.0.2.5:5070;rport;branch=z9hG4bK", 32));
    EXPECT_EQ(hdr(m.get(), "CSeq"), "7 REGISTER");
    EXPECT_EQ(hdr(m.get(), "Max-Forwards"), "70");
    EXPECT_EQ(hdr(m.get(), "Content-Length"), "0");
    EXPECT_TRUE(isLowerHex(hdr(m.get(), "Call-ID"), 32));
    EXPECT_TRUE(prefixThenHex(hdr(m.get(), "From"), "<sip:8001@10.0.0.1>;tag=", 32));
    EXPECT_EQ(sip_msgValidityCheck(m.get()), 0);

    // The printed request parses back to the same text.
    std::string text = print(m.get());
    ParseResult again = parse(text);
    ASSERT_EQ(again.ret, 0);
    EXPECT_EQ(print(again.msg.get()), text);
}

// The lr parameter of the proxy decides the layout. With it the request URI stays the callee and
// the proxy goes into Route; without it the proxy becomes the request URI and the callee moves
// into Route.
TEST_F(BuildTest, LooseAndStrictRouting) {
    MsgPtr loose = newMsg();
    ASSERT_EQ(sip_msgCreateRequest2("INVITE", "sip:a@h", "sip:b@far;user=phone", "sip:a@192.0.2.1",
                                    "sip:proxy.example.com;lr", 1, 1, loose.get()),
              0);
    // The user=phone parameter of the To address is not carried over into the request URI.
    EXPECT_EQ(reqUri(loose.get()), "sip:b@far");
    EXPECT_EQ(hdr(loose.get(), "Route"), "<sip:proxy.example.com;lr>");
    // The argument before the message is the transport. With 1 the Via says TCP and the Call-ID is
    // all digits, whereas the REGISTER built with 0 above gets UDP and 32 hex digits.
    EXPECT_TRUE(isDigits(hdr(loose.get(), "Call-ID")));
    EXPECT_TRUE(prefixThenHex(hdr(loose.get(), "Via"), "SIP/2.0/TCP 192.0.2.1;rport;branch=z9hG4bK", 32));

    MsgPtr strict = newMsg();
    ASSERT_EQ(sip_msgCreateRequest2("INVITE", "sip:a@h", "sip:b@far", "sip:a@192.0.2.1:5062",
                                    "sip:proxy.example.com", 1, 0, strict.get()),
              0);
    EXPECT_EQ(reqUri(strict.get()), "sip:proxy.example.com");
    EXPECT_EQ(sip_msgGetHdrCnt(strict.get(), "Route"), 1);
    EXPECT_EQ(hdr(strict.get(), "Route"), "<sip:b@far>");

    MsgPtr direct = newMsg();
    ASSERT_EQ(sip_msgCreateRequest2("MESSAGE", "sip:a@[fe80::2]:5060", "sip:b@far", nullptr, nullptr, 3, 0,
                                    direct.get()),
              0);
    EXPECT_EQ(reqUri(direct.get()), "sip:b@far");
    // Without a contact the Via takes its host from the From address, and the IPv6 brackets stay.
    // The 33 characters end just before the branch, which is different each time.
    EXPECT_EQ(hdr(direct.get(), "Via").substr(0, 33), "SIP/2.0/UDP [fe80::2]:5060;rport;");
    // The second 3 is the transport code; the accepted ones are 0 to 2, so this is refused with
    // -2.
    EXPECT_EQ(
        sip_msgCreateRequest2("MESSAGE", "sip:a@h", "sip:b@far", nullptr, nullptr, 3, 3, newMsg().get()), -2);
}

TEST_F(BuildTest, DialogRequests) {
    MsgPtr m = newMsg();
    ASSERT_EQ(sip_msgCreateDialogRequest2("BYE", "sip:a@h", "<sip:b@h>;tag=9", "<sip:b@192.0.2.7:5064>",
                                          "sip:a@192.0.2.1", nullptr, 2, 0, m.get()),
              0);
    // The request goes to the remote target, the fourth argument, while the To address and its tag
    // only fill the To header.
    EXPECT_EQ(reqUri(m.get()), "sip:b@192.0.2.7:5064");
    const char* tag = nullptr;
    EXPECT_EQ(sip_msgGetToTag(m.get(), &tag), 0);
    EXPECT_STREQ(tag, "9");
    MsgPtr routed = newMsg();
    ASSERT_EQ(sip_msgCreateDialogRequest2("BYE", "sip:a@h", "sip:b@h", "sip:b@remote", nullptr, "sip:p1", 2,
                                          0, routed.get()),
              0);
    // The proxy sip:p1 has no lr parameter, so it takes the place of the request URI, and the one
    // Route is the result of strict routing as in the test above.
    EXPECT_EQ(reqUri(routed.get()), "sip:p1");
    EXPECT_EQ(sip_msgGetHdrCnt(routed.get(), "Route"), 1);
    LogCapture log;
    EXPECT_EQ(sip_msgCreateDialogRequest2("BYE", "sip:a@h", "sip:b@h", nullptr, nullptr, nullptr, 2, 0,
                                          newMsg().get()),
              -2);
    EXPECT_TRUE(log.contains("Missing remoteUri!"));
    // The remote URI is given but lacks its closing bracket, which yields -5; leaving it out
    // altogether yields -2 as in the call before.
    EXPECT_EQ(sip_msgCreateDialogRequest2("BYE", "sip:a@h", "sip:b@h", "<sip:x", nullptr, nullptr, 2, 0,
                                          newMsg().get()),
              -5);
}

TEST_F(BuildTest, Responses) {
    MsgPtr req = newMsg();
    ASSERT_EQ(
        sip_msgCreateRequest2("INVITE", "sip:a@h", "sip:b@h", "sip:a@192.0.2.1", nullptr, 1, 0, req.get()),
        0);
    // An added Via goes in front of the existing one, as on a request that passed a proxy. The
    // response must carry both in the same order, so index 0 is the proxy's.
    sip_msgAddHdr(req.get(), "Via", "SIP/2.0/UDP proxy;branch=z9hG4bKp");

    MsgPtr trying = newMsg();
    ASSERT_EQ(sip_msgCreateResponse(100, req.get(), trying.get()), 0);
    const char* tag = nullptr;
    // A 100 response gets no To tag, so reading it gives -6, the code for something absent. The
    // 180 below gets a generated tag of 32 characters.
    EXPECT_EQ(sip_msgGetToTag(trying.get(), &tag), -6);
    EXPECT_EQ(sip_msgGetHdrCnt(trying.get(), "Via"), 2);
    EXPECT_EQ(hdr(trying.get(), "Via"), "SIP/2.0/UDP proxy;branch=z9hG4bKp");
    EXPECT_EQ(sip_msgGetStatus(trying.get()), 100);
    EXPECT_EQ(print(trying.get()).substr(0, 20), "SIP/2.0 100 Trying\r\n");

    MsgPtr ringing = newMsg();
    ASSERT_EQ(sip_msgCreateResponse(180, req.get(), ringing.get()), 0);
    EXPECT_EQ(sip_msgGetToTag(ringing.get(), &tag), 0);
    EXPECT_EQ(strlen(tag), 32u);

    // Once the request itself carries a To tag, the response must repeat it and not generate
    // another.
    sip_msgSetToTag(req.get(), "keep");
    MsgPtr ok = newMsg();
    ASSERT_EQ(sip_msgCreateResponse(200, req.get(), ok.get()), 0);
    EXPECT_EQ(sip_msgGetToTag(ok.get(), &tag), 0);
    EXPECT_STREQ(tag, "keep");
    EXPECT_EQ(sip_msgGetMethod(ok.get()), SIP_METHOD_INVITE);
    // 202 is refused for an INVITE but built for the SUBSCRIBE below, so whether a status is
    // accepted can depend on the method of the request.
    EXPECT_EQ(sip_msgCreateResponse(202, req.get(), newMsg().get()), -2);
    EXPECT_EQ(sip_msgCreateResponse(299, req.get(), newMsg().get()), -2);

    MsgPtr sub = newMsg();
    sip_msgCreateRequest2("SUBSCRIBE", "sip:a@h", "sip:b@h", nullptr, nullptr, 1, 0, sub.get());
    MsgPtr accepted = newMsg();
    ASSERT_EQ(sip_msgCreateResponse(202, sub.get(), accepted.get()), 0);
    EXPECT_EQ(print(accepted.get()).substr(0, 34), "SIP/2.0 202 Accepted subscription\r");
    // The SUBSCRIBE had no Event header, so the response falls back to "presence"; with one
    // present, its value is copied, as the next response shows.
    EXPECT_EQ(hdr(accepted.get(), "Event"), "presence");
    sip_msgAddHdr(sub.get(), "Event", "dialog");
    MsgPtr accepted2 = newMsg();
    sip_msgCreateResponse(202, sub.get(), accepted2.get());
    EXPECT_EQ(hdr(accepted2.get(), "Event"), "dialog");

    MsgPtr notify = newMsg();
    sip_msgCreateRequest2("NOTIFY", "sip:a@h", "sip:b@h", nullptr, nullptr, 1, 0, notify.get());
    MsgPtr gone = newMsg();
    sip_msgCreateResponse(481, notify.get(), gone.get());
    // The reason text for 481 follows the method of the request: NOTIFY gets the subscription
    // wording, while the BYE below gets the call wording.
    EXPECT_EQ(gone->rspLine->reason->data, std::string("Subscription Does Not Exist"));
    MsgPtr bye = newMsg();
    sip_msgCreateRequest2("BYE", "sip:a@h", "sip:b@h", nullptr, nullptr, 1, 0, bye.get());
    MsgPtr gone2 = newMsg();
    sip_msgCreateResponse(481, bye.get(), gone2.get());
    EXPECT_EQ(gone2->rspLine->reason->data, std::string("Call/Transaction Does Not Exist"));
    // The plain lookup has no text for 202, although a response to SUBSCRIBE gets a reason;
    // callers must be ready for null.
    EXPECT_EQ(sip_getStatusMsg(202), nullptr);
    EXPECT_STREQ(sip_getStatusMsg(603), "Decline");
}

TEST_F(BuildTest, GenericHeaderAccess) {
    LogCapture log;
    MsgPtr m = newMsg();
    sip_msgAddHdr(m.get(), "Via", "SIP/2.0/UDP first;branch=z9hG4bK1");
    sip_msgAddHdr(m.get(), "Via", "SIP/2.0/UDP second;branch=z9hG4bK2");
    // Via headers are put in front, so the one added last is at index 0. Contacts are appended
    // instead: the second, added under its compact name "m", is found at index 1.
    EXPECT_EQ(hdr(m.get(), "Via", 0), "SIP/2.0/UDP second;branch=z9hG4bK2");
    sip_msgAddHdr(m.get(), "Contact", "<sip:one@h>");
    sip_msgAddHdr(m.get(), "m", "<sip:two@h>");
    EXPECT_EQ(hdr(m.get(), "Contact", 1), "<sip:two@h>");
    ASSERT_EQ(sip_msgAddHdr(m.get(), "From", "<sip:a@h>;tag=1"), 0);
    // From may occur only once, so a second one is refused with -60 and logged, and the first
    // stays as it was.
    EXPECT_EQ(sip_msgAddHdr(m.get(), "From", "<sip:b@h>;tag=2"), -60);
    EXPECT_TRUE(log.contains("Failed to Add Header ------> From, ret -60!"));
    // Index 1 of the single From gives -2, whereas updating a header that does not exist at all
    // gives -6 further down.
    EXPECT_EQ(sip_msgUpdateHdr(m.get(), "From", "<sip:c@h>;tag=3", 1), -2);
    EXPECT_EQ(sip_msgUpdateHdr(m.get(), "From", "<sip:c@h>;tag=3", 0), 0);
    EXPECT_EQ(hdr(m.get(), "From"), "<sip:c@h>;tag=3");
    EXPECT_EQ(sip_msgUpdateHdr(m.get(), "From", "<bad:c@h>", 0), -5);
    EXPECT_EQ(hdr(m.get(), "From"), "<sip:c@h>;tag=3");  // the old record is back
    // An update replaces the record in place: the new Contact stays at index 0 and its neighbour
    // at index 1 is untouched.
    EXPECT_EQ(sip_msgUpdateHdr(m.get(), "Contact", "<sip:new@h>", 0), 0);
    EXPECT_EQ(hdr(m.get(), "Contact", 0), "<sip:new@h>");
    EXPECT_EQ(hdr(m.get(), "Contact", 1), "<sip:two@h>");
    EXPECT_EQ(sip_msgUpdateHdr(m.get(), "Absent", "x", 0), -6);
    EXPECT_EQ(sip_msgSetHdr(m.get(), "Subject", "one"), 0);
    EXPECT_EQ(sip_msgSetHdr(m.get(), "Subject", "two"), 0);
    // Setting replaces where adding would append, so two calls leave one header. The lower-case
    // name finds it too.
    EXPECT_EQ(sip_msgGetHdrCnt(m.get(), "subject"), 1);
    EXPECT_EQ(sip_msgRemoveHdr(m.get(), "Contact", 5), -6);
    EXPECT_EQ(sip_msgRemoveHdr(m.get(), "Contact", 0), 0);
    EXPECT_EQ(sip_msgRemoveHdrAll(m.get(), "Via"), 0);
    EXPECT_EQ(sip_msgGetHdrCnt(m.get(), "Via"), 0);
    EXPECT_EQ(sip_msgRemoveHdrAll(m.get(), "Never"), -6);
    EXPECT_EQ(sip_msgGetHdrCnt(m.get(), "Never"), 0);
    EXPECT_EQ(sip_msgAddUserAgent(m.get(), "ua/1"), 0);
    // The second call also returns 0 but changes nothing: an existing User-Agent is kept, so
    // success does not mean that the given value was stored.
    EXPECT_EQ(sip_msgAddUserAgent(m.get(), "ua/2"), 0);
    EXPECT_EQ(hdr(m.get(), "User-Agent"), "ua/1");
    EXPECT_EQ(sip_msgGetHdr(m.get(), "User-Agent", 1, nullptr), -2);
    EXPECT_EQ(sip_msgAddHdr(nullptr, "X", "y"), -2);
}

TEST_F(BuildTest, TypedSetters) {
    MsgPtr m = newMsg();
    ASSERT_EQ(
        sip_msgCreateRequest2("INVITE", "sip:a@h", "sip:b@far", "sip:a@192.0.2.1", "sip:p;lr", 1, 0, m.get()),
        0);
    // Transport codes are 0 for UDP, 1 for TCP and 2 for TLS, which is why 3 is out of range two
    // lines on.
    EXPECT_EQ(sip_msgSetViaProto(m.get(), 0, 2), 0);
    EXPECT_EQ(sip_msgGetViaProto(m.get(), 0), 2);
    EXPECT_EQ(sip_msgSetViaProto(m.get(), 0, 3), -2);
    EXPECT_EQ(sip_msgSetViaHost(m.get(), 0, "10.1.1.1", 0), 0);
    EXPECT_EQ(sip_msgAddViaParam(m.get(), 0, "received", "10.2.2.2"), 0);
    EXPECT_EQ(sip_msgUpdateViaParam(m.get(), 0, "rport", "5099"), 0);
    EXPECT_EQ(sip_msgRemoveViaParam(m.get(), 0, "absent"), -6);
    EXPECT_EQ(sip_msgUpdateViaBranch(m.get(), 0, "z9hG4bKfixed"), 0);
    // The port 0 passed with the host prints no port. The branch comes last although received was
    // added after the Via already had one.
    EXPECT_EQ(hdr(m.get(), "Via"), "SIP/2.0/TLS 10.1.1.1;rport=5099;received=10.2.2.2;branch=z9hG4bKfixed");
    EXPECT_EQ(sip_msgRefreshViaBranch(m.get(), 0), 0);
    // The message has a single Via, so index 1 is reported as absent, with -6.
    EXPECT_EQ(sip_msgGetViaBranch(m.get(), 1, nullptr), -6);

    // A null host leaves the host alone and changes only the port, which is why "h" is read back
    // together with 5061.
    EXPECT_EQ(sip_msgSetFromHost(m.get(), nullptr, 5061), 0);
    const char* host = nullptr;
    uint32_t port = 0;
    EXPECT_EQ(sip_msgGetFromHost(m.get(), &host, &port), 0);
    EXPECT_STREQ(host, "h");
    EXPECT_EQ(port, 5061u);
    EXPECT_EQ(sip_msgSetToHost(m.get(), "far2", 0), 0);
    EXPECT_EQ(sip_msgGetToHost(m.get(), &host, &port), 0);
    EXPECT_STREQ(host, "far2");
    EXPECT_EQ(sip_msgRefreshFromTag(m.get()), 0);
    const char* tag = nullptr;
    EXPECT_EQ(sip_msgGetFromTag(m.get(), &tag), 0);
    EXPECT_EQ(strlen(tag), 32u);
    char buf[128];
    EXPECT_EQ(sip_msgGetToUriWithoutParam(m.get(), buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "sip:b@far2");
    const char* user = nullptr;
    EXPECT_EQ(sip_msgGetFromUserInfo(m.get(), &user, nullptr), 0);
    EXPECT_STREQ(user, "a");

    EXPECT_EQ(sip_msgUpdateContactHost(m.get(), 0, "192.0.2.99", 7000), 0);
    EXPECT_EQ(hdr(m.get(), "Contact"), "<sip:a@192.0.2.99:7000>");
    // lr is a parameter without a value, so the return code alone answers whether it is there and
    // the output pointer may be null.
    EXPECT_EQ(sip_msgGetRouteUriParam(m.get(), 0, "lr", nullptr), 0);
    EXPECT_EQ(sip_msgAddRouteParam(m.get(), 0, "x", "1"), 0);
    // The new parameter stands after the closing bracket: it belongs to the Route header, while lr
    // belongs to the URI inside.
    EXPECT_EQ(hdr(m.get(), "Route"), "<sip:p;lr>;x=1");
    EXPECT_EQ(sip_msgRemoveRouteParam(m.get(), 0, "x"), 0);
    EXPECT_EQ(sip_msgGetRouteUriWithoutParam(m.get(), 0, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "sip:p");

    EXPECT_EQ(sip_msgUpdateCSeqNum(m.get(), 42), 0);
    // A negative number is refused and the CSeq keeps 42, as the next line confirms.
    EXPECT_EQ(sip_msgUpdateCSeqNum(m.get(), -1), -2);
    EXPECT_EQ(hdr(m.get(), "CSeq"), "42 INVITE");
    // Method code 1 is BYE. The request line and the CSeq header both name the method, so one call
    // has to change the two together.
    EXPECT_EQ(sip_msgSetMethod(m.get(), 1), 0);
    EXPECT_EQ(hdr(m.get(), "CSeq"), "42 BYE");
    EXPECT_EQ(print(m.get()).substr(0, 4), "BYE ");
    EXPECT_EQ(sip_msgSetMethod(m.get(), 11), -2);
    // 256 is the first value past the allowed range of 0 to 255.
    EXPECT_EQ(sip_msgSetMaxForwards(m.get(), 256), -2);
    EXPECT_EQ(sip_msgSetMaxForwards(m.get(), 5), 0);
    EXPECT_EQ(hdr(m.get(), "Max-Forwards"), "5");
    EXPECT_EQ(sip_msgSetExpires(m.get(), 3600), 0);
    EXPECT_EQ(sip_msgSetExpires(m.get(), 60), 0);
    EXPECT_EQ(hdr(m.get(), "Expires"), "60");
    EXPECT_EQ(sip_msgSetCallId(m.get(), "new-id"), 0);
    EXPECT_EQ(hdr(m.get(), "Call-ID"), "new-id");
    EXPECT_EQ(sip_msgSetContentType(m.get(), ""), -5);
    EXPECT_EQ(sip_msgUpdateRequestUri(m.get(), "sip:x@y;transport=tcp"), 0);
    // The text is parsed before it replaces anything that counts: after the failure the previous
    // URI is still in the message.
    EXPECT_EQ(sip_msgUpdateRequestUri(m.get(), "garbage"), -5);
    EXPECT_EQ(reqUri(m.get()), "sip:x@y;transport=tcp");
    EXPECT_EQ(sip_msgSetRequestHost(m.get(), "z", 5080), 0);
    // Only host and port change; the user and the transport parameter of the URI stay.
    EXPECT_EQ(reqUri(m.get()), "sip:x@z:5080;transport=tcp");

    EXPECT_EQ(sip_msgSetBody(m.get(), "application/sdp", "v=0\r\n", 5), 0);
    EXPECT_EQ(hdr(m.get(), "Content-Length"), "5");
    EXPECT_EQ(hdr(m.get(), "Content-Type"), "application/sdp");
    EXPECT_EQ(sip_msgSetBody(m.get(), "text/plain", "ab\0d", 4), 0);
    // The body is taken up to its first NUL: of the four bytes passed, "ab" remains and the header
    // says 2.
    EXPECT_EQ(hdr(m.get(), "Content-Length"), "2");
    EXPECT_EQ(sip_msgSetBody(m.get(), "", "xyz", 3), -5);  // the old body and length come back
    EXPECT_EQ(hdr(m.get(), "Content-Length"), "2");
    // Setting the header directly does not look at the body, so it now says 9 for a body of 2
    // bytes.
    EXPECT_EQ(sip_msgSetContentLength(m.get(), 9), 0);
    int32_t cl = 0;
    sip_msgGetContentLength(m.get(), &cl);
    EXPECT_EQ(cl, 9);

    MsgPtr rsp = newMsg();
    sip_msgCreateResponse(180, m.get(), rsp.get());
    EXPECT_EQ(sip_msgSetStatus(rsp.get(), 200), 0);
    EXPECT_EQ(sip_msgSetStatus(rsp.get(), 299), -2);
    // Changing the code also rebuilds the status line with the matching reason. The refused 299
    // leaves the line of the 200 in place.
    EXPECT_EQ(rsp->rspLine->line->data, std::string("SIP/2.0 200 OK"));
    // The message is a request and has no status line to change.
    EXPECT_EQ(sip_msgSetStatus(m.get(), 200), -2);
}

TEST_F(BuildTest, AuthenticationSchemes) {
    struct {
        const char* value;
        int code;
    } cases[] = {{"digest username=\"a\"", 0}, {"MD5 x=1", 1}, {"Basic abc", 2}};
    for (auto& c : cases) {
        MsgPtr m = newMsg();
        ASSERT_EQ(sip_msgAddHdr(m.get(), "Authorization", c.value), 0);
        EXPECT_EQ(sip_msgGetAuthorMethod(m.get()), c.code) << c.value;
    }
    EXPECT_EQ(sip_msgGetAuthorMethod(nullptr), -1);
    MsgPtr none = newMsg();
    EXPECT_EQ(sip_msgGetWAuthenMethod(none.get()), 3);
}

TEST_F(BuildTest, PduWrapper) {
    MsgPtr m = newMsg();
    ASSERT_EQ(
        sip_msgCreateRequest2("INVITE", "sip:a@h", "sip:b@far", "sip:a@192.0.2.1", nullptr, 1, 0, m.get()),
        0);
    SipPdu* pdu = sipRequestPdu_createMessage(m.get());
    ASSERT_NE(pdu, nullptr);
    // The ids start at -1, meaning not set, and the -3 tried below is refused with -1.
    EXPECT_EQ(sipPdu_getTid(pdu), -1);
    EXPECT_EQ(sipPdu_getDid(pdu), -1);
    EXPECT_EQ(sipPdu_getCid(pdu), -1);
    EXPECT_EQ(sipPdu_getRid(pdu), -1);
    EXPECT_EQ(sipPdu_getTuEventType(pdu), 0);
    EXPECT_EQ(sipPdu_getNetProtoType(pdu), 0);
    EXPECT_EQ(sipPdu_setTid(pdu, -3), -1);
    sipPdu_setTid(pdu, 4);
    sipPdu_setDid(pdu, 5);
    sipPdu_setCid(pdu, 6);
    sipPdu_setRid(pdu, 7);
    sipPdu_setTuEventType(pdu, 3);
    sipPdu_setNetProtoType(pdu, 1);
    SipPdu* copy = sipRequestPdu_clone(pdu);
    ASSERT_NE(copy, nullptr);
    // The original is released before the clone is read, so the values checked next must be the
    // clone's own.
    EXPECT_EQ(sipRequestPdu_release(pdu), 0);
    EXPECT_EQ(sipPdu_getTid(copy), 4);
    EXPECT_EQ(sipPdu_getRid(copy), 7);
    EXPECT_EQ(sipPdu_getTuEventType(copy), 3);
    EXPECT_EQ(sipPdu_getNetProtoType(copy), 1);
    EXPECT_EQ(sipPdu_getMessageType(copy), 0);
    char buf[256];
    EXPECT_STREQ(sipPdu_getMethod(copy, buf, sizeof buf), "INVITE");

    sip_msgAddHdr(sipRequestPdu_getMessage(copy), "Authorization", "Digest a=1");
    EXPECT_EQ(sipPdu_addHeader(copy, "authorization", "Digest a=2"), 0);
    // A second Authorization replaces the first, even when its name is written in lower case,
    // whereas the two X-Note headers added below are both kept.
    EXPECT_EQ(sip_msgGetHdrCnt(sipRequestPdu_getMessage(copy), "Authorization"), 1);
    EXPECT_EQ(sipPdu_addHeader(copy, "X-Note", "1"), 0);
    EXPECT_EQ(sipPdu_addHeader(copy, "X-Note", "2"), 0);
    EXPECT_EQ(sipPdu_updateHeaderValue(copy, "X-Note", "3", 0), 0);
    SipHeaderValues* view = headerValues_create(copy, "X-Note");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(headerValues_getNumbers(view), 2);
    // The notes were added as 1 and 2, and the update at index 0 turned the 1 into 3. The view
    // counts from the other end: its index 0 is the note added last.
    EXPECT_STREQ(headerValues_getValue(view, 0), "2");
    EXPECT_STREQ(headerValues_getValue(view, 1), "3");
    EXPECT_EQ(headerValues_getValue(view, 2), nullptr);
    EXPECT_EQ(headerValues_release(view), 0);
    EXPECT_EQ(headerValues_create(copy, "Absent"), nullptr);
    // These calls answer 0 for present and -1 for absent, so the result must not be used as a
    // boolean.
    EXPECT_EQ(sipPdu_hasHeader(copy, "X-Note"), 0);
    EXPECT_EQ(sipPdu_hasHeader(copy, "Absent"), -1);
    EXPECT_EQ(sipPdu_removeHeader(copy, "X-Note", 0), 0);

    EXPECT_EQ(sipPdu_setContent(copy, "text/plain", "hello", 5), 0);
    // The length goes in as the room in the buffer and comes back as the number of bytes of the
    // body, here 5.
    int len = sizeof buf;
    EXPECT_EQ(sipPdu_getContent(copy, buf, &len), 0);
    EXPECT_EQ(len, 5);
    EXPECT_STREQ(buf, "hello");
    LogCapture log;
    // "text/plain" has 10 characters and needs an eleventh byte, so a size of 10 fails and 11 is
    // just enough.
    EXPECT_EQ(sipPdu_getContentType(copy, buf, 10), -1);  // no room for the NUL
    EXPECT_TRUE(log.contains("buffer is too short!"));
    EXPECT_EQ(sipPdu_getContentType(copy, buf, 11), 0);
    EXPECT_EQ(sipPdu_setMid(copy, "mid-1"), 0);
    EXPECT_STREQ(sipPdu_getMid(copy, buf, sizeof buf), "mid-1");
    EXPECT_EQ(sipRequestPdu_setRequestTcp(copy, "sip:b@tcp-host"), 0);
    EXPECT_EQ(sipPdu_getNetProtoType(copy), 1);
    EXPECT_STREQ(sipRequestPdu_getReqUri(copy, buf, sizeof buf), "sip:b@tcp-host");
    EXPECT_GT(sipPdu_MessagePrint(copy, buf, sizeof buf), -2);

    int port = 0;
    sip_msgAddViaParam(sipRequestPdu_getMessage(copy), 0, "received", "198.51.100.7");
    sip_msgUpdateViaParam(sipRequestPdu_getMessage(copy), 0, "rport", "40000");
    // The received and rport parameters win over the host and port written in the Via, since they
    // tell where the request really came from.
    EXPECT_EQ(sipPdu_getAddr(copy, buf, sizeof buf, &port), 0);
    EXPECT_STREQ(buf, "198.51.100.7");
    EXPECT_EQ(port, 40000);
    EXPECT_EQ(sipRequestPdu_release(copy), 0);

    MsgPtr plain = newMsg();
    sip_msgAddHdr(plain.get(), "Via", "SIP/2.0/UDP 192.0.2.3;branch=z9hG4bK9");
    SipPdu* p2 = sipResponsePdu_createMessage(plain.get());
    // With neither parameter the address is the Via's own host, and the missing port becomes 5060,
    // the default for SIP.
    EXPECT_EQ(sipPdu_getAddr(p2, buf, sizeof buf, &port), 0);
    EXPECT_STREQ(buf, "192.0.2.3");
    EXPECT_EQ(port, 5060);
    EXPECT_EQ(sipResponsePdu_setStatus(p2, -1), -1);
    sipResponsePdu_release(p2);
    EXPECT_EQ(sipPdu_getTid(nullptr), -1);
    // A null PDU has type 2, distinct from the 0 that a request gives.
    EXPECT_EQ(sipPdu_getMessageType(nullptr), 2);
    EXPECT_EQ(sipRequestPdu_createMessage(nullptr), nullptr);
}
