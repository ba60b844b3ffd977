// Ciphers of the crypto service: RSA keys and operations, AES (ECB, CBC, OFB;
// one-shot or streaming), AES key wrap (RFC 3394) and the key-exchange
// description, over OpenSSL 3's EVP interfaces. An RSA key is an EVP_PKEY
// holding an RSA key; a key slot is the address of such a pointer.
#pragma once

#include <openssl/types.h>

#include "BaseApp/SecUnitCrypto.h"

struct SecUnitCipherInfo;

// Reads the certificate (public key) and the private key when their paths are given.
SECUNIT_API SecUnitCipherInfo* SecUnit_CreateCipherInfo(const char* pubCertPath, const char* privKeyPath,
                                                        const char* passwd, int passwdLen);
SECUNIT_API SecUnitCipherInfo* SecUnit_CreateCipherInfoInner(void);
SECUNIT_API void SecUnit_DestoryCipherInfo(SecUnitCipherInfo* info);
SECUNIT_API void SecUnit_DestoryCipherInfo_Inner(SecUnitCipherInfo* info);

// mode "ECB", "CBC" or "OFB" (null keeps the current one); bits 128, 192 or 256;
// iv of exactly 16 bytes, or null for a random one made here (then every
// encryption through the object makes a fresh one, read back with
// SecUnit_GetAesIv); padding 1 zero, 2 PKCS#7, 3 none.
SECUNIT_API int SecUnit_ResetAesOption(SecUnitCipherInfo* info, const char* mode, int bits,
                                       const unsigned char* iv, int ivLen, int padding);
// Copies the object's current IV (16 bytes) so it can travel with the ciphertext.
SECUNIT_API int SecUnit_GetAesIv(const SecUnitCipherInfo* info, unsigned char* out, int outLen);
SECUNIT_API int SecUnit_GetCipherBits(const SecUnitCipherInfo* info);
SECUNIT_API int SecUnit_GetEncryptInfo(SecUnitCipherInfo* info, char* asymmetric, int asymmetricLen,
                                       char* publicKey, int publicKeyLen, char* cipher, int cipherLen);

SECUNIT_API int SecUnit_RsaReadFile(SecUnitCipherInfo* info, const char* path, int kind, const char* passwd,
                                    int passwdLen);
SECUNIT_API int SecUnit_RsaReadFile_Inner(SecUnitCipherInfo* info, const char* path, int kind,
                                          const char* passwd, int passwdLen);
SECUNIT_API int SecUnit_RsaReadBuf(SecUnitCipherInfo* info, const char* buf, int bufLen, int kind,
                                   const char* passwd, int passwdLen);
SECUNIT_API int SecUnit_RsaReadBuf_Inner(SecUnitCipherInfo* info, const char* buf, int bufLen, int kind,
                                         const char* passwd, int passwdLen);

// RSA with the object's keys: private decryption with the object's RSA padding, signing.
SECUNIT_API int SecUnit_RsaDecrypt(SecUnitCipherInfo* info, const unsigned char* from, int len,
                                   unsigned char** outData);
SECUNIT_API int SecUnit_RsaSign(SecUnitCipherInfo* info, const unsigned char* from, int len, int padding,
                                int hash, unsigned char** outData);

// RSA with a public key given as N/E text.
SECUNIT_API int SecUnit_RsaEncrypt(const char* strPublicKey, const unsigned char* from, int len, int padding,
                                   unsigned char** outData);
SECUNIT_API int SecUnit_RsaEncrypt_Inner(const char* strPublicKey, const unsigned char* from, int len,
                                         int padding, unsigned char** outData);
SECUNIT_API int SecUnit_RsaPublicKeyDecrypt(const char* strPublicKey, const unsigned char* from, int len,
                                            int padding, unsigned char** outData);
SECUNIT_API int SecUnit_RsaPublicKeyDecrypt_Inner(const char* strPublicKey, const unsigned char* from,
                                                  int len, int padding, unsigned char** outData);
SECUNIT_API int SecUnit_RsaVerify(const char* strPublicKey, const unsigned char* data, int dataLen,
                                  const unsigned char* sig, int sigLen, int padding, int hash);
SECUNIT_API int SecUnit_RsaVerify_Inner(const char* strPublicKey, const unsigned char* data, int dataLen,
                                        const unsigned char* sig, int sigLen, int padding, int hash);

// AES with the object's options and a key of bits/8 bytes.
SECUNIT_API int SecUnit_AesEncryptWithKey(SecUnitCipherInfo* info, const unsigned char* plain, int plainLen,
                                          const unsigned char* key, unsigned int keyLen,
                                          unsigned char* outData, unsigned int outLen);
SECUNIT_API int SecUnit_AesDecryptWithKey(SecUnitCipherInfo* info, const unsigned char* content,
                                          int contentLen, const unsigned char* key, unsigned int keyLen,
                                          unsigned char* outData, unsigned int outLen);
// AES with the object's options and a key that arrives RSA-encrypted to the
// object's private key, as hexadecimal text (the salt).
SECUNIT_API int SecUnit_AesEncryptWithSalt(SecUnitCipherInfo* info, const unsigned char* plain, int plainLen,
                                           const char* salt, int rsaPadding, unsigned char* outData,
                                           unsigned int outLen);
SECUNIT_API int SecUnit_AesDecryptWithSalt(SecUnitCipherInfo* info, const unsigned char* content,
                                           int contentLen, const char* salt, int rsaPadding,
                                           unsigned char* outData, unsigned int outLen);

// Streaming AES in the object's mode and bits (padding 2 or 3).
SECUNIT_API int SecUnit_AesCipherInitImp(SecUnitCipherInfo* info, int isEncrypt, const unsigned char* key,
                                         unsigned int keyLen);
SECUNIT_API int SecUnit_AesCipherInitImp_Inner(SecUnitCipherInfo* info, int isEncrypt,
                                               const unsigned char* key, unsigned int keyLen);
SECUNIT_API int SecUnit_AesCipherUpdateImp(SecUnitCipherInfo* info, const unsigned char* inData, int inLen,
                                           unsigned char* outData, int outLen);
SECUNIT_API int SecUnit_AesCipherUpdateImp_Inner(SecUnitCipherInfo* info, const unsigned char* inData,
                                                 int inLen, unsigned char* outData, int outLen);
SECUNIT_API int SecUnit_AesCipherFinalImp(SecUnitCipherInfo* info, unsigned char* outData, int outLen);
SECUNIT_API int SecUnit_AesCipherFinalImp_Inner(SecUnitCipherInfo* info, unsigned char* outData, int outLen);

// AES key wrap of RFC 3394 with the default initial value.
SECUNIT_API int SecUnit_WrapKeyImp(int isWrap, const unsigned char* key, int keyLen,
                                   const unsigned char* inData, int inDataLen, unsigned char* outDataBuf,
                                   int outDataBufLen);
SECUNIT_API int SecUnit_WrapKeyImp_Inner(int isWrap, const unsigned char* key, int keyLen,
                                         const unsigned char* inData, int inDataLen,
                                         unsigned char* outDataBuf, int outDataBufLen);

// RC4 is not built: both always fail.
SECUNIT_API int SecUnit_Rc4CipherInitImp(SecUnitCipherInfo* info, const unsigned char* key,
                                         unsigned int keyLen);
SECUNIT_API int SecUnit_Rc4CipherInitImp_Inner(SecUnitCipherInfo* info, const unsigned char* key,
                                               unsigned int keyLen);
SECUNIT_API int SecUnit_Rc4CipherCryptImp(SecUnitCipherInfo* info, const unsigned char* inData, int inLen,
                                          unsigned char* outData, int outLen);
SECUNIT_API int SecUnit_Rc4CipherCryptImp_Inner(SecUnitCipherInfo* info, const unsigned char* inData,
                                                int inLen, unsigned char* outData, int outLen);
