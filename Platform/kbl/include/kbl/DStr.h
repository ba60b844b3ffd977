#pragma once
// Owning byte string. It carries bytes as given (UTF-8 by convention) and
// knows nothing of encodings.

#include <cstddef>

#include "kbl_export.h"

namespace kbl {

class KBL_EXPORT DStr {
public:
    DStr();
    DStr(const char* text);  // NOLINT: implicit, as the records assign C strings
    DStr(const char* data, std::size_t length);
    DStr(const DStr& other);
    DStr(DStr&& other) noexcept;
    ~DStr();

    DStr& operator=(const DStr& other);
    DStr& operator=(DStr&& other) noexcept;
    DStr& operator=(const char* text);

    const char* c_str() const { return m_pData ? m_pData : ""; }
    std::size_t length() const { return m_nLength; }
    bool empty() const { return m_nLength == 0; }

    bool operator==(const DStr& other) const;
    bool operator!=(const DStr& other) const { return !(*this == other); }
    bool operator==(const char* text) const;

    // Bounded copy: at most size-1 bytes of src, always NUL-terminated when
    // size > 0. Returns the number of bytes copied; -1 for a null dst or size 0.
    static int strcpy_x(char* dst, const char* src, std::size_t size);
    // Bounded snprintf; always NUL-terminated when size > 0. Returns the number
    // of bytes written (truncated), -1 on a null dst, size 0 or a format error.
    static int sprintf_x(char* dst, std::size_t size, const char* fmt, ...)
        __attribute__((format(printf, 3, 4)));

private:
    void Assign(const char* data, std::size_t length);

    char* m_pData = nullptr;
    std::size_t m_nLength = 0;
};

}  // namespace kbl
