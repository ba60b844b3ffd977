#pragma once

#include <QString>
#include <QVector>

#include <functional>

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
// synced, so that a target is old or new, never missing, and takes the source's mode. A safe copy keeps a
// journal in dstDir from before its first change there until its last file is in, which names every path
// (the backup folder's too) relative to dstDir, so that a folder moved or copied with its backup undoes
// itself alone; the backup folder lasts (its entry synced) before the journal names it. A copy stopped
// half-way (its process killed, the power cut) leaves the journal, with which the next start undoes it
// (rollBackInterruptedCopy); a safe copy first undoes an earlier one into dstDir that was stopped. A dstDir
// that is not there yet is made with its journal under the name "<dstDir>.~wdx~new" first, and takes its
// name in one step. A copy whose files are all in but whose last folder sync failed is done (true), and
// logged as saved, not yet safe from a power cut.
MOLTER_EXPORT bool copyDirSafety(const QString& srcDir, const QString& dstDir, CopyMethod method,
                                 CopyDirParam* pCopyDirParam);

namespace Molter {
// Undoes a failed safe copy by its journal: each replaced file comes back from the backup, each file
// and folder the copy made goes. false (the journal stays for a later start) when a step failed.
MOLTER_EXPORT bool rollBackSafeCopy(const CopyDirParam& param, const QString& backupDir,
                                    const QString& dstDir);
// What a start does before it runs anything from dstDir (the application folder, its Upgrade
// folder): undoes a safe copy into it that was stopped before its end, then removes that copy's
// backup folder, and removes backupDir (the caller's own backup folder of its copies into dstDir, when
// it gives one) once no journal names it. true when there was none or it is undone whole; false
// (logged, the journal stays) when a step failed, or when the journal's backup folder is missing (the
// files the copy replaced cannot be put back: the journal waits for it).
MOLTER_EXPORT bool rollBackInterruptedCopy(const QString& dstDir, const QString& backupDir = QString());
// A copy into dstDir stopped before its end that cannot be undone because the backup folder its journal
// names is missing (deleted by hand, or the folder moved or copied without it): dstDir stays partly new.
// tell is given that backup folder the first time a start asks of the copy; the journal then notes that
// the user was told, and later starts are not told again. true while such a copy is there.
MOLTER_EXPORT bool tellStuckCopy(const QString& dstDir, const std::function<void(const QString&)>& tell);
}  // namespace Molter
