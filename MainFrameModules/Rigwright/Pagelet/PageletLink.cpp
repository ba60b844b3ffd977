#include "PageletLink.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSharedMemory>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace PageletLink {

namespace {

// Qt makes the System V key of a named segment from its native key file
// with this project id.
constexpr int kQtProjectId = 'Q';
constexpr mode_t kPrivateMode = 0600;
constexpr mode_t kPrivateFolderMode = 0700;
constexpr char kRuntimeFolderVariable[] = "XDG_RUNTIME_DIR";
constexpr char kCacheFolderVariable[] = "XDG_CACHE_HOME";
// The lock's folder in the user's cache folder.
constexpr char kCacheSubfolder[] = "Pagelet";

// The variable's value when it is an absolute path (the only kind the
// definitions of these variables allow), else "".
QString AbsoluteVariable(const char* name) {
    const QString value = QFile::decodeName(qgetenv(name));
    return value.startsWith(QLatin1Char('/')) ? value : QString();
}

std::function<QString()>& UserEntryHomeSeam() {
    static std::function<QString()> seam;
    return seam;
}

// $HOME, else the home folder of the user's entry.
QString HomeFolder() {
    const QString home = AbsoluteVariable("HOME");
    return home.isEmpty() ? UserEntryHome() : home;
}

// "Pagelet" in the user's cache folder ("" without a home folder).
QString CacheLockFolder() {
    QString cache = AbsoluteVariable(kCacheFolderVariable);
    if (cache.isEmpty()) {
        const QString home = HomeFolder();
        if (home.isEmpty()) return QString();
        cache = QDir(home).filePath(QStringLiteral(".cache"));
    }
    return QDir(cache).filePath(QString::fromLatin1(kCacheSubfolder));
}

// Makes each missing folder on the path with mode 0700, as the cache
// folder is to be made; what fails shows when the last one is opened.
void MakeFolders(const QString& path) {
    QString made;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        made += QLatin1Char('/') + part;
        mkdir(QFile::encodeName(made).constData(), kPrivateFolderMode);
    }
}

}  // namespace

QString UserEntryHome() {
    if (UserEntryHomeSeam()) {
        const QString home = UserEntryHomeSeam()();
        return home.startsWith(QLatin1Char('/')) ? home : QString();
    }
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || found->pw_dir[0] != '/')
        return QString();
    return QFile::decodeName(found->pw_dir);
}

namespace Testing {

void SetUserEntryHome(std::function<QString()> home) { UserEntryHomeSeam() = std::move(home); }

}  // namespace Testing

Lifeline::Lifeline() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    m_read = ends[0];
    m_write = ends[1];
}

Lifeline::~Lifeline() {
    if (!IsValid()) return;
    close(m_read);
    close(m_write);
}

namespace {

QString OwnerText(const struct stat& state) {
    return QStringLiteral("is owned by user %1, not by this user (%2)").arg(state.st_uid).arg(geteuid());
}

QString ErrorText(int error) { return QString::fromLocal8Bit(strerror(error)); }

// The folder opened when only this user can make files in it; -1
// otherwise, with why. The own one (the cache folder's) is made when it is
// missing, never reached through a link, and set back to mode 0700; another
// is reached through links and refused when others may write in it.
int OpenOwnFolder(const QString& path, bool own, QString& why) {
    const QByteArray native = QFile::encodeName(path);
    if (own) {
        MakeFolders(QFileInfo(path).path());
        if (mkdir(native.constData(), kPrivateFolderMode) != 0 && errno != EEXIST) {
            why = QStringLiteral("the folder %1 cannot be made: %2").arg(path, ErrorText(errno));
            return -1;
        }
    }
    const int fd = open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (own ? O_NOFOLLOW : 0));
    if (fd == -1) {
        const int error = errno;
        why = own && (error == ELOOP || error == ENOTDIR)
                  ? QStringLiteral("the folder %1 is a link or a file, not a folder of this user's own")
                        .arg(path)
                  : QStringLiteral("the folder %1 cannot be opened: %2").arg(path, ErrorText(error));
        return -1;
    }
    struct stat state {};
    if (fstat(fd, &state) != 0) {
        why = QStringLiteral("the folder %1 cannot be read: %2").arg(path, ErrorText(errno));
    } else if (state.st_uid != geteuid()) {
        why = QStringLiteral("the folder %1 %2").arg(path, OwnerText(state));
    } else if (!own && (state.st_mode & 0022) != 0) {
        // Its group's other members as much as everybody else.
        why = QStringLiteral("the folder %1 may be written in by others than its owner (mode %2)")
                  .arg(path)
                  .arg(state.st_mode & 0777, 4, 8, QLatin1Char('0'));
    } else if (own && (state.st_mode & 0777) != kPrivateFolderMode && fchmod(fd, kPrivateFolderMode) != 0) {
        why = QStringLiteral("the folder %1 cannot be set to mode 0700: %2").arg(path, ErrorText(errno));
    } else {
        return fd;
    }
    close(fd);
    return -1;
}

// The open lock folder and its path (ProgramLockFolder); -1 when none can
// be used, with why each could not.
int OpenLockFolder(const QString& applicationFolder, QString& path, QString& why) {
    QStringList reasons;
    QString reason;
    const QString runtime = AbsoluteVariable(kRuntimeFolderVariable);
    const QString cache = CacheLockFolder();
    const struct {
        QString path;
        bool own;
        const char* missing;
    } places[] = {
        {runtime, false, "XDG_RUNTIME_DIR is not set to an absolute path"},
        {cache, true, "this user has no home folder"},
        {applicationFolder, false, "no application folder"},
    };
    for (const auto& place : places) {
        if (place.path.isEmpty()) {
            reasons << QString::fromLatin1(place.missing);
            continue;
        }
        const int fd = OpenOwnFolder(place.path, place.own, reason);
        if (fd != -1) {
            path = place.path;
            return fd;
        }
        reasons << reason;
    }
    path.clear();
    why = QStringLiteral("no folder for the lock can be used (%1)").arg(reasons.join(QStringLiteral("; ")));
    return -1;
}

}  // namespace

QString ProgramLockFolder(const QString& applicationFolder, QString* why) {
    QString path;
    QString reason;
    const int fd = OpenLockFolder(applicationFolder, path, reason);
    if (fd != -1) close(fd);
    if (why != nullptr) *why = reason;
    return path;
}

namespace {

QString LockFileName(const QString& applicationFolder) {
    return SegmentKey(kProgramName, applicationFolder) + QStringLiteral(".lock");
}

}  // namespace

QString ProgramLockPath(const QString& applicationFolder) {
    const QString folder = ProgramLockFolder(applicationFolder);
    return folder.isEmpty() ? QString() : QDir(folder).filePath(LockFileName(applicationFolder));
}

namespace {

// The open lock file and its path, only when it is a file of this user's
// own with no other name; -1 otherwise, with why. Opened for writing, it is
// made when it is missing and set back to mode 0600.
int OpenLockFile(const QString& applicationFolder, int flags, QString& path, QString& why) {
    QString folderPath;
    const int folder = OpenLockFolder(applicationFolder, folderPath, why);
    if (folder == -1) return -1;
    path = QDir(folderPath).filePath(LockFileName(applicationFolder));
    const QByteArray name = QFile::encodeName(LockFileName(applicationFolder));
    // Not blocking: a pipe planted in its place would keep the open waiting.
    const int fd =
        openat(folder, name.constData(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, kPrivateMode);
    const int error = errno;
    close(folder);
    if (fd == -1) {
        why = QStringLiteral("%1 cannot be opened: %2").arg(path, ErrorText(error));
        return -1;
    }
    struct stat state {};
    if (fstat(fd, &state) != 0) {
        why = QStringLiteral("%1 cannot be read: %2").arg(path, ErrorText(errno));
    } else if (!S_ISREG(state.st_mode)) {
        why = QStringLiteral("%1 is not a plain file").arg(path);
    } else if (state.st_uid != geteuid()) {
        why = QStringLiteral("%1 %2").arg(path, OwnerText(state));
    } else if (state.st_nlink != 1) {
        // Another name for one of the user's files, planted while others
        // could write in the folder: the holder would write over that file.
        why = QStringLiteral("%1 has %2 links: another name was given to it, and it is not used")
                  .arg(path)
                  .arg(static_cast<qulonglong>(state.st_nlink));
    } else if ((flags & O_ACCMODE) != O_RDONLY && (state.st_mode & 0777) != kPrivateMode &&
               fchmod(fd, kPrivateMode) != 0) {
        why = QStringLiteral("%1 cannot be set to mode 0600: %2").arg(path, ErrorText(errno));
    } else {
        return fd;
    }
    close(fd);
    return -1;
}

struct flock WholeFile(short type) {
    struct flock whole {};
    whole.l_type = type;
    whole.l_whence = SEEK_SET;
    return whole;
}

}  // namespace

// The holder writes its process id into the file, for the one that finds
// the lock held to name it.
ProgramLock::ProgramLock(const QString& applicationFolder) {
    QString path;
    m_fd = OpenLockFile(applicationFolder, O_RDWR | O_CREAT, path, m_why);
    if (m_fd == -1) return;
    struct flock whole = WholeFile(F_WRLCK);
    if (fcntl(m_fd, F_OFD_SETLK, &whole) == 0) {
        const QByteArray pid = QByteArray::number(static_cast<qint64>(getpid()));
        if (ftruncate(m_fd, 0) == 0) {
            // Only a name for a log line: a failure costs nothing more.
            (void)!pwrite(m_fd, pid.constData(), static_cast<size_t>(pid.size()), 0);
        }
        m_state = State::Taken;
        return;
    }
    const int error = errno;
    if (error == EAGAIN || error == EACCES) {
        char text[24] = {};
        if (pread(m_fd, text, sizeof text - 1, 0) > 0) m_holder = QByteArray(text).trimmed().toLongLong();
        m_state = State::Held;
    } else {
        m_why = QStringLiteral("%1 cannot be locked: %2").arg(path, ErrorText(error));
    }
    close(m_fd);
    m_fd = -1;
}

ProgramLock::~ProgramLock() {
    if (m_fd != -1) close(m_fd);
}

namespace {

// Whether the lock is held (1) or free (0), without taking it; -1 with why
// when the file cannot be opened or the lock not asked about.
int TestLock(const QString& applicationFolder, int flags, QString& why) {
    QString path;
    const int fd = OpenLockFile(applicationFolder, flags, path, why);
    if (fd == -1) return -1;
    struct flock test = WholeFile(F_WRLCK);
    int held = -1;
    if (fcntl(fd, F_OFD_GETLK, &test) == 0) {
        held = test.l_type != F_UNLCK ? 1 : 0;
    } else {
        const int error = errno;
        why = QStringLiteral("%1 cannot be locked: %2").arg(path, ErrorText(error));
    }
    close(fd);
    return held;
}

}  // namespace

bool IsProgramLockHeld(const QString& applicationFolder) {
    QString why;
    return TestLock(applicationFolder, O_RDONLY, why) == 1;
}

QString ProgramLockRefusal(const QString& applicationFolder) {
    QString why;
    return TestLock(applicationFolder, O_RDWR | O_CREAT, why) == -1 ? why : QString();
}

namespace {

bool g_refuseDescriptors = false;
bool g_swallowKills = false;

// The state and the start time of a process from /proc/<pid>/stat; false
// when there is no such process. The name (in parentheses) may hold any
// character: the fields are counted from its closing parenthesis.
bool ReadProcessStat(qint64 pid, char& state, quint64& startTime) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = file.readAll();
    const int nameEnd = text.lastIndexOf(')');
    if (nameEnd == -1) return false;
    // After the name: the state (field 3) ... the start time (field 22).
    const QList<QByteArray> fields = text.mid(nameEnd + 1).simplified().split(' ');
    constexpr int kStartTimeField = 22 - 3;
    if (fields.size() <= kStartTimeField || fields[0].isEmpty()) return false;
    bool number = false;
    startTime = fields[kStartTimeField].toULongLong(&number);
    state = fields[0][0];
    return number;
}

}  // namespace

void RefuseProcessDescriptors(bool refuse) { g_refuseDescriptors = refuse; }

void SwallowKills(bool swallow) { g_swallowKills = swallow; }

void AlterRecordedStartTime(StartedProgram& program, qint64 ticks) {
    program.m_startTime = static_cast<quint64>(static_cast<qint64>(program.m_startTime) + ticks);
}

StartedProgram::~StartedProgram() { Forget(); }

void StartedProgram::Follow(qint64 pid) {
    Forget();
    m_pid = pid;
    m_descriptorError = 0;
    if (g_refuseDescriptors) {
        // As a container's filter refuses the call.
        errno = EPERM;
    } else {
        m_fd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
        if (m_fd != -1) return;
    }
    // Gone already, and perhaps reaped: nothing to follow.
    if (errno == ESRCH) {
        m_pid = 0;
        return;
    }
    m_descriptorError = errno;
    char state = 0;
    if (!ReadProcessStat(pid, state, m_startTime)) m_pid = 0;
}

// A process that has ended and awaits its parent does not run.
bool StartedProgram::IsSameProcess() const {
    char state = 0;
    quint64 startTime = 0;
    return ReadProcessStat(m_pid, state, startTime) && startTime == m_startTime && state != 'Z' &&
           state != 'X';
}

bool StartedProgram::IsRunning() {
    if (m_pid == 0) return false;
    bool running = false;
    if (m_fd != -1) {
        // The descriptor turns readable when the process ends.
        pollfd ended{m_fd, POLLIN, 0};
        running = poll(&ended, 1, 0) == 0;
    } else {
        running = IsSameProcess();
    }
    if (!running) Forget();
    return running;
}

bool StartedProgram::End() {
    if (!IsRunning()) return false;
    if (g_swallowKills) return true;
    if (m_fd != -1) return syscall(SYS_pidfd_send_signal, m_fd, SIGKILL, nullptr, 0) == 0;
    // By its id, which IsRunning has just found to be the program's: the
    // start time narrows the id's reuse to the moment between the two.
    return kill(static_cast<pid_t>(m_pid), SIGKILL) == 0;
}

void StartedProgram::Forget() {
    if (m_fd != -1) close(m_fd);
    m_fd = -1;
    m_pid = 0;
    m_startTime = 0;
}

QString SegmentKey(const char* name, const QString& applicationFolder) {
    const QString folder = QDir(applicationFolder).canonicalPath();
    const QByteArray digest =
        QCryptographicHash::hash(QFile::encodeName(folder.isEmpty() ? applicationFolder : folder),
                                 QCryptographicHash::Sha1)
            .toHex()
            .left(16);
    return QStringLiteral("%1-%2-%3")
        .arg(QString::fromLatin1(name))
        .arg(geteuid())
        .arg(QString::fromLatin1(digest));
}

bool IsPrivate(const QSharedMemory& segment) {
    const key_t key = ftok(QFile::encodeName(segment.nativeKey()).constData(), kQtProjectId);
    if (key == -1) return false;
    const int id = shmget(key, 0, 0);
    if (id == -1) return false;
    shmid_ds state{};
    if (shmctl(id, IPC_STAT, &state) != 0) return false;
    const uid_t user = geteuid();
    return state.shm_perm.uid == user && state.shm_perm.cuid == user &&
           (state.shm_perm.mode & 0777) == kPrivateMode;
}

bool CreatePrivate(QSharedMemory& segment, int size) {
    if (!segment.create(size))
        return segment.error() == QSharedMemory::AlreadyExists && AttachPrivate(segment);
    if (IsPrivate(segment)) return true;
    segment.detach();
    return false;
}

// Checked before and after: a private segment can be removed by its user
// only, so one found private both times is the one attached.
bool AttachPrivate(QSharedMemory& segment) {
    if (!IsPrivate(segment) || !segment.attach(QSharedMemory::ReadWrite)) return false;
    if (IsPrivate(segment)) return true;
    segment.detach();
    return false;
}

std::string PacketJson(const std::string& method, const kbl::Json::Value& value) {
    kbl::Json::Value root(kbl::Json::objectValue);
    root["method"] = method;
    if (!value.isNull()) root["value"] = value;
    kbl::Json::StyledWriter writer;
    return writer.write(root);
}

std::string LoginJson(const std::string& user, const std::string& password) {
    kbl::Json::Value root(kbl::Json::objectValue);
    root["user"] = user;
    root["password"] = password;
    return kbl::Json::StyledWriter().write(root);
}

std::string OpenUrlJson(const std::string& url, const std::string& user, const std::string& password) {
    kbl::Json::Value root(kbl::Json::objectValue);
    root["method"] = "OpenUrl";
    root["value"] = url;
    root["user"] = user;
    root["password"] = password;
    return kbl::Json::StyledWriter().write(root);
}

bool LoginOf(const kbl::Json::Value& root, std::string& user, std::string& password) {
    user = ParserString(root, "user");
    password = ParserString(root, "password");
    return !user.empty();
}

std::string ParserString(const kbl::Json::Value& root, const char* key) {
    if (!root.isObject()) return std::string();
    const kbl::Json::Value& member = root[key];
    return member.isString() ? member.asString() : std::string();
}

int64_t ParserInt(const kbl::Json::Value& root, const char* key) {
    if (!root.isObject()) return -1;
    const kbl::Json::Value& member = root[key];
    return member.isIntegral() && !member.isBool() ? member.asInt64() : -1;
}

bool Parse(const std::string& text, kbl::Json::Value& root) {
    kbl::Json::Reader reader;
    return reader.parse(text, root, false) && !root.isNull();
}

bool WriteMessage(QSharedMemory& segment, const std::string& message) {
    if (!segment.isAttached() || !segment.lock()) return false;
    char* data = static_cast<char*>(segment.data());
    const size_t size = static_cast<size_t>(segment.size());
    std::memset(data, 0, size);
    std::memcpy(data, message.data(), std::min(size, message.size()));
    segment.unlock();
    return true;
}

bool ReadMessage(QSharedMemory& segment, std::string& message) {
    message.clear();
    if (!segment.isAttached() || !segment.lock()) return false;
    char* data = static_cast<char*>(segment.data());
    const size_t size = static_cast<size_t>(segment.size());
    message.assign(data, std::find(data, data + size, '\0'));
    if (!message.empty()) std::memset(data, 0, size);
    segment.unlock();
    return !message.empty();
}

bool IsEmpty(QSharedMemory& segment) {
    if (!segment.isAttached() || !segment.lock()) return false;
    const bool empty = segment.size() > 0 && static_cast<const char*>(segment.constData())[0] == '\0';
    segment.unlock();
    return empty;
}

}  // namespace PageletLink
