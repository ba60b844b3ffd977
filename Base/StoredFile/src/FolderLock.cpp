#include "StoredFile/FolderLock.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "StoredFile/StoredFile.h"

namespace StoredFile {

const char kFolderLockName[] = "WardexLite.~wdx~lock";

namespace {

constexpr long kPollNs = 20L * 1000 * 1000;
// A holder names itself just after it took the lock: a start that finds the
// folder held and no live process named reads the name again for this long.
constexpr long kNamingMs = 2000;

struct Held {
    pid_t owner;
    int fd;
};

std::mutex g_mutex;
std::map<std::string, Held> g_held;  // by the folder's canonical path

FolderHold Fail(std::string* why, const std::string& step, int error) {
    if (why) {
        char buffer[256];
        *why = step + ": " + strerror_r(error, buffer, sizeof(buffer));
    }
    return FolderHold::Failed;
}

// Whether the process has the folder open, as its holder has while it
// lives; true when its descriptors cannot be looked at.
bool HasOpen(pid_t pid, const struct stat& folder) {
    const std::string fds = "/proc/" + std::to_string(static_cast<long>(pid)) + "/fd";
    DIR* dir = opendir(fds.c_str());
    if (dir == nullptr) return true;
    bool open = false;
    while (const dirent* entry = readdir(dir)) {
        struct stat target {};
        const std::string fd = fds + "/" + entry->d_name;
        if (entry->d_name[0] != '.' && stat(fd.c_str(), &target) == 0 && target.st_dev == folder.st_dev &&
            target.st_ino == folder.st_ino) {
            open = true;
            break;
        }
    }
    closedir(dir);
    return open;
}

// The live process the lock file names, when it may be the folder's holder;
// -1 when it names none: a holder that is about to name itself, a file that
// is gone, or a process that does not hold the folder (its id reused by
// another program since the holder that wrote it ended: it lives, and this
// process may look into it, but it has not the folder open). A process
// this one may not signal (EPERM: another account's client, in a folder two
// accounts share) is taken at its word.
pid_t Holder(const std::string& path, const struct stat& folder) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return -1;
    char text[32] = {};
    const ssize_t size = pread(fd, text, sizeof(text) - 1, 0);
    close(fd);
    if (size <= 0) return -1;
    const long number = strtol(text, nullptr, 10);
    if (number <= 0 || number > INT_MAX) return -1;
    const pid_t pid = static_cast<pid_t>(number);
    if (kill(pid, 0) != 0) return errno == ESRCH ? -1 : pid;
    return HasOpen(pid, folder) ? pid : -1;
}

// Names this process in the lock file. A new file takes the name in one
// step: a reader never finds it half written, and the file the last holder
// left (another account's, which this one may not write) is replaced, not
// written. A link or a folder of that name is nobody's to replace. The name
// only tells: a holder that cannot write it (a folder where only the owner
// of a file may replace it) holds the folder all the same, and a start that
// finds it held names no process.
void NameHolder(const std::string& path) {
    struct stat entry {};
    if (lstat(path.c_str(), &entry) == 0 && !S_ISREG(entry.st_mode)) return;
    RemoveTemporaries(path);
    char text[32];
    const int size = snprintf(text, sizeof(text), "%ld\n", static_cast<long>(getpid()));
    Replace(path, text, static_cast<size_t>(size), 0644);
}

timespec Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

long MsSince(const timespec& start) {
    const timespec now = Now();
    return (now.tv_sec - start.tv_sec) * 1000L + (now.tv_nsec - start.tv_nsec) / 1000000L;
}

}  // namespace

FolderHold HoldFolder(const std::string& folder, pid_t predecessor, int ms, pid_t* holder, std::string* why) {
    char canonical[PATH_MAX];
    if (realpath(folder.c_str(), canonical) == nullptr) return Fail(why, "find the folder " + folder, errno);
    const std::string key = canonical;
    std::lock_guard<std::mutex> guard(g_mutex);
    const auto held = g_held.find(key);
    // A forked child finds its parent's entry, and no lock with it.
    if (held != g_held.end() && held->second.owner == getpid()) return FolderHold::Taken;
    const int fd = open(key.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Fail(why, "open the folder " + key, errno);
    const std::string path = key + "/" + kFolderLockName;
    struct stat opened {};
    if (fstat(fd, &opened) != 0) {
        const int error = errno;
        close(fd);
        return Fail(why, "look at the folder " + key, error);
    }
    const timespec start = Now();
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            NameHolder(path);
            g_held[key] = {getpid(), fd};
            return FolderHold::Taken;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            const int error = errno;
            close(fd);
            return Fail(why, "lock the folder " + key, error);
        }
        const pid_t other = Holder(path, opened);
        const long waited = MsSince(start);
        const bool wait = other > 0 ? other == predecessor && waited < ms : waited < kNamingMs;
        if (!wait) {
            close(fd);
            if (holder) *holder = other;
            return FolderHold::InUse;
        }
        const timespec pause{0, kPollNs};
        nanosleep(&pause, nullptr);
    }
}

}  // namespace StoredFile
