#pragma once
#include <cstddef>
#include "Infra_export.h"

namespace Tarsk {
namespace Utils {

// MD5 (RFC 1321). After final() the object starts a new digest.
class INFRA_EXPORT CMd5 {
public:
    CMd5();
    ~CMd5();
    CMd5(const CMd5&) = delete;
    CMd5& operator=(const CMd5&) = delete;
    void init();
    void update(const void* data, size_t len);
    void final(unsigned char digest[16]);

private:
    void* m_ctx;
};

}  // namespace Utils
}  // namespace Tarsk
