/*
 * Applies the header text helpers to the values of a stack message, which it reads through a
 * HeaderValues view. updateServerUrl copies the values out, rewrites each and writes it back by
 * its index. The reading functions copy what they find into the caller's variables and leave these
 * alone when the message or the value is absent. Null messages are caught before a view is built
 * or the source address is asked for.
 */
#include "Session/SipStackPdu.h"

#include "Session/SipStackCommon.h"
#include "Utils/TalkgateLog.h"

namespace Quelt {

namespace {
constexpr const char* kSource = "Session/SipStackCommon";
}  // namespace

void updateServerUrl(Tarsk::SipStack::CSipPdu* pdu, const std::string& headerName, const std::string& ip) {
    if (pdu == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "pSipPdu is NULL");
        return;
    }
    if (headerName.empty() || ip.empty()) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "headerName.empty() or ip.empty()");
        return;
    }
    // Values first, then the updates: the view is invalid once a header changes.
    std::vector<std::string> values;
    {
        Tarsk::SipStack::HeaderValues view(pdu, headerName.c_str());
        for (int i = 0; i < view.getNumbers(); ++i) {
            const char* value = view.getValue(i);
            // A null value still takes a slot as empty text, so that positions in values stay
            // equal to the header indexes used for the update.
            values.emplace_back(value != nullptr ? value : "");
        }
    }
    for (size_t i = 0; i < values.size(); ++i) {
        std::string rewritten;
        // Values without an '@' followed by a '>' are left as they are, the empty placeholders
        // included.
        if (!RewriteHostOfHeaderValue(values[i], ip, rewritten)) {
            continue;
        }
        if (!pdu->updateHeaderValue(headerName.c_str(), rewritten.c_str(), static_cast<int>(i))) {
            TALKGATE_LOG(TG_LOG_ERROR, kSource, "updateHeaderValue %s to value %s failed", headerName.c_str(),
                         rewritten.c_str());
        }
    }
}

void getUserInfoFromSipDu(Tarsk::SipStack::CSipPdu* pdu, const std::string& headerName, int index,
                          std::string& user, std::string& host, int& port) {
    if (pdu == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "pSipPdu is NULL");
        return;
    }
    if (headerName.empty()) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "headerName.empty()");
        return;
    }
    if (index < 0) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "nIdxOfHeader < 0");
        return;
    }
    Tarsk::SipStack::HeaderValues view(pdu, headerName.c_str());
    if (index >= view.getNumbers()) {
        return;
    }
    const char* value = view.getValue(index);
    if (value != nullptr) {
        // The result is not passed on, and host and port may stay unwritten even when the user is
        // found, so callers need to preset all three.
        UserInfoOfHeaderValue(value, user, host, port);
    }
}

bool ParseHeadValue(Tarsk::SipStack::CSipPdu* pdu, const char* headerName, std::string& value) {
    if (pdu == nullptr || headerName == nullptr) {
        return false;
    }
    Tarsk::SipStack::HeaderValues view(pdu, headerName);
    if (view.getNumbers() < 1 || view.getValue(0) == nullptr) {
        return false;
    }
    value = view.getValue(0);
    return true;
}

bool SourceAddressOf(Tarsk::SipStack::CSipPdu* pdu, std::string& ip, int& port) {
    char buffer[64] = {0};
    int sourcePort = 0;
    // The last test catches a call that succeeds but leaves the zeroed buffer empty.
    if (pdu == nullptr || !pdu->getOsipMessageAddr(buffer, sizeof(buffer), sourcePort) || buffer[0] == '\0') {
        return false;
    }
    ip = buffer;
    port = sourcePort;
    return true;
}

}  // namespace Quelt
