// The helpers of QCommon that the settings pages use for folders and the
// logged-in user.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <atomic>
#include <functional>
#include <limits>
#include <mutex>
#include <utility>

#include "Groundwork/QCommon.h"
#include "Groundwork/Testing.h"
#include "Kickoff/UserRoleCommon.h"

namespace {
// Lies below -1 because -1 is itself an answer that can be forced, that of no volume.
constexpr int kAskTheDisk = -2;
std::atomic<int> g_freeSpaceOverride{kAskTheDisk};

std::mutex g_freeSpaceQueryMutex;
std::function<qint64(const QString&)> g_freeSpaceQuery;

// Bytes free for this user on the volume of the folder; -1 for no volume.
qint64 FreeBytesOf(const QString& folder) {
    std::function<qint64(const QString&)> query;
    {
        // The query is copied under the lock but called after it is released, so a slow one holds
        // nobody up and one that calls SetDiskFreeSpaceQuery does not deadlock.
        std::lock_guard<std::mutex> lock(g_freeSpaceQueryMutex);
        query = g_freeSpaceQuery;
    }
    if (query) return query(folder);
    const QStorageInfo volume(folder);
    return volume.isValid() ? volume.bytesAvailable() : -1;
}
}  // namespace

int QCommon::GetDiskFreeSpaceMB(const std::string& path) {
    const int forced = g_freeSpaceOverride.load();
    if (forced >= -1) return forced;
    QString existing =
        QDir::cleanPath(QDir(QFile::decodeName(QByteArray::fromStdString(path))).absolutePath());
    // The folder may not have been made yet, so the nearest existing parent is measured: for
    // "/data/a/b" with only "/data" there, that is "/data". A path that is its own parent ends the
    // climb.
    while (!QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).path();
        if (parent == existing) return -1;
        existing = parent;
    }
    const qint64 bytes = FreeBytesOf(existing);
    if (bytes < 0) return -1;
    const qint64 mb = bytes / (1024 * 1024);
    // Whole megabytes, rounded down; a volume too large for an int reports the largest int instead
    // of wrapping to a negative number.
    return static_cast<int>(qMin<qint64>(mb, std::numeric_limits<int>::max()));
}

// Writes both outputs or neither: they are set only once the user's record has been read.
bool QCommon::GetLoginUserRoleID(int& userId, int& roleId) {
    const int user = UserRoleCommon::LogInUser();
    KWDXUserInfo_t info;
    if (user < 0 || !UserRoleCommon::GetUserInfo(user, info)) return false;
    userId = user;
    roleId = info.nRoleId;
    return true;
}

namespace Groundwork {
namespace Testing {

void SetDiskFreeSpaceMB(int mb) { g_freeSpaceOverride.store(mb < -1 ? kAskTheDisk : mb); }

void SetDiskFreeSpaceQuery(std::function<qint64(const QString& folder)> query) {
    std::lock_guard<std::mutex> lock(g_freeSpaceQueryMutex);
    g_freeSpaceQuery = std::move(query);
}

}  // namespace Testing
}  // namespace Groundwork
