#include "PageletLink.h"

#include <fcntl.h>
#include <poll.h>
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

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace PageletLink {

namespace {

// Qt makes the System V key of a named segment from its native key file
// with this project id.
constexpr int kQtProjectId = 'Q';
constexpr mode_t kPrivateMode = 0600;
constexpr mode_t kPrivateFolderMode = 0700;
constexpr char kRuntimeFolderVariable[] = "XDG_RUNTIME_DIR";

// $XDG_RUNTIME_DIR, when it is set to an absolute path (the only kind its
// definition allows).
QString RuntimeFolder() {
    const QString folder = QFile::decodeName(qgetenv(kRuntimeFolderVariable));
    return folder.startsWith(QLatin1Char('/')) ? folder : QString();
}

}  // namespace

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

QString ProgramLockFolder() {
    const QString runtime = RuntimeFolder();
    return runtime.isEmpty() ? QDir(QDir::tempPath()).filePath(QStringLiteral("Pagelet-%1").arg(geteuid()))
                             : runtime;
}

QString ProgramLockPath(const QString& applicationFolder) {
    return QDir(ProgramLockFolder())
        .filePath(SegmentKey(kProgramName, applicationFolder) + QStringLiteral(".lock"));
}

namespace {

QString OwnerText(const struct stat& state) {
    return QStringLiteral("is owned by user %1, not by this user (%2)").arg(state.st_uid).arg(geteuid());
}

QString ErrorText(int error) { return QString::fromLocal8Bit(strerror(error)); }

// The open lock folder; -1 otherwise, with why. With create, the own folder
// in the temporary folder is made when it is missing and set back to 0700.
int OpenLockFolder(bool create, QString& why) {
    const QString runtime = RuntimeFolder();
    const QString path = ProgramLockFolder();
    const QByteArray native = QFile::encodeName(path);
    if (runtime.isEmpty() && create && mkdir(native.constData(), kPrivateFolderMode) != 0 &&
        errno != EEXIST) {
        why = QStringLiteral("the folder %1 cannot be made: %2").arg(path, ErrorText(errno));
        return -1;
    }
    // The system's runtime folder may be reached through a link; the own
    // folder, which lies among everybody's files, may not.
    const int fd =
        open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (runtime.isEmpty() ? O_NOFOLLOW : 0));
    if (fd == -1) {
        const int error = errno;
        why = error == ELOOP || error == ENOTDIR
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
    } else if (!runtime.isEmpty() && (state.st_mode & 0022) != 0) {
        why = QStringLiteral("the folder %1 (%2) may be written in by others")
                  .arg(path, kRuntimeFolderVariable);
    } else if (runtime.isEmpty() && create && (state.st_mode & 0777) != kPrivateFolderMode &&
               fchmod(fd, kPrivateFolderMode) != 0) {
        why = QStringLiteral("the folder %1 cannot be set to mode 0700: %2").arg(path, ErrorText(errno));
    } else {
        return fd;
    }
    close(fd);
    return -1;
}

// The open lock file, only when it is a file of this user's own; -1
// otherwise, with why. Opened for writing, it is made when it is missing and
// set back to mode 0600.
int OpenLockFile(const QString& applicationFolder, int flags, QString& why) {
    const int folder = OpenLockFolder((flags & O_CREAT) != 0, why);
    if (folder == -1) return -1;
    const QString path = ProgramLockPath(applicationFolder);
    const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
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
    m_fd = OpenLockFile(applicationFolder, O_RDWR | O_CREAT, m_why);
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
        m_why = QStringLiteral("%1 cannot be locked: %2")
                    .arg(ProgramLockPath(applicationFolder), QString::fromLocal8Bit(strerror(error)));
    }
    close(m_fd);
    m_fd = -1;
}

ProgramLock::~ProgramLock() {
    if (m_fd != -1) close(m_fd);
}

bool IsProgramLockHeld(const QString& applicationFolder) {
    QString why;
    const int fd = OpenLockFile(applicationFolder, O_RDONLY, why);
    if (fd == -1) return false;
    struct flock test = WholeFile(F_WRLCK);
    const bool held = fcntl(fd, F_OFD_GETLK, &test) == 0 && test.l_type != F_UNLCK;
    close(fd);
    return held;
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

QString Lifeline::ProgramEnd() const { return QStringLiteral("/proc/self/fd/%1").arg(m_read); }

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
