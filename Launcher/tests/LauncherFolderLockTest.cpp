// One client per application folder, with the real client: the program and
// the built plug-ins in a temporary application folder, started as real
// processes. Of two starts at once exactly one applies the restore staged
// for it; a start while another process saves leaves that save alone.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "StoredFile/FolderLock.h"
#include "StoredFile/StoredFile.h"
#include "kbtest/Wait.h"

namespace {

constexpr int kStartMs = 60000;
const char kHoldSave[] = "--hold-a-save";

bool WriteFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A backup as the client writes it: the magic, then each file's name and
// size and its bytes.
QByteArray Backup(const QList<QPair<QString, QByteArray>>& files) {
    QByteArray bytes = "WDXBAK1";
    QDataStream stream(&bytes, QIODevice::Append);
    stream.setVersion(QDataStream::Qt_5_15);
    for (const auto& f : files) {
        stream << f.first << static_cast<quint64>(f.second.size());
        stream.writeRawData(f.second.constData(), f.second.size());
    }
    return bytes;
}

class RealClient : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_tmp.isValid());
        m_app = m_tmp.path() + "/app";
        ASSERT_TRUE(QDir().mkpath(m_app));
        // The program is copied (it finds its folder through /proc/self/exe);
        // what the build made and the client only reads is linked in.
        ASSERT_TRUE(QFile::copy(KB_LAUNCHER_PROGRAM, m_app + "/WardexLite"));
        const QDir built = QFileInfo(KB_LAUNCHER_PROGRAM).absoluteDir();
        for (const QFileInfo& lib : built.entryInfoList(QStringList{"lib*.so*"}, QDir::Files))
            ASSERT_TRUE(QFile::link(lib.absoluteFilePath(), m_app + "/" + lib.fileName()));
        for (const char* part : {"Solutions", "Skin", "Sim", "Sound", "Talkgate", "Pagelet"}) {
            if (QFileInfo::exists(built.filePath(part))) {
                ASSERT_TRUE(QFile::link(built.filePath(part), m_app + "/" + part));
            }
        }
        for (const char* folder : {"home", "runtime"})
            ASSERT_TRUE(QDir().mkpath(m_tmp.path() + "/" + folder));
        ASSERT_TRUE(QFile::setPermissions(m_tmp.path() + "/runtime",
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // The environment of a client started as a person would start it, with
    // a home of its own, on no display.
    QProcessEnvironment ClientEnvironment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"LD_LIBRARY_PATH", "DYLD_LIBRARY_PATH", "WDX_PREVIOUS_CLIENT", "DISPLAY",
                                 "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
            env.remove(name);
        env.insert("WDX_SIM_ALARMS", "0");
        env.insert("HOME", m_tmp.path() + "/home");
        env.insert("XDG_CONFIG_HOME", m_tmp.path() + "/home/.config");
        env.insert("XDG_RUNTIME_DIR", m_tmp.path() + "/runtime");
        return env;
    }

    // Starts the client as a person would, on no display of its own.
    void Start(QProcess& client) {
        QProcessEnvironment env = ClientEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        client.setProcessEnvironment(env);
        client.setWorkingDirectory(m_tmp.path());
        client.start(m_app + "/WardexLite", QStringList());
    }

    QByteArray LogText() const {
        QByteArray text;
        const QDir logs(m_app + "/Log");
        for (const QString& name : logs.entryList({"WardexLite_*.log"}, QDir::Files, QDir::Name))
            text += ReadFile(logs.filePath(name));
        return text;
    }

    // Whether the client of that process shows its main window.
    bool Shown(qint64 pid) const {
        const QByteArray mark = "[" + QByteArray::number(pid) + "] Hearth/CHearthPlugin";
        for (const QByteArray& line : LogText().split('\n'))
            if (line.contains(mark) && line.endsWith("main window shown")) return true;
        return false;
    }

    // Ends a client through its normal exit; its exit code.
    static int End(QProcess& client) {
        if (client.state() != QProcess::NotRunning) ::kill(static_cast<pid_t>(client.processId()), SIGTERM);
        if (client.state() != QProcess::NotRunning && !client.waitForFinished(kStartMs)) {
            client.kill();
            client.waitForFinished();
            return -3;
        }
        return client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -2;
    }

    QTemporaryDir m_tmp;
    QString m_app;
};

TEST_F(RealClient, OfTwoStartsAtOnceOneAppliesTheStagedRestoreAndTheOtherChangesNothing) {
    const QByteArray settings = "[Normal]\nLogSaveDays=9\n";
    const QByteArray notes = "restored notes";
    ASSERT_TRUE(
        WriteFile(m_app + "/UserData/ImportWait/Import.dedata",
                  Backup({{"Conf/User/System.ini", settings}, {"Conf/User/Notes/notes.txt", notes}})));
    QProcess a, b;
    Start(a);
    Start(b);
    const qint64 pids[] = {a.processId(), b.processId()};
    ASSERT_TRUE(kbtest::WaitUntil(
        [&] { return a.waitForFinished(5) || b.waitForFinished(5) || (Shown(pids[0]) && Shown(pids[1])); },
        kStartMs));
    if (a.state() != QProcess::NotRunning && b.state() != QProcess::NotRunning) {
        ADD_FAILURE() << "both run";
        End(a);
    }
    const bool aStopped = a.state() == QProcess::NotRunning;
    QProcess& stopped = aStopped ? a : b;
    QProcess& running = aStopped ? b : a;
    const qint64 runs = pids[aStopped ? 1 : 0];
    EXPECT_EQ(stopped.exitCode(), 255);
    EXPECT_TRUE(stopped.readAllStandardError().contains("is in use by another WardexLite (process " +
                                                        QByteArray::number(runs) + ")"));
    ASSERT_TRUE(kbtest::WaitUntil([&] { return Shown(runs); }, kStartMs)) << LogText().toStdString();
    EXPECT_EQ(End(running), 0);

    const QByteArray log = LogText();
    EXPECT_EQ(log.count("ApplyStagedImport applied"), 1) << log.toStdString();
    EXPECT_FALSE(log.contains("[" + QByteArray::number(pids[aStopped ? 0 : 1]) + "]")) << log.toStdString();
    EXPECT_EQ(ReadFile(m_app + "/Conf/User/Notes/notes.txt"), notes);
    EXPECT_TRUE(ReadFile(m_app + "/Conf/User/System.ini").contains("LogSaveDays=9"));
    EXPECT_EQ(QDir(m_app + "/UserData/ImportWait").entryList(QDir::Files), QStringList())
        << "neither the staged file nor a copy of it kept as unreadable";
}

// What the helper process does: it takes the folder, writes half of a save of
// the schemes file and says so, then finishes the save when told.
int HoldASave(const QString& folder) {
    const std::string app = QFile::encodeName(folder).toStdString();
    if (StoredFile::HoldFolder(app, 0, 0, nullptr, nullptr) != StoredFile::FolderHold::Taken) return 2;
    StoredFile::Writer save(app + "/Conf/User/AlarmScheme.json");
    if (!save.Write("[\n", 2)) return 3;
    std::printf("saving\n");
    std::fflush(stdout);
    char line[64];
    if (std::fgets(line, sizeof(line), stdin) == nullptr) return 4;
    if (!save.Write("]\n", 2) || !save.Commit()) {
        std::printf("failed: %s\n", save.Why().c_str());
        return 1;
    }
    return 0;
}

// A start while another client saves (a save's temporary file beside the
// schemes file): the start stops at once, and the save goes through. So too
// when a person deleted the file that names the holder: the start cannot say
// which process holds the folder, and is refused all the same.
TEST_F(RealClient, AStartDuringASaveLeavesTheSaveAlone) {
    for (const bool nameDeleted : {false, true}) {
        SCOPED_TRACE(nameDeleted ? "the holder's name deleted" : "the holder named");
        ASSERT_TRUE(WriteFile(m_app + "/Conf/User/AlarmScheme.json", "[]\n"));
        QProcess saver;
        saver.start(QCoreApplication::applicationFilePath(), {kHoldSave, m_app});
        ASSERT_TRUE(
            kbtest::WaitUntil([&] { return saver.waitForReadyRead(5) || saver.canReadLine(); }, kStartMs));
        ASSERT_EQ(saver.readLine(), "saving\n");
        const QStringList temporaries =
            QDir(m_app + "/Conf/User").entryList({"AlarmScheme.json.*"}, QDir::Files);
        ASSERT_EQ(temporaries.size(), 1);
        const QString name = m_app + "/" + StoredFile::kFolderLockName;
        if (nameDeleted) {
            ASSERT_TRUE(QFile::remove(name));
        }

        QProcess client;
        Start(client);
        const qint64 pid = client.processId();
        ASSERT_TRUE(kbtest::WaitUntil([&] { return client.waitForFinished(5) || Shown(pid); }, kStartMs));
        EXPECT_EQ(client.state(), QProcess::NotRunning) << "the start went on";
        EXPECT_EQ(End(client), 255);
        const QByteArray holder =
            nameDeleted ? QByteArray("a process") : "process " + QByteArray::number(saver.processId());
        EXPECT_TRUE(
            client.readAllStandardError().contains("is in use by another WardexLite (" + holder + ")"));
        EXPECT_TRUE(QFileInfo::exists(m_app + "/Conf/User/" + temporaries[0])) << "the save's temporary file";
        EXPECT_EQ(QFileInfo::exists(name), !nameDeleted) << "the refused start made a file";

        saver.write("go\n");
        saver.closeWriteChannel();
        ASSERT_TRUE(saver.waitForFinished(kStartMs));
        EXPECT_EQ(saver.exitCode(), 0) << saver.readAll().toStdString();
        EXPECT_EQ(ReadFile(m_app + "/Conf/User/AlarmScheme.json"), "[\n]\n");
    }
}

// The processes this one adopted (it is their subreaper): what a program it
// started left running when it ended, by process id and name.
QMap<qint64, QByteArray> Adopted() {
    QMap<qint64, QByteArray> adopted;
    const QByteArray self = QByteArray::number(getpid());
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        if (pid.toLongLong() <= 0) continue;
        const QByteArray stat = ReadFile("/proc/" + pid + "/stat");
        const int close = stat.lastIndexOf(')');
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields[1] == self && fields[0] != "Z")
            adopted[pid.toLongLong()] = stat.mid(stat.indexOf('(') + 1, close - stat.indexOf('(') - 1);
    }
    return adopted;
}

// Reaps the adopted processes that have ended.
void ReapAdopted() {
    const QByteArray self = QByteArray::number(getpid());
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        const QByteArray stat = ReadFile("/proc/" + pid + "/stat");
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (pid.toLongLong() > 0 && fields.size() > 1 && fields[1] == self && fields[0] == "Z")
            waitpid(static_cast<pid_t>(pid.toLongLong()), nullptr, 0);
    }
}

// An autolauncher of a session bus as dbus-launch --autolaunch is: a bus of
// its own, forked off to outlive its caller, its address on standard output.
const char kAutolauncher[] = R"(#!/usr/bin/python3
import struct, subprocess, sys
out = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                     stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True).stdout.split()
address, pid = out[0], int(out[1])
if "--binary-syntax" in sys.argv:
    sys.stdout.buffer.write(address.encode() + b"\0" + struct.pack("l", pid) + struct.pack("l", 0))
else:
    print("DBUS_SESSION_BUS_ADDRESS='%s'\nDBUS_SESSION_BUS_PID=%d" % (address, pid))
)";

// A client started without a session bus on a virtual display (as ./run.sh
// starts it where there is no display: scripts/run-client.sh), ended by
// SIGTERM: nothing it started outlives it, a session bus (dbus-launch, a
// dbus-daemon) least of all. D-Bus runs the machine's own autolauncher
// where it is installed, else the first on the search path: then one that
// starts a bus as it does.
TEST_F(RealClient, NothingTheClientStartsOutlivesIt) {
    const QString bin = m_tmp.path() + "/bin";
    ASSERT_TRUE(WriteFile(bin + "/dbus-launch", kAutolauncher));
    ASSERT_TRUE(QFile::setPermissions(bin + "/dbus-launch", QFile::ReadOwner | QFile::WriteOwner |
                                                                QFile::ExeOwner | QFile::ExeGroup |
                                                                QFile::ExeOther | QFile::ReadOther));
    QStringList command{"bash", QString(KB_SOURCE_DIR) + "/scripts/run-client.sh", m_app};
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    ASSERT_EQ(Adopted(), (QMap<qint64, QByteArray>()));
    // Whatever the run leaves when the case stops early goes with it (after
    // the script, whose end leaves its own to this process).
    struct EndAdopted {
        ~EndAdopted() {
            for (const qint64 pid : Adopted().keys()) ::kill(static_cast<pid_t>(pid), SIGKILL);
            kbtest::WaitUntil([] { return Adopted().isEmpty(); }, kStartMs);
            ReapAdopted();
        }
    } endAdopted;
    QProcess script;
    QProcessEnvironment env = ClientEnvironment();
    env.insert("WDX_DISPLAY_LINGER", "1");
    env.insert("PATH", bin + ":" + env.value("PATH"));
    script.setProcessEnvironment(env);
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(command.takeFirst(), command);
    const QString program = QFileInfo(m_app + "/WardexLite").canonicalFilePath();
    qint64 client = 0;
    ASSERT_TRUE(kbtest::WaitUntil(
        [&] {
            for (const QString& pid : QDir("/proc").entryList(QDir::Dirs))
                if (pid.toLongLong() > 0 && QFileInfo("/proc/" + pid + "/exe").symLinkTarget() == program)
                    client = pid.toLongLong();
            return (client > 0 && Shown(client)) || script.waitForFinished(5);
        },
        kStartMs))
        << script.readAll().toStdString() << LogText().toStdString();
    ASSERT_GT(client, 0) << script.readAll().toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(client), SIGTERM), 0);
    ASSERT_TRUE(script.waitForFinished(kStartMs)) << "the run did not end";
    EXPECT_EQ(script.exitCode(), 0) << script.readAll().toStdString();
    // The script ends what it started itself (its virtual display) as it
    // ends; the rest is what the client left.
    EXPECT_TRUE(kbtest::WaitUntil([] { return !Adopted().values().contains("Xvfb"); }, kStartMs))
        << "the script's virtual display did not end";
    QStringList names;
    const QMap<qint64, QByteArray> left = Adopted();
    for (auto it = left.cbegin(); it != left.cend(); ++it)
        names << QString::number(it.key()) + ' ' + QString::fromLocal8Bit(it.value());
    EXPECT_EQ(names.join(", ").toStdString(), "") << "left running after the client ended";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == kHoldSave) return HoldASave(QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
