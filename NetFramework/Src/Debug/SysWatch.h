#pragma once
// The "sysWatch" console command, which reruns another console command
// periodically, and the processor, memory and descriptor usage commands.
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "Infra/Function.h"
#include "Infra/Mutex.h"
#include "Infra/Timer.h"

namespace Tarsk {
namespace NetFramework {

int OnSysWatch(int argc, char** argv);
int OnSysGetCpuUsage(int argc, char** argv);
int OnSysGetMemUsage(int argc, char** argv);
int OnSysGetMaxFd(int argc, char** argv);
void quitPeriodicSysWatch();
void sysWatchUsage();

struct sysWatchCmdOption {
    unsigned char help = 0;
    unsigned char version = 0;
    unsigned char quit = 0;
    int interval = 1;
    int times = 1;
    int cmdOffset = 0;
};

// Scans the leading option words of argv; on success argc becomes the count
// of words after the options. 0, or -1 after printing the reason.
int parseSysWatchOption(int& argc, char** argv, sysWatchCmdOption& opt);

class CSysWatchMng {
public:
    using Handler = Tarsk::Infra::TFunction2<int, int, char**>;

    struct SysWatchInstance {
        char name[64];
        unsigned int interval;  // ms
        int times;
        unsigned int loopCnt;
        unsigned int cbRate;
        Handler handler;
        int argc;
        std::vector<std::string> argv;
    };

    static CSysWatchMng& Instance();
    ~CSysWatchMng();

    int AddSwInstance(const char* name, int intervalSec, int times, Handler handler, int argc, char** argv);
    bool findSwInstance(const char* name, SysWatchInstance** out);
    void QuitSysWatch();
    void sysWatchProc(unsigned long param);

    // Real length in ms of the 1000 ms tick (0 restores it); tests shorten
    // it while intervals keep counting in ticks.
    void SetTickForTest(unsigned int ms);
    size_t InstanceCount();
    bool TimerRunning();

private:
    CSysWatchMng();
    bool modifySwInstance(const char* name, int intervalSec, int times);
    void updateSwInstance(SysWatchInstance* swi, int intervalSec, int times);
    void showSwInstance(const SysWatchInstance* swi, bool detailed);
    void delSwInstance(SysWatchInstance* swi);
    unsigned int RateFor(unsigned int intervalMs) const;

    unsigned int m_tick = 1000;
    unsigned int m_period = 1000;
    std::unique_ptr<Tarsk::Infra::CTimer> m_timer;
    Tarsk::Infra::CMutex m_mutex;
    std::list<SysWatchInstance*> m_instances;
};

// Processor tick counters of one line of "/proc/stat".
struct CPU_t {
    uint64_t u, n, s, i, w, x, y;
    uint64_t u_sav, n_sav, s_sav, i_sav, w_sav, x_sav, y_sav;
    unsigned int id;
};

struct MemUsage {
    uint64_t kb_main_total = 0, kb_main_free = 0, kb_main_used = 0, kb_main_buffers = 0, kb_main_cached = 0;
    uint64_t kb_active = 0, kb_inactive = 0, kb_swap_total = 0, kb_swap_free = 0;
};

// Parses the summary line and cpuCount processor lines of a "/proc/stat"
// text into cpus (cpuCount + 1 records, the summary last). False when a line
// is missing or holds 3 or fewer counters.
bool ParseProcStat(const char* text, int cpuCount, std::vector<CPU_t>& cpus);
// Reads the figures of a "/proc/meminfo" text; used := total - free.
void ParseMemInfo(const char* text, MemUsage& mem);
// The percentages of the seven counters since the saved ones (user, system,
// nice, idle, iowait, irq, softirq); saves the current counters.
void CpuPercent(CPU_t& cpu, float out[7]);

// Paths of the two usage files; tests point them at fixtures.
void SetSysUsagePaths(const char* statPath, const char* meminfoPath);

}  // namespace NetFramework
}  // namespace Tarsk
