/*
 * Implements the locks as single pthread calls whose zero result becomes true, and the semaphore
 * as a count under a mutex with a condition variable for the waiters. post() raises the count and
 * wakes one waiter; the pend() calls take a count once it is above zero.
 */
#include "Infra/Mutex.h"

#include <chrono>

namespace Tarsk {
namespace Infra {

CMutex::CMutex() { pthread_mutex_init(&m_mutex, nullptr); }
CMutex::~CMutex() { pthread_mutex_destroy(&m_mutex); }
bool CMutex::enter() { return pthread_mutex_lock(&m_mutex) == 0; }
bool CMutex::leave() { return pthread_mutex_unlock(&m_mutex) == 0; }
bool CMutex::tryEnter() { return pthread_mutex_trylock(&m_mutex) == 0; }

CRecursiveMutex::CRecursiveMutex() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // Lets the owning thread enter again; it must leave as many times as it entered before another
    // thread gets the lock.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}
CRecursiveMutex::~CRecursiveMutex() { pthread_mutex_destroy(&m_mutex); }
bool CRecursiveMutex::enter() { return pthread_mutex_lock(&m_mutex) == 0; }
bool CRecursiveMutex::leave() { return pthread_mutex_unlock(&m_mutex) == 0; }
bool CRecursiveMutex::tryEnter() { return pthread_mutex_trylock(&m_mutex) == 0; }

CReadWriteMutex::CReadWriteMutex() { pthread_rwlock_init(&m_lock, nullptr); }
CReadWriteMutex::~CReadWriteMutex() { pthread_rwlock_destroy(&m_lock); }
bool CReadWriteMutex::enterReading() { return pthread_rwlock_rdlock(&m_lock) == 0; }
bool CReadWriteMutex::enterWriting() { return pthread_rwlock_wrlock(&m_lock) == 0; }
bool CReadWriteMutex::leave() { return pthread_rwlock_unlock(&m_lock) == 0; }

CSemaphore::CSemaphore(int initial) : m_count(initial < 0 ? 0 : initial) {}
CSemaphore::~CSemaphore() = default;

int CSemaphore::pend() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The count is tested again after each wakeup, so a spurious wakeup, or a count already taken
    // by another thread, sends the waiter back to sleep.
    m_cond.wait(lock, [this] { return m_count > 0; });
    --m_count;
    return 0;
}

int CSemaphore::pend(int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (timeoutMs < 0) timeoutMs = 0;
    if (!m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_count > 0; }))
        return -1;
    --m_count;
    return 0;
}

int CSemaphore::tryPend() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_count <= 0) return -1;
    --m_count;
    return 0;
}

int CSemaphore::post() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_count;
    }
    // Notified after the mutex is released, so the woken thread does not run straight into a held
    // lock.
    m_cond.notify_one();
    return 0;
}

}  // namespace Infra
}  // namespace Tarsk
