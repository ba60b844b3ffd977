/*
 * Puts pthread locks and a counting semaphore behind small classes, with a guard that ties
 * entering and leaving a lock to a scope. Lock calls report success as a bool, while the semaphore
 * calls return 0 or -1.
 */
#pragma once
#include <pthread.h>
#include <condition_variable>
#include <mutex>
#include "Infra_export.h"

namespace Tarsk {
namespace Infra {

// Not recursive.
class INFRA_EXPORT CMutex {
public:
    CMutex();
    ~CMutex();
    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;
    bool enter();
    bool leave();
    bool tryEnter();

private:
    pthread_mutex_t m_mutex;
};

class INFRA_EXPORT CRecursiveMutex {
public:
    CRecursiveMutex();
    ~CRecursiveMutex();
    CRecursiveMutex(const CRecursiveMutex&) = delete;
    CRecursiveMutex& operator=(const CRecursiveMutex&) = delete;
    bool enter();
    bool leave();
    bool tryEnter();

private:
    pthread_mutex_t m_mutex;
};

// Has no enter(), so TGuard does not fit it; callers pair enterReading() or enterWriting() with
// leave() themselves.
class INFRA_EXPORT CReadWriteMutex {
public:
    CReadWriteMutex();
    ~CReadWriteMutex();
    CReadWriteMutex(const CReadWriteMutex&) = delete;
    CReadWriteMutex& operator=(const CReadWriteMutex&) = delete;
    bool enterReading();
    bool enterWriting();
    bool leave();

private:
    pthread_rwlock_t m_lock;
};

class INFRA_EXPORT CSemaphore {
public:
    explicit CSemaphore(int initial = 0);
    ~CSemaphore();
    CSemaphore(const CSemaphore&) = delete;
    CSemaphore& operator=(const CSemaphore&) = delete;
    // 0 when a count was taken, -1 otherwise.
    int pend();
    int pend(int timeoutMs);
    int tryPend();
    int post();

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    // Guarded by m_mutex and never below zero: a negative initial value becomes 0, and a count is
    // taken only after it was seen above 0.
    long m_count;
};

// Scope guard for any lock with enter/leave.
template <class M>
class TGuard {
public:
    explicit TGuard(M& m) : m_m(m) { m_m.enter(); }
    ~TGuard() { m_m.leave(); }
    TGuard(const TGuard&) = delete;
    TGuard& operator=(const TGuard&) = delete;

private:
    // A reference, so the lock must outlive the guard.
    M& m_m;
};
using CGuard = TGuard<CMutex>;

}  // namespace Infra
}  // namespace Tarsk
