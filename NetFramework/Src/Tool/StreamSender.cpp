/*
 * Sends bytes on an attached stream and queues in a chain of blocks whatever the stream does not
 * take at once. Put tries the stream directly while the queue is empty and otherwise appends, so
 * bytes keep their order. A partial send registers the stream with the owner for event 2, and
 * handle_output then drains the queue and unregisters once it is empty. Progress, completion and
 * send errors reach waiting handlers through Notify. The queue and waiter lists are guarded by
 * m_mutex, which the public methods take and the internal helpers expect to be held already.
 */
#include "Tool/StreamSender.h"

#include <cstring>
#include <typeinfo>

#include "Core/NetLog.h"
#include "R3/R3Server.h"
#include "Socket/SimulatorStream.h"
#include "Socket/Sock.h"

namespace Tarsk {
namespace NetFramework {

static const char* kSrc = "Src/Tool/StreamSender";

using Tarsk::Infra::CGuard;

// Zero keeps Trace silent and other values let it print. It is atomic because the command sets it
// without taking any sender's mutex.
std::atomic<int> CStreamSender::sm_r3_switch{0};

namespace {
int StreamSenderR3Cmd(int on) {
    CStreamSender::sm_r3_switch = on;
    return 0;
}
// Registration is a side effect of initialising this constant, so it happens during static
// initialisation and needs no explicit call.
const int kRegistered =
    R3Register(reinterpret_cast<void*>(&StreamSenderR3Cmd), "streamsender",
               "\xb5\xf7\xd5\xfb"
               "streamsender \xb4\xf2\xd3\xa1\xbc\xb6\xb1\xf0(streamsender 0-\xb9\xd8\xb1\xd5\xa3\xac"
               "streamsender 1-\xb4\xf2\xd3\xa1)");
}  // namespace

// Senders must live on the heap, because handle_close ends with delete this.
CStreamSender* CStreamSender::Create() { return new CStreamSender(); }

CStreamSender::CStreamSender() : CNetHandler(0), m_iov(new struct iovec[DEFAULT_BLOCKS + 1]) {
    (void)kRegistered;
}

CStreamSender::~CStreamSender() = default;

// In a block, rd to wr holds the unsent bytes and wr to end is free room, so a new block starts
// with all of its room free.
CStreamSender::Block* CStreamSender::NewBlock() {
    Block* b = new Block();
    memset(b->data, 0, sizeof(b->data));
    b->rd = b->wr = b->data;
    b->end = b->data + BLOCK_SIZE;
    b->next = b->prev = nullptr;
    return b;
}

int CStreamSender::Attach(CNetHandler* owner, CSock* stream) {
    if (!owner || !stream) {
        NF_LOG(NF_WARN, kSrc, "%s : Attach failed!Invalid parameter: owner:%p, stream:%p \n", "Attach",
               static_cast<void*>(owner), static_cast<void*>(stream));
        return -1;
    }
    CGuard g(m_mutex);
    m_owner = owner;
    m_stream = stream;
    m_stream_type = stream->GetType();
    return 0;
}

// Hands the stream back to the caller, or null when none was attached. The owner's CheckSock has
// to run before the two pointers are cleared.
CSock* CStreamSender::Detach() {
    CGuard g(m_mutex);
    if (m_owner && m_stream) m_owner->CheckSock(*m_stream);
    CSock* s = m_stream;
    m_stream = nullptr;
    m_owner = nullptr;
    m_stream_type = 7;
    return s;
}

void CStreamSender::Trace(const char* func) {
    if (sm_r3_switch.load())
        R3Printf("%s, object:%p, class:%s, strem:%p, fd:%d\n", func, static_cast<void*>(this),
                 typeid(*this).name(), static_cast<void*>(m_stream), m_stream ? m_stream->GetHandle() : -1);
}

// The casts are unchecked, so m_stream_type must describe m_stream. Attach, Detach and
// handle_close therefore change both together.
int CStreamSender::StreamSend(const char* data, unsigned int len) {
    if (m_stream_type == SOCK_TYPE_STREAM) return static_cast<CSockStream*>(m_stream)->Send(data, len);
    if (m_stream_type == SOCK_TYPE_SIMULATOR)
        return static_cast<CSimulatorStream*>(m_stream)->Send(data, len);
    return -1;
}

int CStreamSender::StreamWriteV(const struct iovec* iov, int count) {
    if (m_stream_type == SOCK_TYPE_STREAM) return static_cast<CSockStream*>(m_stream)->WriteV(iov, count);
    if (m_stream_type == SOCK_TYPE_SIMULATOR)
        return static_cast<CSimulatorStream*>(m_stream)->WriteV(iov, count);
    return -1;
}

// Accepts all of the data or none of it: 0 means sent or queued, -1 means refused or failed. With
// a capacity of 1000 bytes and 900 queued, a Put of 200 is refused whole.
int CStreamSender::Put(const char* data, unsigned int len) {
    CGuard g(m_mutex);
    unsigned int capacity = m_blocks * BLOCK_SIZE;
    // The length is checked against the capacity even when the queue is empty, since the stream
    // may take nothing and the whole length would then need queueing.
    if (!data || len > capacity || !m_stream) {
        NF_LOG(NF_WARN, kSrc, "this:%p %s buf size :%u smaller than data len :%u!, buf :%p, m_stream :%p\n",
               static_cast<void*>(this), "Put", capacity, len, static_cast<const void*>(data),
               static_cast<void*>(m_stream));
        return -1;
    }
    Trace("Put");
    if (m_data_len > 0) {
        // The subtraction cannot wrap: queued bytes never exceed the capacity, which SetBufferSize
        // only ever raises.
        if (capacity - m_data_len < len) return -1;
        put_buffer(data, len, 0);
        return 0;
    }
    int sent = StreamSend(data, len);
    if (sent < 0) {
        report_exception(__LINE__);
        return -1;
    }
    if (static_cast<unsigned int>(sent) < len) {
        put_buffer(data, len, static_cast<unsigned int>(sent));
        m_owner->RegisterSock(*m_stream, 2, 0);
    }
    return 0;
}

// Queues the part of data after the first sent bytes. The caller has already checked that it fits
// the capacity.
void CStreamSender::put_buffer(const char* data, unsigned int len, unsigned int sent) {
    if (!m_head) m_head = m_tail = NewBlock();
    m_data_len += len - sent;
    const char* p = data + sent;
    unsigned int left = len - sent;
    while (left > 0) {
        unsigned int room = static_cast<unsigned int>(m_tail->end - m_tail->wr);
        if (room == 0) {
            // Blocks after m_tail are emptied spares, so one is reused before a new block is
            // allocated.
            if (!m_tail->next) {
                Block* b = NewBlock();
                b->prev = m_tail;
                m_tail->next = b;
            }
            m_tail = m_tail->next;
            continue;
        }
        unsigned int n = left < room ? left : room;
        memcpy(m_tail->wr, p, n);
        m_tail->wr += n;
        p += n;
        left -= n;
    }
}

// Drops n sent bytes from the front and returns how many were dropped. With 100 bytes in the head
// block, 50 in the next and n at 120, the head is emptied and moved to the end, rd of the next
// block advances by 20, and m_data_len falls from 150 to 30.
unsigned int CStreamSender::del_buffer_header(unsigned int n) {
    unsigned int dropped = 0;
    while (n > 0 && m_head) {
        unsigned int have = static_cast<unsigned int>(m_head->wr - m_head->rd);
        if (n < have) {
            m_head->rd += n;
            m_data_len -= n;
            dropped += n;
            break;
        }
        m_data_len -= have;
        dropped += have;
        n -= have;
        m_head->rd = m_head->wr = m_head->data;
        if (m_head == m_tail) {
            m_data_len = 0;
            break;
        }
        // The emptied block becomes a spare after the last block of the chain.
        Block* b = m_head;
        m_head = b->next;
        m_head->prev = nullptr;
        Block* last = m_head;
        while (last->next) last = last->next;
        last->next = b;
        b->prev = last;
        b->next = nullptr;
    }
    return dropped;
}

int CStreamSender::handle_output(int fd) {
    CGuard g(m_mutex);
    if (!m_stream || fd != m_stream->GetHandle()) return -1;
    Trace("handle_output");
    if (m_data_len > 0) {
        int count = 0;
        for (Block* b = m_head; b && count < static_cast<int>(m_blocks) + 1; b = b->next) {
            m_iov[count].iov_base = b->rd;
            m_iov[count].iov_len = static_cast<size_t>(b->wr - b->rd);
            ++count;
            // The spares behind the tail hold nothing to send, so gathering stops here.
            if (b == m_tail) break;
        }
        int n = StreamWriteV(m_iov, count);
        if (n < 0) {
            m_owner->RemoveSock(*m_stream);
            report_exception(__LINE__);
            return 0;
        }
        if (n > 0) {
            // A write may take only part of the queue; the rest stays at the front for the next
            // call. Waiters are checked after the drop so that they see the new free room.
            del_buffer_header(static_cast<unsigned int>(n));
            check_waiters();
        }
    }
    // With nothing left to send, interest in event 2 is withdrawn; the next partial send in Put
    // registers it again.
    if (m_data_len == 0) m_owner->UnregisterSock(*m_stream, 2);
    return 0;
}

// The receiver is kept after the message, so it is told of every later failure too. The line is
// that of the failing call site.
void CStreamSender::report_exception(int line) {
    if (m_exception_receiver == 0) return;
    NF_LOG(NF_WARN, kSrc, "this:%p %s on line:%d CStreamSender socket exception! fd: %d\n",
           static_cast<void*>(this), "report_exception", line, m_stream ? m_stream->GetHandle() : -1);
    Notify(static_cast<long>(m_exception_receiver), MSG_EXCEPTION, 0);
}

// Only raises the capacity; a smaller count changes nothing and still returns 0.
int CStreamSender::SetBufferSize(unsigned int blocks) {
    CGuard g(m_mutex);
    if (blocks > m_blocks) {
        delete[] m_iov;
        // One entry more than the block count is needed because a partly sent head shifts the
        // data. With a capacity of 2 blocks, half a block in the head, a full block and another
        // half in the tail span 3 blocks.
        m_iov = new struct iovec[blocks + 1];
        m_blocks = blocks;
    } else if (static_cast<uint64_t>(blocks) * BLOCK_SIZE < m_data_len) {
        // The capacity stays: shrinking below the queued bytes would lose them.
        NF_LOG(NF_FATAL, kSrc, "this:%p %s buf size:%d smaller than data len:%d!\n", static_cast<void*>(this),
               "SetBufferSize", static_cast<int>(blocks * BLOCK_SIZE), static_cast<int>(m_data_len));
    }
    return 0;
}

unsigned int CStreamSender::GetBufferSize() {
    CGuard g(m_mutex);
    return m_blocks;
}

unsigned int CStreamSender::GetUsedBufferSize() {
    CGuard g(m_mutex);
    return m_data_len;
}

int CStreamSender::Clear() {
    CGuard g(m_mutex);
    // Every block is reset, including those past the head, because put_buffer expects the blocks
    // it reuses after the tail to be empty.
    for (Block* b = m_head; b; b = b->next) b->rd = b->wr = b->data;
    m_tail = m_head;
    m_data_len = 0;
    return 0;
}

// Asks for one message once at least this many bytes are free, which may be sent at once. A
// repeated call by the same receiver replaces its earlier request.
void CStreamSender::WaitBufferSize(long long receiverId, unsigned int bytes) {
    if (receiverId >= 0 || bytes == 0) {
        NF_LOG(NF_WARN, kSrc, "%s :Invalid parameter: receiver_id:%ld, size_in_byte:%u \n", "WaitBufferSize",
               static_cast<long>(receiverId), bytes);
        return;
    }
    CGuard g(m_mutex);
    m_room_waiters[receiverId] = static_cast<int>(bytes);
    check_waiters();
}

void CStreamSender::WaitSendFinish(long long receiverId) {
    if (receiverId >= 0) {
        NF_LOG(NF_WARN, kSrc, "%s : Invalid receiver id: receiver_id:%ld\n", "WaitSendFinish",
               static_cast<long>(receiverId));
        return;
    }
    CGuard g(m_mutex);
    // An id already waiting is not added again, so it gets a single message when the queue
    // empties.
    for (long long id : m_finish_waiters)
        if (id == receiverId) return check_waiters();
    m_finish_waiters.push_back(receiverId);
    check_waiters();
}

void CStreamSender::WaitException(long long receiverId) {
    if (receiverId >= 0) {
        NF_LOG(NF_WARN, kSrc, "%s : Invalid receiver id: receiver_id:%ld\n", "WaitException",
               static_cast<long>(receiverId));
        return;
    }
    CGuard g(m_mutex);
    m_exception_receiver = receiverId;
}

void CStreamSender::check_waiters() {
    unsigned int freeRoom = m_blocks * BLOCK_SIZE - m_data_len;
    for (auto& w : m_room_waiters) {
        if (w.second >= 1 && static_cast<unsigned int>(w.second) <= freeRoom) {
            Notify(static_cast<long>(w.first), MSG_ROOM, static_cast<long>(freeRoom));
            // The entry stays in the map but is dormant until WaitBufferSize sets a new size. A
            // request for 1000 bytes waits at 800 free, is answered at 1100 with that figure, and
            // then becomes -1.
            w.second = -1;
        }
    }
    if (m_data_len == 0) {
        for (long long id : m_finish_waiters) Notify(static_cast<long>(id), MSG_FINISHED, 0);
        m_finish_waiters.clear();
    }
}

int CStreamSender::handle_close(CNetHandler*) {
    // Entering and leaving waits for a thread still inside a guarded method. The lock cannot be
    // held to the end, since the mutex is destroyed with the object.
    m_mutex.enter();
    m_mutex.leave();
    Block* b = m_head;
    while (b && b->prev) b = b->prev;
    while (b) {
        Block* next = b->next;
        delete b;
        b = next;
    }
    m_head = m_tail = nullptr;
    delete[] m_iov;
    m_iov = nullptr;
    // The stream is only forgotten here, not closed or deleted.
    m_stream = nullptr;
    m_owner = nullptr;
    m_stream_type = 7;
    delete this;
    return 0;
}

}  // namespace NetFramework
}  // namespace Tarsk
