// A child's exit code, log, environment and input; a stop that is bounded
// even for a child that ignores SIGTERM; WaitHolding, which tells a peer
// that bound its port from one that found it taken; RunOnFreePort, which
// runs a peer again on another port only when it lost its own; and the
// check of the descriptors that a program the process starts holds.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kbtest/Child.h"
#include "kbtest/Peers.h"
#include "kbtest/Wait.h"

namespace {

// This test program started again with KBTEST_HOLD_UDP=<port> binds that
// port, says so and sleeps KBTEST_HOLD_S seconds (30 without): a peer that
// listens on the port it is given. When it cannot bind the port it says
// why, as peers do, and ends with 4.
const bool g_holder = [] {
    const char* port = std::getenv("KBTEST_HOLD_UDP");
    if (port == nullptr) return false;
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = kbtest::Loopback(std::atoi(port));
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        const std::string why = std::string("bind: ") + strerror(errno) + "\n";
        if (write(1, why.data(), why.size()) < 0) _exit(5);
        _exit(4);
    }
    if (write(1, "bound\n", 6) != 6) _exit(5);
    const char* seconds = std::getenv("KBTEST_HOLD_S");
    sleep(seconds != nullptr ? static_cast<unsigned>(std::atoi(seconds)) : 30u);
    _exit(0);
}();

std::string Self() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return std::string(path, n > 0 ? static_cast<size_t>(n) : 0);
}

bool Gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

TEST(Child, ExitCodeLogEnvironmentAndHeldInput) {
    kbtest::Child done("sh", {"-c", "echo out; echo err >&2; exit 3"});
    ASSERT_TRUE(done.Started());
    EXPECT_EQ(done.Wait(10000), 3);
    EXPECT_EQ(done.Log(), "out\nerr\n");
    EXPECT_EQ(done.LogTail(4), "err\n");
    kbtest::ChildOptions quiet;
    quiet.quietStderr = true;
    kbtest::Child outOnly("sh", {"-c", "echo out; echo err >&2"}, quiet);
    EXPECT_EQ(outOnly.Wait(10000), 0);
    EXPECT_EQ(outOnly.Log(), "out\n");

    kbtest::ChildOptions options;
    options.holdInput = true;
    options.env = {"KBTEST_VALUE=seen"};
    kbtest::Child reader("sh", {"-c", "echo $KBTEST_VALUE; cat; echo input ended"}, options);
    EXPECT_TRUE(reader.WaitForLog("seen\n", 10000)) << reader.Log();
    EXPECT_TRUE(reader.Running()) << "its input is held open";
}

TEST(Child, TerminateIsBoundedForAChildThatIgnoresIt) {
    std::string pidOfSleep;
    pid_t shell = -1;
    {
        kbtest::Child stubborn("sh", {"-c", "trap '' TERM; sleep 30 & echo $!; wait"});
        shell = stubborn.Pid();
        ASSERT_TRUE(stubborn.WaitForLog("\n", 10000));
        pidOfSleep = stubborn.Log();
        EXPECT_EQ(stubborn.Terminate(200), -1);
        EXPECT_FALSE(stubborn.Running());
    }
    EXPECT_TRUE(Gone(shell));
    // The sleep was in its process group: killed with it.
    const pid_t sleeper = std::atoi(pidOfSleep.c_str());
    ASSERT_GT(sleeper, 0);
    EXPECT_TRUE(kbtest::WaitUntil([&] { return Gone(sleeper); }, 10000));
}

TEST(Child, DestroyingARunningChildKillsIt) {
    pid_t pid = -1;
    {
        kbtest::Child sleeper("sleep", {"30"});
        pid = sleeper.Pid();
        ASSERT_GT(pid, 0);
    }
    EXPECT_TRUE(Gone(pid));
}

TEST(Child, WaitHoldingTellsThePeersOwnPortFromATakenOne) {
    const int port = kbtest::FreePort(kbtest::Proto::Udp);
    ASSERT_GT(port, 0);
    {
        kbtest::Child peer(Self(), {},
                           kbtest::ChildOptions{false, {"KBTEST_HOLD_UDP=" + std::to_string(port)}});
        EXPECT_TRUE(peer.WaitHolding(kbtest::Proto::Udp, port)) << peer.Log();
        // Holding the UDP port alone is not holding it for UDP and TCP.
        EXPECT_FALSE(peer.WaitHolding(kbtest::Proto::UdpAndTcp, port, 200));
        // The port is bound now, but not by a second peer, which gives up.
        kbtest::Child late(Self(), {},
                           kbtest::ChildOptions{false, {"KBTEST_HOLD_UDP=" + std::to_string(port)}});
        EXPECT_FALSE(late.WaitHolding(kbtest::Proto::Udp, port));
        EXPECT_EQ(late.Wait(10000), 4);
    }
}

TEST(Peers, RunOnFreePortRunsAgainOnlyAfterLosingItsPort) {
    // Another program takes the first port just before the peer binds it.
    std::vector<int> tried;
    int taker = -1;
    int port = 0;
    auto run = kbtest::RunOnFreePort(
        [&](int p) {
            tried.push_back(p);
            if (tried.size() == 1) {
                taker = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
                sockaddr_in a = kbtest::Loopback(p);
                EXPECT_EQ(bind(taker, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
            }
            return std::unique_ptr<kbtest::Child>(new kbtest::Child(
                Self(), {},
                kbtest::ChildOptions{false, {"KBTEST_HOLD_UDP=" + std::to_string(p), "KBTEST_HOLD_S=0"}}));
        },
        10000, kbtest::Proto::Udp, 1, "127.0.0.1", &port);
    close(taker);
    ASSERT_TRUE(run);
    ASSERT_EQ(tried.size(), 2u);
    EXPECT_NE(tried[0], tried[1]);
    EXPECT_EQ(port, tried[1]);
    EXPECT_EQ(run->Wait(0), 0) << run->Log();

    // A peer that fails for another reason is not run again.
    tried.clear();
    run = kbtest::RunOnFreePort(
        [&](int p) {
            tried.push_back(p);
            return std::unique_ptr<kbtest::Child>(
                new kbtest::Child("sh", {"-c", "echo no such user; exit 2"}));
        },
        10000);
    ASSERT_TRUE(run);
    EXPECT_EQ(tried.size(), 1u);
    EXPECT_EQ(run->Wait(0), 2);
    EXPECT_FALSE(kbtest::LostItsPort(*run));
}

std::string Target(int fd) {
    char path[4096];
    const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof(path) - 1);
    return std::string(path, n > 0 ? static_cast<size_t>(n) : 0);
}

// The check that a program the process starts holds none of its
// descriptors: one opened since without O_CLOEXEC is named, one opened with
// it is not, nor one that was open before.
TEST(Descriptors, ThoseAForkedProgramHoldsAreNamed) {
    int before[2];
    ASSERT_EQ(pipe(before), 0);
    const kbtest::NewDescriptors fresh;
    int leaked[2];
    int closing[2];
    ASSERT_EQ(pipe(leaked), 0);
    ASSERT_EQ(pipe2(closing, O_CLOEXEC), 0);
    std::string held;
    EXPECT_TRUE(fresh.HeldByAForkedProgram(held));
    std::set<std::string> inherited;
    EXPECT_TRUE(kbtest::DescriptorsOfAForkedProgram(inherited));
    const std::set<std::string> opened = fresh.Opened();
    const std::string old = Target(before[0]);
    const std::string leak = Target(leaked[0]);
    const std::string kept = Target(closing[0]);
    for (int fd : {before[0], before[1], leaked[0], leaked[1], closing[0], closing[1]}) close(fd);

    EXPECT_EQ(held, leak + " ");
    EXPECT_EQ(opened, (std::set<std::string>{leak, kept}));
    EXPECT_EQ(inherited.count(old), 1u);
    EXPECT_EQ(inherited.count(kept), 0u);
    EXPECT_EQ(kbtest::CountOf(opened, "pipe:"), 2u);
    EXPECT_EQ(kbtest::CountOf(opened, "socket:"), 0u);
}

}  // namespace
