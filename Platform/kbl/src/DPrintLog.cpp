#include "kbl/DPrintLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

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
    if (m_fd >= 0) close(m_fd);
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

namespace {

// Writes the whole line in one call, or as little as the descriptor takes.
ssize_t WriteAll(int fd, const std::string& line) {
    ssize_t written = 0;
    while (static_cast<size_t>(written) < line.size()) {
        const ssize_t n = write(fd, line.data() + written, line.size() - static_cast<size_t>(written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += n;
    }
    return written;
}

}  // namespace

void DPrintLog::WriteLine(const std::string& line) {
    const int saved = errno;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fd < 0) {
        WriteAll(STDERR_FILENO, line);
        errno = saved;
        return;
    }
    // A line is in the file whole or not at all: the part of it that a full
    // disk took goes again, so that no later line is read as its end.
    struct stat before {};
    const bool sized = fstat(m_fd, &before) == 0;
    if (static_cast<size_t>(WriteAll(m_fd, line)) != line.size() && sized) {
        if (ftruncate(m_fd, before.st_size) != 0) {
            // The part stays: nothing more can be done with a file that
            // takes neither.
        }
    }
    errno = saved;
}

bool DPrintLog::SetLogFile(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fd >= 0) close(m_fd);
    m_fd = fd;
    m_strPath = path;
    return true;
}

void DPrintLog::CloseLogFile() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    m_strPath.clear();
}

std::string DPrintLog::LogFilePath() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_strPath;
}

void DPrintLog::SetMinLevel(int level) { m_nMinLevel.store(level, std::memory_order_relaxed); }

int DPrintLog::MinLevel() const { return m_nMinLevel.load(std::memory_order_relaxed); }

}  // namespace kbl
