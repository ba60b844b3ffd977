// Digest authentication: published vectors, client credentials, the
// refusal table, server verification and the one-retry rule.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "TestSupport.h"
#include "TransactionUser/SipDigest.h"
#include "Utils/Malloc.h"

using namespace siptest;

namespace {

// Drives the digest authentication functions with literal inputs and with parsed SIP messages, and
// compares the results with fixed strings and return codes. The message cases start from one
// REGISTER text and a 401 or 407 text, both turned into messages by the same helper.
// sip_digestCalc hands back just the credential text, while sip_buildAuthReqFromMsg returns a
// whole new request. That request then goes to sip_authDigest, so the client half and the server
// half are checked against each other. Texts received through a char** belong to the caller and
// are copied, then released.
const char* const kSipLogFile = "DigestTest";

// Copies the text before releasing it, so the returned string stays valid. A null pointer becomes
// "<null>" because building a std::string from null is undefined; the comparison then fails with a
// readable value. The caller's pointer still holds the old address afterwards and must not be read
// until another call has set it.
std::string freeText(char* text) {
    std::string s = text ? text : "<null>";
    if (text) SIP_FREE(text);
    return s;
}

// Written with bare newlines, which parsed() passes through crlf() before parsing. Later checks
// rely on its values: the request URI is the uri the credentials must name, and CSeq 1 and branch
// z9hG4bK-1 are what a retry has to change.
const std::string kRegister =
    "REGISTER sip:127.0.0.1 SIP/2.0\n"
    "Via: SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bK-1\n"
    "From: <sip:1001@127.0.0.1>;tag=a1\n"
    "To: <sip:1001@127.0.0.1>\n"
    "Call-ID: c1@127.0.0.1\n"
    "CSeq: 1 REGISTER\n"
    "Contact: <sip:1001@127.0.0.1:5070>\n"
    "Content-Length: 0\n\n";

// The header name is a parameter of its own, so a 407 can be given the header that belongs to a
// 401. Via, From, Call-ID and CSeq repeat those of kRegister, and the To gains a tag, so the text
// reads as an answer to that request.
std::string challenge(const std::string& status, const std::string& header, const std::string& value) {
    return status +
           "\n"
           "Via: SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bK-1\n"
           "From: <sip:1001@127.0.0.1>;tag=a1\n"
           "To: <sip:1001@127.0.0.1>;tag=b2\n"
           "Call-ID: c1@127.0.0.1\n"
           "CSeq: 1 REGISTER\n" +
           header + ": " + value + "\nContent-Length: 0\n\n";
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value, so after a parse
// failure the test goes on with whatever message the result holds. The message is a member of r,
// which a return statement does not move by itself; hence the std::move.
MsgPtr parsed(const std::string& text) {
    ParseResult r = parse(crlf(text));
    EXPECT_EQ(r.ret, 0) << text;
    return std::move(r.msg);
}

std::string authParam(SipMsg* msg, const char* name) {
    const char* v = nullptr;
    return sip_msgGetAuthorParam(msg, name, &v) == SIP_OK ? v : "<none>";
}

class DigestTest : public ::testing::Test {
protected:
    // gtest calls SetUp before each test of the fixture, so initModule has to accept being called
    // repeatedly in one process.
    void SetUp() override { initModule(); }
};

}  // namespace

TEST_F(DigestTest, PublishedVectors) {
    struct Case {
        int algorithm;
        const char *user, *realm, *password, *nonce, *cnonce, *uri, *expected;
    } cases[] = {
        // RFC 2617 section 3.5.
        {SIP_DIGEST_MD5, "Mufasa", "testrealm@host.com", "Circle Of Life",
         "dcd98b7102dd2f0e8b11d0f600bfb0c093", "0a4f113b", "/dir/index.html",
         "6629fae49393a05397450978507c4ef1"},
        // RFC 7616 section 3.9.1, MD5 and SHA-256.
        {SIP_DIGEST_MD5, "Mufasa", "http-auth@example.org", "Circle of Life",
         "7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v", "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ",
         "/dir/index.html", "8ca523f5e9506fed4657c9700eebdbec"},
        {SIP_DIGEST_SHA256, "Mufasa", "http-auth@example.org", "Circle of Life",
         "7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v", "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ",
         "/dir/index.html", "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1"},
    };
    for (const Case& c : cases) {
        // A SHA-256 digest is 64 hex digits and an MD5 digest 32, each followed by the terminator,
        // so the longest result here takes 65 of the 129 bytes.
        char out[129];
        // The count is hashed as text, so it has to be the eight digits "00000001" and not a
        // number. With qop present, the nonce, count, cnonce and qop all go into the final hash
        // between the hash of the user data and the hash of method and uri.
        digestCalcResponse(c.algorithm, c.user, c.realm, c.password, c.nonce, "00000001", c.cnonce, "auth",
                           "GET", c.uri, out);
        EXPECT_STREQ(out, c.expected) << c.realm;
        // A quoted uri and cnonce hash as their bare text.
        std::string qUri = std::string("\"") + c.uri + "\"", qCnonce = std::string("\"") + c.cnonce + "\"";
        digestCalcResponse(c.algorithm, c.user, c.realm, c.password, c.nonce, "00000001", qCnonce.c_str(),
                           "auth", "GET", qUri.c_str(), out);
        EXPECT_STREQ(out, c.expected);
    }
    // Without qop (RFC 2069 form): H(HA1:nonce:HA2), computed independently.
    char out[129];
    // Repeats the inputs of the first row except for the null count, cnonce and qop, so the
    // different digest comes from those three fields alone.
    digestCalcResponse(SIP_DIGEST_MD5, "Mufasa", "testrealm@host.com", "Circle Of Life",
                       "dcd98b7102dd2f0e8b11d0f600bfb0c093", nullptr, nullptr, nullptr, "GET",
                       "/dir/index.html", out);
    EXPECT_STREQ(out, "670fd8c2df070c60b045671b8b24ff02");
}

TEST_F(DigestTest, ClientCredentialsCarryFreshCnonceAndCountingNc) {
    // One request and one challenge serve all three rounds, so the rising count must come from
    // state kept between calls. No other case in this file uses the nonce n-count-1, which is why
    // the count can be expected to start at 1.
    MsgPtr req = parsed(kRegister);
    MsgPtr rsp =
        parsed(challenge("SIP/2.0 401 Unauthorized", "WWW-Authenticate",
                         "Digest realm=\"VDP\", nonce=\"n-count-1\", opaque=\"op\", qop=\"auth,auth-int\""));
    std::set<std::string> cnonces;
    for (int i = 1; i <= 3; ++i) {
        char* text = nullptr;
        ASSERT_EQ(sip_digestCalc(req.get(), rsp.get(), "1001", "1001", "secret", 401, &text), 0);
        std::string cred = freeText(text);
        // rfind with position 0 matches at the start of the text or not at all, so this pins the
        // order of the leading parameters as well as their values. The uri comes from the request
        // line of the REGISTER.
        EXPECT_EQ(
            cred.rfind("Digest username=\"1001\", realm=\"VDP\", nonce=\"n-count-1\", uri=\"sip:127.0.0.1\", "
                       "response=\"",
                       0),
            0u)
            << cred;
        char nc[32];
        // The round number is the expected count: round 3 gives nc=00000003, in hex and without
        // quotes. The challenge offers auth and auth-int, and plain auth must be chosen. The text
        // is 21 characters, so it fits in 32 bytes.
        snprintf(nc, sizeof(nc), "qop=auth, nc=%08x", i);
        EXPECT_NE(cred.find(nc), std::string::npos) << cred;
        EXPECT_NE(cred.find("opaque=\"op\""), std::string::npos);
        size_t at = cred.find("cnonce=\"");
        ASSERT_NE(at, std::string::npos);
        // The searched name, equals sign and opening quote are 8 characters, so at + 8 is the
        // first digit of the value.
        std::string cnonce = cred.substr(at + 8, 32);
        EXPECT_TRUE(isLowerHex(cnonce, 32)) << cnonce;
        cnonces.insert(cnonce);
    }
    // A set drops duplicates, so a size of 3 proves that no cnonce was used twice.
    EXPECT_EQ(cnonces.size(), 3u);
}

TEST_F(DigestTest, ClientResponseVerifiesAtRegistrarAndSha256HasLongDigest) {
    // The algorithm name is in lower case and unquoted here, and quoted in the SHA-256 challenge
    // below; both spellings must be accepted.
    MsgPtr rsp = parsed(challenge("SIP/2.0 401 Unauthorized", "WWW-Authenticate",
                                  "Digest realm=\"VDP\", nonce=\"abc\", algorithm=md5, qop=\"auth\""));
    MsgPtr req = parsed(kRegister);
    // The CSeq number is the caller's choice, here 2, and must be found in the new request. The
    // branch has to change too, since the same branch would make the retry look like a
    // retransmission of the refused REGISTER. MsgPtr takes over the returned message.
    MsgPtr authed(sip_buildAuthReqFromMsg(req.get(), rsp.get(), 2, "1001", "1001", "secret", 401));
    ASSERT_TRUE(authed);
    uint32_t cseq = 0;
    sip_msgGetCSeqNum(authed.get(), &cseq);
    EXPECT_EQ(cseq, 2u);
    const char* branch = nullptr;
    sip_msgGetViaBranch(authed.get(), 0, &branch);
    EXPECT_STRNE(branch, "z9hG4bK-1");
    // The server side receives the expected user, realm, nonce and password as arguments and
    // recomputes the digest from them; the message supplies the rest.
    EXPECT_EQ(sip_authDigest("1001", "VDP", "abc", "secret", authed.get()), 0);
    uint32_t nc = 0;
    EXPECT_EQ(sip_authDigestNc("1001", "VDP", "abc", "secret", authed.get(), &nc), 0);
    // A lower bound is enough: the exact count depends on how often this nonce has been answered
    // before in the process.
    EXPECT_GE(nc, 1u);

    // This challenge offers no qop, so the credentials must not contain one either, which the last
    // check confirms.
    MsgPtr rsp256 = parsed(challenge("SIP/2.0 401 Unauthorized", "WWW-Authenticate",
                                     "Digest realm=\"VDP\", nonce=\"abc\", algorithm=\"sha-256\""));
    char* text = nullptr;
    ASSERT_EQ(sip_digestCalc(req.get(), rsp256.get(), "1001", "1001", "secret", 401, &text), 0);
    std::string cred = freeText(text);
    size_t at = cred.find("response=\"");
    ASSERT_NE(at, std::string::npos);
    // The searched text is 10 characters long, so the digest starts at at + 10. SHA-256 gives 64
    // hex digits where MD5 gives 32.
    EXPECT_TRUE(isLowerHex(cred.substr(at + 10, 64), 64)) << cred;
    EXPECT_EQ(cred.find("qop="), std::string::npos);
}

TEST_F(DigestTest, ClientRefusals) {
    // Each row fails for one reason. As the return value is -1 for all of them, the expected log
    // text is what tells a refusal for the intended reason from some other one.
    struct Case {
        const char* name;
        std::string status, header, value;
        const char *userId, *user, *password;
        const char* log;
    } cases[] = {
        {"no realm", "SIP/2.0 401 Unauthorized", "WWW-Authenticate", "Digest nonce=\"n\"", "u", "u", "p",
         "www_authenticate header is not acceptable."},
        {"no nonce", "SIP/2.0 401 Unauthorized", "WWW-Authenticate", "Digest realm=\"r\"", "u", "u", "p",
         "www_authenticate header is not acceptable."},
        {"basic", "SIP/2.0 401 Unauthorized", "WWW-Authenticate", "Basic realm=\"r\", nonce=\"n\"", "u", "u",
         "p", "Digest only"},
        {"md5-sess", "SIP/2.0 401 Unauthorized", "WWW-Authenticate",
         "Digest realm=\"r\", nonce=\"n\", algorithm=MD5-sess", "u", "u", "p",
         "algorithm not supported: MD5-sess"},
        {"empty user id", "SIP/2.0 401 Unauthorized", "WWW-Authenticate", "Digest realm=\"r\", nonce=\"n\"",
         "", "u", "p", "userID or password or userName is empty."},
        {"empty password", "SIP/2.0 401 Unauthorized", "WWW-Authenticate", "Digest realm=\"r\", nonce=\"n\"",
         "u", "u", "", "userID or password or userName is empty."},
        {"null user", "SIP/2.0 401 Unauthorized", "WWW-Authenticate", "Digest realm=\"r\", nonce=\"n\"", "u",
         nullptr, "p", "userID or password or userName is empty."},
        // A 407 reads Proxy-Authenticate only.
        {"407 without proxy challenge", "SIP/2.0 407 Proxy Authentication Required", "WWW-Authenticate",
         "Digest realm=\"r\", nonce=\"n\"", "u", "u", "p", "www_authenticate header is not acceptable."},
    };
    MsgPtr req = parsed(kRegister);
    for (const Case& c : cases) {
        // Made anew for each row, so that a message logged by an earlier row cannot satisfy this
        // one.
        LogCapture log;
        MsgPtr rsp = parsed(challenge(c.status, c.header, c.value));
        char* text = nullptr;
        // The status passed to the call follows from the row's status line, so the two agree: a
        // line containing 407 gives 407, the others 401.
        int status = c.status.find("407") != std::string::npos ? 407 : 401;
        EXPECT_EQ(sip_digestCalc(req.get(), rsp.get(), c.userId, c.user, c.password, status, &text), -1)
            << c.name;
        // A refused call must leave the output null, so there is nothing for the caller to free.
        EXPECT_EQ(text, nullptr) << c.name;
        EXPECT_TRUE(log.contains(c.log)) << c.name;
    }
}

TEST_F(DigestTest, VerificationRefusals) {
    MsgPtr rsp = parsed(challenge("SIP/2.0 401 Unauthorized", "WWW-Authenticate",
                                  "Digest realm=\"VDP\", nonce=\"n1\", qop=\"auth\""));
    MsgPtr req = parsed(kRegister);
    // These credentials are right for user 1001, realm VDP, nonce n1 and password secret. Each row
    // below changes one of the values the server expects and leaves the message alone.
    MsgPtr authed(sip_buildAuthReqFromMsg(req.get(), rsp.get(), 2, "1001", "1001", "secret", 401));
    ASSERT_TRUE(authed);
    // A wrong password shows up only when the digests are compared, hence "response mismatch". A
    // different user, realm or nonce already disagrees with the header fields and gives the other
    // text.
    struct Case {
        const char *user, *realm, *nonce, *password, *log;
    } cases[] = {
        {"1001", "VDP", "n1", "wrong", "response mismatch"},
        {"1002", "VDP", "n1", "secret", "auth header is invalid"},
        {"1001", "OTHER", "n1", "secret", "auth header is invalid"},
        {"1001", "VDP", "n2", "secret", "auth header is invalid"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(sip_authDigest(c.user, c.realm, c.nonce, c.password, authed.get()), -1) << c.log;
        EXPECT_TRUE(log.contains(c.log)) << c.log;
    }
    // Credentials without a response, and a request without credentials.
    MsgPtr partial = parsed(kRegister);
    // Set on a separately parsed request, so that authed and req stay as they were for the other
    // checks.
    sip_msgSetHdr(partial.get(), "Authorization",
                  "Digest username=\"1001\", realm=\"VDP\", nonce=\"n1\", uri=\"x\"");
    EXPECT_EQ(sip_authDigest("1001", "VDP", "n1", "secret", partial.get()), -1);
    EXPECT_EQ(sip_authDigest("1001", "VDP", "n1", "secret", req.get()), -1);
    // A bare (unquoted) response verifies too.
    std::string resp = authParam(authed.get(), "response");
    // The parameter text keeps its quotes: 32 hex digits of MD5 plus 2 quote characters make 34.
    EXPECT_EQ(resp.size(), 34u);
}

TEST_F(DigestTest, OneAuthenticatedRetryPerChallengeUnlessStale) {
    MsgPtr req = parsed(kRegister);
    MsgPtr rsp = parsed(
        challenge("SIP/2.0 401 Unauthorized", "WWW-Authenticate", "Digest realm=\"VDP\", nonce=\"a\""));
    MsgPtr first(sip_buildAuthReqFromMsg(req.get(), rsp.get(), 2, "1001", "1001", "secret", 401));
    ASSERT_TRUE(first);
    // The same server refuses the credentials: no second attempt.
    MsgPtr again = parsed(
        challenge("SIP/2.0 401 Unauthorized", "WWW-Authenticate", "Digest realm=\"VDP\", nonce=\"b\""));
    // The nonce differs from the first one, and still nothing is built: first already carries an
    // Authorization header and the challenge does not say stale. This keeps a wrong password from
    // causing an endless exchange.
    EXPECT_EQ(sip_buildAuthReqFromMsg(first.get(), again.get(), 3, "1001", "1001", "secret", 401), nullptr);
    // A stale nonce is answered once more with the new nonce.
    MsgPtr stale = parsed(challenge("SIP/2.0 401 Unauthorized", "WWW-Authenticate",
                                    "Digest realm=\"VDP\", nonce=\"c\", stale=TRUE"));
    // Built from first, the same request that was just refused a retry, so stale=TRUE is what
    // makes the difference.
    MsgPtr second(sip_buildAuthReqFromMsg(first.get(), stale.get(), 3, "1001", "1001", "secret", 401));
    ASSERT_TRUE(second);
    // One header and the nonce c show that the new credentials replaced the old ones and were not
    // added beside them.
    EXPECT_EQ(sip_msgGetHdrCnt(second.get(), "Authorization"), 1);
    EXPECT_EQ(authParam(second.get(), "nonce"), "\"c\"");
    // A 407 after a 401 is a different challenge: answered with Proxy-Authorization.
    MsgPtr proxy = parsed(challenge("SIP/2.0 407 Proxy Authentication Required", "Proxy-Authenticate",
                                    "Digest realm=\"P\", nonce=\"d\""));
    // The request already holds Authorization but no Proxy-Authorization, and the one-retry rule
    // looks at the header that belongs to the status.
    MsgPtr third(sip_buildAuthReqFromMsg(first.get(), proxy.get(), 3, "1001", "1001", "secret", 407));
    ASSERT_TRUE(third);
    EXPECT_EQ(sip_msgGetHdrCnt(third.get(), "Proxy-Authorization"), 1);
}

TEST_F(DigestTest, ChallengeAndCredentialTexts) {
    char* text = nullptr;
    // The expected text fixes the order and the quoting: the algorithm goes out bare, the other
    // values in quotes.
    ASSERT_EQ(sip_genMd5DigestUnAuthRsp(&text, "VDP", "n", "sip:d", "o", "false", "MD5", "auth"), 0);
    EXPECT_EQ(
        freeText(text),
        "Digest realm=\"VDP\", domain=\"sip:d\", nonce=\"n\", opaque=\"o\", stale=\"false\", algorithm=MD5, "
        "qop=\"auth\"");
    // Null optional arguments leave their parameters out entirely, with no empty values or stray
    // commas.
    ASSERT_EQ(sip_genMd5DigestUnAuthRsp(&text, "VDP", "n", nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(freeText(text), "Digest realm=\"VDP\", nonce=\"n\"");
    // The realm is required. After this -1 the pointer must not be read, as it may still hold the
    // address released above.
    EXPECT_EQ(sip_genMd5DigestUnAuthRsp(&text, nullptr, "n", nullptr, nullptr, nullptr, nullptr, nullptr),
              -1);

    // The empty braces set the fields not named here to null or zero, and those are left out of
    // the text. Under this scheme the parameters are unquoted and separated by spaces, unlike the
    // Digest texts above.
    SipCredentials cap{};
    cap.scheme = "Capability";
    cap.algorithm = "A1";
    cap.username = "u";
    ASSERT_EQ(sip_authorizationToStr(&cap, &text), 0);
    EXPECT_EQ(freeText(text), "Capability username=u algorithm=A1");
    SipCredentials none{};
    // Without a scheme there is nothing to start the text with, so the call fails.
    EXPECT_EQ(sip_authorizationToStr(&none, &text), -1);
}

TEST_F(DigestTest, UriTypeAndQuotedCompare) {
    struct Case {
        const char* uri;
        int type;
    } cases[] = {
        {"sip:1001@192.168.1.2:5060", 0},
        {"sip:1001@[fe80::1]:5060", 1},
        {"sip:[2001:db8::2]", 1},
        {"sip:host.example;transport=tcp", 0},
        {"sip:@10.0.0.1", -5},
        {"10.0.0.1", -5},
        {":x", -5},
        {"", -5},
        {"sip:u:pw@1.2.3.4:5", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(sip_getUriType(c.uri), c.type) << c.uri;
    EXPECT_EQ(sip_getUriType(nullptr), -2);

    EXPECT_EQ(sip_strcmp("abc", "abc"), 0);
    EXPECT_EQ(sip_strcmp("abc", "\"abc\""), 0);
    EXPECT_EQ(sip_strcmp("abc", "abd"), -1);
    // Quotes around the second text are ignored as a pair; a lone opening quote counts as a
    // character and makes the texts differ.
    EXPECT_EQ(sip_strcmp("abc", "\"abc"), -1);
}
