// Echo throughput and round trip through the reactor and, in the same run,
// through a plain Boost.Asio echo server. The load generator runs in a child
// process (this program with --client), so the servers' descriptors stay
// below select()'s limit and the client's cost is not charged to them. A
// smoke run (bench/common/BenchSmoke.h) runs each load for a second, TCP with
// 10 connections.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Core/NetHandler.h"
#include "Core/NetSock.h"
#include "Core/NetThread.h"
#include "Infra/Log.h"
#include "Infra/Thread.h"
#include "Socket/Sock.h"
#include "Socket/SockAddr.h"
#include "Socket/SockDgram.h"
#include "BenchSmoke.h"
#include "kbtest/Child.h"
#include "kbtest/Wait.h"

namespace nf = Tarsk::NetFramework;
using Clock = std::chrono::steady_clock;

namespace {

const int kSeconds = bench::Sized(3, 1);
const unsigned int kTcpMessage = 512;

// ---- load generator (child process) --------------------------------------------

struct Result {
    // Stays 0 when the client fails or prints nothing readable; Report takes that as a failed run.
    double perSecond = 0;
    double p50 = 0;
    double p99 = 0;
};

// Sorts the caller's samples in place and picks by index: of 200 samples, p50 is number 100 and
// p99 number 198, counted from 0. No samples give 0 for both. RunClient scans the line, so the
// order of the three numbers must match there.
void PrintResult(uint64_t count, std::vector<uint32_t>& rtt, double seconds) {
    std::sort(rtt.begin(), rtt.end());
    double p50 = rtt.empty() ? 0 : rtt[rtt.size() / 2];
    double p99 = rtt.empty() ? 0 : rtt[std::min(rtt.size() - 1, rtt.size() * 99 / 100)];
    printf("%f %f %f\n", static_cast<double>(count) / seconds, p50, p99);
    fflush(stdout);
}

// Each thread has its own socket and waits for the echo before it sends again, so there are never
// more datagrams awaited than threads. The rate is therefore bound by the round trip and is not a
// flood.
int UdpClient(int port, int threads, int seconds) {
    std::vector<std::vector<uint32_t>> rtts(static_cast<size_t>(threads));
    std::atomic<uint64_t> count{0};
    auto deadline = Clock::now() + std::chrono::seconds(seconds);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            int s = socket(AF_INET, SOCK_DGRAM, 0);
            // Without the 200 ms limit a lost datagram would block recv for good and the join
            // below would never return. It also bounds how far a thread can run past the deadline.
            timeval tv{0, 200000};
            setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(static_cast<uint16_t>(port));
            inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
            // Connecting a UDP socket fixes its peer: send needs no address, and datagrams from
            // other senders are not delivered.
            connect(s, reinterpret_cast<sockaddr*>(&to), sizeof(to));
            // A fixed seed for each thread gives the same sequence of lengths in every run, so the
            // reactor and Boost.Asio are offered the same mix.
            std::mt19937 rng(static_cast<unsigned>(t + 1));
            char out[1500], in[2048];
            memset(out, 'u', sizeof(out));
            // Each thread writes to its own vector, so no lock is needed; the outer vector has its
            // full size before the threads start and must not be resized while they run.
            auto& mine = rtts[static_cast<size_t>(t)];
            while (Clock::now() < deadline) {
                // 500 to 1500 bytes; the upper end is exactly the size of out.
                size_t len = 500 + rng() % 1001;
                auto begin = Clock::now();
                if (send(s, out, len, 0) != static_cast<ssize_t>(len)) continue;
                ssize_t n = recv(s, in, sizeof(in), 0);
                // Only the length is compared, not the content. A skipped datagram adds neither a
                // sample nor a count.
                if (n != static_cast<ssize_t>(len)) continue;  // lost or timed out
                mine.push_back(static_cast<uint32_t>(
                    std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - begin).count()));
                ++count;
            }
            close(s);
        });
    }
    for (auto& w : workers) w.join();
    std::vector<uint32_t> all;
    for (auto& r : rtts) all.insert(all.end(), r.begin(), r.end());
    PrintResult(count.load(), all, seconds);
    return 0;
}

// One thread drives all connections through epoll, each with a single message under way: the next
// is sent only when the whole echo of the last is back.
int TcpClient(int port, int conns, int seconds) {
    int ep = epoll_create1(0);
    struct Conn {
        int fd;
        // Bytes of the current echo received so far.
        unsigned int got;
        Clock::time_point sent;
    };
    std::vector<Conn> cs(static_cast<size_t>(conns));
    char out[kTcpMessage], in[4096];
    memset(out, 't', sizeof(out));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    for (int i = 0; i < conns; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0) {
            fprintf(stderr, "connect %d failed: %s\n", i, strerror(errno));
            return 1;
        }
        // Turns Nagle's algorithm off, so a small message is not held back to wait for an
        // acknowledgement.
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        cs[static_cast<size_t>(i)] = {fd, 0, Clock::now()};
        epoll_event ev{};
        ev.events = EPOLLIN;
        // The event carries the index into cs, not the descriptor, so the connection is found
        // without a search.
        ev.data.u32 = static_cast<uint32_t>(i);
        epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
    }
    std::vector<uint32_t> rtt;
    uint64_t count = 0;
    // The first messages leave only after all connections are made, and the deadline is set after
    // them, so connecting is not part of the measured time.
    for (auto& c : cs) {
        c.sent = Clock::now();
        send(c.fd, out, sizeof(out), MSG_NOSIGNAL);
    }
    auto deadline = Clock::now() + std::chrono::seconds(seconds);
    epoll_event events[256];
    while (Clock::now() < deadline) {
        // The 100 ms timeout lets the loop check the deadline even when no echo arrives.
        int n = epoll_wait(ep, events, 256, 100);
        for (int i = 0; i < n; ++i) {
            Conn& c = cs[events[i].data.u32];
            ssize_t r = recv(c.fd, in, sizeof(in), 0);
            if (r <= 0) continue;
            // TCP keeps no message boundaries, so an echo can come in pieces: 300 bytes leave got
            // at 300 and wait, 212 more make 512, which counts one message and brings got back to
            // 0.
            c.got += static_cast<unsigned int>(r);
            if (c.got < kTcpMessage) continue;
            c.got -= kTcpMessage;
            auto now = Clock::now();
            rtt.push_back(static_cast<uint32_t>(
                std::chrono::duration_cast<std::chrono::microseconds>(now - c.sent).count()));
            ++count;
            c.sent = now;
            send(c.fd, out, sizeof(out), MSG_NOSIGNAL);
        }
    }
    for (auto& c : cs) close(c.fd);
    close(ep);
    PrintResult(count, rtt, seconds);
    return 0;
}

// The load client in a process of its own (this program with --client); its
// result is the last line it prints.
Result RunClient(const char* kind, int port, int param) {
    // With the program's name these make the six arguments main looks for before it takes the
    // client's path.
    kbtest::Child client("/proc/self/exe", {"--client", kind, std::to_string(port), std::to_string(param),
                                            std::to_string(kSeconds)});
    Result r;
    // The client gets 30 seconds beyond its measuring time to connect and finish; any other end
    // than exit code 0 returns the zero result.
    if (client.Wait((kSeconds + 30) * 1000) != 0) return r;
    std::string out = client.Log();
    while (!out.empty() && out.back() == '\n') out.pop_back();
    // With the trailing newlines gone, the text after the last remaining newline is the result
    // line: in "note\n9.0 5.0 7.0" the scan starts at index 5. With no newline it starts at 0.
    sscanf(out.c_str() + (out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1), "%lf %lf %lf",
           &r.perSecond, &r.p50, &r.p99);
    return r;
}

// ---- reactor servers -----------------------------------------------------------

class UdpEcho : public nf::CNetHandler {
public:
    nf::CSockDgram sock;
    // Set by handle_close; ReactorUdp waits for it before it deletes the handler.
    std::atomic<int> closed{0};
    int handle_input(int) override {
        char buf[2048];
        nf::CSockAddrIPv4 from;
        // One call echoes at most 64 datagrams before it returns to the reactor. The buffer is on
        // the stack, so calls on different workers share none.
        for (int i = 0; i < 64; ++i) {
            int n = sock.Recv(buf, sizeof(buf), &from);
            if (n <= 0) break;
            sock.Send(buf, static_cast<unsigned int>(n), &from);
        }
        return 0;
    }
    int handle_close(nf::CNetHandler*) override {
        closed = 1;
        return 0;
    }
};

// Owns itself: made by TcpAcceptor with new and deleted in its own handle_close, so no other code
// may delete it.
class TcpConn : public nf::CNetHandler {
public:
    nf::CSockStream sock;
    // Points into the acceptor, which must outlive every connection; ReactorTcp waits for the
    // count to reach 0 for this reason.
    std::atomic<int>* live;
    int handle_input(int) override {
        char buf[4096];
        int n = sock.Recv(buf, sizeof(buf));
        // Only a negative result ends the connection; 0 falls through, sends nothing and leaves
        // the socket registered.
        if (n < 0) {
            RemoveSock(sock);
            // Closing leads to handle_close, which deletes this object, so the socket is removed
            // first and no member is touched afterwards.
            Close();
            return 0;
        }
        int off = 0;
        // Send may take only part of the data: if 200 of 512 bytes go out, the next turn sends the
        // 312 from offset 200.
        while (off < n) {
            int w = sock.Send(buf + off, static_cast<unsigned int>(n - off));
            if (w < 0) break;
            off += w;
        }
        return 0;
    }
    int handle_close(nf::CNetHandler*) override {
        // Must come before the delete, since the pointer is a member. Once the count is 0
        // ReactorTcp may delete the acceptor, so nothing of it is used after this.
        --*live;
        delete this;
        return 0;
    }
};

class TcpAcceptor : public nf::CNetHandler {
public:
    nf::CSockAcceptor acc;
    std::atomic<int> live{0};
    std::atomic<int> closed{0};
    std::vector<TcpConn*> conns;
    std::mutex mutex;
    int handle_input(int) override {
        // Takes waiting connections until Accept fails, so one call can serve several. The object
        // is made first because Accept fills its socket.
        for (;;) {
            TcpConn* c = new TcpConn;
            c->live = &live;
            if (acc.Accept(c->sock) != 0) {
                c->Close();  // never registered: its close deletes it
                // Evens out the decrement handle_close makes for this connection, which was never
                // counted.
                ++live;
                break;
            }
            int one = 1;
            setsockopt(c->sock.GetHandle(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
            // Counted before it is registered: from then on a worker may run the connection and
            // close it at once, and its decrement must not come first. If registering fails, Close
            // takes the count back.
            ++live;
            if (c->RegisterSock(c->sock, nf::NF_MASK_READ) != 0) {
                c->Close();
                continue;
            }
            std::lock_guard<std::mutex> l(mutex);
            conns.push_back(c);
        }
        return 0;
    }
    int handle_close(nf::CNetHandler*) override {
        closed = 1;
        return 0;
    }
};

Result ReactorUdp(int workers) {
    // The worker count is ORed into the first argument: 16 workers give 0x80000010.
    CreateThreadPool(0x80000000u | static_cast<unsigned int>(workers), 0);
    Result r;
    {
        UdpEcho* echo = new UdpEcho;
        // Port 0 lets the system choose a free port; GetLocalAddr reads it back for the client.
        nf::CSockAddrIPv4 local("127.0.0.1", 0);
        echo->sock.Open(&local, true);
        // 4 MiB, the same as asked for in AsioUdp, so buffering does not favour either side.
        echo->sock.SetSockRecvBuf(4 << 20);
        echo->sock.SetSockSendBuf(4 << 20);
        nf::CSockAddrIPv4 bound;
        echo->sock.GetLocalAddr(&bound);
        echo->RegisterSock(echo->sock, nf::NF_MASK_READ);
        r = RunClient("udp", bound.GetPort(), 8);
        // The handler is taken out of the reactor, closed, and deleted only when handle_close has
        // run; the pool must stay up until then.
        echo->RemoveSock(echo->sock);
        echo->Close();
        kbtest::WaitUntil([&] { return echo->closed.load() == 1; });
        delete echo;
    }
    DestroyThreadPool();
    return r;
}

Result ReactorTcp(int conns) {
    // Two workers, to match the two threads that run the io_context in AsioTcp.
    CreateThreadPool(0x80000000u | 2, 0);
    Result r;
    TcpAcceptor* a = new TcpAcceptor;
    nf::CSockAddrIPv4 local("127.0.0.1", 0);
    a->acc.Open(local);
    nf::CSockAddrIPv4 bound;
    a->acc.GetLocalAddr(&bound);
    a->RegisterSock(a->acc, nf::NF_MASK_READ);
    r = RunClient("tcp", bound.GetPort(), conns);
    // The client's exit closes its sockets, and each connection then ends and deletes itself. The
    // acceptor holds their counter, so it is closed and deleted after them.
    kbtest::WaitUntil([&] { return a->live.load() == 0; });
    a->RemoveSock(a->acc);
    a->Close();
    kbtest::WaitUntil([&] { return a->closed.load() == 1; });
    delete a;
    DestroyThreadPool();
    return r;
}

// ---- Boost.Asio reference servers ---------------------------------------------

using boost::asio::ip::tcp;
using boost::asio::ip::udp;

// One receive is pending at a time, and the next starts only after the blocking send. The handlers
// can therefore share buf and from even with 16 threads, and one datagram is handled at a time.
Result AsioUdp(int threads) {
    boost::asio::io_context io;
    udp::socket sock(io, udp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
    sock.set_option(boost::asio::socket_base::receive_buffer_size(4 << 20));
    sock.set_option(boost::asio::socket_base::send_buffer_size(4 << 20));
    char buf[2048];
    udp::endpoint from;
    std::function<void()> receive = [&] {
        sock.async_receive_from(boost::asio::buffer(buf), from, [&](boost::system::error_code ec, size_t n) {
            if (ec) return;
            boost::system::error_code ignored;
            sock.send_to(boost::asio::buffer(buf, n), from, 0, ignored);
            receive();
        });
    };
    // Work must be queued before the threads start, since run returns at once when there is none.
    receive();
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i) pool.emplace_back([&] { io.run(); });
    Result r = RunClient("udp", sock.local_endpoint().port(), 8);
    // The handlers refer to locals of this function, so the threads are stopped and joined before
    // those go out of scope.
    io.stop();
    for (auto& t : pool) t.join();
    return r;
}

// Kept alive only by the shared pointer its pending handler holds. When an error ends the chain no
// new operation starts, the last pointer goes and the socket closes with it.
struct AsioSession : std::enable_shared_from_this<AsioSession> {
    explicit AsioSession(tcp::socket s) : sock(std::move(s)) {}
    tcp::socket sock;
    char buf[4096];
    void Read() {
        auto self = shared_from_this();
        sock.async_read_some(boost::asio::buffer(buf), [self](boost::system::error_code ec, size_t n) {
            if (ec) return;
            // async_write sends all n bytes before its handler runs. Reading again only then keeps
            // buf from being overwritten while it is still being sent.
            boost::asio::async_write(self->sock, boost::asio::buffer(self->buf, n),
                                     [self](boost::system::error_code ec2, size_t) {
                                         if (!ec2) self->Read();
                                     });
        });
    }
};

Result AsioTcp(int conns) {
    boost::asio::io_context io;
    tcp::acceptor acc(io, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
    std::function<void()> accept = [&] {
        acc.async_accept([&](boost::system::error_code ec, tcp::socket s) {
            if (ec) return;
            s.set_option(tcp::no_delay(true));
            // The temporary pointer ends with this statement; the session lives on through the
            // copy that Read puts in its handler.
            std::make_shared<AsioSession>(std::move(s))->Read();
            accept();
        });
    };
    accept();
    std::vector<std::thread> pool;
    for (int i = 0; i < 2; ++i) pool.emplace_back([&] { io.run(); });
    Result r = RunClient("tcp", acc.local_endpoint().port(), conns);
    io.stop();
    for (auto& t : pool) t.join();
    return r;
}

// A side without throughput marks the run as failed, but all lines are still printed. The ratio is
// the reactor's rate over Boost.Asio's: 150,000 against 100,000 gives 1.50, and 0.00 stands for no
// reference.
void Report(const std::string& name, const Result& ours, const Result& ref) {
    if (ours.perSecond <= 0) bench::Fail("%s: no echo through the reactor", name.c_str());
    if (ref.perSecond <= 0) bench::Fail("%s: no echo through Boost.Asio", name.c_str());
    printf("%s_msgs_per_s: %.0f msg/s\n", name.c_str(), ours.perSecond);
    printf("%s_p50_rtt: %.0f us\n", name.c_str(), ours.p50);
    printf("%s_p99_rtt: %.0f us\n", name.c_str(), ours.p99);
    printf("%s_asio_msgs_per_s: %.0f msg/s\n", name.c_str(), ref.perSecond);
    printf("%s_asio_p50_rtt: %.0f us\n", name.c_str(), ref.p50);
    printf("%s_asio_p99_rtt: %.0f us\n", name.c_str(), ref.p99);
    printf("%s_vs_asio: %.2f x\n", name.c_str(), ref.perSecond > 0 ? ours.perSecond / ref.perSecond : 0.0);
    fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    // Checked first, as RunClient starts this same program: the child must become the load
    // generator and not run the benchmark again. The fourth argument is the thread count for UDP
    // and the connection count for TCP.
    if (argc == 6 && strcmp(argv[1], "--client") == 0) {
        int port = atoi(argv[3]), param = atoi(argv[4]), seconds = atoi(argv[5]);
        return strcmp(argv[2], "udp") == 0 ? UdpClient(port, param, seconds)
                                           : TcpClient(port, param, seconds);
    }
    Tarsk::Infra::setPrintLogLevel(2);
    // The two servers run one after the other, never together, so they do not compete for the
    // processor. The UDP client keeps 8 threads for both worker counts; only the server side
    // changes.
    for (int workers : {2, 16}) {
        std::string name = "udp_echo_" + std::to_string(workers) + "w";
        Result ours = ReactorUdp(workers);
        Result ref = AsioUdp(workers);
        Report(name, ours, ref);
    }
    for (int conns : bench::Sized<std::vector<int>>({100, 1000}, {10})) {
        std::string name = "tcp_echo_" + std::to_string(conns) + "c";
        Result ours = ReactorTcp(conns);
        Result ref = AsioTcp(conns);
        Report(name, ours, ref);
    }
    return bench::ExitCode();
}
