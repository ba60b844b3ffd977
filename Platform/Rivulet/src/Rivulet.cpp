/*
 * Keeps the library's start count, hands out request numbers and lets callers wait for a signalled
 * value. Waiters watch a generation number that each notify raises under the mutex; a notify
 * without waiters sets a latch, which the next wait consumes.
 */
#include "Rivulet/Rivulet.h"

#include <atomic>
#include <chrono>
#include <climits>

#include "Rivulet/Testing.h"

namespace Rivulet {

namespace {
std::atomic<int> g_initCount{0};
std::atomic<int> g_waitUnitMs{1000};
}  // namespace

int RTSP_Init() {
    g_initCount.fetch_add(1);
    return 0;
}

int RTSP_UnInit() {
    int expected = g_initCount.load();
    // Lowers the count only while it is above 0, so surplus calls leave it there. A failed
    // exchange reloads expected.
    while (expected > 0 && !g_initCount.compare_exchange_weak(expected, expected - 1)) {
    }
    return 0;
}

int CRTSPManager::GetSequence() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nLast = (m_nLast >= INT_MAX || m_nLast < 0) ? 1 : m_nLast + 1;
    return m_nLast;
}

int CConditionVariable::ConditionVariableTimedWait(int bound) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_bLatched) {
        m_bLatched = false;
        return m_nLatchedValue;
    }
    const uint64_t generation = m_nGeneration;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int64_t>(bound) * g_waitUnitMs.load());
    ++m_nWaiters;
    // The generation test ignores spurious wake-ups and still works when the same value is
    // notified twice.
    bool woken = m_cond.wait_until(lock, deadline, [&] { return m_nGeneration != generation; });
    --m_nWaiters;
    return woken ? m_nValue : WAIT_TIMEOUT;
}

void CConditionVariable::ConditionVariableNotifyAll(int value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_nWaiters == 0) {
        m_bLatched = true;
        m_nLatchedValue = value;
        return;
    }
    m_nValue = value;
    ++m_nGeneration;
    m_cond.notify_all();
}

namespace Testing {
void SetWaitUnitMs(int ms) { g_waitUnitMs.store(ms > 0 ? ms : 1); }
int WaitUnitMs() { return g_waitUnitMs.load(); }
}  // namespace Testing

}  // namespace Rivulet

namespace Common {
// The instance is not deleted, so the pointer stays usable until the process ends.
template <>
Rivulet::CRTSPManager* CSingleton<Rivulet::CRTSPManager>::GetInstance() {
    static std::mutex mutex;
    static Rivulet::CRTSPManager* instance = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    if (instance == nullptr) {
        instance = new Rivulet::CRTSPManager();
    }
    return instance;
}
}  // namespace Common
