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

#include <cstring>
#include <string>

#include "PageletLink.h"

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

// A segment at the key of a QSharedMemory, made by hand with the mode given;
// by another user (a child process that takes the user's id) when one is
// given. Removed when the object goes.
class HandMadeSegment {
public:
    HandMadeSegment(const QSharedMemory& memory, int mode, uid_t user = geteuid())
        : m_keyFile(memory.nativeKey()) {
        QFile file(m_keyFile);
        if (!file.open(QIODevice::WriteOnly)) return;
        file.close();
        const key_t key = ftok(QFile::encodeName(m_keyFile).constData(), 'Q');
        if (key == -1) return;
        if (user == geteuid()) {
            m_id = shmget(key, 4096, IPC_CREAT | IPC_EXCL | mode);
            return;
        }
        const pid_t child = fork();
        if (child == 0) {
            const bool made = setgid(user) == 0 && setuid(user) == 0 &&
                              shmget(key, 4096, IPC_CREAT | IPC_EXCL | mode) != -1;
            _exit(made ? 0 : 1);
        }
        int status = 0;
        if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            m_id = shmget(key, 0, 0);
    }
    ~HandMadeSegment() {
        if (m_id != -1) shmctl(m_id, IPC_RMID, nullptr);
        QFile::remove(m_keyFile);
    }
    bool Made() const { return m_id != -1; }
    // Writes the text into the segment, as its maker could.
    bool Write(const char* text) {
        void* data = shmat(m_id, nullptr, 0);
        if (data == reinterpret_cast<void*>(-1)) return false;
        std::strcpy(static_cast<char*>(data), text);
        shmdt(data);
        return true;
    }

private:
    QString m_keyFile;
    int m_id = -1;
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

TEST(PageletSegmentKey, ASegmentReadableByOthersIsRefusedByBothSides) {
    QSharedMemory program(TestKey("open"));
    HandMadeSegment open(program, 0666);
    ASSERT_TRUE(open.Made());
    ASSERT_TRUE(open.Write("{\"method\": \"planted\"}"));
    EXPECT_FALSE(PageletLink::IsPrivate(program));
    EXPECT_FALSE(PageletLink::CreatePrivate(program, PageletLink::kSegmentSize));
    EXPECT_FALSE(program.isAttached());
    QSharedMemory page(program.key());
    EXPECT_FALSE(PageletLink::AttachPrivate(page));
    EXPECT_FALSE(page.isAttached());
}

TEST(PageletSegmentKey, AnotherUsersPrivateSegmentIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "making another user's segment needs root";
    QSharedMemory program(TestKey("theirs"));
    HandMadeSegment theirs(program, 0600, 65534);
    ASSERT_TRUE(theirs.Made());
    EXPECT_FALSE(PageletLink::IsPrivate(program));
    EXPECT_FALSE(PageletLink::CreatePrivate(program, PageletLink::kSegmentSize));
    QSharedMemory page(program.key());
    EXPECT_FALSE(PageletLink::AttachPrivate(page));
}
