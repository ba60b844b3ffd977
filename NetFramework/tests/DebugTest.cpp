// Console command table, sysWatch and the usage commands.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Debug/Debug.h"
#include "Debug/SysWatch.h"
#include "TestUtil.h"

using namespace Tarsk::NetFramework;
using kbtest::WaitUntil;
using nftest::LogCapture;

namespace {

// The directory is fixed at build time by the NF_TEST_DATA macro, and only the file name varies
// from call to call.
std::string Data(const char* name) { return std::string(NF_TEST_DATA) + "/" + name; }

// Builds the writable argc/argv pair that the command functions take, from a list of words. The
// pointers lead into the strings of store, so an object must outlive the call that uses it and
// store must not change afterwards. A copy would still point at the strings of its source.
struct Words {
    explicit Words(std::vector<std::string> w) : store(std::move(w)) {
        for (auto& s : store) ptrs.push_back(&s[0]);
        // Ends the list with a null pointer, as main's argv does. argc() counts store and not
        // ptrs, so this entry is left out of the count.
        ptrs.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(store.size()); }
    char** argv() { return ptrs.data(); }
    std::vector<std::string> store;
    std::vector<char*> ptrs;
};

}  // namespace

// Pins the order of the table and the direction of the match: a row is chosen when its whole name
// begins the typed word. So "ntfx" finds ntf, while "nt" and "sysGet" are too short to hold any
// full name and find nothing.
TEST(ConsoleTable, RowsAndPrefixSelection) {
    const char* names[] = {"sysWatch", "ntf", "sysGetCpuUsage", "sysGetMemUsage", "sysGetMaxFd"};
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(ntfwConsoleCmdLists[i].name, names[i]);
    struct {
        const char* word;
        const char* row;
    } cases[] = {{"ntf", "ntf"},
                 {"ntfx", "ntf"},
                 {"nt", nullptr},
                 {"sysWatchers", "sysWatch"},
                 {"sysGetMaxFd", "sysGetMaxFd"},
                 {"sysGet", nullptr},
                 {"", nullptr}};
    for (const auto& c : cases) {
        const ConsoleCmdRow* row = FindConsoleCmd(c.word);
        // A null row in the table means that no command may be found. In the other branch the
        // pointer is tested before strcmp, so a missing row fails the check instead of crashing
        // the test.
        if (!c.row)
            EXPECT_EQ(row, nullptr) << c.word;
        else
            EXPECT_TRUE(row && strcmp(row->name, c.row) == 0) << c.word;
    }
}

// The log is cleared between commands because the same help title is expected twice. Without the
// clear, the text left by "?" would satisfy the check made after "frobnicate".
TEST(ConsoleTable, RemoteParserHelpAndErrors) {
    LogCapture log;
    ParseRemoteConsoleCmd("?");
    EXPECT_TRUE(log.Has("NetFrameWork Console Cmd help"));
    EXPECT_TRUE(log.Has("get current system memory usage."));
    log.Clear();
    ParseRemoteConsoleCmd("frobnicate 1");
    EXPECT_TRUE(log.Has("command error, cmd frobnicate not support"));
    EXPECT_TRUE(log.Has("NetFrameWork Console Cmd help"));
    log.Clear();
    ParseRemoteConsoleCmd("ntf -log 9");
    EXPECT_TRUE(log.Has("do cmd callback: "));
    EXPECT_TRUE(log.Has("command error: ntf -log 1|2|3|4|5|6"));
}

// Two threads format at the same time, and each compares its text before it calls fmtmk again. If
// both shared one buffer, the other thread could overwrite the text between the call and the
// comparison, and bad would rise above 0.
TEST(ConsoleTable, FmtmkKeepsEachThreadsText) {
    // Atomic because both threads may add to it.
    std::atomic<int> bad{0};
    auto work = [&bad](int id) {
        for (int i = 0; i < 2000; ++i) {
            const char* t = fmtmk("thread %d round %d", id, i);
            if (std::string(t) != "thread " + std::to_string(id) + " round " + std::to_string(i)) ++bad;
        }
    };
    std::thread a(work, 1), b(work, 2);
    a.join();
    b.join();
    EXPECT_EQ(bad.load(), 0);
}

// Each row gives the words, the return code and the options expected from them. The offset is the
// number of words used up by options, and left is what remains: six words with offset 4 leave 2.
// Intervals of 7200 and -3 fall back to 1, while 0 and "abc" are refused with -1. For the times,
// -1 becomes INT_MAX, -7 falls back to 1 and 0 is refused.
TEST(SysWatchOptions, Table) {
    struct Case {
        std::vector<std::string> words;
        int rc, interval, times, offset, left;
        unsigned char help, version, quit;
    } cases[] = {
        {{"ntf", "-thd"}, 0, 1, 1, 0, 2, 0, 0, 0},
        {{"-i", "5", "-t", "3", "ntf", "-thd"}, 0, 5, 3, 4, 2, 0, 0, 0},
        {{"-i5", "-t3", "ntf"}, 0, 5, 3, 2, 1, 0, 0, 0},
        {{"--interval", "10", "--times=4", "sysGetMaxFd"}, 0, 10, 4, 3, 1, 0, 0, 0},
        {{"-i", "7200", "ntf"}, 0, 1, 1, 2, 1, 0, 0, 0},
        {{"-i", "1", "ntf"}, 0, 1, 1, 2, 1, 0, 0, 0},
        {{"-i", "-3", "ntf"}, 0, 1, 1, 2, 1, 0, 0, 0},
        {{"-t", "-1", "ntf"}, 0, 1, INT_MAX, 2, 1, 0, 0, 0},
        {{"-t", "-7", "ntf"}, 0, 1, 1, 2, 1, 0, 0, 0},
        {{"-hvq"}, 0, 1, 1, 1, 0, 1, 1, 1},
        {{"--help", "--version", "--quit"}, 0, 1, 1, 3, 0, 1, 1, 1},
        {{"-i", "0", "ntf"}, -1, 0, 0, 0, 0, 0, 0, 0},
        {{"-i", "abc", "ntf"}, -1, 0, 0, 0, 0, 0, 0, 0},
        {{"-t", "0", "ntf"}, -1, 0, 0, 0, 0, 0, 0, 0},
        {{"-x", "ntf"}, -1, 0, 0, 0, 0, 0, 0, 0},
        {{"--bogus"}, -1, 0, 0, 0, 0, 0, 0, 0},
        {{"-i"}, -1, 0, 0, 0, 0, 0, 0, 0},
    };
    for (auto& c : cases) {
        Words w(c.words);
        // A variable of its own, because the parser lowers it to the number of words left and the
        // test reads it back below.
        int argc = w.argc();
        // Made anew for each row, so that flags set by one row can't show up in the next.
        sysWatchCmdOption opt;
        // Only the first word and the word count go into the label, so several rows print alike:
        // "-i 7200 ntf" and "-i abc ntf" both give "-i 3".
        std::string label = c.words.empty() ? "" : c.words[0] + " " + std::to_string(c.words.size());
        ASSERT_EQ(parseSysWatchOption(argc, w.argv(), opt), c.rc) << label;
        // A refused line promises nothing about the options, so the zeros in those rows are
        // fillers and are not compared.
        if (c.rc < 0) continue;
        EXPECT_EQ(opt.interval, c.interval) << label;
        EXPECT_EQ(opt.times, c.times) << label;
        EXPECT_EQ(opt.cmdOffset, c.offset) << label;
        EXPECT_EQ(argc, c.left) << label;
        EXPECT_EQ(opt.help, c.help) << label;
        EXPECT_EQ(opt.version, c.version) << label;
        EXPECT_EQ(opt.quit, c.quit) << label;
    }
}

// The watch manager is a single object shared by the whole process. Quitting both before and after
// each test keeps a command left running by one test from being counted or logged in another.
class SysWatchRun : public ::testing::Test {
protected:
    void SetUp() override {
        CSysWatchMng::Instance().QuitSysWatch();
        CSysWatchMng::Instance().SetTickForTest(2);
    }
    void TearDown() override {
        CSysWatchMng::Instance().QuitSysWatch();
        CSysWatchMng::Instance().SetTickForTest(0);
    }
};

// Three runs are asked for: one is made inside OnSysWatch and two are left to the timer, hence
// "Times: 2" in the report and 3 displays at the end.
TEST_F(SysWatchRun, PeriodicRunsThenStops) {
    LogCapture log;
    Words w({"-i", "5", "-t", "3", "ntf", "-thd"});
    OnSysWatch(w.argc(), w.argv());
    // Run once at once, then added with the runs left. The timer (a 2 ms
    // tick here) may run and even end the instance before the next line on
    // a busy machine: what it was added with is read from its own report,
    // made as it was added, not from the instance.
    EXPECT_GE(log.Count("Display all thread info"), 1);
    EXPECT_TRUE(log.Has("Add new syswatch cmd: <ntf>"));
    EXPECT_TRUE(log.Has("cbRate: 5"));
    EXPECT_TRUE(log.Has("Times: 2"));
    // The exact count of displays is only settled once the instance has gone; before that the
    // timer may still owe a run.
    ASSERT_TRUE(WaitUntil([] { return CSysWatchMng::Instance().InstanceCount() == 0; }));
    EXPECT_EQ(log.Count("Display all thread info"), 3);
    EXPECT_TRUE(log.Has("cmd: <ntf> cb"));
    EXPECT_TRUE(log.Has("stop timer sysWatchMngTimer"));
    // Polled, so the timer may stop a little later than the removal of its last instance.
    EXPECT_TRUE(WaitUntil([] { return !CSysWatchMng::Instance().TimerRunning(); }));
}

// One log serves all five commands without being cleared, so each step looks for a text that
// belongs to its own outcome. The check that nothing was displayed has to stay right after the
// refused interval.
TEST_F(SysWatchRun, RefusalsAndSingleRuns) {
    LogCapture log;
    Words zero({"-i", "0", "ntf", "-thd"});
    OnSysWatch(zero.argc(), zero.argv());
    EXPECT_TRUE(log.Has("invalid intval value."));
    EXPECT_TRUE(log.Has("NetFrameWork sysWatch help"));
    EXPECT_FALSE(log.Has("Display all thread info"));

    // A single run is used up by the immediate call, so nothing is left for the timer and no
    // instance is added.
    Words once({"-t", "1", "sysGetMaxFd"});
    OnSysWatch(once.argc(), once.argv());
    EXPECT_TRUE(log.Has("get curruent fd: "));
    EXPECT_EQ(CSysWatchMng::Instance().InstanceCount(), 0u);

    // The watched command may not be sysWatch itself, even with an option that would otherwise be
    // valid.
    Words rec({"sysWatch", "-q"});
    OnSysWatch(rec.argc(), rec.argv());
    EXPECT_TRUE(log.Has("invalid command, no watch subcmd or call sysWatch recursively"));

    Words unknown({"-i", "2", "bogus"});
    OnSysWatch(unknown.argc(), unknown.argv());
    EXPECT_TRUE(log.Has("invalid command: sysWatch [-i <seconds> [-t <times>] <command>, reinput it!"));

    Words ver({"-v"});
    OnSysWatch(ver.argc(), ver.argv());
    EXPECT_TRUE(log.Has("syswatch version 1"));
    EXPECT_EQ(CSysWatchMng::Instance().InstanceCount(), 0u);
}

// Instances are matched by command name alone. The second call therefore changes the interval and
// the runs left of the first one, but its own argument "-v" is dropped and "-thd" stays.
TEST_F(SysWatchRun, SecondCallOnlyModifiesAndQuitEndsAll) {
    CSysWatchMng::Instance().SetTickForTest(100000);  // no tick during the test
    LogCapture log;
    Words first({"-i", "10", "-t", "-1", "ntf", "-thd"});
    OnSysWatch(first.argc(), first.argv());
    Words second({"-i", "20", "-t", "5", "ntf", "-v"});
    OnSysWatch(second.argc(), second.argv());
    // Both counts are one less than asked for, because each call runs the command once at once:
    // INT_MAX - 1 = 2147483646, and 5 - 1 = 4.
    EXPECT_TRUE(log.Has("modify swi ntf args(intvl/times) from (10, 2147483646) to (20, 4)"));
    // Points at the manager's own instance, so it is read before the "-q" below ends that
    // instance.
    CSysWatchMng::SysWatchInstance* swi = nullptr;
    ASSERT_TRUE(CSysWatchMng::Instance().findSwInstance("ntf", &swi));
    // The interval is held in milliseconds, 20 s being 20000, while cbRate keeps the plain 20.
    EXPECT_EQ(swi->interval, 20000u);
    EXPECT_EQ(swi->cbRate, 20u);
    EXPECT_EQ(swi->times, 4);
    // The stored arguments leave out the command name.
    ASSERT_EQ(swi->argv.size(), 1u);
    EXPECT_EQ(swi->argv[0], "-thd");
    Words quit({"-q"});
    OnSysWatch(quit.argc(), quit.argv());
    EXPECT_EQ(CSysWatchMng::Instance().InstanceCount(), 0u);
    EXPECT_TRUE(log.Has("quit syswatch timer"));
}

// Percentages come from the difference between two readings, so both texts are parsed into the
// same vector. The first CpuPercent call stores the counters of reading a, and the second measures
// b against them.
TEST(SysUsage, ProcStatFixtures) {
    std::vector<CPU_t> cpus;
    std::string a, b;
    {
        FILE* f = fopen(Data("proc_stat_2cpu_a.txt").c_str(), "r");
        ASSERT_NE(f, nullptr);
        char buf[1024] = {};
        // One byte of the buffer is kept back, so at most 1023 bytes are read. The length comes
        // from fread, so what a leaves in the buffer can't leak into b.
        a.assign(buf, fread(buf, 1, sizeof(buf) - 1, f));
        fclose(f);
        f = fopen(Data("proc_stat_2cpu_b.txt").c_str(), "r");
        ASSERT_NE(f, nullptr);
        b.assign(buf, fread(buf, 1, sizeof(buf) - 1, f));
        fclose(f);
    }
    ASSERT_TRUE(ParseProcStat(a.c_str(), 2, cpus));
    // Two processors give three entries: one for each processor, then the total at index 2.
    ASSERT_EQ(cpus.size(), 3u);
    EXPECT_EQ(cpus[2].u, 100u);
    EXPECT_EQ(cpus[2].i, 800u);
    EXPECT_EQ(cpus[2].y, 2u);
    EXPECT_EQ(cpus[1].id, 1u);
    EXPECT_EQ(cpus[1].s, 20u);
    float p[7];
    CpuPercent(cpus[2], p);
    ASSERT_TRUE(ParseProcStat(b.c_str(), 2, cpus));
    CpuPercent(cpus[2], p);
    // Differences: user 100, system 50, idle 800 of 950.
    EXPECT_NEAR(p[0], 100.0f * 100 / 950, 0.01);
    EXPECT_NEAR(p[1], 100.0f * 50 / 950, 0.01);
    EXPECT_NEAR(p[3], 100.0f * 800 / 950, 0.01);
    EXPECT_EQ(p[4], 0.0f);
    // Counters that step back give no negative idle and no division by zero.
    std::vector<CPU_t> one;
    ASSERT_TRUE(ParseProcStat("cpu 5 0 5 10 0 0 0\n", 1, one));
    // Puts the saved idle count above the current 10, a difference of -990, which must come out as
    // 0 percent.
    one.back().i_sav = 1000;
    CpuPercent(one.back(), p);
    EXPECT_EQ(p[3], 0.0f);
    EXPECT_EQ(one[0].u, 5u);

    LogCapture log;
    // Too few numbers on the total line, then a text with one processor line where two are asked
    // for. Each is refused and logged, which makes the count of 2.
    EXPECT_FALSE(ParseProcStat("cpu 1 2\n", 1, cpus));
    EXPECT_FALSE(ParseProcStat("cpu 1 2 3 4 5 6 7\ncpu0 1 2 3 4 5 6 7\n", 2, cpus));
    EXPECT_EQ(log.Count("failed /proc/stat read"), 2);
}

TEST(SysUsage, MemInfoFixtureAndCommands) {
    std::string text;
    FILE* f = fopen(Data("meminfo.txt").c_str(), "r");
    ASSERT_NE(f, nullptr);
    char buf[1024] = {};
    text.assign(buf, fread(buf, 1, sizeof(buf) - 1, f));
    fclose(f);
    MemUsage m;
    ParseMemInfo(text.c_str(), m);
    EXPECT_EQ(m.kb_main_total, 8000000u);
    EXPECT_EQ(m.kb_main_free, 3000000u);
    // Used memory is total minus free, 8000000 - 3000000. Buffers and cache are not taken off.
    EXPECT_EQ(m.kb_main_used, 5000000u);
    EXPECT_EQ(m.kb_main_buffers, 200000u);
    EXPECT_EQ(m.kb_main_cached, 1500000u);
    EXPECT_EQ(m.kb_active, 2500000u);
    EXPECT_EQ(m.kb_inactive, 1800000u);
    EXPECT_EQ(m.kb_swap_total, 2000000u);
    EXPECT_EQ(m.kb_swap_free, 1500000u);

    LogCapture log;
    SetSysUsagePaths(Data("proc_stat_2cpu_a.txt").c_str(), Data("meminfo.txt").c_str());
    OnSysGetMemUsage(0, nullptr);
    EXPECT_TRUE(log.Has(
        " Mem:   8000000k total,  5000000k used,  3000000k free,   200000k buffers,  1500000k cache"));
    EXPECT_TRUE(log.Has("2000000k swap total, 500000k swap used, 1500000k swap free"));
    // Both commands must report the file they could not open, by name.
    SetSysUsagePaths(Data("missing_stat").c_str(), Data("missing_meminfo").c_str());
    OnSysGetCpuUsage(0, nullptr);
    EXPECT_TRUE(log.Has("missing_stat open: "));
    OnSysGetMemUsage(0, nullptr);
    EXPECT_TRUE(log.Has("open file " + Data("missing_meminfo") + " failed"));
    Words help({"--help"});
    OnSysGetCpuUsage(help.argc(), help.argv());
    EXPECT_TRUE(log.Has("NetFrameWork sysGetCpuUsage help"));
    // Takes the missing paths away again before the last command, which has to find real processor
    // figures.
    SetSysUsagePaths(nullptr, nullptr);
    log.Clear();
    OnSysGetCpuUsage(0, nullptr);
    EXPECT_TRUE(log.Has(" Cpu(s):"));
}

TEST(SysUsage, CommandsReachTheConsole) {
    // The commands have to be registered before the console can run them by name.
    ASSERT_TRUE(InitConsoleDebug());
    LogCapture log;
    EXPECT_EQ(Tarsk::Infra::Testing::RunConsoleCommand("sysGetMaxFd"), 0);
    EXPECT_TRUE(log.Has("get curruent fd: "));
    Tarsk::Infra::Testing::RunConsoleCommand("sysWatch -h");
    EXPECT_TRUE(log.Has("NetFrameWork sysWatch help"));
}
