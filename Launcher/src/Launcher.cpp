#include "Launcher.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QObject>
#include <QPluginLoader>
#include <QSocketNotifier>
#include <QTextCodec>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include "CUpgrade.h"
#include "CopyDirSafety.h"
#include "Groundwork/CDebugLog.h"
#include "Groundwork/FolderPath.h"
#include "Groundwork/StartNotices.h"
#include "Groundwork/StoredFiles.h"
#include "KBPluginAPI/KBPluginAPI.h"
#include "SpawnProcess/SpawnProcess.h"
#include "StoredFile/StoredFile.h"
#include "WDXApplication.h"

const char* const kMainPluginFile = "libHearth.so";

namespace {

QString PacketDir() { return QCoreApplication::applicationDirPath() + QStringLiteral("/Tmp/Packet"); }

// Detached: the program outlives the launcher that starts it. Started without
// a fork, so that the client's memory is never copied for it. It takes the
// folder over from this client (a restart, an installer): it is named to it.
bool StartSuccessor(const QString& program, const QString& folder, std::string& why) {
    SpawnOptions options;
    options.program = QFile::encodeName(program).toStdString();
    options.workingFolder = QFile::encodeName(folder).toStdString();
    options.environment = {Groundwork::HandOverVariable()};
    options.input = SpawnStream::Inherit;
    return SpawnDetached(options, nullptr, &why);
}

// The folder of the program file, without the application object that
// applicationDirPath needs.
QString ProgramFolder() {
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

// Where a display is named, the start tells what it waits for, or why it
// stops, in a window too: the window needs the application object, and that
// a display.
bool DisplayNamed() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void Restart() {
    std::string why;
    if (!StartSuccessor(QCoreApplication::applicationFilePath(), QString(), why))
        qWarning().noquote() << QStringLiteral("restart failed: ") + QString::fromLocal8Bit(why.c_str());
}

}  // namespace

void KeepToTheSessionBus() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat bus {};
    if (!runtime.isEmpty() && ::stat((runtime + "/bus").constData(), &bus) == 0 && S_ISSOCK(bus.st_mode))
        return;
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}

bool parseCommandLine(CmdLineOptions* options) {
    if (!options) {
        qDebug() << "parseCommandLine: invaild parameter";
        return false;
    }
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() <= 1) {
        qDebug() << "parseCommandLine: no arguments";
        return true;
    }
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption urOption(QStringList{QStringLiteral("ur")}, QStringLiteral("upgrade result."),
                                      QStringLiteral("upgradeResult"));
    const QCommandLineOption crashOption(QStringList{QStringLiteral("crash")});
    parser.addOption(urOption);
    parser.addOption(crashOption);
    if (!parser.parse(arguments)) {
        qDebug().noquote() << QStringLiteral("parseCommandLine: parse error! errorMsg=") + parser.errorText();
        return false;
    }
    if (parser.isSet(urOption)) {
        options->upgradeResult = parser.value(urOption).toInt();
    } else if (parser.isSet(crashOption)) {
        options->runArgument = "crash";
    }
    return true;
}

bool WantsHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "-h" || arg == "-help" || arg == "--help") return true;
    }
    return false;
}

QString HelpText() {
    // The options of parseCommandLine; each takes one dash or two.
    return QStringLiteral(
        "usage: WardexLite [option]...\n"
        "  -ur <upgradeResult>   upgrade result.\n"
        "  -crash                run the client with the label \"Wardex-Lite crash\"\n"
        "  -h, --help            print this help and exit\n");
}

QByteArray PrependSearchPath(const QByteArray& folder, const QByteArray& previous) {
    if (previous.isEmpty()) return folder;
    return folder + ':' + previous;
}

bool SetLibrarySearchPath() {
    const QByteArray folder =
        (QCoreApplication::applicationDirPath() + QDir::separator() + QGetSolutionsDirPath()).toLocal8Bit();
    // The dynamic loader reads the variable only at process start, so this
    // reaches the programs the client starts; the libraries of this process
    // are found through their $ORIGIN run path.
    const bool dyld = qputenv("DYLD_LIBRARY_PATH", PrependSearchPath(folder, qgetenv("DYLD_LIBRARY_PATH")));
    const bool ld = qputenv("LD_LIBRARY_PATH", PrependSearchPath(folder, qgetenv("LD_LIBRARY_PATH")));
    return dyld && ld;
}

int LoadMainPlugin(QPluginLoader* loader, std::string argument) {
    if (!loader) return -1;
    const QString path = QGetSolutionsDirPath() + QLatin1String(kMainPluginFile);
    loader->setFileName(path);
    QObject* root = loader->instance();
    if (!root) {
        qWarning().noquote() << QStringLiteral("load plugin ") + path + QStringLiteral(" failed!, error=") +
                                    loader->errorString();
        return -1;
    }
    auto* widget = qobject_cast<KBPluginAPI::IWidget*>(root);
    if (!widget) {
        qWarning().noquote() << QStringLiteral("qobject_cast plugin ") + path + QStringLiteral(" failed!");
        return -1;
    }
    const std::string label = argument.empty() ? std::string("Wardex-Lite") : "Wardex-Lite " + argument;
    return widget->Run(label);
}

namespace {

// Where the launcher's copy into a folder keeps the files it replaces until
// every entry is in: beside the folder, with the client's mark.
QString UpgradeBackupDir(const QString& dstDir) {
    const QByteArray folder = QFile::encodeName(QDir::cleanPath(QFileInfo(dstDir).absoluteFilePath()));
    return QFile::decodeName(StoredFile::MarkedName(folder.toStdString(), "old").c_str());
}

}  // namespace

bool copyDirUpgrade(const QString& srcDir, const QString& dstDir) {
    if (!QDir(srcDir).exists()) {
        qWarning() << "srcDir is Empty";
        return false;
    }
    // One level: the folder is made in a parent that is there, where no file
    // takes its name.
    const QFileInfo dst(dstDir);
    if (!dst.isDir() && (dst.exists() || dst.isSymLink() || !QFileInfo(dst.absolutePath()).isDir())) {
        qWarning() << "mkdir strDstDir failed";
        return false;
    }
    // The source is the only complete copy of the upgrade, and the
    // destination may hold an older one: files the copy replaces wait beside
    // it until every entry is in, so that a failure anywhere leaves both trees
    // as they were. A copy stopped before (a kill, a power cut) is undone
    // first.
    const QString backup = UpgradeBackupDir(dstDir);
    if (!Molter::rollBackInterruptedCopy(dstDir, backup)) return false;
    CopyDirParam param;
    param.strBackupDir = backup;
    if (copyDirSafety(srcDir, dstDir, COPY_METHOD_SAFETY, &param)) {
        Molter::rollBackInterruptedCopy(dstDir, backup);
        // Gone for good: a later packet unpacked there gets none of it.
        const QString source = QDir::cleanPath(QFileInfo(srcDir).absoluteFilePath());
        if (QDir(source).removeRecursively())
            StoredFile::SyncFolder(QFile::encodeName(QFileInfo(source).absolutePath()).toStdString());
        return true;
    }
    qWarning().noquote() << QStringLiteral("copyDir ") + srcDir + QStringLiteral(" to ") + dstDir +
                                QStringLiteral("failed");
    if (!Molter::rollBackSafeCopy(param, backup, dstDir)) {
        qCritical().noquote() << QStringLiteral("restore of ") + dstDir +
                                     QStringLiteral(" failed; the replaced files stay in ") + backup;
        return false;
    }
    Molter::rollBackInterruptedCopy(dstDir, backup);
    return false;
}

namespace {

// A copy that cannot be undone stays partly new: the log says so at every
// start, the user is told once, in the main window.
void TellStuckCopy(const QString& folder) {
    Molter::tellStuckCopy(folder, [&folder](const QString& backup) {
        Groundwork::KeepAndTellNotice(
            QCoreApplication::translate("Launcher",
                                        "An upgrade's copy into %1 was stopped before its end and cannot be "
                                        "undone: its backup folder %2 is missing. Some files of %1 are new "
                                        "and some old, and stay so until the backup folder is back.")
                .arg(QDir::toNativeSeparators(folder), QDir::toNativeSeparators(backup)));
    });
}

}  // namespace

bool UndoStoppedCopies(const QString& appDir) {
    const bool app = Molter::rollBackInterruptedCopy(appDir);
    const QString upgrade = appDir + QStringLiteral("/Upgrade");
    const bool undone = Molter::rollBackInterruptedCopy(upgrade, UpgradeBackupDir(upgrade)) && app;
    if (!undone) {
        TellStuckCopy(appDir);
        TellStuckCopy(upgrade);
    }
    return undone;
}

QString FindInstaller(const QString& packetDir) {
    QDir dir(packetDir);
    if (!dir.exists()) return QString();
    const QString root = QFileInfo(packetDir).canonicalFilePath() + QLatin1Char('/');
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Executable, QDir::Name);
    for (const QFileInfo& info : entries) {
        if (info.suffix() != QLatin1String("exe")) continue;
        // A link leading out of the packet folder would start a program nobody downloaded.
        if (!info.canonicalFilePath().startsWith(root)) continue;
        return info.absoluteFilePath();
    }
    return QString();
}

bool StartInstaller(const QString& packetDir) {
    const QString installer = FindInstaller(packetDir);
    std::string why = "no installer in the packet folder";
    if (!installer.isEmpty() && StartSuccessor(installer, packetDir, why)) return true;
    qWarning().noquote() << QStringLiteral("start new exe failed!") + installer + QStringLiteral(" (") +
                                QString::fromLocal8Bit(why.c_str()) + QStringLiteral(")");
    return false;
}

namespace {

// The write end of the pipe that carries a termination signal to the event loop.
int g_signalPipe = -1;

// Only async-signal-safe calls here: the loop does the rest.
void OnTerminationSignal(int) {
    const int saved = errno;
    const char byte = 1;
    if (write(g_signalPipe, &byte, 1) < 0) {
        // The pipe is full: a quit is already on its way.
    }
    errno = saved;
}

}  // namespace

bool QuitOnTerminationSignals() {
    if (QCoreApplication::instance() == nullptr) return false;
    if (g_signalPipe >= 0) return true;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    g_signalPipe = fds[1];
    auto* notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [fd = fds[0]] {
        char bytes[16];
        while (read(fd, bytes, sizeof bytes) > 0) {
        }
        qInfo("termination signal: the client ends through its normal exit");
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = &OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return sigaction(SIGTERM, &action, nullptr) == 0 && sigaction(SIGINT, &action, nullptr) == 0;
}

namespace {

// The action on the code of the first run; returns the exit code. Sets
// killed when the process is to end itself (code 4).
int ActOnCode(int code, QPluginLoader& loader, bool& killed) {
    killed = false;
    switch (code) {
        case ActionRestart:
            Restart();
            return 1;
        case ActionInstaller:
            loader.unload();
            // 2 tells the caller that an installer runs; anything else would hide
            // that nothing was started.
            return StartInstaller(PacketDir()) ? 2 : -1;
        case ActionRunThenUpgrade: {
            loader.unload();
            const int second = LoadMainPlugin(&loader, std::string());
            if (second == ActionRestart) {
                Restart();
                return 1;
            }
            if (second != ActionInstaller) return second;
            loader.unload();
            const QString appDir = QCoreApplication::applicationDirPath();
            if (!copyDirUpgrade(PacketDir() + QStringLiteral("/Upgrade"),
                                appDir + QStringLiteral("/Upgrade")))
                qWarning().noquote() << QStringLiteral("copy of the upgrade tree failed, kept in ") +
                                            PacketDir() + QStringLiteral("/Upgrade");
            bool started = false;
            {
                CUpgrade upgrade;
                started = CUpgrade::setupUpgradeProgram(QString());
            }
            return started ? 2 : -1;
        }
        case ActionKillSelf:
            loader.unload();
            CDebugLog::Instance()->UnInit();
            killed = true;
            {
                SpawnOptions options;
                options.program = "kill";
                options.arguments = {"-9", std::to_string(QCoreApplication::applicationPid())};
                SpawnProcess killer;
                if (killer.Start(options)) killer.WaitForEnd(-1);
            }
            return 4;
        default:
            return code;
    }
}

}  // namespace

int LauncherMain(int argc, char** argv) {
    // Before the application object, which needs a display.
    if (WantsHelp(argc, argv)) {
        std::fputs(HelpText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL, true);
    // The application object touches nothing of the folder; on a display it
    // comes first, for the windows of a start that waits or stops.
    std::optional<CWDXApplication> application;
    if (DisplayNamed()) application.emplace(argc, argv);
    // One client per application folder: held before anything of it is
    // touched (the debug log, a staged restore, the settings), to the end.
    const QString refusal = Groundwork::HoldApplicationFolder(ProgramFolder());
    if (!refusal.isEmpty()) {
        Groundwork::TellStartStopped(refusal);
        return -1;
    }
    if (!application) application.emplace(argc, argv);
    CWDXApplication& app = *application;
    if (!QuitOnTerminationSignals())
        qWarning("SIGTERM and SIGINT cannot be caught: they end the client at once");
    // Relative to the folder the process was started in.
    app.setWindowIcon(QIcon(QStringLiteral("./app.ico")));
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));

    bool pathSet = false;
    try {
        CDebugLog::Instance()->Init();
        SetPreviousMessageHandler(qInstallMessageHandler(LogMessageHandler));
        pathSet = SetLibrarySearchPath();
    } catch (...) {
        qWarning().noquote() << QObject::tr("CDebugLog::Instance Init failed!");
        return -1;
    }
    if (!pathSet) {
        qWarning().noquote() << QObject::tr("Set library search path failed!");
        return -1;
    }

    CmdLineOptions options;
    parseCommandLine(&options);

    UndoStoppedCopies(QCoreApplication::applicationDirPath());

    QPluginLoader loader;
    const int code = LoadMainPlugin(&loader, options.runArgument);
    bool killed = false;
    const int exitCode = ActOnCode(code, loader, killed);
    if (!killed) {
        loader.unload();
        CDebugLog::Instance()->UnInit();
    }
    return exitCode;
}
