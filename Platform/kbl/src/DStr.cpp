/*
 * Implements an owning string with an explicit length, plus two bounded helpers for plain char
 * buffers. Copies go through Assign, which allocates a buffer of their own; moves take over the
 * other string's buffer and leave it empty. An empty string has a null m_pData and length 0.
 */
#include "kbl/DStr.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

namespace kbl {

DStr::DStr() = default;

DStr::DStr(const char* text) {
    if (text) Assign(text, std::strlen(text));
}

DStr::DStr(const char* data, std::size_t length) {
    if (data) Assign(data, length);
}

DStr::DStr(const DStr& other) { Assign(other.m_pData, other.m_nLength); }

DStr::DStr(DStr&& other) noexcept : m_pData(other.m_pData), m_nLength(other.m_nLength) {
    other.m_pData = nullptr;
    other.m_nLength = 0;
}

DStr::~DStr() { delete[] m_pData; }

DStr& DStr::operator=(const DStr& other) {
    if (this != &other) Assign(other.m_pData, other.m_nLength);
    return *this;
}

DStr& DStr::operator=(DStr&& other) noexcept {
    if (this != &other) {
        delete[] m_pData;
        m_pData = other.m_pData;
        m_nLength = other.m_nLength;
        other.m_pData = nullptr;
        other.m_nLength = 0;
    }
    return *this;
}

DStr& DStr::operator=(const char* text) {
    if (!text) {
        Assign(nullptr, 0);
    } else if (text < m_pData || text > m_pData + m_nLength) {
        Assign(text, std::strlen(text));
    } else {
        DStr copy(text);  // text points into this string
        *this = std::move(copy);
    }
    return *this;
}

bool DStr::operator==(const DStr& other) const {
    // Compares by length, so bytes after an embedded NUL count here; the overload for plain text
    // stops at the first NUL.
    return m_nLength == other.m_nLength && std::memcmp(c_str(), other.c_str(), m_nLength) == 0;
}

bool DStr::operator==(const char* text) const { return std::strcmp(c_str(), text ? text : "") == 0; }

// The new buffer is filled before the old one is freed, so data may point into the old one, and a
// failed allocation leaves the string as it was.
void DStr::Assign(const char* data, std::size_t length) {
    char* fresh = nullptr;
    if (data && length > 0) {
        fresh = new char[length + 1];
        std::memcpy(fresh, data, length);
        fresh[length] = '\0';
    } else {
        length = 0;
    }
    delete[] m_pData;
    m_pData = fresh;
    m_nLength = length;
}

int DStr::strcpy_x(char* dst, const char* src, std::size_t size) {
    if (!dst || size == 0) return -1;
    std::size_t n = 0;
    if (src) {
        // Leaves room for the terminator: "abcdef" with size 4 stores "abc" and returns 3.
        while (n + 1 < size && src[n] != '\0') {
            dst[n] = src[n];
            ++n;
        }
    }
    dst[n] = '\0';
    return static_cast<int>(n);
}

int DStr::sprintf_x(char* dst, std::size_t size, const char* fmt, ...) {
    if (!dst || size == 0) return -1;
    if (!fmt) {
        dst[0] = '\0';
        return -1;
    }
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(dst, size, fmt, args);
    va_end(args);
    if (n < 0) {
        dst[0] = '\0';
        return -1;
    }
    // vsnprintf reports the length the full text would have had; the caller gets what was stored.
    // With size 8 and a 12-character text that is 7.
    return static_cast<std::size_t>(n) < size ? n : static_cast<int>(size - 1);
}

}  // namespace kbl
