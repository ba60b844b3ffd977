#include "kbqttest/VirtualDisplay.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kbtest/Child.h"
#include "kbtest/TempDir.h"
#include "kbtest/Wait.h"

namespace kbqttest {

namespace {

// Each ends with the program, after the application has gone.
struct Servers {
    std::unique_ptr<kbtest::Child> display;
    std::unique_ptr<kbtest::TempDir> runtime;
    std::unique_ptr<kbtest::Child> session;
    std::unique_ptr<kbtest::Child> launcher;
};
Servers& Started() {
    static Servers servers;
    return servers;
}

// The first match of pattern's group in the child's output, waited for.
std::string Printed(kbtest::Child& child, const char* pattern) {
    std::string found;
    const QRegularExpression expression(QString::fromLatin1(pattern), QRegularExpression::MultilineOption);
    kbtest::WaitUntil(
        [&] {
            const QRegularExpressionMatch match = expression.match(QString::fromStdString(child.Log()));
            if (match.hasMatch()) found = match.captured(1).toStdString();
            return !found.empty() || !child.Running();
        },
        15000);
    return found;
}

}  // namespace

bool StartVirtualDisplay() {
    kbtest::ChildOptions options;
    options.quietStderr = true;
    Servers& servers = Started();
    servers.display = std::make_unique<kbtest::Child>(
        "Xvfb",
        std::vector<std::string>{"-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"},
        options);
    const std::string number = Printed(*servers.display, "^(\\d+)$");
    if (number.empty()) {
        fprintf(stderr, "Xvfb did not start\n");
        return false;
    }
    qputenv("DISPLAY", QByteArray(":") + QByteArray::fromStdString(number));
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

bool StartReaderBus() {
    Servers& servers = Started();
    servers.runtime = std::make_unique<kbtest::TempDir>("runtime");
    if (servers.runtime->path().empty()) return false;
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(servers.runtime->path()));
    kbtest::ChildOptions options;
    options.quietStderr = true;
    servers.session = std::make_unique<kbtest::Child>(
        "dbus-daemon", std::vector<std::string>{"--session", "--nofork", "--print-address=1"}, options);
    const std::string address = Printed(*servers.session, "^(unix:.+)$");
    if (address.empty()) {
        fprintf(stderr, "the session bus did not start\n");
        return false;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(address));
    servers.launcher = std::make_unique<kbtest::Child>(
        "/usr/libexec/at-spi-bus-launcher", std::vector<std::string>{"--launch-immediately"}, options);
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    return servers.launcher->Started();
}

}  // namespace kbqttest
