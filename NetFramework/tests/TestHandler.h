#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "Core/NetHandler.h"
#include "Infra/Thread.h"

namespace nftest {

// A handler whose operations the test scripts; it never deletes itself.
class TestHandler : public Tarsk::NetFramework::CNetHandler {
public:
    TestHandler() = default;
    explicit TestHandler(int pool) : CNetHandler(pool) {}

    std::function<int(long, unsigned int, long)> onMessage;
    std::function<long(long)> onTimer;
    std::function<int(int)> onInput, onOutput, onException, onInputTimeout, onOutputTimeout;

    std::atomic<int> messages{0}, timers{0}, inputs{0}, outputs{0}, exceptions{0}, inTimeouts{0},
        outTimeouts{0};
    std::atomic<int> closes{0};
    std::atomic<uint64_t> closeThread{0};

    int handle_message(long s, unsigned int t, long i) override {
        ++messages;
        return onMessage ? onMessage(s, t, i) : 0;
    }
    long handle_timeout(long id) override {
        ++timers;
        return onTimer ? onTimer(id) : -1;
    }
    int handle_input(int fd) override {
        ++inputs;
        return onInput ? onInput(fd) : 0;
    }
    int handle_output(int fd) override {
        ++outputs;
        return onOutput ? onOutput(fd) : 0;
    }
    int handle_exception(int fd) override {
        ++exceptions;
        return onException ? onException(fd) : 0;
    }
    int handle_input_timeout(int fd) override {
        ++inTimeouts;
        return onInputTimeout ? onInputTimeout(fd) : 0;
    }
    int handle_output_timeout(int fd) override {
        ++outTimeouts;
        return onOutputTimeout ? onOutputTimeout(fd) : 0;
    }
    int handle_close(CNetHandler*) override {
        closeThread = Tarsk::Infra::CThread::getCurrentThreadID();
        ++closes;
        return 0;
    }
};

// A handler that records the messages it gets (type and info).
class Receiver : public TestHandler {
public:
    Receiver() {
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
        ++m_waiting;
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
