// The client's first action after it starts a program, in a process that
// holds as much memory as a client of a big site: SPAWN_FAULTS_MB (default
// 300) megabytes, allocated and written. It starts "true" with QProcess (a
// fork: every page of the process turns copy-on-write) and with
// SpawnProcess (posix_spawn: nothing is copied), waits for its end, then
// rewrites its memory as the action. Printed per way: the minor faults of
// this thread during the rewrite (getrusage, RUSAGE_THREAD) and its time,
// each the median of the rounds, beside a rewrite after no start at all, and
// the time of the start with its wait. The memory is kept from huge pages,
// as the client's heap of small blocks is.
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "SpawnProcess/SpawnProcess.h"

namespace {

constexpr int kRounds = 5;

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

struct Figures {
    double faults = 0;
    double rewriteMs = 0;
    double startMs = 0;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Rewrites every page: the action whose faults count.
void Rewrite(char* memory, size_t size, char value) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    for (size_t at = 0; at < size; at += page) memory[at] = value;
}

Figures Measure(char* memory, size_t size, const std::function<bool()>& start) {
    std::vector<double> faults;
    std::vector<double> rewrites;
    std::vector<double> starts;
    for (int round = 0; round < kRounds; ++round) {
        const Clock::time_point started = Clock::now();
        if (start && !start()) {
            std::fprintf(stderr, "the program did not run\n");
            std::exit(1);
        }
        starts.push_back(MsSince(started));
        const long before = MinorFaults();
        const Clock::time_point rewritten = Clock::now();
        Rewrite(memory, size, static_cast<char>(round + 2));
        rewrites.push_back(MsSince(rewritten));
        faults.push_back(static_cast<double>(MinorFaults() - before));
    }
    return {Median(faults), Median(rewrites), Median(starts)};
}

std::string HugePageMode() {
    std::ifstream file("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string mode;
    std::getline(file, mode);
    return mode.empty() ? "unknown" : mode;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const char* asked = std::getenv("SPAWN_FAULTS_MB");
    const size_t megabytes = asked != nullptr ? std::strtoul(asked, nullptr, 10) : 300;
    const size_t size = megabytes << 20;
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        std::perror("mmap");
        return 1;
    }
    char* memory = static_cast<char*>(mapped);
    madvise(memory, size, MADV_NOHUGEPAGE);
    Rewrite(memory, size, 1);

    const Figures alone = Measure(memory, size, nullptr);
    const Figures forked = Measure(memory, size, [] {
        QProcess process;
        process.start(QStringLiteral("true"), QStringList());
        return process.waitForFinished(30000) && process.exitCode() == 0;
    });
    const Figures spawned = Measure(memory, size, [] {
        SpawnOptions options;
        options.program = "true";
        SpawnProcess process;
        return process.Start(options) && process.WaitForEnd(30000) && process.End().Success();
    });

    std::printf("spawn_faults_memory: %zu MB\n", megabytes);
    std::printf("spawn_faults_huge_pages: 0 (kernel mode %s, kept from this memory)\n",
                HugePageMode().c_str());
    std::printf("spawn_faults_rewrite_alone: %.0f faults\n", alone.faults);
    std::printf("spawn_faults_rewrite_alone_time: %.1f ms\n", alone.rewriteMs);
    std::printf("spawn_faults_after_qprocess: %.0f faults\n", forked.faults);
    std::printf("spawn_faults_after_qprocess_time: %.1f ms\n", forked.rewriteMs);
    std::printf("spawn_faults_after_spawn: %.0f faults\n", spawned.faults);
    std::printf("spawn_faults_after_spawn_time: %.1f ms\n", spawned.rewriteMs);
    std::printf("spawn_faults_start_qprocess: %.2f ms\n", forked.startMs);
    std::printf("spawn_faults_start_spawn: %.2f ms\n", spawned.startMs);
    std::printf("spawn_faults_vs_qprocess: %.1f x\n", forked.faults / std::max(spawned.faults, 1.0));
    std::printf("spawn_faults_time_vs_qprocess: %.1f x\n",
                (forked.rewriteMs + forked.startMs) / std::max(spawned.rewriteMs + spawned.startMs, 0.001));
    munmap(memory, size);
    return 0;
}
