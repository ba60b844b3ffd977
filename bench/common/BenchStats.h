// Figures the benchmarks print from their samples.
#pragma once

#include <algorithm>
#include <vector>

namespace bench {

// The sample at rank p (0..1) of the sorted samples; 0 without samples.
inline double Percentile(std::vector<double> samples, double p) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    const size_t rank = static_cast<size_t>(p * static_cast<double>(samples.size()));
    return samples[std::min(samples.size() - 1, rank)];
}

}  // namespace bench
