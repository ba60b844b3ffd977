// One process at a time holds a folder: another is told which process holds
// it, a killed holder lets go at once, and only a predecessor that hands the
// folder over is waited for, within a bound. Nothing done to the file that
// names the holder lets a second process in, and nothing of it shuts out
// another account the folder lets in. The holders are forked processes: a
// process never conflicts with its own lock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "StoredFile/FolderLock.h"
#include "StoredFile/StoredFile.h"
#include "kbtest/FileSteps.h"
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

// A holder that holds the folder until the test ends it.
Holder Holding(const std::string& folder) {
    return Holder(folder, [] {
        pause();
        return 0;
    });
}

std::string Canonical(const std::string& path) {
    char canonical[4096];
    return realpath(path.c_str(), canonical) == nullptr ? std::string() : std::string(canonical);
}

// Whether the process has the folder open: it is trying to take it.
bool HasOpen(pid_t process, const std::string& folder) {
    const std::string fds = "/proc/" + std::to_string(process) + "/fd";
    for (const std::string& fd : kbtest::List(fds)) {
        char target[4096];
        const ssize_t size = readlink((fds + "/" + fd).c_str(), target, sizeof(target) - 1);
        if (size > 0 && std::string(target, static_cast<size_t>(size)) == folder) return true;
    }
    return false;
}

// Waits, as a holder, until the test process has the folder open: it is
// then trying to take it.
int UntilTheTestTries(const std::string& folder, pid_t test) {
    return kbtest::WaitUntil([&] { return HasOpen(test, folder); }, kLong) ? 0 : 3;
}

TEST(FolderLock, OneProcessAtATimeAndTheOthersAreToldWhichOne) {
    kbtest::TempDir dir;
    const std::string folder = Canonical(dir.path());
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
    const std::string folder = Canonical(dir.path());
    const pid_t test = getpid();
    Holder predecessor(folder, [&] { return UntilTheTestTries(folder, test); });
    ASSERT_TRUE(predecessor.Held());
    EXPECT_EQ(Hold(folder, predecessor.Pid(), kLong), FolderHold::Taken);
    const int status = predecessor.End();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "it ended after the test tried: " << status;
}

TEST(FolderLock, AFolderThatCannotBeFoundSaysWhy) {
    kbtest::TempDir dir;
    std::string why;
    EXPECT_EQ(StoredFile::HoldFolder(dir / "missing", 0, 0, nullptr, &why), FolderHold::Failed);
    EXPECT_EQ(why.find("find the folder "), 0u) << why;
}

// A link in the place of the file that names the holder is somebody else's:
// the folder is held all the same, and the link left as it is.
TEST(FolderLock, ALinkInThePlaceOfTheNameIsLeftAlone) {
    kbtest::TempDir dir;
    ASSERT_EQ(symlink("elsewhere", (dir / StoredFile::kFolderLockName).c_str()), 0);
    EXPECT_EQ(Hold(dir.path()), FolderHold::Taken);
    char target[64] = {};
    EXPECT_EQ(readlink((dir / StoredFile::kFolderLockName).c_str(), target, sizeof(target) - 1), 9);
    EXPECT_STREQ(target, "elsewhere");
    EXPECT_FALSE(kbtest::Exists(dir / "elsewhere")) << "never through a link";
}

// A person told that the folder is in use deletes the file that names the
// holder: the next start is refused all the same, and makes no file.
TEST(FolderLock, DeletingTheFileThatNamesTheHolderLetsNoSecondProcessIn) {
    kbtest::TempDir dir;
    const std::string folder = Canonical(dir.path());
    Holder other = Holding(folder);
    ASSERT_TRUE(other.Held());
    ASSERT_EQ(unlink((dir / StoredFile::kFolderLockName).c_str()), 0);
    pid_t holder = 0;
    EXPECT_EQ(Hold(folder, 0, 0, &holder), FolderHold::InUse);
    EXPECT_EQ(holder, -1) << "no process is named";
    EXPECT_EQ(kbtest::List(dir.path()), std::vector<std::string>()) << "the refused start made nothing";
}

// A holder that has taken the folder and not named itself yet (the moment
// between the two): a start waits for the name, and tells it.
TEST(FolderLock, AHolderIsNamedOnceItHasNamedItself) {
    kbtest::TempDir dir;
    const std::string folder = Canonical(dir.path());
    int done[2];
    ASSERT_EQ(pipe(done), 0);
    const pid_t test = getpid();
    const pid_t child = fork();
    if (child == 0) {
        close(done[1]);
        const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) _exit(2);
        // The test process tries while no process is named; the name comes
        // only then (the test's end, which closes the pipe, ends the wait).
        pollfd ended{done[0], POLLIN, 0};
        kbtest::WaitUntil([&] { return HasOpen(test, folder) || poll(&ended, 1, 0) > 0; }, kLong);
        if (!kbtest::WriteFile(folder + "/" + StoredFile::kFolderLockName, std::to_string(getpid()) + "\n"))
            _exit(3);
        char byte;
        while (read(done[0], &byte, 1) > 0) {
        }
        _exit(0);
    }
    close(done[0]);
    ASSERT_GT(child, 0);
    // The child holds the folder once a start would be refused.
    ASSERT_TRUE(kbtest::WaitUntil(
        [&] {
            const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
            close(fd);
            return held;
        },
        kLong));
    pid_t holder = 0;
    EXPECT_EQ(Hold(folder, 0, 0, &holder), FolderHold::InUse);
    EXPECT_EQ(holder, child) << "the start did not wait for the holder's name";
    close(done[1]);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A program the holder starts (a viewer, a shell) does not hold the folder:
// once the holder has ended, the next start takes it while the program runs.
TEST(FolderLock, AProgramTheHolderStartsDoesNotHoldTheFolder) {
    kbtest::TempDir dir;
    const std::string folder = Canonical(dir.path());
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    Holder holder(folder, [&] {
        // Started as QProcess starts a program: fork, then exec.
        const pid_t program = fork();
        if (program == 0) {
            execlp("sleep", "sleep", "600", static_cast<char*>(nullptr));
            _exit(127);
        }
        return write(report[1], &program, sizeof(program)) == sizeof(program) ? 0 : 4;
    });
    close(report[1]);
    ASSERT_TRUE(holder.Held());
    pid_t program = -1;
    ASSERT_EQ(read(report[0], &program, sizeof(program)), static_cast<ssize_t>(sizeof(program)));
    close(report[0]);
    const int status = holder.End();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The program has run sleep (it no longer is a copy of the holder).
    ASSERT_TRUE(kbtest::WaitUntil(
        [&] { return kbtest::ReadFile("/proc/" + std::to_string(program) + "/comm") == "sleep\n"; }, kLong));
    EXPECT_EQ(Hold(folder), FolderHold::Taken);
    kill(program, SIGKILL);
}

// A file that names a process that lives but does not hold the folder (its
// id taken by another program since the holder that wrote it ended, the
// holder of now unable to replace it): the start names no process.
TEST(FolderLock, ANameOfAProcessThatDoesNotHoldTheFolderNamesNone) {
    kbtest::TempDir dir;
    const std::string folder = Canonical(dir.path());
    Holder other = Holding(folder);
    ASSERT_TRUE(other.Held());
    const pid_t program = fork();
    if (program == 0) {
        pause();
        _exit(0);
    }
    ASSERT_GT(program, 0);
    ASSERT_TRUE(kbtest::WriteFile(dir / StoredFile::kFolderLockName, std::to_string(program) + "\n"));
    pid_t holder = 0;
    EXPECT_EQ(Hold(folder, 0, 0, &holder), FolderHold::InUse);
    EXPECT_EQ(holder, -1) << "a program that lives named as the holder";
    kill(program, SIGKILL);
    waitpid(program, nullptr, 0);
}

// A start killed while it named itself (its new name file written, not yet
// in place): the next start leaves nothing of it in the folder.
TEST(FolderLock, AStartKilledWhileItNamedItselfLeavesNothing) {
    ASSERT_EQ(kbtest::ThreadCount(), 1);
    kbtest::TempDir dir;
    const std::string folder = Canonical(dir.path());
    ASSERT_TRUE(kbtest::RunKilledAfter(folder, "write", StoredFile::kFolderLockName,
                                       [&] { StoredFile::HoldFolder(folder, 0, 0, nullptr, nullptr); }));
    const std::vector<std::string> left = kbtest::List(folder);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(StoredFile::IsTemporaryOf(left[0], StoredFile::kFolderLockName)) << left[0];
    EXPECT_EQ(Hold(folder), FolderHold::Taken);
    EXPECT_EQ(kbtest::List(folder), std::vector<std::string>{StoredFile::kFolderLockName});
    EXPECT_EQ(kbtest::ReadFile(dir / StoredFile::kFolderLockName), std::to_string(getpid()) + "\n");
}

// A folder two accounts may write, used by one and then by the other: the
// file the first left naming it shuts the second out of nothing, whether
// the folder lets the second replace it (a group's folder) or not (a folder
// where only a file's owner may replace it). As root the two are processes
// of two other accounts; elsewhere the file is made one this account may not
// write.
TEST(FolderLock, AFolderTwoAccountsMayWriteIsTheirsInTurn) {
    const bool root = geteuid() == 0;
    constexpr gid_t kShared = 64100;
    constexpr uid_t kFirst = 64101;
    constexpr uid_t kSecond = 64102;
    for (const mode_t mode : {02770, 01777}) {
        SCOPED_TRACE(mode);
        kbtest::TempDir dir;
        const std::string folder = Canonical(dir.path());
        if (root) {
            ASSERT_EQ(chown(folder.c_str(), 0, kShared), 0);
            ASSERT_EQ(chmod(folder.c_str(), mode), 0);
        }
        const auto runAs = [&](uid_t account) {
            const pid_t child = fork();
            if (child == 0) {
                if (root && (setgroups(0, nullptr) != 0 || setgid(kShared) != 0 || setuid(account) != 0))
                    _exit(5);
                std::string why;
                const FolderHold hold = StoredFile::HoldFolder(folder, 0, 0, nullptr, &why);
                if (hold != FolderHold::Taken) std::fprintf(stderr, "%s\n", why.c_str());
                _exit(hold == FolderHold::Taken ? 0 : 1);
            }
            int status = -1;
            waitpid(child, &status, 0);
            return status;
        };
        EXPECT_EQ(runAs(kFirst), 0);
        const std::string named = folder + "/" + StoredFile::kFolderLockName;
        struct stat file {};
        ASSERT_EQ(stat(named.c_str(), &file), 0);
        if (root) {
            EXPECT_EQ(file.st_uid, kFirst);
        } else {
            ASSERT_EQ(chmod(named.c_str(), 0444), 0);
        }
        EXPECT_EQ(runAs(kSecond), 0) << "the second account is shut out";
    }
}

// While one account's client holds a folder the two share, the other's start
// is told which process holds it: a process of another account lives though
// it may not be signalled, and the name is readable by every account. Root
// alone can be two accounts.
TEST(FolderLock, AnotherAccountsHolderIsNamed) {
    if (geteuid() != 0) GTEST_SKIP() << "two accounts need root";
    constexpr gid_t kShared = 64100;
    constexpr uid_t kFirst = 64101;
    constexpr uid_t kSecond = 64102;
    const auto become = [](uid_t account) {
        return setgroups(0, nullptr) == 0 && setgid(kShared) == 0 && setuid(account) == 0;
    };
    for (const mode_t mode : {02770, 01777}) {
        SCOPED_TRACE(mode);
        kbtest::TempDir dir;
        const std::string folder = Canonical(dir.path());
        ASSERT_EQ(chown(folder.c_str(), 0, kShared), 0);
        ASSERT_EQ(chmod(folder.c_str(), mode), 0);
        int held[2];
        ASSERT_EQ(pipe(held), 0);
        const pid_t first = fork();
        if (first == 0) {
            close(held[0]);
            const bool taken =
                become(kFirst) && StoredFile::HoldFolder(folder, 0, 0, nullptr, nullptr) == FolderHold::Taken;
            const char byte = taken ? 'h' : 'n';
            if (write(held[1], &byte, 1) != 1 || !taken) _exit(2);
            pause();
            _exit(0);
        }
        close(held[1]);
        char byte = 0;
        ASSERT_EQ(read(held[0], &byte, 1), 1);
        close(held[0]);
        EXPECT_EQ(byte, 'h');
        int told[2];
        ASSERT_EQ(pipe(told), 0);
        const pid_t second = fork();
        if (second == 0) {
            close(told[0]);
            pid_t holder = 0;
            const FolderHold hold =
                become(kSecond) ? StoredFile::HoldFolder(folder, 0, 0, &holder, nullptr) : FolderHold::Failed;
            const pid_t answer = hold == FolderHold::InUse ? holder : -2;
            _exit(write(told[1], &answer, sizeof(answer)) == sizeof(answer) ? 0 : 3);
        }
        close(told[1]);
        pid_t holder = 0;
        EXPECT_EQ(read(told[0], &holder, sizeof(holder)), static_cast<ssize_t>(sizeof(holder)));
        close(told[0]);
        EXPECT_EQ(holder, first) << "the other account's client is not named";
        waitpid(second, nullptr, 0);
        kill(first, SIGKILL);
        waitpid(first, nullptr, 0);
    }
}

}  // namespace
