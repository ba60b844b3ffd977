// What the device web page and its helper program share: the message codec,
// the segment I/O on segments of the test's own, and the segments' privacy.
#include <gtest/gtest.h>

#include <pwd.h>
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
#include <ostream>
#include <string>
#include <vector>

#include "PageletLink.h"
#include "kbtest/Wait.h"

// Paths as text in the failure messages.
void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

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

// Makes the working folder of the object's start current again at its end.
class KeptCurrent {
public:
    ~KeptCurrent() { QDir::setCurrent(m_previous); }

private:
    QString m_previous = QDir::currentPath();
};

// The user list's answer for this user's home folder, for the object's life:
// a test never reaches the home folder of the user it runs as.
class ScopedEntryHome {
public:
    explicit ScopedEntryHome(const QString& home) {
        PageletLink::Testing::SetUserEntryHome([home] { return home; });
    }
    ~ScopedEntryHome() { PageletLink::Testing::SetUserEntryHome(nullptr); }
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

QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// Makes the file with the text; its path, or "".
QString MadeFile(const QString& path, const QByteArray& text = QByteArray()) {
    QFile made(path);
    return made.open(QIODevice::WriteOnly) && made.write(text) == text.size() ? path : QString();
}

// An account other than this one, as the system's "nobody" is.
uid_t OtherUser() { return geteuid() == 65534 ? 65533 : 65534; }

QString OwnedByOther() {
    return QStringLiteral("is owned by user %1, not by this user (%2)").arg(OtherUser()).arg(geteuid());
}

// Hands the path to the other user; the path, or "" when this user cannot.
QString GiveAway(const QString& path) {
    return chown(QFile::encodeName(path).constData(), OtherUser(), static_cast<gid_t>(-1)) == 0 ? path
                                                                                                : QString();
}

// The lock's places redirected into a folder of the test's own: the runtime
// folder (set, or not), the cache folder and the application folder.
struct LockPlaces {
    explicit LockPlaces(bool runtime)
        : runtimeFolder(root.filePath("run")),
          cacheFolder(root.filePath("cache")),
          application(root.filePath("app")),
          runtimeVariable("XDG_RUNTIME_DIR", runtime ? QFile::encodeName(runtimeFolder) : QByteArray()),
          cacheVariable("XDG_CACHE_HOME", QFile::encodeName(cacheFolder)) {
        for (const QString& folder : {runtimeFolder, application}) {
            QDir().mkpath(folder);
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }
    // A relative path that names the folder's entry when it is read from
    // the file system's root (as a program started there reads it); read
    // from another working folder, it names a folder below that one. Either
    // way, what is made from it is made in the test's own folder.
    QString Relative(const char* name) const { return root.filePath(name).mid(1); }
    // The user's own folder in the cache folder.
    QString OwnFolder() const { return QDir(cacheFolder).filePath(QStringLiteral("Pagelet")); }
    QString LockIn(const QString& folder) const {
        return QDir(folder).filePath(QFileInfo(PageletLink::ProgramLockPath(application)).fileName());
    }

    QTemporaryDir root;
    QString runtimeFolder;
    QString cacheFolder;
    QString application;
    ScopedVariable runtimeVariable;
    ScopedVariable cacheVariable;
};

}  // namespace

// One holder at a time, named to the next.
TEST(PageletProgramLock, OneHolderAtATimeNamedToTheNext) {
    LockPlaces places(false);
    {
        const PageletLink::ProgramLock first(places.application);
        ASSERT_EQ(first.Result(), PageletLink::ProgramLock::State::Taken) << first.Why().toStdString();
        EXPECT_TRUE(PageletLink::IsProgramLockHeld(places.application));
        EXPECT_EQ(PageletLink::ProgramLockRefusal(places.application), "") << "held is no refusal";
        const PageletLink::ProgramLock second(places.application);
        EXPECT_EQ(second.Result(), PageletLink::ProgramLock::State::Held);
        EXPECT_EQ(second.Holder(), getpid());
    }
    EXPECT_FALSE(PageletLink::IsProgramLockHeld(places.application)) << "the holder let it go";
}

// Without $HOME (su and services may leave it unset), the home folder of the
// user's entry; the tests answer it with a folder of their own.
TEST(PageletProgramLock, TheHomeOfTheUsersEntryComesFromTheUserList) {
    const struct passwd* entry = getpwuid(geteuid());
    ASSERT_NE(entry, nullptr);
    const QString listed = QFile::decodeName(entry->pw_dir);
    const QString expected = listed.startsWith('/') ? listed : QString();
    EXPECT_EQ(PageletLink::UserEntryHome(), expected);
    {
        const ScopedEntryHome answered("/srv/elsewhere");
        EXPECT_EQ(PageletLink::UserEntryHome(), "/srv/elsewhere");
    }
    {
        const ScopedEntryHome answered("elsewhere");
        EXPECT_EQ(PageletLink::UserEntryHome(), "") << "a relative folder is none";
    }
    EXPECT_EQ(PageletLink::UserEntryHome(), expected);
}

// Where only its user can make files: in a folder others may write in, one
// of them could make the lock file first, under its predictable name, and
// keep the page from ever showing. Every row runs for every user: another
// user's runtime folder is "/" for a user other than root.
TEST(PageletProgramLock, TheLockLiesInTheFirstFolderOnlyTheUserCanWriteIn) {
    enum Where { Runtime, Cache, HomeCache, EntryHomeCache, Application };
    struct Row {
        const char* what;
        bool runtime;
        // Changes the places; false when it could not.
        std::function<bool(LockPlaces&)> change;
        Where where;
    };
    auto set = [](const char* name, const QString& value) {
        qputenv(name, QFile::encodeName(value));
        return true;
    };
    const Row rows[] = {
        {"the runtime folder", true, [](LockPlaces&) { return true; }, Runtime},
        {"no runtime folder", false, [](LockPlaces&) { return true; }, Cache},
        {"a relative runtime folder", true, [&](LockPlaces&) { return set("XDG_RUNTIME_DIR", "run"); },
         Cache},
        {"a missing runtime folder", true,
         [&](LockPlaces& p) { return set("XDG_RUNTIME_DIR", p.root.filePath("gone")); }, Cache},
        {"a runtime folder others may write in", true,
         [](LockPlaces& p) { return chmod(QFile::encodeName(p.runtimeFolder).constData(), 0777) == 0; },
         Cache},
        {"a runtime folder its group may write in", true,
         [](LockPlaces& p) { return chmod(QFile::encodeName(p.runtimeFolder).constData(), 0770) == 0; },
         Cache},
        {"another user's runtime folder", true,
         [&](LockPlaces& p) {
             return geteuid() == 0 ? !GiveAway(p.runtimeFolder).isEmpty() : set("XDG_RUNTIME_DIR", "/");
         },
         Cache},
        {"no cache variable: .cache in the home folder", false,
         [&](LockPlaces& p) {
             qunsetenv("XDG_CACHE_HOME");
             return set("HOME", p.root.filePath("home"));
         },
         HomeCache},
        {"no $HOME: .cache in the home folder of the user's entry", false,
         [](LockPlaces&) {
             qunsetenv("XDG_CACHE_HOME");
             qunsetenv("HOME");
             return true;
         },
         EntryHomeCache},
        {"a relative $HOME: .cache in the home folder of the user's entry", false,
         [&](LockPlaces& p) {
             qunsetenv("XDG_CACHE_HOME");
             return set("HOME", p.Relative("relative-home")) && QDir::setCurrent("/");
         },
         EntryHomeCache},
        {"neither $HOME nor a home folder in the user's entry", false,
         [&](LockPlaces&) {
             qunsetenv("XDG_CACHE_HOME");
             qunsetenv("HOME");
             PageletLink::Testing::SetUserEntryHome([] { return QString(); });
             return true;
         },
         Application},
        {"a relative cache variable, started from the root", false,
         [&](LockPlaces& p) {
             return set("XDG_CACHE_HOME", p.Relative("relative-cache")) &&
                    set("HOME", p.root.filePath("home")) && QDir::setCurrent("/");
         },
         HomeCache},
        {"a relative cache variable, started from another folder", false,
         [&](LockPlaces& p) {
             return set("XDG_CACHE_HOME", p.Relative("relative-cache")) &&
                    set("HOME", p.root.filePath("home")) && QDir().mkpath(p.root.filePath("work")) &&
                    QDir::setCurrent(p.root.filePath("work"));
         },
         HomeCache},
        {"the own folder a link to an own folder", false,
         [](LockPlaces& p) {
             return QDir().mkpath(p.cacheFolder) && QDir().mkpath(p.root.filePath("elsewhere")) &&
                    QFile::link(p.root.filePath("elsewhere"), p.OwnFolder());
         },
         Application},
        {"a cache folder that is a file", false,
         [](LockPlaces& p) { return !MadeFile(p.cacheFolder).isEmpty(); }, Application},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        LockPlaces places(row.runtime);
        ScopedVariable keptHome("HOME", qgetenv("HOME"));
        KeptCurrent keptCurrent;
        ScopedEntryHome entryHome(places.root.filePath("entry"));
        ASSERT_TRUE(row.change(places));
        const QString homeCache =
            QDir(places.root.filePath(row.where == EntryHomeCache ? "entry" : "home")).filePath(".cache");
        const QString folder = row.where == Runtime ? places.runtimeFolder
                               : row.where == Cache ? places.OwnFolder()
                               : row.where == HomeCache || row.where == EntryHomeCache
                                   ? QDir(homeCache).filePath("Pagelet")
                                   : places.application;
        QString why;
        EXPECT_EQ(PageletLink::ProgramLockFolder(places.application, &why), folder);
        EXPECT_EQ(why, "");
        const QString path = PageletLink::ProgramLockPath(places.application);
        EXPECT_EQ(QFileInfo(path).path(), folder);
        const PageletLink::ProgramLock lock(places.application);
        ASSERT_EQ(lock.Result(), PageletLink::ProgramLock::State::Taken) << lock.Why().toStdString();
        EXPECT_EQ(ModeOf(path), 0600);
        EXPECT_TRUE(PageletLink::IsProgramLockHeld(places.application));
        if (row.where == Cache || row.where == HomeCache || row.where == EntryHomeCache) {
            EXPECT_EQ(ModeOf(folder), 0700);
        }
        if (row.where == HomeCache || row.where == EntryHomeCache) {
            EXPECT_EQ(ModeOf(homeCache), 0700) << "the cache folder it made";
        }
        for (const char* relative : {"relative-home", "relative-cache"}) {
            EXPECT_FALSE(QFileInfo::exists(places.root.filePath(relative))) << "made from a relative value";
        }
        EXPECT_TRUE(QDir(places.root.filePath("work")).isEmpty()) << "made in the working folder";
        if (row.where != Cache) {
            EXPECT_FALSE(QFileInfo::exists(places.LockIn(places.OwnFolder())));
        }
        EXPECT_FALSE(QFileInfo::exists(places.root.filePath("elsewhere/" + QFileInfo(path).fileName())))
            << "never through the link";
    }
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
        ASSERT_TRUE(QDir().mkpath(places.OwnFolder()));
        const QString path = places.LockIn(places.OwnFolder());
        ASSERT_EQ(MadeFile(path), path);
        ASSERT_EQ(chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(row.fileMode)), 0);
        ASSERT_EQ(
            chmod(QFile::encodeName(places.OwnFolder()).constData(), static_cast<mode_t>(row.folderMode)), 0);
        const PageletLink::ProgramLock lock(places.application);
        EXPECT_EQ(lock.Result(), PageletLink::ProgramLock::State::Taken) << lock.Why().toStdString();
        EXPECT_EQ(ModeOf(path), 0600);
        EXPECT_EQ(ModeOf(places.OwnFolder()), 0700);
    }
}

// What lets another user plant things in the lock's place, or write over
// the user's files through it, is refused, and the refusal says why (the
// page shows it): a link in place of the file, a file with another name (a
// hard link), and no folder left that only the user can write in. These
// rows need no second user, and run for every user.
TEST(PageletProgramLock, ALinkInPlaceOfTheFileOrNoFolderOfTheUsersOwnIsRefused) {
    struct Row {
        const char* what;
        // Plants the thing in the places; false when it could not.
        std::function<bool(LockPlaces&)> plant;
        std::vector<const char*> why;
    };
    const QByteArray precious = "the user's own text";
    auto target = [&](LockPlaces& p) {
        const QString path = MadeFile(p.root.filePath("target"), precious);
        return !path.isEmpty() && chmod(QFile::encodeName(path).constData(), 0644) == 0 &&
               QDir().mkpath(p.OwnFolder());
    };
    auto others = [](const QString& path) { return chmod(QFile::encodeName(path).constData(), 0777) == 0; };
    const Row rows[] = {
        {"the file a link to an own file",
         [&](LockPlaces& p) {
             return target(p) && QFile::link(p.root.filePath("target"), p.LockIn(p.OwnFolder()));
         },
         {"cannot be opened"}},
        {"the file a hard link to an own file",
         [&](LockPlaces& p) {
             return target(p) && link(QFile::encodeName(p.root.filePath("target")).constData(),
                                      QFile::encodeName(p.LockIn(p.OwnFolder())).constData()) == 0;
         },
         {"has 2 links"}},
        {"no folder: the cache folder a link, the application folder others may write in",
         [&](LockPlaces& p) {
             return target(p) && QDir(p.OwnFolder()).removeRecursively() &&
                    QFile::link(p.root.filePath("target"), p.OwnFolder()) && others(p.application);
         },
         {"XDG_RUNTIME_DIR is not set", "is a link or a file, not a folder of this user's own",
          "app may be written in by others"}},
        {"no folder: no cache folder can be made, the application folder its group may write in",
         [&](LockPlaces& p) {
             return !MadeFile(p.cacheFolder).isEmpty() &&
                    chmod(QFile::encodeName(p.application).constData(), 0770) == 0;
         },
         {"app may be written in by others than its owner (mode 0770)"}},
        {"no folder: no cache folder can be made, no application folder",
         [&](LockPlaces& p) {
             return !MadeFile(p.cacheFolder).isEmpty() && QDir(p.application).removeRecursively();
         },
         {"Pagelet cannot be made", "app cannot be opened"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        LockPlaces places(false);
        ASSERT_TRUE(row.plant(places));
        const PageletLink::ProgramLock lock(places.application);
        EXPECT_EQ(lock.Result(), PageletLink::ProgramLock::State::Refused);
        for (const char* why : row.why) EXPECT_TRUE(lock.Why().contains(why)) << lock.Why().toStdString();
        EXPECT_EQ(PageletLink::ProgramLockRefusal(places.application), lock.Why()) << "as the page tells it";
        EXPECT_FALSE(PageletLink::IsProgramLockHeld(places.application));
        if (QFileInfo::exists(places.root.filePath("target"))) {
            EXPECT_EQ(Contents(places.root.filePath("target")), precious) << "left as it was";
            EXPECT_EQ(ModeOf(places.root.filePath("target")), 0644);
        }
    }
}

// A file or folder that is not this user's own is never used, and the
// refusal says whose it is. Only these rows need a second user.
TEST(PageletProgramLock, AFileOrFolderNotTheUsersOwnIsRefusedAndSaysWhose) {
    {
        QTemporaryDir probe;
        if (GiveAway(probe.path()).isEmpty())
            GTEST_SKIP() << "this user cannot hand a file to another user: " << std::strerror(errno);
    }
    struct Row {
        const char* what;
        bool runtime;
        // Plants the things in the places; the paths given to the other user.
        std::function<QStringList(LockPlaces&)> plant;
    };
    const Row rows[] = {
        {"the file", false,
         [](LockPlaces& p) {
             QDir().mkpath(p.OwnFolder());
             return QStringList{GiveAway(MadeFile(p.LockIn(p.OwnFolder())))};
         }},
        {"the own folder and the application folder", false,
         [](LockPlaces& p) {
             QDir().mkpath(p.OwnFolder());
             return QStringList{GiveAway(p.OwnFolder()), GiveAway(p.application)};
         }},
        {"the runtime folder, the own folder and the application folder", true,
         [](LockPlaces& p) {
             QDir().mkpath(p.OwnFolder());
             return QStringList{GiveAway(p.runtimeFolder), GiveAway(p.OwnFolder()), GiveAway(p.application)};
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        LockPlaces places(row.runtime);
        const QStringList given = row.plant(places);
        const PageletLink::ProgramLock lock(places.application);
        EXPECT_EQ(lock.Result(), PageletLink::ProgramLock::State::Refused);
        EXPECT_EQ(PageletLink::ProgramLockRefusal(places.application), lock.Why());
        for (const QString& path : given) {
            ASSERT_FALSE(path.isEmpty());
            EXPECT_TRUE(lock.Why().contains(path + " " + OwnedByOther())) << lock.Why().toStdString();
            EXPECT_EQ(OwnerOf(path), OtherUser()) << "left as it was";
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
