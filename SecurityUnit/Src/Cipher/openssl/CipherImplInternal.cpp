/*
 * Sets up cipher-info objects, runs streaming AES through them, wraps and unwraps keys, and does
 * RSA operations with a temporary public key built from text. An object owns its two RSA keys and
 * its stream context, and its mode, bits, IV and padding steer the stream. A stream goes through
 * init, then updates, then final: init loads the options into the context, updates track the bytes
 * the cipher holds back, and final flushes them. Key wrap stands apart, as it takes no object and
 * finishes in one call with a context of its own.
 */
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "BaseApp/SecUnitLog.h"
#include "Cipher/CipherInfo.h"
#include "Cipher/SecUnitCipher.h"

static const char* const kLogFile = "Src/Cipher/openssl/CipherImplInternal";

using SecUnit::ErrText;

namespace {

const int kAesBlock = 16;

// Mode names are matched exactly, in upper case. An unknown mode or key size gives null, which the
// caller must refuse.
const EVP_CIPHER* streamCipher(int bits, const char* mode) {
    bool ecb = strcmp(mode, "ECB") == 0;
    bool cbc = strcmp(mode, "CBC") == 0;
    bool ofb = strcmp(mode, "OFB") == 0;
    if (!ecb && !cbc && !ofb) return nullptr;
    switch (bits) {
        case 128:
            return ecb ? EVP_aes_128_ecb() : cbc ? EVP_aes_128_cbc() : EVP_aes_128_ofb();
        case 192:
            return ecb ? EVP_aes_192_ecb() : cbc ? EVP_aes_192_cbc() : EVP_aes_192_ofb();
        case 256:
            return ecb ? EVP_aes_256_ecb() : cbc ? EVP_aes_256_cbc() : EVP_aes_256_ofb();
        default:
            return nullptr;
    }
}

// Selects by key length in bytes, not bits: 24 gives the 192-bit wrap cipher, and a length other
// than 16, 24 or 32 gives null.
const EVP_CIPHER* wrapCipher(int keyLen) {
    switch (keyLen) {
        case 16:
            return EVP_aes_128_wrap();
        case 24:
            return EVP_aes_192_wrap();
        case 32:
            return EVP_aes_256_wrap();
        default:
            return nullptr;
    }
}

// Checks the length alone; whether it fits the object's bits is settled later, when the length is
// set on the context.
bool validAesKeyLen(unsigned int keyLen) { return keyLen == 16 || keyLen == 24 || keyLen == 32; }

// True for ECB and CBC, whose output comes in whole blocks; OFB returns as many bytes as it was
// given.
bool isBlockMode(const SecUnitCipherInfo* info) { return strcmp(info->mode, "OFB") != 0; }

}  // namespace

// Also marks the IV as made here, so a caller's IV is forgotten and later encryptions draw new
// ones. If the generator fails, ivLen and the flag stay as they were.
bool SecUnit::RefreshIv(SecUnitCipherInfo* info) {
    if (RAND_bytes(info->iv, sizeof info->iv) != 1) {
        ErrText err;
        SEC_LOG(3, "make random iv failed, errMsg:%s\n", err.text);
        return false;
    }
    info->ivLen = sizeof info->iv;
    info->ivFromCaller = false;
    return true;
}

// ECB uses no IV, so it succeeds without drawing random bytes.
bool SecUnit::PrepareEncryptIv(SecUnitCipherInfo* info) {
    if (info->ivFromCaller || strcmp(info->mode, "ECB") == 0) return true;
    return RefreshIv(info);
}

// The block arrives zero-filled, so both keys and the stream context start as null, which the key
// readers and the destroy function rely on. No object is returned if its first random IV cannot be
// made.
SecUnitCipherInfo* SecUnit_CreateCipherInfoInner(void) {
    auto* info = static_cast<SecUnitCipherInfo*>(SecUnit_CryptoMalloc(sizeof(SecUnitCipherInfo)));
    if (!info) {
        SEC_LOG(2, "malloc failed. size:%d\n", static_cast<int>(sizeof(SecUnitCipherInfo)));
        return nullptr;
    }
    info->bits = 256;
    strcpy(info->mode, "CBC");
    info->ivLen = kAesBlock;
    info->padding = SECUNIT_PADDING_PKCS7;
    if (!SecUnit::RefreshIv(info)) {
        free(info);
        return nullptr;
    }
    return info;
}

// OpenSSL's free functions accept null, so an object without keys or a stream is fine here. The
// wipe must follow them, since it erases the pointers they need.
void SecUnit_DestoryCipherInfo_Inner(SecUnitCipherInfo* info) {
    if (!info) return;
    EVP_PKEY_free(info->publicKey);
    EVP_PKEY_free(info->privateKey);
    EVP_CIPHER_CTX_free(info->streamCtx);
    OPENSSL_cleanse(info, sizeof *info);
    free(info);
}

// Takes ownership of key: after a failed read it is freed, otherwise it replaces the old key in
// its slot.
static int readIntoSlot(SecUnitCipherInfo* info, int kind, EVP_PKEY* key, int rc) {
    if (rc != 0) {
        EVP_PKEY_free(key);
        SEC_LOG(3, "read file failed.\n");
        return -1;
    }
    // Any kind but SECUNIT_KEY_PRIVATE lands in the public slot, a certificate's key included.
    EVP_PKEY** slot = kind == SECUNIT_KEY_PRIVATE ? &info->privateKey : &info->publicKey;
    EVP_PKEY_free(*slot);
    *slot = key;
    return 0;
}

int SecUnit_RsaReadFile_Inner(SecUnitCipherInfo* info, const char* path, int kind, const char* passwd,
                              int passwdLen) {
    if (!info) {
        SEC_LOG(3, "param secUnitCipherInfo invalid\n");
        return -1;
    }
    // Read into a new key first: a failed read leaves the object's key in place.
    EVP_PKEY* key = nullptr;
    int rc = SecUnit_RsaKeyRead(path, &key, kind, passwd, passwdLen);
    return readIntoSlot(info, kind, key, rc);
}

int SecUnit_RsaReadBuf_Inner(SecUnitCipherInfo* info, const char* buf, int bufLen, int kind,
                             const char* passwd, int passwdLen) {
    if (!info) {
        SEC_LOG(3, "param secUnitCipherInfo invalid\n");
        return -1;
    }
    // Starts as null so that readIntoSlot can free it even when the reader produced nothing.
    EVP_PKEY* key = nullptr;
    int rc = SecUnit_RsaKeyReadBuf(buf, bufLen, &key, kind, passwd, passwdLen);
    return readIntoSlot(info, kind, key, rc);
}

// The key parsed from the text lives for this one call and is freed whether or not the encryption
// worked.
int SecUnit_RsaEncrypt_Inner(const char* strPublicKey, const unsigned char* from, int len, int padding,
                             unsigned char** outData) {
    EVP_PKEY* key = nullptr;
    if (SecUnit_GetPublicKeyByNE(strPublicKey, &key) != 0) {
        SEC_LOG(3, "get public rsa key fail\n");
        return -1;
    }
    int n = SecUnit_RsaEncode(key, from, len, padding, outData);
    EVP_PKEY_free(key);
    if (n < 0) SEC_LOG(3, "public encrypt fail\n");
    return n;
}

int SecUnit_RsaPublicKeyDecrypt_Inner(const char* strPublicKey, const unsigned char* from, int len,
                                      int padding, unsigned char** outData) {
    EVP_PKEY* key = nullptr;
    if (SecUnit_GetPublicKeyByNE(strPublicKey, &key) != 0) {
        SEC_LOG(3, "get public rsa key fail\n");
        return -1;
    }
    int n = SecUnit_RsaPubKeyDecode(key, from, len, padding, outData);
    EVP_PKEY_free(key);
    if (n < 0) SEC_LOG(3, "publicKey decode fail\n");
    return n;
}

int SecUnit_RsaVerify_Inner(const char* strPublicKey, const unsigned char* data, int dataLen,
                            const unsigned char* sig, int sigLen, int padding, int hash) {
    EVP_PKEY* key = nullptr;
    if (SecUnit_GetPublicKeyByNE(strPublicKey, &key) != 0) {
        SEC_LOG(3, "get public rsa key fail\n");
        return -1;
    }
    int rc = SecUnit_Rsa_Verify(key, data, dataLen, sig, sigLen, padding, hash);
    EVP_PKEY_free(key);
    if (rc != 0) SEC_LOG(3, "public key verify fail\n");
    return rc;
}

// Starts a stream, or restarts one on the same object. Options must not change in mid-stream: the
// context keeps what is loaded here, while the update step sizes its output by the object's
// current mode.
int SecUnit_AesCipherInitImp_Inner(SecUnitCipherInfo* info, int isEncrypt, const unsigned char* key,
                                   unsigned int keyLen) {
    if (!info || !key || !validAesKeyLen(keyLen)) {
        SEC_LOG(3, "param invalid, secUnitCipherInfo:%p, key:%p, keyLen:%u\n", static_cast<void*>(info),
                static_cast<const void*>(key), keyLen);
        return -1;
    }
    // An earlier stream's context is cleared and reused, so bytes it still held are dropped even
    // if a later check refuses this call.
    if (info->streamCtx) {
        EVP_CIPHER_CTX_reset(info->streamCtx);
    } else if (!(info->streamCtx = EVP_CIPHER_CTX_new())) {
        ErrText err;
        SEC_LOG(3, "EVP CIPHER CTX new failed, errMsg:%s\n", err.text);
        return -1;
    }
    info->streamPending = 0;
    // The EVP padding switch knows only PKCS#7 or nothing, so zero padding cannot be streamed.
    if (info->padding != SECUNIT_PADDING_PKCS7 && info->padding != SECUNIT_PADDING_NONE) {
        SEC_LOG(3, "not support padding, padding:%d\n", info->padding);
        return -1;
    }
    const EVP_CIPHER* cipher = streamCipher(info->bits, info->mode);
    if (!cipher) {
        SEC_LOG(3, "type invalid, bit:%d, mode:%s\n", info->bits, info->mode);
        return -1;
    }
    int enc = isEncrypt ? 1 : 0;
    info->streamEncrypt = enc;
    // Must come before the IV is loaded below, or the context would run with a different IV from
    // the one the object reports. Decryption keeps the IV already in the object.
    if (enc && !SecUnit::PrepareEncryptIv(info)) return -1;
    EVP_CIPHER_CTX* ctx = info->streamCtx;
    // The cipher is loaded without a key first, because a key length can only be set on a context
    // that has a cipher.
    if (EVP_CipherInit_ex(ctx, cipher, nullptr, nullptr, nullptr, enc) != 1) {
        ErrText err;
        SEC_LOG(3, "EVP CipherInit evp cipher failed, errMsg:%s\n", err.text);
        return -1;
    }
    // These AES ciphers have a fixed key length, so a key that does not match the object's bits
    // stops here: 32 bytes with bits 128 is refused, not cut short.
    if (EVP_CIPHER_CTX_set_key_length(ctx, static_cast<int>(keyLen)) != 1) {
        ErrText err;
        SEC_LOG(3, "EVP CipherInit key len failed, errMsg:%s\n", err.text);
        return -1;
    }
    if (EVP_CipherInit_ex(ctx, nullptr, nullptr, key, info->iv, enc) != 1) {
        ErrText err;
        SEC_LOG(3, "EVP CipherInit key and iv failed, errMsg:%s\n", err.text);
        return -1;
    }
    // EVP pads by default, so SECUNIT_PADDING_NONE has to switch it off.
    if (EVP_CIPHER_CTX_set_padding(ctx, info->padding == SECUNIT_PADDING_PKCS7 ? 1 : 0) != 1) {
        ErrText err;
        SEC_LOG(3, "EVP CipherInit set padding failed, errMsg:%s\n", err.text);
        return -1;
    }
    return 0;
}

int SecUnit_AesCipherUpdateImp_Inner(SecUnitCipherInfo* info, const unsigned char* inData, int inLen,
                                     unsigned char* outData, int outLen) {
    EVP_CIPHER_CTX* ctx = info ? info->streamCtx : nullptr;
    // A block mode may also release bytes held back by earlier updates.
    long long most = inLen;
    // Held-back bytes count towards whole blocks: with 7 pending and 10 new, 17 / 16 * 16 = 16
    // bytes can come out, more than went in. This is an upper limit, as padded decryption also
    // keeps back its last full block.
    if (info && inLen >= 0 && isBlockMode(info)) most = (info->streamPending + inLen) / kAesBlock * kAesBlock;
    // These checks run before the context sees the data, so a refused call can be repeated with a
    // larger buffer.
    if (!ctx || !inData || !outData || inLen < 0 || outLen < inLen || outLen < most) {
        SEC_LOG(3, "param invalid, cipherInfo:%p, cipher:%p, inData:%p, outData:%p, inLen:%d, outLen:%d\n",
                static_cast<void*>(info), static_cast<void*>(ctx), static_cast<const void*>(inData),
                static_cast<void*>(outData), inLen, outLen);
        return -1;
    }
    int written = 0;
    if (EVP_CipherUpdate(ctx, outData, &written, inData, inLen) != 1) {
        ErrText err;
        SEC_LOG(3, "EVP CipherUpdate failed, errMsg:%s\n", err.text);
        SEC_LOG(3, "cipher fail, mode:%s, padding:%d\n", info->mode, info->padding);
        return -1;
    }
    // The change can be negative: 7 pending, 10 in and 16 out leaves 1 pending.
    info->streamPending += inLen - written;
    return written;
}

// A whole block of room is demanded even in OFB, which writes nothing here. With PKCS#7,
// encryption writes the last padded block and decryption fails on malformed padding; without
// padding, a leftover partial block is an error.
int SecUnit_AesCipherFinalImp_Inner(SecUnitCipherInfo* info, unsigned char* outData, int outLen) {
    EVP_CIPHER_CTX* ctx = info ? info->streamCtx : nullptr;
    if (!ctx || !outData || outLen < kAesBlock) {
        SEC_LOG(3, "param invalid, cipherInfo:%p, cipher:%p, outData:%p, outLen:%d\n",
                static_cast<void*>(info), static_cast<void*>(ctx), static_cast<void*>(outData), outLen);
        return -1;
    }
    int written = 0;
    if (EVP_CipherFinal_ex(ctx, outData, &written) != 1) {
        ErrText err;
        SEC_LOG(3, "EVP CipherFinal failed, errMsg:%s\n", err.text);
        SEC_LOG(3, "cipher fail, mode:%s, padding:%d\n", info->mode, info->padding);
        return -1;
    }
    info->streamPending = 0;
    return written;
}

int SecUnit_WrapKeyImp_Inner(int isWrap, const unsigned char* key, int keyLen, const unsigned char* inData,
                             int inDataLen, unsigned char* outDataBuf, int outDataBufLen) {
    const EVP_CIPHER* cipher = wrapCipher(keyLen);
    // The wrapped form is 8 bytes longer than the key data: 16 bytes wrap to 24, and 24 unwrap to
    // 16.
    int need = isWrap ? inDataLen + 8 : inDataLen - 8;
    // RFC 3394 section 2: the key data is n >= 2 blocks of 64 bits.
    if (!inData || !outDataBuf || !key || !cipher || inDataLen < 16 || inDataLen % 8 != 0 ||
        outDataBufLen < need) {
        SEC_LOG(3,
                "wrap param invalid, inData:%p, outDataBuf:%p, key:%p, inDataLen:%d, isWrap:%d, "
                "outDataBufLen:%d, "
                "keyLen:%d\n",
                static_cast<const void*>(inData), static_cast<void*>(outDataBuf),
                static_cast<const void*>(key), inDataLen, isWrap, outDataBufLen, keyLen);
        return -1;
    }
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx) {
        ErrText err;
        SEC_LOG(3, "EVP CIPHER CTX new failed, errMsg:%s\n", err.text);
        return -1;
    }
    // Wrap-mode ciphers are an opt-in in EVP, so the flag is set before the init call.
    EVP_CIPHER_CTX_set_flags(ctx, EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
    // A null IV selects the default initial value A6A6A6A6A6A6A6A6 (RFC 3394 section 2.2.3.1).
    if (EVP_CipherInit_ex(ctx, cipher, nullptr, key, nullptr, isWrap ? 1 : 0) != 1) {
        ErrText err;
        if (isWrap)
            SEC_LOG(3, "set aes enc key failed, errMsg:%s\n", err.text);
        else
            SEC_LOG(3, "set aes dec key failed, errMsg:%s\n", err.text);
        EVP_CIPHER_CTX_free(ctx);
        return -1;
    }
    // The cipher may use room up to the input length plus a block while it works.
    std::vector<unsigned char> out(inDataLen + 16);
    // One update does the whole job. Unwrapping also checks the initial value, so a wrong key or
    // altered data fails here, before the caller's buffer is written.
    int written = 0;
    bool ok = EVP_CipherUpdate(ctx, out.data(), &written, inData, inDataLen) == 1 && written == need;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) {
        ErrText err;
        if (isWrap)
            SEC_LOG(3, "wrap key failed, errMsg:%s\n", err.text);
        else
            SEC_LOG(3, "unwrap key failed, errMsg:%s\n", err.text);
        OPENSSL_cleanse(out.data(), out.size());
        return -1;
    }
    memcpy(outDataBuf, out.data(), need);
    // After an unwrap this copy holds the plain key, so it is wiped before the vector frees it.
    OPENSSL_cleanse(out.data(), out.size());
    return need;
}

int SecUnit_Rc4CipherInitImp_Inner(SecUnitCipherInfo*, const unsigned char*, unsigned int) {
    SEC_LOG(3, "rc4 is cut out, compile with SUPPORT_RC4=1 if wanted\n");
    return -1;
}

int SecUnit_Rc4CipherCryptImp_Inner(SecUnitCipherInfo*, const unsigned char*, int, unsigned char*, int) {
    SEC_LOG(3, "rc4 is cut out, compile with SUPPORT_RC4=1 if wanted\n");
    return -1;
}
