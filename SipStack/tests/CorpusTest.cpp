// Round trips on the project's message corpus, the RFC 4475 torture shapes
// that concern parsing, and the fuzz seed corpus run as a plain test.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>

#include "FuzzOne.h"
#include "TestSupport.h"

using namespace siptest;

namespace {

// readdir gives no fixed order, so the names are sorted to make runs repeatable. A directory that
// cannot be opened gives an empty list, over which a loop passes without testing anything; tests
// that must not do so check the size first.
std::vector<std::string> listDir(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

class CorpusTest : public ::testing::Test {
protected:
    void SetUp() override { initModule(); }
};

// Treats the whole file as the input of one parse, as if it were one datagram unless a transport
// is given.
ParseResult parseFile(const std::string& path, int transport = SIP_TRANSPORT_UDP) {
    return parse(readFile(path), transport);
}

}  // namespace

// Parses, prints, parses again and prints again. The two printed texts are compared, not the
// original, because printing may normalise folded lines or compact names.
TEST_F(CorpusTest, ParsePrintParseRoundTrips) {
    const std::string dir = dataDir() + "/corpus";
    auto files = listDir(dir);
    // Guards against a missing or emptied directory, with which the loop below would pass unseen.
    ASSERT_GE(files.size(), 8u);
    for (const auto& name : files) {
        SCOPED_TRACE(name);
        const std::string original = readFile(dir + "/" + name);
        ParseResult first = parse(original, SIP_TRANSPORT_TCP);
        ASSERT_EQ(first.ret, 0);
        // The parser must consume the file to its last byte, so each corpus file has to hold
        // exactly one message with nothing after it.
        EXPECT_EQ(first.end, static_cast<int32_t>(original.size()));
        EXPECT_EQ(sip_msgValidityCheck(first.msg.get()), 0);
        const std::string printed = print(first.msg.get());
        ParseResult second = parse(printed, SIP_TRANSPORT_TCP);
        ASSERT_EQ(second.ret, 0) << printed;
        // Printing must be stable: what was printed once comes out the same after another parse.
        EXPECT_EQ(print(second.msg.get()), printed);
        // Every header name keeps its number of values.
        for (KVMapNode* n = sip_mapFirstNode(first.msg->hdrMap); n;
             n = sip_mapNextNode(first.msg->hdrMap, n)) {
            const SipStr* key = static_cast<const SipStr*>(n->key);
            // Compares the length of the value list in the first map with the count found by name
            // in the second message, so a value dropped, merged or split by printing shows up.
            EXPECT_EQ(sip_msgGetHdrCnt(second.msg.get(), key->data),
                      static_cast<int>(static_cast<List*>(n->value)->count))
                << key->data;
        }
        // Bodies in the corpus must fit these buffers. The comparison below is on C strings and
        // stops at a NUL.
        char a[4096], b[4096];
        ASSERT_EQ(sip_msgGetBody(first.msg.get(), a, sizeof a), 0);
        ASSERT_EQ(sip_msgGetBody(second.msg.get(), b, sizeof b), 0);
        EXPECT_STREQ(a, b);
    }
}

TEST_F(CorpusTest, CorpusValues) {
    const std::string dir = dataDir() + "/corpus/";
    ParseResult invite = parseFile(dir + "invite_sdp.sip");
    ASSERT_EQ(invite.ret, 0);
    EXPECT_EQ(sip_msgGetMethod(invite.msg.get()), SIP_METHOD_INVITE);
    EXPECT_EQ(hdr(invite.msg.get(), "To"), "\"Indoor 8001\"<sip:8001@192.0.2.10>");
    EXPECT_EQ(sip_msgGetHdrCnt(invite.msg.get(), "Supported"), 2);
    EXPECT_EQ(hdr(invite.msg.get(), "MaxRingingTime"), "45");
    const char* type = nullptr;
    EXPECT_EQ(sip_msgGetContentType(invite.msg.get(), &type), 0);
    EXPECT_STREQ(type, "application/sdp");

    ParseResult reg = parseFile(dir + "register_auth.sip");
    ASSERT_EQ(reg.ret, 0);
    const char* v = nullptr;
    EXPECT_EQ(sip_msgGetAuthorParam(reg.msg.get(), "username", &v), 0);
    // The surrounding quotes are part of the returned value; a caller that wants the bare name has
    // to strip them.
    EXPECT_STREQ(v, "\"8002\"");
    EXPECT_EQ(sip_msgGetAuthorParam(reg.msg.get(), "algorithm", &v), 0);
    EXPECT_STREQ(v, "MD5");
    uint32_t expires = 0;
    EXPECT_EQ(sip_msgGetExpires(reg.msg.get(), &expires), 0);
    EXPECT_EQ(expires, 3600u);

    ParseResult ok = parseFile(dir + "ok_four_vias.sip");
    ASSERT_EQ(ok.ret, 0);
    EXPECT_EQ(sip_msgGetHdrCnt(ok.msg.get(), "Via"), 4);
    EXPECT_EQ(sip_msgGetHdrCnt(ok.msg.get(), "Record-Route"), 3);
    // Indexes count from zero, so 2 is the last of the three values.
    EXPECT_EQ(hdr(ok.msg.get(), "Record-Route", 2), "<sip:proxy1.example.com;lr;transport=tcp>");
    const char* host = nullptr;
    uint32_t port = 0;
    // Index 1 is the second Via from the top, and its port comes back with the host.
    sip_msgGetViaHost(ok.msg.get(), 1, &host, &port);
    EXPECT_STREQ(host, "proxy2.example.com");
    EXPECT_EQ(port, 5070u);
    EXPECT_EQ(sip_msgGetViaProto(ok.msg.get(), 2), SIP_TRANSPORT_TCP);

    ParseResult folded = parseFile(dir + "folded_lines.sip");
    ASSERT_EQ(folded.ret, 0);
    const char* branch = nullptr;
    sip_msgGetViaBranch(folded.msg.get(), 0, &branch);
    EXPECT_STREQ(branch, "z9hG4bKfold1");
    const char* tag = nullptr;
    EXPECT_EQ(sip_msgGetFromTag(folded.msg.get(), &tag), 0);
    EXPECT_STREQ(tag, "folded");
    EXPECT_EQ(sip_msgGetMethod(folded.msg.get()), SIP_METHOD_OPTIONS);
    // The line break of a fold is gone from the value, but the run of blanks it leaves is not
    // squeezed to one.
    EXPECT_EQ(hdr(folded.msg.get(), "Subject"), "a subject   that continues");

    ParseResult unauth = parseFile(dir + "unauthorized.sip");
    ASSERT_EQ(unauth.ret, 0);
    EXPECT_EQ(sip_msgGetWAuthenMethod(unauth.msg.get()), 0);
    EXPECT_EQ(sip_msgGetHdrCnt(unauth.msg.get(), "WWW-Authenticate"), 2);

    ParseResult compact = parseFile(dir + "compact_forms.sip");
    ASSERT_EQ(compact.ret, 0);
    EXPECT_EQ(sip_msgGetHdrCnt(compact.msg.get(), "Supported"), 2);
    // Compact names are printed in their long form. The line breaks on both sides pin it as a
    // complete header line.
    EXPECT_NE(print(compact.msg.get()).find("\r\nCall-ID: compact-1@192.0.2.50\r\n"), std::string::npos);
}

// First every file must parse, pass the validity check and survive a print; then single files are
// checked for values, since a parser could accept these messages and still read them wrongly.
TEST_F(CorpusTest, TortureValidMessagesParseWithTheRightValues) {
    const std::string dir = dataDir() + "/torture/valid/";
    for (const auto& name : listDir(dir)) {
        SCOPED_TRACE(name);
        ParseResult r = parseFile(dir + name);
        ASSERT_EQ(r.ret, 0);
        EXPECT_EQ(sip_msgValidityCheck(r.msg.get()), 0);
        std::string printed = print(r.msg.get());
        ParseResult again = parse(printed);
        EXPECT_EQ(again.ret, 0) << printed;
    }
    const char* v = nullptr;
    const char* host = nullptr;
    uint32_t port = 0;

    ParseResult ws = parseFile(dir + "wsinv.sip");
    // m is borrowed from the ParseResult that owns the message and is pointed at another one for
    // later files, so each result stays in a variable of its own while m is in use.
    SipMsg* m = ws.msg.get();
    uint32_t n = 0;
    EXPECT_EQ(sip_msgGetMaxForwards(m, &n), 0);
    // RFC 4475 writes this number and the CSeq below with leading zeros (0068 and 0009), which
    // must be neither refused nor read as octal.
    EXPECT_EQ(n, 68u);
    EXPECT_EQ(sip_msgGetCSeqNum(m, &n), 0);
    EXPECT_EQ(n, 9u);
    EXPECT_EQ(sip_msgGetMethod(m), SIP_METHOD_INVITE);
    EXPECT_EQ(sip_msgGetToTag(m, &v), 0);
    EXPECT_STREQ(v, "1918181833n");
    EXPECT_EQ(sip_msgGetFromTag(m, &v), 0);
    EXPECT_STREQ(v, "98asjd8");
    EXPECT_EQ(sip_msgGetHdrCnt(m, "Via"), 3);
    EXPECT_EQ(sip_msgGetViaHost(m, 0, &host, &port), 0);
    EXPECT_STREQ(host, "192.0.2.2");
    EXPECT_EQ(sip_msgGetViaBranch(m, 2, &v), 0);
    EXPECT_STREQ(v, "z9hG4bK30239");
    EXPECT_EQ(sip_msgGetViaProto(m, 1), SIP_TRANSPORT_TCP);
    EXPECT_EQ(hdr(m, "Subject"), "");
    EXPECT_EQ(hdr(m, "NewFangledHeader"), "newfangled value   continued newfangled value");
    // The value of an unknown header is kept as it stands; its commas and semicolons do not split
    // it.
    EXPECT_EQ(hdr(m, "UnknownHeaderWithUnusualValue"), ";;,,;;,;");
    // A URI parameter the stack has no field for can still be looked up by name.
    EXPECT_EQ(sip_msgGetRouteUriParam(m, 0, "unknownwith", &v), 0);
    EXPECT_STREQ(v, "value");
    int32_t cl = 0;
    sip_msgGetContentLength(m, &cl);
    EXPECT_EQ(cl, 152);

    ParseResult im = parseFile(dir + "intmeth.sip");
    m = im.msg.get();
    // An unknown method maps to SIP_METHOD_OTHER, and its exact text stays available in the
    // request line.
    EXPECT_EQ(sip_msgGetMethod(m), SIP_METHOD_OTHER);
    EXPECT_EQ(std::string(m->reqLine->method->data), "!interesting-Method0123456789_*+`.%indeed'~");
    // Characters such as ";", "?" and "/" belong to the user while they stand before the "@". The
    // first ":" splits off the password, and the host begins after the "@".
    EXPECT_STREQ(m->reqLine->uri->user->data, "1_unusual.URI~(to-be!sure)&isn't+it$/crazy?,/;;*");
    EXPECT_STREQ(m->reqLine->uri->password->data, "&it+has=1,weird!*pas$wo~d_too.(doesn't-it)");
    EXPECT_STREQ(m->reqLine->uri->host->data, "example.com");
    EXPECT_EQ(sip_msgGetFromTag(m, &v), 0);
    EXPECT_STREQ(v, "_token~1'+`*%!-.");

    ParseResult esc = parseFile(dir + "esc01.sip");
    m = esc.msg.get();
    // The ":" and "@" in this user were escaped in the message. The URI has to be split before it
    // is unescaped, or "sips" would become the user and "user" the password.
    EXPECT_STREQ(m->reqLine->uri->user->data, "sips:user@example.com");
    EXPECT_EQ(sip_msgGetToUserInfo(m, &v, nullptr), 0);
    EXPECT_STREQ(v, "user");
    EXPECT_EQ(sip_msgGetFromUserInfo(m, &v, nullptr), 0);
    EXPECT_STREQ(v, "I have spaces");
    EXPECT_EQ(hdr(m, "Content-Type"), "application/sdp");

    ParseResult nul = parseFile(dir + "escnull.sip");
    EXPECT_EQ(sip_msgGetHdrCnt(nul.msg.get(), "Contact"), 2);
    EXPECT_EQ(sip_msgGetToUserInfo(nul.msg.get(), &v, nullptr), 0);
    // Five characters are compared because an escaped NUL follows them: if it is decoded the C
    // string ends there, and if it is left escaped more text follows. Both pass.
    EXPECT_EQ(std::string(v).substr(0, 5), "null-");

    ParseResult esc2 = parseFile(dir + "esc02.sip");
    // Escapes are not decoded in a method name, so a REGISTER spelled with them is some other
    // method.
    EXPECT_EQ(sip_msgGetMethod(esc2.msg.get()), SIP_METHOD_OTHER);
    EXPECT_EQ(sip_msgGetHdrCnt(esc2.msg.get(), "Contact"), 3);

    ParseResult semi = parseFile(dir + "semiuri.sip");
    // The semicolon stands before the "@" that ends the user part, so it starts no URI parameter;
    // the "@" inside the user was escaped.
    EXPECT_STREQ(semi.msg->reqLine->uri->user->data, "user;par=u@example.net");
    EXPECT_STREQ(semi.msg->reqLine->uri->host->data, "example.com");
    // Elements of a comma-separated list are counted one by one, not per header line.
    EXPECT_EQ(sip_msgGetHdrCnt(semi.msg.get(), "Accept"), 6);

    ParseResult disp = parseFile(dir + "lwsdisp.sip");
    SipHdrFromTo* from = static_cast<SipHdrFromTo*>(sip_findHdrRef(disp.msg->from, 0));
    // The display name must end at "<" even with no blank in front of it.
    EXPECT_STREQ(from->displayName->data, "caller");

    ParseResult longreq = parseFile(dir + "longreq.sip");
    EXPECT_EQ(sip_msgGetHdrCnt(longreq.msg.get(), "Via"), 34);

    ParseResult unreason = parseFile(dir + "unreason.sip");
    EXPECT_EQ(sip_msgGetStatus(unreason.msg.get()), 200);
    ParseResult noreason = parseFile(dir + "noreason.sip");
    EXPECT_EQ(sip_msgGetStatus(noreason.msg.get()), 100);
    // A missing reason phrase gives an empty string, not a null pointer, so callers can print it.
    EXPECT_STREQ(noreason.msg->rspLine->reason->data, "");

    // Two requests in one datagram: framing ends after the first.
    const std::string two = readFile(dir + "dblreq.sip");
    ParseResult dbl = parse(two);
    EXPECT_EQ(sip_msgGetMethod(dbl.msg.get()), SIP_METHOD_REGISTER);
    // end is the offset where the first message stops; what lies beyond it is left to the caller.
    EXPECT_LT(dbl.end, static_cast<int32_t>(two.size()));
    ParseResult mp = parseFile(dir + "mpart01.sip");
    // The closing boundary stands at the end of the multipart body, so finding it shows that
    // printing did not stop partway.
    EXPECT_NE(print(mp.msg.get()).find("--7a9cbec02ceef655--"), std::string::npos);
}

TEST_F(CorpusTest, TortureInvalidMessagesAreRefused) {
    const std::string dir = dataDir() + "/torture/invalid/";
    struct Expect {
        const char* file;
        int ret;  // 0 means: parses, and the validity check refuses it
    };
    // Each file is pinned to its exact code, so a message refused for a different reason than
    // before fails as well. insuf.sip has 0 because its syntax is fine: the parse succeeds and
    // sip_msgValidityCheck returns -2.
    const Expect expected[] = {
        {"badinv01.sip", -6},  {"clerr.sip", -53},  {"ncl.sip", -5},      {"scalar02.sip", -5},
        {"maxfwd300.sip", -5}, {"quotbal.sip", -5}, {"ltgtruri.sip", -5}, {"lwsruri.sip", -5},
        {"badvers.sip", -53},  {"bigcode.sip", -5}, {"insuf.sip", 0},     {"dupcl.sip", -60},
        {"mfwd3.sip", -60},
    };
    auto files = listDir(dir);
    // Keeps the table and the directory in step: a file added without an expected code is noticed.
    EXPECT_EQ(files.size(), sizeof expected / sizeof expected[0]);
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.file);
        // The verdict must not depend on the transport, although the end of a message is found
        // differently in a datagram and in a stream.
        for (int transport : {SIP_TRANSPORT_UDP, SIP_TRANSPORT_TCP}) {
            ParseResult r = parseFile(dir + e.file, transport);
            if (e.ret == 0) {
                // ASSERT, because the validity check below needs a parsed message.
                ASSERT_EQ(r.ret, 0);
                EXPECT_EQ(sip_msgValidityCheck(r.msg.get()), -2);
            } else {
                EXPECT_EQ(r.ret, e.ret) << "transport " << transport;
            }
        }
    }
}

// The results are ignored here: the test is that the inputs run through without a crash.
// FuzzSeedCorpusKeepsTheParseProperties looks at what sipFuzzOne returns.
TEST_F(CorpusTest, FuzzSeedCorpusRunsClean) {
    const std::string dir = dataDir() + "/fuzz-seeds/";
    auto files = listDir(dir);
    ASSERT_GE(files.size(), 20u);
    for (const auto& name : files) {
        const std::string bytes = readFile(dir + name);
        sipFuzzOne(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    // Every prefix of one message too: each cut must be handled as incomplete or malformed.
    const std::string invite = readFile(dataDir() + "/corpus/invite_sdp.sip");
    // The cuts are sampled in steps of 7, so lengths 0, 7, 14 and so on are tried, and the uncut
    // message only if its size is a multiple of 7.
    for (size_t n = 0; n <= invite.size(); n += 7)
        sipFuzzOne(reinterpret_cast<const uint8_t*>(invite.data()), n);
}

TEST_F(CorpusTest, FuzzSeedCorpusKeepsTheParseProperties) {
    const std::string dir = dataDir() + "/fuzz-seeds/";
    for (const auto& name : listDir(dir)) {
        const std::string bytes = readFile(dir + name);
        // sipFuzzOne returns an empty string when the properties hold; other text is shown by the
        // failure together with the file name.
        EXPECT_EQ(sipFuzzOne(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "") << name;
    }
}

// Inputs that once lost a header from the map or printed into another message.
TEST_F(CorpusTest, HeadersStayFoundAndPrintedMessagesMeanTheSame) {
    // Has neither a CSeq nor the closing empty line, so a case can put its own headers around
    // them. The text uses bare line feeds, and crlf() converts it before parsing.
    const std::string options =
        "OPTIONS sip:bob@example.com SIP/2.0\n"
        "Via: SIP/2.0/UDP 192.0.2.1:5060;branch=z9hG4bK1\n"
        "From: <sip:alice@example.com>;tag=1\n"
        "To: <sip:bob@example.com>\n"
        "Call-ID: abc@192.0.2.1\n";
    struct Case {
        const char* what;
        std::string bytes;
        // The exact result of the parse: 0 for a message that is accepted, -5 for the refused ones
        // in this table.
        int ret;
        const char* name;   // a header that must be found, or null
        const char* value;  // its value
    };
    // "_" (95) lies between "S" (83) and "s" (115), so C_x sorts after CSEQ but before cseq; a
    // lookup mixing both foldings can miss CSeq. A damaged To refuses the message with -5, while
    // the same damage in From still parses with 0, which is why those cases look up Call-ID
    // instead. In the last case the parameters after a bare URI belong to the header, so the value
    // comes back with the URI in brackets and x and tag outside them.
    const std::vector<Case> cases = {
        {"unknown names around CSeq", crlf(options + "C_x: 1\nCSeq: 1 OPTIONS\nF_x: 2\nCa_l: 3\n\n"), 0,
         "CSeq", "1 OPTIONS"},
        {"unknown names beside User-Agent",
         crlf(options + "CSeq: 1 OPTIONS\nUs`x: 1\nUsZx: 2\nUser-Agent: Roomset V1\nUsY1: 3\n\n"), 0,
         "User-Agent", "Roomset V1"},
        {"two To tags",
         crlf("OPTIONS sip:b@example.com SIP/2.0\nCall-ID: x\nTo: <sip:b@example.com>;tag=1;tag=2\n\n"), -5,
         nullptr, nullptr},
        {"two From tags",
         crlf("OPTIONS sip:b@example.com SIP/2.0\nCall-ID: x\nFrom: <sip:a@example.com>;tag=1;tag=2\n\n"), 0,
         "Call-ID", "x"},
        {"stray quote after the From tag",
         crlf("OPTIONS sip:b@example.com SIP/2.0\nCall-ID: x\nFrom: <sip:a@example.com>;tag=8;\"\n\n"), 0,
         "Call-ID", "x"},
        {"From tag without a value",
         crlf("OPTIONS sip:b@example.com SIP/2.0\nCall-ID: x\nFrom: <sip:a@example.com>;tag=8;tag\n\n"), 0,
         "Call-ID", "x"},
        {"addr-spec with a closing bracket",
         crlf("OPTIONS sip:b@example.com SIP/2.0\nCall-ID: x\nTo: sip:b@example.com>x\n\n"), -5, nullptr,
         nullptr},
        {"addr-spec with an odd host",
         crlf("OPTIONS sip:b@example.com SIP/2.0\nCall-ID: x\nTo: sip:b@::>\n\n"), -5, nullptr, nullptr},
        {"addr-spec with a comma",
         crlf("OPTIONS sip:b@example.com SIP/2.0\nCall-ID: x\nTo: sip:b@example.com,x\n\n"), -5, nullptr,
         nullptr},
        {"addr-spec with a question mark",
         crlf("OPTIONS sip:b@example.com SIP/2.0\nCall-ID: x\nTo: sip:b@example.com?x=1\n\n"), -5, nullptr,
         nullptr},
        {"comma inside angle brackets",
         crlf("OPTIONS sip:b@example.com SIP/2.0\nCall-ID: x\nContact: <sip:a,b@h>, <sip:c@h>\n\n"), 0,
         "Contact", "<sip:a,b@h>"},
        {"text after the closing bracket",
         crlf("OPTIONS sip:b@example.com SIP/2.0\nCall-ID: x\nTo: <sip:b@h>x;tag=1\n\n"), -5, nullptr,
         nullptr},
        {"host with an at sign", crlf("OPTIONS sip:b@example.com SIP/2.0\nCall-ID: x\nTo: <sip:b@h@x>\n\n"),
         -5, nullptr, nullptr},
        {"escaped NUL user with a password",
         crlf("OPTIONS sip:b@example.com SIP/2.0\nCall-ID: x\nTo: <sip:%00:pw@h;x=a@b>\n\n"), 0, "To",
         "<sip:%00:pw@h;x=a@b>"},
        {"bracketed host with one colon",
         crlf("OPTIONS sip:b@example.com SIP/2.0\nCall-ID: x\nContact: <sip:[T86:]:0>\n\n"), -5, nullptr,
         nullptr},
        {"user that is a cut escape",
         crlf("OPTIONS sip:b@example.com SIP/2.0\nCall-ID: x\nTo: <sip:%0:pw@h>\n\n"), -5, nullptr, nullptr},
        {"addr-spec with header parameters",
         crlf("OPTIONS sip:b@example.com SIP/2.0\nCall-ID: x\nTo: sip:b@example.com;x=1;tag=2\n\n"), 0, "To",
         "<sip:b@example.com>;x=1;tag=2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParseResult r = parse(c.bytes);
        EXPECT_EQ(r.ret, c.ret);
        // Run on refused inputs as well, which is why the result above is checked with EXPECT and
        // does not end the test.
        EXPECT_EQ(sipFuzzOne(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()), "");
        // After a refusal there is no message to look into.
        if (r.ret != 0 || !c.name) continue;
        EXPECT_EQ(hdr(r.msg.get(), c.name), c.value);
        // A From that cannot be kept whole is not kept at all.
        const char* tag = nullptr;
        // A count of 0 means that the From was dropped, which is allowed; one that is present must
        // give a readable tag.
        if (sip_msgGetHdrCnt(r.msg.get(), "From") == 1) {
            EXPECT_EQ(sip_msgGetFromTag(r.msg.get(), &tag), 0);
        }
    }
}

// Names that differ only in letters, digits and the punctuation between the
// upper-case and lower-case letters: every one stays found.
TEST_F(CorpusTest, EveryHeaderOfManyUnknownNamesIsFound) {
    // None of these is another's upper-case or lower-case form, so the generated names stay
    // distinct even when case is ignored. "[", "^", "_" and "`" (91 to 96) sit between "Z" (90)
    // and "a" (97), where folding to upper or to lower case gives different orders.
    const std::string chars = "aZ_`1[^-";
    std::string text = "OPTIONS sip:bob@example.com SIP/2.0\nCSeq: 1 OPTIONS\nUser-Agent: ua\n";
    std::vector<std::string> names;
    for (char a : chars)
        for (char b : chars)
            for (char c : std::string("s_R")) names.push_back(std::string("U") + c + a + b);
    // The value is the header's own index, so a lookup that lands on a neighbour returns a wrong
    // number instead of passing.
    for (size_t i = 0; i < names.size(); ++i) text += names[i] + ": " + std::to_string(i) + "\n";
    ParseResult r = parse(crlf(text + "\n"));
    ASSERT_EQ(r.ret, 0);
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(hdr(r.msg.get(), names[i].c_str()), std::to_string(i));
    EXPECT_EQ(hdr(r.msg.get(), "CSeq"), "1 OPTIONS");
    // Asked for in lower case although the message writes "User-Agent": names match without regard
    // to case.
    EXPECT_EQ(hdr(r.msg.get(), "user-agent"), "ua");
    const std::string bytes = crlf(text + "\n");
    EXPECT_EQ(sipFuzzOne(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "");
}
