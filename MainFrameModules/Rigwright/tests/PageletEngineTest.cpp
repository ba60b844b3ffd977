// The helper program's window with the browser engine, in process (the
// engine starts once for all cases), on the simulated device's web page and
// driven by the device web page through the segments as the program is: the
// page renders with its styles and scripts, the device's login (digest or
// basic) passes and a wrong one is refused by the device, a saved form
// reaches the device and reads back, a page opened again while it still
// loads is reported loaded, and a page that cannot be loaded gives
// "InaccessiblePage" and the prompt. What the page shows is read through the
// engine.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebEnginePage>

#include "DeviceConfig/DeviceLinkWeb.h"
#include "KBGui/KBMessageNotify.h"
#include "PageletEngine.h"
#include "PageletTestSupport.h"
#include "PageletWindow.h"
#include "kbtest/Child.h"

using namespace Rigwright;
using namespace RigwrightTest;

namespace {

constexpr int kLoadMs = 30000;

class PageletEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (kbtest::FindProgram("python3").empty()) GTEST_SKIP() << "no python3";
        KBGUI::Testing::TakeMessageBoxes();
        KBGUI::Testing::TakeUnexpectedMessageBoxes();
        ASSERT_TRUE(window.OpenSegments());
        window.Listen();
    }
    void TearDown() override { EXPECT_EQ(KBGUI::Testing::TakeUnexpectedMessageBoxes(), 0); }

    // The device's page served where its URL points, the client holding the
    // login password given (the device's own by default).
    void Serve(const char* auth, const QString& loginPassword = QString()) {
        server = ServeDevicePage(FixtureSite(), auth);
        ASSERT_NE(server, nullptr) << "the device's page did not come up";
        if (loginPassword.isEmpty()) return;
        ASSERT_TRUE(LoadSiteWithCameraLogin(folder.Path(), loginPassword));
        host.Refill();
    }

    // Opens the device's page as the device-configuration page does and
    // waits until the page has heard that it finished loading.
    bool OpenAndWait() {
        const int before = hidden;
        if (!page->OpenPagelet(6)) return false;
        return WaitFor([&] { return hidden > before; }, kLoadMs);
    }

    // The script's value in the page on show.
    QVariant Evaluate(const QString& script) {
        QVariant result;
        bool done = false;
        window.Page()->runJavaScript(script, [&](const QVariant& value) {
            result = value;
            done = true;
        });
        WaitFor([&] { return done; }, kLoadMs);
        return result;
    }

    // The device's answers to this test, one line each ("GET / 200").
    int Answers(const char* line) const {
        int count = 0;
        const std::string log = server->Log();
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
        return count;
    }

    FakeProgramFolder folder;
    HostServices host;
    LogFile log{folder.File("client.log")};
    // Held as the program holds it.
    PageletLink::ProgramLock lock{QDir::currentPath()};
    Pagelet::PageletWindow window;
    std::unique_ptr<kbtest::Child> server;
    std::unique_ptr<DeviceLinkWeb> page{new DeviceLinkWeb()};
    int hidden = 0;
    QMetaObject::Connection progress =
        QObject::connect(KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance(),
                         &KBGUI::KBMessageNotify::SignalModalProgressBar, page.get(), [this](bool shown) {
                             if (!shown) ++hidden;
                         });
};

struct LoginCase {
    const char* auth;
    const char* loginPassword;  // "" for the device's own
    const char* title;
    bool formShown;
};

class PageletEngineLoginTest : public PageletEngineTest, public ::testing::WithParamInterface<LoginCase> {};

}  // namespace

TEST_P(PageletEngineLoginTest, TheDevicesLoginDecidesWhatThePageShows) {
    const LoginCase& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(Serve(row.auth, QString::fromLatin1(row.loginPassword)));
    ASSERT_TRUE(OpenAndWait()) << folder.Starts().join('\n').toStdString();
    EXPECT_EQ(Evaluate("document.title").toString(), row.title);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Pagelet - %1").arg(row.title));
    EXPECT_EQ(Evaluate("document.querySelector('input[name=osdTitle]') !== null").toBool(), row.formShown);
    // The device notes an answer once it has sent it: the page may have
    // loaded before the note is written.
    if (row.formShown) {
        EXPECT_TRUE(WaitFor([&] { return Answers("GET / 200") >= 1; }, kLoadMs)) << server->Log();
    }
    EXPECT_EQ(Answers("GET / 200"), row.formShown ? 1 : 0) << server->Log();
    EXPECT_TRUE(WaitFor([&] { return Answers("GET / 401") >= 1; }, kLoadMs))
        << "the device asked for the login";
    if (row.formShown) {
        EXPECT_EQ(Evaluate("document.getElementById('osdTitle').value").toString(), "Camera-6");
        EXPECT_EQ(Evaluate("getComputedStyle(document.querySelector('h1')).color").toString(),
                  "rgb(0, 90, 160)")
            << "the page's style applies";
        EXPECT_EQ(Evaluate("document.body.dataset.scripts").toString(), "on") << "the page's script ran";
    }
    EXPECT_TRUE(folder.Starts().isEmpty()) << "the window in process took the URL";
    EXPECT_FALSE(log.Text().contains("fixture-pass-6"));
}

INSTANTIATE_TEST_SUITE_P(Logins, PageletEngineLoginTest,
                         ::testing::Values(LoginCase{"digest", "", "Camera-6 settings", true},
                                           LoginCase{"basic", "", "Camera-6 settings", true},
                                           LoginCase{"digest", "wrong-pass-6", "401 Unauthorized", false},
                                           LoginCase{"basic", "wrong-pass-6", "401 Unauthorized", false}));

// The page's script dialogs: refused at once while the page is embedded,
// with a line in the log; over the page's own window while it has the
// keyboard, titled without the page's address, which holds the login no
// more, and the script goes on once the dialog is answered.
TEST_F(PageletEngineTest, TheScriptsDialogsShowOnlyOverThePagesOwnWindowTitledWithoutItsAddress) {
    ASSERT_NO_FATAL_FAILURE(Serve("digest"));
    ASSERT_TRUE(OpenAndWait());
    EXPECT_EQ(Evaluate("confirm('Save the settings?') ? 'yes' : 'no'").toString(), "no");
    EXPECT_EQ(log.Count("asked for a dialog (confirm), which is not shown"), 1) << log.Text().toStdString();
    EXPECT_EQ(Evaluate("String(prompt('Your name?', 'admin'))").toString(), "null");
    EXPECT_EQ(log.Count("asked for a dialog"), 1) << "once per page";

    page->OnOwnWindow();
    QWidget* own = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == "PageletOwnWindow" && top->isVisible()) own = top;
        return own != nullptr;
    }));
    own->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == own; }));
    // The dialog runs a loop of its own: it is answered from there.
    QString title;
    QString text;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(top);
            if (box == nullptr || !box->isVisible()) continue;
            title = box->windowTitle();
            text = box->text();
            EXPECT_EQ(box->parentWidget(), own);
            box->button(QMessageBox::Ok)->click();
        }
    });
    answer.start(20);
    EXPECT_EQ(Evaluate("confirm('Save the settings?') ? 'yes' : 'no'").toString(), "yes");
    EXPECT_EQ(title.toStdString(), "Device web page");
    EXPECT_EQ(text.toStdString(), "Save the settings?");
}

TEST_F(PageletEngineTest, ASavedFormReachesTheDeviceAndReadsBack) {
    ASSERT_NO_FATAL_FAILURE(Serve("digest"));
    ASSERT_TRUE(OpenAndWait());
    Evaluate(
        "document.getElementById('osdTitle').value = 'Gate east';"
        "document.getElementById('settings').submit(); true");
    ASSERT_TRUE(WaitFor([&] { return Answers("POST / 200") == 1; }, kLoadMs)) << server->Log();
    ASSERT_TRUE(WaitFor(
        [&] { return Evaluate("document.getElementById('status').textContent").toString() == "Saved."; },
        kLoadMs));
    // Opened afresh, the page reads the device's setting again.
    ASSERT_TRUE(OpenAndWait());
    EXPECT_TRUE(WaitFor([&] { return Answers("GET / 200") >= 2; }, kLoadMs)) << server->Log();
    EXPECT_EQ(Answers("GET / 200"), 2);
    EXPECT_EQ(Evaluate("document.getElementById('osdTitle').value").toString(), "Gate east");
    EXPECT_EQ(Evaluate("document.getElementById('status').textContent").toString(), "");
}

namespace {

// A device whose first answer, to the page or to the picture the page
// shows, never comes: the load it belongs to stays unfinished.
enum class Held { Page, Picture };

class HoldingDevice : public QObject {
public:
    explicit HoldingDevice(Held what) : m_what(what) {
        m_server.listen(QHostAddress(QString::fromLatin1(kCameraIp)), static_cast<quint16>(DevicePagePort()));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Answer(socket); });
        });
    }
    bool Listening() const { return m_server.isListening(); }
    bool Holding() const { return m_held; }

private:
    void Answer(QTcpSocket* socket) {
        const QByteArray request = socket->readAll();
        const Held asked = request.startsWith("GET /p.png") ? Held::Picture : Held::Page;
        if (asked == m_what && !m_held) {
            m_held = true;
            return;
        }
        const QByteArray body = asked == Held::Page
                                    ? QByteArray(
                                          "<html><head><title>Held</title></head><body><img src=\"/p.png\">"
                                          "</body></html>")
                                    : QByteArray();
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }
    const Held m_what;
    bool m_held = false;
    QTcpServer m_server;
};

class PageletEngineHeldTest : public PageletEngineTest, public ::testing::WithParamInterface<Held> {};

}  // namespace

// Opened again while the page still loads (the user's form being sent,
// say), the page is reported loaded once it is: the engine tells neither the
// start nor the end of a load asked for while another runs.
TEST_P(PageletEngineHeldTest, APageOpenedWhileThePageStillLoadsIsReportedLoaded) {
    HoldingDevice device(GetParam());
    ASSERT_TRUE(device.Listening());
    ASSERT_TRUE(page->OpenPagelet(6));
    ASSERT_TRUE(WaitFor([&] { return device.Holding(); }, kLoadMs));
    const int before = hidden;
    ASSERT_TRUE(page->OpenPagelet(6));
    EXPECT_TRUE(WaitFor([&] { return hidden > before; }, kLoadMs));
    EXPECT_EQ(KBGUI::Testing::TakeUnexpectedMessageBoxes(), 0)
        << "the page was reported loaded, not timed out";
    EXPECT_EQ(Evaluate("document.title").toString(), "Held");
}

INSTANTIATE_TEST_SUITE_P(Held, PageletEngineHeldTest, ::testing::Values(Held::Page, Held::Picture),
                         [](const ::testing::TestParamInfo<Held>& info) {
                             return info.param == Held::Page ? "ThePage" : "APicture";
                         });

TEST_F(PageletEngineTest, APageThatCannotBeLoadedGivesInaccessiblePageAndThePrompt) {
    // No page is served on the camera's address.
    QSignalSpy closed(page.get(), &DeviceLinkWeb::SignalCloseDeviceLinkWeb);
    KBGUI::Testing::QueueMessageBoxAnswers({0x4000});
    ASSERT_TRUE(page->OpenPagelet(6));
    ASSERT_TRUE(WaitFor([&] { return closed.count() == 1; }, kLoadMs));
    const QList<KBGUI::Testing::MessageBoxRecord> boxes = KBGUI::Testing::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, "The device does not support Internet Explorer, please use other browsers!");
}

namespace {

// The engine is set up before the application object, once; nothing is
// served on the port it reaches the camera at but the cases' pages.
bool PrepareEngine() {
    RouteCameraPageToTestPort();
    Pagelet::PrepareEngine();
    return true;
}

const kbqttest::AddMainHooks engine({PrepareEngine, nullptr, nullptr});
const kbqttest::AddMainHooks deviceConfig(RigwrightTest::DeviceConfigHooks());

}  // namespace
