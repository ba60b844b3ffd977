/*
 * Hands out negative 64-bit ids and takes them back through a ring buffer kept under one mutex.
 * GetId takes the oldest released id once enough are waiting, and otherwise makes a new one from
 * the falling serial. ReleaseId appends to the ring, so an id rests for a while before it returns
 * with a new generation.
 */
#include "Core/IdPool.h"

#include "Core/NetLog.h"

namespace Tarsk {
namespace NetFramework {

static const char* kSrc = "Src/Core/IdPool";
static const unsigned int kMaxRing = 204800;
// Released ids wait behind this many others before they are handed out again.
static const unsigned int kReuseThreshold = 1024;

CIdPool::CIdPool(int poolIndex) : m_ring(2048, 0), m_pool_index(poolIndex) {}

long long CIdPool::GetId() {
    m_mutex.enter();
    long long id;
    if (m_pool_size > kReuseThreshold) {
        id = m_ring[m_read_ptr];
        m_ring[m_read_ptr] = 0;
        m_read_ptr = (m_read_ptr + 1) % m_max_pool_size;
        --m_pool_size;
        // The generation wraps from 15 to 0 within its four bits, so the carry never reaches the
        // pool index.
        long long gen = ((id & 0xF) + 1) & 0xF;
        id = (id & ~0xFLL) | gen;
    } else {
        // The first id of pool 3 is (-100 * 64 + 3) * 16 = -102352; PoolOf shifts it to -6397 and
        // masks out 3.
        id = (m_min_id * 64 + m_pool_index) * 16;
        --m_min_id;
    }
    long long minId = m_min_id;
    unsigned int maxSize = m_max_pool_size, size = m_pool_size, rd = m_read_ptr, wr = m_write_ptr;
    m_mutex.leave();
    if (id >= 0) {
        NF_LOG(NF_ERROR, kSrc,
               "this:%p ID_Pool has overflowed! get unexpected ret:[%lld], idpool state(m_min_id:%lld, "
               "m_max_pool_size:%u, m_pool_size:%u, m_read_ptr:%u, m_write_ptr:%u)\n",
               static_cast<void*>(this), id, minId, maxSize, size, rd, wr);
    }
    return id;
}

void CIdPool::ReleaseId(long long id) {
    m_mutex.enter();
    if (m_pool_size >= m_max_pool_size) {
        if (m_max_pool_size >= kMaxRing) {
            m_mutex.leave();
            return;  // the id is dropped and never reused
        }
        unsigned int newCap = m_pool_size * 2;
        if (newCap > kMaxRing) newCap = kMaxRing;
        std::vector<long long> ring(newCap, 0);
        // Copying from the read position puts the oldest id at slot 0, which keeps the reuse
        // order.
        for (unsigned int i = 0; i < m_pool_size; ++i) ring[i] = m_ring[(m_read_ptr + i) % m_max_pool_size];
        m_ring.swap(ring);
        m_read_ptr = 0;
        m_write_ptr = m_pool_size;
        m_max_pool_size = newCap;
    }
    m_ring[m_write_ptr] = id;
    m_write_ptr = (m_write_ptr + 1) % m_max_pool_size;
    ++m_pool_size;
    m_mutex.leave();
}

unsigned int CIdPool::PoolSize() {
    Tarsk::Infra::CGuard g(m_mutex);
    return m_pool_size;
}

unsigned int CIdPool::Capacity() {
    Tarsk::Infra::CGuard g(m_mutex);
    return m_max_pool_size;
}

}  // namespace NetFramework
}  // namespace Tarsk
