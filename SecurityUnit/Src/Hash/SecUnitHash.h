// Message digests of the crypto service over OpenSSL's EVP interface.
#pragma once

#include <stddef.h>

#define SECUNIT_API extern "C" __attribute__((visibility("default")))

// Hash type codes; no other value is accepted.
enum { SECUNIT_HASH_MD5 = 1, SECUNIT_HASH_SHA1 = 2, SECUNIT_HASH_SHA256 = 3, SECUNIT_HASH_SHA512 = 4 };

struct SecUnitHASH;

// Zero-filled block, or null.
SECUNIT_API void* SecUnit_CryptoMalloc(size_t size);
// Null block: as SecUnit_CryptoMalloc. A failed resize frees the old block and gives null.
SECUNIT_API void* SecUnit_CryptoResize(void* block, size_t size);

SECUNIT_API SecUnitHASH* SecUnit_HASHCreate(int type);
SECUNIT_API int SecUnit_HASHUpdate(SecUnitHASH* handle, const unsigned char* data, unsigned int len);
// Writes the digest and returns its length (16, 20, 32 or 64), or -1.
SECUNIT_API int SecUnit_HASHFinal(SecUnitHASH* handle, int outLen, unsigned char* out);
SECUNIT_API void SecUnit_HASHDestroy(SecUnitHASH* handle);
SECUNIT_API int SecUnit_HASH(int type, const unsigned char* data, unsigned int len, int outLen,
                             unsigned char* out);
