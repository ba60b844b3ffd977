#pragma once
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include "Infra/Function.h"
#include "Infra_export.h"

namespace Tarsk {
namespace Infra {

// A named timer; each started timer has one thread named after it.
class INFRA_EXPORT CTimer {
public:
    using Proc = TFunction1<void, unsigned long>;

    explicit CTimer(const char* name);
    ~CTimer();
    CTimer(const CTimer&) = delete;
    CTimer& operator=(const CTimer&) = delete;

    // Calls proc(param) after delayMs, then every periodMs (once when 0).
    // A callback running longer than timeoutMs (when > 0) is logged.
    bool start(Proc proc, unsigned int delayMs, unsigned int periodMs, unsigned long param = 0,
               unsigned int timeoutMs = 0);
    // Does not wait; allowed inside the callback.
    bool stop();
    // Returns when no callback runs; inside the callback it only marks the timer.
    bool stopAndWait();
    bool isStarted() const;
    const std::string& getName() const { return m_name; }

private:
    struct State;
    void run(std::shared_ptr<State> st);
    bool onTimerThread() const;

    std::string m_name;
    mutable std::mutex m_mutex;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
    std::thread::id m_threadId;
};

}  // namespace Infra
}  // namespace Tarsk
