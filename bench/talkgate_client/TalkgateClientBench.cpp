// talkgate_client: the intercom client facade on the real SIP stack, on
// loopback.
//  - incoming INVITE -> event 431: a small in-process SIP server registers the
//    client, sends it INVITEs and stamps each one; the facade's callback stamps
//    the event; the call is then refused (486) and acknowledged;
//  - StartTalk -> answered: sipp as registrar and callee (180, 200 with SDP),
//    the time StartTalk takes to return 0, then BYE;
//  - per second of talk audio in one call (20 ms PCMU blocks, sipp echoing the
//    RTP): process CPU time and operator-new allocations.
// Prints "name: value unit" lines. A smoke run (bench/common/BenchSmoke.h)
// makes 10 calls each way and talks for a second; without sipp the outgoing
// calls and the talk are left out, with a note.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "ComponentAdapt/ISipStack.h"
#include "Core/NetThread.h"
#include "Session/SipClientStackImpl.h"
#include "SipTalkCore.h"
#include "Utils/TextUtils.h"
#include "kbl/DPrintLog.h"
#include "kbtest/Peers.h"
#include <Infra/Log.h>
#include "BenchSmoke.h"
#include "BenchStats.h"

// Every operator-new allocation of the process, the libraries' included.
static std::atomic<long> g_allocations{0};

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using namespace Quelt;
using Clock = std::chrono::steady_clock;

namespace {

using bench::Percentile;

using kbtest::Child;
using kbtest::Loopback;

const int kCalls = bench::Sized(1000, 10);
const int kTalkSeconds = bench::Sized(5, 1);
constexpr int kIncomingPaceMs = 10;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The facade's events, waited for by code.
struct Events {
    std::mutex mutex;
    std::condition_variable cond;
    int online = -1;
    int answered = 0;  // 431 events seen
    std::string peer;
    Clock::time_point at;

    static void OnEvent(const VtCallNotifyParam& p, void* user) {
        auto* self = static_cast<Events*>(user);
        const Clock::time_point now = Clock::now();
        std::lock_guard<std::mutex> lock(self->mutex);
        if (p.nCode == QUELT_VTCALL_EVENT_REGISTER && p.pData != nullptr) {
            self->online = static_cast<const QUELT_VTCALL_REGISTER_NOTIFY*>(p.pData)->nOnline;
        } else if (p.nCode == QUELT_VTCALL_EVENT_INVITE && p.pData != nullptr) {
            self->peer = TextOf(static_cast<const QUELT_VTCALL_INVITE_NOTIFY*>(p.pData)->szPeerUser);
            self->at = now;
            ++self->answered;
        }
        self->cond.notify_all();
    }
    template <typename Pred>
    bool Wait(Pred pred, int ms = 5000) {
        std::unique_lock<std::mutex> lock(mutex);
        return cond.wait_for(lock, std::chrono::milliseconds(ms), pred);
    }
};

void OnMedia(void*, MediaDataType, char*, int32_t, void*) {}

// One facade registered with a server at port.
class Pc {
public:
    explicit Pc(int serverPort) {
        core.SetUserName("8001");
        core.SetPassword("secret");
        core.SetLocalIp("127.0.0.1");
        core.setVICallCallBack(&Events::OnEvent, &events);
        if (core.Start() != 0) return;
        handle = core.Register("127.0.0.1", serverPort);
    }
    bool Online() {
        return handle != nullptr && events.Wait([this] { return events.online == 1; }, 10000);
    }

    Events events;
    SipTalkCore core;
    const void* handle = nullptr;
};

// A figure that could not be measured: its line says so, and the run fails.
template <class... Args>
void Failed(const char* name, const char* why, Args... args) {
    char text[200];
    std::snprintf(text, sizeof text, why, args...);
    std::printf("%s: failed %s\n", name, text);
    bench::Fail("%s: %s", name, text);
}

// ---- the in-process server of the INVITE -> 431 measurement ----

std::string Header(const std::string& msg, const char* name) {
    const std::string key = std::string("\r\n") + name + ":";
    size_t at = msg.find(key);
    if (at == std::string::npos) return std::string();
    at += 2;
    return msg.substr(at, msg.find("\r\n", at) - at);
}

class MiniServer {
public:
    MiniServer() {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        m_port = kbtest::FreePort(kbtest::Proto::Udp);
        sockaddr_in a = Loopback(m_port);
        if (m_port == 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) m_port = 0;
        timeval tv{0, 50000};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        m_thread = std::thread([this] { Run(); });
    }
    ~MiniServer() {
        m_stop = true;
        m_thread.join();
        close(m_fd);
    }
    int Port() const { return m_port; }
    int ClientPort() const { return m_clientPort; }

    void SendInvite(int i) {
        const std::string sdp =
            "v=0\r\no=door 1 1 IN IP4 127.0.0.1\r\ns=vtcall\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
            "m=audio 40000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=sendrecv\r\n";
        const std::string n = std::to_string(i);
        const std::string self = "127.0.0.1:" + std::to_string(m_port);
        const std::string msg = "INVITE sip:8001@127.0.0.1:" + std::to_string(m_clientPort.load()) +
                                " SIP/2.0\r\n"
                                "Via: SIP/2.0/UDP " +
                                self + ";branch=z9hG4bK-bench-" + n +
                                "\r\n"
                                "From: <sip:door" +
                                n + "@" + self + ">;tag=bf" + n +
                                "\r\n"
                                "To: <sip:8001@" +
                                self +
                                ">\r\n"
                                "Call-ID: bench-" +
                                n +
                                "@127.0.0.1\r\n"
                                "CSeq: 1 INVITE\r\n"
                                "Contact: <sip:door" +
                                n + "@" + self +
                                ">\r\n"
                                "Max-Forwards: 70\r\n"
                                "Content-Type: application/sdp\r\n"
                                "Content-Length: " +
                                std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
        Send(msg);
    }

private:
    void Send(const std::string& msg) {
        sockaddr_in to = Loopback(m_clientPort);
        sendto(m_fd, msg.data(), msg.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    }

    void Run() {
        char buf[4096];
        while (!m_stop) {
            sockaddr_in from{};
            socklen_t len = sizeof(from);
            const ssize_t n =
                recvfrom(m_fd, buf, sizeof(buf) - 1, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n <= 0) continue;
            const std::string msg(buf, static_cast<size_t>(n));
            if (msg.compare(0, 9, "REGISTER ") == 0) {
                m_clientPort = ntohs(from.sin_port);
                std::string to = Header(msg, "To");
                if (to.find(";tag=") == std::string::npos) to += ";tag=reg";
                Send("SIP/2.0 200 OK\r\n" + Header(msg, "Via") + "\r\n" + Header(msg, "From") + "\r\n" + to +
                     "\r\n" + Header(msg, "Call-ID") + "\r\n" + Header(msg, "CSeq") + "\r\n" +
                     Header(msg, "Contact") + ";expires=600\r\nExpires: 600\r\nContent-Length: 0\r\n\r\n");
            } else if (msg.compare(0, 8, "SIP/2.0 ") == 0 && std::atoi(msg.c_str() + 8) >= 300 &&
                       Header(msg, "CSeq").find("INVITE") != std::string::npos) {
                // RFC 3261 section 17.1.1.3: the final refusal is acknowledged
                // in the INVITE's transaction.
                Send("ACK sip:8001@127.0.0.1:" + std::to_string(m_clientPort.load()) + " SIP/2.0\r\n" +
                     Header(msg, "Via") + "\r\n" + Header(msg, "From") + "\r\n" + Header(msg, "To") + "\r\n" +
                     Header(msg, "Call-ID") +
                     "\r\nCSeq: 1 ACK\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n");
            }
        }
    }

    int m_fd = -1;
    int m_port = 0;
    std::atomic<int> m_clientPort{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void MeasureIncoming() {
    MiniServer server;
    if (server.Port() == 0) {
        Failed("incoming_invite_to_431", "(no port)");
        return;
    }
    Pc pc(server.Port());
    if (!pc.Online()) {
        Failed("incoming_invite_to_431", "(not registered)");
        return;
    }
    std::vector<double> latencies;
    for (int i = 1; i <= kCalls; ++i) {
        const Clock::time_point sent = Clock::now();
        server.SendInvite(i);
        if (!pc.events.Wait([&] { return pc.events.answered >= i; })) {
            Failed("incoming_invite_to_431", "at call %d", i);
            return;
        }
        std::string peer;
        {
            std::lock_guard<std::mutex> lock(pc.events.mutex);
            latencies.push_back(Ms(pc.events.at - sent));
            peer = pc.events.peer;
        }
        pc.core.RejectTalk(pc.handle, RejectReason_Busy, peer);
        // An acknowledged INVITE transaction lingers for T4 (RFC 3261 section
        // 17.2.1); the pace keeps them below the stack's transaction limit.
        std::this_thread::sleep_until(sent + std::chrono::milliseconds(kIncomingPaceMs));
    }
    std::printf("incoming_invite_to_431_p50: %.3f ms\n", Percentile(latencies, 0.50));
    std::printf("incoming_invite_to_431_p99: %.3f ms\n", Percentile(latencies, 0.99));
}

// sipp as registrar and callee, echoing the talk audio.
std::vector<std::string> SippArgs(int port, int calls) {
    const std::string scenario = std::string(TALKGATE_BENCH_DIR) + "/bench_uas.xml";
    return {"-sf",
            scenario,
            "-i",
            "127.0.0.1",
            "-p",
            std::to_string(port),
            "-mi",
            "127.0.0.1",
            "-mp",
            std::to_string(port + 2),
            "-rtp_echo",
            "-m",
            std::to_string(calls),
            "-timeout",
            "300s",
            "-nostdin",
            "-bg"};
}

void MeasureOutgoingAndTalk() {
    if (kbtest::FindProgram("sipp").empty()) {
        std::fprintf(stderr, "sipp (Debian's sip-tester) is not installed: no outgoing calls nor talk\n");
        if (!bench::Smoke()) bench::Fail("no sipp");
        return;
    }
    const int port = kbtest::FreePort(kbtest::Proto::Udp, 5);
    // The registration, kCalls calls and the talk call: one sipp call each.
    // sipp goes to the background: its port tells when it is up.
    Child sipp("sipp", SippArgs(port, kCalls + 2));
    if (port == 0 || !sipp.Started() || !kbtest::WaitPortBound(kbtest::Proto::Udp, port)) {
        Failed("start_talk_to_answered", "(no sipp)");
        return;
    }
    Pc pc(port);
    if (!pc.Online()) {
        Failed("start_talk_to_answered", "(not registered)");
        return;
    }
    std::vector<double> latencies;
    for (int i = 0; i < kCalls; ++i) {
        const Clock::time_point begin = Clock::now();
        const int ret = pc.core.StartTalk(pc.handle, "2001", &OnMedia, nullptr, "127.0.0.1");
        const Clock::time_point end = Clock::now();
        if (ret != 0) {
            Failed("start_talk_to_answered", "at call %d (%d)", i, ret);
            return;
        }
        latencies.push_back(Ms(end - begin));
        pc.core.StopTalk(pc.handle, "2001");
    }
    std::printf("start_talk_to_answered_p50: %.3f ms\n", Percentile(latencies, 0.50));
    std::printf("start_talk_to_answered_p99: %.3f ms\n", Percentile(latencies, 0.99));

    if (pc.core.StartTalk(pc.handle, "2001", &OnMedia, nullptr, "127.0.0.1") != 0) {
        Failed("talk_cpu", "(call not answered)");
        return;
    }
    // 20 ms of PCMU behind the 8-byte block header, as the platform hands it over.
    char block[8 + 160];
    std::memset(block, 0, 8);
    std::memset(block + 8, 0xFF, 160);
    const double cpuBefore = CpuSeconds();
    const long allocsBefore = g_allocations.load();
    const Clock::time_point start = Clock::now();
    Clock::time_point next = start;
    for (int i = 0; i < kTalkSeconds * 50; ++i) {
        std::this_thread::sleep_until(next);
        pc.core.SendTalk(pc.handle, block, sizeof(block));
        next += std::chrono::milliseconds(20);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = CpuSeconds() - cpuBefore;
    const long allocs = g_allocations.load() - allocsBefore;
    pc.core.StopTalk(pc.handle, "2001");
    std::printf("talk_cpu_per_second: %.3f ms\n", cpu * 1000.0 / seconds);
    std::printf("talk_allocations_per_second: %.1f allocations\n", static_cast<double>(allocs) / seconds);
}

}  // namespace

int main() {
    // Measured without the per-call log lines; the client's errors still
    // say why a measurement failed (the stack's own are banners).
    kbl::DPrintLog::instance()->SetMinLevel(kbl::DPrintLog::Error);
    Tarsk::Infra::setPrintLogLevel(0);
    if (CreateThreadPool(0x80000000u | 4, 0) != 0) {
        std::printf("talkgate_client: thread pool failed\n");
        return 1;
    }
    initSipStackComponentLibrary();
    InstallComponentSipClientStack();
    MeasureIncoming();
    MeasureOutgoingAndTalk();
    SetSipClientStackFactory(nullptr);
    DestroyThreadPool();
    return bench::ExitCode();
}
