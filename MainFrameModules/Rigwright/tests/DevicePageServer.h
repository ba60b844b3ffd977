// Camera-6's web page where the device web page's URL points: the simulated
// device's page (DeviceWebPage.py, behind the device's login) on HTTP's own
// port of the camera's address, not on its login port. Binding a port below
// 1024 takes a privilege, so a test first asks whether the port can be bound.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "kbtest/Child.h"

namespace RigwrightTest {

// Camera-6's address in the fixture site, and the port its page is served on.
constexpr char kCameraIp[] = "127.0.0.16";
constexpr int kHttpPort = 80;

// Why a test that serves the camera's page cannot run here: the port cannot
// be bound ("" when it can). The probe binds as the page's server does.
inline std::string HttpPortUnavailable() {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    if (probe < 0) return std::string("no socket: ") + std::strerror(errno);
    const int on = 1;
    setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kHttpPort);
    inet_pton(AF_INET, kCameraIp, &address.sin_addr);
    std::string reason;
    if (bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        reason = std::string("the camera's page is served on port 80 of ") + kCameraIp +
                 ", which cannot be bound here: " + std::strerror(errno);
    }
    close(probe);
    return reason;
}

// The simulated device's web page of device 6 (Camera-6, titled "Camera-6
// settings") of the site file, with the accounts the file gives it, on port
// 80 of its address behind the login scheme given ("digest" or "basic");
// null when it did not come up.
inline std::unique_ptr<kbtest::Child> ServeDevicePage(const std::string& site, const char* auth = "digest") {
    const std::string address = std::string(kCameraIp) + ":" + std::to_string(kHttpPort);
    std::unique_ptr<kbtest::Child> server(
        new kbtest::Child("python3", {kbtest::SourcePath("Platform/Keystone/site/DeviceWebPage.py"), "--site",
                                      site, "--device", "6", "--address", address, "--auth", auth}));
    if (server->WaitHolding(kbtest::Proto::Tcp, kHttpPort, 15000)) return server;
    fprintf(stderr, "the device's page on %s did not come up: %s\n", address.c_str(), server->Log().c_str());
    return nullptr;
}

}  // namespace RigwrightTest
