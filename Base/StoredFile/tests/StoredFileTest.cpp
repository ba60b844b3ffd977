// Saves all or nothing: the new content under the file's name only once it
// is whole, in its final mode from its first byte, nothing of a failed save
// left behind; and the leftovers of stopped saves told from every other
// file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <string>

#include "StoredFile/StoredFile.h"
#include "kbtest/FileSizeLimit.h"
#include "kbtest/FileSteps.h"
#include "kbtest/TempDir.h"

namespace {

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The files in the folder that are temporary files of a save of name.
std::vector<std::string> Temporaries(const kbtest::TempDir& dir, const std::string& name) {
    std::vector<std::string> found;
    for (const std::string& entry : kbtest::List(dir.path()))
        if (StoredFile::IsTemporaryOf(entry, name)) found.push_back(entry);
    return found;
}

TEST(StoredFile, ASaveTakesItsModeFromItsFirstByteAndItsNameOnlyWhole) {
    kbtest::TempDir dir;
    const std::string file = dir / "data.ini";
    const struct {
        const char* name;
        mode_t old;  // 0: no file before
        int asked;
        mode_t expected;
    } cases[] = {
        {"a new file, asked 0600", 0, 0600, 0600},
        {"over a file of 0640, kept", 0640, StoredFile::kKeepMode, 0640},
        {"over a file of 0644, asked 0600", 0644, 0600, 0600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unlink(file.c_str());
        if (c.old != 0) {
            ASSERT_TRUE(kbtest::WriteFile(file, "old"));
            ASSERT_EQ(chmod(file.c_str(), c.old), 0);
        }
        {
            StoredFile::Writer writer(file, c.asked);
            ASSERT_TRUE(writer.Ok()) << writer.Why();
            const std::vector<std::string> temporaries = Temporaries(dir, "data.ini");
            ASSERT_EQ(temporaries.size(), 1u);
            EXPECT_EQ(ModeOf(dir / temporaries[0]), c.expected) << "before its first byte";
            ASSERT_TRUE(writer.Write("new", 3));
            EXPECT_EQ(kbtest::ReadFile(file), c.old != 0 ? "old" : "") << "not yet under its name";
            ASSERT_TRUE(writer.Commit()) << writer.Why();
        }
        EXPECT_EQ(kbtest::ReadFile(file), "new");
        EXPECT_EQ(ModeOf(file), c.expected);
        EXPECT_TRUE(Temporaries(dir, "data.ini").empty());
    }
    // A new file without a mode asked takes what open gives.
    const mode_t mask = umask(022);
    ASSERT_TRUE(StoredFile::Replace(dir / "plain.json", "{}", 2));
    umask(mask);
    EXPECT_EQ(ModeOf(dir / "plain.json"), 0644u);
}

TEST(StoredFile, AFailedSaveLeavesTheOldFileAndNothingElse) {
    kbtest::TempDir dir;
    const std::string file = dir / "schemes.json";
    ASSERT_TRUE(kbtest::WriteFile(file, "old"));
    std::string why;
    {
        // A disk that is full after a few bytes.
        kbtest::FileSizeLimit full(4);
        EXPECT_FALSE(StoredFile::Replace(file, "the new content", 15, StoredFile::kKeepMode, &why));
    }
    EXPECT_NE(why.find("write " + file), std::string::npos) << why;
    {
        StoredFile::Writer abandoned(file);
        ASSERT_TRUE(abandoned.Write("half", 4));
    }
    EXPECT_FALSE(StoredFile::Replace(dir / "missing/x.json", "{}", 2, StoredFile::kKeepMode, &why));
    EXPECT_NE(why.find("create a file beside " + dir / "missing/x.json"), std::string::npos) << why;
    EXPECT_EQ(kbtest::ReadFile(file), "old");
    EXPECT_EQ(kbtest::List(dir.path()), std::vector<std::string>{"schemes.json"});
}

// A save under a name that is to be new (a copy kept beside a file) takes
// the name only while nobody's file has it, and then lasts as every save.
TEST(StoredFile, ASaveAsNewWritesOverNoFileThatTookTheName) {
    kbtest::TempDir dir;
    const std::string copy = dir / "AlarmNames.json.bad";
    {
        StoredFile::Writer writer(copy);
        ASSERT_TRUE(writer.Write("kept", 4));
        ASSERT_TRUE(kbtest::WriteFile(copy, "a person's"));
        EXPECT_FALSE(writer.CommitAsNew());
        EXPECT_EQ(errno, EEXIST);
        EXPECT_FALSE(writer.InPlace());
    }
    EXPECT_EQ(kbtest::ReadFile(copy), "a person's");
    EXPECT_EQ(kbtest::List(dir.path()), std::vector<std::string>{"AlarmNames.json.bad"});
    const std::string fresh = dir / "AlarmNames.json.1.bad";
    StoredFile::Writer writer(fresh);
    ASSERT_TRUE(writer.Write("kept", 4));
    EXPECT_TRUE(writer.CommitAsNew()) << writer.Why();
    EXPECT_EQ(kbtest::ReadFile(fresh), "kept");
    EXPECT_EQ(kbtest::List(dir.path()).size(), 2u);
}

TEST(StoredFile, FoldersMovesAndRemovals) {
    kbtest::TempDir dir;
    ASSERT_TRUE(StoredFile::MakeFolders(dir / "a/b/c"));
    ASSERT_TRUE(StoredFile::MakeFolders(dir / "a/b/c"));
    ASSERT_TRUE(kbtest::WriteFile(dir / "a/x", "x"));
    EXPECT_FALSE(StoredFile::MakeFolders(dir / "a/x/y"));
    ASSERT_TRUE(StoredFile::Move(dir / "a/x", dir / "a/b/c/x"));
    EXPECT_EQ(kbtest::ReadFile(dir / "a/b/c/x"), "x");
    EXPECT_FALSE(kbtest::Exists(dir / "a/x"));
    std::string why;
    EXPECT_FALSE(StoredFile::Move(dir / "a/x", dir / "a/y", &why));
    EXPECT_NE(why.find("rename " + dir / "a/x"), std::string::npos) << why;
    EXPECT_TRUE(StoredFile::Remove(dir / "a/b/c/x"));
    EXPECT_TRUE(StoredFile::Remove(dir / "a/b/c/x"));
    EXPECT_FALSE(kbtest::Exists(dir / "a/b/c/x"));
    EXPECT_TRUE(StoredFile::SyncFolder(dir / "a"));
    EXPECT_FALSE(StoredFile::SyncFile(dir / "a/none"));

    const struct {
        const char* path;
        const char* folder;
    } folders[] = {{"a/b/c", "a/b"}, {"c", "."}, {"/c", "/"}, {"a/b/", "a"}, {"/a/b", "/a"}};
    for (const auto& f : folders) EXPECT_EQ(StoredFile::FolderOf(f.path), f.folder) << f.path;
}

// A save into folders it makes, killed at each of its steps: the file is
// there whole or not at all, and by the end the folders made last a power
// cut as the file does.
TEST(StoredFile, ASaveIntoFoldersItMakesLastsAPowerCut) {
    const kbtest::KillTable table = kbtest::KillAtEveryStep(
        {[] {},
         [] {
             StoredFile::MakeFolders("Conf/User/Organization");
             StoredFile::Replace("Conf/User/Organization/Organization.xml", "<Organization/>", 15);
         },
         [] {
             const std::string xml = kbtest::ReadFile("Conf/User/Organization/Organization.xml");
             return xml.empty() ? std::string("no file") : xml;
         }});
    std::cout << kbtest::Describe(table, "a save into folders it makes") << std::flush;
    for (const std::string& fault : kbtest::Faults(table)) ADD_FAILURE() << fault;
}

// A removal lasts a power cut once it is made: its folder is synced; so does
// the removal of the leftovers of stopped saves.
TEST(StoredFile, ARemovalLastsAPowerCut) {
    const struct {
        const char* what;
        kbtest::SavePath path;
    } removals[] = {
        {"a removal",
         {[] { kbtest::WriteFile("Hearth.ini", "[Main]\n"); }, [] { StoredFile::Remove("Hearth.ini"); },
          [] { return std::string(kbtest::Exists("Hearth.ini") ? "there" : "gone"); }}},
        {"the leftovers of stopped saves",
         {[] {
              kbtest::WriteFile("Hearth.ini", "[Main]\n");
              kbtest::WriteFile("Hearth.ini.~wdx~Ab3xYz", "[Ma");
          },
          [] { StoredFile::RemoveTemporaries("Hearth.ini"); },
          [] { return std::string(kbtest::Exists("Hearth.ini.~wdx~Ab3xYz") ? "left" : "gone"); }}},
    };
    for (const auto& r : removals) {
        SCOPED_TRACE(r.what);
        const kbtest::KillTable table = kbtest::KillAtEveryStep(r.path);
        std::cout << kbtest::Describe(table, r.what) << std::flush;
        for (const std::string& fault : kbtest::Faults(table)) ADD_FAILURE() << fault;
    }
}

// A save whose rename was made but whose folder could not be synced after
// it is in place, and is no success: a power cut may still take it back.
TEST(StoredFile, ASaveWhoseFolderCannotBeSyncedIsInPlaceButNotDone) {
    kbtest::TempDir dir;
    const std::string folder = dir / "app";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_TRUE(kbtest::WriteFile(folder + "/data.ini", "old"));
    std::string error;
    const std::string result = kbtest::RunRefusingInChild(
        folder, {{"fsync", ".", EIO, false, true}},
        [] {
            StoredFile::Writer writer("data.ini");
            writer.Write("new", 3);
            const bool committed = writer.Commit();
            return std::to_string(committed) + ' ' + std::to_string(writer.InPlace()) + ' ' + writer.Why();
        },
        error);
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_EQ(result, "0 1 sync the folder .: Input/output error");
    EXPECT_EQ(kbtest::ReadFile(folder + "/data.ini"), "new");
}

// Only a name with the client's mark is a save's leftover: a person's copy
// beside the file, whatever its name, and what an older client left under
// its unmarked names are the user's.
TEST(StoredFile, OnlyTheMarkedLeftoversOfTheFilesOwnSavesAreRemoved) {
    const struct {
        const char* name;
        bool temporary;
    } names[] = {
        {"System.ini.~wdx~Ab3xYz", true},
        {"System.ini.~wdx~000000", true},
        {"System.ini.Ab3xYz", false},  // an older client's, or a person's
        {"System.ini.backup", false},
        {"System.ini.v2copy", false},
        {"System.ini.bad", false},
        {"System.ini.1.bad", false},
        {"System.ini~", false},
        {"System.ini.~1~", false},
        {"System.ini.~wdx~Ab3xY", false},
        {"System.ini.~wdx~Ab3xYz1", false},
        {"System.ini.~wdx~Ab-xYz", false},
        // The mark's and the six characters' first and last, each checked.
        {"System.ini.~wdx~-b3xYz", false},
        {"System.ini.~wdx~Ab3xY-", false},
        {"System.ini-~wdx~Ab3xYz", false},
        {"System.ini.~wdx-Ab3xYz", false},
        {"System.ini.~wdx~new", false},
        {"System.ini.~wdx~lock", false},
        {"System.ini.~WDX~Ab3xYz", false},
        {"System.ini", false},
        {"Other.ini.~wdx~Ab3xYz", false},
        {"System.ini~wdx~Ab3xYz", false},
        {".System.ini.~wdx~Ab3xYz", false},
    };
    kbtest::TempDir dir;
    ASSERT_TRUE(kbtest::WriteFile(dir / "System.ini", "settings"));
    for (const auto& n : names) {
        EXPECT_EQ(StoredFile::IsTemporaryOf(n.name, "System.ini"), n.temporary) << n.name;
        if (std::string(n.name) != "System.ini") {
            ASSERT_TRUE(kbtest::WriteFile(dir / n.name, "x"));
        }
    }
    EXPECT_TRUE(StoredFile::IsTemporary("Other.ini.~wdx~Ab3xYz"));
    EXPECT_TRUE(StoredFile::IsTemporary("a.~wdx~Ab3xYz"));
    for (const char* name : {".~wdx~Ab3xYz", "System.ini.Ab3xYz", "System.ini.~wdx~new", "x.~wdx~Ab3xY",
                             "x.~wdx~-b3xYz", "x.~wdx~Ab3xY-", "x-~wdx~Ab3xYz", "x.~wdx-Ab3xYz"})
        EXPECT_FALSE(StoredFile::IsTemporary(name)) << name;
    // A folder and a link of the pattern are somebody else's.
    ASSERT_EQ(mkdir((dir / "System.ini.~wdx~folder").c_str(), 0700), 0);
    ASSERT_EQ(symlink("System.ini", (dir / "System.ini.~wdx~linked").c_str()), 0);
    EXPECT_EQ(StoredFile::RemoveTemporaries(dir / "System.ini"), 2);
    for (const auto& n : names) EXPECT_EQ(kbtest::Exists(dir / n.name), !n.temporary) << n.name;
    EXPECT_TRUE(kbtest::Exists(dir / "System.ini.~wdx~folder"));
    EXPECT_TRUE(kbtest::Exists(dir / "System.ini.~wdx~linked"));
    EXPECT_EQ(StoredFile::RemoveTemporaries(dir / "missing/System.ini"), 0);
}

}  // namespace
