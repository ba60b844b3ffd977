// The time zone of the process for a test's scope: TZ set to the zone, and
// what it was (set or not) back at the end.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

namespace kbtest {

class ZoneGuard {
public:
    explicit ZoneGuard(const char* zone) {
        const char* previous = std::getenv("TZ");
        m_hadZone = previous != nullptr;
        if (m_hadZone) m_previous = previous;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneGuard() {
        if (m_hadZone)
            setenv("TZ", m_previous.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ZoneGuard(const ZoneGuard&) = delete;
    ZoneGuard& operator=(const ZoneGuard&) = delete;

private:
    bool m_hadZone = false;
    std::string m_previous;
};

}  // namespace kbtest
