/*
 * Saves a file whole or not at all: the content goes to a marked temporary file beside the target,
 * is synced, and only then takes the target's name by a rename. A Writer opens the temporary when
 * constructed, Write appends to it, Commit or CommitAsNew puts it in place, and the destructor
 * deletes one that was not committed. The free functions move, remove and make entries and sync
 * the folder concerned, since a changed name lasts a power cut only once its folder is synced. The
 * mark in the name is what later tells leftovers from the user's own files.
 */
#include "StoredFile/StoredFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace StoredFile {

const char kMark[] = ".~wdx~";

namespace {

constexpr size_t kTemporaryChars = 6;
// Leaves out the terminating null: the mark counts 6, so a temporary's name is 12 characters
// longer than its file's.
constexpr size_t kMarkChars = sizeof(kMark) - 1;
constexpr int kNameTries = 100;

std::string Cause(const char* step, const std::string& path, int error) {
    char buffer[256];
    // The GNU strerror_r may return a text of its own and leave the buffer unused, so its result
    // is what counts.
    return std::string(step) + " " + path + ": " + strerror_r(error, buffer, sizeof(buffer));
}

bool Failed(std::string* why, const char* step, const std::string& path, int error) {
    if (why) *why = Cause(step, path, error);
    // Set again because building the message may have changed errno, which callers may read after
    // a false.
    errno = error;
    return false;
}

bool IsNameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Six letters or digits after the mark: saves of one file under way at once
// (several threads) take names of their own.
std::string RandomSuffix() {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::atomic<unsigned> counter{0};
    unsigned char bytes[kTemporaryChars];
    if (getrandom(bytes, sizeof(bytes), 0) != static_cast<ssize_t>(sizeof(bytes))) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        // Without random bytes, the counter keeps apart two threads that read the same clock value
        // in one process.
        unsigned long mix = static_cast<unsigned long>(now.tv_nsec) ^
                            (static_cast<unsigned long>(getpid()) << 16) ^ (++counter * 2654435761u);
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(mix);
            mix = mix * 6364136223846793005ul + 1442695040888963407ul;
        }
    }
    std::string suffix(kTemporaryChars, 'x');
    // The divisor is 62, without the null: a byte of 200 gives index 14, an 'o'.
    for (size_t i = 0; i < kTemporaryChars; ++i) suffix[i] = kChars[bytes[i] % (sizeof(kChars) - 1)];
    return suffix;
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The mode the new file takes, or -1: whatever open gives (0666 less the
// umask).
int TargetMode(const std::string& path, int mode) {
    if (mode != kKeepMode) return mode;
    struct stat old {};
    if (stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) return static_cast<int>(old.st_mode & 07777);
    return -1;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Puts the temporary file under a name that is not there; a file system that
// cannot rename so links it there instead.
int RenameAsNew(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // Only these errors mean that the flag or the call is not supported. The link that follows
    // also fails with EEXIST on a taken name, so neither way writes over a file.
    if (errno != EINVAL && errno != ENOSYS) return -1;
    if (link(from.c_str(), to.c_str()) != 0) return -1;
    unlink(from.c_str());
    return 0;
}

}  // namespace

Writer::Writer(const std::string& path, int mode) : m_path(path) {
    const int target = TargetMode(path, mode);
    for (int i = 0; i < kNameTries && m_fd < 0; ++i) {
        m_temporary = MarkedName(path, RandomSuffix());
        // O_EXCL refuses a name already there, and the loop then draws another. A known mode
        // starts as 0600, so the file is never more open than asked before fchmod, which the umask
        // does not touch.
        m_fd = open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, target < 0 ? 0666 : 0600);
        if (m_fd < 0 && errno != EEXIST) break;
    }
    if (m_fd < 0) {
        const int error = errno;
        // With the name cleared, the destructor cannot unlink a file that this writer did not
        // create.
        m_temporary.clear();
        Fail("create a file beside", error);
        return;
    }
    if (target >= 0 && fchmod(m_fd, static_cast<mode_t>(target)) != 0) Fail("set the mode of", errno);
}

Writer::~Writer() {
    if (m_fd >= 0) close(m_fd);
    if (!m_committed && !m_temporary.empty()) unlink(m_temporary.c_str());
}

bool Writer::Fail(const char* step, int error) {
    // The first failure is the one reported; later ones change only errno.
    if (m_why.empty()) m_why = Cause(step, m_path, error);
    errno = error;
    return false;
}

bool Writer::Write(const void* data, size_t size) {
    if (!Ok()) return false;
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(m_fd, at, size);
        if (written < 0 && errno == EINTR) continue;
        // A write of 0 sets no errno and would repeat without end, so it counts as a full disk.
        if (written <= 0) return Fail("write", written < 0 ? errno : ENOSPC);
        at += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool Writer::Commit() { return Finish(true); }

bool Writer::CommitAsNew() { return Finish(false); }

bool Writer::Finish(bool over) {
    if (!Ok() || m_committed) return Ok();
    // The content must be on disk before the rename, or a power cut could leave the name on an
    // incomplete file.
    if (fsync(m_fd) != 0) return Fail("sync", errno);
    const int fd = m_fd;
    // Given up before close, which on Linux frees the number even when it fails; a second close
    // could hit a file another thread has opened since.
    m_fd = -1;
    if (close(fd) != 0) return Fail("close", errno);
    if ((over ? rename(m_temporary.c_str(), m_path.c_str()) : RenameAsNew(m_temporary, m_path)) != 0)
        return Fail("rename onto", errno);
    // Set before the folder is synced: the temporary's name is gone by now, whatever the sync
    // brings.
    m_committed = true;
    std::string why;
    if (!SyncFolder(FolderOf(m_path), &why)) {
        m_why = why;
        return false;
    }
    return true;
}

bool Replace(const std::string& path, const void* data, size_t size, int mode, std::string* why) {
    Writer writer(path, mode);
    // A writer that failed to open refuses the Write, so this covers that case too.
    if (writer.Write(data, size) && writer.Commit()) return true;
    if (why) *why = writer.Why();
    return false;
}

bool Move(const std::string& from, const std::string& to, std::string* why) {
    if (rename(from.c_str(), to.c_str()) != 0) return Failed(why, "rename", from + " onto " + to, errno);
    const std::string folder = FolderOf(to);
    // The new name is synced before the old one's removal, and a move within one folder needs a
    // single sync. False can therefore also mean that the move was made.
    if (!SyncFolder(folder, why)) return false;
    return FolderOf(from) == folder || SyncFolder(FolderOf(from), why);
}

bool Remove(const std::string& path, std::string* why) {
    if (unlink(path.c_str()) == 0) return SyncFolder(FolderOf(path), why);
    // A file already gone counts as removed.
    return errno == ENOENT || Failed(why, "remove", path, errno);
}

bool SyncFile(const std::string& path, std::string* why) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Failed(why, "open", path, errno);
    const bool synced = fsync(fd) == 0;
    const int error = errno;
    close(fd);
    return synced || Failed(why, "sync", path, error);
}

bool SyncFolder(const std::string& folder, std::string* why) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Failed(why, "open the folder", folder, errno);
    // Some file systems cannot sync a folder and answer with these errors; that is taken as done.
    const bool synced = fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
    const int error = errno;
    close(fd);
    return synced || Failed(why, "sync the folder", folder, error);
}

bool MakeFolders(const std::string& folder, std::string* why) {
    if (folder.empty() || IsFolder(folder)) return true;
    const std::string parent = FolderOf(folder);
    // "/" and "." are their own parents, which ends the recursion.
    if (parent != folder && !MakeFolders(parent, why)) return false;
    // Another process may have made the folder since the check above.
    if (mkdir(folder.c_str(), 0777) != 0 && !(errno == EEXIST && IsFolder(folder)))
        return Failed(why, "make the folder", folder, errno);
    return SyncFolder(parent, why);
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    while (slash != std::string::npos && slash > 0 && slash + 1 == path.size())
        slash = path.rfind('/', slash - 1);
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string MarkedName(const std::string& path, const std::string& what) { return path + kMark + what; }

bool IsTemporary(const std::string& name) {
    // The min keeps the subtraction from wrapping on short names. "a.~wdx~Ab3xYz" has 13
    // characters and leaves a stem of 1; 12 or fewer leave 0 and are refused.
    const size_t stem = name.size() - std::min(name.size(), kMarkChars + kTemporaryChars);
    return stem > 0 && IsTemporaryOf(name, name.substr(0, stem));
}

bool IsTemporaryOf(const std::string& name, const std::string& fileName) {
    if (fileName.empty() || name.size() != fileName.size() + kMarkChars + kTemporaryChars) return false;
    if (name.compare(0, fileName.size(), fileName) != 0 ||
        name.compare(fileName.size(), kMarkChars, kMark) != 0)
        return false;
    for (size_t i = fileName.size() + kMarkChars; i < name.size(); ++i)
        if (!IsNameChar(name[i])) return false;
    return true;
}

// Call it while no save of the file is under way, as that save's temporary matches too.
int RemoveTemporaries(const std::string& path) {
    const std::string folder = FolderOf(path);
    const std::string fileName = NameOf(path);
    DIR* dir = opendir(folder.c_str());
    if (!dir) return 0;
    int removed = 0;
    while (const dirent* entry = readdir(dir)) {
        if (!IsTemporaryOf(entry->d_name, fileName)) continue;
        const std::string file = folder + "/" + entry->d_name;
        struct stat st {};
        // lstat does not follow links, so a link with a matching name is left alone.
        if (lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && unlink(file.c_str()) == 0) ++removed;
    }
    closedir(dir);
    if (removed > 0) SyncFolder(folder);
    return removed;
}

}  // namespace StoredFile
