// The port allocator hands out distinct ports that are free, and the
// kernel's tables tell a bound UDP port and a listening TCP port.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "kbtest/Ports.h"

namespace {

// Checks port numbers against the kernel itself: a probe binds a socket to the loopback address
// and closes it at once, so it holds nothing afterwards and the same port can be probed again. The
// cases take ports from the allocator, hold some with sockets or in a forked child, and compare
// what the allocator and the port queries then say. A claim and a bound socket are separate
// states: a port can be claimed with nothing bound to it.
bool CanBind(int type, int port) {
    const int fd = socket(AF_INET, type, 0);
    sockaddr_in a = kbtest::Loopback(port);
    const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    close(fd);
    return ok;
}

TEST(Ports, HandedOutPortsAreDistinctAndFree) {
    struct Case {
        kbtest::Proto proto;
        int span;
    } cases[] = {{kbtest::Proto::Udp, 1},
                 {kbtest::Proto::Tcp, 1},
                 {kbtest::Proto::UdpAndTcp, 1},
                 {kbtest::Proto::Udp, 5}};
    // Shared by all the cases, so a port given out for UDP may not come back for TCP either.
    std::set<int> seen;
    for (const Case& c : cases) {
        for (int i = 0; i < 20; ++i) {
            const int port = kbtest::FreePort(c.proto, c.span);
            ASSERT_GT(port, 0);
            // The last port of a span is port + span - 1: with a span of 5 the highest start
            // accepted is 32762, whose ports end at 32766.
            EXPECT_LT(port + c.span, 32768) << "below the kernel's ephemeral range";
            for (int p = port; p < port + c.span; ++p) {
                EXPECT_TRUE(seen.insert(p).second) << p << " handed out twice";
                // Each protocol is probed only where the case asked for it, as UDP and TCP have
                // separate port spaces.
                EXPECT_TRUE(c.proto == kbtest::Proto::Tcp || CanBind(SOCK_DGRAM, p)) << p;
                EXPECT_TRUE(c.proto == kbtest::Proto::Udp || CanBind(SOCK_STREAM, p)) << p;
            }
        }
    }
}

// A port handed to one test program is not handed to another while the
// first lives, even when nothing is bound to it.
TEST(Ports, APortHandedOutIsClaimedUntilItsProgramEnds) {
    int ported[2], ended[2];
    ASSERT_EQ(pipe(ported), 0);
    ASSERT_EQ(pipe(ended), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Asked for after the fork, so that the claim is the child's own; the read below then
        // keeps the child alive until the parent has looked at the claim.
        const int port = kbtest::FreePort();
        char c;
        _exit(write(ported[1], &port, sizeof port) == sizeof port && read(ended[0], &c, 1) == 1 ? 0 : 1);
    }
    int port = 0;
    ASSERT_EQ(read(ported[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
    ASSERT_GT(port, 0);
    EXPECT_TRUE(kbtest::PortClaimed(port));
    EXPECT_TRUE(CanBind(SOCK_STREAM, port)) << "nothing is bound to it";
    ASSERT_EQ(write(ended[1], "x", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(kbtest::PortClaimed(port));
    const int mine = kbtest::FreePort();
    EXPECT_TRUE(kbtest::PortClaimed(mine));
    for (int fd : {ported[0], ported[1], ended[0], ended[1]}) close(fd);
}

TEST(Ports, PortHeldByAnotherSocketIsSkipped) {
    const int port = kbtest::FreePort(kbtest::Proto::Udp);
    ASSERT_GT(port, 0);
    // The ports right above the last one handed out, held by sockets of ours.
    std::vector<int> fds;
    // Two neighbours are held, so that stepping over just one taken port would land on the second.
    for (int p = port + 1; p <= port + 2; ++p) {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = kbtest::Loopback(p);
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0) fds.push_back(fd);
    }
    const int next = kbtest::FreePort(kbtest::Proto::Udp);
    EXPECT_NE(next, port + 1);
    EXPECT_NE(next, port + 2);
    EXPECT_TRUE(CanBind(SOCK_DGRAM, next));
    for (int fd : fds) close(fd);
}

TEST(Ports, KernelTableTellsBoundUdpAndListeningTcp) {
    const int port = kbtest::FreePort(kbtest::Proto::UdpAndTcp);
    ASSERT_GT(port, 0);
    EXPECT_FALSE(kbtest::PortBound(kbtest::Proto::Udp, port));
    EXPECT_FALSE(kbtest::PortBound(kbtest::Proto::Tcp, port));

    const int udp = socket(AF_INET, SOCK_DGRAM, 0);
    const int tcp = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = kbtest::Loopback(port);
    ASSERT_EQ(bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    ASSERT_EQ(bind(tcp, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    EXPECT_TRUE(kbtest::PortBound(kbtest::Proto::Udp, port));
    EXPECT_TRUE(kbtest::PortBound(kbtest::Proto::Udp, port, "127.0.0.1"));
    // The socket is bound to one loopback address, so the same port asked about at another does
    // not count.
    EXPECT_FALSE(kbtest::PortBound(kbtest::Proto::Udp, port, "127.0.0.2"));
    EXPECT_FALSE(kbtest::PortBound(kbtest::Proto::Tcp, port)) << "bound but not listening";
    ASSERT_EQ(listen(tcp, 1), 0);
    EXPECT_TRUE(kbtest::WaitPortBound(kbtest::Proto::UdpAndTcp, port, 1000));
    close(udp);
    close(tcp);
    EXPECT_FALSE(kbtest::PortBound(kbtest::Proto::Udp, port));
}

TEST(Ports, RetryOnFreePortTriesAnotherPortAfterAFailedStart) {
    std::vector<int> tried;
    const int port = kbtest::RetryOnFreePort([&](int p) {
        tried.push_back(p);
        // False with one port tried and true with two, so the port returned has to be the second.
        return tried.size() == 2;
    });
    ASSERT_EQ(tried.size(), 2u);
    EXPECT_NE(tried[0], tried[1]);
    EXPECT_EQ(port, tried[1]);
    // A start that fails every time gives 0, not the last port tried.
    EXPECT_EQ(kbtest::RetryOnFreePort([](int) { return false; }, kbtest::Proto::Udp, 1, 3), 0);
}

}  // namespace
