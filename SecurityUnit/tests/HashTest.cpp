/*
 * Checks the security unit's hash and memory functions against published digests and against bad
 * arguments. The main test runs a table of inputs through both routes, the create, update, final
 * and destroy sequence and the one-shot call, and compares the results as hex text. The tests for
 * refused calls set up a LogCapture before the first call, so that the messages logged on the way
 * can be searched afterwards. The last test covers the allocation helpers.
 */
#include <gtest/gtest.h>

#include <Infra/Log.h>
#include <Infra/Testing.h>

#include <string>
#include <vector>

#include "Hash/SecUnitHash.h"
#include "LogCapture.h"

namespace {

using secunittest::LogCapture;

// Gives two lowercase digits per byte, high half first, so 0xd4 becomes "d4". The bytes have to be
// unsigned: a negative char shifted right would index in front of the digit table.
std::string hex(const unsigned char* p, int n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// The digest is lowercase hex, so its length also states the expected byte count: 32 characters
// for the 16 bytes of MD5.
struct Vector {
    int type;
    std::string input;
    std::string digest;
};

// RFC 1321 appendix A.5, RFC 3174 / FIPS 180-4 examples.
const std::vector<Vector> kVectors = {
    {SECUNIT_HASH_MD5, "", "d41d8cd98f00b204e9800998ecf8427e"},
    {SECUNIT_HASH_MD5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
    {SECUNIT_HASH_MD5, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {SECUNIT_HASH_MD5, "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
    {SECUNIT_HASH_SHA1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {SECUNIT_HASH_SHA1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {SECUNIT_HASH_SHA1, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {SECUNIT_HASH_SHA256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {SECUNIT_HASH_SHA256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {SECUNIT_HASH_SHA256, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {SECUNIT_HASH_SHA512, "",
     "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931b"
     "d47417a81a5"
     "38327af927da3e"},
    {SECUNIT_HASH_SHA512, "abc",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d442"
     "3643ce80e2a"
     "9ac94fa54ca49f"},
};

}  // namespace

TEST(SecUnitHash, IncrementalAndOneShotMatchPublishedVectors) {
    for (const auto& v : kVectors) {
        // All rows share the same assertions, so the trace tells which input and type failed.
        SCOPED_TRACE(v.input + " type " + std::to_string(v.type));
        // 64 bytes hold the longest digest in the table, that of SHA-512.
        unsigned char out[64];
        SecUnitHASH* h = SecUnit_HASHCreate(v.type);
        ASSERT_NE(h, nullptr);
        // Feed byte by byte to exercise several updates.
        const auto* data = reinterpret_cast<const unsigned char*>(v.input.data());
        for (size_t i = 0; i < v.input.size(); ++i) ASSERT_EQ(SecUnit_HASHUpdate(h, data + i, 1), 0);
        // For an empty input no update has run, so this also covers finishing a fresh handle.
        int n = SecUnit_HASHFinal(h, sizeof out, out);
        // Destroyed ahead of the length check, because a failing ASSERT leaves the test at once.
        SecUnit_HASHDestroy(h);
        ASSERT_EQ(n * 2, static_cast<int>(v.digest.size()));
        EXPECT_EQ(hex(out, n), v.digest);

        unsigned char one[64];
        static const unsigned char empty = 0;
        n = SecUnit_HASH(v.type, v.input.empty() ? &empty : data, static_cast<unsigned>(v.input.size()),
                         sizeof one, one);
        ASSERT_GT(n, 0);
        EXPECT_EQ(hex(one, n), v.digest);
    }
}

TEST(SecUnitHash, UnknownTypesAreRefused) {
    LogCapture log;
    unsigned char out[64];
    const unsigned char data[1] = {'a'};
    for (int type : {0, 5, -1}) {
        EXPECT_EQ(SecUnit_HASHCreate(type), nullptr);
        EXPECT_EQ(SecUnit_HASH(type, data, 1, sizeof out, out), -1);
    }
    EXPECT_TRUE(log.contains("undefined hash method:0."));
    EXPECT_TRUE(log.contains("undefined hash method:5."));
}

TEST(SecUnitHash, FinalChecksTheOutputLength) {
    LogCapture log;
    const unsigned char data[3] = {'a', 'b', 'c'};
    unsigned char out[64];
    // The fill pattern shows below which bytes a call has written.
    memset(out, 0xAA, sizeof out);
    SecUnitHASH* h = SecUnit_HASHCreate(SECUNIT_HASH_SHA256);
    ASSERT_EQ(SecUnit_HASHUpdate(h, data, 3), 0);
    // One byte less than the 32 that SHA-256 needs; the call must fail and leave the buffer alone.
    EXPECT_EQ(SecUnit_HASHFinal(h, 31, out), -1);
    EXPECT_TRUE(log.contains("out buf len invalid, need:32, cur:31"));
    for (unsigned char c : out) EXPECT_EQ(c, 0xAA);
    // The refused call must not have used up the handle. The result is the digest length, 32, and
    // not the buffer size, 64.
    EXPECT_EQ(SecUnit_HASHFinal(h, 64, out), 32);
    EXPECT_EQ(out[32], 0xAA);
    SecUnit_HASHDestroy(h);

    h = SecUnit_HASHCreate(SECUNIT_HASH_SHA256);
    // The lower bound: exactly 32 bytes are enough.
    EXPECT_EQ(SecUnit_HASHFinal(h, 32, out), 32);
    SecUnit_HASHDestroy(h);
}

TEST(SecUnitHash, UpdateAndFinalArguments) {
    LogCapture log;
    SecUnitHASH* h = SecUnit_HASHCreate(SECUNIT_HASH_MD5);
    const unsigned char data[1] = {'x'};
    EXPECT_EQ(SecUnit_HASHUpdate(h, data, 0), 0);
    // A null pointer is refused even for length 0, while a valid pointer with length 0 is
    // accepted.
    EXPECT_EQ(SecUnit_HASHUpdate(h, nullptr, 0), -1);
    EXPECT_EQ(SecUnit_HASHUpdate(h, nullptr, 5), -1);
    EXPECT_EQ(SecUnit_HASHUpdate(nullptr, data, 1), -1);
    EXPECT_EQ(SecUnit_HASHFinal(h, 16, nullptr), -1);
    EXPECT_EQ(SecUnit_HASHFinal(nullptr, 16, nullptr), -1);
    SecUnit_HASHDestroy(h);
    SecUnit_HASHDestroy(nullptr);  // ignored

    // Dropping the earlier messages lets the size check below count only what the next call logs.
    log.lines.clear();
    unsigned char out[16];
    // Type and data pointer are both bad here, and the one line expected is the parameter message,
    // not the one about an undefined method.
    EXPECT_EQ(SecUnit_HASH(99, nullptr, 1, 16, out), -1);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("param invalid"), std::string::npos);
    // One byte short of the 16 that MD5 needs.
    EXPECT_EQ(SecUnit_HASH(SECUNIT_HASH_MD5, data, 1, 15, out), -1);
}

TEST(SecUnitHash, CryptoMemory) {
    auto* p = static_cast<unsigned char*>(SecUnit_CryptoMalloc(16));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], 0);
    // From here on only the returned pointer is used and passed to free; the old value of p is
    // dropped.
    p = static_cast<unsigned char*>(SecUnit_CryptoResize(p, 4096));
    ASSERT_NE(p, nullptr);
    free(p);
    // Resizing null has to work as a fresh allocation.
    void* q = SecUnit_CryptoResize(nullptr, 8);
    ASSERT_NE(q, nullptr);
    free(q);
}
