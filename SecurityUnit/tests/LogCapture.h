/*
 * Routes log output into a list that tests can search: the constructor installs a sink that keeps
 * only messages of the module "SecurityUnit", and the destructor removes it, since the sink refers
 * to this object.
 */
#pragma once
#include <Infra/Log.h>
#include <Infra/Testing.h>

#include <string>
#include <vector>

namespace secunittest {

// Collects what the security unit logs while it lives.
class LogCapture {
public:
    LogCapture() {
        Tarsk::Infra::setPrintLogLevel(6);
        Tarsk::Infra::Testing::SetLogSink([this](int, const char* module, const std::string& text) {
            if (std::string(module) == "SecurityUnit") lines.push_back(text);
        });
    }
    ~LogCapture() { Tarsk::Infra::Testing::SetLogSink(nullptr); }
    // Matches substrings, so a fragment of a message is enough.
    bool contains(const std::string& s) const {
        for (auto& l : lines)
            if (l.find(s) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;
};

}  // namespace secunittest
