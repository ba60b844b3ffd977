#include "PageletLink.h"

#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSharedMemory>

#include <algorithm>
#include <cstring>

namespace PageletLink {

namespace {

// Qt makes the System V key of a named segment from its native key file
// with this project id.
constexpr int kQtProjectId = 'Q';
constexpr mode_t kPrivateMode = 0600;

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
