// What the device web page and its helper program share: the message codec,
// the segment I/O on segments of the test's own, and the segments' privacy.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSharedMemory>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "PageletLink.h"
#include "kbtest/Wait.h"

namespace {

// A segment only this test program uses.
class Segment {
public:
    explicit Segment(int size) : memory(QStringLiteral("kbtest-pagelet-%1-%2").arg(getpid()).arg(++s_count)) {
        created = memory.create(size);
    }
    std::string Bytes() {
        return std::string(static_cast<const char*>(memory.constData()), static_cast<size_t>(memory.size()));
    }
    QSharedMemory memory;
    bool created = false;

private:
    static int s_count;
};
int Segment::s_count = 0;

kbl::Json::Value Parsed(const std::string& text) {
    kbl::Json::Value root;
    EXPECT_TRUE(PageletLink::Parse(text, root)) << text;
    return root;
}

}  // namespace

TEST(PageletCodec, AnEmptyValueIsLeftOutAndMembersReadAsTheirKindsOnly) {
    const kbl::Json::Value exit = Parsed(PageletLink::PacketJson("Exit", kbl::Json::Value()));
    EXPECT_EQ(exit.getMemberNames(), std::vector<std::string>{"method"});
    EXPECT_EQ(PageletLink::ParserString(exit, "method"), "Exit");
    EXPECT_EQ(PageletLink::ParserInt(exit, "value"), -1);

    const kbl::Json::Value open = Parsed(PageletLink::PacketJson("OpenUrl", "http://127.0.0.16:8080?dXNl"));
    EXPECT_EQ(PageletLink::ParserString(open, "value"), "http://127.0.0.16:8080?dXNl");

    const kbl::Json::Value window = Parsed(PageletLink::PacketJson("WebWindowID", kbl::Json::Int64(4194311)));
    EXPECT_EQ(PageletLink::ParserInt(window, "value"), 4194311);

    struct Case {
        const char* text;
        const char* method;
        int64_t value;
    };
    const Case cases[] = {
        {R"({"value": 5})", "", 5},
        {R"({"method": null, "value": null})", "", -1},
        {R"({"method": 7, "value": "7"})", "", -1},
        {R"({"method": "LoadComplete"})", "LoadComplete", -1},
        {R"({"method": "WebWindowID", "value": true})", "WebWindowID", -1},
    };
    for (const Case& c : cases) {
        const kbl::Json::Value root = Parsed(c.text);
        EXPECT_EQ(PageletLink::ParserString(root, "method"), c.method) << c.text;
        EXPECT_EQ(PageletLink::ParserInt(root, "value"), c.value) << c.text;
    }
    kbl::Json::Value root;
    EXPECT_FALSE(PageletLink::Parse("not json", root));
    EXPECT_FALSE(PageletLink::Parse("null", root));
}

TEST(PageletSegment, AWriteZeroesTheWholeSegmentBeforeTheMessage) {
    Segment segment(64);
    ASSERT_TRUE(segment.created) << segment.memory.errorString().toStdString();
    ASSERT_TRUE(PageletLink::WriteMessage(segment.memory, std::string(60, 'x')));
    ASSERT_TRUE(PageletLink::WriteMessage(segment.memory, "short"));
    EXPECT_EQ(segment.Bytes(), "short" + std::string(59, '\0'));
    EXPECT_FALSE(PageletLink::IsEmpty(segment.memory));
}

TEST(PageletSegment, AMessageIsCutAtTheSegmentsSizeWithoutTerminator) {
    Segment segment(8);
    ASSERT_TRUE(segment.created);
    ASSERT_GE(segment.memory.size(), 8);
    // The system may round the size up; the page uses the size it reports.
    const size_t size = static_cast<size_t>(segment.memory.size());
    const std::string message(size + 5, 'm');
    ASSERT_TRUE(PageletLink::WriteMessage(segment.memory, message));
    std::string read;
    ASSERT_TRUE(PageletLink::ReadMessage(segment.memory, read));
    EXPECT_EQ(read, message.substr(0, size));
}

TEST(PageletSegment, TheReaderTakesTheMessageAndZeroesTheSegment) {
    Segment segment(32);
    ASSERT_TRUE(segment.created);
    std::string read;
    EXPECT_FALSE(PageletLink::ReadMessage(segment.memory, read));
    EXPECT_TRUE(PageletLink::IsEmpty(segment.memory));
    ASSERT_TRUE(PageletLink::WriteMessage(segment.memory, "{\"method\":\"LoadComplete\"}"));
    ASSERT_TRUE(PageletLink::ReadMessage(segment.memory, read));
    EXPECT_EQ(read, "{\"method\":\"LoadComplete\"}");
    EXPECT_EQ(segment.Bytes(), std::string(32, '\0'));
    EXPECT_FALSE(PageletLink::ReadMessage(segment.memory, read));
    EXPECT_TRUE(read.empty());
}

TEST(PageletSegment, ADetachedSegmentTakesNoMessage) {
    QSharedMemory detached(QStringLiteral("kbtest-pagelet-never-made-%1").arg(getpid()));
    std::string read;
    EXPECT_FALSE(PageletLink::WriteMessage(detached, "x"));
    EXPECT_FALSE(PageletLink::ReadMessage(detached, read));
}

namespace {

// A segment at a QSharedMemory's key, made by hand with the mode given,
// by the user creator (a child process that takes that user's id when it is
// another) and then handed to the user owner (IPC_SET, which leaves the
// creator its access). Removed when the object goes.
class HandMadeSegment {
public:
    HandMadeSegment(const QString& key, int mode, uid_t creator = geteuid(), uid_t owner = geteuid())
        : m_keyFile(QSharedMemory(key).nativeKey()) {
        QFile file(m_keyFile);
        if (!file.open(QIODevice::WriteOnly)) return;
        file.close();
        m_key = ftok(QFile::encodeName(m_keyFile).constData(), 'Q');
        if (m_key == -1) return;
        if (creator == geteuid()) {
            m_error = Make(m_key, mode, owner);
        } else {
            // The child's exit code is the error it met.
            const pid_t child = fork();
            if (child == 0) {
                const bool user =
                    setresgid(creator, creator, creator) == 0 && setresuid(creator, creator, creator) == 0;
                _exit(user ? Make(m_key, mode, owner) : errno);
            }
            int status = 0;
            m_error = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)
                          ? WEXITSTATUS(status)
                          : ECHILD;
        }
        if (m_error == 0) m_id = shmget(m_key, 0, 0);
    }
    ~HandMadeSegment() {
        if (Exists()) shmctl(m_id, IPC_RMID, nullptr);
        QFile::remove(m_keyFile);
    }
    bool Made() const { return m_id != -1; }
    // Why it was not made.
    std::string Error() const { return std::strerror(m_error); }
    // Whether it is still the segment at its key (asking needs no access to
    // it), with nobody attached where its mode lets this user look.
    bool Untouched() const {
        shmid_ds state{};
        return Exists() && (shmctl(m_id, IPC_STAT, &state) != 0 || state.shm_nattch == 0);
    }
    // Writes the text into the segment, as its maker could.
    bool Write(const char* text) {
        void* data = shmat(m_id, nullptr, 0);
        if (data == reinterpret_cast<void*>(-1)) return false;
        std::strcpy(static_cast<char*>(data), text);
        shmdt(data);
        return true;
    }

private:
    bool Exists() const { return m_id != -1 && shmget(m_key, 0, 0) == m_id; }
    // 0 or the error met.
    static int Make(key_t key, int mode, uid_t owner) {
        const int id = shmget(key, 4096, IPC_CREAT | IPC_EXCL | mode);
        if (id == -1) return errno;
        shmid_ds state{};
        if (owner == geteuid()) return 0;
        if (shmctl(id, IPC_STAT, &state) != 0) return errno;
        state.shm_perm.uid = owner;
        return shmctl(id, IPC_SET, &state) == 0 ? 0 : errno;
    }

    QString m_keyFile;
    key_t m_key = -1;
    int m_id = -1;
    int m_error = 0;
};

QString TestKey(const char* name) {
    return PageletLink::SegmentKey(name, QDir::currentPath() + "/" + QString::number(getpid()));
}

}  // namespace

TEST(PageletSegmentKey, TheKeyNamesTheUserAndTheApplicationFolder) {
    const QString key = PageletLink::SegmentKey(PageletLink::kPageToProgramKey, "/opt/wardex");
    EXPECT_TRUE(key.startsWith(QStringLiteral("PagleteReadMem-%1-").arg(geteuid()))) << key.toStdString();
    EXPECT_EQ(key, PageletLink::SegmentKey(PageletLink::kPageToProgramKey, "/opt/wardex"));
    EXPECT_NE(key, PageletLink::SegmentKey(PageletLink::kPageToProgramKey, "/opt/wardex-2"));
    EXPECT_NE(key, PageletLink::SegmentKey(PageletLink::kProgramToPageKey, "/opt/wardex"));
}

TEST(PageletSegmentKey, AMadeSegmentIsPrivateAndAnotherObjectAttachesToIt) {
    QSharedMemory made(TestKey("made"));
    ASSERT_TRUE(PageletLink::CreatePrivate(made, PageletLink::kSegmentSize))
        << made.errorString().toStdString();
    EXPECT_TRUE(PageletLink::IsPrivate(made));
    QSharedMemory other(made.key());
    EXPECT_TRUE(PageletLink::AttachPrivate(other));
    // A killed program's segment is taken over by the next one.
    QSharedMemory next(made.key());
    EXPECT_TRUE(PageletLink::CreatePrivate(next, PageletLink::kSegmentSize));
}

namespace {

// What the check, the program's create path and the page's attach path make
// of the segment that is at the key: a segment that is not this user's own
// with mode 0600 is refused by all three, left as it was, and no object
// stays attached to it.
void ExpectVerdict(const QString& key, HandMadeSegment& planted, bool accepted) {
    ASSERT_TRUE(planted.Made()) << planted.Error();
    QSharedMemory program(key);
    QSharedMemory page(key);
    EXPECT_EQ(PageletLink::IsPrivate(program), accepted);
    EXPECT_EQ(PageletLink::CreatePrivate(program, PageletLink::kSegmentSize), accepted);
    EXPECT_EQ(program.isAttached(), accepted);
    EXPECT_EQ(PageletLink::AttachPrivate(page), accepted);
    EXPECT_EQ(page.isAttached(), accepted);
    if (!accepted) {
        EXPECT_TRUE(planted.Untouched());
    }
}

}  // namespace

TEST(PageletSegmentPrivacy, OfThisUsersOwnSegmentsOnlyMode0600IsTaken) {
    for (int mode = 0; mode <= 0777; ++mode) {
        SCOPED_TRACE(QStringLiteral("mode %1").arg(mode, 4, 8, QLatin1Char('0')).toStdString());
        const QString key = TestKey("mode");
        HandMadeSegment planted(key, mode);
        ExpectVerdict(key, planted, mode == 0600);
    }
}

TEST(PageletSegmentPrivacy, ASegmentAnotherUserMadeOrOwnsIsRefused) {
    // An account other than this one, as the system's "nobody" is.
    const uid_t self = geteuid();
    const uid_t other = self == 65534 ? 65533 : 65534;
    {
        const QString key = TestKey("probe");
        HandMadeSegment probe(key, 0600, other, other);
        if (!probe.Made())
            GTEST_SKIP() << "this user cannot make a segment as another user: " << probe.Error();
    }
    struct Case {
        const char* name;
        uid_t creator;
        uid_t owner;
    };
    const Case cases[] = {
        {"made and owned by another user", other, other},
        {"made by another user, handed to this one", other, self},
        {"made by this user, handed to another", self, other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString key = TestKey("theirs");
        HandMadeSegment planted(key, 0600, c.creator, c.owner);
        ASSERT_TRUE(planted.Write("{\"method\": \"planted\"}"));
        ExpectVerdict(key, planted, false);
    }
}

namespace {

// Sets an environment variable for the object's life (an empty value
// removes it), then puts back what was there.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedVariable() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

int ModeOf(const QString& path) {
    struct stat state {};
    return lstat(QFile::encodeName(path).constData(), &state) == 0 ? static_cast<int>(state.st_mode & 0777)
                                                                   : -1;
}

uid_t OwnerOf(const QString& path) {
    struct stat state {};
    return lstat(QFile::encodeName(path).constData(), &state) == 0 ? state.st_uid : static_cast<uid_t>(-1);
}

// The lock's places redirected into a folder of the test's own: the runtime
// folder (set, or not) and the temporary folder.
struct LockPlaces {
    explicit LockPlaces(bool runtime)
        : runtimeFolder(root.filePath("run")),
          tempFolder(root.filePath("tmp")),
          runtimeVariable("XDG_RUNTIME_DIR", runtime ? QFile::encodeName(runtimeFolder) : QByteArray()),
          tempVariable("TMPDIR", QFile::encodeName(tempFolder)) {
        QDir().mkpath(runtimeFolder);
        QDir().mkpath(tempFolder);
        QFile::setPermissions(runtimeFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The user's own folder in the temporary folder.
    QString OwnFolder() const {
        return QDir(tempFolder).filePath(QStringLiteral("Pagelet-%1").arg(geteuid()));
    }

    QTemporaryDir root;
    QString runtimeFolder;
    QString tempFolder;
    ScopedVariable runtimeVariable;
    ScopedVariable tempVariable;
    // An application folder (only its name counts).
    QString application = root.filePath("app");
};

}  // namespace

// One holder at a time, named to the next.
TEST(PageletProgramLock, OneHolderAtATimeNamedToTheNext) {
    LockPlaces places(false);
    {
        const PageletLink::ProgramLock first(places.application);
        ASSERT_EQ(first.Result(), PageletLink::ProgramLock::State::Taken) << first.Why().toStdString();
        EXPECT_TRUE(PageletLink::IsProgramLockHeld(places.application));
        const PageletLink::ProgramLock second(places.application);
        EXPECT_EQ(second.Result(), PageletLink::ProgramLock::State::Held);
        EXPECT_EQ(second.Holder(), getpid());
    }
    EXPECT_FALSE(PageletLink::IsProgramLockHeld(places.application)) << "the holder let it go";
}

// Where only its user can make files: in a folder others may write in, one
// of them could make the lock file first, under its predictable name, and
// keep the page from ever showing.
TEST(PageletProgramLock, TheLockLiesInTheRuntimeFolderElseInAFolderOfTheUsersOwn) {
    struct Row {
        const char* what;
        bool runtime;
    };
    for (const Row& row : {Row{"runtime folder set", true}, Row{"no runtime folder", false}}) {
        SCOPED_TRACE(row.what);
        LockPlaces places(row.runtime);
        const QString folder = row.runtime ? places.runtimeFolder : places.OwnFolder();
        EXPECT_EQ(PageletLink::ProgramLockFolder(), folder);
        const QString path = PageletLink::ProgramLockPath(places.application);
        EXPECT_EQ(QFileInfo(path).path(), folder);
        const PageletLink::ProgramLock lock(places.application);
        ASSERT_EQ(lock.Result(), PageletLink::ProgramLock::State::Taken) << lock.Why().toStdString();
        EXPECT_EQ(ModeOf(path), 0600);
        EXPECT_EQ(ModeOf(folder), 0700);
        EXPECT_EQ(QFileInfo::exists(places.OwnFolder()), !row.runtime);
        EXPECT_TRUE(PageletLink::IsProgramLockHeld(places.application));
    }
    // A relative runtime folder counts as none.
    LockPlaces places(false);
    ScopedVariable relative("XDG_RUNTIME_DIR", "run");
    EXPECT_EQ(PageletLink::ProgramLockFolder(), places.OwnFolder());
}

// An own file or folder that another mode was given (by hand, or by an
// older client) is set back, and the lock taken; it was refused for good.
TEST(PageletProgramLock, AnOwnFileOrFolderOfAnotherModeIsSetBack) {
    struct Row {
        const char* what;
        int folderMode;
        int fileMode;
    };
    const Row rows[] = {
        {"a file others can read", 0700, 0644},
        {"a file others can write", 0700, 0666},
        {"a folder others can enter", 0755, 0600},
        {"a folder others can write in, with a file they can", 0777, 0666},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        LockPlaces places(false);
        const QString path = PageletLink::ProgramLockPath(places.application);
        ASSERT_TRUE(QDir().mkpath(places.OwnFolder()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        ASSERT_EQ(chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(row.fileMode)), 0);
        ASSERT_EQ(
            chmod(QFile::encodeName(places.OwnFolder()).constData(), static_cast<mode_t>(row.folderMode)), 0);
        const PageletLink::ProgramLock lock(places.application);
        EXPECT_EQ(lock.Result(), PageletLink::ProgramLock::State::Taken) << lock.Why().toStdString();
        EXPECT_EQ(ModeOf(path), 0600);
        EXPECT_EQ(ModeOf(places.OwnFolder()), 0700);
    }
}

// A file or folder that is not this user's own is never used, and the
// refusal says whose it is; nor is a link in their place.
TEST(PageletProgramLock, AFileOrFolderNotTheUsersOwnIsRefusedAndSaysWhose) {
    const uid_t other = geteuid() == 65534 ? 65533 : 65534;
    {
        QTemporaryDir probe;
        if (chown(QFile::encodeName(probe.path()).constData(), other, static_cast<gid_t>(-1)) != 0)
            GTEST_SKIP() << "this user cannot hand a file to another user: " << std::strerror(errno);
    }
    const QString owned =
        QStringLiteral("is owned by user %1, not by this user (%2)").arg(other).arg(geteuid());
    struct Row {
        const char* what;
        bool runtime;
        // Plants the thing in the places; the path given to the other user,
        // or "".
        std::function<QString(LockPlaces&)> plant;
        const char* why;
    };
    auto folder = [](const QString& path) { return QDir().mkpath(path) ? path : QString(); };
    auto give = [other](const QString& path) {
        return chown(QFile::encodeName(path).constData(), other, static_cast<gid_t>(-1)) == 0 ? path
                                                                                              : QString();
    };
    auto file = [](const QString& path) {
        QFile made(path);
        return made.open(QIODevice::WriteOnly) ? path : QString();
    };
    auto link = [](const QString& target, const QString& path) {
        return QFile::link(target, path) ? QString() : QStringLiteral("no link");
    };
    const Row rows[] = {
        {"the own folder is another's", false, [&](LockPlaces& p) { return give(folder(p.OwnFolder())); },
         "the folder"},
        {"the file is another's", false,
         [&](LockPlaces& p) {
             folder(p.OwnFolder());
             return give(file(PageletLink::ProgramLockPath(p.application)));
         },
         ""},
        {"the runtime folder is another's", true, [&](LockPlaces& p) { return give(p.runtimeFolder); },
         "the folder"},
        {"the own folder is a link to an own folder", false,
         [&](LockPlaces& p) { return link(folder(p.root.filePath("elsewhere")), p.OwnFolder()); },
         "is a link or a file"},
        {"the file is a link to an own file", false,
         [&](LockPlaces& p) {
             folder(p.OwnFolder());
             return link(file(p.root.filePath("target")), PageletLink::ProgramLockPath(p.application));
         },
         "cannot be opened"},
        {"the runtime folder may be written in by others", true,
         [&](LockPlaces& p) {
             return chmod(QFile::encodeName(p.runtimeFolder).constData(), 0777) == 0
                        ? QString()
                        : QStringLiteral("no mode");
         },
         "may be written in by others"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        LockPlaces places(row.runtime);
        const QString given = row.plant(places);
        const bool others = QString::fromLatin1(row.what).contains("another's");
        if (others) {
            ASSERT_FALSE(given.isEmpty());
        } else {
            ASSERT_TRUE(given.isEmpty()) << given.toStdString();
        }
        const PageletLink::ProgramLock lock(places.application);
        EXPECT_EQ(lock.Result(), PageletLink::ProgramLock::State::Refused);
        EXPECT_TRUE(lock.Why().contains(row.why)) << lock.Why().toStdString();
        if (others) {
            EXPECT_TRUE(lock.Why().contains(owned)) << lock.Why().toStdString();
            EXPECT_EQ(OwnerOf(given), other) << "left as it was";
        }
        EXPECT_FALSE(PageletLink::IsProgramLockHeld(places.application));
    }
}

namespace {

// A child that runs until its line (the returned write end) is closed.
pid_t StartLineChild(int& line) {
    int ends[2];
    if (pipe(ends) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(ends[1]);
        char byte;
        _exit(read(ends[0], &byte, 1) == 0 ? 0 : 1);
    }
    close(ends[0]);
    line = ends[1];
    return child;
}

// Where process descriptors are refused, the program is followed by its id
// and start time.
struct DescriptorMode {
    const char* what;
    bool refused;
};
const DescriptorMode kDescriptorModes[] = {{"with a descriptor", false}, {"by id and start time", true}};

}  // namespace

// A program that has ended counts as ended before its parent has taken its
// exit status.
TEST(PageletStartedProgram, AnEndedProgramIsForgottenEvenUnreaped) {
    for (const DescriptorMode& mode : kDescriptorModes) {
        SCOPED_TRACE(mode.what);
        PageletLink::RefuseProcessDescriptors(mode.refused);
        int line = -1;
        const pid_t child = StartLineChild(line);
        ASSERT_NE(child, -1);
        PageletLink::StartedProgram program;
        program.Follow(child);
        EXPECT_EQ(program.DescriptorError() != 0, mode.refused);
        EXPECT_TRUE(program.IsRunning());
        EXPECT_EQ(program.Pid(), child);
        close(line);
        EXPECT_TRUE(kbtest::WaitUntil([&] { return !program.IsRunning(); }, 10000));
        EXPECT_EQ(program.Pid(), 0);
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child) << "it was not reaped before";
    }
    PageletLink::RefuseProcessDescriptors(false);
}

// Without a descriptor, the id may have been given to another process since
// the program ended: a process of the id that started at another time is
// taken for that other process, and is never signalled.
TEST(PageletStartedProgram, WithoutDescriptorsOnlyTheProcessOfTheRecordedStartIsKilled) {
    PageletLink::RefuseProcessDescriptors(true);
    struct Row {
        const char* what;
        qint64 shift;  // clock ticks added to the recorded start time
        bool killed;
    };
    for (const Row& row : {Row{"the program", 0, true}, Row{"another process given its id", 1, false}}) {
        SCOPED_TRACE(row.what);
        int line = -1;
        const pid_t child = StartLineChild(line);
        ASSERT_NE(child, -1);
        PageletLink::StartedProgram program;
        program.Follow(child);
        PageletLink::AlterRecordedStartTime(program, row.shift);
        EXPECT_EQ(program.End(), row.killed);
        int status = 0;
        if (row.killed) {
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        } else {
            EXPECT_EQ(program.Pid(), 0) << "forgotten: it is not the program";
            EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "the other process runs on";
            close(line);
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        if (row.killed) close(line);
    }
    PageletLink::RefuseProcessDescriptors(false);
}
