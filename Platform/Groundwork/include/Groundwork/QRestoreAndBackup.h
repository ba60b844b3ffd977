#pragma once
// The client's backup engine. A backup file holds the user configuration
// ("Conf/User/") and, for all data, the user databases ("UserData/*.db") as
// one container: the magic "WDXBAK1", then entries of (relative path, size,
// bytes). Nothing is compressed or enciphered; the files are readable by
// their owner only, and the settings file's key is never put into them.
//
// A restore is staged: the chosen file is checked and copied into
// "UserData/ImportWait/", and the main window applies it at its next start,
// before any service opens a file. Every operation may be called from any
// thread; they run one at a time.

#include <QString>

#include "Groundwork_export.h"

namespace Groundwork {

class GROUNDWORK_EXPORT QRestoreAndBackup {
public:
    static QRestoreAndBackup* GetInstance();

    // Writes a backup of all data (of the platform configuration alone) into
    // the file: 0, or -1 when a file cannot be read or the file not written.
    int BackupSystemData(QString path);
    int BackupPlatformConfigSystemData(QString path);

    // Stages a backup file for the next start: false for an empty file, one
    // that is no backup (cut short, holding no entry, naming a file outside
    // the user's files or the settings file's key), or a failed copy.
    bool CopyImportWaitDir(QString path);
    // The same for a platform-configuration restore: only the user
    // configuration of the file is applied.
    bool CopyImportPlatConfigWaitDir(QString path);

    // Whether a restore waits for the next start.
    bool HasStagedImport() const;
    // Applies what is staged and removes it: true when nothing was staged or
    // everything was written. Each staged file is read and checked whole,
    // written beside the live files and swapped in only when every entry was
    // written, else nothing of it is applied. The user is told what a
    // restore brought back and what it left as it was (a platform restore
    // leaves the databases), and, when it was not applied, why: a staged file
    // that is no backup is kept as a numbered ".bad" copy, so it is not tried
    // at every start; one that could not be applied for another cause (a
    // full or failing disk, a refused folder, a live file on another file
    // system than the staging folder) stays staged for the next start. A
    // restore is applied once: its staged file never again, also where it
    // cannot be removed. The databases must be closed.
    bool ApplyStagedImport();

    // "<UserData>/ImportWait".
    static QString StagingFolder();

    QRestoreAndBackup(const QRestoreAndBackup&) = delete;
    QRestoreAndBackup& operator=(const QRestoreAndBackup&) = delete;

private:
    QRestoreAndBackup() = default;
};

}  // namespace Groundwork
