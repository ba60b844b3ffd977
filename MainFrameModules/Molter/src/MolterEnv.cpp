/*
 * Answers the engine's questions about its surroundings: where the application lives, how much
 * room a volume has, whether a file copy is made to fail, and how long an archiver may run. Each
 * answer comes from one shared set of overrides when an override is set, and otherwise from Qt or
 * a built-in default. The setters in Testing fill that set under the same mutex the readers take.
 * An empty string, an empty function or a timeout of zero or less brings the normal answer back.
 */
#include "MolterEnv.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QStorageInfo>

#include "MolterTesting.h"

namespace {
// A large packet unpacks in well under this; a hanging archiver must not hold the engine for good.
constexpr int kDefaultArchiverTimeoutMs = 10 * 60 * 1000;

struct Seams {
    QMutex mutex;
    QString appDir;
    QString appFile;
    std::function<qint64(const QString&)> freeSpace;
    int archiverTimeoutMs = 0;
    std::function<bool(const QString&)> copyFailure;
};

Seams& seams() {
    static Seams s;
    return s;
}
}  // namespace

namespace Molter {
QString applicationDir() {
    QMutexLocker lock(&seams().mutex);
    return seams().appDir.isEmpty() ? QCoreApplication::applicationDirPath() : seams().appDir;
}

QString applicationFilePath() {
    QMutexLocker lock(&seams().mutex);
    return seams().appFile.isEmpty() ? QCoreApplication::applicationFilePath() : seams().appFile;
}

qint64 freeSpaceOf(const QString& path) {
    std::function<qint64(const QString&)> query;
    {
        // The function is copied under the lock and called after its release, so an override may
        // call back into these functions without deadlocking on the non-recursive mutex.
        QMutexLocker lock(&seams().mutex);
        query = seams().freeSpace;
    }
    if (query) return query(path);
    QStorageInfo info(path);
    if (!info.isValid() || !info.isReady()) return 0;
    return info.bytesAvailable();
}

bool fileCopyFails(const QString& dstPath) {
    std::function<bool(const QString&)> fail;
    {
        QMutexLocker lock(&seams().mutex);
        fail = seams().copyFailure;
    }
    return fail && fail(dstPath);
}

int archiverTimeoutMs() {
    QMutexLocker lock(&seams().mutex);
    return seams().archiverTimeoutMs > 0 ? seams().archiverTimeoutMs : kDefaultArchiverTimeoutMs;
}

namespace Testing {
void SetApplicationDir(const QString& dir) {
    QMutexLocker lock(&seams().mutex);
    seams().appDir = dir;
}
void SetApplicationFilePath(const QString& path) {
    QMutexLocker lock(&seams().mutex);
    seams().appFile = path;
}
void SetFreeSpaceQuery(std::function<qint64(const QString&)> query) {
    QMutexLocker lock(&seams().mutex);
    seams().freeSpace = std::move(query);
}
void SetFileCopyFailure(std::function<bool(const QString&)> fail) {
    QMutexLocker lock(&seams().mutex);
    seams().copyFailure = std::move(fail);
}
void SetArchiverTimeoutMs(int ms) {
    QMutexLocker lock(&seams().mutex);
    seams().archiverTimeoutMs = ms;
}
}  // namespace Testing
}  // namespace Molter
