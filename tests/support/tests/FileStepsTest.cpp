// The kill tables tell a save that a power cut can undo from one that lasts:
// every save test of the client relies on the states they make and on what
// they call unsynced. Each save here is made of plain file calls, so that
// its steps are exactly the ones a case names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <iostream>
#include <string>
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

}  // namespace
