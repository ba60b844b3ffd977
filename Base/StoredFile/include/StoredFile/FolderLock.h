#pragma once
// One client per application folder: the lock a client takes on its folder
// before it touches a stored file of it, and holds to its end.
//
// It is an fcntl lock of the open file (F_OFD_SETLK) on the file
// kFolderLockName in the folder, which the kernel takes away when the last
// descriptor of that open file closes, as it does when the process ends
// however it ends (a kill, a crash): no lock outlives its client, and no
// start has to guess whether a holder still lives. Unlike a process's record
// lock, it is not lost when some other part of the process opens and closes
// the file. Its descriptor is closed on exec: a program the client starts
// never holds the folder. The file itself stays (a start that removed it
// could lock a new file of that name beside a held one); it holds the process
// id of its holder, which a start that finds the folder held reads.
//
// Needs only the C library; every function may be called from any thread.

#include <sys/types.h>

#include <string>

#include "StoredFile_export.h"

namespace StoredFile {

// The lock file's name in the folder: "WardexLite" and the mark of the
// client's own names (StoredFile.h).
STOREDFILE_EXPORT extern const char kFolderLockName[];

enum class FolderHold {
    Taken,   // this process holds the folder (it may have held it already)
    InUse,   // another process holds it
    Failed,  // the lock file cannot be made, opened or locked
};

// Takes the lock of folder for the rest of this process's life (Taken at
// once when this process holds it already; a process forked from the holder
// does not). A holder that is predecessor (a client that started this
// process while it ends: its restart, an installer it handed over to) is
// waited for, up to ms; any other holder gives InUse, with its process id in
// holder (-1 when the file names no live process). Failed says why in why.
STOREDFILE_EXPORT FolderHold HoldFolder(const std::string& folder, pid_t predecessor, int ms, pid_t* holder,
                                        std::string* why);

}  // namespace StoredFile
