#pragma once
// Applying a staged restore at start, all or nothing across any number of
// failed starts, and once.
//
// The restored files are written beside the live ones ("Scratch/new" in the
// staging folder). A journal ("Scratch/Journal") then lists every live file
// the restore replaces and whether it was there; only after it is on disk
// is each live file set aside ("Scratch/old"), and only once every set-aside
// lasts a power cut is the first restored one put in place. Once every file
// is in, the journal says so (the restore's commit); the notice of what the
// restore brought back is kept (StartNotices.h), and the staged file, then
// the journal and the scratch folder go. A start that finds a journal of a
// restore that was not done puts every file set aside back and takes away
// every file the restore brought before anything else; one that finds a done
// restore only clears up, and never applies its staged file again: a staged
// file that cannot be removed stays with the journal, and the user is told.
// What a restore set aside therefore stays until the restore is done or
// rolled back, and a roll-back that cannot put a file back keeps the journal
// for the next start.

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
    Held,        // done, but its staged file cannot be removed: it is not
                 // applied again, nor any other while it stays (the user is told)
};

// Finishes an apply that an earlier start left (a killed process, a power
// cut, a roll-back that failed, a staged file that could not be removed).
// Call it before anything reads a stored file.
Interrupted FinishInterruptedRestore();

// Whether an earlier start left an apply to finish.
bool RestoreUnderWay();

// Takes away what an apply that is over left in the staging folder (a
// start stopped while it cleared up); nothing while an apply is under way.
// The number of folders removed.
int RemoveRestoreScratch();

// Applies the entries of the staged file (whose bytes have the digest).
// Empty when all went in: the user is told what the restore brought back and
// what it left, and the staged file is removed (held back when it cannot
// be). Else what stopped it, with left the number of files it set aside that
// could not be put back (they are then kept for the next start).
QString ApplyRestore(const QString& staged, const QByteArray& digest, const QList<BackupEntry>& entries,
                     int& left);

// What the user is told of a restore that set files aside and could not put
// left of them back.
QString StuckText(int left);

}  // namespace Groundwork
