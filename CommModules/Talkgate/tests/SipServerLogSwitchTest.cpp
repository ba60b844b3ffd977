// "SIPCFG/OpenSipLog" 1 turns the SIP stack's own log output on at the next
// Start; any other value leaves it as it is. Runs in its own folder: the
// switched-on log goes to "./Log.log".
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include <QSettings>
#include <QString>

#include "Infra/Log.h"
#include "SipServer/SipServer.h"
#include "kbtest/Ports.h"

namespace {

using namespace Quelt;

void WriteSwitch(const std::string& path, const char* value) {
    QSettings ini(QString::fromStdString(path), QSettings::IniFormat);
    ini.setValue("SIPCFG/OpenSipLog", value);
    ini.sync();
}

TEST(SipServerLogSwitchTest, OnlyOneSwitchesTheStackLogOn) {
    const std::string path =
        ::testing::TempDir() + "SipServerLogSwitchTest-" + std::to_string(getpid()) + ".ini";
    std::remove(path.c_str());
    Tarsk::Infra::setPrintLogLevel(2);
    CSipServer server("127.0.0.1", kbtest::FreePort(kbtest::Proto::Udp), nullptr, 0);
    server.SetConfigPath(path);
    for (const char* value : {"0", "2", "on"}) {
        WriteSwitch(path, value);
        ASSERT_EQ(server.Start(), 0);
        EXPECT_EQ(Tarsk::Infra::getPrintLogLevel(), 2) << value;
        server.Stop();
    }
    WriteSwitch(path, "1");
    ASSERT_EQ(server.Start(), 0);
    EXPECT_EQ(Tarsk::Infra::getPrintLogLevel(), 6);
    server.Stop();
    std::remove(path.c_str());
}

}  // namespace
