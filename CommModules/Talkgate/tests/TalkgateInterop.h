// What the interop tests of the intercom share: where their sipp scenarios
// and the two command-line harnesses (talkgate-client, talkgate-server) are,
// the start of the server harness, and sipp devices talking to it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kbtest/Child.h"
#include "kbtest/Peers.h"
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

// sipp as a device at ip:port running a server scenario once against the
// server at serverPort, its media two ports above; extra arguments (number,
// credentials, keys) follow.
inline std::unique_ptr<kbtest::Child> StartDevice(const std::string& scenario, const std::string& ip,
                                                  int port, int serverPort,
                                                  const std::vector<std::string>& extra) {
    std::vector<std::string> args{"-sf",
                                  ServerScenario(scenario),
                                  "-i",
                                  ip,
                                  "-p",
                                  std::to_string(port),
                                  "-mp",
                                  std::to_string(port + 2),
                                  "-m",
                                  "1",
                                  "-timeout",
                                  "15s",
                                  "-timeout_error",
                                  "-nostdin",
                                  "-recv_timeout",
                                  "6000"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("127.0.0.1:" + std::to_string(serverPort));
    return std::unique_ptr<kbtest::Child>(new kbtest::Child("sipp", args));
}

// One such run from ports it could bind at the device's address; its exit
// code (0: the scenario passed, else its log is a failure of the test) and,
// when asked, its port.
inline int RunDevice(const std::string& scenario, const std::string& ip, int serverPort,
                     const std::vector<std::string>& extra, int* port = nullptr) {
    std::unique_ptr<kbtest::Child> sipp =
        kbtest::RunOnFreePort([&](int p) { return StartDevice(scenario, ip, p, serverPort, extra); }, 30000,
                              kbtest::Proto::Udp, 5, "0.0.0.0", port);
    const int code = sipp ? sipp->Wait(0) : -1;
    if (code != 0) ADD_FAILURE() << scenario << " at " << ip << ":\n" << (sipp ? sipp->Log() : "not started");
    return code;
}

// A device that registers from a port and then takes calls on that port:
// registerFrom runs the registration on a free port of its choosing and gives
// that port, returning 0 when the registration passed; listenOn starts the
// device on the port. A port taken by another program between the two is
// replaced and both run again. The running device, or null when the
// registration failed or no port could be held.
inline std::unique_ptr<kbtest::Child> RegisterThenListen(
    const std::function<int(int& port)>& registerFrom,
    const std::function<std::unique_ptr<kbtest::Child>(int port)>& listenOn) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        int port = 0;
        if (registerFrom(port) != 0) return nullptr;
        std::unique_ptr<kbtest::Child> device = listenOn(port);
        if (device && device->WaitHolding(kbtest::Proto::Udp, port, 5000)) return device;
    }
    return nullptr;
}

}  // namespace TalkgateInterop
