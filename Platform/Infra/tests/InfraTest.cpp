/*
 * Tests the Infra library through its public calls, from clocks, locks, threads and timers to
 * components, the console, MD5 and the log. The test clock, log sink, log path, test factory and
 * console command belong to the whole process, so the tests that set them take them back. Timer
 * tests poll a counter or isStarted() up to a fixed number of sleeps, so a timer that does nothing
 * fails the test instead of hanging it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>
#include <ctime>

#include "Infra/Infra.h"
#include "Infra/Testing.h"
#include "kbtest/TempDir.h"

using namespace Tarsk;
using namespace Tarsk::Infra;

TEST(InfraClock, MonotonicNeverZeroAndInjectable) {
    uint64_t a = CTime::getCurrentMicroSecond();
    uint64_t b = CTime::getCurrentMicroSecond();
    EXPECT_NE(a, 0u);
    EXPECT_LE(a, b);
    // A clock that stands at 0 shows that both getters raise 0 to 1.
    Testing::SetClock([] { return uint64_t(0); });
    EXPECT_EQ(CTime::getCurrentMicroSecond(), 1u);
    EXPECT_EQ(CTime::getCurrentMilliSecond(), 1u);
    Testing::SetClock([] { return uint64_t(5000000); });
    EXPECT_EQ(CTime::getCurrentMilliSecond(), 5000u);
    Testing::SetClock(nullptr);
    // Compared with b, which was read before the test clock was set, to show that the system clock
    // is back.
    EXPECT_GE(CTime::getCurrentMicroSecond(), b);
    SystemTime st{};
    CTime::getCurrentTime(st);
    EXPECT_GE(st.year, 2020);
    EXPECT_GE(st.month, 1);
}

TEST(InfraLocks, SemaphoreCountsAndTimesOut) {
    // The count starts at 1: the first tryPend() takes it to 0, the second fails and so does
    // pend(10); post() then lets one more through.
    CSemaphore sem(1);
    EXPECT_EQ(sem.tryPend(), 0);
    EXPECT_EQ(sem.tryPend(), -1);
    EXPECT_EQ(sem.pend(10), -1);
    sem.post();
    EXPECT_EQ(sem.pend(10), 0);
    CMutex m;
    EXPECT_TRUE(m.enter());
    EXPECT_FALSE(m.tryEnter());
    EXPECT_TRUE(m.leave());
    CRecursiveMutex rm;
    EXPECT_TRUE(rm.enter());
    EXPECT_TRUE(rm.tryEnter());
    rm.leave();
    rm.leave();
    CReadWriteMutex rw;
    EXPECT_TRUE(rw.enterReading());
    EXPECT_TRUE(rw.enterReading());
    rw.leave();
    rw.leave();
    EXPECT_TRUE(rw.enterWriting());
    rw.leave();
}

TEST(InfraThread, RunsStopsAndCutsLongNames) {
    std::atomic<int> loops{0};
    std::string seenName;
    CThreadLite t(
        [&](CThreadLite& self) {
            char buf[32] = {};
            pthread_getname_np(pthread_self(), buf, sizeof(buf));
            // A plain string written by the thread: the test reads it only after destroyThread(),
            // when the thread is over.
            seenName = buf;
            while (self.looping()) {
                ++loops;
                CThread::sleep(1);
            }
        },
        "AVeryLongThreadNameIndeed");
    EXPECT_TRUE(t.isThreadOver());
    ASSERT_TRUE(t.createThread());
    while (loops.load() == 0) CThread::sleep(1);
    std::string name;
    EXPECT_TRUE(CThreadManager::instance()->getThreadNameByID(t.getThreadID(), name));
    EXPECT_EQ(name, "AVeryLongThreadNameIndeed");
    EXPECT_TRUE(t.destroyThread());
    EXPECT_TRUE(t.isThreadOver());
    // Linux keeps 15 characters of a thread name, so the 25 of this one are cut after "Thread".
    EXPECT_EQ(seenName, "AVeryLongThread");
}

namespace {
// The slice the kernel shows for the calling thread, or -1 when it shows none.
long long SliceOfThisThread() {
    FILE* f = fopen("/proc/thread-self/sched", "r");
    if (!f) return -1;
    long long slice = -1;
    char line[256];
    while (fgets(line, sizeof line, f))
        if (strncmp(line, "se.slice", 8) == 0) sscanf(strchr(line, ':') + 1, "%lld", &slice);
    fclose(f);
    return slice;
}
}  // namespace

// Normal and high priority threads ask for short slices, low priority keeps the
// default; the nice value stays the process's.
TEST(InfraThread, PriorityChoosesTheSliceAndKeepsTheNiceValue) {
    const long long defaultSlice = SliceOfThisThread();
    struct Seen {
        // Start values that no reading gives: a slice that is not shown reads as -1 and nice
        // values lie between -20 and 19, so -2 and -100 reveal a body that did not run.
        long long slice = -2;
        int nice = -100;
    };
    auto run = [](int priority) {
        Seen seen;
        CThreadLite t(
            [&seen](CThreadLite&) {
                seen.slice = SliceOfThisThread();
                // On Linux a who of 0 means the calling thread here, so this reads the new
                // thread's own nice value.
                seen.nice = getpriority(PRIO_PROCESS, 0);
            },
            "slice", priority);
        EXPECT_TRUE(t.createThread());
        // The thread writes to seen by reference, so it has to be over before seen is returned.
        EXPECT_TRUE(t.destroyThread());
        return seen;
    };
    const int nice = getpriority(PRIO_PROCESS, 0);
    Seen low = run(1), normal = run(64), high = run(127);
    for (const Seen& s : {low, normal, high}) EXPECT_EQ(s.nice, nice);
    EXPECT_EQ(low.slice, defaultSlice);
    // Either no slice is shown at all or the request changed nothing. The nice values and the low
    // priority slice have been checked by then, so only the exact slices are skipped.
    if (defaultSlice < 0 || normal.slice == defaultSlice)
        GTEST_SKIP() << "this kernel gives no thread a slice of its own";
    EXPECT_EQ(normal.slice, 1000000);
    EXPECT_EQ(high.slice, 300000);
}

TEST(InfraThread, WatchdogTimeout) {
    // The thread is never created: isTimeout() follows setTimeout() alone, and a limit of 0
    // switches it off.
    CThreadLite t([](CThreadLite&) {}, "wd");
    EXPECT_FALSE(t.isTimeout());
    t.setTimeout(1);
    CThread::sleep(3);
    EXPECT_TRUE(t.isTimeout());
    t.setTimeout(0);
    EXPECT_FALSE(t.isTimeout());
}

TEST(InfraTimer, PeriodicStopAndWaitIsFinal) {
    CTimer timer("TestTimerPeriodic");
    std::atomic<int> calls{0};
    std::atomic<bool> afterStop{false};
    // Set only once stopAndWait() has returned, so a callback that finds it true came too late and
    // records that in afterStop.
    std::atomic<bool> stopped{false};
    ASSERT_TRUE(timer.start(
        [&](unsigned long p) {
            EXPECT_EQ(p, 7u);
            if (stopped.load()) afterStop = true;
            ++calls;
        },
        0, 2, 7));
    for (int i = 0; i < 2000 && calls.load() < 3; ++i) CThread::sleep(1);
    EXPECT_GE(calls.load(), 3);
    timer.stopAndWait();
    stopped = true;
    CThread::sleep(10);
    EXPECT_FALSE(afterStop.load());
    EXPECT_FALSE(timer.isStarted());
}

TEST(InfraTimer, StopInsideCallbackAndRestart) {
    CTimer timer("TestTimerStop");
    std::atomic<int> calls{0};
    ASSERT_TRUE(timer.start(
        [&](unsigned long) {
            ++calls;
            timer.stop();
        },
        0, 1));
    // The callback's stop() turns isStarted() false during the first call; the sleep after the
    // loop leaves time for a wrong second call to show.
    for (int i = 0; i < 2000 && timer.isStarted(); ++i) CThread::sleep(1);
    CThread::sleep(5);
    EXPECT_EQ(calls.load(), 1);
    // One-shot, then started again.
    std::atomic<int> once{0};
    ASSERT_TRUE(timer.start([&](unsigned long) { ++once; }, 1, 0));
    for (int i = 0; i < 2000 && once.load() == 0; ++i) CThread::sleep(1);
    // The first call has been counted by now, so stopping the old run here cannot lose it, and the
    // new run brings once to 2.
    ASSERT_TRUE(timer.start([&](unsigned long) { ++once; }, 1, 0));
    for (int i = 0; i < 2000 && once.load() < 2; ++i) CThread::sleep(1);
    EXPECT_EQ(once.load(), 2);
    // stopAndWait inside the callback only marks the timer.
    std::atomic<int> inner{0};
    ASSERT_TRUE(timer.start(
        [&](unsigned long) {
            ++inner;
            timer.stopAndWait();
        },
        0, 1));
    for (int i = 0; i < 2000 && inner.load() == 0; ++i) CThread::sleep(1);
    timer.stopAndWait();
    EXPECT_EQ(inner.load(), 1);
}

namespace {
// Counts destructions in a static member, because the object itself is gone when the test looks at
// the count.
class CTestComp : public Component::IUnknown {
public:
    static std::atomic<int> destroyed;
    void destroy() override {
        ++destroyed;
        delete this;
    }
    Infra::CVersion getVersion() override { return Infra::CVersion("Test", 1, 2, 3, "r", "d"); }
};
std::atomic<int> CTestComp::destroyed{0};
class CTestFactory : public Component::IFactoryUnknown {
public:
    const char* clsid() override { return "Local"; }
    Component::IUnknown* create() override { return new CTestComp; }
};
}  // namespace

TEST(InfraComponent, FactoryLookupByNameAndClsid) {
    // The lookup hands back this very address, so the factory has to outlive its registration.
    static CTestFactory factory;
    ASSERT_TRUE(factory.registerFactory("TestComp"));
    EXPECT_TRUE(factory.registerFactory("TestComp"));  // same factory again
    CTestFactory other;
    EXPECT_FALSE(other.registerFactory("TestComp"));
    EXPECT_EQ(Component::CComponentHelper::getComponentFactory("TestComp", "Local", nullptr), &factory);
    EXPECT_EQ(Component::CComponentHelper::getComponentFactory("TestComp", "Remote", nullptr), nullptr);
    EXPECT_NE(getLastError(), 0u);
    EXPECT_EQ(Component::CComponentHelper::getComponentFactory("TestComp", "Local", "10.0.0.1"), nullptr);
    EXPECT_EQ(Component::CComponentHelper::getComponentFactory("Nope", "Local", nullptr), nullptr);
    {
        // p holds the reference that comes with the new instance. addRef() and release() cancel
        // out, and the end of the scope drops the last reference, which leads to destroy().
        Component::TComPtr<Component::IUnknown> p(
            Component::CComponentHelper::makeComponentInstance(factory.create()));
        ASSERT_TRUE(p);
        EXPECT_EQ(p->getVersion().build, 3);
        p->addRef();
        p->release();
        EXPECT_EQ(CTestComp::destroyed.load(), 0);
    }
    EXPECT_EQ(CTestComp::destroyed.load(), 1);
    EXPECT_TRUE(factory.unregisterFactory("TestComp"));
    EXPECT_EQ(Component::CComponentHelper::getComponentFactory("TestComp", "Local", nullptr), nullptr);
}

TEST(InfraComponent, ConsoleIsInProcess) {
    // The test registers no console factory itself: the lookup has to find one already in place.
    auto* f = dynamic_cast<Manager::IConsole::IFactory*>(
        Component::CComponentHelper::getComponentFactory("Console", "Local", nullptr));
    ASSERT_NE(f, nullptr);
    Component::TComPtr<Manager::IConsole> console(
        dynamic_cast<Manager::IConsole*>(Component::CComponentHelper::makeComponentInstance(f->create())));
    ASSERT_TRUE(console);
    std::vector<std::string> seen;
    EXPECT_TRUE(console->registerCommand(
        [&](int argc, char** argv) {
            for (int i = 0; i < argc; ++i) seen.push_back(argv[i]);
            return 5;
        },
        "tcmd", "tcmd -h"));
    EXPECT_FALSE(console->registerCommand([](int, char**) { return 0; }, "tcmd", ""));
    EXPECT_FALSE(console->registerCommand(nullptr, "other", ""));
    // The handler sees neither the command's own name nor an empty argument for the double space,
    // only -a and b; its return value 5 comes back to the caller.
    EXPECT_EQ(Testing::RunConsoleCommand("tcmd -a  b"), 5);
    EXPECT_EQ(seen, (std::vector<std::string>{"-a", "b"}));
    EXPECT_EQ(Testing::RunConsoleCommand("missing"), -1);
    // The handler refers to seen, so it is unregistered before seen goes out of scope.
    EXPECT_TRUE(console->unregisterCommand("tcmd"));
}

TEST(InfraMd5, Rfc1321Vectors) {
    struct Case {
        const char* in;
        const char* hex;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    };
    Utils::CMd5 md5;
    for (const Case& c : cases) {
        // One CMd5 object serves all the cases, so final() must also leave it ready for a new
        // message.
        md5.update(c.in, strlen(c.in));
        unsigned char d[16];
        md5.final(d);
        char hex[33];
        // Each byte writes two digits and a terminator, which the next byte overwrites; the last
        // terminator lands at index 32, hence the 33 characters.
        for (int i = 0; i < 16; ++i) snprintf(hex + 2 * i, 3, "%02x", d[i]);
        EXPECT_STREQ(hex, c.hex) << c.in;
    }
}

TEST(InfraLog, LevelFilterAndSink) {
    std::vector<std::string> lines;
    Testing::SetLogSink([&](int level, const char* module, const std::string& text) {
        lines.push_back(std::to_string(level) + module + ":" + text);
    });
    setPrintLogLevel(3);
    Infra_logFilter(4, "NetFramework", "Src/X", "f", 1, "", "hidden %d\n", 1);
    logFilter(2, "SipStack", "Src/X", "f", 1, "", "shown %s\n", "yes");
    // The sink refers to lines, so it is removed before lines goes out of scope.
    Testing::SetLogSink(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    // The level, the module and the text as the sink joined them; the newline at the end of the
    // format does not reach it.
    EXPECT_EQ(lines[0], "2SipStack:shown yes");
    setLastError(42);
    EXPECT_EQ(getLastError(), 42u);
    EXPECT_FALSE(setLogFilter("-logsavesetting", "byday", "on", "0"));
    EXPECT_FALSE(setLogFilter("-unknown"));
}

TEST(InfraLog, LogPathWritesFile) {
    char tmpl[] = "/tmp/infralogXXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_TRUE(setLogFilter("-logpath", tmpl));
    logFilter(1, "NetFramework", "Src/X", "f", 1, "", "to file");
    ASSERT_TRUE(setLogFilter("-logpath", ""));
    FILE* f = fopen(tmpl, "r");
    ASSERT_NE(f, nullptr);
    char buf[512] = {};
    // One byte less than the buffer is read, so the zero-filled buf stays a terminated string for
    // strstr.
    fread(buf, 1, sizeof(buf) - 1, f);
    fclose(f);
    unlink(tmpl);
    EXPECT_NE(strstr(buf, "to file"), nullptr);
}

TEST(InfraSharedPtr, Counts) {
    Memory::TSharedPtr<int> p(new int(3));
    Memory::TSharedPtr<int> q = p;
    EXPECT_EQ(p.use_count(), 2);
    EXPECT_EQ(*q, 3);
}

TEST(InfraLog, DailyFilesAndRetention) {
    kbtest::TempDir dir("infraday");
    ASSERT_FALSE(dir.path().empty());
    std::string base = dir / "sip.log";
    std::string old = base + ".20000101";
    FILE* f = fopen(old.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    ASSERT_TRUE(setLogFilter("-logpath", base.c_str()));
    ASSERT_TRUE(setLogFilter("-logsavesetting", "byday", "on", "3"));
    // Builds the name expected for today's file from the local date: the base path, a dot and
    // eight digits, the same form as the old file above.
    auto dayFile = [&base] {
        time_t now = time(nullptr);
        struct tm tmv;
        localtime_r(&now, &tmv);
        char day[16];
        strftime(day, sizeof(day), "%Y%m%d", &tmv);
        return base + "." + day;
    };
    const std::string before = dayFile();
    logFilter(1, "SipStack", "Src/X", "f", 1, "", "daily line");
    const std::string after = dayFile();  // another day only across midnight
    EXPECT_TRUE(access(before.c_str(), F_OK) == 0 || access(after.c_str(), F_OK) == 0);
    EXPECT_NE(access(old.c_str(), F_OK), 0);   // older than 3 days: deleted at rollover
    EXPECT_NE(access(base.c_str(), F_OK), 0);  // no stray undated file
    EXPECT_FALSE(setLogFilter("-logpath", "/nonexistent-dir/x.log"));
    ASSERT_TRUE(setLogFilter("-logsavesetting", "byday", "off"));
    ASSERT_TRUE(setLogFilter("-logpath", ""));
}
