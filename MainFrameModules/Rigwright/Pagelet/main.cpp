// Pagelet: shows a device's web page for the device-configuration page,
// which embeds this program's window. The URL arrives in the environment
// (PageletLink::kUrlVariable), the device's login on a descriptor of its own
// (PageletLink::kLoginVariable); the program logs to Log/Pagelet_<date>.log
// in its working folder, the application folder, and never logs the login.
#include <unistd.h>

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "PageletEngine.h"
#include "PageletLink.h"
#include "PageletWindow.h"
#include "kbl/DPrintLog.h"

namespace {

constexpr char kUsage[] =
    "usage: Pagelet [-h | --help]\n"
    "Shows a device's web page in a window that the client's device configuration\n"
    "page embeds. The client starts it in the application folder with the page's\n"
    "address in the environment variable PAGELET_URL and the device's login on the\n"
    "descriptor that PAGELET_LOGIN_FD names (never in the address), drives it\n"
    "through two shared-memory segments of that folder, and ends it; it also ends\n"
    "when the client ends. One runs per folder: started beside a running one, it\n"
    "leaves at once. A click gives the page the keyboard once it is shown; the keys\n"
    "of the client's window named in PAGELET_CLIENT_KEYS (\"Alt+F; Ctrl+Q\"),\n"
    "Escape, and Tab or Shift+Tab out of the page's last or first field give it\n"
    "back to the client's window, and keys that reach the page while that window\n"
    "has the keyboard go on to it. The window is shown only once the client has\n"
    "embedded it. The device's login answers only the device's own host (the\n"
    "host of PAGELET_URL), the page goes to no other host, and its script dialogs\n"
    "show only over the page's own window while it has the keyboard, at most one\n"
    "a second. Its lock lies in\n"
    "$XDG_RUNTIME_DIR, else in $XDG_CACHE_HOME/Pagelet (or ~/.cache/Pagelet), else\n"
    "in the application folder, whichever first is the user's own and closed to\n"
    "others; when it cannot be taken, it leaves with code 1. It needs a display\n"
    "(X11: DISPLAY) and logs to Log/Pagelet_<date>.log in its working folder.\n"
    "  -h, --help   print this help and exit\n";

// Until the application object stands, the platform's complaints (no display
// to connect to, say) also go to the terminal, and a fatal one ends the
// program with a message instead of an abort.
bool g_starting = true;

void Log(int level, const char* func, const char* text) {
    kbl::DPrintLog::instance()->Log("Pagelet/main", 0, func, "", level, "%s", text);
}

// The console messages of the device's page ("js") are left out: they are
// the device's, and may quote the page's address with its login.
void RouteQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (context.category != nullptr && qstrcmp(context.category, "js") == 0) return;
    const int level = type == QtDebugMsg || type == QtInfoMsg ? 2 : type == QtWarningMsg ? 5 : 6;
    const QByteArray utf8 = text.toUtf8();
    Log(level, "Qt", utf8.constData());
    if (!g_starting) return;
    const bool platform = context.category != nullptr && std::strncmp(context.category, "qt.qpa", 6) == 0;
    if (type == QtFatalMsg || (platform && type != QtDebugMsg && type != QtInfoMsg))
        std::fprintf(stderr, "Pagelet: %s\n", utf8.constData());
    if (type == QtFatalMsg) std::_Exit(1);
}

// The device's login from the descriptor the client named: a pipe that holds
// its text (PageletLink::LoginJson) and then ends. Read at once and closed,
// so that nothing this program starts inherits it; none when the variable is
// not set.
void ReadLogin(QString& user, QString& password) {
    const QByteArray named = qgetenv(PageletLink::kLoginVariable);
    qunsetenv(PageletLink::kLoginVariable);
    bool number = false;
    const int fd = named.toInt(&number);
    if (!number || fd < 3) return;
    std::string text;
    char buffer[4096];
    // Bounded: a login is short, and the client closed its end.
    for (ssize_t got; text.size() < 65536 && (got = read(fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            Log(5, "ReadLogin", "the login's descriptor cannot be read");
            break;
        }
        text.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    kbl::Json::Value root;
    std::string userText;
    std::string passwordText;
    if (!PageletLink::Parse(text, root) || !PageletLink::LoginOf(root, userText, passwordText)) return;
    user = QString::fromStdString(userText);
    password = QString::fromStdString(passwordText);
}

bool WantsHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) return true;
    }
    return false;
}

// The platform the application object will load: "-platform" on the
// command line, else QT_QPA_PLATFORM, else X11's.
QByteArray PlatformName(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0) return QByteArray(argv[i + 1]);
    }
    const QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
    return chosen.isEmpty() ? QByteArray("xcb") : chosen;
}

// Why the window cannot be shown here ("" when a display is named).
const char* MissingDisplay(int argc, char** argv) {
    const QByteArray platform = PlatformName(argc, argv);
    if (platform.startsWith("xcb") && qEnvironmentVariableIsEmpty("DISPLAY"))
        return "no display to show the device's page on (DISPLAY is not set)";
    if (platform.startsWith("wayland") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return "no display to show the device's page on (WAYLAND_DISPLAY is not set)";
    return "";
}

// With the client's line on standard input, its end (the client ended or
// closed the page) ends the program too.
void EndWithTheClient(QApplication& app) {
    if (qgetenv(PageletLink::kLifelineVariable) != "stdin") return;
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        char buffer[64];
        if (read(STDIN_FILENO, buffer, sizeof buffer) > 0) return;
        notifier->setEnabled(false);
        Log(4, "EndWithTheClient", "the client has ended");
        QApplication::quit();
    });
}

// One program serves the client of an application folder: one started
// beside it (by a client that did not see it come up yet, or by hand) would
// share its segments and fight it over the page's messages. false when this
// one is to leave, with the code to leave with: 0 beside a serving program,
// 1 when it cannot tell (it cannot take the lock).
bool ServesAlone(const PageletLink::ProgramLock& lock, int& code) {
    if (lock.Result() == PageletLink::ProgramLock::State::Taken) return true;
    const bool held = lock.Result() == PageletLink::ProgramLock::State::Held;
    code = held ? 0 : 1;
    const QString holder = lock.Holder() > 0 ? QStringLiteral(" (process %1)").arg(lock.Holder()) : QString();
    const QString text =
        held ? QStringLiteral("another Pagelet%1 already serves the client of this folder; this one leaves")
                   .arg(holder)
             : lock.Why();
    const QByteArray utf8 = text.toUtf8();
    Log(held ? 4 : 6, "ServesAlone", utf8.constData());
    std::fprintf(stderr, "Pagelet: %s\n", utf8.constData());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (WantsHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // Taken out at once, so that nothing this program starts inherits it.
    const QString url = QString::fromLocal8Bit(qgetenv(PageletLink::kUrlVariable));
    qunsetenv(PageletLink::kUrlVariable);
    if (url.isEmpty()) {
        std::fprintf(stderr, "Pagelet: no page to show (%s is not set); see --help\n",
                     PageletLink::kUrlVariable);
        return 2;
    }
    if (const char* missing = MissingDisplay(argc, argv); *missing != '\0') {
        std::fprintf(stderr, "Pagelet: %s\n", missing);
        return 1;
    }
    QDir().mkpath(QStringLiteral("Log"));
    kbl::DPrintLog::instance()->SetLogFile(QStringLiteral("Log/Pagelet_%1.log")
                                               .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")))
                                               .toStdString());
    qInstallMessageHandler(RouteQtMessages);
    // Held until the program ends.
    const PageletLink::ProgramLock lock(QDir::currentPath());
    if (int code = 0; !ServesAlone(lock, code)) return code;
    Pagelet::PrepareEngine();
    QApplication app(argc, argv);
    g_starting = false;
    Pagelet::PageletWindow window;
    if (!window.OpenSegments()) return 1;
    EndWithTheClient(app);
    window.SetClientKeys(QString::fromUtf8(qgetenv(PageletLink::kClientKeysVariable)));
    QString user;
    QString password;
    ReadLogin(user, password);
    window.Start(url, user, password);
    return app.exec();
}
