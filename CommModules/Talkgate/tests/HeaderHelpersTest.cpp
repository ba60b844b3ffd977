#include <gtest/gtest.h>

#include <string>

#include "Session/SipSequenceTable.h"
#include "Session/SipStackCommon.h"
#include "Utils/NetUtils.h"

namespace {

using namespace Quelt;

TEST(ReplaceCallNumTest, EveryEscapedHashBecomesHash) {
    const std::pair<std::string, std::string> cases[] = {
        {"1%232%23301", "1#2#301"},
        {"%23%23", "##"},
        {"%2323", "#23"},
        {"100", "100"},
        {"", ""},
        {"%2", "%2"},
    };
    for (const auto& c : cases) {
        std::string text = c.first;
        ReplaceCallNum(text);
        EXPECT_EQ(text, c.second) << c.first;
    }
}

struct UserCase {
    const char* what;
    std::string value;
    bool toEnd;
    bool found;
    std::string user;
};

TEST(UserOfHeaderValueTest, BoundedSlices) {
    const UserCase cases[] = {
        {"plain", "<sip:8001@192.168.1.5:5060>;tag=ab", false, true, "8001"},
        {"escaped hash", "<sip:1%232%23301@10.0.0.1>", false, true, "1#2#301"},
        {"display name", "\"Door 1\" <sip:8001@10.0.0.1>;tag=1", false, true, "8001"},
        {"sips scheme", "<sips:900@h>", false, true, "900"},
        {"no angle brackets", "sip:700@10.0.0.2;tag=9", false, true, "700"},
        {"no at, cut", "<sip:8001>", false, false, ""},
        {"no at, to end of uri", "<sip:8001>;tag=x", true, true, "8001"},
        {"at before user start", "a@b<sip:x>", false, false, ""},
        {"at right after scheme", "<sip:@10.0.0.1>", false, false, ""},
        {"too short", "<sip", false, false, ""},
        {"empty", "", true, false, ""},
        {"at only in params", "<sip:door>;x=a@b", false, false, ""},
    };
    for (const auto& c : cases) {
        std::string user = "unchanged";
        EXPECT_EQ(UserOfHeaderValue(c.value, c.toEnd, user), c.found) << c.what;
        EXPECT_EQ(user, c.found ? c.user : "unchanged") << c.what;
    }
}

struct InfoCase {
    const char* what;
    std::string value;
    bool userFound;
    std::string user, host;
    int port;
};

TEST(UserInfoOfHeaderValueTest, UserHostAndPort) {
    const InfoCase cases[] = {
        {"full", "<sip:1%23301@192.168.1.9:5080>;tag=77", true, "1#301", "192.168.1.9", 5080},
        {"no port", "<sip:301@192.168.1.9>;tag=77", true, "301", "-", -1},
        {"colon only after uri", "<sip:301@192.168.1.9>;x=a:b", true, "301", "-", -1},
        {"port not a number", "<sip:301@host:abc>", true, "301", "host", -1},
        {"port without bracket", "sip:301@10.1.1.1:5070", true, "301", "10.1.1.1", 5070},
        {"no at", "<sip:301>", false, "-", "-", -1},
        {"too short", "<s", false, "-", "-", -1},
    };
    for (const auto& c : cases) {
        std::string user = "-", host = "-";
        int port = -1;
        EXPECT_EQ(UserInfoOfHeaderValue(c.value, user, host, port), c.userFound) << c.what;
        EXPECT_EQ(user, c.user) << c.what;
        EXPECT_EQ(host, c.host) << c.what;
        EXPECT_EQ(port, c.port) << c.what;
    }
}

TEST(RewriteHostTest, HostAndPortReplacedUserAndTagKept) {
    const struct {
        std::string value;
        bool ok;
        std::string out;
    } cases[] = {
        {"<sip:8001@127.0.0.1:4444>;tag=123", true, "<sip:8001@10.0.0.5>;tag=123"},
        {"\"PC\" <sip:8001@127.0.0.1>", true, "\"PC\" <sip:8001@10.0.0.5>"},
        {"sip:8001@127.0.0.1", false, ""},
        {"<sip:8001>", false, ""},
        {"x>y <sip:8001@h>", true, "x>y <sip:8001@10.0.0.5>"},
    };
    for (const auto& c : cases) {
        std::string out = "";
        EXPECT_EQ(RewriteHostOfHeaderValue(c.value, "10.0.0.5", out), c.ok) << c.value;
        EXPECT_EQ(out, c.out) << c.value;
    }
}

TEST(FromTagKeyTest, FromFirstEqualsSign) {
    EXPECT_EQ(FromTagKey("<sip:8001@10.0.0.5>;tag=1928301774"), "=1928301774");
    EXPECT_EQ(FromTagKey("<sip:8001@10.0.0.5>"), "");
    EXPECT_EQ(FromTagKey(""), "");
}

TEST(SipSequenceTableTest, ConcurrentInvitesKeepTheirOwnEntries) {
    CSipSequenceTable table;
    table.AddSipSequence("=a", 11);
    table.AddSipSequence("=b", 12);
    int seq = 0;
    EXPECT_TRUE(table.GetSipSequence("=a", seq));
    EXPECT_EQ(seq, 11) << "an earlier INVITE is still tracked after a later one";
    EXPECT_TRUE(table.GetSipSequence("=b", seq));
    EXPECT_EQ(seq, 12);

    table.AddSipSequence("=a", 21);
    EXPECT_TRUE(table.GetSipSequence("=a", seq));
    EXPECT_EQ(seq, 21);

    table.DeleteSequence(12);
    EXPECT_FALSE(table.GetSipSequence("=b", seq));
    EXPECT_TRUE(table.DeleteKey("=a"));
    EXPECT_FALSE(table.DeleteKey("=a"));
    EXPECT_EQ(table.Size(), 0u);

    for (int i = 0; i < static_cast<int>(CSipSequenceTable::kMaxEntries) + 5; ++i) {
        table.AddSipSequence("=k" + std::to_string(i), i);
    }
    EXPECT_EQ(table.Size(), CSipSequenceTable::kMaxEntries);
    EXPECT_FALSE(table.GetSipSequence("=k0", seq)) << "the oldest entries go first";
    EXPECT_TRUE(table.GetSipSequence("=k5", seq));
    table.ClearSequence();
    EXPECT_EQ(table.Size(), 0u);
}

TEST(NetUtilsTest, AddressOfTheInterfaceThatReachesTheServer) {
    QUELT_IP ip{};
    EXPECT_EQ(CNetUtils::GetLocalIP(ip, "127.0.0.1"), 0);
    EXPECT_STREQ(ip.szIp, "127.0.0.1");
    EXPECT_EQ(CNetUtils::GetLocalIP(ip, "127.0.0.5"), 0);
    EXPECT_STREQ(ip.szIp, "127.0.0.1") << "loopback is reached from loopback";

    QUELT_IP any{};
    EXPECT_EQ(CNetUtils::GetLocalIP(any), 0);
    EXPECT_NE(any.szIp[0], '\0') << "never an empty address";
    EXPECT_EQ(CNetUtils::GetLocalIP(any, "not an address"), 0);
    EXPECT_NE(any.szIp[0], '\0');
}

}  // namespace
