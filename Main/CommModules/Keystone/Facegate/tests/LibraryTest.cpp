// The shared library as outside code uses it: linked, reached only through
// the exported class.
#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>

#include "Facegate/Facegate.h"
#include "Host.h"
#include "Terminal.h"
#include "kbtest/Child.h"

using namespace FaceAttendance;

namespace {

// __cxa_demangle returns a malloc'ed buffer, hence std::free as the deleter. A name that is no C++
// symbol gives a non-zero status and comes back unchanged, so plain C exports still show up by
// name in a failure.
std::string Demangle(const std::string& name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status),
                                               std::free);
    return status == 0 && out ? std::string(out.get()) : name;
}

TEST(FacegateLibrary, ExportsOnlyTheServerClass) {
    const std::vector<kbtest::DynamicSymbol> symbols =
        kbtest::DefinedDynamicSymbols(std::getenv("FACEGATE_SO"));
    ASSERT_FALSE(symbols.empty());
    // A multiset, because cutting off the parameters makes overloads look alike: CloseMonitor and
    // FindSocketThreadByClientId must each turn up twice, and a lost or added overload changes the
    // count.
    std::multiset<std::string> members;
    for (const kbtest::DynamicSymbol& symbol : symbols) {
        const std::string& name = symbol.name;
        const char type = symbol.type;
        // The type letters read as in nm: code, data, zeroed data, weak and unique symbols are
        // kept. Mangled C++ names start with _Z and therefore pass the test for a leading double
        // underscore.
        if (name.rfind("__", 0) == 0 ||
            (type != 'T' && type != 'D' && type != 'B' && type != 'W' && type != 'V' && type != 'u')) {
            continue;
        }
        std::string plain = Demangle(name);
        // Inline template code of the standard library used by the class's
        // own members may be emitted weak; everything else is the class.
        if (plain.rfind("FaceAttendance::Facegate::", 0) == 0) {
            // The prefix "FaceAttendance::Facegate::" is 26 characters long. In
            // "FaceAttendance::Facegate::Init(...)" the bracket stands at 30, so 30 - 26 = 4
            // characters, "Init", remain; a data member such as m_pInstance has no bracket and
            // keeps its whole rest.
            members.insert(plain.substr(
                26, plain.find('(') == std::string::npos ? std::string::npos : plain.find('(') - 26));
        } else {
            EXPECT_TRUE(type == 'W' || type == 'V' || type == 'u') << "unexpected export " << plain;
        }
    }
    const std::multiset<std::string> expected = {"GetInstance",
                                                 "UnInstance",
                                                 "RegisterCallbackFun",
                                                 "SetLocalIp",
                                                 "Init",
                                                 "UnInit",
                                                 "OpenMonitor",
                                                 "CloseMonitor",
                                                 "CloseMonitor",
                                                 "CloseAllMonitors",
                                                 "isDevOnline",
                                                 "isDevIDRepeat",
                                                 "FindSocketThreadByClientId",
                                                 "FindSocketThreadByClientId",
                                                 "SendLoginRes",
                                                 "SendBondDevicesRes",
                                                 "SendAttendanceToClient",
                                                 "SendMotifyToClient",
                                                 "m_pInstance"};
    EXPECT_EQ(members, expected);
}

TEST(FacegateLibrary, TerminalLogsInAndReceivesAPush) {
    testutil::Host host;
    Facegate* server = Facegate::GetInstance();
    server->RegisterCallbackFun(&testutil::Host::Callback, &host);
    server->SetLocalIp("127.0.0.1");
    // Port 0 lets the system pick a free port, which Port() then tells the terminal. The callback
    // is registered before this call, so that the first login already finds a host.
    ASSERT_EQ(server->Init(0, 30), 0);
    {
        testutil::Terminal t(server->Port());
        ASSERT_TRUE(t.connected());
        t.Send(testutil::Login("LIB"));
        ASSERT_TRUE(host.Wait(LOGIN_REQ));
        // The login answer has to be read off first, or the Read after the push would return it
        // instead.
        ASSERT_TRUE(t.Read().ok);
        AttendanceInfo a;
        a.clientId = "LIB";
        a.name = "n";
        server->SendAttendanceToClient(a);
        testutil::Received r = t.Read();
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.json["method"].asString(), "server.att");
        // Shutting down while the terminal is still in scope lets it observe the server's close;
        // the instance is given up only after the terminal is gone.
        server->UnInit();
        EXPECT_TRUE(t.ClosedByServer());
    }
    Facegate::UnInstance();
}

}  // namespace
