// A save killed at each of its file steps, and cut by a power cut at each,
// and read back as the next start reads it.
//
// A program that links this library (kbtestfilesteps) defines open, write,
// fsync, rename, unlink and their kin itself: every library of the process
// (Qt, SQLite, the client's own) reaches the C library's through them, with
// no preloading. They count the operations the process makes below the
// folder it watches, and end it (SIGKILL) just before or just after the Nth.
// The programs a watched process starts (an archiver) load the same calls
// (LD_PRELOAD of kbtestfilestepspreload): their steps are counted among the
// save's, and a kill among them ends the save too.
//
// Each run is a child process forked from the test, which must hold no
// other thread then (the runs check it). A killed process is no power cut:
// its children count a sync below the folder but leave the disk's flush
// out. A power cut is modelled from the save's traced steps instead
// (FileStepsModel.h). The test process itself never loads the stored data,
// so that each child starts as a fresh process would.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace kbtest {

// One file operation below the watched folder: "open", "write", "fsync",
// "rename", "unlink", "mkdir", "rmdir", "truncate", "link" or "symlink", on a
// path relative to the folder ("from -> to" for a rename or a link).
struct FileStep {
    std::string op;
    std::string path;
    bool failed = false;  // the call returned an error
};

// A call that fails with error, without being made: the first (once) or
// every call of op whose path holds part ("from -> to" for a rename), or is
// part (whole), after the first skip such calls, which are made; or, with
// step, the step of that number (1-based, counted as a table counts them),
// whatever it is.
struct Refusal {
    std::string op;
    std::string part;
    int error = 0;
    bool once = false;
    bool whole = false;
    int skip = 0;
    int step = 0;
};

// A save path: how its old data is made, the save itself, and what the next
// start reads. Each runs in a child process whose current folder is an
// application folder of its own; nextStart describes what it found as text
// (the data, and what the user was told).
struct SavePath {
    std::function<void()> prepare;
    std::function<void()> save;
    std::function<std::string()> nextStart;
    // A child's time limit.
    int childMs = 60000;
    // Calls the save meets refused, in each of its runs: the way a save
    // takes where a file system refuses a call.
    std::vector<Refusal> refusals = {};
};

// What the next start found after a kill.
struct KillPoint {
    int step = 0;        // 1-based
    bool after = false;  // killed just after the step (else just before)
    FileStep op;
    std::string outcome;  // "old", "new", or the state found
};

// What the next start found after a power cut.
struct PowerCut {
    int step = 0;         // after this many steps
    std::string change;   // what the state keeps otherwise than the steps left it
    std::string outcome;  // "old", "new", or the state found
};

// The part of a table one case runs: the kill points whose number modulo
// count is index, and the power-cut states so shared out by where they are
// made (every case's trace of the save holds them in the same places). An
// index of -1 runs none of them: the table then holds the save's steps and
// its old and new states alone.
struct Share {
    int index = 0;
    int count = 1;
};

struct KillTable {
    std::string error;  // not empty: the table could not be made
    std::string oldState;
    std::string newState;
    std::vector<FileStep> steps;  // the whole save's steps, in order
    std::vector<KillPoint> points;
    // The states a power cut may leave, each other than any kill leaves
    // (all of the table, in this share or not), and those of this share
    // read back.
    int powerCutStates = 0;
    std::vector<PowerCut> cuts;
    // What a power cut could still undo once the save is over: a file
    // renamed before it was synced, a name made, renamed or removed in a
    // folder not synced afterwards, a file written and not synced by the
    // end. SQLite's shared-memory index ("-shm"), which holds nothing
    // durable, is not looked at.
    std::vector<std::string> unsynced;
    int runs = 0;  // child processes run
};

// Runs the save once whole (for its steps and the new state), then once
// killed at each kill point, each time from the old data, and reads every
// result back with nextStart; then makes, from the old data and the whole
// save's traced steps, the states a power cut may leave (FileStepsModel.h:
// after every step, nothing unsynced kept, and each unsynced change of a
// name kept alone; where a sync or the end follows, each such change lost
// alone, and each file's unsynced writes lost whole or in part), and reads
// each back too. The kill points are just before the first step and
// just after each step: killed just before any other step, the folder is as
// it was just after the one before. A save whose steps differ from run to
// run, or whose trace does not account for the folder it left, gives an
// error.
KillTable KillAtEveryStep(const SavePath& path, Share share = Share());

// Runs body in a child process whose current folder is folder, killed just
// after its first step of the op whose path holds part. false when it was
// not killed there.
bool RunKilledAfter(const std::string& folder, const std::string& op, const std::string& part,
                    const std::function<void()>& body, int ms = 60000);

// Runs fn in a child process whose current folder is folder; what it
// returned, or "" with error set when it did not end well.
std::string RunInChild(const std::string& folder, const std::function<std::string()>& fn, std::string& error,
                       int ms = 60000);

// RunInChild, with those calls refused.
std::string RunRefusingInChild(const std::string& folder, const std::vector<Refusal>& refusals,
                               const std::function<std::string()>& fn, std::string& error, int ms = 60000);

// What the table shows wrong, one text a fault: no table, a save that
// changed nothing (unless alwaysNew: the next start finishes the save
// whatever it finds, so both states are the new data), a kill point or a
// power cut after which the next start found neither the old data nor the
// new, a step a power cut could still undo. Empty when the save holds.
std::vector<std::string> Faults(const KillTable& table, bool alwaysNew = false);

// The table as lines of text, for the test's log.
std::string Describe(const KillTable& table, const std::string& title);

// A save whose step failed once: what the save told, and what the next
// start found.
struct FailedStep {
    int step = 0;  // 1-based
    FileStep op;
    int error = 0;
    std::string told;
    std::string outcome;  // "old", "new", or the state found
};

struct FailTable {
    std::string error;  // not empty: the table could not be made
    std::vector<FailedStep> points;
    int runs = 0;
};

// Runs the save once for each of the table's steps (of this share), from the
// old data, with that step failing: a write, an open, a new folder or link
// for want of space (ENOSPC), a sync with an I/O error (EIO), a rename or a
// removal refused (EACCES). told runs the save and says what it told the
// user; nextStart reads the folder back.
FailTable FailEachStep(const SavePath& path, const KillTable& table, const std::function<std::string()>& told,
                       Share share = Share());

// The failing-step table as lines of text: each step, its error, what the
// save told and what the next start found, and the counts.
std::string Describe(const FailTable& table, const KillTable& steps, const std::string& title);

// A save's tables as a parameterized test runs them, a share a case.
struct SaveTable {
    const char* name;
    SavePath (*path)();
    const char* title;
    int shares = 1;
    // The next start finishes the save whatever it finds (Faults).
    bool alwaysNew = false;
    // Not null: the failing-step table (FailEachStep) instead of the kill
    // table; it runs the save and says what it told, "done…" or "failed…".
    std::string (*told)() = nullptr;
};

struct TableShare {
    const SaveTable* table = nullptr;
    int index = 0;
};

// Every share of every table, one a case.
std::vector<TableShare> TableShares(const SaveTable* tables, size_t count);
// "<name>_<index>": the case's name.
std::string CaseName(const TableShare& share);
void PrintTo(const TableShare& share, std::ostream* out);

// Runs the case's share: the table as text on out, and what it shows wrong
// (Faults; in a failing-step table, a next start that did not find what the
// save told: the old data after "failed…", the new after "done…"). The kill
// table in *kill when asked.
std::vector<std::string> RunShare(const TableShare& share, std::ostream& out, KillTable* kill = nullptr);

// The number of threads of this process.
int ThreadCount();

}  // namespace kbtest
