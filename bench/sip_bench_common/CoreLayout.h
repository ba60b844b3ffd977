// Where the SIP benchmarks run: the sipp processes on processors of their
// own and the server under test on the rest, the same for every server, and
// what a server actually ran there (its threads or processes and the
// processors they were allowed).
#pragma once

#include <dirent.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace sipbench {

// sipp stamps and paces from its own clock: when it competes with the
// server for processors, the top registration levels time sipp's turns as
// much as the server, and an idle processor shared with sipp hides part of
// the server's work from the ring latency. sipp spends about 28 us of CPU
// on a registration with digest, and against a server that answers at once
// four sipps offered 36,000/s on two processors, 59,000/s on three and
// 62,000/s on four: three in eight go to sipp (64,000/s is the top
// registration level), the rest to the server. With fewer than three
// processors sipp keeps one and the server the rest; with one processor
// everything shares it.
struct CoreLayout {
    bool apart = false;
    int all = 0;
    cpu_set_t load;
    cpu_set_t server;
};

// "0-1,4" for a set.
inline std::string cpuList(const cpu_set_t& set) {
    std::string out;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &set)) continue;
        int last = cpu;
        while (last + 1 < CPU_SETSIZE && CPU_ISSET(last + 1, &set)) ++last;
        if (!out.empty()) out += ",";
        out += std::to_string(cpu);
        if (last > cpu) out += "-" + std::to_string(last);
        cpu = last;
    }
    return out.empty() ? "none" : out;
}

// The layout over the processors this process may use, chosen once.
inline const CoreLayout& cores() {
    static const CoreLayout layout = [] {
        CoreLayout l;
        cpu_set_t allowed;
        CPU_ZERO(&l.load);
        CPU_ZERO(&l.server);
        if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return l;
        l.all = CPU_COUNT(&allowed);
        l.load = allowed;
        l.server = allowed;
        if (l.all < 2) return l;
        CPU_ZERO(&l.load);
        CPU_ZERO(&l.server);
        const int forLoad = std::max(1, 3 * l.all / 8);
        int taken = 0;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (!CPU_ISSET(cpu, &allowed)) continue;
            CPU_SET(cpu, taken++ < forLoad ? &l.load : &l.server);
        }
        l.apart = true;
        return l;
    }();
    return layout;
}

inline int serverCores() { return CPU_COUNT(&cores().server); }

// Children started and threads created within the scope by the calling
// thread keep the given processors (a child inherits its creator's set); the
// thread gets its own set back after.
class CpuScope {
public:
    explicit CpuScope(const cpu_set_t& set) {
        if (!cores().apart || sched_getaffinity(0, sizeof m_saved, &m_saved) != 0) return;
        m_applied = sched_setaffinity(0, sizeof set, &set) == 0;
    }
    ~CpuScope() {
        if (m_applied) sched_setaffinity(0, sizeof m_saved, &m_saved);
    }
    CpuScope(const CpuScope&) = delete;
    CpuScope& operator=(const CpuScope&) = delete;

private:
    bool m_applied = false;
    cpu_set_t m_saved;
};

// The layout's lines of the benchmark's output.
inline void printLayout() {
    const CoreLayout& l = cores();
    if (!l.apart) {
        printf("sipp_processors: %d processors (%s, shared with the servers: too few to keep them apart)\n",
               l.all, cpuList(l.load).c_str());
    } else {
        printf("sipp_processors: %d processors (%s, of the %d this benchmark may use)\n", CPU_COUNT(&l.load),
               cpuList(l.load).c_str(), l.all);
        printf("server_processors: %d processors (%s, each server in turn)\n", CPU_COUNT(&l.server),
               cpuList(l.server).c_str());
    }
    fflush(stdout);
}

// The fields of /proc/<pid>/stat after the command name, which may hold
// spaces and parentheses itself: "S 1 ..." from the state on; false when the
// process is gone.
inline bool statFields(pid_t pid, std::istringstream& fields) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(in, text);
    size_t close = text.rfind(')');
    if (close == std::string::npos) return false;
    fields.str(text.substr(close + 2));
    return true;
}

// The processes with their parents, from /proc.
inline std::map<pid_t, pid_t> processParents() {
    std::map<pid_t, pid_t> parents;
    DIR* d = opendir("/proc");
    if (!d) return parents;
    while (dirent* e = readdir(d)) {
        pid_t p = static_cast<pid_t>(atoi(e->d_name));
        std::istringstream fields;
        if (p <= 0 || !statFields(p, fields)) continue;
        std::string state;
        long long ppid = 0;
        fields >> state >> ppid;
        parents[p] = static_cast<pid_t>(ppid);
    }
    closedir(d);
    return parents;
}

// root and its live descendants.
inline std::vector<pid_t> processTree(pid_t root) {
    std::vector<pid_t> tree;
    if (root <= 0) return tree;
    std::map<pid_t, pid_t> parents = processParents();
    for (auto& p : parents)
        for (pid_t up = p.first; up > 1; up = parents.count(up) ? parents[up] : 0)
            if (up == root) {
                tree.push_back(p.first);
                break;
            }
    return tree;
}

// What a server ran: processes, threads by name, and the union of the
// processors they were allowed.
struct Census {
    int processes = 0;
    int threads = 0;
    std::map<std::string, int> names;
    std::string cpus;

    // "16 NetFramework0, 1 SipTU, ..." (most frequent first).
    std::string byName() const {
        std::multimap<int, std::string, std::greater<int>> order;
        for (auto& n : names) order.emplace(n.second, n.first);
        std::string out;
        for (auto& o : order) out += (out.empty() ? "" : ", ") + std::to_string(o.first) + " " + o.second;
        return out;
    }
};

inline Census census(pid_t root) {
    Census c;
    std::set<int> allowed;
    for (pid_t p : processTree(root)) {
        ++c.processes;
        std::string base = "/proc/" + std::to_string(p) + "/task";
        DIR* d = opendir(base.c_str());
        if (!d) continue;
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            std::string task = base + "/" + e->d_name;
            std::ifstream comm(task + "/comm");
            std::string name;
            std::getline(comm, name);
            ++c.threads;
            ++c.names[name];
            cpu_set_t set;
            CPU_ZERO(&set);
            if (sched_getaffinity(static_cast<pid_t>(atoi(e->d_name)), sizeof set, &set) == 0)
                for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
                    if (CPU_ISSET(cpu, &set)) allowed.insert(cpu);
        }
        closedir(d);
    }
    cpu_set_t all;
    CPU_ZERO(&all);
    for (int cpu : allowed) CPU_SET(cpu, &all);
    c.cpus = cpuList(all);
    return c;
}

}  // namespace sipbench
