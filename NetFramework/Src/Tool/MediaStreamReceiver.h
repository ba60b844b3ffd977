#pragma once
// Media receivers paced on a few dedicated threads: each pacing handler wakes
// once per time slot and gives every running receiver in its list one turn.
#include <atomic>
#include <cstdint>
#include <memory>

#include "Core/NetHandler.h"
#include "Infra/Mutex.h"
#include "Infra/Thread.h"

namespace Tarsk {
namespace NetFramework {

class CMediaRecvHandler;

class CMediaStreamReceiver : public CNetHandler {
public:
    enum receiver_mode { STREAM_INPUT = 0, PASSIVE_INPUT = 1, STREAM_WRITE = 2 };
    enum { ST_CLOSED = 0, ST_IDLE = 1, ST_RUNNING = 2, ST_STOPPED = 3, ST_CLOSING = 4 };
    enum { MSG_EXCEPTION = 2, MSG_CLOSED = 5 };

    CMediaStreamReceiver();

    void SetReceiveMode(int mode);
    void WaitException(long long receiverId);
    void SetFrameRate(unsigned int rate);
    void StartReceive(long long fastStartUs, float rate);
    void StopReceive();
    void Close() override;

    // Read what the socket holds / write; a negative result is a failure.
    virtual int handle_stream_input();
    // Consumes one frame and returns its timestamp in microseconds of media
    // time; below 1 when no frame was there (negative for a failure).
    virtual long long handle_passive_input();
    virtual int handle_stream_write();

    // One turn (run by the pacing thread).
    int do_receive();
    int GetState();
    int WaitCounter();

    static std::atomic<int> sm_r3_switch;

protected:
    ~CMediaStreamReceiver() override;
    // Test harnesses drive turns without a pacing thread.
    void SetStateForTest(int state) {
        Tarsk::Infra::CGuard g(m_mutex);
        m_state = state;
    }

private:
    friend class CMediaRecvHandler;
    void CloseStep();

    long long m_exception_receiver = 0;
    int m_mode = STREAM_INPUT;
    long long m_first_ts = -1;
    long long m_start_time = 0;
    long long m_play_time = 0;
    long long m_fast_start = 0;
    int m_wait = 1;
    float m_rate = 1.0f;
    Tarsk::Infra::CMutex m_mutex;
    CMediaStreamReceiver* m_next = nullptr;
    int m_state = ST_IDLE;
};

class CMediaRecvHandler {
public:
    CMediaRecvHandler(unsigned int rowSize, int mode, int index);
    ~CMediaRecvHandler();
    CMediaRecvHandler(const CMediaRecvHandler&) = delete;
    CMediaRecvHandler& operator=(const CMediaRecvHandler&) = delete;

    void Init(unsigned int rowSize, int mode, int index);
    int PushRecver(CMediaStreamReceiver* r);
    int Stat();
    long long TimeSlot() const { return m_time_slot; }

    // Start of a schedule: the slot's share for this index past the last
    // 100 ms boundary, so the handlers of a row wake at spread offsets.
    static long long ScheduleBase(long long slotUs, int index, unsigned int rowSize, long long nowUs);

private:
    int Start();
    void ThreadProc(Tarsk::Infra::CThreadLite& self);
    bool DropClosedFront();
    void SleepUs(Tarsk::Infra::CThreadLite& self, long long us);

    long long m_base = 0;
    int m_index = 0;
    int m_mode = 0;
    unsigned int m_row_size = 0;
    long long m_tick = 0;
    long long m_time_slot = 0;
    CMediaStreamReceiver* m_first = nullptr;
    CMediaStreamReceiver* m_last = nullptr;
    Tarsk::Infra::CMutex m_mutex;
    int m_number = 0;
    std::unique_ptr<Tarsk::Infra::CThreadLite> m_thread;
};

class CMediaRecvManager {
public:
    static void Init(int count, int priority, int policy, int stackSize);
    static void Destroy();
    static void SetTimerSlot(int ms);
    static int OpenRecver(CMediaStreamReceiver* r, int mode);
    // Rows for inspection; null before Init.
    static CMediaRecvHandler* Reader(unsigned int i);
    static CMediaRecvHandler* Writer(unsigned int i);

    // Microsecond clock of the pacing; tests replace it (null restores).
    static void SetClock(long long (*nowUs)());
    static long long Now();

    static std::atomic<int> DEFAULT_TIME_SLOT;
    static int sm_thread_priority, sm_thread_policy, sm_thread_stack_size;
    static unsigned int m_thread_num;

private:
    static CMediaRecvHandler** m_recvers;
    static CMediaRecvHandler** m_writers;
    static Tarsk::Infra::CMutex m_mutex;
    static std::atomic<long long (*)()> m_clock;
};

}  // namespace NetFramework
}  // namespace Tarsk
