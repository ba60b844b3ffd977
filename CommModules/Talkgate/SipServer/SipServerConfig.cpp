/*
 * Finds, creates and reads the INI file with the SIP settings. A caller normally gets the path
 * from DefaultPath, has missing defaults written, and passes the same path to the readers. The log
 * switch is read from the file each time, while the video format goes through a cache for the
 * whole process. That cache compares the file's stat data with those of the last reading and
 * parses only on a difference.
 */
#include "SipServer/SipServerConfig.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace Quelt {

namespace {

// Qt can name the folder only while an application object exists; without one the link to the
// running program is followed instead.
QString ApplicationDir() {
    if (QCoreApplication::instance() != nullptr) {
        return QCoreApplication::applicationDirPath();
    }
    char path[PATH_MAX] = {0};
    // readlink writes no terminating zero byte, so the returned count n is what bounds the path
    // below.
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) {
        // With no readable link, paths become relative to the working directory.
        return QStringLiteral(".");
    }
    return QFileInfo(QString::fromLocal8Bit(path, static_cast<int>(n))).absolutePath();
}

// A missing key gives an invalid QVariant, which turns into an empty string.
std::string ReadVideoEncodeFormatFromFile(const std::string& path) {
    QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
    return settings.value(QStringLiteral("SIPCFG/VideoEncodeFormat")).toString().toStdString();
}

// What identifies one version of the file: a rewrite changes the time or the
// size, a replacement by rename the inode. A missing file has exists false.
struct FileVersion {
    // Stays false after any failed stat, not only for a missing file. Two such versions compare
    // equal, so an absent file is not looked up again by parsing.
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified = {0, 0};

    bool operator==(const FileVersion& o) const {
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
    }
};

FileVersion VersionOf(const std::string& path) {
    FileVersion version;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        return version;
    }
    version.exists = true;
    version.device = st.st_dev;
    version.inode = st.st_ino;
    version.size = st.st_size;
    version.modified = st.st_mtim;
    return version;
}

// The ringing answer reads the encoding for every relayed ringing, on the
// network threads: the file is parsed again only when it changed.
class CVideoEncodeFormatCache {
public:
    std::string Read(const std::string& path) {
        // Taken before parsing on purpose: if the file changes in between, the new text is stored
        // under the old version, and the next call sees a difference and reads again. The reverse
        // order could keep old text under the new version.
        const FileVersion version = VersionOf(path);
        // Held during parsing too, so threads that find the same change wait for one reading
        // instead of each doing their own.
        std::lock_guard<std::mutex> lock(m_mutex);
        Entry& entry = m_entries[path];
        if (entry.read && entry.version == version) {
            return entry.value;
        }
        entry.value = version.exists ? ReadVideoEncodeFormatFromFile(path) : std::string();
        entry.version = version;
        entry.read = true;
        return entry.value;
    }

private:
    struct Entry {
        // Marks an entry that has been filled. A fresh entry's version equals that of a missing
        // file, so the version alone cannot tell the two apart.
        bool read = false;
        FileVersion version;
        std::string value;
    };
    std::mutex m_mutex;
    // One entry per path, guarded by m_mutex and never removed.
    std::map<std::string, Entry> m_entries;
};

}  // namespace

std::string CSipServerConfig::DefaultPath() {
    return (ApplicationDir() + QDir::separator() + QStringLiteral("Talkgate/SipCfg.ini")).toStdString();
}

// Only the file's existence is checked: an existing file without these keys also gives true, and
// the readers then return their own defaults.
bool CSipServerConfig::WriteDefaultsIfMissing(const std::string& path) {
    const QString file = QString::fromStdString(path);
    if (QFileInfo::exists(file)) {
        return true;
    }
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(QStringLiteral("SIPCFG/OpenSipLog"), 0);
    settings.setValue(QStringLiteral("SIPCFG/VideoEncodeFormat"), QStringLiteral("H264"));
    // QSettings writes lazily; sync forces the write now, so that the status below covers it.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

int CSipServerConfig::ReadOpenSipLog(const std::string& path) {
    QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
    // Text that is not a number also gives 0, as toInt does on failure.
    return settings.value(QStringLiteral("SIPCFG/OpenSipLog"), 0).toInt();
}

std::string CSipServerConfig::ReadVideoEncodeFormat(const std::string& path) {
    // Never destroyed: network threads may still relay while statics go away.
    static CVideoEncodeFormatCache* const s_cache = new CVideoEncodeFormatCache;
    return s_cache->Read(path);
}

}  // namespace Quelt
