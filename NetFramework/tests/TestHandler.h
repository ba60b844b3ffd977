/*
 * Gives tests a scriptable handler, a message recorder and a gate that holds threads at a known
 * point. Each scripted operation passes through Counted, which runs the test's function or takes a
 * default and then raises a counter the test can poll. Receiver supplies its own message script on
 * that path and keeps what arrives under a lock. With Gate, a test can first confirm that threads
 * are blocked, then release them together.
 */
#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include "Core/NetHandler.h"
#include "Infra/Thread.h"

namespace nftest {

// A handler whose operations the test scripts; it never deletes itself. Each
// count goes up once its script has run, so what the script stored is there
// to read when a test sees the count.
class TestHandler : public Tarsk::NetFramework::CNetHandler {
public:
    TestHandler() = default;
    explicit TestHandler(int pool) : CNetHandler(pool) {}

    // Nothing guards these functions, so assign them before another thread can call the handler.
    std::function<int(long, unsigned int, long)> onMessage;
    std::function<long(long)> onTimer;
    std::function<int(int)> onInput, onOutput, onException, onInputTimeout, onOutputTimeout;

    std::atomic<int> messages{0}, timers{0}, inputs{0}, outputs{0}, exceptions{0}, inTimeouts{0},
        outTimeouts{0};
    std::atomic<int> closes{0};
    std::atomic<uint64_t> closeThread{0};

    int handle_message(long s, unsigned int t, long i) override {
        return Counted(messages, onMessage, 0, s, t, i);
    }
    long handle_timeout(long id) override { return Counted(timers, onTimer, -1, id); }
    int handle_input(int fd) override { return Counted(inputs, onInput, 0, fd); }
    int handle_output(int fd) override { return Counted(outputs, onOutput, 0, fd); }
    int handle_exception(int fd) override { return Counted(exceptions, onException, 0, fd); }
    int handle_input_timeout(int fd) override { return Counted(inTimeouts, onInputTimeout, 0, fd); }
    int handle_output_timeout(int fd) override { return Counted(outTimeouts, onOutputTimeout, 0, fd); }
    int handle_close(CNetHandler*) override {
        // Stored before closes goes up, so a test that has seen the close reads the thread that
        // ran it.
        closeThread = Tarsk::Infra::CThread::getCurrentThreadID();
        ++closes;
        return 0;
    }

private:
    // common_type_t keeps otherwise out of deduction; without it the int -1 from handle_timeout
    // would clash with R = long.
    template <class R, class... A, class... P>
    static R Counted(std::atomic<int>& count, const std::function<R(A...)>& script,
                     std::common_type_t<R> otherwise, P... a) {
        R r = script ? script(a...) : otherwise;
        ++count;
        return r;
    }
};

// A handler that records the messages it gets (type and info).
class Receiver : public TestHandler {
public:
    Receiver() {
        // Assigning onMessage on a Receiver replaces this recording.
        onMessage = [this](long, unsigned int t, long info) {
            std::lock_guard<std::mutex> l(m);
            got.push_back({t, info});
            return 0;
        };
    }
    int Count(unsigned int t) {
        std::lock_guard<std::mutex> l(m);
        int n = 0;
        for (auto& g : got) n += g.first == t;
        return n;
    }
    // After {5, 10}, {7, 20}, {5, 30}, type 5 gives 30; a type not yet received gives -1.
    long LastInfo(unsigned int t) {
        std::lock_guard<std::mutex> l(m);
        long v = -1;
        for (auto& g : got)
            if (g.first == t) v = g.second;
        return v;
    }
    std::mutex m;
    std::vector<std::pair<unsigned int, long>> got;
};

// A one-shot gate that blocked pool threads wait on.
class Gate {
public:
    void Wait() {
        std::unique_lock<std::mutex> l(m_m);
        // Counts arrivals and never goes down, even once the gate is open.
        ++m_waiting;
        // Wait and WaitWaiting share one condition variable, so notify_one could wake the wrong
        // sleeper.
        m_c.notify_all();
        m_c.wait(l, [this] { return m_open; });
    }
    void Open() {
        std::lock_guard<std::mutex> l(m_m);
        m_open = true;
        m_c.notify_all();
    }
    bool WaitWaiting(int n, int ms = 3000) {
        std::unique_lock<std::mutex> l(m_m);
        return m_c.wait_for(l, std::chrono::milliseconds(ms), [&] { return m_waiting >= n; });
    }

private:
    std::mutex m_m;
    std::condition_variable m_c;
    bool m_open = false;
    int m_waiting = 0;
};

}  // namespace nftest
