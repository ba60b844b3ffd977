// A temporary folder goes with everything in it, read-only folders
// included, without following links out of it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "kbtest/TempDir.h"

namespace {

// Fills a temporary folder with nested folders, a file and a link, then ends its scope so that the
// destructor must remove it all. The link's target outlives that scope, so its file can still be
// read.
TEST(TempDir, RemovedWithEverythingInItButNotWhatLinksPointTo) {
    kbtest::TempDir outside("kbtest-outside");
    ASSERT_FALSE(outside.path().empty());
    ASSERT_TRUE(kbtest::WriteFile(outside / "kept", "data"));
    std::string path;
    {
        kbtest::TempDir dir;
        path = dir.path();
        ASSERT_FALSE(path.empty());
        EXPECT_NE(path, outside.path());
        ASSERT_EQ(mkdir((dir / "a").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((dir / "a/b").c_str(), 0700), 0);
        ASSERT_TRUE(kbtest::WriteFile(dir / "a/b/file", "x"));
        ASSERT_EQ(symlink(outside.path().c_str(), (dir / "a/link").c_str()), 0);
        // Done once the folders are filled, as 0500 lets an ordinary user list and enter them but
        // neither add nor remove entries.
        ASSERT_EQ(chmod((dir / "a/b").c_str(), 0500), 0);
        ASSERT_EQ(chmod((dir / "a").c_str(), 0500), 0);
        EXPECT_EQ(kbtest::List(dir / "a"), (std::vector<std::string>{"b", "link"}));
    }
    EXPECT_FALSE(kbtest::Exists(path));
    EXPECT_EQ(kbtest::ReadFile(outside / "kept"), "data");
}

}  // namespace
