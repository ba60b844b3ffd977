#pragma once

// Records and result codes shared by the upgrade engine and its callers.

#include <QMetaType>
#include <QString>
#include <QVector>

// One upgradable module, as the upgrade service or a solution information file describes it.
struct ModuleVersion {
    QString strId;
    QString strUpgradeVersion;
    QString strVersion;
    QString strUrl;
    QString strDesc;
    qint64 nReleaseDate = 0;
    double dSize = 0.0;
    int nState = 0;
    QString strReserved;
};

// Handed unchanged to the HTTP client's time-out setting of every request.
struct NetWorkParam {
    int nConnectTimeOutMs = 20000;
    int nLowSpeedLimit = 512;
    int nLowSpeedTime = 20;
};

enum UpgradeOp {
    UPGRADE_OP_NONE = 0,
    UPGRADE_OP_GET_UPDATE_MODULE_VERSION = 1,
    UPGRADE_OP_GET_UPGRADE_PACKET = 2,
    UPGRADE_OP_UPGRADE = 3,
};

// The numbers are fixed: callers outside the engine compare them.
enum UpgradeOpError {
    UPGRADE_OP_ERR_SUCCESS = 0,
    UPGRADE_OP_ERR_NOTHING_TO_DO = 2,
    UPGRADE_OP_ERR_CHECK_FAILED = 3,
    UPGRADE_OP_ERR_NETWORK = 4,
    UPGRADE_OP_ERR_MKDIR = 5,
    UPGRADE_OP_ERR_READ_CLUSTER = 6,
    UPGRADE_OP_ERR_WRITE_FILE = 7,
    UPGRADE_OP_ERR_READ_SOLUTION = 8,
    UPGRADE_OP_ERR_WRITE_SOLUTION = 9,
    UPGRADE_OP_ERR_UNPACK = 10,
    // The owner cancelled the download; before, a cancel looked like a failed transfer (4).
    UPGRADE_OP_ERR_CANCELED = 11,
};

Q_DECLARE_METATYPE(ModuleVersion)
Q_DECLARE_METATYPE(UpgradeOpError)
