// The helpers of QCommon that the settings pages use for folders and the
// logged-in user.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <atomic>
#include <limits>

#include "Groundwork/QCommon.h"
#include "Groundwork/Testing.h"
#include "Kickoff/UserRoleCommon.h"

namespace {
constexpr int kAskTheDisk = -2;
std::atomic<int> g_freeSpaceOverride{kAskTheDisk};
}  // namespace

int QCommon::GetDiskFreeSpaceMB(const std::string& path) {
    const int forced = g_freeSpaceOverride.load();
    if (forced >= -1) return forced;
    QString existing =
        QDir::cleanPath(QDir(QFile::decodeName(QByteArray::fromStdString(path))).absolutePath());
    while (!QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).path();
        if (parent == existing) return -1;
        existing = parent;
    }
    const QStorageInfo volume(existing);
    if (!volume.isValid()) return -1;
    const qint64 mb = volume.bytesAvailable() / (1024 * 1024);
    return static_cast<int>(qMin<qint64>(mb, std::numeric_limits<int>::max()));
}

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

}  // namespace Testing
}  // namespace Groundwork
