#pragma once

#include <QString>

#include "Molter_export.h"

// Unpacks an archive with the 7z command line into outDir; true only when every entry stayed inside
// outDir and the archiver ended with exit code 0 within its time bound.
MOLTER_EXPORT bool do7z(const QString& program, const QString& archive, const QString& outDir);
MOLTER_EXPORT bool canWriteInProgramDir();
MOLTER_EXPORT qint64 getDirTotalSizeAndCount(const QString& path, int& count);
MOLTER_EXPORT qint64 getDriverRemainSize(const QString& path);

// Compares dotted version texts part by part as numbers ("1.10" is newer than "1.9"): <0, 0 or >0.
MOLTER_EXPORT int compareVersionText(const QString& left, const QString& right);
