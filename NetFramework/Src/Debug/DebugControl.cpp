/*
 * Keeps the process-wide trace settings and a table from thread id to the handler recorded for
 * that thread, and prints both on request. Threads record their handler through SetThreadHandler,
 * while the dump functions walk the table under the same sm_map_mutex. The simple switches are
 * atomics read without that lock; the descriptor set and the thread table need it.
 * SockTraceSelected combines the switches and the set to decide whether a trace line is written,
 * and it does not wait for the lock.
 */
#include "Debug/DebugControl.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <typeinfo>

#include "Core/NetHandler.h"
#include "Core/NetLog.h"
#include "Infra/Thread.h"

namespace Tarsk {
namespace NetFramework {

static const char* kSrc = "Src/Debug/DebugControl";

std::atomic<int> CDebugControl::sm_debug_level{4};
std::atomic<bool> CDebugControl::sm_sock_on{false};
std::atomic<int> CDebugControl::sm_sock_level{0};
std::atomic<bool> CDebugControl::sm_sock_dump_all{false};
std::set<int> CDebugControl::sm_sock_set;
std::map<uint64_t, struct_thread_info> CDebugControl::sm_thread_map;
Tarsk::Infra::CMutex CDebugControl::sm_map_mutex;

#define DBG_LOG(...) NF_LOG(CDebugControl::sm_debug_level.load(), kSrc, __VA_ARGS__)

void CDebugControl::ShowSockDumpRule() {
    DBG_LOG(
        "<NetFrameWork Debug>--------------------------- socket debug info ----------------------------\n");
    DBG_LOG("<NetFrameWork Debug> sm_sock_on    = %s .\n", sm_sock_on.load() ? "true" : "false");
    int level = sm_sock_level.load();
    if (level == 2)
        DBG_LOG("<NetFrameWork Debug> sm_sock_level = more .\n");
    else if (level == 1)
        DBG_LOG("<NetFrameWork Debug> sm_sock_level = mid .\n");
    else if (level == 0)
        DBG_LOG("<NetFrameWork Debug> sm_sock_level = less .\n");
    else
        DBG_LOG("<NetFrameWork Debug> sm_sock_level = unkown %d .\n", level);
    if (sm_sock_dump_all.load()) {
        DBG_LOG("<NetFrameWork Debug> sm_sock_fd    = all .\n");
    } else {
        char text[128] = {};
        bool any = false;
        if (sm_map_mutex.tryEnter()) {
            size_t used = 0;
            for (int fd : sm_sock_set) {
                // snprintf returns the length it wanted, not what it wrote, so used can pass the
                // end of text. With used at 125, descriptor 1234 asks for 5 characters and used
                // becomes 130; this test then ends the loop before sizeof(text) - used can wrap
                // around.
                if (used >= sizeof(text) - 1) break;
                int n = snprintf(text + used, sizeof(text) - used, "%d ", fd);
                if (n < 0) break;
                used += static_cast<size_t>(n);
                any = true;
            }
            sm_map_mutex.leave();
        }
        if (any)
            DBG_LOG("<NetFrameWork Debug> sm_sock_fd    = %s .\n", text);
        else
            DBG_LOG("<NetFrameWork Debug> sm_sock_fd    = none .\n");
    }
    DBG_LOG(
        "<NetFrameWork Debug>--------------------------------------------------------------------------\n");
}

// The switches go first: with sm_sock_on false, SockTraceSelected refuses every descriptor even
// when a busy lock leaves the set uncleared.
void CDebugControl::ResetSockDumpRule() {
    sm_sock_on = false;
    sm_sock_level = 0;
    sm_sock_dump_all = false;
    if (sm_map_mutex.tryEnter()) {
        sm_sock_set.clear();
        sm_map_mutex.leave();
    }
}

// Holds the lock for the whole walk because SetThreadHandler needs it too: no thread can swap its
// entry while this reads the object behind the pointer. An only of 0 selects every entry.
static void DumpEntries(uint64_t only, bool withHandler, const char* header) {
    CDebugControl::sm_map_mutex.enter();
    DBG_LOG("%s", header);
    int printed = 0;
    for (const auto& e : CDebugControl::sm_thread_map) {
        if (only != 0 && e.first != only) continue;
        std::string name;
        Tarsk::Infra::CThreadManager::instance()->getThreadNameByID(e.first, name);
        ++printed;
        if (!withHandler) {
            DBG_LOG("<NetFrameWork Debug>---- thread[%lu], name[%s]\n", static_cast<unsigned long>(e.first),
                    name.c_str());
        } else if (e.second.handler) {
            DBG_LOG("<NetFrameWork Debug>---- thread[%lu], name[%s], module[%s], obj_id[%ld]\n",
                    static_cast<unsigned long>(e.first), name.c_str(), typeid(*e.second.handler).name(),
                    e.second.handler->GetID());
        } else {
            DBG_LOG("<NetFrameWork Debug>---- thread[%lu], name[%s], module[NULL]\n",
                    static_cast<unsigned long>(e.first), name.c_str());
        }
    }
    if (only != 0 && printed == 0)
        DBG_LOG("<NetFrameWork Debug>---- thread[%lu] not found\n", static_cast<unsigned long>(only));
    CDebugControl::sm_map_mutex.leave();
}

void CDebugControl::DumpThreadModALL() {
    DumpEntries(0, true,
                "<NetFrameWork Debug>----------------------- thread module info ------------------------\n");
}

void CDebugControl::DumpThreadModInfo(uint64_t tid) {
    DumpEntries(tid, true,
                "<NetFrameWork Debug>----------------------- thread module info ------------------------\n");
}

void CDebugControl::DumpThreadInfoALL() {
    DumpEntries(0, false,
                "<NetFrameWork Debug>----------------------- thread info ------------------------\n");
}

bool CDebugControl::SockTraceSelected(int fd, int minDetail) {
    if (!sm_sock_on.load() || sm_sock_level.load() < minDetail) return false;
    if (sm_sock_dump_all.load()) return true;
    // A busy lock counts as selected, so contention can cost an extra trace line but does not
    // block the caller.
    if (!sm_map_mutex.tryEnter()) return true;
    bool in = sm_sock_set.count(fd) != 0;
    sm_map_mutex.leave();
    return in;
}

void CDebugControl::SetThreadHandler(CNetHandler* h) {
    uint64_t tid = Tarsk::Infra::CThread::getCurrentThreadID();
    sm_map_mutex.enter();
    // operator[] creates the entry on a thread's first call. Setting null later keeps the entry,
    // so an idle thread still appears in the dumps.
    sm_thread_map[tid].handler = h;
    sm_map_mutex.leave();
}

void CDebugControl::AddTraceFd(int fd) {
    sm_map_mutex.enter();
    sm_sock_set.insert(fd);
    sm_map_mutex.leave();
}

}  // namespace NetFramework
}  // namespace Tarsk
