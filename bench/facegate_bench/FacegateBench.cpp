// Prints "name: value unit" lines: heartbeat round trip p50/p99 with 100 and
// 500 terminals connected on loopback, and resident memory per session. A
// smoke run (bench/common/BenchSmoke.h) connects 10 terminals, one round.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "Facegate/Facegate.h"
#include "Host.h"
#include "Terminal.h"
#include "BenchSmoke.h"
#include "BenchStats.h"
#include "kbtest/Resident.h"

using namespace FaceAttendance;

namespace {

using bench::Percentile;

long ResidentKb() { return static_cast<long>(kbtest::ResidentBytes() / 1024); }

}  // namespace

int main() {
    // Raises the soft descriptor limit to the hard one: 500 terminals with both ends of each
    // connection in this process need about 1,000 descriptors, close to the common soft limit of
    // 1,024.
    struct rlimit rl;
    getrlimit(RLIMIT_NOFILE, &rl);
    rl.rlim_cur = rl.rlim_max;
    setrlimit(RLIMIT_NOFILE, &rl);

    testutil::Host host;
    Facegate* server = Facegate::GetInstance();
    server->RegisterCallbackFun(&testutil::Host::Callback, &host);
    server->SetLocalIp("127.0.0.1");
    if (server->Init(0, 60) != 0) return 1;

    std::vector<std::unique_ptr<testutil::Terminal>> terminals;
    const char* sources[] = {"127.0.0.31", "127.0.0.32", "127.0.0.33", "127.0.0.34"};
    // Taken once the server runs and before the first terminal exists, so the growth measured
    // later is that of the connections.
    long baseKb = ResidentKb();
    // Terminals stay connected between targets: the step to 500 adds 400 to the 100 already there.
    for (int target : bench::Sized<std::vector<int>>({100, 500}, {10})) {
        while (static_cast<int>(terminals.size()) < target) {
            int first = static_cast<int>(terminals.size());
            // Logins go out in batches of 50 and the whole batch is answered before the next
            // starts, so no more than 50 are pending: from 100 terminals the batch is 100 to 149.
            for (int i = first; i < std::min(first + 50, target); ++i) {
                terminals.push_back(std::make_unique<testutil::Terminal>(server->Port(), sources[i % 4]));
                terminals.back()->Send(testutil::Login("B" + std::to_string(i), i));
            }
            for (size_t i = first; i < terminals.size(); ++i) {
                if (!terminals[i]->Read(10000).ok) return 2;
            }
        }
        std::vector<double> rtt;
        // One heartbeat is in flight at a time, so this is the latency of connected but idle
        // sessions. Five rounds over 500 terminals give 2,500 samples.
        for (int round = 0; round < bench::Sized(5, 1); ++round) {
            for (auto& t : terminals) {
                auto start = std::chrono::steady_clock::now();
                t->Send(testutil::Request("cu.heartbeat", "", round));
                if (!t->Read(10000).ok) return 3;
                rtt.push_back(
                    std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                        .count());
            }
        }
        printf("facegate_heartbeat_rtt_p50_%d: %.1f us\n", target, Percentile(rtt, 0.50));
        printf("facegate_heartbeat_rtt_p99_%d: %.1f us\n", target, Percentile(rtt, 0.99));
    }
    // The terminals' own client objects live in this process too and are part of the figure. The
    // division drops the fraction: 10,300 KB over 500 terminals prints 20 KB.
    long perSessionKb = (ResidentKb() - baseKb) / static_cast<long>(terminals.size());
    printf("facegate_memory_per_session: %ld KB\n", perSessionKb);
    server->UnInit();
    Facegate::UnInstance();
    return 0;
}
