#pragma once
// Log lines of the framework go through Infra's filter with the module
// "NetFramework", the source name relative to the module and an empty tag.
#include "Infra/Log.h"

#define NF_LOG(level, src, ...) \
    Infra_logFilter((level), "NetFramework", (src), __func__, __LINE__, "", __VA_ARGS__)

namespace Tarsk {
namespace NetFramework {
enum { NF_FATAL = 1, NF_ERROR = 2, NF_WARN = 3, NF_INFO = 4, NF_TRACE = 5, NF_DEBUG = 6 };
}  // namespace NetFramework
}  // namespace Tarsk
