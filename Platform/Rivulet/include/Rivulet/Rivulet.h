// Media library of the intercom: library start, request sequence numbers and
// the condition on which a call waits for its signalling outcome.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "Common/Singleton.h"
#include "Rivulet_export.h"

namespace Rivulet {

// Reference-counted; the intercom ignores both results.
RIVULET_EXPORT int RTSP_Init();
RIVULET_EXPORT int RTSP_UnInit();

// Hands out request numbers shared by every call message of the process.
class RIVULET_EXPORT CRTSPManager {
public:
    // Counts up from 1; after INT_MAX it starts again at 1. Never 0 or negative.
    int GetSequence();

private:
    std::mutex m_mutex;
    int m_nLast = 0;
};

// A condition that a caller waits on with a bound; ConditionVariableNotifyAll
// wakes every waiter with a value. A value notified while nobody waits is kept
// and handed to the next wait, so an answer that arrives before its waiter
// starts to wait is never lost.
class RIVULET_EXPORT CConditionVariable {
public:
    enum { WAIT_TIMEOUT = -405 };

    // bound is counted in wait units (1000 ms unless a test changed it);
    // returns the notified value or -405 when the bound ran out.
    int ConditionVariableTimedWait(int bound);
    void ConditionVariableNotifyAll(int value);

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    uint64_t m_nGeneration = 0;
    int m_nWaiters = 0;
    int m_nValue = 0;
    bool m_bLatched = false;
    int m_nLatchedValue = 0;
};

}  // namespace Rivulet

namespace Common {
template <>
RIVULET_EXPORT Rivulet::CRTSPManager* CSingleton<Rivulet::CRTSPManager>::GetInstance();
}  // namespace Common
