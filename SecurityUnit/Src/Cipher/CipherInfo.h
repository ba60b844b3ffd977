// The cipher-info object behind the opaque SecUnitCipherInfo handle.
#pragma once

#include <openssl/types.h>

struct SecUnitCipherInfo {
    EVP_PKEY* publicKey;
    EVP_PKEY* privateKey;
    int bits;
    char mode[16];
    unsigned char iv[16];
    int ivLen;
    int padding;
    EVP_CIPHER_CTX* streamCtx;
    int streamEncrypt;
    // Bytes fed to the stream context and not yet returned by it: bounds what
    // the next update can write.
    long long streamPending;
    int rsaPadding;
    // False while the IV is one made here: each encryption then makes a new
    // one, so no two messages share an IV under the same key.
    bool ivFromCaller;
};

namespace SecUnit {

// Replaces the object's IV with 16 random bytes; false when the generator fails.
bool RefreshIv(SecUnitCipherInfo* info);
// Encryption through the object takes a fresh IV unless the caller supplied one.
bool PrepareEncryptIv(SecUnitCipherInfo* info);

}  // namespace SecUnit
