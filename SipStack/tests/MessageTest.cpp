// Framing, parsing, header codecs, URIs and parameters of the message model.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Message/HdrImpl.h"
#include "Utils/Arena.h"
#include "TestSupport.h"

using namespace siptest;

namespace {

// Lines end in a bare \n here and go through crlf() before use. The block stops after CSeq without
// the empty line, so a case can append more headers and then close the head itself. It carries no
// Content-Length, which leaves framing to the transport, and it already holds one Call-ID and one
// CSeq, so appending another of either is enough to provoke -60.
const char* const kOptionsHead =
    "OPTIONS sip:bob@example.com SIP/2.0\n"
    "Via: SIP/2.0/UDP 192.0.2.1:5060;branch=z9hG4bK1\n"
    "From: <sip:alice@example.com>;tag=1\n"
    "To: <sip:bob@example.com>\n"
    "Call-ID: abc@192.0.2.1\n"
    "CSeq: 1 OPTIONS\n";

class MessageTest : public ::testing::Test {
protected:
    // Runs ahead of each test body, so the test that follows ConcurrentInitialisationRunsOnce gets
    // its own initModule() call after that one has ended with sip_msgDeinit().
    void SetUp() override { initModule(); }
};

}  // namespace

// Pins how a received buffer is cut into a message before any real parsing. Four results occur: 0
// for a complete message, -53 when more bytes are needed, -5 when the bytes can't be framed, and
// -60 when a header is repeated too often. A stream reader depends on the difference between -53
// and -5, since only the first is worth waiting on.
TEST_F(MessageTest, FramingTable) {
    const std::string head = crlf(kOptionsHead);
    struct Case {
        const char* what;
        std::string bytes;
        // 0 is UDP, 1 TCP and 2 TLS, as the row names show. Without a Content-Length a datagram
        // simply ends the body, while on the two stream transports the same bytes give -5 because
        // nothing marks where the message stops.
        int transport;
        int ret;
        // Offset of the start line after skipped bytes: two leading CRLF pairs give 4, and "hello"
        // plus CRLF gives 5 + 2 = 7.
        int32_t start;
        // Counting from the back spares the rows from knowing how long the head is. With
        // Content-Length 10 and the 12 body bytes "0123456789xy", the last 2 lie beyond the
        // message, so the value is 2.
        int32_t endFromBack;  // end = size - this (when ret is 0)
        // Body bytes still to come, when that can be worked out: length 10 with "abcd" received
        // leaves 10 - 4 = 6. It is -1 while the head has no empty line yet, because the total
        // can't be known before that.
        int32_t missing;
    };
    // Ends with the empty line, so whatever a row appends is body: 4 bytes fall short of the
    // announced 10, 12 overshoot and 10 fit exactly.
    const std::string withLen10 = head + crlf("Content-Length: 10\n\n");
    const std::vector<Case> cases = {
        {"udp without length runs to the end", head + "\r\nhello", 0, 0, 0, 0, 0},
        {"tcp without length is unframeable", head + "\r\nhello", 1, -5, 0, 0, -1},
        {"tls without length is unframeable", head + "\r\nhello", 2, -5, 0, 0, -1},
        {"short body on tcp", withLen10 + "abcd", 1, -53, 0, 0, 6},
        {"longer buffer ends at the body", withLen10 + "0123456789xy", 1, 0, 0, 2, 0},
        {"exact body", withLen10 + "0123456789", 0, 0, 0, 0, 0},
        {"leading keep-alives", "\r\n\r\n" + head + "\r\n", 0, 0, 4, 0, 0},
        {"garbage before the start line", "hello\r\n" + head + "\r\n", 0, 0, 7, 0, 0},
        {"no empty line", head, 0, -53, 0, 0, -1},
        {"cut one byte into a header line", head + "X", 1, -53, 0, 0, -1},
        {"only keep-alives", "\r\n\r\n", 0, -53, -1, 0, -1},
        {"one byte", "x", 0, -53, -1, 0, -1},
        {"start line only", crlf("OPTIONS sip:a@b SIP/2.0\n"), 0, -53, 0, 0, -1},
        {"header without colon", head + "Bogus\r\n\r\n", 0, -5, 0, 0, -1},
        {"header with empty name", head + ": x\r\n\r\n", 0, -5, 0, 0, -1},
        {"compact content length", head + crlf("l: 3\n\nabc"), 1, 0, 0, 0, 0},
        {"compact then full length", head + crlf("l: 3\nContent-Length: 3\n\nabc"), 1, -60, 0, 0, -1},
        {"two max-forwards pass", head + crlf("Max-Forwards: 70\nMax-Forwards: 70\nContent-Length: 0\n\n"), 1,
         0, 0, 0, 0},
        {"three max-forwards", head + crlf("Max-Forwards: 1\nmax-forwards: 2\nMAX-FORWARDS: 3\n\n"), 0, -60,
         0, 0, -1},
        {"length above 32 bits", head + crlf("Content-Length: 4294967296\n\n"), 1, -5, 0, 0, -1},
        {"negative length", head + crlf("Content-Length: -1\n\n"), 1, -5, 0, 0, -1},
        {"length above the message limit", head + crlf("Content-Length: 4294967295\n\n"), 1, -5, 0, 0, -1},
        {"length just inside the limit", head + crlf("Content-Length: 16000000\n\nab"), 1, -53, 0, 0,
         16000000 - 2},
        {"folded header line", head + crlf("Subject: a\n b\nContent-Length: 0\n\n"), 1, 0, 0, 0, 0},
        {"continuation right after the start line", crlf("OPTIONS sip:a@b SIP/2.0\n x: y\n\n"), 0, -5, 0, 0,
         -1},
    };
    for (const Case& c : cases) {
        int32_t start = 0, end = 0, missing = 0;
        int ret = sip_msgIntegrityCheck(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), c.transport,
                                        &start, &end, &missing);
        EXPECT_EQ(ret, c.ret) << c.what;
        // The offsets are compared for complete messages alone, and the missing count for -53
        // alone. Values for them in other rows are not checked.
        if (ret == 0) {
            EXPECT_EQ(start, c.start) << c.what;
            // The end is an offset from the first byte of the buffer, not the length of the
            // message. In the row with 7 bytes of garbage in front it still equals the full buffer
            // size.
            EXPECT_EQ(end, static_cast<int32_t>(c.bytes.size()) - c.endFromBack) << c.what;
        }
        if (ret == -53) {
            EXPECT_EQ(missing, c.missing) << c.what;
        }
    }
    // Null data and a zero size are both refused with -5. All three output pointers are null as
    // well, so the refusal has to come before any result is stored.
    EXPECT_EQ(sip_msgIntegrityCheck(nullptr, 5, 0, nullptr, nullptr, nullptr), -5);
    EXPECT_EQ(sip_msgIntegrityCheck("x", 0, 0, nullptr, nullptr, nullptr), -5);
}

// With no body bytes present, this length could have been answered with -53 and a request for
// 999999999 more bytes, making a stream reader wait and buffer. The limit is applied to the
// announced number as soon as the head is complete. In the table above, 16000000 is still accepted
// and waits.
TEST_F(MessageTest, OverlongContentLengthIsLoggedAndRefusedBeforeWaiting) {
    LogCapture log;
    const std::string bytes = crlf(kOptionsHead) + crlf("Content-Length: 999999999\n\n");
    int32_t s, e, m;
    EXPECT_EQ(sip_msgIntegrityCheck(bytes.data(), static_cast<int32_t>(bytes.size()), 1, &s, &e, &m), -5);
    EXPECT_TRUE(log.contains("Message too large"));
}

// Covers the result of a full parse, where framing, start line and header codecs run together and
// the first failure decides the code. Beyond the framing codes, -61 means a From without a usable
// tag, -54 a Via with another protocol version, and -6 a Via that has parameters but no branch.
// The missing From tag is tolerated in the REGISTER response but not in the INVITE requests.
TEST_F(MessageTest, ParseTable) {
    const std::string head = crlf(kOptionsHead);
    struct Case {
        const char* what;
        std::string bytes;
        int transport;
        int ret;
    };
    // The rows with an embedded NUL pass an explicit length, because building a std::string from a
    // plain literal would stop at the NUL. For the header row that is 8 bytes of "X-Note: ", 3 for
    // a, NUL and b, and 4 for the two line ends, 15 in all. Adjust the number when changing such a
    // text.
    const std::vector<Case> cases = {
        {"plain options", head + "\r\n", 0, 0},
        {"udp body without length", head + "\r\nhello", 0, 0},
        {"register response without from tag",
         crlf("SIP/2.0 200 OK\nVia: SIP/2.0/UDP h;branch=z9hG4bK1\nFrom: <sip:a@b>\nTo: <sip:a@b>;tag=9\n"
              "Call-ID: x\nCSeq: 2 REGISTER\nContent-Length: 0\n\n"),
         0, 0},
        {"invite without from tag",
         crlf("INVITE sip:b@h SIP/2.0\nVia: SIP/2.0/UDP h;branch=z9hG4bK1\nFrom: <sip:a@b>\nTo: <sip:b@h>\n"
              "Call-ID: x\nCSeq: 2 INVITE\nContent-Length: 0\n\n"),
         0, -61},
        {"from with empty tag",
         crlf("INVITE sip:b@h SIP/2.0\nVia: SIP/2.0/UDP h;branch=z9hG4bK1\nFrom: <sip:a@b>;tag=\nTo: "
              "<sip:b@h>\n"
              "Call-ID: x\nCSeq: 2 INVITE\n\n"),
         0, -61},
        {"bad start line status code", crlf("SIP/2.0 20 OK\nVia: SIP/2.0/UDP h;branch=z9hG4bK1\n\n"), 0, -5},
        {"request uri without scheme", crlf("INVITE bob SIP/2.0\nCall-ID: x\n\n"), 0, -5},
        {"request uri in angle brackets", crlf("INVITE <sip:user@example.com> SIP/2.0\nCall-ID: x\n\n"), 0,
         -5},
        {"white space inside the request uri",
         crlf("INVITE sip:user@example.com; lr SIP/2.0\nCall-ID: x\n\n"), 0, -5},
        {"second call-id", head + "Call-ID: y\r\n\r\n", 0, -60},
        {"second cseq", head + "CSeq: 2 OPTIONS\r\n\r\n", 0, -60},
        {"via with another protocol", head + "Via: SIP/3.0/UDP h;branch=z9hG4bK2\r\n\r\n", 0, -54},
        {"via over sctp", head + "Via: SIP/2.0/SCTP h;branch=z9hG4bK2\r\n\r\n", 0, -5},
        {"via without branch", head + "Via: SIP/2.0/UDP h;rport\r\n\r\n", 0, -6},
        {"cseq too large", crlf("OPTIONS sip:a@b SIP/2.0\nCSeq: 2147483648 OPTIONS\n\n"), 0, -5},
        {"cseq without method", crlf("OPTIONS sip:a@b SIP/2.0\nCSeq: 1\n\n"), 0, -5},
        {"max-forwards 256", head + "Max-Forwards: 256\r\n\r\n", 0, -5},
        {"contact star", head + "Contact: *\r\n\r\n", 0, -5},
        {"unbalanced display name quote", head + "Contact: \"Mr. J. User <sip:j@example.com>\r\n\r\n", 0, -5},
        {"stream without length", head + "\r\n", 1, -5},
        {"nul inside a header", head + std::string("X-Note: a\0b\r\n\r\n", 15), 0, -5},
        {"nul inside the start line", std::string("OPTIONS sip:a@b\0c SIP/2.0\r\n\r\n", 29), 0, -5},
    };
    for (const Case& c : cases) {
        ParseResult r = parse(c.bytes, c.transport);
        EXPECT_EQ(r.ret, c.ret) << c.what;
    }
    // One byte fails already in framing, and the parse hands back the same -53 that the framing
    // table expects for "x".
    ParseResult bad = parse("x");
    EXPECT_EQ(bad.ret, -53);
    int32_t s, e, m;
    // A missing target message has its own code, -2, distinct from the -53 and -5 that describe
    // the bytes.
    EXPECT_EQ(sip_msgParse("abc", 3, 0, nullptr, &s, &e, &m), -2);
}

TEST_F(MessageTest, ParsedMessageValues) {
    ParseResult r = parse(crlf(kOptionsHead) + "\r\nhello");
    ASSERT_EQ(r.ret, 0);
    // Borrowed from the parse result, which keeps ownership, so it is valid only as long as r.msg
    // is.
    SipMsg* m = r.msg.get();
    EXPECT_EQ(sip_msgGetType(m), SIP_MSG_REQUEST);
    EXPECT_EQ(sip_msgGetMethod(m), SIP_METHOD_OPTIONS);
    int32_t cl = -1;
    EXPECT_EQ(sip_msgGetContentLength(m, &cl), 0);
    EXPECT_EQ(cl, 5);  // added for the received body
    EXPECT_EQ(hdr(m, "Content-Length"), "5");
    EXPECT_EQ(sip_msgValidityCheck(m), 0);
    char body[16];
    EXPECT_EQ(sip_msgGetBody(m, body, sizeof body), 0);
    EXPECT_STREQ(body, "hello");
    // The five characters of "hello" need a sixth byte for the terminating NUL. A size of 5 is
    // therefore refused with -59 rather than cutting the text.
    EXPECT_EQ(sip_msgGetBody(m, body, 5), -59);

    // A NUL in the body ends it.
    std::string withNul = crlf(kOptionsHead) + crlf("Content-Length: 6\n\n") + std::string("abc\0ef", 6);
    ParseResult n = parse(withNul, 1);
    ASSERT_EQ(n.ret, 0);
    EXPECT_EQ(sip_msgGetContentLength(n.msg.get(), &cl), 0);
    // Six bytes were announced and received, but the stored length follows the text up to the NUL,
    // "abc", so it reads 3 and not 6.
    EXPECT_EQ(cl, 3);

    // Missing mandatory headers: parse succeeds, the validity check refuses.
    ParseResult insufficient = parse(crlf("OPTIONS sip:a@b SIP/2.0\nCSeq: 1 OPTIONS\n\n"));
    ASSERT_EQ(insufficient.ret, 0);
    // Only CSeq is present. Callers that need a complete message must run the validity check
    // themselves, because a return of 0 from the parse doesn't promise the mandatory headers.
    EXPECT_EQ(sip_msgValidityCheck(insufficient.msg.get()), -2);

    // Method codes come from CSeq.
    struct {
        const char* cseq;
        int code;
    } methods[] = {{"1 ACK", 0}, {"1 UPDATE", 12}, {"1 SUBSCRIBE", 10}, {"1 invite", 12}};
    for (auto& mc : methods) {
        MsgPtr msg = newMsg();
        // No start line is parsed into these messages, so the code can come from nowhere but the
        // CSeq text. The lower-case "invite" gets the same 12 as UPDATE.
        sip_msgAddHdr(msg.get(), "CSeq", mc.cseq);
        EXPECT_EQ(sip_msgGetMethod(msg.get()), mc.code) << mc.cseq;
    }
    MsgPtr empty = newMsg();
    // Absence needs a negative value, since 0 is already a real method code, the one for ACK.
    EXPECT_EQ(sip_msgGetMethod(empty.get()), -1);
}

TEST_F(MessageTest, ReferenceCount) {
    LogCapture log;
    // Held as a raw pointer because the test itself drops the last reference. A MsgPtr would
    // release the message once more at the end of the scope. The new message starts with a count
    // of 1, which is why the first AddRef answers 2.
    SipMsg* m = sip_msgCreate();
    EXPECT_EQ(sip_msgAddRef(m), 2);
    EXPECT_EQ(sip_msgDecRef(m), 1);
    EXPECT_EQ(sip_msgDecRef(m), 0);  // destroyed
    // A non-null pointer to something that isn't a message must be refused too, and the zeroed
    // array gives the check readable memory to look at. The null pointer is tried separately
    // below.
    uint32_t fake[64] = {0};
    EXPECT_EQ(sip_msgAddRef(reinterpret_cast<SipMsg*>(fake)), -1);
    EXPECT_TRUE(log.contains("Invalid Message!"));
    EXPECT_EQ(sip_msgDecRef(nullptr), -1);
}

TEST_F(MessageTest, ConcurrentInitialisationRunsOnce) {
    // The threads only count failures in an atomic, and the assertion is made on the main thread
    // once all have finished.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            if (sip_msgInit() != 0) ++failures;
        });
    // The lambdas hold a reference to failures, so they must end before it is read or goes out of
    // scope. Destroying a std::thread that is still joinable would also terminate the program.
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    // A single call answers 0 even though eight threads have called sip_msgInit() just before.
    EXPECT_EQ(sip_msgDeinit(), 0);
}

TEST_F(MessageTest, ViaCodec) {
    MsgPtr m = newMsg();
    // Feeds one header line, without its line end, into the same message. Headers therefore pile
    // up from call to call, and the indexes used further down depend on the order of these calls.
    auto line = [&](const std::string& l) {
        return sip_hdrLineParse(l.data(), static_cast<int32_t>(l.size()), m.get());
    };
    ASSERT_EQ(line("v: SIP/2.0/UDP 192.0.2.4:5060;branch=z9hG4bK1"), 0);
    SipHdrVia* via = static_cast<SipHdrVia*>(sip_findHdrRef(m->via, 0));
    ASSERT_NE(via, nullptr);
    // The compact name "v" is stored as its full form, so later lookups by "Via" find it.
    EXPECT_STREQ(via->name->data, "Via");
    EXPECT_STREQ(via->transport->data, "UDP");
    EXPECT_STREQ(via->host->data, "192.0.2.4");
    EXPECT_EQ(via->port, 5060u);
    EXPECT_STREQ(via->branch->data, "z9hG4bK1");
    // The branch moves into its own field and is taken out of the parameter list, which is left
    // empty here. The value still holds the whole text as received, so the two views differ on
    // purpose.
    EXPECT_EQ(via->params->count, 0u);
    EXPECT_STREQ(via->value->data, "SIP/2.0/UDP 192.0.2.4:5060;branch=z9hG4bK1");

    ASSERT_EQ(
        line("Via: SIP/2.0/TCP h2;rport;received=1.2.3.4;branch=z9hG4bK2, SIP/2.0/UDP [::1]:5070;branch=abc"),
        0);
    // One line may carry several Via values split at the comma. The earlier one sits at index 0,
    // so TCP h2 is index 1 and the IPv6 one is index 2.
    EXPECT_EQ(m->via->count, 3u);
    const char* v = nullptr;
    EXPECT_EQ(sip_msgGetViaParam(m.get(), 1, "rport", &v), 0);
    // A parameter without "=" counts as present with an empty value. The return of 0 is what tells
    // it from one that is absent.
    EXPECT_STREQ(v, "");
    EXPECT_EQ(sip_msgGetViaParam(m.get(), 1, "received", &v), 0);
    EXPECT_STREQ(v, "1.2.3.4");
    SipHdrVia* second = static_cast<SipHdrVia*>(sip_findHdrRef(m->via, 1));
    SipParam* first = static_cast<SipParam*>(sip_listAt(second->params, 0));
    EXPECT_STREQ(first->name->data, "rport");
    const char* host = nullptr;
    uint32_t port = 0;
    EXPECT_EQ(sip_msgGetViaHost(m.get(), 2, &host, &port), 0);
    // The brackets around an IPv6 address are syntax and are not kept in the host, which is also
    // how the colon before 5070 can be told from those inside the address.
    EXPECT_STREQ(host, "::1");
    EXPECT_EQ(port, 5070u);
    // TCP is 1 here as well, the same number the framing and parse tables pass as the transport.
    EXPECT_EQ(sip_msgGetViaProto(m.get(), 1), 1);

    // Without parameters a branch is generated; the value text stays as received.
    ASSERT_EQ(line("Via: SIP/2.0/UDP h3"), 0);
    const char* branch = nullptr;
    EXPECT_EQ(sip_msgGetViaBranch(m.get(), 3, &branch), 0);
    // Only the prefix can be compared, as the rest is generated. It is the fixed start that RFC
    // 3261 prescribes for branch values.
    EXPECT_EQ(std::string(branch).substr(0, 7), "z9hG4bK");
    EXPECT_EQ(hdr(m.get(), "Via", 3), "SIP/2.0/UDP h3");

    // A Via with no parameters at all gets a branch, but once parameters are given, as in
    // "h;rport", a missing one is an error, -6. An empty "branch=" counts as malformed, -5, and so
    // does port 99999, which is above 65535.
    struct {
        const char* text;
        int ret;
    } bad[] = {{"Via: SIP/2.0/UDP h;rport", -6},
               {"Via: SIP/3.0/UDP h;branch=z9hG4bK1", -54},
               {"Via: SIP/2.0/SCTP h;branch=z9hG4bK1", -5},
               {"Via: SIP/2.0/UDP", -5},
               {"Via: SIP 2.0 UDP h", -5},
               {"Via: SIP/2.0/UDP h;branch=", -5},
               {"Via: SIP/2.0/UDP h:99999;branch=z9hG4bK1", -5},
               {"Via: ,", -5}};
    for (auto& b : bad) EXPECT_EQ(line(b.text), b.ret) << b.text;
}

TEST_F(MessageTest, NameAddrCodecs) {
    MsgPtr m = newMsg();
    auto line = [&](const std::string& l) {
        return sip_hdrLineParse(l.data(), static_cast<int32_t>(l.size()), m.get());
    };
    // Without angle brackets, what follows the semicolon belongs to the header and not to the URI.
    // The tag therefore lands in its own field, and printing adds the brackets to keep that
    // reading unambiguous.
    ASSERT_EQ(line("f: sip:alice@example.com;tag=1"), 0);
    SipHdrFromTo* from = static_cast<SipHdrFromTo*>(sip_findHdrRef(m->from, 0));
    EXPECT_STREQ(from->tag->data, "1");
    EXPECT_EQ(from->params->count, 0u);
    EXPECT_EQ(hdr(m.get(), "From"), "<sip:alice@example.com>;tag=1");

    ASSERT_EQ(line("To: \"Bob, Jr.\" <sip:bob@example.com;transport=tcp>;x=1"), 0);
    // The comma inside the quotes does not split the value, transport=tcp stays within the
    // brackets as part of the URI, and x=1 belongs to the header. The blank between the display
    // name and "<" is not reproduced.
    EXPECT_EQ(hdr(m.get(), "To"), "\"Bob, Jr.\"<sip:bob@example.com;transport=tcp>;x=1");
    const char* tag = nullptr;
    // A To without a tag is normal in a first request, so the line parsed with 0 and only asking
    // for the tag gives -6. From is treated more strictly, see -61 below.
    EXPECT_EQ(sip_msgGetToTag(m.get(), &tag), -6);

    ASSERT_EQ(line("m: <sip:a@h1>;expires=60, \"x, y\" <sip:b@h2>"), 0);
    EXPECT_EQ(m->contact->count, 2u);
    EXPECT_EQ(hdr(m.get(), "Contact", 1), "\"x, y\"<sip:b@h2>");
    EXPECT_EQ(line("Contact: *"), -5);
    // An empty element between two commas fails the whole line.
    EXPECT_EQ(line("Contact: <sip:a@h1>,,<sip:b@h>"), -5);
    EXPECT_EQ(line("To: <sip:second@h>"), -60);

    // A From that cannot be parsed is dropped and the line counts as parsed.
    MsgPtr m2 = newMsg();
    std::string bad = "From: <mailto:x@y>;tag=1";
    EXPECT_EQ(sip_hdrLineParse(bad.data(), static_cast<int32_t>(bad.size()), m2.get()), 0);
    EXPECT_EQ(sip_msgGetHdrCnt(m2.get(), "From"), 0);
    std::string noTag = "From: <sip:a@b>";
    EXPECT_EQ(sip_hdrLineParse(noTag.data(), static_cast<int32_t>(noTag.size()), m2.get()), -61);
    // The From without a tag is reported with -61 but still stored, unlike the unparsable one
    // above, which returned 0 and left nothing. The return value alone doesn't say whether the
    // header is there.
    EXPECT_EQ(sip_msgGetHdrCnt(m2.get(), "From"), 1);
}

// The rows run in order against one message, so an expected result can depend on the rows before
// it. "Call-ID:" fails and stores nothing, "i: abc@h" then succeeds, and only after that does
// "Call-ID: other" give -60. Authorization follows the same pattern.
TEST_F(MessageTest, OtherHeaderCodecs) {
    MsgPtr m = newMsg();
    auto line = [&](const std::string& l) {
        return sip_hdrLineParse(l.data(), static_cast<int32_t>(l.size()), m.get());
    };
    struct {
        const char* text;
        int ret;
    } cases[] = {
        {"CSeq: 2147483648 INVITE", -5},
        {"CSeq: 1", -5},
        {"CSeq: 1 INVITE", 0},
        {"Max-Forwards: 256", -5},
        {"Max-Forwards: 70", 0},
        {"Max-Forwards: 1", 0},
        {"Expires: x", -5},
        {"Expires: 3600", 0},
        {"Call-ID:", -5},
        {"i: abc@h", 0},
        {"Call-ID: other", -60},
        {"c:", 0},
        {"Authorization: , x=1", -5},
        {"Authorization: Digest =x", -5},
        {"Authorization: digest username=\"bob\", realm=\"VDP\", nonce=\"n,1\", uri=\"sip:h\", "
         "response=\"r\"",
         0},
        {"Authorization: Digest a=1", -60},
        {"WWW-Authenticate: Digest realm=\"VDP\", nonce=\"1\"", 0},
        {"WWW-Authenticate: Digest realm=\"VDP\", nonce=\"2\"", 0},
        {"Authentication-Info: nextnonce=\"x\"", 0},
        {"k: 100rel, timer ,path", 0},
        {"User-Agent: a, b, c", 0},
        {"x: compact-less", 0},
        {"NoColon", -5},
    };
    for (auto& c : cases) EXPECT_EQ(line(c.text), c.ret) << c.text;
    uint32_t n = 0;
    EXPECT_EQ(sip_msgGetMaxForwards(m.get(), &n), 0);
    EXPECT_EQ(n, 70u);  // the second received Max-Forwards is ignored
    EXPECT_EQ(sip_msgGetAuthorMethod(m.get()), 0);
    const char* v = nullptr;
    EXPECT_EQ(sip_msgGetAuthorParam(m.get(), "nonce", &v), 0);
    // Values keep their surrounding quotes, so a caller that needs the bare text must strip them.
    // The comma inside "n,1" didn't end the parameter.
    EXPECT_STREQ(v, "\"n,1\"");
    EXPECT_EQ(sip_msgGetAuthorParam(m.get(), "response", &v), 0);
    EXPECT_STREQ(v, "\"r\"");
    EXPECT_EQ(sip_msgGetHdrCnt(m.get(), "WWW-Authenticate"), 2);
    // The two paths differ: received lines may repeat WWW-Authenticate, as the count of 2 shows,
    // but adding one through sip_msgAddHdr() is refused while one is present.
    EXPECT_EQ(sip_msgAddHdr(m.get(), "WWW-Authenticate", "Digest realm=\"x\""), -60);
    // Supported is a list header, so "100rel, timer ,path" becomes three headers with the blanks
    // around the commas removed. User-Agent is not, and "a, b, c" stays a single header.
    EXPECT_EQ(sip_msgGetHdrCnt(m.get(), "Supported"), 3);
    EXPECT_EQ(hdr(m.get(), "Supported", 1), "timer");
    EXPECT_EQ(sip_msgGetHdrCnt(m.get(), "User-Agent"), 1);
    EXPECT_EQ(sip_msgGetHdrCnt(m.get(), "x"), 1);
    EXPECT_EQ(hdr(m.get(), "Content-Type"), "");
    // No proxy header was parsed above, so 3 is the answer for a message without one, as opposed
    // to the 0 that Digest gave.
    EXPECT_EQ(sip_msgGetPAuthenMethod(m.get()), 3);
}

TEST_F(MessageTest, ParameterLists) {
    struct Case {
        const char* text;
        char sep;
        int ret;
        std::vector<std::pair<std::string, std::string>> params;
    };
    // Splitting happens at the first "=", so "a=b=c" yields a with "b=c". Separators inside quotes
    // don't count, empty pieces such as in "a;;b" or after "a;" are skipped, and blanks around
    // names and values are dropped. An empty name, as in "=x", is an error.
    const std::vector<Case> cases = {
        {"lr;transport=tcp;maddr=\"a;b\"", ';', 0, {{"lr", ""}, {"transport", "tcp"}, {"maddr", "\"a;b\""}}},
        {"a=b=c", ';', 0, {{"a", "b=c"}}},
        {"=x", ';', -5, {}},
        {"a;;b", ';', 0, {{"a", ""}, {"b", ""}}},
        {" x = 1 , y=\"2,3\"", ',', 0, {{"x", "1"}, {"y", "\"2,3\""}}},
        {"", ';', 0, {}},
        {"a;", ';', 0, {{"a", ""}}},
    };
    for (const Case& c : cases) {
        // Each row needs a fresh list because sip_keyValuesParse() refuses one that already has
        // entries, as shown further down.
        List* params = sip_listCreate(nullptr, 0);
        EXPECT_EQ(sip_keyValuesParse(c.text, static_cast<int32_t>(strlen(c.text)), c.sep, params), c.ret)
            << c.text;
        if (c.ret == 0) {
            // The sizes must agree before the loop indexes both lists with the same i.
            ASSERT_EQ(params->count, c.params.size()) << c.text;
            for (size_t i = 0; i < c.params.size(); ++i) {
                SipParam* p = static_cast<SipParam*>(sip_listAt(params, static_cast<int>(i)));
                EXPECT_EQ(p->name->data, c.params[i].first);
                EXPECT_EQ(p->value->data, c.params[i].second);
            }
        }
        sip_paramsDestroy(params);
    }
    List* params = sip_listCreate(nullptr, 0);
    sip_paramsAddParam(params, "lr", "");
    sip_paramsAddParam(params, "transport", "tcp");
    SipStr* out = strCreate(nullptr);
    EXPECT_EQ(sip_keyValuesDumpAppend(params, ';', out), 0);
    // An empty value is printed without "=", so "lr" survives a round trip through parse and dump.
    EXPECT_STREQ(out->data, "lr;transport=tcp");
    EXPECT_EQ(sip_keyValuesParse("x", 1, ';', params), -1);  // not empty
    EXPECT_EQ(sip_paramsUpdateParam(params, "TRANSPORT", "udp"), 0);
    EXPECT_EQ(sip_paramsRemoveParam(params, "absent"), -6);
    EXPECT_EQ(sip_paramsTakeParam(params, "lr", out), 0);
    // Two entries were added and taking "lr" removed one. The count of 1 also proves that updating
    // "TRANSPORT" changed the existing "transport" in spite of the case: a newly added entry would
    // have left 2.
    EXPECT_EQ(params->count, 1u);
    EXPECT_EQ(sip_paramsGetParam(params, nullptr, nullptr), -2);
    strDestroy(out);
    sip_paramsDestroy(params);
}

TEST_F(MessageTest, UrisParseAndPrint) {
    struct Case {
        const char* text;
        int ret;
        int scheme;
        const char* user;
        const char* host;
        // 0 stands for no port in the text, and printing then leaves the port out. A port above
        // 65535, such as 70000, fails the parse instead.
        uint32_t port;
        size_t params;
        size_t headers;
        // Not always the input text: "bob%41" is decoded to bobA and printed plainly, a bare IPv6
        // host gains brackets, and the cut escape in "abc%4" is dropped. Blanks and bytes outside
        // ASCII are escaped again. It is null in failing rows, where it isn't read.
        const char* printed;
    };
    // For tel the number is stored as the host and the user stays empty. URI headers after "?" are
    // kept escaped, so %3C comes out unchanged. An unbracketed "fe80::1" is taken as a host as a
    // whole, with no port split off its last colon.
    const Case cases[] = {
        {"sip:bob%41@example.com:5070;transport=udp?subject=x", 0, 0, "bobA", "example.com", 5070, 1, 1,
         "sip:bobA@example.com:5070;transport=udp?subject=x"},
        {"sip:[fe80::1]:5060", 0, 0, "", "fe80::1", 5060, 0, 0, "sip:[fe80::1]:5060"},
        {"sip:fe80::1", 0, 0, "", "fe80::1", 0, 0, 0, "sip:[fe80::1]"},
        {"sip:[fe80::1", -5, 0, "", "", 0, 0, 0, nullptr},
        {"sips:a@h:70000", -5, 0, "", "", 0, 0, 0, nullptr},
        {"http://x", -5, 0, "", "", 0, 0, 0, nullptr},
        {"example.com", -5, 0, "", "", 0, 0, 0, nullptr},
        {"tel:+15551234;phone-context=x", 0, 2, "", "+15551234", 0, 1, 0, "tel:+15551234;phone-context=x"},
        {"sip:abc%4@h", 0, 0, "abc", "h", 0, 0, 0, "sip:abc@h"},
        {"sip:I%20have%20spaces@h", 0, 0, "I have spaces", "h", 0, 0, 0, "sip:I%20have%20spaces@h"},
        {"sip:\xC3\xA9t\xC3\xA9@h", 0, 0, "\xC3\xA9t\xC3\xA9", "h", 0, 0, 0, "sip:%C3%A9t%C3%A9@h"},
        {"sip:@h", -5, 0, "", "", 0, 0, 0, nullptr},
        {"sip:user:pw@h", 0, 0, "user", "h", 0, 0, 0, "sip:user:pw@h"},
        {"sip:user@h?Route=%3Csip:x%3E", 0, 0, "user", "h", 0, 0, 1, "sip:user@h?Route=%3Csip:x%3E"},
        {"sip::5060", -5, 0, "", "", 0, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SipUri* uri = sip_uriCreate();
        EXPECT_EQ(sip_uriParse(c.text, static_cast<int32_t>(strlen(c.text)), uri), c.ret) << c.text;
        if (c.ret == 0) {
            EXPECT_EQ(uri->scheme, c.scheme) << c.text;
            EXPECT_STREQ(uri->user->data, c.user) << c.text;
            EXPECT_STREQ(uri->host->data, c.host) << c.text;
            EXPECT_EQ(uri->port, c.port) << c.text;
            EXPECT_EQ(uri->params->count, c.params) << c.text;
            EXPECT_EQ(uri->headers->count, c.headers) << c.text;
            SipStr* out = strCreate(nullptr);
            EXPECT_EQ(sip_uriDumpAppend(uri, out), 0);
            EXPECT_STREQ(out->data, c.printed);
            strDestroy(out);
        }
        sip_uriDestroy(uri);
    }
    // A password without a user is not printed.
    SipUri* uri = sip_uriCreate();
    strCopy2(uri->password, "pw");
    strCopy2(uri->host, "h");
    SipStr* out = strCreate(nullptr);
    sip_uriDumpAppend(uri, out);
    // The scheme was never set here, so the output also shows that a newly created URI prints as
    // "sip:".
    EXPECT_STREQ(out->data, "sip:h");
    strDestroy(out);
    sip_uriDestroy(uri);
}

TEST_F(MessageTest, StartLines) {
    LogCapture log;
    struct Case {
        const char* line;
        int ret;
        // 0 marks a request line and 1 a response line. It selects which of reqLine and rspLine
        // the checks below may read; code and reason matter for responses only.
        int kind;
        int code;
        const char* reason;
        const char* printed;
    };
    // 4294967301 is 2^32 + 5, so a status code kept in 32 bits would wrap to 5; it has to be
    // refused. A request with SIP/3.0 is accepted, but its stored line says SIP/2.0. The blank
    // after "SIP/2.0 100 " is preserved although the reason is empty, and escapes in a method name
    // are not decoded.
    const Case cases[] = {
        {"SIP/2.0 404 Not Found", 0, 1, 404, "Not Found", "SIP/2.0 404 Not Found"},
        {"SIP/2.0 20 OK", -5, 0, 0, "", nullptr},
        {"SIP/2.0 100", 0, 1, 100, "", "SIP/2.0 100"},
        {"SIP/2.0 100 ", 0, 1, 100, "", "SIP/2.0 100 "},
        {"SIP/2.0 4294967301 better not break the receiver", -5, 0, 0, "", nullptr},
        {"INVITE sip:a@b SIP/3.0", 0, 0, 0, "", "INVITE sip:a@b SIP/2.0"},
        {"INVITE SIP/2.0", -5, 0, 0, "", nullptr},
        {"INVITE", -2, 0, 0, "", nullptr},
        {"OPTIONSX", -5, 0, 0, "", nullptr},
        {"RE%47IST%45R sip:registrar.example.com SIP/2.0", 0, 0, 0, "",
         "RE%47IST%45R sip:registrar.example.com SIP/2.0"},
    };
    for (const Case& c : cases) {
        MsgPtr m = newMsg();
        EXPECT_EQ(sip_startLineParse(c.line, static_cast<int32_t>(strlen(c.line)), m.get()), c.ret) << c.line;
        // A refused line gives no guarantee about the start line objects, so nothing is read from
        // them.
        if (c.ret != 0) continue;
        EXPECT_EQ(m->kind, c.kind);
        if (c.kind == 1) {
            EXPECT_EQ(m->rspLine->code, c.code);
            EXPECT_STREQ(m->rspLine->reason->data, c.reason);
            EXPECT_STREQ(m->rspLine->line->data, c.printed);
        } else {
            EXPECT_STREQ(m->reqLine->line->data, c.printed);
        }
    }
    EXPECT_TRUE(log.contains("status code error"));
}

TEST_F(MessageTest, PrintingOrderAndCompactNames) {
    MsgPtr m = newMsg();
    std::string start = "OPTIONS sip:a@b SIP/2.0";
    ASSERT_EQ(sip_startLineParse(start.data(), static_cast<int32_t>(start.size()), m.get()), 0);
    ASSERT_EQ(sip_msgAddHdr(m.get(), "v", "SIP/2.0/UDP h;branch=z9hG4bK1"), 0);
    ASSERT_EQ(sip_msgAddHdr(m.get(), "To", "<sip:a@b>"), 0);
    ASSERT_EQ(sip_msgAddHdr(m.get(), "From", "<sip:c@d>;tag=7"), 0);
    ASSERT_EQ(sip_msgAddHdr(m.get(), "Call-ID", "id"), 0);
    ASSERT_EQ(sip_msgAddHdr(m.get(), "CSeq", "1 OPTIONS"), 0);
    ASSERT_EQ(sip_msgAddHdr(m.get(), "Max-Forwards", "70"), 0);
    ASSERT_EQ(sip_msgAddHdr(m.get(), "Content-Length", "0"), 0);
    // Headers come out sorted by name and not in the order they were added: Via went in first and
    // is printed last. Case is ignored in sorting, since a plain byte comparison would put "CSeq"
    // ahead of "Content-Length". The "v" given above appears under its full name.
    const std::string expected = crlf(
        "OPTIONS sip:a@b SIP/2.0\n"
        "Call-ID: id\n"
        "Content-Length: 0\n"
        "CSeq: 1 OPTIONS\n"
        "From: <sip:c@d>;tag=7\n"
        "Max-Forwards: 70\n"
        "To: <sip:a@b>\n"
        "Via: SIP/2.0/UDP h;branch=z9hG4bK1\n"
        "\n");
    EXPECT_EQ(print(m.get()), expected);
    std::string buf(expected.size(), '\0');
    LogCapture log;
    // The text alone would fit exactly, but the terminating NUL needs one more byte. The call
    // fails with -59 at this size and succeeds at size + 1.
    EXPECT_EQ(sip_msgPrint(m.get(), &buf[0], static_cast<int32_t>(expected.size())), -59);
    EXPECT_TRUE(log.contains("Buffer is too short!"));
    buf.resize(expected.size() + 1);
    EXPECT_EQ(sip_msgPrint(m.get(), &buf[0], static_cast<int32_t>(expected.size() + 1)), 0);
}

TEST_F(MessageTest, ClonesAndDiffCopies) {
    ParseResult r = parse(
        crlf(kOptionsHead) +
        crlf("User-Agent: ua\nMax-Forwards: 70\nContent-Type: text/plain\nContent-Length: 5\n\n") + "hello");
    ASSERT_EQ(r.ret, 0);
    NetworkCfg peer{};
    strcpy(peer.ip, "192.0.2.9");
    peer.port = 5062;
    // Peer and local addresses are kept beside the message text and don't appear when it is
    // printed. Comparing the printed forms can't show whether a clone took them over, hence the
    // separate checks.
    sip_msgSetFromIpInfo(r.msg.get(), &peer);
    sip_msgSetLocalIp(r.msg.get(), "127.0.0.1", 9);
    sip_msgSetLocalPort(r.msg.get(), 5060);

    MsgPtr full = newMsg();
    ASSERT_EQ(sip_msgClone(full.get(), r.msg.get()), 0);
    EXPECT_EQ(print(full.get()), print(r.msg.get()));
    NetworkCfg got{};
    sip_msgGetFromIpInfo(full.get(), &got);
    EXPECT_STREQ(got.ip, "192.0.2.9");
    EXPECT_EQ(sip_msgGetLocalPort(full.get()), 5060);
    char ip[32];
    EXPECT_EQ(sip_msgGetLocalIp(full.get(), ip, sizeof ip), 0);
    EXPECT_STREQ(ip, "127.0.0.1");
    EXPECT_EQ(sip_msgGetLocalIp(full.get(), ip, 5), -59);
    EXPECT_EQ(sip_msgValidityCheck(full.get()), 0);  // cached lists re-linked

    MsgPtr noBody = newMsg();
    ASSERT_EQ(sip_msgCloneNoBody(noBody.get(), r.msg.get()), 0);
    // Dropping the body has to bring Content-Length down from 5 to 0 as well, or a receiver on a
    // stream would wait for five bytes that don't come.
    EXPECT_EQ(hdr(noBody.get(), "Content-Length"), "0");
    char body[8];
    EXPECT_EQ(sip_msgGetBody(noBody.get(), body, sizeof body), 0);
    EXPECT_STREQ(body, "");

    MsgPtr lite = newMsg();
    ASSERT_EQ(sip_msgCloneLite(lite.get(), r.msg.get()), 0);
    EXPECT_EQ(sip_msgGetHdrCnt(lite.get(), "User-Agent"), 0);
    EXPECT_EQ(sip_msgGetHdrCnt(lite.get(), "Via"), 1);
    EXPECT_EQ(hdr(lite.get(), "Content-Length"), "0");
    // The lite copy leaves out the User-Agent, the body and the local port, which reads 0, yet
    // keeps enough headers to pass the validity check below.
    EXPECT_EQ(sip_msgGetLocalPort(lite.get()), 0);
    EXPECT_EQ(sip_msgValidityCheck(lite.get()), 0);

    MsgPtr partial = newMsg();
    sip_msgAddHdr(partial.get(), "From", "<sip:other@x>;tag=2");
    MsgPtr src = newMsg();
    sip_msgAddHdr(src.get(), "From", "<sip:a@b>;tag=1");
    sip_msgAddHdr(src.get(), "To", "<sip:c@d>");
    sip_msgAddHdr(src.get(), "User-Agent", "ua");
    ASSERT_EQ(sip_msgCopyDiffHeader(partial.get(), src.get()), 0);
    // Only headers the target lacks are copied. From exists on both sides and keeps the target's
    // value, while To and User-Agent are filled in from the source.
    EXPECT_EQ(hdr(partial.get(), "From"), "<sip:other@x>;tag=2");
    EXPECT_EQ(hdr(partial.get(), "To"), "<sip:c@d>");
    EXPECT_EQ(hdr(partial.get(), "User-Agent"), "ua");
    const char* toTag = nullptr;
    EXPECT_EQ(sip_msgGetToTag(partial.get(), &toTag), -6);  // the cached To list is linked
    EXPECT_EQ(sip_msgClone(nullptr, src.get()), -2);
}

TEST_F(MessageTest, KnownHeaderNamesAreFoundInAnyCase) {
    // The order is part of the test: a name's position is the kind it must report, From being 0,
    // To 1 and so on up to Expires. Insert or move a name here only together with the numbering in
    // the library.
    const char* const known[] = {"From",
                                 "To",
                                 "Contact",
                                 "CSeq",
                                 "Call-ID",
                                 "Max-Forwards",
                                 "Via",
                                 "Route",
                                 "Record-Route",
                                 "Authentication-Info",
                                 "Authorization",
                                 "Proxy-Authenticate",
                                 "Proxy-Authorization",
                                 "WWW-Authenticate",
                                 "Content-Type",
                                 "Content-Length",
                                 "Expires"};
    const char* const multiple[] = {"Accept",     "Accept-Encoding", "Accept-Language",  "Alert-Info",
                                    "Allow",      "Call-Info",       "Content-Encoding", "Content-Language",
                                    "Error-Info", "In-Reply-To",     "Proxy-Require",    "Require",
                                    "Supported",  "Unsupported",     "Warning"};
    auto variants = [](std::string name) {
        std::string upper = name, lower = name;
        for (char& c : upper) c = static_cast<char>(toupper(c));
        for (char& c : lower) c = static_cast<char>(tolower(c));
        return std::vector<std::string>{name, upper, lower};
    };
    int kind = 0;
    for (const char* name : known) {
        for (const std::string& v : variants(name)) {
            const SipHdrName* n = sip_hdrNameLookup(v.data(), static_cast<int32_t>(v.size()));
            ASSERT_NE(n, nullptr) << v;
            EXPECT_STREQ(n->text, name);
            EXPECT_EQ(n->kind, kind) << v;
            // Via and Contact answer 0 as well, although their own codecs accept several values on
            // a line. This query is thus no general test for whether a header may repeat.
            EXPECT_EQ(sip_canBeMultipleHdr(v.data(), static_cast<int32_t>(v.size())), 0) << v;
        }
        // Advances once per name, after all three spellings have been checked against the same
        // kind.
        ++kind;
    }
    for (const char* name : multiple)
        for (const std::string& v : variants(name))
            EXPECT_EQ(sip_canBeMultipleHdr(v.data(), static_cast<int32_t>(v.size())), 1) << v;
    // Near misses and extension names are not known.
    for (const char* other :
         {"Vias", "Vi", "XCSeq", "To-", "User-Agent", "Subject", "Contacts", "Max-Forward"})
        EXPECT_EQ(sip_hdrNameLookup(other, static_cast<int32_t>(strlen(other))), nullptr) << other;
    // Compact forms stand for their full names; x has none.
    const char compact[][2] = {{'c', 'C'}, {'f', 'F'}, {'m', 'M'}, {'v', 'V'}, {'l', 'L'}, {'k', 'K'}};
    for (auto& pair : compact) {
        // The characters come from a two-byte array without a terminating NUL, so the lookup must
        // rely on the length of 1 alone.
        const SipHdrName* lower = sip_hdrNameLookup(&pair[0], 1);
        const SipHdrName* upper = sip_hdrNameLookup(&pair[1], 1);
        ASSERT_NE(lower, nullptr) << pair[0];
        // Pointer equality is meant: both cases lead to the very same table entry.
        EXPECT_EQ(lower, upper);
        EXPECT_STREQ(sip_hdrAbbr2Full(pair[0]), lower->text);
    }
    // A compact form can have a full name that the lookup doesn't know: "Subject" is among the
    // unknown names above.
    EXPECT_STREQ(sip_hdrAbbr2Full('s'), "Subject");
    EXPECT_EQ(sip_hdrNameLookup("x", 1), nullptr);
    EXPECT_EQ(sip_hdrAbbr2Full('x'), nullptr);
}

// A message and everything its parse and later changes add live in its
// arena; what is too large for it comes from the hooks and is freed one by
// one (leak and sanitizer checks see both).
TEST_F(MessageTest, ChangedMessagesOwnWhatTheirChangesAdd) {
    ParseResult r = parse(crlf(kOptionsHead) + crlf("Contact: <sip:a@h>\nContent-Length: 5\n\n") + "hello");
    ASSERT_EQ(r.ret, 0);
    SipMsg* m = r.msg.get();
    ASSERT_NE(m->arena, nullptr);
    // The message object itself lies in the arena it points to, so its memory goes away together
    // with that of its headers.
    EXPECT_EQ(sip_chunkKind(m), SIP_CHUNK_ARENA);
    EXPECT_EQ(sip_chunkKind(sip_findHdrRef(m->via, 0)), SIP_CHUNK_ARENA);
    EXPECT_TRUE(sip_arenaHoldsAll(m->arena));
    ASSERT_EQ(sip_msgSetFromTag(m, "a-much-longer-tag-than-the-record-had-room-for-at-first"), 0);
    ASSERT_EQ(sip_msgAddHdr(m, "Subject", "changed"), 0);
    ASSERT_EQ(sip_msgSetViaHost(m, 0, "a-longer-host-name.example.com", 5070), 0);
    // The new tag and host are longer than the ones they replace and Subject is new, so the
    // setters had to find more room. They took it from the arena as well.
    EXPECT_TRUE(sip_arenaHoldsAll(m->arena));
    const std::string big(5000, 'b');
    ASSERT_EQ(sip_msgSetBody(m, "text/plain", big.data(), static_cast<int32_t>(big.size())), 0);
    // A body of 5000 bytes is too large for the arena. From here on the message owns memory
    // outside it, which must be released separately when it is destroyed.
    EXPECT_FALSE(sip_arenaHoldsAll(m->arena));
    EXPECT_EQ(hdr(m, "Content-Length"), "5000");

    // The thread's scratch text, used by those changes, outlives the message.
    r.msg.reset();
    MsgPtr other = newMsg();
    ASSERT_EQ(sip_msgAddHdr(other.get(), "From", "<sip:x@y>;tag=1"), 0);
    // Calls the same setter that worked on the destroyed message, now on another one. Scratch text
    // living in the first message's arena would be dangling at this point.
    ASSERT_EQ(sip_msgSetFromTag(other.get(), "2"), 0);
    EXPECT_EQ(hdr(other.get(), "From"), "<sip:x@y>;tag=2");
}
