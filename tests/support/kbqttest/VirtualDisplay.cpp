#include "kbqttest/VirtualDisplay.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kbtest/Child.h"
#include "kbtest/TempDir.h"
#include "kbtest/Wait.h"

extern char** environ;

namespace kbqttest {

namespace {

// Ends, once this program has ended however it ended (a failed case, a
// crash, a kill by ctest), every process that carries its mark in its
// environment, and removes the files and folders it was told of (the
// servers' logs, the runtime folder). The servers' own process groups are
// not enough: the accessibility registry is started by its bus, leaves its
// parent, and outlives the bus. A shell in a session of its own, no child of
// this program, reads a pipe whose writing end only this program holds: the
// end of its input is this program's end.
const char kReaperScript[] =
    "( mark=$1; shift\n"
    "  while read -r path; do set -- \"$@\" \"$path\"; done\n"
    "  for round in 1 2; do\n"
    "    for file in $(grep -lzxF -- \"$mark\" /proc/[0-9]*/environ 2>/dev/null); do\n"
    "      pid=${file#/proc/}; kill -KILL \"${pid%/environ}\" 2>/dev/null\n"
    "    done\n"
    "  done\n"
    "  if [ $# -gt 0 ]; then rm -rf -- \"$@\"; fi\n"
    ") <&3 3<&- &\n";

struct Reaper {
    std::string mark;
    int input = -1;
};

Reaper& TheReaper() {
    static Reaper reaper;
    return reaper;
}

// The mark every server is started with (and what they start inherits);
// the reaper started on first use.
const std::string& Mark() {
    Reaper& reaper = TheReaper();
    if (!reaper.mark.empty()) return reaper.mark;
    const long long now = std::chrono::steady_clock::now().time_since_epoch().count();
    reaper.mark = "KBQTTEST_SERVERS_OF=" + std::to_string(getpid()) + "." + std::to_string(now);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        perror("the servers' reaper");
        return reaper.mark;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], 3);
    for (int fd = 0; fd < 3; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    std::vector<std::string> argvText{"sh", "-c", kReaperScript, "reaper", reaper.mark};
    std::vector<char*> argv;
    for (std::string& text : argvText) argv.push_back(&text[0]);
    argv.push_back(nullptr);
    pid_t shell = -1;
    if (posix_spawn(&shell, "/bin/sh", &actions, &attr, argv.data(), environ) == 0) {
        // The shell leaves the reaper behind and ends at once.
        waitpid(shell, nullptr, 0);
        reaper.input = ends[1];
    } else {
        perror("the servers' reaper");
        close(ends[1]);
    }
    close(ends[0]);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return reaper.mark;
}

// A file or folder the reaper removes.
void Reap(const std::string& path) {
    const std::string line = path + "\n";
    if (TheReaper().input >= 0 && write(TheReaper().input, line.data(), line.size()) < 0)
        perror("the servers' reaper");
}

// A server or a helper, marked for the reaper, its log told to it.
std::unique_ptr<kbtest::Child> Start(const std::string& program, const std::vector<std::string>& args,
                                     std::vector<std::string> env = {}) {
    kbtest::ChildOptions options;
    options.quietStderr = true;
    env.push_back(Mark());
    options.env = std::move(env);
    auto child = std::make_unique<kbtest::Child>(program, args, options);
    Reap(child->LogPath());
    return child;
}

// Each ends with the program, after the application has gone (and, should
// the program not get there, by the reaper).
struct Servers {
    std::unique_ptr<kbtest::Child> display;
    std::unique_ptr<kbtest::TempDir> runtime;
    std::unique_ptr<kbtest::Child> session;
    std::unique_ptr<kbtest::Child> launcher;
};
Servers& Started() {
    static Servers servers;
    return servers;
}

// The first match of pattern's group in the child's output, waited for.
std::string Printed(kbtest::Child& child, const char* pattern) {
    std::string found;
    const QRegularExpression expression(QString::fromLatin1(pattern), QRegularExpression::MultilineOption);
    kbtest::WaitUntil(
        [&] {
            const QRegularExpressionMatch match = expression.match(QString::fromStdString(child.Log()));
            if (match.hasMatch()) found = match.captured(1).toStdString();
            return !found.empty() || !child.Running();
        },
        60000);
    return found;
}

// The accessibility bus's address, as its launcher answers it ("" while none).
std::string ReaderBusAddress() {
    const auto ask = Start("dbus-send", {"--session", "--dest=org.a11y.Bus", "--print-reply", "/org/a11y/bus",
                                         "org.a11y.Bus.GetAddress"});
    ask->Wait(10000);
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("string \"([^\"]+)\"")).match(QString::fromStdString(ask->Log()));
    return match.hasMatch() ? match.captured(1).toStdString() : std::string();
}

}  // namespace

bool StartVirtualDisplay() {
    Servers& servers = Started();
    // -noreset: the server keeps its root window's properties (the reader's
    // bus, AT_SPI_BUS) when its last client leaves, before the application
    // connects.
    servers.display =
        Start("Xvfb", {"-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"});
    const std::string number = Printed(*servers.display, "^(\\d+)$");
    if (number.empty()) {
        fprintf(stderr, "Xvfb did not start\n");
        return false;
    }
    qputenv("DISPLAY", QByteArray(":") + QByteArray::fromStdString(number));
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

bool StartReaderBus() {
    Servers& servers = Started();
    Mark();
    servers.runtime = std::make_unique<kbtest::TempDir>("runtime");
    if (servers.runtime->path().empty()) return false;
    Reap(servers.runtime->path());
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(servers.runtime->path()));
    // The accessibility bus's launcher puts the bus's socket in the cache
    // folder: this program's own, apart from every other program's bus (the
    // session bus's too, which may start a launcher of its own when asked
    // for the bus before the one below has taken its name).
    const std::string cache = "XDG_CACHE_HOME=" + servers.runtime->path();
    servers.session = Start("dbus-daemon", {"--session", "--nofork", "--print-address=1"}, {cache});
    const std::string address = Printed(*servers.session, "^(unix:.+)$");
    if (address.empty()) {
        fprintf(stderr, "the session bus did not start\n");
        return false;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(address));
    servers.launcher = Start("/usr/libexec/at-spi-bus-launcher", {"--launch-immediately"}, {cache});
    std::string bus;
    kbtest::WaitUntil([&] { return !(bus = ReaderBusAddress()).empty(); }, 60000);
    if (bus.empty()) {
        fprintf(stderr, "the accessibility bus did not come up\n");
        return false;
    }
    // The bus's registry up before any program's bridge asks it to take the
    // program in: a bridge that asks while it still starts is never heard
    // by a reader.
    const bool registry = kbtest::WaitUntil(
        [&] {
            return Start("dbus-send",
                         {"--bus=" + bus, "--print-reply", "--dest=org.a11y.atspi.Registry",
                          "/org/a11y/atspi/accessible/root", "org.a11y.atspi.Accessible.GetChildren"})
                       ->Wait(10000) == 0;
        },
        30000);
    if (!registry) {
        fprintf(stderr, "the accessibility bus's registry did not answer\n");
        return false;
    }
    // Where Qt's bridge looks for it first on X (as root too).
    if (Start("xprop", {"-root", "-f", "AT_SPI_BUS", "8s", "-set", "AT_SPI_BUS", bus})->Wait(10000) != 0) {
        fprintf(stderr, "the accessibility bus could not be named on the display\n");
        return false;
    }
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    return true;
}

QPoint WindowOnScreen(const QWidget* window) {
    QProcess info;
    info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window->winId())});
    if (!info.waitForFinished(30000)) return QPoint(-1, -1);
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    const auto value = [&text](const char* what) {
        const QRegularExpressionMatch found =
            QRegularExpression(QString::fromLatin1(what) + QStringLiteral(":\\s*(-?\\d+)")).match(text);
        return found.hasMatch() ? found.captured(1).toInt() : -1;
    };
    return QPoint(value("Absolute upper-left X"), value("Absolute upper-left Y"));
}

std::unique_ptr<kbtest::Child> StartWindowManager(std::string* why) {
    if (kbtest::FindProgram("openbox").empty() || kbtest::FindProgram("xprop").empty()) {
        *why = "needs openbox and xprop";
        return nullptr;
    }
    kbtest::ChildOptions quiet;
    quiet.quietStderr = true;
    auto manager =
        std::make_unique<kbtest::Child>("openbox", std::vector<std::string>{"--sm-disable"}, quiet);
    // It has taken the display once it names itself on the root window.
    const bool took = kbtest::WaitUntil(
        [] {
            QProcess root;
            root.start(QStringLiteral("xprop"),
                       {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
            return root.waitForFinished(30000) && root.readAllStandardOutput().contains("window id");
        },
        60000);
    if (took) return manager;
    *why = "openbox did not take the display";
    return nullptr;
}

}  // namespace kbqttest
