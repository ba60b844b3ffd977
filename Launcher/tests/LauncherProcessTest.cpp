// The launcher as a real process in a temporary application folder, with the
// scripted main-window plug-in as Solutions/libHearth.so.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <string>

#include <malloc.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "CopyDirSafety.h"
#include "Launcher.h"
#include "MolterTesting.h"
#include "ProcessHeap/ProcessHeap.h"
#include "kbtest/Wait.h"

namespace {

struct RunRecord {
    QString pid, label;
    int code = 0;
    QString cwd, ldPath, dyldPath;
    // What a program the client started found in the hand-over variable.
    QString handOver;
};

bool WriteFile(const QString& path, const QByteArray& data, bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(data);
    f.close();
    if (executable) f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    return true;
}

bool OnADisplay() { return !qEnvironmentVariableIsEmpty("DISPLAY"); }

QByteArray Output(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
    }
    return p.readAllStandardOutput();
}

// The shown windows of a process on the display, by their ids; none without
// a display.
QStringList WindowsOf(qint64 pid) {
    if (!OnADisplay()) return {};
    return QString::fromLocal8Bit(
               Output("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid), "--name", "."}))
        .split('\n', Qt::SkipEmptyParts);
}

QString WindowName(const QString& window) {
    return QString::fromLocal8Bit(Output("xdotool", {"getwindowname", window})).trimmed();
}

class LauncherProcess : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_tmp.isValid());
        m_app = m_tmp.path() + "/app";
        ASSERT_TRUE(QDir().mkpath(m_app + "/Solutions"));
        // The program is copied (it finds its folder through /proc/self/exe);
        // the libraries are linked in.
        ASSERT_TRUE(QFile::copy(KB_LAUNCHER_PROGRAM, m_app + "/WardexLite"));
        const QDir built = QFileInfo(KB_LAUNCHER_PROGRAM).absoluteDir();
        for (const QFileInfo& lib : built.entryInfoList(QStringList{"lib*.so*"}, QDir::Files))
            ASSERT_TRUE(QFile::link(lib.absoluteFilePath(), m_app + "/" + lib.fileName()));
        InstallPlugin(KB_SCRIPTED_PLUGIN);
        m_record = m_tmp.path() + "/record.txt";
    }

    void InstallPlugin(const QString& file) {
        QFile::remove(m_app + "/Solutions/libHearth.so");
        if (!file.isEmpty()) {
            ASSERT_TRUE(QFile::copy(file, m_app + "/Solutions/libHearth.so"));
        }
    }

    // Starts the launcher from another folder with the scripted codes.
    void Start(QProcess& p, const QString& codes, const QStringList& args = {},
               const QList<QPair<QString, QString>>& more = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("WDX_HEARTH_CODES", codes);
        env.insert("WDX_HEARTH_RECORD", m_record);
        env.remove("WDX_HEARTH_CALLS");
        env.remove("LD_LIBRARY_PATH");
        env.remove("DYLD_LIBRARY_PATH");
        env.remove("WDX_PREVIOUS_CLIENT");
        // On a real display (the cases' run under Xvfb) the client shows its
        // windows there.
        env.insert("QT_QPA_PLATFORM", OnADisplay() ? "xcb" : "offscreen");
        for (const auto& m : more) env.insert(m.first, m.second);
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(m_tmp.path());
        p.start(m_app + "/WardexLite", args);
    }

    // Runs the launcher from another folder and returns its exit code
    // (-2 when it did not end normally, e.g. killed).
    int Run(const QString& codes, const QStringList& args = {}) {
        QProcess p;
        Start(p, codes, args);
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << "launcher did not end";
            return -3;
        }
        m_stderr = p.readAllStandardError();
        if (p.exitStatus() != QProcess::NormalExit) return -2;
        return p.exitCode();
    }

    QList<RunRecord> Records() const {
        QList<RunRecord> out;
        QFile f(m_record);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return out;
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.isEmpty()) continue;
            const QList<QByteArray> parts = line.split('|');
            if (parts.size() < 7) continue;
            out.append({parts[0], parts[1], parts[2].toInt(), parts[3], parts[4], parts[5], parts[6]});
        }
        return out;
    }

    // Every day's log of this folder, so that a run across midnight reads both days.
    QByteArray LogText() const {
        QByteArray text;
        const QDir logs(m_app + "/Log");
        for (const QString& name : logs.entryList({"WardexLite_*.log"}, QDir::Files, QDir::Name)) {
            QFile f(logs.filePath(name));
            if (f.open(QIODevice::ReadOnly)) text += f.readAll();
        }
        return text;
    }

    QString Packet() const { return m_app + "/Tmp/Packet"; }

    // Every entry of the application folder: its kind, mode, size, time of
    // its last change and content.
    QMap<QString, QByteArray> FolderState() const {
        QMap<QString, QByteArray> state;
        QDirIterator it(m_app, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            struct stat st {};
            if (::lstat(QFile::encodeName(path).constData(), &st) != 0) continue;
            QByteArray entry = QByteArray::number(st.st_mode, 8) + ' ' +
                               QByteArray::number(qint64(st.st_size)) + ' ' +
                               QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' +
                               QByteArray::number(qint64(st.st_mtim.tv_nsec));
            QFile file(path);
            if (S_ISREG(st.st_mode) && file.open(QIODevice::ReadOnly)) entry += ' ' + file.readAll();
            state[QDir(m_app).relativeFilePath(path)] = entry;
        }
        return state;
    }

    // The fields of /proc/<pid>/stat after the name: state, parent, ...;
    // none when the process is gone.
    static QList<QByteArray> StatOf(qint64 pid) {
        QFile stat("/proc/" + QString::number(pid) + "/stat");
        if (!stat.open(QIODevice::ReadOnly)) return {};
        const QByteArray text = stat.readAll();
        return text.mid(text.lastIndexOf(')') + 2).split(' ');
    }
    static qint64 ParentOf(qint64 pid) {
        const QList<QByteArray> fields = StatOf(pid);
        return fields.size() > 1 ? fields[1].toLongLong() : 0;
    }
    // Gone, or ended and not yet reaped.
    static bool Ended(qint64 pid) {
        const QList<QByteArray> fields = StatOf(pid);
        return fields.isEmpty() || fields[0] == "Z";
    }

    // A launcher of this folder other than the one given and the copies of
    // it that start a program for it (a child or grandchild of its before
    // the program runs); 0 when there is none.
    qint64 OtherLauncher(qint64 other) const {
        const QString program = QFileInfo(m_app + "/WardexLite").canonicalFilePath();
        for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
            if (pid.toLongLong() <= 0 || pid.toLongLong() == other) continue;
            if (ParentOf(pid.toLongLong()) == other || ParentOf(ParentOf(pid.toLongLong())) == other)
                continue;
            if (QFileInfo("/proc/" + pid + "/exe").symLinkTarget() == program) return pid.toLongLong();
        }
        return 0;
    }

    void AddInstaller(const QString& name = "setup.exe") {
        ASSERT_TRUE(WriteFile(Packet() + "/" + name, "#!/bin/sh\necho ran > installer-ran.txt\n", true));
    }

    bool InstallerRan() const {
        return kbtest::WaitUntil([this] { return QFileInfo::exists(Packet() + "/installer-ran.txt"); },
                                 10000);
    }

    QTemporaryDir m_tmp;
    QString m_app, m_record;
    QByteArray m_stderr;
};

}  // namespace

TEST_F(LauncherProcess, RunLabelsFollowTheCommandLine) {
    const struct {
        QStringList args;
        const char* label;
    } cases[] = {
        {{}, "Wardex-Lite"},
        {{"-crash"}, "Wardex-Lite crash"},
        {{"--crash"}, "Wardex-Lite crash"},
        {{"-ur", "3", "-crash"}, "Wardex-Lite"},
        {{"-bogus"}, "Wardex-Lite"},
    };
    for (const auto& c : cases) {
        QFile::remove(m_record);
        EXPECT_EQ(Run("0", c.args), 0) << c.args.join(' ').toStdString();
        const auto records = Records();
        ASSERT_EQ(records.size(), 1);
        EXPECT_EQ(records[0].label, c.label) << c.args.join(' ').toStdString();
    }
    EXPECT_TRUE(LogText().contains("parseCommandLine: parse error! errorMsg="));
}

// A process started as a person would start it: no display chosen.
QProcessEnvironment WithoutDisplay() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "WDX_HEARTH_CALLS", "LD_LIBRARY_PATH"})
        env.remove(name);
    return env;
}

TEST_F(LauncherProcess, HelpListsTheOptionsWithoutStartingTheClient) {
    for (const char* flag : {"--help", "-help", "-h"}) {
        QProcess p;
        QProcessEnvironment env = WithoutDisplay();
        env.insert("WDX_HEARTH_RECORD", m_record);
        p.setProcessEnvironment(env);
        p.start(m_app + "/WardexLite", {"-crash", flag});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << flag;
        EXPECT_EQ(p.exitCode(), 0) << flag;
        const QStringList lines =
            QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines[0].startsWith("usage: WardexLite"));
        EXPECT_TRUE(lines[1].startsWith("  -ur <upgradeResult> "));
        EXPECT_TRUE(lines[2].startsWith("  -crash "));
        EXPECT_TRUE(lines[3].startsWith("  -h, --help "));
        EXPECT_TRUE(Records().isEmpty()) << "the client did not run";
    }
}

// The program's main makes the allocator's setting for the whole process
// (ProcessHeap.h) while its first thread is alone, and nothing the client
// runs after it changes it: each call the real program makes, as a probe
// preloaded into it records them, through a whole run.
TEST_F(LauncherProcess, MainMakesTheAllocatorsSettingBeforeAnyOtherThread) {
    const QString calls = m_tmp.path() + "/mallopt.txt";
    QProcess p;
    Start(p, "0", {}, {{"LD_PRELOAD", KB_MALLOPT_PROBE}, {"KB_MALLOPT_RECORD", calls}});
    ASSERT_TRUE(p.waitForFinished(30000)) << "the client did not end";
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    ASSERT_EQ(Records().size(), 1) << "the client did not run";
    QFile record(calls);
    ASSERT_TRUE(record.open(QIODevice::ReadOnly | QIODevice::Text)) << "the probe was not loaded";
    const auto call = [](int parameter, size_t value) {
        return std::to_string(parameter) + ' ' + std::to_string(value) + " 1\n";
    };
    EXPECT_EQ(record.readAll().toStdString(), call(M_MMAP_THRESHOLD, ProcessHeap::kMapApartBytes) +
                                                  call(M_TRIM_THRESHOLD, ProcessHeap::kKeptFreeTopBytes));
}

// scripts/run-client.sh without a display: the client runs on a virtual
// display that outlives its first process, so that the copy the client
// starts for its restart (code 1) finds the display and runs too.
TEST_F(LauncherProcess, RunScriptKeepsTheVirtualDisplayAcrossTheClientsRestart) {
    QProcess p;
    QProcessEnvironment env = WithoutDisplay();
    env.insert("WDX_HEARTH_CODES", "1,0");
    env.insert("WDX_HEARTH_RECORD", m_record);
    env.insert("WDX_DISPLAY_LINGER", "2");
    p.setProcessEnvironment(env);
    p.start("bash", {QString(KB_SOURCE_DIR) + "/scripts/run-client.sh", m_app});
    ASSERT_TRUE(p.waitForFinished(60000)) << "the script did not end";
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 1) << out.toStdString() << p.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains("Stop the client with Ctrl+C")) << out.toStdString();
    const auto records = Records();
    ASSERT_EQ(records.size(), 2) << "the restarted client needs the display";
    EXPECT_NE(records[0].pid, records[1].pid);
    EXPECT_EQ(records[1].code, 0);
}

TEST_F(LauncherProcess, PreparesFolderAndSearchPathsAndReturnsOtherCodes) {
    EXPECT_EQ(Run("5"), 5);
    const auto records = Records();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].cwd, m_app);
    // An unset search path gains no trailing ":" (that would add the current folder).
    EXPECT_EQ(records[0].ldPath, m_app + "/Solutions/");
    EXPECT_EQ(records[0].dyldPath, m_app + "/Solutions/");
    EXPECT_TRUE(LogText().contains("scripted run 1 of Wardex-Lite returns 5"));
    EXPECT_FALSE(QFileInfo::exists(m_app + "/Upgrade"));
}

// The client that the old one hands over to (its restart, code 1, or the
// installer it starts, code 2, which starts the new version) finds the folder
// still held by the old one while it ends: it waits for it, and runs only
// once it has ended.
TEST_F(LauncherProcess, AClientHandedOverToRunsOnceTheOldOneHasEnded) {
    const struct {
        const char* name;
        const char* codes;
        int oldCode;
        bool installer;
    } cases[] = {
        {"restart", "1,0", 1, false},
        {"installer", "2,0", 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(m_record);
        const QString go = m_tmp.path() + "/go-" + c.name;
        // The installer starts the client of the folder, which the packet
        // folder lies in, as an installer does once it is done.
        if (c.installer) {
            ASSERT_TRUE(WriteFile(Packet() + "/setup.exe", "#!/bin/sh\nexec ../../WardexLite\n", true));
        }
        QProcess old;
        Start(old, c.codes, {}, {{"WDX_HEARTH_HOLD_END", go}});
        const qint64 oldPid = old.processId();
        // The new start finds the folder held by the old one and says whom
        // it waits for, and that it goes on by itself: on standard error (the
        // old one's, which it was given) and, on a display, in a window of its
        // own. (It has the folder open only while it tries the lock, a tenth
        // of a second at a time: a look for the open folder may miss it.)
        QByteArray told;
        ASSERT_TRUE(kbtest::WaitUntil(
            [&] {
                old.waitForReadyRead(5);
                told += old.readAllStandardError();
                return told.contains("This start waits for the WardexLite it takes over from (process " +
                                     QByteArray::number(oldPid) + ")");
            },
            30000))
            << "no new launcher waits for the folder: " << told.toStdString();
        EXPECT_EQ(Records().size(), 1) << "the new client runs while the old one holds the folder";
        const qint64 fresh = OtherLauncher(oldPid);
        ASSERT_GT(fresh, 0) << "the start that waits is not a launcher of the folder";
        EXPECT_TRUE(
            told.contains("It goes on by itself as soon as that one has ended, and gives up if it has not "
                          "ended within 30 seconds."))
            << told.toStdString();
        if (OnADisplay()) {
            QStringList windows;
            EXPECT_TRUE(kbtest::WaitUntil(
                [&] {
                    windows = WindowsOf(fresh);
                    return !windows.isEmpty();
                },
                30000))
                << "no window tells of the wait";
            if (!windows.isEmpty()) {
                EXPECT_EQ(WindowName(windows[0]), "WardexLite");
            }
        }
        ASSERT_TRUE(WriteFile(go, ""));
        ASSERT_TRUE(old.waitForFinished(30000));
        EXPECT_EQ(old.exitCode(), c.oldCode);
        ASSERT_TRUE(kbtest::WaitUntil([this] { return Records().size() == 2; }, 30000));
        const auto records = Records();
        EXPECT_EQ(records[1].pid.toLongLong(), fresh);
        EXPECT_EQ(records[1].label, "Wardex-Lite");
        EXPECT_EQ(records[1].code, 0);
        // The variable reached the client that was handed over to, and no
        // program either client started.
        EXPECT_EQ(records[0].handOver, "");
        EXPECT_EQ(records[1].handOver, "");
        QFile record(m_record);
        ASSERT_TRUE(record.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = record.readAll().split('\n');
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines[1], "end|" + QByteArray::number(oldPid))
            << "the old one ended before the new one ran";
        // The new client has ended too (a process no one has reaped yet
        // included) before the next case.
        ASSERT_TRUE(kbtest::WaitUntil([&] { return Ended(fresh); }, 30000));
    }
}

// A start while a client runs from the folder is told which process holds it
// and touches nothing of the folder, its debug log included.
TEST_F(LauncherProcess, AStartWhileAClientRunsIsToldWhichAndChangesNothing) {
    QProcess first;
    Start(first, "7", {}, {{"WDX_HEARTH_WAIT_QUIT", "1"}});
    ASSERT_TRUE(kbtest::WaitUntil([this] { return Records().size() == 1; }, 30000));
    // What a start that went on would change: a restore staged for it, the
    // temporary file of a save under way, its own log lines.
    ASSERT_TRUE(WriteFile(m_app + "/UserData/ImportWait/Import.dedata", "WDXBAK1 staged"));
    ASSERT_TRUE(WriteFile(m_app + "/Conf/User/AlarmScheme.json.~wdx~Ab3xYz", "a save under way"));
    const QMap<QString, QByteArray> before = FolderState();

    // On a display, the start says so in a box too, which Enter closes.
    QProcess second;
    Start(second, "0");
    if (OnADisplay()) {
        QStringList windows;
        ASSERT_TRUE(kbtest::WaitUntil(
            [&] {
                windows = WindowsOf(second.processId());
                return !windows.isEmpty() || second.waitForFinished(5);
            },
            30000));
        ASSERT_FALSE(windows.isEmpty()) << "the refused start showed no box";
        EXPECT_EQ(WindowName(windows[0]), "WardexLite");
        Output("xdotool", {"windowfocus", "--sync", windows[0], "key", "Return"});
    }
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 255);
    m_stderr = second.readAllStandardError();
    EXPECT_TRUE(m_stderr.contains("is in use by another WardexLite (process " +
                                  QByteArray::number(first.processId()) + ")"))
        << m_stderr.toStdString();
    EXPECT_EQ(FolderState(), before);
    EXPECT_EQ(Records().size(), 1);

    ASSERT_EQ(::kill(static_cast<pid_t>(first.processId()), SIGTERM), 0);
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitCode(), 7);
}

// Two starts at once: exactly one runs; the other is told which process
// holds the folder and writes no line of its own into the folder's log.
TEST_F(LauncherProcess, OfTwoStartsAtOnceOneRunsAndTheOtherIsTold) {
    QProcess a, b;
    Start(a, "7", {}, {{"WDX_HEARTH_WAIT_QUIT", "1"}});
    Start(b, "7", {}, {{"WDX_HEARTH_WAIT_QUIT", "1"}});
    const qint64 pids[] = {a.processId(), b.processId()};
    ASSERT_TRUE(kbtest::WaitUntil([&] { return a.waitForFinished(5) || b.waitForFinished(5); }, 30000));
    const bool aLost = a.state() == QProcess::NotRunning;
    QProcess& loser = aLost ? a : b;
    QProcess& winner = aLost ? b : a;
    const qint64 loserPid = pids[aLost ? 0 : 1];
    EXPECT_EQ(loser.exitCode(), 255);
    ASSERT_TRUE(kbtest::WaitUntil([this] { return Records().size() == 1; }, 30000));
    EXPECT_EQ(Records()[0].pid.toLongLong(), winner.processId());
    EXPECT_TRUE(loser.readAllStandardError().contains("is in use by another WardexLite (process " +
                                                      QByteArray::number(winner.processId()) + ")"));
    ASSERT_EQ(::kill(static_cast<pid_t>(winner.processId()), SIGTERM), 0);
    ASSERT_TRUE(winner.waitForFinished(30000));
    EXPECT_EQ(winner.exitCode(), 7);
    EXPECT_EQ(Records().size(), 1);
    const QByteArray log = LogText();
    EXPECT_TRUE(log.contains("[" + QByteArray::number(pids[aLost ? 1 : 0]) + "]"));
    EXPECT_FALSE(log.contains("[" + QByteArray::number(loserPid) + "]")) << log.toStdString();
}

TEST_F(LauncherProcess, Code2StartsTheInstallerOrReportsThatItCouldNot) {
    AddInstaller();
    EXPECT_EQ(Run("2"), 2);
    EXPECT_TRUE(InstallerRan());

    // Suffix test is case-sensitive: an upper-case EXE is no installer.
    ASSERT_TRUE(QDir(Packet()).removeRecursively());
    AddInstaller("SETUP.EXE");
    EXPECT_EQ(Run("2"), 255);
    EXPECT_TRUE(LogText().contains("start new exe failed!"));

    ASSERT_TRUE(QDir(m_app + "/Tmp").removeRecursively());
    EXPECT_EQ(Run("2"), 255);
}

TEST_F(LauncherProcess, Code3RunsAgainAndActsOnTheSecondResult) {
    EXPECT_EQ(Run("3,5"), 5);
    EXPECT_EQ(Records().size(), 2);
    EXPECT_FALSE(QFileInfo::exists(m_app + "/Upgrade"));

    QFile::remove(m_record);
    EXPECT_EQ(Run("3,1,0"), 1);
    EXPECT_TRUE(kbtest::WaitUntil([this] { return Records().size() == 3; }, 10000));
}

TEST_F(LauncherProcess, Code3Then2InstallsTheUpgradeTreeAndHandsOver) {
    ASSERT_TRUE(WriteFile(Packet() + "/Upgrade/a.txt", "A"));
    ASSERT_TRUE(WriteFile(Packet() + "/Upgrade/sub/b.txt", "B"));
    ASSERT_TRUE(WriteFile(Packet() + "/Upgrade/.hidden", "H"));
    ASSERT_TRUE(WriteFile(m_app + "/Upgrade/a.txt", "old"));
    AddInstaller();
    EXPECT_EQ(Run("3,2"), 2);
    EXPECT_TRUE(InstallerRan());
    QFile a(m_app + "/Upgrade/a.txt");
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), "A");
    EXPECT_TRUE(QFileInfo::exists(m_app + "/Upgrade/sub/b.txt"));
    EXPECT_TRUE(QFileInfo::exists(m_app + "/Upgrade/.hidden"));
    EXPECT_FALSE(QFileInfo::exists(Packet() + "/Upgrade"));
}

TEST_F(LauncherProcess, Code3Then2KeepsTheUpgradeTreeWhenTheCopyFails) {
    ASSERT_TRUE(WriteFile(Packet() + "/Upgrade/a.txt", "A"));
    ASSERT_TRUE(WriteFile(m_app + "/Upgrade", "a file where the folder belongs"));
    AddInstaller();
    EXPECT_EQ(Run("3,2"), 2);
    EXPECT_TRUE(QFileInfo::exists(Packet() + "/Upgrade/a.txt"));
    const QByteArray log = LogText();
    EXPECT_TRUE(log.contains("mkdir strDstDir failed"));
    EXPECT_TRUE(log.contains("copy of the upgrade tree failed"));
    EXPECT_TRUE(InstallerRan());

    // Without an installer the hand-off fails and the exit code says so.
    ASSERT_TRUE(QFile::remove(Packet() + "/setup.exe"));
    EXPECT_EQ(Run("3,2"), 255);
}

// Every file of the folder with its content, one a line; Tmp/ (the upgrade
// engine's download and backup), Log/, the file that names the folder's
// holder, the program and the build's libraries linked in left out.
QString Contents(const QString& folder) {
    QStringList files;
    QDirIterator it(folder,
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString rel = QDir(folder).relativeFilePath(it.next());
        const QString top = rel.section('/', 0, 0);
        if (top == QLatin1String("Tmp") || top == QLatin1String("Log") ||
            top == QLatin1String("WardexLite.~wdx~lock") || top == QLatin1String("WardexLite"))
            continue;
        QFile file(it.filePath());
        files << rel + ' ' +
                     (it.fileInfo().isDir()            ? "<dir>"
                      : file.open(QIODevice::ReadOnly) ? file.readAll()
                                                       : "?");
    }
    files.sort();
    return files.join('\n');
}

// An upgrade's copy stopped half-way (its process killed once its first file
// was in), into the application folder (the installer's copy) or into its
// Upgrade/ (the launcher's own): the next start puts the old files back
// before anything runs, and leaves nothing of the copy.
TEST_F(LauncherProcess, AStartUndoesAnUpgradeCopyStoppedHalfWay) {
    const struct {
        const char* name;
        std::function<void(const QString&)> copy;
    } cases[] = {
        {"into the application folder",
         [](const QString& app) {
             CopyDirParam param;
             param.strBackupDir = app + "/Tmp/Backup";
             copyDirSafety(app + "/Tmp/Packet", app, COPY_METHOD_SAFETY, &param);
         }},
        {"into Upgrade/",
         [](const QString& app) { copyDirUpgrade(app + "/Tmp/Packet/Upgrade", app + "/Upgrade"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(m_record);
        ASSERT_TRUE(QDir(m_app + "/Tmp").removeRecursively());
        for (const char* file : {"Conf/System/a.ini", "Upgrade/a.txt", "Upgrade/b.txt"})
            ASSERT_TRUE(WriteFile(m_app + "/" + file, QByteArray("old ") + file));
        for (const char* file : {"Conf/System/a.ini", "Conf/System/b.ini", "Tools/tool", "Upgrade/a.txt",
                                 "Upgrade/b.txt", "Upgrade/Tools/tool"})
            ASSERT_TRUE(WriteFile(Packet() + "/" + file, QByteArray("new ") + file));
        const QString before = Contents(m_app);
        const pid_t copier = fork();
        if (copier == 0) {
            Molter::Testing::SetFileCopyFailure([](const QString&) {
                static int copies = 0;
                if (++copies == 2) raise(SIGKILL);
                return false;
            });
            c.copy(m_app);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(copier, &status, 0), copier);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the copy was not stopped";
        ASSERT_NE(Contents(m_app), before) << "the copy changed nothing";

        EXPECT_EQ(Run("0"), 0) << m_stderr.toStdString();
        EXPECT_EQ(Records().size(), 1);
        EXPECT_EQ(Contents(m_app).toStdString(), before.toStdString());
        EXPECT_TRUE(LogText().contains("was stopped before its end: it is undone"))
            << LogText().toStdString();
    }
}

// The process ends killed: its hold on the folder ends with it, and the next
// start runs.
TEST_F(LauncherProcess, Code4EndsTheProcess) {
    EXPECT_EQ(Run("4"), -2);
    EXPECT_EQ(Records().size(), 1);
    EXPECT_EQ(Run("5"), 5) << m_stderr.toStdString();
    EXPECT_EQ(Records().size(), 2);
}

TEST_F(LauncherProcess, LoadFailuresEndWithMinusOne) {
    InstallPlugin(QString());
    EXPECT_EQ(Run("0"), 255);
    EXPECT_TRUE(LogText().contains("load plugin Solutions/libHearth.so failed!, error="));

    // A Qt plug-in of another interface cannot be cast.
    const QString other = QLibraryInfo::location(QLibraryInfo::PluginsPath) + "/platforms/libqminimal.so";
    if (QFileInfo::exists(other)) {
        InstallPlugin(other);
        EXPECT_EQ(Run("0"), 255);
        EXPECT_TRUE(LogText().contains("qobject_cast plugin Solutions/libHearth.so failed!"));
    }
    EXPECT_TRUE(Records().isEmpty());
}

TEST_F(LauncherProcess, DebugLogFailureEndsBeforeThePluginLoads) {
    ASSERT_TRUE(WriteFile(m_app + "/Log", "a file where the folder belongs"));
    EXPECT_EQ(Run("0"), 255);
    EXPECT_TRUE(m_stderr.contains("CDebugLog::Instance Init failed!"));
    EXPECT_TRUE(Records().isEmpty());
}

// A guard's handling lives in the pages until they close: SIGTERM and SIGINT
// end the client through its normal exit, so the pages close and write it.
TEST_F(LauncherProcess, TerminationSignalsEndTheClientThroughItsNormalExit) {
    for (const int signal : {SIGTERM, SIGINT}) {
        QFile::remove(m_record);
        QProcess p;
        Start(p, "7", {}, {{"WDX_HEARTH_WAIT_QUIT", "1"}});
        ASSERT_TRUE(kbtest::WaitUntil([this] { return Records().size() == 1; }, 30000)) << signal;
        ASSERT_EQ(::kill(static_cast<pid_t>(p.processId()), signal), 0);
        ASSERT_TRUE(p.waitForFinished(30000)) << signal;
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << signal;
        EXPECT_EQ(p.exitCode(), 7) << signal;
        QFile record(m_record);
        ASSERT_TRUE(record.open(QIODevice::ReadOnly));
        EXPECT_TRUE(record.readAll().endsWith("quit\n")) << "the run came back: " << signal;
    }
}
