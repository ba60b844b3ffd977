// Ciphers, RSA and key wrap, cross-checked against the openssl command-line
// program (keys are made per run in a temporary folder) and RFC 3394.
#include <gtest/gtest.h>

#include <Infra/Log.h>
#include <Infra/Testing.h>
#include <openssl/evp.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Cipher/SecUnitCipher.h"
#include "LogCapture.h"
#include "kbtest/TempDir.h"

namespace {

using secunittest::LogCapture;

using Bytes = std::vector<unsigned char>;

// Two digits per byte, byte i at position 2 * i. The digits come out in upper case, which the
// comparison with the RFC 3394 texts depends on.
std::string hexOf(const Bytes& b) {
    std::string s(b.size() * 2, '0');
    for (size_t i = 0; i < b.size(); ++i) SecUnit_Uchar2Char(b[i], 1, &s[2 * i]);
    return s;
}

// The size is rounded down, so a last odd digit would get no byte; the texts used here have an
// even length.
Bytes fromHex(const std::string& h) {
    Bytes b(h.size() / 2);
    SecUnit_Str2Bin(h.data(), static_cast<int>(h.size()), b.data());
    return b;
}

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Repeatable test data, the same on each run: with seed 1 the bytes start 8, 39, 70. Another seed
// shifts them all, so keys, IVs and messages made with different small seeds differ.
Bytes pattern(size_t n, unsigned seed = 1) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>((i * 31 + seed * 7 + 1) & 0xFF);
    return b;
}

// Owns a buffer that the crypto service allocated.
struct Owned {
    // Its address is passed as the out parameter of a service call, and the destructor releases
    // the result with free.
    unsigned char* p = nullptr;
    ~Owned() { free(p); }
    // A failed call returns -1, which gives an empty vector here instead of a range over a null
    // pointer.
    Bytes bytes(int n) const { return n > 0 ? Bytes(p, p + n) : Bytes(); }
};

// A temporary folder with the openssl program at hand.
class Workspace {
public:
    // KB_OPENSSL names the program to use; unset or empty, the one found on the path is taken.
    Workspace() {
        const char* prog = getenv("KB_OPENSSL");
        openssl_ = prog && *prog ? prog : "openssl";
    }
    std::string path(const std::string& name) const { return dir_ / name; }
    // Runs inside the temporary folder, so commands name files without a path. The program's error
    // output is dropped, and only exit status 0 counts as success.
    bool run(const std::string& args) const {
        std::string cmd = "cd '" + dir_.path() + "' && '" + openssl_ + "' " + args + " 2>/dev/null";
        return std::system(cmd.c_str()) == 0;
    }
    // The stream is a temporary that closes at the end of the statement, so a command started next
    // sees the whole file.
    void write(const std::string& name, const Bytes& data) const {
        std::ofstream(path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), data.size());
    }
    // A file that cannot be opened gives no bytes, so a missing result shows up as a failed
    // comparison.
    Bytes read(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return bytesOf(ss.str());
    }
    std::string text(const std::string& name) const {
        Bytes b = read(name);
        return std::string(b.begin(), b.end());
    }
    bool ok() const { return !dir_.path().empty(); }

private:
    kbtest::TempDir dir_{"secunit"};
    std::string openssl_;
};

// Keys made once for the whole program.
class Keys : public ::testing::Test {
protected:
    // GoogleTest calls this once before the first test of the suite, which spares each test the
    // slow key generation. A failed ASSERT leaves the function at once, so later files are then
    // not made.
    static void SetUpTestSuite() {
        ws = new Workspace;
        ASSERT_TRUE(ws->ok());
        ASSERT_TRUE(ws->run("genrsa -out priv.pem 2048"));
        // The same public key is written in two PEM forms, this one and the bare RSAPublicKey one
        // below, because the reader has to take both.
        ASSERT_TRUE(ws->run("rsa -in priv.pem -pubout -out pub.pem"));
        ASSERT_TRUE(ws->run("rsa -in priv.pem -RSAPublicKey_out -out pub1.pem"));
        ASSERT_TRUE(ws->run("req -new -x509 -key priv.pem -subj /CN=secunit -days 1 -out cert.pem"));
        ASSERT_TRUE(ws->run("rsa -in priv.pem -aes256 -passout pass:s3cret -out enc.pem"));
        // The password has 70 characters, above the 64 bytes that the service passes on.
        ASSERT_TRUE(
            ws->run("rsa -in priv.pem -aes256 -passout pass:" + std::string(70, 'p') + " -out long.pem"));
        ASSERT_TRUE(ws->run("genrsa -out priv1024.pem 1024"));
        ASSERT_TRUE(ws->run("rsa -in priv1024.pem -pubout -out pub1024.pem"));
        // A key this short is made only to see the service refuse it.
        ASSERT_TRUE(ws->run("genrsa -out priv512.pem 512"));
        // The modulus as the program prints it, to compare with the announced public key.
        ASSERT_TRUE(ws->run("rsa -in priv.pem -noout -modulus -out modulus.txt"));
    }
    static void TearDownTestSuite() {
        delete ws;
        ws = nullptr;
    }

    // Returns null when the service refuses the file, and otherwise a key that the caller must
    // free.
    static EVP_PKEY* load(const std::string& file, int kind, const char* pw = nullptr) {
        EVP_PKEY* key = nullptr;
        int pwLen = pw ? static_cast<int>(strlen(pw)) : 0;
        if (SecUnit_RsaKeyRead(ws->path(file).c_str(), &key, kind, pw, pwLen) != 0) return nullptr;
        return key;
    }

    // "N:...,E:..." text of a key.
    static std::string neText(const std::string& privFile) {
        // The private key also holds the public half.
        EVP_PKEY* key = load(privFile, SECUNIT_KEY_PRIVATE);
        // N and E arrive in buffers allocated by the service, which these free on return.
        Owned n, e;
        int nLen = SecUnit_RsaGetN(key, &n.p);
        int eLen = SecUnit_RsaGetE(key, &e.p);
        EVP_PKEY_free(key);
        return "N:" + hexOf(n.bytes(nLen)) + ",E:" + hexOf(e.bytes(eLen));
    }

    // Shared by the whole suite: made in SetUpTestSuite, deleted in TearDownTestSuite. Tests reuse
    // file names such as c.bin, so each must write its input before running a command on it.
    static Workspace* ws;
};

Workspace* Keys::ws = nullptr;

// One row of the one-shot table. The mode is in lower case because it also becomes part of the
// program's cipher name, as in aes-128-cbc.
struct AesCase {
    const char* mode;
    int bits;
    int padding;
    size_t plainLen;
};

// One-shot AES of the service, as the openssl program computes it.
int serviceEncrypt(const AesCase& c, const Bytes& key, Bytes iv, const Bytes& plain, Bytes& out) {
    // Padding adds at most one block, so 32 spare bytes are more than enough. The IV parameter is
    // a copy because the CBC call advances the IV it is given, and the caller needs the original
    // again for the program and for decryption.
    out.assign(plain.size() + 32, 0);
    int n = -1;
    unsigned int outLen = static_cast<unsigned int>(out.size());
    unsigned int len = static_cast<unsigned int>(plain.size());
    if (strcmp(c.mode, "ecb") == 0)
        n = SecUnit_AesECBEncode(key.data(), c.bits, plain.data(), len, c.padding, out.data(), outLen);
    else if (strcmp(c.mode, "cbc") == 0)
        n = SecUnit_AesCBCEncode(key.data(), c.bits, plain.data(), len, iv.data(), 16, c.padding, out.data(),
                                 outLen);
    else
        n = SecUnit_AesOFBEncode(key.data(), c.bits, plain.data(), len, iv.data(), 16, c.padding, out.data(),
                                 outLen);
    // Cut to the length written, or to nothing after a failure, so that a comparison never sees
    // the spare bytes.
    out.resize(n > 0 ? n : 0);
    return n;
}

// The plaintext is never longer than the ciphertext, so an output of the same size will do. The IV
// is again a private copy.
int serviceDecrypt(const AesCase& c, const Bytes& key, Bytes iv, const Bytes& cipher, Bytes& out) {
    out.assign(cipher.size(), 0);
    int n = -1;
    unsigned int len = static_cast<unsigned int>(cipher.size());
    if (strcmp(c.mode, "ecb") == 0)
        n = SecUnit_AesECBDecode(key.data(), c.bits, cipher.data(), len, c.padding, out.data(), len);
    else if (strcmp(c.mode, "cbc") == 0)
        n = SecUnit_AesCBCDecode(key.data(), c.bits, cipher.data(), len, iv.data(), 16, c.padding, out.data(),
                                 len);
    else
        n = SecUnit_AesOFBDecode(key.data(), c.bits, cipher.data(), len, iv.data(), 16, c.padding, out.data(),
                                 len);
    out.resize(n > 0 ? n : 0);
    return n;
}

}  // namespace

// ---- AES -----------------------------------------------------------------------

TEST_F(Keys, OneShotAesMatchesTheOpensslProgram) {
    // Without padding, the block modes get whole blocks only (48 and 32 bytes), while OFB takes
    // odd lengths such as 37 and 3. The two zero-padded messages must not end in a zero byte, as
    // the service would refuse them; pattern with seed 5 ends in 144 at length 21 and in 222 at
    // length 7.
    const AesCase cases[] = {
        {"ecb", 128, SECUNIT_PADDING_PKCS7, 5},  {"ecb", 192, SECUNIT_PADDING_PKCS7, 16},
        {"ecb", 256, SECUNIT_PADDING_NONE, 48},  {"ecb", 256, SECUNIT_PADDING_ZERO, 21},
        {"cbc", 128, SECUNIT_PADDING_PKCS7, 33}, {"cbc", 192, SECUNIT_PADDING_NONE, 32},
        {"cbc", 256, SECUNIT_PADDING_PKCS7, 16}, {"cbc", 256, SECUNIT_PADDING_ZERO, 7},
        {"ofb", 128, SECUNIT_PADDING_PKCS7, 37}, {"ofb", 256, SECUNIT_PADDING_NONE, 3},
    };
    for (const AesCase& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.bits) + " padding " +
                     std::to_string(c.padding) + " len " + std::to_string(c.plainLen));
        // The key length follows the bits: 256 / 8 = 32 bytes.
        Bytes key = pattern(c.bits / 8, 3);
        Bytes iv = pattern(16, 9);
        Bytes plain = pattern(c.plainLen, 5);
        Bytes ours;
        ASSERT_GT(serviceEncrypt(c, key, iv, plain, ours), 0);

        // The openssl program pads with PKCS#7 only: other paddings are applied here first.
        Bytes input = plain;
        std::string nopad;
        // Input that is padded here, or needs no padding, must not be padded a second time by the
        // program.
        if (c.padding != SECUNIT_PADDING_PKCS7 || strcmp(c.mode, "ofb") == 0) nopad = " -nopad";
        // Rounds up to the next whole block as the service does: 21 bytes become (21 / 16 + 1) *
        // 16 = 32, and 7 become 16.
        if (c.padding == SECUNIT_PADDING_ZERO && strcmp(c.mode, "ofb") != 0)
            input.resize((c.plainLen / 16 + 1) * 16, 0);
        ws->write("plain.bin", input);
        // strcmp is nonzero for modes other than ECB, so just those get an IV argument.
        std::string args = "enc -aes-" + std::to_string(c.bits) + "-" + c.mode + " -K " + hexOf(key) +
                           (strcmp(c.mode, "ecb") ? " -iv " + hexOf(iv) : "") + nopad;
        ASSERT_TRUE(ws->run(args + " -in plain.bin -out cipher.bin"));
        // Compared as hexadecimal so that a failure prints readable text.
        EXPECT_EQ(hexOf(ours), hexOf(ws->read("cipher.bin")));

        Bytes back;
        // The returned length must be that of the message, which shows that the padding was taken
        // off again.
        ASSERT_EQ(serviceDecrypt(c, key, iv, ours, back), static_cast<int>(plain.size()));
        EXPECT_EQ(back, plain);
    }
}

// Three properties of the one-shot CBC call: the IV buffer is overwritten with the last ciphertext
// block, PKCS#7 adds a full block to a message that already fills one, and bad sizes are refused.
TEST(Aes, CbcAdvancesTheIvAndPadsAWholeBlock) {
    Bytes key = pattern(32), iv = pattern(16, 2), plain = pattern(16, 4);
    Bytes ivCopy = iv;
    Bytes out(32);
    // A 16-byte message grows to 32 bytes, since PKCS#7 has to add at least one byte.
    ASSERT_EQ(SecUnit_AesCBCEncode(key.data(), 256, plain.data(), 16, iv.data(), 16, SECUNIT_PADDING_PKCS7,
                                   out.data(), 32),
              32);
    // The IV now equals the last ciphertext block, so a further call with it would continue the
    // chain.
    EXPECT_EQ(iv, Bytes(out.begin() + 16, out.end()));

    // The added block is sixteen bytes of value 16.
    Bytes raw(32);
    // Decryption needs the IV from before the encryption, as iv itself has moved on.
    Bytes iv2 = ivCopy;
    // Decrypting without padding leaves the added block in view, where PKCS#7 would have removed
    // it.
    ASSERT_EQ(SecUnit_AesCBCDecode(key.data(), 256, out.data(), 32, iv2.data(), 16, SECUNIT_PADDING_NONE,
                                   raw.data(), 32),
              32);
    EXPECT_EQ(Bytes(raw.begin() + 16, raw.end()), Bytes(16, 16));

    // The original IV is put back, because the first encryption changed it.
    iv = ivCopy;
    EXPECT_EQ(SecUnit_AesCBCEncode(key.data(), 256, plain.data(), 16, iv.data(), 16, SECUNIT_PADDING_NONE,
                                   out.data(), 32),
              16);
    // Without padding, 15 bytes do not fill a block and cannot be encrypted in CBC.
    EXPECT_EQ(SecUnit_AesCBCEncode(key.data(), 256, plain.data(), 15, iv.data(), 16, SECUNIT_PADDING_NONE,
                                   out.data(), 32),
              -1);
    // An IV must be a whole block; the output must hold the padded length.
    EXPECT_EQ(SecUnit_AesCBCEncode(key.data(), 256, plain.data(), 16, iv.data(), 8, SECUNIT_PADDING_PKCS7,
                                   out.data(), 32),
              -1);
    // The padded result takes 32 bytes, so 31 is one too few.
    EXPECT_EQ(SecUnit_AesCBCEncode(key.data(), 256, plain.data(), 16, iv.data(), 16, SECUNIT_PADDING_PKCS7,
                                   out.data(), 31),
              -1);
    // 100 is no AES key size.
    EXPECT_EQ(SecUnit_AesECBEncode(key.data(), 100, plain.data(), 16, SECUNIT_PADDING_PKCS7, out.data(), 32),
              -1);
    EXPECT_EQ(SecUnit_AesOFBEncode(key.data(), 128, plain.data(), 16, iv.data(), 16, 0, out.data(), 15), -1);
}

// Decrypted blocks whose padding is malformed are refused, never trimmed wrongly or passed as success.
TEST(Aes, PaddingRefusalTable) {
    struct Row {
        const char* name;
        int padding;
        std::string plainHex;  // the whole decrypted text, in blocks
        int expected;          // plaintext length, or -1
    };
    // Fifteen bytes, so that one more byte in a row completes the block and acts as its padding
    // byte.
    const std::string body15 = "000102030405060708090A0B0C0D0E";
    // Expected values follow from the last bytes. In "pkcs7 inconsistent" the last byte asks for
    // five bytes of 05, but one of those is 04. In "zero three" 16 bytes minus 3 zeros leave 13.
    // "zero more than a block" ends in 31 zeros, more than padding ever adds, and the two
    // whole-input rows would leave no plaintext at all.
    const Row rows[] = {
        {"pkcs7 one byte", SECUNIT_PADDING_PKCS7, body15 + "01", 15},
        {"pkcs7 full block", SECUNIT_PADDING_PKCS7, body15 + "0F" + "10101010101010101010101010101010", 16},
        {"pkcs7 zero", SECUNIT_PADDING_PKCS7, body15 + "00", -1},
        {"pkcs7 above 16", SECUNIT_PADDING_PKCS7, body15 + "11", -1},
        {"pkcs7 inconsistent", SECUNIT_PADDING_PKCS7, "000102030405060708090A0505050405", -1},
        {"pkcs7 whole input", SECUNIT_PADDING_PKCS7, "10101010101010101010101010101010", -1},
        {"zero three", SECUNIT_PADDING_ZERO, "41424344454647484950515253000000", 13},
        {"zero none", SECUNIT_PADDING_ZERO, body15 + "01", -1},
        {"zero more than a block", SECUNIT_PADDING_ZERO, "41" + std::string(62, '0'), -1},
        {"zero whole input", SECUNIT_PADDING_ZERO, std::string(32, '0'), -1},
        {"none", SECUNIT_PADDING_NONE, body15 + "00", 16},
    };
    Bytes key = pattern(16, 8);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The row gives the complete decrypted text, so it must be a multiple of 16 bytes; the
        // check below catches a mistyped row.
        Bytes plain = fromHex(r.plainHex);
        ASSERT_EQ(plain.size() % 16, 0u);
        Bytes cipher(plain.size());
        // Encrypted without padding, so that decryption meets exactly the bytes of the row,
        // malformed ones included.
        ASSERT_EQ(
            SecUnit_AesECBEncode(key.data(), 128, plain.data(), static_cast<unsigned>(plain.size()),
                                 SECUNIT_PADDING_NONE, cipher.data(), static_cast<unsigned>(cipher.size())),
            static_cast<int>(plain.size()));
        Bytes out(cipher.size());
        // The padding is judged only in this step, with the row's own padding kind.
        EXPECT_EQ(SecUnit_AesECBDecode(key.data(), 128, cipher.data(), static_cast<unsigned>(cipher.size()),
                                       r.padding, out.data(), static_cast<unsigned>(out.size())),
                  r.expected);
        Bytes iv(16, 0x5A);
        Bytes cbc(plain.size());
        // The encryption advances its IV, so it works on a copy and iv stays fit for the
        // decryption below.
        Bytes ivEnc = iv;
        ASSERT_GT(SecUnit_AesCBCEncode(key.data(), 128, plain.data(), static_cast<unsigned>(plain.size()),
                                       ivEnc.data(), 16, SECUNIT_PADDING_NONE, cbc.data(),
                                       static_cast<unsigned>(cbc.size())),
                  0);
        // CBC must come to the same verdict as ECB, since the decrypted text is the same.
        EXPECT_EQ(
            SecUnit_AesCBCDecode(key.data(), 128, cbc.data(), static_cast<unsigned>(cbc.size()), iv.data(),
                                 16, r.padding, out.data(), static_cast<unsigned>(out.size())),
            r.expected);
    }
}

// Zero padding is removed by dropping trailing zeros, so a message that ends in zeros would come
// back shorter. The service refuses it on encryption rather than lose data.
TEST(Aes, ZeroPaddingRefusesDataEndingInZero) {
    LogCapture log;
    Bytes key = pattern(16), iv = pattern(16, 3);
    // Two of the four bytes are trailing zeros; after padding they could not be told from the
    // twelve added ones.
    const Bytes plain = {'a', 'b', 0, 0};
    Bytes out(32);
    EXPECT_EQ(SecUnit_AesECBEncode(key.data(), 128, plain.data(), 4, SECUNIT_PADDING_ZERO, out.data(), 32),
              -1);
    EXPECT_EQ(SecUnit_AesCBCEncode(key.data(), 128, plain.data(), 4, iv.data(), 16, SECUNIT_PADDING_ZERO,
                                   out.data(), 32),
              -1);
    // The message text is matched as written, so a change of wording in the service needs a change
    // here.
    EXPECT_TRUE(log.contains("zero padding cannot keep trailing zero bytes"));
    // PKCS#7 carries the same data intact.
    ASSERT_EQ(SecUnit_AesECBEncode(key.data(), 128, plain.data(), 4, SECUNIT_PADDING_PKCS7, out.data(), 32),
              16);
    Bytes back(16);
    // The result is 4, both zeros included, because the last PKCS#7 byte states the padding length
    // of 12.
    ASSERT_EQ(SecUnit_AesECBDecode(key.data(), 128, out.data(), 16, SECUNIT_PADDING_PKCS7, back.data(), 16),
              4);
    EXPECT_EQ(Bytes(back.begin(), back.begin() + 4), plain);
}

TEST(Aes, PaddingHelpers) {
    // The padded length is (len / 16 + 1) * 16, so an exact multiple gains a whole block: 16
    // becomes 32, and an empty message 16.
    EXPECT_EQ(SecUnit_AesEncodeLen(0, 16), 16u);
    EXPECT_EQ(SecUnit_AesEncodeLen(15, 16), 16u);
    EXPECT_EQ(SecUnit_AesEncodeLen(16, 16), 32u);
    EXPECT_EQ(SecUnit_AesEncodeLen(17, 16), 32u);
    const Bytes ok = fromHex(
        "4141414141414141414141414141"
        "0202");
    // The last two bytes are both 02, a valid PKCS#7 ending of length 2. The same block has no
    // trailing zero, so it has no valid zero padding.
    EXPECT_EQ(SecUnit_Pkcs7PaddingLen(ok.data(), 16), 2);
    EXPECT_EQ(SecUnit_ZeroPaddingLen(ok.data(), 16), -1);
    EXPECT_EQ(SecUnit_Pkcs7PaddingLen(nullptr, 16), -1);
}

// ---- the cipher-info object ----------------------------------------------------------

TEST_F(Keys, ObjectOptionsRefuseUnknownModesAndPartialIvs) {
    LogCapture log;
    SecUnitCipherInfo* info = SecUnit_CreateCipherInfoInner();
    ASSERT_NE(info, nullptr);
    // 256 is the default of a new object, before any option is set.
    EXPECT_EQ(SecUnit_GetCipherBits(info), 256);
    EXPECT_EQ(SecUnit_GetCipherBits(nullptr), -1);
    const Bytes iv = pattern(16, 6);
    // CTR is not offered and "cbc" in lower case does not match. The calls after these each spoil
    // one other argument: the bits, the padding code, the IV length, the object.
    EXPECT_EQ(SecUnit_ResetAesOption(info, "CTR", 128, nullptr, 0, 2), -1);
    EXPECT_EQ(SecUnit_ResetAesOption(info, "cbc", 128, nullptr, 0, 2), -1);
    EXPECT_EQ(SecUnit_ResetAesOption(info, "CBC", 64, nullptr, 0, 2), -1);
    EXPECT_EQ(SecUnit_ResetAesOption(info, "CBC", 128, nullptr, 0, 4), -1);
    EXPECT_EQ(SecUnit_ResetAesOption(info, "CBC", 128, iv.data(), 8, 2), -1);
    EXPECT_EQ(SecUnit_ResetAesOption(nullptr, "CBC", 128, nullptr, 0, 2), -1);
    EXPECT_TRUE(log.contains("param invalid, secUnitCipherInfo:"));
    EXPECT_EQ(SecUnit_GetCipherBits(info), 256);  // untouched by refusals
    // A null mode keeps CBC while the bits, the IV and the padding change.
    EXPECT_EQ(SecUnit_ResetAesOption(info, nullptr, 192, iv.data(), 16, 3), 0);
    EXPECT_EQ(SecUnit_GetCipherBits(info), 192);
    Bytes got(16);
    // The return value is the number of bytes copied, and the IV must be the caller's, unchanged.
    EXPECT_EQ(SecUnit_GetAesIv(info, got.data(), 16), 16);
    EXPECT_EQ(got, iv);
    SecUnit_DestoryCipherInfo(info);
    // Destroying a null object must do nothing.
    SecUnit_DestoryCipherInfo(nullptr);
}

// Covers both IV policies of the object: random for each encryption, or fixed by the caller. ECB
// is left out because it has no IV.
TEST_F(Keys, ObjectMakesAFreshRandomIvPerEncryptionUnlessGivenOne) {
    const Bytes key = pattern(32, 11);
    const Bytes plain = bytesOf("the same message twice");
    for (const char* mode : {"CBC", "OFB"}) {
        SCOPED_TRACE(mode);
        SecUnitCipherInfo* info = SecUnit_CreateCipherInfoInner();
        // The null IV selects the random policy.
        ASSERT_EQ(SecUnit_ResetAesOption(info, mode, 256, nullptr, 0, SECUNIT_PADDING_PKCS7), 0);
        Bytes c1(64), c2(64), iv1(16), iv2(16);
        // The message has 22 bytes, so CBC gives 32 and OFB 22; both fit in the 64 bytes.
        int n1 = SecUnit_AesEncryptWithKey(info, plain.data(), static_cast<int>(plain.size()), key.data(), 32,
                                           c1.data(), 64);
        ASSERT_GT(n1, 0);
        // The IV has to be read before the next encryption, which replaces it.
        SecUnit_GetAesIv(info, iv1.data(), 16);
        int n2 = SecUnit_AesEncryptWithKey(info, plain.data(), static_cast<int>(plain.size()), key.data(), 32,
                                           c2.data(), 64);
        SecUnit_GetAesIv(info, iv2.data(), 16);
        c1.resize(n1);
        c2.resize(n2);
        // Key and message are the same both times, so the ciphertexts can differ only through the
        // IV.
        EXPECT_NE(iv1, iv2);
        EXPECT_NE(c1, c2);

        // The returned IV is the one used: the openssl program decrypts with it.
        ws->write("c.bin", c2);
        // The service takes upper-case mode names, the program lower-case ones.
        std::string lower = std::string(mode) == "CBC" ? "cbc" : "ofb";
        ASSERT_TRUE(ws->run("enc -d -aes-256-" + lower + " -K " + hexOf(key) + " -iv " + hexOf(iv2) +
                            " -in c.bin -out p.bin"));
        EXPECT_EQ(ws->read("p.bin"), plain);
        // Decryption through the object uses its current IV.
        Bytes back(64);
        // This works for c2 only: the object still holds iv2, and iv1 was overwritten by the
        // second encryption.
        ASSERT_EQ(SecUnit_AesDecryptWithKey(info, c2.data(), n2, key.data(), 32, back.data(), 64),
                  static_cast<int>(plain.size()));
        // A caller's IV is used as given.
        const Bytes iv = pattern(16, 12);
        // Supplying an IV turns off the refresh, so the next encryption must leave it as it is.
        ASSERT_EQ(SecUnit_ResetAesOption(info, mode, 256, iv.data(), 16, SECUNIT_PADDING_PKCS7), 0);
        Bytes c3(64), used(16);
        int n3 = SecUnit_AesEncryptWithKey(info, plain.data(), static_cast<int>(plain.size()), key.data(), 32,
                                           c3.data(), 64);
        c3.resize(n3);
        SecUnit_GetAesIv(info, used.data(), 16);
        // The IV read back after the encryption is still the one supplied.
        EXPECT_EQ(used, iv);
        ws->write("c.bin", c3);
        ASSERT_TRUE(ws->run("enc -d -aes-256-" + lower + " -K " + hexOf(key) + " -iv " + hexOf(iv) +
                            " -in c.bin -out p.bin"));
        EXPECT_EQ(ws->read("p.bin"), plain);
        // The key must match the object's bits.
        EXPECT_EQ(SecUnit_AesEncryptWithKey(info, plain.data(), 5, key.data(), 16, c3.data(), 64), -1);
        SecUnit_DestoryCipherInfo(info);
    }
    // Two new objects must not share their first IV, even if no option was ever set.
    SecUnitCipherInfo* a = SecUnit_CreateCipherInfoInner();
    SecUnitCipherInfo* b = SecUnit_CreateCipherInfoInner();
    Bytes ia(16), ib(16);
    SecUnit_GetAesIv(a, ia.data(), 16);
    SecUnit_GetAesIv(b, ib.data(), 16);
    EXPECT_NE(ia, ib);
    SecUnit_DestoryCipherInfo(a);
    SecUnit_DestoryCipherInfo(b);
}

// Encrypts 100 bytes in uneven pieces, compares the result with the program's, then decrypts it on
// the same object.
TEST_F(Keys, StreamingAesMatchesTheOpensslProgram) {
    const Bytes key = pattern(16, 21), iv = pattern(16, 22);
    const Bytes plain = pattern(100, 23);
    for (const char* mode : {"CBC", "ECB", "OFB"}) {
        SCOPED_TRACE(mode);
        SecUnitCipherInfo* info = SecUnit_CreateCipherInfoInner();
        // The IV is supplied so that the program can use the same one, and so that the later
        // decryption finds it still in the object. ECB takes the argument but does not use it.
        ASSERT_EQ(SecUnit_ResetAesOption(info, mode, 128, iv.data(), 16, SECUNIT_PADDING_PKCS7), 0);
        ASSERT_EQ(SecUnit_AesCipherInitImp(info, 1, key.data(), 16), 0);
        Bytes out(200);
        int total = 0;
        // Uneven pieces: the context holds back partial blocks between updates.
        const int pieces[] = {7, 30, 1, 62};
        int at = 0;
        // In CBC and ECB the pieces write 0, 32, 0 and 64 bytes, and 4 bytes stay held back. OFB
        // writes each piece at full length.
        for (int len : pieces) {
            // Output is appended at total, not at at, because the bytes written lag behind the
            // bytes read.
            int n = SecUnit_AesCipherUpdateImp(info, plain.data() + at, len, out.data() + total,
                                               static_cast<int>(out.size()) - total);
            ASSERT_GE(n, 0);
            total += n;
            at += len;
        }
        // The last 4 bytes are padded to a block, for 112 bytes in all; OFB adds nothing and stays
        // at 100.
        int n = SecUnit_AesCipherFinalImp(info, out.data() + total, static_cast<int>(out.size()) - total);
        ASSERT_GE(n, 0);
        total += n;
        out.resize(total);

        std::string lower = mode[0] == 'C' ? "cbc" : mode[0] == 'E' ? "ecb" : "ofb";
        ws->write("plain.bin", plain);
        ASSERT_TRUE(ws->run("enc -aes-128-" + lower + " -K " + hexOf(key) +
                            (lower == "ecb" ? "" : " -iv " + hexOf(iv)) + " -in plain.bin -out s.bin"));
        EXPECT_EQ(hexOf(out), hexOf(ws->read("s.bin")));

        // Back again in one update, the same object reused.
        ASSERT_EQ(SecUnit_AesCipherInitImp(info, 0, key.data(), 16), 0);
        // The final step insists on 16 free bytes. In OFB the update has already written all 100,
        // so the extra 16 are exactly what is left.
        Bytes back(out.size() + 16);
        // For 112 bytes of padded ciphertext this writes 96: the last block is kept back until the
        // final step can check its padding.
        int m = SecUnit_AesCipherUpdateImp(info, out.data(), static_cast<int>(out.size()), back.data(),
                                           static_cast<int>(back.size()));
        ASSERT_GE(m, 0);
        int f = SecUnit_AesCipherFinalImp(info, back.data() + m, static_cast<int>(back.size()) - m);
        ASSERT_GE(f, 0);
        // 96 bytes from the update and 4 from the final step make the original 100; in OFB it is
        // 100 and 0.
        back.resize(m + f);
        EXPECT_EQ(back, plain);
        SecUnit_DestoryCipherInfo(info);
    }
}

// Goes through the refusals of the streaming calls on one object. Order matters, as later steps
// rely on the options and the stream state left by earlier ones.
TEST(Stream, RefusesWhatItCannotDo) {
    LogCapture log;
    const Bytes key = pattern(16), iv = pattern(16, 2), data = pattern(32);
    SecUnitCipherInfo* info = SecUnit_CreateCipherInfoInner();
    // Zero padding is accepted as an option, since the one-shot calls support it; the refusal
    // comes from the stream init.
    ASSERT_EQ(SecUnit_ResetAesOption(info, "CBC", 128, iv.data(), 16, SECUNIT_PADDING_ZERO), 0);
    EXPECT_EQ(SecUnit_AesCipherInitImp(info, 1, key.data(), 16), -1);
    EXPECT_TRUE(log.contains("not support padding, padding:1"));
    ASSERT_EQ(SecUnit_ResetAesOption(info, "CBC", 128, iv.data(), 16, SECUNIT_PADDING_PKCS7), 0);
    EXPECT_EQ(SecUnit_AesCipherInitImp(info, 1, key.data(), 15), -1);
    // A valid AES key length on its own, but not for the bits set above.
    EXPECT_EQ(SecUnit_AesCipherInitImp(info, 1, key.data(), 32), -1);  // bits are 128
    ASSERT_EQ(SecUnit_AesCipherInitImp(info, 1, key.data(), 16), 0);
    Bytes out(64);
    // 7 bytes held back, then 16 more release 16 bytes: a 16-byte output is enough, 15 is not.
    EXPECT_EQ(SecUnit_AesCipherUpdateImp(info, data.data(), 7, out.data(), 7), 0);
    // With 7 bytes held back, 10 more make 17, which releases one block of 16. Ten bytes of room
    // are too few, and the refusal leaves the stream unchanged, so the next line can send the same
    // data again.
    EXPECT_EQ(SecUnit_AesCipherUpdateImp(info, data.data() + 7, 10, out.data(), 10), -1);
    EXPECT_EQ(SecUnit_AesCipherUpdateImp(info, data.data() + 7, 10, out.data(), 16), 16);
    // One byte is still held back, and its padded block needs 16 bytes of room. The refused call
    // does not end the stream, so the next one succeeds.
    EXPECT_EQ(SecUnit_AesCipherFinalImp(info, out.data(), 15), -1);
    EXPECT_EQ(SecUnit_AesCipherFinalImp(info, out.data(), 16), 16);
    // Bad PKCS#7 padding fails the final step.
    Bytes garbage = pattern(16, 40);
    ASSERT_EQ(SecUnit_ResetAesOption(info, "ECB", 128, nullptr, 0, SECUNIT_PADDING_PKCS7), 0);
    ASSERT_EQ(SecUnit_AesCipherInitImp(info, 0, key.data(), 16), 0);
    // The last byte 0x33 is 51, above the block size of 16, so it cannot be a PKCS#7 length.
    Bytes plainGarbage(16, 0x33);
    Bytes enc(16);
    // Encrypted without padding, so that the stream decrypts to exactly these bytes.
    ASSERT_EQ(
        SecUnit_AesECBEncode(key.data(), 128, plainGarbage.data(), 16, SECUNIT_PADDING_NONE, enc.data(), 16),
        16);
    // The only block is kept back, because it may be the last one and its padding is checked in
    // the final step.
    EXPECT_EQ(SecUnit_AesCipherUpdateImp(info, enc.data(), 16, out.data(), 32), 0);
    EXPECT_EQ(SecUnit_AesCipherFinalImp(info, out.data(), 32), -1);
    EXPECT_EQ(SecUnit_AesCipherUpdateImp(nullptr, data.data(), 1, out.data(), 1), -1);
    // Called with otherwise usable arguments, to show that the refusal does not depend on them.
    EXPECT_EQ(SecUnit_Rc4CipherInitImp(info, key.data(), 16), -1);
    EXPECT_EQ(SecUnit_Rc4CipherCryptImp(info, data.data(), 1, out.data(), 1), -1);
    EXPECT_TRUE(log.contains("rc4 is cut out"));
    SecUnit_DestoryCipherInfo(info);
}

// ---- key wrap --------------------------------------------------------------------

TEST(KeyWrap, Rfc3394Vectors) {
    // Each row names the RFC section it comes from; kek is the key that wraps and key is the data
    // being wrapped.
    struct Vector {
        const char* section;
        std::string kek, key, wrapped;
    };
    // The longer keys extend the 128-bit one, as in the RFC, where the bytes simply count upwards.
    const std::string kek128 = "000102030405060708090A0B0C0D0E0F";
    const std::string kek192 = kek128 + "1011121314151617";
    const std::string kek256 = kek128 + "101112131415161718191A1B1C1D1E1F";
    const std::string data128 = "00112233445566778899AABBCCDDEEFF";
    const std::string data192 = data128 + "0001020304050607";
    const std::string data256 = data128 + "000102030405060708090A0B0C0D0E0F";
    const Vector vectors[] = {
        {"4.1", kek128, data128, "1FA68B0A8112B447AEF34BD8FB5A7B829D3E862371D2CFE5"},
        {"4.2", kek192, data128, "96778B25AE6CA435F92B5B97C050AED2468AB8A17AD84E5D"},
        {"4.3", kek256, data128, "64E8C3F9CE0F5BA263E9777905818A2A93C8191E7D6E8AE7"},
        {"4.4", kek192, data192, "031D33264E15D33268F24EC260743EDCE1C6C7DDEE725A936BA814915C6762D2"},
        {"4.5", kek256, data192, "A8F9BC1612C68B3FF6E6F4FBE30E71E4769C8B80A32CB8958CD5D17D6B254DA1"},
        {"4.6", kek256, data256,
         "28C9F404C4B810F4CBCCB35CFB87F8263F5786E2D80ED326CBC7F0E71A99F43BFB988B9B7A02DD21"},
    };
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.section);
        Bytes kek = fromHex(v.kek), key = fromHex(v.key), wrapped = fromHex(v.wrapped);
        // Sized to the expected result exactly, so the test also shows that no spare room is
        // needed: 16, 24 and 32 bytes wrap to 24, 32 and 40.
        Bytes out(wrapped.size());
        ASSERT_EQ(SecUnit_WrapKeyImp(1, kek.data(), static_cast<int>(kek.size()), key.data(),
                                     static_cast<int>(key.size()), out.data(), static_cast<int>(out.size())),
                  static_cast<int>(wrapped.size()));
        // Compared as upper-case text, the form in which the vectors are written.
        EXPECT_EQ(hexOf(out), v.wrapped);
        // Unwrapping gives back 8 bytes less, again into a buffer of exactly that size.
        Bytes back(key.size());
        ASSERT_EQ(
            SecUnit_WrapKeyImp(0, kek.data(), static_cast<int>(kek.size()), wrapped.data(),
                               static_cast<int>(wrapped.size()), back.data(), static_cast<int>(back.size())),
            static_cast<int>(key.size()));
        EXPECT_EQ(back, key);
    }
}

TEST(KeyWrap, RefusesBadInputAndForeignKeys) {
    LogCapture log;
    Bytes kek = pattern(16), other = pattern(16, 9), data = pattern(16, 4);
    Bytes wrapped(24), out(24);
    ASSERT_EQ(SecUnit_WrapKeyImp(1, kek.data(), 16, data.data(), 16, wrapped.data(), 24), 24);
    // Another key of valid length decrypts to a wrong initial value, so unwrapping fails instead
    // of returning garbage.
    EXPECT_EQ(SecUnit_WrapKeyImp(0, other.data(), 16, wrapped.data(), 24, out.data(), 16), -1);
    EXPECT_TRUE(log.contains("unwrap key failed"));
    // One flipped bit is enough to break the integrity check.
    wrapped[5] ^= 1;
    EXPECT_EQ(SecUnit_WrapKeyImp(0, kek.data(), 16, wrapped.data(), 24, out.data(), 16), -1);
    // Eight bytes are a single 64-bit block and the algorithm needs two; 12 bytes, on the next
    // line, are not a multiple of 8.
    EXPECT_EQ(SecUnit_WrapKeyImp(1, kek.data(), 16, data.data(), 8, out.data(), 24), -1);
    EXPECT_EQ(SecUnit_WrapKeyImp(1, kek.data(), 16, data.data(), 12, out.data(), 24), -1);
    // 16 bytes wrap to 24, so an output of 23 is one short. On the next line the wrapping key has
    // 10 bytes, which is no AES key size.
    EXPECT_EQ(SecUnit_WrapKeyImp(1, kek.data(), 16, data.data(), 16, out.data(), 23), -1);
    EXPECT_EQ(SecUnit_WrapKeyImp(1, kek.data(), 10, data.data(), 16, out.data(), 24), -1);
    EXPECT_TRUE(log.contains("wrap param invalid"));
}

// ---- RSA -------------------------------------------------------------------------

TEST_F(Keys, ReadsEveryKeyForm) {
    // The readable flag states the expected outcome, so forms that must be refused sit in the same
    // table as the valid ones.
    struct Form {
        const char* file;
        int kind;
        const char* password;
        bool readable;
    };
    // Must stay alive as long as the table, which keeps only a pointer to its characters.
    const std::string longPw(70, 'p');
    // enc.pem appears three times: with its password, with a wrong one and with none. pub.pem read
    // as a certificate must fail, as the kind has to fit the content.
    const Form forms[] = {
        {"cert.pem", SECUNIT_KEY_X509, nullptr, true},
        {"priv.pem", SECUNIT_KEY_PRIVATE, nullptr, true},
        {"pub.pem", SECUNIT_KEY_PUBLIC, nullptr, true},
        {"pub1.pem", SECUNIT_KEY_PUBLIC, nullptr, true},
        {"enc.pem", SECUNIT_KEY_PRIVATE, "s3cret", true},
        {"enc.pem", SECUNIT_KEY_PRIVATE, "wrong", false},
        {"enc.pem", SECUNIT_KEY_PRIVATE, nullptr, false},
        // A password above 64 bytes is not passed on.
        {"long.pem", SECUNIT_KEY_PRIVATE, longPw.c_str(), false},
        {"pub.pem", SECUNIT_KEY_X509, nullptr, false},
        {"missing.pem", SECUNIT_KEY_PUBLIC, nullptr, false},
    };
    // The readable files all belong to the same key pair, so one modulus serves for all of them.
    const std::string expectN = neText("priv.pem");
    for (const Form& f : forms) {
        SCOPED_TRACE(std::string(f.file) + " kind " + std::to_string(f.kind));
        EVP_PKEY* key = load(f.file, f.kind, f.password);
        EXPECT_EQ(key != nullptr, f.readable);
        // A refused file has no key to look into.
        if (!key) continue;
        Owned n;
        int nLen = SecUnit_RsaGetN(key, &n.p);
        // 2048 bits are 256 bytes.
        EXPECT_EQ(nLen, 256);
        // Skips the two characters of "N:" and takes 256 * 2 = 512 digits.
        EXPECT_EQ(expectN.substr(2, 512), hexOf(n.bytes(nLen)));
        EVP_PKEY_free(key);
    }
    // The N/E text reads back as a key, through the buffer reader too.
    EVP_PKEY* key = nullptr;
    ASSERT_EQ(SecUnit_RsaKeyReadBuf(expectN.data(), static_cast<int>(expectN.size()), &key,
                                    SECUNIT_KEY_PUBLIC, nullptr, 0),
              0);
    Owned d;
    // A key made from N and E alone has no private exponent to give.
    EXPECT_EQ(SecUnit_RsaGetD(key, &d.p), -1);  // no private half
    EVP_PKEY_free(key);
    key = load("priv.pem", SECUNIT_KEY_PRIVATE);
    // The length of the private exponent depends on the key made in this run, so only a lower
    // bound is checked.
    EXPECT_GT(SecUnit_RsaGetD(key, &d.p), 200);
    EVP_PKEY_free(key);

    // Each text lacks something: all of it, the digits of N, the E part, the right label for N or
    // for E, the digits of E, or the N part.
    for (const char* bad : {"", "N:", "N:AB", "X:AB,E:03", "N:AB,X:03", "N:AB,E:", ",E:03AB"}) {
        SCOPED_TRACE(bad);
        EVP_PKEY* k = nullptr;
        EXPECT_EQ(SecUnit_GetPublicKeyByNE(bad, &k), -1);
        // After a refusal the caller's pointer must still be null, so there is nothing to free.
        EXPECT_EQ(k, nullptr);
    }
}

TEST_F(Keys, EncryptInfoAnnouncesThePublicKey) {
    // The certificate supplies the public key and the encrypted file the private one; 6 is the
    // length of its password.
    SecUnitCipherInfo* info =
        SecUnit_CreateCipherInfo(ws->path("cert.pem").c_str(), ws->path("enc.pem").c_str(), "s3cret", 6);
    ASSERT_NE(info, nullptr);
    // asym and cipher have just enough room: "RSA" is 3 characters and "AES\tRPAC" 8, each with a
    // terminator.
    char asym[4], cipher[9], pub[600];
    // 524 is the exact need: 2 for "N:", 512 digits, 3 for ",E:", 6 digits of E, and the
    // terminator.
    ASSERT_EQ(SecUnit_GetEncryptInfo(info, asym, sizeof asym, pub, 524, cipher, sizeof cipher), 0);
    EXPECT_STREQ(asym, "RSA");
    EXPECT_STREQ(cipher, "AES\tRPAC");
    std::string modulus = ws->text("modulus.txt");  // "Modulus=<upper-case hex>\n"
    ASSERT_EQ(modulus.rfind("Modulus=", 0), 0u);
    // Drops the 8 characters of "Modulus=" and the line end after the digits.
    modulus = modulus.substr(8, 512);
    // The exponent 65537 is written as three whole bytes, 010001.
    EXPECT_EQ(std::string(pub), "N:" + modulus + ",E:010001");
    EXPECT_EQ(strlen(pub), 523u);

    LogCapture log;
    // One byte less leaves no room for the terminator. The logged need of 523 is the text length
    // without it.
    EXPECT_EQ(SecUnit_GetEncryptInfo(info, asym, sizeof asym, pub, 523, cipher, sizeof cipher), -1);
    EXPECT_TRUE(log.contains("buf is too small, the need Len:523."));
    // Now the other two buffers are each one byte too small in turn, while pub has plenty of room.
    EXPECT_EQ(SecUnit_GetEncryptInfo(info, asym, 3, pub, 600, cipher, sizeof cipher), -1);
    EXPECT_EQ(SecUnit_GetEncryptInfo(info, asym, 4, pub, 600, cipher, 8), -1);
    SecUnit_DestoryCipherInfo(info);

    // A path that is given but cannot be read makes the whole creation fail, and so does a wrong
    // password on the next line.
    EXPECT_EQ(SecUnit_CreateCipherInfo(ws->path("missing.pem").c_str(), nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(SecUnit_CreateCipherInfo(nullptr, ws->path("enc.pem").c_str(), "bad", 3), nullptr);
    EXPECT_TRUE(log.contains("read privkey failed."));
}

TEST_F(Keys, RsaEncryptionCrossChecksWithTheOpensslProgram) {
    // The 1024-bit key keeps the blocks small, so 200 bytes need more than one.
    const std::string ne1024 = neText("priv1024.pem");
    const Bytes data = pattern(200, 31);
    // PKCS#1 v1.5 on a 1024-bit key: chunks of 117 and 83 bytes.
    Owned enc;
    // PKCS#1 v1.5 takes 11 of the 128 bytes in a block, so 117 are left for data. The 200 bytes
    // need two blocks, 2 * 128 = 256 bytes of output.
    ASSERT_EQ(SecUnit_RsaEncrypt(ne1024.c_str(), data.data(), 200, SECUNIT_RSA_PKCS1, &enc.p), 256);
    Bytes all = enc.bytes(256);
    Bytes joined;
    for (int i = 0; i < 2; ++i) {
        // The program decrypts one RSA block at a time, so the output is cut into pieces of 128
        // bytes.
        ws->write("chunk.bin", Bytes(all.begin() + 128 * i, all.begin() + 128 * (i + 1)));
        ASSERT_TRUE(ws->run("pkeyutl -decrypt -inkey priv1024.pem -in chunk.bin -out plain.bin"));
        Bytes part = ws->read("plain.bin");
        // Shows where the service split the data: 117 bytes first, then the remaining 83.
        EXPECT_EQ(part.size(), i == 0 ? 117u : 83u);
        joined.insert(joined.end(), part.begin(), part.end());
    }
    EXPECT_EQ(joined, data);

    // The object decrypts with its private key and its PKCS#1 padding.
    SecUnitCipherInfo* info = SecUnit_CreateCipherInfo(nullptr, ws->path("priv1024.pem").c_str(), nullptr, 0);
    ASSERT_NE(info, nullptr);
    Owned dec;
    // The service joins the blocks itself and returns the length of the whole message.
    ASSERT_EQ(SecUnit_RsaDecrypt(info, all.data(), 256, &dec.p), 200);
    EXPECT_EQ(dec.bytes(200), data);
    // 255 is not a multiple of the 128-byte block.
    EXPECT_EQ(SecUnit_RsaDecrypt(info, all.data(), 255, &dec.p), -1);

    // OAEP made by the openssl program.
    ws->write("d.bin", Bytes(data.begin(), data.begin() + 60));
    // 60 bytes fit in one block: OAEP with the program's default SHA-1 takes 42 of the 128 bytes.
    ASSERT_TRUE(ws->run(
        "pkeyutl -encrypt -pubin -inkey pub1024.pem -pkeyopt rsa_padding_mode:oaep -in d.bin -out o.bin"));
    Bytes oaep = ws->read("o.bin");
    EVP_PKEY* priv = load("priv1024.pem", SECUNIT_KEY_PRIVATE);
    Owned o;
    ASSERT_EQ(SecUnit_RsaDecode(priv, oaep.data(), static_cast<int>(oaep.size()), SECUNIT_RSA_OAEP, &o.p),
              60);
    EXPECT_EQ(o.bytes(60), Bytes(data.begin(), data.begin() + 60));
    // OAEP with the public key is refused, as is padding 0 and a short key.
    EVP_PKEY* pub = load("pub1024.pem", SECUNIT_KEY_PUBLIC);
    // Passed to each call below that should produce no buffer; the null check further down covers
    // them together.
    Owned x;
    EXPECT_EQ(SecUnit_RsaPubKeyDecode(pub, oaep.data(), 128, SECUNIT_RSA_OAEP, &x.p), -1);
    EXPECT_EQ(SecUnit_RsaEncode(pub, data.data(), 10, 0, &x.p), -1);
    // Empty input is not an error: the result is 0 and no buffer is made.
    EXPECT_EQ(SecUnit_RsaEncode(pub, data.data(), 0, SECUNIT_RSA_PKCS1, &x.p), 0);
    EVP_PKEY* weak = load("priv512.pem", SECUNIT_KEY_PRIVATE);
    // Without this check a failed key load could pass for the refusal of a short key.
    ASSERT_NE(weak, nullptr);
    EXPECT_EQ(SecUnit_RsaEncode(weak, data.data(), 10, SECUNIT_RSA_PKCS1, &x.p), -1);
    EXPECT_EQ(SecUnit_Rsa_Sign(weak, data.data(), 10, SECUNIT_RSA_PKCS1, SECUNIT_HASH_SHA256, &x.p), -1);
    // Neither the refused calls nor the empty one left a buffer behind.
    EXPECT_EQ(x.p, nullptr);
    EVP_PKEY_free(weak);
    EVP_PKEY_free(pub);
    EVP_PKEY_free(priv);
    SecUnit_DestoryCipherInfo(info);
}

// Signatures are checked in both directions: the program verifies those of the service, and the
// service verifies those of the program.
TEST_F(Keys, SignaturesCrossCheckWithTheOpensslProgram) {
    const std::string ne = neText("priv.pem");
    SecUnitCipherInfo* info = SecUnit_CreateCipherInfo(nullptr, ws->path("priv.pem").c_str(), nullptr, 0);
    ASSERT_NE(info, nullptr);
    const Bytes data = bytesOf("signed by the crypto service");
    ws->write("data.bin", data);
    struct Hash {
        int kind;
        const char* name;
    };
    // The numbers 1 to 4 are the SECUNIT_HASH codes from MD5 to SHA-512.
    for (const Hash& h : {Hash{1, "md5"}, Hash{2, "sha1"}, Hash{3, "sha256"}, Hash{4, "sha512"}}) {
        SCOPED_TRACE(h.name);
        Owned sig;
        int n = SecUnit_RsaSign(info, data.data(), static_cast<int>(data.size()), SECUNIT_RSA_PKCS1, h.kind,
                                &sig.p);
        // A signature is as long as the modulus, 2048 / 8 = 256 bytes, whichever hash is used.
        ASSERT_EQ(n, 256);
        ws->write("sig.bin", sig.bytes(n));
        EXPECT_TRUE(ws->run(std::string("dgst -") + h.name + " -verify pub.pem -signature sig.bin data.bin"));
        ASSERT_TRUE(ws->run(std::string("dgst -") + h.name + " -sign priv.pem -out theirs.bin data.bin"));
        Bytes theirs = ws->read("theirs.bin");
        // The verifying side has only the N/E text, not a key object.
        EXPECT_EQ(SecUnit_RsaVerify(ne.c_str(), data.data(), static_cast<int>(data.size()), theirs.data(),
                                    static_cast<int>(theirs.size()), SECUNIT_RSA_PKCS1, h.kind),
                  0);
        Bytes tampered = data;
        // One changed bit in the data gives a different digest, so the same signature must fail.
        tampered[0] ^= 1;
        EXPECT_EQ(
            SecUnit_RsaVerify(ne.c_str(), tampered.data(), static_cast<int>(tampered.size()), theirs.data(),
                              static_cast<int>(theirs.size()), SECUNIT_RSA_PKCS1, h.kind),
            -1);
    }
    // Hash kind 0: the data itself is signed (raw PKCS#1 v1.5).
    Owned raw;
    ASSERT_EQ(SecUnit_RsaSign(info, data.data(), static_cast<int>(data.size()), SECUNIT_RSA_PKCS1, 0, &raw.p),
              256);
    // No digest is named, so the program also pads and signs the 28 bytes as they are.
    ASSERT_TRUE(ws->run("pkeyutl -sign -inkey priv.pem -in data.bin -out rawtheirs.bin"));
    // PKCS#1 v1.5 signing uses no random bytes, so both results must be identical.
    EXPECT_EQ(raw.bytes(256), ws->read("rawtheirs.bin"));
    EXPECT_EQ(SecUnit_RsaVerify(ne.c_str(), data.data(), static_cast<int>(data.size()), raw.p, 256, 1, 0), 0);
    // With one byte less the data no longer equals the content of the signature.
    EXPECT_EQ(SecUnit_RsaVerify(ne.c_str(), data.data(), static_cast<int>(data.size()) - 1, raw.p, 256, 1, 0),
              -1);
    Owned recovered;
    // The signature contains the data itself, so the public key brings it back.
    ASSERT_EQ(SecUnit_RsaPublicKeyDecrypt(ne.c_str(), raw.p, 256, SECUNIT_RSA_PKCS1, &recovered.p),
              static_cast<int>(data.size()));
    EXPECT_EQ(recovered.bytes(static_cast<int>(data.size())), data);

    Owned none;
    // OAEP is an encryption padding and is refused for signing. The calls after it use 5, which is
    // no hash code, and a key text without an E part.
    EXPECT_EQ(SecUnit_RsaSign(info, data.data(), 4, SECUNIT_RSA_OAEP, 3, &none.p), -1);
    EXPECT_EQ(SecUnit_RsaSign(info, data.data(), 4, SECUNIT_RSA_PKCS1, 5, &none.p), -1);
    EXPECT_EQ(SecUnit_RsaVerify(ne.c_str(), data.data(), 4, raw.p, 256, 1, 5), -1);
    EXPECT_EQ(SecUnit_RsaVerify("N:00", data.data(), 4, raw.p, 256, 1, 3), -1);
    SecUnit_DestoryCipherInfo(info);
}

// The AES key travels encrypted to the object's private key, and its decrypted length must match
// the object's bits.
TEST_F(Keys, SaltCarriesTheAesKeyAndMustBeWholeLength) {
    SecUnitCipherInfo* info = SecUnit_CreateCipherInfo(nullptr, ws->path("priv.pem").c_str(), nullptr, 0);
    ASSERT_NE(info, nullptr);
    const Bytes iv = pattern(16, 50);
    // The IV is fixed so that the program can decrypt with the same one.
    ASSERT_EQ(SecUnit_ResetAesOption(info, "CBC", 256, iv.data(), 16, SECUNIT_PADDING_PKCS7), 0);
    const Bytes aesKey = pattern(32, 51);
    // The peer encrypts its AES key to our public key and sends it as hexadecimal text.
    ws->write("k.bin", aesKey);
    // No padding option is given, so the program uses PKCS#1 v1.5, which the service calls below
    // name as well.
    ASSERT_TRUE(ws->run("pkeyutl -encrypt -pubin -inkey pub.pem -in k.bin -out salt.bin"));
    std::string salt = hexOf(ws->read("salt.bin"));

    const Bytes plain = bytesOf("media key material");
    Bytes out(64);
    int n = SecUnit_AesEncryptWithSalt(info, plain.data(), static_cast<int>(plain.size()), salt.c_str(),
                                       SECUNIT_RSA_PKCS1, out.data(), 64);
    // 18 bytes of message are padded to two blocks.
    ASSERT_EQ(n, 32);
    out.resize(n);
    ws->write("c.bin", out);
    // The program gets the plain AES key, so success proves that the service recovered that same
    // key from the salt.
    ASSERT_TRUE(
        ws->run("enc -d -aes-256-cbc -K " + hexOf(aesKey) + " -iv " + hexOf(iv) + " -in c.bin -out p.bin"));
    EXPECT_EQ(ws->read("p.bin"), plain);
    Bytes back(64);
    ASSERT_EQ(
        SecUnit_AesDecryptWithSalt(info, out.data(), n, salt.c_str(), SECUNIT_RSA_PKCS1, back.data(), 64),
        static_cast<int>(plain.size()));
    back.resize(plain.size());
    EXPECT_EQ(back, plain);

    // A 16-byte key with bits 256 is refused, not stretched with zero bytes.
    LogCapture log;
    // The first half of the same key: a valid AES length by itself, but not for 256 bits.
    ws->write("k16.bin", Bytes(aesKey.begin(), aesKey.begin() + 16));
    ASSERT_TRUE(ws->run("pkeyutl -encrypt -pubin -inkey pub.pem -in k16.bin -out salt16.bin"));
    std::string shortSalt = hexOf(ws->read("salt16.bin"));
    Bytes again(64);
    EXPECT_EQ(SecUnit_AesEncryptWithSalt(info, plain.data(), static_cast<int>(plain.size()),
                                         shortSalt.c_str(), SECUNIT_RSA_PKCS1, again.data(), 64),
              -1);
    EXPECT_TRUE(log.contains("decode salt key length is invalid, the len:16."));
    EXPECT_EQ(SecUnit_AesDecryptWithSalt(info, out.data(), n, shortSalt.c_str(), SECUNIT_RSA_PKCS1,
                                         again.data(), 64),
              -1);
    // Encryption and decryption log this refusal with different spellings, so each is matched as
    // the service writes it.
    EXPECT_TRUE(log.contains("decode salt key length is invaild, the len:16"));
    // A salt without content and one without hexadecimal digits are both refused.
    EXPECT_EQ(SecUnit_AesEncryptWithSalt(info, plain.data(), 4, "", SECUNIT_RSA_PKCS1, again.data(), 64), -1);
    EXPECT_EQ(SecUnit_AesEncryptWithSalt(info, plain.data(), 4, "ZZ", SECUNIT_RSA_PKCS1, again.data(), 64),
              -1);
    SecUnit_DestoryCipherInfo(info);
}

TEST_F(Keys, DigestsMatchTheOpensslProgram) {
    const Bytes data = pattern(1000, 61);
    ws->write("digest.bin", data);
    struct Hash {
        int type;
        const char* name;
    };
    for (const Hash& h : {Hash{SECUNIT_HASH_MD5, "md5"}, Hash{SECUNIT_HASH_SHA1, "sha1"},
                          Hash{SECUNIT_HASH_SHA256, "sha256"}, Hash{SECUNIT_HASH_SHA512, "sha512"}}) {
        SCOPED_TRACE(h.name);
        // -binary makes the program write the raw digest instead of text.
        ASSERT_TRUE(ws->run(std::string("dgst -") + h.name + " -binary -out digest.out digest.bin"));
        Bytes theirs = ws->read("digest.out");
        // 64 bytes hold the longest digest, that of SHA-512; the shorter ones are cut to the
        // returned length below.
        Bytes ours(64);
        int n = SecUnit_HASH(h.type, data.data(), static_cast<unsigned>(data.size()), 64, ours.data());
        // The program's output also sets the expected length: 16, 20, 32 or 64 bytes.
        ASSERT_EQ(n, static_cast<int>(theirs.size()));
        ours.resize(n);
        EXPECT_EQ(ours, theirs);
    }
}

TEST(BaseString, HexTextBothWays) {
    const Bytes data = {0x00, 0xAB, 0x7F, 0xFF};
    char* text = nullptr;
    // The result counts digits, two per byte, without the terminator.
    ASSERT_EQ(SecUnit_BaseStringEncode(data.data(), 4, &text), 8);
    EXPECT_STREQ(text, "00AB7FFF");
    // The service allocates the text and the caller releases it with free.
    free(text);
    unsigned char* bytes = nullptr;
    // Either case; a last odd character is ignored; a non-digit reads as 0.
    ASSERT_EQ(SecUnit_BaseStringDecode("00ab7Fff1", &bytes), 4);
    EXPECT_EQ(Bytes(bytes, bytes + 4), data);
    free(bytes);
    // G counts as 0, so "G1" gives the single byte 0x01.
    ASSERT_EQ(SecUnit_BaseStringDecode("G1", &bytes), 1);
    EXPECT_EQ(bytes[0], 0x01);
    free(bytes);
    // One digit makes no whole byte, and neither does empty text, so there is nothing to return.
    EXPECT_EQ(SecUnit_BaseStringDecode("A", &bytes), -1);
    EXPECT_EQ(SecUnit_BaseStringDecode("", &bytes), -1);
    EXPECT_EQ(SecUnit_BaseStringEncode(data.data(), 0, &text), -1);
    char small[6] = "ab";
    unsigned int copied = 0;
    // The buffer of 6 holds "ab" and keeps one byte for the terminator, so 3 of the 4 new
    // characters fit. The call reports the cut with -1 but still leaves terminated text and the
    // count of characters copied.
    EXPECT_EQ(SecUnit_Strcat(small, sizeof small, "cdef", &copied), -1);
    EXPECT_STREQ(small, "abcde");
    EXPECT_EQ(copied, 3u);
}
