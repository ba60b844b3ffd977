// Waiting with a bound: on a condition that is polled, and on events that
// other threads record.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace kbtest {

// Polls cond until it holds or ms have passed, and checks once more at the
// end. Between polls idle runs (an event loop's turn, say); without it the
// thread sleeps 2 ms.
bool WaitUntil(const std::function<bool()>& cond, int ms = 5000, const std::function<void()>& idle = {});

// Events recorded by any thread, awaited with a bound by the test's thread.
template <class T>
class EventLog {
public:
    void Add(T event) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_events.push_back(std::move(event));
        }
        m_changed.notify_all();
    }
    std::vector<T> All() const {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_events;
    }
    size_t Size() const {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_events.size();
    }
    template <class Pred>
    size_t CountIf(Pred pred) const {
        std::lock_guard<std::mutex> guard(m_lock);
        return CountLocked(pred);
    }
    size_t Count(const T& event) const {
        return CountIf([&](const T& e) { return e == event; });
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_events.clear();
    }

    // True once count events that satisfy pred have been recorded.
    template <class Pred>
    bool WaitForIf(Pred pred, size_t count = 1, int ms = 10000) {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::milliseconds(ms),
                                  [&] { return CountLocked(pred) >= count; });
    }
    bool WaitFor(const T& event, size_t count = 1, int ms = 10000) {
        return WaitForIf([&](const T& e) { return e == event; }, count, ms);
    }
    // True once at least count events have been recorded.
    bool WaitSize(size_t count, int ms = 10000) {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::milliseconds(ms),
                                  [&] { return m_events.size() >= count; });
    }
    // Waits for the first event that satisfies pred and takes it out of the log.
    template <class Pred>
    bool Take(Pred pred, T& out, int ms = 5000) {
        std::unique_lock<std::mutex> guard(m_lock);
        typename std::vector<T>::iterator found = m_events.end();
        const bool seen = m_changed.wait_for(guard, std::chrono::milliseconds(ms), [&] {
            found = m_events.begin();
            while (found != m_events.end() && !pred(*found)) ++found;
            return found != m_events.end();
        });
        if (!seen) return false;
        out = std::move(*found);
        m_events.erase(found);
        return true;
    }

private:
    template <class Pred>
    size_t CountLocked(Pred pred) const {
        size_t n = 0;
        for (const T& e : m_events) n += pred(e) ? 1 : 0;
        return n;
    }

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<T> m_events;
};

}  // namespace kbtest
