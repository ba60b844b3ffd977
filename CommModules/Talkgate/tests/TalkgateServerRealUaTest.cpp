// The SIP server against a real user agent on loopback: twinkle-console, with
// a home folder of its own under the test's temporary folder, registers with
// MD5 digest as the PC client and answers by itself (its auto-answer
// service, a null sound device); a sipp door station calls the management
// centre through the server and hangs up. The talkgate-server harness prints
// the registration and the finished call. Skipped where twinkle-console is
// not installed.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

// The program's full path from PATH, or "" when it is not installed.
std::string FindProgram(const std::string& name) {
    std::stringstream path(Env("PATH", "/usr/bin:/bin"));
    std::string dir;
    while (std::getline(path, dir, ':')) {
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::string();
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out);
}

// A UDP port free now on every address, with the four above it (media ports).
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
        for (int p = port; free && p < port + 5; ++p) {
            int probe = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in b{};
            b.sin_family = AF_INET;
            b.sin_port = htons(static_cast<uint16_t>(p));
            free = bind(probe, reinterpret_cast<sockaddr*>(&b), sizeof(b)) == 0;
            close(probe);
        }
        if (free) return port;
    }
    return 0;
}

// A child process in its own process group, output in a log file, standard
// input a pipe held open until the child is destroyed (twinkle-console quits
// when its input ends); extra "NAME=value" entries override the environment.
class Process {
public:
    Process(const std::string& program, const std::vector<std::string>& args,
            const std::vector<std::string>& envOverrides = {}) {
        char tmpl[] = "/tmp/talkgate_realua_XXXXXX";
        const int fd = mkstemp(tmpl);
        m_log = tmpl;
        int in[2] = {-1, -1};
        if (fd < 0 || pipe2(in, O_CLOEXEC) != 0) {
            if (fd >= 0) close(fd);
            return;
        }
        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<std::string> env = envOverrides;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry(*e);
            bool overridden = false;
            for (const auto& o : envOverrides) {
                overridden = overridden || entry.compare(0, o.find('=') + 1, o, 0, o.find('=') + 1) == 0;
            }
            if (!overridden) env.push_back(entry);
        }
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, fd, 1);
        posix_spawn_file_actions_adddup2(&fa, fd, 2);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        if (posix_spawn(&m_pid, program.c_str(), &fa, &attr, argv.data(), envp.data()) != 0) m_pid = -1;
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&fa);
        close(fd);
        close(in[0]);
        m_input = in[1];
    }
    ~Process() {
        if (m_pid > 0) {
            kill(-m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_input >= 0) close(m_input);
        unlink(m_log.c_str());
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool Started() const { return m_pid > 0; }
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
    int Terminate(int ms) {
        if (m_pid > 0) kill(m_pid, SIGTERM);
        return Wait(ms);
    }
    bool WaitForLog(const std::string& text, int ms) const {
        for (int waited = 0; waited < ms; waited += 10) {
            if (Log().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    pid_t m_pid = -1;
    int m_code = -1;
    int m_input = -1;
    std::string m_log;
};

class ServerRealUaTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_twinkle = FindProgram("twinkle-console");
        m_sipp = FindProgram("sipp");
        if (m_twinkle.empty() || m_sipp.empty()) GTEST_SKIP() << "twinkle-console or sipp is not installed";
        std::string base = ::testing::TempDir() + "talkgate_realua_XXXXXX";
        ASSERT_NE(mkdtemp(&base[0]), nullptr);
        m_home = base;
    }

    void TearDown() override {
        if (!m_home.empty()) {
            const std::string rm = "rm -rf '" + m_home + "'";
            EXPECT_EQ(std::system(rm.c_str()), 0);
        }
    }

    // The harness on 127.0.0.1 with the given devices; a port taken meanwhile
    // by a parallel test ("start 4") makes it try another.
    void StartServer(const std::vector<std::string>& devices) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            m_port = FreeUdpPort();
            ASSERT_GT(m_port, 0);
            std::vector<std::string> args{"--ip", "127.0.0.1", "--port", std::to_string(m_port), "--mode", "1"};
            for (const auto& d : devices) {
                args.push_back("--device");
                args.push_back(d);
            }
            m_server.reset(new Process(Env("KB_TESTS_DIR", ".") + "/talkgate-server", args));
            ASSERT_TRUE(m_server->Started());
            if (m_server->WaitForLog("start ", 10000)) {
                if (m_server->WaitForLog("start 0", 100)) return;
                m_server->Wait(10000);
            }
        }
        m_server.reset();
        FAIL() << "talkgate-server did not start";
    }

    // twinkle-console as device number/password: its profile registers at
    // start (the lifetime in an "Expires" header, which the registrar
    // requires), its auto-answer service is on and every sound device is
    // ALSA's null device.
    void StartUa(const std::string& number, const std::string& password) {
        const std::string dir = m_home + "/.twinkle";
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        const std::string server = "127.0.0.1:" + std::to_string(m_port);
        ASSERT_TRUE(WriteFile(dir + "/twinkle.cfg", "user_name=" + number + "\nuser_domain=" + server +
                                                        "\nauth_realm=\nauth_name=" + number +
                                                        "\nauth_pass=" + password + "\nregistrar=" + server +
                                                        "\nregister_at_startup=yes\nregistration_time=60"
                                                        "\nregistration_time_in_contact=no\n"));
        ASSERT_TRUE(WriteFile(dir + "/twinkle.svc", "dnd=no\nauto_answer=yes\n"));
        const int sipPort = FreeUdpPort();
        const int rtpPort = FreeUdpPort();
        ASSERT_GT(sipPort, 0);
        ASSERT_GT(rtpPort, 0);
        ASSERT_TRUE(WriteFile(dir + "/twinkle.sys", "dev_ringtone=alsa:null\ndev_speaker=alsa:null\n"
                                                    "dev_mic=alsa:null\nvalidate_audio_dev=no\n"
                                                    "play_ringtone=no\nplay_ringback=no\nlog_show_sip=yes\n"
                                                    "sip_port=" +
                                                        std::to_string(sipPort) +
                                                        "\nrtp_port=" + std::to_string(rtpPort) + "\n"));
        m_ua.reset(new Process(m_twinkle, {}, {"HOME=" + m_home}));
        ASSERT_TRUE(m_ua->Started());
    }

    std::string UaLog() const { return m_ua ? m_ua->Log() + ReadFile(m_home + "/.twinkle/twinkle.log") : ""; }

    // One sipp run as a device at ip; its exit code (0: scenario passed).
    int Sipp(const std::string& scenario, const std::string& ip, const std::vector<std::string>& extra) {
        std::vector<std::string> args{"-sf",     Env("KB_SOURCE_DIR", "../..") +
                                                     "/CommModules/Talkgate/tests/data/sipp/server/" + scenario,
                                      "-i",      ip,
                                      "-p",      std::to_string(FreeUdpPort()),
                                      "-mp",     std::to_string(FreeUdpPort()),
                                      "-m",      "1",
                                      "-timeout", "10s",
                                      "-timeout_error",
                                      "-nostdin",
                                      "-recv_timeout", "6000"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("127.0.0.1:" + std::to_string(m_port));
        Process sipp(m_sipp, args);
        const int code = sipp.Wait(15000);
        if (code != 0) ADD_FAILURE() << scenario << " at " << ip << ":\n" << sipp.Log();
        return code;
    }

    std::string m_twinkle;
    std::string m_sipp;
    std::string m_home;
    int m_port = 0;
    std::unique_ptr<Process> m_server;
    std::unique_ptr<Process> m_ua;
};

TEST_F(ServerRealUaTest, RegisteredUserAgentAnswersACallRelayedFromADoorStation) {
    // The UA is the PC client (kind 7) that takes the management centre's
    // number; it sends from 127.0.0.1, the address it is registered for.
    ASSERT_NO_FATAL_FAILURE(StartServer({"1#8001,127.0.0.71,0,pwdoor", "9001,127.0.0.1,7,pwpc"}));
    ASSERT_NO_FATAL_FAILURE(StartUa("9001", "pwpc"));
    ASSERT_TRUE(m_server->WaitForLog("event 0 num=9001 ip=127.0.0.1 online=1", 8000))
        << m_server->Log() << UaLog();

    ASSERT_EQ(Sipp("register.xml", "127.0.0.71",
                   {"-s", "1#8001", "-au", "1#8001", "-ap", "pwdoor", "-key", "ua", "Gatepost"}),
              0);
    ASSERT_TRUE(m_server->WaitForLog("event 0 num=1#8001 ip=127.0.0.71 online=1", 5000)) << m_server->Log();
    EXPECT_EQ(Sipp("caller_answered_bye.xml", "127.0.0.71",
                   {"-s", "1#8001", "-key", "ua", "Gatepost", "-key", "callee", "888888"}),
              0)
        << UaLog();
    // Caller, callee, the caller's platform id (the first device added), ended by BYE (1).
    EXPECT_TRUE(m_server->WaitForLog("event 1 caller=1#8001 callee=9001 devid=1 ", 5000)) << m_server->Log();
    EXPECT_NE(m_server->Log().find(" end=1\n"), std::string::npos) << m_server->Log();
    EXPECT_TRUE(m_ua->WaitForLog("far end ended call", 5000)) << UaLog();

    m_ua.reset();
    EXPECT_EQ(m_server->Terminate(10000), 0) << m_server->Log();
    EXPECT_NE(m_server->Log().find("stop 0"), std::string::npos) << m_server->Log();
}

}  // namespace
