/*
 * Downloads upgrade packets, unpacks them and installs the result over the application folder.
 * doGetUpgradePacket takes the modules one by one: the transfer streams through DownloadCallback
 * into filePacket, and the archive is unpacked into the shared packet folder before the next one
 * starts. The first failure ends the whole download. upgrade() is a separate operation that later
 * copies the packet folder into the application folder and rolls back if the copy fails.
 */
#include <Groundwork/CHttp.h>

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QUrl>
#include <algorithm>

#include "CUpgrade.h"
#include "CopyDirSafety.h"
#include "MolterEnv.h"
#include "SolutionInfoFile.h"
#include "UpgradeInternal.h"
#include "UpgradeUtils.h"

namespace {
// The file-name part of a packet address, refused when decoding would make it leave the folder.
QString packetFileName(const QString& url) {
    // The name is checked after decoding, because "%2F" in an address becomes a slash only then.
    // An empty result makes the caller stop with a network error.
    const QString name = QUrl(url, QUrl::TolerantMode).fileName(QUrl::FullyDecoded);
    if (name == "." || name == ".." || name.contains('/') || name.contains('\\')) return {};
    return name;
}
}  // namespace

// Cleans up after a failure as run() does, but returns the result instead of emitting a final
// status.
UpgradeOpError CUpgrade::getUpgradePacket(const QVector<ModuleVersion>& vecModule) {
    const UpgradeOpError err = doGetUpgradePacket(vecModule);
    if (err != UPGRADE_OP_ERR_SUCCESS) removeTmpDirForUpdate();
    return err;
}

UpgradeOpError CUpgrade::doGetUpgradePacket(const QVector<ModuleVersion>& vecModule) {
    if (vecModule.isEmpty()) {
        qWarning() << "no module need update";
        return UPGRADE_OP_ERR_NOTHING_TO_DO;
    }
    {
        // A cancel of an earlier download must not end this one; destruction still does.
        QMutexLocker lock(&cancelMutex);
        if (!bStopping) bCancel = false;
    }
    nDoneCount = 0;
    nModuleCount = vecModule.size();
    dDownloadedSize = 0;
    dTotalSize = 0;
    // dSize is scaled by 1024 * 1024 to compare with received bytes: 1.5 becomes 1572864.
    for (const ModuleVersion& module : vecModule) dTotalSize += module.dSize * 1024 * 1024;
    nLastProgress = 0;

    if (!createTmpDirForUpgrade()) {
        qWarning() << "createTmpDirForUpgrade failed";
        return UPGRADE_OP_ERR_MKDIR;
    }
    if (!QFileInfo(strPacketDir).isDir() && !QDir().mkpath(strPacketDir)) {
        qWarning() << "mkdir " << strPacketDir << " failed!";
        return UPGRADE_OP_ERR_MKDIR;
    }
    const Molter::UpgradeServiceSettings settings = Molter::loadUpgradeServiceSettings(strAppDir);
    for (const ModuleVersion& module : vecModule) {
        CHttp http;
        http.InitData();
        http.setTimeOut(networkParam.nConnectTimeOutMs, networkParam.nLowSpeedLimit,
                        networkParam.nLowSpeedTime);
        http.setAllowPlainHttp(settings.bAllowPlainHttp);
        http.setAbortFlag(&bCancel);

        const QString fileName = packetFileName(module.strUrl);
        if (fileName.isEmpty()) return UPGRADE_OP_ERR_NETWORK;
        const QString packetPath = strTmpRootDir + QDir::separator() + fileName;
        if (filePacket.isOpen()) filePacket.close();
        filePacket.setFileName(packetPath);
        if (!filePacket.open(QIODevice::WriteOnly | QIODevice::Truncate)) return UPGRADE_OP_ERR_WRITE_FILE;

        DonwloadFileParam param;
        param.writeCb = &CUpgrade::DownloadCallback;
        param.userPtr = this;
        param.reserved = 0;
        const int result = http.DownloadFile(module.strUrl, param);
        // Closing flushes the buffered bytes, so the archiver reads a complete file.
        filePacket.close();
        // Tested before the result, so that a cancelled transfer is reported as cancelled and not
        // as a network error.
        if (isAborted()) {
            qWarning() << "get " << module.strUrl << " canceled";
            return UPGRADE_OP_ERR_CANCELED;
        }
        if (result != 0) {
            qWarning() << "get " << module.strUrl << " failed";
            return UPGRADE_OP_ERR_NETWORK;
        }
        if (!Molter::unpackArchive(str7zPath, packetPath, strPacketDir, Molter::archiverTimeoutMs(),
                                   &bCancel)) {
            qWarning() << "do7z " << packetPath << " to " << strPacketDir << " failed!";
            return isAborted() ? UPGRADE_OP_ERR_CANCELED : UPGRADE_OP_ERR_UNPACK;
        }
        ++nDoneCount;
    }
    if (!testCanUpgrade()) {
        qWarning() << "test can upgrade failed!";
        return UPGRADE_OP_ERR_CHECK_FAILED;
    }
    return UPGRADE_OP_ERR_SUCCESS;
}

unsigned long CUpgrade::DownloadCallback(void* data, unsigned long size, unsigned long nmemb, void* user) {
    if (!user) return 0;
    return static_cast<CUpgrade*>(user)->handleDownloadCallback(data, size, nmemb);
}

// Runs inside DownloadFile for each received block. It returns the full byte count when the block
// was taken, and 0 on a cancel or a short write.
unsigned long CUpgrade::handleDownloadCallback(void* data, unsigned long size, unsigned long nmemb) {
    if (isAborted()) return 0;
    const unsigned long n = size * nmemb;
    if (filePacket.isOpen() &&
        filePacket.write(static_cast<const char*>(data), static_cast<qint64>(n)) != static_cast<qint64>(n)) {
        return 0;
    }
    dDownloadedSize += n;
    int progress = 0;
    if (dTotalSize > 0) {
        // With 100 MB announced and 50 MB received, this gives 40.
        progress = static_cast<int>(dDownloadedSize / dTotalSize * 80);
    } else if (nModuleCount > 0) {
        // No sizes announced: report whole packets only.
        progress = nDoneCount * 80 / nModuleCount;
    }
    // Downloads own 0 to 80; more bytes than announced must not push past it.
    progress = std::min(std::max(progress, 0), 80);
    if (nModuleCount > 0) progress += (nDoneCount / nModuleCount) * 20;
    // Limits the signals to steps of more than 5: after a report at 10, 15 stays silent and 16 is
    // sent.
    if (progress - nLastProgress > 5) {
        emit signalGetUpgradePacketStatus(UPGRADE_OP_ERR_SUCCESS, false, progress);
        nLastProgress = progress;
    }
    return n;
}

bool CUpgrade::testCanUpgrade() {
    if (!canWriteInProgramDir()) {
        qWarning() << "app dir can not be write";
        return false;
    }
    qDebug() << "app dir can be write";
    int count = 0;
    // The archives lie beside the packet folder in this root, so both they and their unpacked
    // files belong to what is measured.
    const qint64 size = getDirTotalSizeAndCount(strTmpRootDir, count);
    qDebug() << count << "files in directory, toatal size is " << size;
    const qint64 remain = getDriverRemainSize(strAppDir);
    qDebug() << "RemainSize size is " << remain;
    // Asks for twice the measured size on the application's volume: 300 MB in the temporary folder
    // need 600 MB free.
    if (remain < 2 * size) {
        qWarning() << "Driver space does not enough";
        return false;
    }
    if (!QFileInfo(strBackupDir).isDir() && !QDir().mkdir(strBackupDir)) {
        qWarning() << "mkdir " << strBackupDir << " failed!";
        return false;
    }
    return true;
}

UpgradeOpError CUpgrade::upgrade() {
    qDebug() << "Upgrade Tmp Dir To DstDir";
    // An install that was stopped half-way still needs the backup it left.
    if (!Molter::rollBackInterruptedCopy(strAppDir)) return UPGRADE_OP_ERR_WRITE_FILE;
    // Comes only after the roll-back succeeded, as that may still need these files. The new copy
    // then starts its own backup.
    QDir(strBackupDir).removeRecursively();
    CopyDirParam param;
    param.strBackupDir = strBackupDir;
    if (copyDirSafety(strPacketDir, strAppDir, COPY_METHOD_SAFETY, &param)) {
        qDebug() << "copyDir success";
        removeTmpDirForUpdate();
        return UPGRADE_OP_ERR_SUCCESS;
    }
    qWarning() << "copyDir failed";
    if (Molter::rollBackSafeCopy(param, strBackupDir, strAppDir)) {
        // The backup lies inside this folder, so it may go only once the replaced files are back.
        removeTmpDirForUpdate();
    } else {
        // The application folder is now partly old, partly new: say so, and keep what can repair it.
        qCritical() << "restore of the application folder" << strAppDir
                    << "failed! it is partly upgraded; the backup stays in" << strBackupDir;
    }
    // Returned after a successful roll-back too: the old program is whole again, but the upgrade
    // did not happen.
    return UPGRADE_OP_ERR_WRITE_FILE;
}

void AsynCheckUpgrade(const QString& solutionFile, CUpgrade& upgrade, const QString& clientId) {
    // A running engine reads the members set below without a lock, so they are left alone until it
    // ends.
    if (upgrade.isRunning()) {
        qInfo() << "last upgrade is running now";
        return;
    }
    QVector<ModuleVersion> modules;
    if (!getModuleVersionFromSolutionInfoFile(solutionFile, modules)) {
        qWarning() << "getModuleVersionFromSolutionInfoFile from" << solutionFile << " failed!";
        return;
    }
    // Shortens the connect time-out from the default 20000 ms to 5000 ms. The setting stays in the
    // object, so a later download uses it too unless it is set again.
    upgrade.setNetworkParam(NetWorkParam{5000, 512, 20});
    upgrade.setUpgradeOp(UPGRADE_OP_GET_UPDATE_MODULE_VERSION);
    upgrade.setGetUpgradeInfoParam(modules, clientId);
    upgrade.start(QThread::InheritPriority);
}
