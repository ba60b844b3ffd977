#pragma once
#include <pthread.h>
#include <atomic>
#include <cstdint>
#include <string>
#include "Infra/Function.h"
#include "Infra_export.h"

namespace Tarsk {
namespace Infra {

// A thread with a virtual body; names are cut to 15 characters. Every thread
// runs under the default scheduling policy; the priority (1 low, 64 normal,
// 127 high) chooses its slice where the kernel lets a thread ask for one:
// 1 ms for normal, 0.3 ms for high, the default for low. The policy is
// accepted and not used.
class INFRA_EXPORT CThread {
public:
    CThread(const char* name, int priority = 64, int policy = 0, int stackSize = 0);
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    bool createThread();
    // Asks the body to end (looping() becomes false).
    bool cancelThread();
    // Asks and joins; from the thread itself it only asks.
    bool destroyThread();
    bool looping() const;
    bool isThreadOver() const;

    // Watchdog: arms a deadline ms from now (0 disarms); isTimeout() is true
    // once an armed deadline has passed.
    void setTimeout(int ms);
    bool isTimeout() const;

    const std::string& getName() const { return m_name; }
    uint64_t getThreadID() const { return m_tid.load(); }

    static void sleep(int ms);
    static uint64_t getCurrentThreadID();

protected:
    virtual void threadProc() = 0;

private:
    static void* entry(void* self);

    std::string m_name;
    int m_priority;
    int m_stackSize;
    pthread_t m_thread{};
    std::atomic<bool> m_created{false};
    std::atomic<bool> m_looping{false};
    std::atomic<bool> m_over{true};
    std::atomic<uint64_t> m_tid{0};
    std::atomic<uint64_t> m_deadline{0};
};

// A thread that runs a bound function; the function receives the thread so
// that it can test looping().
class INFRA_EXPORT CThreadLite : public CThread {
public:
    using ThreadProc = TFunction1<void, CThreadLite&>;
    CThreadLite(ThreadProc proc, const char* name, int priority = 64, int policy = 0, int stackSize = 0);
    ~CThreadLite() override;

protected:
    void threadProc() override;

private:
    ThreadProc m_proc;
};

// Names of the running Infra threads by id.
class INFRA_EXPORT CThreadManager {
public:
    static CThreadManager* instance();
    bool getThreadNameByID(uint64_t id, std::string& name);
    void registerThread(uint64_t id, const std::string& name);
    void unregisterThread(uint64_t id);
};

}  // namespace Infra
}  // namespace Tarsk
