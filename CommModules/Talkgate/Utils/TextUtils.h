// Bounded copies into the intercom's fixed text arrays.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

namespace Quelt {

// Copies at most N-1 bytes and always terminates; the rest of the array is zeroed
// so that records handed across the library boundary carry no stale bytes.
template <size_t N>
void CopyText(char (&dst)[N], const char* src) {
    static_assert(N > 0, "array");
    std::memset(dst, 0, N);
    if (src != nullptr) {
        std::memcpy(dst, src, strnlen(src, N - 1));
    }
}

template <size_t N>
void CopyText(char (&dst)[N], const std::string& src) {
    std::memset(dst, 0, N);
    std::memcpy(dst, src.data(), src.size() < N - 1 ? src.size() : N - 1);
}

// The text of a fixed array, never reading beyond it even when unterminated.
template <size_t N>
std::string TextOf(const char (&src)[N]) {
    return std::string(src, strnlen(src, N));
}

}  // namespace Quelt
