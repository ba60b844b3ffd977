#pragma once
// Applying a staged restore at start, all or nothing across any number of
// failed starts.
//
// The restored files are written beside the live ones ("Scratch/new" in the
// staging folder). A journal ("Scratch/Journal") then lists every live file
// the restore replaces and whether it was there; only after it is on disk
// is each live file set aside ("Scratch/old") and the restored one put in
// its place. Once every file is in, the journal says so (the restore's
// commit), and the staged file, the journal and the scratch folder go. A
// start that finds a journal of a restore that was not done puts every file
// set aside back and takes away every file the restore brought before
// anything else; one that finds a done restore only clears up. What a
// restore set aside therefore stays until the restore is done or rolled
// back, and a roll-back that cannot put a file back keeps the journal for
// the next start.

#include <QByteArray>
#include <QList>
#include <QString>

namespace Groundwork {

// The backups staged in the staging folder for the next start: all data, and
// the platform configuration alone.
constexpr char kStagedAllData[] = "Import.dedata";
constexpr char kStagedPlatConfig[] = "ImportPlatConfig.dedata";

struct BackupEntry {
    QString path;  // relative to the application folder, "/" separated
    QByteArray bytes;
};

bool IsDatabaseEntry(const BackupEntry& entry);

// What an earlier start's apply left.
enum class Interrupted {
    None,        // nothing: no restore was under way
    Done,        // its files were all in: cleared up, the restore stands
    RolledBack,  // every live file is back as before it
    Stuck,       // files it set aside could not be put back (the user is told)
};

// Finishes an apply that an earlier start left (a killed process, a power
// cut, a roll-back that failed). Call it before anything reads a stored file.
Interrupted FinishInterruptedRestore();

// Whether an earlier start left an apply to finish.
bool RestoreUnderWay();

// Takes away what an apply that is over left in the staging folder (a
// start stopped while it cleared up); nothing while an apply is under way.
// The number of folders removed.
int RemoveRestoreScratch();

// Applies the entries of the staged file. Empty when all went in (the
// staged file is then removed); else what stopped it, and stuck tells
// whether files it set aside could not be put back (they are then kept for
// the next start, and the text says so).
QString ApplyRestore(const QString& staged, const QList<BackupEntry>& entries, bool& stuck);

}  // namespace Groundwork
