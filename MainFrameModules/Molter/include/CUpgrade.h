#pragma once

#include <QFile>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QVector>
#include <atomic>

#include "Molter_export.h"
#include "UpgradeDefine.h"

struct ServerClusterInfo;

// The upgrade engine: one operation per start, run on the object's own thread, result by signal.
class MOLTER_EXPORT CUpgrade : public QThread {
    Q_OBJECT
public:
    CUpgrade();
    ~CUpgrade() override;

    void setUpgradeOp(UpgradeOp op);
    void setGetUpgradeInfoParam(const QVector<ModuleVersion>& vecLocal, QString clientId);
    void setGetUpgradePacketParam(const QVector<ModuleVersion>& vecPacket);
    void setUpgradeResourceRootDir(QString dir);
    void setNetworkParam(const NetWorkParam& param);
    void cancelGetUpgrade();

    bool createTmpDirForUpgrade();
    bool removeTmpDirForUpdate();
    void updateTmpDirPathInfo();

    UpgradeOpError getUpdateModuleVersion(const QVector<ModuleVersion>& vecLocal,
                                          QVector<ModuleVersion>& vecNeedUpgrade,
                                          QVector<ModuleVersion>& vecServerModule);
    bool getUpdateModuleInfo(QVector<ModuleVersion> vecLocal, const QVector<ModuleVersion>& vecServer,
                             QVector<ModuleVersion>& vecNeedUpgrade);
    bool getVersionInfoFromServer(const ServerClusterInfo& cluster, QVector<ModuleVersion>& vecServerModule);

    UpgradeOpError getUpgradePacket(const QVector<ModuleVersion>& vecModule);
    UpgradeOpError doGetUpgradePacket(const QVector<ModuleVersion>& vecModule);
    static unsigned long DownloadCallback(void* data, unsigned long size, unsigned long nmemb, void* user);
    unsigned long handleDownloadCallback(void* data, unsigned long size, unsigned long nmemb);
    bool testCanUpgrade();
    UpgradeOpError upgrade();

    // Starts the installer found in the packet folder below the application folder; the argument is unused.
    static bool setupUpgradeProgram(const QString& unused);

signals:
    void signalGetUpdateModuleVersionFinish(UpgradeOpError upgradeOpErr,
                                            QVector<ModuleVersion> vecNeedUpgrade,
                                            QVector<ModuleVersion> vecServerModuleVersion);
    void signalGetUpgradePacketStatus(UpgradeOpError upgradeOpErr, bool isFinished, int progess);
    void signalUpgradeFinish(UpgradeOpError upgradeOpErr);

protected:
    void run() override;

private:
    bool isAborted() const;

    QString strAppDir;
    QString strTmpRootDir;
    QString strServerCfgPath;
    QString str7zPath;
    QString strPacketDir;
    QString strBackupDir;
    QString strClientId;
    UpgradeOp upgradeOp = UPGRADE_OP_NONE;
    QVector<ModuleVersion> vecLocalModule;
    QVector<ModuleVersion> vecPacketModule;
    // Written by the owner's thread, read by the engine's thread and by the transfer's abort check.
    std::atomic<bool> bCancel{false};
    // Set only by the destructor; unlike bCancel, a new download does not clear it.
    std::atomic<bool> bStopping{false};
    QMutex cancelMutex;
    QFile filePacket;
    double dTotalSize = 0;
    double dDownloadedSize = 0;
    int nDoneCount = 0;
    int nModuleCount = 0;
    int nLastProgress = 0;
    NetWorkParam networkParam;
};

// Whether the client was installed by the installer tool suite (its program two folders above the
// application).
MOLTER_EXPORT bool IsInstallWithKitbag();
// Starts a version check from a solution information file unless the engine is busy.
MOLTER_EXPORT void AsynCheckUpgrade(const QString& solutionFile, CUpgrade& upgrade, const QString& clientId);
