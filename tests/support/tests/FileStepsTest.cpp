// The kill tables tell a save that a power cut can undo from one that lasts:
// every save test of the client relies on the states they make and on what
// they call unsynced. Each save here is made of plain file calls, so that
// its steps are exactly the ones a case names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kbtest/FileSteps.h"
#include "kbtest/TempDir.h"

namespace {

void Write(const char* path, const std::string& text, int flags, bool sync) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC | flags, 0644);
    if (fd < 0) return;
    if (::write(fd, text.data(), text.size()) < 0) std::perror(path);
    if (sync) ::fsync(fd);
    ::close(fd);
}

void SyncFolder() {
    const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(fd);
    ::close(fd);
}

// data.ini replaced whole: a new file written and synced beside it, renamed
// over it, the folder synced.
void Replace() {
    Write("data.ini.new", "new\n", O_CREAT | O_TRUNC, true);
    ::rename("data.ini.new", "data.ini");
    SyncFolder();
}

// What a start reads: data.ini's first line.
std::string FirstLine() {
    const std::string text = kbtest::ReadFile("data.ini");
    return text.substr(0, text.find('\n'));
}

struct UnsyncedCase {
    const char* name;
    void (*prepare)();
    void (*save)();
    std::vector<std::string> unsynced;
};

const UnsyncedCase kUnsyncedCases[] = {
    {"a whole replace lasts", [] { kbtest::WriteFile("data.ini", "old\n"); }, Replace, {}},
    // A line added after the replace, never synced: its first line reads
    // the same whatever a power cut keeps of it, but the file is not safe.
    {"a file written and not synced",
     [] { kbtest::WriteFile("data.ini", "old\n"); },
     [] {
         Replace();
         Write("data.ini", "note\n", O_APPEND, false);
     },
     {"data.ini was written and not synced"}},
    // A database's log made and synced, but not its name in the folder: the
    // changes it holds may go with its name.
    {"a database log not synced into its folder",
     [] { kbtest::WriteFile("data.ini", "old\n"); },
     [] {
         Replace();
         Write("data.db-wal", "log", O_CREAT | O_TRUNC, true);
     },
     {"open data.db-wal: its folder . was not synced"}},
    // A log the database emptied into itself and removed: one that comes
    // back holds only what the database has (as SQLite does it).
    {"an emptied database log removed without a folder sync",
     [] {
         kbtest::WriteFile("data.ini", "old\n");
         kbtest::WriteFile("data.db-wal", "");
     },
     [] {
         Replace();
         ::unlink("data.db-wal");
     },
     {}},
};

void PrintTo(const UnsyncedCase& c, std::ostream* out) { *out << c.name; }

class Unsynced : public testing::TestWithParam<UnsyncedCase> {};

TEST_P(Unsynced, IsWhatAPowerCutCouldUndoAtTheEnd) {
    const UnsyncedCase& c = GetParam();
    const kbtest::KillTable table = kbtest::KillAtEveryStep({c.prepare, c.save, FirstLine});
    std::cout << kbtest::Describe(table, c.name) << std::flush;
    ASSERT_EQ(table.error, "");
    EXPECT_EQ(table.oldState, "old");
    EXPECT_EQ(table.newState, "new");
    EXPECT_EQ(table.unsynced, c.unsynced);
}

INSTANTIATE_TEST_SUITE_P(Saves, Unsynced, testing::ValuesIn(kUnsyncedCases),
                         [](const testing::TestParamInfo<UnsyncedCase>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c != '\0'; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

// Three files made and synced, their names synced into the folder only at
// the end. Just before that sync, a power cut may keep any of the three
// names without the others: it may lose the middle one alone, a state no
// kill leaves (a kill keeps the first names of a save, never a later one
// without an earlier).
TEST(PowerCut, MayLoseOneUnsyncedChangeAndKeepTheOthers) {
    const kbtest::KillTable table =
        kbtest::KillAtEveryStep({[] {},
                                 [] {
                                     for (const char* name : {"a", "b", "c"})
                                         Write(name, name, O_CREAT | O_TRUNC, true);
                                     SyncFolder();
                                 },
                                 [] {
                                     std::string names;
                                     for (const std::string& name : kbtest::List(".")) names += name;
                                     return names;
                                 }});
    std::cout << kbtest::Describe(table, "three files, one folder sync") << std::flush;
    ASSERT_EQ(table.error, "");
    std::vector<std::string> cuts;
    for (const kbtest::PowerCut& cut : table.cuts)
        cuts.push_back(table.steps[static_cast<size_t>(cut.step) - 1].op + ' ' +
                       table.steps[static_cast<size_t>(cut.step) - 1].path + ", " + cut.change + ": " +
                       cut.outcome);
    // Before c's sync, with c written (the last cut of its writes).
    EXPECT_THAT(cuts, testing::IsSupersetOf({"write c, the unsynced change (open a) lost: bc",
                                             "write c, the unsynced change (open b) lost: ac"}));
    EXPECT_TRUE(table.unsynced.empty());
}

// A save makes folders while another thread of the program opens files
// elsewhere, as a logger or a database does. Each folder gets, and the trace
// says it got, what the process's mask leaves of its mode: reading the mask
// for the trace never changes it, not even for a moment.
TEST(Trace, FoldersMadeWhileAnotherThreadOpensFilesKeepTheProcesssMask) {
    const kbtest::KillTable table =
        kbtest::KillAtEveryStep({[] {},
                                 [] {
                                     ::umask(022);
                                     std::atomic<bool> done{false};
                                     std::atomic<int> opened{0};
                                     std::thread other([&done, &opened] {
                                         while (!done) {
                                             const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
                                             if (fd >= 0) ::close(fd);
                                             ++opened;
                                         }
                                     });
                                     while (opened < 100) std::this_thread::yield();
                                     for (int i = 0; i < 100; ++i)
                                         ::mkdir(("folder" + std::to_string(i)).c_str(), 0777);
                                     done = true;
                                     other.join();
                                 },
                                 [] { return std::to_string(kbtest::List(".").size()); }},
                                {-1, 1});
    EXPECT_EQ(table.error, "");
    EXPECT_EQ(table.newState, "100");
}

// The verdicts of the kill tables on saves whose faults are known: a save
// that replaces its file whole holds; one that writes over it in place
// leaves neither the old data nor the new when killed half-way; one that
// changes nothing, or makes no file step, is no save.
struct VerdictRow {
    const char* name;
    void (*save)();
    const char* fault;  // a part of the first fault told; "" for none
};

void WriteInPlace() { Write("data.ini", "new\n", O_TRUNC, true); }

const VerdictRow kVerdictRows[] = {
    {"ReplacedWhole", Replace, ""},
    {"WrittenInPlace", WriteInPlace, "killed after step 1 (open data.ini), the next start found:\n\n"},
    {"ChangingNothing", [] { Write("data.ini", "old\n", O_TRUNC, true); }, "the save changed nothing"},
    {"WithoutAFileStep", [] {}, "the save made no file step"},
};

class KillVerdict : public testing::TestWithParam<VerdictRow> {};

TEST_P(KillVerdict, NamesTheFaultOfTheSave) {
    const VerdictRow& row = GetParam();
    const kbtest::KillTable table =
        kbtest::KillAtEveryStep({[] { kbtest::WriteFile("data.ini", "old\n"); }, row.save, FirstLine});
    std::cout << kbtest::Describe(table, row.name) << std::flush;
    const std::vector<std::string> faults = kbtest::Faults(table);
    if (*row.fault == '\0') {
        EXPECT_TRUE(faults.empty()) << faults.front();
        return;
    }
    ASSERT_FALSE(faults.empty());
    EXPECT_THAT(faults.front(), testing::HasSubstr(row.fault));
}

INSTANTIATE_TEST_SUITE_P(Saves, KillVerdict, testing::ValuesIn(kVerdictRows),
                         [](const testing::TestParamInfo<VerdictRow>& info) { return info.param.name; });

// data.ini replaced whole, saying how it went as a save of the client
// does: "failed" when the new file could not be made and put in place (the
// old data stays), "done" once it is in place, "done, not yet safe" when
// the folder's sync failed after. lieAtRename: the rename's result is not
// looked at; lieAtFolderSync: a failed folder sync is told as a failure.
std::string ReplaceTelling(bool lieAtRename, bool lieAtFolderSync) {
    const int fd = ::open("data.ini.new", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return "failed";
    bool written = ::write(fd, "new\n", 4) == 4;
    written = ::fsync(fd) == 0 && written;
    written = ::close(fd) == 0 && written;
    if (!written || (::rename("data.ini.new", "data.ini") != 0 && !lieAtRename)) {
        ::unlink("data.ini.new");
        return "failed";
    }
    const int folder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = folder >= 0 && ::fsync(folder) == 0;
    if (folder >= 0) ::close(folder);
    if (synced) return "done";
    return lieAtFolderSync ? "failed" : "done, not yet safe from a power cut";
}

kbtest::SavePath Replaced() {
    return {[] { kbtest::WriteFile("data.ini", "old\n"); }, [] { ReplaceTelling(false, false); }, FirstLine};
}

const kbtest::SaveTable kTellingTables[] = {
    {"Truthful", Replaced, "a replace that tells how it went", 1, false,
     [] { return ReplaceTelling(false, false); }},
    {"DoneWithTheOldData", Replaced, "a replace that tells done whatever its rename did", 1, false,
     [] { return ReplaceTelling(true, false); }},
    {"FailedWithTheNewData", Replaced, "a replace that tells a failed folder sync as a failure", 1, false,
     [] { return ReplaceTelling(false, true); }},
};

// The failing-step table's verdict: a save whose telling matches what the
// next start finds holds; one that tells "done" and left the old data, or
// "failed" and put the new data in place, is a fault at that step.
TEST(FailVerdict, ATellingThatTheNextStartBeliesIsAFault) {
    const std::vector<kbtest::TableShare> shares =
        kbtest::TableShares(kTellingTables, sizeof kTellingTables / sizeof kTellingTables[0]);
    ASSERT_EQ(shares.size(), 3u);
    std::vector<std::vector<std::string>> faults;
    for (const kbtest::TableShare& share : shares) {
        std::ostringstream table;
        faults.push_back(kbtest::RunShare(share, table));
        std::cout << table.str() << std::flush;
    }
    EXPECT_TRUE(faults[0].empty()) << faults[0].front();
    ASSERT_EQ(faults[1].size(), 1u);
    EXPECT_THAT(faults[1][0],
                testing::HasSubstr("step 4 (rename data.ini.new -> data.ini) failing, the save told "
                                   "\"done\", and the next start found:\nold"));
    ASSERT_EQ(faults[2].size(), 2u);
    EXPECT_THAT(faults[2][0],
                testing::HasSubstr("step 5 (open .) failing, the save told \"failed\", and the next "
                                   "start found:\nnew"));
    EXPECT_THAT(faults[2][1],
                testing::HasSubstr("step 6 (fsync .) failing, the save told \"failed\", and the next "
                                   "start found:\nnew"));
}

}  // namespace
