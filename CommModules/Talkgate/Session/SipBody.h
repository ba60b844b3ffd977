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

// Pdu offers getContent(char* buffer, int& length): length holds the buffer
// size on entry and the body length on return; true when the body was copied.
// When the buffer was too small the call is repeated with a buffer of the
// reported length. False, with body unchanged, for a missing or empty body.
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
    for (int attempt = 0; attempt < 4; ++attempt) {
        int length = static_cast<int>(size);
        bool copied = pdu->getContent(buffer, length);
        if (copied && length >= 0 && static_cast<size_t>(length) <= size) {
            if (length == 0) {
                return false;
            }
            body.assign(buffer, static_cast<size_t>(length));
            return true;
        }
        if (length <= 0 || static_cast<size_t>(length) <= size ||
            static_cast<size_t>(length) > kMaxSipBodyLen) {
            return false;
        }
        larger.resize(static_cast<size_t>(length));
        buffer = larger.data();
        size = larger.size();
    }
    return false;
}

}  // namespace Quelt
