// Counted strings, scanners, number conversion and identifier generators.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

namespace {
// Exercises the stack's counted strings, header scanners, number conversion, identifier generators
// and random bytes, mostly with tables of inputs and expected results. Strings made by the create
// functions go into StrPtr, whose deleter calls strDestroy, so an assertion that leaves a test
// early still frees them. Return codes are compared as exact numbers, since callers can tell
// failures apart by them. Where a function reports a problem through the log, a LogCapture has to
// be alive before the call.
struct StrDeleter {
    void operator()(SipStr* s) const { strDestroy(s); }
};
using StrPtr = std::unique_ptr<SipStr, StrDeleter>;
}  // namespace

TEST(SipStr, GrowthFollowsTheDoublingThenStepRule) {
    StrPtr s(strCreate(nullptr));
    EXPECT_EQ(s->capacity, 8);
    EXPECT_EQ(strLen(s.get()), 0);
    // 20 bytes and a terminator need 21, so the capacity goes 8, 16, 32.
    ASSERT_EQ(strAppend3(s.get(), "01234567890123456789", 20), 0);
    EXPECT_EQ(s->capacity, 32);
    EXPECT_STREQ(strCstr(s.get()), "01234567890123456789");

    // The expected capacities fit doubling at first and steps of 512 later: 300 doubles to 600,
    // then 600 + 512 = 1112 holds 700 bytes. In the last row 7 bytes and the terminator fill 8
    // exactly, so nothing grows.
    struct {
        int32_t cap;
        int32_t need;
        int32_t grown;
    } cases[] = {{512, 600, 1024}, {300, 700, 1112}, {8, 7, 8}};
    for (auto& c : cases) {
        StrPtr t(strCreate3(c.cap));
        std::string bytes(static_cast<size_t>(c.need), 'x');
        ASSERT_EQ(strAppend3(t.get(), bytes.data(), c.need), 0);
        EXPECT_EQ(t->capacity, c.grown) << c.cap << " -> " << c.need;
        EXPECT_EQ(t->length, c.need);
    }
    // Appending nothing succeeds, while a null target is an error; a negative length or zero
    // capacity creates no string at all.
    EXPECT_EQ(strAppend3(s.get(), "x", 0), 0);
    EXPECT_EQ(strAppend3(nullptr, "x", 1), -2);
    EXPECT_EQ(strCreate2("x", -1), nullptr);
    EXPECT_EQ(strCreate3(0), nullptr);
}

TEST(SipStr, CopiesStopAtNul) {
    StrPtr s(strCreate(nullptr));
    // The escape ends before the d, so five bytes are copied: a, b, NUL, d, e. The stored length
    // counts all five, while C functions see only the first two.
    ASSERT_EQ(strCopy3(s.get(), "ab\0de", 5), 0);
    EXPECT_EQ(strlen(strCstr(s.get())), 2u);
    EXPECT_EQ(strLen(s.get()), 5);
    // These 25 characters exceed the initial capacity of 8, so a copy has to grow its target as an
    // append does.
    ASSERT_EQ(strCopy2(s.get(), "a longer text than before"), 0);
    EXPECT_STREQ(strCstr(s.get()), "a longer text than before");
    StrPtr other(strCreate("other"));
    ASSERT_EQ(strCopy(s.get(), other.get()), 0);
    ASSERT_EQ(strAppend(s.get(), other.get()), 0);
    ASSERT_EQ(strAppend2(s.get(), "!"), 0);
    EXPECT_STREQ(strCstr(s.get()), "otherother!");
    EXPECT_EQ(strChr(s.get(), 0), 'o');
    // An index past the end gives 0, not an error code, so it looks the same as a stored NUL.
    EXPECT_EQ(strChr(s.get(), 100), 0);
    EXPECT_EQ(strLen(nullptr), -1);
    EXPECT_EQ(strCstr(nullptr), nullptr);
    // The value is printed as a signed 32-bit number, hence -1 for all bits set. The result
    // replaces the old text instead of being added to it.
    uint2Str(0xFFFFFFFFu, s.get());
    EXPECT_STREQ(strCstr(s.get()), "-1");
    uint2Str(70, s.get());
    EXPECT_STREQ(strCstr(s.get()), "70");
}

TEST(SipStr, PrintNeedsRoomForTheTerminator) {
    char buf[11];
    // Ten characters need eleven bytes; a buffer of exactly the text length is refused rather than
    // filled without a terminator.
    EXPECT_EQ(strPrint3("0123456789", 10, buf, 10), -59);
    EXPECT_EQ(strPrint3("0123456789", 10, buf, 11), 0);
    EXPECT_STREQ(buf, "0123456789");
}

// Bounded copies give what the printf form they replace gave.
TEST(SipStr, BoundedTextCopyMatchesPrecisionPrint) {
    // The size counts the terminator and max does not: size 4 keeps "127", size 1 leaves only the
    // terminator, and size 8 with max 3 keeps "abc".
    struct {
        size_t size;
        size_t max;
        const char* text;
    } cases[] = {
        {16, SIZE_MAX, "INVITE"},   {16, 15, "A-METHOD-LONGER-THAN-FIFTEEN"},
        {4, SIZE_MAX, "127.0.0.1"}, {1, SIZE_MAX, "x"},
        {8, 3, "abcdef"},           {8, SIZE_MAX, ""},
    };
    for (const auto& c : cases) {
        char got[64];
        char want[64];
        // The fill makes a write at index c.size visible; the sizes here stay well below 64, so
        // that index is inside the array.
        memset(got, '#', sizeof got);
        size_t n = sip_copyText(got, c.size, c.text, c.max);
        // SIZE_MAX does not fit an int precision; 64 stands in because it is longer than each text
        // in the table.
        int precision = c.max == SIZE_MAX ? 64 : static_cast<int>(c.max);
        snprintf(want, c.size, "%.*s", precision, c.text);
        EXPECT_STREQ(got, want) << c.text << " size " << c.size;
        // The result is the number of characters stored, unlike snprintf, which returns the length
        // the whole text would have had.
        EXPECT_EQ(n, strlen(want));
        EXPECT_EQ(got[c.size], '#') << "wrote past the buffer";
    }
    char untouched = '#';
    // With size 0 there is no room even for the terminator, so the byte must stay as it was.
    EXPECT_EQ(sip_copyText(&untouched, 0, "abc"), 0u);
    EXPECT_EQ(untouched, '#');
    char empty[4];
    EXPECT_EQ(sip_copyText(empty, sizeof empty, nullptr), 0u);
    EXPECT_STREQ(empty, "");
}

// The status line keeps three digits of any code it is given.
TEST(SipStr, StatusLineCodeHasThreeDigits) {
    // Short codes are padded with zeros and long ones keep their last three digits, so 1180 gives
    // 180. A minus sign comes on top of the three digits.
    struct {
        int32_t code;
        const char* line;
    } cases[] = {{100, "SIP/2.0 100 R"}, {487, "SIP/2.0 487 R"},  {7, "SIP/2.0 007 R"},
                 {55, "SIP/2.0 055 R"},  {1180, "SIP/2.0 180 R"}, {-5, "SIP/2.0 -005 R"}};
    for (const auto& c : cases) {
        SipRspLine* line = sip_rspLineCreate();
        ASSERT_NE(line, nullptr);
        line->code = c.code;
        ASSERT_EQ(strCopy2(line->reason, "R"), 0);
        StrPtr out(strCreate(nullptr));
        ASSERT_EQ(sip_rspLineDump(line, out.get()), 0);
        EXPECT_STREQ(strCstr(out.get()), c.line);
        sip_rspLineDestroy(line);
    }
}

TEST(SipStr, CaseInsensitiveComparison) {
    // The sign gives the order and a prefix sorts first. The underscore rows pin folding to lower
    // case: '_' (0x5F) is below 'b' (0x62) but would be above 'B' (0x42).
    struct {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"Via", "VIA", 0},
        {"To", "Tofu", -1},
        {"Call-ID", "call-id", 0},
        {"CSeq", "Contact", 1},
        {"_", "b", -1},
        {"b", "_", 1},
        {"", "", 0},
        {"a", "", 1},
    };
    for (auto& c : cases) {
        EXPECT_EQ(strinCmp3(c.a, static_cast<int32_t>(strlen(c.a)), c.b, static_cast<int32_t>(strlen(c.b))),
                  c.expected)
            << c.a << " vs " << c.b;
    }
    // 2 marks invalid arguments, so it can't be mistaken for the results -1, 0 and 1.
    EXPECT_EQ(strinCmp3(nullptr, 0, "a", 1), 2);
    EXPECT_EQ(strinCmp3("a", -1, "a", 1), 2);
    EXPECT_EQ(strinCmp2("Via", "via;x", 3), 0);
    StrPtr a(strCreate("Content-Length")), b(strCreate("content-length"));
    EXPECT_EQ(striCmp(a.get(), b.get()), 0);
    EXPECT_EQ(striCmp2(a.get(), "CONTENT-LENGTH"), 0);
    siptest::LogCapture log;
    EXPECT_EQ(striCmp(a.get(), nullptr), 2);
    EXPECT_TRUE(log.contains("Invalid String!!!"));
}

TEST(SipStr, DecimalNumbers) {
    siptest::LogCapture log;
    // Eleven digits fail without the overflow message, while ten digits above 4294967295 fail with
    // it. Outer blanks are skipped and leading zeros don't mean octal.
    struct {
        const char* text;
        int ret;
        uint32_t value;
        bool overflowLog;
    } cases[] = {
        {"  70  ", 0, 70, false},
        {"", -5, 0, false},
        {"7a0", -5, 0, false},
        {"12345678901", -5, 0, false},
        {"4294967295", 0, 4294967295u, false},
        {"4294967296", -5, 0, true},
        {"5000000000", -5, 0, true},
        {"0068", 0, 68, false},
        {"-1", -5, 0, false},
    };
    for (auto& c : cases) {
        // Lines kept from an earlier row would make the overflow check below pass or fail wrongly.
        log.lines.clear();
        uint32_t v = 0;
        EXPECT_EQ(str2Uint(c.text, static_cast<int32_t>(strlen(c.text)), &v), c.ret) << c.text;
        if (c.ret == 0) {
            EXPECT_EQ(v, c.value);
        }
        EXPECT_EQ(log.contains("The Num is Overflow!"), c.overflowLog) << c.text;
    }
}

TEST(SipScanners, WordsLinesAndDelimiters) {
    const char* start = nullptr;
    int32_t len = 0;
    // Only the outer white space goes; the blank between a and b stays. Text that is all white
    // space is a success with length 0.
    EXPECT_EQ(sip_skipWsp(" \t a b \n", 8, &start, &len), 0);
    EXPECT_EQ(std::string(start, len), "a b");
    EXPECT_EQ(sip_skipWsp("   ", 3, &start, &len), 0);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(sip_skipWsp(nullptr, 3, &start, &len), -1);
    EXPECT_EQ(sip_skipWsp("a\r", 2, &start, &len), 0);
    EXPECT_EQ(len, 2);  // CR is not white space

    const char* line = "INVITE sip:a@b SIP/2.0";
    const char* pos = sip_getStr(line, static_cast<int32_t>(strlen(line)), &start, &len);
    EXPECT_EQ(std::string(start, len), "INVITE");
    // The returned pointer stands on the blank after the word, not on the next word.
    EXPECT_EQ(pos, line + 6);
    // Null means that no blank followed, yet start and len still give the word. Blanks alone
    // return the end of the text with length 0.
    EXPECT_EQ(sip_getStr("word", 4, &start, &len), nullptr);
    EXPECT_EQ(std::string(start, len), "word");
    const char* spaces = "   ";
    EXPECT_EQ(sip_getStr(spaces, 3, &start, &len), spaces + 3);
    EXPECT_EQ(len, 0);

    EXPECT_EQ(sip_getNewLine("a", 1, &pos), -2);
    EXPECT_EQ(sip_getNewLine("abc\r", 4, &pos), -53);
    // The lone CR at index 2 is not a line end; the position found is the CR at index 4 that an LF
    // follows.
    const char* twoLines = "ab\rc\r\nd";
    EXPECT_EQ(sip_getNewLine(twoLines, 7, &pos), 0);
    EXPECT_EQ(pos, twoLines + 4);
    siptest::LogCapture log;
    // The byte 0xC3 is logged as a signed char: 195 - 256 = -61.
    EXPECT_EQ(sip_getNewLineCheck("a\xC3\r\n", 4, &pos), -5);
    EXPECT_TRUE(log.contains("illegal character! -61"));

    const char* auth = "realm=\"a,b\", nonce=\"x\"";
    const char* delim =
        sip_getStrBeforeChrSetUnquoted(auth, static_cast<int32_t>(strlen(auth)), ",", &start, &len);
    EXPECT_EQ(std::string(start, len), "realm=\"a,b\"");
    ASSERT_NE(delim, nullptr);
    EXPECT_EQ(*delim, ',');
    // Without regard for quotes the scan stops at the comma inside the realm value, after 8
    // characters.
    delim = sip_getStrBeforeChrSet(auth, static_cast<int32_t>(strlen(auth)), ",", &start, &len);
    EXPECT_EQ(std::string(start, len), "realm=\"a");
    // A missing delimiter returns null but still yields the whole text, trimmed.
    EXPECT_EQ(sip_getStrBeforeChrSet(" ab ", 4, ";", &start, &len), nullptr);
    EXPECT_EQ(std::string(start, len), "ab");
    const char* abc = "abc";
    EXPECT_EQ(sip_getChr(abc, 3, 'c'), abc + 2);
    EXPECT_EQ(sip_getChr("", 0, 'c'), nullptr);
}

TEST(SipIdentifiers, UuidsCallIdsAndBranches) {
    siptest::initModule();
    std::string mac = sip_helperMacAddr();
    // An empty address is accepted, as a host may offer none. Passing the string's own size makes
    // this a check of the characters only.
    EXPECT_TRUE(mac.empty() || siptest::isLowerHex(mac, mac.size())) << mac;
    EXPECT_LE(mac.size(), 15u);

    StrPtr a(strCreate(nullptr)), b(strCreate(nullptr));
    ASSERT_EQ(genUUID(a.get()), 0);
    ASSERT_EQ(genUUID(b.get()), 0);
    EXPECT_TRUE(siptest::isLowerHex(strCstr(a.get()), 32));
    EXPECT_STRNE(strCstr(a.get()), strCstr(b.get()));

    std::set<std::string> seen;
    std::vector<std::thread> threads;
    std::mutex m;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                StrPtr s(strCreate(nullptr));
                // Runs outside the lock so that the threads really generate at the same time; the
                // mutex guards only the set.
                genUUID(s.get());
                std::lock_guard<std::mutex> g(m);
                seen.insert(strCstr(s.get()));
            }
        });
    for (auto& th : threads) th.join();
    // 4 threads times 200 identifiers; a single duplicate would leave the set smaller.
    EXPECT_EQ(seen.size(), 800u);

    ASSERT_EQ(sip_genCallId("INVITE", a.get()), 0);
    std::string callId = strCstr(a.get());
    EXPECT_TRUE(siptest::isDigits(callId) && callId.size() >= 16 && callId.compare(0, 2, "20") == 0)
        << callId;
    // The method is matched with case: "INVITE" gives a decimal Call-ID, "invite" the 32
    // hexadecimal digits of the general form.
    ASSERT_EQ(sip_genCallId("invite", b.get()), 0);
    EXPECT_TRUE(siptest::isLowerHex(strCstr(b.get()), 32));
    ASSERT_EQ(sip_genBranch(a.get()), 0);
    EXPECT_TRUE(siptest::prefixThenHex(strCstr(a.get()), "z9hG4bK", 32));
    // 7 characters of prefix and 32 of hexadecimal digits.
    EXPECT_EQ(strLen(a.get()), 39);

    SipDayTime now;
    ASSERT_EQ(sip_getDayTime(&now), 0);
    EXPECT_GE(now.year, 2000);
    EXPECT_TRUE(now.month >= 1 && now.month <= 12);
    EXPECT_TRUE(now.millisecond >= 0 && now.millisecond < 1000);
    SipTimeVal tv;
    EXPECT_EQ(sip_gettimeofday(&tv), 0);
    sip_getRandomNum();
}

// Random bytes come from a per-thread pool refilled 256 at a time: draws of
// every size, across refills, come whole, and no two 16-byte draws (nonces)
// repeat.
TEST(SipRandom, DrawsAcrossRefillsAreWholeAndDistinct) {
    std::set<std::string> nonces;
    // 200 draws of 16 bytes take 3200 bytes, enough to pass through a 256-byte pool more than
    // twelve times.
    for (int i = 0; i < 200; ++i) {
        unsigned char nonce[16];
        ASSERT_TRUE(sip_randomBytes(nonce, sizeof nonce));
        EXPECT_TRUE(nonces.insert(std::string(reinterpret_cast<char*>(nonce), sizeof nonce)).second);
    }
    // The sizes sit on both sides of one pool, and 600 needs more than two.
    for (size_t size : {1, 7, 255, 256, 257, 600}) {
        std::vector<unsigned char> draw(size, 0);
        ASSERT_TRUE(sip_randomBytes(draw.data(), size));
        if (size >= 16) {
            // A part left as it was (or wiped before it was copied) would show as zeros.
            size_t zeros = 0;
            for (unsigned char c : draw) zeros += c == 0;
            // Random data holds about one zero in 256 bytes, so 600 bytes have two or three, far
            // below the bound of 600 / 16 + 4 = 41. Draws under 16 bytes are skipped as too short
            // to judge.
            EXPECT_LT(zeros, size / 16 + 4) << size;
        }
    }
}
