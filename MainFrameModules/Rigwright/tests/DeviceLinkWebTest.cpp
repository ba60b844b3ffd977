// The device web page in process: the test plays the helper program (its
// segments, or a stand-in that records its start), and drives the poll and
// the load watch directly.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QCoreApplication>
#include <QLabel>
#include <QSignalSpy>

#include <signal.h>

#include <functional>
#include <memory>
#include <vector>

#include "WDXMoudleManager.h"
#include "DeviceConfig/CDeviceConfigManager.h"
#include "DeviceConfig/DeviceLinkWeb.h"
#include "Hearth/QContainManager.h"
#include "Hearth/QSingleMainDlg.h"
#include "KBGui/KBMessageBox.h"
#include "KBGui/KBMessageNotify.h"
#include "KBPluginAPI/ModuleMessageEvent.h"
#include "Keystone/Testing.h"
#include "PageletLink.h"
#include "PageletTestSupport.h"
#include "kbqttest/Dialogs.h"

using namespace Rigwright;
using namespace RigwrightTest;

namespace {

// The reload question's answers: Qt's standard Yes and No.
constexpr int kReloadYes = 0x4000;
constexpr int kReloadNo = 0x10000;

// The fixture's Camera-6 logs in on port 8080: the web page's address leaves
// the login port out, and the login.
const char kCameraUrl[] = "http://127.0.0.16";

QString RecorderUrl() { return QStringLiteral("http://127.0.0.11"); }

std::string Method(const std::string& message) {
    kbl::Json::Value root;
    PageletLink::Parse(message, root);
    return PageletLink::ParserString(root, "method");
}

// The notifier's modal progress bar as the main window sees it.
class Progress {
public:
    Progress() {
        QObject::connect(KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance(),
                         &KBGUI::KBMessageNotify::SignalModalProgressBar, &m_context, [this](bool shown) {
                             m_shown = shown;
                             m_shows += shown ? 1 : 0;
                         });
    }
    bool Becomes(bool shown) {
        return WaitFor([&] { return m_shown == shown; });
    }
    // The times it was shown, once what was told so far has arrived.
    int Shows() {
        QCoreApplication::processEvents();
        return m_shows;
    }
    // Whether it shows, once what was told so far has arrived.
    bool Shown() {
        QCoreApplication::processEvents();
        return m_shown;
    }

private:
    QObject m_context;
    bool m_shown = false;
    int m_shows = 0;
};

QLabel* PageLine(DeviceLinkWeb& page) { return page.findChild<QLabel*>("labPageLine"); }

class DeviceLinkWebTest : public ::testing::Test {
protected:
    void SetUp() override {
        KBGUI::Testing::TakeMessageBoxes();
        KBGUI::Testing::TakeUnexpectedMessageBoxes();
    }
    void TearDown() override {
        EXPECT_EQ(KBGUI::Testing::TakeUnexpectedMessageBoxes(), 0);
        PageletLink::RefuseProcessDescriptors(false);
        PageletLink::SwallowKills(false);
    }

    QString CameraUrl() const { return QString::fromLatin1(kCameraUrl); }
    // What the stand-ins started so far were given as the login.
    QString GivenLogins() const {
        QFile file(folder.File(QStringLiteral("login.txt")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // A stand-in that records its start as the folder's does, then hangs
    // before it makes any segment, until the page's line to it ends.
    void MakeProgramHang() {
        QFile program(folder.File(QString::fromLatin1(PageletLink::kProgramName)));
        ASSERT_TRUE(program.open(QIODevice::WriteOnly | QIODevice::Truncate));
        program.write(
            "#!/bin/sh\n"
            "echo $$ >> pids.txt\n"
            "echo \"args=$# url=$PAGELET_URL\" >> started.txt\n"
            "while read -r line; do :; done\n");
    }
    // The page on show starts a stand-in that hangs, which first follows
    // once it has recorded its start whole (its id, then its start): ended
    // between the two, it would leave its start unrecorded.
    void StartHungProgram(DeviceLinkWeb& page, PageletLink::StartedProgram& first) {
        MakeProgramHang();
        page.show();
        page.StartWebProgram();
        ASSERT_TRUE(WaitFor([&] { return StartedIds().size() == 1 && folder.Starts().size() == 1; }));
        first.Follow(StartedIds()[0]);
    }
    // The stand-ins started so far, by their process ids.
    QList<qint64> StartedIds() const {
        QList<qint64> ids;
        QFile file(folder.File(QStringLiteral("pids.txt")));
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n'))
                if (!line.isEmpty()) ids << line.toLongLong();
        }
        return ids;
    }

    FakeProgramFolder folder;
    HostServices host;
    LogFile log{folder.File("client.log")};
};

// The URL in its environment, without the login, which comes through a
// pipe of its own.
TEST_F(DeviceLinkWebTest, TheFirstOpenStartsTheProgramWithTheUrlInItsEnvironmentAndTheLoginApart) {
    ASSERT_FALSE(PageToProgramSegmentExists());
    DeviceLinkWeb page;
    QSignalSpy progress(KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance(),
                        &KBGUI::KBMessageNotify::SignalModalProgressBar);
    ASSERT_TRUE(page.OpenPagelet(6));
    ASSERT_TRUE(WaitFor([&] { return !folder.Starts().isEmpty() && GivenLogins().contains("}"); }));
    EXPECT_EQ(folder.Starts(), QStringList{"args=0 url=" + CameraUrl()});
    kbl::Json::Value login;
    ASSERT_TRUE(PageletLink::Parse(GivenLogins().toStdString(), login)) << GivenLogins().toStdString();
    EXPECT_EQ(PageletLink::ParserString(login, "user"), "admin");
    EXPECT_EQ(PageletLink::ParserString(login, "password"), "fixture-pass-6");
    EXPECT_FALSE(PageToProgramSegmentExists()) << "no OpenUrl can have been written";
    EXPECT_EQ(log.Count("in [OpenUrl]"), 0);
    ASSERT_TRUE(WaitFor([&] { return !progress.isEmpty(); }));
    EXPECT_EQ(progress.takeFirst().at(0).toBool(), true);
}

TEST_F(DeviceLinkWebTest, ARunningProgramGetsOpenUrlAndTheLogNamesOnlyTheMethod) {
    ProgramSegments program;
    ASSERT_TRUE(program.Created()) << program.Error();
    DeviceLinkWeb page;
    ASSERT_TRUE(page.OpenPagelet(6));
    const std::string message = program.TakeFromPage();
    kbl::Json::Value root;
    ASSERT_TRUE(PageletLink::Parse(message, root));
    EXPECT_EQ(PageletLink::ParserString(root, "method"), "OpenUrl");
    EXPECT_EQ(QString::fromStdString(PageletLink::ParserString(root, "value")), CameraUrl());
    EXPECT_EQ(PageletLink::ParserString(root, "user"), "admin");
    EXPECT_EQ(PageletLink::ParserString(root, "password"), "fixture-pass-6");
    EXPECT_TRUE(folder.Starts().isEmpty());
    EXPECT_EQ(log.Count("in [OpenUrl]"), 1);
    EXPECT_FALSE(log.Text().contains("fixture-pass-6"));
    EXPECT_FALSE(log.Text().contains(QString::fromLatin1(LoginText("admin", "fixture-pass-6"))));
}

// Another local user could make the segment the page writes the login to:
// one that anybody may read is never written, and the program is started
// instead (which refuses it in turn).
TEST_F(DeviceLinkWebTest, ASegmentOthersCanReadNeverGetsTheUrl) {
    ForeignSegment planted(PageletLink::kPageToProgramKey, 0666);
    ASSERT_TRUE(planted.Made());
    {
        DeviceLinkWeb page;
        ASSERT_TRUE(page.OpenPagelet(6));
        ASSERT_TRUE(WaitFor([&] { return !folder.Starts().isEmpty(); }));
        EXPECT_EQ(planted.Text(), "");
        EXPECT_EQ(log.Count("in [OpenUrl]"), 0);
    }
    EXPECT_EQ(planted.Text(), "") << "nor the page's closing Exit";
}

TEST_F(DeviceLinkWebTest, WithoutTheProgramNothingOpens) {
    ASSERT_TRUE(QFile::remove(folder.File("Pagelet")));
    DeviceLinkWeb page;
    EXPECT_FALSE(page.OpenPagelet(6));
    EXPECT_EQ(log.Count("Ocx register failed!"), 1);
    page.OnReadTimeout();
    EXPECT_TRUE(folder.Starts().isEmpty());
}

TEST_F(DeviceLinkWebTest, LoadCompleteWritesWebShowBeforeTheProgressBarGoes) {
    ProgramSegments program;
    ASSERT_TRUE(program.Created()) << program.Error();
    DeviceLinkWeb page;
    ASSERT_TRUE(page.OpenPagelet(6));
    program.TakeFromPage();
    std::string whenHidden;
    QObject::connect(KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance(),
                     &KBGUI::KBMessageNotify::SignalModalProgressBar, &page, [&](bool shown) {
                         if (!shown) whenHidden = program.TakeFromPage();
                     });
    ASSERT_TRUE(program.SendToPage(PageletLink::PacketJson("LoadComplete", kbl::Json::Value())));
    page.OnReadTimeout();
    ASSERT_TRUE(WaitFor([&] { return !whenHidden.empty(); }));
    EXPECT_EQ(Method(whenHidden), "WebShow");
}

TEST_F(DeviceLinkWebTest, InaccessiblePageTellsTheUserAndClosesThePage) {
    QSingleMainDlg window(QStringLiteral("test"));
    ModuleMessageProbe probe;
    window.GetContainManager()->installEventFilter(&probe);
    host.manager.SetContainManager(window.GetContainManager());
    host.Refill();
    ProgramSegments program;
    ASSERT_TRUE(program.Created()) << program.Error();
    DeviceLinkWeb page;
    QSignalSpy closed(&page, &DeviceLinkWeb::SignalCloseDeviceLinkWeb);
    KBGUI::Testing::QueueMessageBoxAnswers({0x4000});
    page.DealwithRecvDate(PageletLink::PacketJson("InaccessiblePage", kbl::Json::Value()));
    const QList<KBGUI::Testing::MessageBoxRecord> boxes = KBGUI::Testing::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].title, "Prompt");
    EXPECT_EQ(boxes[0].text, "The device does not support Internet Explorer, please use other browsers!");
    EXPECT_EQ(boxes[0].buttons, 0x4000);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(Method(program.TakeFromPage()), "Exit");
    ASSERT_TRUE(WaitFor([&] { return !probe.codes.isEmpty(); }));
    EXPECT_EQ(probe.codes, QList<qint64>{17});
    host.manager.SetContainManager(nullptr);
    host.Refill();
}

TEST_F(DeviceLinkWebTest, MessagesWithoutAKnownMethodAndRepeatedWindowIdsAreIgnored) {
    ProgramSegments program;
    ASSERT_TRUE(program.Created()) << program.Error();
    DeviceLinkWeb page;
    QSignalSpy closed(&page, &DeviceLinkWeb::SignalCloseDeviceLinkWeb);
    for (const char* text : {R"({"value": 3})", R"({"method": "Reload"})", "no json", ""}) {
        page.DealwithRecvDate(text);
    }
    EXPECT_EQ(log.Count("parse! failed!"), 1);
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(program.TakeFromPage(), "");
    page.DealwithRecvDate(R"({"method": "WebWindowID", "value": "7"})");
    EXPECT_EQ(log.Count("embeds no windows"), 0) << "a value that is no integer is ignored";
    page.DealwithRecvDate(R"({"method": "WebWindowID", "value": 7})");
    page.DealwithRecvDate(R"({"method": "WebWindowID", "value": 7})");
    EXPECT_EQ(log.Count("repeat winid not need add!"), 1);
}

// The X server hands a program the window ids of one that has ended: an id
// is a repeat only from the program that announced it.
TEST_F(DeviceLinkWebTest, AWindowIdIsNewAgainOnceItsProgramIsStartedAgainOrGone) {
    DeviceLinkWeb page;
    const std::string window = PageletLink::PacketJson("WebWindowID", kbl::Json::Int64(7));
    const QString embedded = QStringLiteral("embeds no windows");
    const QString repeated = QStringLiteral("repeat winid not need add!");
    struct Step {
        const char* what;
        std::function<void()> before;
        int embeds;
        int repeats;
    };
    const Step steps[] = {
        {"the program's first id", [] {}, 1, 0},
        {"the same program repeats it", [] {}, 1, 1},
        {"a program started again", [&] { page.StartWebProgram(); }, 2, 1},
        {"the new program repeats it", [] {}, 2, 2},
        {"no program's segment found", [&] { page.OnReadTimeout(); }, 3, 2},
    };
    for (const Step& step : steps) {
        step.before();
        page.DealwithRecvDate(window);
        EXPECT_EQ(log.Count(embedded), step.embeds) << step.what;
        EXPECT_EQ(log.Count(repeated), step.repeats) << step.what;
    }
}

TEST_F(DeviceLinkWebTest, TheProgramStartsAgainOnThe202ndMissingPollAndEvery201Then) {
    DeviceLinkWeb page;
    page.show();
    const QString started = QStringLiteral("started ");
    for (int poll = 1; poll <= 201; ++poll) page.OnReadTimeout();
    EXPECT_EQ(log.Count(started), 0);
    page.OnReadTimeout();
    EXPECT_EQ(log.Count(started), 1);
    // The count of missing polls begins when the program started has ended,
    // as the page sees it.
    ASSERT_TRUE(WaitFor([&] { return folder.Starts().size() == 1 && !page.ProgramRunning(); }));
    for (int poll = 1; poll <= 200; ++poll) page.OnReadTimeout();
    EXPECT_EQ(log.Count(started), 1);
    page.OnReadTimeout();
    EXPECT_EQ(log.Count(started), 2);
    // Ended too, or its polls would count from naught whatever the segment.
    ASSERT_TRUE(WaitFor([&] { return folder.Starts().size() == 2 && !page.ProgramRunning(); }));
    // A poll that finds the segment counts from naught again.
    {
        ProgramSegments program;
        ASSERT_TRUE(program.Created()) << program.Error();
        page.OnReadTimeout();
    }
    for (int poll = 1; poll <= 201; ++poll) page.OnReadTimeout();
    EXPECT_EQ(log.Count(started), 2);
}

// Hidden, the page starts no program: the device is not logged in to every
// five seconds for a page nobody sees. Shown again, the next poll starts it,
// also when it was hidden for much less than the five seconds after which a
// page on show starts it.
TEST_F(DeviceLinkWebTest, AHiddenPageStartsTheProgramOnlyOnceShownAgain) {
    struct Row {
        const char* what;
        int hiddenPolls;
    };
    const Row rows[] = {{"hidden past the restart", 500}, {"hidden a moment", 10}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QFile::remove(folder.File("started.txt"));
        LogFile rowLog{folder.File(QStringLiteral("client-%1.log").arg(row.hiddenPolls))};
        DeviceLinkWeb page;
        page.show();
        ASSERT_TRUE(page.OpenPagelet(6));
        // Hidden before the wait: the page's own poll runs while the test
        // waits, and on a busy machine the program's end can take longer than
        // the restart of a page on show. The end waited for is the page's
        // own: a program that no longer shows as running in /proc may not
        // have ended whole yet, and the page counts no missing poll until it
        // has.
        page.hide();
        ASSERT_TRUE(WaitFor([&] { return folder.Starts().size() == 1 && !page.ProgramRunning(); }));
        for (int poll = 1; poll <= row.hiddenPolls; ++poll) page.OnReadTimeout();
        EXPECT_EQ(rowLog.Count("started "), 1);
        page.show();
        page.OnReadTimeout();
        EXPECT_EQ(rowLog.Count("started "), 2);
        EXPECT_TRUE(WaitFor([&] { return folder.Starts().size() == 2; }));
    }
}

// A start counts the missing polls from naught: the page asks for no second
// start (and no second login to the device) on the next poll, which the lock
// would then turn away.
TEST_F(DeviceLinkWebTest, AStartCountsTheMissingPollsFromNaught) {
    DeviceLinkWeb page;
    page.show();
    // The next poll would start the program.
    for (int poll = 1; poll <= 201; ++poll) page.OnReadTimeout();
    ASSERT_EQ(log.Count("started "), 0);
    page.StartWebProgram();
    ASSERT_EQ(log.Count("started "), 1);
    ASSERT_TRUE(WaitFor([&] { return folder.Starts().size() == 1 && !page.ProgramRunning(); }));
    for (int poll = 1; poll <= 201; ++poll) page.OnReadTimeout();
    EXPECT_EQ(log.Count("started "), 1);
    page.OnReadTimeout();
    EXPECT_EQ(log.Count("started "), 2);
}

// A device chosen while the program started for the one before comes up
// gets its own page once the program is up, never the one before's under its
// name; the program was started with the first device's URL.
TEST_F(DeviceLinkWebTest, ADeviceChosenWhileTheProgramComesUpGetsItsOwnPage) {
    MakeProgramHang();
    struct Row {
        const char* what;
        std::vector<int64_t> chosen;
        bool recorderOwed;  // "OpenUrl" with Recorder-1's URL once up
    };
    const Row rows[] = {
        {"another device", {6, 1}, true},
        {"the same device again", {6, 6}, false},
        {"another device, then the first again", {6, 1, 6}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QFile::remove(folder.File("started.txt"));
        {
            DeviceLinkWeb page;
            page.show();
            for (int64_t device : row.chosen) ASSERT_TRUE(page.OpenPagelet(device));
            ASSERT_TRUE(WaitFor([&] { return folder.Starts().size() == 1; }));
            EXPECT_EQ(folder.Starts(), QStringList{"args=0 url=" + CameraUrl()});
            // The program is up: its segments are made and its lock held.
            ProgramSegments program;
            ASSERT_TRUE(program.Created()) << program.Error();
            page.OnReadTimeout();
            const std::string message = program.TakeFromPage();
            if (row.recorderOwed) {
                kbl::Json::Value root;
                ASSERT_TRUE(PageletLink::Parse(message, root)) << message;
                EXPECT_EQ(PageletLink::ParserString(root, "method"), "OpenUrl");
                EXPECT_EQ(QString::fromStdString(PageletLink::ParserString(root, "value")), RecorderUrl());
            } else {
                EXPECT_EQ(message, "") << "the program shows the URL it was started with";
            }
            EXPECT_EQ(folder.Starts().size(), 1);
        }
        // The page's end ends the stand-in.
        EXPECT_TRUE(WaitFor([&] { return !folder.Running(); }));
    }
}

// A program that makes no window by the start deadline is hung: the page
// ends it through its descriptor and starts the next one once it has gone,
// never two at once. One that announced its window in time is left alone.
TEST_F(DeviceLinkWebTest, AStartThatShowsNoWindowByTheDeadlineIsEndedAndAnotherStarted) {
    DeviceLinkWeb page;
    PageletLink::StartedProgram first;
    ASSERT_NO_FATAL_FAILURE(StartHungProgram(page, first));
    const QString ended =
        QStringLiteral("showed no window within %1 polls").arg(DeviceLinkWeb::kStartDeadlinePolls);
    for (int poll = 1; poll < DeviceLinkWeb::kStartDeadlinePolls; ++poll) page.OnReadTimeout();
    EXPECT_EQ(log.Count(ended), 0);
    EXPECT_TRUE(first.IsRunning());
    page.OnReadTimeout();
    EXPECT_EQ(log.Count(ended), 1);
    ASSERT_TRUE(WaitFor([&] {
        page.OnReadTimeout();
        const bool next = log.Count("started ") == 2;
        if (next) {
            EXPECT_FALSE(first.IsRunning()) << "started beside the one being ended";
        }
        return next;
    })) << log.Text().toStdString();
    EXPECT_FALSE(first.IsRunning());
    ASSERT_TRUE(WaitFor([&] { return StartedIds().size() == 2 && folder.Starts().size() == 2; }));

    // The next one announces its window: no deadline ends it.
    page.DealwithRecvDate(PageletLink::PacketJson("WebWindowID", kbl::Json::Int64(7)));
    for (int poll = 1; poll <= 2 * DeviceLinkWeb::kStartDeadlinePolls; ++poll) page.OnReadTimeout();
    EXPECT_EQ(log.Count(ended), 1);
    PageletLink::StartedProgram second;
    second.Follow(StartedIds()[1]);
    EXPECT_TRUE(second.IsRunning());
}

// The time-out question's "Yes" reloads: a program still starting then is
// ended and the next one started, while one that is up is sent the URL.
TEST_F(DeviceLinkWebTest, ReloadingEndsAProgramThatIsStillStarting) {
    struct Row {
        const char* what;
        bool hung;
    };
    for (const Row& row : {Row{"still starting", true}, Row{"up", false}}) {
        SCOPED_TRACE(row.what);
        QFile::remove(folder.File("pids.txt"));
        LogFile rowLog{folder.File(QStringLiteral("client-%1.log").arg(row.hung))};
        MakeProgramHang();
        std::unique_ptr<ProgramSegments> program;
        if (!row.hung) {
            program = std::make_unique<ProgramSegments>();
            ASSERT_TRUE(program->Created()) << program->Error();
        }
        DeviceLinkWeb page;
        page.show();
        ASSERT_TRUE(page.OpenPagelet(6));
        if (row.hung) {
            ASSERT_TRUE(WaitFor([&] { return StartedIds().size() == 1; }));
        } else {
            EXPECT_EQ(Method(program->TakeFromPage()), "OpenUrl");
        }
        KBGUI::Testing::QueueMessageBoxAnswers({kReloadYes});
        for (int tick = 1; tick <= 15; ++tick) page.OnLoadTimeout();
        ASSERT_EQ(KBGUI::Testing::TakeMessageBoxes().size(), 1);
        EXPECT_EQ(rowLog.Count("was still starting when the page was reloaded"), row.hung ? 1 : 0);
        if (row.hung) {
            // The page's own polls start the next one once it has gone.
            EXPECT_TRUE(WaitFor([&] { return StartedIds().size() == 2; }));
            PageletLink::StartedProgram first;
            first.Follow(StartedIds()[0]);
            EXPECT_FALSE(first.IsRunning());
        } else {
            EXPECT_EQ(Method(program->TakeFromPage()), "OpenUrl");
            EXPECT_TRUE(StartedIds().isEmpty());
        }
    }
}

// When no program can take the lock of the folder (here another name was
// planted for the lock file), a program started would leave at once, again
// every five seconds: the page says why in its place instead, shows no
// progress, and starts none however long it polls or is shown again, until
// its device is chosen again once that is put right.
TEST_F(DeviceLinkWebTest, WithoutALockThePageSaysWhyAndStartsNoProgramUntilChosenAgain) {
    const QString path = PageletLink::ProgramLockPath(folder.Path());
    ASSERT_FALSE(path.isEmpty());
    QFile other(folder.File(QStringLiteral("other-name")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    ASSERT_EQ(link(QFile::encodeName(other.fileName()).constData(), QFile::encodeName(path).constData()), 0);
    CDeviceConfigManager manager(nullptr);
    manager.InitPtrInterfaceManager(&host.registry);
    manager.show();
    auto choose = [&](int64_t device) {
        ModuleMessageEvent event(112, device);
        QCoreApplication::sendEvent(&manager, &event);
    };
    DeviceLinkWeb* page = manager.findChild<DeviceLinkWeb*>(QStringLiteral("m_pPagelet"));
    ASSERT_NE(page, nullptr);
    QSignalSpy refused(page, &DeviceLinkWeb::SignalNoProgramLock);
    QSignalSpy progress(KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance(),
                        &KBGUI::KBMessageNotify::SignalModalProgressBar);
    choose(6);
    ASSERT_TRUE(page->isVisible());
    const QLabel* line = PageLine(*page);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    EXPECT_TRUE(
        line->text().startsWith("The device's web page cannot be shown: its helper program cannot take "
                                "its lock, because " +
                                path + " has 2 links"))
        << line->text().toStdString();
    // The tree may report the choice more than once: each asks again.
    EXPECT_GE(refused.count(), 1);
    // Polls driven by hand (the page's own poll has stopped): each restart
    // that would be due asks again, and none starts a program.
    for (int poll = 1; poll <= 500; ++poll) page->OnReadTimeout();
    page->hide();
    page->show();
    page->OnReadTimeout();
    QCoreApplication::processEvents();
    EXPECT_EQ(log.Count("started "), 0);
    EXPECT_TRUE(folder.Starts().isEmpty());
    for (const QList<QVariant>& shown : progress) {
        EXPECT_FALSE(shown.at(0).toBool()) << "no progress bar";
    }

    ASSERT_TRUE(QFile::remove(path));
    const int refusals = refused.count();
    choose(6);
    EXPECT_TRUE(WaitFor([&] { return folder.Starts().size() == 1; }));
    EXPECT_FALSE(line->isVisible());
    EXPECT_EQ(refused.count(), refusals);
    page->StopLoadWatch();
}

TEST_F(DeviceLinkWebTest, TheFifteenthLoadTickAsksOnceAndCountsAgain) {
    DeviceLinkWeb page;
    QSignalSpy closed(&page, &DeviceLinkWeb::SignalCloseDeviceLinkWeb);
    for (int round = 0; round < 2; ++round) {
        for (int tick = 1; tick <= 14; ++tick) page.OnLoadTimeout();
        EXPECT_TRUE(KBGUI::Testing::TakeMessageBoxes().isEmpty());
        KBGUI::Testing::QueueMessageBoxAnswers({kReloadNo});
        page.OnLoadTimeout();
        const QList<KBGUI::Testing::MessageBoxRecord> boxes = KBGUI::Testing::TakeMessageBoxes();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].text, "The device configuration page loading timed out, reload?");
        EXPECT_EQ(boxes[0].buttons, kReloadYes | kReloadNo);
        EXPECT_EQ(closed.count(), round + 1);
    }
}

namespace {

// Lets the fifteenth load tick ask the time-out question as the user sees it
// (a box of its own, while the event loop and so the page's polls run on),
// runs whileOpen with the box open, and presses the answer. The captions of
// the box's answers.
QStringList AnswerTheTimeOutQuestion(
    DeviceLinkWeb& page, const char* press, const std::function<void()>& whileOpen = [] {}) {
    kbqttest::ShownBox shown;
    kbqttest::BoxAnswer answer;
    answer.press = QLatin1String(press);
    answer.whileOpen = [&whileOpen](QDialog*) { whileOpen(); };
    const kbqttest::ArmedWait answered = kbqttest::AnswerNextMessageBox(answer, &shown);
    KBGUI::Testing::SetHeadless(false);
    for (int tick = 1; tick <= 15; ++tick) page.OnLoadTimeout();
    KBGUI::Testing::SetHeadless(true);
    answered.End();
    QStringList captions = shown.answers;
    captions.sort();
    return captions;
}

}  // namespace

// The box as the user sees it: "Yes" reloads, "No" closes the page.
TEST_F(DeviceLinkWebTest, TheReloadQuestionOffersYesAndNo) {
    ProgramSegments program;
    ASSERT_TRUE(program.Created()) << program.Error();
    for (const char* press : {"Yes", "No"}) {
        SCOPED_TRACE(press);
        DeviceLinkWeb page;
        QSignalSpy closed(&page, &DeviceLinkWeb::SignalCloseDeviceLinkWeb);
        EXPECT_EQ(AnswerTheTimeOutQuestion(page, press), (QStringList{"No", "Yes"}));
        const bool reloaded = QLatin1String(press) == QLatin1String("Yes");
        EXPECT_EQ(closed.count(), reloaded ? 0 : 1);
        EXPECT_EQ(Method(program.TakeFromPage()), reloaded ? "OpenUrl" : "Exit");
    }
}

// While the question is open the page polls on, and with its program gone
// each poll waits for one: the progress is not shown again behind the box.
// After "No" none stays (nor does a second question follow), after "Yes"
// the reload shows it again.
TEST_F(DeviceLinkWebTest, TheProgressIsNotShownAgainBehindTheTimeOutQuestion) {
    for (const char* press : {"No", "Yes"}) {
        SCOPED_TRACE(press);
        Progress progress;
        DeviceLinkWeb page;
        page.show();
        ASSERT_TRUE(page.OpenPagelet(6));
        ASSERT_TRUE(progress.Becomes(true));
        // The stand-in ends at once: no program runs, as the page sees it.
        ASSERT_TRUE(WaitFor([&] { return !folder.Starts().isEmpty() && !page.ProgramRunning(); }));
        // Besides the page's own polls, some driven at once with the box open.
        const int shows = progress.Shows();
        int showsBehind = -1;
        bool shownBehind = true;
        AnswerTheTimeOutQuestion(page, press, [&] {
            for (int poll = 1; poll <= 3; ++poll) page.OnReadTimeout();
            showsBehind = progress.Shows() - shows;
            shownBehind = progress.Shown();
        });
        EXPECT_EQ(showsBehind, 0);
        EXPECT_FALSE(shownBehind);
        const bool reloaded = QLatin1String(press) == QLatin1String("Yes");
        EXPECT_EQ(progress.Shown(), reloaded);
    }
}

// Whenever the page on show waits for its program, the progress shows, and
// a load ends it: at an opening, once the program has gone (it is started
// again), and when a program hung at its start is replaced. Hidden, the page
// shows none over another pane.
TEST_F(DeviceLinkWebTest, TheProgressShowsWhileThePageWaitsForItsProgram) {
    struct Row {
        const char* what;
        bool shown;  // the page is on show
        std::function<void(DeviceLinkWeb&)> wait;
    };
    const Row rows[] = {
        {"opening", true, [](DeviceLinkWeb& page) { ASSERT_TRUE(page.OpenPagelet(6)); }},
        {"the program gone and started again", true,
         [](DeviceLinkWeb& page) {
             for (int poll = 1; poll <= 202; ++poll) page.OnReadTimeout();
         }},
        {"a hung start replaced", true,
         [this](DeviceLinkWeb& page) {
             MakeProgramHang();
             page.StartWebProgram();
             ASSERT_TRUE(WaitFor([&] { return StartedIds().size() == 1; }));
             for (int poll = 1; poll <= DeviceLinkWeb::kStartDeadlinePolls; ++poll) page.OnReadTimeout();
         }},
        {"hidden, the program gone", false,
         [](DeviceLinkWeb& page) {
             for (int poll = 1; poll <= 202; ++poll) page.OnReadTimeout();
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Progress progress;
        DeviceLinkWeb page;
        page.setVisible(row.shown);
        row.wait(page);
        if (!row.shown) {
            EXPECT_EQ(progress.Shows(), 0);
            continue;
        }
        EXPECT_TRUE(progress.Becomes(true));
        // The program is up and has loaded the device's page.
        ProgramSegments program;
        ASSERT_TRUE(program.Created()) << program.Error();
        page.DealwithRecvDate(PageletLink::PacketJson("LoadComplete", kbl::Json::Value()));
        EXPECT_TRUE(progress.Becomes(false));
    }
}

// A device chosen while the hung program is being ended gets its own page
// from the program started next, never the one before's under its name:
// whether the hung program ends at once or only after the page said it
// does not end.
TEST_F(DeviceLinkWebTest, TheReplacementOpensTheDeviceNowChosen) {
    for (const bool endsLate : {false, true}) {
        SCOPED_TRACE(endsLate ? "ends late" : "ends at once");
        QFile::remove(folder.File("started.txt"));
        QFile::remove(folder.File("pids.txt"));
        LogFile rowLog{folder.File(QStringLiteral("client-%1.log").arg(endsLate))};
        MakeProgramHang();
        PageletLink::SwallowKills(endsLate);
        DeviceLinkWeb page;
        page.show();
        ASSERT_TRUE(page.OpenPagelet(6));
        // Its start recorded whole before the page ends it (StartHungProgram).
        ASSERT_TRUE(WaitFor([&] { return StartedIds().size() == 1 && folder.Starts().size() == 1; }));
        EXPECT_EQ(folder.Starts(), QStringList{"args=0 url=" + CameraUrl()});
        // Up to the poll that tells it to end (the page's own polls have
        // counted some already), and not one further.
        for (int poll = 1;
             poll <= DeviceLinkWeb::kStartDeadlinePolls && rowLog.Count("showed no window") == 0; ++poll)
            page.OnReadTimeout();
        ASSERT_EQ(rowLog.Count("showed no window"), 1);
        ASSERT_TRUE(page.OpenPagelet(1));
        if (endsLate) {
            for (int poll = 1; poll <= DeviceLinkWeb::kEndOverduePolls; ++poll) page.OnReadTimeout();
            ASSERT_FALSE(PageLine(page)->isHidden());
            PageletLink::SwallowKills(false);
            ASSERT_EQ(kill(static_cast<pid_t>(StartedIds()[0]), SIGKILL), 0);
        }
        ASSERT_TRUE(WaitFor([&] {
            page.OnReadTimeout();
            return folder.Starts().size() == 2;
        }));
        EXPECT_EQ(folder.Starts()[1], "args=0 url=" + RecorderUrl());
    }
}

// A program stuck in the kernel outlives its kill: after a few seconds the
// page says so in its place, with nothing loading over it (no progress, no
// question, also when the device is opened again); once the program has
// ended after all, the line goes and the next program starts.
TEST_F(DeviceLinkWebTest, AProgramThatDoesNotEndIsSaidOnThePage) {
    MakeProgramHang();
    PageletLink::SwallowKills(true);
    Progress progress;
    DeviceLinkWeb page;
    page.resize(658, 441);
    page.show();
    ASSERT_TRUE(page.OpenPagelet(6));
    ASSERT_TRUE(WaitFor([&] { return StartedIds().size() == 1; }));
    const qint64 hung = StartedIds()[0];
    KBGUI::Testing::QueueMessageBoxAnswers({kReloadYes});
    for (int tick = 1; tick <= 15; ++tick) page.OnLoadTimeout();
    ASSERT_EQ(log.Count("was still starting when the page was reloaded"), 1);
    for (int poll = 1; poll < DeviceLinkWeb::kEndOverduePolls; ++poll) page.OnReadTimeout();
    EXPECT_TRUE(PageLine(page)->isHidden());
    page.OnReadTimeout();
    ASSERT_FALSE(PageLine(page)->isHidden());
    EXPECT_EQ(PageLine(page)->text(),
              QStringLiteral("The device configuration page's program (process %1) does not end, so the page "
                             "cannot be shown. It is shown as soon as the program has ended; if it does not "
                             "end, restart the computer.")
                  .arg(hung));
    EXPECT_TRUE(progress.Becomes(false));
    const int shows = progress.Shows();
    ASSERT_TRUE(page.OpenPagelet(6));
    EXPECT_EQ(progress.Shows(), shows);
    EXPECT_FALSE(PageLine(page)->isHidden());

    PageletLink::SwallowKills(false);
    ASSERT_EQ(kill(static_cast<pid_t>(hung), SIGKILL), 0);
    ASSERT_TRUE(WaitFor([&] {
        page.OnReadTimeout();
        return StartedIds().size() == 2;
    }));
    EXPECT_TRUE(PageLine(page)->isHidden());
    EXPECT_TRUE(progress.Becomes(true));
}

// The web page gives way to the header, the offline line or the hint how to
// choose a device: its load is no longer watched, so no progress stays and
// no time-out question comes up over the other pane.
TEST_F(DeviceLinkWebTest, TheLoadWatchStopsWhenTheWebPageGivesWayToAnotherPane) {
    struct Row {
        const char* what;
        std::function<void(CDeviceConfigManager&)> giveWay;
        const char* pane;
    };
    auto send = [](CDeviceConfigManager& manager, qint64 code, qint64 device) {
        ModuleMessageEvent event(code, device, 0);
        QCoreApplication::sendEvent(&manager, &event);
    };
    const Row rows[] = {
        {"another device's header", [&](CDeviceConfigManager& m) { send(m, 112, 1); }, "m_pResourceList"},
        {"the device offline",
         [](CDeviceConfigManager&) { ASSERT_TRUE(Quelt::Testing::SetOnline(6, false)); }, "labDeviceOffline"},
        {"no device", [&](CDeviceConfigManager& m) { send(m, 114, 0); }, "labPickDevice"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        {
            Progress progress;
            CDeviceConfigManager manager(nullptr);
            manager.InitPtrInterfaceManager(&host.registry);
            manager.resize(1000, 700);
            manager.show();
            send(manager, 112, 6);
            auto* web = manager.findChild<DeviceLinkWeb*>("m_pPagelet");
            ASSERT_TRUE(web->isVisible());
            ASSERT_TRUE(progress.Becomes(true));
            row.giveWay(manager);
            ASSERT_TRUE(WaitFor([&] { return manager.findChild<QWidget*>(row.pane)->isVisible(); }));
            EXPECT_FALSE(web->isVisible());
            EXPECT_TRUE(progress.Becomes(false));
        }
        ASSERT_TRUE(Quelt::Testing::SetOnline(6, true));
        QCoreApplication::processEvents();
    }
}

// No to the reload question closes the page. Camera-6 stays chosen in the
// device list, so the main page that the main window brings back (message
// 114) says that its web page closed and how to open it again, not that no
// device is chosen; it says so once: the next return to the main page says
// how to choose a device again. Choosing it again opens it. Any other way to
// the main page says how to choose a device, as before.
TEST_F(DeviceLinkWebTest, AfterNoToTheReloadQuestionThePaneSaysThePageClosedAndHowToOpenItAgain) {
    auto send = [](CDeviceConfigManager& manager, qint64 code, qint64 device) {
        ModuleMessageEvent event(code, device, 0);
        QCoreApplication::sendEvent(&manager, &event);
    };
    CDeviceConfigManager manager(nullptr);
    manager.InitPtrInterfaceManager(&host.registry);
    manager.resize(1000, 700);
    manager.show();
    auto* web = manager.findChild<DeviceLinkWeb*>("m_pPagelet");
    auto* hint = manager.findChild<QLabel*>("labPickDevice");
    const QString noDevice = "No device is chosen. Choose a device in the device list to configure it.";
    EXPECT_EQ(hint->text(), noDevice) << hint->text().toStdString();
    send(manager, 112, 6);
    ASSERT_TRUE(web->isVisible());
    KBGUI::Testing::QueueMessageBoxAnswers({kReloadNo});
    web->OnFinishLoadWeb(true);
    ASSERT_EQ(KBGUI::Testing::TakeMessageBoxes().size(), 1);
    send(manager, 114, 0);
    EXPECT_FALSE(web->isVisible());
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->text().toStdString(),
              "The web page of Camera-6 was closed. Choose Camera-6 in the device list again to open it.");
    send(manager, 114, 0);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->text().toStdString(), noDevice.toStdString()) << "the closed page is said once";

    send(manager, 112, 6);
    EXPECT_TRUE(web->isVisible());
    EXPECT_FALSE(hint->isVisible());
    web->StopLoadWatch();
    send(manager, 114, 0);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->text(), noDevice) << hint->text().toStdString();
}

// Where process descriptors are refused, a hung program is still ended (by
// its id, its start time checked) and replaced; the log says once that the
// page does without them.
TEST_F(DeviceLinkWebTest, WithoutProcessDescriptorsAHungStartIsStillEndedAndTheLogSaysSoOnce) {
    PageletLink::RefuseProcessDescriptors(true);
    DeviceLinkWeb page;
    PageletLink::StartedProgram first;
    ASSERT_NO_FATAL_FAILURE(StartHungProgram(page, first));
    for (int poll = 1; poll <= DeviceLinkWeb::kStartDeadlinePolls; ++poll) page.OnReadTimeout();
    ASSERT_TRUE(WaitFor([&] {
        page.OnReadTimeout();
        return log.Count("started ") == 2;
    })) << log.Text().toStdString();
    EXPECT_FALSE(first.IsRunning());
    EXPECT_EQ(log.Count("process descriptors are refused"), 1);
}

}  // namespace
