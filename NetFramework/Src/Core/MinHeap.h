#pragma once
#include "Core/Event.h"
#include "Infra/Mutex.h"

namespace Tarsk {
namespace NetFramework {

// Min-heap of timer records by due time.
class CMinHeap {
public:
    CMinHeap();
    ~CMinHeap();
    CMinHeap(const CMinHeap&) = delete;
    CMinHeap& operator=(const CMinHeap&) = delete;

    // With a record: inserts it and returns its due time when it became the
    // earliest, else 0. With null: the earliest due time (0 when empty).
    unsigned long long Push(SEvent* ev);
    // Moves every record due at or before limit into the timer's per-pool chains.
    int Pop(unsigned long long limit);
    SEvent* DeleteById(long long id);
    SEvent* DeleteByIndex(int i);
    // Recycles every record (framework shutdown).
    void Clear();
    int Count();

private:
    SEvent* RemoveAt(int i);
    void Up(int i);
    void Down(int i);

    int m_capacity;
    int m_count;
    SEvent** m_slots;
    Tarsk::Infra::CMutex m_mutex;
};

}  // namespace NetFramework
}  // namespace Tarsk
