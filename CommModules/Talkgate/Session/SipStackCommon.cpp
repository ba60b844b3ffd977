/*
 * Cuts the user, host, port and tag key out of SIP header values and rewrites their host.
 * UserPartStart fixes where the user begins; both extracting functions search for the '@' from
 * there and pass the slice through ReplaceCallNum. They work on a local copy, so the caller's user
 * changes only once a user part has been found. RewriteHostOfHeaderValue and FromTagKey search the
 * raw value by themselves.
 */
#include "Session/SipStackCommon.h"

#include <cerrno>
#include <cstdlib>
#include <strings.h>

namespace Quelt {

namespace {

// Where the URI of a name-addr ends: its closing '>' or the end of the value.
size_t UriEnd(const std::string& value, size_t from) {
    size_t gt = value.find('>', from);
    return gt == std::string::npos ? value.size() : gt;
}

bool StartsWithNoCase(const std::string& text, size_t pos, const char* prefix, size_t len) {
    return pos + len <= text.size() && strncasecmp(text.c_str() + pos, prefix, len) == 0;
}

}  // namespace

void ReplaceCallNum(std::string& text) {
    size_t pos = 0;
    while ((pos = text.find("%23", pos)) != std::string::npos) {
        text.replace(pos, 3, "#");
        ++pos;
    }
}

size_t UserPartStart(const std::string& value) {
    size_t lt = value.find('<');
    size_t uri = lt == std::string::npos ? 0 : lt + 1;
    if (StartsWithNoCase(value, uri, "sip:", 4)) {
        return uri + 4;
    }
    if (StartsWithNoCase(value, uri, "sips:", 5)) {
        return uri + 5;
    }
    // Without a scheme the user is taken to start at index 5, so the value needs at least six
    // characters.
    return value.size() > 5 ? 5 : std::string::npos;
}

bool UserOfHeaderValue(const std::string& value, bool toEndWithoutAt, std::string& user) {
    size_t start = UserPartStart(value);
    if (start == std::string::npos || start >= value.size()) {
        return false;
    }
    size_t end = UriEnd(value, start);
    size_t at = value.find('@', start);
    // An '@' behind the '>' belongs to the parameters, not to the URI, and counts as absent.
    if (at == std::string::npos || at > end) {
        if (!toEndWithoutAt) {
            return false;
        }
        at = end;
    }
    if (at <= start) {
        return false;
    }
    std::string found = value.substr(start, at - start);
    ReplaceCallNum(found);
    user = found;
    return true;
}

bool UserInfoOfHeaderValue(const std::string& value, std::string& user, std::string& host, int& port) {
    size_t start = UserPartStart(value);
    if (start == std::string::npos) {
        return false;
    }
    size_t at = value.find('@', start);
    if (at == std::string::npos) {
        return false;
    }
    std::string found = value.substr(start, at - start);
    ReplaceCallNum(found);
    user = found;

    size_t end = UriEnd(value, at);
    size_t colon = value.find(':', at);
    if (colon == std::string::npos || colon > end) {
        return true;
    }
    // In "<sip:1001@pbx:5060>" the '@' is at 9, the colon at 13 and the '>' at 18, which gives
    // host "pbx" and port text "5060".
    host = value.substr(at + 1, colon - at - 1);
    std::string portText = value.substr(colon + 1, end - colon - 1);
    if (!portText.empty() && portText[0] >= '0' && portText[0] <= '9') {
        errno = 0;
        long v = std::strtol(portText.c_str(), nullptr, 10);
        // strtol stops at the first non-digit, so "5060;lr" gives 5060; 70000 leaves port as it
        // was, although host is already written.
        if (errno == 0 && v <= 65535) {
            port = static_cast<int>(v);
        }
    }
    return true;
}

bool RewriteHostOfHeaderValue(const std::string& value, const std::string& ip, std::string& out) {
    size_t at = value.find('@');
    if (at == std::string::npos) {
        return false;
    }
    size_t gt = value.find('>', at);
    if (gt == std::string::npos) {
        return false;
    }
    // From "<sip:1001@pbx:5060>;tag=7" this keeps "<sip:1001@" and ">;tag=7"; the port goes with
    // the old host.
    out = value.substr(0, at + 1) + ip + value.substr(gt);
    return true;
}

std::string FromTagKey(const std::string& fromValue) {
    size_t eq = fromValue.find('=');
    return eq == std::string::npos ? std::string() : fromValue.substr(eq);
}

}  // namespace Quelt
