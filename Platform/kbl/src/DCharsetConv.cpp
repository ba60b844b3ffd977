/*
 * Converts text between UTF-8 and the codeset of the current locale through iconv. SetCP resolves
 * both code pages and opens a descriptor only when the two codesets differ; Convert uses that
 * descriptor or, when there is none, copies the bytes unchanged. SetCP closes the previous
 * descriptor first, so an object holds at most one, which the destructor closes.
 */
#include "kbl/DCharsetConv.h"

#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace kbl {

namespace {

std::string CodesetOf(int cp) {
    if (cp == DCharsetConv::CP_UTF8) return "UTF-8";
    // Any value other than CP_UTF8 means the locale's codeset at the time SetCP runs.
    const char* cs = nl_langinfo(CODESET);
    return (cs && *cs) ? cs : "UTF-8";
}

bool IsUtf8(const std::string& cs) {
    return strcasecmp(cs.c_str(), "UTF-8") == 0 || strcasecmp(cs.c_str(), "UTF8") == 0;
}

}  // namespace

DCharsetConv::DCharsetConv(int fromCP, int toCP) : m_nFrom(fromCP), m_nTo(toCP) { SetCP(fromCP, toCP); }

DCharsetConv::~DCharsetConv() { Close(); }

void DCharsetConv::Close() {
    if (m_cd) iconv_close(static_cast<iconv_t>(m_cd));
    m_cd = nullptr;
}

void DCharsetConv::SetCP(int fromCP, int toCP) {
    Close();
    m_nFrom = fromCP;
    m_nTo = toCP;
    const std::string from = CodesetOf(fromCP);
    const std::string to = CodesetOf(toCP);
    if (strcasecmp(from.c_str(), to.c_str()) == 0 || (IsUtf8(from) && IsUtf8(to))) return;
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd != reinterpret_cast<iconv_t>(-1)) m_cd = cd;
}

int DCharsetConv::Convert(const char* in, std::size_t len, char* out, std::size_t outSize) {
    if (!out || outSize == 0) return -1;
    if (!in) len = 0;
    if (m_cd) {
        // Puts the descriptor back in its initial state, so that nothing of an earlier call
        // carries over.
        iconv(static_cast<iconv_t>(m_cd), nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in);
        std::size_t srcLeft = len;
        char* dst = out;
        // One byte is kept for the terminator: with outSize 4 a 3-byte result fits and returns 3,
        // a 4-byte one gives -1 and an empty string.
        std::size_t dstLeft = outSize - 1;
        const std::size_t r = iconv(static_cast<iconv_t>(m_cd), &src, &srcLeft, &dst, &dstLeft);
        if (r != static_cast<std::size_t>(-1)) {
            *dst = '\0';
            return static_cast<int>(dst - out);
        }
        if (errno == E2BIG) {
            out[0] = '\0';
            return -1;
        }
        // Not convertible: fall through to the unchanged copy.
    }
    if (len + 1 > outSize) {
        out[0] = '\0';
        return -1;
    }
    if (len) std::memcpy(out, in, len);
    out[len] = '\0';
    return static_cast<int>(len);
}

}  // namespace kbl
