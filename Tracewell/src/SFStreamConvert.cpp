/*
 * Converts text between UTF-8 and 32-bit wide characters and keeps both forms in buffers the
 * object owns. A conversion first releases the old pair, then copies the input and stores its
 * converted twin. The accessors hand out those buffers without copying, so their pointers last
 * until the next conversion, Release or destruction. Malformed input becomes the replacement
 * character instead of an error.
 */
#include "SFStreamConvert.h"

#include <cstring>
#include <cwchar>
#include <new>

namespace Tracewell {

// The conversions are UTF-8 <-> UTF-32 done here rather than through the C
// locale: switching the process locale before each conversion would change
// number and text handling under every other thread of the process.
namespace {

constexpr wchar_t kReplacement = 0xFFFD;

std::wstring Utf8ToWide(const char* s) {
    std::wstring out;
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        unsigned c = *p;
        // The lead byte's high bits give the number of continuation bytes; -1 marks a stray
        // continuation byte or an invalid lead, which costs one replacement character.
        int extra = c < 0x80             ? 0
                    : (c & 0xE0) == 0xC0 ? 1
                    : (c & 0xF0) == 0xE0 ? 2
                    : (c & 0xF8) == 0xF0 ? 3
                                         : -1;
        if (extra < 0) {
            out.push_back(kReplacement);
            ++p;
            continue;
        }
        // The mask keeps the lead's payload bits: E2 82 AC starts with 2, then grows to 0x82 and
        // 0x20AC.
        unsigned cp = extra == 0 ? c : (c & (0x3F >> extra));
        int i = 1;
        for (; i <= extra; ++i) {
            // The terminating zero is no continuation byte, so a sequence cut off at the end stops
            // here and nothing past the zero is read.
            if ((p[i] & 0xC0) != 0x80) break;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Smallest code point for each length; a lower value is an overlong form, as C0 80 would
        // be for zero.
        static const unsigned kMin[] = {0, 0x80, 0x800, 0x10000};
        if (i <= extra || cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(kReplacement);
            // Resumes at the byte that broke the sequence: E2 82 41 gives one replacement, then A.
            p += i;
            continue;
        }
        out.push_back(static_cast<wchar_t>(cp));
        p += extra + 1;
    }
    return out;
}

std::string WideToUtf8(const wchar_t* s) {
    std::string out;
    for (; *s; ++s) {
        unsigned cp = static_cast<unsigned>(*s);
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

template <typename C>
C* Copy(const std::basic_string<C>& s) {
    C* p = new (std::nothrow) C[s.size() + 1];
    if (p) std::char_traits<C>::copy(p, s.c_str(), s.size() + 1);
    return p;
}

}  // namespace

CSFStreamConvert::CSFStreamConvert() : m_pState(new (std::nothrow) State) {}

CSFStreamConvert::CSFStreamConvert(const wchar_t* text, unsigned length) : CSFStreamConvert() {
    WcharToChar(text, length);
}

CSFStreamConvert::CSFStreamConvert(const char* text, unsigned length) : CSFStreamConvert() {
    CharToWchar(text, length);
}

CSFStreamConvert::~CSFStreamConvert() {
    Release();
    delete m_pState;
}

// The length is ignored: text must end in a zero. Release runs before text is read, so do not pass
// a pointer this object returned.
const char* CSFStreamConvert::WcharToChar(const wchar_t* text, unsigned) {
    Release();
    if (!m_pState || !text) return nullptr;
    m_pState->wide = Copy(std::wstring(text));
    m_pState->narrow = Copy(WideToUtf8(text));
    return m_pState->narrow;
}

const wchar_t* CSFStreamConvert::CharToWchar(const char* text, unsigned) {
    Release();
    if (!m_pState || !text) return nullptr;
    m_pState->narrow = Copy(std::string(text));
    m_pState->wide = Copy(Utf8ToWide(text));
    return m_pState->wide;
}

const char* CSFStreamConvert::c_str() const { return m_pState ? m_pState->narrow : nullptr; }
const wchar_t* CSFStreamConvert::c_wstr() const { return m_pState ? m_pState->wide : nullptr; }

// A std::string cannot be built from null, so missing text becomes an empty string.
CSFStreamConvert::operator std::string() const { return c_str() ? std::string(c_str()) : std::string(); }
CSFStreamConvert::operator std::wstring() const { return c_wstr() ? std::wstring(c_wstr()) : std::wstring(); }

void CSFStreamConvert::Release() {
    if (!m_pState) return;
    delete[] m_pState->narrow;
    delete[] m_pState->wide;
    m_pState->narrow = nullptr;
    m_pState->wide = nullptr;
}

}  // namespace Tracewell
