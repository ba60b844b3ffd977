#include "SpawnProcess/SpawnProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "SpawnProcess/Testing.h"

extern char** environ;

namespace {

bool g_refuseDescriptors = false;

// How often the end of a program is looked for where no process descriptor
// tells it.
constexpr int kEndPollMs = 10;
// The intermediate process of a detached start runs posix_spawn alone.
constexpr size_t kIntermediateStack = 256 * 1024;

std::string ErrorText(int error) { return std::strerror(error); }

std::string StartError(const std::string& program, const std::string& why) {
    return "cannot start " + program + ": " + why;
}

bool Fail(std::string& error, const std::string& program, const std::string& why) {
    error = StartError(program, why);
    return false;
}

void CloseDescriptor(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

bool IsOpen(int fd) { return fd >= 0 && fcntl(fd, F_GETFD) != -1; }

// The client's environment with the changes: "NAME=value" sets, "NAME"
// removes.
std::vector<std::string> ChangedEnvironment(const std::vector<std::string>& changes) {
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const std::string name = nameOf(text);
        const bool changed = std::any_of(changes.begin(), changes.end(),
                                         [&](const std::string& change) { return nameOf(change) == name; });
        if (!changed) environment.push_back(text);
    }
    for (const std::string& change : changes)
        if (change.find('=') != std::string::npos) environment.push_back(change);
    return environment;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(&text[0]);
    pointers.push_back(nullptr);
    return pointers;
}

int ProcessDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
    if (!g_refuseDescriptors) return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
#endif
    return -1;
}

// Appends what the descriptor holds now; closes it at its end.
void ReadInto(int& fd, std::string& text) {
    char buffer[65536];
    while (fd >= 0) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            if (got == 0 || errno != EAGAIN) CloseDescriptor(fd);
            return;
        }
    }
}

// Everything posix_spawn is handed for one start, and the client's ends of
// the pipes made for it.
class Launch {
public:
    Launch() = default;
    ~Launch() {
        if (m_actionsMade) posix_spawn_file_actions_destroy(&m_actions);
        if (m_attributesMade) posix_spawnattr_destroy(&m_attributes);
        CloseChildEnds();
        CloseDescriptor(inputEnd);
        CloseDescriptor(outputEnd);
        CloseDescriptor(errorsEnd);
    }
    Launch(const Launch&) = delete;
    Launch& operator=(const Launch&) = delete;

    bool Prepare(const SpawnOptions& options, bool detached, std::string& error);
    // posix_spawn's result: 0, or the error of the start.
    int Spawn(pid_t* pid) const {
        return m_searchPath ? posix_spawnp(pid, m_program.c_str(), &m_actions, &m_attributes, m_argv.data(),
                                           m_environment.data())
                            : posix_spawn(pid, m_program.c_str(), &m_actions, &m_attributes, m_argv.data(),
                                          m_environment.data());
    }
    // The program holds its copies: the client's are closed.
    void CloseChildEnds() {
        for (int& fd : m_childEnds) CloseDescriptor(fd);
    }

    // The client's ends of the Pipe streams (-1 without one); taken by
    // setting them to -1.
    int inputEnd = -1;
    int outputEnd = -1;
    int errorsEnd = -1;

private:
    struct Handing {
        int from;
        int to;
    };
    // A descriptor of the client's that the program holds a copy of.
    int ChildEnd(int fd) {
        m_childEnds.push_back(fd);
        return fd;
    }
    bool MakePipe(bool forInput, int& childEnd, int& clientEnd, std::string& error);
    bool HandOutput(SpawnStream stream, int number, const std::string& file, int& clientEnd,
                    std::vector<Handing>& handings, std::string& error);

    std::string m_program;
    bool m_searchPath = false;
    std::vector<std::string> m_argvText;
    std::vector<std::string> m_environmentText;
    std::vector<char*> m_argv;
    std::vector<char*> m_environment;
    posix_spawn_file_actions_t m_actions{};
    posix_spawnattr_t m_attributes{};
    bool m_actionsMade = false;
    bool m_attributesMade = false;
    std::vector<int> m_childEnds;
};

bool Launch::MakePipe(bool forInput, int& childEnd, int& clientEnd, std::string& error) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return Fail(error, m_program, "no pipe: " + ErrorText(errno));
    childEnd = ChildEnd(forInput ? ends[0] : ends[1]);
    clientEnd = forInput ? ends[1] : ends[0];
    // Read as it comes, never waited for in a read.
    if (!forInput) fcntl(clientEnd, F_SETFL, fcntl(clientEnd, F_GETFL) | O_NONBLOCK);
    return true;
}

bool Launch::HandOutput(SpawnStream stream, int number, const std::string& file, int& clientEnd,
                        std::vector<Handing>& handings, std::string& error) {
    const char* name = number == 1 ? "standard output" : "standard error";
    switch (stream) {
        case SpawnStream::Inherit:
        case SpawnStream::Null:
        case SpawnStream::Output:
            return true;
        case SpawnStream::Pipe: {
            int childEnd = -1;
            if (!MakePipe(false, childEnd, clientEnd, error)) return false;
            handings.push_back({childEnd, number});
            return true;
        }
        case SpawnStream::File: {
            // Opened here, as the client sees its folders: a file that cannot
            // be made is told as such, not as the program's failure.
            const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            if (fd < 0)
                return Fail(error, m_program, std::string(name) + " to " + file + ": " + ErrorText(errno));
            handings.push_back({ChildEnd(fd), number});
            return true;
        }
        case SpawnStream::Descriptor:
            break;
    }
    return Fail(error, m_program, std::string(name) + " cannot lead to a descriptor");
}

bool Launch::Prepare(const SpawnOptions& options, bool detached, std::string& error) {
    m_program = options.program;
    if (m_program.empty()) return Fail(error, "a program", "no program named");
    m_searchPath = m_program.find('/') == std::string::npos;
    if (!options.workingFolder.empty()) {
        struct stat folder {};
        if (stat(options.workingFolder.c_str(), &folder) != 0)
            return Fail(error, m_program,
                        "the working folder " + options.workingFolder + ": " + ErrorText(errno));
        if (!S_ISDIR(folder.st_mode))
            return Fail(error, m_program, "the working folder " + options.workingFolder + " is not a folder");
    }
    const bool pipes = options.input == SpawnStream::Pipe || options.output == SpawnStream::Pipe ||
                       options.errors == SpawnStream::Pipe;
    if (detached && pipes) return Fail(error, m_program, "a detached program has no pipes to the client");
    if (options.input == SpawnStream::File || options.input == SpawnStream::Output)
        return Fail(error, m_program, "standard input is the client's, /dev/null, a pipe or a descriptor");
    if (options.output == SpawnStream::Output)
        return Fail(error, m_program, "standard output cannot lead to itself");

    // The descriptors the program gets, each under its number.
    std::vector<Handing> handings;
    int highest = 2;
    for (const std::pair<int, int>& given : options.descriptors) {
        if (given.second <= 2)
            return Fail(error, m_program,
                        "descriptor " + std::to_string(given.first) + " cannot be handed as " +
                            std::to_string(given.second) + ", a standard stream");
        if (!IsOpen(given.first))
            return Fail(error, m_program, "descriptor " + std::to_string(given.first) + " is not open");
        const bool twice = std::any_of(handings.begin(), handings.end(),
                                       [&](const Handing& handing) { return handing.to == given.second; });
        if (twice) return Fail(error, m_program, "two descriptors handed as " + std::to_string(given.second));
        handings.push_back({given.first, given.second});
        highest = std::max(highest, given.second);
    }
    if (options.input == SpawnStream::Pipe) {
        int childEnd = -1;
        if (!MakePipe(true, childEnd, inputEnd, error)) return false;
        handings.push_back({childEnd, 0});
    } else if (options.input == SpawnStream::Descriptor) {
        if (!IsOpen(options.inputDescriptor))
            return Fail(error, m_program,
                        "the input's descriptor " + std::to_string(options.inputDescriptor) + " is not open");
        handings.push_back({options.inputDescriptor, 0});
    }
    if (!HandOutput(options.output, 1, options.outputFile, outputEnd, handings, error) ||
        !HandOutput(options.errors, 2, options.errorsFile, errorsEnd, handings, error))
        return false;
    // A descriptor that is also a number handed to the program would be
    // overwritten by an earlier handing: it is handed from a copy above them.
    for (Handing& handing : handings) {
        if (handing.from > highest) continue;
        const int copy = fcntl(handing.from, F_DUPFD_CLOEXEC, highest + 1);
        if (copy < 0) return Fail(error, m_program, "no descriptor: " + ErrorText(errno));
        handing.from = ChildEnd(copy);
    }

    // A step posix_spawn cannot take (a descriptor past the process's limit,
    // no memory) fails the start rather than start the program without it.
    int failed = 0;
    const auto step = [&failed](int result) {
        if (failed == 0) failed = result;
    };
    if (const int made = posix_spawn_file_actions_init(&m_actions))
        return Fail(error, m_program, ErrorText(made));
    m_actionsMade = true;
    // Each copy loses close-on-exec; the client's own keep it.
    for (const Handing& handing : handings)
        step(posix_spawn_file_actions_adddup2(&m_actions, handing.from, handing.to));
    if (options.input == SpawnStream::Null)
        step(posix_spawn_file_actions_addopen(&m_actions, 0, "/dev/null", O_RDONLY, 0));
    if (options.output == SpawnStream::Null)
        step(posix_spawn_file_actions_addopen(&m_actions, 1, "/dev/null", O_WRONLY, 0));
    if (options.errors == SpawnStream::Null)
        step(posix_spawn_file_actions_addopen(&m_actions, 2, "/dev/null", O_WRONLY, 0));
    else if (options.errors == SpawnStream::Output)
        step(posix_spawn_file_actions_adddup2(&m_actions, 1, 2));
    if (!options.workingFolder.empty())
        step(posix_spawn_file_actions_addchdir_np(&m_actions, options.workingFolder.c_str()));
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 34)
    step(posix_spawn_file_actions_addclosefrom_np(&m_actions, highest + 1));
#endif

    if (const int made = posix_spawnattr_init(&m_attributes)) return Fail(error, m_program, ErrorText(made));
    m_attributesMade = true;
    sigset_t none;
    sigemptyset(&none);
    step(posix_spawnattr_setsigmask(&m_attributes, &none));
    // (glibc clones with CLONE_VM | CLONE_VFORK whatever the flags say.)
    short flags = POSIX_SPAWN_SETSIGMASK;
    if (detached) {
        // Out of the client's session: a hang-up of the client's terminal, or
        // a signal to its process group, is not the detached program's.
        flags |= POSIX_SPAWN_SETSID;
    } else {
        // A program on the client's pipes learns of a reader gone by SIGPIPE,
        // as programs expect, even where the client ignores it.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        step(posix_spawnattr_setsigdefault(&m_attributes, &pipe));
        flags |= POSIX_SPAWN_SETSIGDEF;
    }
    step(posix_spawnattr_setflags(&m_attributes, flags));
    if (failed != 0) return Fail(error, m_program, ErrorText(failed));

    m_argvText.push_back(m_program);
    m_argvText.insert(m_argvText.end(), options.arguments.begin(), options.arguments.end());
    m_environmentText = ChangedEnvironment(options.environment);
    m_argv = Pointers(m_argvText);
    m_environment = Pointers(m_environmentText);
    return true;
}

// What the intermediate process of a detached start hands back; it writes
// into the client's memory, which it shares.
struct DetachedStart {
    const Launch* launch;
    volatile int result;
    volatile pid_t pid;
};

// The intermediate process: it shares the client's memory and runs on a
// stack of its own while the client's thread waits (CLONE_VFORK) until it
// has ended, so it only starts the program (its start's own clone leaves the
// client's memory alone too) and returns, which ends it. With every signal
// blocked, no handler of the client's runs in it; its signal actions are its
// own. Left uninstrumented: the sanitizer's marks for its frames would
// outlive its stack.
__attribute__((no_sanitize_address)) int StartAndLeave(void* argument) {
    DetachedStart* start = static_cast<DetachedStart*>(argument);
    // The program inherits it: a detached program that writes to a terminal
    // or a pipe gone with the client gets an error, and is not killed.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    pid_t pid = 0;
    const int result = start->launch->Spawn(&pid);
    start->pid = pid;
    start->result = result;
    return 0;
}

}  // namespace

namespace SpawnTesting {

void RefuseProcessDescriptors(bool refuse) { g_refuseDescriptors = refuse; }

}  // namespace SpawnTesting

std::string SpawnEnd::Text() const {
    if (!ended) return "still running";
    if (signalled) return "killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
    if (code < 0) return "ended, its exit status taken elsewhere";
    return "exit code " + std::to_string(code);
}

SpawnProcess::~SpawnProcess() {
    if (Running()) {
        kill(m_pid, SIGKILL);
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    CloseDescriptor(m_endFd);
    CloseDescriptor(m_inputFd);
    CloseDescriptor(m_outputFd);
    CloseDescriptor(m_errorsFd);
}

bool SpawnProcess::Start(const SpawnOptions& options) {
    if (m_pid != 0) {
        m_error = StartError(options.program, "this object has started a program already");
        return false;
    }
    m_error.clear();
    Launch launch;
    if (!launch.Prepare(options, false, m_error)) return false;
    pid_t pid = 0;
    const int result = launch.Spawn(&pid);
    launch.CloseChildEnds();
    if (result != 0) {
        m_error = StartError(options.program, ErrorText(result));
        return false;
    }
    m_pid = pid;
    std::swap(m_inputFd, launch.inputEnd);
    std::swap(m_outputFd, launch.outputEnd);
    std::swap(m_errorsFd, launch.errorsEnd);
    m_endFd = ProcessDescriptor(pid);
    return true;
}

void SpawnProcess::NoteEnd(int status) {
    m_end.ended = true;
    if (WIFSIGNALED(status)) {
        m_end.signalled = true;
        m_end.signal = WTERMSIG(status);
    } else if (WIFEXITED(status)) {
        m_end.code = WEXITSTATUS(status);
    }
}

bool SpawnProcess::Running() {
    if (m_pid == 0 || m_end.ended) return false;
    int status = 0;
    const pid_t reaped = waitpid(m_pid, &status, WNOHANG);
    if (reaped == 0 || (reaped < 0 && errno == EINTR)) return true;
    if (reaped == m_pid) {
        NoteEnd(status);
    } else {
        // Reaped by the kernel for a client that ignores SIGCHLD.
        m_end.ended = true;
    }
    return false;
}

void SpawnProcess::ReadAvailable() {
    ReadInto(m_outputFd, m_output);
    ReadInto(m_errorsFd, m_errors);
}

bool SpawnProcess::WaitForEnd(int ms) {
    if (m_pid == 0) return false;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(ms, 0));
    for (;;) {
        ReadAvailable();
        if (!Running()) {
            ReadAvailable();
            return true;
        }
        int wait = -1;
        if (ms >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return false;
            wait = static_cast<int>(left.count());
        }
        if (m_endFd < 0 && (wait < 0 || wait > kEndPollMs)) wait = kEndPollMs;
        pollfd watched[3];
        nfds_t count = 0;
        for (int fd : {m_endFd, m_outputFd, m_errorsFd})
            if (fd >= 0) watched[count++] = pollfd{fd, POLLIN, 0};
        if (poll(watched, count, wait) < 0 && errno != EINTR) return false;
    }
}

void SpawnProcess::CloseInput() { CloseDescriptor(m_inputFd); }

bool SpawnProcess::Kill(int signal) {
    // Not reaped yet, its process id is still its own.
    return Running() && kill(m_pid, signal) == 0;
}

bool SpawnDetached(const SpawnOptions& options, pid_t* pid, std::string* error) {
    std::string why;
    Launch launch;
    if (!launch.Prepare(options, true, why)) {
        if (error != nullptr) *error = why;
        return false;
    }
    std::unique_ptr<char[]> stack(new (std::nothrow) char[kIntermediateStack]);
    if (!stack) {
        if (error != nullptr) *error = StartError(options.program, "no memory for the start");
        return false;
    }
    const uintptr_t end = reinterpret_cast<uintptr_t>(stack.get() + kIntermediateStack);
    void* top = reinterpret_cast<void*>(end & ~static_cast<uintptr_t>(15));
    DetachedStart start{&launch, -1, 0};
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t intermediate = clone(&StartAndLeave, top, CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
    const int cloneError = errno;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    launch.CloseChildEnds();
    if (intermediate < 0) {
        if (error != nullptr) *error = StartError(options.program, "no process: " + ErrorText(cloneError));
        return false;
    }
    // It has ended already: this only reaps it (a client that ignores
    // SIGCHLD has it reaped by the kernel).
    int status = 0;
    while (waitpid(intermediate, &status, 0) < 0 && errno == EINTR) {
    }
    const int result = start.result;
    if (result != 0) {
        if (error != nullptr)
            *error = StartError(options.program, result > 0 ? ErrorText(result) : "its starter ended early");
        return false;
    }
    if (pid != nullptr) *pid = start.pid;
    return true;
}
