#pragma once
#include <vector>

#include "Infra/Mutex.h"

namespace Tarsk {
namespace NetFramework {

// Negative 64-bit ids: bits 0-3 reuse generation, bits 4-9 pool index,
// the rest a serial number counting down from -100.
class CIdPool {
public:
    explicit CIdPool(int poolIndex);
    long long GetId();
    void ReleaseId(long long id);

    static int PoolOf(long long id) { return static_cast<int>((id >> 4) & 0x3F); }

    // State for tests and dumps.
    unsigned int PoolSize();
    unsigned int Capacity();

private:
    unsigned int m_max_pool_size = 2048;
    Tarsk::Infra::CMutex m_mutex;
    std::vector<long long> m_ring;
    unsigned int m_read_ptr = 0;
    unsigned int m_write_ptr = 0;
    unsigned int m_pool_size = 0;
    long long m_min_id = -100;
    int m_pool_index;
};

}  // namespace NetFramework
}  // namespace Tarsk
