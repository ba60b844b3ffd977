/*
 * Runs one worker thread that takes messages from a queue in the order they were pushed and hands
 * each to processMsg. The queue and the run and stop flags are guarded by m_mutex, and m_cond
 * wakes the loop for a message or a stop. Messages may be pushed before Start and wait for it;
 * Stop ends the thread and drops whatever is still queued.
 */
#include "kbl/DMessageQueue.h"

#include <cxxabi.h>
#include <pthread.h>

#include <cstdlib>
#include <typeinfo>

#include "kbl/DPrintLog.h"

namespace kbl {

namespace {

// The last component of the demangled class name, cut to the 15 characters
// that a Linux thread name can hold.
std::string ThreadNameOf(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled) ? demangled : type.name();
    std::free(demangled);
    // Template arguments go first, since they may contain "::" themselves: kbl::Queue<a::B>
    // becomes kbl::Queue and then Queue.
    const auto tpl = name.find('<');
    if (tpl != std::string::npos) name.erase(tpl);
    const auto colon = name.rfind("::");
    if (colon != std::string::npos) name.erase(0, colon + 2);
    if (name.size() > 15) name.resize(15);
    return name.empty() ? "DMessageQueue" : name;
}

}  // namespace

DMessageQueue::DMessageQueue() = default;

DMessageQueue::~DMessageQueue() {
    Stop();
    if (m_thread.joinable()) m_thread.detach();  // only when destroyed on its own thread
}

int DMessageQueue::Start() {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_bRunning) return 0;
    if (m_thread.joinable()) {
        // A thread that ended after Stop from its own thread.
        lock.unlock();
        JoinIfNotSelf();
        lock.lock();
    }
    m_bStop = false;
    // The lock stays held until Start returns, so the new thread cannot take a message before it
    // has been given its name.
    m_bRunning = true;
    const std::string name = ThreadNameOf(typeid(*this));
    try {
        m_thread = std::thread([this] { ThreadMain(); });
    } catch (...) {
        m_bRunning = false;
        DPrintLog::instance()->Log("kbl/DMessageQueue", __LINE__, "Start", "", DPrintLog::Error,
                                   "cannot create the queue thread %s", name.c_str());
        return -1;
    }
    pthread_setname_np(m_thread.native_handle(), name.c_str());
    return 0;
}

void DMessageQueue::SignalStop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bStop = true;
    m_cond.notify_all();
}

int DMessageQueue::Stop() {
    SignalStop();
    // Joined without m_mutex, which the loop needs in order to end. On the queue's own thread
    // there is no join: the loop ends once the current processMsg returns.
    JoinIfNotSelf();
    std::deque<DRef<DMessage>> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        dropped.swap(m_queue);
    }
    // Released outside the lock: a message destructor may push again.
    dropped.clear();
    return 0;
}

void DMessageQueue::JoinIfNotSelf() {
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

int DMessageQueue::PushMsg(DMessage* msg) {
    if (!msg) return -1;
    DRef<DMessage> ref(msg);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.push_back(std::move(ref));
    m_cond.notify_one();
    return 0;
}

std::size_t DMessageQueue::QueueSize() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queue.size();
}

bool DMessageQueue::IsRunning() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bRunning;
}

void DMessageQueue::OnUnknownMsg(DMessage*) {}

void DMessageQueue::ThreadMain() {
    for (;;) {
        DRef<DMessage> msg;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cond.wait(lock, [this] { return m_bStop || !m_queue.empty(); });
            // A stop wins over waiting messages: they are left in the queue for Stop to drop.
            if (m_bStop) break;
            msg = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // Runs without the lock, so a handler may push messages or call Stop itself.
        processMsg(msg.get());
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bRunning = false;
}

}  // namespace kbl
