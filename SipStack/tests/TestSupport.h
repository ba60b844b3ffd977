// Shared helpers of the SIP stack tests.
#pragma once

#include <gtest/gtest.h>

#include <Infra/Log.h>
#include <Infra/Testing.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Message/SipMessage.h"
#include "Message/SipPdu.h"

namespace siptest {

inline void initModule() { ASSERT_EQ(sip_msgInit(), 0); }

// Collects the stack's log lines while alive.
class LogCapture {
public:
    // Raises the log level to 6 so that detailed lines reach the sink too. Keep one capture alive
    // at a time: the sink is a single global slot.
    explicit LogCapture(const char* module = "SipStack") : m_module(module) {
        m_saved = Tarsk::Infra::getPrintLogLevel();
        Tarsk::Infra::setPrintLogLevel(6);
        Tarsk::Infra::Testing::SetLogSink([this](int, const char* module, const std::string& text) {
            if (m_module == module) lines.push_back(text);
        });
    }
    ~LogCapture() {
        // The sink holds this object's address, so it must be gone before the members are
        // destroyed.
        Tarsk::Infra::Testing::SetLogSink(nullptr);
        Tarsk::Infra::setPrintLogLevel(m_saved);
    }
    bool contains(const std::string& s) const {
        for (auto& l : lines)
            if (l.find(s) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;

private:
    std::string m_module;
    int m_saved;
};

struct MsgDeleter {
    // Gives back one reference only; a message that others still hold lives on.
    void operator()(SipMsg* m) const { sip_msgDecRef(m); }
};
using MsgPtr = std::unique_ptr<SipMsg, MsgDeleter>;

inline MsgPtr newMsg() { return MsgPtr(sip_msgCreate()); }

struct ParseResult {
    int ret = 0;
    int32_t start = -1, end = -1, missing = -1;
    MsgPtr msg;
};

// The message is returned even when ret reports an error, so tests can look at what was parsed.
inline ParseResult parse(const std::string& text, int transport = SIP_TRANSPORT_UDP) {
    ParseResult r;
    r.msg = newMsg();
    r.ret = sip_msgParse(text.data(), static_cast<int32_t>(text.size()), transport, r.msg.get(), &r.start,
                         &r.end, &r.missing);
    return r;
}

inline std::string print(SipMsg* msg, int32_t size = 65536) {
    std::string buf(static_cast<size_t>(size), '\0');
    if (sip_msgPrint(msg, &buf[0], size) != SIP_OK) return "<print failed>";
    // Cuts the buffer at the first NUL, so a body with a NUL byte would appear shortened.
    buf.resize(strlen(buf.c_str()));
    return buf;
}

// "\n" line ends of readable test texts become CR LF.
inline std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        // An existing CR is not noticed: text that already has CR LF would get CR CR LF.
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

inline std::string readFile(const std::string& path) {
    // Binary mode keeps CR LF line ends as they are stored.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline std::string dataDir() {
    const char* d = getenv("SIP_TEST_DATA");
    return d ? d : "data";
}

inline std::string hdr(SipMsg* msg, const char* name, int index = 0) {
    const char* v = nullptr;
    if (sip_msgGetHdr(msg, name, index, &v) != SIP_OK) return "<none>";
    return v;
}

inline bool isLowerHex(const std::string& s, size_t len) {
    if (s.size() != len) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

inline bool isDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// prefix followed by exactly hexLen lower-case hexadecimal characters.
inline bool prefixThenHex(const std::string& s, const std::string& prefix, size_t hexLen) {
    // The comparison must come first: for a string shorter than the prefix it fails, and substr,
    // which would throw, is not reached.
    return s.compare(0, prefix.size(), prefix) == 0 && isLowerHex(s.substr(prefix.size()), hexLen);
}

}  // namespace siptest
