#pragma once
// A set of listeners that one dispatching thread calls, with a removal that
// waits: Remove returns only when no call to that listener is running or will
// start. Called from inside a call on the dispatching thread, Remove only
// marks the listener (waiting there would wait for itself).

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kbl {

template <class Key>
class DListenerSet {
public:
    // false when the listener is already in the set.
    bool Add(const Key& key) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& e : m_entries)
            if (!e->removed && e->key == key) return false;
        m_entries.push_back(std::make_shared<Entry>(Entry{key}));
        return true;
    }

    // false when the listener is not in the set.
    bool Remove(const Key& key) {
        std::unique_lock<std::mutex> lock(m_mutex);
        auto it = std::find_if(m_entries.begin(), m_entries.end(),
                               [&](const std::shared_ptr<Entry>& e) { return !e->removed && e->key == key; });
        if (it == m_entries.end()) return false;
        std::shared_ptr<Entry> entry = *it;
        entry->removed = true;
        m_entries.erase(it);
        if (std::this_thread::get_id() == m_dispatcher) return true;
        m_cond.wait(lock, [&] { return !entry->running; });
        return true;
    }

    bool Empty() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries.empty();
    }

    // Calls call(key) for every listener, in the order they were added.
    // Only one thread may dispatch at a time.
    void ForEach(const std::function<void(const Key&)>& call) {
        std::vector<std::shared_ptr<Entry>> snapshot;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            snapshot = m_entries;
            m_dispatcher = std::this_thread::get_id();
        }
        for (const auto& entry : snapshot) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (entry->removed) continue;
                entry->running = true;
            }
            call(entry->key);
            std::lock_guard<std::mutex> lock(m_mutex);
            entry->running = false;
            m_cond.notify_all();
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_dispatcher = std::thread::id();
    }

private:
    struct Entry {
        Key key;
        bool removed = false;
        bool running = false;
    };

    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<std::shared_ptr<Entry>> m_entries;
    std::thread::id m_dispatcher;
};

}  // namespace kbl
