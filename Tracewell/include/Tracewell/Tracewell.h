// Diagnostics logger for the playback SDK: one rolling log file per module
// name, levelled, with the level and the port filter following the file
// "PlayConfig.ini" beside the library.
//
// Levels run upwards in verbosity: 1 fatal … 6 debug, 7 hidden. A writer
// writes a call whose level is at most its configured level; a new writer's
// level is 0, so it writes nothing until a level is set.
//
// Return codes: 0 done, 1 a required pointer is null, 4 no writer could be
// had for the module, -2 not supported.
#pragma once

#include "Tracewell_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Tracewell_LogPrintOptions {
    const char*
        pFilePath;  // log path prefix; the file is the prefix + ".log"; null changes only the module name
    int nFileSize;  // size limit in KB; 0 keeps the current limit; below 0 rolls over daily instead
} Tracewell_LogPrintOptions;

TRACEWELL_EXPORT int TRACEWELL_SetPrintOptions(const char* module, Tracewell_LogPrintOptions options);
TRACEWELL_EXPORT int TRACEWELL_SetPrintPort(const char* module, int port);
TRACEWELL_EXPORT int TRACEWELL_SetLogLevel(const char* module, int level);

TRACEWELL_EXPORT int TRACEWELL_LogHidden(const char* module, const char* file, int line, const char* format,
                                         ...);
TRACEWELL_EXPORT int TRACEWELL_LogDebug(const char* module, const char* file, int line, const char* format,
                                        ...);
TRACEWELL_EXPORT int TRACEWELL_LogTrace(const char* module, const char* file, int line, const char* format,
                                        ...);
TRACEWELL_EXPORT int TRACEWELL_LogInfo(const char* module, const char* file, int line, const char* format,
                                       ...);
TRACEWELL_EXPORT int TRACEWELL_LogWarn(const char* module, const char* file, int line, const char* format,
                                       ...);
TRACEWELL_EXPORT int TRACEWELL_LogError(const char* module, const char* file, int line, const char* format,
                                        ...);
TRACEWELL_EXPORT int TRACEWELL_LogFatal(const char* module, const char* file, int line, const char* format,
                                        ...);

TRACEWELL_EXPORT int TRACEWELL_SendStatisticMessage(int, int, void*, void*, void*);
TRACEWELL_EXPORT int TRACEWELL_SetDiagHwnd(int, void*);
TRACEWELL_EXPORT int TRACEWELL_OpenDiag(int);
TRACEWELL_EXPORT int TRACEWELL_CloseDiag(int);
TRACEWELL_EXPORT int TRACEWELL_OverlayCurve(int, int);
TRACEWELL_EXPORT int TRACEWELL_ExportReport(int, void*);
TRACEWELL_EXPORT int TRACEWELL_SetParam(int, int, void*, int);
TRACEWELL_EXPORT int TRACEWELL_SetFileNameEncodeType(int type);

#ifdef __cplusplus
}

namespace Tracewell {
// Set by TRACEWELL_SetFileNameEncodeType; kept for callers that read it.
TRACEWELL_EXPORT extern int g_FileNameEncodeType;
}  // namespace Tracewell
#endif
