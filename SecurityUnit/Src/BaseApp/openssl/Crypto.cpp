/*
 * Reads RSA keys, encrypts, decrypts, signs and verifies with them, runs one-shot AES and converts
 * hexadecimal text, all on OpenSSL's EVP interface. A key file is loaded into memory and handed to
 * the buffer reader, which picks a parser by key kind and replaces the caller's key once the new
 * one is complete. The RSA operations build a fresh context per call and return results in buffers
 * the caller frees. The AES entry points check their arguments and then share one path that pads,
 * runs the raw cipher and strips the padding. Nothing is remembered between calls except what the
 * caller holds: the key and the CBC IV.
 */
#include <errno.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/decoder.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "BaseApp/SecUnitCrypto.h"
#include "BaseApp/SecUnitLog.h"

// The SEC_LOG macro refers to this constant by name, so it has to be visible wherever the macro is
// used.
static const char* const kLogFile = "Src/BaseApp/openssl/Crypto";

using SecUnit::ErrText;

namespace {

const unsigned int kAesBlock = 16;
// The unit is bytes, as EVP_PKEY_get_size reports it: 128 * 8 = 1024 bits. The limit is applied
// when a key is used for encryption, decryption, signing or verification, not when it is read.
const int kMinRsaSize = 128;  // keys below 1024 bits are refused
const int kMaxPasswd = 64;

// Owns one key and frees it on every return path; a null key is fine. release() hands the key on
// and clears p, so the destructor then has nothing to free. Do not copy a holder: both copies
// would free the same key.
struct Pkey {
    EVP_PKEY* p = nullptr;
    ~Pkey() { EVP_PKEY_free(p); }
    EVP_PKEY* release() {
        EVP_PKEY* r = p;
        p = nullptr;
        return r;
    }
};

// The context is assigned after construction, so p stays null when creation fails, and each user
// tests it before going on.
struct PkeyCtx {
    EVP_PKEY_CTX* p = nullptr;
    ~PkeyCtx() { EVP_PKEY_CTX_free(p); }
};

struct Bio {
    BIO* p = nullptr;
    ~Bio() { BIO_free(p); }
};

// Allocates on construction, which may fail and leave p null; aesRun checks that before its first
// call.
struct CipherCtx {
    EVP_CIPHER_CTX* p = EVP_CIPHER_CTX_new();
    ~CipherCtx() { EVP_CIPHER_CTX_free(p); }
};

// A null key counts as size 0, which the size checks of the callers refuse along with keys that
// are too small.
int rsaSize(const EVP_PKEY* rsa) { return rsa ? EVP_PKEY_get_size(rsa) : 0; }

// Compares the key type by name. OpenSSL treats RSA-PSS as a type of its own, so such a key does
// not match.
bool isRsa(const EVP_PKEY* key) { return key && EVP_PKEY_is_a(key, "RSA"); }

// The slot must hold null or a key it owns, because the old value is freed; an uninitialised slot
// would be freed as if it were a key. Callers come here only with a finished key, so a failed read
// leaves the old one in place.
void replaceSlot(EVP_PKEY** slot, EVP_PKEY* key) {
    EVP_PKEY_free(*slot);
    *slot = key;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

// Two digits make a byte, so "010001" gives the three bytes 01 00 01. A text of no digits or one
// digit gives an empty vector, which the caller takes as a failed decode.
std::vector<unsigned char> decodeHex(const char* text, size_t len) {
    std::vector<unsigned char> bytes(len / 2);
    SecUnit_Str2Bin(text, static_cast<int>(len), bytes.data());
    return bytes;
}

// The caller's key buffer must hold bits / 8 bytes, for example 32 for 256. Checking this at the
// entry points keeps aesCipher from being asked for a size it has no cipher for.
bool validBits(int bits) { return bits == 128 || bits == 192 || bits == 256; }

bool validPadding(int padding) {
    return padding == SECUNIT_PADDING_ZERO || padding == SECUNIT_PADDING_PKCS7 ||
           padding == SECUNIT_PADDING_NONE;
}

enum class Mode { ECB, CBC, OFB };

// The ciphers returned are constant objects of OpenSSL and are not freed.
const EVP_CIPHER* aesCipher(int bits, Mode mode) {
    switch (bits) {
        case 128:
            return mode == Mode::ECB   ? EVP_aes_128_ecb()
                   : mode == Mode::CBC ? EVP_aes_128_cbc()
                                       : EVP_aes_128_ofb();
        case 192:
            return mode == Mode::ECB   ? EVP_aes_192_ecb()
                   : mode == Mode::CBC ? EVP_aes_192_cbc()
                                       : EVP_aes_192_ofb();
        case 256:
            return mode == Mode::ECB   ? EVP_aes_256_ecb()
                   : mode == Mode::CBC ? EVP_aes_256_cbc()
                                       : EVP_aes_256_ofb();
        default:
            return nullptr;
    }
}

// Raw AES over whole blocks (the service pads itself); -1 when the key cannot be set up.
int aesRun(Mode mode, bool encrypt, const unsigned char* key, int bits, const unsigned char* iv,
           const unsigned char* in, unsigned int len, unsigned char* out) {
    // ECB and CBC callers guarantee whole blocks. OFB also comes through here with lengths such as
    // 5, which a stream mode can take.
    CipherCtx ctx;
    // OpenSSL's own padding must be off before any data goes in. Left on, encryption would append
    // a further block to input that is already padded, and decryption would hold back the last
    // block to check it. For ECB the iv is null.
    if (!ctx.p || EVP_CipherInit_ex(ctx.p, aesCipher(bits, mode), nullptr, key, iv, encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.p, 0) != 1) {
        ErrText err;
        if (encrypt)
            SEC_LOG(3, "AES set encrypt key failed, errMsg:%s\n", err.text);
        else
            SEC_LOG(3, "AES set decrypt key failed, errMsg:%s\n", err.text);
        return -1;
    }
    int written = 0;
    int tail = 0;
    // With padding off, the output is exactly as long as the input, and the final call fails if
    // part of a block is left over. The total is compared with len so that a short result cannot
    // pass as success.
    if (EVP_CipherUpdate(ctx.p, out, &written, in, static_cast<int>(len)) != 1 ||
        EVP_CipherFinal_ex(ctx.p, out + written, &tail) != 1 || written + tail != static_cast<int>(len)) {
        ErrText err;
        SEC_LOG(3, "aes cipher failed, errMsg:%s\n", err.text);
        return -1;
    }
    return static_cast<int>(len);
}

// Builds the padded plaintext; empty on refusal (logged).
std::vector<unsigned char> padInput(const unsigned char* from, unsigned int flen, int padding,
                                    unsigned int outLen) {
    // The entry points have already refused flen 0, and the look at the last byte further down
    // depends on that.
    if (padding == SECUNIT_PADDING_NONE) {
        if (flen == 0 || flen % kAesBlock != 0) {
            SEC_LOG(3, "no padding needs whole blocks, flen:%u\n", flen);
            return {};
        }
        if (outLen < flen) {
            SEC_LOG(3, "the input buf is too short, the outDataLen:%u, encLen:%u.\n", outLen, flen);
            return {};
        }
        // Copied although nothing is added: aesEncode wipes the vector it gets, and the caller's
        // plaintext must not be touched by that.
        return std::vector<unsigned char>(from, from + flen);
    }
    // Zero padding is told apart from the data only by the data not ending in a zero byte.
    if (padding == SECUNIT_PADDING_ZERO && from[flen - 1] == 0) {
        SEC_LOG(3, "zero padding cannot keep trailing zero bytes, flen:%u\n", flen);
        return {};
    }
    // For 20 bytes this gives (20 / 16 + 1) * 16 = 32, so 12 bytes are added; for 32 bytes it
    // gives 48, a whole extra block.
    unsigned int encLen = SecUnit_AesEncodeLen(flen, kAesBlock);
    // Catches the unsigned wrap close to the top of the range: 4294967290 bytes would need
    // 4294967296, which wraps to 0 and is therefore not above flen.
    if (encLen <= flen || encLen - flen > kAesBlock) {
        SEC_LOG(3, "inner error, encLen:%u, flen:%u.\n", encLen, flen);
        return {};
    }
    if (outLen < encLen) {
        SEC_LOG(3, "the input buf is too short, the outDataLen:%u, encLen:%u.\n", outLen, encLen);
        return {};
    }
    // The zero fill is already the zero padding. PKCS#7 overwrites the tail with the count, so 20
    // bytes are followed by twelve bytes of value 12.
    std::vector<unsigned char> padded(encLen, 0);
    memcpy(padded.data(), from, flen);
    if (padding == SECUNIT_PADDING_PKCS7)
        memset(padded.data() + flen, static_cast<int>(encLen - flen), encLen - flen);
    return padded;
}

// Length of the plaintext once its padding is taken off; -1 for bad padding.
int unpad(const unsigned char* data, unsigned int len, int padding) {
    // Without padding the whole length is plaintext. Otherwise 32 decrypted bytes ending in a
    // valid PKCS#7 run of 12 give 20. len is at least one block here, so the log line below may
    // read the last byte.
    if (padding == SECUNIT_PADDING_NONE) return static_cast<int>(len);
    int pad = padding == SECUNIT_PADDING_PKCS7 ? SecUnit_Pkcs7PaddingLen(data, len)
                                               : SecUnit_ZeroPaddingLen(data, len);
    if (pad < 0) {
        SEC_LOG(3, "decode failed, the calculate padding:%u, input:%u.\n", data[len - 1], len);
        return -1;
    }
    return static_cast<int>(len) - pad;
}

int aesEncode(Mode mode, const unsigned char* key, int bits, const unsigned char* from, unsigned int flen,
              unsigned char* iv, int padding, unsigned char* out, unsigned int outLen) {
    std::vector<unsigned char> padded = padInput(from, flen, padding, outLen);
    // An empty vector can only mean refusal, since accepted input fills at least one block.
    if (padded.empty()) return -1;
    int n = aesRun(mode, true, key, bits, iv, padded.data(), static_cast<unsigned int>(padded.size()), out);
    // The vector holds a copy of the plaintext, so it is wiped before its memory goes back,
    // whether or not the cipher succeeded.
    OPENSSL_cleanse(padded.data(), padded.size());
    // The last ciphertext block becomes the IV of the next call, so successive calls continue one
    // CBC chain. After a failure n is -1 and the IV stays as it was.
    if (n > 0 && mode == Mode::CBC) memcpy(iv, out + n - kAesBlock, kAesBlock);
    return n;
}

int aesDecode(Mode mode, const unsigned char* key, int bits, const unsigned char* from, unsigned int flen,
              unsigned char* iv, int padding, unsigned char* out) {
    unsigned char nextIv[kAesBlock];
    // Saved before the cipher runs, because a caller decrypting in place has the ciphertext
    // overwritten by the plaintext. flen is at least 16 here, so the block exists.
    if (mode == Mode::CBC) memcpy(nextIv, from + flen - kAesBlock, kAesBlock);
    int n = aesRun(mode, false, key, bits, iv, from, flen, out);
    if (n < 0) return n;
    // The IV moves on as soon as the cipher itself has succeeded, so it has advanced even when the
    // padding is then refused.
    if (mode == Mode::CBC) memcpy(iv, nextIv, kAesBlock);
    int plain = unpad(out, flen, padding);
    // Once the padding is refused, the decrypted bytes are removed from the caller's buffer, so
    // nothing usable stays behind a -1.
    if (plain < 0) OPENSSL_cleanse(out, flen);
    return plain;
}

// The output must have room for the full ciphertext length, not just the plaintext, because the
// padding is decrypted into it as well: 20 bytes of text arrive as 32 and need 32.
bool wholeBlocks(unsigned int flen, unsigned int outLen) {
    return flen > 0 && flen % kAesBlock == 0 && outLen >= flen;
}

// ---- RSA helpers -----------------------------------------------------------

int getBn(const EVP_PKEY* rsa, const char* name, unsigned char** outData) {
    if (!rsa || !outData) {
        SEC_LOG(3, "the argument invalid, rsa:%p, outData:%p\n", static_cast<const void*>(rsa),
                static_cast<void*>(outData));
        return -1;
    }
    int size = rsaSize(rsa);
    if (size <= 0) {
        SEC_LOG(3, "get RSA size failed. size:%d\n", size);
        return -1;
    }
    // Starting from null makes OpenSSL allocate the number, which this function then has to free
    // on each path.
    BIGNUM* bn = nullptr;
    // Asking a public key for its private exponent fails here. The length test guarantees that the
    // number fits the buffer, which is sized by the modulus.
    if (EVP_PKEY_get_bn_param(rsa, name, &bn) != 1 || BN_num_bytes(bn) > size) {
        ErrText err;
        SEC_LOG(3, "bn to bin buf failed, errMsg:%s\n", err.text);
        // Freed with clearing because the same code handles the private exponent; null is
        // accepted.
        BN_clear_free(bn);
        return -1;
    }
    unsigned char* buf = static_cast<unsigned char*>(SecUnit_CryptoMalloc(size));
    if (!buf) {
        SEC_LOG(2, "malloc failed, size:%d\n", size);
        BN_clear_free(bn);
        return -1;
    }
    // Leading zeros are not written, so the count can be far below the buffer size: exponent 65537
    // yields 3 bytes.
    int n = BN_bn2bin(bn, buf);
    BN_clear_free(bn);
    *outData = buf;
    return n;
}

// flen is only logged here, not judged: encryption answers an empty input with 0 while decryption
// refuses it, so each caller applies its own rule.
bool rsaArgsOk(EVP_PKEY* rsa, const void* from, unsigned char** outData, int flen, int padding) {
    if (rsa && from && outData && (padding == SECUNIT_RSA_PKCS1 || padding == SECUNIT_RSA_OAEP)) return true;
    SEC_LOG(3, "the argument invalid. rsa:%p, from:%p, outData:%p, flen:%u, padding:%d(==%d or %d)\n",
            static_cast<void*>(rsa), from, static_cast<void*>(outData), static_cast<unsigned>(flen), padding,
            SECUNIT_RSA_PKCS1, SECUNIT_RSA_OAEP);
    return false;
}

// Everything but OAEP maps to PKCS#1 v1.5, so the padding has to pass rsaArgsOk first.
int opensslPadding(int padding) {
    return padding == SECUNIT_RSA_OAEP ? RSA_PKCS1_OAEP_PADDING : RSA_PKCS1_PADDING;
}

// Digest-sign or digest-verify context with PKCS#1 v1.5 padding.
struct DigestCtx {
    EVP_MD_CTX* p = EVP_MD_CTX_new();
    ~DigestCtx() { EVP_MD_CTX_free(p); }
};

// Hashes an empty input just to find out whether the hash kind is known and usable; the digest is
// thrown away. What remains is *md, null for raw signing, by which the callers choose their
// branch.
bool signPrecheck(EVP_PKEY* rsa, int hash, const EVP_MD** md) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLen = 0;
    int nid = 0;
    // Gives the digest call a valid pointer to go with its zero length.
    static const unsigned char kEmpty = 0;
    if (getHashInfo(hash, &kEmpty, 0, &nid, digest, &digestLen, md) != 0) {
        SEC_LOG(3, "get hash info fail, hash:%d\n", hash);
        return false;
    }
    if (rsaSize(rsa) < kMinRsaSize) {
        SEC_LOG(3, "the public key rsaSize is not safe, rsaSize:%d\n", rsaSize(rsa));
        return false;
    }
    return true;
}

}  // namespace

// ---- key reading -------------------------------------------------------------

int SecUnit_CipherPasswdCallBack(char* buf, int size, int /*rwflag*/, void* userData) {
    if (!buf || size <= 0 || !userData) {
        SEC_LOG(3, "the argument is invailed, pirvkey:%p, len:%d\n", userData, size);
        return 0;
    }
    const char* passwd = static_cast<const char*>(userData);
    int len = static_cast<int>(strlen(passwd));
    if (len > size) {
        SEC_LOG(3, "the size too long, inlen:%d, maxlen:%d\n", len, size);
        return 0;
    }
    // No terminator is copied, because OpenSSL goes by the returned length. That lets a password
    // fill the buffer completely.
    memcpy(buf, passwd, len);
    return len;
}

int SecUnit_GetPublicKeyByNE(const char* strPublicKey, EVP_PKEY** slot) {
    if (!strPublicKey || !strPublicKey[0] || !slot) {
        SEC_LOG(3, "param invalid, strPublicKey:%p, %02X, pRsa:%p\n", static_cast<const void*>(strPublicKey),
                strPublicKey ? static_cast<unsigned char>(strPublicKey[0]) : 0u, static_cast<void*>(slot));
        return -1;
    }
    const char* comma = strchr(strPublicKey, ',');
    size_t len = strlen(strPublicKey);
    // Five characters is the bare frame "N:,E:"; missing digits are caught below as empty vectors.
    // The comma must come at index 2 or later so that the subtraction for the length of N cannot
    // go negative.
    if (!comma || comma - strPublicKey < 2 || len < 5 || strncmp(strPublicKey, "N:", 2) != 0 ||
        strncmp(comma + 1, "E:", 2) != 0) {
        SEC_LOG(3, "The public key is invalid, the strPublic key:%s.\n", strPublicKey);
        return -1;
    }
    // In "N:C5A1,E:010001" the comma is at index 6, so N has 6 - 2 = 4 digits, or 2 bytes. The
    // exponent starts three characters after the comma and runs to the end of the text.
    std::vector<unsigned char> n = decodeHex(strPublicKey + 2, comma - strPublicKey - 2);
    if (n.empty()) {
        SEC_LOG(3, "baseString decode N failed.\n");
        return -1;
    }
    std::vector<unsigned char> e = decodeHex(comma + 3, strlen(comma + 3));
    if (e.empty()) {
        SEC_LOG(3, "baseString decode E failed.\n");
        return -1;
    }
    BIGNUM* bnN = BN_bin2bn(n.data(), static_cast<int>(n.size()), nullptr);
    BIGNUM* bnE = BN_bin2bn(e.data(), static_cast<int>(e.size()), nullptr);
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM* params = nullptr;
    PkeyCtx ctx;
    Pkey key;
    // Each step runs only if the one before it worked, so the pointers of skipped steps stay null
    // and the frees below can run unconditionally. The builder refers to both numbers until the
    // parameter array is made, so they must not be freed earlier.
    bool ok =
        bnN && bnE && bld && OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, bnN) &&
        OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, bnE) && (params = OSSL_PARAM_BLD_to_param(bld)) &&
        (ctx.p = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr)) && EVP_PKEY_fromdata_init(ctx.p) == 1 &&
        EVP_PKEY_fromdata(ctx.p, &key.p, EVP_PKEY_PUBLIC_KEY, params) == 1;
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    BN_free(bnN);
    BN_free(bnE);
    if (!ok) {
        ErrText err;
        SEC_LOG(3, "NE pub key, new rsa failed, errMsg:%s\n", err.text);
        return -1;
    }
    replaceSlot(slot, key.release());
    return 0;
}

static EVP_PKEY* readCertificateKey(BIO* bio) {
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    if (!cert) {
        ErrText err;
        SEC_LOG(3, "read x509 key failed, errMsg:%s\n", err.text);
        return nullptr;
    }
    Pkey key;
    // This returns a reference of its own, so the certificate can be freed before the key is used.
    key.p = X509_get_pubkey(cert);
    X509_free(cert);
    if (!key.p) {
        ErrText err;
        SEC_LOG(3, "read pub evp key from x509 failed, errMsg:%s\n", err.text);
        return nullptr;
    }
    if (!isRsa(key.p)) {
        ErrText err;
        SEC_LOG(3, "read pub rsa key from evp key failed, errMsg:%s\n", err.text);
        return nullptr;
    }
    SEC_LOG(4, "get pub key success\n");
    return key.release();
}

static EVP_PKEY* readPrivateKey(BIO* bio, const char* passwd, int passwdLen) {
    // One byte longer than the longest password and filled with zeros, so even 64 characters stay
    // terminated, which the callback's strlen relies on. The caller's password itself needs no
    // terminator, as it is copied by length.
    char copy[kMaxPasswd + 1] = {0};
    if (passwd && passwdLen > 0 && passwdLen <= kMaxPasswd) memcpy(copy, passwd, passwdLen);
    Pkey key;
    // Passing a callback also keeps OpenSSL from falling back on its own password prompt at the
    // terminal.
    key.p = PEM_read_bio_PrivateKey(bio, nullptr, SecUnit_CipherPasswdCallBack, copy);
    // The password copy is needed only while the PEM is parsed, so it is wiped before the result
    // is even looked at.
    OPENSSL_cleanse(copy, sizeof copy);
    if (!key.p) {
        ErrText err;
        SEC_LOG(3, "read pri evp key failed, errMsg:%s\n", err.text);
        return nullptr;
    }
    if (!isRsa(key.p)) {
        ErrText err;
        SEC_LOG(3, "read pri rsa key failed, errMsg:%s\n", err.text);
        return nullptr;
    }
    SEC_LOG(4, "get pri rsa key success\n");
    return key.release();
}

static EVP_PKEY* readPublicKey(const char* buf, int bufLen, BIO* bio) {
    Pkey key;
    // The first two characters tell the N/E text from PEM. The length test comes first because buf
    // need not be terminated.
    if (bufLen >= 2 && strncmp(buf, "N:", 2) == 0) {
        // Copied into a string to gain the terminator that SecUnit_GetPublicKeyByNE needs for its
        // searches.
        std::string text(buf, bufLen);
        if (SecUnit_GetPublicKeyByNE(text.c_str(), &key.p) != 0) {
            SEC_LOG(3, "get PublicKey By NE fail\n");
            return nullptr;
        }
        SEC_LOG(4, "get pub key success\n");
        return key.release();
    }
    // PKCS#1 "RSA PUBLIC KEY" first, then SubjectPublicKeyInfo "PUBLIC KEY".
    OSSL_DECODER_CTX* dctx = OSSL_DECODER_CTX_new_for_pkey(&key.p, "PEM", "type-specific", "RSA",
                                                           EVP_PKEY_PUBLIC_KEY, nullptr, nullptr);
    bool pkcs1 = dctx && OSSL_DECODER_from_bio(dctx, bio) == 1 && isRsa(key.p);
    OSSL_DECODER_CTX_free(dctx);
    if (pkcs1) {
        SEC_LOG(4, "get pub key success\n");
        return key.release();
    }
    {
        ErrText err;
        SEC_LOG(3, "get rsa pub key by pkcs1 failed, errMsg:%s\n", err.text);
    }
    // The first attempt may have left a key that is not RSA. Releasing it also resets key.p, so
    // the second attempt starts from null and the destructor does not free the same key twice.
    EVP_PKEY_free(key.release());
    // The first decoder has consumed the caller's BIO, so the second attempt reads the same buffer
    // through a new one.
    Bio second;
    second.p = BIO_new_mem_buf(buf, bufLen);
    if (second.p) key.p = PEM_read_bio_PUBKEY(second.p, nullptr, nullptr, nullptr);
    if (!isRsa(key.p)) {
        ErrText err;
        SEC_LOG(3, "get rsa pub key by pkcs8 failed, errMsg:%s\n", err.text);
        return nullptr;
    }
    SEC_LOG(4, "get pub key success\n");
    return key.release();
}

int SecUnit_RsaKeyReadBuf(const char* buf, int bufLen, EVP_PKEY** slot, int kind, const char* passwd,
                          int passwdLen) {
    if (!buf || bufLen <= 0 || !slot) {
        SEC_LOG(3, "the argument invalid, buf:%p, bufLen:%d, rsa:%p\n", static_cast<const void*>(buf), bufLen,
                static_cast<void*>(slot));
        return -1;
    }
    Bio bio;
    bio.p = BIO_new_mem_buf(buf, bufLen);
    if (!bio.p) {
        ErrText err;
        SEC_LOG(3, "bio read memory failed, errMsg:%s\n", err.text);
        return -1;
    }
    EVP_PKEY* key = nullptr;
    if (kind == SECUNIT_KEY_X509)
        key = readCertificateKey(bio.p);
    else if (kind == SECUNIT_KEY_PRIVATE)
        key = readPrivateKey(bio.p, passwd, passwdLen);
    else
        key = readPublicKey(buf, bufLen, bio.p);
    if (!key) return -1;
    // This is the one place where the buffer reader touches the slot, after the parser has
    // returned a complete RSA key.
    replaceSlot(slot, key);
    return 0;
}

int SecUnit_RsaKeyRead(const char* path, EVP_PKEY** slot, int kind, const char* passwd, int passwdLen) {
    if (!path || !slot) {
        SEC_LOG(3, "the argument invalid, path:%p, rsa:%p\n", static_cast<const void*>(path),
                static_cast<void*>(slot));
        return -1;
    }
    struct stat st = {};
    if (stat(path, &st) != 0 || st.st_size <= 0) {
        // Kept in a local first, since the logging call may itself change errno before strerror is
        // evaluated.
        int e = errno;
        SEC_LOG(3, "stat fail, file size:%d, errno:%d, errmsg:%s\n", static_cast<int>(st.st_size), e,
                strerror(e));
        return -1;
    }
    int size = static_cast<int>(st.st_size);
    char* buf = static_cast<char*>(SecUnit_CryptoMalloc(size));
    if (!buf) {
        SEC_LOG(2, "malloc fail, size:%d\n", size);
        return -1;
    }
    FILE* f = fopen(path, "rb");
    if (!f) {
        int e = errno;
        SEC_LOG(3, "open file fail, errno:%d, errmsg:%s\n", e, strerror(e));
        free(buf);
        return -1;
    }
    size_t got = fread(buf, 1, size, f);
    // Saved before fclose, which could replace the error left by fread.
    int e = errno;
    fclose(f);
    int rc = -1;
    // The buffer is sized from stat, so a file that shrank in between gives a short read and is
    // refused instead of parsed in part.
    if (got != static_cast<size_t>(size)) {
        SEC_LOG(3, "read file fail, errno:%d, errmsg:%s\n", e, strerror(e));
    } else if ((rc = SecUnit_RsaKeyReadBuf(buf, size, slot, kind, passwd, passwdLen)) != 0) {
        SEC_LOG(3, "get rsa key from buf fail\n");
    }
    // The buffer may hold a private key, so it is wiped on success and failure alike before being
    // freed.
    OPENSSL_cleanse(buf, size);
    free(buf);
    return rc;
}

int SecUnit_RsaGetN(const EVP_PKEY* rsa, unsigned char** outData) {
    return getBn(rsa, OSSL_PKEY_PARAM_RSA_N, outData);
}
int SecUnit_RsaGetE(const EVP_PKEY* rsa, unsigned char** outData) {
    return getBn(rsa, OSSL_PKEY_PARAM_RSA_E, outData);
}
int SecUnit_RsaGetD(const EVP_PKEY* rsa, unsigned char** outData) {
    return getBn(rsa, OSSL_PKEY_PARAM_RSA_D, outData);
}

// ---- RSA operations ----------------------------------------------------------

int SecUnit_RsaEncode(EVP_PKEY* rsa, const unsigned char* from, int flen, int padding,
                      unsigned char** outData) {
    if (!rsaArgsOk(rsa, from, outData, flen, padding)) return -1;
    // An empty input is no error, but *outData is left untouched, so a result of 0 brings no
    // buffer to free.
    if (flen <= 0) return 0;
    int size = rsaSize(rsa);
    if (size < kMinRsaSize) {
        SEC_LOG(3, "get RSA size failed. size:%d\n", size);
        return -1;
    }
    // PKCS#1 v1.5 costs at least 11 bytes per block, and OAEP with its default SHA-1 costs 2 * 20
    // + 2 = 42. A 2048-bit key thus takes 256 - 11 = 245 bytes at a time; 500 bytes need (500 +
    // 244) / 245 = 3 chunks and give 768 bytes of output.
    int chunk = size - (padding == SECUNIT_RSA_PKCS1 ? 11 : 42);
    int chunks = (flen + chunk - 1) / chunk;
    int total = chunks * size;
    PkeyCtx ctx;
    ctx.p = EVP_PKEY_CTX_new_from_pkey(nullptr, rsa, nullptr);
    if (!ctx.p || EVP_PKEY_encrypt_init(ctx.p) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.p, opensslPadding(padding)) != 1) {
        ErrText err;
        SEC_LOG(3, "RSA public encrypt failed, errMsg:%s\n", err.text);
        return -1;
    }
    unsigned char* out = static_cast<unsigned char*>(SecUnit_CryptoMalloc(total));
    if (!out) {
        SEC_LOG(2, "malloc failed. size:%d\n", total);
        return -1;
    }
    for (int i = 0; i < chunks; ++i) {
        // The last chunk takes what is left: 500 - 2 * 245 = 10 bytes.
        int len = i + 1 < chunks ? chunk : flen - i * chunk;
        size_t outLen = size;
        // outLen goes in as the room and comes back as the size written, so it is set anew per
        // chunk. Each ciphertext must fill its slot exactly, because decoding cuts its input at
        // multiples of the key size.
        if (EVP_PKEY_encrypt(ctx.p, out + i * size, &outLen, from + i * chunk, len) != 1 ||
            outLen != static_cast<size_t>(size)) {
            ErrText err;
            SEC_LOG(3, "RSA public encrypt failed, errMsg:%s\n", err.text);
            free(out);
            return -1;
        }
    }
    *outData = out;
    return total;
}

// Decrypts each RSA-size block with the private key (decrypt) or recovers it
// with the public key (PKCS#1 v1.5 only) and appends the plaintexts.
static int rsaDecodeBlocks(EVP_PKEY* rsa, const unsigned char* from, int flen, int padding,
                           unsigned char** outData, bool withPrivate) {
    if (!rsaArgsOk(rsa, from, outData, flen, padding)) return -1;
    // Recovery with the public key is an operation on signature padding; OAEP has no such form.
    if (!withPrivate && padding == SECUNIT_RSA_OAEP) {
        SEC_LOG(3, "padding type is invalid for public decode, padding: OAEP\n");
        return -1;
    }
    int size = rsaSize(rsa);
    // The input must be a whole number of ciphertext blocks, as SecUnit_RsaEncode produces them:
    // 768 bytes for a 256-byte key are three blocks, 700 are refused.
    if (size < kMinRsaSize || flen <= 0 || flen % size != 0) {
        SEC_LOG(3, "the rsa is invalid or flen is invalid, flen:%u, rsaSize:%d.\n",
                static_cast<unsigned>(flen), size);
        return -1;
    }
    PkeyCtx ctx;
    ctx.p = EVP_PKEY_CTX_new_from_pkey(nullptr, rsa, nullptr);
    bool ready = ctx.p &&
                 (withPrivate ? EVP_PKEY_decrypt_init(ctx.p) : EVP_PKEY_verify_recover_init(ctx.p)) == 1 &&
                 EVP_PKEY_CTX_set_rsa_padding(ctx.p, opensslPadding(padding)) == 1;
    if (!ready) {
        ErrText err;
        SEC_LOG(3, "rsa decrypt failed, errMsg:%s\n", err.text);
        return -1;
    }
    std::vector<unsigned char> block(size);
    unsigned char* out = nullptr;
    int total = 0;
    for (int off = 0; off < flen; off += size) {
        // Reset for each block, since the call replaces the capacity with the plaintext length,
        // which may differ from block to block: 245, 245 and 10 in the example of 500 bytes.
        size_t len = block.size();
        int rc = withPrivate ? EVP_PKEY_decrypt(ctx.p, block.data(), &len, from + off, size)
                             : EVP_PKEY_verify_recover(ctx.p, block.data(), &len, from + off, size);
        if (rc != 1) {
            ErrText err;
            SEC_LOG(3, "rsa decrypt failed, errMsg:%s\n", err.text);
            free(out);
            return -1;
        }
        // One spare byte keeps an empty result a valid allocation.
        out = static_cast<unsigned char*>(SecUnit_CryptoResize(out, total + len + 1));
        if (!out) {
            SEC_LOG(2, "realloc failed, size:%d\n", static_cast<int>(total + len + 1));
            return -1;
        }
        memcpy(out + total, block.data(), len);
        total += static_cast<int>(len);
    }
    // The scratch block still holds plaintext of the last round.
    OPENSSL_cleanse(block.data(), block.size());
    // Puts a terminator in the spare byte. It is not part of the returned length, so binary
    // results keep their true size.
    out[total] = 0;
    *outData = out;
    return total;
}

int SecUnit_RsaDecode(EVP_PKEY* rsa, const unsigned char* from, int flen, int padding,
                      unsigned char** outData) {
    return rsaDecodeBlocks(rsa, from, flen, padding, outData, true);
}

int SecUnit_RsaPubKeyDecode(EVP_PKEY* rsa, const unsigned char* from, int flen, int padding,
                            unsigned char** outData) {
    return rsaDecodeBlocks(rsa, from, flen, padding, outData, false);
}

int getHashInfo(int hash, const unsigned char* data, unsigned int len, int* nid, unsigned char* digestBuf,
                unsigned int* digestLen, const EVP_MD** md) {
    const EVP_MD* digest = nullptr;
    switch (hash) {
        case SECUNIT_SIGN_RAW:
            break;
        case SECUNIT_HASH_MD5:
            digest = EVP_md5();
            break;
        case SECUNIT_HASH_SHA1:
            digest = EVP_sha1();
            break;
        case SECUNIT_HASH_SHA256:
            digest = EVP_sha256();
            break;
        case SECUNIT_HASH_SHA512:
            digest = EVP_sha512();
            break;
        default:
            SEC_LOG(3, "hash is not support, hash:%d\n", hash);
            return -1;
    }
    // Set before any hashing, so raw signing reports a null digest method and NID_undef together
    // with success.
    if (md) *md = digest;
    if (nid) *nid = digest ? EVP_MD_get_type(digest) : NID_undef;
    if (!digest) {
        if (digestLen) *digestLen = 0;
        return 0;
    }
    unsigned int written = 0;
    // Once a hash kind is chosen the digest buffer is required, and it needs room for the longest
    // digest, 64 bytes for SHA-512. Raw signing returned earlier and never looks at it.
    if (!digestBuf || EVP_Digest(data, len, digestBuf, &written, digest, nullptr) != 1) {
        ErrText err;
        SEC_LOG(3, "make digest failed, errMsg:%s\n", err.text);
        return -1;
    }
    if (digestLen) *digestLen = written;
    return 0;
}

int SecUnit_Rsa_Sign(EVP_PKEY* rsa, const unsigned char* from, int flen, int padding, int hash,
                     unsigned char** outData) {
    if (!rsa || !from || flen < 0 || !outData || padding != SECUNIT_RSA_PKCS1) {
        SEC_LOG(3, "the argument is invalid, rsa:%p, from:%p, flen:%u, outData:%p, padding:%d(==%d)\n",
                static_cast<void*>(rsa), static_cast<const void*>(from), static_cast<unsigned>(flen),
                static_cast<void*>(outData), padding, SECUNIT_RSA_PKCS1);
        return -1;
    }
    const EVP_MD* md = nullptr;
    if (!signPrecheck(rsa, hash, &md)) return -1;
    // Goes in as the room available and comes back as the length of the signature.
    size_t sigLen = rsaSize(rsa);
    unsigned char* sig = static_cast<unsigned char*>(SecUnit_CryptoMalloc(sigLen));
    if (!sig) {
        SEC_LOG(2, "malloc failed. size:%d\n", static_cast<int>(sigLen));
        return -1;
    }
    bool ok = false;
    // Raw signing pads the data as given, with neither a hash nor a hash identifier around it. The
    // input therefore has to fit one block: at most 245 bytes with a 2048-bit key.
    if (!md) {
        PkeyCtx ctx;
        ctx.p = EVP_PKEY_CTX_new_from_pkey(nullptr, rsa, nullptr);
        ok = ctx.p && EVP_PKEY_sign_init(ctx.p) == 1 &&
             EVP_PKEY_CTX_set_rsa_padding(ctx.p, RSA_PKCS1_PADDING) == 1 &&
             EVP_PKEY_sign(ctx.p, sig, &sigLen, from, flen) == 1;
        if (!ok) {
            ErrText err;
            SEC_LOG(3, "RSA_sign NID_undef failed, errMsg:%s\n", err.text);
        }
    } else {
        DigestCtx ctx;
        // This context belongs to the digest context and is freed with it, so it gets no holder of
        // its own.
        EVP_PKEY_CTX* pctx = nullptr;
        // Names the stage about to be tried, so whichever call fails, the single log line below
        // reports the right one. It is used as a format string, so each text must keep exactly one
        // %s.
        const char* step = "create evp md ctx failed, errMsg:%s\n";
        if (ctx.p) {
            step = "sign init failed, errMsg:%s\n";
            if (EVP_DigestSignInit(ctx.p, &pctx, md, nullptr, rsa) == 1) {
                step = "sign set padding failed, errMsg:%s\n";
                if (EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) == 1) {
                    step = "sign update failed, errMsg:%s\n";
                    if (EVP_DigestSignUpdate(ctx.p, from, flen) == 1) {
                        step = "sign final failed, errMsg:%s\n";
                        ok = EVP_DigestSignFinal(ctx.p, sig, &sigLen) == 1;
                    }
                }
            }
        }
        if (!ok) {
            ErrText err;
            SEC_LOG(3, step, err.text);
        }
    }
    if (!ok) {
        free(sig);
        return -1;
    }
    *outData = sig;
    return static_cast<int>(sigLen);
}

int SecUnit_Rsa_Verify(EVP_PKEY* rsa, const unsigned char* data, int dataLen, const unsigned char* sig,
                       int sigLen, int padding, int hash) {
    if (!rsa || !data || dataLen < 0 || !sig || sigLen <= 0 || padding != SECUNIT_RSA_PKCS1) {
        SEC_LOG(3,
                "the argument is invalid, rsa:%p, data:%p, dataLen:%u, sig:%p, sigLen:%u, padding:%d(==%d)\n",
                static_cast<void*>(rsa), static_cast<const void*>(data), static_cast<unsigned>(dataLen),
                static_cast<const void*>(sig), static_cast<unsigned>(sigLen), padding, SECUNIT_RSA_PKCS1);
        return -1;
    }
    const EVP_MD* md = nullptr;
    if (!signPrecheck(rsa, hash, &md)) return -1;
    if (!md) {
        // For raw signatures the signed bytes are recovered with the public key and compared with
        // data here, which mirrors the raw branch of SecUnit_Rsa_Sign.
        std::vector<unsigned char> recovered(rsaSize(rsa));
        size_t outLen = recovered.size();
        PkeyCtx ctx;
        ctx.p = EVP_PKEY_CTX_new_from_pkey(nullptr, rsa, nullptr);
        if (!ctx.p || EVP_PKEY_verify_recover_init(ctx.p) != 1 ||
            EVP_PKEY_CTX_set_rsa_padding(ctx.p, RSA_PKCS1_PADDING) != 1 ||
            EVP_PKEY_verify_recover(ctx.p, recovered.data(), &outLen, sig, sigLen) != 1) {
            ErrText err;
            SEC_LOG(3, "RSA verify NID_undef failed, errMsg:%s\n", err.text);
            return -1;
        }
        // The length is compared first, both to bound the comparison and so that data which merely
        // starts with the recovered bytes is refused.
        if (outLen != static_cast<size_t>(dataLen) || CRYPTO_memcmp(recovered.data(), data, outLen) != 0) {
            SEC_LOG(3, "compare failed, outDataLen:%d, dataLen:%d\n", static_cast<int>(outLen), dataLen);
            return -1;
        }
        return 0;
    }
    DigestCtx ctx;
    EVP_PKEY_CTX* pctx = nullptr;
    const char* step = "create evp md ctx failed, errMsg:%s\n";
    bool ok = false;
    if (ctx.p) {
        step = "verify init failed, errMsg:%s\n";
        if (EVP_DigestVerifyInit(ctx.p, &pctx, md, nullptr, rsa) == 1) {
            step = "verify set padding failed, errMsg:%s\n";
            if (EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) == 1) {
                step = "verify update failed, errMsg:%s\n";
                if (EVP_DigestVerifyUpdate(ctx.p, data, dataLen) == 1) {
                    step = "verify final failed, errMsg:%s\n";
                    // OpenSSL answers 0 for a signature that does not match and may answer a
                    // negative value for other errors, so only exactly 1 counts as verified.
                    ok = EVP_DigestVerifyFinal(ctx.p, sig, sigLen) == 1;
                }
            }
        }
    }
    if (!ok) {
        ErrText err;
        SEC_LOG(3, step, err.text);
        return -1;
    }
    // Success is 0 here, unlike the signing function, which returns a byte count. A mismatch and a
    // failed operation both give -1.
    return 0;
}

// ---- one-shot AES --------------------------------------------------------------

unsigned int SecUnit_AesEncodeLen(unsigned int len, unsigned int block) {
    // Guards the division; without a block size there is nothing to round to.
    if (block == 0) return len;
    return (len / block + 1) * block;
}

int SecUnit_Pkcs7PaddingLen(const unsigned char* data, unsigned int len) {
    if (!data || len == 0) return -1;
    unsigned int pad = data[len - 1];
    // The last byte gives the count, from 1 to 16. A count covering the whole input is refused
    // too, which fits the encoder: it does not accept empty data, so no ciphertext of its own is
    // padding alone.
    if (pad == 0 || pad > kAesBlock || pad >= len) return -1;
    for (unsigned int i = len - pad; i < len; ++i)
        if (data[i] != pad) return -1;
    return static_cast<int>(pad);
}

int SecUnit_ZeroPaddingLen(const unsigned char* data, unsigned int len) {
    if (!data || len == 0) return -1;
    // Counts the run of zero bytes at the end, so data ending in 05 00 00 00 gives 3. No zero at
    // all means that the data was not padded this way.
    unsigned int pad = 0;
    while (pad < len && data[len - 1 - pad] == 0) ++pad;
    // Encryption adds 1 to 16 zero bytes to data that does not end in zero.
    if (pad == 0 || pad > kAesBlock || pad >= len) return -1;
    return static_cast<int>(pad);
}

int SecUnit_AesECBEncode(const unsigned char* key, int bits, const unsigned char* from, unsigned int flen,
                         int padding, unsigned char* outData, unsigned int outDataLen) {
    if (!key || !from || !outData || !validBits(bits) || flen == 0 || !validPadding(padding)) {
        SEC_LOG(3, "the argument invalid, key:%p, from:%p, outData:%p, bits:%d, flen:%u, padding:%d\n",
                static_cast<const void*>(key), static_cast<const void*>(from), static_cast<void*>(outData),
                bits, flen, padding);
        return -1;
    }
    // ECB has no IV; the null is never followed, because the shared path touches the IV only for
    // CBC.
    return aesEncode(Mode::ECB, key, bits, from, flen, nullptr, padding, outData, outDataLen);
}

int SecUnit_AesECBDecode(const unsigned char* key, int bits, const unsigned char* from, unsigned int flen,
                         int padding, unsigned char* outData, unsigned int outDataLen) {
    if (!key || !from || !outData || !validBits(bits) || !validPadding(padding) ||
        !wholeBlocks(flen, outDataLen)) {
        SEC_LOG(3,
                "the argument invalid, key:%p, from:%p, outData:%p, bits:%d, padding:%d, flen:%u, "
                "outDataLen:%u\n",
                static_cast<const void*>(key), static_cast<const void*>(from), static_cast<void*>(outData),
                bits, padding, flen, outDataLen);
        return -1;
    }
    return aesDecode(Mode::ECB, key, bits, from, flen, nullptr, padding, outData);
}

int SecUnit_AesCBCEncode(const unsigned char* key, int bits, const unsigned char* from, unsigned int flen,
                         unsigned char* iv, unsigned int ivLen, int padding, unsigned char* outData,
                         unsigned int outDataLen) {
    // The IV must be writable and exactly one block long, since a successful run stores the last
    // ciphertext block in it.
    if (!key || !from || !iv || !outData || !validBits(bits) || flen == 0 || ivLen != kAesBlock ||
        !validPadding(padding)) {
        SEC_LOG(3,
                "the argument invalid, key:%p, from:%p, iv:%p, outData:%p, bits:%d, flen:%u, len:%u, "
                "padding:%d\n",
                static_cast<const void*>(key), static_cast<const void*>(from), static_cast<void*>(iv),
                static_cast<void*>(outData), bits, flen, ivLen, padding);
        return -1;
    }
    return aesEncode(Mode::CBC, key, bits, from, flen, iv, padding, outData, outDataLen);
}

int SecUnit_AesCBCDecode(const unsigned char* key, int bits, const unsigned char* from, unsigned int flen,
                         unsigned char* iv, unsigned int ivLen, int padding, unsigned char* outData,
                         unsigned int outDataLen) {
    if (!key || !from || !iv || !outData || !validBits(bits) || ivLen != kAesBlock ||
        !validPadding(padding) || !wholeBlocks(flen, outDataLen)) {
        SEC_LOG(3,
                "the argument invalid, key:%p, from:%p, iv:%p, outData:%p, bits:%d, flen:%u, padding:%d, "
                "ivLen:%u, "
                "outDataLen:%u\n",
                static_cast<const void*>(key), static_cast<const void*>(from), static_cast<void*>(iv),
                static_cast<void*>(outData), bits, flen, padding, ivLen, outDataLen);
        return -1;
    }
    return aesDecode(Mode::CBC, key, bits, from, flen, iv, padding, outData);
}

static int aesOfb(const unsigned char* key, int bits, const unsigned char* from, unsigned int flen,
                  unsigned char* iv, unsigned int ivLen, unsigned char* outData, unsigned int outDataLen) {
    // Nothing is padded, so any length above zero is taken and the output needs just as many
    // bytes. Unlike CBC, the IV is only read and stays as the caller set it.
    if (!key || !from || !iv || !outData || !validBits(bits) || ivLen != kAesBlock || flen == 0 ||
        outDataLen < flen) {
        SEC_LOG(3,
                "the argument invalid, key:%p, from:%p, iv:%p, outData:%p, bits:%d, ivLen:%u, flen:%u, "
                "outDataLen:%u\n",
                static_cast<const void*>(key), static_cast<const void*>(from), static_cast<void*>(iv),
                static_cast<void*>(outData), bits, ivLen, flen, outDataLen);
        return -1;
    }
    // OFB is a keystream: both directions run the cipher forwards.
    return aesRun(Mode::OFB, true, key, bits, iv, from, flen, outData);
}

int SecUnit_AesOFBEncode(const unsigned char* key, int bits, const unsigned char* from, unsigned int flen,
                         unsigned char* iv, unsigned int ivLen, int /*padding*/, unsigned char* outData,
                         unsigned int outDataLen) {
    return aesOfb(key, bits, from, flen, iv, ivLen, outData, outDataLen);
}

int SecUnit_AesOFBDecode(const unsigned char* key, int bits, const unsigned char* from, unsigned int flen,
                         unsigned char* iv, unsigned int ivLen, int /*padding*/, unsigned char* outData,
                         unsigned int outDataLen) {
    return aesOfb(key, bits, from, flen, iv, ivLen, outData, outDataLen);
}

// ---- hexadecimal text and helpers ------------------------------------------------

void SecUnit_Uchar2Char(unsigned char byte, int upper, char* out) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // The high half comes first: 0xAF gives index 10 and then 15, "AF". Exactly two characters are
    // written, with no terminator.
    out[0] = digits[byte >> 4];
    out[1] = digits[byte & 15];
}

void SecUnit_Char2UChar(const char* hex, unsigned char* out) {
    *out = static_cast<unsigned char>((hexValue(hex[0]) << 4) | hexValue(hex[1]));
}

int SecUnit_Bin2Str(const unsigned char* from, int len, int upper, char* out) {
    if (!from || !out || len < 0) return -1;
    // Byte i lands at offset 2 * i, so out needs room for 2 * len characters.
    for (int i = 0; i < len; ++i) SecUnit_Uchar2Char(from[i], upper, out + 2 * i);
    return 2 * len;
}

int SecUnit_Str2Bin(const char* from, int len, unsigned char* out) {
    if (!from || !out || len < 0) return -1;
    // Takes digits in pairs: "3F" becomes 3 * 16 + 15 = 63. The bound i + 1 < len keeps the second
    // digit of a pair inside the text, so five digits give two bytes.
    for (int i = 0; i + 1 < len; i += 2) SecUnit_Char2UChar(from + i, out + i / 2);
    return len / 2;
}

int SecUnit_BaseStringEncode(const unsigned char* from, int len, char** outData) {
    if (!from || !outData || len <= 0) {
        SEC_LOG(3, "param invalid, from:%p, outData:%p, len:%d\n", static_cast<const void*>(from),
                static_cast<void*>(outData), len);
        return -1;
    }
    unsigned int size = 2u * static_cast<unsigned int>(len) + 1;
    char* text = static_cast<char*>(SecUnit_CryptoMalloc(size));
    if (!text) {
        SEC_LOG(2, "malloc failed. size:%u\n", size);
        return -1;
    }
    int n = SecUnit_Bin2Str(from, len, 1, text);
    if (n != 2 * len) {
        SEC_LOG(3, "to str failed.\n");
        free(text);
        return -1;
    }
    *outData = text;
    return n;
}

int SecUnit_BaseStringDecode(const char* from, unsigned char** outData) {
    if (!from || !from[0] || !outData) {
        SEC_LOG(3, "param invalid, from:%p, from[0]:%02X, outData:%p\n", static_cast<const void*>(from),
                from ? static_cast<unsigned char>(from[0]) : 0u, static_cast<void*>(outData));
        return -1;
    }
    size_t len = strlen(from);
    // Rounded up, so a single digit still asks for one byte. SecUnit_Str2Bin then finds no pair
    // and returns 0, and the text is refused below.
    unsigned int size = static_cast<unsigned int>((len + 1) / 2);
    unsigned char* bytes = static_cast<unsigned char*>(SecUnit_CryptoMalloc(size));
    if (!bytes) {
        SEC_LOG(2, "malloc failed. size:%u\n", size);
        return -1;
    }
    int n = SecUnit_Str2Bin(from, static_cast<int>(len), bytes);
    if (n <= 0) {
        SEC_LOG(3, "to bin failed.\n");
        free(bytes);
        return -1;
    }
    *outData = bytes;
    return n;
}

int SecUnit_Strcat(char* dest, unsigned int destSize, const char* text, unsigned int* copied) {
    // Cleared before the checks, so a refused call reports 0 characters copied.
    if (copied) *copied = 0;
    if (!dest || !text || destSize == 0) return -1;
    // The search for the end of dest stops at destSize; a buffer with no terminator inside it is
    // refused instead of being read past its end.
    size_t used = strnlen(dest, destSize);
    if (used >= destSize) return -1;
    // One byte is kept back for the terminator. With destSize 8 and "abc" in place there is room
    // for 4: appending "hello" leaves "abchell", sets copied to 4 and returns -1.
    size_t room = destSize - used - 1;
    size_t len = strlen(text);
    size_t n = len < room ? len : room;
    memcpy(dest + used, text, n);
    dest[used + n] = 0;
    if (copied) *copied = static_cast<unsigned int>(n);
    return n == len ? 0 : -1;
}
