#include "kbqttest/GuiMain.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>

#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <map>
#include <utility>
#include <vector>

#include "KBGui/KBFocusRing.h"
#include "KBGui/Testing.h"

namespace kbqttest {
namespace {

// Filled by static objects, so before main runs.
std::vector<MainHooks>& Hooks() {
    static std::vector<MainHooks> hooks;
    return hooks;
}

std::map<std::string, std::function<int()>>& Roles() {
    static std::map<std::string, std::function<int()>> roles;
    return roles;
}

constexpr char kRoleVariable[] = "KBQTTEST_ROLE";

// What a crashed program does, with the calls a signal handler may make.

void Say(const char* text) {
    size_t length = 0;
    while (text[length]) ++length;
    (void)!write(STDERR_FILENO, text, length);
}

// Digits of a positive number into buffer (at least 12 bytes), ended by '\0'.
char* Digits(long number, char* buffer) {
    char reversed[12];
    int n = 0;
    do reversed[n++] = static_cast<char>('0' + number % 10);
    while ((number /= 10) > 0 && n < 11);
    char* out = buffer;
    while (n > 0) *out++ = reversed[--n];
    *out = '\0';
    return buffer;
}

const char* SignalName(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE";
        case SIGILL:
            return "SIGILL";
        case SIGABRT:
            return "SIGABRT";
        default:
            return "?";
    }
}

// Appends to pids the processes that /proc/<pid>/task/*/children names
// (each thread's own children), up to max in all.
void AddChildren(pid_t pid, pid_t* pids, int& count, int max) {
    char path[64] = "/proc/";
    char digits[12];
    char* end = path + 6;
    for (const char* d = Digits(pid, digits); *d;) *end++ = *d++;
    for (const char* d = "/task"; *d;) *end++ = *d++;
    *end = '\0';
    const int tasks = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tasks < 0) return;
    alignas(8) char entries[4096];
    long got;
    while ((got = syscall(SYS_getdents64, tasks, entries, sizeof entries)) > 0) {
        for (long at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            at += entry->d_reclen;
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
            char file[128];
            char* f = file;
            for (const char* d = path; *d;) *f++ = *d++;
            *f++ = '/';
            for (const char* d = entry->d_name; *d && f < file + 100;) *f++ = *d++;
            for (const char* d = "/children"; *d;) *f++ = *d++;
            *f = '\0';
            const int children = open(file, O_RDONLY | O_CLOEXEC);
            if (children < 0) continue;
            char list[1024];
            const ssize_t length = read(children, list, sizeof list - 1);
            close(children);
            long number = 0;
            for (ssize_t i = 0; i <= length; ++i) {
                if (i < length && list[i] >= '0' && list[i] <= '9') {
                    number = number * 10 + (list[i] - '0');
                } else if (number > 0) {
                    if (count < max) pids[count++] = static_cast<pid_t>(number);
                    number = 0;
                }
            }
        }
    }
    close(tasks);
}

// The processes the program started, and theirs in turn (the browser
// engine's helpers, the peers of a case), are killed: they hold the
// program's output open, and whoever reads it (ctest) would wait for its end
// long after the program died. Each is stopped before its own children are
// read, so that none starts another unseen.
void KillHelpers() {
    constexpr int kMax = 512;
    static pid_t helpers[kMax];
    int count = 0;
    AddChildren(getpid(), helpers, count, kMax);
    for (int i = 0; i < count; ++i) {
        kill(helpers[i], SIGSTOP);
        AddChildren(helpers[i], helpers, count, kMax);
    }
    for (int i = 0; i < count; ++i) kill(helpers[i], SIGKILL);
}

volatile sig_atomic_t g_crashSignal = 0;

// The program ends as the signal would have ended it.
[[noreturn]] void DieOf(int signal) {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    _exit(128 + signal);
}

// Unwinding the stack is the one step here that takes locks of the loader;
// should a crash have left one held, the program still ends in time.
void StackTooSlow(int) {
    Say("kbqttest: the stack could not be read in time\n");
    DieOf(g_crashSignal);
}

// A crash (often at the end, once every test has passed) names itself and
// leaves its stack in the test's output, then ends the program as the signal
// would have, its helpers first.
void PrintStackAndDie(int signal) {
    g_crashSignal = signal;
    char digits[12];
    Say("\nkbqttest: fatal signal ");
    Say(Digits(signal, digits));
    Say(" (");
    Say(SignalName(signal));
    Say(")\n");
    KillHelpers();
    struct sigaction action = {};
    action.sa_handler = StackTooSlow;
    sigaction(SIGALRM, &action, nullptr);
    alarm(10);
    Say("kbqttest: the stack:\n");
    void* frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
    DieOf(signal);
}

void PrintStackOnCrash() {
    // backtrace() loads its unwinder on first use, which a signal handler
    // must not be the one to do.
    void* frame[1];
    backtrace(frame, 1);
    struct sigaction action = {};
    action.sa_handler = PrintStackAndDie;
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(s, &action, nullptr);
}

}  // namespace

AddMainHooks::AddMainHooks(MainHooks hooks) { Hooks().push_back(std::move(hooks)); }

AddRole::AddRole(const char* name, std::function<int()> body) { Roles()[name] = std::move(body); }

std::string RoleEntry(const std::string& name) { return std::string(kRoleVariable) + "=" + name; }

std::unique_ptr<kbtest::Child> StartRole(const std::string& name, const std::vector<std::string>& env) {
    kbtest::ChildOptions options;
    options.env = env;
    options.env.push_back(RoleEntry(name));
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return std::make_unique<kbtest::Child>(program.toStdString(), std::vector<std::string>{}, options);
}

}  // namespace kbqttest

int main(int argc, char** argv) {
    using kbqttest::Hooks;
    kbqttest::PrintStackOnCrash();
    // ctest gives the platform; a program started by hand shows no windows
    // either.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    for (const kbqttest::MainHooks& hooks : Hooks())
        if (hooks.beforeApplication && !hooks.beforeApplication()) return 1;
    QApplication app(argc, argv);
    // As the client's application does (Launcher/src/WDXApplication.h).
    KBGUI::MarkKeyboardFocus(&app);
    KBGUI::Testing::SetHeadless(true);
    for (const kbqttest::MainHooks& hooks : Hooks())
        if (hooks.withApplication) hooks.withApplication();
    // Not handed on to the programs that the role starts.
    const QByteArray role = qgetenv(kbqttest::kRoleVariable);
    qunsetenv(kbqttest::kRoleVariable);
    int result = 1;
    if (!role.isEmpty()) {
        const auto body = kbqttest::Roles().find(role.toStdString());
        if (body != kbqttest::Roles().end()) result = body->second();
    } else {
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    for (const kbqttest::MainHooks& hooks : Hooks())
        if (hooks.afterTests) hooks.afterTests();
    return result;
}
