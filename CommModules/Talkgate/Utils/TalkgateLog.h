// Intercom log lines go through the base library's logger; the tag is the
// source path under the intercom folder ("Session/SipClient", ...).
#pragma once

#include "kbl/DPrintLog.h"

// A macro only because the source position must be the caller's.
#define TALKGATE_LOG(level, source, ...) \
    ::kbl::DPrintLog::instance()->Log(__FILE__, __LINE__, __func__, source, level, __VA_ARGS__)

namespace Quelt {
enum TalkgateLogLevel {
    TG_LOG_DEBUG = kbl::DPrintLog::Debug,
    TG_LOG_INFO = kbl::DPrintLog::Info,
    TG_LOG_WARN = kbl::DPrintLog::Warning,
    TG_LOG_ERROR = kbl::DPrintLog::Error,
};

// Whether a line of this level would be written: costly arguments (a printed
// message) are prepared only then.
inline bool TalkgateLogWrites(int level) { return level >= kbl::DPrintLog::instance()->MinLevel(); }
}  // namespace Quelt
