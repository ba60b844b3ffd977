#include "kbl/DPrintLog.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

namespace kbl {

namespace {

const char* LevelName(int level) {
    switch (level) {
        case DPrintLog::Debug:
            return "DEBUG";
        case DPrintLog::Info:
            return "INFO";
        case DPrintLog::Warning:
            return "WARN";
        case DPrintLog::Error:
            return "ERROR";
        default:
            return "LOG";
    }
}

std::string Timestamp() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(now);
    const long ms = static_cast<long>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tmLocal{};
    localtime_r(&secs, &tmLocal);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03ld", tmLocal.tm_year + 1900,
                  tmLocal.tm_mon + 1, tmLocal.tm_mday, tmLocal.tm_hour, tmLocal.tm_min, tmLocal.tm_sec, ms);
    return buf;
}

}  // namespace

DPrintLog::DPrintLog() = default;

DPrintLog::~DPrintLog() {
    if (m_pFile) std::fclose(m_pFile);
}

DPrintLog* DPrintLog::instance() {
    // Never destroyed: threads may still log while static objects go away.
    static DPrintLog* s_log = new DPrintLog;
    return s_log;
}

void DPrintLog::Log(const char* file, int line, const char* func, const char* tag, int level, const char* fmt,
                    ...) {
    va_list args;
    va_start(args, fmt);
    VLog(file, line, func, tag, level, fmt, args);
    va_end(args);
}

void DPrintLog::VLog(const char* file, int line, const char* func, const char* tag, int level,
                     const char* fmt, va_list args) {
    if (level < MinLevel()) return;

    std::string text;
    if (fmt) {
        // One formatting pass for an ordinary line; only a longer text is
        // formatted a second time, into a buffer of its length.
        char first[2048];
        va_list copy;
        va_copy(copy, args);
        const int n = std::vsnprintf(first, sizeof first, fmt, copy);
        va_end(copy);
        if (n > 0 && static_cast<size_t>(n) < sizeof first) {
            text.assign(first, static_cast<size_t>(n));
        } else if (n > 0) {
            std::vector<char> buf(static_cast<size_t>(n) + 1);
            std::vsnprintf(buf.data(), buf.size(), fmt, args);
            text.assign(buf.data(), static_cast<size_t>(n));
        }
    }

    std::string lineText = Timestamp();
    char head[64];
    std::snprintf(head, sizeof head, " [%s] [%ld] ", LevelName(level),
                  static_cast<long>(::syscall(SYS_gettid)));
    lineText += head;
    lineText += file ? file : "";
    lineText += ":" + std::to_string(line) + " ";
    lineText += func ? func : "";
    if (tag && *tag) {
        lineText += " [";
        lineText += tag;
        lineText += "]";
    }
    lineText += " ";
    lineText += text;
    if (lineText.empty() || lineText.back() != '\n') lineText += '\n';
    WriteLine(lineText);
}

void DPrintLog::WriteLine(const std::string& line) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::FILE* out = m_pFile ? m_pFile : stderr;
    std::fwrite(line.data(), 1, line.size(), out);
    std::fflush(out);
}

bool DPrintLog::SetLogFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "ae");
    if (!f) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pFile) std::fclose(m_pFile);
    m_pFile = f;
    m_strPath = path;
    return true;
}

void DPrintLog::CloseLogFile() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pFile) std::fclose(m_pFile);
    m_pFile = nullptr;
    m_strPath.clear();
}

std::string DPrintLog::LogFilePath() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_strPath;
}

void DPrintLog::SetMinLevel(int level) { m_nMinLevel.store(level, std::memory_order_relaxed); }

int DPrintLog::MinLevel() const { return m_nMinLevel.load(std::memory_order_relaxed); }

}  // namespace kbl
