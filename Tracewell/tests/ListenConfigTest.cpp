/*
 * Exercises a watcher that polls an ini file and pushes its log level and port filter into the
 * writers of a process-wide registry. The tests first look up keys directly, then let a live
 * watcher follow a file as it is written, changed and removed, and finally close watchers while
 * another thread prints. Settings arrive in the background, so a test writes the file and waits
 * for the effect instead of checking at once. A watcher is never told which writers exist; it
 * reaches them through the registry.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdarg>
#include <functional>
#include <thread>

#include "ListenConfig.h"
#include "PrintLog.h"
#include "PrintLogManager.h"
#include "kbtest/TempDir.h"
#include "kbtest/Wait.h"

using kbtest::TempDir;
using Tracewell::CListenConfig;
using Tracewell::CPrintLog;
using Tracewell::CPrintLogManager;

namespace {

// The module is fixed to REELKIT, whose lines are subject to the port filter, so a caller varies
// only the level and the text.
int Print(CPrintLog* log, int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int rc = log->printValist(level, "f.cpp", 1, "Unknown", "REELKIT", "Unknown", format, args);
    va_end(args);
    return rc;
}

struct KeyCase {
    const char* file;
    const char* key;
    bool found;
    const char* value;
};

TEST(ListenConfigProfile, KeyLookupTable) {
    // The expected values fit one rule: take the word that contains the key and return what
    // follows its last '='. So xloglevel=3 gives 3 and a=b=loglevel9 gives loglevel9, while in
    // "loglevel = 6" the matching word has no '=' and comes back whole. An empty value counts as
    // not found.
    const KeyCase cases[] = {
        {"loglevel=6\n", "loglevel", true, "6"},
        {"# comment\n  printlogport=8000  loglevel=4\n", "loglevel", true, "4"},
        {"printlogport=8000 loglevel=4\n", "printlogport", true, "8000"},
        {"xloglevel=3\n", "loglevel", true, "3"},
        {"loglevel = 6\n", "loglevel", true, "loglevel"},
        {"loglevel=\n", "loglevel", false, ""},
        {"level=2\n", "loglevel", false, ""},
        {"a=b=loglevel9\n", "loglevel", true, "loglevel9"},
        {"", "loglevel", false, ""},
    };
    for (const KeyCase& c : cases) {
        TempDir dir;
        kbtest::WriteFile(dir / "PlayConfig.ini", c.file);
        char value[64] = {0};
        EXPECT_EQ(CListenConfig::GetProfileStringByKeyName(c.key, dir / "PlayConfig.ini", value), c.found)
            << c.file;
        if (c.found) {
            EXPECT_STREQ(value, c.value) << c.file;
        }
    }
    char value[64] = {0};
    EXPECT_FALSE(CListenConfig::GetProfileStringByKeyName("loglevel", "/nonexistent/PlayConfig.ini", value));
    TempDir dir;
    // 200 digits meet a 64-byte buffer: 63 are kept, the last byte holds the terminator, and the
    // lookup still reports success.
    kbtest::WriteFile(dir / "PlayConfig.ini", "loglevel=" + std::string(200, '7'));
    ASSERT_TRUE(CListenConfig::GetProfileStringByKeyName("loglevel", dir / "PlayConfig.ini", value));
    EXPECT_EQ(std::string(value), std::string(63, '7')) << "the value is cut to its buffer";
}

TEST(ListenConfigWatcher, FollowsTheFileForEveryExistingWriter) {
    TempDir dir;
    CPrintLog* a = CPrintLogManager::GetInstance()->GetPrintLog("WATCH_A");
    CPrintLog* b = CPrintLogManager::GetInstance()->GetPrintLog("REELKIT");
    b->setPrintOptions("REELKIT", Tracewell_LogPrintOptions{(dir / "reel").c_str(), 64});
    const std::string config = dir / "PlayConfig.ini";
    CListenConfig watcher(config, 10);
    EXPECT_EQ(a->logLevel(), 0) << "no file, no change";

    kbtest::WriteFile(config, "loglevel=6 printlogport=8000\n");
    ASSERT_TRUE(kbtest::WaitUntil([&] { return a->logLevel() == 6 && b->logLevel() == 6; }));
    // The level and the port arrive in one pass but not at one instant: wait
    // until a line for another port is held back, then the filter is on.
    int probe = 0;
    ASSERT_TRUE(kbtest::WaitUntil([&] {
        // Each probe needs a new number. Probes written before the filter took effect stay in the
        // file, so a repeated text would be found there for ever and the wait would time out.
        const std::string line = "probe" + std::to_string(++probe) + " Port:8001";
        Print(b, 6, (line + "\n").c_str());
        return kbtest::ReadFile(dir / "reel.log").find(line) == std::string::npos;
    }));
    Print(b, 6, "kept Port:8000\n");
    EXPECT_NE(kbtest::ReadFile(dir / "reel.log").find("kept Port:8000"), std::string::npos);
    Print(b, 6, "other Port:8001\n");
    EXPECT_EQ(kbtest::ReadFile(dir / "reel.log").find("other Port:8001"), std::string::npos);

    kbtest::WriteFile(config, "loglevel=3 printlogport=-1\n");
    ASSERT_TRUE(kbtest::WaitUntil([&] { return a->logLevel() == 3; }));
    ASSERT_TRUE(kbtest::WaitUntil([&] {
        // This text names no port, so it reaches the file only once -1 has switched the filter
        // off.
        Print(b, 3, "unfiltered\n");
        return kbtest::ReadFile(dir / "reel.log").find("unfiltered") != std::string::npos;
    }));

    // A level set through the interface goes back to the file's on the next pass.
    a->setLogLevel(1);
    ASSERT_TRUE(kbtest::WaitUntil([&] { return a->logLevel() == 3; }));

    // A writer made later gets the settings on a later pass.
    CPrintLog* late = CPrintLogManager::GetInstance()->GetPrintLog("WATCH_LATE");
    ASSERT_TRUE(kbtest::WaitUntil([&] { return late->logLevel() == 3; }));

    // Removing the file keeps the last values.
    unlink(config.c_str());
    unsigned passes = watcher.passes();
    // Two more passes are awaited because one may already have been under way when the file was
    // removed.
    ASSERT_TRUE(kbtest::WaitUntil([&] { return watcher.passes() >= passes + 2; }));
    EXPECT_EQ(a->logLevel(), 3);

    kbtest::WriteFile(config, "loglevel=junk\n");
    ASSERT_TRUE(kbtest::WaitUntil([&] { return a->logLevel() == 0; }))
        << "a value that is not a number applies 0";
}

TEST(ListenConfigWatcher, FirstLookHappensAtOnceAndCloseEndsALongWait) {
    TempDir dir;
    CPrintLog* w = CPrintLogManager::GetInstance()->GetPrintLog("WATCH_FIRST");
    // Starting from 0 makes a later 5 attributable to the file alone.
    w->setLogLevel(0);
    kbtest::WriteFile(dir / "PlayConfig.ini", "loglevel=5\n");
    // An hour between passes: only the first look can apply the file, and
    // Close must not wait out the interval.
    CListenConfig watcher(dir / "PlayConfig.ini", 3600 * 1000);
    ASSERT_TRUE(kbtest::WaitUntil([&] { return w->logLevel() == 5; }));
    watcher.Close();
    EXPECT_FALSE(watcher.IsRunning());
    watcher.Close();  // a second close is harmless
}

TEST(ListenConfigWatcher, DefaultPathIsBesideTheLoadedCode) {
    CListenConfig watcher;
    const std::string& path = watcher.configPath();
    // The suffix is 15 characters long; a shorter path would make the subtraction below wrap
    // around and substr throw.
    ASSERT_GE(path.size(), std::string("/PlayConfig.ini").size());
    EXPECT_EQ(path.substr(path.size() - 15), "/PlayConfig.ini");
    watcher.Close();
}

TEST(ListenConfigWatcher, StoppingWhileWritersAreBusyLeavesNoLockHeld) {
    TempDir dir;
    kbtest::WriteFile(dir / "PlayConfig.ini", "loglevel=6 printlogport=-1\n");
    CPrintLog* w = CPrintLogManager::GetInstance()->GetPrintLog("WATCH_BUSY");
    w->setPrintOptions("WATCH_BUSY", Tracewell_LogPrintOptions{(dir / "busy").c_str(), 4});
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop) Print(w, 6, "busy line\n");
    });
    for (int round = 0; round < 30; ++round) {
        CListenConfig watcher(dir / "PlayConfig.ini", 0);
        // The delay steps through 0, 200, 400, 600 and 800 microseconds, so Close meets the
        // unpaused watcher at different points of its pass.
        std::this_thread::sleep_for(std::chrono::microseconds(200 * (round % 5)));
        watcher.Close();
        // The registry and the writer are still usable at once.
        CPrintLogManager::GetInstance()->SetAllModulesLogLevel(6);
        EXPECT_EQ(Print(w, 6, "after close %d\n", round), 0);
    }
    // The flag must be set before the join, or the writer would loop for ever. The loop above uses
    // EXPECT, not ASSERT, so a failure cannot return early past a joinable thread.
    stop = true;
    writer.join();
}

}  // namespace
