// File threads and buffered files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Core/FileThread.h"
#include "TestHandler.h"
#include "TestUtil.h"
#include "Tool/NFile.h"

using namespace Tarsk::NetFramework;
using kbtest::WaitUntil;
using nftest::Receiver;
using nftest::TestHandler;

namespace {

// What an in-memory device holds and how it behaves; outlives the device.
struct DevState {
    std::mutex m;
    std::string data;
    int64_t pos = 0;
    std::atomic<bool> blockWrites{false};
    std::atomic<int> writeMode{0};  // 0 normal, 1 takes nothing, 2 fails, 3 fails once
    std::atomic<int> entered{0};    // writes begun, blocked or not
    // Raised only after the wait on blockWrites, so it trails entered by the number of writes
    // being held.
    std::atomic<int> writes{0};
    std::atomic<bool> closed{false};
};

// Keeps the file's bytes in a DevState held through a shared_ptr. The device deletes itself when
// closed, and the test can still look at the state afterwards.
class MemDev : public CNStorDev_IF {
public:
    explicit MemDev(std::shared_ptr<DevState> st) : m_st(std::move(st)) {}
    int Open(const char*, const char*) override { return 0; }
    void Close() override {
        // Set before the delete, since m_st goes away with the object.
        m_st->closed = true;
        delete this;
    }
    int Write(const void* d, unsigned int len) override {
        ++m_st->entered;
        // The wait is bounded at 5000 sleeps, so a test that fails before it lifts the block
        // doesn't hang its file thread for good.
        for (int i = 0; i < 5000 && m_st->blockWrites.load(); ++i) Tarsk::Infra::CThread::sleep(1);
        ++m_st->writes;
        // The mode is read after the wait, so it is the mode in force when the block is lifted
        // that counts.
        if (m_st->writeMode == 1) return 0;
        if (m_st->writeMode == 2) return -1;
        int once = 3;
        // Turns 3 into 0 in one atomic step, so just one write fails even if two threads get here
        // together. A failed exchange overwrites once, which is why it is a local.
        if (m_st->writeMode.compare_exchange_strong(once, 0)) return -1;
        std::lock_guard<std::mutex> l(m_st->m);
        size_t at = static_cast<size_t>(m_st->pos);
        // Grows the data only when the write passes its end, and fills any gap with zeros. Two
        // bytes at position 131072 of a 131072 byte file make it 131074 long; a write further
        // inside replaces bytes and keeps the length.
        if (m_st->data.size() < at + len) m_st->data.resize(at + len, '\0');
        m_st->data.replace(at, len, static_cast<const char*>(d), len);
        m_st->pos += len;
        return static_cast<int>(len);
    }
    int Read(void* b, unsigned int len) override {
        std::lock_guard<std::mutex> l(m_st->m);
        size_t at = static_cast<size_t>(m_st->pos);
        // At or past the end nothing is read and 0 is returned. Near the end the count is cut: at
        // 131072 of 200000 bytes at most 68928 are left.
        if (at >= m_st->data.size()) return 0;
        size_t n = std::min<size_t>(len, m_st->data.size() - at);
        memcpy(b, m_st->data.data() + at, n);
        m_st->pos += static_cast<int64_t>(n);
        return static_cast<int>(n);
    }
    int Seek(int64_t off, int whence) override {
        std::lock_guard<std::mutex> l(m_st->m);
        // Any whence other than SEEK_CUR is taken as an absolute position.
        m_st->pos = whence == SEEK_CUR ? m_st->pos + off : off;
        return 0;
    }
    int Stat(NFile_Info* info) override {
        memset(info, 0, sizeof(*info));
        info->ctime = 1;
        return 0;
    }

private:
    std::shared_ptr<DevState> m_st;
};

// Byte i is (31 * i + seed) modulo 256, so seed 2 starts with 2, 33, 64. The sequence repeats
// after 256 bytes.
std::string Pattern(size_t n, int seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + static_cast<size_t>(seed)) & 0xff);
    return s;
}

// Adds a message receiver to the pool. It is closed first and deleted only after its close has
// been handled, and the pool is taken down last so that the close can still be carried out.
class FileFixture : public nftest::PoolFixture {
protected:
    void SetUp() override {
        nftest::PoolFixture::SetUp();
        recv = new Receiver();
    }
    void TearDown() override {
        recv->Close();
        WaitUntil([this] { return recv->closes.load() == 1; });
        delete recv;
        nftest::PoolFixture::TearDown();
    }
    Receiver* recv = nullptr;
};

// Sets up its own pool in place of FileFixture's, with file threads, so that an opened file gets
// four buffers. The teardown still goes through FileFixture, which expects recv to be set.
class BufferedFile : public FileFixture {
protected:
    void SetUp() override {
        Tarsk::NetFramework::CThreadPool::sm_daemon_sleep_ms = 20;
        Tarsk::NetFramework::CThreadPool::sm_daemon_wait_ms = 50;
        ASSERT_EQ(CreateThreadPool(0x80000000u | 4, 1), 0);
        recv = new Receiver();
        dev = std::make_shared<DevState>();
        // A device held blocked by the test is retried until the test lets it
        // go, however long a loaded machine keeps the test from doing so.
        savedRetryLimit = CFileThread::GetRetryLimit();
        CFileThread::SetRetryLimit(1000000);
    }
    void TearDown() override {
        // The limit is static and would otherwise stay at 1000000 for the tests that follow.
        CFileThread::SetRetryLimit(savedRetryLimit);
        FileFixture::TearDown();
    }
    int savedRetryLimit = 0;
    // The device writes to whatever dev points to at this moment, so a test that wants a fresh
    // state must replace dev first.
    CNFile* OpenFile() { return CNFile::Open(recv->GetID(), "mem", "w+", new MemDev(dev)); }
    // Close returns before the file threads have written the last data. Waiting for the device to
    // be closed is what allows a test to read dev->data without the lock afterwards. The file must
    // not be used after this call.
    void CloseFile(CNFile* f) {
        f->Close();
        ASSERT_TRUE(WaitUntil([this] { return dev->closed.load(); }));
    }
    std::shared_ptr<DevState> dev;
};

}  // namespace

// The buffer holds 131072 bytes and starts at file position 1000, so each position is turned into
// an offset by taking 1000 off. The fourth write starts at offset 130100, where 131072 - 130100 =
// 972 bytes still fit.
TEST(FileBuffer, WriteAndReadRules) {
    CNFileBuf b;
    ASSERT_NE(b.Malloc(), nullptr);
    b.m_file_offset = 1000;
    bool full = false, used = false, eof = false;
    std::string src = Pattern(140000, 1);
    struct {
        int64_t pos;
        unsigned int len;
        unsigned int want;
        bool full;
        unsigned int bufOffset;
    } writes[] = {
        {1000, 100, 100, false, 100},
        {1050, 10, 10, false, 100},  // rewrite inside: the end stays
        {1100, 130000, 130000, false, 130100},
        {1000 + 130100, 5000, 972, true, 131072},  // cut at the capacity
    };
    for (const auto& w : writes) {
        EXPECT_EQ(b.Write(src.data(), w.len, full, w.pos), w.want) << w.pos;
        EXPECT_EQ(full, w.full) << w.pos;
        EXPECT_EQ(b.m_buf_offset, w.bufOffset) << w.pos;
        EXPECT_TRUE(b.m_dirty);
    }
    // Marks the buffer as the last of the file. Reads then report eof when they reach its end, but
    // not before: the first one stops at offset 50 and reports neither flag.
    b.m_eof = true;
    char out[300];
    struct {
        int64_t pos;
        unsigned int len;
        unsigned int want;
        bool used, eof;
    } reads[] = {
        {1000, 50, 50, false, false},
        {1000 + 131000, 72, 72, true, true},
        {1000 + 131000, 200, 72, true, true},
        {1000 + 131072, 10, 0, true, true},
    };
    for (const auto& r : reads) {
        EXPECT_EQ(b.Read(out, r.len, used, eof, r.pos), r.want) << r.pos;
        EXPECT_EQ(used, r.used) << r.pos;
        EXPECT_EQ(eof, r.eof) << r.pos;
    }
    EXPECT_TRUE(b.TryLock());
    // The lock is not recursive: the same thread is refused a second time.
    EXPECT_FALSE(b.TryLock());
    b.Submit(CNFileBuf::SUBMIT_WRITE_RELEASE);
    EXPECT_EQ(b.GetSubmitType(), 3);
    // Unlocking also clears the submit type, so a buffer that can be taken carries no pending
    // request.
    b.UnLock();
    EXPECT_EQ(b.GetSubmitType(), 0);
    b.Reset();
    EXPECT_EQ(b.m_file_offset, -1);
    EXPECT_EQ(b.m_buf_offset, 0u);
    // A new pool starts with 64 nodes and this buffer took one, hence 63 as the lower bound.
    EXPECT_GE(CNFileBuf::Pool()->Size(), 63);
}

// The pool doesn't limit what is taken out: 300 pops succeed in a row although it starts with 64
// nodes. It limits what is kept, so of the 300 given back 43 are not held.
TEST(FileBuffer, PoolKeepsAtMost257) {
    CNBufPool pool;
    EXPECT_EQ(pool.Size(), 64);
    std::vector<buffer_node*> nodes;
    for (int i = 0; i < 300; ++i) nodes.push_back(pool.Pop());
    EXPECT_EQ(pool.Size(), 0);
    for (auto* n : nodes) pool.Push(n);
    EXPECT_EQ(pool.Size(), 257);
}

// With no pool running, an event is dropped without being queued, so even a null file is accepted
// here.
TEST(FileThreads, NothingQueuedWithoutThreads) {
    EXPECT_EQ(CFileThread::GetFileThreadState(), 0);
    CFileThread::RegisterEvent(nullptr, FILE_FLUSH, 0);
    EXPECT_EQ(CFileThread::RegisterMsg(), 0);
    EXPECT_FALSE(CFileThread::handle_file_io());
}

TEST_F(FileFixture, UnbufferedFileGoesToTheDevice) {
    // An array and not a literal, because mkstemp writes the chosen name into it. The descriptor
    // is closed at once, since the file is opened again by path.
    char path[] = "/tmp/nffileXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // A good path is not enough: the id must belong to a live receiver, and 0 and 5 do not.
    EXPECT_EQ(CNFile::Open(0, path, "w+"), nullptr);
    EXPECT_EQ(CNFile::Open(5, path, "w+"), nullptr);
    EXPECT_EQ(CNFile::Open(recv->GetID(), "/nonexistent/dir/file", "r"), nullptr);
    CNFile* f = CNFile::Open(recv->GetID(), path, "w+");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->BufferCount(), 0u);
    EXPECT_EQ(CNFileBuf::Pool(), nullptr);
    std::string data = Pattern(300000, 2);
    EXPECT_EQ(f->Write(data.data(), static_cast<unsigned int>(data.size())), 300000);
    EXPECT_EQ(f->Seek(0, SEEK_SET), 0);
    // Seeking from the end is refused and leaves the position at 0, which the full read below
    // depends on.
    EXPECT_EQ(f->Seek(0, SEEK_END), -1);
    std::string back(400000, '\0');
    bool eof = false;
    EXPECT_EQ(f->Read(&back[0], 400000, eof), 300000);
    EXPECT_TRUE(eof);
    back.resize(300000);
    EXPECT_EQ(back, data);
    NFile_Info info;
    EXPECT_EQ(f->Stat(&info), 0);
    EXPECT_STREQ(info.path, path);
    f->Close();
    unlink(path);
    // Created with new and ended by Close, with no delete of its own.
    CDefaultStorDev* d = new CDefaultStorDev();
    EXPECT_EQ(d->Open(nullptr, "r"), -1);
    d->Close();
}

// Holding the device keeps the buffers as Write left them, so they can be inspected. 300000 bytes
// are two full buffers of 131072 and a tail of 37856 that starts at 262144. The full ones are
// submitted at once, while the tail waits for more data or the close.
TEST_F(BufferedFile, WriteFillsBuffersAndFlushesInOrder) {
    CNFile* f = OpenFile();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->BufferCount(), 4u);
    dev->blockWrites = true;
    std::string data = Pattern(300000, 3);
    EXPECT_EQ(f->Write(data.data(), 300000), 300000);
    int submitted = 0;
    CNFileBuf* tail = nullptr;
    for (unsigned int i = 0; i < 4; ++i) {
        CNFileBuf* b = f->Buffer(i);
        // Found by file offset, so the test doesn't depend on which buffer index was used for
        // which part.
        if (b->m_file_offset == 262144) tail = b;
    }
    for (unsigned int i = 0; i < 4; ++i)
        if (f->Buffer(i)->m_dirty && f->Buffer(i) != tail) ++submitted;
    EXPECT_EQ(submitted, 2);
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(tail->m_buf_offset, 37856u);
    EXPECT_EQ(tail->GetSubmitType(), 0);
    EXPECT_EQ(f->Position(), 300000);
    dev->blockWrites = false;
    CloseFile(f);
    EXPECT_EQ(dev->data, data);
}

// Four full buffers of 131072 bytes wait on the held device, so there is no room for ten more.
// Such a write returns 0, not an error, and the writer is to try again after the message. Two
// refused writes still bring one message.
TEST_F(BufferedFile, WriterRefusedWhenAllBuffersBusyGetsMessage6) {
    CNFile* f = OpenFile();
    ASSERT_NE(f, nullptr);
    dev->blockWrites = true;
    std::string data = Pattern(4 * 131072, 4);
    EXPECT_EQ(f->Write(data.data(), static_cast<unsigned int>(data.size())), 4 * 131072);
    EXPECT_EQ(f->Write("0123456789", 10), 0);
    EXPECT_TRUE(f->waiting_write_message());
    EXPECT_EQ(f->Write("0123456789", 10), 0);  // still waiting for the message
    dev->blockWrites = false;
    ASSERT_TRUE(WaitUntil([this] { return recv->Count(CNFile::MSG_WRITE_READY) == 1; }));
    EXPECT_EQ(f->Write("0123456789", 10), 10);
    CloseFile(f);
    EXPECT_EQ(dev->data, data + "0123456789");
}

// A read that finds no data returns 0 and starts a fill, and the caller repeats it after the
// message. A single read doesn't cross a buffer: 149000 bytes are asked for, but only the 130072
// left in the first one are given. The second holds the last 68928 and brings eof.
TEST_F(BufferedFile, ReadStartsFillAndGetsMessage7) {
    dev->data = Pattern(200000, 5);
    CNFile* f = OpenFile();
    ASSERT_NE(f, nullptr);
    std::string out(150000, '\0');
    bool eof = false;
    EXPECT_EQ(f->Read(&out[0], 1000, eof), 0);
    ASSERT_TRUE(WaitUntil([this] { return recv->Count(CNFile::MSG_READ_READY) == 1; }));
    EXPECT_EQ(f->Read(&out[0], 1000, eof), 1000);
    EXPECT_EQ(out.substr(0, 1000), dev->data.substr(0, 1000));
    // The rest of the first buffer, then a fill for the second.
    int got = f->Read(&out[1000], 149000, eof);
    EXPECT_EQ(got, 131072 - 1000);
    EXPECT_FALSE(eof);
    ASSERT_TRUE(WaitUntil([this] { return recv->Count(CNFile::MSG_READ_READY) == 2; }));
    std::string rest(100000, '\0');
    EXPECT_EQ(f->Read(&rest[0], 100000, eof), 200000 - 131072);
    EXPECT_TRUE(eof);
    EXPECT_EQ(rest.substr(0, 200000 - 131072), dev->data.substr(131072));
    EXPECT_EQ(f->Seek(10, SEEK_SET), 0);
    EXPECT_EQ(f->Position(), 10);
    EXPECT_EQ(f->Read(nullptr, 10, eof), 0);
    ASSERT_TRUE(WaitUntil([this] { return recv->Count(CNFile::MSG_ERROR) == 1; }));
    CloseFile(f);
}

// Covers a device that accepts no bytes and one that fails. Fewer than ten writes are allowed
// although the retry limit is 1000000 here, so the flush must give up by itself and not through
// that limit.
TEST_F(BufferedFile, FlushEndsOnADeviceThatTakesNothingAndFreesItsBuffers) {
    for (int mode : {1, 2}) {
        dev = std::make_shared<DevState>();
        dev->writeMode = mode;
        // The receiver serves both rounds, so only an error beyond the earlier count belongs to
        // this one.
        int errorsBefore = recv->Count(CNFile::MSG_ERROR);
        CNFile* f = OpenFile();
        ASSERT_NE(f, nullptr);
        std::string data = Pattern(2 * 131072, 6);
        EXPECT_EQ(f->Write(data.data(), static_cast<unsigned int>(data.size())), 2 * 131072);
        ASSERT_TRUE(WaitUntil([&] { return recv->Count(CNFile::MSG_ERROR) > errorsBefore; })) << mode;
        // No buffer stays locked: every one can be taken again.
        ASSERT_TRUE(WaitUntil([&] {
            for (unsigned int i = 0; i < 4; ++i) {
                if (!f->Buffer(i)->TryLock()) return false;
                // Given back at once, so that the check itself doesn't hold a buffer the file
                // needs.
                f->Buffer(i)->UnLock();
            }
            return true;
        })) << mode;
        EXPECT_LT(dev->writes.load(), 10) << mode;
        // The data is still held; a working device gets it at the close.
        dev->writeMode = 0;
        EXPECT_EQ(f->Write("xy", 2), 2);
        CloseFile(f);
        EXPECT_EQ(dev->data, data + "xy") << mode;
    }
}

// A close that comes while a flush is on the device submits what it finds
// free; when that flush then fails, every buffer still holding data goes out
// at the close once the device takes it again: nothing written before the
// close is lost.
TEST_F(BufferedFile, DataHeldWhenAFlushFailsDuringTheCloseGoesOutAtTheClose) {
    dev->blockWrites = true;
    dev->writeMode = 3;
    CNFile* f = OpenFile();
    ASSERT_NE(f, nullptr);
    std::string data = Pattern(131072, 8);
    EXPECT_EQ(f->Write(data.data(), static_cast<unsigned int>(data.size())), 131072);
    // The flush must really be inside the device before the file is closed. Otherwise the close
    // could come first and the case under test would not arise.
    ASSERT_TRUE(WaitUntil([this] { return dev->entered.load() == 1; }))
        << "the flush of the full buffer never began";
    EXPECT_EQ(f->Write("xy", 2), 2);
    f->Close();
    // Lifted only after Close. The held write then fails, the mode falls back to 0 and the writes
    // after it succeed.
    dev->blockWrites = false;
    ASSERT_TRUE(WaitUntil([this] { return dev->closed.load(); })) << "the file never closed";
    std::lock_guard<std::mutex> l(dev->m);
    EXPECT_EQ(dev->data.size(), data.size() + 2);
    // Compared inside EXPECT_TRUE, so a failure prints the message and not 131074 bytes twice.
    EXPECT_TRUE(dev->data == data + "xy") << "the data the device holds differs from what was written";
}

namespace {

// A file whose file-thread work the test scripts.
struct Script {
    std::mutex m;
    std::vector<std::string> order;
    std::atomic<bool> hold{false};
    std::atomic<int> writeCalls{0};
    int writeResult = 1;
    void Add(const std::string& s) {
        std::lock_guard<std::mutex> l(m);
        order.push_back(s);
    }
};

// Replaces the file work with notes in a Script, which it doesn't own. The Script must therefore
// live until "close" has been noted.
class ScriptedFile : public CNFile {
public:
    explicit ScriptedFile(Script* s) : m_s(s) {}
    int handle_write_file(long long retry) override {
        ++m_s->writeCalls;
        for (int i = 0; i < 3000 && m_s->hold.load(); ++i) Tarsk::Infra::CThread::sleep(1);
        // Noted after the hold, so order shows when flushes finished and not when they began.
        m_s->Add("flush" + std::to_string(retry));
        return m_s->writeResult;
    }
    int handle_read_file() override { return 1; }
    int handle_close_file() override {
        // Noted first, because nothing of this object is used once the base class has handled the
        // close.
        m_s->Add("close");
        return CNFile::handle_close_file();
    }

private:
    Script* m_s;
};

}  // namespace

// The second round repeats everything after DestroyThreadPool, which shows that a new pool starts
// file threads again.
TEST(FileThreads, CloseWaitsForFlushesRetriesAreBoundedAndRestartStartsThreads) {
    Tarsk::NetFramework::CThreadPool::sm_daemon_sleep_ms = 20;
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(CreateThreadPool(0x80000000u | 2, 1), 0);
        ASSERT_EQ(CFileThread::GetFileThreadState(), 1) << round;
        Script s;
        s.hold = true;
        auto* f = new ScriptedFile(&s);
        CFileThread::RegisterEvent(f, FILE_FLUSH, 0);
        CFileThread::RegisterEvent(f, FILE_FLUSH, 0);
        CFileThread::RegisterEvent(f, FILE_CLOSE, 1);
        // Gives a close that failed to wait for the two held flushes time to run early and spoil
        // the order.
        Tarsk::Infra::CThread::sleep(20);
        s.hold = false;
        ASSERT_TRUE(WaitUntil([&] {
            std::lock_guard<std::mutex> l(s.m);
            return s.order.size() == 3;
        }));
        EXPECT_EQ(s.order[2], "close");

        Script r;
        r.writeResult = 0;
        int saved = CFileThread::GetRetryLimit();
        CFileThread::SetRetryLimit(5);
        auto* g = new ScriptedFile(&r);
        CFileThread::RegisterEvent(g, FILE_FLUSH, 1);
        CFileThread::RegisterEvent(g, FILE_FLUSH, 0);
        CFileThread::RegisterEvent(g, FILE_CLOSE, 1);
        ASSERT_TRUE(WaitUntil([&] {
            std::lock_guard<std::mutex> l(r.m);
            return !r.order.empty() && r.order.back() == "close";
        }));
        // The flush registered with 1 is called once and then retried 5 times, the limit set
        // above. The one registered with 0 is called a single time. The count is final here, as
        // the close comes after both.
        EXPECT_EQ(r.writeCalls.load(), 6 + 1);
        CFileThread::SetRetryLimit(saved);
        EXPECT_EQ(DestroyThreadPool(), 0);
        EXPECT_EQ(CFileThread::GetFileThreadState(), 0);
    }
}
