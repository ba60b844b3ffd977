#pragma once
#include <atomic>
#include <cstdint>

#include "Infra/Mutex.h"

namespace Tarsk {
namespace NetFramework {

// Event keys (socket events use the descriptor, timers their id).
enum : long long {
    EVENT_KEY_FREE = -1,
    EVENT_KEY_MESSAGE = -50,
    EVENT_KEY_SERIAL_MESSAGE = -51,
    EVENT_KEY_MULTIPLEXER = -75,
    EVENT_KEY_SERIAL_TOKEN = -76,
    EVENT_KEY_HEARTBEAT = -80,
    EVENT_KEY_TIMER_MAX = -102,
};

// Record kept in a B-tree index: the key comes first.
struct SIndex {
    long long key;
};

struct SEvent;
// A thread's part in the socket handler runs that removals wait for, and one
// removal waiting (CNetSock).
struct SRunner;
struct SRunWaiter;

// Socket time-out embedded in a socket event.
struct STimer {
    int m_set_time;        // ms as registered
    long long m_time_out;  // tick (ms) at which it fires; 0 = not armed
    SEvent* container;
    STimer* prev;
    STimer* next;
};

// One record type for socket events, timers, messages and pool tokens.
struct SEvent : SIndex {
    Tarsk::Infra::CMutex mutex;  // held while a socket event's state changes
    long long owner;             // socket/timer owner id, message sender
    // socket event
    unsigned int m_event_mask;
    unsigned short m_revents;
    STimer timer;
    // The thread running the socket's handler (null when none runs) and the
    // removals waiting for that run to end; under mutex.
    SRunner* m_runner;
    SRunWaiter* m_waiters;
    // timer event
    unsigned long long due;       // us, Infra clock
    unsigned long long interval;  // us
    // message event
    long long receiver;
    long long info;
    unsigned int type;
    SEvent* next;
};

class CEventQueue {
public:
    CEventQueue();
    ~CEventQueue();
    CEventQueue(const CEventQueue&) = delete;
    CEventQueue& operator=(const CEventQueue&) = delete;

    // Appends a chain (linked by next) and posts once per record.
    void Push(SEvent* chain);
    // Appends without posting.
    void PushSerial(SEvent* chain);
    void PushToHead(SEvent* ev);
    // Waits for a record; null when woken without one.
    SEvent* Pop();
    SEvent* PopSerial();
    // Makes n blocked Pop calls return (null when the queue is empty) so that
    // shutdown never waits on a heartbeat.
    void Wake(int n);
    int Count();

private:
    // Links a chain at the tail; returns how many records it holds.
    int Append(SEvent* chain);
    // Unlinks the first record (null when empty); m_mutex held.
    SEvent* UnlinkHead();

    SEvent* m_head = nullptr;
    SEvent* m_tail = nullptr;
    Tarsk::Infra::CMutex m_mutex;
    Tarsk::Infra::CSemaphore m_sem;
    // Written under m_mutex; a worker about to park polls it without the lock.
    std::atomic<int> m_count{0};
    int m_wakes = 0;
};

class CReclaimPool {
public:
    CReclaimPool() = default;
    ~CReclaimPool();
    CReclaimPool(const CReclaimPool&) = delete;
    CReclaimPool& operator=(const CReclaimPool&) = delete;

    SEvent* Pop();
    void Push(SEvent* ev);
    static void resetSEvent(SEvent* ev);
    unsigned long long Alive();
    unsigned long long Free();

private:
    SEvent* m_head = nullptr;
    Tarsk::Infra::CMutex m_mutex;
    unsigned long long m_alive = 0;
    unsigned long long m_free = 0;
};

}  // namespace NetFramework
}  // namespace Tarsk
