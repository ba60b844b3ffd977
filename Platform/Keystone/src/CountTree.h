#pragma once
// Counts of items at places 0..n-1, with their running sums (a Fenwick
// tree): a place's count set, the total, and the place of the k-th item,
// each in O(log n).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Quelt {

class CountTree {
public:
    // n places, each with no item.
    void Reset(size_t n) {
        m_counts.assign(n, 0);
        m_sums.assign(n + 1, 0);
        m_total = 0;
        m_top = 1;
        while (m_top * 2 <= n) m_top *= 2;
    }
    uint64_t Total() const { return m_total; }

    void Set(size_t place, uint32_t count) {
        const int64_t delta = int64_t(count) - int64_t(m_counts[place]);
        if (delta == 0) return;
        m_counts[place] = count;
        m_total = uint64_t(int64_t(m_total) + delta);
        for (size_t i = place + 1; i < m_sums.size(); i += i & (~i + 1))
            m_sums[i] = uint64_t(int64_t(m_sums[i]) + delta);
    }

    // The place holding item k (0-based, k < Total()), and the items of the
    // places before it.
    size_t Find(uint64_t k, uint64_t& before) const {
        size_t place = 0;
        before = 0;
        for (size_t step = m_top; step > 0; step /= 2) {
            const size_t next = place + step;
            if (next < m_sums.size() && before + m_sums[next] <= k) {
                place = next;
                before += m_sums[next];
            }
        }
        return place;
    }

private:
    std::vector<uint32_t> m_counts;
    std::vector<uint64_t> m_sums;  // 1-based partial sums
    size_t m_top = 1;              // the highest power of two not above the size
    uint64_t m_total = 0;
};

}  // namespace Quelt
