/*
 * Builds and edits the strings the server needs from numbers, network interfaces and the clock, in
 * independent functions that keep no state between calls.
 */
#include "Common.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <ctime>

namespace Common {

std::string Int2String(int value) { return std::to_string(value); }

std::string GetLocalIP() {
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return "";
    std::string found;
    for (struct ifaddrs* it = list; it && found.empty(); it = it->ifa_next) {
        // getifaddrs may list an interface without an address, so the null check comes first.
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
        if ((it->ifa_flags & IFF_LOOPBACK) || !(it->ifa_flags & IFF_UP)) continue;
        char text[INET_ADDRSTRLEN] = {0};
        const auto* in = reinterpret_cast<const struct sockaddr_in*>(it->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) found = text;
    }
    freeifaddrs(list);
    return found;
}

std::string GetCurrentTime() {
    time_t now = time(nullptr);
    struct tm tmv;
    localtime_r(&now, &tmv);
    char buf[32];
    strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tmv);
    return buf;
}

// Removes every space, inner ones too, but no tabs: "a b " becomes "ab".
std::string trim(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

void string_replace(std::string& text, const std::string& from, const std::string& to) {
    // An empty pattern matches at every position, so the loop would never end.
    if (from.empty()) return;
    // The search resumes behind the inserted text, so replacing "a" with "aa" turns "aba" into
    // "aabaa" and ends.
    for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
}

}  // namespace Common
