/*
 * Runs file reads, flushes and closes on a set of worker threads fed by one queue. RegisterEvent
 * queues an event and posts the semaphore; a worker takes it, calls the matching handler of the
 * file and then puts the event on the idle list for reuse. A count of unfinished events per file
 * lets a close wait until the others are done. Events that cannot finish yet go back to the tail
 * of the queue.
 */
#include "Core/FileThread.h"

#include "Core/NetLog.h"
#include "Debug/DebugControl.h"
#include "Tool/NFile.h"

namespace Tarsk {
namespace NetFramework {

static const char* kSrc = "Src/Core/FileThread";

std::atomic<unsigned int> CFileThread::m_threadnum{0};
Tarsk::Infra::CThreadLite** CFileThread::m_threadpool = nullptr;
Tarsk::Infra::CSemaphore CFileThread::m_Semaphore(0);
CNodeList CFileThread::m_file_event_list;
CNodeList CFileThread::m_idle_event_list;
Tarsk::Infra::CMutex CFileThread::m_life_mutex;
std::atomic<int> CFileThread::m_retry_limit{1000};

CNodeList::~CNodeList() {
    while (file_event* ev = PopTop()) delete ev;
}

// The count flag is set only when an event is first submitted. A requeued event is still in its
// file's count, and idle events belong to no file.
void CNodeList::Push(file_event* ev, bool count) {
    Tarsk::Infra::CGuard g(m_mutex);
    ev->next = nullptr;
    if (m_tail)
        m_tail->next = ev;
    else
        m_head = ev;
    m_tail = ev;
    if (count) ++m_counts[ev->file];
}

file_event* CNodeList::PopTop() {
    Tarsk::Infra::CGuard g(m_mutex);
    file_event* ev = m_head;
    if (!ev) return nullptr;
    m_head = ev->next;
    if (!m_head) m_tail = nullptr;
    ev->next = nullptr;
    return ev;
}

// Unlinks no event: it marks one of the file's events as finished. PopTop leaves the count alone,
// so an event being handled still counts until this call. The entry is erased at zero so that the
// map does not collect old file pointers.
void CNodeList::PopBottom(CNFile* file) {
    Tarsk::Infra::CGuard g(m_mutex);
    auto it = m_counts.find(file);
    if (it == m_counts.end()) return;
    if (--it->second <= 0) m_counts.erase(it);
}

int CNodeList::QuerySubmitNum(CNFile* file) {
    Tarsk::Infra::CGuard g(m_mutex);
    auto it = m_counts.find(file);
    return it == m_counts.end() ? 0 : it->second;
}

bool CNodeList::Empty() {
    Tarsk::Infra::CGuard g(m_mutex);
    return m_head == nullptr;
}

int CFileThread::CreateFileThread(unsigned int cpuNum) {
    Tarsk::Infra::CGuard g(m_life_mutex);
    if (m_threadpool) return 0;
    unsigned int n = 2 * (cpuNum ? cpuNum : 1);
    m_threadpool = new Tarsk::Infra::CThreadLite*[n];
    for (unsigned int i = 0; i < n; ++i) {
        m_threadpool[i] =
            new Tarsk::Infra::CThreadLite(&CFileThread::FileThreadProc, "NetFramework::FileThread");
        m_threadpool[i]->createThread();
    }
    // Set last: until it is nonzero, RegisterEvent drops events without reporting it.
    m_threadnum = n;
    return 0;
}

int CFileThread::DestroyFileThread() {
    Tarsk::Infra::CGuard g(m_life_mutex);
    if (!m_threadpool) return 0;
    unsigned int n = m_threadnum.load();
    // Cancel comes before the posts. Otherwise a worker could use up a post, see that it should
    // still loop and wait again, with no post left to wake it for destroyThread.
    for (unsigned int i = 0; i < n; ++i) m_threadpool[i]->cancelThread();
    for (unsigned int i = 0; i < n; ++i) m_Semaphore.post();
    for (unsigned int i = 0; i < n; ++i) {
        m_threadpool[i]->destroyThread();
        delete m_threadpool[i];
    }
    delete[] m_threadpool;
    m_threadpool = nullptr;
    // Work still queued (a close behind its flushes) runs here rather than
    // being lost; every retry is bounded, so this ends.
    while (handle_file_io()) {
    }
    // The loop above runs events without taking their posts. The leftovers are cleared so that
    // threads created later do not wake for nothing.
    while (m_Semaphore.tryPend() == 0) {
    }
    m_threadnum = 0;
    return 0;
}

int CFileThread::GetFileThreadState() { return m_threadnum.load() != 0 ? 1 : 0; }

void CFileThread::RegisterEvent(CNFile* file, FILE_MASK kind, long long argument) {
    if (m_threadnum.load() == 0) return;
    file_event* ev = m_idle_event_list.PopTop();
    if (!ev) ev = new file_event();
    ev->kind = kind;
    ev->argument = argument;
    ev->file = file;
    ev->retries = 0;
    m_file_event_list.Push(ev, true);
    m_Semaphore.post();
}

int CFileThread::RegisterMsg() {
    RegisterEvent(nullptr, FILE_IO_MSG, 0);
    return 0;
}

void CFileThread::SetRetryLimit(int n) { m_retry_limit = n > 0 ? n : 1; }
int CFileThread::GetRetryLimit() { return m_retry_limit.load(); }

void CFileThread::FileThreadProc(Tarsk::Infra::CThreadLite& self) {
    CDebugControl::SetThreadHandler(nullptr);
    while (self.looping()) {
        m_Semaphore.pend();
        // A post taken during shutdown may belong to an event; that event stays queued and is run
        // by DestroyFileThread.
        if (!self.looping()) break;
        handle_file_io();
    }
    uint64_t tid = Tarsk::Infra::CThread::getCurrentThreadID();
    CDebugControl::sm_map_mutex.enter();
    CDebugControl::sm_thread_map.erase(tid);
    CDebugControl::sm_map_mutex.leave();
}

bool CFileThread::handle_file_io() {
    file_event* ev = m_file_event_list.PopTop();
    if (!ev) return false;
    CNFile* file = ev->file;
    if (file) {
        bool again = false;
        int result = 1;
        CDebugControl::SetThreadHandler(file);
        // The count includes the close itself, hence the test against 1. With two flushes pending
        // it sees 3 and is requeued, until both have finished. Such a postponement does not add to
        // its retries.
        if (ev->kind == FILE_CLOSE) {
            // A close runs only as the file's last event.
            again = m_file_event_list.QuerySubmitNum(file) != 1;
            if (!again) result = file->handle_close_file();
        } else if (ev->kind == FILE_FILL) {
            result = file->handle_read_file();
        } else if (ev->kind == FILE_FLUSH) {
            result = file->handle_write_file(ev->argument);
        }
        CDebugControl::SetThreadHandler(nullptr);
        if (!again && result == 0 && ev->argument == 1) {
            // With a limit of 1, the first failure is requeued and the second gives up, so the
            // handler runs at most limit + 1 times.
            if (++ev->retries <= m_retry_limit.load()) {
                again = true;
            } else {
                NF_LOG(NF_ERROR, kSrc, "file:%p event kind %d given up after %d tries\n",
                       static_cast<void*>(file), static_cast<int>(ev->kind), ev->retries);
            }
        }
        if (again) {
            // This run used up one post, so the requeued event needs a new one.
            m_file_event_list.Push(ev, false);
            m_Semaphore.post();
            // Whatever the event waits for runs on another thread: give it
            // time instead of spinning on the queue.
            Tarsk::Infra::CThread::sleep(1);
            return true;
        }
    }
    // Kind 4 stands for an I/O message; in this framework they are delivered
    // on the receiver's pool, so there is nothing to do here.
    m_file_event_list.PopBottom(file);
    m_idle_event_list.Push(ev, false);
    return true;
}

}  // namespace NetFramework
}  // namespace Tarsk
