#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <set>

#include "Infra/Mutex.h"

namespace Tarsk {
namespace NetFramework {

class CNetHandler;

struct struct_thread_info {
    CNetHandler* handler;
};

// Process-wide switches of the framework's diagnostics.
class CDebugControl {
public:
    static std::atomic<int> sm_debug_level;
    static std::atomic<bool> sm_sock_on;
    static std::atomic<int> sm_sock_level;
    static std::atomic<bool> sm_sock_dump_all;
    static std::set<int> sm_sock_set;
    static std::map<uint64_t, struct_thread_info> sm_thread_map;
    static Tarsk::Infra::CMutex sm_map_mutex;

    static void ShowSockDumpRule();
    static void ResetSockDumpRule();
    static void DumpThreadModALL();
    static void DumpThreadModInfo(uint64_t tid);
    static void DumpThreadInfoALL();

    // Whether a trace line of the given minimum detail is written for fd.
    static bool SockTraceSelected(int fd, int minDetail);
    // Sets the calling reactor thread's entry (null while idle).
    static void SetThreadHandler(CNetHandler* h);
    static void AddTraceFd(int fd);
};

}  // namespace NetFramework
}  // namespace Tarsk
