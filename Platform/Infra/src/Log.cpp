/*
 * Filters log lines by a global print level and writes them to stderr, one fixed file or one file
 * per day; it also holds the last error code of each thread. Both variadic logging functions end
 * in vlog, which drops a line above the print level before formatting it, then takes the state
 * mutex to choose the file, write, flush and call the sink. An accepted option changes that shared
 * state and closes the open file, and the next line opens whatever file is then due. The print
 * level is atomic and is read outside the mutex.
 */
#include "Infra/Log.h"

#include <dirent.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "Infra/Testing.h"

namespace Tarsk {
namespace Infra {
namespace {

std::atomic<int> g_printLevel{LOG_WARN};
thread_local unsigned int t_lastError = 0;

struct LogState {
    std::mutex mutex;
    std::string path;  // empty: stderr
    bool byDay = false;
    int keepDays = 0;
    std::string openDay;  // YYYYMMDD of the open daily file
    FILE* file = nullptr;
    Testing::LogSink sink;
};

LogState& state() {
    // Never destroyed: threads may log during process exit.
    static LogState* s = new LogState;
    return *s;
}

const char* levelName(int level) {
    static const char* names[] = {"?", "FATAL", "ERROR", "WARN", "INFO", "TRACE", "DEBUG"};
    // A level below 1 passes the filter and prints as "?".
    return (level >= 1 && level <= 6) ? names[level] : names[0];
}

std::string today() {
    time_t now = time(nullptr);
    struct tm tmv;
    localtime_r(&now, &tmv);
    char buf[16];
    strftime(buf, sizeof(buf), "%Y%m%d", &tmv);
    return buf;
}

// Deletes "<path>.YYYYMMDD" files older than keepDays (caller holds the mutex).
void purgeOldFiles(LogState& s) {
    if (s.keepDays <= 0) return;
    std::string dir = ".";
    std::string base = s.path;
    size_t slash = s.path.rfind('/');
    if (slash != std::string::npos) {
        dir = s.path.substr(0, slash);
        if (dir.empty()) dir = "/";
        base = s.path.substr(slash + 1);
    }
    // With keepDays 7 on 20240620 the limit is 20240613: the file of that day stays and the one of
    // 20240612 is deleted.
    time_t limit = time(nullptr) - static_cast<time_t>(s.keepDays) * 86400;
    struct tm tmv;
    localtime_r(&limit, &tmv);
    char oldest[16];
    strftime(oldest, sizeof(oldest), "%Y%m%d", &tmv);
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (struct dirent* e = readdir(d)) {
        std::string name = e->d_name;
        // The 9 extra characters are the dot and the eight digits of the day, so base "app.log"
        // matches "app.log.20240612" but not "app.log" itself.
        if (name.size() != base.size() + 9 || name.compare(0, base.size() + 1, base + ".") != 0) continue;
        std::string day = name.substr(base.size() + 1);
        if (day.find_first_not_of("0123456789") != std::string::npos) continue;
        // Comparing as text gives date order because both sides are year, month and day at fixed
        // width.
        if (day < oldest) unlink((dir + "/" + name).c_str());
    }
    closedir(d);
}

FILE* currentFile(LogState& s) {
    if (s.path.empty()) return stderr;
    if (s.byDay) {
        std::string day = today();
        // True on the first line of a new day and after an option closed the file; old files are
        // purged only at this point. After a failed open the file stays null, so the next line
        // tries again.
        if (!s.file || day != s.openDay) {
            if (s.file) fclose(s.file);
            s.openDay = day;
            s.file = fopen((s.path + "." + day).c_str(), "a");
            purgeOldFiles(s);
        }
    } else if (!s.file) {
        s.file = fopen(s.path.c_str(), "a");
    }
    return s.file ? s.file : stderr;
}

void vlog(int level, const char* module, const char* srcPath, const char* func, int line, const char* fmt,
          va_list ap) {
    if (level > g_printLevel.load(std::memory_order_relaxed)) return;
    char text[4096];
    vsnprintf(text, sizeof(text), fmt ? fmt : "", ap);
    // Text beyond 4095 characters was cut by vsnprintf. Trailing line breaks are stripped because
    // the output format adds its own.
    size_t n = strlen(text);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r')) text[--n] = '\0';

    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm tmv;
    localtime_r(&tv.tv_sec, &tmv);
    char stamp[32];
    strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S", &tmv);

    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    FILE* f = currentFile(s);
    // The fraction is in milliseconds: 45678 microseconds print as ".045".
    fprintf(f, "%s.%03ld [%s] [%s] %s:%d %s: %s\n", stamp, static_cast<long>(tv.tv_usec / 1000),
            levelName(level), module ? module : "", srcPath ? srcPath : "", line, func ? func : "", text);
    fflush(f);
    // Runs with the mutex held, so a sink must not write a log line that passes the level or
    // change the log options: the mutex is not recursive.
    if (s.sink) s.sink(level, module ? module : "", text);
}

}  // namespace

void logFilter(int level, const char* module, const char* srcPath, const char* func, int line, const char*,
               const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vlog(level, module, srcPath, func, line, fmt, ap);
    va_end(ap);
}

int getPrintLogLevel() { return g_printLevel.load(); }

void setPrintLogLevel(int level) {
    if (level < 1) level = 1;
    if (level > 6) level = 6;
    g_printLevel.store(level);
}

bool setLogFilter(const char* option, const char* a1, const char* a2, const char* a3) {
    if (!option) return false;
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (strcmp(option, "-logpath") == 0) {
        if (!a1) return false;
        // Without closing here, currentFile would go on writing to the file of the old path.
        if (s.file) fclose(s.file);
        s.file = nullptr;
        s.openDay.clear();
        s.path = a1;
        if (s.path.empty()) return true;
        // The file is opened on the first line (a daily file may follow);
        // an unwritable folder is reported to the caller now.
        size_t slash = s.path.rfind('/');
        std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : s.path.substr(0, slash));
        // The new path stays set even when this is false; lines go to stderr as long as the file
        // cannot be opened.
        return access(dir.c_str(), W_OK) == 0;
    }
    if (strcmp(option, "-logsavesetting") == 0) {
        if (!a1 || !a2 || strcmp(a1, "byday") != 0) return false;
        bool on = strcmp(a2, "on") == 0;
        int days = a3 ? atoi(a3) : 0;
        // Checked before any state changes, so a refused call keeps the current file and setting.
        // Text without a leading number counts as 0 days and is refused too.
        if (on && days <= 0) return false;
        if (s.file) fclose(s.file);
        s.file = nullptr;
        s.openDay.clear();
        s.byDay = on;
        s.keepDays = on ? days : 0;
        return true;
    }
    return false;
}

void setLastError(unsigned int code) { t_lastError = code; }
unsigned int getLastError() { return t_lastError; }

void assertionFailed(const char* expr, const char* file, int line, const char* func) {
    int saved = g_printLevel.load();
    if (saved < LOG_FATAL) g_printLevel.store(LOG_FATAL);
    logFilter(LOG_FATAL, "Infra", file, func, line, "", "assertion failed: %s", expr);
    abort();
}

namespace Testing {
void SetLogSink(LogSink sink) {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Swapped under the mutex that vlog holds while calling the sink, so the old sink is not
    // running once this returns.
    s.sink = std::move(sink);
}
}  // namespace Testing

}  // namespace Infra
}  // namespace Tarsk

// Calls vlog itself because a variadic function cannot hand its arguments on to another variadic
// one.
extern "C" void Infra_logFilter(int level, const char* module, const char* srcPath, const char* func,
                                int line, const char*, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    Tarsk::Infra::vlog(level, module, srcPath, func, line, fmt, ap);
    va_end(ap);
}
