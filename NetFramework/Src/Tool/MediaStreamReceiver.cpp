/*
 * Paces media receivers on a small set of threads. StartReceive hands an idle receiver to
 * CMediaRecvManager, which appends it to the list of the handler with the fewest entries; the
 * first entry starts that handler's thread. ThreadProc then walks the list once per time slot and
 * calls do_receive on the running receivers, which picks the virtual method for their mode. For a
 * listed receiver, StopReceive and Close merely change its state, and the pacing thread unlinks
 * closed ones. CMediaRecvManager::Init must come before StartReceive, and locks nest in the order
 * manager, handler, receiver.
 */
#include "Tool/MediaStreamReceiver.h"

#include <cerrno>
#include <cstring>
#include <typeinfo>

#include "Core/NetLog.h"
#include "Infra/Time.h"
#include "R3/R3Server.h"

namespace Tarsk {
namespace NetFramework {

static const char* kSrc = "Src/Tool/MediaStreamReceiver";

using Tarsk::Infra::CGuard;

std::atomic<int> CMediaStreamReceiver::sm_r3_switch{0};
std::atomic<int> CMediaRecvManager::DEFAULT_TIME_SLOT{20000};
int CMediaRecvManager::sm_thread_priority = 64;
int CMediaRecvManager::sm_thread_policy = 0;
int CMediaRecvManager::sm_thread_stack_size = 0;
unsigned int CMediaRecvManager::m_thread_num = 0;
CMediaRecvHandler** CMediaRecvManager::m_recvers = nullptr;
CMediaRecvHandler** CMediaRecvManager::m_writers = nullptr;
Tarsk::Infra::CMutex CMediaRecvManager::m_mutex;
std::atomic<long long (*)()> CMediaRecvManager::m_clock{nullptr};

namespace {
// Turn length of the writer handlers in microseconds, 40 ms, whatever SetTimerSlot has set.
const long long kWriterSlot = 40000;

int MediaReceiverR3Cmd(int on) {
    CMediaStreamReceiver::sm_r3_switch = on;
    return 0;
}
const int kRegistered = R3Register(
    reinterpret_cast<void*>(&MediaReceiverR3Cmd), "mediastreamreceiver",
    "\xb5\xf7\xd5\xfb"
    "mediastreamreceiver \xb4\xf2\xd3\xa1\xbc\xb6\xb1\xf0(mediastreamreceiver 0-\xb9\xd8\xb1\xd5\xa3\xac"
    "mediastreamreceiver 1-\xb4\xf2\xd3\xa1)");
}  // namespace

// ------------------------------------------------------------ receiver

CMediaStreamReceiver::CMediaStreamReceiver() : CNetHandler(0) { (void)kRegistered; }

CMediaStreamReceiver::~CMediaStreamReceiver() = default;

// A subclass overrides the method that its mode uses. One left at this default makes do_receive
// treat the turn as failed.
int CMediaStreamReceiver::handle_stream_input() { return -1; }
long long CMediaStreamReceiver::handle_passive_input() { return -1; }
int CMediaStreamReceiver::handle_stream_write() { return -1; }

// Set the mode before StartReceive: a later change alters which method do_receive calls, but the
// receiver stays with the reader or writer handler it was given.
void CMediaStreamReceiver::SetReceiveMode(int mode) {
    if (mode < 0 || mode > 2) {
        NF_LOG(NF_WARN, kSrc, "%s : SetReceiveMode failed! Invalid parameter!\n", "SetReceiveMode");
        return;
    }
    CGuard g(m_mutex);
    m_mode = mode;
}

void CMediaStreamReceiver::WaitException(long long receiverId) {
    // Receiver ids are negative here. The initial 0 in m_exception_receiver means that nobody is
    // notified.
    if (receiverId >= 0) {
        NF_LOG(NF_ERROR, kSrc, "CMediaStreamReceiver::WaitException, invalid receiver id: %ld\n",
               static_cast<long>(receiverId));
        return;
    }
    CGuard g(m_mutex);
    m_exception_receiver = receiverId;
}

void CMediaStreamReceiver::SetFrameRate(unsigned int) {
    NF_LOG(NF_WARN, kSrc, "this:%p this interface SetFrameRate is discarded!!%s\n", static_cast<void*>(this),
           "");
}

int CMediaStreamReceiver::GetState() {
    CGuard g(m_mutex);
    return m_state;
}

int CMediaStreamReceiver::WaitCounter() {
    CGuard g(m_mutex);
    return m_wait;
}

void CMediaStreamReceiver::StartReceive(long long fastStartUs, float rate) {
    // A rate near zero is refused because do_receive divides by it. Negative rates pass.
    if (fastStartUs < 0 || (rate < 0.0001f && rate > -0.0001f)) {
        NF_LOG(NF_WARN, kSrc, "%s : StartReceive failed! Invalid parameter, fast_start_ts:%lld, rate:%f\n",
               "StartReceive", fastStartUs, static_cast<double>(rate));
        return;
    }
    m_mutex.enter();
    m_fast_start = fastStartUs;
    m_rate = rate;
    // The head start applies at normal speed only; at any other rate it is dropped.
    if (rate != 1.0f) m_fast_start = 0;
    // Makes the next frame the new time origin, so a pause before a restart is not counted as lag
    // to catch up on.
    m_first_ts = -1;
    int state = m_state;
    int mode = m_mode;
    // A stopped receiver is still linked in its handler's list, so the state change alone resumes
    // its turns.
    if (state == ST_STOPPED) m_state = ST_RUNNING;
    m_mutex.leave();
    if (state == ST_IDLE) {
        // Running before the push: the pacing thread may take a turn at once.
        {
            CGuard g(m_mutex);
            m_state = ST_RUNNING;
        }
        // Called without m_mutex held: the handler takes this receiver's mutex while holding its
        // own, so holding ours here would reverse the lock order and could deadlock.
        if (CMediaRecvManager::OpenRecver(this, mode) != 0) {
            int e = errno;
            CGuard g(m_mutex);
            m_state = ST_IDLE;
            NF_LOG(NF_ERROR, kSrc, "this:%p %s : Thread start failed. error:%d, %s\n",
                   static_cast<void*>(this), "StartReceive", e, strerror(e));
        }
    } else if (state != ST_STOPPED) {
        NF_LOG(NF_WARN, kSrc, "this:%p %s : this receiver already started!\n", static_cast<void*>(this),
               "StartReceive");
    }
}

void CMediaStreamReceiver::StopReceive() {
    CGuard g(m_mutex);
    if (m_state == ST_RUNNING) {
        // The receiver stays linked and just gets no turns.
        m_state = ST_STOPPED;
        return;
    }
    NF_LOG(NF_WARN, kSrc, "this:%p %s : Can't stop a receiver not in running state!\n",
           static_cast<void*>(this), "StopReceive");
}

void CMediaStreamReceiver::Close() {
    int prev;
    {
        CGuard g(m_mutex);
        prev = m_state;
        // A repeated close ends here, so the receiver is not closed twice.
        if (prev == ST_CLOSED) return;
        m_state = ST_CLOSING;
    }
    {
        CGuard g(m_mutex);
        m_state = ST_CLOSED;
    }
    // In a list, the pacing thread unlinks and closes it.
    if (prev == ST_IDLE) CloseStep();
}

// Runs when no list holds the receiver any more: from Close for an idle one, otherwise from the
// handler that has just unlinked it.
void CMediaStreamReceiver::CloseStep() {
    long long rcv;
    {
        CGuard g(m_mutex);
        rcv = m_exception_receiver;
    }
    if (rcv != 0) Notify(static_cast<long>(rcv), MSG_CLOSED, 0);
    CNetHandler::Close();
}

int CMediaStreamReceiver::do_receive() {
    if (sm_r3_switch.load())
        R3Printf("%s, object:%p, class:%s handle_stream_input begin at %llu us\n", "do_receive",
                 static_cast<void*>(this), typeid(*this).name(),
                 static_cast<unsigned long long>(CMediaRecvManager::Now()));
    int mode;
    {
        CGuard g(m_mutex);
        mode = m_mode;
    }
    long long result = 0;
    if (mode == STREAM_INPUT) {
        result = handle_stream_input();
    } else if (mode == STREAM_WRITE) {
        result = handle_stream_write();
    } else {
        for (int extra = 0;; ++extra) {
            {
                CGuard g(m_mutex);
                // m_wait counts turns until the next frame is due. A value above 1 uses up this
                // turn without a frame; 1 or less lets a frame through.
                int was = m_wait--;
                if (was > 1) break;
            }
            long long ts = handle_passive_input();
            // No frame, a failure, or a stop or close during the call: the pacing values are left
            // as they were.
            if (ts < 1 || GetState() != ST_RUNNING) {
                result = ts;
                break;
            }
            int wait;
            {
                CGuard g(m_mutex);
                long long now = CMediaRecvManager::Now();
                // Converts media time to play time. At rate 2, a timestamp of 80000 becomes 40000;
                // at rate -1, falling timestamps 80000 and 40000 become -80000 and -40000, so they
                // still advance.
                long long scaled = static_cast<long long>(static_cast<float>(ts) / m_rate);
                if (m_first_ts == -1) {
                    m_first_ts = scaled;
                    m_start_time = now;
                }
                // Time played since the first frame, plus the head start, which makes frames look
                // late and so draws them out faster.
                m_play_time = now + m_fast_start - m_start_time;
                long long slot = CMediaRecvManager::DEFAULT_TIME_SLOT.load();
                // With a 20000 us slot, a frame 40000 us after the first, handled 20000 us into
                // play, gives (40000 - 20000 + 20000) / 20000 = 2: one turn is skipped. A late
                // frame gives 0 or less, and the loop takes another at once.
                m_wait = static_cast<int>((scaled - m_first_ts - m_play_time + slot) / slot);
                wait = m_wait;
            }
            // At most 8 frames in one turn, even far behind.
            if (extra == 7 || wait >= 1) break;
        }
    }
    if (sm_r3_switch.load())
        R3Printf("%s, object:%p, class:%s handle_stream_input end at %llu us\n", "do_receive",
                 static_cast<void*>(this), typeid(*this).name(),
                 static_cast<unsigned long long>(CMediaRecvManager::Now()));
    if (result < 0) {
        long long rcv;
        {
            CGuard g(m_mutex);
            rcv = m_exception_receiver;
        }
        if (rcv != 0) {
            int e = errno;
            NF_LOG(NF_WARN, kSrc, "this:%p MediaStreamReceiver do_receive socket exception, error:%d, %s\n",
                   static_cast<void*>(this), e, strerror(e));
            Notify(static_cast<long>(rcv), MSG_EXCEPTION, 0);
        }
    }
    // Folds the result, which may be a 64-bit timestamp, to its sign so the narrowing cast cannot
    // change its meaning.
    return static_cast<int>(result < 0 ? -1 : (result > 0 ? 1 : 0));
}

// ------------------------------------------------------------ pacing handler

CMediaRecvHandler::CMediaRecvHandler(unsigned int rowSize, int mode, int index) {
    Init(rowSize, mode, index);
}

void CMediaRecvHandler::Init(unsigned int rowSize, int mode, int index) {
    m_row_size = rowSize;
    m_mode = mode;
    m_index = index;
    // The slot is copied here, so a handler keeps its pace when SetTimerSlot is called later.
    m_time_slot = mode == 2 ? kWriterSlot : CMediaRecvManager::DEFAULT_TIME_SLOT.load();
}

CMediaRecvHandler::~CMediaRecvHandler() {
    // The thread must be gone before the list is taken apart, because ThreadProc uses receiver
    // pointers outside the mutex.
    if (m_thread) {
        m_thread->cancelThread();
        m_thread->destroyThread();
        m_thread.reset();
    }
    CGuard g(m_mutex);
    while (m_first) {
        CMediaStreamReceiver* r = m_first;
        m_first = r->m_next;
        r->m_next = nullptr;
        r->CloseStep();
        --m_number;
    }
    m_last = nullptr;
    m_number = 0;
}

long long CMediaRecvHandler::ScheduleBase(long long slotUs, int index, unsigned int rowSize,
                                          long long nowUs) {
    // With a slot of 20000 us, 4 handlers and index 1 the offset is 5000; at time 1234567 the base
    // is 1200000 + 5000 = 1205000.
    long long offset = rowSize != 0 ? slotUs * index / static_cast<long long>(rowSize) : 0;
    return offset + nowUs - nowUs % 100000;
}

int CMediaRecvHandler::Stat() {
    CGuard g(m_mutex);
    return m_number;
}

int CMediaRecvHandler::PushRecver(CMediaStreamReceiver* r) {
    CGuard g(m_mutex);
    r->m_next = nullptr;
    if (m_last)
        m_last->m_next = r;
    else
        m_first = r;
    m_last = r;
    // A count of 1 means the list was empty, so its thread has ended or is ending and must be
    // started. If that fails the list is emptied again and the receiver stays with the caller.
    if (++m_number == 1 && Start() != 0) {
        m_number = 0;
        m_first = m_last = nullptr;
        return -1;
    }
    return 0;
}

int CMediaRecvHandler::Start() {
    m_base = ScheduleBase(m_time_slot, m_index, m_row_size, CMediaRecvManager::Now());
    if (!m_thread)
        m_thread.reset(new Tarsk::Infra::CThreadLite(
            Tarsk::Infra::CThreadLite::ThreadProc(&CMediaRecvHandler::ThreadProc, this),
            "stream_receiver_thread", CMediaRecvManager::sm_thread_priority,
            CMediaRecvManager::sm_thread_policy, CMediaRecvManager::sm_thread_stack_size));
    // A previous run that found its list empty may still be ending.
    for (int i = 0; i < 500 && !m_thread->isThreadOver(); ++i) {
        // The wait can reach 500 times 10 ms, 5 seconds, so the mutex is given up for each sleep
        // and Stat, for one, is not blocked that long.
        m_mutex.leave();
        Tarsk::Infra::CThread::sleep(10);
        m_mutex.enter();
    }
    if (!m_thread->isThreadOver()) return -1;
    m_thread->destroyThread();
    return m_thread->createThread() ? 0 : -1;
}

// Under the handler mutex: closes the closed receivers at the front; false
// when the list is then empty.
bool CMediaRecvHandler::DropClosedFront() {
    while (m_first && m_first->GetState() == CMediaStreamReceiver::ST_CLOSED) {
        CMediaStreamReceiver* r = m_first;
        m_first = r->m_next;
        if (!m_first) m_last = nullptr;
        // The receiver is fully unlinked before CloseStep, so the list no longer refers to it when
        // it closes.
        r->m_next = nullptr;
        --m_number;
        r->CloseStep();
    }
    return m_number > 0;
}

// Rounds down to whole milliseconds: 25300 us gives sleeps of 10, 10 and 5 ms, and anything below
// 1000 us gives none.
void CMediaRecvHandler::SleepUs(Tarsk::Infra::CThreadLite& self, long long us) {
    // In short steps, so that a stop is seen soon.
    for (long long left = us / 1000; left > 0 && self.looping(); left -= 10)
        Tarsk::Infra::CThread::sleep(static_cast<int>(left < 10 ? left : 10));
}

void CMediaRecvHandler::ThreadProc(Tarsk::Infra::CThreadLite& self) {
    m_tick = 0;
    while (self.looping()) {
        ++m_tick;
        CMediaStreamReceiver* r;
        {
            CGuard g(m_mutex);
            // An empty list ends the thread; the next PushRecver starts it again.
            if (!DropClosedFront()) return;
            r = m_first;
        }
        while (r) {
            CMediaStreamReceiver* next;
            {
                CGuard g(m_mutex);
                // Closed successors are unlinked before r gets its turn. Since no other thread
                // unlinks entries, r and next remain in the list while the mutex is released.
                while (r->m_next && r->m_next->GetState() == CMediaStreamReceiver::ST_CLOSED) {
                    CMediaStreamReceiver* victim = r->m_next;
                    r->m_next = victim->m_next;
                    if (victim == m_last) m_last = r;
                    victim->m_next = nullptr;
                    --m_number;
                    victim->CloseStep();
                }
                next = r->m_next;
            }
            // Runs without the handler mutex, so slow socket work does not hold up a push or Stat.
            if (r->GetState() == CMediaStreamReceiver::ST_RUNNING) r->do_receive();
            r = next;
        }
        long long now = CMediaRecvManager::Now();
        // Time left until the next turn. With base 1205000, slot 20000 and tick 1 the turn is due
        // at 1245000; at 1234567 that leaves 10433 us. A negative value skips the sleep, and turns
        // follow each other until the schedule is met.
        long long d = m_base + m_time_slot * (m_tick + 1) - now;
        // More than 20 slots off, as after a clock jump, the schedule is set anew instead of being
        // caught up turn by turn.
        if (d > 20 * m_time_slot || d < -20 * m_time_slot) {
            m_base = ScheduleBase(m_time_slot, m_index, m_row_size, now);
            if (m_mode == 2) {
                m_tick = 1;
                continue;
            }
            m_tick = 0;
            if (m_time_slot >= 1000) SleepUs(self, m_time_slot);
        } else if (d >= 1000) {
            SleepUs(self, d);
        }
    }
}

// ------------------------------------------------------------ manager

void CMediaRecvManager::Init(int count, int priority, int policy, int stackSize) {
    CGuard g(m_mutex);
    unsigned int n = count > 0 ? static_cast<unsigned int>(count) : 1;
    sm_thread_priority = priority;
    sm_thread_policy = policy;
    sm_thread_stack_size = stackSize;
    // The count is fixed while handlers exist, because it is also the length of both arrays. A
    // repeated Init still stores the thread settings, which apply to threads created afterwards.
    if (!m_recvers && !m_writers) m_thread_num = n;
    if (!m_recvers) {
        m_recvers = new CMediaRecvHandler*[m_thread_num];
        for (unsigned int i = 0; i < m_thread_num; ++i)
            m_recvers[i] = new CMediaRecvHandler(m_thread_num, 0, static_cast<int>(i));
    }
    if (!m_writers) {
        m_writers = new CMediaRecvHandler*[m_thread_num];
        for (unsigned int i = 0; i < m_thread_num; ++i)
            m_writers[i] = new CMediaRecvHandler(m_thread_num, 2, static_cast<int>(i));
    }
}

void CMediaRecvManager::Destroy() {
    CGuard g(m_mutex);
    for (CMediaRecvHandler** row : {m_recvers, m_writers}) {
        if (!row) continue;
        for (unsigned int i = 0; i < m_thread_num; ++i) delete row[i];
        delete[] row;
    }
    m_recvers = m_writers = nullptr;
}

// Call before Init, as handlers copy the slot when they are built. The value is a divisor in
// do_receive and must not be 0.
void CMediaRecvManager::SetTimerSlot(int ms) { DEFAULT_TIME_SLOT = ms * 1000; }

int CMediaRecvManager::OpenRecver(CMediaStreamReceiver* r, int mode) {
    CGuard g(m_mutex);
    CMediaRecvHandler** row = mode == 2 ? m_writers : m_recvers;
    if (!row || !r) return -1;
    CMediaRecvHandler* best = nullptr;
    int least = 0;
    for (unsigned int i = 0; i < m_thread_num; ++i) {
        int n = row[i]->Stat();
        // Strict comparison, so a tie goes to the lowest index: with loads 3, 1, 1 the handler at
        // index 1 is chosen.
        if (!best || n < least) {
            best = row[i];
            least = n;
        }
    }
    return best->PushRecver(r);
}

CMediaRecvHandler* CMediaRecvManager::Reader(unsigned int i) {
    CGuard g(m_mutex);
    return m_recvers && i < m_thread_num ? m_recvers[i] : nullptr;
}

CMediaRecvHandler* CMediaRecvManager::Writer(unsigned int i) {
    CGuard g(m_mutex);
    return m_writers && i < m_thread_num ? m_writers[i] : nullptr;
}

void CMediaRecvManager::SetClock(long long (*nowUs)()) { m_clock = nowUs; }

long long CMediaRecvManager::Now() {
    // Loaded once, so a SetClock(nullptr) from another thread cannot slip in between the test and
    // the call.
    long long (*clock)() = m_clock.load();
    return clock ? clock() : static_cast<long long>(Tarsk::Infra::CTime::getCurrentMicroSecond());
}

}  // namespace NetFramework
}  // namespace Tarsk
