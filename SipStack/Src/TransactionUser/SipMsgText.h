// Header values of a received message as strings, for the transaction
// users: a missing or unreadable value reads as the empty string.
#pragma once

#include <string>

#include "Message/SipMessage.h"

namespace sip_tu {

inline std::string callIdOf(SipMsg* msg) {
    const char* v = nullptr;
    return sip_msgGetCallId(msg, &v) == SIP_OK && v ? std::string(v) : std::string();
}
inline std::string fromTagOf(SipMsg* msg) {
    const char* v = nullptr;
    return sip_msgGetFromTag(msg, &v) == SIP_OK && v ? std::string(v) : std::string();
}
inline std::string toTagOf(SipMsg* msg) {
    const char* v = nullptr;
    return sip_msgGetToTag(msg, &v) == SIP_OK && v ? std::string(v) : std::string();
}
inline std::string hdrOf(SipMsg* msg, const char* name, int index = 0) {
    const char* v = nullptr;
    return sip_msgGetHdr(msg, name, index, &v) == SIP_OK && v ? std::string(v) : std::string();
}
// The URI inside a name-addr ("<...>") or before the first parameter.
inline std::string bareUri(const std::string& value) {
    size_t lt = value.find('<');
    if (lt != std::string::npos) {
        size_t gt = value.find('>', lt);
        return value.substr(lt + 1, gt == std::string::npos ? std::string::npos : gt - lt - 1);
    }
    return value.substr(0, value.find(';'));
}

}  // namespace sip_tu
