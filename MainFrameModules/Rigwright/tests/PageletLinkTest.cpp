// What the device web page and its helper program share: the message codec,
// the segment I/O on segments of the test's own, and the segments' privacy.
#include <gtest/gtest.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSharedMemory>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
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

// One holder at a time, named to the next; a lock file that others may read
// is refused, as a segment is.
TEST(PageletProgramLock, OneHolderAtATimeAndAFileOthersCanReadIsRefused) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = PageletLink::ProgramLockPath(folder.path());
    {
        const PageletLink::ProgramLock first(folder.path());
        ASSERT_EQ(first.Result(), PageletLink::ProgramLock::State::Taken) << first.Why().toStdString();
        EXPECT_TRUE(PageletLink::IsProgramLockHeld(folder.path()));
        const PageletLink::ProgramLock second(folder.path());
        EXPECT_EQ(second.Result(), PageletLink::ProgramLock::State::Held);
        EXPECT_EQ(second.Holder(), getpid());
    }
    EXPECT_FALSE(PageletLink::IsProgramLockHeld(folder.path())) << "the holder let it go";
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    const PageletLink::ProgramLock refused(folder.path());
    EXPECT_EQ(refused.Result(), PageletLink::ProgramLock::State::Refused);
    EXPECT_TRUE(refused.Why().contains("mode 0600")) << refused.Why().toStdString();
    QFile::remove(path);
}

// A program that has ended counts as ended before its parent has taken its
// exit status.
TEST(PageletStartedProgram, AnEndedProgramIsForgottenEvenUnreaped) {
    int line[2];
    ASSERT_EQ(pipe(line), 0);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        close(line[1]);
        char byte;
        _exit(read(line[0], &byte, 1) == 0 ? 0 : 1);
    }
    close(line[0]);
    PageletLink::StartedProgram program;
    program.Follow(child);
    EXPECT_TRUE(program.IsRunning());
    EXPECT_EQ(program.Pid(), child);
    close(line[1]);
    EXPECT_TRUE(kbtest::WaitUntil([&] { return !program.IsRunning(); }, 10000));
    EXPECT_EQ(program.Pid(), 0);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child) << "it was not reaped before";
}
