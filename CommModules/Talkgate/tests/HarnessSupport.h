// Pieces both command-line harnesses (talkgate-server, talkgate-client) share:
// the stop flag the signals set and the number options.
#pragma once

#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <string>

namespace TalkgateHarness {

inline std::atomic<bool> g_stop{false};

inline void OnSignal(int) { g_stop = true; }

// SIGINT and SIGTERM end the main loop; a peer closing a pipe is no reason to die.
inline void InstallStopSignals() {
    struct sigaction sa {};
    sa.sa_handler = &OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

// A whole decimal number in [low, high].
inline bool ParseInt(const std::string& text, int& out, long low = 0, long high = 86400000) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < low || v > high) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace TalkgateHarness
