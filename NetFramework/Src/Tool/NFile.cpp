/*
 * Reads and writes files through a storage device, either directly or through block buffers when
 * the file threads run and the device asks for it. Buffered Write and Read copy to and from
 * buffers, mark those that need device work with a submit type and register an event;
 * handle_write_file and handle_read_file then do that work and post a message to the receiver. A
 * buffer belongs to whoever won TryLock, and submitting it passes that ownership on until UnLock.
 * A short count means the caller should continue after the ready message, unless an error or end
 * of file was reported.
 */
#include "Tool/NFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "Core/NetLog.h"

namespace Tarsk {
namespace NetFramework {

static const char* kSrc = "Src/Tool/NFile";
static const char* kDevSrc = "Src/Tool/DefaultStorDev";

using Tarsk::Infra::CGuard;

// ------------------------------------------------------------ default device

CDefaultStorDev::CDefaultStorDev() { memset(m_path, 0, sizeof(m_path)); }

CDefaultStorDev::~CDefaultStorDev() {
    if (m_file) fclose(m_file);
}

// Can be called again on the same device: the earlier file is closed first, even if opening the
// new one then fails.
int CDefaultStorDev::Open(const char* path, const char* mode) {
    if (!path || !mode) {
        NF_LOG(NF_WARN, kDevSrc, "%s : open file failed! path:%s, mode:%s\n", "Open", path ? path : "(null)",
               mode ? mode : "(null)");
        return -1;
    }
    if (m_file) {
        fclose(m_file);
        m_file = nullptr;
    }
    // Stat looks the file up by this stored path, not through the open stream.
    snprintf(m_path, sizeof(m_path), "%s", path);
    m_file = fopen(path, mode);
    if (!m_file) {
        int e = errno;
        NF_LOG(NF_WARN, kDevSrc, "%s : open file failed! path:%s, mode:%s, error:%d, %s\n", "Open", path,
               mode, e, strerror(e));
        return -1;
    }
    return 0;
}

// The device must come from new, and the pointer is dead after this call.
void CDefaultStorDev::Close() { delete this; }

int CDefaultStorDev::Write(const void* data, unsigned int len) {
    if (!m_file) return -1;
    return static_cast<int>(fwrite(data, 1, len, m_file));
}

int CDefaultStorDev::Read(void* buf, unsigned int len) {
    if (!m_file) return -1;
    size_t n = fread(buf, 1, len, m_file);
    // Bytes read before an end or error are delivered first; the next call, which gets none, then
    // reports 0 for end of file or -1 for an error.
    if (n > 0) return static_cast<int>(n);
    return feof(m_file) ? 0 : -1;
}

int CDefaultStorDev::Seek(int64_t offset, int whence) {
    // Seeking from the end is refused. Success is 0, as with fseeko.
    if (!m_file || (whence != SEEK_SET && whence != SEEK_CUR)) return -1;
    return fseeko(m_file, static_cast<off_t>(offset), whence);
}

int CDefaultStorDev::Stat(NFile_Info* info) {
    struct stat st;
    if (!info || stat(m_path, &st) != 0) {
        int e = errno;
        NF_LOG(NF_WARN, kDevSrc, "get fstat failed, error:%d, %s\n", e, strerror(e));
        return -1;
    }
    info->ctime = st.st_ctime;
    info->atime = st.st_atime;
    info->mtime = st.st_mtime;
    info->size = st.st_size;
    info->attr = 0;
    snprintf(info->path, sizeof(info->path), "%s", m_path);
    return 0;
}

// ------------------------------------------------------------ buffer pool

CNBufPool::CNBufPool() {
    // All nodes are taken before any is put back. Pushing each one straight away would let the
    // next Pop return the same node, and the pool would start with a single block.
    buffer_node* nodes[START_NODES];
    for (auto& n : nodes) n = Pop();
    for (auto* n : nodes) Push(n);
}

CNBufPool::~CNBufPool() {
    while (m_head) {
        buffer_node* n = m_head;
        m_head = n->next;
        delete[] n->data;
        delete n;
    }
}

// Never refuses for lack of pooled blocks: an empty pool allocates a new one, and MAX_NODES limits
// just what Push keeps.
buffer_node* CNBufPool::Pop() {
    CGuard g(m_mutex);
    if (!m_head) return new buffer_node{new char[BLOCK_SIZE], nullptr};
    buffer_node* n = m_head;
    m_head = n->next;
    // Without this, Push would append to a node that has already been handed out.
    if (!m_head) m_tail = nullptr;
    --m_count;
    n->next = nullptr;
    return n;
}

void CNBufPool::Push(buffer_node* node) {
    if (!node) return;
    CGuard g(m_mutex);
    // Beyond the limit the block is freed, so a burst of use does not stay in memory.
    if (m_count >= MAX_NODES) {
        delete[] node->data;
        delete node;
        return;
    }
    node->next = nullptr;
    if (m_tail)
        m_tail->next = node;
    else
        m_head = node;
    m_tail = node;
    ++m_count;
}

int CNBufPool::Size() {
    CGuard g(m_mutex);
    return m_count;
}

// ------------------------------------------------------------ file buffer

CNBufPool* CNFileBuf::m_buf_pool = nullptr;
int CNFileBuf::m_pool_ref_cnt = 0;
Tarsk::Infra::CMutex CNFileBuf::m_pool_mutex;

// The first buffer in the process creates the shared pool and the last one to go deletes it.
CNFileBuf::CNFileBuf() {
    CGuard g(m_pool_mutex);
    if (!m_buf_pool) m_buf_pool = new CNBufPool();
    ++m_pool_ref_cnt;
}

CNFileBuf::~CNFileBuf() {
    // Must come first: the block has to go back before the pool may be deleted, and Free takes
    // m_pool_mutex itself through Pool().
    Free();
    CGuard g(m_pool_mutex);
    if (--m_pool_ref_cnt == 0) {
        delete m_buf_pool;
        m_buf_pool = nullptr;
    }
}

CNBufPool* CNFileBuf::Pool() {
    CGuard g(m_pool_mutex);
    return m_buf_pool;
}

// A flag rather than a held mutex marks ownership, so one thread can claim the buffer and another
// can release it after the device work. It does not wait: a busy buffer yields false.
bool CNFileBuf::TryLock() {
    CGuard g(m_mutex);
    if (m_busy) return false;
    m_busy = true;
    return true;
}

void CNFileBuf::UnLock() {
    CGuard g(m_mutex);
    m_busy = false;
    // Cleared together with the busy flag, so a released buffer is not picked up again as
    // submitted work.
    m_submit = SUBMIT_NONE;
}

// Call this with the buffer claimed by TryLock. From then on the handler that finds the submit
// type is the one to unlock it.
void CNFileBuf::Submit(SUBMIT_EVENT type) {
    CGuard g(m_mutex);
    m_submit = type;
}

int CNFileBuf::GetSubmitType() {
    CGuard g(m_mutex);
    return m_submit;
}

// Takes a block from the pool on first need, so unused buffers cost no block. An existing block is
// kept.
char* CNFileBuf::Malloc() {
    if (!m_data) {
        CNBufPool* pool = Pool();
        if (pool) {
            m_node = pool->Pop();
            m_data = m_node->data;
        }
    }
    return m_data;
}

void CNFileBuf::Free() {
    if (!m_node) return;
    CNBufPool* pool = Pool();
    if (pool) {
        pool->Push(m_node);
    } else {
        delete[] m_node->data;
        delete m_node;
    }
    m_node = nullptr;
    m_data = nullptr;
}

// An offset of -1 marks the buffer as mapped to no part of the file. The block stays attached and
// the lock stays held; Free and UnLock are separate steps.
void CNFileBuf::Reset() {
    {
        CGuard g(m_mutex);
        m_submit = SUBMIT_NONE;
    }
    m_file_offset = -1;
    m_buf_offset = 0;
    m_dirty = false;
    m_eof = false;
}

// The position must lie inside the block and not past its filled part. With capacity 100, file
// offset 1000, position 1060 and 50 bytes to store, at is 60, 40 bytes fit and full becomes true;
// the caller stores the other 10 elsewhere.
unsigned int CNFileBuf::Write(const char* data, unsigned int len, bool& full, int64_t pos) {
    unsigned int at = static_cast<unsigned int>(pos - m_file_offset);
    unsigned int n = std::min(len, m_capacity - at);
    memcpy(m_data + at, data, n);
    // Overwriting bytes in the middle must not shorten the filled part, so the end only moves up.
    if (at + n > m_buf_offset) m_buf_offset = at + n;
    m_dirty = true;
    full = at + n == m_capacity;
    return n;
}

unsigned int CNFileBuf::Read(char* buf, unsigned int len, bool& usedUp, bool& eof, int64_t pos) {
    unsigned int at = static_cast<unsigned int>(pos - m_file_offset);
    // Zero for a position at or past the filled part, which avoids an unsigned wrap.
    unsigned int avail = m_buf_offset > at ? m_buf_offset - at : 0;
    unsigned int n = std::min(len, avail);
    if (n) memcpy(buf, m_data + at, n);
    usedUp = len >= avail;
    // End of file is reported together with the last bytes, not on a further call: with 40 left
    // after an end-of-file fill, a request for 40 or more sets it, one for 39 does not.
    eof = usedUp && m_eof;
    return n;
}

// ------------------------------------------------------------ file

CNFile::CNFile() : CNetHandler(0) {}

CNFile::~CNFile() = default;

CNFile* CNFile::Open(long long receiverId, const char* path, const char* mode, CNStorDev_IF* device) {
    // A refused id returns before the device is touched, so the device remains the caller's. Past
    // this point the file takes it over and closes it in handle_close.
    if (receiverId >= 0) {
        NF_LOG(NF_ERROR, kSrc, "%s : Invalid receiver id: recvr_id:%ld\n", "Open",
               static_cast<long>(receiverId));
        return nullptr;
    }
    CNFile* f = new CNFile();
    f->m_device = device ? device : new CDefaultStorDev();
    if (f->m_device->Open(path, mode) != 0) {
        f->CloseNow();
        return nullptr;
    }
    f->m_device->Stat(&f->m_info);
    f->m_receiver = receiverId;
    // Leaves the file unbuffered unless SetBufferSize finds the conditions for buffering met.
    if (!f->m_bufs) f->SetBufferSize(CNBufPool::BLOCK_SIZE, 4);
    return f;
}

void CNFile::DeleteBuffers() {
    for (unsigned int i = 0; i < m_buf_count; ++i) delete m_bufs[i];
    delete[] m_bufs;
    delete[] m_flush_list;
    m_bufs = nullptr;
    m_flush_list = nullptr;
    m_buf_count = 0;
    m_buf_size = 0;
    m_cur_read = m_cur_write = nullptr;
}

int CNFile::SetBufferSize(unsigned int size, unsigned int count) {
    CGuard g(m_io_mutex);
    if (CFileThread::GetFileThreadState() == 1 && m_device && m_device->NeedAIO()) {
        // The size is not used as a size: it merely has to be nonzero for count to apply. (1000,
        // 8) gives 8 buffers and (0, 8) gives 4, all of BLOCK_SIZE.
        unsigned int n = (size && count) ? count : 4;
        if (m_bufs && m_buf_count == n) return 0;
        DeleteBuffers();
        m_buf_count = n;
        m_buf_size = CNBufPool::BLOCK_SIZE;
        m_bufs = new CNFileBuf*[n];
        m_flush_list = new CNFileBuf*[n];
        for (unsigned int i = 0; i < n; ++i) m_bufs[i] = new CNFileBuf();
    } else {
        DeleteBuffers();
    }
    return 0;
}

void CNFile::Post(unsigned int type) { Notify(static_cast<long>(m_receiver), type, 0); }

bool CNFile::waiting_write_message() {
    CGuard g(m_msg_mutex);
    return m_want_write_msg;
}

bool CNFile::waiting_read_message() {
    CGuard g(m_msg_mutex);
    return m_want_read_msg;
}

bool CNFile::reading() {
    CGuard g(m_read_mutex);
    return m_read_ahead;
}

// The caller must own the buffer and not touch it afterwards, since the flush resets and unlocks
// it.
void CNFile::SubmitFlush(CNFileBuf* b) {
    b->Submit(CNFileBuf::SUBMIT_WRITE_RELEASE);
    CFileThread::RegisterEvent(this, FILE_FLUSH, 0);
}

void CNFile::clean_overlap() {
    // A new buffer at the position must not cover bytes another one holds. With blocks of 100 and
    // position 250, a buffer at 300 overlaps the new range 250 to 349 and is found because it maps
    // 350. Busy buffers are passed over.
    int64_t ahead = m_position + m_buf_size;
    for (unsigned int i = 0; i < m_buf_count; ++i) {
        CNFileBuf* b = m_bufs[i];
        if (!b->Maps(ahead) || !b->TryLock()) continue;
        if (b->m_dirty) {
            SubmitFlush(b);
        } else {
            b->Reset();
            b->UnLock();
        }
    }
}

// Submits every dirty buffer that is free for a flush; clean ones stay as they are.
void CNFile::submit_dirty_buffers() {
    // Marks the buffers without registering an event; the caller must register the flush or run
    // handle_write_file itself.
    for (unsigned int i = 0; i < m_buf_count; ++i) {
        CNFileBuf* b = m_bufs[i];
        if (!b->TryLock()) continue;
        if (b->m_dirty)
            b->Submit(CNFileBuf::SUBMIT_WRITE_RELEASE);
        else
            b->UnLock();
    }
}

CNFileBuf* CNFile::find_write_buffer() {
    // Set when a buffer was submitted but its event is still to be registered, which happens on
    // the way out.
    bool owed = false;
    CNFileBuf* found = nullptr;
    for (unsigned int i = 0; i < m_buf_count && !found; ++i) {
        CNFileBuf* b = m_bufs[i];
        if (!b->Maps(m_position) || !b->TryLock()) continue;
        // Accepts a position inside the filled part or right at its end. A buffer at 1000 holding
        // 50 bytes takes position 1050 but not 1060.
        if (b->m_file_offset + b->m_buf_offset >= m_position) {
            found = b;
        } else if (b->m_dirty) {
            // A gap would open before the position: write this out first.
            b->Submit(CNFileBuf::SUBMIT_WRITE_RELEASE);
            owed = true;
        } else {
            b->Reset();
            b->UnLock();
        }
    }
    if (!found) {
        clean_overlap();
        for (unsigned int i = 0; i < m_buf_count && !found; ++i) {
            CNFileBuf* b = m_bufs[i];
            if (b->m_file_offset != -1 || !b->TryLock()) continue;
            // The first look was made without owning the buffer, so another thread may have mapped
            // it before TryLock succeeded.
            if (b->m_file_offset != -1) {
                b->UnLock();
                continue;
            }
            b->m_file_offset = m_position;
            found = b;
        }
        for (unsigned int i = 0; i < m_buf_count && !found; ++i) {
            CNFileBuf* b = m_bufs[i];
            if (!b->TryLock()) continue;
            if (b->m_dirty) {
                b->UnLock();
                continue;
            }
            // With no unmapped buffer left, a clean one gives up its contents; a dirty one would
            // lose data and is skipped.
            b->Reset();
            b->m_file_offset = m_position;
            found = b;
        }
    }
    if (found) {
        if (owed) CFileThread::RegisterEvent(this, FILE_FLUSH, 1);
        return found;
    }
    {
        CGuard g(m_msg_mutex);
        // Raised before the flush is registered, so that flush finds the request and posts
        // MSG_WRITE_READY.
        m_want_write_msg = true;
    }
    // A dirty buffer left unsubmitted (the last write's, after the position
    // moved) would otherwise keep every buffer busy with nothing to flush.
    submit_dirty_buffers();
    CFileThread::RegisterEvent(this, FILE_FLUSH, 1);
    return nullptr;
}

int CNFile::Write(const void* data, unsigned int len) {
    if (!Buffered()) {
        if (!m_device) return 0;
        unsigned int total = 0;
        while (total < len) {
            int n = m_device->Write(static_cast<const char*>(data) + total, len - total);
            if (n < 0) {
                Post(MSG_ERROR);
                break;
            }
            if (n == 0) break;
            total += static_cast<unsigned int>(n);
        }
        return static_cast<int>(total);
    }
    // Refused until the promised message has been posted; find_write_buffer set the flag when it
    // ran out of room.
    if (waiting_write_message()) return 0;
    if (!data || len == 0) {
        Post(MSG_ERROR);
        return 0;
    }
    CGuard g(m_io_mutex);
    if (m_cur_write) {
        CNFileBuf* b = m_cur_write;
        // The last buffer is reused if nothing, such as a Read or Seek, moved the position since
        // and no flush has claimed it.
        bool keep = m_write_end == m_position && b->TryLock();
        // The buffer was unlocked between the calls, so a flush may have reset or remapped it.
        if (keep && !(b->Maps(m_position) && b->m_file_offset + b->m_buf_offset >= m_position)) {
            b->UnLock();
            keep = false;
        }
        if (!keep) m_cur_write = nullptr;
    }
    const char* p = static_cast<const char*>(data);
    unsigned int total = 0;
    while (total < len) {
        if (!m_cur_write) m_cur_write = find_write_buffer();
        if (!m_cur_write) break;
        CNFileBuf* b = m_cur_write;
        b->Malloc();
        bool full = false;
        unsigned int n = b->Write(p + total, len - total, full, m_position);
        if (full) {
            SubmitFlush(b);
            // The full buffer now belongs to the flush; the next round looks for another.
            m_cur_write = nullptr;
        }
        m_position += n;
        m_write_end = m_position;
        total += n;
    }
    // Left unlocked but remembered, so the next Write can go on filling it while a flush may also
    // take it. If the loop ended early, m_cur_write is already null.
    if (total == len && m_cur_write) m_cur_write->UnLock();
    return static_cast<int>(total);
}

CNFileBuf* CNFile::find_read_buffer() {
    for (unsigned int i = 0; i < m_buf_count; ++i) {
        CNFileBuf* b = m_bufs[i];
        if (!b->Maps(m_position) || !b->TryLock()) continue;
        // The start position matches even in an empty buffer: a fill at the end of the file holds
        // 0 bytes, and returning it lets Read report the end instead of filling again.
        if (m_position == b->m_file_offset || m_position < b->m_file_offset + b->m_buf_offset) return b;
        if (b->m_dirty) {
            SubmitFlush(b);
        } else {
            b->Reset();
            b->UnLock();
        }
    }
    clean_overlap();
    // The flags are raised before the buffer is submitted, so the fill handler finds them set. The
    // buffer stays locked until handle_read_file has filled it.
    auto startFill = [this](CNFileBuf* b) {
        {
            CGuard g(m_read_mutex);
            m_read_ahead = true;
        }
        {
            CGuard g(m_msg_mutex);
            m_want_read_msg = true;
        }
        b->m_file_offset = m_position;
        b->Submit(CNFileBuf::SUBMIT_FILL);
        CFileThread::RegisterEvent(this, FILE_FILL, 0);
    };
    for (unsigned int i = 0; i < m_buf_count; ++i) {
        CNFileBuf* b = m_bufs[i];
        if (b->m_file_offset != -1 || !b->TryLock()) continue;
        if (b->m_file_offset != -1) {
            b->UnLock();
            continue;
        }
        startFill(b);
        return nullptr;
    }
    for (unsigned int k = 0; k < m_buf_count; ++k) {
        // Takes clean buffers in rotation. With 4 buffers and m_replace_index 2 the order is 2, 3,
        // 0, 1; if 3 is taken, the next search starts at 0.
        CNFileBuf* b = m_bufs[(m_replace_index + k) % m_buf_count];
        if (!b->TryLock()) continue;
        if (b->m_dirty) {
            b->UnLock();
            continue;
        }
        b->Reset();
        startFill(b);
        m_replace_index = (m_replace_index + k + 1) % m_buf_count;
        return nullptr;
    }
    // No buffer free now: tell the reader at once to try again.
    Post(MSG_READ_READY);
    return nullptr;
}

int CNFile::Read(void* buf, unsigned int len, bool& eof) {
    eof = false;
    if (!Buffered()) {
        if (!m_device) return 0;
        unsigned int total = 0;
        while (total < len) {
            int n = m_device->Read(static_cast<char*>(buf) + total, len - total);
            if (n < 0) {
                Post(MSG_ERROR);
                break;
            }
            if (n == 0) {
                eof = true;
                break;
            }
            total += static_cast<unsigned int>(n);
        }
        return static_cast<int>(total);
    }
    if (waiting_read_message()) return 0;
    if (!buf || len == 0) {
        Post(MSG_ERROR);
        return 0;
    }
    // A fill is under way, so the position's data is not there yet; MSG_READ_READY follows it.
    if (reading()) return 0;
    CGuard g(m_io_mutex);
    if (m_cur_read) {
        CNFileBuf* b = m_cur_read;
        bool keep = m_read_end == m_position && b->TryLock();
        if (keep && !b->Maps(m_position)) {
            b->UnLock();
            keep = false;
        }
        // This was just a test of the mapping; the copy loop claims the buffer again.
        if (keep) b->UnLock();
        if (!keep) m_cur_read = nullptr;
    }
    char* p = static_cast<char*>(buf);
    unsigned int total = 0;
    while (total < len) {
        CNFileBuf* b = m_cur_read;
        // Claimed anew for each copy. If someone else has it, the search starts over for the
        // position.
        if (b && !b->TryLock()) b = m_cur_read = nullptr;
        if (!b) b = m_cur_read = find_read_buffer();
        // A fill has been started or the reader told to retry, so what was copied so far is
        // returned.
        if (!b) break;
        bool usedUp = false, end = false;
        unsigned int n = b->Read(p + total, len - total, usedUp, end, m_position);
        b->UnLock();
        if (usedUp) m_cur_read = nullptr;
        m_position += n;
        m_read_end = m_position;
        total += n;
        if (end) eof = true;
        if (n == 0 || end) break;
    }
    return static_cast<int>(total);
}

int CNFile::Seek(int64_t offset, int whence) {
    if (!Buffered()) return m_device ? m_device->Seek(offset, whence) : -1;
    CGuard g(m_io_mutex);
    // Moves just the logical position. The device is positioned per buffer when it is flushed or
    // filled.
    m_position = whence == SEEK_CUR ? m_position + offset : offset;
    m_cur_read = m_cur_write = nullptr;
    submit_dirty_buffers();
    CFileThread::RegisterEvent(this, FILE_FLUSH, 1);
    return 0;
}

int CNFile::Stat(NFile_Info* info) {
    if (!info) return -1;
    CGuard g(m_io_mutex);
    // Open has normally stored the information already, and that copy is handed out; the device is
    // asked when the stored ctime is 0.
    if (m_info.ctime == 0 && m_device) {
        int rc = m_device->Stat(&m_info);
        if (rc != 0) return rc;
    }
    *info = m_info;
    return 0;
}

// Returns the number of buffers written, 0 when none was submitted, or -1 on failure. It uses the
// shared m_flush_list, so handle_write_file lets one flush run at a time.
int CNFile::flush_once(long long retry) {
    unsigned int n = 0;
    for (unsigned int i = 0; i < m_buf_count; ++i) {
        int t = m_bufs[i]->GetSubmitType();
        if (t == CNFileBuf::SUBMIT_WRITE_KEEP || t == CNFileBuf::SUBMIT_WRITE_RELEASE)
            m_flush_list[n++] = m_bufs[i];
    }
    // Ascending file order makes the device seek forward, and blocks that extend the file are
    // written from its lower end up.
    std::sort(m_flush_list, m_flush_list + n,
              [](const CNFileBuf* a, const CNFileBuf* b) { return a->m_file_offset < b->m_file_offset; });
    for (unsigned int k = 0; k < n; ++k) {
        CNFileBuf* b = m_flush_list[k];
        bool failed = m_device->Seek(b->m_file_offset, SEEK_SET) != 0;
        unsigned int done = 0;
        while (!failed && done < b->m_buf_offset) {
            int w = m_device->Write(b->m_data + done, b->m_buf_offset - done);
            // A device that takes nothing would never finish: count it as
            // a failure instead of looping.
            if (w <= 0)
                failed = true;
            else
                done += static_cast<unsigned int>(w);
        }
        if (failed) {
            // The unwritten buffers stay dirty but must not stay locked, or
            // every later writer would be refused for good.
            (void)retry;
            return -1;
        }
        // A released buffer loses its mapping and gives its block back to the pool; a kept one
        // stays mapped as a clean copy. Both are unlocked after that.
        if (b->GetSubmitType() == CNFileBuf::SUBMIT_WRITE_RELEASE) {
            b->Reset();
            b->Free();
        } else {
            b->m_dirty = false;
        }
        b->UnLock();
    }
    return static_cast<int>(n);
}

bool CNFile::any_write_submitted() {
    for (unsigned int i = 0; i < m_buf_count; ++i) {
        int t = m_bufs[i]->GetSubmitType();
        if (t == CNFileBuf::SUBMIT_WRITE_KEEP || t == CNFileBuf::SUBMIT_WRITE_RELEASE) return true;
    }
    return false;
}

int CNFile::handle_write_file(long long retry) {
    // A flush event that finds another flush running is dropped, so the
    // running one goes on until nothing submitted is left, also after it
    // has given up its flag.
    bool reported = false;
    for (int pass = 0; pass < 64; ++pass) {
        {
            CGuard g(m_flush_mutex);
            if (m_flushing) return pass == 0 ? 0 : 1;
            m_flushing = true;
        }
        bool failed = false;
        // Repeats because writers may submit more buffers while a round is writing. The counts of
        // 64 bound both loops.
        for (int round = 0; round < 64 && !failed; ++round) {
            int n = flush_once(retry);
            failed = n < 0;
            if (n == 0) break;
        }
        if (failed) {
            // Every submitted buffer is released, dirty, so that writers
            // are not refused for good; their bytes go out with a later flush.
            for (unsigned int i = 0; i < m_buf_count; ++i) {
                int t = m_bufs[i]->GetSubmitType();
                if (t == CNFileBuf::SUBMIT_WRITE_KEEP || t == CNFileBuf::SUBMIT_WRITE_RELEASE)
                    m_bufs[i]->UnLock();
            }
            if (!reported) {
                NF_LOG(NF_WARN, kSrc, "this:%p flush of file failed\n", static_cast<void*>(this));
                {
                    // The writer waiting for room is told of the failure instead.
                    CGuard g(m_msg_mutex);
                    m_want_write_msg = false;
                }
                Post(MSG_ERROR);
                reported = true;
            }
        }
        {
            CGuard g(m_flush_mutex);
            m_flushing = false;
        }
        // Looks again after the flag is down: a buffer submitted after the last round, whose event
        // met the raised flag and was dropped, would otherwise stay locked.
        if (!any_write_submitted()) break;
    }
    // After a failure the event is finished: the failure is reported, and
    // repeating it would only repeat the report.
    if (reported) return 1;
    if (retry == 1) {
        bool post = false;
        {
            CGuard g(m_msg_mutex);
            // Taken and cleared in one locked step, so one wait leads to one message, posted after
            // the mutex is released.
            post = m_want_write_msg;
            m_want_write_msg = false;
        }
        if (post) Post(MSG_WRITE_READY);
    }
    return 1;
}

int CNFile::handle_read_file() {
    if (!m_buf_count) return 1;
    bool filled = false, failed = false;
    for (unsigned int i = 0; i < m_buf_count; ++i) {
        CNFileBuf* b = m_bufs[i];
        if (b->GetSubmitType() != CNFileBuf::SUBMIT_FILL) continue;
        // After one failure the remaining fills are released too, so no submitted buffer stays
        // locked.
        if (failed || !b->Malloc() || m_device->Seek(b->m_file_offset, SEEK_SET) != 0) {
            b->Reset();
            b->UnLock();
            failed = true;
            continue;
        }
        unsigned int got = 0;
        // A device may return less than asked, so reading goes on until the block is full or 0
        // marks the end of the file.
        while (got < b->m_capacity) {
            int r = m_device->Read(b->m_data + got, b->m_capacity - got);
            if (r < 0) {
                failed = true;
                break;
            }
            if (r == 0) {
                b->m_eof = true;
                break;
            }
            got += static_cast<unsigned int>(r);
        }
        if (failed) {
            b->Reset();
            b->UnLock();
            continue;
        }
        b->m_buf_offset = got;
        b->m_dirty = false;
        // Unlocked before the message is posted, so a reader that reacts at once can claim it.
        b->UnLock();
        filled = true;
    }
    if (failed) {
        // The reader must not wait for a fill that will not come.
        {
            CGuard g(m_read_mutex);
            m_read_ahead = false;
        }
        {
            CGuard g(m_msg_mutex);
            m_want_read_msg = false;
        }
        Post(MSG_ERROR);
        return 1;
    }
    if (filled) {
        {
            CGuard g(m_read_mutex);
            // Both read flags are cleared before the message, or Read would still refuse the
            // receiver's next call.
            m_read_ahead = false;
        }
        bool post = false;
        {
            CGuard g(m_msg_mutex);
            post = m_want_read_msg;
            m_want_read_msg = false;
        }
        if (post) Post(MSG_READ_READY);
    }
    return 1;
}

int CNFile::handle_close_file() {
    // The close is the file's last event, so no flush runs beside it. A
    // buffer that a failed flush let go dirty after the close had submitted
    // what it found (or that was busy in that flush when the close looked)
    // still holds the caller's data: it goes out now, not with the buffers.
    if (Buffered()) {
        submit_dirty_buffers();
        if (any_write_submitted()) handle_write_file(1);
    }
    CNetHandler::Close();
    return 1;
}

void CNFile::CloseNow() { CNetHandler::Close(); }

void CNFile::Close() {
    if (!Buffered()) {
        CloseNow();
        return;
    }
    {
        CGuard g(m_io_mutex);
        // Forgets the current buffers, since the flush takes over the dirty ones.
        m_cur_read = m_cur_write = nullptr;
        submit_dirty_buffers();
    }
    if (CFileThread::GetFileThreadState() == 0) {
        // The file threads are gone: write out and close here.
        handle_write_file(1);
        CloseNow();
        return;
    }
    // The flush is registered ahead of the close, so that buffered data goes out before the file
    // is taken down.
    CFileThread::RegisterEvent(this, FILE_FLUSH, 1);
    CFileThread::RegisterEvent(this, FILE_CLOSE, 1);
}

// Last step of the file's life: buffers go first, then the device, then the object, which must not
// be used afterwards. Buffers are discarded unwritten here, so the flush has to be done by now.
int CNFile::handle_close(CNetHandler*) {
    DeleteBuffers();
    if (m_device) m_device->Close();
    m_device = nullptr;
    delete this;
    return -1;
}

}  // namespace NetFramework
}  // namespace Tarsk
