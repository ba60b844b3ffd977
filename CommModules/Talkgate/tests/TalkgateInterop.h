// What the interop tests of the intercom share: where their sipp scenarios
// and the two command-line harnesses (talkgate-client, talkgate-server) are,
// and the start of the server harness.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kbtest/Child.h"
#include "kbtest/Ports.h"

namespace TalkgateInterop {

inline std::string Scenario(const std::string& name) {
    return kbtest::SourcePath("CommModules/Talkgate/tests/data/sipp/" + name);
}

inline std::string ServerScenario(const std::string& name) { return Scenario("server/" + name); }

inline std::string Harness() { return kbtest::TestProgram("talkgate-client"); }

inline std::string ServerHarness() { return kbtest::TestProgram("talkgate-server"); }

// The talkgate-server harness on 127.0.0.1 at a port free on every address,
// with options and one "--device" option per device. A port found free may be
// taken by a parallel test before the server binds it: the server then
// reports "start 4" and another port is tried. Null when it did not start.
inline std::unique_ptr<kbtest::Child> StartServerHarness(const std::vector<std::string>& options,
                                                         const std::vector<std::string>& devices, int& port) {
    std::unique_ptr<kbtest::Child> server;
    port = kbtest::RetryOnFreePort(
        [&](int p) {
            std::vector<std::string> args{"--ip", "127.0.0.1", "--port", std::to_string(p)};
            args.insert(args.end(), options.begin(), options.end());
            for (const std::string& d : devices) args.insert(args.end(), {"--device", d});
            server.reset(new kbtest::Child(ServerHarness(), args));
            if (server->WaitForLog("start ") && server->WaitForLog("start 0", 100)) return true;
            server->Wait(10000);
            return false;
        },
        kbtest::Proto::Udp, 5, 3, "0.0.0.0");
    if (port == 0) server.reset();
    return server;
}

}  // namespace TalkgateInterop
