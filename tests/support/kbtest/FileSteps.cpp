// The runs of a save (see FileSteps.h): whole and traced, killed at each
// step, and cut by the power cuts its trace allows, each read back by a
// next start of its own.
#include "kbtest/FileSteps.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <set>
#include <sstream>
#include <tuple>

#include "kbtest/FileStepsHooks.h"
#include "kbtest/FileStepsModel.h"
#include "kbtest/TempDir.h"
#include "kbtest/Wait.h"

namespace kbtest {
namespace {

namespace fs = std::filesystem;
using steps::Digest;
using steps::FirstDifference;
using steps::ReadTree;
using steps::Tree;
using steps::WriteTree;

constexpr int kExitDone = 0;
// Differs from the 1 that the bodies return when they cannot watch, so that StatusText tells the
// two apart.
constexpr int kExitNoFolder = 3;

// Waits for a forked child; its wait status, or -1 when it outlived ms (it
// is then killed).
int WaitStatus(pid_t pid, int ms) {
    // A pidfd becomes readable when the process ends, so poll sleeps until then without reaping
    // it. Where the call is not available, the branch below polls with WNOWAIT, which leaves the
    // status for the final waitpid as well.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        pollfd ready{pidfd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, ms);
        ::close(pidfd);
        // 0 is the time running out and a negative value a failed poll; the kill keeps the waitpid
        // below from blocking on a child that goes on.
        if (polled <= 0) ::kill(pid, SIGKILL);
    } else if (!WaitUntil([&] { return ::waitpid(pid, nullptr, WNOHANG | WNOWAIT | __WALL) != 0; }, ms)) {
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return status;
}

// Runs body in a forked child whose current folder is folder; the child
// ends with body's exit code. The wait status, or -1.
int InChild(const std::string& folder, int ms, const std::function<int()>& body) {
    // Text still buffered at the fork would be copied into the child and written twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // _exit keeps the child from running the test program's exit handlers and static
        // destructors.
        if (::chdir(folder.c_str()) != 0) ::_exit(kExitNoFolder);
        const int code = body();
        // _exit does not flush stdio, so what body printed is written out here.
        std::fflush(nullptr);
        ::_exit(code);
    }
    return WaitStatus(pid, ms);
}

// The sign is tested first because -1 is no wait status and the macros would read bits out of it.
bool ExitedWell(int status) { return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == kExitDone; }
// Only SIGKILL counts: a crash by another signal, or a body that ran to its end without meeting
// the kill point, is not taken for the planned kill.
bool Killed(int status) { return status >= 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }

std::string StatusText(int status) {
    if (status < 0) return "no end in time";
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "exit " + std::to_string(WEXITSTATUS(status));
}

bool CopyFolder(const std::string& from, const std::string& to) {
    std::error_code error;
    // Emptied first, so that nothing an earlier run left in the target mixes with the copy.
    RemoveTree(to);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    return !error;
}

// What a watched child is to do beside its body.
struct Watching {
    std::string shared;  // the file its processes share
    int killAt = 0;      // 0: never
    // The kill comes after step killAt instead of before it.
    bool after = false;
    std::string trace;  // the prefix of its processes' trace files; "": none
    // The other way to give the kill point, by operation and part instead of by number;
    // RunKilledAfter sets both and leaves killAt at 0.
    std::string killOp;
    std::string killPart;
    // These do not travel in the shared file: Watch hands them to steps::SetRefusals.
    std::vector<Refusal> refusals;
};

void CopyText(char* to, size_t size, const std::string& text) {
    // strncpy writes no terminating zero when text fills the buffer, so the last byte is set by
    // hand; a longer text is cut.
    std::strncpy(to, text.c_str(), size - 1);
    to[size - 1] = '\0';
}

// Watches the current folder from here on (and the programs this process
// starts); false when it cannot.
bool Watch(const Watching& w) {
    // The current folder becomes the watched root, so this must run in the child after InChild has
    // changed into the folder.
    char cwd[4096];
    if (::getcwd(cwd, sizeof(cwd)) == nullptr) return false;
    // KillAtEveryStep uses one path for all its runs; truncating it keeps the settings and counts
    // of the run before from carrying over.
    const int fd = ::open(w.shared.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // The file must have the structure's size before it is used: touching a mapped page beyond the
    // end of the file raises SIGBUS.
    const bool sized = ::ftruncate(fd, sizeof(steps::Shared)) == 0;
    void* map = sized ? ::mmap(nullptr, sizeof(steps::Shared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                      : MAP_FAILED;
    ::close(fd);
    if (map == MAP_FAILED) return false;
    // Constructs the structure inside the mapping. As the mapping is shared, the values stay in
    // the file after munmap, where Attach finds them by the file's name.
    auto* shared = new (map) steps::Shared();
    shared->killAt = w.killAt;
    shared->killAfter = w.after ? 1 : 0;
    // The watched child itself, as opposed to the programs it starts.
    shared->killPid = ::getpid();
    shared->traced = w.trace.empty() ? 0 : 1;
    // The slash at the end keeps neighbours such as "run.shared" and "run.result" from beginning
    // like the root "run/".
    CopyText(shared->root, sizeof(shared->root), std::string(cwd) + "/");
    CopyText(shared->trace, sizeof(shared->trace), w.trace);
    CopyText(shared->killOp, sizeof(shared->killOp), w.killOp);
    CopyText(shared->killPart, sizeof(shared->killPart), w.killPart);
    ::munmap(map, sizeof(steps::Shared));
    steps::SetRefusals(w.refusals);
    ::setenv(steps::kEnvironment, w.shared.c_str(), 1);
#ifdef KBTEST_FILESTEPS_PRELOAD
    ::setenv("LD_PRELOAD", KBTEST_FILESTEPS_PRELOAD, 1);
#endif
    // Comes last, when the shared file holds all its settings.
    return steps::Attach(w.shared);
}

void Unwatch() {
    steps::Detach();
    ::unsetenv(steps::kEnvironment);
    ::unsetenv("LD_PRELOAD");
}

// fn's text from a child, through a file beside the folder.
std::string TextFromChild(const std::string& folder, const std::function<std::string()>& fn, int ms,
                          const std::vector<Refusal>& refusals, std::string& error) {
    // The forked child has its own memory, so its text has to come back through a file. That lies
    // beside the folder, not in it, to leave the folder's contents as fn left them; one from an
    // earlier call is removed first.
    const std::string resultFile = folder + ".result";
    ::unlink(resultFile.c_str());
    const int status = InChild(folder, ms, [&] {
        Watching w;
        w.shared = folder + ".shared";
        w.refusals = refusals;
        if (!Watch(w)) return 1;
        std::string text = fn();
        // Watching ends before the result is written, so that write is not one of the watched
        // steps.
        Unwatch();
        return WriteFile(resultFile, text) ? kExitDone : 1;
    });
    // fn may well answer with an empty text, so callers tell a failure by error, not by the text.
    // A success leaves error as it was.
    if (!ExitedWell(status)) {
        error = "the child ended with " + StatusText(status);
        return std::string();
    }
    return ReadFile(resultFile);
}

// The next start's reading of folder, or an empty text with error set.
std::string NextStart(const SavePath& path, const std::string& folder, std::string& error) {
    // Passes no refusals, not even path.refusals: the next start reads on a disk that works. It
    // may itself change the folder, so whoever needs the folder as the save left it must read it
    // before this call.
    return TextFromChild(folder, path.nextStart, path.childMs, {}, error);
}

// Every process's trace of the run, in the order of the steps.
bool ReadTraces(const std::string& base, std::vector<steps::Record>& records) {
    std::vector<std::tuple<int, int, size_t, steps::Record>> all;
    for (const std::string& name : List(base, "trace.")) {
        // Skips the six characters of "trace."; what follows is the pid of the process that wrote
        // the file.
        const int pid = std::atoi(name.c_str() + 6);
        const std::string bytes = ReadFile(base + "/" + name);
        size_t at = 0;
        while (at + sizeof(steps::RecordHead) <= bytes.size()) {
            steps::Record r;
            std::memcpy(&r.head, bytes.data() + at, sizeof(r.head));
            at += sizeof(r.head);
            const size_t size = r.head.pathSize + size_t{r.head.path2Size} + r.head.dataSize;
            // A record whose paths or data are cut short makes the whole trace unreadable, as does
            // a piece of a head left over after the loop.
            if (at + size > bytes.size()) return false;
            r.pid = pid;
            r.fd = r.head.fd;
            r.path.assign(bytes, at, r.head.pathSize);
            r.path2.assign(bytes, at + r.head.pathSize, r.head.path2Size);
            r.data.assign(bytes, at + r.head.pathSize + r.head.path2Size, r.head.dataSize);
            at += size;
            // A note goes after the step whose number it carries.
            all.emplace_back(r.head.index, r.head.note, all.size(), std::move(r));
        }
        if (at != bytes.size()) return false;
    }
    // Merges the processes' files: by step number, then steps before notes, then the order of
    // reading. Step 4 of one process, a note carrying 4 and step 5 of another process come out in
    // that order.
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
        return std::tie(std::get<0>(a), std::get<1>(a), std::get<2>(a)) <
               std::tie(std::get<0>(b), std::get<1>(b), std::get<2>(b));
    });
    records.clear();
    for (auto& item : all) records.push_back(std::move(std::get<3>(item)));
    return true;
}

// A failed write or truncate does not count, so it neither continues nor ends a run of writes that
// PowerCutStates folds into one.
bool IsDataStep(const steps::Record& r) {
    return r.head.failed == 0 && (r.head.op == steps::kWrite || r.head.op == steps::kTruncate);
}

FileStep StepOf(const steps::Record& r) {
    FileStep step{steps::OpName(r.head.op), r.path, r.head.failed != 0};
    if (r.head.op == steps::kRename || r.head.op == steps::kLink) step.path += " -> " + r.path2;
    return step;
}

// The model of the save's trace: every power-cut state that no kill
// leaves, in order, and what a power cut could still undo at the end; the
// error when the trace does not account for the folder the save left.
std::string PowerCutStates(const Tree& old, const Tree& left, const std::vector<steps::Record>& records,
                           std::vector<steps::CutState>& states, std::vector<std::string>& unsynced) {
    steps::Model model(old);
    // Collects the digests of the old tree and of the tree after every step. Those are what a kill
    // leaves, and the kill points read them back already.
    std::set<std::uint64_t> seen{Digest(old)};
    std::vector<steps::CutState> candidates;
    int step = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const steps::Record& r = records[i];
        const bool isStep = r.head.note == 0;
        // Counts from 1 and leaves notes out, as table.steps does, so a cut's step number can be
        // looked up there.
        if (isStep) ++step;
        std::string why;
        // Notes are played too, since the model may need them, but no cut is made after one.
        if (!model.Play(r, why)) return "the trace cannot be played: " + why;
        if (!isStep) continue;
        seen.insert(Digest(model.Now()));
        // A cut between two writes of a file keeps less of them than a cut
        // after the second, with the same names and the same synced data:
        // only the last cut of a run of writes is made.
        size_t next = i + 1;
        while (next < records.size() && records[next].head.note != 0) ++next;
        // With writes at steps 5, 6 and 7 by one process to one path, steps 5 and 6 are passed
        // over and only the cuts after 7 are made. Another path, another process or another kind
        // of step in between ends the run.
        if (next < records.size() && IsDataStep(records[next]) && IsDataStep(r) &&
            records[next].path == r.path && records[next].pid == r.pid)
            continue;
        const bool beforeSync = next == records.size() || records[next].head.op == steps::kFsync;
        for (steps::CutState& cut : model.Cuts(step, beforeSync)) candidates.push_back(std::move(cut));
    }
    // Checks the model against the real folder. Were a change missing from the trace, the cut
    // states would be built on a folder that never existed.
    const std::string difference = FirstDifference(model.Now(), left);
    if (!difference.empty()) return "the trace does not account for the folder the save left: " + difference;
    unsynced = model.Unsynced();
    states.clear();
    // Filtered only after the whole walk, so that a candidate equal to the state after a later
    // step is dropped too. Of equal candidates the first, with the lowest step, stays.
    for (steps::CutState& cut : candidates)
        if (seen.insert(Digest(cut.tree)).second) states.push_back(std::move(cut));
    return std::string();
}

// Makes the save's old data in base/old, as a run of the save's own
// (a child); the error, or "" when it was made.
std::string MakeOldData(const SavePath& path, const TempDir& base, int& runs) {
    // fork copies only the calling thread; a lock that another thread held at that moment would
    // stay locked in the child for good.
    if (ThreadCount() != 1) return "the test process runs other threads: a forked child would miss them";
    const std::string old = base / "old";
    // The scratch path is tested first: with an empty one the folder would be made at the root of
    // the file system.
    if (base.path().empty() || ::mkdir(old.c_str(), 0700) != 0) return "no scratch folder";
    // Run in a child so that whatever prepare leaves in memory is gone before the later children
    // are forked from this process.
    const int status = InChild(old, path.childMs, [&] {
        path.prepare();
        return kExitDone;
    });
    ++runs;
    return ExitedWell(status) ? std::string() : "making the old data ended with " + StatusText(status);
}

// "new" is tested first, so where the next start always finishes the save and both states are
// equal, the outcome reads "new". A state that is neither is returned whole, for the report to
// show.
std::string Outcome(const std::string& state, const KillTable& table) {
    return state == table.newState ? "new" : state == table.oldState ? "old" : state;
}

}  // namespace

bool RunKilledAfter(const std::string& folder, const std::string& op, const std::string& part,
                    const std::function<void()>& body, int ms) {
    return Killed(InChild(folder, ms, [&] {
        Watching w;
        w.shared = folder + ".shared";
        w.killOp = op;
        w.killPart = part;
        // A child that cannot watch exits with 1 and one whose body runs to its end with 0; both
        // make the result false, as only the kill counts.
        if (!Watch(w)) return 1;
        body();
        return kExitDone;
    }));
}

std::string RunInChild(const std::string& folder, const std::function<std::string()>& fn, std::string& error,
                       int ms) {
    return TextFromChild(folder, fn, ms, {}, error);
}

std::string RunRefusingInChild(const std::string& folder, const std::vector<Refusal>& refusals,
                               const std::function<std::string()>& fn, std::string& error, int ms) {
    return TextFromChild(folder, fn, ms, refusals, error);
}

// /proc/self/task holds one entry for each thread.
int ThreadCount() { return static_cast<int>(List("/proc/self/task").size()); }

namespace {

// The failure a step meets on a full, failing or refusing disk.
int ErrorFor(const FileStep& step) {
    if (step.op == "fsync") return EIO;
    if (step.op == "rename" || step.op == "unlink" || step.op == "rmdir") return EACCES;
    return ENOSPC;
}

}  // namespace

// Needs the steps and the old and new states of a KillAtEveryStep run on the same path. For each
// step of its share it restores the old data, runs told with that one step refused, and then reads
// the folder back with a next start.
FailTable FailEachStep(const SavePath& path, const KillTable& table, const std::function<std::string()>& told,
                       Share share) {
    FailTable result;
    if (!table.error.empty()) {
        result.error = table.error;
        return result;
    }
    TempDir base("failsteps");
    const std::string old = base / "old";
    const std::string run = base / "run";
    result.error = MakeOldData(path, base, result.runs);
    if (!result.error.empty()) return result;
    for (size_t i = 0; i < table.steps.size(); ++i) {
        const int step = static_cast<int>(i) + 1;
        // Steps count from 1: with a count of 3, index 0 takes steps 3, 6, 9 and index 1 takes 1,
        // 4, 7.
        if (step % share.count != share.index) continue;
        if (!CopyFolder(old, run)) {
            result.error = "cannot copy the old data";
            return result;
        }
        FailedStep point{step, table.steps[i], ErrorFor(table.steps[i]), std::string(), std::string()};
        Refusal refusal;
        refusal.error = point.error;
        // Refused a single time, so that what the save does afterwards, such as cleaning up, meets
        // a working disk.
        refusal.once = true;
        refusal.step = step;
        // told takes the place of path.save here: it makes the save and answers what the save
        // reported.
        point.told = TextFromChild(run, told, path.childMs, {refusal}, result.error);
        ++result.runs;
        if (!result.error.empty()) return result;
        const std::string state = NextStart(path, run, result.error);
        ++result.runs;
        if (!result.error.empty()) return result;
        point.outcome = Outcome(state, table);
        result.points.push_back(point);
    }
    return result;
}

std::string Describe(const FailTable& table, const KillTable& steps, const std::string& title) {
    std::ostringstream text;
    text << title << ": " << table.points.size() << " of " << steps.steps.size() << " steps failing once, "
         << table.runs << " runs\n";
    if (!table.error.empty()) text << "  error: " << table.error << '\n';
    // Counts old, new and neither, in this order.
    int found[3] = {0, 0, 0};
    for (const FailedStep& p : table.points) {
        const bool whole = p.outcome == "old" || p.outcome == "new";
        ++found[whole ? (p.outcome == "new" ? 1 : 0) : 2];
        std::string told = p.told;
        // Keeps each step on one line of the report.
        std::replace(told.begin(), told.end(), '\n', ' ');
        text << "  " << p.step << ' ' << p.op.op << ' ' << p.op.path << " (" << std::strerror(p.error)
             << "): told \"" << told << "\"; next start: " << (whole ? p.outcome : "NEITHER") << '\n';
    }
    text << "  failing steps read back: " << found[0] << " old, " << found[1] << " new, " << found[2]
         << " neither\n";
    return text.str();
}

std::vector<TableShare> TableShares(const SaveTable* tables, size_t count) {
    std::vector<TableShare> shares;
    for (size_t t = 0; t < count; ++t)
        for (int i = 0; i < tables[t].shares; ++i) shares.push_back({&tables[t], i});
    return shares;
}

std::string CaseName(const TableShare& share) {
    return std::string(share.table->name) + "_" + std::to_string(share.index);
}

void PrintTo(const TableShare& share, std::ostream* out) {
    *out << share.table->name << ", share " << share.index;
}

// Without a told function it runs the kill points and power cuts of the share; with one it makes
// the share's steps fail instead. An empty result means that the share passed, and kill is filled
// in the first case only.
std::vector<std::string> RunShare(const TableShare& share, std::ostream& out, KillTable* kill) {
    const SaveTable& t = *share.table;
    const SavePath path = t.path();
    const Share part{share.index, t.shares};
    const std::string title = t.title + (t.shares > 1 ? " (share " + std::to_string(share.index + 1) +
                                                            " of " + std::to_string(t.shares) + ")"
                                                      : std::string());
    if (t.told == nullptr) {
        const KillTable table = KillAtEveryStep(path, part);
        out << Describe(table, title) << std::flush;
        if (kill) *kill = table;
        return Faults(table, t.alwaysNew);
    }
    // A remainder by 1 is always 0 and never equals -1, so this share selects no kill point and no
    // cut: only the list of steps and the old and new states are worked out.
    const KillTable steps = KillAtEveryStep(path, {-1, 1});
    const FailTable table = FailEachStep(path, steps, t.told, part);
    out << Describe(table, steps, title) << std::flush;
    if (!table.error.empty()) return {table.error};
    std::vector<std::string> faults;
    for (const FailedStep& p : table.points) {
        const bool failed = p.told.rfind("failed", 0) == 0;
        // What the save told must agree with what the next start finds: "failed" goes with "old"
        // and "done" with "new". An answer that starts with neither word is a fault whatever the
        // outcome.
        if (p.outcome == (failed ? "old" : "new") && (failed || p.told.rfind("done", 0) == 0)) continue;
        faults.push_back("step " + std::to_string(p.step) + " (" + p.op.op + ' ' + p.op.path +
                         ") failing, the save told \"" + p.told + "\", and the next start found:\n" +
                         p.outcome);
    }
    return faults;
}

// Works in an order that later parts depend on: the old state, one whole traced save for the steps
// and the new state, then the kill points, then the power cuts. Every save starts from a fresh
// copy of the old data, and an error ends the work with what has been gathered so far.
KillTable KillAtEveryStep(const SavePath& path, Share share) {
    KillTable table;
    TempDir base("killsteps");
    const std::string old = base / "old";
    const std::string run = base / "run";
    const auto fail = [&table](const std::string& why) {
        table.error = why;
        return table;
    };
    table.error = MakeOldData(path, base, table.runs);
    if (!table.error.empty()) return table;
    Tree oldTree;
    if (!ReadTree(old, oldTree)) return fail("cannot read the old data");
    if (!CopyFolder(old, run)) return fail("cannot copy the old data");
    // Read from a copy, so that base/old stays untouched for the runs to come.
    table.oldState = NextStart(path, run, table.error);
    ++table.runs;
    if (!table.error.empty()) return table;

    // The whole save, traced, for its steps and the new state.
    if (!CopyFolder(old, run)) return fail("cannot copy the old data");
    int status = InChild(run, path.childMs, [&] {
        Watching w;
        w.shared = base / "shared";
        w.trace = base / "trace";
        w.refusals = path.refusals;
        if (!Watch(w)) return 1;
        path.save();
        // Not reached in the killed runs further down, which therefore have no such call.
        Unwatch();
        return kExitDone;
    });
    ++table.runs;
    if (!ExitedWell(status)) return fail("the whole save ended with " + StatusText(status));
    std::vector<steps::Record> records;
    if (!ReadTraces(base.path(), records)) return fail("cannot read the save's trace");
    for (const steps::Record& r : records)
        if (r.head.note == 0) table.steps.push_back(StepOf(r));
    Tree left;
    // Must come before the next start below, which may change the folder that the trace has to
    // account for.
    if (!ReadTree(run, left)) return fail("cannot read the folder the save left");
    std::vector<steps::CutState> states;
    const std::string modelError = PowerCutStates(oldTree, left, records, states, table.unsynced);
    if (!modelError.empty()) return fail(modelError);
    table.newState = NextStart(path, run, table.error);
    ++table.runs;
    if (!table.error.empty()) return table;

    // Killed just before a step, the folder is as it was just after the
    // step before: the points are before the first step and after each.
    const int count = static_cast<int>(table.steps.size());
    // Three steps give four points: done 0 is a kill before step 1, and done 1 to 3 are kills
    // after steps 1 to 3. A save without steps gives none.
    for (int done = 0; done <= count && count > 0; ++done) {
        if (done % share.count != share.index) continue;
        // For done 0 and done 1 alike the step is 1; after tells them apart. Steps count from 1
        // and the vector from 0, hence the subtraction.
        KillPoint point{std::max(done, 1), done > 0, table.steps[static_cast<size_t>(std::max(done, 1)) - 1],
                        std::string()};
        if (!CopyFolder(old, run)) return fail("cannot copy the old data");
        status = InChild(run, path.childMs, [&] {
            Watching w;
            w.shared = base / "shared";
            w.killAt = point.step;
            w.after = point.after;
            w.refusals = path.refusals;
            if (!Watch(w)) return 1;
            path.save();
            return kExitDone;
        });
        ++table.runs;
        // The kill point came from the traced run; a save that takes fewer steps this time ends by
        // itself and is reported as an error.
        if (!Killed(status))
            return fail("the save killed at step " + std::to_string(point.step) + " ended with " +
                        StatusText(status) + " (its steps differ from run to run?)");
        const std::string state = NextStart(path, run, table.error);
        ++table.runs;
        if (!table.error.empty()) return table;
        point.outcome = Outcome(state, table);
        table.points.push_back(point);
    }

    // A power cut: the state is made as the model says, then read back.
    table.powerCutStates = static_cast<int>(states.size());
    for (size_t i = 0; i < states.size(); ++i) {
        // Shared out by where the state is made, which every share's trace
        // holds alike (a state's bytes may differ from run to run).
        if ((states[i].step * 7 + states[i].order) % share.count != share.index) continue;
        // Nothing of the killed run may remain, as the folder must hold exactly the modelled tree.
        RemoveTree(run);
        if (!WriteTree(run, states[i].tree)) return fail("cannot make the state of a power cut");
        const std::string state = NextStart(path, run, table.error);
        ++table.runs;
        if (!table.error.empty()) return table;
        // Holds the cuts of this share alone, whereas powerCutStates counts those of all shares.
        table.cuts.push_back({states[i].step, states[i].change, Outcome(state, table)});
    }
    return table;
}

std::vector<std::string> Faults(const KillTable& table, bool alwaysNew) {
    if (!table.error.empty()) return {table.error};
    std::vector<std::string> faults;
    // Without steps there are no kill points, and the table would pass without having tested
    // anything.
    if (table.steps.empty()) faults.push_back("the save made no file step");
    // A save that the next start always completes must show equal old and new states, and any
    // other save must show different ones; either mismatch is a fault.
    if (alwaysNew != (table.oldState == table.newState))
        faults.push_back(alwaysNew ? "the next start did not finish the save" : "the save changed nothing");
    // Added to each bad outcome, so that the text found can be compared with both whole states.
    const std::string states = "\n\nold:\n" + table.oldState + "\n\nnew:\n" + table.newState;
    for (const KillPoint& p : table.points) {
        if (p.outcome == "old" || p.outcome == "new") continue;
        faults.push_back("killed " + std::string(p.after ? "after" : "before") + " step " +
                         std::to_string(p.step) + " (" + p.op.op + ' ' + p.op.path +
                         "), the next start found:\n" + p.outcome + states);
    }
    for (const PowerCut& c : table.cuts) {
        if (c.outcome == "old" || c.outcome == "new") continue;
        // A cut's step counts from 1, so step 1 is element 0.
        const FileStep& s = table.steps[static_cast<size_t>(c.step) - 1];
        faults.push_back("a power cut after step " + std::to_string(c.step) + " (" + s.op + ' ' + s.path +
                         ") with " + c.change + ", the next start found:\n" + c.outcome + states);
    }
    for (const std::string& problem : table.unsynced)
        faults.push_back("a power cut could undo it: " + problem);
    return faults;
}

std::string Describe(const KillTable& table, const std::string& title) {
    std::ostringstream text;
    text << title << ": " << table.steps.size() << " steps, " << table.points.size() << " kill points, "
         << table.cuts.size() << " of " << table.powerCutStates << " power-cut states, " << table.runs
         << " runs\n";
    for (const KillPoint& p : table.points) {
        const bool whole = p.outcome == "old" || p.outcome == "new";
        text << "  " << (p.after ? "after  " : "before ") << p.step << ' ' << p.op.op << ' ' << p.op.path
             << (p.op.failed ? " (failed)" : "") << ": " << (whole ? p.outcome : "NEITHER") << '\n';
    }
    int whole[2] = {0, 0};
    for (const PowerCut& c : table.cuts) {
        // Cuts that read back whole are only counted; a line of its own goes to each that is
        // neither.
        if (c.outcome == "old" || c.outcome == "new") {
            ++whole[c.outcome == "new" ? 1 : 0];
            continue;
        }
        text << "  power cut after " << c.step << ", " << c.change << ": NEITHER\n";
    }
    // A share that was given no cuts prints no summary of them.
    if (!table.cuts.empty())
        text << "  power cuts read back: " << whole[0] << " old, " << whole[1] << " new, "
             << table.cuts.size() - static_cast<size_t>(whole[0] + whole[1]) << " neither\n";
    return text.str();
}

}  // namespace kbtest

#if defined(__SANITIZE_ADDRESS__)
// The runs fork the test process hundreds of times. The stack ASan keeps
// for every allocation makes each child copy, page by page, the record the
// parent holds of them, which doubles a run's time: none is kept. A fault is
// caught all the same; its report names where it happened, not where the
// memory was allocated. ASAN_OPTIONS still decides.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
    return "malloc_context_size=0";
}
#endif
