// Small helpers shared by the server's classes.
#pragma once

#include <string>

namespace Common {

std::string Int2String(int value);
// The computer's first non-loopback IPv4 address in dotted form; empty when
// it has none. (The address the host name resolves to is 127.0.1.1 on
// Debian, which no terminal can reach.)
std::string GetLocalIP();
// Local time as "%Y-%m-%d %H:%M:%S".
std::string GetCurrentTime();
std::string trim(std::string text);
void string_replace(std::string& text, const std::string& from, const std::string& to);

}  // namespace Common
