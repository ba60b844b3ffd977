#include "StoredFile/FolderLock.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace StoredFile {

const char kFolderLockName[] = "WardexLite.~wdx~lock";

namespace {

constexpr long kPollNs = 20L * 1000 * 1000;
// A holder notes its process id just after it took the lock: a start that
// finds the lock taken and no live process named in the file reads again for
// this long.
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

struct flock WholeFile(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;
}

// The live process the file names; -1 when it names none (a holder that is
// about to write its id, or a file that was never written).
pid_t Holder(int fd) {
    char text[32] = {};
    if (pread(fd, text, sizeof(text) - 1, 0) <= 0) return -1;
    const long pid = strtol(text, nullptr, 10);
    if (pid <= 0 || (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)) return -1;
    return static_cast<pid_t>(pid);
}

void NoteHolder(int fd) {
    char text[32];
    const int size = snprintf(text, sizeof(text), "%ld\n", static_cast<long>(getpid()));
    if (ftruncate(fd, 0) == 0 && pwrite(fd, text, static_cast<size_t>(size), 0) != size) {
        // A start that finds the folder held then names no process: the
        // lock, not the name, keeps the folder.
    }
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
    const std::string path = key + "/" + kFolderLockName;
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return Fail(why, "open the lock file " + path, errno);
    const timespec start = Now();
    for (;;) {
        struct flock lock = WholeFile(F_WRLCK);
        if (fcntl(fd, F_OFD_SETLK, &lock) == 0) {
            NoteHolder(fd);
            g_held[key] = {getpid(), fd};
            return FolderHold::Taken;
        }
        if (errno != EACCES && errno != EAGAIN) {
            const int error = errno;
            close(fd);
            return Fail(why, "lock " + path, error);
        }
        const pid_t other = Holder(fd);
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
