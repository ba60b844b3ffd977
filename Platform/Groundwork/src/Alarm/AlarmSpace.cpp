/*
 * Decides whether an alarm picture may be written, from the free space measured on its disk, and
 * warns the user as that space runs out. One locked SpaceWatch holds a state for each volume,
 * keyed by device number, and the free functions near the end pass into it. A picture goes through
 * timed clear, measuring, circulation clear and then Update, whose level is the answer; a failed
 * write comes back through Refused and stops pictures on that volume. The database's folder is
 * watched through the same Update, unless it shares the pictures' volume.
 */
#include "AlarmSpace.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "Common/SaveWhole.h"
#include "Groundwork/Testing.h"
#include "KBGui/KBMessageNotify.h"
#include "Settings/SettingsSnapshot.h"
#include "StoredFile/StoredFile.h"
#include "kbl/DPrintLog.h"

namespace Groundwork {

namespace {

constexpr qint64 kMB = 1024 * 1024;
// The settings' level of "not enough free storage space".
constexpr qint64 kLowSpaceCap = 1024 * kMB;
// A warning that still holds is told again after this long.
constexpr qint64 kRepeatMs = 10 * 60 * 1000;
constexpr qint64 kStoreLookMs = 1000;
constexpr qint64 kTimedClearMs = 60 * 60 * 1000;
// A temporary file this much older than now is no write under way.
constexpr qint64 kStaleTemporaryS = 60;

// A test's word for the free space of a volume (Testing.h).
std::atomic<const std::function<qint64(const QString&)>*> g_freeQuery{nullptr};

// The text goes in as an argument of "%s", so a percent sign in a folder name is not read as a
// format.
void LogLine(int level, const char* func, const QString& text) {
    kbl::DPrintLog::instance()->Log("Groundwork/AlarmSpace", 0, func, "", level, "%s",
                                    text.toUtf8().constData());
}

// Callers fill %1 and the rest after the translation, so a translation may put them in another
// order.
QString Tr(const char* text) { return QCoreApplication::translate("Groundwork", text); }

// A folder as the user finds it now (the picture folder is relative to the
// application folder).
QString Shown(const QString& folder) { return QDir::current().absoluteFilePath(folder); }

// Whole MB, or tenths of one below 10 MB.
QString Mb(qint64 bytes) {
    // A negative size counts as 0. From 10 MB up the fraction is cut, not rounded: 512.9 MB shows
    // as "512", 9.5 MB as "9.5".
    const double mb = static_cast<double>(std::max<qint64>(bytes, 0)) / kMB;
    return mb < 10 ? QString::number(mb, 'f', 1) : QString::number(static_cast<qint64>(mb));
}

// The names the picture store gives: "<device>_<channel>_<time>_<serial>"
// with ".jpg" or ".xml".
bool IsClientPicture(const QString& name) {
    // Both clears and the sweep of temporaries test names here before they delete, so a looser
    // pattern widens what may be removed. The match is case-sensitive and covers the whole name:
    // ".JPG" or anything after ".jpg" fails.
    static const QRegularExpression pattern(QStringLiteral("^-?\\d+_-?\\d+_\\d{14}_\\d+\\.(jpg|xml)$"));
    return pattern.match(name).hasMatch();
}

struct Picture {
    qint64 modified;
    qint64 bytes;
    QString path;
};

// The client's pictures in folder, oldest first.
std::vector<Picture> ClientPictures(const QString& folder) {
    std::vector<Picture> pictures;
    // Subfolders are not entered and symbolic links are left out, so the clears see just the files
    // lying directly in the folder.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden);
    pictures.reserve(static_cast<size_t>(entries.size()));
    for (const QFileInfo& entry : entries)
        if (IsClientPicture(entry.fileName()))
            pictures.push_back(
                {entry.lastModified().toMSecsSinceEpoch(), entry.size(), entry.absoluteFilePath()});
    // The callers of RemoveOldest rely on this order. The path settles equal times, so the order
    // does not depend on the listing.
    std::sort(pictures.begin(), pictures.end(), [](const Picture& a, const Picture& b) {
        return a.modified != b.modified ? a.modified < b.modified : a.path < b.path;
    });
    return pictures;
}

// Removes pictures from the front of the list while keep says so; the
// number removed. The folder is synced once at the end.
template <typename Keep>
int RemoveOldest(const QString& folder, const std::vector<Picture>& pictures, Keep keep) {
    int removed = 0;
    qint64 freed = 0;
    for (const Picture& p : pictures) {
        if (keep(p, freed)) break;
        // A file that cannot be removed adds nothing to freed, so the loop goes on to newer
        // pictures to reach the space wanted.
        if (!QFile::remove(p.path)) continue;
        freed += p.bytes;
        ++removed;
    }
    if (removed > 0) StoredFile::SyncFolder(FileName(folder));
    return removed;
}

// At Low pictures are still admitted and the user is warned; Stopped is what makes Admit answer
// false.
enum class Level { Plenty, Low, Stopped };

// What is remembered of one volume between looks. The times are readings of m_clock, not of the
// wall clock, so setting the system time does not disturb them.
struct VolumeWatch {
    Level level = Level::Plenty;
    qint64 toldAtMs = -kRepeatMs;
    // A write the disk refused while its free space looked enough (a full
    // table of files, a quota, another writer): the free space then, and
    // when. Pictures stay stopped until it has grown by the reserve, or for
    // as long as a warning holds.
    qint64 refusedFree = -1;
    qint64 refusedAtMs = 0;
};

// The public methods take m_mutex and the private ones expect it held. Messages are sent under the
// lock, which is not recursive, so nothing the notifier runs synchronously may call back in here.
class SpaceWatch {
public:
    static SpaceWatch& Instance() {
        static SpaceWatch watch;
        return watch;
    }

    bool Admit(const QString& folder, qint64 bytes) {
        QMutexLocker lock(&m_mutex);
        const PictureRules rules = PictureRulesSnapshot();
        // Expired pictures go before the volume is measured, so the space they free already counts
        // for this picture.
        ClearExpired(folder, rules);
        Volume volume = VolumeOf(folder);
        if (volume.freeBytes < 0) return true;  // nothing to measure: the write tells
        // The first measure is out of date once pictures have gone, so the volume is measured
        // again before its level is judged.
        if (rules.circulate && MakeRoom(folder, volume, bytes, rules)) volume = VolumeOf(folder);
        m_pictureDevice = volume.device;
        m_pictureFolder = folder;
        // The level is judged as if the picture were already written; the messages show the free
        // space before it.
        Update(volume, folder, volume.freeBytes - bytes, true);
        return m_volumes[volume.device].level != Level::Stopped;
    }

    void Refused(const QString& folder) {
        QMutexLocker lock(&m_mutex);
        const Volume volume = VolumeOf(folder);
        VolumeWatch& watch = m_volumes[volume.device];
        // Update compares later free space with this figure, as the ordinary levels would let
        // pictures go on at once.
        watch.refusedFree = volume.freeBytes;
        watch.refusedAtMs = m_clock.elapsed();
        if (watch.level == Level::Stopped) return;
        watch.level = Level::Stopped;
        TellStopped(watch, volume, folder);
    }

    void WatchStore(const QString& databasePath) {
        QMutexLocker lock(&m_mutex);
        // One timer serves all database paths; it is invalid until the first look, which therefore
        // goes through.
        if (m_storeLook.isValid() && m_storeLook.elapsed() < kStoreLookMs) return;
        m_storeLook.start();
        const QString folder = QFileInfo(databasePath).absolutePath();
        const Volume volume = VolumeOf(folder);
        // The pictures' volume is told of with them.
        if (volume.freeBytes < 0 || (!m_pictureFolder.isEmpty() && volume.device == m_pictureDevice)) return;
        Update(volume, folder, volume.freeBytes, false);
    }

    void RemoveStaleTemporaries(const QString& folder) {
        QMutexLocker lock(&m_mutex);
        if (m_swept.contains(folder)) return;
        // Marked before the sweep, so a file that could not be removed is not tried again in this
        // process.
        m_swept.insert(folder);
        const QDateTime before = QDateTime::currentDateTime().addSecs(-kStaleTemporaryS);
        int removed = 0;
        for (const QFileInfo& entry :
             QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden)) {
            if (!StoredFile::IsTemporary(FileName(entry.fileName())) || entry.lastModified() >= before)
                continue;
            // The part before the mark is the name the finished file would have had; it must be a
            // client picture's name, so other writers' temporaries stay.
            const QString base =
                entry.fileName().left(entry.fileName().indexOf(QLatin1String(StoredFile::kMark)));
            if (IsClientPicture(base) && QFile::remove(entry.absoluteFilePath())) ++removed;
        }
        if (removed > 0)
            LogLine(4, "RemoveStalePictureTemporaries",
                    QStringLiteral("%1 pictures left half written in %2 removed").arg(removed).arg(folder));
    }

private:
    // Timed clear: the pictures older than the days kept go, looked at hourly.
    void ClearExpired(const QString& folder, const PictureRules& rules) {
        // With 0 days the limit would be now, and the clear would take every picture already
        // stored.
        if (!rules.timed || rules.days < 1) return;
        // The timer belongs to the last folder cleared; another folder is looked at without
        // waiting for the hour.
        if (m_timedLook.isValid() && m_timedLook.elapsed() < kTimedClearMs && m_timedFolder == folder) return;
        m_timedLook.start();
        m_timedFolder = folder;
        // Widened before multiplying: 25 days are 2,160,000,000 ms, more than a 32-bit int holds.
        const qint64 before = QDateTime::currentMSecsSinceEpoch() - qint64(rules.days) * 24 * 60 * 60 * 1000;
        const int removed = RemoveOldest(folder, ClientPictures(folder),
                                         [before](const Picture& p, qint64) { return p.modified >= before; });
        if (removed > 0)
            LogLine(4, "ClearExpired",
                    QStringLiteral("%1 alarm pictures older than %2 days removed from %3")
                        .arg(removed)
                        .arg(rules.days)
                        .arg(folder));
    }

    // Circulation clear: below its level, the oldest pictures go until the
    // free space is a tenth of that level, or 32 pictures, above it (so
    // that not every picture looks through the folder). true when some
    // went.
    bool MakeRoom(const QString& folder, const Volume& volume, qint64 bytes, const PictureRules& rules) {
        const qint64 level = std::max(volume.sizeBytes / 100 * std::clamp(rules.percent, 1, 100),
                                      LowSpaceBytes(volume.sizeBytes));
        if (volume.freeBytes - bytes >= level) return false;
        // The bytes to remove, past the level by a margin. On a 100000 MB volume at 10 percent the
        // level is 10000 MB; with 9000 MB free and a 1 MB picture, 10000 + 1000 + 1 - 9000 = 2001
        // MB must go.
        const qint64 wanted = level + std::max(level / 10, 32 * bytes) + bytes - volume.freeBytes;
        const int removed = RemoveOldest(folder, ClientPictures(folder),
                                         [wanted](const Picture&, qint64 freed) { return freed >= wanted; });
        if (removed > 0)
            LogLine(4, "MakeRoom",
                    QStringLiteral("circulation clear: the %1 oldest alarm pictures removed from %2")
                        .arg(removed)
                        .arg(folder));
        return removed > 0;
    }

    // Moves the volume to its new level and tells the user of the change. With pictures false the
    // level is Plenty or Low, never Stopped.
    void Update(const Volume& volume, const QString& folder, qint64 freeAfter, bool pictures) {
        VolumeWatch& watch = m_volumes[volume.device];
        const qint64 low = LowSpaceBytes(volume.sizeBytes);
        Level level = freeAfter >= low ? Level::Plenty : Level::Low;
        const qint64 reserve = PictureReserveBytes(volume.sizeBytes);
        // A refusal at 5000 MB free with a reserve of 512 MB holds pictures back until 5512 MB
        // would be left, or until ten minutes have passed.
        const bool refused = watch.refusedFree >= 0 && m_clock.elapsed() - watch.refusedAtMs < kRepeatMs &&
                             freeAfter < std::max(low, watch.refusedFree + reserve);
        // The two thresholds keep pictures from switching on and off around one figure. With low
        // at 1024 MB and the reserve at 512 MB, 800 MB left admits a picture on the way down, but
        // after a stop pictures wait for 1024 MB.
        if (pictures &&
            (freeAfter < reserve || (watch.level == Level::Stopped && freeAfter < low) || refused))
            level = Level::Stopped;
        // Once the stop is over the refusal is forgotten, so it cannot stop pictures again later.
        if (level != Level::Stopped) watch.refusedFree = -1;
        const Level was = watch.level;
        watch.level = level;
        const bool repeat = m_clock.elapsed() - watch.toldAtMs >= kRepeatMs;
        if (level == Level::Stopped) {
            if (was != Level::Stopped || repeat) TellStopped(watch, volume, folder);
            return;
        }
        if (was == Level::Stopped) {
            watch.toldAtMs = m_clock.elapsed();
            TellAlarmStorage(Tr("Alarm pictures are stored again: %1 MB free on the disk of %2.")
                                 .arg(Mb(volume.freeBytes), Shown(folder)));
            return;
        }
        // A fall to Low is told at once and then at each repeat; a return from Low to Plenty is
        // silent.
        if (level != Level::Low || (was == Level::Low && !repeat)) return;
        watch.toldAtMs = m_clock.elapsed();
        TellAlarmStorage(
            pictures
                ? Tr("Little space is left for alarms: %1 MB free on the disk of %2. Alarm pictures stop "
                     "below %3 MB free; free some space there.")
                      .arg(Mb(volume.freeBytes), Shown(folder), Mb(PictureReserveBytes(volume.sizeBytes)))
                : Tr("Little space is left for alarms: %1 MB free on the disk of %2, where the alarms are "
                     "stored; free some space there.")
                      .arg(Mb(volume.freeBytes), Shown(folder)));
    }

    void TellStopped(VolumeWatch& watch, const Volume& volume, const QString& folder) {
        watch.toldAtMs = m_clock.elapsed();
        TellAlarmStorage(
            Tr("Alarm pictures are not stored: %1 MB free on the disk of %2. The alarms are still stored; "
               "free some space there.")
                .arg(Mb(volume.freeBytes), Shown(folder)));
    }

    // Started here because the elapsed time of a timer that was never started is undefined.
    SpaceWatch() { m_clock.start(); }

    QMutex m_mutex;
    QElapsedTimer m_clock;
    QMap<quint64, VolumeWatch> m_volumes;
    quint64 m_pictureDevice = 0;
    QString m_pictureFolder;
    QElapsedTimer m_storeLook;
    QElapsedTimer m_timedLook;
    QString m_timedFolder;
    QSet<QString> m_swept;
};

}  // namespace

void TellAlarmStorage(const QString& text, bool keepUntilSeen) {
    LogLine(4, "Tell", text);
    KBGUI::KBMessageNotify* notify = KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance();
    if (keepUntilSeen) {
        notify->AddNotice(text);
    } else {
        notify->AddTextNotification(text);
    }
}

Volume VolumeOf(const QString& folder) {
    QString existing = QDir::cleanPath(QDir(folder).absolutePath());
    // A picture folder not yet made is measured by its nearest existing parent. The root is its
    // own parent, which ends the climb if nothing exists.
    while (!QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).path();
        if (parent == existing) return Volume();
        existing = parent;
    }
    const std::string name = FileName(existing);
    struct statvfs fs {};
    struct stat st {};
    if (statvfs(name.c_str(), &fs) != 0 || stat(name.c_str(), &st) != 0) return Volume();
    Volume volume;
    // f_bavail leaves out the blocks kept for privileged processes, and both block counts are in
    // units of f_frsize.
    volume.freeBytes = static_cast<qint64>(fs.f_bavail) * static_cast<qint64>(fs.f_frsize);
    // Just the free figure is replaced; size and device stay real. The query gets the existing
    // folder found above, which may be a parent of the one asked for.
    if (const auto query = g_freeQuery.load()) volume.freeBytes = (*query)(existing);
    volume.sizeBytes = static_cast<qint64>(fs.f_blocks) * static_cast<qint64>(fs.f_frsize);
    volume.device = static_cast<quint64>(st.st_dev);
    return volume;
}

// The cap takes over from 5120 MB up. A 2000 MB volume has its low level at 400 MB and its picture
// reserve at 200 MB.
qint64 LowSpaceBytes(qint64 volumeBytes) { return std::min(kLowSpaceCap, volumeBytes / 5); }

qint64 PictureReserveBytes(qint64 volumeBytes) { return LowSpaceBytes(volumeBytes) / 2; }

// Nothing is reserved by a true answer: the next call measures the disk afresh.
bool AdmitAlarmPicture(const QString& folder, qint64 bytes) {
    return SpaceWatch::Instance().Admit(folder, bytes);
}

void AlarmPictureRefused(const QString& folder) { SpaceWatch::Instance().Refused(folder); }

void WatchAlarmStoreSpace(const QString& databasePath) { SpaceWatch::Instance().WatchStore(databasePath); }

void RemoveStalePictureTemporaries(const QString& folder) {
    SpaceWatch::Instance().RemoveStaleTemporaries(folder);
}

namespace Testing {

void SetAlarmVolumeFreeBytes(std::function<qint64(const QString& folder)> query) {
    // Kept for the process's life: a measuring thread may still hold the
    // one before.
    static std::vector<std::unique_ptr<std::function<qint64(const QString&)>>> kept;
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    // An empty function brings the real figures back.
    if (!query) {
        g_freeQuery.store(nullptr);
        return;
    }
    // Each function has its own allocation, so its address stays good when the vector grows.
    kept.push_back(std::make_unique<std::function<qint64(const QString&)>>(std::move(query)));
    g_freeQuery.store(kept.back().get());
}

}  // namespace Testing

}  // namespace Groundwork
