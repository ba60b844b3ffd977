// The device-configuration plug-in inside the main window: the main window's
// message 112 selects Controller-1, and a reboot of it shows the waiting
// overlay, reports success, and the device goes offline and comes back;
// Access-1's attendance extraction lists its card records; Camera-6 shows
// the simulated camera's web page, behind its login, through the helper
// program, which is told the main window's keys to hand back, while the
// client serves that page itself (or says why not), and says in the page's
// place why it cannot when another program holds the camera's address.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QGuiApplication>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QPluginLoader>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeView>
#include <QThread>
#include <QTabBar>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <vector>

#include "Hearth/QContainManager.h"
#include "Hearth/QSingleMainDlg.h"
#include "KBGui/KBMessageNotify.h"
#include "KBGui/Testing.h"
#include "KBPluginAPI/KBPluginAPI.h"
#include "KWDXLogic/KWDXLogic.h"
#include "KWDXLogic/Testing.h"
#include "HearthTestSupport.h"
#include "kbqttest/DevicePageServer.h"
#include "kbqttest/Dialogs.h"
#include "kbqttest/Keys.h"
#include "kbtest/Child.h"
#include "kbtest/Peers.h"
#include "kbl/DPrintLog.h"
#include "kbtest/Wait.h"

namespace {

// The online changes the device manager reports, as (device, online).
class PresenceProbe : public KWDXLogic::IKWDXLogicObserver {
public:
    int ResponseEvent(const KWDXLogic::KWDXLogicEvent*) const override { return 0; }
    int NotifyEvent(const KWDXLogic::KWDXLogicEvent* event) const override {
        if (event->eventId == KWDXLogic::EVENT_DEVICE_STATUS) {
            changes.Add({event->deviceId, event->online != 0});
        }
        return 0;
    }
    mutable kbtest::EventLog<std::pair<int64_t, bool>> changes;
};

using HearthTest::FixtureSite;
using HearthTest::WaitFor;

QWidget* DeviceConfigPage(QSingleMainDlg* window) {
    return window->GetContainManager()->ModulePage(MODULE_INDEX_DEVICECONFIG);
}

// The main window's plug-in in an application folder of the case's own, over
// the fixture's site with the simulated alarms off. Load skips the case
// without the device-configuration plug-in; hearth stays null then or where
// it fails.
struct HearthOnSite {
    HearthTest::AppFolder folder;
    QPluginLoader loader;
    KBPluginAPI::IWidget* hearth = nullptr;

    void Load() {
        ASSERT_TRUE(folder.IsValid());
        HearthTest::LoadOnFixtureSite(loader, hearth);
    }
};

TEST(RigwrightInHearth, Message112SelectsTheDeviceAndARebootRunsToTheDeviceComingBack) {
    HearthOnSite site;
    ASSERT_NO_FATAL_FAILURE(site.Load());
    if (site.hearth == nullptr) return;
    PresenceProbe presence;
    KWDXLogic::GetDeviceManager()->AddObserver(&presence);

    QString shownName;
    bool overlayShown = false;
    bool overlayGone = false;
    bool operationsBack = false;
    QStringList notifications;
    const int code = kbqttest::RunHostWith<QSingleMainDlg>(site.hearth, [&](QSingleMainDlg* window) {
        // The Simulation menu's entry posts message 112 with the device id.
        QWidget* header = HearthTest::ShowDevice(window, 5, "Controller-1", notifications);
        if (header == nullptr) {
            window->close();
            return;
        }
        shownName = header->findChild<QLabel*>("m_pDevName")->text();

        // The header's own overlay is its first; its pages add theirs.
        QDialog* overlay = nullptr;
        for (QDialog* dialog : header->findChildren<QDialog*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (overlay == nullptr &&
                QByteArray(dialog->metaObject()->className()) == "WaitingWidget_DevCfgCtrl") {
                overlay = dialog;
            }
        }
        KBGUI::Testing::QueueMessageBoxAnswers({0x400});
        header->findChild<QPushButton*>("btnRestart")->click();
        overlayShown = overlay != nullptr && overlay->isVisible();
        overlayGone = WaitFor([&] { return !overlay->isVisible(); }, 5000);
        const bool backOnline = WaitFor(
            [&] { return presence.changes.CountIf([](const auto& c) { return c.first == 5; }) >= 2; }, 10000);
        QWidget* system = header->findChild<QWidget*>("wgtSystem");
        operationsBack = backOnline && WaitFor([&] { return !system->isHidden(); }, 5000);
        window->close();
    });
    EXPECT_EQ(code, 0);
    KWDXLogic::GetDeviceManager()->RemoveObserver(&presence);
    EXPECT_EQ(shownName, "Controller-1");
    EXPECT_TRUE(overlayShown);
    EXPECT_TRUE(overlayGone);
    EXPECT_TRUE(notifications.contains("Reboot device successful!")) << notifications.join("|").toStdString();
    std::vector<std::pair<int64_t, bool>> ofDevice5;
    for (const auto& change : presence.changes.All()) {
        if (change.first == 5) ofDevice5.push_back(change);
    }
    const std::vector<std::pair<int64_t, bool>> expected = {{5, false}, {5, true}};
    EXPECT_EQ(ofDevice5, expected);
    EXPECT_TRUE(operationsBack);
    site.loader.unload();
}

// The device page in its panel, while it is the modal window.
QWidget* DevicePanel() {
    QWidget* modal = QApplication::activeModalWidget();
    return modal != nullptr && modal->inherits("Bellkit::CFloatDialog") ? modal : nullptr;
}

// An edit of the panel's form by keys: a character typed at the end of its
// first text field, else its first choice not taken yet (a radio button, a
// check box) taken. What reads the value edited; empty when no key got to
// one.
std::function<QString()> EditByKeys(QWidget* panel) {
    namespace Keys = kbqttest::Keys;
    const auto usable = [](QWidget* w) { return w->isVisible() && w->isEnabled(); };
    QLineEdit* field = nullptr;
    WaitFor(
        [&] {
            for (QLineEdit* edit : panel->findChildren<QLineEdit*>())
                if (field == nullptr && usable(edit) && !edit->isReadOnly()) field = edit;
            return field != nullptr;
        },
        3000);
    if (field != nullptr && Keys::TabTo(field)) {
        Keys::Press(Qt::Key_End);
        QTest::keyClicks(field, "9");
        return [field] { return field->text(); };
    }
    for (QAbstractButton* choice : panel->findChildren<QAbstractButton*>()) {
        if (!usable(choice) || !choice->isCheckable() || choice->isChecked()) continue;
        if (Keys::PressButton(choice) && choice->isChecked())
            return [choice] { return QString::number(choice->isChecked()); };
    }
    return {};
}

// Every device page with a Save (Time Settings, Local Alarm Link, Modify
// Password, Firewall, IP Config) runs in a panel that holds the keyboard and
// the window until it closes: with an edit not saved, the keys that quit
// (Ctrl+Q, Alt+F for File > Quit) leave the client, the panel and the edit
// as they are, with no question to answer.
TEST(RigwrightInHearth, DevicePagesWithASaveKeepTheirEditsWhenTheClientIsToldToQuit) {
    HearthOnSite site;
    ASSERT_NO_FATAL_FAILURE(site.Load());
    if (site.hearth == nullptr) return;
    namespace Keys = kbqttest::Keys;
    const QList<QKeySequence> quitKeys = QKeySequence::keyBindings(QKeySequence::Quit);
    if (quitKeys.isEmpty()) GTEST_SKIP() << "no Quit key on this platform (the case runs on a display)";
    const QKeySequence quit = quitKeys.first();
    const QStringList pages = {"btnTimeSetup", "btnLocalAlarm", "btnModifyPwd", "btnFireWall",
                               "btnDNSConfig"};
    QStringList kept;
    QStringList notifications;
    const int code = kbqttest::RunHostWith<QSingleMainDlg>(site.hearth, [&](QSingleMainDlg* window) {
        const std::pair<int, const char*> devices[] = {
            {1, "Recorder-1"}, {2, "Access-1"}, {5, "Controller-1"}};
        for (const auto& device : devices) {
            QWidget* header = HearthTest::ShowDevice(window, device.first, device.second, notifications);
            if (header == nullptr) ADD_FAILURE() << device.second << " not shown";
            for (const QString& name : pages) {
                auto* open = header != nullptr ? header->findChild<QPushButton*>(name) : nullptr;
                if (open == nullptr || !open->isVisible() || kept.contains(name) ||
                    !WaitFor([open] { return open->isEnabled(); }, 10000))
                    continue;
                kbqttest::WhenShown(DevicePanel, [&, window, name, quit](QWidget* panel) {
                    const std::function<QString()> value = EditByKeys(panel);
                    if (!value) ADD_FAILURE() << name.toStdString() << ": nothing edited by keys";
                    const QString edited = value ? value() : QString();
                    Keys::Press(quit[0] & ~Qt::KeyboardModifierMask,
                                Qt::KeyboardModifiers(quit[0] & Qt::KeyboardModifierMask));
                    if (value && window->isVisible() && panel->isVisible() && value() == edited &&
                        QApplication::activeModalWidget() == panel)
                        kept << name;
                    // Escape leaves the page as its own keys do.
                    Keys::Press(Qt::Key_Escape);
                    if (!WaitFor([panel] { return !panel->isVisible(); }, 5000)) {
                        ADD_FAILURE() << name.toStdString() << ": Escape left the panel open";
                        QMetaObject::invokeMethod(panel, "reject");
                    }
                });
                Keys::PressButton(open);  // returns once the panel closed
            }
        }
        window->close();
    });
    site.loader.unload();
    EXPECT_EQ(code, 0);
    kept.sort();
    QStringList all = pages;
    all.sort();
    EXPECT_EQ(kept, all) << kept.join(' ').toStdString();
}

TEST(RigwrightInHearth, AccessOnesAttendanceExtractionListsItsCardRecords) {
    QPluginLoader loader;
    KBPluginAPI::IWidget* hearth = nullptr;
    ASSERT_NO_FATAL_FAILURE(HearthTest::LoadOnFixtureSite(loader, hearth));
    if (::testing::Test::IsSkipped()) return;

    int rows = -1;
    QStringList users;
    bool applyEnabled = false;
    const int code = kbqttest::RunHostWith<QSingleMainDlg>(hearth, [&](QSingleMainDlg* window) {
        QWidget* page = window != nullptr ? DeviceConfigPage(window) : nullptr;
        QWidget* header = page != nullptr ? page->findChild<QWidget*>("m_pResourceList") : nullptr;
        if (header == nullptr) {
            if (window) window->close();
            return;
        }
        kbqttest::ShowDeviceFromChooser(window, 2);
        WaitFor([&] { return header->findChild<QLabel*>("m_pDevName")->text() == "Access-1"; });
        // Inside the extraction panel's modal run.
        QTimer::singleShot(0, [&] {
            QWidget* panel = QApplication::activeModalWidget();
            auto* table = panel != nullptr ? panel->findChild<QTreeView*>("m_AttendanceRecord") : nullptr;
            if (table != nullptr) {
                auto* extract = panel->findChild<QPushButton*>("btnExtract");
                panel->findChild<QComboBox*>("cmbPerPage")->setCurrentText("50");
                extract->click();
                WaitFor([&] { return table->model()->rowCount() > 0 && extract->isEnabled(); }, 15000);
                rows = table->model()->rowCount();
                for (int row = 0; row < rows; ++row) users << table->model()->index(row, 1).data().toString();
                applyEnabled = panel->findChild<QPushButton*>("btnApply")->isEnabled();
            }
            if (panel != nullptr) panel->findChild<QPushButton*>("btnCancel")->click();
        });
        header->findChild<QPushButton*>("btnExtractAttendance")->click();
        window->close();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(rows, 40);
    EXPECT_EQ(users.count("1001"), 40) << "every record is the fixture person's";
    EXPECT_TRUE(applyEnabled);
    loader.unload();
}

// The helper programs running from the application folder.
std::vector<pid_t> WebPagePrograms() {
    const QString program = QFileInfo("Pagelet").canonicalFilePath();
    const QString folder = QDir::current().canonicalPath();
    std::vector<pid_t> pids;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        const QString base = "/proc/" + entry;
        if (entry.toInt() > 0 && QFileInfo(base + "/exe").symLinkTarget() == program &&
            QFileInfo(base + "/cwd").symLinkTarget() == folder)
            pids.push_back(entry.toInt());
    }
    return pids;
}

// The device web page of the main window's device-configuration page; null,
// with the window closed (which ends the run), when there is none.
QWidget* WebPageOrClose(QSingleMainDlg* window) {
    QWidget* page = window != nullptr ? DeviceConfigPage(window) : nullptr;
    QWidget* web = page != nullptr ? page->findChild<QWidget*>("m_pPagelet") : nullptr;
    if (web == nullptr && window != nullptr) window->close();
    return web;
}

// The value the variable had when the process started ("" without it).
QString ProgramVariable(pid_t pid, const QByteArray& name) {
    QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!environment.open(QIODevice::ReadOnly)) return QString();
    for (const QByteArray& entry : environment.readAll().split('\0'))
        if (entry.startsWith(name + '=')) return QString::fromUtf8(entry.mid(name.size() + 1));
    return QString();
}

int ShownPages() {
    int shown = 0;
    for (const QFileInfo& file : QDir("Log").entryInfoList({"Pagelet_*.log"}, QDir::Files)) {
        QFile log(file.filePath());
        if (log.open(QIODevice::ReadOnly)) shown += QString::fromUtf8(log.readAll()).count("is shown");
    }
    return shown;
}

// The bound of the waits on the device web page and its program, which
// start a browser engine: long for a busy machine (two cores, a build beside
// them), as each ends once its condition holds.
constexpr int kPageMs = 60000;

// Camera-6's page served where the page program's engine reaches it, over
// the fixture site, without simulated alarms: skips the case where the
// plug-in, its page program or python3 is missing.
void ServeCameraSix(std::unique_ptr<kbtest::Child>& server) {
    if (!QFile::exists("Solutions/libRigwright.so") || !QFile::exists("Pagelet"))
        GTEST_SKIP() << "no device configuration plug-in or web helper";
    if (kbtest::FindProgram("python3").empty()) GTEST_SKIP() << "no python3";
    qputenv("WDX_SIM_ALARMS", "0");
    server = kbqttest::ServeDevicePage(FixtureSite());
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(KWDXLogic::Testing::LoadSite(FixtureSite()));
}

TEST(RigwrightInHearth, CameraSixShowsItsWebPageThroughTheHelperProgram) {
    std::unique_ptr<kbtest::Child> server;
    ASSERT_NO_FATAL_FAILURE(ServeCameraSix(server));
    if (::testing::Test::IsSkipped()) return;
    ASSERT_TRUE(WebPagePrograms().empty()) << "another helper runs from here";
    const int shownBefore = ShownPages();
    QTemporaryDir logs;
    ASSERT_TRUE(kbl::DPrintLog::instance()->SetLogFile(logs.filePath("client.log").toStdString()));
    QPluginLoader loader(QDir::current().absoluteFilePath("Solutions/libHearth.so"));
    auto* hearth = qobject_cast<KBPluginAPI::IWidget*>(loader.instance());
    ASSERT_NE(hearth, nullptr) << loader.errorString().toStdString();

    bool webPaneShown = false;
    bool headerHidden = false;
    bool loaded = false;
    QStringList clientKeys;
    const int code = kbqttest::RunHostWith<QSingleMainDlg>(hearth, [&](QSingleMainDlg* window) {
        QWidget* web = WebPageOrClose(window);
        if (web == nullptr) return;
        QWidget* page = DeviceConfigPage(window);
        kbqttest::ShowDeviceFromChooser(window, 6);
        QWidget* header = page->findChild<QWidget*>("m_pResourceList");
        // The page opens without a device, its header hidden already.
        webPaneShown = WaitFor([&] { return web->isVisibleTo(page); });
        headerHidden = header->isHidden();
        loaded = WaitFor([&] { return ShownPages() > shownBefore; }, kPageMs);
        for (pid_t pid : WebPagePrograms()) clientKeys << ProgramVariable(pid, "PAGELET_CLIENT_KEYS");
        window->close();
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(webPaneShown);
    EXPECT_TRUE(headerHidden);
    EXPECT_TRUE(loaded) << "the helper program showed the camera's page";
    // The program hands back the keys of the main window: its menus' letters
    // and Quit's shortcut, where the platform gives it one.
    QStringList windowKeys{"Alt+F", "Alt+S", "Alt+M"};
    for (const QKeySequence& quit : QKeySequence::keyBindings(QKeySequence::Quit))
        windowKeys << quit.toString(QKeySequence::PortableText);
    windowKeys.sort();
    ASSERT_EQ(clientKeys.size(), 1);
    QStringList handedBack = clientKeys.first().split("; ");
    handedBack.sort();
    EXPECT_EQ(handedBack, windowKeys);
    kbl::DPrintLog::instance()->CloseLogFile();
    QFile clientLog(logs.filePath("client.log"));
    ASSERT_TRUE(clientLog.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(clientLog.readAll());
    // The client served the camera's page itself while it ran, or said once
    // why it could not (the port is another's, or its privilege is missing),
    // alone or in the line of the devices refused for the same reason.
    EXPECT_EQ(logged.count("serves the web page of Camera-6 on 127.0.0.16:80") +
                  logged.count("the web page of Camera-6 is not served: ") +
                  logged.count(QRegularExpression("the web pages of \\d+ devices are not served: the address "
                                                  "of Camera-6, 127\\.0\\.0\\.16:80,")),
              1)
        << logged.toStdString();
    // Noted by the camera once it has sent the page, which may be shown by then.
    EXPECT_TRUE(server->WaitForLog("GET / 200")) << "the camera took the login";
    // The page's end told the program to exit.
    EXPECT_TRUE(kbtest::WaitUntil([] { return WebPagePrograms().empty(); }, kPageMs));
    for (pid_t pid : WebPagePrograms()) kill(pid, SIGKILL);
    loader.unload();
}

// A socket listening on Camera-6's address and HTTP's port that takes
// connections and never answers, as another program holding the address
// may; -1 when it cannot be had here, with errno saying why (another
// program holds it, or the port takes a privilege).
int TryHoldCameraAddress() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(80);
    inet_pton(AF_INET, kbqttest::kCameraIp, &address.sin_addr);
    if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        listen(fd, 4) == 0)
        return fd;
    const int error = errno;
    if (fd >= 0) close(fd);
    errno = error;
    return -1;
}

// The same, held by this test itself: another client running beside it
// (a test's host, a person's) serves Camera-6's page on the address until
// it ends, and may end while the client under test starts, which would
// then serve the page. So the test waits for the address to be its own;
// -1 with EACCES where the port takes a privilege, -1 with EADDRINUSE
// when another program kept it all the while.
int HoldCameraAddress() {
    int fd = -1;
    kbtest::WaitUntil(
        [&] {
            fd = TryHoldCameraAddress();
            return fd >= 0 || errno != EADDRINUSE;
        },
        60000);
    return fd;
}

// The client cannot serve Camera-6's page where its address is another's:
// the page says why in its place as soon as the camera is chosen (it would
// stay blank, waiting for the other program), and says so again when chosen
// again. Without the privilege of the port, the client cannot serve it
// either, and the page says that instead.
TEST(RigwrightInHearth, CameraSixsPageSaysWhyWhenItsAddressIsAnothers) {
    if (!QFile::exists("Solutions/libRigwright.so") || !QFile::exists("Pagelet"))
        GTEST_SKIP() << "no device configuration plug-in or web helper";
    qputenv("WDX_SIM_ALARMS", "0");
    const int holder = HoldCameraAddress();
    if (holder < 0 && errno == EADDRINUSE) {
        GTEST_SKIP() << "another program held 127.0.0.16:80 for a minute: what the client finds there is its";
    }
    const bool taken = holder >= 0;
    ASSERT_TRUE(KWDXLogic::Testing::LoadSite(FixtureSite()));
    QPluginLoader loader(QDir::current().absoluteFilePath("Solutions/libHearth.so"));
    auto* hearth = qobject_cast<KBPluginAPI::IWidget*>(loader.instance());
    ASSERT_NE(hearth, nullptr) << loader.errorString().toStdString();

    QStringList lines;
    const int code = kbqttest::RunHostWith<QSingleMainDlg>(hearth, [&](QSingleMainDlg* window) {
        QWidget* web = WebPageOrClose(window);
        if (web == nullptr) return;
        auto* line = web->findChild<QLabel*>("labPageLine");
        for (qint64 device : {6, 5, 6}) {
            kbqttest::ShowDeviceFromChooser(window, device);
            if (device == 6 && WaitFor([&] { return web->isVisible() && line->isVisible(); }, kPageMs))
                lines << line->text();
        }
        window->close();
    });
    if (holder >= 0) close(holder);
    EXPECT_EQ(code, 0);
    const QString why = taken ? "127.0.0.16:80 cannot be bound here (Address already in use): another "
                                "program holds it"
                              : "127.0.0.16:80 cannot be bound here (Permission denied): binding a port "
                                "below 1024 takes a privilege";
    ASSERT_EQ(lines.size(), 2) << lines.join(" | ").toStdString();
    for (const QString& line : lines)
        EXPECT_EQ(line.toStdString(), ("This device's web page is not served: " + why +
                                       ". The page is shown here if its address answers after all.")
                                          .toStdString());
    EXPECT_TRUE(kbtest::WaitUntil([] { return WebPagePrograms().empty(); }, kPageMs));
    for (pid_t pid : WebPagePrograms()) kill(pid, SIGKILL);
    loader.unload();
}

// A reader's roles that say nothing of what a stop is: a stop of one of them
// is silent however it is named.
bool SilentRole(QAccessible::Role role) {
    switch (role) {
        case QAccessible::NoRole:
        case QAccessible::Client:
        case QAccessible::Pane:
        case QAccessible::LayeredPane:
        case QAccessible::Grouping:
        case QAccessible::Window:
        case QAccessible::Separator:
            return true;
        default:
            return false;
    }
}

// From the Device List with Camera-6's web page shown, Tab goes to "Open in
// Its Own Window" through stops that a reader names, each with a role it
// speaks, the page program running (its window embedded where the display
// embeds windows).
TEST(RigwrightInHearth, TabFromTheDeviceListToTheWebPagesButtonStopsOnlyWhereAReaderSaysSomething) {
    std::unique_ptr<kbtest::Child> server;
    ASSERT_NO_FATAL_FAILURE(ServeCameraSix(server));
    if (::testing::Test::IsSkipped()) return;
    const int shownBefore = ShownPages();
    QPluginLoader loader(QDir::current().absoluteFilePath("Solutions/libHearth.so"));
    auto* hearth = qobject_cast<KBPluginAPI::IWidget*>(loader.instance());
    ASSERT_NE(hearth, nullptr) << loader.errorString().toStdString();

    QStringList stops;
    bool reached = false;
    bool embedded = false;
    const int code = kbqttest::RunHostWith<QSingleMainDlg>(hearth, [&](QSingleMainDlg* window) {
        QWidget* web = WebPageOrClose(window);
        if (web == nullptr) return;
        kbqttest::ShowDeviceFromChooser(window, 6);
        auto* dock = window->findChild<QWidget*>("DeviceListPanel");
        auto* list = dock != nullptr ? dock->findChild<QAbstractItemView*>() : nullptr;
        auto* button = web->findChild<QPushButton*>("btnOwnWindow");
        if (list == nullptr || button == nullptr || !WaitFor([&] { return button->isVisible(); }) ||
            !kbqttest::Keys::Activate(window)) {
            window->close();
            return;
        }
        // Where the display embeds windows, once the program's page is in.
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            embedded = WaitFor(
                [&] {
                    if (ShownPages() <= shownBefore) return false;
                    for (QWidget* child : web->findChildren<QWidget*>())
                        if (child->inherits("QWindowContainer") && child->isVisible()) return true;
                    return false;
                },
                kPageMs);
        list->setFocus(Qt::TabFocusReason);
        for (int press = 0; press < 12 && !reached; ++press) {
            kbqttest::Keys::Press(Qt::Key_Tab);
            QWidget* focused = QApplication::focusWidget();
            reached = focused == button;
            if (focused == nullptr || reached) continue;
            QAccessibleInterface* told = QAccessible::queryAccessibleInterface(focused);
            const QString name = told != nullptr ? told->text(QAccessible::Name) : QString();
            const QAccessible::Role role = told != nullptr ? told->role() : QAccessible::NoRole;
            stops << QStringLiteral("%1 '%2' role %3%4")
                         .arg(QString::fromLatin1(focused->metaObject()->className()), name)
                         .arg(int(role))
                         .arg(name.trimmed().isEmpty() || SilentRole(role) ? QStringLiteral(" (silent)")
                                                                           : QString());
        }
        window->close();
    });
    EXPECT_EQ(code, 0);
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        EXPECT_TRUE(embedded);
    }
    EXPECT_TRUE(reached) << stops.join(" | ").toStdString();
    EXPECT_FALSE(stops.join(" | ").contains("(silent)")) << stops.join(" | ").toStdString();
    EXPECT_TRUE(kbtest::WaitUntil([] { return WebPagePrograms().empty(); }, kPageMs));
    for (pid_t pid : WebPagePrograms()) kill(pid, SIGKILL);
    loader.unload();
}

}  // namespace

namespace {

// Where the keyboard is: the focused control's name.
std::string KeyboardAt() {
    QWidget* focused = QApplication::focusWidget();
    return focused != nullptr ? focused->objectName().toStdString() : std::string("nothing");
}

// A device chosen in the focused list as a person does: Down until its row
// is the current one, then Enter; true once the header shows it.
bool ChooseInList(QWidget* header, const QString& device) {
    auto* list = qobject_cast<QAbstractItemView*>(QApplication::focusWidget());
    if (list == nullptr) return false;
    const auto current = [list] {
        return list->currentIndex().sibling(list->currentIndex().row(), 0).data();
    };
    for (int down = 0; down <= list->model()->rowCount() && current().toString() != device; ++down)
        kbqttest::Keys::Press(Qt::Key_Down);
    kbqttest::Keys::Press(Qt::Key_Return);
    auto* shown = header->findChild<QLabel*>("m_pDevName");
    return WaitFor([&] { return shown->text() == device; });
}

// A key, or with key 0 the device chosen in the list (ChooseInList).
struct RouteKey {
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* lands;  // KeyboardAt() after the key; the device chosen
};

struct PanelRoute {
    const char* job;
    std::vector<RouteKey> keys;
};

}  // namespace

// The keys from the device-configuration page's tab to the button of each
// job's panel, in the order a person does the jobs: Time Settings with
// Access-1 chosen in the Device List (Tab between the list and the page
// goes by the tab bar), IP Config with Controller-1 chosen there (Shift+Tab
// from the list reaches the management group's last button), and Controller-
// 1's Firewall, second of the management group: F6 from the system group
// goes to that group, on the button last used there. With Space and the
// panels' own keys (4, 4 and 7: F6 from the firewall's switch to its
// rules' Add) the jobs take 10, 12 and 11 keys.
TEST(RigwrightInHearth, FromThePagesTabEachPanelsButtonIsReachedTheFirewallsByF6ToItsGroup) {
    HearthOnSite site;
    ASSERT_NO_FATAL_FAILURE(site.Load());
    if (site.hearth == nullptr) return;
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const PanelRoute routes[] = {
        {"Time Settings",
         {{Qt::Key_Tab, none, "treeDevices"},
          {0, none, "Access-1"},
          {Qt::Key_Tab, none, "qt_tabwidget_tabbar"},
          {Qt::Key_Tab, none, "btnTimeSetup"}}},
        {"IP Config",
         {{Qt::Key_Tab, shift, "treeDevices"},
          {0, none, "Controller-1"},
          {Qt::Key_Tab, shift, "btnConfigFile"},
          {Qt::Key_Tab, shift, "btnDNSConfig"}}},
        {"Firewall",
         {{Qt::Key_Tab, none, "btnTimeSetup"},
          {Qt::Key_F6, none, "btnDNSConfig"},
          {Qt::Key_Tab, shift, "btnFireWall"}}},
    };
    std::vector<std::string> walked(std::size(routes));
    const int code = kbqttest::RunHostWith<QSingleMainDlg>(site.hearth, [&](QSingleMainDlg* window) {
        QContainManager* tabs = window->GetContainManager();
        QWidget* page = DeviceConfigPage(window);
        QWidget* header = page != nullptr ? page->findChild<QWidget*>("m_pResourceList") : nullptr;
        auto* bar = tabs->findChild<QTabBar*>();
        if (header == nullptr || bar == nullptr || !kbqttest::Keys::Activate(window)) {
            window->close();
            return;
        }
        tabs->setCurrentWidget(page);
        for (size_t job = 0; job < std::size(routes); ++job) {
            bar->setFocus(Qt::TabFocusReason);
            for (const RouteKey& key : routes[job].keys) {
                std::string at;
                if (key.key == 0) {
                    at = ChooseInList(header, QString::fromLatin1(key.lands)) ? key.lands : "not chosen";
                } else {
                    kbqttest::Keys::Press(key.key, key.modifiers);
                    at = KeyboardAt();
                }
                walked[job] += (walked[job].empty() ? "" : " ") + at;
            }
        }
        window->close();
    });
    EXPECT_EQ(code, 0);
    for (size_t job = 0; job < std::size(routes); ++job) {
        std::string expected;
        for (const RouteKey& key : routes[job].keys)
            expected += (expected.empty() ? "" : " ") + std::string(key.lands);
        EXPECT_EQ(walked[job], expected) << routes[job].job;
    }
    site.loader.unload();
}
