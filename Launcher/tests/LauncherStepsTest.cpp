// The launcher's steps in-process: tree copy, search path, installer choice,
// message routing and the application object's event filter.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <thread>

#include "CopyDirSafety.h"
#include "KBGui/KBMessageNotify.h"
#include "KBGui/Testing.h"
#include "Launcher.h"
#include "MolterTesting.h"
#include "Groundwork/StoredFiles.h"
#include "WDXApplication.h"
#include "kbl/DPrintLog.h"
#include "kbqttest/Dialogs.h"

namespace {

bool WriteFile(const QString& path, const QByteArray& data, bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(data);
    f.close();
    if (executable) f.setPermissions(f.permissions() | QFile::ExeOwner);
    return true;
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every entry below a folder: relative path -> contents ("<dir>" for a folder).
QMap<QString, QByteArray> Tree(const QString& root) {
    QMap<QString, QByteArray> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        tree[QDir(root).relativeFilePath(path)] =
            it.fileInfo().isDir() ? QByteArray("<dir>") : ReadFile(path);
    }
    return tree;
}

}  // namespace

TEST(CopyDirUpgrade, AFailureInTheLastSubFolderLeavesBothTreesAsTheyWere) {
    QTemporaryDir tmp;
    const QString src = tmp.path() + "/src", dst = tmp.path() + "/dst";
    for (const char* dir : {"a", "b", "c"}) ASSERT_TRUE(WriteFile(src + "/" + dir + "/f.txt", "new"));
    ASSERT_TRUE(WriteFile(dst + "/a/f.txt", "old a"));
    ASSERT_TRUE(WriteFile(dst + "/keep.txt", "k"));
    const auto srcBefore = Tree(src), dstBefore = Tree(dst);

    // The third file copied, in whichever sub-folder the listing gives last,
    // fails once; two sub-folders were copied before it.
    int copied = 0;
    bool failed = false;
    Molter::Testing::SetFileCopyFailure([&](const QString&) {
        if (failed) return false;  // the roll-back's own copies go through
        if (copied == 2) return failed = true;
        ++copied;
        return false;
    });
    EXPECT_FALSE(copyDirUpgrade(src, dst));
    Molter::Testing::SetFileCopyFailure(nullptr);
    ASSERT_TRUE(failed);
    EXPECT_EQ(Tree(src), srcBefore);
    EXPECT_EQ(Tree(dst), dstBefore);
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"dst", "src"}))
        << "no backup is left behind";

    EXPECT_TRUE(copyDirUpgrade(src, dst));
    EXPECT_FALSE(QFileInfo::exists(src));
    EXPECT_EQ(ReadFile(dst + "/a/f.txt"), "new");
    EXPECT_EQ(ReadFile(dst + "/keep.txt"), "k");
}

TEST(CopyDirUpgrade, MovesTheTreeIncludingHiddenEntriesAndOverwrites) {
    QTemporaryDir tmp;
    const QString src = tmp.path() + "/src", dst = tmp.path() + "/dst";
    ASSERT_TRUE(WriteFile(src + "/a.txt", "new"));
    ASSERT_TRUE(WriteFile(src + "/.hidden", "h"));
    ASSERT_TRUE(WriteFile(src + "/d1/d2/c.txt", "c"));
    ASSERT_TRUE(WriteFile(dst + "/a.txt", "old"));
    ASSERT_TRUE(WriteFile(dst + "/keep.txt", "k"));
    EXPECT_TRUE(copyDirUpgrade(src, dst));
    EXPECT_EQ(ReadFile(dst + "/a.txt"), "new");
    EXPECT_EQ(ReadFile(dst + "/.hidden"), "h");
    EXPECT_EQ(ReadFile(dst + "/d1/d2/c.txt"), "c");
    EXPECT_EQ(ReadFile(dst + "/keep.txt"), "k");
    EXPECT_FALSE(QFileInfo::exists(src));
}

TEST(CopyDirUpgrade, FailuresKeepTheSource) {
    QTemporaryDir tmp;
    const QString src = tmp.path() + "/src";
    EXPECT_FALSE(copyDirUpgrade(tmp.path() + "/missing", tmp.path() + "/dst"));
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + "/dst"));

    // The destination's parent is missing: one level only is created.
    ASSERT_TRUE(WriteFile(src + "/a.txt", "a"));
    EXPECT_FALSE(copyDirUpgrade(src, tmp.path() + "/no/such/dst"));
    EXPECT_TRUE(QFileInfo::exists(src + "/a.txt"));

    // A nested folder whose destination is a file.
    ASSERT_TRUE(WriteFile(src + "/sub/b.txt", "b"));
    ASSERT_TRUE(WriteFile(tmp.path() + "/dst2/sub", "file"));
    EXPECT_FALSE(copyDirUpgrade(src, tmp.path() + "/dst2"));
    EXPECT_TRUE(QFileInfo::exists(src + "/sub/b.txt"));
    EXPECT_EQ(ReadFile(tmp.path() + "/dst2/sub"), "file");
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + "/dst2/a.txt"));

    // A destination that the failed copy made goes again.
    Molter::Testing::SetFileCopyFailure([](const QString&) { return true; });
    EXPECT_FALSE(copyDirUpgrade(src, tmp.path() + "/dst3"));
    Molter::Testing::SetFileCopyFailure(nullptr);
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + "/dst3"));
}

// An upgrade's copy stopped half-way, whose backup folder a person deleted
// since: it cannot be undone, and the folder stays partly new. Each start
// says so in the log; the user is told once, by a notice the main window
// shows, kept until seen (a start stopped before its window showed it
// leaves it to the next).
TEST(UndoStoppedCopies, ACopyThatCannotBeUndoneIsToldOnce) {
    const struct {
        const char* name;
        const char* into;
        const char* backup;
    } cases[] = {
        {"into the application folder", "", "Tmp/Backup"},
        {"into Upgrade/", "/Upgrade", "Upgrade.~wdx~old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tmp;
        const QString app = tmp.path() + "/app";
        const QString into = app + c.into;
        ASSERT_TRUE(WriteFile(into + "/a.txt", "old a"));
        ASSERT_TRUE(WriteFile(into + "/b.txt", "old b"));
        ASSERT_TRUE(WriteFile(tmp.path() + "/packet/a.txt", "new a"));
        ASSERT_TRUE(WriteFile(tmp.path() + "/packet/b.txt", "new b"));
        const QString previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(app));
        // Stopped once its first file is in.
        int copies = 0;
        Molter::Testing::SetFileCopyFailure([&](const QString&) { return ++copies == 2; });
        const QString backup = app + "/" + c.backup;
        CopyDirParam param;
        param.strBackupDir = backup;
        EXPECT_FALSE(copyDirSafety(tmp.path() + "/packet", into, COPY_METHOD_SAFETY, &param));
        Molter::Testing::SetFileCopyFailure(nullptr);
        ASSERT_TRUE(QDir(backup).removeRecursively());
        KBGUI::Testing::TakeNotifications();

        EXPECT_FALSE(UndoStoppedCopies(app));
        const auto told = KBGUI::Testing::TakeNotifications();
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told[0].kind, KBGUI::KBMessageNotify::Notice);
        EXPECT_EQ(
            told[0].text.toStdString(),
            QStringLiteral("An upgrade's copy into %1 was stopped before its end and cannot be undone: its "
                           "backup folder %2 is missing. Some files of %1 are new and some old, and stay "
                           "so until the backup folder is back.")
                .arg(into, backup)
                .toStdString());
        EXPECT_TRUE(ReadFile("UserData/Notices").contains(told[0].text.toUtf8())) << "not kept until seen";
        // The next start: the same in the log, nothing told.
        EXPECT_FALSE(UndoStoppedCopies(app));
        EXPECT_TRUE(KBGUI::Testing::TakeNotifications().isEmpty()) << "told again";
        EXPECT_EQ(ReadFile(into + "/a.txt").startsWith("new") + ReadFile(into + "/b.txt").startsWith("new"),
                  1)
            << "the copy was undone";
        QDir::setCurrent(previous);
    }
}

TEST(SearchPath, NoEmptyEntryIsAdded) {
    EXPECT_EQ(PrependSearchPath("/app/Solutions/", ""), "/app/Solutions/");
    EXPECT_EQ(PrependSearchPath("/app/Solutions/", "/usr/lib"), "/app/Solutions/:/usr/lib");
}

TEST(FindInstaller, FirstExecutableExeInsideThePacketFolder) {
    QTemporaryDir tmp;
    const QString packet = tmp.path() + "/Packet";
    EXPECT_EQ(FindInstaller(packet), QString());
    ASSERT_TRUE(WriteFile(packet + "/readme.exe", "not executable"));
    ASSERT_TRUE(WriteFile(packet + "/B.EXE", "#!/bin/sh\n", true));
    ASSERT_TRUE(WriteFile(packet + "/tool", "#!/bin/sh\n", true));
    EXPECT_EQ(FindInstaller(packet), QString());
    ASSERT_TRUE(WriteFile(tmp.path() + "/outside.exe", "#!/bin/sh\n", true));
    ASSERT_TRUE(QFile::link(tmp.path() + "/outside.exe", packet + "/a-link.exe"));
    EXPECT_EQ(FindInstaller(packet), QString());
    ASSERT_TRUE(WriteFile(packet + "/z-setup.exe", "#!/bin/sh\n", true));
    ASSERT_TRUE(WriteFile(packet + "/c-setup.exe", "#!/bin/sh\n", true));
    EXPECT_EQ(FindInstaller(packet), packet + "/c-setup.exe");
    EXPECT_FALSE(StartInstaller(tmp.path() + "/missing"));
}

namespace {

QList<QString> g_forwarded;

void CapturePrevious(QtMsgType, const QMessageLogContext&, const QString& message) {
    g_forwarded.append(message);
}

class MessageRouting : public ::testing::Test {
protected:
    void SetUp() override {
        g_forwarded.clear();
        ASSERT_TRUE(m_tmp.isValid());
        m_log = m_tmp.path() + "/client.log";
        ASSERT_TRUE(kbl::DPrintLog::instance()->SetLogFile(m_log.toStdString()));
        SetPreviousMessageHandler(&CapturePrevious);
    }
    void TearDown() override {
        SetPreviousMessageHandler(nullptr);
        kbl::DPrintLog::instance()->CloseLogFile();
    }
    QTemporaryDir m_tmp;
    QString m_log;
};

}  // namespace

TEST_F(MessageRouting, RoutesLevelsDropsQtNoiseAndKeepsPercentSigns) {
    const struct {
        QtMsgType type;
        const char* file;
        const char* text;
        const char* level;  // null: dropped
    } cases[] = {
        {QtDebugMsg, "Launcher/src/Launcher.cpp", "debug 100%s", "[DEBUG]"},
        {QtInfoMsg, "Launcher/src/Launcher.cpp", "info line", "[INFO]"},
        {QtWarningMsg, "Launcher/src/Launcher.cpp", "warning line", "[WARN]"},
        {QtCriticalMsg, "Launcher/src/Launcher.cpp", "critical line", "[ERROR]"},
        {QtWarningMsg, "/qt/src/widgets/kernel/QWidget.CPP", "widget noise", nullptr},
        {QtWarningMsg, "/qt/src/corelib/kernel/qobject.cpp", "object noise", nullptr},
    };
    for (const auto& c : cases) {
        QMessageLogContext context(c.file, 7, "func", "default");
        LogMessageHandler(c.type, context, c.text);
    }
    QMessageLogContext noFile;
    LogMessageHandler(QtWarningMsg, noFile, "no context");

    kbl::DPrintLog::instance()->CloseLogFile();
    const QByteArray log = ReadFile(m_log);
    for (const auto& c : cases) {
        EXPECT_EQ(log.contains(c.text), c.level != nullptr) << c.text;
        EXPECT_EQ(g_forwarded.contains(c.text), c.level != nullptr) << c.text;
        if (c.level) {
            EXPECT_TRUE(log.contains(QByteArray(c.level) + " ")) << c.level;
        }
    }
    EXPECT_TRUE(log.contains("Launcher/src/Launcher.cpp:7 func debug 100%s"));
    EXPECT_FALSE(log.contains("no context"));
    EXPECT_FALSE(g_forwarded.contains("no context"));
}

namespace {

class Thrower : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw std::runtime_error("boom");
        return QObject::event(e);
    }
};

class Counting : public QLabel {
public:
    using QLabel::QLabel;
    int tooltipEvents = 0;
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ToolTip) ++tooltipEvents;
        return QLabel::event(e);
    }
};

bool SendToolTip(QWidget* w) {
    QHelpEvent e(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
    return QCoreApplication::instance()->notify(w, &e);
}

}  // namespace

TEST(ApplicationObject, FiltersFontChangesToolTipsAndExceptions) {
    QEvent font(QEvent::ApplicationFontChange);
    Thrower thrower;
    EXPECT_TRUE(qApp->notify(&thrower, &font));
    EXPECT_FALSE(qApp->notify(nullptr, &font));
    EXPECT_FALSE(qApp->notify(&thrower, nullptr));

    QEvent user(QEvent::User);
    EXPECT_FALSE(qApp->notify(&thrower, &user));  // the exception stays inside

    QLineEdit password;
    password.setEchoMode(QLineEdit::Password);
    password.setText("secret");
    EXPECT_FALSE(SendToolTip(&password));

    Counting fits("short");
    fits.resize(500, 20);
    EXPECT_TRUE(SendToolTip(&fits));
    EXPECT_EQ(fits.tooltipEvents, 0);  // consumed, not dispatched

    Counting own("a text that is much too long for the label");
    own.resize(10, 20);
    own.setToolTip("own tip");
    SendToolTip(&own);
    EXPECT_EQ(own.tooltipEvents, 1);  // dispatched to Qt's own handling

    QComboBox combo;
    combo.addItem("a long entry of the combo box");
    combo.resize(20, 20);
    EXPECT_TRUE(SendToolTip(&combo));
}

namespace {

const char kHoldFolder[] = "--hold-folder";

// A client of another process that holds a folder: it takes it, says so, and
// keeps it until its input ends.
int HoldFolder(const QString& folder) {
    if (!Groundwork::HoldApplicationFolder(folder).isEmpty()) return 2;
    std::printf("held\n");
    std::fflush(stdout);
    char line[16];
    while (std::fgets(line, sizeof(line), stdin) != nullptr) {
    }
    return 0;
}

// Starts a holder of the folder in a process of its own; true once it holds
// it.
bool StartHolder(QProcess& holder, const QString& folder) {
    holder.start(QCoreApplication::applicationFilePath(), {kHoldFolder, folder});
    return holder.waitForReadyRead(60000) && holder.readLine() == "held\n";
}

// What the process wrote on its standard error while fn ran.
QByteArray StandardErrorOf(const std::function<void()>& fn) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return QByteArray();
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(pipeFds[1], 2);
    close(pipeFds[1]);
    fn();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    QByteArray text;
    char buffer[4096];
    ssize_t size = 0;
    while ((size = read(pipeFds[0], buffer, sizeof(buffer))) > 0) text.append(buffer, static_cast<int>(size));
    close(pipeFds[0]);
    return text;
}

}  // namespace

// A start that finds the folder held by another client says which process
// holds it and that it changed nothing: on standard error, and in a message
// box on a real display (its own ctest entry runs it under xvfb-run), which
// Enter closes. The offscreen platform shows no box: nobody could close it.
TEST(StartStopped, TheUserIsToldWhichProcessHoldsTheFolder) {
    QTemporaryDir folder;
    QProcess holder;
    ASSERT_TRUE(StartHolder(holder, folder.path()));
    const QString refusal = Groundwork::HoldApplicationFolder(folder.path());
    EXPECT_TRUE(refusal.contains(
        QStringLiteral("is in use by another WardexLite (process %1)").arg(holder.processId())))
        << refusal.toStdString();
    EXPECT_TRUE(refusal.contains("This start stopped and changed nothing")) << refusal.toStdString();

    const bool display = QGuiApplication::platformName() != QLatin1String("offscreen");
    kbqttest::ShownBox shown;
    kbqttest::ArmedWait answered;
    if (display) answered = kbqttest::AnswerNextMessageBox(kbqttest::BoxAnswer(), &shown);
    const QByteArray told = StandardErrorOf([&] { Groundwork::TellStartStopped(refusal); });
    answered.End();
    EXPECT_TRUE(told.contains(refusal.toLocal8Bit() + "\n")) << told.toStdString();
    EXPECT_EQ(shown.text, display ? refusal : QString());
    EXPECT_EQ(shown.title, display ? QStringLiteral("WardexLite") : QString());
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(60000));
}

// A start handed the folder over to (its predecessor named to it) waits for
// the one that holds it, and says so, with when it gives up: on standard
// error, and on a real display in a window that stays while it waits,
// whatever closes it (Escape, the window's close), and goes once the wait
// is over.
TEST(StartStopped, TheWaitForThePredecessorIsOnShowUntilItEnds) {
    QTemporaryDir folder;
    QProcess holder;
    ASSERT_TRUE(StartHolder(holder, folder.path()));
    const qint64 held = holder.processId();
    qputenv(Groundwork::kPredecessorVariable, QByteArray::number(held));

    const bool display = QGuiApplication::platformName() != QLatin1String("offscreen");
    QString shown;
    bool dismissed = false;
    bool stayed = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        QWidget* box = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("StartWaitsBox") && w->isVisible()) box = w;
        if (box != nullptr && !dismissed) {
            shown = qobject_cast<QMessageBox*>(box)->text();
            QTest::keyClick(box, Qt::Key_Escape);
            box->close();
            dismissed = true;
            return;
        }
        // Dismissed, the window still shows the wait, which ends now.
        if (dismissed && !stayed) {
            stayed = box != nullptr;
            holder.closeWriteChannel();
        }
    });
    // Standard error read while the start runs. Without a window (the wait
    // turns no event loop then), the holder ends once the start has said it
    // waits.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(pipeFds[1], 2);
    close(pipeFds[1]);
    QByteArray told;
    std::thread reader([&] {
        char buffer[4096];
        bool ended = false;
        for (ssize_t size; (size = read(pipeFds[0], buffer, sizeof(buffer))) > 0;) {
            told.append(buffer, static_cast<int>(size));
            if (!display && !ended && told.contains("gives up"))
                ended = ::kill(static_cast<pid_t>(held), SIGTERM) == 0;
        }
    });
    if (display) watcher.start(20);
    const QString refusal = Groundwork::HoldApplicationFolder(folder.path());
    watcher.stop();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    reader.join();
    close(pipeFds[0]);
    EXPECT_EQ(refusal, QString()) << "the folder was not taken once the predecessor had ended";
    // The start tells its wait in one line; what follows is the display's
    // own (an X error the window system reports while the window maps).
    const QString wait = QString::fromLocal8Bit(told).section(QLatin1Char('\n'), 0, 0).trimmed();
    EXPECT_TRUE(wait.contains(
        QStringLiteral("This start waits for the WardexLite it takes over from (process %1)").arg(held)))
        << told.toStdString();
    EXPECT_TRUE(wait.endsWith("and gives up if it has not ended within 30 seconds.")) << told.toStdString();
    EXPECT_EQ(shown, display ? wait : QString());
    EXPECT_EQ(stayed, display) << "the wait's window could be closed while the start waited";
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->objectName() == QLatin1String("StartWaitsBox") && w->isVisible()) << "left on show";
    ASSERT_TRUE(holder.waitForFinished(60000));
}

int main(int argc, char** argv) {
    if (argc == 3 && QByteArray(argv[1]) == kHoldFolder) return HoldFolder(QString::fromLocal8Bit(argv[2]));
    CWDXApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
