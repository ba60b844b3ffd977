// The inside of FileSteps.h: what the program's own file calls
// (FileStepsHooks.cpp) share with the harness that runs the saves
// (FileSteps.cpp), and with the copy of those calls that a child program
// of a save loads (kbtestfilestepspreload). Not for tests.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "kbtest/FileSteps.h"

namespace kbtest {
namespace steps {

// The operations a trace holds. Mode is no step: it changes no data, and
// only says which mode a file had.
enum Op : std::uint8_t {
    kOpen = 1,
    kWrite,
    kTruncate,
    kFsync,
    kRename,
    kLink,
    kUnlink,
    kRmdir,
    kMkdir,
    kSymlink,
    kMode,
};

const char* OpName(std::uint8_t op);

// What every process of one run (the save, and each program it starts)
// shares, in a file each maps: the steps are numbered across them, and
// any of them may be the one to end the run.
struct Shared {
    std::atomic<int> count;  // steps so far
    int killAt;              // 0: none
    int killAfter;
    int killPid;  // the save's process, ended with the process that kills
    int traced;   // each process writes its steps, with their data, to trace.<pid>
    char root[4096];
    char trace[4096];
    // Or the op, and a part of the path, of the step to end after.
    char killOp[16];
    char killPart[512];
};

// One traced step: the head, then path, then path2, then the data.
struct RecordHead {
    std::int32_t index;  // the step's number; a note's is the step before it
    std::uint8_t op;
    std::uint8_t failed;
    std::uint8_t note;  // no step: a mode, or a stream's write in the watched process
    std::uint8_t unused;
    std::int32_t fd;      // the descriptor opened, written, truncated or synced; -1
    std::int32_t flags;   // open's, a rename's
    std::int32_t mode;    // open's, mkdir's, mode's
    std::int64_t offset;  // a write's (-1: at the end), a truncate's size
    std::uint32_t pathSize;
    std::uint32_t path2Size;
    std::uint64_t dataSize;
};

// In a child of the harness: counts the steps below root from here on (and
// those of the programs it starts), with the kill and the trace the shared
// file holds. sharedFile must exist and hold a Shared.
bool Attach(const std::string& sharedFile);
void Detach();
void SetRefusals(const std::vector<Refusal>& refusals);
// The environment a started program needs to be watched too.
constexpr char kEnvironment[] = "KBTEST_FILESTEPS";

}  // namespace steps
}  // namespace kbtest
