/*
 * Runs console commands periodically and implements the commands that report processor, memory and
 * descriptor figures. OnSysWatch parses the options, runs the chosen command once at once and
 * hands the remaining runs to CSysWatchMng. The manager keeps one list of instances under m_mutex
 * and one timer: the first instance starts it, each tick counts every instance towards its own
 * rate, and the tick that finds the list empty stops it. The processor report depends on the
 * counters saved by the previous call, so its state lives in UsageStore under a separate lock.
 */
#include "Debug/SysWatch.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Core/NetLog.h"
#include "Debug/Debug.h"
#include "Debug/DebugControl.h"

namespace Tarsk {
namespace NetFramework {

static const char* kSrc = "Src/Debug/Debug";

// The level is loaded at each use, so changing sm_debug_level at run time affects the very next
// line.
#define CON_LOG(...) NF_LOG(CDebugControl::sm_debug_level.load(), kSrc, __VA_ARGS__)

namespace {

const char* kDash92 =
    "--------------------------------------------------------------------------------------------\n";
const char* kDash82 = "----------------------------------------------------------------------------------\n";
const char* kDbg = "<NetFrameWork Debug>";

bool StartsWith(const char* word, const char* prefix) {
    return word && strncmp(word, prefix, strlen(prefix)) == 0;
}

// Only the start of the first word is compared, so "-hx" asks for help as well.
bool IsHelp(int argc, char** argv) {
    return argc > 0 && (StartsWith(argv[0], "-h") || StartsWith(argv[0], "--help"));
}

// The state the usage commands keep between calls, under one lock so that
// two consoles may run them at once.
struct UsageState {
    Tarsk::Infra::CMutex mutex;
    std::string statPath = "/proc/stat";
    std::string meminfoPath = "/proc/meminfo";
    std::vector<CPU_t> cpus;
};

// The static is built on first use, and the language makes that construction safe for threads
// arriving together.
UsageState& UsageStore() {
    static UsageState st;
    return st;
}

// Reads at most limit bytes and cuts a longer file without reporting it. The size is given by the
// caller because files under /proc do not report a useful length. False covers both a failed open
// and a failed read; after a failed read, out holds whatever arrived.
bool ReadFileText(const std::string& path, std::string& out, size_t limit) {
    FILE* f = fopen(path.c_str(), "r");
    if (!f) return false;
    out.assign(limit, '\0');
    size_t n = fread(&out[0], 1, limit, f);
    bool failed = ferror(f) != 0;
    fclose(f);
    out.resize(n);
    return !failed;
}

const char* NextLine(const char* p) {
    const char* nl = strchr(p, '\n');
    return nl ? nl + 1 : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- sysWatch

void sysWatchUsage() {
    CON_LOG("%s", kDash92);
    CON_LOG("-                              NetFrameWork sysWatch help                        \t \t  -\n");
    CON_LOG("%s", kDash92);
    CON_LOG("- Usage: sysWatch [option] <command>   Execute periodic command                   \t      -\n");
    CON_LOG("- Option:\t\t\t\t\t\t\t\t\t\t\t\t\t                              -\n");
    CON_LOG("-    -h | --help                       Show help info\t\t\t                          -\n");
    CON_LOG("-    -v | --version                    Show version info                                   -\n");
    CON_LOG("-    -i | --interval intvl             Exec cmd at intvl[second] interval                  -\n");
    CON_LOG("-    -t | --times cnt                  Exec command cnt times, -1 means infinitely         -\n");
    CON_LOG("-    -q | --quit                       Terminate the execution of last periodically command-\n");
    CON_LOG("-                                                                                          -\n");
    CON_LOG("- Command:\t\t\t\t\t\t\t\t\t\t\t\t\t                              -\n");
    CON_LOG("-    ntf <subcommand>                  Exec ntf subcmd periodically, subcmd see ntf -h\t  -\n");
    CON_LOG("-    sysGetCpuUsage                    Exec sysGetCpuUsage cmd periodically                -\n");
    CON_LOG("-    sysGetMemUsage                    Exec sysGetMemUsage cmd periodically                -\n");
    CON_LOG("-    sysGetMaxFd                       Exec sysGetMaxFd cmd periodically                   -\n");
    CON_LOG("%s", kDash92);
}

namespace {

// Applies one option; -1 after printing the reason.
int ApplyOption(char opt, const char* value, sysWatchCmdOption& o) {
    switch (opt) {
        case 'h':
            o.help = 1;
            return 0;
        case 'v':
            o.version = 1;
            return 0;
        case 'q':
            o.quit = 1;
            return 0;
        case 'i': {
            // atoi gives 0 for text that is no number, so a missing value, a word and a literal 0
            // all end in the same refusal.
            int v = value != nullptr ? atoi(value) : 0;
            if (v == 0) {
                FramedTips("invalid intval value. usage: sysWatch [-i <seconds> [-t <times>] <command>\n");
                return -1;
            }
            // Out-of-range intervals fall back to one second instead of being refused: 3600 stays
            // 3600, while 3601 and -5 both become 1.
            o.interval = (v < 2 || v > 3600) ? 1 : v;
            return 0;
        }
        case 't': {
            int v = value != nullptr ? atoi(value) : 0;
            if (v == 0) {
                FramedTips("invalid times. usage: sysWatch [-i <seconds> [-t <times>] <command>\n");
                return -1;
            }
            // -1 becomes INT_MAX runs, a plain count that needs no special case in the timer
            // callback. Other negative values mean a single run.
            o.times = v == -1 ? INT_MAX : (v < 0 ? 1 : v);
            return 0;
        }
        default:
            FramedTips(fmtmk("invalid opt %c\n, see sysWatch help", opt));
            return -1;
    }
}

// The length must match exactly, so shortened names are not accepted: "inter" yields '?'. Passing
// len lets the caller look up "interval=5" without cutting the word, since only the 8 characters
// before '=' count.
char LongOption(const char* name, size_t len) {
    static const struct {
        const char* name;
        char opt;
    } kLong[] = {{"help", 'h'}, {"version", 'v'}, {"interval", 'i'}, {"times", 't'}, {"quit", 'q'}};
    for (const auto& l : kLong)
        if (strlen(l.name) == len && strncmp(l.name, name, len) == 0) return l.opt;
    return '?';
}

bool TakesValue(char opt) { return opt == 'i' || opt == 't'; }

}  // namespace

// Option words come first ("hvi:t:q" and their long forms); scanning ends at
// the first word that is no option. A scanner of its own rather than
// getopt_long, whose global state would be shared by concurrent consoles.
int parseSysWatchOption(int& argc, char** argv, sysWatchCmdOption& opt) {
    opt = sysWatchCmdOption();
    int i = 0;
    while (i < argc) {
        const char* w = argv[i];
        // A lone "-" is not an option and ends the scan, as does the first ordinary word. This
        // keeps options meant for the watched command out of this parser.
        if (!w || w[0] != '-' || w[1] == '\0') break;
        if (strcmp(w, "--") == 0) {
            ++i;
            break;
        }
        if (w[1] == '-') {
            const char* name = w + 2;
            const char* eq = strchr(name, '=');
            char o = LongOption(name, eq ? static_cast<size_t>(eq - name) : strlen(name));
            const char* value = nullptr;
            ++i;
            if (TakesValue(o)) {
                if (eq)
                    value = eq + 1;
                else if (i < argc)
                    value = argv[i++];
                else
                    o = '?';
            } else if (eq) {
                // An option that takes no value is refused when given one, as in "--help=1".
                o = '?';
            }
            if (ApplyOption(o, value, opt) < 0) return -1;
            continue;
        }
        ++i;
        for (const char* c = w + 1; *c; ++c) {
            char o = strchr("hvitq", *c) ? *c : '?';
            if (TakesValue(o)) {
                const char* value = nullptr;
                if (c[1])
                    value = c + 1;
                else if (i < argc)
                    value = argv[i++];
                else
                    o = '?';
                if (ApplyOption(o, value, opt) < 0) return -1;
                // The rest of this word was the value, so its characters must not be read as
                // further options.
                break;
            }
            if (ApplyOption(o, nullptr, opt) < 0) return -1;
        }
    }
    opt.cmdOffset = i;
    argc -= i;
    return 0;
}

int OnSysWatch(int argc, char** argv) {
    sysWatchCmdOption opt;
    int left = argc;
    // Parsing works on the copy left, because argc must be at least 1 before argv is looked at and
    // the parser changes the count it is given.
    if (argc < 1 || !argv || parseSysWatchOption(left, argv, opt) < 0) {
        sysWatchUsage();
        return 0;
    }
    CON_LOG("<NetFrameWork Debug> argc = %d\n", left);
    CON_LOG("<NetFrameWork Debug> help %d, version %d, quit %d, interval %d, times %d, cmdOffset %d\n",
            opt.help, opt.version, opt.quit, opt.interval, opt.times, opt.cmdOffset);
    if (opt.help) {
        sysWatchUsage();
        return 0;
    }
    if (opt.version) {
        FramedTips(fmtmk("syswatch version %d\n", 1));
        return 0;
    }
    if (opt.quit) {
        CSysWatchMng::Instance().QuitSysWatch();
        return 0;
    }
    char** cmd = argv + opt.cmdOffset;
    // Watching sysWatch itself is refused before the lookup. Its handler would otherwise run
    // inside the timer callback, which holds m_mutex, and would call back into the manager that
    // needs the same lock.
    if (left < 1 || StartsWith(cmd[0], "sysWatch")) {
        FramedTips("invalid command, no watch subcmd or call sysWatch recursively\n");
        return 0;
    }
    const ConsoleCmdRow* row = FindConsoleCmd(cmd[0]);
    if (!row) {
        FramedTips("invalid command: sysWatch [-i <seconds> [-t <times>] <command>, reinput it!\n");
        return 0;
    }
    // The first run happens here, in the caller's thread, which is why only times - 1 runs are
    // scheduled. With "-t 3" the command runs now and twice more from the timer.
    row->handler(left - 1, cmd + 1);
    // row->name is passed instead of the typed word: the lookup compares only the first
    // characters, so different spellings of one command still reach the same instance.
    if (opt.times > 1)
        CSysWatchMng::Instance().AddSwInstance(row->name, opt.interval, opt.times - 1, row->handler, left - 1,
                                               cmd + 1);
    return 0;
}

void quitPeriodicSysWatch() { CSysWatchMng::Instance().QuitSysWatch(); }

CSysWatchMng& CSysWatchMng::Instance() {
    static CSysWatchMng mng;
    return mng;
}

CSysWatchMng::CSysWatchMng() : m_timer(new Tarsk::Infra::CTimer("sysWatchMngTimer")) {}

// The lock is released before stopAndWait, since a tick in progress needs it to finish. Such a
// tick then finds an empty list and runs no handler.
CSysWatchMng::~CSysWatchMng() {
    m_mutex.enter();
    for (SysWatchInstance* swi : m_instances) delete swi;
    m_instances.clear();
    m_mutex.leave();
    if (m_timer) m_timer->stopAndWait();
}

// Changes only the real timer period; rates are still counted in units of m_tick, so a short
// period makes every instance fire proportionally sooner. Zero restores the normal period. The
// value is read when the timer is next started.
void CSysWatchMng::SetTickForTest(unsigned int ms) { m_period = ms ? ms : m_tick; }

size_t CSysWatchMng::InstanceCount() {
    Tarsk::Infra::CGuard g(m_mutex);
    return m_instances.size();
}

bool CSysWatchMng::TimerRunning() { return m_timer && m_timer->isStarted(); }

// Converts an interval to a number of ticks, rounding down. If m_tick were 1000, 5000 would give 5
// and 5900 also 5; an interval below one tick gives 1, so it fires on each tick.
unsigned int CSysWatchMng::RateFor(unsigned int intervalMs) const {
    return intervalMs < m_tick ? 1 : intervalMs / m_tick;
}

int CSysWatchMng::AddSwInstance(const char* name, int intervalSec, int times, Handler handler, int argc,
                                char** argv) {
    // A command name already being watched has its interval and times replaced, and no second
    // instance is made.
    if (modifySwInstance(name, intervalSec, times)) return 0;
    auto* swi = new SysWatchInstance();
    snprintf(swi->name, sizeof(swi->name), "%s", name);
    swi->interval = static_cast<unsigned int>(intervalSec) * 1000u;
    swi->times = times;
    swi->loopCnt = 0;
    swi->cbRate = RateFor(swi->interval);
    swi->handler = handler;
    swi->argc = argc;
    for (int i = 0; i < argc; ++i) {
        // The words are copied because the caller's argv need not outlive this call, while the
        // timer uses them later. Each copy keeps at most 127 characters.
        char word[128];
        snprintf(word, sizeof(word), "%s", argv[i]);
        swi->argv.emplace_back(word);
    }
    CON_LOG("<NetFrameWork Debug>Add new syswatch cmd: <%s>\n", swi->name);
    // Shown before it joins the list: until then no other thread can reach the instance, so no
    // lock is needed. Once it is listed, the timer callback may run and delete it.
    showSwInstance(swi, false);
    m_mutex.enter();
    m_instances.push_back(swi);
    // Only the insertion that makes the list non-empty starts the timer; later instances share it.
    // The size is read under the lock, together with the push.
    bool first = m_instances.size() == 1;
    m_mutex.leave();
    if (first)
        m_timer->start(Tarsk::Infra::CTimer::Proc(&CSysWatchMng::sysWatchProc, this), m_period, m_period);
    return 0;
}

bool CSysWatchMng::modifySwInstance(const char* name, int intervalSec, int times) {
    Tarsk::Infra::CGuard g(m_mutex);
    for (SysWatchInstance* swi : m_instances) {
        if (strncmp(swi->name, name, sizeof(swi->name)) != 0) continue;
        CON_LOG("<NetFrameWork Debug>modify swi %s args(intvl/times) from (%d, %d) to (%d, %d)\n", swi->name,
                static_cast<int>(swi->interval / 1000), swi->times, intervalSec, times);
        updateSwInstance(swi, intervalSec, times);
        return true;
    }
    return false;
}

// The caller must hold m_mutex. loopCnt is kept, so the ticks already counted apply to the new
// rate: with 7 ticks counted and a rate cut from 10 to 3, the next tick makes it 8 and the command
// fires at once.
void CSysWatchMng::updateSwInstance(SysWatchInstance* swi, int intervalSec, int times) {
    bool changed = false;
    unsigned int ms = static_cast<unsigned int>(intervalSec) * 1000u;
    if (swi->interval != ms) {
        swi->interval = ms;
        swi->cbRate = RateFor(ms);
        changed = true;
    }
    if (swi->times != times) {
        swi->times = times;
        changed = true;
    }
    if (changed) showSwInstance(swi, false);
}

// A null out just asks whether the name exists, and out is left untouched when it does not. The
// lock is released on return, so the pointer stays valid only until the instance finishes its runs
// or is quit.
bool CSysWatchMng::findSwInstance(const char* name, SysWatchInstance** out) {
    Tarsk::Infra::CGuard g(m_mutex);
    for (SysWatchInstance* swi : m_instances) {
        if (strncmp(swi->name, name, sizeof(swi->name)) == 0) {
            if (out) *out = swi;
            return true;
        }
    }
    return false;
}

// Takes no lock itself; the instance must be either guarded by m_mutex or not yet in the list.
void CSysWatchMng::showSwInstance(const SysWatchInstance* swi, bool detailed) {
    CON_LOG("<NetFrameWork Debug> sw instance %p info:\n", static_cast<const void*>(swi));
    CON_LOG("<NetFrameWork Debug> -------------------------------\n");
    CON_LOG("<NetFrameWork Debug> Name: <%s>\n", swi->name);
    CON_LOG("<NetFrameWork Debug> Interval: %u(s)\n", swi->interval / 1000);
    CON_LOG("<NetFrameWork Debug> Times: %u\n", static_cast<unsigned int>(swi->times));
    CON_LOG("<NetFrameWork Debug> loopCnt: %u\n", swi->loopCnt);
    CON_LOG("<NetFrameWork Debug> cbRate: %u\n", swi->cbRate);
    if (detailed) {
        CON_LOG("<NetFrameWork Debug> subCmdArgc: %d\n", swi->argc);
        if (swi->argc > 0) {
            CON_LOG("<NetFrameWork Debug> subCmdArgv: ");
            for (const std::string& w : swi->argv) CON_LOG("<NetFrameWork Debug> %s ", w.c_str());
            CON_LOG("<NetFrameWork Debug>\n");
        }
    }
    CON_LOG("<NetFrameWork Debug> -------------------------------\n");
}

// Only logs and frees. The caller must hold m_mutex and take the pointer out of the list before
// releasing it.
void CSysWatchMng::delSwInstance(SysWatchInstance* swi) {
    CON_LOG("<NetFrameWork Debug>delete instance %p, intvl %d times %d\n", static_cast<void*>(swi),
            static_cast<int>(swi->interval / 1000), swi->times);
    delete swi;
}

// Runs on each timer tick and holds m_mutex throughout, handlers included. That keeps instances
// from being freed under a running handler, but adding, changing or quitting from another thread
// waits until the handler returns.
void CSysWatchMng::sysWatchProc(unsigned long) {
    Tarsk::Infra::CGuard g(m_mutex);
    for (auto it = m_instances.begin(); it != m_instances.end();) {
        SysWatchInstance* swi = *it;
        // Counts ticks up to the rate: with cbRate 3, ticks one and two only raise loopCnt, and
        // the third resets it and runs the command.
        if (++swi->loopCnt < swi->cbRate) {
            ++it;
            continue;
        }
        swi->loopCnt = 0;
        CON_LOG("<NetFrameWork Debug>----------- do [%d] cmd: <%s> cb -----------\n", swi->times, swi->name);
        // The handler may keep pointers to its words only for the call.
        std::vector<char*> words;
        for (std::string& w : swi->argv) words.push_back(&w[0]);
        // The list ends in a null pointer like the argv of main, which argc does not count. It is
        // rebuilt for each run, so a handler that reorders the pointers leaves the stored words in
        // order.
        words.push_back(nullptr);
        swi->handler(swi->argc, words.data());
        // The test uses the count before the decrement. With 2 runs left the first gives 2 <= 1,
        // false, and leaves 1; the second gives 1 <= 1 and removes the instance.
        if (swi->times-- <= 1) {
            it = m_instances.erase(it);
            delSwInstance(swi);
        } else {
            ++it;
        }
    }
    if (m_instances.empty()) {
        CON_LOG("<NetFrameWork Debug>stop timer %s\n", m_timer->getName().c_str());
        // This uses stop and not stopAndWait because it is called from the timer's own callback,
        // which must return before any wait for it could end.
        m_timer->stop();
    }
}

void CSysWatchMng::QuitSysWatch() {
    // Taking the lock first waits for a tick in progress, so no instance is freed while its
    // handler runs.
    m_mutex.enter();
    for (SysWatchInstance* swi : m_instances) delSwInstance(swi);
    m_instances.clear();
    m_mutex.leave();
    if (m_timer) {
        CON_LOG("<NetFrameWork Debug>quit syswatch timer\n");
        m_timer->stop();
    }
}

// ---------------------------------------------------------------- usage

void SetSysUsagePaths(const char* statPath, const char* meminfoPath) {
    UsageState& st = UsageStore();
    Tarsk::Infra::CGuard g(st.mutex);
    st.statPath = statPath ? statPath : "/proc/stat";
    st.meminfoPath = meminfoPath ? meminfoPath : "/proc/meminfo";
    // The saved counters belong to the old file; differences taken between two files would mean
    // nothing.
    st.cpus.clear();
}

// Fills cpus with one slot per processor and the summary in the last slot, at index cpuCount. The
// slots are overwritten in place, so the saved counters CpuPercent needs survive between calls;
// only a change in the processor count rebuilds them.
bool ParseProcStat(const char* text, int cpuCount, std::vector<CPU_t>& cpus) {
    if (cpuCount < 1 || !text) return false;
    if (cpus.size() != static_cast<size_t>(cpuCount) + 1)
        cpus.assign(static_cast<size_t>(cpuCount) + 1, CPU_t());
    CPU_t& sum = cpus[static_cast<size_t>(cpuCount)];
    sum.x = sum.y = 0;
    unsigned long long v[7] = {};
    const char* line = text;
    int got = sscanf(line, "cpu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                     &v[6]);
    // The first four counters are required, while the last three may be absent and then stay 0.
    // Empty text makes sscanf return a negative value, which is caught here too.
    if (got <= 3) {
        NF_LOG(NF_WARN, kSrc, "failed /proc/stat read\n");
        return false;
    }
    sum.u = v[0], sum.n = v[1], sum.s = v[2], sum.i = v[3], sum.w = v[4], sum.x = v[5], sum.y = v[6];
    if (cpuCount == 1) {
        // With one processor the summary line is also its own line. The copy steps through seven
        // values starting at u, so CPU_t must keep these counters adjacent and in the same type.
        uint64_t* dst = &cpus[0].u;
        const uint64_t* src = &sum.u;
        for (int k = 0; k < 7; ++k) dst[k] = src[k];
        cpus[0].id = 0;
        return true;
    }
    for (int c = 0; c < cpuCount; ++c) {
        line = NextLine(line);
        unsigned int id = 0;
        unsigned long long w[7] = {};
        // The processor number counts as one conversion here, so the limit is 4 where the summary
        // line has 3. The number is stored in id because it need not equal the slot index.
        if (!line || sscanf(line, "cpu%u %llu %llu %llu %llu %llu %llu %llu", &id, &w[0], &w[1], &w[2], &w[3],
                            &w[4], &w[5], &w[6]) <= 4) {
            NF_LOG(NF_WARN, kSrc, "failed /proc/stat read\n");
            return false;
        }
        CPU_t& cpu = cpus[static_cast<size_t>(c)];
        cpu.id = id;
        cpu.u = w[0], cpu.n = w[1], cpu.s = w[2], cpu.i = w[3], cpu.w = w[4], cpu.x = w[5], cpu.y = w[6];
    }
    return true;
}

// Turns the change since the last call into percentages and then saves the current counters. The
// output order is u, s, n, i, w, x, y, not the order of the file. Changes of 50 in u, 25 in s and
// 125 in i total 200, so the scale is 0.5 and they become 25, 12.5 and 62.5.
void CpuPercent(CPU_t& c, float out[7]) {
    // Counters can step back after a processor comes online; idle is the
    // one a negative difference would turn into nonsense.
    long long du = static_cast<long long>(c.u - c.u_sav), ds = static_cast<long long>(c.s - c.s_sav);
    long long dn = static_cast<long long>(c.n - c.n_sav), di = static_cast<long long>(c.i - c.i_sav);
    long long dw = static_cast<long long>(c.w - c.w_sav), dx = static_cast<long long>(c.x - c.x_sav);
    long long dy = static_cast<long long>(c.y - c.y_sav);
    // The unsigned difference is cast to signed first, so idle going from 100 to 95 gives -5 and
    // not a huge number, and is then set to 0.
    if (di < 0) di = 0;
    long long total = du + ds + dn + di + dw + dx + dy;
    // Two calls with no counter change in between give a total of 0; using 1 avoids the division
    // by zero and reports zeros.
    if (total < 1) total = 1;
    float scale = 100.0f / static_cast<float>(total);
    const long long d[7] = {du, ds, dn, di, dw, dx, dy};
    for (int k = 0; k < 7; ++k) out[k] = static_cast<float>(d[k]) * scale;
    c.u_sav = c.u, c.s_sav = c.s, c.n_sav = c.n, c.i_sav = c.i, c.w_sav = c.w, c.x_sav = c.x, c.y_sav = c.y;
}

void ParseMemInfo(const char* text, MemUsage& mem) {
    // Sorted by key for the bisection below.
    const struct {
        const char* key;
        uint64_t* value;
    } table[8] = {{"Active", &mem.kb_active},      {"Buffers", &mem.kb_main_buffers},
                  {"Cached", &mem.kb_main_cached}, {"Inactive", &mem.kb_inactive},
                  {"MemFree", &mem.kb_main_free},  {"MemTotal", &mem.kb_main_total},
                  {"SwapFree", &mem.kb_swap_free}, {"SwapTotal", &mem.kb_swap_total}};
    for (const char* line = text; line && *line; line = NextLine(line)) {
        const char* colon = strchr(line, ':');
        const char* nl = strchr(line, '\n');
        // A colon beyond the end of this line belongs to a later one, so a line without its own is
        // skipped.
        if (!colon || (nl && colon > nl)) continue;
        size_t keyLen = static_cast<size_t>(colon - line);
        // At most 15 characters are copied, which leaves the terminating zero in place. Longer
        // names cannot match the table anyway.
        if (keyLen >= 16) continue;
        char key[16] = {};
        memcpy(key, line, keyLen);
        // The whole key is compared, so "Active(anon)" does not match "Active". For "MemFree" the
        // search tries index 3, then 5, then finds it at 4. The table must stay sorted, and hi
        // must follow its size.
        int lo = 0, hi = 7;
        while (lo <= hi) {
            int mid = (lo + hi) / 2;
            int cmp = strncmp(key, table[mid].key, 16);
            if (cmp == 0) {
                *table[mid].value = strtoull(colon + 1, nullptr, 10);
                break;
            }
            if (cmp < 0)
                hi = mid - 1;
            else
                lo = mid + 1;
        }
    }
    // Used memory is everything that is not free, so buffers and cache are included: 8000 total
    // with 3000 free gives 5000 used.
    mem.kb_main_used = mem.kb_main_total - mem.kb_main_free;
}

int OnSysGetCpuUsage(int argc, char** argv) {
    if (IsHelp(argc, argv)) {
        CON_LOG("%s", kDash82);
        CON_LOG("-                              NetFrameWork sysGetCpuUsage help                  -\n");
        CON_LOG("- Usage: sysGetCpuUsage \t\t\t Show current cpu usage info                  \t-\n");
        CON_LOG("%s", kDash82);
        return 0;
    }
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 on failure, in which case one processor is assumed. The count also sets
    // the read limit: 4 processors allow 320 * 6 = 1920 bytes.
    int cpuTot = n > 0 ? static_cast<int>(n) : 1;
    UsageState& st = UsageStore();
    // Held until the end, because reading, parsing and updating the saved counters must happen as
    // one step; two consoles interleaving here would spoil each other's differences.
    Tarsk::Infra::CGuard g(st.mutex);
    std::string text;
    // One summary line and one line per processor fit easily in this.
    if (!ReadFileText(st.statPath, text, 320u * static_cast<size_t>(cpuTot + 2))) {
        NF_LOG(NF_WARN, kSrc, "Failed %s open: %s", st.statPath.c_str(), strerror(errno));
        return 0;
    }
    if (!ParseProcStat(text.c_str(), cpuTot, st.cpus)) return 0;
    float p[7];
    CpuPercent(st.cpus.back(), p);
    CON_LOG(
        "%s%s %#4.1f%% us, %#4.1f%% sy, %#4.1f%% ni, %#4.1f%% id, %#4.1f%% wa, %#4.1f%% hi, %#4.1f%% si\n",
        kDbg, " Cpu(s):", static_cast<double>(p[0]), static_cast<double>(p[1]), static_cast<double>(p[2]),
        static_cast<double>(p[3]), static_cast<double>(p[4]), static_cast<double>(p[5]),
        static_cast<double>(p[6]));
    return 0;
}

int OnSysGetMemUsage(int argc, char** argv) {
    if (IsHelp(argc, argv)) {
        CON_LOG("%s", kDash82);
        CON_LOG("-                              NetFrameWork sysGetMemUsage help                  -\n");
        CON_LOG("- Usage: sysGetMemUsage \t\t\t Show current mem usage info                  \t-\n");
        CON_LOG("%s", kDash82);
        return 0;
    }
    std::string path;
    {
        UsageState& st = UsageStore();
        // Only the path is shared state here, so it is copied and the lock is released before any
        // file access.
        Tarsk::Infra::CGuard g(st.mutex);
        path = st.meminfoPath;
    }
    std::string text;
    // ReadFileText returns false for both kinds of failure, so this separate open tells a file
    // that cannot be opened from one that cannot be read.
    FILE* probe = fopen(path.c_str(), "r");
    if (!probe) {
        CON_LOG("<NetFrameWork Debug>open file %s failed", path.c_str());
        fflush(stdout);
        return 0;
    }
    fclose(probe);
    if (!ReadFileText(path, text, 1023)) {
        perror(path.c_str());
        fflush(stdout);
        return 0;
    }
    MemUsage mem;
    ParseMemInfo(text.c_str(), mem);
    CON_LOG("<NetFrameWork Debug> Mem:  %8luk total, %8luk used, %8luk free, %8luk buffers, %8luk cache\n",
            static_cast<unsigned long>(mem.kb_main_total), static_cast<unsigned long>(mem.kb_main_used),
            static_cast<unsigned long>(mem.kb_main_free), static_cast<unsigned long>(mem.kb_main_buffers),
            static_cast<unsigned long>(mem.kb_main_cached));
    CON_LOG(
        "<NetFrameWork Debug> MemExt: %8luk active, %8luk inactive, %luk swap total, %luk swap used, %luk "
        "swap "
        "free\n",
        static_cast<unsigned long>(mem.kb_active), static_cast<unsigned long>(mem.kb_inactive),
        static_cast<unsigned long>(mem.kb_swap_total),
        static_cast<unsigned long>(mem.kb_swap_total - mem.kb_swap_free),
        static_cast<unsigned long>(mem.kb_swap_free));
    return 0;
}

int OnSysGetMaxFd(int argc, char** argv) {
    if (IsHelp(argc, argv)) {
        CON_LOG("%s", kDash82);
        CON_LOG("-                              NetFrameWork sysGetMaxFd help                     -\n");
        CON_LOG("- Usage: sysGetMaxFd \t\t\t Show max fd info \t\t\t                 \t-\n");
        CON_LOG("%s", kDash82);
        return 0;
    }
    // A new descriptor gets the lowest free number, so opening a socket shows how far the table is
    // filled: with 0 to 9 in use it prints 10, and a gap lower down is reported instead. The
    // socket is never connected and is closed right after the report.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        FramedTips("sysGetMaxFdUsage help\n");
        return -1;
    }
    FramedTips(fmtmk("get curruent fd: %d\n", fd));
    close(fd);
    return 0;
}

}  // namespace NetFramework
}  // namespace Tarsk
