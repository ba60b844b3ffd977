#pragma once
// Levelled logging (1 fatal ... 6 debug) and the per-thread last error.
#include "Infra_export.h"

extern "C" INFRA_EXPORT void Infra_logFilter(int level, const char* module, const char* srcPath,
                                             const char* func, int line, const char* tag, const char* fmt,
                                             ...) __attribute__((format(printf, 7, 8)));

namespace Tarsk {
namespace Infra {

enum LogLevel { LOG_FATAL = 1, LOG_ERROR = 2, LOG_WARN = 3, LOG_INFO = 4, LOG_TRACE = 5, LOG_DEBUG = 6 };

INFRA_EXPORT void logFilter(int level, const char* module, const char* srcPath, const char* func, int line,
                            const char* tag, const char* fmt, ...) __attribute__((format(printf, 7, 8)));

// A line is written when its level is at or below the print level.
INFRA_EXPORT int getPrintLogLevel();
INFRA_EXPORT void setPrintLogLevel(int level);

// Options: ("-logpath", path) appends lines to that file;
// ("-logsavesetting", "byday", "on", "N") keeps one file per day, N days.
INFRA_EXPORT bool setLogFilter(const char* option, const char* a1 = nullptr, const char* a2 = nullptr,
                               const char* a3 = nullptr);

INFRA_EXPORT void setLastError(unsigned int code);
INFRA_EXPORT unsigned int getLastError();

// Logs at level 1 and stops the process.
[[noreturn]] INFRA_EXPORT void assertionFailed(const char* expr, const char* file, int line,
                                               const char* func);

}  // namespace Infra
}  // namespace Tarsk

#define INFRA_ASSERT(expr) \
    ((expr) ? (void)0 : ::Tarsk::Infra::assertionFailed(#expr, __FILE__, __LINE__, __func__))
