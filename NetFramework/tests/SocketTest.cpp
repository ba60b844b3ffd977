// The select reactor with real loopback sockets, and the socket classes.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Core/NetHandler.h"
#include "Core/NetSock.h"
#include "Core/NetThread.h"
#include "Core/ThreadPool.h"
#include "Socket/GetHostByName.h"
#include "Socket/NetCheck.h"
#include "Socket/SimulatorStream.h"
#include "Socket/Sock.h"
#include "Socket/SockAddr.h"
#include "Socket/SockDgram.h"
#include "Socket/SockManager.h"
#include "Socket/SslAsyncStream.h"
#include "TestHandler.h"
#include "TestUtil.h"
#include "kbtest/Child.h"
#include "kbtest/Ports.h"

using namespace Tarsk::NetFramework;
using kbtest::WaitUntil;
using nftest::Gate;
using nftest::LogCapture;
using nftest::TestHandler;

namespace {

unsigned short LocalPort(CSock& s) {
    CSockAddrStorage a;
    if (s.GetLocalAddr(&a) != 0) return 0;
    return a.GetPort();
}

// A UDP socket on 127.0.0.1 with an ephemeral port.
void OpenUdp(CSockDgram& d) {
    CSockAddrIPv4 local("127.0.0.1", 0);
    ASSERT_EQ(d.Open(&local, true), 0);
}

void SendUdp(unsigned short port, const std::string& payload) {
    CSockDgram tx;
    OpenUdp(tx);
    CSockAddrIPv4 to("127.0.0.1", port);
    ASSERT_EQ(tx.Send(payload.data(), static_cast<unsigned int>(payload.size()), &to),
              static_cast<int>(payload.size()));
}

struct SockState {
    bool found = false;
    unsigned int mask = 0;
    unsigned short revents = 0;
    int setTime = 0;
    bool listed = false;
};

SockState StateOf(int fd) {
    SockState st;
    CThreadPool* pool = CNetThread::GetPool(0);
    SIndex* rec = pool->SockIndex().Search(fd);
    if (!rec) return st;
    SEvent* ev = static_cast<SEvent*>(rec);
    st.found = true;
    st.mask = ev->m_event_mask;
    st.revents = ev->m_revents;
    st.setTime = ev->timer.m_set_time;
    st.listed = CNetSock::m_sock_timer.IsExist(&ev->timer);
    ev->mutex.leave();
    return st;
}

// Waits until the socket's dispatch has finished (record back in the sets).
bool WaitIdle(int fd) {
    return WaitUntil([&] {
        SockState s = StateOf(fd);
        return !s.found || s.revents == 0;
    });
}

// A loopback connection: the listener, the side that connected and the one
// it accepted.
void OpenConnection(CSockAcceptor& acc, CSockStream& client, CSockStream& accepted) {
    CSockAddrIPv4 lo("127.0.0.1", 0);
    ASSERT_EQ(acc.Open(lo), 0);
    CSockAddrIPv4 to("127.0.0.1", LocalPort(acc));
    ASSERT_EQ(client.Connect(to), 0);
    ASSERT_TRUE(WaitUntil([&] { return acc.Accept(accepted) == 0; }));
}

void Finish(TestHandler& h, CSock& s) {
    h.RemoveSock(s);
    h.Close();
    ASSERT_TRUE(WaitUntil([&] { return h.closes.load() == 1; }));
}

}  // namespace

class ReactorTest : public nftest::PoolFixture {};

TEST_F(ReactorTest, UdpInputDispatch) {
    TestHandler h;
    CSockDgram d;
    OpenUdp(d);
    std::string got;
    CSockAddrStorage from;
    h.onInput = [&](int) {
        char buf[2048];
        int n = d.Recv(buf, sizeof(buf), &from);
        if (n > 0) got.assign(buf, static_cast<size_t>(n));
        return 0;
    };
    ASSERT_EQ(h.RegisterSock(d, NF_MASK_READ), 0);
    EXPECT_EQ(h.SockCount(), 1);
    SendUdp(LocalPort(d), "INVITE sip:x SIP/2.0");
    ASSERT_TRUE(WaitUntil([&] { return h.inputs.load() == 1; }));
    ASSERT_TRUE(WaitIdle(d.GetHandle()));
    EXPECT_EQ(got, "INVITE sip:x SIP/2.0");
    char text[64];
    EXPECT_STREQ(from.GetIpStr(text, sizeof(text)), "127.0.0.1");
    EXPECT_EQ(from.GetRealType(), 1);
    Finish(h, d);
    EXPECT_EQ(h.SockCount(), 0);
}

// A brief socket's handler runs while its worker still holds the wait; when
// it hands the wait on, the other sockets are served while its turn goes on.
TEST_F(ReactorTest, BriefSocketHandsTheWaitOnWhenItsTurnGrowsLong) {
    TestHandler briefHandler, otherHandler;
    CSockDgram brief, other;
    OpenUdp(brief);
    OpenUdp(other);
    Gate gate;
    auto drain = [](CSockDgram& d) {
        char buf[64];
        CSockAddrStorage from;
        return d.Recv(buf, sizeof(buf), &from);
    };
    briefHandler.onInput = [&](int) {
        drain(brief);
        CThreadPool::HandOnWait();
        CThreadPool::HandOnWait();  // a second call finds nothing to hand on
        gate.Wait();
        return 0;
    };
    otherHandler.onInput = [&](int) {
        drain(other);
        return 0;
    };
    ASSERT_EQ(briefHandler.RegisterSock(brief, NF_MASK_READ | NF_MASK_BRIEF), 0);
    ASSERT_EQ(otherHandler.RegisterSock(other, NF_MASK_READ), 0);
    SendUdp(LocalPort(brief), "long turn");
    ASSERT_TRUE(gate.WaitWaiting(1));
    SendUdp(LocalPort(other), "meanwhile");
    EXPECT_TRUE(WaitUntil([&] { return otherHandler.inputs.load() == 1; }));
    gate.Open();
    ASSERT_TRUE(WaitIdle(brief.GetHandle()));
    ASSERT_TRUE(WaitIdle(other.GetHandle()));
    // The wait is still served after the turn: the brief socket reads again.
    SendUdp(LocalPort(brief), "again");
    EXPECT_TRUE(WaitUntil([&] { return briefHandler.inputs.load() == 2; }));
    ASSERT_TRUE(WaitIdle(brief.GetHandle()));
    Finish(briefHandler, brief);
    Finish(otherHandler, other);
}

TEST_F(ReactorTest, TcpConnectAcceptEchoAndUrgentData) {
    TestHandler server, conn, client;
    CSockAcceptor acc;
    CSockAddrIPv4 any("127.0.0.1", 0);
    ASSERT_EQ(acc.Open(any), 0);
    unsigned short port = LocalPort(acc);
    CSockStream accepted;
    server.onInput = [&](int) {
        CSockAddrStorage peer;
        EXPECT_EQ(acc.Accept(accepted, &peer), 0);
        EXPECT_EQ(conn.RegisterSock(accepted, NF_MASK_READ | NF_MASK_EXCEPT), 0);
        return 0;
    };
    std::mutex echoMutex;
    std::string echoed;
    conn.onInput = [&](int) {
        char buf[256];
        int n = accepted.Recv(buf, sizeof(buf));
        if (n > 0) accepted.Send(buf, static_cast<unsigned int>(n));
        return 0;
    };
    std::atomic<int> oob{0};
    conn.onException = [&](int fd) {
        char c;
        if (recv(fd, &c, 1, MSG_OOB) == 1) ++oob;
        return 0;
    };
    ASSERT_EQ(server.RegisterSock(acc, NF_MASK_READ), 0);

    CSockStream cs;
    CSockAddrIPv4 to("127.0.0.1", port);
    ASSERT_EQ(cs.Connect(to), 0);
    std::atomic<int> status{1};
    client.onOutput = [&](int) {
        status = cs.GetConnectStatus();
        client.UnregisterSock(cs, NF_MASK_WRITE);
        return 0;
    };
    client.onInput = [&](int) {
        char buf[256];
        int n = cs.Recv(buf, sizeof(buf));
        std::lock_guard<std::mutex> l(echoMutex);
        if (n > 0) echoed.append(buf, static_cast<size_t>(n));
        return 0;
    };
    ASSERT_EQ(client.RegisterSock(cs, NF_MASK_READ | NF_MASK_WRITE), 0);
    ASSERT_TRUE(WaitUntil([&] { return status.load() == 0; }));
    ASSERT_TRUE(WaitUntil([&] { return conn.SockCount() == 1; }));
    ASSERT_EQ(cs.Send("hello", 5), 5);
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> l(echoMutex);
        return echoed == "hello";
    }));
    // Urgent data puts the connection in the exception set.
    ASSERT_EQ(send(cs.GetHandle(), "!", 1, MSG_OOB), 1);
    ASSERT_TRUE(WaitUntil([&] { return oob.load() == 1; }));
    EXPECT_GE(conn.exceptions.load(), 1);
    Finish(client, cs);
    Finish(conn, accepted);
    Finish(server, acc);
}

TEST_F(ReactorTest, ResultToTimeoutTable) {
    struct Case {
        int result;
        int registeredUs;
        int expectSetTime;
        bool expectListed;
    } cases[] = {
        {2000000, 0, 2000, true},  // positive: new time-out in us, kept in ms
        {500, 300000, 0, false},   // truncates to 0 ms: cancelled
        {-1, 300000, 0, false},    // negative: cancelled
        {0, 300000, 300, true},    // 0: the registered one stays
        {0, 0, 0, false},          // 0 without a registered one: nothing armed
        {0, 999, 0, false},        // 999 us is 0 ms: never armed
    };
    for (const Case& c : cases) {
        TestHandler h;
        CSockDgram d;
        OpenUdp(d);
        h.onInput = [&](int) {
            char buf[64];
            d.Recv(buf, sizeof(buf));
            return c.result;
        };
        ASSERT_EQ(h.RegisterSock(d, NF_MASK_READ, c.registeredUs), 0);
        SendUdp(LocalPort(d), "x");
        ASSERT_TRUE(WaitUntil([&] { return h.inputs.load() == 1; }));
        ASSERT_TRUE(WaitIdle(d.GetHandle()));
        SockState st = StateOf(d.GetHandle());
        EXPECT_TRUE(st.found);
        EXPECT_EQ(st.mask, NF_MASK_READ);
        EXPECT_EQ(st.setTime, c.expectSetTime) << c.result;
        EXPECT_EQ(st.listed, c.expectListed) << c.result;
        Finish(h, d);
    }
}

TEST_F(ReactorTest, RegisterUnregisterAndProtect) {
    TestHandler a, b;
    CSockDgram d;
    OpenUdp(d);
    int fd = d.GetHandle();
    ASSERT_EQ(a.RegisterSock(d, NF_MASK_READ | NF_MASK_PROTECT, 400000), 0);
    LogCapture log;
    EXPECT_EQ(b.RegisterSock(d, NF_MASK_WRITE), -1);
    EXPECT_EQ(b.UnregisterSock(d, NF_MASK_READ), -1);
    EXPECT_EQ(b.RemoveSock(d), -1);
    EXPECT_TRUE(log.Has("modify a protected socket event failed"));
    EXPECT_TRUE(log.Has("unregister a protected socket event failed"));
    EXPECT_TRUE(log.Has("remove a protected socket failed"));
    // Registration only adds bits; Write is reported at once on a UDP socket.
    a.onOutput = [&](int) { return 0; };
    ASSERT_EQ(a.UnregisterSock(d, NF_MASK_PROTECT), 0);
    ASSERT_EQ(a.RegisterSock(d, NF_MASK_WRITE, 400000), 0);
    ASSERT_TRUE(WaitUntil([&] { return a.outputs.load() >= 1; }));
    ASSERT_EQ(a.UnregisterSock(d, NF_MASK_READ), 0);
    ASSERT_TRUE(WaitIdle(fd));
    SockState st = StateOf(fd);
    EXPECT_EQ(st.mask & (NF_MASK_READ | NF_MASK_WRITE), NF_MASK_WRITE);
    EXPECT_TRUE(st.listed);
    ASSERT_EQ(a.UnregisterSock(d, NF_MASK_WRITE), 0);
    ASSERT_TRUE(WaitIdle(fd));
    st = StateOf(fd);
    EXPECT_EQ(st.mask & (NF_MASK_READ | NF_MASK_WRITE), 0u);
    EXPECT_FALSE(st.listed);
    // Invalid descriptors.
    CSock none;
    EXPECT_EQ(a.RegisterSock(none, NF_MASK_READ), -1);
    EXPECT_TRUE(log.Has("RegisterSock sock fd error, fd: -1"));
    EXPECT_TRUE(log.Has("CNetSock Register an invalid sock"));
    Finish(a, d);
    b.Close();
    ASSERT_TRUE(WaitUntil([&] { return b.closes.load() == 1; }));
}

TEST_F(ReactorTest, RemoveInsideInputAndReRegisterCancelsRemoval) {
    TestHandler h;
    CSockDgram d;
    OpenUdp(d);
    int fd = d.GetHandle();
    std::atomic<int> removeRc{1};
    bool reRegister = false;
    h.onInput = [&](int) {
        char buf[64];
        d.Recv(buf, sizeof(buf));
        removeRc = h.RemoveSock(d);
        if (reRegister) h.RegisterSock(d, NF_MASK_READ);
        return 2000000;  // ignored after a removal
    };
    ASSERT_EQ(h.RegisterSock(d, NF_MASK_READ), 0);
    SendUdp(LocalPort(d), "a");
    ASSERT_TRUE(WaitUntil([&] { return h.inputs.load() == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return !StateOf(fd).found; }));
    EXPECT_EQ(removeRc.load(), 0);
    EXPECT_EQ(h.SockCount(), 0);
    // The same, but registered again before handle_input returns.
    reRegister = true;
    ASSERT_EQ(h.RegisterSock(d, NF_MASK_READ), 0);
    SendUdp(LocalPort(d), "b");
    ASSERT_TRUE(WaitUntil([&] { return h.inputs.load() == 2; }));
    ASSERT_TRUE(WaitIdle(fd));
    SockState st = StateOf(fd);
    EXPECT_TRUE(st.found);
    EXPECT_EQ(st.mask, NF_MASK_READ);
    EXPECT_EQ(st.setTime, 0);  // the result after the removal counted as 0
    EXPECT_EQ(h.SockCount(), 1);
    SendUdp(LocalPort(d), "c");
    ASSERT_TRUE(WaitUntil([&] { return h.inputs.load() == 3; }));
    ASSERT_TRUE(WaitIdle(fd));
    Finish(h, d);
}

TEST_F(ReactorTest, ReadAndWriteTimeouts) {
    TestHandler h;
    CSockDgram d;
    OpenUdp(d);
    ASSERT_EQ(h.RegisterSock(d, NF_MASK_READ, 40000), 0);
    ASSERT_TRUE(WaitUntil([&] { return h.inTimeouts.load() == 1; }));
    ASSERT_TRUE(WaitIdle(d.GetHandle()));
    SockState st = StateOf(d.GetHandle());
    EXPECT_TRUE(st.found);  // still registered, without a time-out
    EXPECT_FALSE(st.listed);
    Tarsk::Infra::CThread::sleep(100);
    EXPECT_EQ(h.inTimeouts.load(), 1);
    Finish(h, d);

    // A connection whose send buffer is full stays unwritable.
    TestHandler w;
    CSockAcceptor acc;
    CSockStream cs, peer;
    OpenConnection(acc, cs, peer);
    cs.SetSockSendBuf(4096);
    peer.SetSockRecvBuf(4096);
    std::string chunk(4096, 'x');
    // Fill until the peer's window and our buffer stay full.
    int idle = 0;
    for (int i = 0; i < 100000 && idle < 5; ++i) {
        if (cs.Send(chunk.data(), static_cast<unsigned int>(chunk.size())) > 0) {
            idle = 0;
        } else {
            ++idle;
            Tarsk::Infra::CThread::sleep(10);
        }
    }
    ASSERT_EQ(w.RegisterSock(cs, NF_MASK_WRITE, 40000), 0);
    ASSERT_TRUE(WaitUntil([&] { return w.outTimeouts.load() == 1; })) << "outputs " << w.outputs.load();
    EXPECT_EQ(w.inTimeouts.load(), 0);
    Finish(w, cs);
}

TEST_F(ReactorTest, SocketOfClosedOwnerIsDroppedNotSpun) {
    CSockDgram d;
    OpenUdp(d);
    int fd = d.GetHandle();
    LogCapture log;
    {
        TestHandler h;
        ASSERT_EQ(h.RegisterSock(d, NF_MASK_READ), 0);
        h.Close();  // closed without removing its socket
        ASSERT_TRUE(WaitUntil([&] { return h.closes.load() == 1; }));
    }
    EXPECT_TRUE(log.Has("some sockets registered on obj"));
    long long before = CNetThread::GetPool(0)->EventCount();
    SendUdp(LocalPort(d), "nobody listens");
    ASSERT_TRUE(WaitUntil([&] { return !StateOf(fd).found; }));
    EXPECT_TRUE(log.Has("of a closed handler"));
    Tarsk::Infra::CThread::sleep(100);
    // Only heartbeats and the one dispatch, not a spinning worker.
    EXPECT_LT(CNetThread::GetPool(0)->EventCount() - before, 200);
}

// select() can watch only descriptors below FD_SETSIZE (1024), and FD_SET on
// one beyond would write past the set: the last descriptor it can watch is
// served, the first one beyond is refused.
TEST_F(ReactorTest, DescriptorAtTheSelectLimitRefused) {
    struct rlimit rl;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &rl), 0);
    if (rl.rlim_cur < 1100) {
        rl.rlim_cur = rl.rlim_max < 1100 ? rl.rlim_max : 1100;
        setrlimit(RLIMIT_NOFILE, &rl);
    }
    if (rl.rlim_cur < 1100) GTEST_SKIP() << "descriptor limit too low";
    ASSERT_EQ(FD_SETSIZE, 1024);
    struct Case {
        int fd;
        bool served;
    } cases[] = {{1023, true}, {1024, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fd);
        CSockDgram d;
        OpenUdp(d);
        ASSERT_EQ(dup2(d.GetHandle(), c.fd), c.fd);
        CSock sock(c.fd, SOCK_TYPE_DGRAM);
        std::atomic<int> readFrom{-1};
        TestHandler h;
        h.onInput = [&](int fd) {
            char buf[64];
            if (recv(fd, buf, sizeof(buf), 0) > 0) readFrom = fd;
            return 0;
        };
        LogCapture log;
        EXPECT_EQ(h.RegisterSock(sock, NF_MASK_READ), c.served ? 0 : -1);
        EXPECT_EQ(log.Has("beyond the select limit"), !c.served);
        EXPECT_EQ(StateOf(c.fd).found, c.served);
        if (c.served) {
            SendUdp(LocalPort(d), "at the limit");
            EXPECT_TRUE(WaitUntil([&] { return readFrom.load() == c.fd; }));
            h.RemoveSock(sock);
        }
        h.Close();
        ASSERT_TRUE(WaitUntil([&] { return h.closes.load() == 1; }));
    }
}

TEST_F(ReactorTest, ClosedRegisteredDescriptorDoesNotStopTheReactor) {
    TestHandler h;
    CSockDgram stale, live;
    OpenUdp(stale);
    OpenUdp(live);
    // A high number that no new socket of this test will reuse.
    int hi = dup2(stale.GetHandle(), 1000);
    ASSERT_EQ(hi, 1000);
    CSock staleSock(hi, SOCK_TYPE_DGRAM);
    h.onInput = [&](int fd) {
        char buf[64];
        if (fd == live.GetHandle()) live.Recv(buf, sizeof(buf));
        return 0;
    };
    ASSERT_EQ(h.RegisterSock(staleSock, NF_MASK_READ), 0);
    ASSERT_EQ(h.RegisterSock(live, NF_MASK_READ), 0);
    LogCapture log;
    close(hi);  // closed behind the reactor's back: select() fails with EBADF
    SendUdp(LocalPort(live), "still served");
    ASSERT_TRUE(WaitUntil([&] { return h.inputs.load() >= 1; }));
    EXPECT_TRUE(WaitUntil([&] { return log.Has("closed descriptor 1000 dropped from the select sets"); }));
    h.RemoveSock(staleSock);
    staleSock.Detach();
    Finish(h, live);
}

// A socket taken out of the reactor and closed has let go of its address
// when the close returns, though a worker was waiting in select() on it (the
// kernel holds what select() watches until it returns): a listener moved
// back to its port binds again at once, round after round.
TEST_F(ReactorTest, ARemovedSocketLetsGoOfItsPortWhenClosed) {
    const int port = kbtest::FreePort(kbtest::Proto::UdpAndTcp);
    ASSERT_NE(port, 0);
    CSockAddrIPv4 at("127.0.0.1", static_cast<unsigned short>(port));
    // A datagram to the probe makes the reactor turn: the wait after that
    // turn watches every socket registered before the datagram was sent.
    TestHandler probeHandler, h;
    CSockDgram probe;
    OpenUdp(probe);
    probeHandler.onInput = [&](int) {
        char buf[16];
        probe.Recv(buf, sizeof(buf));
        return 0;
    };
    ASSERT_EQ(probeHandler.RegisterSock(probe, NF_MASK_READ), 0);
    for (int round = 0; round < 100; ++round) {
        CSockDgram udp;
        CSockAcceptor tcp;
        // No SO_REUSEADDR on the datagram socket: with it, a second socket
        // would share a port still held.
        ASSERT_EQ(udp.Open(&at, false), 0) << "UDP, round " << round;
        ASSERT_EQ(tcp.Open(at), 0) << "TCP, round " << round;
        ASSERT_EQ(h.RegisterSock(udp, NF_MASK_READ), 0);
        ASSERT_EQ(h.RegisterSock(tcp, NF_MASK_READ), 0);
        SendUdp(LocalPort(probe), "turn");
        ASSERT_TRUE(WaitUntil([&] { return probeHandler.inputs.load() == round + 1; }));
        ASSERT_TRUE(WaitUntil(kbtest::AThreadWaitsInSelect));
        EXPECT_EQ(h.RemoveSock(udp), 0);
        EXPECT_EQ(h.RemoveSock(tcp), 0);
        EXPECT_EQ(udp.Close(), 0);
        EXPECT_EQ(tcp.Close(), 0);
    }
    h.Close();
    ASSERT_TRUE(WaitUntil([&] { return h.closes.load() == 1; }));
    Finish(probeHandler, probe);
}

namespace {

// Peers that keep a port busy until they are stopped: one thread sends
// datagrams to it, another connects to it and resets each connection at once
// (no TIME_WAIT piles up on either side).
class PortTraffic {
public:
    explicit PortTraffic(int port) : m_to(kbtest::Loopback(port)) {
        m_threads.emplace_back([this] { Send(); });
        m_threads.emplace_back([this] { Connect(); });
    }
    ~PortTraffic() {
        m_stop = true;
        for (std::thread& t : m_threads) t.join();
    }

private:
    const sockaddr* To() const { return reinterpret_cast<const sockaddr*>(&m_to); }
    void Send() {
        const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        while (!m_stop) sendto(s, "flood", 5, MSG_DONTWAIT, To(), sizeof m_to);
        close(s);
    }
    void Connect() {
        const linger reset{1, 0};
        while (!m_stop) {
            const int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            setsockopt(s, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            connect(s, To(), sizeof m_to);
            close(s);
        }
    }

    const sockaddr_in m_to;
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// Opens a socket on the port, again and again (bounded) while the port is
// held; how many opens failed is added to failures.
template <class Open, class Sock>
bool OpenWhenFree(Open open, Sock& sock, int& failures) {
    if (open() == 0) return true;
    ++failures;
    return WaitUntil([&] {
        sock.Close();
        return open() == 0;
    });
}

}  // namespace

// A socket removed while its handler runs, with peers sending to its port and
// connecting to it: the removal returns once the handler has returned (its
// recv or accept holds the socket open, and past the owner's close it would
// use a descriptor number that the next open is given). The close then lets
// the port go at once, and the next round binds it again at the first try.
TEST_F(ReactorTest, ARemovalUnderTrafficWaitsForTheRunningHandler) {
    const int port = kbtest::FreePort(kbtest::Proto::UdpAndTcp);
    ASSERT_NE(port, 0);
    CSockAddrIPv4 at("127.0.0.1", static_cast<unsigned short>(port));
    TestHandler h;
    std::atomic<int> running{0}, tcpFd{-1};
    std::atomic<bool> removing{false};
    // Each run waits for the removal to begin, then takes in what the peers
    // sent, as a handler that a removal finds at work.
    h.onInput = [&](int fd) {
        ++running;
        WaitUntil([&] { return removing.load(); }, 2000);
        const linger reset{1, 0};
        for (int i = 0; i < 256; ++i) {
            char buf[16];
            if (fd != tcpFd.load()) {
                if (recv(fd, buf, sizeof buf, MSG_DONTWAIT) < 0) break;
                continue;
            }
            const int c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) break;
            setsockopt(c, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            close(c);
        }
        --running;
        return 0;
    };
    const int rounds = 1000;
    int udpInUse = 0, tcpInUse = 0, stillRunning = 0;
    {
        PortTraffic traffic(port);
        for (int round = 0; round < rounds; ++round) {
            CSockDgram udp;
            CSockAcceptor tcp;
            // No SO_REUSEADDR on the datagram socket: with it, a second
            // socket would share a port still held.
            ASSERT_TRUE(OpenWhenFree([&] { return udp.Open(&at, false); }, udp, udpInUse))
                << "UDP port free, round " << round;
            ASSERT_TRUE(OpenWhenFree([&] { return tcp.Open(at); }, tcp, tcpInUse))
                << "TCP port free, round " << round;
            tcpFd = tcp.GetHandle();
            removing = false;
            ASSERT_EQ(h.RegisterSock(udp, NF_MASK_READ), 0);
            ASSERT_EQ(h.RegisterSock(tcp, NF_MASK_READ), 0);
            ASSERT_TRUE(WaitUntil([&] { return running.load() > 0; })) << "a handler run, round " << round;
            removing = true;
            EXPECT_EQ(h.RemoveSock(udp), 0);
            EXPECT_EQ(h.RemoveSock(tcp), 0);
            if (running.load() != 0) ++stillRunning;
            EXPECT_EQ(udp.Close(), 0);
            EXPECT_EQ(tcp.Close(), 0);
        }
    }
    EXPECT_EQ(stillRunning, 0) << "rounds of " << rounds << " where a handler still ran after its removal";
    EXPECT_EQ(udpInUse, 0) << "UDP opens of " << rounds << " that found the port still held";
    EXPECT_EQ(tcpInUse, 0) << "TCP opens of " << rounds << " that found the port still held";
    h.Close();
    ASSERT_TRUE(WaitUntil([&] { return h.closes.load() == 1; }));
}

// Two handlers that remove each other's socket while both run: each removal
// would wait for the other's run, which waits for it, so the second one to
// come does not wait (nor does a handler that removes its own socket). Both
// runs end.
TEST_F(ReactorTest, HandlersRemovingEachOthersSocketsDoNotWaitForEachOther) {
    TestHandler a, b;
    CSockDgram da, db;
    OpenUdp(da);
    OpenUdp(db);
    std::atomic<int> running{0}, done{0};
    auto removeOther = [&](TestHandler& other, CSockDgram& sock) {
        return [&running, &done, o = &other, s = &sock](int fd) {
            char buf[16];
            recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            ++running;
            WaitUntil([&] { return running.load() == 2; });
            EXPECT_EQ(o->RemoveSock(*s), 0);
            ++done;
            return 0;
        };
    };
    a.onInput = removeOther(b, db);
    b.onInput = removeOther(a, da);
    ASSERT_EQ(a.RegisterSock(da, NF_MASK_READ), 0);
    ASSERT_EQ(b.RegisterSock(db, NF_MASK_READ), 0);
    SendUdp(LocalPort(da), "a");
    SendUdp(LocalPort(db), "b");
    if (!WaitUntil([&] { return done.load() == 2; }, 10000)) {
        // The workers are stuck for good: no teardown could end.
        ADD_FAILURE() << "both handlers' removals returned (" << done.load() << " of 2 did)";
        fflush(stdout);
        std::_Exit(1);
    }
    EXPECT_FALSE(StateOf(da.GetHandle()).found);
    EXPECT_FALSE(StateOf(db.GetHandle()).found);
    a.Close();
    b.Close();
    ASSERT_TRUE(WaitUntil([&] { return a.closes.load() == 1 && b.closes.load() == 1; }));
}

// A program that the host starts by fork and exec holds none of the
// framework's descriptors: no socket of any kind (so no port stays taken by
// the child once the framework closes it) and not the reactor's pipe.
class ForkedProgramTest : public nftest::PoolFixture {
protected:
    kbtest::NewDescriptors descriptors;  // made before the pool
};

TEST_F(ForkedProgramTest, HoldsNoneOfTheFrameworksDescriptors) {
    CSockDgram udp;
    OpenUdp(udp);
    CSockAcceptor acceptor;
    CSockStream client, accepted;
    OpenConnection(acceptor, client, accepted);
    const std::set<std::string> made = descriptors.Opened();
    EXPECT_EQ(kbtest::CountOf(made, "socket:"), 4u);
    EXPECT_GE(kbtest::CountOf(made, "pipe:"), 1u);
    std::string held;
    ASSERT_TRUE(descriptors.HeldByAForkedProgram(held));
    EXPECT_EQ(held, "");
}

// ---- socket classes ------------------------------------------------------------

TEST(SockStream, DataCallsAndPeerClose) {
    CSockAcceptor acc;
    CSockStream cs, peer;
    OpenConnection(acc, cs, peer);
    char buf[16];
    EXPECT_EQ(peer.Recv(buf, sizeof(buf)), 0);  // nothing yet: would block
    LogCapture log;
    EXPECT_EQ(cs.Send(nullptr, 5), -1);
    EXPECT_EQ(cs.Send("x", 0), -1);
    EXPECT_TRUE(log.Has("send failed! buf["));
    iovec iov[2000];
    static char byte = 'v';
    for (auto& v : iov) {
        v.iov_base = &byte;
        v.iov_len = 1;
    }
    EXPECT_EQ(cs.WriteV(iov, 2000), 1024);
    ASSERT_TRUE(WaitUntil([&] {
        char big[2048];
        static int total = 0;
        int n = peer.Recv(big, sizeof(big));
        if (n > 0) total += n;
        return total == 1024;
    }));
    cs.Close();
    ASSERT_TRUE(WaitUntil([&] {
        int n = peer.Recv(buf, sizeof(buf));
        return n == -1 && errno == ECONNRESET;
    }));
    EXPECT_EQ(cs.GetType(), SOCK_TYPE_STREAM);
    EXPECT_EQ(acc.GetType(), SOCK_TYPE_ACCEPTOR);
}

TEST(SockStream, ConnectChecksAndRefusedConnect) {
    CSockStream s;
    CSockAddrIPv4 v4("127.0.0.1", 9);
    CSockAddrIPv6 v6("::1", 9);
    LogCapture log;
    EXPECT_EQ(s.Connect(v4, &v6), -1);
    EXPECT_TRUE(log.Has("SockAddr local type[2] error"));
    EXPECT_FALSE(s.IsValid());
    // A port with no listener: the non-blocking connect is under way, then refused.
    CSockAcceptor acc;
    CSockAddrIPv4 lo("127.0.0.1", 0);
    ASSERT_EQ(acc.Open(lo), 0);
    unsigned short port = LocalPort(acc);
    acc.Close();
    CSockAddrIPv4 dead("127.0.0.1", port);
    int rc = s.Connect(dead);
    if (rc == 0) {
        fd_set w;
        FD_ZERO(&w);
        FD_SET(s.GetHandle(), &w);
        timeval tv{2, 0};
        ASSERT_EQ(select(s.GetHandle() + 1, nullptr, &w, nullptr, &tv), 1);
        EXPECT_EQ(s.GetConnectStatus(), -2);
    }
    // synConnect leaves a non-blocking object non-blocking.
    CSockAcceptor acc2;
    ASSERT_EQ(acc2.Open(lo), 0);
    CSockAddrIPv4 to("127.0.0.1", LocalPort(acc2));
    CSockStream sc;
    EXPECT_EQ(sc.synConnect(to, nullptr, 1000), 0);
    EXPECT_FALSE(sc.GetBlockOpt());
    EXPECT_NE(fcntl(sc.GetHandle(), F_GETFL) & O_NONBLOCK, 0);
    // Re-opening closes the old descriptor through the manager.
    int old = sc.GetHandle();
    EXPECT_EQ(sc.Connect(to), 0);
    SocketStatusPtr st;
    if (sc.GetHandle() != old) {
        EXPECT_EQ(CSockManager::instance()->findValueByFD(old, st), -1);
    }
}

TEST(SockStream, SharedDescriptorStatusAndOptions) {
    CSockAcceptor acc;
    CSockAddrIPv4 lo("127.0.0.1", 0);
    ASSERT_EQ(acc.Open(lo), 0);
    CSockStream a, b;
    CSockAddrIPv4 to("127.0.0.1", LocalPort(acc));
    ASSERT_EQ(a.Connect(to), 0);
    int fd = a.GetHandle();
    LogCapture log;
    EXPECT_EQ(b.Attach(fd), 0);
    EXPECT_EQ(b.Attach(fd), -1);  // already holds one
    EXPECT_EQ(a.Close(), 0);
    EXPECT_EQ(b.SetSockRecvBuf(65536), -1);
    EXPECT_EQ(b.Close(), -1);
    EXPECT_TRUE(log.Has("is INVALID"));
    b.Detach();
    // A descriptor nobody recorded.
    int raw = socket(AF_INET, SOCK_STREAM, 0);
    CSockStream c;
    EXPECT_EQ(c.Attach(raw), 0);
    EXPECT_TRUE(log.Has("Externally created sockfd"));
    EXPECT_EQ(c.SetSockQos(256), -1);
    EXPECT_EQ(c.SetSockQos(-1), -1);
    EXPECT_TRUE(log.Has("SetSockQos failed! Invalid parameter"));
    EXPECT_EQ(c.SetSockQos(46), 0);
    EXPECT_EQ(c.SetSockPriority(1), -1);
    EXPECT_EQ(c.SetSockNoDelay(true), 0);
    EXPECT_GT(c.GetSockRecvBuf(), 0);
}

TEST(SockAcceptor, AcceptEdges) {
    CSockAcceptor acc;
    CSockAddrIPv4 lo("127.0.0.1", 0);
    ASSERT_EQ(acc.Open(lo), 0);
    int first = acc.GetHandle();
    ASSERT_EQ(acc.Open(lo), 0);  // re-open closes the first
    (void)first;
    LogCapture log;
    CSockStream s;
    EXPECT_EQ(acc.Accept(s), -1);  // nothing pending: no log line
    EXPECT_FALSE(log.Has("accept failed"));
    CSockStream client;
    CSockAddrIPv4 to("127.0.0.1", LocalPort(acc));
    ASSERT_EQ(client.Connect(to), 0);
    // A stream that already holds a descriptor is refused before accepting,
    // so the pending connection is not lost.
    CSockStream busy;
    ASSERT_EQ(busy.Connect(to), 0);
    Tarsk::Infra::CThread::sleep(20);
    EXPECT_EQ(acc.Accept(busy), -1);
    CSockAddrIPv4 peer;
    ASSERT_TRUE(WaitUntil([&] { return acc.Accept(s, &peer) == 0; }));
    char text[32];
    EXPECT_STREQ(peer.GetIpStr(text, sizeof(text)), "127.0.0.1");
    ListenStatusPtr ls;
    EXPECT_EQ(CSockManager::instance()->findValueByListenFD(acc.GetHandle(), ls), 0);
    EXPECT_EQ(ls->rec()->port, LocalPort(acc));
}

TEST(SockDgram, OpenSendRecvEdges) {
    LogCapture log;
    CSockDgram d;
    EXPECT_EQ(d.Open(nullptr, true), -1);
    EXPECT_TRUE(log.Has("open failed!Invalid parameter"));
    EXPECT_EQ(d.Open(nullptr), 0);  // unbound IPv4
    EXPECT_EQ(d.Send("x", 1), -1);  // neither destination nor fixed remote
    EXPECT_TRUE(log.Has("remote is null"));
    CSockAddrIPv4 zero("127.0.0.1", 0);
    EXPECT_EQ(d.Open(&zero, true), 0);  // port 0: no SO_REUSEADDR, ephemeral port
    int reuse = 0;
    socklen_t len = sizeof(reuse);
    getsockopt(d.GetHandle(), SOL_SOCKET, SO_REUSEADDR, &reuse, &len);
    EXPECT_EQ(reuse, 0);
    EXPECT_NE(LocalPort(d), 0);
    // Empty datagram and an IPv6 source into an IPv4 object.
    CSockDgram six;
    CSockAddrIPv6 lo6("::1", 0);
    ASSERT_EQ(six.Open(&lo6), 0);
    unsigned short port6 = LocalPort(six);
    CSockDgram tx6;
    ASSERT_EQ(tx6.Open(&lo6), 0);
    CSockAddrIPv6 to6("::1", port6);
    ASSERT_EQ(tx6.Send("abc", 3, &to6), 3);
    CSockAddrIPv4 wrong("1.2.3.4", 7);
    char buf[16];
    ASSERT_TRUE(WaitUntil([&] { return six.Recv(buf, sizeof(buf), &wrong) == 3; }));
    EXPECT_TRUE(log.Has("a ipv6 address can not put into CSockAddrIPv4"));
    EXPECT_EQ(wrong.GetPort(), 7);
    sockaddr_in6 dst{};
    to6.GetAddr(reinterpret_cast<sockaddr*>(&dst));
    ASSERT_EQ(sendto(tx6.GetHandle(), "", 0, 0, reinterpret_cast<sockaddr*>(&dst), sizeof(dst)), 0);
    Tarsk::Infra::CThread::sleep(10);
    EXPECT_EQ(six.Recv(buf, sizeof(buf)), 0);
    EXPECT_EQ(six.SetMulticastFilter(static_cast<const char**>(nullptr), 0, 0), -1);
    EXPECT_EQ(six.SetMulticastLoop(true), -1);
    EXPECT_TRUE(log.Has("multicast addr"));
}

TEST(SockDgram, BroadcastRuleAndConnect) {
    struct Case {
        const char* ip;
        bool broadcast;
    } cases[] = {{"255.255.255.255", true}, {"127.0.0.15", false}, {"127.0.0.1", false}};
    for (const Case& c : cases) {
        CSockDgram d;
        ASSERT_EQ(d.Open(nullptr), 0);
        CSockAddrIPv4 remote(c.ip, 5060);
        // A UDP connect only fixes the peer; nothing is sent.
        EXPECT_EQ(d.SetRemote(&remote), 0) << c.ip;
        EXPECT_EQ(d.IsBroadcastRemote(), c.broadcast) << c.ip;
        int on = 0;
        socklen_t len = sizeof(on);
        getsockopt(d.GetHandle(), SOL_SOCKET, SO_BROADCAST, &on, &len);
        EXPECT_EQ(on != 0, c.broadcast) << c.ip;
    }
}

TEST(SockDgram, Ipv6OpenWithUnresolvableTextFails) {
    // The resolver answers nothing (no lookup leaves the machine).
    CGetHostByName::SetResolverForTest([](const char*, const addrinfo*, addrinfo**) { return EAI_NONAME; });
    CSockAddrStorage local;
    EXPECT_EQ(local.SetIp("bad:name"), -1);
    local.SetPort(0);
    CSockDgram d;
    EXPECT_EQ(d.Open(&local), -1);  // never the wildcard address
    CSockAddrIPv6 wild("::1", 0);
    EXPECT_EQ(d.Open(&wild), 0);
    CGetHostByName::SetResolverForTest(nullptr);
    CGetHostByName::Destroy();
}

TEST(SslSockets, RefuseEverything) {
    LogCapture log;
    CSslAsyncStream s;
    CSslAsyncAcceptor a;
    EXPECT_EQ(log.Count("The NetFramework version is not support ssl!"), 2);
    CSockAddrIPv4 addr("127.0.0.1", 5061);
    char buf[4];
    int opt = 0, len = 0;
    EXPECT_EQ(s.Connect(addr, nullptr), -1);
    EXPECT_EQ(s.GetConnectStatus(), -4);
    EXPECT_EQ(s.Send("x", 1), -1);
    EXPECT_EQ(s.Recv(buf, 4), -1);
    EXPECT_EQ(s.WriteV(nullptr, 0), -1);
    EXPECT_EQ(s.Send_n("x", 1, 10), -1);
    EXPECT_EQ(s.Recv_n(buf, 4, 10), -1);
    EXPECT_EQ(s.Peek(), -1);
    EXPECT_EQ(s.SetOption(0, 0, nullptr), -1);
    EXPECT_EQ(s.SetOption(0, 0, nullptr, 0), -1);
    EXPECT_EQ(s.GetOption(0, opt, nullptr, len), -1);
    EXPECT_EQ(s.SetSockRecvBuf(1), -1);
    EXPECT_EQ(s.GetSockRecvBuf(), -1);
    EXPECT_EQ(s.SetSockSendBuf(1), -1);
    EXPECT_EQ(s.GetSockSendBuf(), -1);
    EXPECT_EQ(s.SetPemPath("x"), -1);
    EXPECT_EQ(a.Open(addr), -1);
    EXPECT_EQ(a.SetBacklog(5), -1);
    EXPECT_EQ(a.Accept(nullptr), nullptr);
    EXPECT_EQ(a.SetPemPath("x"), -1);
    EXPECT_EQ(a.SetOption(0, 0, nullptr), -1);
    EXPECT_EQ(a.SetOption(0, 0, nullptr, 0), -1);
    a.SetCertVerityPeer(true);
    EXPECT_EQ(log.Count("The NetFramework version is not support ssl!"), 2 + 23);
    EXPECT_EQ(s.GetType(), SOCK_TYPE_SSL);
    EXPECT_EQ(s.Close(), -1);
}

TEST(SimulatorStream, BudgetPerWindow) {
    Tarsk::Infra::Testing::SetClock([] { return uint64_t(10000000); });
    CSimulatorStream sim;
    char data[1500] = {};
    EXPECT_EQ(sim.Send(data, 10), 0);  // no budget yet
    sim.SetBandWidth(4096);
    EXPECT_EQ(sim.Send(data, 10), 0);
    sim.SetBandWidth(1);
    EXPECT_EQ(sim.Send(data, 1000), 1000);
    uint64_t now = 10000000;
    Tarsk::Infra::Testing::SetClock([&] { return now; });
    CSimulatorStream s2;
    s2.SetBandWidth(1);  // 131072 bytes per window
    int total = 0;
    while (total < 131072) {
        int n = s2.Send(data, sizeof(data));
        ASSERT_GT(n, 0);
        total += n;
    }
    EXPECT_EQ(s2.Send(data, 10), 0);
    now += 1001000;
    EXPECT_EQ(s2.Send(data, 10), 10);
    iovec v[3] = {{data, 500}, {data, 500}, {data, 500}};
    EXPECT_EQ(s2.WriteV(v, 3), 1500);
    EXPECT_EQ(s2.WriteV(nullptr, 1), -1);
    Tarsk::Infra::Testing::SetClock(nullptr);
}

TEST(SockManager, DuplicatesAndListenQueueCheck) {
    LogCapture log;
    CSockManager* m = CSockManager::instance();
    SocketStatusPtr a(new CSocketStatus(900)), b(new CSocketStatus(900));
    m->insertValueByFD(900, a);
    m->insertValueByFD(900, b);
    EXPECT_EQ(log.Count("already exists in the MapFdStatus"), 1);
    SocketStatusPtr out;
    ASSERT_EQ(m->findValueByFD(900, out), 0);
    EXPECT_EQ(out.get(), b.get());
    m->deleteValueByFD(900);
    CSock plain;
    m->updateValueBySock(&plain, a);
    EXPECT_EQ(m->findValueBySock(&plain, out), -1);
    CSockStream fresh;
    EXPECT_EQ(m->findValueBySock(&fresh, out), -1);
    EXPECT_TRUE(log.Has("sockStatus is NULL!"));

    ListenStatusPtr ls(new CListenSocketStatus(901, 15060, 1));
    m->insertValueByListenFD(901, ls);
    for (int q : {3, 4, 5}) m->findValueByPort(15060, static_cast<unsigned int>(q));
    EXPECT_EQ(log.Count("maybe not accept in time, the rxq is :5"), 1);
    EXPECT_TRUE(ls->rec()->stalled);
    m->findValueByPort(15060, 2);  // shrinking: sampling starts over
    EXPECT_FALSE(ls->rec()->stalled);
    EXPECT_EQ(ls->rec()->first, -1);
    ListenStatusPtr ls2(new CListenSocketStatus(902, 15061, 1));
    m->insertValueByListenFD(902, ls2);
    for (int q : {5, 4, 6}) m->findValueByPort(15061, static_cast<unsigned int>(q));
    EXPECT_FALSE(ls2->rec()->stalled);
    m->deleteValueByListenFD(901);
    m->deleteValueByListenFD(902);
}

// ---- connect probes -------------------------------------------------------------

namespace {
DnsIpRecord Candidates(std::initializer_list<const char*> ips) {
    DnsIpRecord rec{};
    for (const char* ip : ips) {
        snprintf(rec.info[rec.count].ip, sizeof(rec.info[rec.count].ip), "%s", ip);
        rec.info[rec.count].family = AF_INET;
        ++rec.count;
    }
    return rec;
}
}  // namespace

TEST_F(ReactorTest, ConnectProbesPickTheReachableAddress) {
    CNetCheckManager* m = CNetCheckManager::Instance();
    DnsIpInfo chosen{};
    // One candidate, or not a stream: no probing.
    EXPECT_TRUE(m->FilterIP(Candidates({"127.0.0.7"}), chosen, 9, 0, 1000));
    EXPECT_STREQ(chosen.ip, "127.0.0.7");
    EXPECT_TRUE(m->FilterIP(Candidates({"127.0.0.8", "127.0.0.9"}), chosen, 9, 1, 1000));
    EXPECT_STREQ(chosen.ip, "127.0.0.8");
    DnsIpRecord none{};
    EXPECT_FALSE(m->FilterIP(none, chosen, 9, 0, 1000));

    CSockAcceptor acc;
    CSockAddrIPv4 lo("127.0.0.1", 0);
    ASSERT_EQ(acc.Open(lo), 0);
    unsigned short port = LocalPort(acc);
    // 127.0.0.2 has no listener on that port: refused, it drops out.
    ASSERT_TRUE(m->FilterIP(Candidates({"127.0.0.2", "127.0.0.1"}), chosen, port, 0, 3000));
    EXPECT_STREQ(chosen.ip, "127.0.0.1");
    EXPECT_EQ(m->BusySlots(), 0);
    // Nothing reachable: every probe drops out and the call fails.
    LogCapture log;
    EXPECT_FALSE(m->FilterIP(Candidates({"127.0.0.2", "127.0.0.3"}), chosen, port, 0, 3000));
    EXPECT_EQ(m->BusySlots(), 0);
    EXPECT_TRUE(log.Has("handle_output Connect failed"));
    // The domain-name setter uses the probes' choice over the first answer.
    CGetHostByName::SetResolverForTest([](const char* name, const addrinfo* hints, addrinfo** res) {
        if (strcmp(name, "pbx.test") != 0) return EAI_NONAME;
        addrinfo h = *hints;
        h.ai_flags = AI_NUMERICHOST;
        addrinfo* first = nullptr;
        addrinfo* second = nullptr;
        getaddrinfo("127.0.0.2", nullptr, &h, &first);
        getaddrinfo("127.0.0.1", nullptr, &h, &second);
        if (!first || !second) return EAI_FAIL;
        first->ai_next = second;
        *res = first;
        return 0;
    });
    CSockAddrStorage target;
    ASSERT_EQ(target.SetDomainName("pbx.test", port, 0, 3000, NTF_DEFAULT_PRIORITY), 0);
    char text[64];
    EXPECT_STREQ(target.GetIpStr(text, sizeof(text)), "127.0.0.1");
    CGetHostByName::SetResolverForTest(nullptr);
    // Let the probes' closes run before the pool goes.
    ASSERT_TRUE(WaitUntil([] { return CNetThread::GetPool(0)->ObjectIndex().Count() == 0; }));
}

TEST_F(ReactorTest, ConnectProbesTimeOut) {
    // A listener whose accept queue is full leaves new connects pending.
    int lfd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
    ASSERT_EQ(bind(lfd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)), 0);
    ASSERT_EQ(listen(lfd, 0), 0);
    socklen_t len = sizeof(sa);
    getsockname(lfd, reinterpret_cast<sockaddr*>(&sa), &len);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(c, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
        fillers.push_back(c);
    }
    Tarsk::Infra::CThread::sleep(50);
    LogCapture log;
    DnsIpInfo chosen{};
    bool ok = CNetCheckManager::Instance()->FilterIP(Candidates({"127.0.0.1", "127.0.0.1"}), chosen,
                                                     ntohs(sa.sin_port), 0, 300);
    for (int c : fillers) close(c);
    close(lfd);
    if (ok) GTEST_SKIP() << "this kernel completed the connect despite the full queue";
    EXPECT_TRUE(log.Has("FilterIP failed, request timeout!"));
    EXPECT_EQ(CNetCheckManager::Instance()->BusySlots(), 0);
    ASSERT_TRUE(WaitUntil([] { return CNetThread::GetPool(0)->ObjectIndex().Count() == 0; }));
}
