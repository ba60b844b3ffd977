#pragma once
// Test seams of the Infra stand-in. No deliverable includes this header.
#include <cstdint>
#include <functional>
#include <string>
#include "Infra_export.h"

namespace Tarsk {
namespace Infra {
namespace Testing {

// Replaces the monotonic clock (microseconds); an empty function restores it.
INFRA_EXPORT void SetClock(std::function<uint64_t()> microseconds);

// Receives every line that passes the print level (in addition to the file or
// stderr); an empty function removes it.
using LogSink = std::function<void(int level, const char* module, const std::string& text)>;
INFRA_EXPORT void SetLogSink(LogSink sink);

// Runs a console command line ("ntf -v"); -1 when no command has that name.
INFRA_EXPORT int RunConsoleCommand(const std::string& line);

}  // namespace Testing
}  // namespace Infra
}  // namespace Tarsk
