// The program's own open, write, fsync, rename, unlink and kin (see
// FileSteps.h): each passes the call to the next definition (the
// sanitizer's or the C library's) and counts it when it touches the watched
// folder.
#undef _FORTIFY_SOURCE
#include "kbtest/FileSteps.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <unordered_map>

#include "kbtest/TempDir.h"
#include "kbtest/Wait.h"

namespace kbtest {
namespace {

// Set in a child only; the test process passes every call straight on.
std::atomic<bool> g_watching{false};
std::string g_root;  // the watched folder, with a trailing '/'
int g_killAt = 0;
bool g_killAfter = false;
// Or the op and a part of the path of the step to die after.
std::string g_killOp;
std::string g_killPart;
std::mutex g_mutex;
std::vector<FileStep> g_steps;
std::unordered_map<int, std::string> g_fds;  // descriptors open below the folder
pid_t g_watcher = 0;                         // the watched process (not a clone of it)

// An entry below the folder as a program started from the watched process
// found it, to tell afterwards what the program changed.
struct Entry {
    bool folder = false;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
};
using Tree = std::map<std::string, Entry>;
std::map<pid_t, Tree> g_programs;  // by the program's process id, until it is reaped

// The path relative to the folder; false when it lies elsewhere. A relative
// path is taken from the current folder, which a child makes the watched one.
bool Relative(const std::string& path, std::string& relative) {
    if (path.empty()) return false;
    if (path[0] != '/') {
        relative = path.compare(0, 2, "./") == 0 ? path.substr(2) : path;
        return true;
    }
    if (path.compare(0, g_root.size(), g_root) == 0) {
        relative = path.substr(g_root.size());
        return true;
    }
    if (path + "/" == g_root) {
        relative = ".";
        return true;
    }
    return false;
}

bool PathAt(int dirfd, const char* path, std::string& relative) {
    if (!g_watching.load() || path == nullptr) return false;
    if (path[0] == '/' || dirfd == AT_FDCWD) return Relative(path, relative);
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto it = g_fds.find(dirfd);
    if (it == g_fds.end()) return false;
    relative = it->second + "/" + path;
    return true;
}

bool Descriptor(int fd, std::string& relative) {
    if (!g_watching.load()) return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto it = g_fds.find(fd);
    if (it == g_fds.end()) return false;
    relative = it->second;
    return true;
}

void Die() { ::kill(::getpid(), SIGKILL); }

// The step's number; the process ends here when it is to die before it.
int Begin(const char* op, const std::string& path) {
    const int saved = errno;
    int step = 0;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_steps.push_back({op, path, false});
        step = static_cast<int>(g_steps.size());
    }
    if (step == g_killAt && !g_killAfter) Die();
    errno = saved;
    return step;
}

void End(int step, bool failed) {
    bool matches = false;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        FileStep& s = g_steps[static_cast<size_t>(step) - 1];
        s.failed = failed;
        matches = !g_killOp.empty() && s.op == g_killOp && s.path.find(g_killPart) != std::string::npos;
    }
    if ((step == g_killAt && g_killAfter) || matches) Die();
}

template <typename F>
F Next(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// Counts a call on a path (or a descriptor) and makes it.
template <typename Call>
auto Counted(bool watched, const char* op, const std::string& path, Call call) -> decltype(call()) {
    if (!watched) return call();
    const int step = Begin(op, path);
    const auto result = call();
    const int saved = errno;
    End(step, result < 0);
    errno = saved;
    return result;
}

// Notes a descriptor opened below the folder.
int Opened(int fd, bool watched, const std::string& path) {
    if (fd < 0 || !watched) return fd;
    const int saved = errno;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_fds[fd] = path;
    }
    errno = saved;
    return fd;
}

using OpenFn = int (*)(const char*, int, ...);
using OpenAtFn = int (*)(int, const char*, int, ...);

int OpenAt(OpenAtFn next, int dirfd, const char* path, int flags, mode_t mode) {
    std::string relative;
    const bool watched = PathAt(dirfd, path, relative);
    return Opened(Counted(watched, "open", relative, [&] { return next(dirfd, path, flags, mode); }), watched,
                  relative);
}

int OpenPath(OpenFn next, const char* path, int flags, mode_t mode) {
    std::string relative;
    const bool watched = PathAt(AT_FDCWD, path, relative);
    return Opened(Counted(watched, "open", relative, [&] { return next(path, flags, mode); }), watched,
                  relative);
}

mode_t ModeOf(int flags, va_list args) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

// Either path of a rename or a link below the folder (both are resolved).
bool EitherAt(int fromDir, const char* from, std::string& a, int toDir, const char* to, std::string& b) {
    const bool first = PathAt(fromDir, from, a);
    const bool second = PathAt(toDir, to, b);
    return first || second;
}

std::string Pair(const std::string& from, const std::string& to) { return from + " -> " + to; }

bool Same(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Every entry below the folder (links as they are), by its relative path.
// The C library's own calls here (opendir, lstat) are not counted.
void Walk(const std::string& folder, const std::string& relative, Tree& tree) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + name;
        const std::string key = relative.empty() ? name : relative + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        tree[key] = {S_ISDIR(st.st_mode), st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
        if (S_ISDIR(st.st_mode)) Walk(path, key, tree);
    }
    ::closedir(dir);
}

Tree Snapshot() {
    Tree tree;
    Walk(g_root.substr(0, g_root.size() - 1), std::string(), tree);
    return tree;
}

void Step(const char* op, const std::string& path) { End(Begin(op, path), false); }

// What a program changed below the folder while it ran, as the steps the
// watched process would have made for it: new folders (outer ones first),
// new and rewritten files (a new file is opened, then written), then what
// it removed (inner entries first). A program's writes need a sync as the
// process's own do.
void ProgramEnded(pid_t pid) {
    Tree before;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const auto it = g_programs.find(pid);
        if (it == g_programs.end()) return;
        before = std::move(it->second);
        g_programs.erase(it);
    }
    const Tree after = Snapshot();
    for (const auto& [path, entry] : after) {
        const auto old = before.find(path);
        const bool made = old == before.end();
        if (entry.folder) {
            if (made) Step("mkdir", path);
            continue;
        }
        // A file replaced under its name (a new inode, which the file system
        // may give the same number) is told as written: the steps stay the
        // same from run to run.
        if (made) Step("open", path);
        if (made || old->second.inode != entry.inode || old->second.size != entry.size ||
            !Same(old->second.modified, entry.modified) || !Same(old->second.changed, entry.changed))
            Step("write", path);
    }
    for (auto old = before.rbegin(); old != before.rend(); ++old)
        if (after.count(old->first) == 0) Step(old->second.folder ? "rmdir" : "unlink", old->first);
}

using SpawnFn = int (*)(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                        char* const[], char* const[]);

// Starts a program; one the watched process starts is looked at when it is
// reaped.
int Spawn(SpawnFn next, pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions,
          const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]) {
    const bool watched = g_watching.load() && ::getpid() == g_watcher;
    Tree before;
    if (watched) before = Snapshot();
    pid_t started = 0;
    const int result = next(&started, file, actions, attributes, argv, envp);
    if (pid) *pid = started;
    if (watched && result == 0) {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_programs[started] = std::move(before);
    }
    return result;
}

}  // namespace
}  // namespace kbtest

using kbtest::Counted;
using kbtest::Descriptor;
using kbtest::Next;
using kbtest::PathAt;

// The project builds with hidden visibility: these must be seen by every
// library of the process.
#pragma GCC visibility push(default)
extern "C" {

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = kbtest::ModeOf(flags, args);
    va_end(args);
    static const auto next = Next<kbtest::OpenFn>("open");
    return kbtest::OpenPath(next, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = kbtest::ModeOf(flags, args);
    va_end(args);
    static const auto next = Next<kbtest::OpenFn>("open64");
    return kbtest::OpenPath(next, path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = kbtest::ModeOf(flags, args);
    va_end(args);
    static const auto next = Next<kbtest::OpenAtFn>("openat");
    return kbtest::OpenAt(next, dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = kbtest::ModeOf(flags, args);
    va_end(args);
    static const auto next = Next<kbtest::OpenAtFn>("openat64");
    return kbtest::OpenAt(next, dirfd, path, flags, mode);
}

int creat(const char* path, mode_t mode) {
    static const auto next = Next<kbtest::OpenFn>("open");
    return kbtest::OpenPath(next, path, O_CREAT | O_WRONLY | O_TRUNC, mode);
}

int creat64(const char* path, mode_t mode) {
    static const auto next = Next<kbtest::OpenFn>("open64");
    return kbtest::OpenPath(next, path, O_CREAT | O_WRONLY | O_TRUNC, mode);
}

// What a fortified caller calls when it passes no mode.
int __open_2(const char* path, int flags) {
    static const auto next = Next<kbtest::OpenFn>("open");
    return kbtest::OpenPath(next, path, flags, 0);
}

int __open64_2(const char* path, int flags) {
    static const auto next = Next<kbtest::OpenFn>("open64");
    return kbtest::OpenPath(next, path, flags, 0);
}

int __openat_2(int dirfd, const char* path, int flags) {
    static const auto next = Next<kbtest::OpenAtFn>("openat");
    return kbtest::OpenAt(next, dirfd, path, flags, 0);
}

int __openat64_2(int dirfd, const char* path, int flags) {
    static const auto next = Next<kbtest::OpenAtFn>("openat64");
    return kbtest::OpenAt(next, dirfd, path, flags, 0);
}

int close(int fd) {
    static const auto next = Next<int (*)(int)>("close");
    if (kbtest::g_watching.load()) {
        std::lock_guard<std::mutex> lock(kbtest::g_mutex);
        kbtest::g_fds.erase(fd);
    }
    return next(fd);
}

ssize_t write(int fd, const void* data, size_t size) {
    static const auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
    std::string path;
    const bool watched = Descriptor(fd, path);
    return Counted(watched, "write", path, [&] { return next(fd, data, size); });
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t at) {
    static const auto next = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    std::string path;
    const bool watched = Descriptor(fd, path);
    return Counted(watched, "write", path, [&] { return next(fd, data, size, at); });
}

ssize_t pwrite64(int fd, const void* data, size_t size, off64_t at) {
    static const auto next = Next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    std::string path;
    const bool watched = Descriptor(fd, path);
    return Counted(watched, "write", path, [&] { return next(fd, data, size, at); });
}

ssize_t writev(int fd, const struct iovec* parts, int count) {
    static const auto next = Next<ssize_t (*)(int, const struct iovec*, int)>("writev");
    std::string path;
    const bool watched = Descriptor(fd, path);
    return Counted(watched, "write", path, [&] { return next(fd, parts, count); });
}

int ftruncate(int fd, off_t size) {
    static const auto next = Next<int (*)(int, off_t)>("ftruncate");
    std::string path;
    const bool watched = Descriptor(fd, path);
    return Counted(watched, "truncate", path, [&] { return next(fd, size); });
}

int ftruncate64(int fd, off64_t size) {
    static const auto next = Next<int (*)(int, off64_t)>("ftruncate64");
    std::string path;
    const bool watched = Descriptor(fd, path);
    return Counted(watched, "truncate", path, [&] { return next(fd, size); });
}

// A process killed is no power cut: what it wrote reaches the next start
// through the kernel, synced or not. The flush itself is left out below the
// watched folder (the step still counts), which spares the runs the disk's
// time.
int fsync(int fd) {
    static const auto next = Next<int (*)(int)>("fsync");
    std::string path;
    const bool watched = Descriptor(fd, path);
    return Counted(watched, "fsync", path, [&] { return watched ? 0 : next(fd); });
}

int fdatasync(int fd) {
    static const auto next = Next<int (*)(int)>("fdatasync");
    std::string path;
    const bool watched = Descriptor(fd, path);
    return Counted(watched, "fsync", path, [&] { return watched ? 0 : next(fd); });
}

int rename(const char* from, const char* to) {
    static const auto next = Next<int (*)(const char*, const char*)>("rename");
    std::string a, b;
    const bool watched = kbtest::EitherAt(AT_FDCWD, from, a, AT_FDCWD, to, b);
    return Counted(watched, "rename", kbtest::Pair(a, b), [&] { return next(from, to); });
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    static const auto next = Next<int (*)(int, const char*, int, const char*)>("renameat");
    std::string a, b;
    const bool watched = kbtest::EitherAt(fromDir, from, a, toDir, to, b);
    return Counted(watched, "rename", kbtest::Pair(a, b), [&] { return next(fromDir, from, toDir, to); });
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    static const auto next = Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    std::string a, b;
    const bool watched = kbtest::EitherAt(fromDir, from, a, toDir, to, b);
    return Counted(watched, "rename", kbtest::Pair(a, b),
                   [&] { return next(fromDir, from, toDir, to, flags); });
}

int link(const char* from, const char* to) {
    static const auto next = Next<int (*)(const char*, const char*)>("link");
    std::string a, b;
    const bool watched = kbtest::EitherAt(AT_FDCWD, from, a, AT_FDCWD, to, b);
    return Counted(watched, "link", kbtest::Pair(a, b), [&] { return next(from, to); });
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    static const auto next = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
    std::string a, b;
    const bool watched = kbtest::EitherAt(fromDir, from, a, toDir, to, b);
    return Counted(watched, "link", kbtest::Pair(a, b),
                   [&] { return next(fromDir, from, toDir, to, flags); });
}

int unlink(const char* path) {
    static const auto next = Next<int (*)(const char*)>("unlink");
    std::string relative;
    const bool watched = PathAt(AT_FDCWD, path, relative);
    return Counted(watched, "unlink", relative, [&] { return next(path); });
}

int unlinkat(int dirfd, const char* path, int flags) {
    static const auto next = Next<int (*)(int, const char*, int)>("unlinkat");
    std::string relative;
    const bool watched = PathAt(dirfd, path, relative);
    return Counted(watched, (flags & AT_REMOVEDIR) ? "rmdir" : "unlink", relative,
                   [&] { return next(dirfd, path, flags); });
}

int rmdir(const char* path) {
    static const auto next = Next<int (*)(const char*)>("rmdir");
    std::string relative;
    const bool watched = PathAt(AT_FDCWD, path, relative);
    return Counted(watched, "rmdir", relative, [&] { return next(path); });
}

int mkdir(const char* path, mode_t mode) {
    static const auto next = Next<int (*)(const char*, mode_t)>("mkdir");
    std::string relative;
    const bool watched = PathAt(AT_FDCWD, path, relative);
    return Counted(watched, "mkdir", relative, [&] { return next(path, mode); });
}

int mkdirat(int dirfd, const char* path, mode_t mode) {
    static const auto next = Next<int (*)(int, const char*, mode_t)>("mkdirat");
    std::string relative;
    const bool watched = PathAt(dirfd, path, relative);
    return Counted(watched, "mkdir", relative, [&] { return next(dirfd, path, mode); });
}

int posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]) {
    static const auto next = Next<kbtest::SpawnFn>("posix_spawn");
    return kbtest::Spawn(next, pid, path, actions, attributes, argv, envp);
}

int posix_spawnp(pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions,
                 const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]) {
    static const auto next = Next<kbtest::SpawnFn>("posix_spawnp");
    return kbtest::Spawn(next, pid, file, actions, attributes, argv, envp);
}

pid_t waitpid(pid_t pid, int* status, int options) {
    static const auto next = Next<pid_t (*)(pid_t, int*, int)>("waitpid");
    int own = 0;
    int* into = status ? status : &own;
    const pid_t reaped = next(pid, into, options);
    if (reaped > 0 && !(options & WNOWAIT) && (WIFEXITED(*into) || WIFSIGNALED(*into)))
        kbtest::ProgramEnded(reaped);
    return reaped;
}

}  // extern "C"
#pragma GCC visibility pop

namespace kbtest {
namespace {

namespace fs = std::filesystem;

constexpr int kExitDone = 0;
constexpr int kExitNoFolder = 3;

// Waits for a forked child; its wait status, or -1 when it outlived ms (it
// is then killed).
int WaitStatus(pid_t pid, int ms) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        pollfd ready{pidfd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, ms);
        ::close(pidfd);
        if (polled <= 0) ::kill(pid, SIGKILL);
    } else if (!WaitUntil([&] { return ::waitpid(pid, nullptr, WNOHANG | WNOWAIT | __WALL) != 0; }, ms)) {
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return status;
}

// Runs body in a forked child whose current folder is folder; the child
// ends with body's exit code. The wait status, or -1.
int InChild(const std::string& folder, int ms, const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (::chdir(folder.c_str()) != 0) ::_exit(kExitNoFolder);
        const int code = body();
        std::fflush(nullptr);
        ::_exit(code);
    }
    return WaitStatus(pid, ms);
}

bool ExitedWell(int status) { return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == kExitDone; }
bool Killed(int status) { return status >= 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }

std::string StatusText(int status) {
    if (status < 0) return "no end in time";
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "exit " + std::to_string(WEXITSTATUS(status));
}

bool CopyFolder(const std::string& from, const std::string& to) {
    std::error_code error;
    fs::remove_all(to, error);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    return !error;
}

// Watches the current folder from here on, killing at the step (0: never).
void Watch(int killAt, bool after) {
    char cwd[4096];
    if (::getcwd(cwd, sizeof(cwd)) == nullptr) return;
    g_root = std::string(cwd) + "/";
    g_killAt = killAt;
    g_killAfter = after;
    g_watcher = ::getpid();
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_steps.clear();
        g_programs.clear();
    }
    g_watching = true;
}

// fn's text from a child, through a file beside the folder.
std::string TextFromChild(const std::string& folder, const std::function<std::string()>& fn, int ms,
                          std::string& error) {
    const std::string resultFile = folder + ".result";
    ::unlink(resultFile.c_str());
    const int status = InChild(folder, ms, [&] {
        Watch(0, false);
        std::string text = fn();
        g_watching = false;
        return WriteFile(resultFile, text) ? kExitDone : 1;
    });
    if (!ExitedWell(status)) {
        error = "the child ended with " + StatusText(status);
        return std::string();
    }
    return ReadFile(resultFile);
}

// The next start's reading of folder, or an empty text with error set.
std::string NextStart(const SavePath& path, const std::string& folder, std::string& error) {
    return TextFromChild(folder, path.nextStart, path.childMs, error);
}

std::string StepsText(const std::vector<FileStep>& steps) {
    std::ostringstream text;
    for (const FileStep& s : steps) text << s.op << '\t' << s.failed << '\t' << s.path << '\n';
    return text.str();
}

std::vector<FileStep> ParseSteps(const std::string& text) {
    std::vector<FileStep> steps;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t tab = line.find('\t');
        const size_t second = line.find('\t', tab + 1);
        if (tab != std::string::npos && second != std::string::npos)
            steps.push_back({line.substr(0, tab), line.substr(second + 1), line[tab + 1] == '1'});
    }
    return steps;
}

// A path as one form: no "./" before it, no "/" after it.
std::string Plain(std::string path) {
    while (path.compare(0, 2, "./") == 0) path.erase(0, 2);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path.empty() ? "." : path;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : Plain(path.substr(0, slash));
}

bool IsShm(const std::string& path) {
    return path.size() > 4 && path.compare(path.size() - 4, 4, "-shm") == 0;
}

}  // namespace

bool RunKilledAfter(const std::string& folder, const std::string& op, const std::string& part,
                    const std::function<void()>& body, int ms) {
    return Killed(InChild(folder, ms, [&] {
        g_killOp = op;
        g_killPart = part;
        Watch(0, false);
        body();
        return kExitDone;
    }));
}

std::string RunInChild(const std::string& folder, const std::function<std::string()>& fn, std::string& error,
                       int ms) {
    return TextFromChild(folder, fn, ms, error);
}

std::vector<std::string> DurabilityProblems(const std::vector<FileStep>& steps) {
    std::vector<std::string> problems;
    std::set<std::string> dirty;  // written since their last sync
    // Per folder, the names made in it (by a rename, a link or mkdir) that
    // wait for its sync, with the step that made each.
    std::map<std::string, std::map<std::string, std::string>> folders;
    for (const FileStep& step : steps) {
        if (step.failed) continue;
        const std::string path = Plain(step.path);
        if (step.op == "write" || step.op == "truncate") {
            if (!IsShm(path)) dirty.insert(path);
        } else if (step.op == "fsync") {
            dirty.erase(path);
            folders.erase(path);
        } else if (step.op == "rename" || step.op == "link") {
            const size_t arrow = step.path.find(" -> ");
            const std::string from = Plain(step.path.substr(0, arrow));
            const std::string to = Plain(step.path.substr(arrow + 4));
            if (dirty.erase(from) > 0) {
                problems.push_back(from + " got its name " + to + " before it was synced");
                dirty.insert(to);
            }
            folders[FolderOf(to)][to] = step.op + " " + step.path;
        } else if (step.op == "mkdir") {
            folders[FolderOf(path)][path] = "mkdir " + step.path;
        } else if (step.op == "unlink" || step.op == "rmdir") {
            // A name that is gone again by the end needs no sync.
            dirty.erase(path);
            folders[FolderOf(path)].erase(path);
            folders.erase(path);
        }
    }
    for (const std::string& file : dirty) problems.push_back(file + " was written and not synced");
    for (const auto& folder : folders)
        for (const auto& name : folder.second)
            problems.push_back(name.second + ": its folder " + folder.first + " was not synced");
    return problems;
}

int ThreadCount() { return static_cast<int>(List("/proc/self/task").size()); }

KillTable KillAtEveryStep(const SavePath& path) {
    KillTable table;
    if (ThreadCount() != 1) {
        table.error = "the test process runs other threads: a forked child would miss them";
        return table;
    }
    TempDir base("killsteps");
    const std::string old = base / "old";
    const std::string run = base / "run";
    const std::string stepsFile = base / "steps";
    if (base.path().empty() || ::mkdir(old.c_str(), 0700) != 0) {
        table.error = "no scratch folder";
        return table;
    }
    int status = InChild(old, path.childMs, [&] {
        path.prepare();
        return kExitDone;
    });
    if (!ExitedWell(status)) {
        table.error = "making the old data ended with " + StatusText(status);
        return table;
    }
    if (!CopyFolder(old, run)) {
        table.error = "cannot copy the old data";
        return table;
    }
    table.oldState = NextStart(path, run, table.error);
    if (!table.error.empty()) return table;

    // The whole save, for its steps and the new state.
    if (!CopyFolder(old, run)) {
        table.error = "cannot copy the old data";
        return table;
    }
    status = InChild(run, path.childMs, [&] {
        Watch(0, false);
        path.save();
        g_watching = false;
        std::lock_guard<std::mutex> lock(g_mutex);
        return WriteFile(stepsFile, StepsText(g_steps)) ? kExitDone : 1;
    });
    if (!ExitedWell(status)) {
        table.error = "the whole save ended with " + StatusText(status);
        return table;
    }
    table.steps = ParseSteps(ReadFile(stepsFile));
    table.newState = NextStart(path, run, table.error);
    if (!table.error.empty()) return table;

    // Killed just before a step, the folder is as it was just after the
    // step before: the points are before the first step and after each.
    const int count = static_cast<int>(table.steps.size());
    for (int done = 0; done <= count && count > 0; ++done) {
        KillPoint point{std::max(done, 1), done > 0, table.steps[static_cast<size_t>(std::max(done, 1)) - 1],
                        std::string()};
        if (!CopyFolder(old, run)) {
            table.error = "cannot copy the old data";
            return table;
        }
        status = InChild(run, path.childMs, [&] {
            Watch(point.step, point.after);
            path.save();
            return kExitDone;
        });
        if (!Killed(status)) {
            table.error = "the save killed at step " + std::to_string(point.step) + " ended with " +
                          StatusText(status) + " (its steps differ from run to run?)";
            return table;
        }
        const std::string state = NextStart(path, run, table.error);
        if (!table.error.empty()) return table;
        point.outcome = state == table.newState ? "new" : state == table.oldState ? "old" : state;
        table.points.push_back(point);
    }
    return table;
}

std::vector<std::string> Faults(const KillTable& table, bool alwaysNew) {
    if (!table.error.empty()) return {table.error};
    std::vector<std::string> faults;
    if (table.points.empty()) faults.push_back("the save made no file step");
    if (alwaysNew != (table.oldState == table.newState))
        faults.push_back(alwaysNew ? "the next start did not finish the save" : "the save changed nothing");
    for (const KillPoint& p : table.points) {
        if (p.outcome == "old" || p.outcome == "new") continue;
        faults.push_back("killed " + std::string(p.after ? "after" : "before") + " step " +
                         std::to_string(p.step) + " (" + p.op.op + ' ' + p.op.path +
                         "), the next start found:\n" + p.outcome + "\n\nold:\n" + table.oldState +
                         "\n\nnew:\n" + table.newState);
    }
    for (const std::string& problem : DurabilityProblems(table.steps))
        faults.push_back("a power cut could undo it: " + problem);
    return faults;
}

std::string Describe(const KillTable& table, const std::string& title) {
    std::ostringstream text;
    text << title << ": " << table.steps.size() << " steps, " << table.points.size() << " kill points\n";
    for (const KillPoint& p : table.points) {
        const bool whole = p.outcome == "old" || p.outcome == "new";
        text << "  " << (p.after ? "after  " : "before ") << p.step << ' ' << p.op.op << ' ' << p.op.path
             << (p.op.failed ? " (failed)" : "") << ": " << (whole ? p.outcome : "NEITHER") << '\n';
    }
    return text.str();
}

}  // namespace kbtest
