/*
 * Finds port numbers a test can bind and reads from the kernel which ports are bound. FreePort
 * goes through one process-wide allocator, which accepts a run of ports when it has not given them
 * out before, a trial bind on each succeeds and no live program holds the lock on their claim
 * files. The descriptors of the locks it wins stay open, so a claim lasts until the process ends.
 * PortBound and PortInodes parse the /proc/net tables instead and bind nothing. RetryOnFreePort
 * covers the gap between the trial bind and the peer's own.
 */
#include "kbtest/Ports.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

#include "kbtest/TempDir.h"
#include "kbtest/Wait.h"

namespace kbtest {

namespace {

// Below the kernel's ephemeral range (32768 up on Linux).
constexpr int kFirstPort = 20000;
constexpr int kPortCount = 12000;

// False unless ip is a dotted IPv4 address; host names are not resolved.
bool AddressOf(const std::string& ip, int port, sockaddr_in& out) {
    out = sockaddr_in{};
    out.sin_family = AF_INET;
    out.sin_port = htons(static_cast<uint16_t>(port));
    return inet_pton(AF_INET, ip.c_str(), &out.sin_addr) == 1;
}

// The socket is closed again at once, so the answer holds for that moment only. SO_REUSEADDR is
// not set, so a TCP port with old connections in TIME_WAIT can count as taken.
bool CanBind(int type, const std::string& ip, int port) {
    sockaddr_in a{};
    if (!AddressOf(ip, port, a)) return false;
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    close(fd);
    return ok;
}

bool Free(Proto proto, const std::string& ip, int port) {
    const int p = static_cast<int>(proto);
    // The Proto values are bits: UdpAndTcp is 3, so both this test and the next one run.
    if ((p & static_cast<int>(Proto::Udp)) && !CanBind(SOCK_DGRAM, ip, port)) return false;
    if ((p & static_cast<int>(Proto::Tcp)) && !CanBind(SOCK_STREAM, ip, port)) return false;
    return true;
}

constexpr int kTaken = -2;

// A port's claim, held by a lock on its file for as long as the descriptor
// stays open (not passed on to a program started by exec): the descriptor,
// kTaken while another live program holds the port, -1 without a claim
// folder (the kernel's check alone then).
int Claim(int port);

// Where the claims of the machine's test programs are kept: a file per port.
std::string ClaimFolder() {
    static const std::string folder = [] {
        const std::string f = "/tmp/kbtest-ports-" + std::to_string(getuid());
        // EEXIST is the usual case once an earlier or parallel test program has made the folder.
        if (mkdir(f.c_str(), 0700) != 0 && errno != EEXIST)
            std::fprintf(stderr, "kbtest: cannot make %s (%s): ports are not claimed\n", f.c_str(),
                         std::strerror(errno));
        return f;
    }();
    return folder;
}

int Claim(int port) {
    const std::string path = ClaimFolder() + "/" + std::to_string(port);
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    // A flock belongs to the opened file, not to the process, so a second open of a port this
    // program already claimed fails here too; PortClaimed relies on that. The file itself stays
    // behind, and only the lock counts.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    close(fd);
    return kTaken;
}

// The ports handed out so far and where the search goes on.
struct Allocator {
    std::mutex lock;
    std::set<int> given;
    // The multiplier spreads neighbouring process ids: 1000 starts at 31000, 1001 at 26919.
    int next = kFirstPort + static_cast<int>((static_cast<unsigned>(getpid()) * 7919u) % kPortCount);

    int Take(Proto proto, int span, const std::string& ip) {
        std::lock_guard<std::mutex> guard(lock);
        for (int tried = 0; tried < kPortCount; ++tried) {
            const int port = next;
            // Moved on before the checks, so that each continue below goes to another port.
            next = next + 1 >= kFirstPort + kPortCount ? kFirstPort : next + 1;
            // The whole run must fit below 32000: port 31999 with span 2 is skipped.
            if (port + span > kFirstPort + kPortCount) continue;
            bool usable = true;
            for (int p = port; usable && p < port + span; ++p) {
                usable = given.count(p) == 0 && Free(proto, ip, p);
            }
            std::vector<int> claims;
            for (int p = port; usable && p < port + span; ++p) {
                const int claim = Claim(p);
                usable = claim != kTaken;
                if (claim >= 0) claims.push_back(claim);
            }
            if (!usable) {
                // Gives back a partial run: if the third of three ports is taken, the first two
                // claims must not stay locked.
                for (int claim : claims) close(claim);
                continue;
            }
            // Nothing is ever removed from given, so a port is handed out at most once per
            // process.
            for (int p = port; p < port + span; ++p) given.insert(p);
            next = port + span >= kFirstPort + kPortCount ? kFirstPort : port + span;
            return port;
        }
        return 0;
    }
};

Allocator& TheAllocator() {
    static Allocator allocator;
    return allocator;
}

// Rows of one /proc/net table whose local address is ip:port (any address
// with ip empty) and, for TCP, that listen; their inodes.
void CollectInodes(const char* table, bool tcp, int port, const std::string& ip,
                   std::vector<unsigned long>& out) {
    // The tables show ports as four hex digits: 5060 becomes ":13C4".
    char portText[8];
    std::snprintf(portText, sizeof(portText), ":%04X", port);
    std::string wantAddress;
    if (!ip.empty()) {
        in_addr addr{};
        if (inet_pton(AF_INET, ip.c_str(), &addr) != 1) return;
        char text[16];
        std::snprintf(text, sizeof(text), "%08X", addr.s_addr);
        wantAddress = text;
    }
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
        unsigned long inode = 0;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
              timeout >> inode)) {
            continue;
        }
        const size_t colon = local.rfind(':');
        if (colon == std::string::npos || local.compare(colon, std::string::npos, portText) != 0) continue;
        if (!wantAddress.empty() && local.compare(0, colon, wantAddress) != 0) continue;
        if (tcp && state != "0A") continue;  // TCP_LISTEN
        out.push_back(inode);
    }
}

}  // namespace

int FreePort(Proto proto, int span, const std::string& ip) {
    return TheAllocator().Take(proto, span < 1 ? 1 : span, ip);
}

sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    return a;
}

std::vector<unsigned long> PortInodes(Proto proto, int port, const std::string& ip) {
    std::vector<unsigned long> inodes;
    const int p = static_cast<int>(proto);
    if (p & static_cast<int>(Proto::Udp)) {
        CollectInodes("/proc/net/udp", false, port, ip, inodes);
        // The IPv6 tables are read only without an ip, since an IPv4 text could not match their
        // longer addresses.
        if (ip.empty()) CollectInodes("/proc/net/udp6", false, port, ip, inodes);
    }
    if (p & static_cast<int>(Proto::Tcp)) {
        CollectInodes("/proc/net/tcp", true, port, ip, inodes);
        if (ip.empty()) CollectInodes("/proc/net/tcp6", true, port, ip, inodes);
    }
    return inodes;
}

bool PortClaimed(int port) {
    // Probes by taking the claim for a moment; without a claim folder the port counts as
    // unclaimed.
    const int claim = Claim(port);
    if (claim >= 0) close(claim);
    return claim == kTaken;
}

bool PortBound(Proto proto, int port, const std::string& ip) {
    // PortInodes merges both protocols, so a non-empty list would be satisfied by either one;
    // asking separately requires both.
    if (proto == Proto::UdpAndTcp) return PortBound(Proto::Udp, port, ip) && PortBound(Proto::Tcp, port, ip);
    return !PortInodes(proto, port, ip).empty();
}

bool AThreadWaitsInSelect() {
    for (const std::string& thread : List("/proc/self/task")) {
        // "<number> <arguments>" while blocked in a call, "running" otherwise.
        std::ifstream in("/proc/self/task/" + thread + "/syscall");
        long call = -1;
        // "running" is no number, so the read fails and the thread is passed over, as is one that
        // has ended meanwhile.
        if (!(in >> call)) continue;
#ifdef SYS_select
        if (call == SYS_select) return true;
#endif
        if (call == SYS_pselect6) return true;
    }
    return false;
}

bool WaitPortBound(Proto proto, int port, int ms, const std::string& ip) {
    return WaitUntil([&] { return PortBound(proto, port, ip); }, ms);
}

int RetryOnFreePort(const std::function<bool(int port)>& start, Proto proto, int span, int attempts,
                    const std::string& ip) {
    // Each attempt gets a different port, because the allocator does not repeat itself.
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const int port = FreePort(proto, span, ip);
        if (port == 0) return 0;
        if (start(port)) return port;
    }
    return 0;
}

}  // namespace kbtest
