#include "KWDXModel/DeviceEventGatherer.h"

#include <QElapsedTimer>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

#include <malloc.h>

#include "KWDXModel/Testing.h"

namespace KWDXModel {

namespace {

// A run's events, and the time after which a thread's turns stop at the
// end of a run; the work a run sets off (the trees' repaint) follows in the
// same pass of the event loop.
constexpr size_t kRunEvents = 512;
constexpr int kTurnBudgetMs = 10;
std::atomic<size_t> g_runEvents{kRunEvents};
std::atomic<int> g_turnBudgetMs{kTurnBudgetMs};
// Told to a gatherer, and neither handled nor dropped yet.
std::atomic<long> g_waiting{0};
// Handled since the process last gave back what a storm left free.
std::atomic<long> g_handledSinceGivenBack{0};

// What a storm leaves behind is given back once it is over: the gatherers'
// buffers, and the memory freed all over the heaps by the threads that told
// the storm and the pages that took it. A heap's free top goes back as it is
// freed, by the process's setting of the allocator (ProcessHeap.h).
constexpr size_t kKeptCapacity = 1024;
constexpr long kStorm = 10000;

void Release(std::vector<DeviceEvent>& events) {
    if (events.capacity() > kKeptCapacity) std::vector<DeviceEvent>().swap(events);
}

bool StormOver() {
    if (g_waiting != 0 || g_handledSinceGivenBack < kStorm) return false;
    g_handledSinceGivenBack = 0;
    return true;
}

void GiveBackFreeMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

}  // namespace

namespace Testing {

void SetGatheredRuns(size_t events, int turnBudgetMs) {
    g_runEvents = std::max<size_t>(events, 1);
    g_turnBudgetMs = turnBudgetMs;
}

void ResetGatheredRuns() { SetGatheredRuns(kRunEvents, kTurnBudgetMs); }

long DeviceEventsWaiting() { return g_waiting; }

}  // namespace Testing

// The gatherers of one thread that have events to hand, each taking a run
// in turn within one budget per posted call. Made with the thread's first
// gatherer and gone with its last.
class DeviceEventTurns {
public:
    static DeviceEventTurns* Join() {
        if (t_turns == nullptr) t_turns = new DeviceEventTurns;
        ++t_turns->m_gatherers;
        return t_turns;
    }
    void Leave(DeviceEventGatherer* gatherer) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ready.erase(std::remove(m_ready.begin(), m_ready.end(), gatherer), m_ready.end());
        }
        if (--m_gatherers > 0) return;
        t_turns = nullptr;
        delete this;
    }

    // Any thread.
    void Ready(DeviceEventGatherer* gatherer) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ready.push_back(gatherer);
        PostLocked();
    }

private:
    DeviceEventTurns() = default;

    void PostLocked() {
        if (m_posted) return;
        m_posted = true;
        QMetaObject::invokeMethod(
            &m_context, [this] { Take(); }, Qt::QueuedConnection);
    }

    // A gatherer whose handler turns the event loop itself (a question
    // asked) is out of the list meanwhile: the others go on in the loop.
    void Take() {
        QElapsedTimer clock;
        clock.start();
        const qint64 budget = g_turnBudgetMs;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_posted = false;
        }
        for (bool first = true;; first = false) {
            DeviceEventGatherer* gatherer = nullptr;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_ready.empty()) break;
                if (!first && clock.elapsed() >= budget) {
                    PostLocked();
                    return;
                }
                gatherer = m_ready.front();
                m_ready.pop_front();
            }
            if (!gatherer->TakeRun()) continue;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ready.push_back(gatherer);
        }
        // In a pass of its own: it walks every heap.
        if (StormOver()) QMetaObject::invokeMethod(&m_context, GiveBackFreeMemory, Qt::QueuedConnection);
    }

    static thread_local DeviceEventTurns* t_turns;
    // Lives on the thread; the posted call dies with it.
    QObject m_context;
    int m_gatherers = 0;
    std::mutex m_mutex;
    std::deque<DeviceEventGatherer*> m_ready;
    bool m_posted = false;
};

thread_local DeviceEventTurns* DeviceEventTurns::t_turns = nullptr;

DeviceEventGatherer::DeviceEventGatherer(Handler handler)
    : m_handler(std::move(handler)), m_turns(DeviceEventTurns::Join()) {}

DeviceEventGatherer::~DeviceEventGatherer() {
    m_turns->Leave(this);
    g_waiting -= static_cast<long>(m_taken.size() - m_next + m_waiting.size());
}

void DeviceEventGatherer::Add(const KWDXLogic::KWDXLogicEvent& event) {
    bool ready = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_waiting.push_back(
            {event.deviceId, event.result, static_cast<int16_t>(event.eventId), event.online != 0});
        ++g_waiting;
        ready = !m_queued;
        m_queued = true;
    }
    if (ready) m_turns->Ready(this);
}

bool DeviceEventGatherer::TakeRun() {
    if (m_next == m_taken.size() && !TakeWaiting()) return false;
    const size_t from = m_next;
    m_next = std::min(m_taken.size(), from + g_runEvents);
    m_handler(m_taken.data() + from, m_taken.data() + m_next);
    const long handled = static_cast<long>(m_next - from);
    g_handledSinceGivenBack += handled;
    g_waiting -= handled;
    return true;
}

// The events that came since, behind those handled.
bool DeviceEventGatherer::TakeWaiting() {
    m_taken.clear();
    m_next = 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_waiting.empty()) {
        m_queued = false;
        Release(m_taken);
        Release(m_waiting);
        return false;
    }
    m_taken.swap(m_waiting);
    return true;
}

}  // namespace KWDXModel
