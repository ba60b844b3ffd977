// Event in the style of the Windows events, over a counting semaphore.
#pragma once

#include <condition_variable>
#include <mutex>

namespace Tracewell {

class CSFEvent {
public:
    static constexpr unsigned kInfinite = 0xFFFFFFFFu;

    CSFEvent();
    virtual ~CSFEvent();
    CSFEvent(const CSFEvent&) = delete;
    CSFEvent& operator=(const CSFEvent&) = delete;

    bool SFCreateEvent(int initiallySet, int manualReset);
    bool SetEvent();
    // 0 when signalled, -1 on time-out or when no event was created.
    int WaitForEvent(unsigned milliseconds);
    bool ResetEvent();
    void CloseEvent();

private:
    struct State {
        bool created = false;
        bool manualReset = false;
        unsigned count = 0;
        std::mutex mutex;
        std::condition_variable cond;
    };
    State* m_pState;
};

}  // namespace Tracewell
