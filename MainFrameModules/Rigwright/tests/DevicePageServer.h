// A device's web page served where the device web page's URL points: HTTP's
// own port of the device's address. Binding a port below 1024 takes a
// privilege, so a test first asks whether it may.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "kbtest/Child.h"

namespace RigwrightTest {

constexpr int kHttpPort = 80;

// Whether this process may bind HTTP's port.
inline bool MayBindHttpPort() {
    if (geteuid() == 0) return true;
    std::ifstream start("/proc/sys/net/ipv4/ip_unprivileged_port_start");
    int first = 1024;
    return (start >> first) && first <= kHttpPort;
}

// Python's HTTP server serving the folder on the address's port 80; null when
// it did not come up in three attempts (a server of an earlier test may still
// be letting go of the port).
inline std::unique_ptr<kbtest::Child> ServeOnHttpPort(const std::string& root, const std::string& ip) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::unique_ptr<kbtest::Child> server(new kbtest::Child(
            "python3", {"-m", "http.server", std::to_string(kHttpPort), "--bind", ip, "--directory", root}));
        if (server->WaitHolding(kbtest::Proto::Tcp, kHttpPort, 15000) && server->Running()) return server;
        fprintf(stderr, "HTTP server on %s:%d: %s\n", ip.c_str(), kHttpPort, server->Log().c_str());
    }
    return nullptr;
}

}  // namespace RigwrightTest
