#pragma once

// Where the engine finds the application and how long it lets outside work run; tests replace these.

#include <QString>

namespace Molter {
QString applicationDir();
QString applicationFilePath();
qint64 freeSpaceOf(const QString& path);
int archiverTimeoutMs();
// true when a test makes the copy of a file to this destination fail.
bool fileCopyFails(const QString& dstPath);
}  // namespace Molter
