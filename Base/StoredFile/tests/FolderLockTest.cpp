// One process at a time holds a folder: another is told which process holds
// it, a killed holder lets go at once, and only a predecessor that hands the
// folder over is waited for, within a bound. The holders are forked
// processes: a process never conflicts with its own lock.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "StoredFile/FolderLock.h"
#include "StoredFile/StoredFile.h"
#include "kbtest/TempDir.h"
#include "kbtest/Wait.h"

namespace {

using StoredFile::FolderHold;

constexpr int kLong = 60000;

FolderHold Hold(const std::string& folder, pid_t predecessor = 0, int ms = 0, pid_t* holder = nullptr) {
    std::string why;
    const FolderHold hold = StoredFile::HoldFolder(folder, predecessor, ms, holder, &why);
    if (hold == FolderHold::Failed) ADD_FAILURE() << why;
    return hold;
}

// A forked process that takes the folder, says so on a pipe, then runs
// after() and ends with its answer (0 when it holds nothing).
class Holder {
public:
    Holder(const std::string& folder, const std::function<int()>& after) {
        int fds[2];
        if (pipe(fds) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            std::string why;
            const bool held = StoredFile::HoldFolder(folder, 0, 0, nullptr, &why) == FolderHold::Taken;
            const char byte = held ? 'h' : 'n';
            if (write(fds[1], &byte, 1) != 1 || !held) _exit(2);
            _exit(after());
        }
        close(fds[1]);
        char byte = 0;
        m_held = m_pid > 0 && read(fds[0], &byte, 1) == 1 && byte == 'h';
        close(fds[0]);
    }
    ~Holder() {
        if (m_pid > 0 && !m_reaped) {
            kill(m_pid, SIGKILL);
            End();
        }
    }

    bool Held() const { return m_held; }
    pid_t Pid() const { return m_pid; }
    // The holder's wait status.
    int End() {
        int status = -1;
        if (waitpid(m_pid, &status, 0) == m_pid) m_reaped = true;
        return status;
    }

private:
    pid_t m_pid = -1;
    bool m_held = false;
    bool m_reaped = false;
};

// Waits, as a holder, until the test process has the lock file open: it is
// then trying to take the folder.
int UntilTheTestTries(const std::string& folder, pid_t test) {
    const std::string lockFile = folder + "/" + StoredFile::kFolderLockName;
    const std::string fds = "/proc/" + std::to_string(test) + "/fd";
    const bool tries = kbtest::WaitUntil(
        [&] {
            for (const std::string& fd : kbtest::List(fds)) {
                char target[4096];
                const ssize_t size = readlink((fds + "/" + fd).c_str(), target, sizeof(target) - 1);
                if (size > 0 && std::string(target, static_cast<size_t>(size)) == lockFile) return true;
            }
            return false;
        },
        kLong);
    return tries ? 0 : 3;
}

TEST(FolderLock, OneProcessAtATimeAndTheOthersAreToldWhichOne) {
    kbtest::TempDir dir;
    char canonical[4096];
    ASSERT_NE(realpath(dir.path().c_str(), canonical), nullptr);
    const std::string folder = canonical;
    EXPECT_EQ(StoredFile::MarkedName("WardexLite", "lock"), StoredFile::kFolderLockName);
    {
        Holder other(folder, [] {
            pause();
            return 0;
        });
        ASSERT_TRUE(other.Held());
        pid_t holder = 0;
        EXPECT_EQ(Hold(folder, 0, kLong, &holder), FolderHold::InUse) << "no wait for another client";
        EXPECT_EQ(holder, other.Pid());
        // A predecessor that does not end is waited for no longer than asked.
        holder = 0;
        EXPECT_EQ(Hold(folder, other.Pid(), 200, &holder), FolderHold::InUse);
        EXPECT_EQ(holder, other.Pid());
        EXPECT_EQ(kbtest::ReadFile(dir / StoredFile::kFolderLockName), std::to_string(other.Pid()) + "\n");
        // Killed, it lets go at once: no stale lock.
        ASSERT_EQ(kill(other.Pid(), SIGKILL), 0);
        other.End();
    }
    EXPECT_EQ(Hold(folder), FolderHold::Taken);
    EXPECT_EQ(Hold(dir.path() + "/."), FolderHold::Taken) << "held already";
    EXPECT_EQ(kbtest::ReadFile(dir / StoredFile::kFolderLockName), std::to_string(getpid()) + "\n");
    // A child forked from the holder does not hold the folder.
    Holder child(folder, [] { return 0; });
    EXPECT_FALSE(child.Held());
    const int status = child.End();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
}

// A client that ends after it started its successor (a restart) hands the
// folder over: the successor waits for it.
TEST(FolderLock, APredecessorIsWaitedFor) {
    kbtest::TempDir dir;
    char canonical[4096];
    ASSERT_NE(realpath(dir.path().c_str(), canonical), nullptr);
    const std::string folder = canonical;
    const pid_t test = getpid();
    Holder predecessor(folder, [&] { return UntilTheTestTries(folder, test); });
    ASSERT_TRUE(predecessor.Held());
    EXPECT_EQ(Hold(folder, predecessor.Pid(), kLong), FolderHold::Taken);
    const int status = predecessor.End();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "it ended after the test tried: " << status;
}

TEST(FolderLock, AFolderThatCannotBeLockedSaysWhy) {
    kbtest::TempDir dir;
    const struct {
        const char* name;
        std::function<void()> make;
        const char* folder;
        const char* why;
    } cases[] = {
        {"no folder", [] {}, "missing", "find the folder "},
        {"the lock file a link",
         [&] { ASSERT_EQ(symlink("elsewhere", (dir / StoredFile::kFolderLockName).c_str()), 0); }, ".",
         "open the lock file "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        std::string why;
        EXPECT_EQ(StoredFile::HoldFolder(dir / c.folder, 0, 0, nullptr, &why), FolderHold::Failed);
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
    EXPECT_FALSE(kbtest::Exists(dir / "elsewhere")) << "never through a link";
}

}  // namespace
