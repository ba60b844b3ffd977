// talkgate-server: the intercom server facade as a command-line program. It
// starts the SIP server on one address and port with the devices given on
// the command line or in a file, and prints every registration change
// (event 0) and every finished call (event 1) as one line on stdout, so that
// the interop tests and a person at a terminal can watch the server work.
//
//   talkgate-server --ip IP --port N [--mode N]
//                   [--device NUM,IP,TYPE,PASSWORD]... [--devices FILE]
//                   [--timer-ms N] [--first-timer-ms N] [--clock-scale N]
//                   [--duration-ms N]
//   talkgate-server --help    (the options, one a line, on stdout)
//
// A devices file holds one device a line: "NUM IP TYPE PASSWORD" (blank
// separated; "#" starts a comment). TYPE is the device kind number (0 door
// station, 1 indoor monitor, 3 management station, 7 PC client, ...).
// --clock-scale N runs the server's clock N times faster (registration
// lifetimes and call timeouts shrink by N); --timer-ms sets the period of the
// expiry and sweep timer.
//
// Lines: "start R", "device NUM R", "event 0 num=NUM ip=IP online=0|1",
// "event 1 caller=NUM callee=NUM devid=ID duration=S start=T end=TYPE",
// "stop R". The program ends on SIGINT or SIGTERM, when its standard input
// (a pipe or terminal) closes, or when --duration-ms has passed.
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "HarnessSupport.h"
#include "Infra/Time.h"
#include "SipServer/SipServer.h"
#include "SipServer/VtCallServerManager.h"
#include "TalkgateServerCore.h"

using namespace Quelt;

namespace {

using Clock = std::chrono::steady_clock;

using TalkgateHarness::g_stop;
using TalkgateHarness::ParseInt;

struct Options {
    std::string ip;
    int port = 0;
    int mode = 0;
    std::vector<tagSIP_NUMADNDEV_INFO> devices;
    int timerMs = 5000;
    int firstTimerMs = 500;
    int clockScale = 1;
    int durationMs = 0;  // 0: until stopped
};

Options g_options;
std::mutex g_printMutex;

void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Print(const char* format, ...) {
    std::lock_guard<std::mutex> lock(g_printMutex);
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void Usage(std::FILE* out) {
    TalkgateHarness::PrintHelp(
        out, "talkgate-server --ip IP --port N [option]...",
        {
            {"--ip IP", "address the SIP server listens on (required)"},
            {"--port N", "UDP port the SIP server listens on (required)"},
            {"--mode N", "numbering mode of the device numbers (default 0)"},
            {"--device NUM,IP,TYPE,PASSWORD", "enter a device; may be given more than once"},
            {"--devices FILE", "enter the devices of a file, one \"NUM IP TYPE PASSWORD\" a line"},
            {"--timer-ms N", "period of the expiry and call sweep timer (default 5000)"},
            {"--first-timer-ms N", "delay of the first timer run (default 500)"},
            {"--clock-scale N", "run the server's clock N times faster (default 1)"},
            {"--duration-ms N", "stop after N ms (default: on SIGINT, SIGTERM or closed input)"},
            {"--help", "print this help and exit"},
        });
}

bool MakeDevice(const std::string& num, const std::string& ip, const std::string& type,
                const std::string& password, tagSIP_NUMADNDEV_INFO& info) {
    int kind = 0;
    if (num.empty() || ip.empty() || !ParseInt(type, kind, 0, 8)) return false;
    info = tagSIP_NUMADNDEV_INFO();
    info.strNum = num;
    info.strIp = ip;
    info.emDevType = static_cast<EM_SIPDEV_TYPE>(kind);
    info.strPassword = password;
    return true;
}

// "NUM,IP,TYPE,PASSWORD"; the password is the rest of the text.
bool ParseDeviceArg(const std::string& text, tagSIP_NUMADNDEV_INFO& info) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t comma = text.find(',', start);
        if (comma == std::string::npos) return false;
        parts.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return MakeDevice(parts[0], parts[1], parts[2], text.substr(start), info);
}

bool ReadDevicesFile(const std::string& path, std::vector<tagSIP_NUMADNDEV_INFO>& devices) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream fields(line);
        std::string num, ip, type, password;
        if (!(fields >> num)) continue;
        fields >> ip >> type >> password;
        tagSIP_NUMADNDEV_INFO info;
        if (!MakeDevice(num, ip, type, password, info)) {
            std::fprintf(stderr, "%s:%d: expected NUM IP TYPE PASSWORD\n", path.c_str(), number);
            return false;
        }
        devices.push_back(info);
    }
    return true;
}

bool Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string key = argv[i];
        if (i + 1 >= argc) return false;
        const std::string value = argv[++i];
        bool ok = true;
        if (key == "--ip") {
            o.ip = value;
        } else if (key == "--port") {
            ok = ParseInt(value, o.port, 1, 65535);
        } else if (key == "--mode") {
            ok = ParseInt(value, o.mode, -1000, 1000);
        } else if (key == "--device") {
            tagSIP_NUMADNDEV_INFO info;
            ok = ParseDeviceArg(value, info);
            if (ok) o.devices.push_back(info);
        } else if (key == "--devices") {
            ok = ReadDevicesFile(value, o.devices);
        } else if (key == "--timer-ms") {
            ok = ParseInt(value, o.timerMs, 1);
        } else if (key == "--first-timer-ms") {
            ok = ParseInt(value, o.firstTimerMs, 1);
        } else if (key == "--clock-scale") {
            ok = ParseInt(value, o.clockScale, 1, 100000);
        } else if (key == "--duration-ms") {
            ok = ParseInt(value, o.durationMs);
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "bad option %s %s\n", key.c_str(), value.c_str());
            return false;
        }
    }
    return !o.ip.empty() && o.port > 0;
}

// The server's clock in seconds, running clockScale times faster than the
// monotonic clock from the program's start on.
int32_t ScaledSeconds() {
    static const uint64_t base = Tarsk::Infra::CTime::getCurrentMilliSecond();
    const uint64_t elapsed = Tarsk::Infra::CTime::getCurrentMilliSecond() - base;
    return static_cast<int32_t>(1000 + elapsed * static_cast<uint64_t>(g_options.clockScale) / 1000);
}

IVtCallServerManager* CreateTimedManager(const std::string& ip, int port, IVtCallObserver* observer,
                                         int mode) {
    auto* manager = new CVtCallServerManager(ip, port, observer, mode);
    CSipServer::Timing timing;
    timing.nFirstTimerMs = static_cast<unsigned>(g_options.firstTimerMs);
    timing.nTimerPeriodMs = static_cast<unsigned>(g_options.timerMs);
    if (g_options.clockScale != 1) timing.clock = &ScaledSeconds;
    manager->Server()->SetTiming(timing);
    return manager;
}

void OnServerEvent(const tagServerCallBackNotifyParam& param, void*) {
    if (param.pData == nullptr) return;
    if (param.emType == EM_EVENT_SERVER_CLIENT_STATUS) {
        const auto* s = static_cast<const tagSERVER_CLIENT_STATUS*>(param.pData);
        Print("event 0 num=%s ip=%s online=%d", s->strNum.c_str(), s->strIp.c_str(), s->bOnline ? 1 : 0);
    } else if (param.emType == EM_EVENT_SERVER_CALLLOG) {
        const auto* log = static_cast<const tag_SERVER_CALLLOG*>(param.pData);
        Print("event 1 caller=%s callee=%s devid=%lld duration=%d start=%d end=%d", log->strCallerNum.c_str(),
              log->strCalleeNum.c_str(), static_cast<long long>(log->nDevId), log->nDuration, log->nStartTime,
              log->nEndType);
    }
}

// Standard input is watched only when it is a pipe, socket or terminal: a
// program started with /dev/null as input runs until signalled.
bool WatchStdin() {
    struct stat st {};
    if (fstat(0, &st) != 0) return false;
    return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || isatty(0);
}

bool StdinClosed() {
    pollfd p{0, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && (p.revents & POLLIN) == 0) return true;
    char buffer[256];
    return read(0, buffer, sizeof(buffer)) <= 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (TalkgateHarness::WantsHelp(argc, argv)) {
        Usage(stdout);
        return 0;
    }
    if (!Parse(argc, argv, g_options)) {
        Usage(stderr);
        return 2;
    }
    TalkgateHarness::InstallStopSignals();

    SetVtCallServerManagerFactory(&CreateTimedManager);
    CTalkgateServerCore* core = CTalkgateServerCore::Instance(g_options.mode);
    core->Init(g_options.ip, g_options.port);
    core->setVICallCallBack(&OnServerEvent, &g_options);
    int64_t id = 1;
    for (tagSIP_NUMADNDEV_INFO info : g_options.devices) {
        info.nOperate = 0;
        info.nDevId = id++;
        Print("device %s %d", info.strNum.c_str(), core->OperateOneSipDev(info));
    }
    const int started = core->Start();
    Print("start %d", started);
    if (started != 0) {
        CTalkgateServerCore::Release();
        return 1;
    }

    const bool watchStdin = WatchStdin();
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(g_options.durationMs);
    while (!g_stop) {
        if (g_options.durationMs > 0 && Clock::now() >= end) break;
        if (watchStdin && StdinClosed()) break;
        poll(nullptr, 0, 20);
    }
    Print("stop %d", core->Stop());
    CTalkgateServerCore::Release();
    return 0;
}
