// Building blocks of the crypto service's ciphers: RSA key reading and RSA
// operations on an RSA key (an EVP_PKEY), one-shot AES with the service's
// padding rules, hexadecimal text ("base string") and small helpers.
#pragma once

#include <openssl/types.h>

#include "Hash/SecUnitHash.h"

// AES padding: zero bytes, PKCS#7, or none (whole blocks only).
enum { SECUNIT_PADDING_ZERO = 1, SECUNIT_PADDING_PKCS7 = 2, SECUNIT_PADDING_NONE = 3 };
// Key kinds of the key readers; any other value than these two is a public key
// (N/E text, PKCS#1 PEM or SubjectPublicKeyInfo PEM).
enum { SECUNIT_KEY_X509 = 0, SECUNIT_KEY_PRIVATE = 1, SECUNIT_KEY_PUBLIC = 2 };
// RSA padding kinds.
enum { SECUNIT_RSA_PKCS1 = 1, SECUNIT_RSA_OAEP = 2 };
// Hash kinds of signing and verification; 0 signs the data as it is.
enum { SECUNIT_SIGN_RAW = 0 };

// Key readers: the key read replaces *slot (the old key is freed) only on success.
SECUNIT_API int SecUnit_RsaKeyRead(const char* path, EVP_PKEY** slot, int kind, const char* passwd,
                                   int passwdLen);
SECUNIT_API int SecUnit_RsaKeyReadBuf(const char* buf, int bufLen, EVP_PKEY** slot, int kind,
                                      const char* passwd, int passwdLen);
// "N:<modulus hex>,E:<exponent hex>"; the public key made replaces *slot.
SECUNIT_API int SecUnit_GetPublicKeyByNE(const char* strPublicKey, EVP_PKEY** slot);
// Modulus, public and private exponent, big-endian without leading zeros, in
// a buffer allocated here (freed by the caller); the result is the byte count.
SECUNIT_API int SecUnit_RsaGetN(const EVP_PKEY* rsa, unsigned char** outData);
SECUNIT_API int SecUnit_RsaGetE(const EVP_PKEY* rsa, unsigned char** outData);
SECUNIT_API int SecUnit_RsaGetD(const EVP_PKEY* rsa, unsigned char** outData);

SECUNIT_API int SecUnit_RsaEncode(EVP_PKEY* rsa, const unsigned char* from, int flen, int padding,
                                  unsigned char** outData);
SECUNIT_API int SecUnit_RsaDecode(EVP_PKEY* rsa, const unsigned char* from, int flen, int padding,
                                  unsigned char** outData);
SECUNIT_API int SecUnit_RsaPubKeyDecode(EVP_PKEY* rsa, const unsigned char* from, int flen, int padding,
                                        unsigned char** outData);
SECUNIT_API int SecUnit_Rsa_Sign(EVP_PKEY* rsa, const unsigned char* from, int flen, int padding, int hash,
                                 unsigned char** outData);
SECUNIT_API int SecUnit_Rsa_Verify(EVP_PKEY* rsa, const unsigned char* data, int dataLen,
                                   const unsigned char* sig, int sigLen, int padding, int hash);

// One-shot AES; the result is the output length or -1.
SECUNIT_API int SecUnit_AesECBEncode(const unsigned char* key, int bits, const unsigned char* from,
                                     unsigned int flen, int padding, unsigned char* outData,
                                     unsigned int outDataLen);
SECUNIT_API int SecUnit_AesECBDecode(const unsigned char* key, int bits, const unsigned char* from,
                                     unsigned int flen, int padding, unsigned char* outData,
                                     unsigned int outDataLen);
// The IV is advanced in place to the last ciphertext block.
SECUNIT_API int SecUnit_AesCBCEncode(const unsigned char* key, int bits, const unsigned char* from,
                                     unsigned int flen, unsigned char* iv, unsigned int ivLen, int padding,
                                     unsigned char* outData, unsigned int outDataLen);
SECUNIT_API int SecUnit_AesCBCDecode(const unsigned char* key, int bits, const unsigned char* from,
                                     unsigned int flen, unsigned char* iv, unsigned int ivLen, int padding,
                                     unsigned char* outData, unsigned int outDataLen);
// OFB never pads; padding is not used.
SECUNIT_API int SecUnit_AesOFBEncode(const unsigned char* key, int bits, const unsigned char* from,
                                     unsigned int flen, unsigned char* iv, unsigned int ivLen, int padding,
                                     unsigned char* outData, unsigned int outDataLen);
SECUNIT_API int SecUnit_AesOFBDecode(const unsigned char* key, int bits, const unsigned char* from,
                                     unsigned int flen, unsigned char* iv, unsigned int ivLen, int padding,
                                     unsigned char* outData, unsigned int outDataLen);

// Hexadecimal text: upper-case when written; reading takes either case.
SECUNIT_API int SecUnit_BaseStringEncode(const unsigned char* from, int len, char** outData);
SECUNIT_API int SecUnit_BaseStringDecode(const char* from, unsigned char** outData);
SECUNIT_API int SecUnit_Bin2Str(const unsigned char* from, int len, int upper, char* out);
SECUNIT_API int SecUnit_Str2Bin(const char* from, int len, unsigned char* out);
SECUNIT_API void SecUnit_Char2UChar(const char* hex, unsigned char* out);
SECUNIT_API void SecUnit_Uchar2Char(unsigned char byte, int upper, char* out);

// Padded length: rounded up to the next multiple of block, a whole block more when it already is one.
SECUNIT_API unsigned int SecUnit_AesEncodeLen(unsigned int len, unsigned int block);
// Padding found at the end of a decrypted block sequence, or -1 when it is not well formed.
SECUNIT_API int SecUnit_ZeroPaddingLen(const unsigned char* data, unsigned int len);
SECUNIT_API int SecUnit_Pkcs7PaddingLen(const unsigned char* data, unsigned int len);

// PEM password callback; userData is a zero-terminated password of at most 64 bytes.
SECUNIT_API int SecUnit_CipherPasswdCallBack(char* buf, int size, int rwflag, void* userData);
// Appends text to dest (of destSize bytes, kept terminated); 0, or -1 when text was cut.
SECUNIT_API int SecUnit_Strcat(char* dest, unsigned int destSize, const char* text, unsigned int* copied);
// Digest of data for signing: hash kind 0 (none) or 1 MD5, 2 SHA-1, 3 SHA-256, 4 SHA-512.
SECUNIT_API int getHashInfo(int hash, const unsigned char* data, unsigned int len, int* nid,
                            unsigned char* digestBuf, unsigned int* digestLen, const EVP_MD** md);
