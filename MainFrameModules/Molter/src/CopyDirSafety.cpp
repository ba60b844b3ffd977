#include "CopyDirSafety.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "MolterEnv.h"
#include "UpgradeInternal.h"

namespace {
QString withTrailingSeparator(const QString& dir) {
    QString path = QDir::toNativeSeparators(dir);
    if (!path.endsWith(QDir::separator())) path += QDir::separator();
    return path;
}
}  // namespace

bool copyDirSafety(const QString& srcDir, const QString& dstDir, CopyMethod method,
                   CopyDirParam* pCopyDirParam) {
    if (!QFileInfo(srcDir).isDir()) {
        qWarning() << "srcDir is Empty";
        return false;
    }
    const bool safety = method == COPY_METHOD_SAFETY;
    const bool carryOn = method == COPY_METHOD_RESTORE;
    if (safety && (!pCopyDirParam || pCopyDirParam->strBackupDir.isEmpty())) {
        qWarning() << "copy safety need pCopyDirParam and pCopyDirParam->strBackupDir can't be empty";
        return false;
    }
    const QString srcPrefix = withTrailingSeparator(srcDir);
    const QString dstPrefix = withTrailingSeparator(dstDir);
    if (!QFileInfo(dstPrefix).isDir()) {
        if (!QDir().mkpath(dstPrefix)) {
            qWarning() << "mkpath " << dstPrefix << "failed";
            return false;
        }
        if (safety) pCopyDirParam->vecCreatedPath.append(dstPrefix);
    }
    QString backupPrefix;
    if (safety) {
        backupPrefix = withTrailingSeparator(pCopyDirParam->strBackupDir);
        if (!QFileInfo(backupPrefix).isDir() && !QDir().mkpath(backupPrefix)) {
            qWarning() << "mkpath " << backupPrefix << "failed";
            return false;
        }
    }

    const QStringList names =
        QDir(srcPrefix).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::NoSort);
    bool result = true;
    for (const QString& name : names) {
        const QString srcPath = srcPrefix + name;
        const QString dstPath = dstPrefix + name;
        const QFileInfo srcInfo(srcPath);
        if (srcInfo.isFile() || srcInfo.isSymLink()) {
            const QFileInfo dstInfo(dstPath);
            if (dstInfo.exists() || dstInfo.isSymLink()) {
                const QString backupPath = backupPrefix + name;
                if (safety && !QFile::copy(dstPath, backupPath)) {
                    qWarning() << "copy file to " << backupPath << "failed!";
                    result = false;
                    break;
                }
                if (!QFile::remove(dstPath)) {
                    qWarning() << "delete file " << dstPath << "failed!";
                    result = false;
                    if (safety) {
                        if (!QFileInfo::exists(dstPath)) {
                            qWarning() << "File " << dstPath << " is remove failed, but not exists";
                        } else {
                            QFile::remove(backupPath);
                        }
                        break;
                    }
                    continue;
                }
            }
            if (Molter::fileCopyFails(dstPath) || !QFile::copy(srcPath, dstPath)) {
                qWarning() << "copy file " << dstPath << "failed!";
                result = false;
                if (carryOn) continue;
                break;
            }
            if (safety) pCopyDirParam->vecCreatedPath.append(dstPath);
        } else if (srcInfo.isDir()) {
            if (safety) pCopyDirParam->strBackupDir = backupPrefix + name;
            if (!copyDirSafety(srcPath, dstPath, method, pCopyDirParam)) {
                qWarning() << "copyDir " << srcPath << " to " << dstPath << "failed";
                result = false;
                if (carryOn) continue;
                break;
            }
        }
    }
    if (safety) pCopyDirParam->strBackupDir = backupPrefix;
    return result;
}

namespace Molter {
bool rollBackSafeCopy(const CopyDirParam& param, const QString& backupDir, const QString& dstDir) {
    bool removed = true;
    for (int i = param.vecCreatedPath.size() - 1; i >= 0; --i) {
        const QFileInfo info(param.vecCreatedPath.at(i));
        if (info.isFile()) {
            removed = QFile::remove(info.filePath()) && removed;
        } else if (info.isDir()) {
            removed = QDir(info.filePath()).removeRecursively() && removed;
        }
    }
    const bool restored = copyDirSafety(backupDir, dstDir, COPY_METHOD_RESTORE, nullptr);
    // The backup mirrors every folder the copy visited, so the restore brings back, empty, the
    // folders the copy had created; nothing of the old tree can live in them.
    for (const QString& created : param.vecCreatedPath) {
        if (created.endsWith(QDir::separator()) && QFileInfo(created).isDir()) {
            removed = QDir(created).removeRecursively() && removed;
        }
    }
    return removed && restored;
}
}  // namespace Molter
