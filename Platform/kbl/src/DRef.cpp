/*
 * Drops counted references; the call that brings the count to zero deletes the object, after which
 * the caller must not touch it.
 */
#include "kbl/DMessage.h"
#include "kbl/DRef.h"

namespace kbl {

DRefObj::~DRefObj() = default;

long DRefObj::Release() {
    const long left = m_nRef.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

DMessage::~DMessage() = default;

}  // namespace kbl
