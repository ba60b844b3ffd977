#pragma once
// How a file that holds a user's data is written, so that neither a process
// killed at any moment nor a power cut leaves it half written or takes back
// a save the user was told of: the new content goes into a file of its own
// beside it ("<name>.~wdx~XXXXXX": the mark and six letters or digits, with
// its final mode from its first byte), is synced, renamed over the old one,
// and the folder is synced. The other changes of stored files (a move, a
// removal, a new folder) end with their folders synced as well.
//
// Every file and folder the client makes for its own work beside the user's
// files carries the mark (kMark), and nothing else is ever taken for the
// client's: a file a person names, copies or keeps beside a client file
// ("System.ini.backup", "2025.dedata.copy", "Languages.old/") is the user's.
//
// Needs only the C library. Paths are the file system's bytes (QFile's
// encodeName in Qt code). Every function may be called from any thread.
// why, when given, receives the failed step and its cause for the log.

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "StoredFile_export.h"

namespace StoredFile {

// The mode of the file a save replaces, else 0666 less the umask.
constexpr int kKeepMode = -1;

// A save written in pieces. The temporary file is made at construction;
// nothing is visible under the file's name until Commit succeeds, and a
// Writer destroyed without it takes its temporary file away.
class STOREDFILE_EXPORT Writer {
public:
    explicit Writer(const std::string& path, int mode = kKeepMode);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // false once any step failed; the later calls then do nothing.
    bool Ok() const { return m_why.empty(); }
    bool Write(const void* data, size_t size);
    // Syncs the new file, renames it over the old one and syncs the folder.
    bool Commit();
    // As Commit, for a name that is to be new: a file that took the name
    // meanwhile is never written over (false, with EEXIST).
    bool CommitAsNew();
    // Whether the new content is under the file's name: once Commit renamed
    // it, also when the folder's sync then failed (Commit false), so that a
    // power cut may still take the old content back.
    bool InPlace() const { return m_committed; }
    // The failed step and its cause; empty while all went well.
    const std::string& Why() const { return m_why; }

private:
    bool Fail(const char* step, int error);
    bool Finish(bool over);

    std::string m_path;
    std::string m_temporary;
    std::string m_why;
    int m_fd = -1;
    bool m_committed = false;
};

// Writes size bytes as the whole new content of path (a Writer in one go).
STOREDFILE_EXPORT bool Replace(const std::string& path, const void* data, size_t size, int mode = kKeepMode,
                               std::string* why = nullptr);

// Renames from over to, then syncs the folder of to (and of from when it
// is another).
STOREDFILE_EXPORT bool Move(const std::string& from, const std::string& to, std::string* why = nullptr);

// Removes a file and syncs its folder; a file that is not there (its folder
// neither) counts as removed.
STOREDFILE_EXPORT bool Remove(const std::string& path, std::string* why = nullptr);

// Syncs a file written by other means (a library that writes by its name).
STOREDFILE_EXPORT bool SyncFile(const std::string& path, std::string* why = nullptr);

// Syncs a folder, so that the names made, renamed or removed in it last.
// A file system that cannot sync a folder (some network ones) counts as
// done.
STOREDFILE_EXPORT bool SyncFolder(const std::string& folder, std::string* why = nullptr);

// Makes the folder and the missing ones above it, each synced into its
// parent.
STOREDFILE_EXPORT bool MakeFolders(const std::string& folder, std::string* why = nullptr);

// The folder of a path ("." for a bare name).
STOREDFILE_EXPORT std::string FolderOf(const std::string& path);

// The mark of the client's own working names, put after the name of the
// file or folder they serve: a dot, a tilde, "wdx" and a tilde. People do not
// type a tilde inside a name, and the tools that add one write "name~" or
// "name.~1~" (numbered backups), never this; every file system the
// application folder may lie on (FAT, NTFS and network shares included) takes
// it, and a shell needs no quotes for it.
STOREDFILE_EXPORT extern const char kMark[];

// The name of a working file or folder of the client's beside path: path,
// the mark and what (for instance "new", "old" or "lock"; never six letters
// or digits, which name a save's temporary file).
STOREDFILE_EXPORT std::string MarkedName(const std::string& path, const std::string& what);

// Whether name (a file name, no folder) is the temporary file of a save of
// the file named fileName: fileName, the mark and six letters or digits.
STOREDFILE_EXPORT bool IsTemporaryOf(const std::string& name, const std::string& fileName);

// Whether name (a file name, no folder) is the temporary file of a save of
// any file: it ends in the mark and six letters or digits.
STOREDFILE_EXPORT bool IsTemporary(const std::string& name);

// Removes the temporary files that saves of path left beside it when they
// were stopped before their end (regular files only; links and folders of
// that name are left alone). Call it only where no save of the file can be
// under way (the client holds its folder, FolderLock.h). The number removed.
STOREDFILE_EXPORT int RemoveTemporaries(const std::string& path);

}  // namespace StoredFile
