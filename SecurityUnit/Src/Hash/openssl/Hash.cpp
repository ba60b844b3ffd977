/*
 * Computes MD5, SHA-1, SHA-256 and SHA-512 digests, either in one call or piece by piece through a
 * handle that owns an EVP digest context. A handle is created for one type, fed by updates,
 * finished, and then destroyed by the caller, since finishing does not free it. Both ways check
 * the digest size against the caller's buffer before computing the result, so a buffer that is too
 * short is left untouched.
 */
#include <Infra/Log.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <stdlib.h>

#include "Hash/SecUnitHash.h"

static const char* const kLogFile = "Src/Hash/openssl/Hash";

// A macro rather than a function, so that __func__ and __LINE__ name the place that logs.
#define SEC_LOG(level, ...) \
    Infra_logFilter((level), "SecurityUnit", kLogFile, __func__, __LINE__, "", __VA_ARGS__)

struct SecUnitHASH {
    EVP_MD_CTX* ctx;
};

namespace {

const EVP_MD* digestOf(int type) {
    switch (type) {
        case SECUNIT_HASH_MD5:
            return EVP_md5();
        case SECUNIT_HASH_SHA1:
            return EVP_sha1();
        case SECUNIT_HASH_SHA256:
            return EVP_sha256();
        case SECUNIT_HASH_SHA512:
            return EVP_sha512();
        default:
            return nullptr;
    }
}

// The thread's first queued OpenSSL error as text.
struct ErrText {
    char text[512] = {0};
    // ERR_get_error also removes the entry from the queue, so the next ErrText shows the following
    // error.
    ErrText() { ERR_error_string_n(ERR_get_error(), text, sizeof text); }
};

}  // namespace

SecUnitHASH* SecUnit_HASHCreate(int type) {
    const EVP_MD* md = digestOf(type);
    if (!md) {
        SEC_LOG(3, "undefined hash method:%d.\n", type);
        return nullptr;
    }
    SecUnitHASH* handle = static_cast<SecUnitHASH*>(SecUnit_CryptoMalloc(sizeof(SecUnitHASH)));
    if (!handle) {
        SEC_LOG(2, "malloc failed. size:%d\n", static_cast<int>(sizeof(SecUnitHASH)));
        return nullptr;
    }
    handle->ctx = EVP_MD_CTX_new();
    if (!handle->ctx) {
        SEC_LOG(2, "malloc failed\n");
        free(handle);
        return nullptr;
    }
    if (EVP_DigestInit_ex(handle->ctx, md, nullptr) != 1) {
        ErrText err;
        SEC_LOG(3, "digest init failed, errMsg:%s\n", err.text);
        // The handle already holds its context here, so the full destroy is needed; a plain free
        // would leak the context.
        SecUnit_HASHDestroy(handle);
        return nullptr;
    }
    return handle;
}

// Null data is refused even when len is 0.
int SecUnit_HASHUpdate(SecUnitHASH* handle, const unsigned char* data, unsigned int len) {
    if (!handle || !data) {
        SEC_LOG(3, "param invalid, pSecUnitHASH:%p, data:%p\n", static_cast<void*>(handle),
                static_cast<const void*>(data));
        return -1;
    }
    if (EVP_DigestUpdate(handle->ctx, data, len) != 1) {
        ErrText err;
        SEC_LOG(3, "hash update failed, errMsg:%s\n", err.text);
        return -1;
    }
    return 0;
}

// Expected digest size against the caller's buffer; -1 after logging when unusable.
static int checkSize(int size, int outLen) {
    if (size <= 0) {
        SEC_LOG(3, "inner error.\n");
        return -1;
    }
    // The buffer may be larger than the digest: SHA-256 into 64 bytes passes and the result is 32.
    if (outLen < size) {
        SEC_LOG(3, "out buf len invalid, need:%d, cur:%d\n", size, outLen);
        return -1;
    }
    return size;
}

int SecUnit_HASHFinal(SecUnitHASH* handle, int outLen, unsigned char* out) {
    if (!handle || !out) {
        SEC_LOG(3, "param invalid, pSecUnitHASH:%p, outData:%p\n", static_cast<void*>(handle),
                static_cast<void*>(out));
        return -1;
    }
    // The size comes from the digest chosen at creation. A context without one counts as size 0,
    // which checkSize refuses.
    const EVP_MD* md = EVP_MD_CTX_get0_md(handle->ctx);
    int size = checkSize(md ? EVP_MD_get_size(md) : 0, outLen);
    if (size < 0) return -1;
    unsigned int written = 0;
    // This ends the computation, so another message needs a new handle.
    if (EVP_DigestFinal_ex(handle->ctx, out, &written) != 1 || static_cast<int>(written) != size) {
        ErrText err;
        SEC_LOG(3, "digest final failed, errMsg:%s\n", err.text);
        return -1;
    }
    return size;
}

void SecUnit_HASHDestroy(SecUnitHASH* handle) {
    if (!handle) return;
    EVP_MD_CTX_free(handle->ctx);
    free(handle);
}

// Works without a handle, so there is nothing to destroy afterwards.
int SecUnit_HASH(int type, const unsigned char* data, unsigned int len, int outLen, unsigned char* out) {
    if (!data || !out) {
        SEC_LOG(3, "param invalid, data:%p, outData:%p\n", static_cast<const void*>(data),
                static_cast<void*>(out));
        return -1;
    }
    const EVP_MD* md = digestOf(type);
    if (!md) {
        SEC_LOG(3, "undefined hash method:%d.\n", type);
        return -1;
    }
    int size = checkSize(EVP_MD_get_size(md), outLen);
    if (size < 0) return -1;
    unsigned int written = 0;
    if (EVP_Digest(data, len, out, &written, md, nullptr) != 1 || static_cast<int>(written) != size) {
        ErrText err;
        SEC_LOG(3, "evp digest failed, errMsg:%s\n", err.text);
        return -1;
    }
    return size;
}
