#pragma once
// Files read and written without blocking the caller: writes land in 128 KiB
// buffers that the file threads flush, reads are served from buffers they
// fill ahead. Without file threads a file works straight on its device.
#include <cstdint>
#include <cstdio>

#include "Core/FileThread.h"
#include "Core/NetHandler.h"
#include "Infra/Mutex.h"

namespace Tarsk {
namespace NetFramework {

struct NFile_Info {
    int64_t ctime;
    int64_t atime;
    int64_t mtime;
    int64_t size;
    int attr;
    char path[256];
};

// Storage device of a file. Close ends the device: it deletes itself.
class CNStorDev_IF {
public:
    virtual ~CNStorDev_IF() = default;
    virtual int Open(const char* path, const char* mode) = 0;
    virtual void Close() = 0;
    virtual int Write(const void* data, unsigned int len) = 0;
    // Bytes read, 0 at the end of the file, -1 on error.
    virtual int Read(void* buf, unsigned int len) = 0;
    virtual int Seek(int64_t offset, int whence) = 0;
    virtual int Stat(NFile_Info* info) = 0;
    virtual bool NeedAIO() { return true; }
};

// The standard-library file.
class CDefaultStorDev : public CNStorDev_IF {
public:
    CDefaultStorDev();
    ~CDefaultStorDev() override;
    int Open(const char* path, const char* mode) override;
    void Close() override;
    int Write(const void* data, unsigned int len) override;
    int Read(void* buf, unsigned int len) override;
    int Seek(int64_t offset, int whence) override;
    int Stat(NFile_Info* info) override;

private:
    FILE* m_file = nullptr;
    char m_path[256];
};

struct buffer_node {
    char* data;
    buffer_node* next;
};

// Process-wide free list of buffer blocks.
class CNBufPool {
public:
    enum { BLOCK_SIZE = 0x20000, MAX_NODES = 257, START_NODES = 64 };
    CNBufPool();
    ~CNBufPool();
    buffer_node* Pop();
    void Push(buffer_node* node);
    int Size();

private:
    Tarsk::Infra::CMutex m_mutex;
    buffer_node* m_head = nullptr;
    buffer_node* m_tail = nullptr;
    int m_count = 0;
};

class CNFileBuf {
public:
    enum SUBMIT_EVENT { SUBMIT_NONE = 0, SUBMIT_FILL = 1, SUBMIT_WRITE_KEEP = 2, SUBMIT_WRITE_RELEASE = 3 };
    CNFileBuf();
    ~CNFileBuf();
    CNFileBuf(const CNFileBuf&) = delete;
    CNFileBuf& operator=(const CNFileBuf&) = delete;

    bool TryLock();
    void UnLock();
    void Submit(SUBMIT_EVENT type);
    int GetSubmitType();
    char* Malloc();
    void Free();
    void Reset();
    unsigned int Write(const char* data, unsigned int len, bool& full, int64_t pos);
    unsigned int Read(char* buf, unsigned int len, bool& usedUp, bool& eof, int64_t pos);

    // Whether pos lies in the range the buffer maps.
    bool Maps(int64_t pos) const {
        return m_file_offset >= 0 && m_file_offset <= pos && pos < m_file_offset + m_capacity;
    }

    static CNBufPool* Pool();

    Tarsk::Infra::CMutex m_mutex;
    bool m_busy = false;
    int m_submit = SUBMIT_NONE;
    int64_t m_file_offset = -1;
    unsigned int m_capacity = CNBufPool::BLOCK_SIZE;
    unsigned int m_buf_offset = 0;
    bool m_dirty = false;
    bool m_eof = false;
    buffer_node* m_node = nullptr;
    char* m_data = nullptr;

private:
    static CNBufPool* m_buf_pool;
    static int m_pool_ref_cnt;
    static Tarsk::Infra::CMutex m_pool_mutex;
};

class CNFile : public CNetHandler {
public:
    enum { MSG_WRITE_READY = 6, MSG_READ_READY = 7, MSG_ERROR = 8 };

    // receiverId: the (negative) id of the handler told of readiness and
    // errors. A null device means a standard-library file; the file owns it.
    static CNFile* Open(long long receiverId, const char* path, const char* mode,
                        CNStorDev_IF* device = nullptr);

    int SetBufferSize(unsigned int size, unsigned int count);
    int Write(const void* data, unsigned int len);
    int Read(void* buf, unsigned int len, bool& eof);
    int Seek(int64_t offset, int whence);
    int Stat(NFile_Info* info);
    void Close() override;
    int handle_close(CNetHandler* self) override;

    bool waiting_write_message();
    bool waiting_read_message();
    bool reading();

    // Work of the file threads.
    virtual int handle_write_file(long long retry);
    virtual int handle_read_file();
    virtual int handle_close_file();

    // For inspection: the buffer count (0 unbuffered) and one buffer.
    unsigned int BufferCount() const { return m_buf_count; }
    CNFileBuf* Buffer(unsigned int i) const { return i < m_buf_count ? m_bufs[i] : nullptr; }
    int64_t Position() const { return m_position; }

protected:
    CNFile();
    ~CNFile() override;

private:
    void Post(unsigned int type);
    bool Buffered() const { return m_buf_count * m_buf_size != 0; }
    void DeleteBuffers();
    CNFileBuf* find_write_buffer();
    CNFileBuf* find_read_buffer();
    void clean_overlap();
    void SubmitFlush(CNFileBuf* b);
    void submit_dirty_buffers();
    int flush_once(long long retry);
    bool any_write_submitted();
    void CloseNow();

    CNStorDev_IF* m_device = nullptr;
    NFile_Info m_info{};
    long long m_receiver = 0;
    CNFileBuf** m_bufs = nullptr;
    CNFileBuf** m_flush_list = nullptr;
    bool m_flushing = false;
    Tarsk::Infra::CMutex m_flush_mutex;
    unsigned int m_buf_count = 0;
    unsigned int m_buf_size = 0;
    int64_t m_position = 0;
    Tarsk::Infra::CMutex m_read_mutex;
    bool m_read_ahead = false;
    bool m_want_read_msg = false;
    bool m_want_write_msg = false;
    Tarsk::Infra::CMutex m_msg_mutex;
    CNFileBuf* m_cur_read = nullptr;
    int64_t m_read_end = 0;
    CNFileBuf* m_cur_write = nullptr;
    int64_t m_write_end = 0;
    Tarsk::Infra::CMutex m_io_mutex;
    unsigned int m_replace_index = 0;
};

}  // namespace NetFramework
}  // namespace Tarsk
