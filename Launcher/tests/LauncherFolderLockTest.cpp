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
#include <QProcess>
#include <QTemporaryDir>

#include <signal.h>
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

    // Starts the client as a person would, on no display of its own.
    void Start(QProcess& client) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"LD_LIBRARY_PATH", "DYLD_LIBRARY_PATH", "WDX_PREVIOUS_CLIENT", "DISPLAY"})
            env.remove(name);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("WDX_SIM_ALARMS", "0");
        env.insert("HOME", m_tmp.path() + "/home");
        env.insert("XDG_CONFIG_HOME", m_tmp.path() + "/home/.config");
        env.insert("XDG_RUNTIME_DIR", m_tmp.path() + "/runtime");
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

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == kHoldSave) return HoldASave(QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
