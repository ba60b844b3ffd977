#include "PrintLog.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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
#include <shared_mutex>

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

// The broken-down local time of one second, and the line header's date and
// time part for it: "[YYYY-MM-DDTHH:MM:SS:". It changes once a second, and
// converting and formatting it for every line costs more than the rest of
// the line; each thread keeps the second it saw last.
struct SecondStamp {
    time_t secs = -1;
    struct tm tmv = {};
    char text[48] = {0};
    size_t length = 0;
};

const SecondStamp& StampOf(time_t secs) {
    thread_local SecondStamp stamp;
    if (stamp.secs == secs) return stamp;
    localtime_r(&secs, &stamp.tmv);
    int n = snprintf(stamp.text, sizeof stamp.text,
                     "[%04d-%02d-%02dT%02d:%02d:%02d:", stamp.tmv.tm_year + 1900, stamp.tmv.tm_mon + 1,
                     stamp.tmv.tm_mday, stamp.tmv.tm_hour, stamp.tmv.tm_min, stamp.tmv.tm_sec);
    stamp.length = n < 0 ? 0 : std::min(static_cast<size_t>(n), sizeof stamp.text - 1);
    stamp.secs = secs;
    return stamp;
}

// Splits a clock reading into whole seconds and microseconds.
void SplitMicros(std::chrono::system_clock::time_point now, time_t& secs, long& micros) {
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    secs = static_cast<time_t>(us / 1000000);
    micros = static_cast<long>(us % 1000000);
    if (micros < 0) {
        micros += 1000000;
        --secs;
    }
}

// Appends to a line buffer, never beyond its capacity, as snprintf would cut.
class LineBuilder {
public:
    LineBuilder(char* data, size_t capacity) : m_data(data), m_capacity(capacity) {}
    void add(const char* text, size_t length) {
        length = std::min(length, m_capacity - m_length);
        memcpy(m_data + m_length, text, length);
        m_length += length;
    }
    void add(const char* text) { add(text, strlen(text)); }
    void add(char c) { add(&c, 1); }
    void addDecimal(long long value, int minDigits = 1) {
        char digits[24];
        char* end = digits + sizeof digits;
        char* p = end;
        unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value) : value;
        do {
            *--p = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0 || end - p < minDigits);
        if (value < 0) *--p = '-';
        add(p, static_cast<size_t>(end - p));
    }
    size_t length() const { return m_length; }
    bool full() const { return m_length == m_capacity; }

private:
    char* m_data;
    size_t m_capacity;
    size_t m_length = 0;
};

// The size of the file now, with what other writers have appended to it.
long long CurrentSize(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

// The descriptor still refers to the file at `path` (no other writer has
// rolled it over since it was opened).
bool IsFileAt(int fd, const std::string& path) {
    struct stat open, named;
    if (fstat(fd, &open) != 0 || stat(path.c_str(), &named) != 0) return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

}  // namespace

FileLock::FileLock() {
    pthread_rwlockattr_t attr;
    pthread_rwlockattr_init(&attr);
    pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    pthread_rwlock_init(&m_lock, &attr);
    pthread_rwlockattr_destroy(&attr);
}

FileLock::~FileLock() { pthread_rwlock_destroy(&m_lock); }
void FileLock::lock() { pthread_rwlock_wrlock(&m_lock); }
void FileLock::unlock() { pthread_rwlock_unlock(&m_lock); }
void FileLock::lock_shared() { pthread_rwlock_rdlock(&m_lock); }
void FileLock::unlock_shared() { pthread_rwlock_unlock(&m_lock); }

CPrintLog::CPrintLog() = default;

CPrintLog::~CPrintLog() {
    if (m_nFd >= 0) close(m_nFd);
}

void CPrintLog::setPrintOptions(const char* module, Tracewell_LogPrintOptions options) {
    std::lock_guard<std::recursive_mutex> lock(m_writeMutex);
    if (m_strModule.empty() && module) {
        m_strModule = module;
        m_bReelkit = m_strModule == "REELKIT";
    }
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
    std::lock_guard<FileLock> fileLock(m_fileLock);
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
    if (port < 0) {
        m_bPortEnable = false;
        return 0;
    }
    m_nPort = port;
    m_bPortEnable = true;
    return 0;
}

int CPrintLog::setLogLevel(int level) {
    m_nLogLevel.store(level, std::memory_order_relaxed);
    return 0;
}

int CPrintLog::maxFileSize() const {
    std::shared_lock<FileLock> lock(m_fileLock);
    return m_nMaxFileSize;
}

std::string CPrintLog::filePrefix() const {
    std::shared_lock<FileLock> lock(m_fileLock);
    return m_szFilePrefix;
}

LocalTimeEx CPrintLog::getCurrentTimeEx() const {
    time_t secs;
    long micros;
    SplitMicros(m_clock(), secs, micros);
    const struct tm& tmv = StampOf(secs).tmv;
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
    if (!m_bReelkit.load()) return true;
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
    char port[23];
    snprintf(port, sizeof port, "%d", m_nPort.load());
    return found && digits[0] != '\0' && strcmp(digits, port) == 0;
}

// Formats the whole line into `buf` (kLineBufferSize bytes) without a lock:
// "[date time:ms level module file:line] tid:N, message". Returns its length.
size_t CPrintLog::formatLine(char* buf, int level, const char* file, int line, const char* module,
                             const char* format, va_list args, size_t& messageStart, LineTime& time) const {
    time_t secs;
    long micros;
    SplitMicros(m_clock(), secs, micros);
    const SecondStamp& stamp = StampOf(secs);
    time = LineTime{stamp.tmv.tm_year + 1900, stamp.tmv.tm_mon + 1, stamp.tmv.tm_mday,
                    static_cast<long long>(secs) * 1000 + micros / 1000};

    const size_t cap = kLineBufferSize - 1;  // the last byte always holds the terminating zero
    LineBuilder out(buf, cap);
    out.add(stamp.text, stamp.length);
    out.addDecimal(micros / 1000, 3);
    out.add(' ');
    out.add(LevelName(level));
    out.add(' ');
    out.add(module);
    out.add(' ');
    out.add(BaseName(file));
    out.add(':');
    out.addDecimal(line);
    out.add("] ", 2);
    int tid = getCurrentThreadID();
    if (tid > 0 && !out.full()) {
        out.add("tid:", 4);
        out.addDecimal(tid);
        out.add(", ", 2);
    }
    size_t len = out.length();
    messageStart = len;
    buf[len] = '\0';
    if (format && len < cap) {
        int n = vsnprintf(buf + len, kLineBufferSize - len, format, args);
        if (n > 0)
            len = static_cast<size_t>(n) > cap - len ? cap : len + static_cast<size_t>(n);
        else
            buf[len] = '\0';
    }
    return len;
}

int CPrintLog::printValist(int level, const char* file, int line, const char* /*function*/,
                           const char* module, const char* /*tag*/, const char* format, va_list args) {
    if (level > logLevel()) return 0;
    char buf[kLineBufferSize];
    size_t messageStart = 0;
    LineTime time{};
    size_t len = formatLine(buf, level, file ? file : "", line, module ? module : "", format, args,
                            messageStart, time);
    if (m_bPortEnable.load() && !isTheSamePort(buf + messageStart)) return 0;
    writeLine(buf, len, time);
    return 0;
}

// The open file must be (re)opened or rolled over before the next line.
//
// Roll-over goes by the file's real size, other writers' lines included.
// Reading it costs a system call, as much as a third of a line, so a line
// reads it only when this writer's own count says the limit is reached, or
// when the last reading is from an earlier millisecond: a file shared with
// other writers rolls at most a millisecond of their lines late.
bool CPrintLog::needsNewFile(const LineTime& time, SizeCheck check) {
    if (m_szFilePrefix[0] == '\0') return false;
    if (m_nFd < 0) return true;
    if (m_nMaxFileSize == 0) return time.year != m_nYear || time.month != m_nMonth || time.day != m_nDay;
    if (check == SizeCheck::Sampled && m_nSizeSeen.load() <= m_nMaxFileSize &&
        m_nSizeReadAt.load() >= time.millis) {
        return false;
    }
    long long size = CurrentSize(m_nFd);
    noteFileSize(size, time.millis);
    return size > m_nMaxFileSize;
}

void CPrintLog::noteFileSize(long long size, long long millis) {
    m_nSizeSeen = size;
    m_nSizeReadAt = millis;
}

void CPrintLog::renewFile(const LineTime& time) {
    std::lock_guard<std::recursive_mutex> lock(m_writeMutex);
    std::lock_guard<FileLock> fileLock(m_fileLock);
    if (!needsNewFile(time, SizeCheck::Exact)) return;  // another thread did it meanwhile
    if (m_nFd >= 0 && m_nMaxFileSize != 0) backupLocked(time.year, time.month, time.day);
    createLocked(time.year, time.month, time.day);
    if (m_nFd >= 0) noteFileSize(CurrentSize(m_nFd), time.millis);
}

void CPrintLog::writeLine(const char* line, size_t length, const LineTime& time) {
    std::shared_lock<FileLock> shared(m_fileLock);
    // Twice at most: a file just opened may already be full (another writer
    // filled it), and then it is rolled over at once.
    for (int i = 0; i < 2 && needsNewFile(time, SizeCheck::Sampled); ++i) {
        shared.unlock();
        renewFile(time);
        shared.lock();
        if (m_nFd < 0) break;  // the open failed; the next line tries again
    }
    if (m_nFd < 0) return;
    // One write per line, unbuffered: a crash right after the call loses
    // nothing that was logged. Lines of several threads go out side by side:
    // each is one append, which the system keeps whole.
    ssize_t written = write(m_nFd, line, length);
    if (written > 0) m_nSizeSeen += written;  // a full disk must not stop the caller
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
    std::lock_guard<FileLock> fileLock(m_fileLock);
    return backupLocked(year, month, day);
}

int CPrintLog::backupLocked(int year, int month, int day) {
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
        // Writers that share the file take turns here. The first renames it;
        // the others find their file renamed already and only let it go, so
        // that the fresh file is not renamed as well.
        flock(m_nFd, LOCK_EX);
        if (IsFileAt(m_nFd, current)) {
            std::string target = takeBackupSlot(year, month, day);
            rename(current.c_str(), target.c_str());
        }
        close(m_nFd);
        m_nFd = -1;
    }
    m_nBackupCount = 0;
    return 0;
}

int CPrintLog::create_log_file(int year, int month, int day) {
    std::lock_guard<std::recursive_mutex> writeLock(m_writeMutex);
    std::lock_guard<FileLock> fileLock(m_fileLock);
    return createLocked(year, month, day);
}

int CPrintLog::createLocked(int year, int month, int day) {
    if (m_nFd >= 0 && year == m_nYear && month == m_nMonth && day == m_nDay) return 0;
    backupLocked(year, month, day);
    int fd = open(currentLogName().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0664);
    if (fd < 0) perror("Error opening file");
    if (m_nFd >= 0) close(m_nFd);
    m_nFd = fd;
    if (fd >= 0) {
        m_nYear = year;
        m_nMonth = month;
        m_nDay = day;
    }
    return 0;
}

}  // namespace Tracewell
