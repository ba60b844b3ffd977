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
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>

#include <string>
#include <utility>

#include "DeviceConfig/DeviceLinkWeb.h"
#include "KBGui/KBMessageNotify.h"
#include "PageletEngine.h"
#include "PageletTestSupport.h"
#include "PageletWindow.h"
#include "kbqttest/Dialogs.h"
#include "kbtest/Child.h"

using namespace Rigwright;
using namespace RigwrightTest;

namespace {

constexpr int kLoadMs = 30000;

// The page's own window once shown, or null.
QWidget* OwnWindowShown() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == "PageletOwnWindow" && top->isVisible()) return top;
    return nullptr;
}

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

    // A plain device page, in its own window, which has the keyboard.
    void ShowAPlainPageInItsOwnWindow(QWidget** own) {
        server = ServeHostilePage("plain", "admin:fixture-pass-6", false);
        ASSERT_NE(server, nullptr);
        ASSERT_TRUE(OpenAndWait()) << log.Text().toStdString();
        page->OnOwnWindow();
        ASSERT_TRUE(WaitFor([&] { return (*own = OwnWindowShown()) != nullptr; }));
        (*own)->activateWindow();
        ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == *own; }));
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

// The page's own window open, but another window of the program has the
// keyboard: the script's dialog is refused as while the page is embedded,
// and none shows (one that did would be answered here, and say "yes").
TEST_F(PageletEngineTest, AScriptsDialogIsRefusedOverThePagesOwnWindowWithoutTheKeyboard) {
    ASSERT_NO_FATAL_FAILURE(Serve("digest"));
    ASSERT_TRUE(OpenAndWait());
    page->OnOwnWindow();
    ASSERT_TRUE(WaitFor([&] { return OwnWindowShown() != nullptr; }));
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &elsewhere; }));
    int shown = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(top);
            if (box == nullptr || !box->isVisible()) continue;
            ++shown;
            box->button(QMessageBox::Ok)->click();
        }
    });
    answer.start(20);
    EXPECT_EQ(Evaluate("confirm('Save the settings?') ? 'yes' : 'no'").toString(), "no");
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(log.Count("asked for a dialog (confirm), which is not shown"), 1) << log.Text().toStdString();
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

namespace {

// The password Camera-6's login holds in the hostile cases.
constexpr char kSecret[] = "Hostile-Pass-6";

struct HostileCase {
    const char* name;
    // HostilePage.py's page.
    const char* page;
    // The device asks for its login first, as a real device does.
    bool login;
    // What the pane shows at the end: the page's title, and whose page it
    // is (the role of HostilePage.py; "" when the pane is empty, and the
    // line in its place names refusedRole's host).
    const char* title;
    const char* shownRole;
    // The host whose refusal the log names (the page's move, or its login
    // challenge), "" for none.
    const char* refusedRole;
    // That host is sent requests (without a login); a move to it is refused
    // before it is sent any.
    bool refusedReached;
};

class PageletEngineHostileTest : public PageletEngineTest, public ::testing::WithParamInterface<HostileCase> {
protected:
    // The role's address as the program's log names it: the device's at
    // the URL the client loads (HTTP's port of the camera's address).
    std::string Site(const std::string& role) const {
        return role == "device" ? std::string(kCameraIp) + ":80" : AddressOf(server->Log(), role);
    }
};

}  // namespace

// A page served at the device's address (by the device, or by whoever
// answers for its address) that sends the user's browser on to other hosts:
// the device's login reaches the device's host alone (another port of it
// included), no other host gets it, asked or not, nor the engine's cached
// login of the device before; the pane shows only the device's pages, and
// where the device's page sends the load itself elsewhere, the page's place
// says so. Every refusal is logged with the host, never with the login.
TEST_P(PageletEngineHostileTest, NoOtherHostGetsTheLoginNorTakesTheDevicesPlace) {
    const HostileCase& row = GetParam();
    const std::string kind = row.page;
    ASSERT_TRUE(LoadSiteWithCameraLogin(folder.Path(), kSecret));
    host.Refill();
    server = ServeHostilePage(kind, std::string("admin:") + kSecret, row.login);
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(OpenAndWait()) << log.Text().toStdString();
    if (kind == "cached") {
        // The client opens a second device, whose page asks the camera's
        // address for what the engine may still hold the camera's login for.
        const std::string second = "http://" + AddressOf(server->Log(), "other1");
        page->WriteToShareMem(PageletLink::OpenUrlJson(second, "admin", "second-pass"));
        ASSERT_TRUE(WaitFor(
            [&] {
                return log.Text().contains(
                    QStringLiteral("the page of %1 is shown").arg(QString::fromStdString(Site("other1"))));
            },
            kLoadMs))
            << log.Text().toStdString();
        ASSERT_TRUE(
            WaitFor([&] { return server->Log().find("device GET /probe") != std::string::npos; }, kLoadMs))
            << server->Log();
    }
    const QString refused = QString::fromStdString(*row.refusedRole != '\0' ? Site(row.refusedRole) : "");
    if (!refused.isEmpty()) {
        EXPECT_TRUE(WaitFor([&] { return log.Text().contains(refused); }, kLoadMs))
            << "no refusal names " << refused.toStdString() << ": " << log.Text().toStdString();
        EXPECT_EQ(ReceivedBy(server->Log(), row.refusedRole).requests > 0, row.refusedReached)
            << server->Log();
    }

    // What the user sees.
    const QString title = Evaluate("document.title").toString();
    const QUrl shown = window.Page()->url();
    auto* line = page->findChild<QLabel*>("labPageLine");
    EXPECT_EQ(title.toStdString(), row.title);
    if (*row.shownRole != '\0') {
        EXPECT_EQ(QStringLiteral("%1:%2").arg(shown.host()).arg(shown.port(80)).toStdString(),
                  Site(row.shownRole));
        EXPECT_TRUE(line->isHidden()) << line->text().toStdString();
    } else {
        EXPECT_TRUE(shown.isEmpty()) << shown.toString().toStdString();
        EXPECT_FALSE(line->isHidden());
        EXPECT_TRUE(line->text().contains(refused)) << line->text().toStdString();
    }
    // What each host received.
    const std::string requests = server->Log();
    for (const char* other : {"other1", "other2"}) {
        const Received received = ReceivedBy(requests, other);
        EXPECT_EQ(received.withDeviceLogin + received.withOtherLogin, 0)
            << other << " got a login: " << requests;
        RecordProperty(other, QStringLiteral("%1 requests, %2 with the device's login")
                                  .arg(received.requests)
                                  .arg(received.withDeviceLogin)
                                  .toStdString());
    }
    if (kind == "cached") {
        const QRegularExpression probe(QStringLiteral("^device GET /probe\\S* auth=(?!none)"),
                                       QRegularExpression::MultilineOption);
        EXPECT_EQ(QString::fromStdString(requests).count(probe), 0)
            << "the second device's page used the camera's login: " << requests;
    }
    for (const char* role : {"device", "device2"}) {
        const Received received = ReceivedBy(requests, role);
        RecordProperty(role, QStringLiteral("%1 requests, %2 with the device's login")
                                 .arg(received.requests)
                                 .arg(received.withDeviceLogin)
                                 .toStdString());
    }
    RecordProperty("saw", QStringLiteral("title \"%1\" from %2; line \"%3\"")
                              .arg(title, shown.toString(), line->isHidden() ? QString() : line->text())
                              .toStdString());
    EXPECT_FALSE(log.Text().contains(kSecret));
    EXPECT_FALSE(log.Text().contains(QString::fromLatin1(QByteArray("admin:").append(kSecret).toBase64())));
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PageletEngineHostileTest,
    ::testing::Values(
        HostileCase{"Redirect", "redirect", false, "", "", "other1", false},
        HostileCase{"RedirectAfterTheLogin", "redirect", true, "", "", "other1", false},
        HostileCase{"ScriptLocation", "script", false, "Device page", "device", "other1", false},
        HostileCase{"Link", "link", false, "Device page", "device", "other1", false},
        HostileCase{"Form", "form", false, "Device page", "device", "other1", false},
        HostileCase{"Frame", "frame", false, "Device page", "device", "other2", false},
        HostileCase{"Fetch", "fetch", false, "Device page", "device", "other1", true},
        HostileCase{"CachedLoginOfTheDeviceBefore", "cached", true, "Second device", "other1", "device",
                    true},
        HostileCase{"AnotherPortOfTheDevice", "samehost", true, "Device page", "device2", "", false}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

namespace {

struct GoingCase {
    const char* name;
    // What the going page's script asks.
    const char* script;
    // The kind of dialog as the log names it.
    const char* kind;
};

class PageletEngineGoingTest : public PageletEngineTest, public ::testing::WithParamInterface<GoingCase> {};

}  // namespace

// A device's page in its own window, which has the keyboard, asks for a
// dialog just as the user opens another device's page: the dialog comes to
// a page that is going, and shows nothing, then or later (one that showed
// would be answered here and counted); the next device's page loads and
// works, its own dialogs included.
TEST_P(PageletEngineGoingTest, AGoingPagesDialogShowsNothingAndTheNextPageWorks) {
    const GoingCase& row = GetParam();
    QWidget* own = nullptr;
    ASSERT_NO_FATAL_FAILURE(ShowAPlainPageInItsOwnWindow(&own));
    QStringList shown;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(top);
            if (dialog == nullptr || !dialog->isVisible()) continue;
            shown << kbqttest::Describe(dialog);
            auto* box = qobject_cast<QMessageBox*>(dialog);
            if (box != nullptr && box->button(QMessageBox::Ok) != nullptr)
                box->button(QMessageBox::Ok)->click();
            else
                dialog->accept();
        }
    });
    answer.start(20);

    const QString second = QString::fromStdString(AddressOf(server->Log(), "other1"));
    const QString refused =
        QStringLiteral("asked for a dialog (%1) after another load replaced it").arg(row.kind);
    QPointer<QWebEnginePage> going = window.Page();
    // The script asks, and the client's load comes before the dialog does.
    // The engine goes on with the going page until the program is back in
    // its main loop, where the page is deleted: here that waits until the
    // dialog has come.
    bool asked = false;
    QTimer::singleShot(0, [&] {
        going->runJavaScript(QString::fromLatin1(row.script));
        page->WriteToShareMem(
            PageletLink::OpenUrlJson("http://" + second.toStdString(), "admin", "second-pass"));
        // The window reads the client's message now, not at its next poll.
        ASSERT_TRUE(QMetaObject::invokeMethod(&window, "OnPoll", Qt::DirectConnection));
        ASSERT_NE(window.Page(), going.data()) << "the load did not replace the page";
        ASSERT_TRUE(WaitFor([&] { return !shown.isEmpty() || log.Text().contains(refused); }, kLoadMs))
            << "the dialog did not come to the going page: " << log.Text().toStdString();
        asked = true;
    });
    ASSERT_TRUE(WaitFor([&] { return asked; }, 2 * kLoadMs));
    EXPECT_TRUE(WaitFor([&] { return going.isNull(); }, kLoadMs)) << "the going page stays";
    ASSERT_TRUE(WaitFor(
        [&] { return log.Text().contains(QStringLiteral("the page of %1 is shown").arg(second)); }, kLoadMs))
        << log.Text().toStdString();
    EXPECT_EQ(shown.join('\n').toStdString(), "") << "the going page showed a dialog";

    EXPECT_EQ(Evaluate("document.title").toString(), "Elsewhere");
    EXPECT_EQ(QApplication::activeWindow(), own);
    EXPECT_EQ(Evaluate("confirm('Save the settings?') ? 'yes' : 'no'").toString(), "yes")
        << "the next page's dialog shows over its own window";
    EXPECT_EQ(shown.size(), 1) << shown.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Dialogs, PageletEngineGoingTest,
                         ::testing::Values(GoingCase{"Alert", "alert('Camera-6 says hello')", "alert"},
                                           GoingCase{"Confirm", "confirm('Leave the page?')", "confirm"},
                                           GoingCase{"Prompt", "prompt('Your name?', 'admin')", "prompt"}),
                         [](const ::testing::TestParamInfo<GoingCase>& info) { return info.param.name; });

namespace {

// How the page before opens its dialog.
enum class Opens { ScriptConfirm, FileChooser };

class PageletEngineReplacedTest : public PageletEngineTest, public ::testing::WithParamInterface<Opens> {
protected:
    // The user clicks a file field that fills the page: the engine's file
    // dialog shows.
    void ClickAFileField(QWidget* own) {
        Evaluate(
            "document.body.innerHTML = '<input type=file id=file "
            "style=\"position:fixed;left:0;top:0;width:300px;height:200px\">'; 1");
        QWidget* view = own->findChild<QWidget*>("webView");
        ASSERT_NE(view, nullptr);
        QWidget* target = view->focusProxy() != nullptr ? view->focusProxy() : view;
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    }
};

}  // namespace

// The user opens another device's page while a dialog of the page before
// is on show (its script's, or the engine's file dialog), the engine waiting
// for the answer: the dialog closes unanswered, and the page before goes
// only once the engine has its answer (its dialog has gone), never while
// the dialog's loop still runs on it.
TEST_P(PageletEngineReplacedTest, APageReplacedWhileItsDialogShowsGoesOnlyOnceTheDialogHasReturned) {
    QWidget* own = nullptr;
    ASSERT_NO_FATAL_FAILURE(ShowAPlainPageInItsOwnWindow(&own));

    const QString second = QString::fromStdString(AddressOf(server->Log(), "other1"));
    QPointer<QWebEnginePage> going = window.Page();
    // The dialog on show, found from inside its own loop; the user's load
    // goes to the program then, which reads it at its next poll, there too.
    QPointer<QDialog> dialog;
    QString kind;
    bool closedByTheLoad = false;
    bool leftOpen = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* shown = qobject_cast<QDialog*>(top);
            if (shown == nullptr || !shown->isVisible()) continue;
            if (!kind.isEmpty()) {
                // Still on show once the load has replaced its page: closed
                // here, or its loop would hold the case for ever.
                if (window.Page() == going.data()) continue;
                leftOpen = true;
                shown->reject();
                continue;
            }
            kind = QString::fromLatin1(shown->metaObject()->className());
            dialog = shown;
            QObject::connect(shown, &QDialog::finished,
                             [&] { closedByTheLoad = window.Page() != going.data(); });
            page->WriteToShareMem(
                PageletLink::OpenUrlJson("http://" + second.toStdString(), "admin", "second-pass"));
        }
    });
    bool dialogLived = false;
    QObject::connect(going, &QObject::destroyed, [&] { dialogLived = !dialog.isNull(); });
    user.start(20);
    if (GetParam() == Opens::ScriptConfirm)
        going->runJavaScript(QStringLiteral("confirm('Leave the page?')"));
    else
        ASSERT_NO_FATAL_FAILURE(ClickAFileField(own));
    ASSERT_TRUE(WaitFor([&] { return !kind.isEmpty(); }, kLoadMs)) << "no dialog showed";
    EXPECT_EQ(kind, GetParam() == Opens::ScriptConfirm ? "QMessageBox" : "QFileDialog");
    ASSERT_TRUE(WaitFor([&] { return going.isNull(); }, kLoadMs)) << "the page before stays";
    EXPECT_TRUE(closedByTheLoad) << "the load did not come while the dialog showed";
    EXPECT_FALSE(leftOpen) << "the dialog stayed on show after the load";
    EXPECT_FALSE(dialogLived) << "the page before went while its dialog's loop still ran on it";
    user.stop();
    ASSERT_TRUE(WaitFor(
        [&] { return log.Text().contains(QStringLiteral("the page of %1 is shown").arg(second)); }, kLoadMs))
        << log.Text().toStdString();
    EXPECT_EQ(Evaluate("document.title").toString(), "Elsewhere");
}

INSTANTIATE_TEST_SUITE_P(Dialogs, PageletEngineReplacedTest,
                         ::testing::Values(Opens::ScriptConfirm, Opens::FileChooser),
                         [](const ::testing::TestParamInfo<Opens>& info) {
                             return info.param == Opens::ScriptConfirm ? "ScriptConfirm" : "FileChooser";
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
