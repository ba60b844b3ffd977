// The simulated devices' SDK on sites of the shipped devices plus thousands
// of recorders of 16 cameras and 2 alarm inputs each (MakeSite.py), 10,000
// and 40,000 unless KEYSTONE_SITE_SIZES gives others (comma-separated).
// Each site is measured in a child process of its own, <S> its recorders:
//
//   site_load_r<S>           Testing::LoadSite: the site file read and the
//                            SDK's devices built, wall time
//   site_load_cpu_r<S>       the process's processor time for it
//   site_load_peak_rss_r<S>  how far the load raised the process's peak
//                            resident memory (VmHWM) above its memory before
//   site_parse_floor_r<S>    the floor: the file read by RapidJSON's event
//                            reader with events that do nothing (64 KiB at a
//                            time), wall time
//   alarm_pick_cpu_r<S>      the processor time per generated alarm over
//                            2,000 alarms fired at once (Testing::StepGenerator)
//                            with a seventh of the devices off the network:
//                            the pick of the source, under the SDK's lock,
//                            and the alarm's delivery to a callback that
//                            counts
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <rapidjson/filereadstream.h>
#include <rapidjson/reader.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Keystone/QueltSdk.h"
#include "Keystone/Sim.h"
#include "Keystone/Testing.h"
#include "kbtest/TempDir.h"

extern char** environ;

namespace {

constexpr int kAlarms = 2000;

double NowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double CpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

long StatusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return -1;
}

// The program's exit code (-1 when it did not end by itself); quiet: its
// standard output goes nowhere.
int Run(const std::vector<std::string>& args, bool quiet) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

struct NoEvents : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, NoEvents> {};

std::atomic<int> g_alarms{0};
int CountAlarm(const Quelt::QUELT_ALARM_INFO*, void*) {
    ++g_alarms;
    return 0;
}

// The child: one site's figures.
int Measure(const std::string& site, const std::string& size) {
    std::FILE* file = std::fopen(site.c_str(), "rb");
    if (!file) return 1;
    std::vector<char> buffer(64 * 1024);
    rapidjson::FileReadStream stream(file, buffer.data(), buffer.size());
    NoEvents events;
    rapidjson::Reader reader;
    double start = NowMs();
    const bool parsed =
        !reader
             .Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag>(stream,
                                                                                                   events)
             .IsError();
    const double floorMs = NowMs() - start;
    std::fclose(file);
    if (!parsed) return 1;

    const long rssBefore = StatusKb("VmRSS:");
    const double cpuBefore = CpuMs();
    start = NowMs();
    if (!Quelt::Testing::LoadSite(site)) return 1;
    const double loadMs = NowMs() - start;
    const double loadCpuMs = CpuMs() - cpuBefore;
    const long peakKb = StatusKb("VmHWM:") - rssBefore;

    Quelt::Testing::Timing timing = Quelt::Testing::GetTiming();
    timing.alarmHoldMs = 3600 * 1000;
    Quelt::Testing::SetTiming(timing);
    Quelt::GetQUELTEntity()->GetQUELTAlarm()->RegisterCallBack(&CountAlarm, nullptr);
    const std::vector<int64_t> ids = Quelt::Sim::DeviceIds();
    for (size_t i = 0; i < ids.size(); i += 7) Quelt::Testing::SetOnline(ids[i], false);
    if (!Quelt::Testing::WaitForSdkThread()) return 1;
    g_alarms = 0;
    const double pickCpuBefore = CpuMs();
    Quelt::Testing::StepGenerator(kAlarms);
    const double deadline = NowMs() + 300 * 1000;
    while (g_alarms < kAlarms && NowMs() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (g_alarms < kAlarms) return 1;
    const double pickCpuUs = (CpuMs() - pickCpuBefore) * 1000.0 / kAlarms;

    std::printf("site_load_r%s: %.0f ms\n", size.c_str(), loadMs);
    std::printf("site_load_cpu_r%s: %.0f ms\n", size.c_str(), loadCpuMs);
    std::printf("site_load_peak_rss_r%s: %.1f MB\n", size.c_str(), peakKb / 1024.0);
    std::printf("site_parse_floor_r%s: %.0f ms\n", size.c_str(), floorMs);
    std::printf("alarm_pick_cpu_r%s: %.1f us\n", size.c_str(), pickCpuUs);
    std::fflush(stdout);
    // The SDK's thread and its devices are not taken down: the figures are out.
    _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--site") == 0) return Measure(argv[2], argv[3]);
    const char* sizes = std::getenv("KEYSTONE_SITE_SIZES");
    std::string list = sizes && *sizes ? sizes : "10000,40000";
    kbtest::TempDir dir("keystone-site-bench");
    int failures = 0;
    for (size_t begin = 0; begin < list.size();) {
        size_t end = list.find(',', begin);
        if (end == std::string::npos) end = list.size();
        const std::string size = list.substr(begin, end - begin);
        begin = end + 1;
        const std::string site = dir / ("site-" + size + ".json");
        if (Run({"/usr/bin/python3", KB_MAKE_SITE, "--recorders", size, "--out", site}, true) != 0 ||
            Run({"/proc/self/exe", "--site", site, size}, false) != 0) {
            std::fprintf(stderr, "keystone_site: the site of %s recorders failed\n", size.c_str());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
