// The program's own open, write, fsync, rename, unlink and kin (see
// FileSteps.h): each passes the call to the next definition (the
// sanitizer's or the C library's) and counts it when it touches the watched
// folder. The same calls, built as a library of their own, are loaded into
// the programs a watched process starts (LD_PRELOAD), which find the run
// they belong to in their environment.
#undef _FORTIFY_SOURCE
#include "kbtest/FileStepsHooks.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace kbtest {
namespace steps {
namespace {

// Each of these is set up before any constructor of a library runs (the
// programs started load this library, whose constructor attaches).
std::atomic<bool> g_watching{false};
Shared* g_shared = nullptr;  // its root: the watched folder, with a trailing '/'
int g_traceFd = -1;
std::mutex g_mutex;
std::unordered_map<int, std::string> g_fds;      // descriptors open below the folder
std::unordered_map<FILE*, std::string> g_files;  // streams open below the folder
std::vector<Refusal> g_refusals;
// A started program's stream writes are its steps. The watched process's
// own reach the kernel later, out of sight, as the stream flushes: they are
// traced for the model of a power cut, but are no step to kill at.
bool g_streamSteps = false;

template <typename F>
F Next(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

using OpenFn = int (*)(const char*, int, ...);
using OpenAtFn = int (*)(int, const char*, int, ...);
using WriteFn = ssize_t (*)(int, const void*, size_t);

// The path relative to the folder; false when it lies elsewhere. A relative
// path is taken from the current folder, which a child makes the watched one.
bool Relative(const std::string& path, std::string& relative) {
    if (path.empty()) return false;
    if (path[0] != '/') {
        relative = path.compare(0, 2, "./") == 0 ? path.substr(2) : path;
        return true;
    }
    const std::string root = g_shared->root;
    if (path.compare(0, root.size(), root) == 0) {
        relative = path.substr(root.size());
        return true;
    }
    if (path + "/" == root) {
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

bool Stream(FILE* file, std::string& relative) {
    if (!g_watching.load() || file == nullptr) return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto it = g_files.find(file);
    if (it == g_files.end()) return false;
    relative = it->second;
    return true;
}

bool Traced() { return g_shared != nullptr && g_shared->traced != 0 && g_traceFd >= 0; }

void Die() {
    const int pid = g_shared->killPid;
    if (pid > 0 && pid != ::getpid()) ::kill(pid, SIGKILL);
    ::kill(::getpid(), SIGKILL);
}

struct Step {
    Step(Op o, std::string p) : op(o), path(std::move(p)) {}
    Op op;
    std::string path;
    std::string path2;
    int fd = -1;
    int flags = 0;
    int mode = 0;
    std::int64_t offset = 0;
    std::string data;
    int index = 0;
    bool note = false;
};

void Trace(const Step& step, bool failed) {
    RecordHead head{};
    head.index = step.index;
    head.op = step.op;
    head.failed = failed ? 1 : 0;
    head.note = step.note ? 1 : 0;
    head.fd = step.fd;
    head.flags = step.flags;
    head.mode = step.mode;
    head.offset = step.offset;
    head.pathSize = static_cast<std::uint32_t>(step.path.size());
    head.path2Size = static_cast<std::uint32_t>(step.path2.size());
    head.dataSize = step.data.size();
    std::string record(reinterpret_cast<const char*>(&head), sizeof(head));
    record += step.path;
    record += step.path2;
    record += step.data;
    static const auto write = Next<WriteFn>("write");
    const char* at = record.data();
    size_t left = record.size();
    while (left > 0) {
        const ssize_t written = write(g_traceFd, at, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        at += written;
        left -= static_cast<size_t>(written);
    }
}

// The step's number; the process ends here when it is to die before it.
void Begin(Step& step) {
    step.index = g_shared->count.fetch_add(1) + 1;
    if (step.index == g_shared->killAt && g_shared->killAfter == 0) Die();
}

void End(const Step& step, bool failed) {
    if (Traced()) Trace(step, failed);
    const std::string name = OpName(step.op);
    const std::string shown = step.path2.empty() ? step.path : step.path + " -> " + step.path2;
    const bool matches = g_shared->killOp[0] != '\0' && name == g_shared->killOp &&
                         shown.find(g_shared->killPart) != std::string::npos;
    if ((step.index == g_shared->killAt && g_shared->killAfter != 0) || matches) Die();
}

// Whether a rule makes this call fail without being made (errno set).
bool Refused(const Step& step) {
    std::lock_guard<std::mutex> lock(g_mutex);
    const std::string shown = step.path2.empty() ? step.path : step.path + " -> " + step.path2;
    for (auto it = g_refusals.begin(); it != g_refusals.end(); ++it) {
        if (it->step > 0 ? it->step != step.index
                         : it->op != OpName(step.op) ||
                               (it->whole ? shown != it->part : shown.find(it->part) == std::string::npos))
            continue;
        if (it->skip > 0) {
            --it->skip;
            continue;
        }
        const int error = it->error;
        if (it->once) g_refusals.erase(it);
        errno = error;
        return true;
    }
    return false;
}

// Counts a call on a path (or a descriptor) and makes it; noted(step,
// result) completes the step before it is traced.
template <typename Call, typename Noted>
auto Counted(bool watched, Step step, Call call, Noted noted) -> decltype(call()) {
    if (!watched) return call();
    const int saved = errno;
    Begin(step);
    if (Refused(step)) {
        const int error = errno;
        End(step, true);
        errno = error;
        return -1;
    }
    errno = saved;
    const auto result = call();
    const int after = errno;
    noted(step, result);
    End(step, result < 0);
    errno = after;
    return result;
}

template <typename Call>
auto Counted(bool watched, Step step, Call call) -> decltype(call()) {
    return Counted(watched, std::move(step), call, [](Step& s, auto result) {
        if (s.op == kOpen) s.fd = static_cast<int>(result);
    });
}

// A step on a descriptor (a size or an offset with it).
Step OnDescriptor(Op op, int fd, const std::string& path, std::int64_t offset = 0) {
    Step step{op, path};
    step.fd = fd;
    step.offset = offset;
    return step;
}

// Where a write on the descriptor lands: -1 at the end.
std::int64_t WriteOffset(int fd) {
    const int saved = errno;
    const int flags = ::fcntl(fd, F_GETFL);
    const std::int64_t at = (flags >= 0 && (flags & O_APPEND)) ? -1 : ::lseek(fd, 0, SEEK_CUR);
    errno = saved;
    return at;
}

// A write, with the bytes it wrote when traced: data(n) gives the first n.
template <typename Call, typename Data>
ssize_t CountedWrite(bool watched, int fd, const std::string& path, std::int64_t offset, Call call,
                     Data data) {
    return Counted(watched, OnDescriptor(kWrite, fd, path, offset), call, [&data](Step& s, ssize_t result) {
        if (result > 0 && Traced()) s.data = data(static_cast<size_t>(result));
    });
}

std::int64_t StreamOffset(FILE* file);

// The first n bytes a call wrote from data, for its trace.
auto FirstBytes(const void* data) {
    return [data](size_t n) { return std::string(static_cast<const char*>(data), n); };
}

// A stream's write: a step in a started program, else a traced note.
template <typename Call, typename Data>
ssize_t StreamWrite(FILE* file, const std::string& path, Call call, Data data) {
    const std::int64_t offset = StreamOffset(file);
    if (g_streamSteps) return CountedWrite(true, ::fileno(file), path, offset, call, data);
    const ssize_t result = call();
    if (result <= 0 || !Traced()) return result;
    const int saved = errno;
    Step step(kWrite, path);
    step.fd = ::fileno(file);
    step.offset = offset;
    step.data = data(static_cast<size_t>(result));
    step.index = g_shared->count.load();
    step.note = true;
    Trace(step, false);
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

// The process's file mode mask, read without changing it: umask(0) and back
// would, for that moment, let every other thread of the program make files
// and folders with no mask at all. Read by system calls of its own, which
// none of these definitions counts.
mode_t Umask() {
    const long fd = ::syscall(SYS_openat, AT_FDCWD, "/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char text[8192];
        size_t size = 0;
        for (long got = 1; got > 0 && size < sizeof text - 1; size += static_cast<size_t>(got))
            if ((got = ::syscall(SYS_read, fd, text + size, sizeof text - 1 - size)) < 0) got = 0;
        ::syscall(SYS_close, fd);
        text[size] = '\0';
        if (const char* line = std::strstr(text, "\nUmask:"))
            return static_cast<mode_t>(std::strtoul(line + 8, nullptr, 8) & 0777);
    }
    // A kernel that does not tell it (before Linux 4.7).
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// What the mask leaves of mode, for a step that is counted (the mask is read
// only then).
int Masked(mode_t mode, bool watched) { return watched ? static_cast<int>(mode & ~Umask() & 07777) : 0; }

Step OpenStep(const std::string& path, int flags, mode_t mode, bool watched = true) {
    Step step{kOpen, path};
    step.flags = flags;
    step.mode = Masked(mode, watched);
    return step;
}

int OpenAt(OpenAtFn next, int dirfd, const char* path, int flags, mode_t mode) {
    std::string relative;
    const bool watched = PathAt(dirfd, path, relative);
    return Opened(Counted(watched, OpenStep(relative, flags, mode, watched),
                          [&] { return next(dirfd, path, flags, mode); }),
                  watched, relative);
}

int OpenPath(OpenFn next, const char* path, int flags, mode_t mode) {
    std::string relative;
    const bool watched = PathAt(AT_FDCWD, path, relative);
    return Opened(
        Counted(watched, OpenStep(relative, flags, mode, watched), [&] { return next(path, flags, mode); }),
        watched, relative);
}

mode_t ModeOf(int flags, va_list args) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

// The open flags of a stream's mode ("w", "ab+", ...).
int StreamFlags(const char* mode) {
    const bool plus = std::strchr(mode, '+') != nullptr;
    switch (mode[0]) {
        case 'w':
            return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        case 'a':
            return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        default:
            return plus ? O_RDWR : O_RDONLY;
    }
}

using FopenFn = FILE* (*)(const char*, const char*);

FILE* OpenStream(FopenFn next, const char* path, const char* mode) {
    std::string relative;
    if (!PathAt(AT_FDCWD, path, relative)) return next(path, mode);
    FILE* file = nullptr;
    Counted(true, OpenStep(relative, StreamFlags(mode), 0666), [&] {
        file = next(path, mode);
        return file != nullptr ? ::fileno(file) : -1;
    });
    if (file != nullptr) {
        const int saved = errno;
        std::lock_guard<std::mutex> lock(g_mutex);
        g_files[file] = relative;
        g_fds[::fileno(file)] = relative;
        errno = saved;
    }
    return file;
}

// Where a stream's next bytes land: -1 at the end.
std::int64_t StreamOffset(FILE* file) {
    const int saved = errno;
    const int flags = ::fcntl(::fileno(file), F_GETFL);
    const std::int64_t at = (flags >= 0 && (flags & O_APPEND)) ? -1 : ::ftello(file);
    errno = saved;
    return at;
}

Step Pair(Op op, const std::string& from, const std::string& to) {
    Step step{op, from};
    step.path2 = to;
    return step;
}

// Either path of a rename or a link below the folder (both are resolved).
bool EitherAt(int fromDir, const char* from, std::string& a, int toDir, const char* to, std::string& b) {
    const bool first = PathAt(fromDir, from, a);
    const bool second = PathAt(toDir, to, b);
    return first || second;
}

// A link; one that names a file by its descriptor (an unnamed file that
// gets its name) carries the descriptor.
Step LinkStep(const char* from, const std::string& a, const std::string& b) {
    Step step = Pair(kLink, a, b);
    static const char kOwnFd[] = "/proc/self/fd/";
    if (from != nullptr && std::strncmp(from, kOwnFd, sizeof(kOwnFd) - 1) == 0)
        step.fd = std::atoi(from + sizeof(kOwnFd) - 1);
    return step;
}

// A file's mode, which no kill point needs: it goes into the trace only.
void NoteMode(bool watched, int fd, const std::string& path, mode_t mode, int result) {
    if (!watched || result != 0 || !Traced()) return;
    const int saved = errno;
    Step step{kMode, path};
    step.fd = fd;
    step.mode = static_cast<int>(mode & 07777);
    step.index = g_shared->count.load();
    step.note = true;
    Trace(step, false);
    errno = saved;
}

__attribute__((constructor)) void AttachFromEnvironment() {
    const char* file = std::getenv(kEnvironment);
    if (file == nullptr || *file == '\0') return;
    g_streamSteps = true;
    Attach(file);
}

}  // namespace

const char* OpName(std::uint8_t op) {
    static const char* const kNames[] = {"",     "open",   "write", "truncate", "fsync",   "rename",
                                         "link", "unlink", "rmdir", "mkdir",    "symlink", "mode"};
    return op < sizeof(kNames) / sizeof(kNames[0]) ? kNames[op] : "";
}

bool Attach(const std::string& sharedFile) {
    static const auto open = Next<OpenFn>("open");
    const int fd = open(sharedFile.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    void* map = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    static const auto close = Next<int (*)(int)>("close");
    close(fd);
    if (map == MAP_FAILED) return false;
    g_shared = static_cast<Shared*>(map);
    if (g_shared->traced != 0) {
        const std::string trace = std::string(g_shared->trace) + "." + std::to_string(::getpid());
        g_traceFd = open(trace.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    }
    g_watching = true;
    return true;
}

void Detach() { g_watching = false; }

void SetRefusals(const std::vector<Refusal>& refusals) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_refusals = refusals;
}

}  // namespace steps
}  // namespace kbtest

using kbtest::steps::Counted;
using kbtest::steps::CountedWrite;
using kbtest::steps::Descriptor;
using kbtest::steps::Next;
using kbtest::steps::PathAt;
using kbtest::steps::Step;
using kbtest::steps::WriteOffset;
namespace steps = kbtest::steps;

// The project builds with hidden visibility: these must be seen by every
// library of the process.
#pragma GCC visibility push(default)
extern "C" {

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = steps::ModeOf(flags, args);
    va_end(args);
    static const auto next = Next<steps::OpenFn>("open");
    return steps::OpenPath(next, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = steps::ModeOf(flags, args);
    va_end(args);
    static const auto next = Next<steps::OpenFn>("open64");
    return steps::OpenPath(next, path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = steps::ModeOf(flags, args);
    va_end(args);
    static const auto next = Next<steps::OpenAtFn>("openat");
    return steps::OpenAt(next, dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = steps::ModeOf(flags, args);
    va_end(args);
    static const auto next = Next<steps::OpenAtFn>("openat64");
    return steps::OpenAt(next, dirfd, path, flags, mode);
}

int creat(const char* path, mode_t mode) {
    static const auto next = Next<steps::OpenFn>("open");
    return steps::OpenPath(next, path, O_CREAT | O_WRONLY | O_TRUNC, mode);
}

int creat64(const char* path, mode_t mode) {
    static const auto next = Next<steps::OpenFn>("open64");
    return steps::OpenPath(next, path, O_CREAT | O_WRONLY | O_TRUNC, mode);
}

// What a fortified caller calls when it passes no mode.
int __open_2(const char* path, int flags) {
    static const auto next = Next<steps::OpenFn>("open");
    return steps::OpenPath(next, path, flags, 0);
}

int __open64_2(const char* path, int flags) {
    static const auto next = Next<steps::OpenFn>("open64");
    return steps::OpenPath(next, path, flags, 0);
}

int __openat_2(int dirfd, const char* path, int flags) {
    static const auto next = Next<steps::OpenAtFn>("openat");
    return steps::OpenAt(next, dirfd, path, flags, 0);
}

int __openat64_2(int dirfd, const char* path, int flags) {
    static const auto next = Next<steps::OpenAtFn>("openat64");
    return steps::OpenAt(next, dirfd, path, flags, 0);
}

FILE* fopen(const char* path, const char* mode) {
    static const auto next = Next<steps::FopenFn>("fopen");
    return steps::OpenStream(next, path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
    static const auto next = Next<steps::FopenFn>("fopen64");
    return steps::OpenStream(next, path, mode);
}

int fclose(FILE* file) {
    static const auto next = Next<int (*)(FILE*)>("fclose");
    if (steps::g_watching.load() && file != nullptr) {
        std::lock_guard<std::mutex> lock(steps::g_mutex);
        if (steps::g_files.erase(file) > 0) steps::g_fds.erase(::fileno(file));
    }
    return next(file);
}

// A stream's bytes count where the program hands them over: a kill later
// loses what the stream still held, as a kill just before would.
size_t fwrite(const void* data, size_t size, size_t count, FILE* file) {
    static const auto next = Next<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
    std::string path;
    if (!steps::Stream(file, path)) return next(data, size, count, file);
    size_t done = 0;
    steps::StreamWrite(
        file, path,
        [&]() -> ssize_t {
            done = next(data, size, count, file);
            return done == count || size == 0 ? static_cast<ssize_t>(done * size) : -1;
        },
        steps::FirstBytes(data));
    return done;
}

int fputs(const char* text, FILE* file) {
    static const auto next = Next<int (*)(const char*, FILE*)>("fputs");
    std::string path;
    if (!steps::Stream(file, path)) return next(text, file);
    int result = 0;
    steps::StreamWrite(
        file, path,
        [&]() -> ssize_t {
            result = next(text, file);
            return result < 0 ? -1 : static_cast<ssize_t>(std::strlen(text));
        },
        [&](size_t n) { return std::string(text, n); });
    return result;
}

int fputc(int c, FILE* file) {
    static const auto next = Next<int (*)(int, FILE*)>("fputc");
    std::string path;
    if (!steps::Stream(file, path)) return next(c, file);
    int result = 0;
    steps::StreamWrite(
        file, path,
        [&]() -> ssize_t {
            result = next(c, file);
            return result == EOF ? -1 : 1;
        },
        [&](size_t) { return std::string(1, static_cast<char>(c)); });
    return result;
}

int putc(int c, FILE* file) { return fputc(c, file); }

int close(int fd) {
    static const auto next = Next<int (*)(int)>("close");
    if (steps::g_watching.load()) {
        std::lock_guard<std::mutex> lock(steps::g_mutex);
        steps::g_fds.erase(fd);
    }
    return next(fd);
}

ssize_t write(int fd, const void* data, size_t size) {
    static const auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
    std::string path;
    const bool watched = Descriptor(fd, path);
    return CountedWrite(
        watched, fd, path, watched ? WriteOffset(fd) : 0, [&] { return next(fd, data, size); },
        steps::FirstBytes(data));
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t at) {
    static const auto next = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    std::string path;
    const bool watched = Descriptor(fd, path);
    return CountedWrite(
        watched, fd, path, at, [&] { return next(fd, data, size, at); }, steps::FirstBytes(data));
}

ssize_t pwrite64(int fd, const void* data, size_t size, off64_t at) {
    static const auto next = Next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    std::string path;
    const bool watched = Descriptor(fd, path);
    return CountedWrite(
        watched, fd, path, at, [&] { return next(fd, data, size, at); }, steps::FirstBytes(data));
}

ssize_t writev(int fd, const struct iovec* parts, int count) {
    static const auto next = Next<ssize_t (*)(int, const struct iovec*, int)>("writev");
    std::string path;
    const bool watched = Descriptor(fd, path);
    return CountedWrite(
        watched, fd, path, watched ? WriteOffset(fd) : 0, [&] { return next(fd, parts, count); },
        [&](size_t n) {
            std::string bytes;
            for (int i = 0; i < count && bytes.size() < n; ++i)
                bytes.append(static_cast<const char*>(parts[i].iov_base),
                             std::min(parts[i].iov_len, n - bytes.size()));
            return bytes;
        });
}

// A copy the kernel makes (Qt's file copy): the bytes are read back from
// the source.
ssize_t sendfile(int out, int in, off_t* offset, size_t count) {
    static const auto next = Next<ssize_t (*)(int, int, off_t*, size_t)>("sendfile");
    std::string path;
    const bool watched = Descriptor(out, path);
    const off_t from = offset != nullptr ? *offset : (watched ? ::lseek(in, 0, SEEK_CUR) : 0);
    return CountedWrite(
        watched, out, path, watched ? WriteOffset(out) : 0, [&] { return next(out, in, offset, count); },
        [&](size_t n) {
            std::string bytes(n, '\0');
            const ssize_t read = ::pread(in, &bytes[0], n, from);
            bytes.resize(read > 0 ? static_cast<size_t>(read) : 0);
            return bytes;
        });
}

ssize_t sendfile64(int out, int in, off64_t* offset, size_t count) {
    return sendfile(out, in, reinterpret_cast<off_t*>(offset), count);
}

int ftruncate(int fd, off_t size) {
    static const auto next = Next<int (*)(int, off_t)>("ftruncate");
    std::string path;
    const bool watched = Descriptor(fd, path);
    return Counted(watched, steps::OnDescriptor(steps::kTruncate, fd, path, size),
                   [&] { return next(fd, size); });
}

int ftruncate64(int fd, off64_t size) {
    static const auto next = Next<int (*)(int, off64_t)>("ftruncate64");
    std::string path;
    const bool watched = Descriptor(fd, path);
    return Counted(watched, steps::OnDescriptor(steps::kTruncate, fd, path, size),
                   [&] { return next(fd, size); });
}

// A process killed is no power cut: what it wrote reaches the next start
// through the kernel, synced or not. The flush itself is left out below the
// watched folder (the step still counts), which spares the runs the disk's
// time.
int fsync(int fd) {
    static const auto next = Next<int (*)(int)>("fsync");
    std::string path;
    const bool watched = Descriptor(fd, path);
    return Counted(watched, steps::OnDescriptor(steps::kFsync, fd, path),
                   [&] { return watched ? 0 : next(fd); });
}

int fdatasync(int fd) {
    static const auto next = Next<int (*)(int)>("fdatasync");
    std::string path;
    const bool watched = Descriptor(fd, path);
    return Counted(watched, steps::OnDescriptor(steps::kFsync, fd, path),
                   [&] { return watched ? 0 : next(fd); });
}

int rename(const char* from, const char* to) {
    static const auto next = Next<int (*)(const char*, const char*)>("rename");
    std::string a, b;
    const bool watched = steps::EitherAt(AT_FDCWD, from, a, AT_FDCWD, to, b);
    return Counted(watched, steps::Pair(steps::kRename, a, b), [&] { return next(from, to); });
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    static const auto next = Next<int (*)(int, const char*, int, const char*)>("renameat");
    std::string a, b;
    const bool watched = steps::EitherAt(fromDir, from, a, toDir, to, b);
    return Counted(watched, steps::Pair(steps::kRename, a, b),
                   [&] { return next(fromDir, from, toDir, to); });
}

// An exchange of two names is traced as its flags say (RENAME_EXCHANGE).
int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    static const auto next = Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    std::string a, b;
    const bool watched = steps::EitherAt(fromDir, from, a, toDir, to, b);
    Step step = steps::Pair(steps::kRename, a, b);
    step.flags = static_cast<int>(flags);
    return Counted(watched, step, [&] { return next(fromDir, from, toDir, to, flags); });
}

int link(const char* from, const char* to) {
    static const auto next = Next<int (*)(const char*, const char*)>("link");
    std::string a, b;
    const bool watched = steps::EitherAt(AT_FDCWD, from, a, AT_FDCWD, to, b);
    return Counted(watched, steps::LinkStep(from, a, b), [&] { return next(from, to); });
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    static const auto next = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
    std::string a, b;
    const bool watched = steps::EitherAt(fromDir, from, a, toDir, to, b);
    Step step = steps::LinkStep(from, a, b);
    if ((flags & AT_EMPTY_PATH) && from != nullptr && *from == '\0') step.fd = fromDir;
    return Counted(watched, step, [&] { return next(fromDir, from, toDir, to, flags); });
}

int symlink(const char* target, const char* path) {
    static const auto next = Next<int (*)(const char*, const char*)>("symlink");
    std::string relative;
    const bool watched = PathAt(AT_FDCWD, path, relative);
    Step step{steps::kSymlink, relative};
    step.data = target;
    return Counted(watched, step, [&] { return next(target, path); });
}

int unlink(const char* path) {
    static const auto next = Next<int (*)(const char*)>("unlink");
    std::string relative;
    const bool watched = PathAt(AT_FDCWD, path, relative);
    return Counted(watched, Step{steps::kUnlink, relative}, [&] { return next(path); });
}

int unlinkat(int dirfd, const char* path, int flags) {
    static const auto next = Next<int (*)(int, const char*, int)>("unlinkat");
    std::string relative;
    const bool watched = PathAt(dirfd, path, relative);
    return Counted(watched, Step{(flags & AT_REMOVEDIR) ? steps::kRmdir : steps::kUnlink, relative},
                   [&] { return next(dirfd, path, flags); });
}

int remove(const char* path) {
    struct stat st {};
    if (::lstat(path, &st) == 0 && S_ISDIR(st.st_mode)) return ::rmdir(path);
    return ::unlink(path);
}

int rmdir(const char* path) {
    static const auto next = Next<int (*)(const char*)>("rmdir");
    std::string relative;
    const bool watched = PathAt(AT_FDCWD, path, relative);
    return Counted(watched, Step{steps::kRmdir, relative}, [&] { return next(path); });
}

int mkdir(const char* path, mode_t mode) {
    static const auto next = Next<int (*)(const char*, mode_t)>("mkdir");
    std::string relative;
    const bool watched = PathAt(AT_FDCWD, path, relative);
    Step step{steps::kMkdir, relative};
    step.mode = steps::Masked(mode, watched);
    return Counted(watched, step, [&] { return next(path, mode); });
}

int mkdirat(int dirfd, const char* path, mode_t mode) {
    static const auto next = Next<int (*)(int, const char*, mode_t)>("mkdirat");
    std::string relative;
    const bool watched = PathAt(dirfd, path, relative);
    Step step{steps::kMkdir, relative};
    step.mode = steps::Masked(mode, watched);
    return Counted(watched, step, [&] { return next(dirfd, path, mode); });
}

int chmod(const char* path, mode_t mode) {
    static const auto next = Next<int (*)(const char*, mode_t)>("chmod");
    std::string relative;
    const bool watched = PathAt(AT_FDCWD, path, relative);
    const int result = next(path, mode);
    steps::NoteMode(watched, -1, relative, mode, result);
    return result;
}

int fchmod(int fd, mode_t mode) {
    static const auto next = Next<int (*)(int, mode_t)>("fchmod");
    std::string relative;
    const bool watched = Descriptor(fd, relative);
    const int result = next(fd, mode);
    steps::NoteMode(watched, fd, relative, mode, result);
    return result;
}

}  // extern "C"
#pragma GCC visibility pop
