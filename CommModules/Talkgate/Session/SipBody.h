// Reading a SIP message body whole. Bodies are relayed and parsed at their
// real length: SDP of real devices easily exceeds a kilobyte, and a cut body
// is corrupt SDP.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Quelt {

// Largest body accepted (well above any SIP body carried over UDP or TCP here).
constexpr size_t kMaxSipBodyLen = 1024 * 1024;

// Size of the first attempt's buffer, on the stack: ordinary bodies fit.
constexpr size_t kSipBodyFirstBuffer = 4096;

// Pdu offers getContent(char* buffer, int& length), length holding the buffer
// size on entry. The SIP stack copies what fits before its NUL and answers
// the length copied, so a buffer filled but for the NUL may hold a cut body:
// it is read again into a buffer twice the size. A reader that refuses a
// small buffer and answers the body's length gets one of that length. False,
// with body unchanged, for a missing or empty body or one above
// kMaxSipBodyLen.
template <class Pdu>
bool ReadSipBody(Pdu* pdu, std::string& body) {
    if (pdu == nullptr) {
        return false;
    }
    // Every message passes here: the first attempt needs no heap block and
    // no zero fill, as getContent reports how much it wrote.
    char first[kSipBodyFirstBuffer];
    std::vector<char> larger;
    char* buffer = first;
    size_t size = sizeof(first);
    for (;;) {
        int length = static_cast<int>(size);
        bool copied = pdu->getContent(buffer, length);
        size_t next = 0;
        if (copied && length >= 0 && static_cast<size_t>(length) + 1 < size) {
            if (length == 0) {
                return false;
            }
            body.assign(buffer, static_cast<size_t>(length));
            return true;
        }
        if (copied && length >= 0 && static_cast<size_t>(length) <= size) {
            next = 2 * size;
        } else if (!copied && length > 0 && static_cast<size_t>(length) > size) {
            // Room for the body, the NUL and one byte to tell it from a cut one.
            next = static_cast<size_t>(length) + 2;
        } else {
            return false;
        }
        if (next > kMaxSipBodyLen + 2) {
            return false;
        }
        larger.resize(next);
        buffer = larger.data();
        size = larger.size();
    }
}

}  // namespace Quelt
