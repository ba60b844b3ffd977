// Helpers on SIP header values of the form "<sip:user@host[:port]>;params"
// (RFC 3261 section 20.10 name-addr). Every slice is bounded: a value too short,
// without '@' or with its '@' in the wrong place yields nothing rather than a
// slice taken from outside the value.
#pragma once

#include <string>

namespace Quelt {

// Turns every "%23" into "#" (the escaped form of '#' in SIP URIs, RFC 3261 section 19.1.2).
void ReplaceCallNum(std::string& text);

// Index where the user part starts: just after "sip:" or "sips:" of the URI
// (inside the angle brackets when there are any), else after the first five
// characters, the length of "<sip:". npos when the value is shorter.
size_t UserPartStart(const std::string& value);

// The user part of a header value: from its start up to the first '@' that
// follows it, with "%23" turned into "#". Without such an '@', toEndWithoutAt
// takes the rest of the URI (up to '>' when there is one), otherwise nothing is
// found. Returns false and leaves user unchanged when nothing is found or the
// user part would be empty.
bool UserOfHeaderValue(const std::string& value, bool toEndWithoutAt, std::string& user);

// User, host and port of a header value. Without '@' nothing is written; without
// a ':' between the '@' and the end of the URI host and port are not written; a
// port that does not start with a digit is not written. Returns true when the
// user was written.
bool UserInfoOfHeaderValue(const std::string& value, std::string& user, std::string& host, int& port);

// The value with its host (and port) replaced by ip: the text up to and
// including the '@', then ip, then the text from the first '>' after the '@'.
// Returns false and leaves out unchanged for a value without '@' or without a
// '>' after it.
bool RewriteHostOfHeaderValue(const std::string& value, const std::string& ip, std::string& out);

// Key that ties answers to an INVITE: the From value from its tag's '=' to the
// end ("=" followed by the tag for the stack's From values). Empty when the
// value carries no '='.
std::string FromTagKey(const std::string& fromValue);

}  // namespace Quelt
