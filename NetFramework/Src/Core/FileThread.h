#pragma once
// Threads that run blocking file work (flush, fill, close of buffered files)
// away from the pool workers.
#include <atomic>
#include <map>

#include "Infra/Mutex.h"
#include "Infra/Thread.h"

namespace Tarsk {
namespace NetFramework {

class CNFile;

enum FILE_MASK { FILE_FLUSH = 0, FILE_FILL = 1, FILE_CLOSE = 3, FILE_IO_MSG = 4 };

struct file_event {
    FILE_MASK kind;
    long long argument;  // 1: repeat until the work reports done
    CNFile* file;
    file_event* next;
    int retries;  // times the work was taken again
};

// Locked FIFO of events that counts, per file, the events not yet finished.
class CNodeList {
public:
    CNodeList() = default;
    ~CNodeList();
    CNodeList(const CNodeList&) = delete;
    CNodeList& operator=(const CNodeList&) = delete;

    void Push(file_event* ev, bool count);
    file_event* PopTop();
    void PopBottom(CNFile* file);
    int QuerySubmitNum(CNFile* file);
    bool Empty();

private:
    std::map<CNFile*, int> m_counts;
    Tarsk::Infra::CMutex m_mutex;
    file_event* m_head = nullptr;
    file_event* m_tail = nullptr;
};

class CFileThread {
public:
    static int CreateFileThread(unsigned int cpuNum);
    // Stops the threads, runs what is still queued on the caller's thread and
    // marks the threads as gone, so a later framework start makes new ones.
    static int DestroyFileThread();
    static int GetFileThreadState();
    static void RegisterEvent(CNFile* file, FILE_MASK kind, long long argument);
    static int RegisterMsg();

    // Handles one queued event; false when none was queued.
    static bool handle_file_io();
    // Times an event with argument 1 is taken again before it is given up.
    static void SetRetryLimit(int n);
    static int GetRetryLimit();

    static std::atomic<unsigned int> m_threadnum;

private:
    static void FileThreadProc(Tarsk::Infra::CThreadLite& self);

    static Tarsk::Infra::CThreadLite** m_threadpool;
    static Tarsk::Infra::CSemaphore m_Semaphore;
    static CNodeList m_file_event_list;
    static CNodeList m_idle_event_list;
    static Tarsk::Infra::CMutex m_life_mutex;
    static std::atomic<int> m_retry_limit;
};

}  // namespace NetFramework
}  // namespace Tarsk
