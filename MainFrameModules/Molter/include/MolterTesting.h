#pragma once

// Test seams of the upgrade engine; no production code includes this header.

#include <QString>
#include <functional>

#include "Molter_export.h"

namespace Molter {
namespace Testing {
// The application folder and program file the engine works on (empty: the running program's).
MOLTER_EXPORT void SetApplicationDir(const QString& dir);
MOLTER_EXPORT void SetApplicationFilePath(const QString& path);
// Replaces the free-space query of the volume (null: the real one).
MOLTER_EXPORT void SetFreeSpaceQuery(std::function<qint64(const QString&)> query);
// Makes copying a file of a tree to the destination path fail whenever it returns true (null: no
// failure), so that a test chooses which file of an install fails.
MOLTER_EXPORT void SetFileCopyFailure(std::function<bool(const QString& dstPath)> fail);
// Longest run of the archiver before it is killed (0: the default).
MOLTER_EXPORT void SetArchiverTimeoutMs(int ms);
}  // namespace Testing
}  // namespace Molter
