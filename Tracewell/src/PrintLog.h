// Writer of one module's log file: formats, filters and rolls the file over.
#ifndef TRACEWELL_PRINTLOG_H
#define TRACEWELL_PRINTLOG_H

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <mutex>
#include <string>

#include "Tracewell/Tracewell.h"

namespace Tracewell {

struct LocalTimeEx {
    int year = 0;
    int month = 0;  // 1-12
    int day = 0;
    int weekday = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// Where the writer reads the wall clock; tests replace it to cross midnight.
using WallClock = std::chrono::system_clock::time_point (*)();

class CPrintLog {
public:
    static constexpr int kLineBufferSize = 4093;
    static constexpr int kPathSize = 1000;

    CPrintLog();
    ~CPrintLog();
    CPrintLog(const CPrintLog&) = delete;
    CPrintLog& operator=(const CPrintLog&) = delete;

    void setPrintOptions(const char* module, Tracewell_LogPrintOptions options);
    int setFilePathAndLogSize(const char* prefix, int sizeKb);
    static bool makesure_directory_exist(const char* path);
    int setPrintPort(int port);
    int setLogLevel(int level);
    int printValist(int level, const char* file, int line, const char* function, const char* module,
                    const char* tag, const char* format, va_list args);
    LocalTimeEx getCurrentTimeEx() const;
    static int getCurrentThreadID();
    bool isTheSamePort(const char* message) const;
    int create_log_file(int year, int month, int day);
    int backup_log_file(int year, int month, int day);

    int logLevel() const { return m_nLogLevel.load(std::memory_order_relaxed); }
    int maxFileSize() const;
    std::string filePrefix() const;
    void setClock(WallClock clock) { m_clock = clock ? clock : &std::chrono::system_clock::now; }

private:
    struct BackupScan {
        int count = 0;
        std::string oldest;  // full path, empty when none could be dated
    };
    BackupScan scanBackups() const;
    std::string backupName(int year, int month, int day, int number) const;
    std::string takeBackupSlot(int year, int month, int day);
    std::string currentLogName() const;

    bool m_bPortEnable = false;
    char m_szPort[23] = {0};
    // A copy: the caller's text may be gone long before the writer is.
    std::string m_strModule;
    std::atomic<int> m_nLogLevel{0};
    mutable std::recursive_mutex m_fileMutex;
    mutable std::recursive_mutex m_writeMutex;
    int m_nFd = -1;
    long long m_nFileSize = 0;  // size of the open file, kept up to date by the writes
    char m_szPathPrefix[kPathSize] = {0};
    int m_nMaxFileSize = 20480;  // bytes; 0: no size limit, one file a day
    char m_szFilePrefix[kPathSize] = {0};
    int m_nYear = 0;
    int m_nMonth = 0;
    int m_nDay = 0;
    int m_nBackupCount = 0;
    int m_nMaxBackups = 5;
    bool m_bFirstBackup = true;
    WallClock m_clock = &std::chrono::system_clock::now;
};

}  // namespace Tracewell

#endif
