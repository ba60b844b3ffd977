/*
 * Gives the CUpgrade methods and AsynCheckUpgrade bodies that do no work: they return a fixed
 * result or nothing and leave their output vectors untouched. Three of these methods are also
 * defined in CUpgradeService.cpp, so one binary can link only one of the two.
 */
#include "CUpgrade.h"

UpgradeOpError CUpgrade::getUpdateModuleVersion(const QVector<ModuleVersion>&, QVector<ModuleVersion>&,
                                                QVector<ModuleVersion>&) {
    return UPGRADE_OP_ERR_NETWORK;
}
// True with nothing appended reads as a finished comparison that found no upgrade.
bool CUpgrade::getUpdateModuleInfo(QVector<ModuleVersion>, const QVector<ModuleVersion>&, QVector<ModuleVersion>&) {
    return true;
}
bool CUpgrade::getVersionInfoFromServer(const ServerClusterInfo&, QVector<ModuleVersion>&) { return false; }
UpgradeOpError CUpgrade::getUpgradePacket(const QVector<ModuleVersion>&) { return UPGRADE_OP_ERR_NETWORK; }
UpgradeOpError CUpgrade::doGetUpgradePacket(const QVector<ModuleVersion>&) { return UPGRADE_OP_ERR_NETWORK; }
unsigned long CUpgrade::DownloadCallback(void*, unsigned long, unsigned long, void*) { return 0; }
unsigned long CUpgrade::handleDownloadCallback(void*, unsigned long, unsigned long) { return 0; }
bool CUpgrade::testCanUpgrade() { return false; }
UpgradeOpError CUpgrade::upgrade() { return UPGRADE_OP_ERR_WRITE_FILE; }
void AsynCheckUpgrade(const QString&, CUpgrade&, const QString&) {}
