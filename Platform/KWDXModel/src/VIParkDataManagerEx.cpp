/*
 * Answers whether a node kind exists from one process-wide atomic mask, all clear until the
 * Testing setter changes it.
 */
#include "KWDXModel/VIParkDataManagerEx.h"

#include <atomic>

#include "KWDXModel/Testing.h"

namespace KWDXModel {

namespace {
// One bit per node kind that exists.
std::atomic<unsigned> g_existing{0};

// The type's value must stay below the bit width of unsigned, or the shift is undefined; 3 gives
// 8.
unsigned Bit(EM_NODE_TYPE type) { return 1u << static_cast<unsigned>(type); }
}  // namespace

VIParkDataManagerEx* VIParkDataManagerEx::GetInstance(int /*reserved*/) {
    static VIParkDataManagerEx instance;
    return &instance;
}

bool VIParkDataManagerEx::IsExistOrganizationNode(EM_NODE_TYPE type) const {
    return (g_existing.load() & Bit(type)) != 0;
}

namespace Testing {

void SetOrganizationNodeExists(EM_NODE_TYPE type, bool exists) {
    // Each branch is one atomic read-modify-write, so concurrent changes to other kinds aren't
    // lost.
    if (exists)
        g_existing.fetch_or(Bit(type));
    else
        g_existing.fetch_and(~Bit(type));
}

}  // namespace Testing

}  // namespace KWDXModel
