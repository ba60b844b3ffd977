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

// Pdu offers getContent(char* buffer, int& length): length holds the buffer
// size on entry and the body length on return; true when the body was copied.
// When the buffer was too small the call is repeated with a buffer of the
// reported length. False, with body unchanged, for a missing or empty body.
template <class Pdu>
bool ReadSipBody(Pdu* pdu, std::string& body) {
    if (pdu == nullptr) {
        return false;
    }
    std::vector<char> buffer(4096);
    for (int attempt = 0; attempt < 4; ++attempt) {
        int length = static_cast<int>(buffer.size());
        bool copied = pdu->getContent(buffer.data(), length);
        if (copied && length >= 0 && static_cast<size_t>(length) <= buffer.size()) {
            if (length == 0) {
                return false;
            }
            body.assign(buffer.data(), static_cast<size_t>(length));
            return true;
        }
        if (length <= 0 || static_cast<size_t>(length) <= buffer.size() ||
            static_cast<size_t>(length) > kMaxSipBodyLen) {
            return false;
        }
        buffer.resize(static_cast<size_t>(length));
    }
    return false;
}

}  // namespace Quelt
