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

// What a roll-back left undone: files it set aside and could not put back
// yet, or the folders it put them back into, which could not be synced (a
// power cut may still undo the roll-back). Either keeps the journal, and
// the next start repeats the roll-back.
struct RollBackLeft {
    int files = 0;
    QString unsynced;  // why the folders could not be synced
    bool Any() const { return files > 0 || !unsynced.isEmpty(); }
};

// What an earlier start's apply left.
enum class Interrupted {
    None,        // nothing: no restore was under way
    Done,        // its files were all in: cleared up, the restore stands
    RolledBack,  // every live file is back as before it
    Stuck,       // its roll-back left something undone (the user is told)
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

// What became of an apply.
struct Applied {
    QString why;  // empty when all went in; else what stopped it
    // What its roll-back left undone (kept for the next start).
    RollBackLeft left;
    // What stopped it lasts until the user changes it (the files it replaces
    // lie on another file system than the staging folder): a later start
    // fails the same way until then.
    bool lasting = false;
};

// Applies the entries of the staged file (whose bytes have the digest).
// When all went in, the user is told what the restore brought back and what
// it left, and the staged file is removed (held back when it cannot be).
Applied ApplyRestore(const QString& staged, const QByteArray& digest, const QList<BackupEntry>& entries);

// What the user is told of a restore whose roll-back left that undone.
QString StuckText(const RollBackLeft& left);

}  // namespace Groundwork
