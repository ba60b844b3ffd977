#include "Infra/Md5.h"

#include <openssl/evp.h>

namespace Tarsk {
namespace Utils {

namespace {

// Resolved once for the process: looking the algorithm up at every start of
// a digest costs more than hashing a short text. Kept until the process ends.
const EVP_MD* Md5Algorithm() {
    static const EVP_MD* const s_md = [] {
        const EVP_MD* fetched = EVP_MD_fetch(nullptr, "MD5", nullptr);
        return fetched != nullptr ? fetched : EVP_md5();
    }();
    return s_md;
}

}  // namespace

CMd5::CMd5() : m_ctx(EVP_MD_CTX_new()) { init(); }

CMd5::~CMd5() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(m_ctx)); }

void CMd5::init() { EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(m_ctx), Md5Algorithm(), nullptr); }

void CMd5::update(const void* data, size_t len) {
    if (!data || len == 0) return;
    EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(m_ctx), data, len);
}

void CMd5::final(unsigned char digest[16]) {
    unsigned int n = 16;
    EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(m_ctx), digest, &n);
    init();
}

}  // namespace Utils
}  // namespace Tarsk
