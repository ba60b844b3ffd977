#include "KWDXModel/DeviceEventGatherer.h"

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>

#include "KWDXModel/Testing.h"

namespace KWDXModel {

namespace {

// A run's events, and the time after which a turn stops at the end of a
// run: several gatherers (the site's trees', pages') may each take a turn
// of the same pass of the event loop, and the work a run sets off (the
// trees' repaint) follows in it too.
std::atomic<size_t> g_runEvents{512};
std::atomic<int> g_turnBudgetMs{8};
// Told to a gatherer, and neither handled nor dropped yet.
std::atomic<long> g_waiting{0};

// What a storm leaves behind is given back once it is over.
constexpr size_t kKeptCapacity = 1024;

void Release(std::vector<DeviceEvent>& events) {
    if (events.capacity() > kKeptCapacity) std::vector<DeviceEvent>().swap(events);
}

}  // namespace

namespace Testing {

void SetGatheredRuns(size_t events, int turnBudgetMs) {
    g_runEvents = std::max<size_t>(events, 1);
    g_turnBudgetMs = turnBudgetMs;
}

void ResetGatheredRuns() { SetGatheredRuns(512, 8); }

long DeviceEventsWaiting() { return g_waiting; }

}  // namespace Testing

DeviceEventGatherer::DeviceEventGatherer(Handler handler)
    : m_handler(std::move(handler)), m_context(new QObject) {}

DeviceEventGatherer::~DeviceEventGatherer() {
    g_waiting -= static_cast<long>(m_taken.size() - m_next + m_waiting.size());
}

void DeviceEventGatherer::Add(const KWDXLogic::KWDXLogicEvent& event) {
    bool post = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_waiting.push_back({event.eventId, event.result, event.deviceId, event.online != 0});
        ++g_waiting;
        post = !m_posted;
        m_posted = true;
    }
    if (post) Post();
}

void DeviceEventGatherer::Post() {
    QMetaObject::invokeMethod(
        m_context.get(), [this] { Turn(); }, Qt::QueuedConnection);
}

// A handler that turns the event loop itself (a question asked) meets the
// posted call inside: the running turn goes on once the handler returns.
void DeviceEventGatherer::Turn() {
    if (m_running) return;
    m_running = true;
    QElapsedTimer clock;
    clock.start();
    const size_t run = g_runEvents;
    const qint64 budget = g_turnBudgetMs;
    bool first = true;
    while (m_next < m_taken.size() || TakeWaiting()) {
        if (!first && clock.elapsed() >= budget) {
            Post();
            break;
        }
        first = false;
        const size_t from = m_next;
        m_next = std::min(m_taken.size(), from + run);
        m_handler(m_taken.data() + from, m_taken.data() + m_next);
        g_waiting -= static_cast<long>(m_next - from);
    }
    m_running = false;
}

// The events that came since, behind those handled; false (no call posted
// any more) when none did.
bool DeviceEventGatherer::TakeWaiting() {
    m_taken.clear();
    m_next = 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_waiting.empty()) {
        m_posted = false;
        Release(m_taken);
        Release(m_waiting);
        return false;
    }
    m_taken.swap(m_waiting);
    return true;
}

}  // namespace KWDXModel
