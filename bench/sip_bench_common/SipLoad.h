// Load generation shared by the SIP benchmarks: sipp runs with bounded waits
// and their counts (on the load's processors), round-trip samples, the rate
// sweep that stops once more than 0.1 % of the calls fail, and kamailio as
// the reference server on loopback (a digest registrar that can also route
// to registered contacts) on the servers' processors.
#pragma once

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kbtest/Peers.h"

#include "BenchStats.h"
#include "CoreLayout.h"

namespace sipbench {

struct Load {
    long ok = 0;
    long failed = 0;
    double seconds = 0;
    std::vector<double> rttMs;

    double rate() const { return seconds > 0 ? static_cast<double>(ok) / seconds : 0; }
};

// The last number of the last line of sipp's final screen that holds label.
inline long lastColumn(const std::string& out, const std::string& label) {
    size_t at = out.rfind(label);
    if (at == std::string::npos) return -1;
    size_t end = out.find('\n', at);
    std::string line = out.substr(at, end - at);
    size_t bar = line.rfind('|');
    return bar == std::string::npos ? -1 : atol(line.c_str() + bar + 1);
}

// Round-trip samples of the runs in the current folder (sipp -trace_rtt); the files are removed.
inline std::vector<double> readRtt() {
    std::vector<double> v;
    DIR* d = opendir(".");
    if (!d) return v;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name.find("_rtt.csv") == std::string::npos) continue;
        std::ifstream in(name);
        std::string line;
        while (std::getline(in, line)) {
            // date_ms;date_sec;rtd1;rtd1_no... : the third field is the time in ms
            std::stringstream ss(line);
            std::string f1, f2, f3;
            if (std::getline(ss, f1, ';') && std::getline(ss, f2, ';') && std::getline(ss, f3, ';')) {
                char* endp = nullptr;
                double ms = strtod(f3.c_str(), &endp);
                if (endp != f3.c_str()) v.push_back(ms);
            }
        }
        unlink(name.c_str());
    }
    closedir(d);
    return v;
}

// sipp's start of traffic and its final statistics, as epoch seconds (its
// -trace_stat file: StartTime and CurrentTime of the last line, each
// "date<TAB>time<TAB>epoch"); {0, 0} when the file cannot be read.
inline std::pair<double, double> sippBusySpan(const std::string& statFile) {
    std::ifstream in(statFile);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    std::vector<std::string> fields;
    std::stringstream ss(last);
    std::string field;
    while (std::getline(ss, field, ';')) fields.push_back(field);
    auto epoch = [](const std::string& f) {
        size_t tab = f.rfind('\t');
        return tab == std::string::npos ? 0.0 : atof(f.c_str() + tab + 1);
    };
    if (fields.size() < 3 || fields[0] == "StartTime") return {0, 0};
    double start = epoch(fields[0]), end = epoch(fields[2]);
    if (start <= 0 || end <= start) return {0, 0};
    return {start, end};
}

// CPU seconds of this process's children that have ended and been reaped.
inline double reapedChildrenCpu() {
    rusage u{};
    if (getrusage(RUSAGE_CHILDREN, &u) != 0) return 0;
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// How many lines of a server's log hold each of the texts.
inline std::vector<long> linesHolding(std::istream& log, const std::vector<std::string>& texts) {
    std::vector<long> counts(texts.size(), 0);
    std::string line;
    while (std::getline(log, line))
        for (size_t i = 0; i < texts.size(); ++i)
            if (line.find(texts[i]) != std::string::npos) ++counts[i];
    return counts;
}

// At most 0.1 % of the calls failed.
inline bool acceptable(const Load& l) { return l.ok > 0 && l.failed * 1000 <= (l.ok + l.failed); }

using bench::Percentile;

struct SippRun {
    std::string target;    // "ip:port" of the server under test
    std::string scenario;  // scenario file
    int rate = 100;        // calls started per second
    long calls = 100;      // calls in all
    std::string localIp = "127.0.0.1";
    int localPort = 0;      // 0: a free one
    std::string injection;  // -inf file, if any
    bool rtt = false;       // collect the scenario's rtd samples
    int limit = 0;          // concurrent calls (0: twice the rate, at least 100)
    // sipp processes sharing the rate, the calls and the lines of the
    // injection file (each its own consecutive share), each on a free port.
    int sipps = 1;
    std::vector<std::string> extra;
    const char* label = "";  // for the progress line on stderr
};

// The lines of a SEQUENTIAL injection file in parts consecutive shares, as
// files "<path>.<i>"; their names.
inline std::vector<std::string> splitInjection(const std::string& path, int parts) {
    std::ifstream in(path);
    std::string head, line;
    std::getline(in, head);
    std::vector<std::string> lines;
    while (std::getline(in, line))
        if (!line.empty()) lines.push_back(line);
    std::vector<std::string> names;
    size_t from = 0;
    for (int i = 0; i < parts; ++i) {
        size_t to = lines.size() * static_cast<size_t>(i + 1) / static_cast<size_t>(parts);
        names.push_back(path + "." + std::to_string(i));
        std::ofstream out(names.back());
        out << head << "\n";
        for (; from < to; ++from) out << lines[from] << "\n";
    }
    return names;
}

// Runs the sipp clients of a load to their end (bounded by the expected time
// plus slack); the counts come from their final screens, calls they never
// finished count as failed. With several, the load is timed from the first
// one's first call to the last one's end.
inline Load runSipp(const SippRun& r) {
    const int parts = std::max(r.sipps, 1);
    int expectSeconds = static_cast<int>(r.calls / std::max(r.rate, 1)) + 1;
    std::vector<std::string> injections;
    if (!r.injection.empty())
        injections = parts > 1 ? splitInjection(r.injection, parts) : std::vector<std::string>{r.injection};
    std::vector<std::string> statFiles;
    std::vector<long> shares;
    std::vector<std::unique_ptr<kbtest::Child>> runs;
    const double sippCpuBefore = reapedChildrenCpu();
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < parts; ++i) {
        long calls = r.calls * (i + 1) / parts - r.calls * i / parts;
        int rate = std::max(r.rate / parts, 1);
        int port = r.localPort && parts == 1 ? r.localPort : kbtest::FreePort(kbtest::Proto::Udp);
        std::vector<std::string> args = {r.target,
                                         "-sf",
                                         r.scenario,
                                         "-r",
                                         std::to_string(rate),
                                         "-m",
                                         std::to_string(calls),
                                         "-l",
                                         std::to_string(r.limit ? r.limit : std::max(rate * 2, 100)),
                                         "-i",
                                         r.localIp,
                                         "-p",
                                         std::to_string(port),
                                         "-timeout",
                                         std::to_string(expectSeconds + 20) + "s",
                                         "-nostdin",
                                         "-recv_timeout",
                                         "5000"};
        if (!injections.empty()) {
            args.push_back("-inf");
            args.push_back(injections[i]);
        }
        // The rate is timed by sipp itself, from its first call to its last: the
        // process's own start and end (some 40 ms here) would otherwise weigh on
        // runs of a few hundred calls as much as the traffic.
        statFiles.push_back("sipp_stat_" + std::to_string(port) + ".csv");
        // sipp's socket takes 64 KB by default: at thousands of answers a second
        // it overflows now and then, and the one lost answer costs the run a
        // 500 ms retransmission, whichever server is measured.
        args.insert(args.end(), {"-buff_size", "4194304"});
        unlink(statFiles.back().c_str());
        args.insert(args.end(), {"-trace_stat", "-stf", statFiles.back(), "-fd", "3600"});
        if (r.rtt) {
            args.push_back("-trace_rtt");
            args.push_back("-rtt_freq");
            args.push_back("1");
        }
        args.insert(args.end(), r.extra.begin(), r.extra.end());
        shares.push_back(calls);
        CpuScope onLoadCpus(cores().load);
        runs.emplace_back(new kbtest::Child("sipp", args));
    }
    Load load;
    double first = 0, last = 0;
    bool timed = true;
    std::string failures;  // the final screens of the sipps that failed calls
    for (int i = 0; i < parts; ++i) {
        runs[i]->Wait((expectSeconds + 30) * 1000);
        std::pair<double, double> span = sippBusySpan(statFiles[i]);
        unlink(statFiles[i].c_str());
        if (parts > 1 && !injections.empty()) unlink(injections[i].c_str());
        if (span.first == 0) timed = false;
        if (i == 0 || span.first < first) first = span.first;
        last = std::max(last, span.second);
        std::string out = runs[i]->LogTail(20000);
        Load part;
        part.ok = std::max(lastColumn(out, "Successful call"), 0L);
        part.failed = std::max(lastColumn(out, "Failed call"), shares[i] - part.ok);
        load.ok += part.ok;
        load.failed += part.failed;
        if (!acceptable(part)) failures += out.substr(out.size() > 3000 ? out.size() - 3000 : 0) + "\n";
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double sippCpu = reapedChildrenCpu() - sippCpuBefore;
    load.seconds = timed ? last - first : wall;
    if (r.rtt) load.rttMs = readRtt();
    std::string scenario = r.scenario.substr(r.scenario.rfind('/') + 1);
    fprintf(stderr,
            "%s %s at %d/s%s: %ld ok, %ld failed in %.3f s (%.2f s with sipp's start and end; sipp's CPU "
            "%.2f s)\n",
            r.label, scenario.c_str(), r.rate,
            parts > 1 ? (" from " + std::to_string(parts) + " sipps").c_str() : "", load.ok, load.failed,
            load.seconds, wall, sippCpu);
    if (!acceptable(load)) fprintf(stderr, "%s", failures.c_str());
    return load;
}

// Raises the offered rate through rates until more than 0.1 % fail; the
// best throughput (successes per second of wall time) and its load. Each
// level should run against a fresh server: the transactions of one level
// live on for timer J (32 s over UDP) and would count against the next.
inline Load sweep(const std::vector<int>& rates, const std::function<bool(int, Load&)>& level,
                  double* bestRate) {
    Load best;
    *bestRate = 0;
    for (int rate : rates) {
        Load l;
        if (!level(rate, l) || !acceptable(l)) break;
        if (l.rate() > *bestRate) {
            *bestRate = l.rate();
            best = l;
        }
    }
    return best;
}

// kamailio as an operator who wanted speed would run it on what the
// benchmark grants each server: the processors of CoreLayout's server set
// (five of eight here), and memory, which is not short on a benchmark
// machine (the intercom server takes from the heap what it needs).
//  - One SIP worker per server processor. The routing never waits (the
//    location table is in shared memory, no database, no DNS, no
//    accounting), so a worker is either busy or idle: fewer workers leave
//    processors idle while the socket's queue grows, more only take turns
//    on the same processors. On five processors 8 and 10 workers reached
//    no more registrations/s than 5 (10,000 and 40,000 devices, up to
//    64,000/s offered) and spent more CPU per registration at 16,000/s;
//    at 12,800 calls/s 5 workers passed where 3 and 8 failed.
//  - 4096 MB of shared memory. Every transaction, with the request and the
//    answers it keeps until its wait timer ends (5 s), lives there: the
//    call levels use about 150 MB per 1,000 calls/s, 1.9 GB at 12,800/s, so
//    256 MB failed calls at 2,400/s and 1024 MB at 8,000/s ("could not
//    allocate shared memory"). 8192 MB used the same 1.9 GB at 12,800/s.
//    The pages are touched as they are first used (shm_force_alloc would
//    add seconds to every start for no measurable gain), as the intercom
//    server's heap is.
//  - kamailio's own 8 MB of private memory per process: a worker keeps
//    only the message it routes there; no allocation of it failed at any
//    level, and 32 MB did no better.
//  - The receive buffer the server under test asks for (maxbuffer, bytes;
//    kamailio's start-up probe would stop at 256 KB): a datagram the kernel
//    drops costs a 500 ms retransmission, whichever server drops it.
//  - Warnings and errors logged, as the intercom server's log level: no
//    line per message for either.
// Left different: REGISTER is answered without a transaction (save()
// replies statelessly), while the intercom server's stack keeps one for
// every request, as its design has it; kamailio loads only the modules its
// routing uses, while the intercom server runs whole.
struct KamailioSetup {
    kbtest::KamailioSize size;
    int recvBuffer = 4 << 20;
    int logLevel = 0;               // kamailio's L_WARN
    std::vector<std::string> args;  // more of its command line (to try other settings by hand)
};

// MB of memory the machine has (MemTotal), 0 when unknown.
inline long machineMemoryMb() {
    std::ifstream in("/proc/meminfo");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 9, "MemTotal:") == 0) return atol(line.c_str() + 9) / 1024;
    return 0;
}

// On a small machine the pool is at most half its memory, so that the
// kernel does not refuse the mapping.
inline KamailioSetup fastKamailio() {
    KamailioSetup s;
    s.size.workers = serverCores();
    const long half = machineMemoryMb() / 2;
    s.size.sharedMb = half > 0 && half < 4096 ? static_cast<int>(half) : 4096;
    return s;
}

// kamailio as a digest registrar (realm: the To domain, every password
// "secret"); with routing, other requests go to the registered contacts of
// their request URI (parallel forking when there are several), record-routed
// so that in-dialog requests pass through it as well.
inline std::string kamailioConfig(int port, bool routing, const KamailioSetup& setup) {
    std::string cfg =
        kbtest::KamailioConfigHead(
            port, setup.size.workers,
            {"tm", "sl", "pv", "maxfwd", "textops", "siputils", "auth", "usrloc", "registrar", "rr"},
            setup.logLevel) +
        (setup.recvBuffer > 0 ? "maxbuffer=" + std::to_string(setup.recvBuffer) + "\n" : std::string()) +
        "request_route {\n"
        "    if (is_method(\"REGISTER\")) {\n"
        "        if (!pv_www_authenticate(\"$td\", \"secret\", \"0\")) { www_challenge(\"$td\", \"0\"); "
        "exit; }\n"
        "        save(\"location\");\n        exit;\n    }\n";
    if (!routing) return cfg + "    sl_send_reply(\"404\", \"Not here\");\n}\n";
    return cfg +
           "    if (!mf_process_maxfwd_header(\"10\")) { sl_send_reply(\"483\", \"Too Many Hops\"); exit; }\n"
           "    if (is_method(\"CANCEL\")) { if (t_check_trans()) t_relay(); exit; }\n"
           "    if (is_method(\"ACK\") && t_check_trans()) { t_relay(); exit; }\n"
           "    if (has_totag() && loose_route()) { t_relay(); exit; }\n"
           "    if (is_method(\"INVITE\") && !has_totag()) record_route();\n"
           "    if (!lookup(\"location\")) { sl_send_reply(\"404\", \"Not Found\"); exit; }\n"
           "    if (!t_relay()) sl_reply_error();\n"
           "}\n";
}

// kamailio as the reference server, fresh for every start, on the servers'
// processors.
class ReferenceKamailio {
public:
    ReferenceKamailio(bool routing, const KamailioSetup& setup)
        : m_setup(setup),
          m_kamailio([routing, setup](int port) { return kamailioConfig(port, routing, setup); }, setup.size,
                     setup.args) {}
    // "127.0.0.1:port", or empty when it did not start.
    std::string start() {
        bool up = false;
        {
            CpuScope onServerCpus(cores().server);
            up = m_kamailio.Start();
        }
        if (up) return m_kamailio.Address();
        fprintf(stderr, "kamailio did not start:\n%s\n", m_kamailio.Log().c_str());
        return std::string();
    }
    // Stops it; what its log says about memory it could not get goes to stderr.
    void stop() {
        if (!m_kamailio.Running()) return;
        m_kamailio.Stop();
        std::istringstream log(m_kamailio.Log());
        std::vector<long> failed =
            linesHolding(log, {"could not allocate shared memory", "could not allocate private memory"});
        if (failed[0] || failed[1])
            fprintf(stderr, "kamailio: %ld allocations of shared memory and %ld of private memory failed\n",
                    failed[0], failed[1]);
    }
    pid_t pid() const { return m_kamailio.Pid(); }
    const KamailioSetup& setup() const { return m_setup; }

    // "kamailio_processes: ..." with what ran where and its memory, from a
    // running kamailio.
    std::string describe() const {
        Census c = census(m_kamailio.Pid());
        return "kamailio_processes: " + std::to_string(c.processes) + " processes on processors " + c.cpus +
               " (SIP workers on its UDP socket: " + std::to_string(m_setup.size.workers) +
               ", the rest its main, timer and helper processes; shared memory " +
               std::to_string(m_setup.size.sharedMb) + " MB, private " +
               (m_setup.size.privateMb > 0 ? std::to_string(m_setup.size.privateMb) : std::string("8")) +
               " MB each; receive buffer " + std::to_string(m_setup.recvBuffer) + " bytes)";
    }

private:
    KamailioSetup m_setup;
    kbtest::Kamailio m_kamailio;
};

}  // namespace sipbench
