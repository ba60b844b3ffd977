#pragma once
// Code-page conversion over iconv.
//
// Code page numbers: 1 is UTF-8; every other number means the multibyte
// encoding of the current C locale (nl_langinfo(CODESET)). Where the locale is
// UTF-8 too, or iconv cannot convert a text, the bytes are copied unchanged, so
// a conversion never loses a text.

#include <cstddef>

#include "kbl_export.h"

namespace kbl {

class KBL_EXPORT DCharsetConv {
public:
    enum { CP_UTF8 = 1 };

    DCharsetConv(int fromCP = CP_UTF8, int toCP = CP_UTF8);
    ~DCharsetConv();
    DCharsetConv(const DCharsetConv&) = delete;
    DCharsetConv& operator=(const DCharsetConv&) = delete;

    void SetCP(int fromCP, int toCP);
    // Converts len bytes of in into out (NUL-terminated). Returns the number of
    // bytes written without the NUL, or -1 when out is too small or null.
    int Convert(const char* in, std::size_t len, char* out, std::size_t outSize);

private:
    void Close();

    int m_nFrom;
    int m_nTo;
    void* m_cd = nullptr;  // iconv_t, or null for a plain copy
};

}  // namespace kbl
