#include "SimWebPages.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "Groundwork/QCommon.h"
#include "Hearth/SimWebPageRefusal.h"
#include "Keystone/Sim.h"
#include "SpawnProcess/SpawnProcess.h"
#include "kbl/DPrintLog.h"

namespace Hearth {

namespace {

// The descriptor the server finds its listening socket at ("--listen-fd").
constexpr int kListenFd = 3;
constexpr int kWaitMs = 5000;

void LogLine(int level, const QString& text) {
    kbl::DPrintLog::instance()->Log("Hearth/SimWebPages", __LINE__, "SimWebPages", "", level, "%s",
                                    text.toUtf8().constData());
}

// The line of a server that failed, unasked or when asked to end.
QString EndedLine(const QString& name, int code) {
    return QStringLiteral("the web page of %1 is no longer served: its server ended (code %2)")
        .arg(name)
        .arg(code);
}

// Why a device's page is not served: the reason, the same for every device
// it stops, and the address it stopped at (empty when none was tried).
struct Refusal {
    QString reason;
    QString address;
};

// A socket listening on ip:port; -1 with the reason in why.
int Listen(const std::string& ip, int port, Refusal& why) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, ip.c_str(), &address.sin_addr) != 1) {
        why = {QStringLiteral("cannot be read as an IPv4 address"), QString::fromStdString(ip)};
        return -1;
    }
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0) {
        const int error = errno;
        why = {QStringLiteral("cannot be bound here (%1)").arg(QString::fromLocal8Bit(std::strerror(error))),
               QStringLiteral("%1:%2").arg(QString::fromStdString(ip)).arg(port)};
        if (error == EACCES && port < 1024)
            why.reason += QStringLiteral(": binding a port below 1024 takes a privilege");
        if (error == EADDRINUSE) why.reason += QStringLiteral(": another program holds it");
        if (fd >= 0) close(fd);
        return -1;
    }
    return fd;
}

// Why each device's page is not served, by device id, for the page.
QHash<int64_t, QString>& Refusals() {
    static QHash<int64_t, QString> refusals;
    return refusals;
}

// The devices whose pages are not served for one reason, in site order.
struct Refused {
    QString reason;
    int count = 0;
    // The first of them.
    QString name;
    QString address;
};

// One line per reason, however many devices it stops: a site of thousands
// of recorders has a camera of addresses outside this computer for every
// hundred of them, and a line each would bury the log's start.
void LogRefused(const std::vector<Refused>& refused) {
    for (const Refused& r : refused) {
        if (r.count == 1) {
            const QString why =
                r.address.isEmpty() ? r.reason : QStringLiteral("%1 %2").arg(r.address, r.reason);
            LogLine(5, QStringLiteral("the web page of %1 is not served: %2").arg(r.name, why));
        } else if (r.address.isEmpty()) {
            LogLine(
                5,
                QStringLiteral("the web pages of %1 devices are not served: %2").arg(r.count).arg(r.reason));
        } else {
            LogLine(5, QStringLiteral(
                           "the web pages of %1 devices are not served: the address of %2, %3, and those "
                           "of %4 more %5")
                           .arg(r.count)
                           .arg(r.name, r.address)
                           .arg(r.count - 1)
                           .arg(r.reason));
        }
    }
}

}  // namespace

QString SimWebPageRefusal(int64_t deviceId) { return Refusals().value(deviceId); }

// A server's process, started without a fork of the client. Its standard
// input is a pipe that only the client holds: the server ends as it ends.
struct SimWebPages::Server {
    QString name;
    SpawnProcess process;
    // Tells an end that nobody asked for, once; none where the kernel gives
    // no process descriptors (Stop still tells it then).
    std::unique_ptr<QSocketNotifier> ended;
    bool told = false;

    // Logs an end that was no success, once.
    void TellFailedEnd() {
        if (told || process.Running() || process.End().Success()) return;
        told = true;
        const SpawnEnd& end = process.End();
        LogLine(5, EndedLine(name, end.signalled ? end.signal : end.code));
    }
};

SimWebPages::SimWebPages(int port) : m_port(port) {}

SimWebPages::~SimWebPages() { Stop(); }

void SimWebPages::Start() {
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    const QString script = QDir::current().absoluteFilePath(QStringLiteral("Sim/DeviceWebPage.py"));
    std::vector<Refused> refused;
    QString name;
    Refusals().clear();
    int64_t id = 0;
    const auto Refuse = [&](const Refusal& why) {
        Refusals().insert(
            id, why.address.isEmpty() ? why.reason : QStringLiteral("%1 %2").arg(why.address, why.reason));
        auto same = std::find_if(refused.begin(), refused.end(),
                                 [&](const Refused& r) { return r.reason == why.reason; });
        if (same == refused.end())
            refused.push_back({why.reason, 1, name, why.address});
        else
            ++same->count;
    };
    for (const Quelt::Sim::DeviceRecord& record : Quelt::Sim::DeviceRecords()) {
        const Quelt::Sim::DeviceInfo& device = *record;
        // As the device-configuration page decides: no page for a device of
        // type 0, nor for one that the client has pages for.
        if (device.type == 0 || QCommon::SupportDevCfg(device.type)) continue;
        name = QString::fromUtf8(device.name);
        id = device.id;
        Refusal why;
        if (python.isEmpty()) why.reason = QStringLiteral("python3 is not installed");
        if (why.reason.isEmpty() && !QFileInfo::exists(script))
            why.reason = QStringLiteral("%1 is missing").arg(script);
        const int socket = why.reason.isEmpty() ? Listen(device.ip, m_port, why) : -1;
        if (socket < 0) {
            Refuse(why);
            continue;
        }
        auto server = std::make_unique<Server>();
        server->name = name;
        SpawnOptions options;
        options.program = QFile::encodeName(python).toStdString();
        options.arguments = {QFile::encodeName(script).toStdString(),
                             "--site",
                             Quelt::Sim::SitePath(),
                             "--device",
                             std::to_string(device.id),
                             "--listen-fd",
                             std::to_string(kListenFd),
                             "--until-stdin-closes"};
        options.input = SpawnStream::Pipe;
        options.output = SpawnStream::Null;
        options.errors = SpawnStream::Null;
        options.descriptors = {{socket, kListenFd}};
        const bool started = server->process.Start(options);
        // The server holds the socket from here on.
        close(socket);
        if (!started) {
            Refuse({QString::fromLocal8Bit(server->process.Error().c_str()), QString()});
            continue;
        }
        if (server->process.EndDescriptor() >= 0) {
            Server* watched = server.get();
            server->ended =
                std::make_unique<QSocketNotifier>(server->process.EndDescriptor(), QSocketNotifier::Read);
            QObject::connect(server->ended.get(), &QSocketNotifier::activated, [watched] {
                watched->ended->setEnabled(false);
                watched->TellFailedEnd();
            });
        }
        LogLine(4, QStringLiteral("serves the web page of %1 on %2:%3")
                       .arg(name, QString::fromStdString(device.ip))
                       .arg(m_port));
        m_servers.push_back(std::move(server));
    }
    LogRefused(refused);
}

void SimWebPages::Stop() {
    Refusals().clear();
    for (std::unique_ptr<Server>& server : m_servers) {
        server->ended.reset();
        SpawnProcess& process = server->process;
        // Ended before: logged then, or now.
        if (!process.Running()) {
            server->TellFailedEnd();
            continue;
        }
        const QString& name = server->name;
        // The end of its standard input ends it.
        process.CloseInput();
        if (!process.WaitForEnd(kWaitMs)) {
            process.Kill();
            process.WaitForEnd(kWaitMs);
            LogLine(5, QStringLiteral("the web page of %1 is no longer served: its server did not end with "
                                      "its input and was killed")
                           .arg(name));
        } else if (!process.End().Success()) {
            server->TellFailedEnd();
        } else {
            LogLine(4,
                    QStringLiteral("the web page of %1 is no longer served: its server ended with its input")
                        .arg(name));
        }
    }
    m_servers.clear();
}

int SimWebPages::Running() const {
    int running = 0;
    for (const std::unique_ptr<Server>& server : m_servers) running += server->process.Running();
    return running;
}

}  // namespace Hearth
