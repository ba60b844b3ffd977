// The device web page with the real helper program "Pagelet" (offscreen):
// the program is started without the login on its command line, loads the
// page that Python's HTTP server serves as the device, takes a new URL while
// it runs, is started again after it was killed, ends with a client that was
// killed, and nothing logs the login. The segments are its user's only, and
// it refuses one that is not. Its command line: --help, and no display.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>

#include "DeviceConfig/DeviceLinkWeb.h"
#include "KBGui/KBMessageNotify.h"
#include "PageletLink.h"
#include "PageletTestSupport.h"
#include "kbtest/Child.h"
#include "kbtest/Wait.h"

using namespace Rigwright;
using namespace RigwrightTest;

namespace {

const char kPassword[] = "fixture-pass-6";

class PageletProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (kbtest::FindProgram("python3").empty()) GTEST_SKIP() << "no python3";
        server = ServeDevicePage(FixtureSite());
        ASSERT_NE(server, nullptr) << "the HTTP server did not come up";
        KBGUI::Testing::TakeMessageBoxes();
    }
    void TearDown() override {
        page.reset();
        // The page's end tells the program to exit.
        EXPECT_TRUE(kbtest::WaitUntil([&] { return folder.Programs().empty(); }, 10000));
        folder.KillPrograms();
        EXPECT_EQ(KBGUI::Testing::TakeUnexpectedMessageBoxes(), 0);
    }

    // Whether the page has seen the program's "LoadComplete" count times.
    bool WaitForShown(int count) {
        return WaitFor(
            [&] { return folder.ProgramLog().count("is shown") >= count && hidden.count() >= count; }, 30000);
    }

    RealProgramFolder folder;
    HostServices host;
    LogFile log{folder.File("client.log")};
    std::unique_ptr<kbtest::Child> server;
    std::unique_ptr<DeviceLinkWeb> page{new DeviceLinkWeb()};
    QList<bool> hidden;
    QMetaObject::Connection progress =
        QObject::connect(KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance(),
                         &KBGUI::KBMessageNotify::SignalModalProgressBar, page.get(), [this](bool shown) {
                             if (!shown) hidden.append(shown);
                         });
};

}  // namespace

TEST_F(PageletProgramTest, TheProgramShowsThePageWithTheLoginKeptOffItsCommandLineEnvironmentAndLogs) {
    ASSERT_TRUE(page->OpenPagelet(6));
    const pid_t pid = folder.WaitForOneProgram();
    ASSERT_GT(pid, 0);
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
    const QByteArray arguments = cmdline.readAll();
    EXPECT_TRUE(arguments.endsWith(QByteArray(PageletLink::kProgramName) + '\0')) << arguments.toStdString();
    EXPECT_EQ(arguments.count('\0'), 1) << "the program's name alone";
    EXPECT_FALSE(arguments.contains(kPassword));
    EXPECT_FALSE(arguments.contains(LoginText("admin", kPassword)));
    struct stat environment {};
    ASSERT_EQ(stat(QStringLiteral("/proc/%1/environ").arg(pid).toLocal8Bit().constData(), &environment), 0);
    EXPECT_EQ(environment.st_mode & 0777, 0400u) << "only its user reads the environment";
    QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
    ASSERT_TRUE(environ.open(QIODevice::ReadOnly));
    const QByteArray variables = environ.readAll();
    EXPECT_FALSE(variables.contains(kPassword));
    EXPECT_FALSE(variables.contains(LoginText("admin", kPassword)));

    ASSERT_TRUE(WaitForShown(1)) << folder.ProgramLog().toStdString();
    EXPECT_EQ(SegmentPermissions(PageletLink::kProgramToPageKey), "600");
    EXPECT_EQ(SegmentPermissions(PageletLink::kPageToProgramKey), "600");
    // Noted by the device once it has sent the page, which may be shown by then.
    EXPECT_TRUE(server->WaitForLog("GET / 200")) << "the device took the login";

    const QString logs = log.Text() + folder.ProgramLog();
    EXPECT_TRUE(logs.contains("in [WebShow]"));
    EXPECT_FALSE(logs.contains(kPassword));
    EXPECT_FALSE(logs.contains(QString::fromLatin1(LoginText("admin", kPassword))));
}

TEST_F(PageletProgramTest, ARunningProgramGetsTheNewUrl) {
    ASSERT_TRUE(page->OpenPagelet(6));
    const pid_t pid = folder.WaitForOneProgram();
    ASSERT_TRUE(WaitForShown(1));
    ASSERT_TRUE(page->OpenPagelet(6));
    ASSERT_TRUE(WaitForShown(2)) << folder.ProgramLog().toStdString();
    EXPECT_EQ(folder.ProgramLog().count("OpenUrl received"), 1);
    EXPECT_EQ(folder.Programs(), std::vector<pid_t>{pid});
}

TEST_F(PageletProgramTest, AKilledProgramIsStartedAgain) {
    // Only a page on show starts its program again.
    page->show();
    ASSERT_TRUE(page->OpenPagelet(6));
    const pid_t first = folder.WaitForOneProgram();
    // kill(-1) would end every process the test's user may signal.
    ASSERT_GT(first, 0) << folder.ProgramLog().toStdString();
    ASSERT_TRUE(WaitForShown(1));
    PageletLink::StartedProgram ending;
    ending.Follow(first);
    ASSERT_EQ(kill(first, SIGKILL), 0) << folder.ProgramLog().toStdString();
    // Gone with all its threads: the page counts the polls from then on.
    ASSERT_TRUE(WaitFor([&] { return !ending.IsRunning(); }));
    // The polls that miss the program's segment, driven at once.
    pid_t second = -1;
    for (int poll = 0; poll < 500 && second <= 0; ++poll) {
        page->OnReadTimeout();
        const std::vector<pid_t> pids = folder.Programs();
        second = pids.empty() ? -1 : pids[0];
    }
    ASSERT_GT(second, 0);
    EXPECT_NE(second, first);
    EXPECT_TRUE(WaitForShown(2)) << folder.ProgramLog().toStdString();
}

TEST_F(PageletProgramTest, ADeviceThatDoesNotAnswerClosesThePage) {
    server.reset();
    QSignalSpy closed(page.get(), &DeviceLinkWeb::SignalCloseDeviceLinkWeb);
    KBGUI::Testing::QueueMessageBoxAnswers({0x4000});
    ASSERT_TRUE(page->OpenPagelet(6));
    ASSERT_TRUE(WaitFor([&] { return closed.count() == 1; }, 30000)) << folder.ProgramLog().toStdString();
    const QList<KBGUI::Testing::MessageBoxRecord> boxes = KBGUI::Testing::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, "The device does not support Internet Explorer, please use other browsers!");
    // Closing told the program to exit.
    EXPECT_TRUE(WaitFor([&] { return folder.Programs().empty(); }, 10000));
}

TEST_F(PageletProgramTest, TheProgramRefusesASegmentOthersCanRead) {
    ForeignSegment planted(PageletLink::kProgramToPageKey, 0666);
    ASSERT_TRUE(planted.Made());
    ASSERT_TRUE(page->OpenPagelet(6));
    ASSERT_TRUE(WaitFor([&] { return folder.ProgramLog().contains("refused"); }, 30000))
        << folder.ProgramLog().toStdString();
    EXPECT_TRUE(WaitFor([&] { return folder.Programs().empty(); }, 10000)) << "the program ended";
    EXPECT_EQ(planted.Text(), "") << "it announced no window there";
    EXPECT_FALSE(folder.ProgramLog().contains("is shown"));
}

TEST_F(PageletProgramTest, TheProgramEndsWithAKilledClientAndTakesItsSegmentsAlong) {
    std::unique_ptr<kbtest::Child> client = kbqttest::StartRole("pagelet-client");
    const pid_t program = folder.WaitForOneProgram();
    ASSERT_GT(program, 0) << client->Log();
    ASSERT_TRUE(WaitFor([&] { return folder.ProgramLog().contains("is shown"); }, 30000))
        << folder.ProgramLog().toStdString();
    // Read while the segments (and so their key files) exist.
    const key_t keys[] = {SegmentSystemKey(PageletLink::kProgramToPageKey),
                          SegmentSystemKey(PageletLink::kPageToProgramKey)};
    for (key_t key : keys) ASSERT_EQ(ListedPermissions(key), "600");
    ASSERT_EQ(kill(client->Pid(), SIGKILL), 0);
    client->Wait(10000);
    EXPECT_TRUE(WaitFor([&] { return folder.Programs().empty(); }, 10000))
        << folder.ProgramLog().toStdString();
    for (key_t key : keys) EXPECT_EQ(ListedPermissions(key), "") << "ipcs -m still lists the segment";
}

namespace {

// Camera-6's web page opened by a client process of its own, as the
// device-configuration page opens it, until the process is killed.
const kbqttest::AddRole pageletClient("pagelet-client", [] {
    HostServices host;
    DeviceLinkWeb page;
    if (!page.OpenPagelet(6)) return 1;
    return QApplication::exec();
});

struct ProgramRun {
    int code = -1;
    bool crashed = true;
    QString out;
    QString err;
};

// The helper program run with the arguments and the environment's changes
// (an empty value removes the variable).
ProgramRun RunProgram(const QStringList& arguments, const QList<QPair<QString, QString>>& changes) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& change : changes) {
        if (change.second.isEmpty())
            environment.remove(change.first);
        else
            environment.insert(change.first, change.second);
    }
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QString::fromLocal8Bit(qgetenv("KB_APP_DIR")) + "/" + PageletLink::kProgramName, arguments);
    ProgramRun run;
    if (!program.waitForFinished(30000)) return run;
    run.code = program.exitCode();
    run.crashed = program.exitStatus() != QProcess::NormalExit;
    run.out = QString::fromLocal8Bit(program.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(program.readAllStandardError());
    return run;
}

// A display number no X server serves here.
QString UnservedDisplay() {
    int number = 4000;
    while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))) ++number;
    return QStringLiteral(":%1").arg(number);
}

}  // namespace

// Started by hand beside the program that serves the page, a second one
// would share its segments: it leaves at once and says why.
TEST_F(PageletProgramTest, ASecondProgramBesideARunningOneLeavesAtOnce) {
    ASSERT_TRUE(page->OpenPagelet(6));
    const pid_t first = folder.WaitForOneProgram();
    ASSERT_GT(first, 0) << folder.ProgramLog().toStdString();
    ASSERT_TRUE(WaitForShown(1)) << folder.ProgramLog().toStdString();
    const ProgramRun second = RunProgram({}, {{PageletLink::kUrlVariable, "http://127.0.0.16"}});
    EXPECT_FALSE(second.crashed);
    EXPECT_EQ(second.code, 0);
    const QString said =
        QStringLiteral("another Pagelet (process %1) already serves the client of this folder").arg(first);
    EXPECT_TRUE(second.err.contains(said)) << second.err.toStdString();
    EXPECT_TRUE(folder.ProgramLog().contains(said)) << folder.ProgramLog().toStdString();
    EXPECT_EQ(folder.Programs(), std::vector<pid_t>{first});
}

TEST(PageletCommandLine, HelpPrintsTheUsageOnStandardOutput) {
    DevCfgAppFolder folder;
    for (const char* flag : {"--help", "-h"}) {
        const ProgramRun run = RunProgram({flag}, {{"DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}});
        EXPECT_FALSE(run.crashed) << flag;
        EXPECT_EQ(run.code, 0) << flag;
        EXPECT_TRUE(run.out.startsWith("usage: Pagelet")) << run.out.toStdString();
        EXPECT_TRUE(run.out.contains("PAGELET_URL"));
        EXPECT_TRUE(run.out.contains("  -h, --help"));
        EXPECT_EQ(run.err, "");
    }
    EXPECT_FALSE(QDir(folder.File("Log")).exists()) << "the help writes no log";
}

TEST(PageletCommandLine, WithoutADisplayItSaysSoAndEnds) {
    DevCfgAppFolder folder;
    struct Case {
        QString display;
        const char* said;
    };
    const Case cases[] = {{QString(), "no display to show the device's page on (DISPLAY is not set)"},
                          {UnservedDisplay(), "could not connect to display"}};
    for (const Case& c : cases) {
        const ProgramRun run = RunProgram({}, {{"DISPLAY", c.display},
                                               {"QT_QPA_PLATFORM", ""},
                                               {PageletLink::kUrlVariable, "http://127.0.0.16"}});
        EXPECT_FALSE(run.crashed) << "no abort, no core: " << c.said;
        EXPECT_EQ(run.code, 1) << c.said;
        EXPECT_TRUE(run.err.contains(c.said)) << run.err.toStdString();
    }
}
