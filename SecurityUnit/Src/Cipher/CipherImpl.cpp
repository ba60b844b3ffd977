/*
 * Implements the entry points for RSA and AES work around a SecUnitCipherInfo, which holds the RSA
 * keys and the AES mode, key size, IV and padding shared between calls. A caller creates the
 * object, optionally loading keys, may change the AES settings, runs operations on it and finally
 * destroys it. AES data goes through one helper that picks the cipher function from the object's
 * mode; the key is passed in directly or recovered from a salt with the object's private key.
 * Arguments refused here are logged and answered with -1. The remaining functions hand their
 * arguments straight to an inner implementation and return its result.
 */
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <string.h>

#include "BaseApp/SecUnitLog.h"
#include "Cipher/CipherInfo.h"
#include "Cipher/SecUnitCipher.h"

static const char* const kLogFile = "Src/Cipher/CipherImpl";

namespace {

// Bytes in an AES block, which is also the IV size that CBC and OFB need.
const int kAesBlock = 16;
// Both announced names are measured with sizeof in SecUnit_GetEncryptInfo, so the minimum buffer
// sizes include the terminating zero: 4 bytes for this one and 9 for the cipher name.
const char kAsymmetric[] = "RSA";
// The cipher name announced to the peer: "AES", a tab, "RPAC".
const char kCipherName[] = "AES\tRPAC";

// The comparison is exact and case-sensitive, so "cbc" is refused. A mode added here also needs
// its own branch in aesWithObject, where whatever is neither ECB nor CBC is treated as OFB.
bool knownMode(const char* mode) {
    return strcmp(mode, "ECB") == 0 || strcmp(mode, "CBC") == 0 || strcmp(mode, "OFB") == 0;
}

// AES through the object's mode, bits, IV and padding with a key of bits/8 bytes.
int aesWithObject(SecUnitCipherInfo* info, bool encrypt, const unsigned char* in, int inLen,
                  const unsigned char* key, unsigned char* out, unsigned int outLen) {
    unsigned int len = static_cast<unsigned int>(inLen);
    // ECB uses no IV, so it returns before any IV is prepared or copied.
    if (strcmp(info->mode, "ECB") == 0) {
        return encrypt ? SecUnit_AesECBEncode(key, info->bits, in, len, info->padding, out, outLen)
                       : SecUnit_AesECBDecode(key, info->bits, in, len, info->padding, out, outLen);
    }
    // Checked again at the point of use, because the final else below would otherwise run OFB for
    // an unrecognised mode.
    if (!knownMode(info->mode)) {
        SEC_LOG(3, "mode is not supported, mode:%s\n", info->mode);
        return -1;
    }
    // Encryption only, and before the copy below, so that the copy takes the IV as it stands after
    // this call. Decryption must use the IV already in the object, since it has to match the one
    // the data was encrypted with.
    if (encrypt && !SecUnit::PrepareEncryptIv(info)) return -1;
    // The one-shot functions advance the IV they are given; the object's stays as it is.
    unsigned char iv[kAesBlock] = {0};
    // The copy is capped at the size of the local buffer. A shorter IV leaves the remaining bytes
    // zero, and ivLen still passes on the real length.
    int ivLen = info->ivLen < kAesBlock ? info->ivLen : kAesBlock;
    memcpy(iv, info->iv, ivLen);
    int n;
    // ECB has returned and unknown modes were refused, so the else branch can only mean OFB.
    if (strcmp(info->mode, "CBC") == 0)
        n = encrypt ? SecUnit_AesCBCEncode(key, info->bits, in, len, iv, ivLen, info->padding, out, outLen)
                    : SecUnit_AesCBCDecode(key, info->bits, in, len, iv, ivLen, info->padding, out, outLen);
    else
        n = encrypt ? SecUnit_AesOFBEncode(key, info->bits, in, len, iv, ivLen, info->padding, out, outLen)
                    : SecUnit_AesOFBDecode(key, info->bits, in, len, iv, ivLen, info->padding, out, outLen);
    OPENSSL_cleanse(iv, sizeof iv);
    return n;
}

// The AES key carried by a salt: hexadecimal text of the key RSA-encrypted to
// the object's private key. The key must be exactly bits/8 bytes.
int saltKey(SecUnitCipherInfo* info, const char* salt, int rsaPadding, bool encrypt, unsigned char** key) {
    unsigned char* encrypted = nullptr;
    int encryptedLen = SecUnit_BaseStringDecode(salt, &encrypted);
    // Text that decodes to nothing is treated like a decoding failure, so RSA is not attempted on
    // empty input.
    if (encryptedLen <= 0) {
        SEC_LOG(3, "decode failed. salt:%s\n", salt);
        return -1;
    }
    int keyLen = SecUnit_RsaDecode(info->privateKey, encrypted, encryptedLen, rsaPadding, key);
    // The encrypted form is no longer needed whatever the RSA result was, so releasing it here
    // covers every return below.
    free(encrypted);
    if (keyLen < 0) {
        SEC_LOG(3, "decode salt failed.\n");
        return -1;
    }
    // The match is exact in both directions. With bits at 256 the key must be 32 bytes, so 16 is
    // refused; with bits at 128, a 32-byte key is refused rather than cut down to 16.
    if (keyLen != info->bits / 8) {
        // A short key is not stretched with zero bytes: that would silently
        // weaken the cipher to the bytes the peer actually sent.
        if (encrypt)
            SEC_LOG(3, "decode salt key length is invalid, the len:%d.\n", keyLen);
        else
            SEC_LOG(3, "decode salt key length is invaild, the len:%d\n", keyLen);
        // The rejected bytes are still key material from the peer. OPENSSL_cleanse is used because
        // a plain memset just before free may be optimised away.
        OPENSSL_cleanse(*key, keyLen);
        free(*key);
        *key = nullptr;
        return -1;
    }
    return keyLen;
}

}  // namespace

// Either path may be null, which skips loading that key; passwd applies to the private key alone.
// If a requested key cannot be read, the object is destroyed and null returned, so the caller does
// not receive a half-loaded one. A returned object belongs to the caller, who releases it with
// SecUnit_DestoryCipherInfo.
SecUnitCipherInfo* SecUnit_CreateCipherInfo(const char* pubCertPath, const char* privKeyPath,
                                            const char* passwd, int passwdLen) {
    SecUnitCipherInfo* info = SecUnit_CreateCipherInfoInner();
    if (!info) {
        SEC_LOG(3, "param secUnitCipherInfoPtr invalid\n");
        return nullptr;
    }
    // Default padding for SecUnit_RsaDecrypt, which reads it from the object. The salt functions
    // take their RSA padding as an argument instead.
    info->rsaPadding = SECUNIT_RSA_PKCS1;
    if (pubCertPath && SecUnit_RsaReadFile_Inner(info, pubCertPath, SECUNIT_KEY_X509, nullptr, 0) != 0) {
        SEC_LOG(3, "read publicKey failed.\n");
        SecUnit_DestoryCipherInfo_Inner(info);
        return nullptr;
    }
    if (privKeyPath &&
        SecUnit_RsaReadFile_Inner(info, privKeyPath, SECUNIT_KEY_PRIVATE, passwd, passwdLen) != 0) {
        SEC_LOG(3, "read privkey failed.\n");
        SecUnit_DestoryCipherInfo_Inner(info);
        return nullptr;
    }
    return info;
}

void SecUnit_DestoryCipherInfo(SecUnitCipherInfo* info) { SecUnit_DestoryCipherInfo_Inner(info); }

// Sets mode, key size, IV and padding together. A null mode keeps the current one, and a null iv
// asks for a fresh IV, in which case ivLen is ignored. Every argument is checked before the first
// write, so a call refused for its arguments leaves the object unchanged.
int SecUnit_ResetAesOption(SecUnitCipherInfo* info, const char* mode, int bits, const unsigned char* iv,
                           int ivLen, int padding) {
    // The strict length test leaves room for the terminating zero, which the strcpy below relies
    // on.
    bool modeOk = !mode || (strlen(mode) < sizeof info->mode && knownMode(mode));
    bool bitsOk = bits == 128 || bits == 192 || bits == 256;
    bool paddingOk = padding == SECUNIT_PADDING_ZERO || padding == SECUNIT_PADDING_PKCS7 ||
                     padding == SECUNIT_PADDING_NONE;
    // CBC and OFB take a whole block of IV; there is no built-in one to fall back on.
    bool ivOk = !iv || ivLen == kAesBlock;
    if (!info || !modeOk || !bitsOk || !paddingOk || !ivOk) {
        SEC_LOG(3,
                "param invalid, secUnitCipherInfo:%p, mode:%p, mode:%s, bits:%d, iv:%p, len:%d, padding:%d\n",
                static_cast<void*>(info), static_cast<const void*>(mode), mode ? mode : "", bits,
                static_cast<const void*>(iv), ivLen, padding);
        return -1;
    }
    if (iv) {
        memcpy(info->iv, iv, kAesBlock);
        // Records that this IV was supplied by the caller and not produced by RefreshIv.
        info->ivFromCaller = true;
    } else if (!SecUnit::RefreshIv(info)) {
        // Returning here keeps the previous mode, bits and padding, which are written only once an
        // IV is in place.
        return -1;
    }
    if (mode) strcpy(info->mode, mode);
    info->bits = bits;
    info->padding = padding;
    return 0;
}

// Copies out the IV the object holds at this moment and returns its length. The bytes are raw,
// with no terminator added, so the returned length is the only measure of them.
int SecUnit_GetAesIv(const SecUnitCipherInfo* info, unsigned char* out, int outLen) {
    if (!info || !out || outLen < info->ivLen) {
        SEC_LOG(3, "param invalid, secUnitCipherInfo:%p, out:%p, outLen:%d\n", static_cast<const void*>(info),
                static_cast<void*>(out), outLen);
        return -1;
    }
    memcpy(out, info->iv, info->ivLen);
    return info->ivLen;
}

// Returns the AES key size in bits, not bytes: 256 stands for the 32-byte key that the encrypt and
// decrypt calls expect.
int SecUnit_GetCipherBits(const SecUnitCipherInfo* info) {
    if (!info) {
        SEC_LOG(3, "the secUnitCipherInfo is null.\n");
        return -1;
    }
    return info->bits;
}

// Fills three strings for the peer: the asymmetric algorithm, the cipher name, and the public key
// written as "N:", the encoded modulus, ",E:" and the encoded exponent. Returns 0 on success. The
// first two are written before the key is processed, so they may already be filled when the result
// is -1.
int SecUnit_GetEncryptInfo(SecUnitCipherInfo* info, char* asymmetric, int asymmetricLen, char* publicKey,
                           int publicKeyLen, char* cipher, int cipherLen) {
    const int minAsym = sizeof kAsymmetric;
    const int minCipher = sizeof kCipherName;
    if (!info || !info->publicKey || !asymmetric || !publicKey || !cipher || asymmetricLen < minAsym ||
        cipherLen < minCipher || publicKeyLen <= 0) {
        SEC_LOG(
            3,
            "the param invalid, secUnitCipherInfo:%p, publicKey:%p, asymmetric:%p, publicKey:%p, cipher:%p, "
            "asymmetricLen:%d(>=%d), cipherLen:%d(>=%d)\n",
            static_cast<void*>(info), info ? static_cast<void*>(info->publicKey) : nullptr,
            static_cast<void*>(asymmetric), static_cast<void*>(publicKey), static_cast<void*>(cipher),
            asymmetricLen, minAsym, cipherLen, minCipher);
        return -1;
    }
    // SecUnit_Strcat appends to what is there, so each buffer must start out as an empty string.
    asymmetric[0] = 0;
    cipher[0] = 0;
    SecUnit_Strcat(asymmetric, asymmetricLen, kAsymmetric, nullptr);
    SecUnit_Strcat(cipher, cipherLen, kCipherName, nullptr);

    unsigned char* n = nullptr;
    unsigned char* e = nullptr;
    char* nText = nullptr;
    char* eText = nullptr;
    // Stays -1 until the last append succeeds, so every error branch can simply fall through to
    // the shared cleanup.
    int rc = -1;
    int nLen = SecUnit_RsaGetN(info->publicKey, &n);
    // The exponent is fetched only if the modulus was, which lets the checks below report the
    // first step that failed.
    int eLen = nLen > 0 ? SecUnit_RsaGetE(info->publicKey, &e) : -1;
    if (nLen <= 0) {
        SEC_LOG(3, "get n failed.\n");
    } else if (eLen <= 0) {
        SEC_LOG(3, "get e failed.\n");
    } else if (SecUnit_BaseStringEncode(n, nLen, &nText) <= 0 ||
               SecUnit_BaseStringEncode(e, eLen, &eText) <= 0) {
        SEC_LOG(3, "encode failed.\n");
    } else {
        // The 5 covers "N:" (2) and ",E:" (3), without the terminating zero. That is why the next
        // test uses <=: with 512 characters of modulus and 6 of exponent, need is 523, so a
        // 523-byte buffer is refused and 524 is enough.
        unsigned int need = static_cast<unsigned int>(strlen(nText) + strlen(eText) + 5);
        if (static_cast<unsigned int>(publicKeyLen) <= need) {
            SEC_LOG(3, "buf is too small, the need Len:%u.\n", need);
        } else {
            publicKey[0] = 0;
            if (SecUnit_Strcat(publicKey, publicKeyLen, "N:", nullptr) != 0)
                SEC_LOG(3, "copy failed.\n");
            else if (SecUnit_Strcat(publicKey, publicKeyLen, nText, nullptr) != 0)
                SEC_LOG(3, "copy n failed.\n");
            else if (SecUnit_Strcat(publicKey, publicKeyLen, ",E:", nullptr) != 0)
                SEC_LOG(3, "copy failed.\n");
            else if (SecUnit_Strcat(publicKey, publicKeyLen, eText, nullptr) != 0)
                SEC_LOG(3, "copy e failed.\n");
            else
                rc = 0;
        }
    }
    // Reached on success and failure alike. Pointers that were never filled are still null, which
    // free accepts.
    free(n);
    free(e);
    free(nText);
    free(eText);
    return rc;
}

int SecUnit_RsaReadFile(SecUnitCipherInfo* info, const char* path, int kind, const char* passwd,
                        int passwdLen) {
    return SecUnit_RsaReadFile_Inner(info, path, kind, passwd, passwdLen);
}

int SecUnit_RsaReadBuf(SecUnitCipherInfo* info, const char* buf, int bufLen, int kind, const char* passwd,
                       int passwdLen) {
    return SecUnit_RsaReadBuf_Inner(info, buf, bufLen, kind, passwd, passwdLen);
}

// Returns the number of decrypted bytes, or a negative value on failure. The output comes from
// SecUnit_RsaDecode, whose buffers are released with free elsewhere in this code, so the caller
// frees *outData in the same way.
int SecUnit_RsaDecrypt(SecUnitCipherInfo* info, const unsigned char* from, int len, unsigned char** outData) {
    if (!info || !info->privateKey || !from || len <= 0 || !outData) {
        SEC_LOG(3, "param invalid, secUnitCipherInfo:%p, privateKey:%p, from:%p, len:%d, outData:%p\n",
                static_cast<void*>(info), info ? static_cast<void*>(info->privateKey) : nullptr,
                static_cast<const void*>(from), len, static_cast<void*>(outData));
        return -1;
    }
    int n = SecUnit_RsaDecode(info->privateKey, from, len, info->rsaPadding, outData);
    if (n < 0) SEC_LOG(3, "privateKey decode fail\n");
    return n;
}

// Padding and hash come from the arguments; the object's own rsaPadding plays no part. A verifier
// must pass the same two values to SecUnit_RsaVerify.
int SecUnit_RsaSign(SecUnitCipherInfo* info, const unsigned char* from, int len, int padding, int hash,
                    unsigned char** outData) {
    if (!info || !info->privateKey) {
        SEC_LOG(3, "param secUnitCipherInfo invalid\n");
        return -1;
    }
    int n = SecUnit_Rsa_Sign(info->privateKey, from, len, padding, hash, outData);
    if (n < 0) SEC_LOG(3, "Private key Rsa Sign fail\n");
    return n;
}

// The public key arrives as a string with each call, here and in the two functions that follow, so
// no cipher object has to exist.
int SecUnit_RsaEncrypt(const char* strPublicKey, const unsigned char* from, int len, int padding,
                       unsigned char** outData) {
    return SecUnit_RsaEncrypt_Inner(strPublicKey, from, len, padding, outData);
}

int SecUnit_RsaPublicKeyDecrypt(const char* strPublicKey, const unsigned char* from, int len, int padding,
                                unsigned char** outData) {
    return SecUnit_RsaPublicKeyDecrypt_Inner(strPublicKey, from, len, padding, outData);
}

int SecUnit_RsaVerify(const char* strPublicKey, const unsigned char* data, int dataLen,
                      const unsigned char* sig, int sigLen, int padding, int hash) {
    return SecUnit_RsaVerify_Inner(strPublicKey, data, dataLen, sig, sigLen, padding, hash);
}

// Empty plaintext is refused, and keyLen counts bytes: it must be 32 when the object is set to 256
// bits. Treat a result of zero or less as failure, because zero is logged as an error but returned
// unchanged.
int SecUnit_AesEncryptWithKey(SecUnitCipherInfo* info, const unsigned char* plain, int plainLen,
                              const unsigned char* key, unsigned int keyLen, unsigned char* outData,
                              unsigned int outLen) {
    // Read ahead of the null check because the error log prints the expected size; a null object
    // gives 0.
    unsigned int bits = info ? static_cast<unsigned int>(info->bits) : 0;
    if (!info || !plain || plainLen <= 0 || !key || keyLen * 8 != bits || !outData) {
        SEC_LOG(
            3,
            "param invalid, secUnitCipherInfo:%p, plain:%p, plainlen:%d, key:%p, len:%u(==%u), outData:%p\n",
            static_cast<void*>(info), static_cast<const void*>(plain), plainLen,
            static_cast<const void*>(key), keyLen * 8, bits, static_cast<void*>(outData));
        return -1;
    }
    int n = aesWithObject(info, true, plain, plainLen, key, outData, outLen);
    if (n <= 0) SEC_LOG(3, "encode failed.\n");
    return n;
}

// Uses the IV currently in the object, so for CBC or OFB the sender's IV must first be set with
// SecUnit_ResetAesOption. That call also fixes the bits that keyLen is checked against.
int SecUnit_AesDecryptWithKey(SecUnitCipherInfo* info, const unsigned char* content, int contentLen,
                              const unsigned char* key, unsigned int keyLen, unsigned char* outData,
                              unsigned int outLen) {
    unsigned int bits = info ? static_cast<unsigned int>(info->bits) : 0;
    if (!info || !content || contentLen <= 0 || !key || keyLen * 8 != bits || !outData) {
        SEC_LOG(3,
                "param invalid, secUnitCipherInfo:%p, content:%p, contentlen:%d, key:%p, len:%u(==%u), "
                "outData:%p\n",
                static_cast<void*>(info), static_cast<const void*>(content), contentLen,
                static_cast<const void*>(key), keyLen * 8, bits, static_cast<void*>(outData));
        return -1;
    }
    return aesWithObject(info, false, content, contentLen, key, outData, outLen);
}

// Works like SecUnit_AesEncryptWithKey, except that the AES key is recovered from the salt, so the
// object needs its private key loaded. An empty salt is refused before any decoding.
int SecUnit_AesEncryptWithSalt(SecUnitCipherInfo* info, const unsigned char* plain, int plainLen,
                               const char* salt, int rsaPadding, unsigned char* outData,
                               unsigned int outLen) {
    if (!info || !info->privateKey || !plain || plainLen <= 0 || !salt || !salt[0] || !outData) {
        SEC_LOG(3,
                "param invalid, secUnitCipherInfo:%p, privateKey:%p, plain:%p, plainlen:%d, salt:%p, "
                "salt[0]:%02X, "
                "outData:%p\n",
                static_cast<void*>(info), info ? static_cast<void*>(info->privateKey) : nullptr,
                static_cast<const void*>(plain), plainLen, static_cast<const void*>(salt),
                salt ? static_cast<unsigned char>(salt[0]) : 0u, static_cast<void*>(outData));
        return -1;
    }
    unsigned char* key = nullptr;
    int keyLen = saltKey(info, salt, rsaPadding, true, &key);
    // Nothing to release here: saltKey hands over a key only on success.
    if (keyLen < 0) return -1;
    int n = aesWithObject(info, true, plain, plainLen, key, outData, outLen);
    if (n <= 0) SEC_LOG(3, "encode failed.\n");
    // Runs whether or not encryption worked, so the recovered key does not linger in freed memory.
    // The result was saved in n beforehand.
    OPENSSL_cleanse(key, keyLen);
    free(key);
    return n;
}

// The same salt yields the same AES key as in SecUnit_AesEncryptWithSalt, provided the private key
// and rsaPadding match.
int SecUnit_AesDecryptWithSalt(SecUnitCipherInfo* info, const unsigned char* content, int contentLen,
                               const char* salt, int rsaPadding, unsigned char* outData,
                               unsigned int outLen) {
    if (!info || !info->privateKey || !content || contentLen <= 0 || !salt || !salt[0] || !outData) {
        SEC_LOG(3,
                "param invalid, secUnitCipherInfo:%p, privateKey:%p, content:%p, contentlen:%d, salt:%p, "
                "salt[0]:%02X, outData:%p\n",
                static_cast<void*>(info), info ? static_cast<void*>(info->privateKey) : nullptr,
                static_cast<const void*>(content), contentLen, static_cast<const void*>(salt),
                salt ? static_cast<unsigned char>(salt[0]) : 0u, static_cast<void*>(outData));
        return -1;
    }
    unsigned char* key = nullptr;
    int keyLen = saltKey(info, salt, rsaPadding, false, &key);
    if (keyLen < 0) return -1;
    int n = aesWithObject(info, false, content, contentLen, key, outData, outLen);
    // The key is wiped before free on failure as well as success; keyLen is the full bits/8 bytes
    // that saltKey verified.
    OPENSSL_cleanse(key, keyLen);
    free(key);
    return n;
}

int SecUnit_AesCipherInitImp(SecUnitCipherInfo* info, int isEncrypt, const unsigned char* key,
                             unsigned int keyLen) {
    return SecUnit_AesCipherInitImp_Inner(info, isEncrypt, key, keyLen);
}

// Takes no key or direction, as those were given to SecUnit_AesCipherInitImp. The init call must
// therefore come first, on the same object.
int SecUnit_AesCipherUpdateImp(SecUnitCipherInfo* info, const unsigned char* inData, int inLen,
                               unsigned char* outData, int outLen) {
    return SecUnit_AesCipherUpdateImp_Inner(info, inData, inLen, outData, outLen);
}

// Takes no input, only room for output: it ends the run begun by the init call on the same object.
int SecUnit_AesCipherFinalImp(SecUnitCipherInfo* info, unsigned char* outData, int outLen) {
    return SecUnit_AesCipherFinalImp_Inner(info, outData, outLen);
}

// Needs no cipher object, since key, direction and buffers all come in as arguments. The AES
// settings held in a SecUnitCipherInfo have no influence here.
int SecUnit_WrapKeyImp(int isWrap, const unsigned char* key, int keyLen, const unsigned char* inData,
                       int inDataLen, unsigned char* outDataBuf, int outDataBufLen) {
    return SecUnit_WrapKeyImp_Inner(isWrap, key, keyLen, inData, inDataLen, outDataBuf, outDataBufLen);
}

int SecUnit_Rc4CipherInitImp(SecUnitCipherInfo* info, const unsigned char* key, unsigned int keyLen) {
    return SecUnit_Rc4CipherInitImp_Inner(info, key, keyLen);
}

// There is no direction argument because RC4 XORs data with a keystream, so the same operation
// encrypts and decrypts. The key comes from an earlier SecUnit_Rc4CipherInitImp on this object.
int SecUnit_Rc4CipherCryptImp(SecUnitCipherInfo* info, const unsigned char* inData, int inLen,
                              unsigned char* outData, int outLen) {
    return SecUnit_Rc4CipherCryptImp_Inner(info, inData, inLen, outData, outLen);
}
