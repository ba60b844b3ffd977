// Pieces both command-line harnesses (talkgate-server, talkgate-client) share:
// the stop flag the signals set, the number options and the help text.
#pragma once

#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

// One option of a harness and what it does.
struct OptionHelp {
    const char* option;
    const char* text;
};

// "--help" or "-h" anywhere among the arguments.
inline bool WantsHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    }
    return false;
}

// The synopsis, then one line per option.
inline void PrintHelp(std::FILE* out, const char* synopsis, const std::vector<OptionHelp>& options) {
    std::fprintf(out, "usage: %s\n", synopsis);
    for (const OptionHelp& o : options) std::fprintf(out, "  %-30s %s\n", o.option, o.text);
}

}  // namespace TalkgateHarness
