/*
 * Keeps a table that maps command names to function pointers, together with the use count of the
 * R3 server. The table is built by the first registration, which here runs during static
 * initialization, and R3ServerExit drops it. R3ServerStart refuses each call, so EnableR3 fails
 * while the count is zero.
 */
#include "R3/R3Server.h"

#include <cstring>
#include <memory>

#include "Core/NetLog.h"
#include "Core/NetThread.h"
#include "Infra/Mutex.h"

namespace Tarsk {
namespace NetFramework {

static const char* kSrc = "Src/R3/R3Server";

std::atomic<int> r3_thread{0};

namespace {

Tarsk::Infra::CMutex& BoxMutex() {
    static Tarsk::Infra::CMutex m;
    return m;
}

// Function-local statics are built on first use, so registrations made by static initializers find
// the mutex and the box ready whatever the initialization order.
std::unique_ptr<TFuncBox>& Box() {
    static std::unique_ptr<TFuncBox> box;
    return box;
}

}  // namespace

// Returns -1 for a null function or name, a full box or a name already present, compared by text;
// the first registration stays in force.
int TFuncBox::Register(void* func, const char* name, const char* help) {
    if (!func || !name) return -1;
    if (count >= MAX_FUNCS) {
        NF_LOG(NF_ERROR, "Src/R3/R3Daemon", "this:%p CR3Daemon::Register func box full!\n",
               static_cast<void*>(this));
        return -1;
    }
    if (Find(name)) {
        NF_LOG(NF_ERROR, "Src/R3/R3Daemon", "this:%p TFuncBox::Register already exist!\n",
               static_cast<void*>(this));
        return -1;
    }
    entries[count++] = Entry{func, name, help};
    return 0;
}

const TFuncBox::Entry* TFuncBox::Find(const char* name) const {
    for (int i = 0; i < count; ++i)
        if (strcmp(entries[i].name, name) == 0) return &entries[i];
    return nullptr;
}

int R3Register(void* func, const char* name, const char* help) {
    Tarsk::Infra::CGuard g(BoxMutex());
    if (!Box()) Box().reset(new TFuncBox());
    return Box()->Register(func, name, help);
}

// The result points into the box, so it must not be used after R3ServerExit.
const TFuncBox::Entry* R3Lookup(const char* name) {
    Tarsk::Infra::CGuard g(BoxMutex());
    return Box() && name ? Box()->Find(name) : nullptr;
}

// The server would take commands from anyone on every interface without a
// login, so it is not built.
int R3ServerStart(unsigned short, const char*, bool) {
    NF_LOG(NF_INFO, kSrc, "R3 has been disable.\n");
    return -1;
}

int R3ServerExit() {
    Tarsk::Infra::CGuard g(BoxMutex());
    Box().reset();
    return 0;
}

void R3Printf(const char*, ...) {}

// r3_thread keeps the number as given while the trace flag keeps only zero or non-zero: 2 stores 2
// and true.
int _r3_cmd_threadpool(int on) {
    r3_thread = on;
    CNetThread::sm_r3_trace = on != 0;
    return 0;
}

int CNetThread::EnableR3() {
    Tarsk::Infra::CGuard g(sm_mutex);
    INFRA_ASSERT(sm_pub_pool_ref);
    if (sm_ref_r3 > 0) {
        ++sm_ref_r3;
        return 0;
    }
    if (R3ServerStart(42323, nullptr, true) < 0) {
        NF_LOG(NF_WARN, "Src/Core/NetThread", "R3ServerStart failed!!\n\n");
        return -1;
    }
    ++sm_ref_r3;
    return 0;
}

int CNetThread::DisableR3() {
    Tarsk::Infra::CGuard g(sm_mutex);
    INFRA_ASSERT(sm_pub_pool_ref);
    if (sm_ref_r3-- == 1) R3ServerExit();
    return 0;
}

namespace {
// The initializer does the registering. The function is stored as void*, so a caller must cast it
// back to R3CmdFunc.
const int kThreadpoolRegistered =
    R3Register(reinterpret_cast<void*>(&_r3_cmd_threadpool), "threadpool",
               "\xb5\xf7\xd5\xfb"
               "Thread\xb4\xf2\xd3\xa1\xbc\xb6\xb1\xf0(threadpool 0-\xb9\xd8\xb1\xd5\xa3\xac"
               "threadpool 1-\xb4\xf2\xd3\xa1)");
}  // namespace

}  // namespace NetFramework
}  // namespace Tarsk
