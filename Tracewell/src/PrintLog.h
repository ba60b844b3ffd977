// Writer of one module's log file: formats, filters and rolls the file over.
#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstddef>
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

// Guards the open log file: any number of threads write lines through it at
// once (each line is one append), one thread at a time replaces it. A thread
// waiting to replace it goes before new line writers, so a roll-over is not
// held off by a steady stream of lines.
class FileLock {
public:
    FileLock();
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    void lock();
    void unlock();
    void lock_shared();
    void unlock_shared();

private:
    pthread_rwlock_t m_lock;
};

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
    // When a line was made: its local date and its millisecond since 1970.
    struct LineTime {
        int year, month, day;
        long long millis;
    };
    size_t formatLine(char* buf, int level, const char* file, int line, const char* module,
                      const char* format, va_list args, size_t& messageStart, LineTime& time) const;
    void writeLine(const char* line, size_t length, const LineTime& time);
    enum class SizeCheck { Sampled, Exact };
    bool needsNewFile(const LineTime& time, SizeCheck check);
    void noteFileSize(long long size, long long millis);
    void renewFile(const LineTime& time);
    int createLocked(int year, int month, int day);
    int backupLocked(int year, int month, int day);
    struct BackupScan {
        int count = 0;
        std::string oldest;  // full path, empty when none could be dated
    };
    BackupScan scanBackups() const;
    std::string backupName(int year, int month, int day, int number) const;
    std::string takeBackupSlot(int year, int month, int day);
    std::string currentLogName() const;

    // Read by every line without a lock; a change takes effect with the next line.
    std::atomic<bool> m_bPortEnable{false};
    std::atomic<int> m_nPort{0};
    // A copy: the caller's text may be gone long before the writer is.
    std::string m_strModule;
    std::atomic<bool> m_bReelkit{false};  // m_strModule is "REELKIT": only its lines are filtered by port
    std::atomic<int> m_nLogLevel{0};
    // Serialises option changes and roll-overs; taken before m_fileLock.
    mutable std::recursive_mutex m_writeMutex;
    // Shared by line writes, exclusive for whatever changes the fields below.
    mutable FileLock m_fileLock;
    int m_nFd = -1;
    // The open file's size as last read from it, plus what this writer has
    // written since, and the millisecond of that reading.
    std::atomic<long long> m_nSizeSeen{0};
    std::atomic<long long> m_nSizeReadAt{0};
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
