#include "PrintLog.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace Tracewell {

namespace {

const char* const kLevelNames[] = {"unknown", "fatal", "error", "warn ", "info ", "trace", "debug", "hidden"};

const char* LevelName(int level) {
    if (level < 0 || level >= static_cast<int>(sizeof kLevelNames / sizeof kLevelNames[0])) return "unknown";
    return kLevelNames[level];
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

const char* BaseName(const char* path) {
    const char* base = path;
    for (const char* p = path; *p; ++p) {
        if (IsSeparator(*p)) base = p + 1;
    }
    return base;
}

void CopyBounded(char* dst, const char* src, size_t size) {
    size_t n = strnlen(src, size - 1);
    memcpy(dst, src, n);
    dst[n] = '\0';
}

bool ModifiedBefore(const struct stat& a, const struct stat& b) {
    if (a.st_mtim.tv_sec != b.st_mtim.tv_sec) return a.st_mtim.tv_sec < b.st_mtim.tv_sec;
    return a.st_mtim.tv_nsec < b.st_mtim.tv_nsec;
}

// The number after the last '_' of a backup name.
int TrailingNumber(const std::string& name) {
    size_t us = name.find_last_of('_');
    if (us == std::string::npos) return 0;
    return atoi(name.c_str() + us + 1);
}

}  // namespace

CPrintLog::CPrintLog() = default;

CPrintLog::~CPrintLog() {
    if (m_nFd >= 0) close(m_nFd);
}

void CPrintLog::setPrintOptions(const char* module, Tracewell_LogPrintOptions options) {
    std::lock_guard<std::recursive_mutex> lock(m_writeMutex);
    if (m_strModule.empty() && module) m_strModule = module;
    if (!options.pFilePath) return;
    CopyBounded(m_szPathPrefix, options.pFilePath, sizeof m_szPathPrefix);
    if (options.nFileSize < 0) {
        // Without any limit the file would grow for as long as the process
        // runs; one file a day with the usual five backups keeps a bound.
        m_nMaxFileSize = 0;
        setFilePathAndLogSize(m_szPathPrefix, 0);
    } else if (options.nFileSize > 0) {
        setFilePathAndLogSize(m_szPathPrefix, options.nFileSize);
    } else {
        setFilePathAndLogSize(m_szPathPrefix, m_nMaxFileSize / 1024);
    }
}

int CPrintLog::setFilePathAndLogSize(const char* prefix, int sizeKb) {
    std::lock_guard<std::recursive_mutex> lock(m_writeMutex);
    std::lock_guard<std::recursive_mutex> fileLock(m_fileMutex);
    if (m_nFd >= 0) {
        close(m_nFd);
        m_nFd = -1;
    }
    m_szFilePrefix[0] = '\0';
    if (sizeKb >= 1) m_nMaxFileSize = sizeKb > INT_MAX / 1024 ? INT_MAX : sizeKb * 1024;
    if (!prefix || !makesure_directory_exist(prefix)) return -2;
    CopyBounded(m_szFilePrefix, prefix, sizeof m_szFilePrefix);
    return 0;
}

bool CPrintLog::makesure_directory_exist(const char* path) {
    if (!path) return false;
    char buf[4096];
    CopyBounded(buf, path, sizeof buf);
    for (size_t i = 1; buf[i]; ++i) {
        if (!IsSeparator(buf[i])) continue;
        char saved = buf[i];
        buf[i] = '\0';
        struct stat st;
        bool ok = stat(buf, &st) == 0 ? S_ISDIR(st.st_mode) : (mkdir(buf, 0775) == 0 || errno == EEXIST);
        buf[i] = saved;
        if (!ok) return false;
    }
    return true;
}

int CPrintLog::setPrintPort(int port) {
    std::lock_guard<std::recursive_mutex> lock(m_writeMutex);
    if (port < 0) {
        m_bPortEnable = false;
        return 0;
    }
    snprintf(m_szPort, sizeof m_szPort, "%d", port);
    m_bPortEnable = true;
    return 0;
}

int CPrintLog::setLogLevel(int level) {
    m_nLogLevel.store(level, std::memory_order_relaxed);
    return 0;
}

int CPrintLog::maxFileSize() const {
    std::lock_guard<std::recursive_mutex> lock(m_writeMutex);
    return m_nMaxFileSize;
}

std::string CPrintLog::filePrefix() const {
    std::lock_guard<std::recursive_mutex> lock(m_writeMutex);
    return m_szFilePrefix;
}

LocalTimeEx CPrintLog::getCurrentTimeEx() const {
    auto now = m_clock();
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    time_t secs = static_cast<time_t>(us / 1000000);
    long micros = static_cast<long>(us % 1000000);
    if (micros < 0) {
        micros += 1000000;
        --secs;
    }
    // The broken-down time changes once a second; converting it again for
    // every line costs more than the rest of the line.
    thread_local time_t cachedSecs = -1;
    thread_local struct tm cachedTm;
    if (secs != cachedSecs) {
        localtime_r(&secs, &cachedTm);
        cachedSecs = secs;
    }
    const struct tm& tmv = cachedTm;
    LocalTimeEx t;
    t.year = tmv.tm_year + 1900;
    t.month = tmv.tm_mon + 1;
    t.day = tmv.tm_mday;
    t.weekday = tmv.tm_wday;
    t.hour = tmv.tm_hour;
    t.minute = tmv.tm_min;
    t.second = tmv.tm_sec;
    t.millisecond = static_cast<int>(micros / 1000);
    return t;
}

int CPrintLog::getCurrentThreadID() {
    thread_local int tid = static_cast<int>(syscall(SYS_gettid));
    return tid;
}

bool CPrintLog::isTheSamePort(const char* message) const {
    if (m_strModule != "REELKIT") return true;
    if (!message) return false;
    bool found = false;
    char digits[20] = {0};
    for (const char* p = message; *p; ++p) {
        if ((*p != 'P' && *p != 'p') || strncmp(p + 1, "ort:", 4) != 0) continue;
        found = true;
        const char* d = p + 5;
        size_t n = 0;
        while (n < 19 && d[n] >= '0' && d[n] <= '9') ++n;
        memcpy(digits, d, n);
        digits[n] = '\0';
    }
    return found && digits[0] != '\0' && strcmp(digits, m_szPort) == 0;
}

int CPrintLog::printValist(int level, const char* file, int line, const char* /*function*/, const char* module,
                           const char* /*tag*/, const char* format, va_list args) {
    if (level > logLevel()) return 0;
    std::lock_guard<std::recursive_mutex> lock(m_writeMutex);
    if (!module) module = "";
    if (!file) file = "";
    LocalTimeEx t = getCurrentTimeEx();
    int tid = getCurrentThreadID();

    char buf[kLineBufferSize];
    const size_t cap = sizeof buf - 1;  // the last byte always holds the terminating zero
    int n = snprintf(buf, sizeof buf, "[%04d-%02d-%02dT%02d:%02d:%02d:%03d %s %s %s:%d] ", t.year, t.month, t.day,
                     t.hour, t.minute, t.second, t.millisecond, LevelName(level), module, BaseName(file), line);
    size_t len = n < 0 ? 0 : (static_cast<size_t>(n) > cap ? cap : static_cast<size_t>(n));
    if (tid > 0 && len < cap) {
        n = snprintf(buf + len, sizeof buf - len, "tid:%d, ", tid);
        if (n > 0) len = static_cast<size_t>(n) > cap - len ? cap : len + static_cast<size_t>(n);
    }
    size_t messageStart = len;
    buf[len] = '\0';
    if (format && len < cap) {
        n = vsnprintf(buf + len, sizeof buf - len, format, args);
        if (n > 0) len = static_cast<size_t>(n) > cap - len ? cap : len + static_cast<size_t>(n);
        else buf[len] = '\0';
    }

    if (m_bPortEnable && !isTheSamePort(buf + messageStart)) return 0;

    if (m_szFilePrefix[0] != '\0') {
        bool newDay = t.year != m_nYear || t.month != m_nMonth || t.day != m_nDay;
        if (m_nFd < 0 || (m_nMaxFileSize == 0 && newDay)) create_log_file(t.year, t.month, t.day);
    }
    if (m_nFd < 0) return 0;
    if (m_nMaxFileSize != 0 && m_nFileSize > m_nMaxFileSize) {
        backup_log_file(t.year, t.month, t.day);
        create_log_file(t.year, t.month, t.day);
        if (m_nFd < 0) return 0;
    }
    // One write per line, unbuffered: a crash right after the call loses
    // nothing that was logged.
    ssize_t written = write(m_nFd, buf, len);
    if (written > 0) m_nFileSize += written;  // a full disk must not stop the caller
    return 0;
}

std::string CPrintLog::currentLogName() const { return std::string(m_szFilePrefix) + ".log"; }

std::string CPrintLog::backupName(int year, int month, int day, int number) const {
    char name[kPathSize + 64];
    snprintf(name, sizeof name, "%s.log_%04d-%02d-%02d_%d", m_szFilePrefix, year, month, day, number);
    return name;
}

CPrintLog::BackupScan CPrintLog::scanBackups() const {
    BackupScan scan;
    std::string prefix = m_szFilePrefix;
    size_t sep = prefix.find_last_of("/\\");
    std::string dir = sep == std::string::npos ? "./" : prefix.substr(0, sep + 1);
    std::string stem = (sep == std::string::npos ? prefix : prefix.substr(sep + 1)) + ".log_";
    DIR* d = opendir(dir.c_str());
    if (!d) return scan;
    struct stat oldest = {};
    while (struct dirent* e = readdir(d)) {
        if (strncmp(e->d_name, stem.c_str(), stem.size()) != 0) continue;
        ++scan.count;
        std::string full = dir + e->d_name;
        struct stat st;
        if (stat(full.c_str(), &st) != 0) continue;
        if (scan.oldest.empty() || ModifiedBefore(st, oldest)) {
            scan.oldest = full;
            oldest = st;
        }
    }
    closedir(d);
    return scan;
}

// Picks the name the current log is renamed to, making room first when the
// most backups are kept already: the oldest goes and its number is reused.
std::string CPrintLog::takeBackupSlot(int year, int month, int day) {
    BackupScan scan = scanBackups();
    m_nBackupCount = scan.count;
    int number = scan.count;
    if (scan.count >= m_nMaxBackups && !scan.oldest.empty()) {
        unlink(scan.oldest.c_str());
        number = TrailingNumber(scan.oldest);
    } else if (scan.count >= m_nMaxBackups) {
        number = 0;
    }
    // Never rename over a backup that is still kept.
    std::string name = backupName(year, month, day, number);
    struct stat st;
    for (int guard = 0; guard < 1000 && lstat(name.c_str(), &st) == 0; ++guard) {
        name = backupName(year, month, day, ++number);
    }
    return name;
}

int CPrintLog::backup_log_file(int year, int month, int day) {
    std::lock_guard<std::recursive_mutex> lock(m_writeMutex);
    if (m_szFilePrefix[0] == '\0') return 0;
    std::string current = currentLogName();
    struct stat st;
    if (m_bFirstBackup) {
        m_bFirstBackup = false;
        // A log left by an earlier run is kept as a backup, not appended to.
        if (stat(current.c_str(), &st) == 0 && m_nFd < 0) {
            std::string target = takeBackupSlot(year, month, day);
            rename(current.c_str(), target.c_str());
        }
    }
    if (m_nFd >= 0) {
        close(m_nFd);
        m_nFd = -1;
        std::string target = takeBackupSlot(year, month, day);
        rename(current.c_str(), target.c_str());
    }
    m_nBackupCount = 0;
    return 0;
}

int CPrintLog::create_log_file(int year, int month, int day) {
    // Always the writer's lock first, then the file lock, as printValist does.
    std::lock_guard<std::recursive_mutex> writeLock(m_writeMutex);
    std::lock_guard<std::recursive_mutex> lock(m_fileMutex);
    if (m_nFd >= 0 && year == m_nYear && month == m_nMonth && day == m_nDay) return 0;
    backup_log_file(year, month, day);
    int fd = open(currentLogName().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0664);
    if (fd < 0) perror("Error opening file");
    if (m_nFd >= 0) close(m_nFd);
    m_nFd = fd;
    struct stat st;
    m_nFileSize = (fd >= 0 && fstat(fd, &st) == 0) ? st.st_size : 0;
    if (fd >= 0) {
        m_nYear = year;
        m_nMonth = month;
        m_nDay = day;
    }
    return 0;
}

}  // namespace Tracewell
