#include "Infra/Thread.h"

#include <errno.h>
#include <limits.h>
#include <sched.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "Infra/Log.h"
#include "Infra/Time.h"

namespace Tarsk {
namespace Infra {

CThread::CThread(const char* name, int priority, int /*policy*/, int stackSize)
    : m_name(name ? name : ""), m_priority(priority), m_stackSize(stackSize) {}

namespace {

// The kernel's structure of sched_setattr (first version, 48 bytes).
struct SchedAttr {
    uint32_t size;
    uint32_t policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtime;
    uint64_t deadline;
    uint64_t period;
};

// A kernel that schedules by virtual deadlines (Linux 6.12 and later) runs a
// woken thread at once when its deadline comes before the running one's; a
// shorter slice gives an earlier deadline, with the same share of time. The
// framework's threads wake for an event and answer it in a short turn, so
// they ask for short slices; older kernels ignore the request. The nice value
// is passed on unchanged.
void askForSlice(uint64_t sliceNs) {
    if (sliceNs == 0) return;
    errno = 0;
    int nice = getpriority(PRIO_PROCESS, 0);  // this thread's
    if (nice == -1 && errno != 0) return;
    SchedAttr attr;
    memset(&attr, 0, sizeof attr);
    attr.size = sizeof attr;
    attr.policy = SCHED_OTHER;
    attr.nice = nice;
    attr.runtime = sliceNs;
    syscall(SYS_sched_setattr, 0, &attr, 0u);  // refused: the default slice stays
}

// The slice (ns) a thread of the priority asks for; 0 keeps the default.
uint64_t sliceForPriority(int priority) {
    if (priority >= 127) return 300000;
    if (priority >= 64) return 1000000;
    return 0;
}

}  // namespace

CThread::~CThread() {
    // Subclasses stop the thread in their own destructor while their body is
    // still intact; this only catches the rest.
    destroyThread();
}

void* CThread::entry(void* arg) {
    CThread* self = static_cast<CThread*>(arg);
    uint64_t tid = getCurrentThreadID();
    self->m_tid.store(tid);
    // Linux limits thread names to 15 characters.
    std::string shortName = self->m_name.substr(0, 15);
    pthread_setname_np(pthread_self(), shortName.c_str());
    askForSlice(sliceForPriority(self->m_priority));
    CThreadManager::instance()->registerThread(tid, self->m_name);
    self->threadProc();
    CThreadManager::instance()->unregisterThread(tid);
    self->m_over.store(true);
    return nullptr;
}

bool CThread::createThread() {
    if (m_created.load()) return false;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (m_stackSize > 0) {
        size_t size = static_cast<size_t>(m_stackSize);
        if (size < static_cast<size_t>(PTHREAD_STACK_MIN)) size = PTHREAD_STACK_MIN;
        pthread_attr_setstacksize(&attr, size);
    }
    m_looping.store(true);
    m_over.store(false);
    int rc = pthread_create(&m_thread, &attr, &CThread::entry, this);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        m_looping.store(false);
        m_over.store(true);
        logFilter(LOG_ERROR, "Infra", "Src/Thread", "createThread", __LINE__, "",
                  "pthread_create %s failed: %d", m_name.c_str(), rc);
        return false;
    }
    m_created.store(true);
    return true;
}

bool CThread::cancelThread() {
    m_looping.store(false);
    return true;
}

bool CThread::destroyThread() {
    m_looping.store(false);
    if (!m_created.exchange(false)) return true;
    if (pthread_equal(pthread_self(), m_thread)) {
        pthread_detach(m_thread);
        return true;
    }
    return pthread_join(m_thread, nullptr) == 0;
}

bool CThread::looping() const { return m_looping.load(); }
bool CThread::isThreadOver() const { return m_over.load(); }

void CThread::setTimeout(int ms) {
    m_deadline.store(ms > 0 ? CTime::getCurrentMilliSecond() + static_cast<uint64_t>(ms) : 0);
}

bool CThread::isTimeout() const {
    uint64_t d = m_deadline.load();
    return d != 0 && CTime::getCurrentMilliSecond() >= d;
}

void CThread::sleep(int ms) {
    if (ms <= 0) return;
    struct timespec ts;
    ts.tv_sec = ms / 1000;
    ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0) {
    }
}

uint64_t CThread::getCurrentThreadID() { return static_cast<uint64_t>(syscall(SYS_gettid)); }

CThreadLite::CThreadLite(ThreadProc proc, const char* name, int priority, int policy, int stackSize)
    : CThread(name, priority, policy, stackSize), m_proc(std::move(proc)) {}

CThreadLite::~CThreadLite() { destroyThread(); }

void CThreadLite::threadProc() {
    if (m_proc) m_proc(*this);
}

namespace {
struct ThreadTable {
    std::mutex mutex;
    std::map<uint64_t, std::string> names;
};
ThreadTable& table() {
    static ThreadTable* t = new ThreadTable;  // outlives every thread
    return *t;
}
}  // namespace

CThreadManager* CThreadManager::instance() {
    static CThreadManager mgr;
    return &mgr;
}

bool CThreadManager::getThreadNameByID(uint64_t id, std::string& name) {
    ThreadTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.names.find(id);
    if (it == t.names.end()) return false;
    name = it->second;
    return true;
}

void CThreadManager::registerThread(uint64_t id, const std::string& name) {
    ThreadTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.names[id] = name;
}

void CThreadManager::unregisterThread(uint64_t id) {
    ThreadTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.names.erase(id);
}

}  // namespace Infra
}  // namespace Tarsk
