#pragma once
// A named worker thread that runs posted tasks at their due time. Tasks due
// at the same moment run in the order they were posted. The thread starts on
// the first post, so that nothing runs at library load.
//
// Stop() ends the thread and destroys the tasks that did not run (their
// captured state is released with them); a later post starts a new thread.
// Each thread runs for one generation: a post that starts a new thread while
// Stop() is still joining the old one cannot keep the old one alive.

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace kbl {

class DTaskThread {
public:
    using Task = std::function<void()>;

    // name: the thread name (at most 15 characters are kept).
    explicit DTaskThread(std::string name) : m_strName(std::move(name)) {}
    ~DTaskThread() { Stop(); }
    DTaskThread(const DTaskThread&) = delete;
    DTaskThread& operator=(const DTaskThread&) = delete;

    // Microseconds on the monotonic clock the due times refer to.
    static int64_t NowUs() {
        using namespace std::chrono;
        return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    }

    // Runs the task after delayMs (0: as soon as the thread is free), never
    // earlier.
    void Post(Task task, int64_t delayMs = 0) {
        PostAt(NowUs() + (delayMs > 0 ? delayMs * 1000 : 0), std::move(task));
    }

    void PostAt(int64_t dueUs, Task task) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tasks.emplace(std::make_pair(dueUs, m_nNextSeq++), std::move(task));
        if (m_thread.joinable() && !m_bRunning) m_thread.join();  // ended by a Stop from inside
        if (!m_thread.joinable()) {
            m_bRunning = true;
            const uint64_t generation = m_nGeneration;
            m_thread = std::thread([this, generation] { Main(generation); });
            pthread_setname_np(m_thread.native_handle(), m_strName.substr(0, 15).c_str());
        }
        m_cond.notify_all();
    }

    // Ends the thread and drops the tasks not yet run. Called on the thread
    // itself it only asks the thread to end after the running task.
    void Stop() {
        std::thread thread;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_nGeneration;
            m_cond.notify_all();
            if (IsCurrent()) return;
            thread = std::move(m_thread);
        }
        if (thread.joinable()) thread.join();
        std::multimap<Key, Task> dropped;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            dropped.swap(m_tasks);
        }
        // The dropped tasks' captured state is released here, outside the lock.
    }

    bool IsCurrent() const { return std::this_thread::get_id() == m_threadId; }

private:
    using Key = std::pair<int64_t, uint64_t>;

    void Main(uint64_t generation) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_threadId = std::this_thread::get_id();
        while (generation == m_nGeneration) {
            if (m_tasks.empty()) {
                m_cond.wait(lock);
                continue;
            }
            const int64_t wait = m_tasks.begin()->first.first - NowUs();
            if (wait > 0) {
                m_cond.wait_for(lock, std::chrono::microseconds(wait));
                continue;
            }
            Task task = std::move(m_tasks.begin()->second);
            m_tasks.erase(m_tasks.begin());
            lock.unlock();
            task();
            task = nullptr;
            lock.lock();
        }
        // A newer thread may run already: only the thread still held as the
        // current one clears the state.
        if (m_threadId == std::this_thread::get_id()) m_threadId = std::thread::id();
        if (m_thread.get_id() == std::this_thread::get_id()) m_bRunning = false;
    }

    const std::string m_strName;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::multimap<Key, Task> m_tasks;
    uint64_t m_nNextSeq = 0;
    std::thread m_thread;
    std::atomic<std::thread::id> m_threadId{std::thread::id()};
    uint64_t m_nGeneration = 0;  // Stop() starts the next; a thread runs while its own is current
    bool m_bRunning = false;
};

}  // namespace kbl
