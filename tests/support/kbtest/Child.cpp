/*
 * Spawns a program in a process group of its own with its output in a temporary log, and reads
 * /proc to learn which sockets and descriptors a process holds. A positive m_pid stands for a
 * child that has not been reaped yet. Running and Wait both reap; the one that does stores the
 * result in m_code and resets m_pid to -1, so that later calls neither signal nor wait for a pid
 * the kernel may have reused. The waits on the log and on ports poll every 10 ms until their
 * bound.
 */
#include "kbtest/Child.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "kbtest/TempDir.h"
#include "kbtest/Wait.h"

extern char** environ;

namespace kbtest {

namespace {

// The environment with the "NAME=value" overrides in place of their names.
std::vector<std::string> Environment(const std::vector<std::string>& overrides) {
    std::vector<std::string> env = overrides;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        bool overridden = false;
        for (const std::string& o : overrides) {
            // The compared length takes in the '=': an override "FOO=1" compares the four
            // characters "FOO=" and so leaves "FOOBAR=2" in place.
            const size_t name = o.find('=') + 1;
            overridden = overridden || entry.compare(0, name, o, 0, name) == 0;
        }
        if (!overridden) env.push_back(entry);
    }
    return env;
}

// The pointers reach into texts, which must stay alive and unchanged until the spawn; the null at
// the end is how argv and envp mark their length.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& t : texts) out.push_back(&t[0]);
    out.push_back(nullptr);
    return out;
}

std::string LogTemplate(const std::string& program) {
    const char* tmp = std::getenv("TMPDIR");
    // Without a '/' rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept.
    const std::string base = program.substr(program.rfind('/') + 1);
    return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kbtest-" + base + "-XXXXXX";
}

// The target of a descriptor's link in a /proc fd folder, or "".
std::string LinkTarget(const std::string& fdDir, const std::string& name) {
    char target[4096];
    // readlink writes no terminating zero, so the text is built from the returned length.
    const ssize_t n = readlink((fdDir + "/" + name).c_str(), target, sizeof(target) - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

// Reaps pid within ms; kills target (a pid or a process group) when it does not end.
int Reap(pid_t pid, pid_t target, int ms) {
    int status = 0;
    pid_t reaped = 0;
    // waitpid gives 0 while the child runs, so the polling stops on its end and on an error (-1)
    // alike; 0 afterwards means that the time ran out.
    WaitUntil([&] { return (reaped = waitpid(pid, &status, WNOHANG)) != 0; }, ms, [] { usleep(10000); });
    if (reaped == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (reaped == 0) {
        kill(target, SIGKILL);
        // Collects the killed child, which would otherwise stay a zombie.
        waitpid(pid, nullptr, 0);
    }
    return -1;
}

}  // namespace

Child::Child(const std::string& program, const std::vector<std::string>& args, const ChildOptions& options) {
    std::string tmpl = LogTemplate(program);
    const int fd = mkstemp(&tmpl[0]);
    // Returning here leaves m_pid at -1 and the log path empty, so Started() is false.
    if (fd < 0) return;
    m_log = tmpl;
    int in[2] = {-1, -1};
    // Close-on-exec keeps the writing end out of the child. If the child held it too, its input
    // would not end when this process closes m_input. The copy made on descriptor 0 stays open
    // across exec.
    if (options.holdInput && pipe2(in, O_CLOEXEC) != 0) {
        close(fd);
        return;
    }
    std::vector<std::string> argvText{program};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<std::string> envText = Environment(options.env);
    std::vector<char*> argv = Pointers(argvText);
    std::vector<char*> envp = Pointers(envText);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.holdInput) {
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, fd, 1);
    if (options.quietStderr) {
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    } else {
        posix_spawn_file_actions_adddup2(&actions, fd, 2);
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group whose id is the child's own pid; this is what lets kill(-m_pid)
    // reach the processes the child starts in that group.
    posix_spawnattr_setpgroup(&attr, 0);
    if (posix_spawnp(&m_pid, program.c_str(), &actions, &attr, argv.data(), envp.data()) != 0) m_pid = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    close(fd);
    if (options.holdInput) {
        close(in[0]);
        m_input = in[1];
    }
}

Child::~Child() {
    if (m_pid > 0) {
        // A negative pid addresses the whole group; waitpid then collects the child itself.
        kill(-m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_input >= 0) close(m_input);
    if (!m_log.empty()) unlink(m_log.c_str());
}

std::string Child::Log() const { return ReadFile(m_log); }

std::string Child::LogTail(size_t maxChars) const {
    const std::string text = Log();
    return text.size() > maxChars ? text.substr(text.size() - maxChars) : text;
}

// Reaps as a side effect: once it has seen the end, the exit code is kept for a later Wait.
bool Child::Running() {
    if (m_pid <= 0) return false;
    int status = 0;
    const pid_t reaped = waitpid(m_pid, &status, WNOHANG);
    if (reaped == 0) return true;
    if (reaped == m_pid) {
        m_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        m_exited = true;
        m_pid = -1;
    }
    return false;
}

// A second call returns the stored code at once; for a child that never started that is -1.
int Child::Wait(int ms) {
    if (m_pid <= 0) return m_code;
    m_code = Reap(m_pid, -m_pid, ms);
    m_exited = true;
    m_pid = -1;
    return m_code;
}

int Child::Terminate(int ms) {
    if (m_pid > 0) kill(-m_pid, SIGTERM);
    return Wait(ms);
}

// Rereads the log at each poll and does not look at the child, so a child that ended without
// writing text uses up the whole of ms.
bool Child::WaitForLog(const std::string& text, int ms) const {
    return WaitUntil([&] { return Log().find(text) != std::string::npos; }, ms, [] { usleep(10000); });
}

bool Child::WaitHolding(Proto proto, int port, int ms) {
    // The polling also stops when the child has ended; Running has then set m_pid to -1, and the
    // last condition turns that into false.
    return WaitUntil([&] { return !Running() || HoldsPort(proto, port); }, ms, [] { usleep(10000); }) &&
           m_pid > 0;
}

bool Child::HoldsPort(Proto proto, int port) const {
    if (proto == Proto::UdpAndTcp) return HoldsPort(Proto::Udp, port) && HoldsPort(Proto::Tcp, port);
    return Holds(PortInodes(proto, port));
}

// Matches socket inodes with the links in the process's fd folder: inode 1234 is held when a link
// reads "socket:[1234]". Descendants are not looked at.
bool Child::Holds(const std::vector<unsigned long>& inodes) const {
    if (inodes.empty() || m_pid <= 0) return false;
    const std::string fdDir = "/proc/" + std::to_string(m_pid) + "/fd";
    for (const std::string& name : List(fdDir)) {
        const std::string target = LinkTarget(fdDir, name);
        for (unsigned long inode : inodes) {
            if (target == "socket:[" + std::to_string(inode) + "]") return true;
        }
    }
    return false;
}

std::string Env(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : fallback;
}

std::string SourcePath(const std::string& relative) { return Env("KB_SOURCE_DIR", "../..") + "/" + relative; }

std::string TestProgram(const std::string& name) { return Env("KB_TESTS_DIR", ".") + "/" + name; }

std::string FindProgram(const std::string& name) {
    std::stringstream dirs(Env("PATH", "/usr/bin:/bin") + ":/usr/sbin:/sbin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty entry in PATH means the current folder, as in a shell.
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::string();
}

std::vector<DynamicSymbol> DefinedDynamicSymbols(const std::string& library) {
    ChildOptions options;
    options.quietStderr = true;
    Child nm("nm", {"-D", "--defined-only", library}, options);
    std::vector<DynamicSymbol> symbols;
    if (nm.Wait(30000) != 0) return symbols;
    std::istringstream lines(nm.Log());
    // "0000000000001139 T name", or without an address for absolute symbols.
    for (std::string line; std::getline(lines, line);) {
        // In "0000000000001139 T name" the last space is at index 18, so the letter is at 17 and
        // the name starts at 19.
        const size_t space = line.find_last_of(' ');
        if (space == std::string::npos || space == 0) continue;
        symbols.push_back({line[space - 1], line.substr(space + 1)});
    }
    return symbols;
}

std::set<std::string> OpenDescriptors() {
    std::set<std::string> targets;
    for (const std::string& name : List("/proc/self/fd")) {
        if (std::atoi(name.c_str()) <= 2) continue;
        const std::string target = LinkTarget("/proc/self/fd", name);
        // A descriptor closed since the folder was listed has no link to read and is left out.
        if (!target.empty()) targets.insert(target);
    }
    return targets;
}

bool DescriptorsOfAForkedProgram(std::set<std::string>& targets) {
    targets.clear();
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    const pid_t pid = fork();
    if (pid == 0) {
        // Only what is safe after fork in a threaded process, then exec.
        dup2(out[1], 1);
        execlp("ls", "ls", "-l", "/proc/self/fd", static_cast<char*>(nullptr));
        // _exit skips the parent's exit handlers and leaves its copied stdio buffers unwritten.
        _exit(127);
    }
    // While this process held the writing end, read would never report the end of the listing.
    close(out[1]);
    std::string listing;
    char buf[4096];
    for (ssize_t n; pid > 0 && (n = read(out[0], buf, sizeof buf)) != 0;) {
        if (n > 0) listing.append(buf, static_cast<size_t>(n));
        if (n < 0 && errno != EINTR) break;
    }
    close(out[0]);
    if (WaitExit(pid, 30000) != 0) return false;
    // "lrwx------ 1 user group 64 Dec 17 00:30 7 -> socket:[1234]"
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        const size_t arrow = line.find(" -> ");
        if (arrow == std::string::npos) continue;
        // arrow is the space before "->", so the search starts at the number's last digit and
        // stops at the space in front of it.
        const size_t nameStart = line.rfind(' ', arrow - 1) + 1;
        const std::string target = line.substr(arrow + 4);
        // Leaves out the standard streams and the folder that ls itself has open for the listing.
        if (std::atoi(line.c_str() + nameStart) <= 2 || target.compare(0, 6, "/proc/") == 0) continue;
        targets.insert(target);
    }
    return true;
}

size_t CountOf(const std::set<std::string>& descriptors, const std::string& kind) {
    size_t n = 0;
    for (const std::string& d : descriptors) n += d.compare(0, kind.size(), kind) == 0 ? 1 : 0;
    return n;
}

std::set<std::string> NewDescriptors::Opened() const {
    std::set<std::string> opened;
    for (const std::string& d : OpenDescriptors())
        if (!m_before.count(d)) opened.insert(d);
    return opened;
}

bool NewDescriptors::HeldByAForkedProgram(std::string& held) const {
    held.clear();
    std::set<std::string> inherited;
    if (!DescriptorsOfAForkedProgram(inherited)) return false;
    for (const std::string& d : Opened())
        if (inherited.count(d)) held += d + " ";
    return true;
}

// A pid of -1, as a failed fork returns it, must not get through: waitpid would take any child,
// and kill would signal every process it may.
int WaitExit(pid_t pid, int ms) { return pid > 0 ? Reap(pid, pid, ms) : -1; }

}  // namespace kbtest
