// The SIP server against sipp on loopback: the talkgate-server harness runs
// as a child process with a few devices, each on its own 127.0.0.x address;
// sipp devices register with MD5 digest, refresh, and let their registration
// run out (the harness's clock runs faster), and the REGISTERs it must refuse
// (forged ";received=", wrong password, unknown number) are refused while it
// goes on serving. A NOTIFY inside a call through the server is answered.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

std::string Env(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v != nullptr ? v : fallback;
}

std::string Scenario(const std::string& name) {
    return Env("KB_SOURCE_DIR", "../..") + "/CommModules/Talkgate/tests/data/sipp/server/" + name;
}

std::string Harness() { return Env("KB_TESTS_DIR", ".") + "/talkgate-server"; }

bool Bindable(const char* ip, int port) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, ip, &a.sin_addr);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    close(fd);
    return ok;
}

// A UDP port free now on every loopback address, with the four above it
// (sipp's media ports).
int FreeUdpPort() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t len = sizeof(a);
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        close(fd);
        const int port = ntohs(a.sin_port);
        bool free = port < 65000;
        for (int p = port; free && p < port + 5; ++p) free = Bindable("0.0.0.0", p);
        if (free) return port;
    }
    return 0;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

// A child process in its own process group, output in a log file; killed if
// still running when destroyed.
class Child {
public:
    Child(const std::string& program, const std::vector<std::string>& args) {
        char tmpl[] = "/tmp/talkgate_server_interop_XXXXXX";
        const int fd = mkstemp(tmpl);
        m_log = tmpl;
        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&fa, fd, 1);
        posix_spawn_file_actions_adddup2(&fa, fd, 2);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        if (posix_spawnp(&m_pid, program.c_str(), &fa, &attr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&fa);
        close(fd);
    }
    ~Child() {
        if (m_pid > 0) {
            kill(-m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        unlink(m_log.c_str());
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    std::string Log() const { return ReadFile(m_log); }

    // The exit code; -1 when it ran longer than ms (it is then killed) or died of a signal.
    int Wait(int ms) {
        if (m_pid <= 0) return m_code;
        for (int waited = 0; waited < ms; waited += 10) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                m_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return m_code;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(-m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        return -1;
    }
    int Terminate(int ms = 10000) {
        if (m_pid > 0) kill(m_pid, SIGTERM);
        return Wait(ms);
    }
    bool WaitForLog(const std::string& text, int ms = 15000) const {
        for (int waited = 0; waited < ms; waited += 10) {
            if (Log().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    bool Running() {
        if (m_pid <= 0) return false;
        int status = 0;
        return waitpid(m_pid, &status, WNOHANG) == 0;
    }

private:
    pid_t m_pid = -1;
    int m_code = -1;
    std::string m_log;
};

class ServerSippTest : public ::testing::Test {
protected:
    void StartServer(const std::vector<std::string>& devices, const std::vector<std::string>& extra = {}) {
        // A port found free may be taken by a parallel test before the
        // server binds it: then the server reports "start 4" and another
        // port is tried.
        for (int attempt = 0; attempt < 3; ++attempt) {
            m_port = FreeUdpPort();
            ASSERT_GT(m_port, 0);
            // The server's clock runs 20 times faster; its timer looks every 50 ms.
            std::vector<std::string> args{"--ip",       "127.0.0.1", "--port",        std::to_string(m_port),
                                          "--timer-ms", "50",        "--clock-scale", "20"};
            args.insert(args.end(), extra.begin(), extra.end());
            for (const auto& d : devices) {
                args.push_back("--device");
                args.push_back(d);
            }
            m_server.reset(new Child(Harness(), args));
            if (m_server->WaitForLog("start ")) {
                if (m_server->WaitForLog("start 0", 100)) return;
                m_server->Wait(10000);
            }
        }
        m_server.reset();
        FAIL() << "talkgate-server did not start";
    }

    // A sipp device at ip:port (0: a free port) running a scenario once.
    std::unique_ptr<Child> Spawn(const std::string& scenario, const std::string& ip, int port,
                                 const std::vector<std::string>& extra) {
        std::vector<std::string> args{"-sf",
                                      Scenario(scenario),
                                      "-i",
                                      ip,
                                      "-p",
                                      std::to_string(port != 0 ? port : FreeUdpPort()),
                                      "-mp",
                                      std::to_string(FreeUdpPort()),
                                      "-m",
                                      "1",
                                      "-timeout",
                                      "15s",
                                      "-timeout_error",
                                      "-nostdin",
                                      "-recv_timeout",
                                      "5000"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("127.0.0.1:" + std::to_string(m_port));
        return std::unique_ptr<Child>(new Child("sipp", args));
    }

    // One sipp run as a device at ip; its exit code (0: scenario passed).
    int Sipp(const std::string& scenario, const std::string& ip, const std::vector<std::string>& extra,
             int port = 0) {
        std::unique_ptr<Child> sipp = Spawn(scenario, ip, port, extra);
        const int code = sipp->Wait(30000);
        if (code != 0) ADD_FAILURE() << scenario << " at " << ip << ":\n" << sipp->Log();
        return code;
    }

    void TearDown() override {
        if (m_server) {
            EXPECT_EQ(m_server->Terminate(), 0) << m_server->Log();
            EXPECT_NE(m_server->Log().find("stop 0"), std::string::npos) << m_server->Log();
        }
    }

    std::unique_ptr<Child> m_server;
    int m_port = 0;
};

TEST_F(ServerSippTest, DeviceRegistersWithDigestRefreshesAndExpires) {
    ASSERT_NO_FATAL_FAILURE(StartServer({"8101,127.0.0.31,0,p8101"}));
    // Asked 20 s: the registration lasts 60 s of the server's clock, 3 s here.
    EXPECT_EQ(Sipp("reg_refresh.xml", "127.0.0.31",
                   {"-s", "8101", "-au", "8101", "-ap", "p8101", "-key", "ua", "Gatepost", "-key", "expires",
                    "20"}),
              0);
    const std::string online = "event 0 num=8101 ip=127.0.0.31 online=1";
    ASSERT_TRUE(m_server->WaitForLog(online)) << m_server->Log();
    ASSERT_TRUE(m_server->WaitForLog("event 0 num=8101 ip=127.0.0.31 online=0")) << m_server->Log();
    EXPECT_EQ(Count(m_server->Log(), online), 1u) << "a refresh is no new registration\n" << m_server->Log();
}

TEST_F(ServerSippTest, RefusedRegistrationsLeaveTheServerServing) {
    ASSERT_NO_FATAL_FAILURE(StartServer({"8102,127.0.0.32,1,p8102", "8103,127.0.0.34,0,p8103"}));
    // Another address claiming the device's address in its Via.
    EXPECT_EQ(
        Sipp("reg_refused.xml", "127.0.0.33", {"-s", "8102", "-key", "via_extra", ";received=127.0.0.32"}),
        0);
    EXPECT_EQ(Sipp("reg_refused.xml", "127.0.0.32", {"-s", "9999", "-key", "via_extra", ";rport"}), 0);
    EXPECT_EQ(Sipp("reg_wrong_password.xml", "127.0.0.32", {"-s", "8102", "-au", "8102", "-ap", "wrong"}), 0);
    EXPECT_EQ(m_server->Log().find("online=1"), std::string::npos) << m_server->Log();
    EXPECT_TRUE(m_server->Running());

    EXPECT_EQ(Sipp("reg_refresh.xml", "127.0.0.34",
                   {"-s", "8103", "-au", "8103", "-ap", "p8103", "-key", "ua", "Gatepost", "-key", "expires",
                    "60"}),
              0);
    EXPECT_TRUE(m_server->WaitForLog("event 0 num=8103 ip=127.0.0.34 online=1")) << m_server->Log();
}

TEST_F(ServerSippTest, NotifyInsideACallIsAnsweredAndTheCallIsLogged) {
    // A door station calls the management centre, which is the PC client.
    ASSERT_NO_FATAL_FAILURE(
        StartServer({"1#8001,127.0.0.35,0,pwdoor", "9001,127.0.0.36,7,pwpc"}, {"--mode", "1"}));
    const int calleePort = FreeUdpPort();
    ASSERT_EQ(
        Sipp("register.xml", "127.0.0.36",
             {"-s", "9001", "-au", "9001", "-ap", "pwpc", "-key", "ua", "WardexPlusClient"}, calleePort),
        0);
    ASSERT_EQ(Sipp("register.xml", "127.0.0.35",
                   {"-s", "1#8001", "-au", "1#8001", "-ap", "pwdoor", "-key", "ua", "Gatepost"}),
              0);
    auto callee = Spawn("callee_answer.xml", "127.0.0.36", calleePort,
                        {"-s", "9001", "-key", "ua", "WardexPlusClient"});
    auto caller = Spawn("caller_notify.xml", "127.0.0.35", 0,
                        {"-s", "1#8001", "-key", "ua", "Gatepost", "-key", "callee", "888888"});
    EXPECT_EQ(caller->Wait(30000), 0) << caller->Log() << m_server->Log();
    EXPECT_EQ(callee->Wait(30000), 0) << callee->Log();
    // The call log names the caller with its platform id (the first device added) and ends by BYE (1).
    ASSERT_TRUE(m_server->WaitForLog("event 1 caller=1#8001 callee=9001 devid=1 ")) << m_server->Log();
    EXPECT_NE(m_server->Log().find(" end=1\n"), std::string::npos) << m_server->Log();
}

}  // namespace
