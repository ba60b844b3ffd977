// Prints "name: value unit" lines: lines/s of the diagnostics logger and of
// spdlog (rotating file sink, same size limit and backup count, a pattern of
// the same shape) from 1, 4 and 8 threads, and the ratio. Each figure is the
// median of five rounds. A smoke run (bench/common/BenchSmoke.h) writes 1,000
// lines a thread, one round; without spdlog the reference is left out.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Tracewell/Tracewell.h"
#include "BenchSmoke.h"
#include "kbtest/TempDir.h"

#ifdef KB_HAVE_SPDLOG
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>
#endif

namespace {

const int kLinesPerThread = bench::Sized(100000, 1000);
const int kRounds = bench::Sized(5, 1);
constexpr int kLimitKb = 4096;

template <typename F>
double LinesPerSecond(int threads, F&& writeLines) {
    std::vector<std::thread> pool;
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            ++ready;
            while (!go) std::this_thread::yield();
            writeLines(t);
        });
    }
    while (ready < threads) std::this_thread::yield();
    auto start = std::chrono::steady_clock::now();
    go = true;
    for (auto& th : pool) th.join();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return threads * static_cast<double>(kLinesPerThread) / seconds;
}

// The median of the rounds' figures.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    const kbtest::TempDir folder("tracewell-bench");
    if (folder.path().empty()) return 1;
    const std::string& dir = folder.path();
    for (int threads : {1, 4, 8}) {
        const std::string module = "BENCH" + std::to_string(threads);
        const std::string prefix = dir + "/tracewell" + std::to_string(threads);
        if (TRACEWELL_SetPrintOptions(module.c_str(), Tracewell_LogPrintOptions{prefix.c_str(), kLimitKb}) !=
                0 ||
            TRACEWELL_SetLogLevel(module.c_str(), 6) != 0)
            bench::Fail("the logger did not take the module %s", module.c_str());
        auto ours = [&] {
            return LinesPerSecond(threads, [&](int t) {
                for (int i = 0; i < kLinesPerThread; ++i) {
                    TRACEWELL_LogInfo(module.c_str(), __FILE__, __LINE__,
                                      "stream %d frame %d Port:8000 decoded\n", t, i);
                }
            });
        };
#ifdef KB_HAVE_SPDLOG
        // Buffered as spdlog ships, and flushed after every line as the
        // diagnostics logger writes (one write call per line).
        struct Reference {
            std::string name;
            std::shared_ptr<spdlog::logger> logger;
            std::vector<double> rounds;
        };
        std::vector<Reference> references;
        for (bool flushed : {false, true}) {
            const std::string name = flushed ? "spdlog_flushed" : "spdlog";
            auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
                dir + "/" + name + std::to_string(threads) + ".log", kLimitKb * 1024, 5);
            auto logger = std::make_shared<spdlog::logger>(module, sink);
            logger->set_pattern("[%Y-%m-%dT%H:%M:%S:%e %l %n %s:%#] tid:%t, %v");
            logger->set_level(spdlog::level::info);
            if (flushed) logger->flush_on(spdlog::level::info);
            references.push_back({name, logger, {}});
        }
#endif
        // Rounds alternate between the loggers, so that a busy moment of the
        // machine does not fall on one of them only; each figure is the
        // median of its rounds.
        std::vector<double> ourRounds;
        for (int round = 0; round < kRounds; ++round) {
            ourRounds.push_back(ours());
#ifdef KB_HAVE_SPDLOG
            for (Reference& r : references) {
                r.rounds.push_back(LinesPerSecond(threads, [&](int t) {
                    for (int i = 0; i < kLinesPerThread; ++i) {
                        r.logger->log(spdlog::source_loc{__FILE__, __LINE__, ""}, spdlog::level::info,
                                      "stream {} frame {} Port:8000 decoded", t, i);
                    }
                }));
            }
#endif
        }
        const double ourMedian = Median(ourRounds);
        if (access((prefix + ".log").c_str(), R_OK) != 0)
            bench::Fail("the logger wrote no %s.log", prefix.c_str());
        printf("tracewell_lines_per_s_%dt: %.0f lines/s\n", threads, ourMedian);
#ifdef KB_HAVE_SPDLOG
        for (const Reference& r : references) {
            const double reference = Median(r.rounds);
            printf("%s_lines_per_s_%dt: %.0f lines/s\n", r.name.c_str(), threads, reference);
            printf("tracewell_%dt_vs_%s: %.2f x\n", threads, r.name.c_str(), ourMedian / reference);
        }
#endif
    }
    return bench::ExitCode();
}
