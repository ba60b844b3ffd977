/*
 * Keeps alarm events in a file of fixed size, as a log that is only appended to, marked in place
 * and started over. Open allocates the file and has ReadLocked replay what an earlier run left.
 * Add and AddHandling then build a record's content, and AppendLocked frames it and writes it at
 * m_end, the end of the good records. Done sets one byte in a record already written, and Empty
 * goes back to the front. One mutex guards all state, and the methods named Locked expect it held.
 * Until Open succeeds m_fd is -1, and Add returns 0.
 */
#include "KeptAlarmFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDataStream>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "AlarmSpace.h"
#include "Common/SaveWhole.h"
#include "Groundwork/DamagedFile.h"
#include "Groundwork/Testing.h"
#include "StoredFile/StoredFile.h"
#include "kbl/DPrintLog.h"

namespace Groundwork {

namespace {

constexpr char kMagic[8] = {'W', 'D', 'X', 'K', 'E', 'P', 'T', '1'};
// Records start at this offset. The head's fields fit well below it: 8 bytes of magic, 40 of
// numbers, and a cause cut to 1000 characters, which the stream writes as 4 bytes of length and at
// most 2000 of text, 2052 in all.
constexpr int64_t kHead = 4096;
// Length, checksum, done mark.
constexpr int64_t kRecordHead = 9;
constexpr uint8_t kEvent = 1;
constexpr uint8_t kHandling = 2;
// Some ten thousand events of a storm (their pictures are not kept), or a
// sixty-fourth of a smaller volume.
constexpr int64_t kDefaultRoom = 4 * 1024 * 1024;
constexpr int64_t kLeastRoom = 16 * 1024;
// Total size set for tests, head included; 0 leaves the size to the volume.
std::atomic<int64_t> g_room{0};

void LogLine(int level, const char* func, const QString& text) {
    kbl::DPrintLog::instance()->Log("Groundwork/KeptAlarmFile", 0, func, "", level, "%s",
                                    text.toUtf8().constData());
}

// The reflected CRC-32, bit by bit without a table. The term 0u - (crc & 1u) is all ones when the
// low bit is set and zero otherwise, so the polynomial is applied without a branch.
uint32_t Checksum(const char* data, size_t size) {
    uint32_t crc = 0xffffffffu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= static_cast<uint8_t>(data[i]);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// All of size bytes at offset, through pread or pwrite, whatever each call
// takes.
template <typename Byte, typename Op>
bool WholeAt(Op op, int fd, Byte* p, size_t size, int64_t offset) {
    while (size > 0) {
        const ssize_t n = op(fd, p, size, offset);
        // A signal interrupted the call before it moved a byte, so the same range is tried again.
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as failure too: a read past the end of the file would otherwise loop for
        // ever.
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

bool WriteAt(int fd, const void* data, size_t size, int64_t offset) {
    return WholeAt(::pwrite, fd, static_cast<const char*>(data), size, offset);
}

bool ReadAt(int fd, void* data, size_t size, int64_t offset) {
    return WholeAt(::pread, fd, static_cast<char*>(data), size, offset);
}

// The file's size in bytes. A volume of 128 MiB gives 2 MiB of records plus the head; from 256 MiB
// upwards it stays at 4 MiB, and a tiny volume, or one whose size comes back as 0, still gets 16
// KiB. A size set for tests is raised to the head plus 16 KiB if smaller.
int64_t RoomFor(const QString& path) {
    const int64_t set = g_room.load();
    if (set > 0) return std::max(set, kHead + kLeastRoom);
    const Volume volume = VolumeOf(path);
    return kHead + std::clamp<int64_t>(volume.sizeBytes / 64, kLeastRoom, kDefaultRoom);
}

// The order and types here are the file's format, and Get must read the very same sequence. The
// eventId is not written: it is given anew when the events are read back.
void Put(QDataStream& out, const AlarmEvent& e) {
    out << e.typeInfo.sourceId << e.typeInfo.alarmType << e.typeInfo.deviceId << e.typeInfo.channel
        << e.typeInfo.subType << e.reservedInt1 << e.reservedInt2 << e.suppressed << e.cameraId
        << e.eventState << e.reservedText1 << e.picturePath << e.reservedInt3 << e.ivsDataPath
        << e.reservedTime << static_cast<qint64>(e.eventTime) << e.rawData << e.objectTextValid
        << AlarmObjectText(e) << e.reservedText2 << e.timeText << e.reservedFlag;
}

void Get(QDataStream& in, AlarmEvent& e) {
    qint64 time = 0;
    QString text;
    in >> e.typeInfo.sourceId >> e.typeInfo.alarmType >> e.typeInfo.deviceId >> e.typeInfo.channel >>
        e.typeInfo.subType >> e.reservedInt1 >> e.reservedInt2 >> e.suppressed >> e.cameraId >>
        e.eventState >> e.reservedText1 >> e.picturePath >> e.reservedInt3 >> e.ivsDataPath >>
        e.reservedTime >> time >> e.rawData >> e.objectTextValid >> text >> e.reservedText2 >> e.timeText >>
        e.reservedFlag;
    e.eventTime = time;
    SetAlarmObjectText(e, text);
}

void Put(QDataStream& out, const AlarmHandling& h) {
    out << h.dealState << h.handler << h.handleTime << h.remark << h.notesText << h.objectText;
}

void Get(QDataStream& in, AlarmHandling& h) {
    in >> h.dealState >> h.handler >> h.handleTime >> h.remark >> h.notesText >> h.objectText;
}

// Every record in one version of the stream's format.
QDataStream& Versioned(QDataStream& stream) {
    // The version is fixed so that a client built with another Qt still reads the records an
    // earlier run left.
    stream.setVersion(QDataStream::Qt_5_15);
    return stream;
}

}  // namespace

QString KeptAlarmFile::Path() { return QStringLiteral("UserData/Alarm.db.~wdx~kept"); }

// Only closes the file. Records not marked done stay in it for the next start.
KeptAlarmFile::~KeptAlarmFile() {
    if (m_fd >= 0) close(m_fd);
}

bool KeptAlarmFile::IsOpen() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fd >= 0;
}

// Every failure leaves m_fd at -1, so later calls find no room instead of a half-made one. A file
// that is already larger than wanted keeps its size.
bool KeptAlarmFile::Open(std::vector<Entry>& left, Lost& lost, int64_t& endedAt, QString& why) {
    std::lock_guard<std::mutex> lock(m_mutex);
    left.clear();
    const std::string name = FileName(Path());
    std::string cause;
    if (!StoredFile::MakeFolders(StoredFile::FolderOf(name), &cause)) {
        why = QString::fromLocal8Bit(cause.c_str());
        return false;
    }
    // Made with the mode the user's umask gives, as every file of the folder.
    m_fd = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat st {};
    fstat(m_fd, &st);
    char magic[sizeof kMagic] = {};
    const bool ours = st.st_size >= kHead && ReadAt(m_fd, magic, sizeof magic, 0) &&
                      std::memcmp(magic, kMagic, sizeof kMagic) == 0;
    if (st.st_size > 0 && !ours) {
        // Not what the client writes there: kept aside, and a new room made.
        close(m_fd);
        m_fd = -1;
        KeepDamagedFile(Path(), KeepDamaged::Move, QStringLiteral("it is not a room of kept alarms"),
                        QString());
        m_fd = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (m_fd < 0) {
            why = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        // The new file is empty, and the size of the one moved aside would make the allocation
        // below be skipped.
        st.st_size = 0;
    }
    const int64_t room = RoomFor(Path());
    // posix_fallocate returns its error instead of setting errno. It reserves real blocks, which a
    // plain change of size would not, so later writes do not depend on free space.
    const int error = st.st_size < room ? posix_fallocate(m_fd, 0, room) : 0;
    fstat(m_fd, &st);
    m_size = st.st_size;
    // After a failed allocation the file may still be big enough from an earlier run. It is given
    // up only when it cannot hold the head and the least room.
    if (m_size < kHead + kLeastRoom) {
        why = QString::fromLocal8Bit(std::strerror(error != 0 ? error : ENOSPC));
        close(m_fd);
        m_fd = -1;
        return false;
    }
    if (error != 0)
        LogLine(5, "Open",
                QStringLiteral("%1 has %2 bytes of room, not %3 (%4)")
                    .arg(Path())
                    .arg(m_size)
                    .arg(room)
                    .arg(QString::fromLocal8Bit(std::strerror(error))));
    if (ours) {
        ReadLocked(left);
    } else {
        m_end = kHead;
        // A length of zero ends the records. It is written before the head, so a process stopped
        // between the two does not leave the magic on a file without that end.
        const char none[4] = {};
        WriteAt(m_fd, none, sizeof none, kHead);
        WriteHeadLocked();
    }
    // First the file's content, then the folder's entry for it, as a new file's name can be lost
    // in a power cut even when its data is on disk.
    fdatasync(m_fd);
    std::string synced;
    StoredFile::SyncFolder(StoredFile::FolderOf(name), &synced);
    lost = m_lost;
    endedAt = m_endedAt;
    return true;
}

// Rebuilds m_offsets, m_end and m_nextSeq from the file and puts the undone events into left in
// the order they were added. Reading stops at the first record that does not hold up, since
// without a sound length the next one cannot be found.
void KeptAlarmFile::ReadLocked(std::vector<Entry>& left) {
    QByteArray head(static_cast<int>(kHead), '\0');
    ReadAt(m_fd, head.data(), static_cast<size_t>(kHead), 0);
    {
        QByteArray fields = head.mid(sizeof kMagic);
        QDataStream in(&fields, QIODevice::ReadOnly);
        Versioned(in);
        quint64 floor = 0;
        qint64 ended = 0, count = 0, from = 0, to = 0;
        QString cause;
        in >> floor >> ended >> count >> from >> to >> cause;
        // Fields that do not read whole are all ignored, and the members keep their defaults.
        if (in.status() == QDataStream::Ok) {
            m_floor = floor;
            m_endedAt = ended;
            m_lost = {count, from, to, cause};
        }
    }
    // From an event's number to its place in left, so that a handling further on finds its event.
    std::unordered_map<uint64_t, size_t> index;
    uint64_t last = m_floor;
    int64_t offset = kHead;
    while (offset + kRecordHead <= m_size) {
        uint32_t length = 0, sum = 0;
        uint8_t done = 0;
        char fields[kRecordHead];
        if (!ReadAt(m_fd, fields, sizeof fields, offset)) break;
        std::memcpy(&length, fields, 4);
        std::memcpy(&sum, fields + 4, 4);
        done = static_cast<uint8_t>(fields[8]);
        // Checked before the buffer is made, so a garbage length cannot ask for memory beyond the
        // file's size. The sum is done in 64 bits and does not overflow.
        if (length == 0 || offset + kRecordHead + length > m_size) break;
        QByteArray content(static_cast<int>(length), '\0');
        if (!ReadAt(m_fd, content.data(), length, offset + kRecordHead) ||
            Checksum(content.constData(), length) != sum)
            break;
        QDataStream in(&content, QIODevice::ReadOnly);
        Versioned(in);
        quint8 kind = 0;
        quint64 seq = 0;
        in >> kind >> seq;
        // A record of an earlier filling of the room: the records end.
        if (seq <= last) break;
        // Done events and handlings count here as well, as all records share one numbering.
        last = seq;
        if (kind == kEvent) {
            Entry entry;
            entry.seq = seq;
            Get(in, entry.event);
            if (in.status() == QDataStream::Ok && done == 0) {
                index[seq] = left.size();
                m_offsets[seq] = offset;
                left.push_back(std::move(entry));
            }
        } else if (kind == kHandling) {
            quint64 of = 0;
            AlarmHandling handling;
            in >> of;
            Get(in, handling);
            // The event is missing here when it was already done, and its handling is then
            // dropped. Of several handlings for one event the last wins.
            const auto it = index.find(of);
            if (in.status() == QDataStream::Ok && it != index.end()) {
                left[it->second].handled = true;
                left[it->second].handling = handling;
            }
        }
        offset += kRecordHead + length;
    }
    // The next record overwrites whatever stopped the loop. With a floor of 7 and no records the
    // next number is 8.
    m_end = offset;
    m_nextSeq = last + 1;
}

// Writes the whole head page from the members, so a change to one field needs the others to be
// current. ReadLocked reads the fields in this same order.
bool KeptAlarmFile::WriteHeadLocked() {
    QByteArray fields;
    {
        QDataStream out(&fields, QIODevice::WriteOnly);
        Versioned(out);
        out << static_cast<quint64>(m_floor) << static_cast<qint64>(m_endedAt)
            << static_cast<qint64>(m_lost.count) << static_cast<qint64>(m_lost.from)
            << static_cast<qint64>(m_lost.to) << m_lost.cause.left(1000);
    }
    QByteArray head(kMagic, sizeof kMagic);
    head += fields;
    head.resize(static_cast<int>(kHead));
    return WriteAt(m_fd, head.constData(), static_cast<size_t>(kHead), 0);
}

// Returns seq, or 0 when the record does not fit or cannot be written; m_end and m_nextSeq then
// stay as they were, and the next record takes the same place and number. Content of 200 bytes at
// 4096 needs the file to reach 4309 and moves m_end to 4305, where the next record's length
// replaces the four zero bytes.
uint64_t KeptAlarmFile::AppendLocked(const QByteArray& content, uint64_t seq) {
    const int64_t length = content.size();
    // The record and the four zero bytes that end the records after it.
    if (m_fd < 0 || m_end + kRecordHead + length + 4 > m_size) return 0;
    QByteArray record(static_cast<int>(kRecordHead), '\0');
    const uint32_t size = static_cast<uint32_t>(length);
    const uint32_t sum = Checksum(content.constData(), content.size());
    // The checksum covers the content only, not the done mark, so Done can change that byte
    // without touching the rest.
    std::memcpy(record.data(), &size, 4);
    std::memcpy(record.data() + 4, &sum, 4);
    record += content;
    record += QByteArray(4, '\0');
    if (!WriteAt(m_fd, record.constData(), static_cast<size_t>(record.size()), m_end)) return 0;
    const int64_t at = m_end;
    m_end += kRecordHead + length;
    m_nextSeq = seq + 1;
    m_offsets[seq] = at;
    return seq;
}

uint64_t KeptAlarmFile::Add(const AlarmEvent& event) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint64_t seq = m_nextSeq;
    QByteArray content;
    {
        QDataStream out(&content, QIODevice::WriteOnly);
        Versioned(out);
        out << kEvent << static_cast<quint64>(seq);
        Put(out, event);
    }
    return AppendLocked(content, seq);
}

bool KeptAlarmFile::AddHandling(uint64_t of, const AlarmHandling& handling) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint64_t seq = m_nextSeq;
    QByteArray content;
    {
        QDataStream out(&content, QIODevice::WriteOnly);
        Versioned(out);
        out << kHandling << static_cast<quint64>(seq) << static_cast<quint64>(of);
        Put(out, handling);
    }
    if (AppendLocked(content, seq) == 0) return false;
    // Not an event: nothing marks it done.
    m_offsets.erase(seq);
    return true;
}

// Numbers not in m_offsets are skipped, among them the 0 of events that never got into the file
// and those already marked.
void KeptAlarmFile::Done(const std::vector<uint64_t>& seqs) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const char done = 1;
    for (const uint64_t seq : seqs) {
        const auto it = m_offsets.find(seq);
        if (it == m_offsets.end()) continue;
        // The mark is the last byte of the record's head: for a record at 4096, the byte at 4104.
        WriteAt(m_fd, &done, 1, it->second + kRecordHead - 1);
        m_offsets.erase(it);
    }
}

void KeptAlarmFile::Empty() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fd < 0 || m_end == kHead) return;
    // The floor first: a record left behind the front is never read again.
    m_floor = m_nextSeq - 1;
    m_endedAt = 0;
    WriteHeadLocked();
    const char none[4] = {};
    WriteAt(m_fd, none, sizeof none, kHead);
    m_end = kHead;
    m_offsets.clear();
}

void KeptAlarmFile::SetLost(const Lost& lost) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lost = lost;
    if (m_fd >= 0) WriteHeadLocked();
}

KeptAlarmFile::Lost KeptAlarmFile::GetLost() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lost;
}

void KeptAlarmFile::SetEnded(int64_t when) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_endedAt = when;
    if (m_fd >= 0) WriteHeadLocked();
}

// Adding and marking do not sync by themselves, so one call here covers a whole batch of them.
void KeptAlarmFile::Sync() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fd >= 0) fdatasync(m_fd);
}

namespace Testing {

// Takes effect at the next Open; 0 or less goes back to the volume's share.
void SetKeptAlarmRoom(int64_t bytes) { g_room.store(bytes); }

}  // namespace Testing

}  // namespace Groundwork
