#include "Infra/Md5.h"

#include <openssl/evp.h>

namespace Tarsk {
namespace Utils {

CMd5::CMd5() : m_ctx(EVP_MD_CTX_new()) { init(); }

CMd5::~CMd5() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(m_ctx)); }

void CMd5::init() { EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(m_ctx), EVP_md5(), nullptr); }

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
