// Prints "name: value unit" lines: lines/s of the diagnostics logger and of
// spdlog (rotating file sink, same size limit and backup count, a pattern of
// the same shape) from 1, 4 and 8 threads, and the ratio.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Tracewell/Tracewell.h"

#ifdef KB_HAVE_SPDLOG
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>
#endif

namespace {

constexpr int kLinesPerThread = 200000;
constexpr int kLimitKb = 4096;

std::string MakeDir() {
    char tmpl[] = "/tmp/tracewell-bench.XXXXXX";
    return mkdtemp(tmpl) ? tmpl : "/tmp";
}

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

}  // namespace

int main() {
    const std::string dir = MakeDir();
    for (int threads : {1, 4, 8}) {
        const std::string module = "BENCH" + std::to_string(threads);
        const std::string prefix = dir + "/tracewell" + std::to_string(threads);
        TRACEWELL_SetPrintOptions(module.c_str(), Tracewell_LogPrintOptions{prefix.c_str(), kLimitKb});
        TRACEWELL_SetLogLevel(module.c_str(), 6);
        double ours = LinesPerSecond(threads, [&](int t) {
            for (int i = 0; i < kLinesPerThread; ++i) {
                TRACEWELL_LogInfo(module.c_str(), __FILE__, __LINE__, "stream %d frame %d Port:8000 decoded\n", t, i);
            }
        });
        printf("tracewell_lines_per_s_%dt: %.0f lines/s\n", threads, ours);
#ifdef KB_HAVE_SPDLOG
        // Buffered as spdlog ships, and flushed after every line as the
        // diagnostics logger writes (one write call per line).
        for (bool flushed : {false, true}) {
            const std::string name = flushed ? "spdlog_flushed" : "spdlog";
            auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
                dir + "/" + name + std::to_string(threads) + ".log", kLimitKb * 1024, 5);
            auto logger = std::make_shared<spdlog::logger>(module, sink);
            logger->set_pattern("[%Y-%m-%dT%H:%M:%S:%e %l %n %s:%#] tid:%t, %v");
            logger->set_level(spdlog::level::info);
            if (flushed) logger->flush_on(spdlog::level::info);
            double reference = LinesPerSecond(threads, [&](int t) {
                for (int i = 0; i < kLinesPerThread; ++i) {
                    logger->log(spdlog::source_loc{__FILE__, __LINE__, ""}, spdlog::level::info,
                                "stream {} frame {} Port:8000 decoded", t, i);
                }
            });
            printf("%s_lines_per_s_%dt: %.0f lines/s\n", name.c_str(), threads, reference);
            printf("tracewell_%dt_vs_%s: %.2f x\n", threads, name.c_str(), ours / reference);
        }
#endif
    }
    std::string cmd = "rm -rf '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) return 1;
    return 0;
}
