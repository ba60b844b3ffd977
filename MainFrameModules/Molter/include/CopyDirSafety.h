#pragma once

#include <QString>
#include <QVector>

#include "Molter_export.h"

enum CopyMethod {
    COPY_METHOD_SAFETY = 1,
    COPY_METHOD_RESTORE = 2,
};

// Owned by the caller of a safe copy: where replaced files go and what the copy created.
struct CopyDirParam {
    QString strBackupDir;
    QVector<QString> vecCreatedPath;
};

// Copies the contents of srcDir into dstDir; a safe copy backs up and records, a restore copy carries on.
MOLTER_EXPORT bool copyDirSafety(const QString& srcDir, const QString& dstDir, CopyMethod method,
                                 CopyDirParam* pCopyDirParam);

namespace Molter {
// Undoes a failed safe copy: deletes what it created, newest first, then copies the backup back.
MOLTER_EXPORT bool rollBackSafeCopy(const CopyDirParam& param, const QString& backupDir,
                                    const QString& dstDir);
}  // namespace Molter
