/*
 * Declares a reactor handler that pairs one CSock with a doubly linked queue of unsent blocks.
 * Bytes enter through Put, and handle_output is the override through which the reactor resumes
 * sending. Other objects follow progress by registering a receiver id, and the containers set the
 * rules: the map holds one entry per id for room, the list can hold an id twice for the finish,
 * and a single field remembers one receiver for exceptions.
 */
#pragma once
// Sends a byte stream over a non-blocking socket without blocking the caller:
// what the socket does not take at once is queued in 32 KiB blocks and
// drained whenever the reactor reports the socket writable.
#include <sys/uio.h>

#include <cstdint>
#include <list>
#include <map>

#include "Core/NetHandler.h"
#include "Infra/Mutex.h"

namespace Tarsk {
namespace NetFramework {

class CSock;

class CStreamSender : public CNetHandler {
public:
    enum { BLOCK_SIZE = 32768, DEFAULT_BLOCKS = 8 };
    enum { MSG_EXCEPTION = 2, MSG_ROOM = 4, MSG_FINISHED = 9 };

    static CStreamSender* Create();

    int Attach(CNetHandler* owner, CSock* stream);
    CSock* Detach();
    int Put(const char* data, unsigned int len);
    int SetBufferSize(unsigned int blocks);
    unsigned int GetBufferSize();
    unsigned int GetUsedBufferSize();
    int Clear();
    void WaitBufferSize(long long receiverId, unsigned int bytes);
    void WaitSendFinish(long long receiverId);
    void WaitException(long long receiverId);

    int handle_output(int fd) override;
    int handle_close(CNetHandler* self) override;

    static std::atomic<int> sm_r3_switch;

private:
    struct Block {
        char data[BLOCK_SIZE];
        char* rd;
        char* wr;
        char* end;
        Block* next;
        Block* prev;
    };

    // Constructor and destructor are both private, so outside code gets an instance only from
    // Create and can neither delete one nor place it on the stack.
    CStreamSender();
    ~CStreamSender() override;
    static Block* NewBlock();
    int StreamSend(const char* data, unsigned int len);
    int StreamWriteV(const struct iovec* iov, int count);
    void put_buffer(const char* data, unsigned int len, unsigned int sent);
    unsigned int del_buffer_header(unsigned int n);
    void check_waiters();
    void report_exception(int line);
    void Trace(const char* func);

    // Counted in blocks, not bytes: the default of 8 blocks of 32768 bytes makes 262144 bytes.
    unsigned int m_blocks = DEFAULT_BLOCKS;
    unsigned int m_data_len = 0;
    Tarsk::Infra::CMutex m_mutex;
    Block* m_head = nullptr;
    Block* m_tail = nullptr;
    struct iovec* m_iov = nullptr;
    CSock* m_stream = nullptr;
    unsigned int m_stream_type = 7;
    CNetHandler* m_owner = nullptr;
    std::map<long long, int> m_room_waiters;
    std::list<long long> m_finish_waiters;
    long long m_exception_receiver = 0;
};

}  // namespace NetFramework
}  // namespace Tarsk
