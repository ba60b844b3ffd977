// The exported C interface and the watcher that runs while the library is
// loaded.
#include "Tracewell/Tracewell.h"

#include <cstdarg>
#include <cstring>

#include "ListenConfig.h"
#include "PrintLog.h"
#include "PrintLogManager.h"

namespace Tracewell {

// Exported under its mangled name, which ApiTest looks up, so renaming it or moving it to another
// namespace breaks outside users of the symbol.
int g_FileNameEncodeType = 1;

namespace {

// These values cross the C interface, and ApiTest compares 0, 1 and -2 as literals, so changing
// one changes the contract with callers.
constexpr int kDone = 0;
constexpr int kNullArgument = 1;
constexpr int kNoWriter = 4;
constexpr int kNotSupported = -2;

// Started when the library is loaded; stopped and joined when it is
// unloaded or the process ends.
CListenConfig s_listenLogConfig;

// The module's writer. A thread mostly logs to one module, so it keeps the
// last one it used and takes the registry's lock only when the module
// changes; writers are never removed, so the kept pointer stays good.
CPrintLog* WriterOf(const char* module) {
    thread_local char lastModule[64];
    thread_local CPrintLog* lastWriter = nullptr;
    // Compares the text, not the pointer, so a caller may reuse one buffer for different names.
    if (lastWriter && strcmp(lastModule, module) == 0) return lastWriter;
    CPrintLog* log = CPrintLogManager::GetInstance()->GetPrintLog(module);
    size_t length = strlen(module);
    // Names of up to 63 characters fit with their zero. A longer name is looked up on each call
    // and leaves the kept pair as it was; so does a failed lookup, letting the next call try
    // again.
    if (log && length < sizeof lastModule) {
        memcpy(lastModule, module, length + 1);
        lastWriter = log;
    }
    return log;
}

int LogAt(int level, const char* module, const char* file, int line, const char* format, va_list args) {
    // Checked before WriterOf, so a call with a null format does not register a module.
    if (!module || !format) return kNullArgument;
    CPrintLog* log = WriterOf(module);
    if (!log) return kNoWriter;
    // printValist consumes args; the va_end belongs to the exported function that started the
    // list. Its outcome is not reported: a message held back by the level still answers 0.
    log->printValist(level, file, line, "Unknown", module, "Unknown", format, args);
    return kDone;
}

}  // namespace
}  // namespace Tracewell

using Tracewell::CPrintLog;
using Tracewell::CPrintLogManager;

extern "C" {

int TRACEWELL_SetPrintOptions(const char* module, Tracewell_LogPrintOptions options) {
    if (!module) return Tracewell::kNullArgument;
    CPrintLog* log = CPrintLogManager::GetInstance()->GetPrintLog(module);
    if (!log) return Tracewell::kNoWriter;
    log->setPrintOptions(module, options);
    return Tracewell::kDone;
}

int TRACEWELL_SetPrintPort(const char* module, int port) {
    if (!module) {
        CPrintLogManager::GetInstance()->SetAllModulesPrintPort(port);
        return Tracewell::kDone;
    }
    CPrintLog* log = CPrintLogManager::GetInstance()->GetPrintLog(module);
    if (!log) return Tracewell::kNoWriter;
    log->setPrintPort(port);
    return Tracewell::kDone;
}

int TRACEWELL_SetLogLevel(const char* module, int level) {
    if (!module) {
        // Reaches only modules that already have a writer; one made later does not inherit the
        // level.
        CPrintLogManager::GetInstance()->SetAllModulesLogLevel(level);
        return Tracewell::kDone;
    }
    CPrintLog* log = CPrintLogManager::GetInstance()->GetPrintLog(module);
    if (!log) return Tracewell::kNoWriter;
    log->setLogLevel(level);
    return Tracewell::kDone;
}

// A variadic function cannot forward its arguments as they are, so each generated function wraps
// them in a va_list and hands it to LogAt with a fixed level.
#define TRACEWELL_LOG_FUNCTION(name, level)                                             \
    int name(const char* module, const char* file, int line, const char* format, ...) { \
        va_list args;                                                                   \
        va_start(args, format);                                                         \
        int rc = Tracewell::LogAt(level, module, file, line, format, args);             \
        va_end(args);                                                                   \
        return rc;                                                                      \
    }

// Lower numbers are more severe: a module at level 4 writes info and warnings but not trace, which
// is 5.
TRACEWELL_LOG_FUNCTION(TRACEWELL_LogHidden, 7)
TRACEWELL_LOG_FUNCTION(TRACEWELL_LogDebug, 6)
TRACEWELL_LOG_FUNCTION(TRACEWELL_LogTrace, 5)
TRACEWELL_LOG_FUNCTION(TRACEWELL_LogInfo, 4)
TRACEWELL_LOG_FUNCTION(TRACEWELL_LogWarn, 3)
TRACEWELL_LOG_FUNCTION(TRACEWELL_LogError, 2)
TRACEWELL_LOG_FUNCTION(TRACEWELL_LogFatal, 1)
#undef TRACEWELL_LOG_FUNCTION

int TRACEWELL_SendStatisticMessage(int, int, void*, void*, void*) { return Tracewell::kNotSupported; }
int TRACEWELL_SetDiagHwnd(int, void*) { return Tracewell::kNotSupported; }
int TRACEWELL_OpenDiag(int) { return Tracewell::kNotSupported; }
int TRACEWELL_CloseDiag(int) { return Tracewell::kNotSupported; }
int TRACEWELL_OverlayCurve(int, int) { return Tracewell::kNotSupported; }
int TRACEWELL_ExportReport(int, void*) { return Tracewell::kNotSupported; }
int TRACEWELL_SetParam(int, int, void*, int) { return Tracewell::kNotSupported; }

int TRACEWELL_SetFileNameEncodeType(int type) {
    Tracewell::g_FileNameEncodeType = type;
    return Tracewell::kDone;
}

}  // extern "C"
