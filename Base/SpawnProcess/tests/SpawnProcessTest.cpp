// Programs started without a fork of the client: their output and their end
// reach the client (also where the kernel gives no process descriptors), a
// program that cannot start is told by name and cause, the working folder,
// the environment and the descriptors are as asked; a detached program is
// never the client's child and outlives it, and a program on a lifeline ends
// with a client that is killed (spawn_test_client plays that client, this
// test the system's reaper).
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "SpawnProcess/SpawnProcess.h"
#include "SpawnProcess/Testing.h"
#include "kbtest/Child.h"
#include "kbtest/TempDir.h"
#include "kbtest/Wait.h"

namespace {

constexpr int kWaitMs = 10000;

SpawnOptions Shell(const std::string& script) {
    SpawnOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", script};
    options.output = SpawnStream::Pipe;
    options.errors = SpawnStream::Pipe;
    return options;
}

// Whether this process has any child left, running or ended.
bool HasChildren() { return waitpid(-1, nullptr, WNOHANG) != -1 || errno != ECHILD; }

std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? resolved : path;
}

struct RunCase {
    const char* name;
    std::string script;
    SpawnStream errors;
    std::string output;
    std::string errorsText;
    bool signalled;
    // The exit code, or the signal.
    int end;
};

const RunCase kRunCases[] = {
    {"ExitsZero", "echo out; echo err >&2", SpawnStream::Pipe, "out\n", "err\n", false, 0},
    {"ExitsNonzero", "echo out; exit 3", SpawnStream::Pipe, "out\n", "", false, 3},
    {"EndsBySignal", "echo out; kill -TERM $$", SpawnStream::Pipe, "out\n", "", true, SIGTERM},
    {"ErrorsIntoOutput", "echo out; echo err >&2", SpawnStream::Output, "out\nerr\n", "", false, 0},
    {"ErrorsToNull", "echo err >&2; echo out", SpawnStream::Null, "out\n", "", false, 0},
    // More than a pipe holds: read while the program writes.
    {"MoreThanAPipeHolds", "head -c 1000000 /dev/zero", SpawnStream::Pipe, std::string(1000000, '\0'), "",
     false, 0},
};

class SpawnRunTest : public ::testing::TestWithParam<std::tuple<RunCase, bool>> {
protected:
    void TearDown() override { SpawnTesting::RefuseProcessDescriptors(false); }
};

TEST_P(SpawnRunTest, TheOutputAndTheEndReachTheClient) {
    const RunCase& run = std::get<0>(GetParam());
    const bool descriptors = std::get<1>(GetParam());
    SpawnTesting::RefuseProcessDescriptors(!descriptors);
    SpawnOptions options = Shell(run.script);
    options.errors = run.errors;
    SpawnProcess process;
    ASSERT_TRUE(process.Start(options)) << process.Error();
    EXPECT_GT(process.Pid(), 0);
    EXPECT_EQ(process.EndDescriptor() >= 0, descriptors);
    ASSERT_TRUE(process.WaitForEnd(kWaitMs));
    EXPECT_EQ(process.Output(), run.output);
    EXPECT_EQ(process.Errors(), run.errorsText);
    EXPECT_TRUE(process.End().ended);
    EXPECT_EQ(process.End().signalled, run.signalled);
    EXPECT_EQ(run.signalled ? process.End().signal : process.End().code, run.end) << process.End().Text();
    EXPECT_EQ(process.End().Success(), !run.signalled && run.end == 0);
    EXPECT_FALSE(process.Running());
    EXPECT_FALSE(HasChildren()) << "the program was reaped";
}

INSTANTIATE_TEST_SUITE_P(Runs, SpawnRunTest,
                         ::testing::Combine(::testing::ValuesIn(kRunCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<SpawnRunTest::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_WithProcessDescriptors" : "_Polled");
                         });

struct MissingCase {
    const char* name;
    // "" for a file of the test's own that may not be run.
    std::string program;
    const char* why;
};

const MissingCase kMissingCases[] = {
    {"NoSuchPath", "/nonexistent/kb-spawn-missing", "No such file or directory"},
    {"NotInPath", "kb-spawn-missing-program", "No such file or directory"},
    {"NotExecutable", "", "Permission denied"},
};

class SpawnMissingTest : public ::testing::TestWithParam<std::tuple<MissingCase, bool>> {};

TEST_P(SpawnMissingTest, AProgramThatCannotStartIsToldByNameAndCause) {
    const MissingCase& missing = std::get<0>(GetParam());
    const bool detached = std::get<1>(GetParam());
    kbtest::TempDir folder("spawn");
    SpawnOptions options;
    options.program = missing.program;
    if (options.program.empty()) {
        options.program = folder / "plain";
        ASSERT_TRUE(kbtest::WriteFile(options.program, "#!/bin/sh\nexit 0\n"));
        ASSERT_EQ(chmod(options.program.c_str(), 0644), 0);
    }
    std::string error;
    pid_t pid = 0;
    SpawnProcess process;
    if (detached) {
        EXPECT_FALSE(SpawnDetached(options, &pid, &error));
    } else {
        EXPECT_FALSE(process.Start(options));
        error = process.Error();
        pid = process.Pid();
    }
    EXPECT_EQ(error, "cannot start " + options.program + ": " + missing.why);
    EXPECT_EQ(pid, 0);
    EXPECT_FALSE(HasChildren()) << "nothing is left of the attempt";
}

INSTANTIATE_TEST_SUITE_P(Missing, SpawnMissingTest,
                         ::testing::Combine(::testing::ValuesIn(kMissingCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<SpawnMissingTest::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_Detached" : "_Attached");
                         });

TEST(SpawnProcessTest, TheProgramRunsInItsWorkingFolderWithTheEnvironmentsChanges) {
    kbtest::TempDir folder("spawn");
    ASSERT_EQ(setenv("KB_SPAWN_GONE", "here", 1), 0);
    SpawnOptions options = Shell("pwd -P; echo \"$KB_SPAWN_SET/${KB_SPAWN_GONE-unset}\"");
    options.workingFolder = folder.path();
    options.environment = {"KB_SPAWN_SET=given", "KB_SPAWN_GONE"};
    SpawnProcess process;
    ASSERT_TRUE(process.Start(options)) << process.Error();
    ASSERT_TRUE(process.WaitForEnd(kWaitMs));
    EXPECT_EQ(process.Output(), RealPath(folder.path()) + "\ngiven/unset\n") << process.Errors();
    unsetenv("KB_SPAWN_GONE");
}

TEST(SpawnProcessTest, AWorkingFolderThatIsMissingIsToldAsSuch) {
    kbtest::TempDir folder("spawn");
    SpawnOptions options = Shell("true");
    options.workingFolder = folder / "missing";
    SpawnProcess process;
    EXPECT_FALSE(process.Start(options));
    EXPECT_EQ(process.Error(), "cannot start /bin/sh: the working folder " + options.workingFolder +
                                   ": No such file or directory");
}

// The program reads its input until the client closes the pipe; its output
// goes to a file.
TEST(SpawnProcessTest, TheInputPipeEndsWhenTheClientClosesIt) {
    kbtest::TempDir folder("spawn");
    SpawnOptions options = Shell("cat; echo done");
    options.input = SpawnStream::Pipe;
    options.output = SpawnStream::File;
    options.outputFile = folder / "out.txt";
    SpawnProcess process;
    ASSERT_TRUE(process.Start(options)) << process.Error();
    EXPECT_FALSE(process.WaitForEnd(0)) << "it waits for its input";
    EXPECT_TRUE(process.Running());
    process.CloseInput();
    ASSERT_TRUE(process.WaitForEnd(kWaitMs));
    EXPECT_TRUE(process.End().Success()) << process.End().Text();
    EXPECT_EQ(kbtest::ReadFile(folder / "out.txt"), "done\n");
}

TEST(SpawnProcessTest, TheProgramGetsTheDescriptorsHandedToItAndNoOther) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    // One of the client's without close-on-exec: the program still does not
    // get it.
    const int stray = fcntl(ends[0], F_DUPFD, 40);
    ASSERT_GE(stray, 40);
    ASSERT_EQ(write(ends[1], "through 3\n", 10), 10);
    close(ends[1]);
    SpawnOptions options =
        Shell("cat <&3; test -e /proc/self/fd/" + std::to_string(stray) + " && echo stray || echo no stray");
    options.descriptors = {{ends[0], 3}};
    SpawnProcess process;
    ASSERT_TRUE(process.Start(options)) << process.Error();
    ASSERT_TRUE(process.WaitForEnd(kWaitMs));
    EXPECT_EQ(process.Output(), "through 3\nno stray\n") << process.Errors();
    close(ends[0]);
    close(stray);
}

// A descriptor numbered past the process's limit (opened before the limit
// came down) is one posix_spawn refuses to hand: the start fails with the
// cause rather than start the program without it.
TEST(SpawnProcessTest, ADescriptorPosixSpawnRefusesToHandFailsTheStart) {
    const int below = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(below, 0);
    const int past = fcntl(below, F_DUPFD_CLOEXEC, 100);
    close(below);
    ASSERT_GE(past, 100);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit lowered = before;
    lowered.rlim_cur = static_cast<rlim_t>(past);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    SpawnOptions options = Shell("cat <&3");
    options.descriptors = {{past, 3}};
    SpawnProcess attached;
    const bool attachedStarted = attached.Start(options);
    options.output = options.errors = SpawnStream::Null;
    std::string detachedError;
    pid_t detachedPid = 0;
    const bool detachedStarted = SpawnDetached(options, &detachedPid, &detachedError);
    setrlimit(RLIMIT_NOFILE, &before);
    close(past);
    EXPECT_FALSE(attachedStarted);
    EXPECT_EQ(attached.Error(), "cannot start /bin/sh: Bad file descriptor");
    EXPECT_EQ(attached.Pid(), 0);
    EXPECT_FALSE(detachedStarted);
    EXPECT_EQ(detachedError, "cannot start /bin/sh: Bad file descriptor");
    EXPECT_EQ(detachedPid, 0);
    EXPECT_FALSE(HasChildren()) << "nothing was started";
}

// Killed, its end says so; the end's descriptor tells a notifier. Dropped
// while it runs, it is killed and reaped.
TEST(SpawnProcessTest, AKilledProgramEndsBySignalAndADroppedOneIsReaped) {
    SpawnOptions options;
    options.program = "/bin/sleep";
    options.arguments = {"600"};
    {
        SpawnProcess dropped;
        ASSERT_TRUE(dropped.Start(options)) << dropped.Error();
        SpawnProcess killed;
        ASSERT_TRUE(killed.Start(options)) << killed.Error();
        ASSERT_GE(killed.EndDescriptor(), 0);
        pollfd end{killed.EndDescriptor(), POLLIN, 0};
        EXPECT_EQ(poll(&end, 1, 0), 0);
        EXPECT_TRUE(killed.Kill());
        EXPECT_EQ(poll(&end, 1, kWaitMs), 1);
        EXPECT_FALSE(killed.Running());
        EXPECT_TRUE(killed.End().signalled);
        EXPECT_EQ(killed.End().signal, SIGKILL);
        EXPECT_EQ(killed.End().Text(), "killed by signal 9 (Killed)");
        EXPECT_FALSE(killed.Kill()) << "it has ended";
        EXPECT_TRUE(dropped.Running());
    }
    EXPECT_FALSE(HasChildren());
}

// The signals of /proc/<pid>/status's line (SigIgn, SigBlk) as a mask.
unsigned long long SignalLine(const std::string& status, const std::string& name) {
    const size_t line = status.find(name + ":");
    return line == std::string::npos ? ~0ULL
                                     : std::strtoull(status.c_str() + line + name.size() + 1, nullptr, 16);
}

bool Has(unsigned long long mask, int signal) { return (mask >> (signal - 1)) & 1ULL; }

// Blocked signals are never the program's; ignored ones stay ignored, but
// SIGPIPE, which an attached program has by default even where the client
// ignores it, and a detached one ignores even where the client does not (as
// QProcess gave them).
TEST(SpawnProcessTest, TheProgramsSignalsAreAsQProcessGaveThem) {
    kbtest::TempDir folder("spawn");
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction pipeBefore {};
    struct sigaction usr2Before {};
    ASSERT_EQ(sigaction(SIGUSR2, &ignore, &usr2Before), 0);
    sigset_t blocked;
    sigset_t maskBefore;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &blocked, &maskBefore);
    const std::string report = "cat /proc/self/status > " + folder / "status";
    SpawnOptions options = Shell(report + ".attached");
    SpawnProcess attached;
    ASSERT_EQ(sigaction(SIGPIPE, &ignore, &pipeBefore), 0);
    const bool started = attached.Start(options) && attached.WaitForEnd(kWaitMs);
    sigaction(SIGPIPE, &pipeBefore, nullptr);
    options = Shell(report + ".detached");
    options.output = options.errors = SpawnStream::Null;
    const bool detached = SpawnDetached(options);
    pthread_sigmask(SIG_SETMASK, &maskBefore, nullptr);
    sigaction(SIGUSR2, &usr2Before, nullptr);
    ASSERT_TRUE(started) << attached.Error();
    ASSERT_TRUE(detached);
    const std::string attachedStatus = kbtest::ReadFile(folder / "status.attached");
    EXPECT_EQ(SignalLine(attachedStatus, "SigBlk"), 0U);
    EXPECT_FALSE(Has(SignalLine(attachedStatus, "SigIgn"), SIGPIPE));
    EXPECT_TRUE(Has(SignalLine(attachedStatus, "SigIgn"), SIGUSR2));
    std::string detachedStatus;
    // Written whole once the line after the two is.
    ASSERT_TRUE(kbtest::WaitUntil(
        [&] {
            return SignalLine(detachedStatus = kbtest::ReadFile(folder / "status.detached"), "SigCgt") !=
                   ~0ULL;
        },
        kWaitMs));
    EXPECT_EQ(SignalLine(detachedStatus, "SigBlk"), 0U);
    EXPECT_TRUE(Has(SignalLine(detachedStatus, "SigIgn"), SIGPIPE));
    EXPECT_TRUE(Has(SignalLine(detachedStatus, "SigIgn"), SIGUSR2));
}

// This process plays the system's reaper (a subreaper): the programs the
// client leaves behind become its children. The client's own input is a pipe
// that this process holds open, as a client started from a terminal or a
// session has one: a program that reads the client's input instead of its
// lifeline never sees an end.
class SpawnClientTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
    void TearDown() override {
        for (pid_t left : m_programs) {
            kill(left, SIGKILL);
            waitpid(left, nullptr, 0);
        }
    }

    // The client started in the mode with the program; the program's process
    // id once the client has written it, else 0.
    pid_t StartClient(const std::string& mode, const std::vector<std::string>& program) {
        std::vector<std::string> arguments{mode, folder / "pid"};
        arguments.insert(arguments.end(), program.begin(), program.end());
        kbtest::ChildOptions options;
        options.holdInput = true;
        client =
            std::make_unique<kbtest::Child>(kbtest::TestProgram("spawn_test_client"), arguments, options);
        pid_t pid = 0;
        kbtest::WaitUntil(
            [&] {
                pid = static_cast<pid_t>(std::atoi(kbtest::ReadFile(folder / "pid").c_str()));
                return pid > 0 || !client->Running();
            },
            kWaitMs);
        if (pid > 0) m_programs.push_back(pid);
        return pid;
    }
    // The exit code of a program that came to this process, once it has
    // ended within the wait; -1 otherwise.
    int Reap(pid_t pid) {
        int status = 0;
        pid_t reaped = 0;
        kbtest::WaitUntil([&] { return (reaped = waitpid(pid, &status, WNOHANG)) != 0; }, kWaitMs);
        if (reaped != pid) return -1;
        m_programs.erase(std::remove(m_programs.begin(), m_programs.end(), pid), m_programs.end());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    static pid_t ParentOf(pid_t pid) {
        const std::string status = kbtest::ReadFile("/proc/" + std::to_string(pid) + "/status");
        const size_t line = status.find("\nPPid:");
        return line == std::string::npos ? -1 : static_cast<pid_t>(std::atoi(status.c_str() + line + 6));
    }
    static std::string ChildrenOf(pid_t pid) {
        return kbtest::ReadFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                                "/children");
    }

    kbtest::TempDir folder{"spawn"};
    std::unique_ptr<kbtest::Child> client;

private:
    std::vector<pid_t> m_programs;
};

TEST_F(SpawnClientTest, ADetachedProgramIsNoChildOfTheClientAndOutlivesIt) {
    const pid_t program = StartClient("detached", {"/bin/sleep", "600"});
    ASSERT_GT(program, 0) << client->Log();
    EXPECT_EQ(ParentOf(program), getpid()) << "handed to the reaper from the start";
    EXPECT_EQ(ChildrenOf(client->Pid()), "");
    EXPECT_EQ(getsid(program), program) << "in a session of its own";
    ASSERT_EQ(kill(client->Pid(), SIGKILL), 0);
    client->Wait(kWaitMs);
    EXPECT_EQ(waitpid(program, nullptr, WNOHANG), 0) << "it runs on";
}

TEST_F(SpawnClientTest, ADetachedProgramThatEndsLeavesNoZombieWithTheClient) {
    const pid_t program = StartClient("detached", {"/bin/sh", "-c", "exit 7"});
    ASSERT_GT(program, 0) << client->Log();
    EXPECT_EQ(Reap(program), 7) << "reaped by the system's reaper";
    EXPECT_TRUE(client->Running());
    EXPECT_EQ(ChildrenOf(client->Pid()), "") << "the client has no child, and so no zombie";
}

// The program reads its input to its end, which comes when the client
// dies: its own pipe (attached), or a lifeline the client holds for all its
// programs (detached, as the device web page starts its program). A program
// on the client's own input instead runs on.
struct LifelineCase {
    const char* name;
    const char* mode;
    bool endsWithTheClient;
};

const LifelineCase kLifelineCases[] = {
    {"OwnPipe", "lifeline-pipe", true},
    {"SharedLifeline", "lifeline-descriptor", true},
    {"NoLifeline", "detached-inherit", false},
};

class SpawnLifelineTest : public SpawnClientTest, public ::testing::WithParamInterface<LifelineCase> {};

TEST_P(SpawnLifelineTest, TheProgramEndsWithAKilledClientOnlyOnALifeline) {
    const pid_t program = StartClient(GetParam().mode, {"/bin/cat"});
    ASSERT_GT(program, 0) << client->Log();
    EXPECT_EQ(kill(program, 0), 0);
    ASSERT_EQ(kill(client->Pid(), SIGKILL), 0);
    client->Wait(kWaitMs);
    if (!GetParam().endsWithTheClient) {
        EXPECT_EQ(waitpid(program, nullptr, WNOHANG), 0) << "the client's input is open still";
        // Closes the client's input, which the program reads.
        client.reset();
    }
    EXPECT_EQ(Reap(program), 0) << "it read the end of its input and exited";
}

INSTANTIATE_TEST_SUITE_P(Lifelines, SpawnLifelineTest, ::testing::ValuesIn(kLifelineCases),
                         [](const ::testing::TestParamInfo<LifelineCase>& info) { return info.param.name; });

}  // namespace
