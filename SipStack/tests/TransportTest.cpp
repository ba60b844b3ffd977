// UDP and TCP transports on loopback: the transport manager alone with
// recording callbacks, and two transaction managers talking to each other.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "Core/NetThread.h"
#include "Core/NetTimer.h"
#include "Core/ThreadPool.h"
#include "TrTestSupport.h"
#include "Transport/Com/TransportMgrHandler.h"
#include "Transport/Com/TransportMgrWrapper.h"
#include "kbtest/Child.h"
#include "kbtest/Ports.h"
#include "kbtest/Wait.h"

using namespace trtest;
using Tarsk::SipStack::CTransportMgrHandler;

namespace {

std::string sipRequest(const std::string& branch, size_t bodyLen = 0, char fill = 'x') {
    std::string body(bodyLen, fill);
    return "MESSAGE sip:bob@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/TCP 127.0.0.9:5080;branch=" + branch +
           "\r\nMax-Forwards: 70\r\nFrom: <sip:a@127.0.0.9>;tag=1\r\nTo: <sip:bob@127.0.0.1>\r\nCall-ID: " +
           branch +
           "\r\nCSeq: 1 MESSAGE\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(bodyLen) +
           "\r\n\r\n" + body;
}

// Collects what the transport callbacks report. They run on the pool's threads while the test
// reads, so the mutex guards both vectors and the failure count is atomic.
struct Recorder {
    std::mutex m;
    // Holds one reference to each message, taken in onReceive() and dropped in the destructor.
    std::vector<SipMsg*> received;
    std::vector<uint32_t> receivedKeys;
    std::atomic<int> failures{0};
    // Takes no lock, so the manager that calls back into this object has to be destroyed first.
    ~Recorder() {
        for (SipMsg* msg : received) sip_msgDecRef(msg);
    }
    size_t count() {
        std::lock_guard<std::mutex> l(m);
        return received.size();
    }
    // The pointer is borrowed and stays valid as long as the Recorder does. An index not received
    // yet throws, so wait on count() first.
    SipMsg* at(size_t i) {
        std::lock_guard<std::mutex> l(m);
        return received.at(i);
    }
};

void onReceive(TportMsg* msg, void* user) {
    Recorder* r = static_cast<Recorder*>(user);
    // The extra reference keeps the message alive after the callback has returned.
    sip_msgAddRef(msg->msg);
    std::lock_guard<std::mutex> l(r->m);
    r->received.push_back(msg->msg);
    // Pushed under the same lock as the message, so that equal indexes in the two vectors belong
    // together.
    r->receivedKeys.push_back(msg->tportKey);
}

void onFailed(TportMsg*, void* user) { static_cast<Recorder*>(user)->failures++; }

std::string body(SipMsg* msg) {
    // Larger than the 600000-byte body, the biggest that these tests build. The zero fill ends the
    // text for strlen below, which makes this fit for text bodies only.
    std::string b(700000, '\0');
    // A marker instead of an empty string, so that a failed read can't pass for an empty body.
    if (sip_msgGetBody(msg, &b[0], static_cast<int32_t>(b.size())) < 0) return "<none>";
    b.resize(strlen(b.c_str()));
    return b;
}

// Gives each test a thread pool of its own, with short intervals so that the waits in the tests
// stay short.
class PoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        siptest::initModule();
        // These settings are static and are written before the pool is created, so that its
        // threads start with them.
        Tarsk::NetFramework::CThreadPool::sm_daemon_sleep_ms = 20;
        Tarsk::NetFramework::CThreadPool::sm_daemon_wait_ms = 50;
        Tarsk::NetFramework::CSockTimer::sm_pass_ms = 20;
        ASSERT_EQ(CreateThreadPool(0x80000000u | 4, 0), 0);
    }
    void TearDown() override {
        // Handlers close asynchronously: let them go before the pool does.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(DestroyThreadPool(), 0);
        // The setting is static and outlives the fixture, so it is put back for the tests that
        // follow.
        Tarsk::NetFramework::CSockTimer::sm_pass_ms = 200;
    }
};

// Adds one transport manager that reports to rec. The manager lives inside the pool's lifetime:
// created after the pool, destroyed before it.
class TportTest : public PoolTest {
protected:
    void SetUp() override {
        PoolTest::SetUp();
        handle = wrapper_tportMgrCreate(onReceive, onFailed, &rec);
        ASSERT_NE(handle, nullptr);
    }
    void TearDown() override {
        // Comes before the pool goes and before rec is destroyed, because the manager's callbacks
        // use both.
        EXPECT_EQ(wrapper_tportMgrDestory(handle), 0);
        PoolTest::TearDown();
    }
    // The wrapper hands out the handler object as a void pointer; the cast back gives the tests
    // ClientCount().
    CTransportMgrHandler* mgr() { return static_cast<CTransportMgrHandler*>(handle); }
    // Adds a listen entry on a port free for both UDP and TCP and returns its address, which later
    // names the entry when sending or removing. In the tests of this fixture the name hides the
    // socket call, which has to be written ::listen there.
    NetworkCfg listen(uint32_t proto, const TportCfg& cfg = TportCfg{}) {
        NetworkCfg a = addr("127.0.0.1", kbtest::FreePort(kbtest::Proto::UdpAndTcp), proto);
        EXPECT_EQ(wrapper_tportMgrAddTport(handle, &a, &cfg, nullptr), 0);
        return a;
    }
    // A raw TCP client connected to a listen address.
    int connectTo(const NetworkCfg& a) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa = kbtest::Loopback(a.port);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
        return fd;
    }
    static bool peerClosed(int fd, int ms = 3000) {
        pollfd p{fd, POLLIN, 0};
        // Nothing to read within the time means that the connection is still open.
        if (poll(&p, 1, ms) <= 0) return false;
        char c;
        // An orderly close reads as 0 and a reset as -1. A byte of data gives false, and that byte
        // is consumed.
        return recv(fd, &c, 1, MSG_DONTWAIT) <= 0;
    }

    Recorder rec;
    void* handle = nullptr;
};

// ---------------------------------------------------------------------------
// TCP framing

TEST_F(TportTest, TcpTwoMessagesInOneWriteDeliveredInOrder) {
    NetworkCfg l = listen(SIP_TRANSPORT_TCP);
    int fd = connectTo(l);
    // Both requests go out in one buffer, so only the Content-Length of the first, 3, tells the
    // receiver that the second starts after "aaa".
    std::string both = sipRequest("z9hG4bK-one", 3, 'a') + sipRequest("z9hG4bK-two", 4, 'b');
    ASSERT_EQ(send(fd, both.data(), both.size(), 0), static_cast<ssize_t>(both.size()));
    ASSERT_TRUE(kbtest::WaitUntil([&] { return rec.count() == 2; }));
    EXPECT_EQ(body(rec.at(0)), "aaa");
    EXPECT_EQ(body(rec.at(1)), "bbbb");
    close(fd);
}

TEST_F(TportTest, TcpBodyByteByByteAndLargeBody) {
    NetworkCfg l = listen(SIP_TRANSPORT_TCP);
    int fd = connectTo(l);
    std::string slow = sipRequest("z9hG4bK-slow", 40, 's');
    // Points just behind the blank line: the first write carries the complete header and none of
    // the 40 body bytes.
    size_t headerEnd = slow.find("\r\n\r\n") + 4;
    ASSERT_EQ(send(fd, slow.data(), headerEnd, 0), static_cast<ssize_t>(headerEnd));
    for (size_t i = headerEnd; i < slow.size(); ++i) {
        // Gives the reader time to take the previous byte by itself.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Checked before each byte goes out. In the last round 39 of the 40 body bytes have been
        // sent, and the message still must not be delivered.
        EXPECT_EQ(rec.count(), 0u);
        ASSERT_EQ(send(fd, slow.data() + i, 1, 0), 1);
    }
    ASSERT_TRUE(kbtest::WaitUntil([&] { return rec.count() == 1; }));
    EXPECT_EQ(body(rec.at(0)), std::string(40, 's'));
    // Sent on the same connection, so it also shows that framing starts afresh after the slow
    // message.
    std::string large = sipRequest("z9hG4bK-large", 20000, 'L');
    ASSERT_EQ(send(fd, large.data(), large.size(), 0), static_cast<ssize_t>(large.size()));
    ASSERT_TRUE(kbtest::WaitUntil([&] { return rec.count() == 2; }));
    EXPECT_EQ(body(rec.at(1)), std::string(20000, 'L'));
    close(fd);
}

TEST_F(TportTest, TcpUnframableInputClosesTheConnection) {
    NetworkCfg l = listen(SIP_TRANSPORT_TCP);
    struct Case {
        const char* name;
        std::string bytes;
    };
    // On a stream, a header without Content-Length doesn't say where the message ends, so the
    // connection can't be used further.
    std::string noLength =
        "OPTIONS sip:bob@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/TCP 127.0.0.9;branch=z9hG4bK-x\r\n"
        "Call-ID: x\r\nCSeq: 1 OPTIONS\r\n\r\n";
    // The length is stated correctly here; it is the size that has to be refused, while the
    // 20000-byte body of the previous test has to pass.
    std::string oversize = sipRequest("z9hG4bK-big", 600000, 'o');
    for (const Case& c : {Case{"no Content-Length", noLength}, Case{"600000-byte message", oversize}}) {
        SCOPED_TRACE(c.name);
        int fd = connectTo(l);
        // Waits for the accept first, so that the count of 0 below means a closed connection and
        // not one that hasn't been accepted yet.
        EXPECT_TRUE(kbtest::WaitUntil([&] { return mgr()->ClientCount() == 1; }));
        // The peer may see its write cut short by the close.
        send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL);
        EXPECT_TRUE(peerClosed(fd));
        EXPECT_TRUE(kbtest::WaitUntil([&] { return mgr()->ClientCount() == 0; }));
        // Neither input may reach the receive callback, not even in part.
        EXPECT_EQ(rec.count(), 0u);
        close(fd);
    }
}

// ---------------------------------------------------------------------------
// TCP writing

struct RawListener {
    int fd = -1;
    uint32_t port = 0;
    RawListener() {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        // Port 0 lets the system choose a free port; getsockname() reads it back, in network byte
        // order.
        sockaddr_in a = kbtest::Loopback(0);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        // The backlog lets the stack's connect complete before acceptOne() is called, or when it
        // isn't called at all.
        listen(fd, 4);
    }
    ~RawListener() { close(fd); }
    // Returns -1 when no connection arrives in time. The caller owns the returned descriptor.
    int acceptOne(int ms = 3000) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return -1;
        return accept(fd, nullptr, nullptr);
    }
};

// Reads until want bytes, or the text until arrived, or the time is up.
std::string readAll(int fd, size_t want, int ms = 10000, const char* until = nullptr) {
    // The result can be longer than want, since the last read takes whatever is there up to the
    // buffer's size.
    std::string got;
    char buf[65536];
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (got.size() < want && std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        // Waits in slices of 50 ms, so that the overall deadline is checked even when nothing
        // arrives.
        if (poll(&p, 1, 50) <= 0) continue;
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        // A close or a reset ends the reading; what came before it is still returned.
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
        // Searches the whole text again, so that a marker split over two reads is found.
        if (until && got.find(until) != std::string::npos) break;
    }
    return got;
}

// Builds a message to send to a loopback port; the caller owns the one reference and has to drop
// it.
SipMsg* outgoing(const std::string& branch, uint32_t port, size_t bodyLen, char fill) {
    std::string text = sipRequest(branch, bodyLen, fill);
    text.replace(text.find("sip:bob@127.0.0.1"), 17, "sip:bob@127.0.0.1:" + std::to_string(port));
    SipMsg* m = sip_msgCreate();
    int32_t s, e, miss;
    EXPECT_EQ(sip_msgParse(text.data(), static_cast<int32_t>(text.size()), 1, m, &s, &e, &miss), 0);
    return m;
}

TEST_F(TportTest, TcpPartialWriteResumesAndKeepsOrder) {
    TportCfg cfg{};
    // Room for both messages to queue in the manager, while the small socket buffer set next makes
    // the system take the big one in pieces. The writer therefore has to stop and resume many
    // times.
    cfg.sendBufferLen = 4 * 1024 * 1024;
    cfg.socketSendBuffer = 4096;
    NetworkCfg l = listen(SIP_TRANSPORT_TCP, cfg);
    RawListener peer;
    SipMsg* big = outgoing("z9hG4bK-big", peer.port, 1500000, 'B');
    SipMsg* small = outgoing("z9hG4bK-small", peer.port, 5, 'S');
    // The key is 0 in both sends, so the second one finds the existing connection by its
    // addresses.
    TportMsg tm{big, 0, l, addr("127.0.0.1", peer.port, SIP_TRANSPORT_TCP)};
    uint32_t key = wrapper_tportMgrSendMsg(handle, &tm);
    ASSERT_NE(key, 0u);
    tm.msg = small;
    EXPECT_EQ(wrapper_tportMgrSendMsg(handle, &tm), key);  // same connection, queued behind
    int fd = peer.acceptOne();
    ASSERT_GE(fd, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let the writer fill the socket
    // The limit is above the size of both messages together, so the reading normally ends at the
    // small body. The big body holds only 'B' and can't match early.
    std::string got = readAll(fd, 1600000, 10000, "SSSSS");
    // Starting at 10 skips the request line at the very beginning; the next match is the start of
    // the second message.
    size_t second = got.find("MESSAGE sip:", 10);
    ASSERT_NE(second, std::string::npos);
    // Compares all 1500000 bytes behind the first header, so a piece lost, repeated or mixed with
    // the second message at a resume would show.
    EXPECT_EQ(got.compare(got.find("\r\n\r\n") + 4, 1500000, std::string(1500000, 'B')), 0);
    EXPECT_NE(got.find("SSSSS", second), std::string::npos);
    // The Via names the connection, on the copy that was sent only.
    EXPECT_EQ(got.find("127.0.0.9:5080"), std::string::npos);
    // The caller's message has to keep its Via, since the rewriting is meant for the sent copy.
    const char* viaHost = nullptr;
    sip_msgGetViaHost(big, 0, &viaHost, nullptr);
    EXPECT_STREQ(viaHost, "127.0.0.9");
    EXPECT_EQ(rec.failures.load(), 0);
    close(fd);
    sip_msgDecRef(big);
    sip_msgDecRef(small);
}

TEST_F(TportTest, TcpPeerResetReleasesTheConnection) {
    NetworkCfg l = listen(SIP_TRANSPORT_TCP);
    RawListener peer;
    SipMsg* m = outgoing("z9hG4bK-reset", peer.port, 3, 'r');
    TportMsg tm{m, 0, l, addr("127.0.0.1", peer.port, SIP_TRANSPORT_TCP)};
    ASSERT_NE(wrapper_tportMgrSendMsg(handle, &tm), 0u);
    int fd = peer.acceptOne();
    ASSERT_GE(fd, 0);
    // Waits until data has arrived, so that the reset hits a connection which has already been
    // used.
    EXPECT_FALSE(readAll(fd, 10).empty());
    EXPECT_EQ(mgr()->ClientCount(), 1u);
    // Lingering switched on with a time of 0 makes close() drop the connection with a reset
    // instead of the normal shutdown.
    linger lg{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    close(fd);  // RST
    EXPECT_TRUE(kbtest::WaitUntil([&] { return mgr()->ClientCount() == 0; }));
    sip_msgDecRef(m);
}

TEST_F(TportTest, DisabledListenEntryReleasesOnlyItsOwnConnections) {
    NetworkCfg normal = listen(SIP_TRANSPORT_TCP);
    TportCfg off{};
    off.disable = 1;
    NetworkCfg bound = listen(SIP_TRANSPORT_TCP, off);
    // The peers' backlogs complete the connections, so C never has to accept.
    RawListener peerA, peerB, peerC;
    SipMsg* m = outgoing("z9hG4bK-dis", peerA.port, 1, 'd');
    TportMsg tm{m, 0, normal, addr("127.0.0.1", peerA.port, SIP_TRANSPORT_TCP)};
    ASSERT_NE(wrapper_tportMgrSendMsg(handle, &tm), 0u);
    // The local address selects the listen entry that the message leaves through; the message
    // itself is reused.
    tm.localAddr = bound;
    tm.remoteAddr = addr("127.0.0.1", peerB.port, SIP_TRANSPORT_TCP);
    ASSERT_NE(wrapper_tportMgrSendMsg(handle, &tm), 0u);
    // One connection for each of the two entries.
    EXPECT_EQ(mgr()->ClientCount(), 2u);
    // A second peer for the bound entry replaces its connection only.
    int fdB = peerB.acceptOne();
    close(fdB);
    // Only B's connection may go: the count falls from 2 to 1 and not to 0.
    EXPECT_TRUE(kbtest::WaitUntil([&] { return mgr()->ClientCount() == 1; }));
    tm.remoteAddr = addr("127.0.0.1", peerC.port, SIP_TRANSPORT_TCP);
    ASSERT_NE(wrapper_tportMgrSendMsg(handle, &tm), 0u);
    // The new connection to C joins the one to A, which brings the count back to 2.
    EXPECT_EQ(mgr()->ClientCount(), 2u);
    int fdA = peerA.acceptOne();
    EXPECT_FALSE(readAll(fdA, 10).empty());  // the other entry's connection still works
    close(fdA);
    sip_msgDecRef(m);
}

TEST_F(TportTest, OutgoingConnectionsWalkThePortRange) {
    TportCfg cfg{};
    // The range needs three ports in a row: base, base + 1 and base + 2.
    uint32_t base = static_cast<uint32_t>(kbtest::FreePort(kbtest::Proto::Tcp, 3));
    cfg.portMin = static_cast<uint16_t>(base);
    // The upper end belongs to the range; the third connection is expected to leave from it.
    cfg.portMax = static_cast<uint16_t>(base + 2);
    NetworkCfg l = listen(SIP_TRANSPORT_TCP, cfg);
    RawListener peers[3];
    // The request URI names the first peer in all three sends. Where each one goes is decided by
    // the remote address in the TportMsg.
    SipMsg* m = outgoing("z9hG4bK-range", peers[0].port, 1, 'p');
    std::vector<uint32_t> ports;
    for (RawListener& peer : peers) {
        TportMsg tm{m, 0, l, addr("127.0.0.1", peer.port, SIP_TRANSPORT_TCP)};
        ASSERT_NE(wrapper_tportMgrSendMsg(handle, &tm), 0u);
        int fd = peer.acceptOne();
        ASSERT_GE(fd, 0);
        sockaddr_in from{};
        socklen_t len = sizeof from;
        // Seen from the accepting side, the peer's port is the one that the stack bound for its
        // outgoing connection.
        getpeername(fd, reinterpret_cast<sockaddr*>(&from), &len);
        ports.push_back(ntohs(from.sin_port));
        close(fd);
    }
    // With a base of 40000 the connections come from 40000, 40001 and 40002, in this order,
    // although each earlier one was closed by then.
    EXPECT_EQ(ports, (std::vector<uint32_t>{base, base + 1, base + 2}));
    sip_msgDecRef(m);
}

TEST_F(TportTest, RemovingAListenEntryClosesItsConnections) {
    NetworkCfg l = listen(SIP_TRANSPORT_TCP);
    int a = connectTo(l);
    int b = connectTo(l);
    ASSERT_TRUE(kbtest::WaitUntil([&] { return mgr()->ClientCount() == 2; }));
    EXPECT_EQ(wrapper_tportMgrRemoveTport(handle, &l), 0);
    // Checked without waiting: the connections have to be gone from the count when the removal
    // returns.
    EXPECT_EQ(mgr()->ClientCount(), 0u);
    EXPECT_TRUE(peerClosed(a));
    EXPECT_TRUE(peerClosed(b));
    close(a);
    close(b);
}

TEST_F(PoolTest, IdleConnectionsAreClosed) {
    // Set to 100 ms only while the manager is created and put back right after, before the
    // assertion, so that a failure can't leave the short interval to other tests. This is why the
    // test makes its own manager instead of using TportTest.
    CTransportMgrHandler::sm_housekeeping_us = 100000;
    Recorder r;
    void* h = wrapper_tportMgrCreate(onReceive, onFailed, &r);
    CTransportMgrHandler::sm_housekeeping_us = 5000000;
    ASSERT_NE(h, nullptr);
    auto* m = static_cast<CTransportMgrHandler*>(h);
    TportCfg cfg{};
    // In seconds: a connection with no traffic for one second is to be closed.
    cfg.idleTimeout = 1;
    NetworkCfg l = addr("127.0.0.1", kbtest::FreePort(kbtest::Proto::UdpAndTcp), SIP_TRANSPORT_TCP);
    ASSERT_EQ(wrapper_tportMgrAddTport(h, &l, &cfg, nullptr), 0);
    auto dial = [&] {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa = kbtest::Loopback(l.port);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
        return fd;
    };
    int quiet = dial();
    int busy = dial();
    ASSERT_TRUE(kbtest::WaitUntil([&] { return m->ClientCount() == 2; }));
    // Two line ends and no message: the keep-alive of SIP over TCP. It has to count as traffic for
    // the idle check.
    std::string ping = "\r\n\r\n";
    for (int i = 0; i < 8; ++i) {  // 1.6 s: past the quiet one's second
        send(busy, ping.data(), ping.size(), MSG_NOSIGNAL);
        // The pause is well below the timeout, so the busy connection doesn't become idle between
        // two pings.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // The quiet connection has been closed and the busy one is left.
    EXPECT_EQ(m->ClientCount(), 1u);
    char c;
    EXPECT_LE(recv(quiet, &c, 1, MSG_DONTWAIT), 0);
    close(quiet);
    close(busy);
    // Destroyed here, before r goes out of scope and before TearDown() ends the pool.
    EXPECT_EQ(wrapper_tportMgrDestory(h), 0);
}

// ---------------------------------------------------------------------------
// UDP

TEST_F(TportTest, UdpReadsWholeDatagramsAndDropsRunts) {
    NetworkCfg l = listen(SIP_TRANSPORT_UDP);
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = kbtest::Loopback(l.port);
    // Four bytes are too short for a message. Had this datagram been delivered, it would have been
    // counted ahead of the real one.
    ASSERT_EQ(sendto(fd, "\r\n\r\n", 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 4);
    // UDP discards what doesn't fit the reader's buffer, so a body that arrives with all 5000
    // bytes shows that the datagram was read in one piece.
    std::string big = sipRequest("z9hG4bK-udp", 5000, 'u');
    ASSERT_EQ(sendto(fd, big.data(), big.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(big.size()));
    ASSERT_TRUE(kbtest::WaitUntil([&] { return rec.count() == 1; }));
    EXPECT_EQ(body(rec.at(0)), std::string(5000, 'u'));
    close(fd);
}

// A UDP port held by another socket, even one that allows sharing it as
// another copy of the stack once did, is not taken: its datagrams stay with
// the holder. Released, the port binds again at once.
TEST_F(TportTest, UdpListenOnAHeldPortFailsAndLeavesItToTheHolder) {
    const int port = kbtest::FreePort(kbtest::Proto::UdpAndTcp);
    ASSERT_NE(port, 0);
    int holder = socket(AF_INET, SOCK_DGRAM, 0);
    const int one = 1;
    // On Linux, two UDP sockets that both set this option can bind the same port. The holder
    // allows it, so it is up to the stack's own socket whether the port is shared.
    ASSERT_EQ(setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one), 0);
    sockaddr_in at = kbtest::Loopback(port);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    TportCfg cfg{};
    NetworkCfg l = addr("127.0.0.1", static_cast<uint32_t>(port), SIP_TRANSPORT_UDP);
    // The add has to fail and must not leave an entry behind, as the same address is added again
    // below.
    EXPECT_EQ(wrapper_tportMgrAddTport(handle, &l, &cfg, nullptr), -1);

    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    const std::string msg = sipRequest("z9hG4bK-held");
    ASSERT_EQ(sendto(fd, msg.data(), msg.size(), 0, reinterpret_cast<sockaddr*>(&at), sizeof at),
              static_cast<ssize_t>(msg.size()));
    // The datagram has to reach the holder even after the stack has tried to take the port.
    pollfd p{holder, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 5000), 1);

    close(holder);
    // Succeeds with the same address and settings; an entry left from the failed attempt would
    // make this a duplicate and return -1.
    EXPECT_EQ(wrapper_tportMgrAddTport(handle, &l, &cfg, nullptr), 0);
    ASSERT_EQ(sendto(fd, msg.data(), msg.size(), 0, reinterpret_cast<sockaddr*>(&at), sizeof at),
              static_cast<ssize_t>(msg.size()));
    // Exactly one: the datagram sent while the port was held went to the holder.
    EXPECT_TRUE(kbtest::WaitUntil([&] { return rec.count() == 1; }));
    EXPECT_EQ(wrapper_tportMgrRemoveTport(handle, &l), 0);
    EXPECT_EQ(wrapper_tportMgrAddTport(handle, &l, &cfg, nullptr), 0);
    close(fd);
}

// A listen entry removed has let go of its port when the removal returns:
// an intercom service switched off and on again, or moved back to its port,
// listens again at once, round after round.
class ListenAgainTest : public TportTest, public ::testing::WithParamInterface<uint32_t> {};

// Each round adds the entry, lets the reactor watch it and removes it. The next round's add on the
// same port is the real check, since it fails if the removal returned with the port still taken.
TEST_P(ListenAgainTest, RemovedAndAddedAHundredTimesInARow) {
    const int port = kbtest::FreePort(kbtest::Proto::UdpAndTcp);
    ASSERT_NE(port, 0);
    const NetworkCfg l = addr("127.0.0.1", static_cast<uint32_t>(port), GetParam());
    const TportCfg cfg{};
    // A message to a second entry makes the reactor turn: the wait after that
    // turn watches the entry under test, the way a listener that has served
    // for a while is watched when it is removed.
    const NetworkCfg probe = listen(SIP_TRANSPORT_UDP);
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Messages go to the probe entry, which uses UDP also when the entry under test uses TCP.
    sockaddr_in to = kbtest::Loopback(static_cast<int>(probe.port));
    const std::string msg = sipRequest("z9hG4bK-turn");
    for (int round = 0; round < 100; ++round) {
        ASSERT_EQ(wrapper_tportMgrAddTport(handle, &l, &cfg, nullptr), 0) << "round " << round;
        ASSERT_EQ(sendto(fd, msg.data(), msg.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
                  static_cast<ssize_t>(msg.size()));
        // One message per round: after round 0 the count is 1, after round 99 it is 100.
        ASSERT_TRUE(kbtest::WaitUntil([&] { return rec.count() == static_cast<size_t>(round) + 1; }));
        // Delivery alone isn't enough: the thread has to be back in its wait, with the new entry
        // among the watched sockets, before the entry is removed.
        ASSERT_TRUE(kbtest::WaitUntil(kbtest::AThreadWaitsInSelect));
        ASSERT_EQ(wrapper_tportMgrRemoveTport(handle, &l), 0);
    }
    close(fd);
}

// Runs the test once for each protocol.
INSTANTIATE_TEST_SUITE_P(Tport, ListenAgainTest, ::testing::Values(SIP_TRANSPORT_UDP, SIP_TRANSPORT_TCP),
                         [](const ::testing::TestParamInfo<uint32_t>& p) {
                             // GoogleTest puts this name into the test's name, where it may hold
                             // only letters, digits and underscores.
                             return std::string(p.param == SIP_TRANSPORT_UDP ? "Udp" : "Tcp");
                         });

// A program that the host starts by fork and exec holds none of the stack's
// sockets (listeners, the connections it accepted and those it made), so it
// keeps no port taken once the stack lets go of it.
class ForkedProgramTest : public TportTest {
protected:
    // Members are constructed before SetUp() runs, so this object exists before the pool and the
    // manager open anything.
    kbtest::NewDescriptors descriptors;  // made before the stack
};

// Opens one socket of each kind that the stack can hold, then starts a program and asks what it
// has inherited.
TEST_F(ForkedProgramTest, HoldsNoneOfTheStacksSockets) {
    listen(SIP_TRANSPORT_UDP);
    NetworkCfg tcp = listen(SIP_TRANSPORT_TCP);
    // The test's own sockets are close-on-exec too, so that any socket the
    // child holds is one of the stack's.
    int in = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to = kbtest::Loopback(static_cast<int>(tcp.port));
    ASSERT_EQ(connect(in, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    // The accept happens on a pool thread, so its socket may not exist yet when connect() returns.
    ASSERT_TRUE(kbtest::WaitUntil([&] { return mgr()->ClientCount() == 1; }));
    // Made by hand, since RawListener doesn't create its socket with close-on-exec.
    int peer = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at = kbtest::Loopback(0);
    ASSERT_EQ(bind(peer, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    // Written with the scope operator because the fixture has a listen() of its own.
    ASSERT_EQ(::listen(peer, 4), 0);
    socklen_t len = sizeof at;
    getsockname(peer, reinterpret_cast<sockaddr*>(&at), &len);
    SipMsg* m = outgoing("z9hG4bK-fork", ntohs(at.sin_port), 1, 'f');
    TportMsg tm{m, 0, tcp, addr("127.0.0.1", ntohs(at.sin_port), SIP_TRANSPORT_TCP)};
    ASSERT_NE(wrapper_tportMgrSendMsg(handle, &tm), 0u);
    EXPECT_EQ(mgr()->ClientCount(), 2u);

    // The stack's four are the UDP listener, the TCP listener, the accepted connection and the
    // outgoing one. The test's two are in and peer; it never accepts the outgoing connection,
    // which would add a seventh.
    EXPECT_EQ(kbtest::CountOf(descriptors.Opened(), "socket:"),
              6u);  // four of the stack's, two of the test's
    std::string held;
    ASSERT_TRUE(descriptors.HeldByAForkedProgram(held));
    // Compared as text, so that a failure prints what the program still held.
    EXPECT_EQ(held, "");
    close(in);
    close(peer);
    sip_msgDecRef(m);
}

TEST_F(TportTest, UdpSendTooLongFailsAndLargerSendLengthSends) {
    TportCfg cfg{};
    // No send length is set, so the default applies, which is too short for a body of 5000 bytes
    // plus its header.
    NetworkCfg small = listen(SIP_TRANSPORT_UDP, cfg);
    cfg.sendBufferLen = 8192;
    NetworkCfg wide = listen(SIP_TRANSPORT_UDP, cfg);
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in me = kbtest::Loopback(0);
    bind(fd, reinterpret_cast<sockaddr*>(&me), sizeof me);
    socklen_t len = sizeof me;
    getsockname(fd, reinterpret_cast<sockaddr*>(&me), &len);
    SipMsg* m = outgoing("z9hG4bK-long", ntohs(me.sin_port), 5000, 'l');
    TportMsg tm{m, 0, small, addr("127.0.0.1", ntohs(me.sin_port), SIP_TRANSPORT_UDP)};
    ASSERT_NE(wrapper_tportMgrSendMsg(handle, &tm), 0u);
    // The send call itself returns a key; that the message was too long is only reported later,
    // through the failure callback.
    EXPECT_TRUE(kbtest::WaitUntil([&] { return rec.failures.load() == 1; }));
    // The same message leaves through the other entry, whose 8192 bytes hold the body and the
    // header.
    tm.localAddr = wide;
    ASSERT_NE(wrapper_tportMgrSendMsg(handle, &tm), 0u);
    char buf[9000];
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 3000), 1);
    // The body alone is 5000 bytes, so a complete message is longer than that.
    EXPECT_GT(recv(fd, buf, sizeof buf, 0), 5000);
    close(fd);
    sip_msgDecRef(m);
}

// A received datagram's run: provisional answers to its sender (and what any
// thread sends it meanwhile) wait until the run ends, so that what the run
// sends to other peers leaves first; a final answer with nothing held leaves
// at once.
struct AnsweringRun {
    void* handle = nullptr;
    NetworkCfg local{};
    NetworkCfg other{};
    // The test owns both sockets. run() only peeks at them, and the test reads them after the run.
    int senderFd = -1, otherFd = -1;
    // Counts the runs started, which also selects what a run does: the first tests holding, a
    // later one the final answer.
    std::atomic<int> runs{0};
    std::atomic<int> done{0};  // runs finished
    // What run() saw while it was still inside the callback, for the test to check afterwards.
    std::atomic<bool> heldWhileRunning{false}, forkLeftFirst{false}, releasedOnAsk{false}, finalAtOnce{false};

    static bool readable(int fd) {
        char c;
        // Peeking leaves the datagram in the socket, so that firstLine() can still read it later.
        return recv(fd, &c, 1, MSG_DONTWAIT | MSG_PEEK) >= 0;
    }
    void send(const std::string& text, const NetworkCfg& to) { send(parseMsg(text), to); }
    // Takes over the caller's reference and drops it after sending.
    void send(SipMsg* m, const NetworkCfg& to) {
        TportMsg tm{m, 0, local, to};
        EXPECT_NE(wrapper_tportMgrSendMsg(handle, &tm), 0u);
        sip_msgDecRef(m);
    }
    static std::string answer(int status, const char* reason) {
        return "SIP/2.0 " + std::to_string(status) + " " + reason +
               "\nVia: SIP/2.0/UDP 127.0.0.9:5080;branch=z9hG4bK-a\nFrom: <sip:a@h>;tag=1\n"
               "To: <sip:b@h>\nCall-ID: run\nCSeq: 1 INVITE\nContent-Length: 0\n\n";
    }
    void run(TportMsg* in) {
        // A copy, which the lambda of the second thread also uses.
        const NetworkCfg sender = in->remoteAddr;
        if (runs++ == 0) {
            // Provisional, so it has to be held back, although it is the first thing sent.
            send(answer(100, "Trying"), sender);
            send(outgoing("z9hG4bK-fork", other.port, 0, 'x'), other);
            send(answer(180, "Ringing"), sender);
            // Another thread's datagram to the same peer joins them.
            std::thread([&] { send(answer(202, "Accepted"), sender); }).join();
            // The other thread has been joined, so three answers have been sent by now and none
            // may have arrived.
            heldWhileRunning = !readable(senderFd);
            // Sent after the 100 but to another peer, so it must have left already.
            forkLeftFirst = readable(otherFd);
            wrapper_tportSendHeld();  // what the core does before another thread may run
            releasedOnAsk = readable(senderFd);
        } else {
            // Nothing is held at the start of this run, so a final answer has no earlier one to
            // wait for.
            send(answer(200, "OK"), sender);
            finalAtOnce = readable(senderFd);
            // More than a hold keeps: the first ones leave, in order; the
            // rest leave when the run ends.
            for (int status : {181, 182, 183, 184, 185}) send(answer(status, "Progress"), sender);
        }
        // Comes last, because the test reads the sockets and the flags once this count is reached.
        // Answers still held then leave when the callback returns; firstLine() waits for them.
        ++done;
    }
};

void answeringRun(TportMsg* msg, void* user) { static_cast<AnsweringRun*>(user)->run(msg); }

// Binds to a port that the system chooses and returns it through port; the caller closes the
// descriptor.
int boundUdp(uint16_t* port) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in me = kbtest::Loopback(0);
    bind(fd, reinterpret_cast<sockaddr*>(&me), sizeof me);
    socklen_t len = sizeof me;
    getsockname(fd, reinterpret_cast<sockaddr*>(&me), &len);
    *port = ntohs(me.sin_port);
    return fd;
}

// Reads one datagram per call, so calls in a row show the order of arrival. Nothing within 3
// seconds gives a marker that matches no expected line.
std::string firstLine(int fd) {
    char buf[2048];
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 3000) != 1) return "<nothing>";
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    std::string text(buf, n > 0 ? static_cast<size_t>(n) : 0);
    return text.substr(0, text.find('\r'));
}

TEST_F(PoolTest, UdpProvisionalAnswersToTheSenderLeaveAfterTheRunsOtherSends) {
    AnsweringRun r;
    // The struct itself is the user pointer, so answeringRun() can hand each datagram to run().
    r.handle = wrapper_tportMgrCreate(answeringRun, onFailed, &r);
    ASSERT_NE(r.handle, nullptr);
    r.local = addr("127.0.0.1", kbtest::FreePort(kbtest::Proto::UdpAndTcp), SIP_TRANSPORT_UDP);
    // All the run reads is set before its socket joins the reactor.
    uint16_t senderPort = 0, otherPort = 0;
    r.senderFd = boundUdp(&senderPort);
    r.otherFd = boundUdp(&otherPort);
    r.other = addr("127.0.0.1", otherPort, SIP_TRANSPORT_UDP);
    TportCfg cfg{};
    ASSERT_EQ(wrapper_tportMgrAddTport(r.handle, &r.local, &cfg, nullptr), 0);
    sockaddr_in to = kbtest::Loopback(r.local.port);
    std::string request = sipRequest("z9hG4bK-in");
    ASSERT_GT(
        sendto(r.senderFd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
        0);
    // Read only after each run: it looks at both sockets itself.
    ASSERT_TRUE(kbtest::WaitUntil([&] { return r.done.load() == 1; }));
    EXPECT_EQ(firstLine(r.otherFd), "MESSAGE sip:bob@127.0.0.1:" + std::to_string(otherPort) + " SIP/2.0");
    // The three answers keep the order in which they were sent; the one from the other thread
    // comes last.
    EXPECT_EQ(firstLine(r.senderFd), "SIP/2.0 100 Trying");
    EXPECT_EQ(firstLine(r.senderFd), "SIP/2.0 180 Ringing");
    EXPECT_EQ(firstLine(r.senderFd), "SIP/2.0 202 Accepted");
    EXPECT_TRUE(r.heldWhileRunning);
    EXPECT_TRUE(r.forkLeftFirst);
    EXPECT_TRUE(r.releasedOnAsk);
    ASSERT_GT(
        sendto(r.senderFd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
        0);
    ASSERT_TRUE(kbtest::WaitUntil([&] { return r.done.load() == 2; }));
    // The 200 comes ahead of the five provisional answers sent after it.
    EXPECT_EQ(firstLine(r.senderFd), "SIP/2.0 200 OK");
    EXPECT_TRUE(r.finalAtOnce);
    for (int status : {181, 182, 183, 184, 185})
        EXPECT_EQ(firstLine(r.senderFd), "SIP/2.0 " + std::to_string(status) + " Progress");
    // Only the two requests came in, and each caused one run.
    EXPECT_EQ(r.runs.load(), 2);
    EXPECT_EQ(wrapper_tportMgrDestory(r.handle), 0);
    close(r.senderFd);
    close(r.otherFd);
}

TEST_F(TportTest, ListenEntriesAndTls) {
    TportCfg cfg{};
    NetworkCfg u = listen(SIP_TRANSPORT_UDP);
    EXPECT_EQ(wrapper_tportMgrAddTport(handle, &u, &cfg, nullptr), -1);  // same address twice
    // Same address and port, so only the protocol tells the two entries apart.
    NetworkCfg t = u;
    t.netProto = SIP_TRANSPORT_TCP;
    EXPECT_EQ(wrapper_tportMgrAddTport(handle, &t, &cfg, nullptr), 0);  // other protocol
    NetworkCfg s = addr("127.0.0.1", kbtest::FreePort(kbtest::Proto::UdpAndTcp), SIP_TRANSPORT_TLS);
    TlsCfg tls{};
    strcpy(tls.pemPath, "/nonexistent.pem");
    // TLS without its settings is refused, and so are settings that name a certificate file which
    // doesn't exist.
    EXPECT_EQ(wrapper_tportMgrAddTport(handle, &s, &cfg, nullptr), -1);
    EXPECT_EQ(wrapper_tportMgrAddTport(handle, &s, &cfg, &tls), -1);
    // Ports 0 and 65536 lie just outside the valid range of 1 to 65535.
    EXPECT_EQ(wrapper_tportMgrIsConnected("127.0.0.1", 0, 100), -1);
    EXPECT_EQ(wrapper_tportMgrIsConnected("127.0.0.1", 65536, 100), -1);
    // Succeeds because the TCP entry added above listens on this port.
    EXPECT_EQ(wrapper_tportMgrIsConnected("127.0.0.1", t.port, 1000), 0);
}

TEST_F(PoolTest, NoCallbackAfterTheManagerIsDestroyed) {
    // On the heap, so that it can be deleted while datagrams are still being sent.
    auto* flooded = new Recorder;
    void* h = wrapper_tportMgrCreate(onReceive, onFailed, flooded);
    ASSERT_NE(h, nullptr);
    NetworkCfg l = addr("127.0.0.1", kbtest::FreePort(kbtest::Proto::UdpAndTcp), SIP_TRANSPORT_UDP);
    TportCfg cfg{};
    ASSERT_EQ(wrapper_tportMgrAddTport(h, &l, &cfg, nullptr), 0);
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to = kbtest::Loopback(l.port);
        std::string msg = sipRequest("z9hG4bK-flood");
        // The upper bound ends the flood even if stop is never set.
        for (int i = 0; i < 200000 && !stop; ++i)
            sendto(fd, msg.data(), msg.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        close(fd);
    });
    // Makes sure that callbacks are in full flow when the manager is destroyed.
    ASSERT_TRUE(kbtest::WaitUntil([&] { return flooded->count() > 10; }));
    EXPECT_EQ(wrapper_tportMgrDestory(h), 0);
    // Read right after the destruction returns; from here on the count must not move, although the
    // flood goes on.
    size_t seen = flooded->count();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(flooded->count(), seen);
    delete flooded;  // a late callback would now touch freed memory
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop = true;
    flood.join();
}

// ---------------------------------------------------------------------------
// Two transaction managers

class TwoManagers : public PoolTest {};

// Sends an OPTIONS request from one manager to the other and the answer back, over real sockets
// and once for each protocol.
TEST_F(TwoManagers, ExchangeOverUdpAndTcp) {
    for (uint32_t proto : {SIP_TRANSPORT_UDP, SIP_TRANSPORT_TCP}) {
        SCOPED_TRACE(proto);
        SipTransactionMgr* a = sip_createTransactionMgr();
        SipTransactionMgr* b = sip_createTransactionMgr();
        ASSERT_TRUE(a && b);
        NetworkCfg la = addr("127.0.0.1", kbtest::FreePort(kbtest::Proto::UdpAndTcp), proto);
        NetworkCfg lb = addr("127.0.0.1", kbtest::FreePort(kbtest::Proto::UdpAndTcp), proto);
        TportCfg cfg{};
        // New in each round, so the counts of received events start at 0 again.
        Tu tuA, tuB;
        ASSERT_EQ(sip_transactionMgrAddTu(a, &la, &cfg, nullptr, tuCallback, "UA-A", &tuA), 0);
        ASSERT_EQ(sip_transactionMgrAddTu(b, &lb, &cfg, nullptr, tuCallback, "UA-B", &tuB), 0);
        ASSERT_EQ(sip_transactionMgrStart(a), 0);
        ASSERT_EQ(sip_transactionMgrStart(b), 0);
        // The transport named in the Via has to match the protocol of the listen entries.
        const char* word = proto == SIP_TRANSPORT_UDP ? "UDP" : "TCP";
        // The branch ends in the protocol's number, so the two rounds use different transactions.
        std::string text = std::string("OPTIONS sip:bob@127.0.0.1:") + std::to_string(lb.port) +
                           " SIP/2.0\n" + "Via: SIP/2.0/" + word + " 127.0.0.1:" + std::to_string(la.port) +
                           ";branch=z9hG4bK-two" + std::to_string(proto) +
                           "\nMax-Forwards: 70\nFrom: <sip:a@127.0.0.1>;tag=a1\nTo: <sip:bob@127.0.0.1>\n"
                           "Call-ID: two@127.0.0.1\nCSeq: 1 OPTIONS\nContent-Length: 0\n\n";
        SipMsg* req = parseMsg(text);
        ASSERT_EQ(sip_transactionMgrSendMsg(a, req, &la), 0);
        // The test's reference can go once the send call has returned.
        sip_msgDecRef(req);
        ASSERT_TRUE(kbtest::WaitUntil([&] { return sip_transactionMgrTransactionCount(b) == 1; }));
        // The transaction can exist before the callback has stored its event, and the answer is
        // built from that stored request.
        ASSERT_TRUE(kbtest::WaitUntil([&] { return tuB.size() > 0; }));
        SipMsg* rsp = sip_msgCreate();
        // Made from the request as b received it, which is what ties the answer to the waiting
        // transaction.
        ASSERT_EQ(sip_msgCreateResponse(200, tuB.at(0).msg, rsp), 0);
        ASSERT_EQ(sip_transactionMgrSendMsg(b, rsp, &lb), 0);
        sip_msgDecRef(rsp);
        ASSERT_TRUE(kbtest::WaitUntil([&] { return tuA.size() > 0; }));
        EXPECT_EQ(tuA.at(0).status, 200);
        EXPECT_EQ(tuA.at(0).type, static_cast<uint32_t>(SIP_TUEVT_MSG));
        EXPECT_EQ(tuA.at(0).trType, 3u);
        // The order is remove, stop, destroy, for both managers.
        sip_transactionMgrRemoveTu(a, &la);
        sip_transactionMgrRemoveTu(b, &lb);
        EXPECT_EQ(sip_transactionMgrStop(a), 0);
        EXPECT_EQ(sip_transactionMgrStop(b), 0);
        sip_transactionMgrDestroy(a);
        sip_transactionMgrDestroy(b);
        // Emptied only after the managers are gone, when no callback can add another event.
        tuA.clear();
        tuB.clear();
    }
}

}  // namespace
