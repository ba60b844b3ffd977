#pragma once
// One client per application folder: the lock a client takes on its folder
// before it touches a stored file of it, and holds to its end.
//
// It is a lock of the folder itself (flock on a descriptor of the folder),
// which nobody can delete while the folder exists, and which the kernel
// takes away when the last descriptor of that open folder closes, as it does
// when the process ends however it ends (a kill, a crash): no lock outlives
// its client, and no start has to guess whether a holder still lives. It
// needs no more than the right to read the folder, so that it shuts out no
// account the folder lets in. Its descriptor is closed on exec: a program the
// client starts never holds the folder.
//
// The file kFolderLockName in the folder only names the holder: the process
// id, written by the holder just after it took the lock (a new file that
// takes the name in one step, whoever left the one before; readable by every
// account, so that a start of another account that shares the folder learns
// which process holds it), which a start that finds the folder held reads.
// Deleting it, or a name the holder cannot write (a link of that name,
// another account's file in a folder where only a file's owner may replace
// it), changes nothing of the lock. A name left by an earlier holder may
// name a process that has taken its id since: a start names a process only
// while it lives and, where the start may look into it, has the folder open.
//
// Needs only the C library; every function may be called from any thread.

#include <sys/types.h>

#include <string>

#include "StoredFile_export.h"

namespace StoredFile {

// The name of the file that names the holder: "WardexLite" and the mark of
// the client's own names (StoredFile.h).
STOREDFILE_EXPORT extern const char kFolderLockName[];

enum class FolderHold {
    Taken,   // this process holds the folder (it may have held it already)
    InUse,   // another process holds it
    Failed,  // the folder cannot be found, opened or locked
};

// Takes the lock of folder for the rest of this process's life (Taken at
// once when this process holds it already; a process forked from the holder
// does not). A holder that is predecessor (a client that started this
// process while it ends: its restart, an installer it handed over to) is
// waited for, up to ms; any other holder gives InUse, with its process id in
// holder (-1 when no process that may hold the folder is named within 2 s).
// Failed says why in why.
STOREDFILE_EXPORT FolderHold HoldFolder(const std::string& folder, pid_t predecessor, int ms, pid_t* holder,
                                        std::string* why);

}  // namespace StoredFile
