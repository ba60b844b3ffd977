// The simulated site's device web pages while the client runs: Camera-6's
// page is served on the client's own socket at the camera's address (a free
// port here, HTTP's own for the client) and ends with the client, however
// the client ends, as its input does; an address the client cannot bind is
// logged, with why, and nothing is started for it: in one line for all the
// devices stopped for the same reason, with their count.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cstdlib>
#include <string>

#include "Keystone/QueltSdk.h"
#include "Keystone/Testing.h"
#include "SimWebPages.h"
#include "kbl/DPrintLog.h"
#include "kbqttest/GuiMain.h"
#include "kbqttest/TestAppFolder.h"
#include "kbtest/Child.h"
#include "kbtest/Ports.h"
#include "kbtest/Wait.h"

namespace {

// Camera-6's address in the site the application folder ships.
constexpr char kCameraIp[] = "127.0.0.16";
constexpr char kPortVariable[] = "SIM_WEB_PAGES_TEST_PORT";

sockaddr_in CameraAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, kCameraIp, &address.sin_addr);
    return address;
}

// What the camera's address answers a plain request for its page: the
// status line, headers and body; "" when nothing answers within the bound.
std::string Ask(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const timeval bound{15, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    const sockaddr_in address = CameraAddress(port);
    std::string answer;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        const char request[] = "GET / HTTP/1.0\r\n\r\n";
        send(fd, request, sizeof request - 1, MSG_NOSIGNAL);
        char buffer[4096];
        ssize_t got = 0;
        while ((got = recv(fd, buffer, sizeof buffer, 0)) > 0)
            answer.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return answer;
}

// The camera's page behind its login: the device's challenge.
bool IsCameraPage(const std::string& answer) {
    return answer.rfind("HTTP/1.0 401", 0) == 0 && answer.find("realm=\"Camera-6\"") != std::string::npos;
}

// An application folder with the simulated site (and its page server), the
// site loaded, the client's log in a file of the folder.
class SimWebPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (kbtest::FindProgram("python3").empty()) GTEST_SKIP() << "no python3";
        ASSERT_GT(port, 0);
        // The site's file and its page server, each as a link: a case may
        // put a server of its own in the folder's place.
        ASSERT_TRUE(QDir().mkdir(folder.File("Sim")));
        ASSERT_TRUE(folder.LinkFromAppDir("Sim/Site.json"));
        ASSERT_TRUE(folder.LinkFromAppDir("Sim/DeviceWebPage.py"));
        ASSERT_TRUE(Quelt::Testing::LoadSite(folder.File("Sim/Site.json").toStdString()));
        ASSERT_TRUE(kbl::DPrintLog::instance()->SetLogFile(folder.File("client.log").toStdString()));
    }
    void TearDown() override { kbl::DPrintLog::instance()->CloseLogFile(); }

    QString Log() const {
        QFile file(folder.File("client.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    TestAppFolder folder;
    const int port = kbtest::FreePort(kbtest::Proto::Tcp, 1, kCameraIp);
};

}  // namespace

TEST_F(SimWebPagesTest, TheCameraPageIsServedUntilTheClientStopsIt) {
    Hearth::SimWebPages pages(port);
    pages.Start();
    EXPECT_EQ(pages.Running(), 1);
    const std::string answer = Ask(port);
    EXPECT_TRUE(IsCameraPage(answer)) << answer;
    EXPECT_EQ(
        Log().count(QStringLiteral("serves the web page of Camera-6 on %1:%2").arg(kCameraIp).arg(port)), 1)
        << Log().toStdString();
    EXPECT_EQ(Log().count("not served"), 0) << "the site's other devices have pages in the client";
    pages.Stop();
    EXPECT_EQ(pages.Running(), 0);
    EXPECT_FALSE(kbtest::PortBound(kbtest::Proto::Tcp, port, kCameraIp)) << "the server ended";
    EXPECT_EQ(Log().count("the web page of Camera-6 is no longer served: its server ended with its input"), 1)
        << Log().toStdString();
    EXPECT_FALSE(Log().contains("killed")) << "it ended as its input did, not by a kill";
}

// A server that does not end with its input does not keep the client from
// ending: it is killed after the bounded wait, and the log says so.
TEST_F(SimWebPagesTest, AServerThatOutlivesItsInputIsKilledAndLogged) {
    QFile::remove(folder.File("Sim/DeviceWebPage.py"));
    QFile stub(folder.File("Sim/DeviceWebPage.py"));
    ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
    stub.write("import signal\nsignal.pause()\n");
    stub.close();
    Hearth::SimWebPages pages(port);
    pages.Start();
    ASSERT_EQ(pages.Running(), 1) << Log().toStdString();
    pages.Stop();
    EXPECT_EQ(pages.Running(), 0);
    EXPECT_FALSE(kbtest::PortBound(kbtest::Proto::Tcp, port, kCameraIp)) << "the server ended";
    EXPECT_EQ(
        Log().count("the web page of Camera-6 is no longer served: its server did not end with its input "
                    "and was killed"),
        1)
        << Log().toStdString();
    EXPECT_FALSE(Log().contains("ended with its input"));
}

TEST_F(SimWebPagesTest, AnAddressTheClientCannotBindIsLoggedOnceWithWhy) {
    const int holder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = CameraAddress(port);
    ASSERT_EQ(bind(holder, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(holder, 1), 0);
    {
        Hearth::SimWebPages pages(port);
        pages.Start();
        EXPECT_EQ(pages.Running(), 0);
    }
    close(holder);
    EXPECT_EQ(Log().count(QStringLiteral("the web page of Camera-6 is not served: %1:%2 cannot be bound here "
                                         "(Address already in use)")
                              .arg(kCameraIp)
                              .arg(port)),
              1)
        << Log().toStdString();
    EXPECT_EQ(Log().count("Camera-6"), 1);
}

// A big site has a camera for every hundred recorders, at addresses outside
// this computer: one start says so in one line with their count, not in a
// line each.
TEST_F(SimWebPagesTest, AddressesTheClientCannotBindAreLoggedInOneLineWithTheirCount) {
    const std::string site = folder.File("Sim/Big.json").toStdString();
    kbtest::Child make(
        "python3", {kbtest::SourcePath("Platform/Keystone/site/MakeSite.py"), "--recorders", "300", "--base",
                    folder.File("Sim/Site.json").toStdString(), "--out", site});
    ASSERT_EQ(make.Wait(90000), 0) << make.Log();
    ASSERT_TRUE(Quelt::Testing::LoadSite(site));
    {
        Hearth::SimWebPages pages(port);
        pages.Start();
        EXPECT_EQ(pages.Running(), 1) << "Camera-6's own address is this computer's";
    }
    const QString log = Log();
    const QRegularExpression line(QStringLiteral("the web pages of 3 devices are not served: the address of "
                                                 "Camera-7, 10\\.[0-9.]+:%1, and those of 2 more cannot be "
                                                 "bound here \\(Cannot assign requested address\\)\n")
                                      .arg(port));
    EXPECT_EQ(log.count(line), 1) << log.toStdString();
    EXPECT_EQ(log.count("not served"), 1) << log.toStdString();
}

TEST_F(SimWebPagesTest, TheServerEndsWithAKilledClient) {
    std::unique_ptr<kbtest::Child> client =
        kbqttest::StartRole("web-pages-client", {std::string(kPortVariable) + "=" + std::to_string(port)});
    ASSERT_TRUE(kbtest::WaitPortBound(kbtest::Proto::Tcp, port, 15000, kCameraIp)) << client->Log();
    ASSERT_TRUE(IsCameraPage(Ask(port))) << client->Log();
    ASSERT_EQ(kill(client->Pid(), SIGKILL), 0);
    client->Wait(10000);
    // Only the server holds the socket: the port is free once it has ended.
    EXPECT_TRUE(
        kbtest::WaitUntil([&] { return !kbtest::PortBound(kbtest::Proto::Tcp, port, kCameraIp); }, 10000));
}

// The page server reads the site file a device at a time: Camera-6 is
// served wherever the file lists it, among any other members in any order;
// a file damaged before the device, or without it, ends the server with a
// line that says so.
TEST_F(SimWebPagesTest, TheServerFindsItsDeviceWhereverTheSiteFileListsIt) {
    QFile shipped(folder.File("Sim/Site.json"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    const QJsonObject site = QJsonDocument::fromJson(shipped.readAll()).object();
    QJsonArray devices = site.value("devices").toArray();
    QJsonObject camera;
    for (int i = devices.size() - 1; i >= 0; --i) {
        if (devices.at(i).toObject().value("id").toInt() != 6) continue;
        camera = devices.at(i).toObject();
        devices.removeAt(i);
    }
    ASSERT_FALSE(camera.isEmpty());
    const QByteArray cameraText = QJsonDocument(camera).toJson(QJsonDocument::Compact);
    QByteArray others;
    for (const QJsonValue& d : devices) others += QJsonDocument(d.toObject()).toJson() + ",\n";
    // A member of a megabyte before the devices: read past a piece's end.
    const QByteArray persons = "\"persons\": [" + QByteArray(1 << 20, ' ') + "{\"id\": 1}],";
    const struct {
        const char* name;
        QByteArray text;
        const char* said;  // what the server says when it ends; null: it serves the page
    } cases[] = {
        {"camera last, after a big member", "{" + persons + "\"devices\": [" + others + cameraText + "]}",
         nullptr},
        {"camera first, devices first", "{\"devices\":[" + cameraText + "," + others + "{}], \"users\": 5}",
         nullptr},
        {"spaces and line breaks", " \n{ \"a\" : 1.5e3 ,\r\n \"devices\" :\t[ " + cameraText + " ] } \n",
         nullptr},
        {"damaged before the camera", "{\"devices\": [" + others + "{\"id\": 7,, }, " + cameraText + "]}",
         "cannot read"},
        {"no camera", "{\"devices\": [" + others + "{}]}", "device 6 is not in"},
        {"no devices", "{" + persons + "\"timing\": {}}", "device 6 is not in"},
        {"cut short", "{\"devices\": [" + others.left(others.size() / 2), "cannot read"},
    };
    const std::string address = std::string(kCameraIp) + ":" + std::to_string(port);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.File(QStringLiteral("site-%1.json").arg(&c - cases));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(c.text) == c.text.size());
        file.close();
        kbtest::Child server("python3", {folder.File("Sim/DeviceWebPage.py").toStdString(), "--site",
                                         path.toStdString(), "--device", "6", "--address", address});
        if (c.said == nullptr) {
            ASSERT_TRUE(server.WaitHolding(kbtest::Proto::Tcp, port, 15000)) << server.Log();
            EXPECT_TRUE(IsCameraPage(Ask(port))) << server.Log();
            server.Terminate(10000);
        } else {
            EXPECT_NE(server.Wait(15000), 0);
            EXPECT_NE(server.Log().find(c.said), std::string::npos) << server.Log();
        }
    }
}

namespace {

// A client that serves the pages of the folder's site on the port given,
// until it is killed.
const kbqttest::AddRole webPagesClient("web-pages-client", [] {
    if (!Quelt::Testing::LoadSite("Sim/Site.json")) return 1;
    Hearth::SimWebPages pages(std::atoi(std::getenv(kPortVariable)));
    pages.Start();
    return QCoreApplication::exec();
});

const kbqttest::AddMainHooks shutdown({nullptr, nullptr, [] { Quelt::ShutdownQUELT(); }});

}  // namespace
