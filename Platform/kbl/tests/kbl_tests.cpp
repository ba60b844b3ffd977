/*
 * Drives kbl's message queue, timers, threads, strings, clock and log, and the JSON, XML, address
 * and charset helpers, through their public calls. The threaded tests share one pattern: callbacks
 * bump atomics on a worker thread and the test polls them with WaitUntil, so that a slow machine
 * delays an assertion rather than failing it. Fixed sleeps in the test bodies give a stray
 * callback time to show itself. The clock and the log instance are shared by the whole process, so
 * the tests that change them put the clock back and close the log file before ending.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kbl/DTaskThread.h"
#include "kbl/Testing.h"
#include "kbl/kbl.h"
#include "kbtest/FileSizeLimit.h"
#include "kbtest/Wait.h"

using namespace std::chrono_literals;

namespace {

// Messages alive now. Created on the test's thread and possibly destroyed on the queue's, hence
// atomic; back at zero, it shows that handled and dropped messages alike were freed.
std::atomic<int> g_liveMessages{0};

struct CountedMsg : kbl::DMessage {
    explicit CountedMsg(int type) : kbl::DMessage(type) { ++g_liveMessages; }
    ~CountedMsg() override { --g_liveMessages; }
};

// Types 1 and 2 have handlers; another type, such as the 7 pushed below, ends in OnUnknownMsg.
class TestQueue : public kbl::DMessageQueueTpl<TestQueue> {
public:
    TestQueue() {
        RegisterMsgHandler(1, &TestQueue::OnOne);
        RegisterMsgHandler(2, &TestQueue::OnBlock);
    }
    // Stopped here and not left to the base class: by the time a base destructor runs, the
    // counters and the gate the handlers use are already gone.
    ~TestQueue() override { Stop(); }

    std::atomic<int> ones{0}, unknown{0};
    std::mutex gate;  // held by the test to keep the queue thread in OnBlock
    std::atomic<bool> blocked{false};

protected:
    void OnUnknownMsg(kbl::DMessage*) override { ++unknown; }

private:
    void OnOne(kbl::DMessage*) { ++ones; }
    // Sets blocked before waiting for the gate, so that a test holding the gate can tell that the
    // worker has taken this message and is stuck in it.
    void OnBlock(kbl::DMessage*) {
        blocked = true;
        std::lock_guard<std::mutex> hold(gate);
        blocked = false;
    }
};

}  // namespace

TEST(DMessageQueue, DispatchesByTypeStopDropsQueuedAndRestarts) {
    kbl::DRef<TestQueue> q(new TestQueue);
    ASSERT_EQ(q->Start(), 0);
    q->PushMsg(new CountedMsg(1));
    q->PushMsg(new CountedMsg(7));
    ASSERT_TRUE(kbtest::WaitUntil([&] { return q->ones == 1 && q->unknown == 1; }));

    // Keep the thread busy, queue three more, then stop: the three are released unhandled.
    std::unique_lock<std::mutex> hold(q->gate);
    q->PushMsg(new CountedMsg(2));
    // Without this wait the type 2 message could still be queued, and the size checked below would
    // be 4 instead of 3.
    ASSERT_TRUE(kbtest::WaitUntil([&] { return q->blocked.load(); }));
    for (int i = 0; i < 3; ++i) q->PushMsg(new CountedMsg(1));
    EXPECT_EQ(q->QueueSize(), 3u);
    // The stop request is in before the busy handler returns, so the worker
    // must not take another message; Stop then releases the three.
    q->SignalStop();
    // The handler cannot return while this thread holds the gate, so a Stop that waits for the
    // worker would never come back.
    hold.unlock();
    q->Stop();
    EXPECT_EQ(q->QueueSize(), 0u);
    EXPECT_EQ(q->ones, 1);
    // Six messages were made so far: 1, 7, 2 and the three dropped ones.
    EXPECT_TRUE(kbtest::WaitUntil([] { return g_liveMessages == 0; }));

    ASSERT_EQ(q->Start(), 0);
    q->PushMsg(new CountedMsg(1));
    // A restart keeps the object's counters: 1 from the first run plus 1 now.
    EXPECT_TRUE(kbtest::WaitUntil([&] { return q->ones == 2; }));
    EXPECT_EQ(q->PushMsg(nullptr), -1);
}

namespace {

struct CountingHandler : kbl::DTimerHandler {
    std::atomic<int> calls{0};
    std::atomic<bool> inCallback{false};
    std::atomic<bool> destroyFromInside{false};
    kbl::DTimerMgr* mgr = nullptr;
    // inCallback covers the whole call, and the sleep keeps it true long enough for a test to act
    // in the middle of one. With destroyFromInside set, the timer is destroyed by its own
    // callback, where waiting for that callback to finish would hang.
    void OnTimeout(unsigned int id) override {
        inCallback = true;
        ++calls;
        if (destroyFromInside) mgr->DestroyTimer(id);
        std::this_thread::sleep_for(2ms);
        inCallback = false;
    }
};

}  // namespace

TEST(DTimerMgr, NoCallbackAfterDestroyReturns) {
    kbl::DTimerMgr mgr;
    kbl::DRef<CountingHandler> h(new CountingHandler);
    const unsigned id = mgr.CreateTimer(h);
    ASSERT_NE(id, kbl::DTimerMgr::InvalidTimer);
    ASSERT_EQ(mgr.StartTimer(id, 1), 0);
    ASSERT_TRUE(kbtest::WaitUntil([&] { return h->calls >= 3; }));
    // Catches a callback in progress, so that DestroyTimer is likely to meet one and has to wait
    // for its end.
    ASSERT_TRUE(kbtest::WaitUntil([&] { return h->inCallback.load(); }));
    EXPECT_EQ(mgr.DestroyTimer(id), 0);
    EXPECT_FALSE(h->inCallback);
    const int after = h->calls;
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(h->calls, after);
    EXPECT_EQ(h->RefCount(), 1);  // the manager let go of it
    EXPECT_EQ(mgr.DestroyTimer(id), -1);
    EXPECT_EQ(mgr.StartTimer(id, 1), -1);
}

TEST(DTimerMgr, PauseOneShotAndDestroyFromInside) {
    kbl::DTimerMgr mgr;
    kbl::DRef<CountingHandler> h(new CountingHandler);
    unsigned id = mgr.CreateTimer(h);
    mgr.StartTimer(id, 1, false);
    ASSERT_TRUE(kbtest::WaitUntil([&] { return h->calls == 1; }));
    std::this_thread::sleep_for(15ms);
    EXPECT_EQ(h->calls, 1);  // one-shot

    // The same id starts again after its one shot; without the third argument it repeats, so the
    // count goes from 1 to 3 and beyond.
    mgr.StartTimer(id, 1);
    ASSERT_TRUE(kbtest::WaitUntil([&] { return h->calls >= 3; }));
    EXPECT_EQ(mgr.PauseTimer(id), 0);
    // A callback may still be running as the timer is paused; it gets time to finish before the
    // count is taken.
    std::this_thread::sleep_for(10ms);
    const int paused = h->calls;
    std::this_thread::sleep_for(15ms);
    EXPECT_EQ(h->calls, paused);

    // Set before the flag: the callback reads this plain pointer only after it has seen
    // destroyFromInside.
    h->mgr = &mgr;
    h->destroyFromInside = true;
    mgr.StartTimer(id, 1);
    ASSERT_TRUE(kbtest::WaitUntil([&] { return mgr.TimerCount() == 0u; }));
    // Polled, since the callback that destroyed the timer is still sleeping and the manager may
    // hold its reference until it returns.
    EXPECT_TRUE(kbtest::WaitUntil([&] { return h->RefCount() == 1; }));
    EXPECT_EQ(mgr.CreateTimer(kbl::DRef<kbl::DTimerHandler>()), kbl::DTimerMgr::InvalidTimer);
}

TEST(DStr, BoundedCopiesAlwaysTerminate) {
    struct Case {
        const char* src;
        size_t size;
        int rc;
        const char* out;
    };
    // The size counts the terminator and the result is the number of characters copied: "hello"
    // into 5 bytes gives "hell" and 4.
    const Case cases[] = {
        {"hello", 10, 5, "hello"}, {"hello", 6, 5, "hello"}, {"hello", 5, 4, "hell"},
        {"hello", 1, 0, ""},       {nullptr, 4, 0, ""},
    };
    for (const Case& c : cases) {
        char buf[16];
        // The filler makes an overrun visible: buf[c.size], the first byte past the bound, must
        // still be 'x'.
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(kbl::DStr::strcpy_x(buf, c.src, c.size), c.rc) << c.size;
        EXPECT_STREQ(buf, c.out);
        EXPECT_EQ(buf[c.size], 'x') << "wrote past the bound";
    }
    char buf[4];
    EXPECT_EQ(kbl::DStr::strcpy_x(buf, "a", 0), -1);
    // The full text "12-ab" has 5 characters; the result is the 3 that fit beside the terminator,
    // not the 5 that snprintf would report.
    EXPECT_EQ(kbl::DStr::sprintf_x(buf, sizeof buf, "%d-%s", 12, "ab"), 3);
    EXPECT_STREQ(buf, "12-");
    EXPECT_EQ(kbl::DStr::sprintf_x(buf, sizeof buf, "%d", 7), 1);
    EXPECT_STREQ(buf, "7");

    kbl::DStr a("abc");
    kbl::DStr b = a;
    b = "xyz";
    EXPECT_STREQ(a.c_str(), "abc");
    EXPECT_TRUE(b == "xyz");
    b = b.c_str() + 1;  // self-overlapping assignment
    EXPECT_STREQ(b.c_str(), "yz");
    b = nullptr;
    EXPECT_STREQ(b.c_str(), "");
    EXPECT_TRUE(b.empty());
}

namespace {

struct BeatThread : kbl::DThread {
    BeatThread() : kbl::DThread("BeatThreadWithALongName") {}
    ~BeatThread() override { Stop(); }
    std::atomic<int> beats{0};
    // Negative means run until stopped. Not atomic, so set it only while the thread is not
    // running.
    int endAfter = -1;
    // A negative result ends the thread, 1 asks for the next beat at once and 0 for a pause: beat
    // 1 returns 1, beat 2 returns 0.
    int heartbeat() override {
        ++beats;
        if (endAfter >= 0 && beats >= endAfter) return -1;
        return beats % 2;  // alternate: call again at once, then pause 10 ms
    }
};

}  // namespace

TEST(DThread, HeartbeatLoopStopAndSelfEnd) {
    BeatThread t;
    ASSERT_EQ(t.Start(), 0);
    EXPECT_EQ(t.Start(), -1);
    ASSERT_TRUE(kbtest::WaitUntil([&] { return t.beats >= 3; }));
    EXPECT_EQ(t.GetState(), kbl::DThread::Running);
    t.Stop();
    const int beats = t.beats;
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(t.beats, beats);
    EXPECT_NE(t.GetState(), kbl::DThread::Running);

    // beats carries over from the first run: stopped at 5, the thread ends itself on beat 7.
    t.endAfter = t.beats + 2;
    ASSERT_EQ(t.Start(), 0);
    EXPECT_TRUE(kbtest::WaitUntil([&] { return t.GetState() == kbl::DThread::Ended; }));
}

TEST(DTime, ClockIsInjectable) {
    const int64_t real = kbl::DTime::Now();
    kbl::Testing::SetClock([] { return int64_t(42); });
    EXPECT_EQ(kbl::DTime::Now(), 42);
    // Null brings the real clock back; otherwise later tests in this process would keep reading
    // 42.
    kbl::Testing::SetClock(nullptr);
    EXPECT_GE(kbl::DTime::Now(), real);
}

namespace {

// A new empty file for a log ("" when none can be made), and what a file
// holds.
std::string NewLogFile() {
    char path[] = "/tmp/kbl_log_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return std::string();
    close(fd);
    return path;
}

std::string Contents(const std::string& path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

}  // namespace

TEST(DPrintLog, WritesFormattedLinesToTheFileSink) {
    const std::string path = NewLogFile();
    ASSERT_NE(path, "");
    auto* log = kbl::DPrintLog::instance();
    ASSERT_TRUE(log->SetLogFile(path));
    // The percent sign comes in as an argument and must not be taken for a format again.
    log->Log("Launcher/main", 12, "main", "", kbl::DPrintLog::Warning, "%s", "100% literal");
    log->Log("x", 1, "f", "Tag", kbl::DPrintLog::Error, "n=%d", 5);
    // Two different halves and an end mark, so that a lost or repeated piece would break the
    // match.
    const std::string longText = std::string(3000, 'a') + std::string(3000, 'b') + "end";
    log->Log("y", 2, "g", "", kbl::DPrintLog::Info, "long %s", longText.c_str());
    // A file that cannot be opened leaves the current one in use.
    EXPECT_FALSE(log->SetLogFile("/nonexistent-dir/x.log"));
    EXPECT_EQ(log->LogFilePath(), path);
    log->CloseLogFile();
    const std::string text = Contents(path);
    EXPECT_NE(text.find("[WARN]"), std::string::npos);
    EXPECT_NE(text.find("Launcher/main:12 main 100% literal\n"), std::string::npos);
    EXPECT_NE(text.find("[ERROR]"), std::string::npos);
    EXPECT_NE(text.find("f [Tag] n=5"), std::string::npos);
    EXPECT_NE(text.find("g long " + longText + "\n"), std::string::npos) << "a long line is written whole";
    std::remove(path.c_str());
}

// On a full disk a line is in the log whole or not at all: the part of a
// line the disk took goes again, and so do lines it took none of; once
// there is room again, each line begins a line of its own.
TEST(DPrintLog, OnAFullDiskALineIsInTheFileWholeOrNotAtAll) {
    const std::string path = NewLogFile();
    ASSERT_NE(path, "");
    auto* log = kbl::DPrintLog::instance();
    ASSERT_TRUE(log->SetLogFile(path));
    log->Log("x", 1, "f", "", kbl::DPrintLog::Info, "before the disk filled");
    struct stat written {};
    ASSERT_EQ(stat(path.c_str(), &written), 0);
    {
        // Room for a part of the next line only.
        kbtest::FileSizeLimit full(static_cast<rlim_t>(written.st_size) + 40);
        log->Log("x", 2, "f", "", kbl::DPrintLog::Info, "cut %s", std::string(200, 'c').c_str());
        log->Log("x", 3, "f", "", kbl::DPrintLog::Info, "refused");
    }
    log->Log("x", 4, "f", "", kbl::DPrintLog::Info, "after space came back");
    log->CloseLogFile();
    const std::string text = Contents(path);
    // Each line's text, after its time, level, thread, place and function;
    // a line not of that form whole.
    const std::regex form(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[INFO\] \[\d+\] x:\d f (.*))");
    std::vector<std::string> ends;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        // Keeping a malformed line makes a leftover fragment fail the comparison instead of
        // vanishing from it.
        ends.push_back(std::regex_match(line, match, form) ? match[1].str() : line);
    }
    EXPECT_EQ(ends, (std::vector<std::string>{"before the disk filled", "after space came back"})) << text;
    EXPECT_EQ(text.back(), '\n');
    std::remove(path.c_str());
}

TEST(Aliases, JsonXmlNetAndCharset) {
    kbl::Json::Value v;
    kbl::Json::Reader reader;
    ASSERT_TRUE(reader.parse("{\"method\":\"x\",\"params\":{\"n\":1}}", v));
    kbl::Json::FastWriter writer;
    EXPECT_EQ(writer.write(v), "{\"method\":\"x\",\"params\":{\"n\":1}}\n");
    EXPECT_FALSE(reader.parse("{bad", v));

    kbl::pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string("<a b=\"1\"/>"));
    EXPECT_EQ(doc.child("a").attribute("b").as_int(), 1);

    char addr[46];
    EXPECT_EQ(kbl::DNetUtil::ResolveAddr("127.0.0.1", addr), 0);
    EXPECT_STREQ(addr, "127.0.0.1");
    EXPECT_EQ(kbl::DNetUtil::ResolveAddr("::1", addr), 0);
    EXPECT_STREQ(addr, "::1");
    EXPECT_EQ(kbl::DNetUtil::ResolveAddr("", addr), -1);
    // The failed call cleared the buffer, which still held "::1".
    EXPECT_STREQ(addr, "");

    kbl::DCharsetConv conv(1, 2);
    conv.SetCP(1, 5);
    char out[32];
    EXPECT_EQ(conv.Convert("abc", 3, out, sizeof out), 3);
    EXPECT_STREQ(out, "abc");
    // Output that does not fit is an error here, not a shortened copy as with strcpy_x.
    EXPECT_EQ(conv.Convert("abcdef", 6, out, 4), -1);
}

// A post from another thread while Stop() joins starts a new thread; the old
// one must still end (it used to miss its stop and Stop() hung).
TEST(DTaskThread, StopEndsTheThreadWhileAnotherThreadPosts) {
    kbl::DTaskThread worker("StopRace");
    std::atomic<int> ran{0};
    for (int i = 0; i < 300; ++i) {
        // Gives each round a running thread for Stop to end.
        worker.Post([&] { ++ran; });
        std::atomic<bool> go{false};
        std::thread poster([&] {
            while (!go) std::this_thread::yield();
            for (int k = 0; k < 20; ++k) worker.Post([&] { ++ran; });
        });
        go = true;
        worker.Stop();
        // Joined before the round ends, since the poster uses go by reference.
        poster.join();
    }
    // Increments alone never reach -1, so seeing it proves that the worker still runs tasks after
    // 300 stops.
    worker.Post([&] { ran = -1; });
    EXPECT_TRUE(kbtest::WaitUntil([&] { return ran == -1; }));
    // The tasks write to ran, which is destroyed before worker, so the thread has to end first.
    worker.Stop();
}
