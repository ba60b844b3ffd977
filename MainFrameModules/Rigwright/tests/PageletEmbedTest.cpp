// The device web page embedding native windows, which needs X11: this
// program runs its own virtual display (Xvfb) with an accessibility bus. A
// window id from the program becomes a window container in the page, a
// repeated id leaves it, a new id replaces it; the real helper program's
// window ends up inside the page, and inside the device-configuration page
// again when the page is opened after the program ended (the X server hands
// the new program the old one's ids). The keyboard cases run on a bare X
// server and on a desktop with a window manager and a screen reader's
// listener: the keyboard opens the page in the program's own window, types
// and saves there, and comes back to the page's button however that window
// closes; after a click into the embedded page, the client's keys, Escape and
// Tab out of the page give the keyboard back to the client's window and do
// there what they do; a blank page takes no keyboard; a page's script never
// takes the keyboard, and the device's login shows nowhere. Keys are pressed
// through the X server.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QRegularExpression>
#include <QScreen>
#include <QImage>
#include <QVBoxLayout>
#include <QWindow>

#include "DeviceConfig/CDeviceConfigManager.h"
#include "Bellwork/CommonFun.h"
#include "DeviceConfig/DeviceLinkWeb.h"
#include "KBGui/KBSkin.h"
#include "KBGui/KBMessageNotify.h"
#include "KBPluginAPI/ModuleMessageEvent.h"
#include "PageletLink.h"
#include "PageletTestSupport.h"
#include "kbtest/Child.h"
#include "kbqttest/VirtualDisplay.h"
#include "kbtest/Wait.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <tuple>
#include <vector>

using namespace Rigwright;
using namespace RigwrightTest;

namespace {

// The window containers in the page's web pane.
QList<QWidget*> Containers(const DeviceLinkWeb& page) {
    QList<QWidget*> found;
    for (QWidget* child : page.findChild<QWidget*>("wgtWeb")->findChildren<QWidget*>()) {
        if (QByteArray(child->metaObject()->className()) == "QWindowContainer") found.append(child);
    }
    return found;
}

std::string WindowId(WId id) { return PageletLink::PacketJson("WebWindowID", kbl::Json::Int64(id)); }

// The names of the X windows below the window, as xwininfo lists them.
QString WindowTree(WId id) {
    return QString::fromStdString(ToolOutput("xwininfo", {"-tree", "-id", std::to_string(id)}));
}

class PageletEmbedTest : public ::testing::Test {
protected:
    DevCfgAppFolder folder;
    HostServices host;
};

}  // namespace

TEST_F(PageletEmbedTest, AWindowIdIsEmbeddedOnceAndANewOneReplacesIt) {
    QWindow first, second;
    first.create();
    second.create();
    DeviceLinkWeb page;
    page.resize(658, 441);
    page.show();
    page.DealwithRecvDate(WindowId(first.winId()));
    ASSERT_EQ(Containers(page).size(), 1);
    QPointer<QWidget> container = Containers(page).first();
    QWidget* pane = page.findChild<QWidget*>("wgtWeb");
    EXPECT_EQ(container->size(), pane->size() + QSize(16, 38));
    EXPECT_TRUE(container->windowFlags() & Qt::FramelessWindowHint);

    page.DealwithRecvDate(WindowId(first.winId()));
    ASSERT_EQ(Containers(page).size(), 1);
    EXPECT_EQ(Containers(page).first(), container.data());

    page.DealwithRecvDate(WindowId(second.winId()));
    EXPECT_TRUE(container.isNull()) << "the old container is deleted";
    ASSERT_EQ(Containers(page).size(), 1);
    page.resize(700, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(Containers(page).first()->size(), pane->size() + QSize(16, 38));
}

TEST_F(PageletEmbedTest, TheProgramsWindowShowsTheDevicesPageInsideThePage) {
    if (kbtest::FindProgram("python3").empty() || kbtest::FindProgram("xwininfo").empty())
        GTEST_SKIP() << "needs python3 and xwininfo";
    RealProgramFolder programs;
    std::unique_ptr<kbtest::Child> server = ServeDevicePage(FixtureSite());
    ASSERT_NE(server, nullptr);
    {
        DeviceLinkWeb page;
        page.resize(658, 441);
        page.show();
        ASSERT_TRUE(page.OpenPagelet(6));
        ASSERT_TRUE(WaitFor([&] { return Containers(page).size() == 1; }, 15000));
        ASSERT_TRUE(WaitFor([&] { return programs.ProgramLog().contains("is shown"); }, 15000));
        ASSERT_TRUE(WaitFor(
            [&] { return WindowTree(page.winId()).contains("\"Pagelet - Camera-6 settings\""); }, 10000))
            << WindowTree(page.winId()).toStdString();
    }
    EXPECT_TRUE(kbtest::WaitUntil([&] { return programs.Programs().empty(); }, 10000));
    programs.KillPrograms();
}

namespace {

// The X windows that xwininfo lists (with -tree or -children) for the
// window: their ids by name.
QList<QPair<WId, QString>> ListedWindows(const std::vector<std::string>& args) {
    QList<QPair<WId, QString>> windows;
    const QRegularExpression line(QStringLiteral("^\\s*(0x[0-9a-f]+) \"(.*)\":"));
    for (const QString& text : QString::fromStdString(ToolOutput("xwininfo", args)).split('\n')) {
        const QRegularExpressionMatch match = line.match(text);
        if (match.hasMatch()) windows.append({match.captured(1).toULong(nullptr, 16), match.captured(2)});
    }
    return windows;
}

// The helper program's own window: its title is the program's name, then
// the page's.
bool IsProgramWindow(const QString& name) { return name == "Pagelet" || name.startsWith("Pagelet - "); }

// Whether the X window is mapped with all its ancestors (shown).
bool IsViewable(WId id) {
    return ToolOutput("xwininfo", {"-id", std::to_string(id)}).find("Map State: IsViewable") !=
           std::string::npos;
}

// The X window's size, as xwininfo gives it.
QSize WindowSize(WId id) {
    const QString info = QString::fromStdString(ToolOutput("xwininfo", {"-id", std::to_string(id)}));
    const QRegularExpressionMatch width = QRegularExpression(QStringLiteral("Width: (\\d+)")).match(info);
    const QRegularExpressionMatch height = QRegularExpression(QStringLiteral("Height: (\\d+)")).match(info);
    return width.hasMatch() && height.hasMatch()
               ? QSize(width.captured(1).toInt(), height.captured(1).toInt())
               : QSize();
}

// Whether the program's window fills the container it is embedded in.
bool FillsItsContainer(WId window, const QWidget* container) {
    return container != nullptr && WindowSize(window) == container->size();
}

// The process that made the X window (_NET_WM_PID), or -1.
pid_t WindowOwner(WId id) {
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("= (\\d+)"))
            .match(QString::fromStdString(ToolOutput("xprop", {"-id", std::to_string(id), "_NET_WM_PID"})));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// How the helper program ends before the device's page is opened again.
enum class ProgramEnd { PromptAnswered, Killed };

// The poll on which a page on show starts its program again when its
// segment is missing (about five seconds).
constexpr int kRestartPolls = 202;

struct ReopenCase {
    const char* name;
    ProgramEnd end;
    // Killed: whether the web page stays on show after the kill; else
    // another device is, until the camera is chosen again.
    bool staysShown;
    // Killed: the polls that miss the program's segment before the camera
    // is chosen again.
    int polls;
};

// The device-configuration page as the main window shows it, with the
// helper program running from the application folder.
class PageletReopenTest : public ::testing::TestWithParam<ReopenCase> {
protected:
    void SetUp() override {
        if (kbtest::FindProgram("python3").empty() || kbtest::FindProgram("xwininfo").empty() ||
            kbtest::FindProgram("xprop").empty())
            GTEST_SKIP() << "needs python3, xwininfo and xprop";
        KBGUI::Testing::TakeMessageBoxes();
        page->InitPtrInterfaceManager(&host.registry);
        page->resize(1000, 700);
        page->show();
    }
    void TearDown() override {
        // The page's end ends the program, which takes its segments along.
        page.reset();
        EXPECT_TRUE(kbtest::WaitUntil([&] { return folder.Programs().empty(); }, 10000));
        folder.KillPrograms();
    }

    // The main window's message that selects the device.
    void Show(qint64 device) {
        ModuleMessageEvent event(112, device, 0);
        QCoreApplication::sendEvent(page.get(), &event);
    }
    DeviceLinkWeb* Web() const { return page->findChild<DeviceLinkWeb*>("m_pPagelet"); }
    // The polls of the web page that miss the program's segment, at once.
    void Poll(int polls) {
        for (int poll = 0; poll < polls; ++poll) Web()->OnReadTimeout();
    }

    // Waits until the program runs alone and its window, titled after the
    // camera's page, is inside the device-configuration page: the window in
    // the pane's container is that program's, and no window of the program
    // is left on the screen's top level; the page has taken the load. Its
    // process, or -1.
    pid_t WaitUntilEmbedded(pid_t before) {
        const int shown = folder.ProgramLog().count("WebShow received");
        pid_t program = -1;
        WaitFor(
            [&] {
                const std::vector<pid_t> pids = folder.Programs();
                program = pids.size() == 1 && pids[0] != before ? pids[0] : -1;
                return program > 0;
            },
            30000);
        EXPECT_GT(program, 0) << "no new program";
        // A killed program's window may stay in the tree for a moment after
        // the new program started: only the new program's window counts.
        WId window = 0;
        const bool inside = WaitFor(
            [&] {
                window = 0;
                for (const auto& listed : ListedWindows({"-tree", "-id", std::to_string(page->winId())}))
                    if (listed.second == "Pagelet - Camera-6 settings" &&
                        WindowOwner(listed.first) == program)
                        window = listed.first;
                return window != 0;
            },
            30000);
        QStringList screen;
        for (const auto& listed : ListedWindows({"-root", "-tree"})) screen << listed.second;
        EXPECT_TRUE(inside) << "the program's window is not inside the page; the screen holds: "
                            << screen.join(", ").toStdString();
        EXPECT_EQ(WindowOwner(window), program) << "the embedded window is the new program's";
        // Reparented before it is mapped: the tree may list it unmapped.
        EXPECT_TRUE(inside && WaitFor([&] { return IsViewable(window); }, 30000))
            << "the embedded window is mapped";
        QWidget* pane = Web()->findChild<QWidget*>("wgtWeb");
        EXPECT_TRUE(Web()->isVisible());
        EXPECT_EQ(Containers(*Web()).size(), 1);
        EXPECT_EQ(Containers(*Web()).value(0)->parentWidget(), pane);
        EXPECT_TRUE(WaitFor([&] { return FillsItsContainer(window, Containers(*Web()).value(0)); }, 30000))
            << "the page's window fills its area: " << WindowSize(window).width() << "x"
            << WindowSize(window).height();
        for (const auto& listed : ListedWindows({"-root", "-children"}))
            EXPECT_FALSE(IsProgramWindow(listed.second) && IsViewable(listed.first))
                << "a window of the program on the screen's top level";
        // The page has heard that the camera's page is loaded.
        EXPECT_TRUE(WaitFor([&] { return folder.ProgramLog().count("WebShow received") > shown; }, 30000));
        return program;
    }

    RealProgramFolder folder;
    HostServices host;
    std::unique_ptr<CDeviceConfigManager> page{new CDeviceConfigManager(nullptr)};
    std::unique_ptr<kbtest::Child> server;
};

}  // namespace

TEST_P(PageletReopenTest, TheDevicesPageIsInsideTheDeviceConfigPageWhenOpenedAfterTheProgramEnded) {
    const ReopenCase& row = GetParam();
    const bool served = row.end == ProgramEnd::Killed;
    if (served) {
        ASSERT_NE(server = ServeDevicePage(FixtureSite()), nullptr);
    }
    KBGUI::Testing::QueueMessageBoxAnswers({0x4000});
    Show(6);
    pid_t first = -1;
    if (served && !row.staysShown) {
        first = WaitUntilEmbedded(-1);
        ASSERT_GT(first, 0);
        // Another device on show, the program ends; the camera is chosen
        // again after the polls of the case (besides the page's own).
        Show(1);
        PageletLink::StartedProgram ending;
        ending.Follow(first);
        ASSERT_EQ(kill(first, SIGKILL), 0);
        // Gone with all its threads, and so with its lock. Without the event
        // loop: only the polls of the case run meanwhile.
        ASSERT_TRUE(kbtest::WaitUntil([&] { return !ending.IsRunning(); }, 15000));
        Poll(row.polls);
        Show(6);
    } else if (served) {
        first = WaitUntilEmbedded(-1);
        ASSERT_GT(first, 0);
        PageletLink::StartedProgram ending;
        ending.Follow(first);
        ASSERT_EQ(kill(first, SIGKILL), 0);
        ASSERT_TRUE(kbtest::WaitUntil([&] { return !ending.IsRunning(); }, 15000));
        // The page stays on show: the camera's page is opened on the poll
        // before the one that would start the program again, and once more
        // after that poll; one program starts, which the lock would show
        // (the second would leave at once).
        Poll(row.polls);
        Web()->OpenPagelet(6);
        Poll(2);
        Web()->OpenPagelet(6);
    } else {
        // The camera's page cannot be loaded: the prompt, then the page
        // closes and tells the program to exit.
        ASSERT_TRUE(WaitFor([&] { return !KBGUI::Testing::TakeMessageBoxes().isEmpty(); }, 30000));
        ASSERT_TRUE(WaitFor([&] { return folder.Programs().empty(); })) << folder.ProgramLog().toStdString();
        ASSERT_NE(server = ServeDevicePage(FixtureSite()), nullptr);
        Show(6);
    }
    EXPECT_GT(WaitUntilEmbedded(first), 0) << folder.ProgramLog().toStdString();
    EXPECT_EQ(folder.Programs().size(), 1u) << folder.ProgramLog().toStdString();
    EXPECT_FALSE(folder.ProgramLog().contains("already serves the client of this folder"))
        << "a second program was started beside the first";
}

// Each row starts a real browser program, and takes a path of its own: the
// page closed by the prompt; the camera chosen again at once after the kill,
// before any poll has let go of the killed program's segments; chosen after
// the polls of a restart that a hidden page does not make; and the page left
// on show across the restart, opened just before and just after it (where
// two programs once started).
INSTANTIATE_TEST_SUITE_P(Ends, PageletReopenTest,
                         ::testing::Values(ReopenCase{"PromptAnswered", ProgramEnd::PromptAnswered, false, 0},
                                           ReopenCase{"KilledChosenAtOnce", ProgramEnd::Killed, false, 0},
                                           ReopenCase{"KilledChosenAfterTheRestartWasDue", ProgramEnd::Killed,
                                                      false, kRestartPolls + 2},
                                           ReopenCase{"KilledShownAcrossTheRestartOpenedJustBeforeAndAfterIt",
                                                      ProgramEnd::Killed, true, kRestartPolls - 1}),
                         [](const ::testing::TestParamInfo<ReopenCase>& info) { return info.param.name; });

namespace {

// The camera page's own ground (the body of DeviceWebPage.py's page).
constexpr QRgb kPageGround = 0xfff4f6f8;
// The bound of a wait on a browser program starting and drawing its page on
// a busy machine.
constexpr int kFillMs = 60000;

// The points of the pane, a few pixels inside its corners and the middles of
// its edges, that the screen does not show in the page's ground: each as
// "x,y=#rrggbb". Empty when the page fills its whole area.
QStringList UnfilledPoints(const QWidget* pane) {
    const QPoint origin = pane->mapToGlobal(QPoint(0, 0));
    const QImage shot = QGuiApplication::primaryScreen()
                            ->grabWindow(0, origin.x(), origin.y(), pane->width(), pane->height())
                            .toImage();
    QStringList unfilled;
    if (shot.size() != pane->size()) return {QStringLiteral("no picture of the pane")};
    const int inset = 6;
    const int right = pane->width() - 1 - inset;
    const int bottom = pane->height() - 1 - inset;
    for (const QPoint& point : {QPoint(inset, bottom), QPoint(right, inset), QPoint(right, bottom),
                                QPoint(right, pane->height() / 2), QPoint(pane->width() / 2, bottom)}) {
        const QRgb pixel = shot.pixel(point);
        if ((pixel | 0xff000000) != kPageGround)
            unfilled << QStringLiteral("%1,%2=%3").arg(point.x()).arg(point.y()).arg(QColor(pixel).name());
    }
    return unfilled;
}

// The device-configuration page in a skin, under the main window's sheets,
// with the helper program running from the application folder.
class PageletFillTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (kbtest::FindProgram("python3").empty()) GTEST_SKIP() << "needs python3";
        KBGUI::SetSkinVersion(QString::fromLatin1(GetParam()));
        QString sheet;
        ASSERT_TRUE(Bellkit::CommonFun::loadStyleSheet(
            Bellkit::CommonFun::GetSkinPath(QStringLiteral("main"), QStringLiteral("Application.qss")),
            sheet));
        qApp->setStyleSheet(sheet);
        ASSERT_TRUE(Bellkit::CommonFun::SetStyleSheet(&window, QStringLiteral("QSingleMainDlg.qss"),
                                                      QStringLiteral("main")));
        page = new CDeviceConfigManager(nullptr);
        page->InitPtrInterfaceManager(&host.registry);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        window.resize(1100, 760);
        window.show();
    }
    void TearDown() override {
        // The page's end ends the program, which takes its segments along.
        delete page;
        qApp->setStyleSheet(QString());
        KBGUI::SetSkinVersion(QStringLiteral("DustyBlue"));
        EXPECT_TRUE(kbtest::WaitUntil([&] { return folder.Programs().empty(); }, 10000));
        folder.KillPrograms();
    }
    void Show(qint64 device) {
        ModuleMessageEvent event(112, device, 0);
        QCoreApplication::sendEvent(page, &event);
    }

    RealProgramFolder folder;
    HostServices host;
    QWidget window;
    CDeviceConfigManager* page = nullptr;
};

}  // namespace

// Camera-6's page opened four times, another device chosen in between (the
// window resized meanwhile once, and once the program ended): each time the
// page fills its whole area on the screen, its own ground up to every edge of
// the pane.
TEST_P(PageletFillTest, TheDevicesPageFillsItsAreaAtEveryOpening) {
    std::unique_ptr<kbtest::Child> server = ServeDevicePage(FixtureSite());
    ASSERT_NE(server, nullptr);
    QWidget* pane = nullptr;
    for (int opening = 1; opening <= 4; ++opening) {
        const int shown = folder.ProgramLog().count("WebShow received");
        Show(6);
        auto* web = page->findChild<DeviceLinkWeb*>("m_pPagelet");
        pane = web->findChild<QWidget*>("wgtWeb");
        ASSERT_TRUE(WaitFor([&] { return folder.ProgramLog().count("WebShow received") > shown; }, kFillMs))
            << "opening " << opening << ": " << folder.ProgramLog().toStdString();
        EXPECT_TRUE(WaitFor([&] { return UnfilledPoints(pane).isEmpty(); }, kFillMs))
            << "opening " << opening << " in " << GetParam() << ", the pane " << pane->width() << "x"
            << pane->height() << " shows elsewhere than the page: "
            << UnfilledPoints(pane).join(QStringLiteral(" ")).toStdString();
        Show(1);
        if (opening == 2) window.resize(1240, 820);
        if (opening == 3) {
            const std::vector<pid_t> programs = folder.Programs();
            ASSERT_EQ(programs.size(), 1u);
            PageletLink::StartedProgram ending;
            ending.Follow(programs[0]);
            ASSERT_EQ(kill(programs[0], SIGKILL), 0);
            ASSERT_TRUE(kbtest::WaitUntil([&] { return !ending.IsRunning(); }, 15000));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Skins, PageletFillTest, ::testing::Values("DustyBlue", "White"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return info.param; });

namespace {

// The client's window as the test plays it: the client's menus (File with
// Quit on Ctrl+Q, Settings) over the device web page, and a field after
// the page.
class HostWindow {
public:
    HostWindow() {
        QMenu* file = window.menuBar()->addMenu("&File");
        QAction* quit = file->addAction("Quit");
        quit->setShortcut(QKeySequence::Quit);
        QObject::connect(quit, &QAction::triggered, &window, [this] {
            ++quits;
            window.close();
        });
        window.menuBar()->addMenu("&Settings")->addAction("System Config");
        auto* central = new QWidget;
        auto* layout = new QVBoxLayout(central);
        page = new DeviceLinkWeb;
        layout->addWidget(page, 1);
        after = new QLineEdit;
        after->setObjectName("lineAfter");
        layout->addWidget(after);
        window.setCentralWidget(central);
        window.resize(900, 700);
    }
    QMenu* Menu(const QString& title) const {
        for (QAction* action : window.menuBar()->actions())
            if (action->text() == title) return action->menu();
        return nullptr;
    }

    QMainWindow window;
    DeviceLinkWeb* page = nullptr;
    QLineEdit* after = nullptr;
    int quits = 0;
};

// The bound of a wait on what the product does on a busy machine (a
// browser engine starting, a page's script reporting back): long, as it
// ends as soon as the condition holds.
constexpr int kSlowMs = 60000;

// The page that tells what its field is given (data/KeyReportPage.py),
// where the engines reach the camera's URL, with its further options.
std::unique_ptr<kbtest::Child> ServeKeyReportPage(const std::vector<std::string>& options = {}) {
    std::vector<std::string> args{
        kbtest::SourcePath("MainFrameModules/Rigwright/tests/data/KeyReportPage.py"), "--address",
        std::string(kCameraIp) + ":" + std::to_string(DevicePagePort())};
    args.insert(args.end(), options.begin(), options.end());
    std::unique_ptr<kbtest::Child> server(new kbtest::Child("python3", args));
    return server->WaitHolding(kbtest::Proto::Tcp, DevicePagePort(), 15000) ? std::move(server) : nullptr;
}

// A socket where the engines reach the camera's URL that takes the
// connection and never answers: the page stays blank. -1 when it cannot be
// had.
int ServeNothing() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(DevicePagePort()));
    inet_pton(AF_INET, kCameraIp, &address.sin_addr);
    if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        listen(fd, 4) == 0)
        return fd;
    if (fd >= 0) close(fd);
    return -1;
}

// Where the client runs: a bare X server, or a desktop as people have one:
// a window manager (openbox) and a screen reader listening on the display's
// accessibility bus (data/ReaderListener.py, as Orca listens: to every key,
// which makes Qt's bridge in each program hold the key for the reader and
// deliver it again, and to focus and state changes, which turn on the
// browser engine's own accessibility).
enum class Desktop { Bare, OpenboxAndReader };

std::string DesktopName(Desktop desktop) { return desktop == Desktop::Bare ? "Bare" : "OpenboxAndReader"; }

class TheDesktop {
public:
    // Starts what the desktop has; Missing() says why it could not.
    explicit TheDesktop(Desktop desktop) {
        if (desktop == Desktop::Bare) return;
        const std::string listener =
            kbtest::SourcePath("MainFrameModules/Rigwright/tests/data/ReaderListener.py");
        m_windowManager = kbqttest::StartWindowManager(&m_missing);
        if (m_windowManager == nullptr) return;
        m_listener = std::make_unique<kbtest::Child>("/usr/bin/python3", std::vector<std::string>{listener});
        if (!m_listener->WaitForLog("listening", kSlowMs))
            m_missing = "the reader's listener did not start (python3-pyatspi?): " + m_listener->Log();
    }
    const std::string& Missing() const { return m_missing; }
    bool HasReader() const { return m_listener != nullptr; }
    // The keys the reader heard so far.
    int KeysHeard() const { return QString::fromStdString(Heard()).count("key "); }
    std::string Heard() const { return m_listener == nullptr ? std::string() : m_listener->Log(); }

private:
    std::string m_missing;
    std::unique_ptr<kbtest::Child> m_windowManager;
    std::unique_ptr<kbtest::Child> m_listener;
};

// Presses keys as a person does, through the X server, into whichever window
// has the keyboard (this program's or the helper program's).
void PressKeys(const std::vector<std::string>& keys) {
    std::vector<std::string> args{"key", "--clearmodifiers"};
    args.insert(args.end(), keys.begin(), keys.end());
    ToolOutput("xdotool", args);
}

// The process whose window has the X keyboard focus, or -1: the window
// itself, which may lie inside another's top-level window (the program's in
// the client's), or the nearest of its ancestors that names its process.
// The X window that has the keyboard focus (0 for none).
WId FocusedWindow() {
    return QString::fromStdString(ToolOutput("xdotool", {"getwindowfocus", "-f"})).trimmed().toULong();
}

pid_t KeyboardOwner() {
    WId window = FocusedWindow();
    for (int depth = 0; depth < 16 && window != 0; ++depth) {
        if (const pid_t owner = WindowOwner(window); owner > 0) return owner;
        const QRegularExpressionMatch parent =
            QRegularExpression(QStringLiteral("Parent window id: (0x[0-9a-f]+)"))
                .match(QString::fromStdString(
                    ToolOutput("xwininfo", {"-children", "-id", std::to_string(window)})));
        window = parent.hasMatch() ? parent.captured(1).toULong(nullptr, 16) : 0;
    }
    return -1;
}

// The client's window with the camera's page in it, the helper program up,
// on the desktop given.
class PageletKeyboardTest : public ::testing::Test {
protected:
    void TearDown() override {
        client.reset();
        EXPECT_TRUE(kbtest::WaitUntil([&] { return programs.Programs().empty(); }, 10000));
        programs.KillPrograms();
    }

    // Skips the case where a tool is missing.
    void SetUpDesktop(Desktop kind) {
        if (kbtest::FindProgram("python3").empty() || kbtest::FindProgram("xdotool").empty() ||
            kbtest::FindProgram("xwininfo").empty() || kbtest::FindProgram("xprop").empty())
            GTEST_SKIP() << "needs python3, xdotool, xwininfo and xprop";
        desktop = std::make_unique<TheDesktop>(kind);
        if (!desktop->Missing().empty()) GTEST_SKIP() << desktop->Missing();
    }

    // The program's process once its window is in the page (-1 when it did
    // not come up), the client's window active with the X keyboard.
    pid_t OpenThePage() {
        client->window.show();
        if (!QTest::qWaitForWindowExposed(&client->window, kSlowMs)) return -1;
        client->window.activateWindow();
        if (!WaitFor(
                [&] {
                    return QApplication::activeWindow() == &client->window && KeyboardOwner() == getpid();
                },
                kSlowMs))
            return -1;
        if (!client->page->OpenPagelet(6) ||
            !WaitFor([&] { return Containers(*client->page).size() == 1; }, kSlowMs))
            return -1;
        return programs.WaitForOneProgram(kSlowMs);
    }
    // Waits until the program's page is shown, mapped inside the client's
    // window, filling its area.
    bool PageShown(pid_t program) {
        return WaitFor([&] { return programs.ProgramLog().contains("is shown"); }, kSlowMs) &&
               WaitFor(
                   [&] {
                       const WId window = EmbeddedWindow(program);
                       return window != 0 && FillsItsContainer(window, Containers(*client->page).value(0));
                   },
                   kSlowMs);
    }
    // The program's window mapped inside the client's, or 0.
    WId EmbeddedWindow(pid_t program) const {
        for (const auto& listed : ListedWindows({"-tree", "-id", std::to_string(client->window.winId())}))
            if (IsProgramWindow(listed.second) && WindowOwner(listed.first) == program &&
                IsViewable(listed.first))
                return listed.first;
        return 0;
    }
    // Where the page's field lies on the screen.
    QPoint Field() const { return Containers(*client->page).first()->mapToGlobal(QPoint(60, 35)); }
    void ClickAt(const QPoint& point) {
        ToolOutput("xdotool",
                   {"mousemove", std::to_string(point.x()), std::to_string(point.y()), "click", "1"});
    }
    std::string FocusName() const {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                           : "nothing";
    }
    QPushButton* OwnWindowButton() const { return client->page->findChild<QPushButton*>("btnOwnWindow"); }
    // Opens the page's own window by keys, as a person does: Shift+Tab from
    // the field after the page reaches the button "Open in Its Own Window",
    // Space presses it.
    void OpenOwnWindowByKeys() {
        client->after->setFocus();
        PressKeys({"shift+Tab"});
        ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == OwnWindowButton(); }, kSlowMs))
            << "Shift+Tab reaches the button; focus on " << FocusName() << ", keyboard of "
            << KeyboardOwner();
        PressKeys({"space"});
    }

    DevCfgAppFolder folder;
    HostServices host;
    RealProgramFolder programs;
    std::unique_ptr<HostWindow> client{new HostWindow};
    std::unique_ptr<TheDesktop> desktop;
};

// How the page's own window closes.
enum class Closing { Escape, WindowManager, ProgramEnds };

struct OwnWindowCase {
    const char* name;
    Closing closing;
    Desktop desktop;
};

class PageletOwnWindowTest : public PageletKeyboardTest,
                             public ::testing::WithParamInterface<OwnWindowCase> {};

}  // namespace

// Shift+Tab from the field after the page reaches the button "Open in Its
// Own Window", Space opens the page in its own window, which takes the
// keyboard in its title field (which a reader hears named): a new title,
// Enter saves it. However that window closes, the X keyboard comes back to this program, on the
// button, the page back in its place; Tab goes on to the field after the
// page, where typing lands.
TEST_P(PageletOwnWindowTest, TheKeyboardUsesThePageInItsOwnWindowAndComesBackToTheButton) {
    const OwnWindowCase& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(SetUpDesktop(row.desktop));
    if (IsSkipped()) return;
    std::unique_ptr<kbtest::Child> server = ServeDevicePage(FixtureSite());
    ASSERT_NE(server, nullptr);
    const pid_t program = OpenThePage();
    ASSERT_GT(program, 0);
    ASSERT_TRUE(PageShown(program)) << programs.ProgramLog().toStdString();
    DeviceLinkWeb& page = *client->page;
    QPushButton* own = OwnWindowButton();
    auto* line = page.findChild<QLabel*>("labPageLine");

    const int heard = desktop->KeysHeard();
    ASSERT_NO_FATAL_FAILURE(OpenOwnWindowByKeys());
    ASSERT_TRUE(WaitFor([&] { return KeyboardOwner() == program; }, kSlowMs))
        << "the page's own window has no keyboard: " << programs.ProgramLog().toStdString();
    EXPECT_TRUE(line->isVisible());
    PressKeys({"ctrl+a", "G", "a", "t", "e", "9", "Return"});
    EXPECT_TRUE(server->WaitForLog("POST / 200", kSlowMs)) << server->Log();
    // The reader is told the page's own field, as in any window.
    if (desktop->HasReader()) {
        EXPECT_TRUE(WaitFor(
            [&] { return desktop->Heard().find("focus text OSD title") != std::string::npos; }, kSlowMs))
            << "the reader heard: " << desktop->Heard();
    }

    switch (row.closing) {
        case Closing::Escape:
            PressKeys({"Escape"});
            break;
        case Closing::WindowManager:
            PressKeys({"alt+F4"});
            break;
        case Closing::ProgramEnds:
            ASSERT_EQ(kill(program, SIGKILL), 0);
            break;
    }
    EXPECT_TRUE(WaitFor(
        [&] { return KeyboardOwner() == getpid() && QApplication::focusWidget() == own && line->isHidden(); },
        kSlowMs))
        << "keyboard of " << KeyboardOwner() << ", focus on " << FocusName() << ", "
        << programs.ProgramLog().toStdString();
    if (row.closing != Closing::ProgramEnds) {
        EXPECT_TRUE(WaitFor([&] {
            return Containers(page).value(0) && Containers(page).first()->isVisible();
        })) << "the page is back in its place";
    }
    PressKeys({"Tab", "x"});
    EXPECT_TRUE(WaitFor([&] { return client->after->text() == "x"; }, kSlowMs))
        << "keyboard of " << KeyboardOwner() << ", focus on " << FocusName();
    if (desktop->HasReader()) {
        EXPECT_GT(desktop->KeysHeard(), heard) << "the reader heard no key: " << desktop->Heard();
    }
}

// Escape and the program's end on either desktop; the window manager's close
// (its key, Alt+F4) where there is one.
INSTANTIATE_TEST_SUITE_P(
    Closings, PageletOwnWindowTest,
    ::testing::Values(
        OwnWindowCase{"Escape_Bare", Closing::Escape, Desktop::Bare},
        OwnWindowCase{"ProgramEnds_Bare", Closing::ProgramEnds, Desktop::Bare},
        OwnWindowCase{"Escape_OpenboxAndReader", Closing::Escape, Desktop::OpenboxAndReader},
        OwnWindowCase{"WindowManager_OpenboxAndReader", Closing::WindowManager, Desktop::OpenboxAndReader},
        OwnWindowCase{"ProgramEnds_OpenboxAndReader", Closing::ProgramEnds, Desktop::OpenboxAndReader}),
    [](const ::testing::TestParamInfo<OwnWindowCase>& info) { return info.param.name; });

namespace {

// Where the keyboard is once the key has left the page.
enum class Lands { FileMenu, SettingsMenu, Quit, Button, FieldAfter };

struct LeaveCase {
    const char* name;
    // Pressed after the click into the page's field.
    std::vector<std::string> keys;
    Lands lands;
    // The key as the page would tell it ("keydown f"); "" for the page's
    // own Tab, which the page takes to its end.
    const char* unseen;
};

class PageletLeaveKeysTest : public PageletKeyboardTest,
                             public ::testing::WithParamInterface<std::tuple<LeaveCase, Desktop>> {};

}  // namespace

// A click into the page's field gives the page the keyboard; each of the
// client's keys, Escape, and Tab out of the last field or Shift+Tab out of
// the first gives it back to the client, and the client's key does there what
// it does: its menus open, Ctrl+Q ends its run, and Escape and Shift+Tab land
// on the button before the page, Tab on the field after it. The page never
// sees the key, and nothing is typed into its field; keys typed after it
// reach the client, the pointer still over the page.
TEST_P(PageletLeaveKeysTest, AKeyLeavesThePageAfterAClickIntoIt) {
    const LeaveCase& row = std::get<0>(GetParam());
    ASSERT_NO_FATAL_FAILURE(SetUpDesktop(std::get<1>(GetParam())));
    if (IsSkipped()) return;
    std::unique_ptr<kbtest::Child> server = ServeKeyReportPage();
    ASSERT_NE(server, nullptr);
    const pid_t program = OpenThePage();
    ASSERT_GT(program, 0);
    ASSERT_TRUE(PageShown(program)) << programs.ProgramLog().toStdString();
    ClickAt(Field());
    ASSERT_TRUE(server->WaitForLog("focus osdTitle", kSlowMs)) << server->Log();
    ASSERT_TRUE(WaitFor([&] { return KeyboardOwner() == program; }, kSlowMs))
        << "the click gave the page no keyboard";

    const int heard = desktop->KeysHeard();
    PressKeys(row.keys);
    HostWindow& window = *client;
    const QWidget* own = OwnWindowButton();
    EXPECT_TRUE(WaitFor(
        [&] {
            switch (row.lands) {
                case Lands::FileMenu:
                    return QApplication::activePopupWidget() == window.Menu("&File");
                case Lands::SettingsMenu:
                    return QApplication::activePopupWidget() == window.Menu("&Settings");
                case Lands::Quit:
                    return window.quits == 1 && window.window.isHidden();
                case Lands::Button:
                    return KeyboardOwner() == getpid() && QApplication::focusWidget() == own;
                case Lands::FieldAfter:
                    return KeyboardOwner() == getpid() && QApplication::focusWidget() == window.after;
            }
            return false;
        },
        kSlowMs))
        << "keyboard of " << KeyboardOwner() << " (the program is " << program << "), focus on "
        << FocusName() << "; the page saw: " << server->Log()
        << "the program logged: " << programs.ProgramLog().toStdString();
    // The page tells what it was given before it tells that it lost the
    // keyboard.
    EXPECT_TRUE(server->WaitForLog("blur", kSlowMs)) << server->Log();
    if (row.lands == Lands::FileMenu || row.lands == Lands::SettingsMenu) {
        // Escape closes the menu, and the keyboard stays the client's.
        PressKeys({"Escape"});
        EXPECT_TRUE(WaitFor(
            [] { return QApplication::activePopupWidget() == nullptr && KeyboardOwner() == getpid(); },
            kSlowMs))
            << "keyboard of " << KeyboardOwner();
    }
    if (row.lands == Lands::FieldAfter) {
        PressKeys({"x"});
        EXPECT_TRUE(WaitFor([&] { return window.after->text() == "x"; }, kSlowMs)) << server->Log();
        EXPECT_EQ(server->Log().find("keydown x"), std::string::npos) << server->Log();
    }
    if (*row.unseen != '\0') {
        EXPECT_EQ(server->Log().find(std::string("keydown ") + row.unseen), std::string::npos)
            << server->Log();
    }
    EXPECT_EQ(server->Log().find("input "), std::string::npos) << server->Log();
    if (desktop->HasReader()) {
        EXPECT_GT(desktop->KeysHeard(), heard) << "the reader heard no key: " << desktop->Heard();
    }
}

// Each row starts the real program and clicks into the page's field once.
INSTANTIATE_TEST_SUITE_P(
    Keys, PageletLeaveKeysTest,
    ::testing::Combine(::testing::Values(LeaveCase{"AltF", {"alt+f"}, Lands::FileMenu, "f"},
                                         LeaveCase{"AltS", {"alt+s"}, Lands::SettingsMenu, "s"},
                                         LeaveCase{"CtrlQ", {"ctrl+q"}, Lands::Quit, "q"},
                                         LeaveCase{"Escape", {"Escape"}, Lands::Button, "Escape"},
                                         LeaveCase{"TabOutOfTheLast", {"Tab", "Tab"}, Lands::FieldAfter, ""},
                                         LeaveCase{
                                             "ShiftTabOutOfTheFirst", {"shift+Tab"}, Lands::Button, ""}),
                       ::testing::Values(Desktop::Bare, Desktop::OpenboxAndReader)),
    [](const ::testing::TestParamInfo<std::tuple<LeaveCase, Desktop>>& info) {
        return std::string(std::get<0>(info.param).name) + "_" + DesktopName(std::get<1>(info.param));
    });

namespace {

class PageletDesktopTest : public PageletKeyboardTest, public ::testing::WithParamInterface<Desktop> {};

// The password Camera-6's login holds in the script case.
constexpr char kSecret[] = "Nine-Lives-Of-Camera-6";

// The X windows of the display whose name holds the text.
QStringList WindowsNaming(const QString& text) {
    QStringList found;
    for (const QString& line : QString::fromStdString(ToolOutput("xwininfo", {"-root", "-tree"})).split('\n'))
        if (line.contains(text)) found << line.trimmed();
    return found;
}

// What a program of the user can read of the process.
QByteArray Readable(pid_t pid, const char* what) {
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(what));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// While nothing is shown, a click into the page gives it no keyboard: the
// keys typed then go on to the client's field with their modifiers, the
// pointer over the page.
TEST_P(PageletDesktopTest, ABlankPageTakesNoKeyboard) {
    ASSERT_NO_FATAL_FAILURE(SetUpDesktop(GetParam()));
    if (IsSkipped()) return;
    const int silent = ServeNothing();
    ASSERT_GE(silent, 0) << strerror(errno);
    const pid_t program = OpenThePage();
    ASSERT_GT(program, 0);
    // The program's window is shown inside the client's.
    ASSERT_TRUE(WaitFor([&] { return EmbeddedWindow(program) != 0; }, kSlowMs));
    client->after->setFocus();
    ClickAt(Field());
    PressKeys({"x", "shift+y"});
    EXPECT_TRUE(WaitFor([&] { return client->after->text() == "xY"; }, kSlowMs))
        << "keyboard of " << KeyboardOwner() << " (the program is " << program << "), focus on "
        << FocusName();
    EXPECT_EQ(KeyboardOwner(), getpid());
    close(silent);
}

// A device's page behind its login whose script calls alert, confirm and
// prompt every second, makes up keys and focuses itself, while the user works
// in the client (the pointer over the page): the keyboard stays the client's,
// no window of the program is shown on its own, the page's dialogs are
// refused with a line in the program's log, and the login reaches the
// device's challenge only: no window's name, URL, command line, environment
// or log line holds it.
TEST_P(PageletDesktopTest, APagesScriptNeverTakesTheKeyboardNorShowsTheLogin) {
    ASSERT_NO_FATAL_FAILURE(SetUpDesktop(GetParam()));
    if (IsSkipped()) return;
    ASSERT_TRUE(LoadSiteWithCameraLogin(programs.Path(), kSecret));
    host.Refill();
    std::unique_ptr<kbtest::Child> server =
        ServeKeyReportPage({"--login", std::string("admin:") + kSecret, "--nag"});
    ASSERT_NE(server, nullptr);
    const pid_t program = OpenThePage();
    ASSERT_GT(program, 0);
    ASSERT_TRUE(PageShown(program)) << programs.ProgramLog().toStdString();
    ASSERT_TRUE(server->WaitForLog("GET 200", kSlowMs)) << "the device took the login: " << server->Log();
    client->after->setFocus();
    const QPoint over = Field();
    ToolOutput("xdotool", {"mousemove", std::to_string(over.x()), std::to_string(over.y())});
    // Two rounds of the script's dialogs, each answered at once.
    ASSERT_TRUE(
        WaitFor([&] { return QString::fromStdString(server->Log()).count("answered prompt") >= 2; }, kSlowMs))
        << server->Log();
    EXPECT_EQ(KeyboardOwner(), getpid()) << "the page took the keyboard";
    PressKeys({"y"});
    EXPECT_TRUE(WaitFor([&] { return client->after->text() == "y"; }, kSlowMs))
        << "keyboard of " << KeyboardOwner() << ", focus on " << FocusName();
    for (const auto& listed : ListedWindows({"-root", "-children"}))
        EXPECT_FALSE(WindowOwner(listed.first) == program && IsViewable(listed.first))
            << "a window of the program on its own: " << listed.second.toStdString();
    EXPECT_TRUE(programs.ProgramLog().contains("which is not shown")) << programs.ProgramLog().toStdString();

    const QString login = QStringLiteral("admin:%1").arg(kSecret);
    for (const QString& secret : {QString(kSecret), QString::fromLatin1(login.toUtf8().toBase64()),
                                  QString::fromLatin1(LoginText("admin", kSecret))}) {
        EXPECT_TRUE(WindowsNaming(secret).isEmpty()) << WindowsNaming(secret).join('\n').toStdString();
        EXPECT_FALSE(Readable(program, "cmdline").contains(secret.toUtf8()));
        EXPECT_FALSE(Readable(program, "environ").contains(secret.toUtf8()));
        EXPECT_FALSE(programs.ProgramLog().contains(secret));
    }
    EXPECT_TRUE(QString::fromStdString(server->Log())
                    .contains(QRegularExpression("^location http://127\\.0\\.0\\.16/$",
                                                 QRegularExpression::MultilineOption)))
        << "the page's address as its script sees it: " << server->Log();
}

namespace {

// The program's windows of the name given, shown (anywhere on the display).
std::vector<WId> ShownWindows(pid_t program, const QString& name) {
    std::vector<WId> shown;
    for (const auto& listed : ListedWindows({"-root", "-tree"}))
        if (listed.second == name && WindowOwner(listed.first) == program && IsViewable(listed.first))
            shown.push_back(listed.first);
    return shown;
}

// What the window and the window manager's frame around it (its
// _NET_FRAME_EXTENTS) cover on the screen.
QRect FrameOnScreen(WId window) {
    const QString info = QString::fromStdString(ToolOutput("xwininfo", {"-id", std::to_string(window)}));
    auto number = [&](const char* label) {
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(label))).match(info);
        return match.hasMatch() ? match.captured(1).toInt() : 0;
    };
    QRect frame(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
                number("Height"));
    const QRegularExpressionMatch extents =
        QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)"))
            .match(QString::fromStdString(
                ToolOutput("xprop", {"-id", std::to_string(window), "_NET_FRAME_EXTENTS"})));
    if (extents.hasMatch())
        frame.adjust(-extents.captured(1).toInt(), -extents.captured(3).toInt(), extents.captured(2).toInt(),
                     extents.captured(4).toInt());
    return frame;
}

}  // namespace

// A page that asks before it is left, clicked into (a click lets its leave
// question be asked): the load the client asks for next (the device chosen
// again) is not stopped by it, and the device's page is shown afresh.
TEST_P(PageletDesktopTest, APagesLeaveQuestionNeverStopsTheNextLoad) {
    ASSERT_NO_FATAL_FAILURE(SetUpDesktop(GetParam()));
    if (IsSkipped()) return;
    std::unique_ptr<kbtest::Child> server = ServeHostilePage("leave", "admin:fixture-pass-6", false);
    ASSERT_NE(server, nullptr);
    const pid_t program = OpenThePage();
    ASSERT_GT(program, 0);
    ASSERT_TRUE(PageShown(program)) << programs.ProgramLog().toStdString();
    ClickAt(Field());
    ASSERT_TRUE(WaitFor([&] { return KeyboardOwner() == program; }, kSlowMs)) << "the click reached the page";
    const int shown = programs.ProgramLog().count("is shown");
    ASSERT_TRUE(client->page->OpenPagelet(6));
    EXPECT_TRUE(WaitFor([&] { return programs.ProgramLog().count("is shown") > shown; }, kSlowMs))
        << programs.ProgramLog().toStdString();
    EXPECT_EQ(QString::fromStdString(server->Log()).count("device GET / auth=none"), 2) << server->Log();
    EXPECT_TRUE(KBGUI::Testing::TakeMessageBoxes().isEmpty()) << "the client asked whether to reload";
}

// Opened by keys, the page's own window takes the first key typed into the
// page's first field (which the engine selects, as Tab into it does), and
// lies wholly on the screen, the window manager's frame included.
TEST_P(PageletDesktopTest, TheOwnWindowOpenedByKeysTypesIntoItsFirstFieldWhollyOnTheScreen) {
    ASSERT_NO_FATAL_FAILURE(SetUpDesktop(GetParam()));
    if (IsSkipped()) return;
    std::unique_ptr<kbtest::Child> server = ServeKeyReportPage();
    ASSERT_NE(server, nullptr);
    const pid_t program = OpenThePage();
    ASSERT_GT(program, 0);
    ASSERT_TRUE(PageShown(program)) << programs.ProgramLog().toStdString();
    ASSERT_NO_FATAL_FAILURE(OpenOwnWindowByKeys());
    ASSERT_TRUE(WaitFor([&] { return KeyboardOwner() == program; }, kSlowMs))
        << "the page's own window has no keyboard: " << programs.ProgramLog().toStdString();
    PressKeys({"x"});
    EXPECT_TRUE(WaitFor(
        [&] {
            return QString::fromStdString(server->Log())
                .contains(QRegularExpression("^input (Camera-6)?x$", QRegularExpression::MultilineOption));
        },
        kSlowMs))
        << "the page saw: " << server->Log();
    const std::vector<WId> own = ShownWindows(program, "Key report");
    ASSERT_EQ(own.size(), 1u);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect frame = FrameOnScreen(own[0]);
    EXPECT_TRUE(screen.contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height()
        << " on a screen of " << screen.width() << "x" << screen.height();
    PressKeys({"Escape"});
    EXPECT_TRUE(WaitFor([&] { return KeyboardOwner() == getpid(); }, kSlowMs));
}

INSTANTIATE_TEST_SUITE_P(Desktops, PageletDesktopTest,
                         ::testing::Values(Desktop::Bare, Desktop::OpenboxAndReader),
                         [](const ::testing::TestParamInfo<Desktop>& info) {
                             return DesktopName(info.param);
                         });

namespace {

// The desktops with a reader listening.
class PageletReaderDesktopTest : public PageletDesktopTest {};

}  // namespace

// The client's keys, the pointer resting over the page, reach a reader once
// each: as the client's, never first as the page's.
TEST_P(PageletReaderDesktopTest, AKeyForTheClientIsToldToAReaderOnceThePointerOverThePage) {
    ASSERT_NO_FATAL_FAILURE(SetUpDesktop(GetParam()));
    if (IsSkipped()) return;
    ASSERT_TRUE(desktop->HasReader());
    std::unique_ptr<kbtest::Child> server = ServeKeyReportPage();
    ASSERT_NE(server, nullptr);
    const pid_t program = OpenThePage();
    ASSERT_GT(program, 0);
    ASSERT_TRUE(PageShown(program)) << programs.ProgramLog().toStdString();
    client->after->setFocus();
    const QPoint over = Field();
    ToolOutput("xdotool", {"mousemove", std::to_string(over.x()), std::to_string(over.y())});
    PressKeys({"x", "y"});
    EXPECT_TRUE(WaitFor([&] { return client->after->text() == "xy"; }, kSlowMs))
        << "keyboard of " << KeyboardOwner() << ", focus on " << FocusName();
    const QString heard = QString::fromStdString(desktop->Heard());
    EXPECT_EQ(heard.count(QStringLiteral("key x\n")), 1) << heard.toStdString();
    EXPECT_EQ(heard.count(QStringLiteral("key y\n")), 1) << heard.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Desktops, PageletReaderDesktopTest, ::testing::Values(Desktop::OpenboxAndReader),
                         [](const ::testing::TestParamInfo<Desktop>& info) {
                             return DesktopName(info.param);
                         });

namespace {

// The display as a window manager hears it, on a connection of its own: the
// windows mapped on the root window (the screen's top level) since the
// object was made.
class RootWatch {
public:
    RootWatch() : m_connection(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(m_connection) != 0) return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_generic_error_t* error = xcb_request_check(
            m_connection,
            xcb_change_window_attributes_checked(m_connection, m_root, XCB_CW_EVENT_MASK, &mask));
        m_watching = error == nullptr;
        free(error);
    }
    ~RootWatch() { xcb_disconnect(m_connection); }
    RootWatch(const RootWatch&) = delete;
    RootWatch& operator=(const RootWatch&) = delete;

    bool Watching() const { return m_watching; }
    const std::set<WId>& Mapped() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY && map->event == m_root)
                m_mapped.insert(map->window);
            free(event);
        }
        return m_mapped;
    }
    // Asks the window to close as a window manager does when its close
    // button is clicked (ICCCM 4.2.8.1, WM_DELETE_WINDOW).
    void AskToClose(WId window) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = static_cast<xcb_window_t>(window);
        message.type = Atom("WM_PROTOCOLS");
        message.data.data32[0] = Atom("WM_DELETE_WINDOW");
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_connection, 0, message.window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(m_connection);
    }

private:
    xcb_atom_t Atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(strlen(name)), name),
            nullptr);
        const xcb_atom_t atom = reply != nullptr ? reply->atom : XCB_NONE;
        free(reply);
        return atom;
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = XCB_NONE;
    bool m_watching = false;
    std::set<WId> m_mapped;
};

struct TopLevelCase {
    const char* name;
    Desktop desktop;
    // The client's main thread is held until the program has loaded its
    // page: the client embeds its window only then.
    bool busy;
};

class PageletTopLevelTest : public PageletKeyboardTest, public ::testing::WithParamInterface<TopLevelCase> {};

}  // namespace

// From the program's start until its page is shown inside the client's
// window, no window of the program is ever mapped on the screen's top level,
// where it would stand above every window, unmovable, taking clicks: also
// not while the client is too busy to embed it.
TEST_P(PageletTopLevelTest, NoWindowOfTheProgramIsEverOnTheScreensTopLevel) {
    const TopLevelCase& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(SetUpDesktop(row.desktop));
    if (IsSkipped()) return;
    RootWatch root;
    ASSERT_TRUE(root.Watching());
    std::unique_ptr<kbtest::Child> server = ServeDevicePage(FixtureSite());
    ASSERT_NE(server, nullptr);
    client->window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&client->window, kSlowMs));
    ASSERT_TRUE(client->page->OpenPagelet(6));
    if (row.busy) {
        // Without the event loop: the client reads none of the program's
        // messages meanwhile.
        EXPECT_TRUE(kbtest::WaitUntil([&] { return programs.ProgramLog().contains("is shown"); }, kSlowMs))
            << programs.ProgramLog().toStdString();
    }
    const pid_t program = programs.WaitForOneProgram(kSlowMs);
    ASSERT_GT(program, 0);
    ASSERT_TRUE(PageShown(program)) << programs.ProgramLog().toStdString();
    const WId embedded = EmbeddedWindow(program);
    ASSERT_NE(embedded, 0u);
    for (const WId mapped : root.Mapped()) {
        EXPECT_NE(mapped, embedded) << "the program's window was mapped on the screen's top level";
        EXPECT_NE(WindowOwner(mapped), program) << "a window of the program on the screen's top level";
    }
}

INSTANTIATE_TEST_SUITE_P(Starts, PageletTopLevelTest,
                         ::testing::Values(TopLevelCase{"Bare", Desktop::Bare, false},
                                           TopLevelCase{"BusyClient_Bare", Desktop::Bare, true},
                                           TopLevelCase{"OpenboxAndReader", Desktop::OpenboxAndReader, false},
                                           TopLevelCase{"BusyClient_OpenboxAndReader",
                                                        Desktop::OpenboxAndReader, true}),
                         [](const ::testing::TestParamInfo<TopLevelCase>& info) { return info.param.name; });

namespace {

// How the user leaves the page's own window while its dialog is open.
enum class Leaving { Escape, WindowClose, WindowManagerKey };

struct FloodCase {
    const char* name;
    Leaving leaving;
    Desktop desktop;
};

class PageletFloodTest : public PageletKeyboardTest, public ::testing::WithParamInterface<FloodCase> {};

}  // namespace

// A page whose script calls alert() again 50 ms after each answer, in its own
// window opened by keys: Escape (in the dialog), the window's close (as its
// window manager's close button asks), or the window manager's close key
// (which closes the dialog, then the window) closes that window, its dialog
// with it; the keyboard comes back to the button, and no dialog of the page
// shows again while it is embedded.
TEST_P(PageletFloodTest, APageThatShowsDialogAfterDialogCannotHoldItsOwnWindow) {
    const FloodCase& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(SetUpDesktop(row.desktop));
    if (IsSkipped()) return;
    RootWatch root;
    std::unique_ptr<kbtest::Child> server = ServeHostilePage("flood", "admin:fixture-pass-6", false);
    ASSERT_NE(server, nullptr);
    const pid_t program = OpenThePage();
    ASSERT_GT(program, 0);
    ASSERT_TRUE(PageShown(program)) << programs.ProgramLog().toStdString();
    QPushButton* button = OwnWindowButton();
    ASSERT_NO_FATAL_FAILURE(OpenOwnWindowByKeys());
    ASSERT_TRUE(WaitFor([&] { return !ShownWindows(program, "Device web page").empty(); }, kSlowMs))
        << "no dialog of the page: " << programs.ProgramLog().toStdString();
    const std::vector<WId> own = ShownWindows(program, "Device page");
    ASSERT_EQ(own.size(), 1u);

    switch (row.leaving) {
        case Leaving::Escape:
            PressKeys({"Escape"});
            break;
        case Leaving::WindowClose:
            root.AskToClose(own[0]);
            break;
        case Leaving::WindowManagerKey: {
            // Each press closes the window that has the keyboard: a dialog,
            // then the page's own window, which has it again once the
            // dialog has gone, for the second the page must wait before its
            // next dialog. The next press follows the keyboard (one query),
            // not a listing of the windows, which a busy machine may stretch
            // past that second; a press that still comes late closes the
            // next dialog, and the one after it tries again. Keys go only
            // to a window of the program: its own or a dialog's.
            auto onProgram = [&](WId window) { return window == own[0] || WindowOwner(window) == program; };
            WId focused = 0;
            ASSERT_TRUE(WaitFor([&] { return onProgram(focused = FocusedWindow()); }, kSlowMs))
                << "the keyboard is not on the page's windows but on " << focused;
            for (int press = 0; press < 10; ++press) {
                PressKeys({"alt+F4"});
                const WId closed = focused;
                ASSERT_TRUE(WaitFor(
                    [&] {
                        focused = FocusedWindow();
                        return focused != closed && focused != 0 && (closed == own[0] || onProgram(focused));
                    },
                    kSlowMs))
                    << "the keyboard stayed on the window " << closed << " (the page's own is " << own[0]
                    << ") after the close key, or left the page's windows for " << focused;
                if (closed == own[0] && !IsViewable(own[0])) break;
                // A dialog that showed just before the press took it.
                ASSERT_TRUE(onProgram(focused)) << "the keyboard left the page's windows for " << focused;
            }
            break;
        }
    }
    auto* line = client->page->findChild<QLabel*>("labPageLine");
    ASSERT_TRUE(WaitFor(
        [&] {
            return KeyboardOwner() == getpid() && QApplication::focusWidget() == button && line->isHidden() &&
                   ShownWindows(program, "Device page").empty();
        },
        kSlowMs))
        << "keyboard of " << KeyboardOwner() << ", focus on " << FocusName() << ", "
        << programs.ProgramLog().toStdString();
    PressKeys({"Tab", "x"});
    EXPECT_TRUE(WaitFor([&] { return client->after->text() == "x"; }, kSlowMs))
        << "keyboard of " << KeyboardOwner() << ", focus on " << FocusName();
    EXPECT_TRUE(ShownWindows(program, "Device web page").empty()) << "a dialog of the embedded page";
}

INSTANTIATE_TEST_SUITE_P(Leavings, PageletFloodTest,
                         ::testing::Values(FloodCase{"Escape_Bare", Leaving::Escape, Desktop::Bare},
                                           FloodCase{"WindowClose_Bare", Leaving::WindowClose, Desktop::Bare},
                                           FloodCase{"Escape_OpenboxAndReader", Leaving::Escape,
                                                     Desktop::OpenboxAndReader},
                                           FloodCase{"WindowClose_OpenboxAndReader", Leaving::WindowClose,
                                                     Desktop::OpenboxAndReader},
                                           FloodCase{"WindowManagerKey_OpenboxAndReader",
                                                     Leaving::WindowManagerKey, Desktop::OpenboxAndReader}),
                         [](const ::testing::TestParamInfo<FloodCase>& info) { return info.param.name; });

namespace {

// The tests run on a virtual display of their own, as X11 is what embeds
// other programs' windows, with an accessibility bus of their own, where the
// desktop's reader listens (TheDesktop). They outlive the application.
bool StartDisplay() {
    if (!kbqttest::StartVirtualDisplay() || !kbqttest::StartReaderBus()) return false;
    // Also while no case serves the camera's page: nothing answers there.
    RouteCameraPageToTestPort();
    return true;
}

const kbqttest::AddMainHooks onDisplay({StartDisplay, nullptr, nullptr});
const kbqttest::AddMainHooks deviceConfig(RigwrightTest::DeviceConfigHooks());

}  // namespace
