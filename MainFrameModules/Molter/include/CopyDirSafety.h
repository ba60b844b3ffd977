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
// Each file is written as every stored file is: beside its target, synced, renamed over it, its folder
// synced, so that a target is old or new, never missing. A safe copy keeps a journal in dstDir from
// before its first change there until its last file is in: a copy stopped half-way (its process
// killed, the power cut) leaves the journal, with which the next start undoes it
// (rollBackInterruptedCopy); a safe copy first undoes an earlier one into dstDir that was stopped.
MOLTER_EXPORT bool copyDirSafety(const QString& srcDir, const QString& dstDir, CopyMethod method,
                                 CopyDirParam* pCopyDirParam);

namespace Molter {
// Undoes a failed safe copy by its journal: each replaced file comes back from the backup, each file
// and folder the copy made goes. false (the journal stays for a later start) when a step failed.
MOLTER_EXPORT bool rollBackSafeCopy(const CopyDirParam& param, const QString& backupDir,
                                    const QString& dstDir);
// What a start does before it runs anything from dstDir (the application folder, its Upgrade
// folder): undoes a safe copy into it that was stopped before its end, then removes that copy's
// backup folder. true when there was none or it is undone whole; false (logged, the journal stays)
// when a step failed.
MOLTER_EXPORT bool rollBackInterruptedCopy(const QString& dstDir);
}  // namespace Molter
