// Camera-6's web page for the tests (of the device web page, and of every
// page that shows it): the simulated device's page
// (DeviceWebPage.py, behind the device's login) on a free port of the
// camera's address. The device web page's URL stays as the client builds it
// (HTTP's own port 80 of that address): the browser engine of this test
// program and of the helper programs it starts maps that address to the
// test's port, so that no test needs the privilege of port 80 or waits for
// whoever holds it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <QByteArray>
#include <QtGlobal>

#include "kbtest/Child.h"
#include "kbtest/Ports.h"

namespace kbqttest {

// Camera-6's address in the fixture site, and the port its URL points to.
constexpr char kCameraIp[] = "127.0.0.16";
constexpr int kHttpPort = 80;

// The port this test program serves the camera's page on.
inline int DevicePagePort() {
    static const int port = kbtest::FreePort(kbtest::Proto::Tcp, 1, kCameraIp);
    return port;
}

// Makes the browser engine started from here on (the program's own, or a
// helper program's, which inherits the environment) reach the camera's
// page at the test's port. Before the first engine of this program starts.
inline void RouteCameraPageToTestPort() {
    const QByteArray rule = QByteArray("--host-resolver-rules=\"MAP ") + kCameraIp + ':' +
                            QByteArray::number(kHttpPort) + ' ' + kCameraIp + ':' +
                            QByteArray::number(DevicePagePort()) + '"';
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.contains(rule)) return;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.isEmpty() ? rule : flags + ' ' + rule);
}

// The simulated device's web page of device 6 (Camera-6, titled "Camera-6
// settings") of the site file, with the accounts the file gives it, behind
// the login scheme given ("digest" or "basic"), where this program's
// engines reach the camera's URL; null when it did not come up.
inline std::unique_ptr<kbtest::Child> ServeDevicePage(const std::string& site, const char* auth = "digest") {
    RouteCameraPageToTestPort();
    const std::string address = std::string(kCameraIp) + ":" + std::to_string(DevicePagePort());
    std::unique_ptr<kbtest::Child> server(
        new kbtest::Child("python3", {kbtest::SourcePath("Platform/Keystone/site/DeviceWebPage.py"), "--site",
                                      site, "--device", "6", "--address", address, "--auth", auth}));
    if (server->WaitHolding(kbtest::Proto::Tcp, DevicePagePort(), 15000)) return server;
    std::fprintf(stderr, "the device's page on %s did not come up: %s\n", address.c_str(),
                 server->Log().c_str());
    return nullptr;
}

}  // namespace kbqttest
