// Dotted-decimal text of an IPv4 address, as inet_ntop writes it, without the
// formatted-output machinery that inet_ntop goes through for every datagram.
#pragma once

#include <errno.h>
#include <netinet/in.h>
#include <stddef.h>
#include <string.h>

namespace Tarsk {
namespace NetFramework {

// Writes the text and its NUL into buf and returns buf; nullptr with errno
// ENOSPC when it does not fit in size bytes (as inet_ntop).
inline char* FormatIPv4(const in_addr& addr, char* buf, size_t size) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&addr.s_addr);
    char text[16];
    size_t n = 0;
    for (int i = 0; i < 4; ++i) {
        unsigned v = b[i];
        if (v >= 100) text[n++] = static_cast<char>('0' + v / 100);
        if (v >= 10) text[n++] = static_cast<char>('0' + v / 10 % 10);
        text[n++] = static_cast<char>('0' + v % 10);
        text[n++] = i < 3 ? '.' : '\0';
    }
    if (!buf || n > size) {
        errno = ENOSPC;
        return nullptr;
    }
    memcpy(buf, text, n);
    return buf;
}

}  // namespace NetFramework
}  // namespace Tarsk
