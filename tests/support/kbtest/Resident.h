// The memory a process holds in RAM now, for tests and benchmarks that
// measure what a piece of work leaves behind.
#pragma once

#include <unistd.h>

#include <cstdio>

namespace kbtest {

// Bytes resident (the second field of /proc/self/statm, in pages); -1 when
// it cannot be read.
inline long long ResidentBytes() {
    long pages = 0;
    long resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return -1;
    const bool read = std::fscanf(statm, "%ld %ld", &pages, &resident) == 2;
    std::fclose(statm);
    return read ? static_cast<long long>(resident) * sysconf(_SC_PAGESIZE) : -1;
}

// The same in MB (2^20 bytes); -1 when it cannot be read.
inline double ResidentMb() {
    const long long bytes = ResidentBytes();
    return bytes < 0 ? -1 : static_cast<double>(bytes) / (1024.0 * 1024.0);
}

}  // namespace kbtest
