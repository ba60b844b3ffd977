#pragma once
// The client's debug logger.
//
// Levels run the opposite way to the intercom's Infra log filter and to the
// diagnostics logger: here a HIGHER number is MORE severe
// (2 debug, 4 info, 5 warning, 6 error).
//
// Lines go to stderr until a file sink is set (Groundwork's CDebugLog does
// that at start-up). Log may be called from any thread.

#include <atomic>
#include <cstdarg>
#include <functional>
#include <mutex>
#include <string>

#include "kbl_export.h"

namespace kbl {

class KBL_EXPORT DPrintLog {
public:
    enum Level { Debug = 2, Info = 4, Warning = 5, Error = 6 };

    static DPrintLog* instance();

    // One printf-formatted line with its source position, function and module tag.
    void Log(const char* file, int line, const char* func, const char* tag, int level, const char* fmt, ...)
        __attribute__((format(printf, 7, 8)));
    void VLog(const char* file, int line, const char* func, const char* tag, int level, const char* fmt,
              va_list args);

    // Points the sink at a file (appending). false when the file cannot be opened;
    // the previous sink stays in force then. Each line is in the file whole
    // or not at all: a line the disk takes only in part (a full disk) is
    // taken out again.
    bool SetLogFile(const std::string& path);
    // Back to stderr.
    void CloseLogFile();
    std::string LogFilePath() const;

    // Lines below this level are dropped (default 0: everything is written).
    void SetMinLevel(int level);
    int MinLevel() const;

    DPrintLog(const DPrintLog&) = delete;
    DPrintLog& operator=(const DPrintLog&) = delete;

private:
    DPrintLog();
    ~DPrintLog();
    void WriteLine(const std::string& line);

    mutable std::mutex m_mutex;
    int m_fd = -1;
    std::string m_strPath;
    // Read by every call, also by those whose line is dropped: no lock, so a
    // dropped line never waits for another thread's write.
    std::atomic<int> m_nMinLevel{0};
};

}  // namespace kbl
