/*
 * Sets up the upgrade engine, runs the chosen operation on its own thread and starts a downloaded
 * installer. The owner sets the operation and its parameters first and then starts the thread;
 * run() picks the matching method and reports by signal. The setters write plain members without a
 * lock, so they belong before the start, while cancelling goes through atomic flags and may happen
 * during a run.
 */
#include "CUpgrade.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include "Groundwork/StoredFiles.h"
#include "MolterEnv.h"
#include "SpawnProcess/SpawnProcess.h"

namespace {
const QString kSep = QDir::separator();

QString installerInPacketDir(const QString& packetDir) {
    QDir dir(packetDir);
    if (!dir.exists()) return {};
    // The closing slash keeps sibling folders out: without it "/app/Tmp/Packet" would also match
    // "/app/Tmp/Packet2/a.exe".
    const QString root = QFileInfo(packetDir).canonicalFilePath() + "/";
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Executable, QDir::NoSort);
    for (const QFileInfo& info : entries) {
        if (info.suffix() != "exe") continue;
        // A link that leads out of the packet folder would start a program nobody downloaded.
        if (!info.canonicalFilePath().startsWith(root)) {
            qWarning() << "installer" << info.absoluteFilePath() << "lies outside the packet folder";
            continue;
        }
        return info.absoluteFilePath();
    }
    return {};
}
}  // namespace

// strAppDir is declared first in the class and so initialised first; the other paths are built
// from it.
CUpgrade::CUpgrade()
    : strAppDir(Molter::applicationDir()),
      strTmpRootDir(strAppDir + kSep + "Tmp"),
      strServerCfgPath(strAppDir + kSep + "Conf/System/UpgradeServerCluster.xml"),
      str7zPath(strAppDir + kSep + "7z.exe") {
    updateTmpDirPathInfo();
    // Signals leave from the engine's thread, and queued delivery to another thread needs these
    // argument types registered.
    qRegisterMetaType<UpgradeOpError>("UpgradeOpError");
    qRegisterMetaType<QVector<ModuleVersion>>("QVector<ModuleVersion>");
}

CUpgrade::~CUpgrade() {
    // Destroying a running QThread ends the process: stop the operation first. Transfers and the
    // archiver watch the flags, so the wait is bounded by their polling interval.
    {
        // doGetUpgradePacket clears bCancel under the same lock. Without it, the download could
        // see bStopping unset and then wipe the bCancel set here, which is the flag the transfer
        // and the archiver are given.
        QMutexLocker lock(&cancelMutex);
        bStopping = true;
        bCancel = true;
    }
    wait();
}

void CUpgrade::setUpgradeOp(UpgradeOp op) { upgradeOp = op; }

void CUpgrade::setGetUpgradeInfoParam(const QVector<ModuleVersion>& vecLocal, QString clientId) {
    vecLocalModule = vecLocal;
    strClientId = std::move(clientId);
}

void CUpgrade::setGetUpgradePacketParam(const QVector<ModuleVersion>& vecPacket) {
    vecPacketModule = vecPacket;
}

void CUpgrade::setUpgradeResourceRootDir(QString dir) {
    strTmpRootDir = std::move(dir);
    updateTmpDirPathInfo();
}

void CUpgrade::setNetworkParam(const NetWorkParam& param) { networkParam = param; }

void CUpgrade::cancelGetUpgrade() {
    QMutexLocker lock(&cancelMutex);
    bCancel = true;
}

// Must run after each change of strTmpRootDir, as both paths derive from it: "/x" gives
// "/x/Packet" and "/x/Backup".
void CUpgrade::updateTmpDirPathInfo() {
    strPacketDir = strTmpRootDir + kSep + "Packet";
    strBackupDir = strTmpRootDir + kSep + "Backup";
}

bool CUpgrade::createTmpDirForUpgrade() {
    if (strTmpRootDir.isEmpty()) {
        qWarning() << "tmp dir is null";
        return false;
    }
    return QDir().mkpath(strTmpRootDir);
}

bool CUpgrade::removeTmpDirForUpdate() {
    QDir dir(strTmpRootDir);
    // An empty path would make QDir mean the working folder, which must not be deleted. A folder
    // that is not there counts as removed.
    if (strTmpRootDir.isEmpty() || !dir.exists()) return true;
    return dir.removeRecursively();
}

bool CUpgrade::isAborted() const { return bCancel || bStopping; }

void CUpgrade::run() {
    switch (upgradeOp) {
        case UPGRADE_OP_GET_UPDATE_MODULE_VERSION: {
            QVector<ModuleVersion> vecNeedUpgrade;
            QVector<ModuleVersion> vecServerModule;
            const UpgradeOpError err =
                getUpdateModuleVersion(vecLocalModule, vecNeedUpgrade, vecServerModule);
            emit signalGetUpdateModuleVersionFinish(err, vecNeedUpgrade, vecServerModule);
            break;
        }
        case UPGRADE_OP_GET_UPGRADE_PACKET: {
            const UpgradeOpError err = doGetUpgradePacket(vecPacketModule);
            if (err != UPGRADE_OP_ERR_SUCCESS) removeTmpDirForUpdate();
            // Progress is 100 on failure too, so receivers must read the error code to tell the
            // outcome.
            emit signalGetUpgradePacketStatus(err, true, 100);
            break;
        }
        case UPGRADE_OP_UPGRADE:
            emit signalUpgradeFinish(upgrade());
            break;
        default:
            break;
    }
}

// Being static, it looks in the default Tmp/Packet folder and does not know a root set by
// setUpgradeResourceRootDir.
bool CUpgrade::setupUpgradeProgram(const QString& /*unused*/) {
    const QString packetDir = Molter::applicationDir() + kSep + "Tmp" + kSep + "Packet";
    const QString installer = installerInPacketDir(packetDir);
    // No shell and no elevation: the installer runs as the user, with its folder as working folder,
    // detached, as it outlives the client that it replaces; the client it starts takes the folder over
    // from this one.
    SpawnOptions options;
    options.program = QFile::encodeName(installer).toStdString();
    options.workingFolder = QFile::encodeName(packetDir).toStdString();
    options.environment = {Groundwork::HandOverVariable()};
    options.input = SpawnStream::Inherit;
    // Stands as the logged reason when no installer was found, since the && below then skips
    // SpawnDetached.
    std::string why = "no installer in " + options.workingFolder;
    const bool started = !installer.isEmpty() && SpawnDetached(options, nullptr, &why);
    if (!started) {
        qWarning() << "start upgrade failed!" << QString::fromLocal8Bit(why.c_str());
        return false;
    }
    QCoreApplication::quit();
    return true;
}

bool IsInstallWithKitbag() {
    QDir dir(Molter::applicationDir());
    // Goes up two levels: from "/kit/Client/Bin" the program is looked for in "/kit".
    if (!dir.cd("../../")) return false;
    return QFileInfo::exists(dir.absolutePath() + kSep + "Kitbag.exe");
}
