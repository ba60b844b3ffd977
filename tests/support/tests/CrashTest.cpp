// A widget test program that crashes ends at once, dying of its signal, with
// the crash named in its output; the processes it started (the browser
// engine's helpers, a case's peers) do not keep that output open, as ctest
// reads it to its end before it reports the program's fate.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "kbqttest/GuiMain.h"

extern char** environ;

namespace {

using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

// Starts a helper that holds the program's output and starts one of its
// own, as the browser engine's helper processes do, then crashes.
const kbqttest::AddRole crashWithAHelper("crash-with-a-helper", [] {
    const pid_t helper = fork();
    if (helper == 0) {
        fork();
        for (;;) pause();
    }
    std::printf("helper %d started\n", static_cast<int>(helper));
    std::fflush(stdout);
    int* volatile nowhere = nullptr;
    *nowhere = 1;
    return 0;
});

// The program in the role, its output in a pipe as ctest gives it, in a
// process group of its own that goes with the object, whatever is left.
class PipedRole {
public:
    explicit PipedRole(const std::string& role) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        m_output = fds[0];
        std::vector<std::string> env{kbqttest::RoleEntry(role), "QT_QPA_PLATFORM=offscreen"};
        for (char** e = environ; *e != nullptr; ++e)
            if (std::string(*e).rfind("QT_QPA_PLATFORM=", 0) != 0) env.emplace_back(*e);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(&e[0]);
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        char self[] = "/proc/self/exe";
        char* argv[] = {self, nullptr};
        if (posix_spawn(&m_pid, self, &actions, &attr, argv, envp.data()) != 0) m_pid = -1;
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
    }
    ~PipedRole() {
        if (m_pid > 0) {
            killpg(m_pid, SIGKILL);
            if (!m_reaped) waitpid(m_pid, nullptr, 0);
        }
        if (m_output >= 0) close(m_output);
    }
    PipedRole(const PipedRole&) = delete;
    PipedRole& operator=(const PipedRole&) = delete;

    bool Started() const { return m_pid > 0; }

    // Reads the output until its end; false when it is still open at the
    // deadline.
    bool ReadToTheEnd(Clock::time_point deadline) {
        char buffer[4096];
        while (Clock::now() < deadline) {
            pollfd p{m_output, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (poll(&p, 1, static_cast<int>(std::max<long>(1, left.count()))) <= 0) continue;
            const ssize_t n = read(m_output, buffer, sizeof buffer);
            if (n == 0) return true;
            if (n > 0) m_text.append(buffer, static_cast<size_t>(n));
        }
        return false;
    }

    // The wait status, or -1 when the program is still running at the deadline.
    int Status(Clock::time_point deadline) {
        int status = 0;
        do {
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_reaped = true;
                return status;
            }
            usleep(10000);
        } while (Clock::now() < deadline);
        return -1;
    }

    const std::string& Text() const { return m_text; }

private:
    pid_t m_pid = -1;
    int m_output = -1;
    bool m_reaped = false;
    std::string m_text;
};

TEST(CrashedProgram, EndsAtOnceDyingOfItsSignalThoughAHelperHeldItsOutput) {
    PipedRole program("crash-with-a-helper");
    ASSERT_TRUE(program.Started());
    const Clock::time_point start = Clock::now();
    // Well inside ctest's limit, on a loaded machine.
    const Clock::time_point deadline = start + std::chrono::seconds(30);
    const bool ended = program.ReadToTheEnd(deadline);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_TRUE(ended) << "the output of the crashed program was still open after " << seconds
                       << " s, held by the helper it started; so far:\n"
                       << program.Text();
    const int status = program.Status(deadline);
    ASSERT_NE(status, -1) << "the program did not end; its output:\n" << program.Text();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV)
        << "ended with status " << status << "; its output:\n"
        << program.Text();
    EXPECT_THAT(program.Text(), HasSubstr("helper "));
    EXPECT_THAT(program.Text(), HasSubstr("kbqttest: fatal signal 11 (SIGSEGV)"));
    EXPECT_THAT(program.Text(), HasSubstr("kbqttest: the stack:"));
    std::printf("the crashed program's output ended %.2f s after it started\n", seconds);
}

}  // namespace
