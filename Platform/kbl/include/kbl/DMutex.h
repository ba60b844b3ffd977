#pragma once
// Recursive mutex: a thread that holds it may take it again (some callers
// re-enter from callbacks they trigger while holding it).

#include <mutex>

#include "kbl_export.h"

namespace kbl {

class KBL_EXPORT DMutex {
public:
    DMutex() = default;
    DMutex(const DMutex&) = delete;
    DMutex& operator=(const DMutex&) = delete;

    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }
    bool TryLock() { return m_mutex.try_lock(); }

private:
    std::recursive_mutex m_mutex;
};

class DMutexGuard {
public:
    explicit DMutexGuard(DMutex& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
    explicit DMutexGuard(DMutex* mutex) : DMutexGuard(*mutex) {}
    ~DMutexGuard() { m_mutex.Unlock(); }
    DMutexGuard(const DMutexGuard&) = delete;
    DMutexGuard& operator=(const DMutexGuard&) = delete;

private:
    DMutex& m_mutex;
};

}  // namespace kbl
