/*
 * Carries ModuleVersion records between solution information files and memory, for one node or a
 * whole file. The functions report by bool, except the two that update a user's file, which return
 * an UpgradeOpError.
 */
#pragma once

#include <QString>
#include <QVector>

#include "Molter_export.h"
#include "UpgradeDefine.h"

namespace KBGUI {
class KBDomNodeResolve;
}

MOLTER_EXPORT bool getModuleVersionFromNode(const KBGUI::KBDomNodeResolve& node,
                                            ModuleVersion& moduleVersion);
/* AsynCheckUpgrade calls this with an empty vector before each version check; on false it logs and
   returns without starting the thread, so no result signal follows. */
MOLTER_EXPORT bool getModuleVersionFromSolutionInfoFile(const QString& path,
                                                        QVector<ModuleVersion>& vecModule);
MOLTER_EXPORT bool updateModuleVersionToSolutionInfo(KBGUI::KBDomNodeResolve& solutionsNode,
                                                     const ModuleVersion& moduleVersion);
MOLTER_EXPORT bool upgradeUpdateInfoToSolutionInfoFile(QString srcPath, const QString& dstPath,
                                                       const QVector<ModuleVersion>& vecModule);
MOLTER_EXPORT bool upgradeUpdateInfoToTmpSolutionInfoFile(QString srcPath, const QString& baseDir,
                                                          const QVector<ModuleVersion>& vecModule);
MOLTER_EXPORT bool removeUpgradeTmpSolutionFile(const QString& baseDir);
MOLTER_EXPORT UpgradeOpError updateTmpSolutionFileToUser(const QString& baseDir, const QString& userFile);
MOLTER_EXPORT UpgradeOpError updateDefaultSolutionFileToUser(const QString& defaultDir,
                                                             const QString& userFile);
