/*
 * Converts between the solution XML file and ModuleVersion records, and brings version updates
 * into the user's copy of that file. One route is staged: the updated file is written to
 * Tmp/Packet/ below a base folder, that folder is then copied over the user's folder with a backup
 * in Tmp/Backup/, and Tmp/ is removed afterwards. The other route merges a default file straight
 * into the user's file. Base folders are joined by plain concatenation, so baseDir must end with a
 * separator.
 */
#include "SolutionInfoFile.h"

#include <KBGui/KBDomNodeResolve.h>

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include "CopyDirSafety.h"
#include "UpgradeInternal.h"

using KBGUI::KBDomNodeResolve;

namespace {
QString childText(const KBDomNodeResolve& node, const QString& name) {
    return node.FindChildByNodeName(name).GetNodeValue();
}

}  // namespace

// Only the id is required. Numbers that cannot be read fall back to zero instead of failing the
// entry, so one damaged field does not make the whole file unreadable.
bool getModuleVersionFromNode(const KBDomNodeResolve& node, ModuleVersion& moduleVersion) {
    const QString id = node.GetAttribute("id", QString());
    if (id.isEmpty()) return false;
    moduleVersion.strId = id;
    moduleVersion.strUpgradeVersion = childText(node, "Version");
    bool ok = false;
    const qint64 releaseDate = childText(node, "ReleaseDate").trimmed().toLongLong(&ok);
    moduleVersion.nReleaseDate = ok ? releaseDate : 0;
    const uint state = childText(node, "State").trimmed().toUInt(&ok);
    // States outside 0 to 3 become 0: " 2 " is read as 2, while "7", "-1" and "abc" all give 0.
    moduleVersion.nState = (ok && state <= 3) ? static_cast<int>(state) : 0;
    moduleVersion.strUrl = node.GetAttribute("name", QString());
    moduleVersion.strDesc = childText(node, "Desc");
    // Sizes are megabytes and often fractional ("12.5").
    const double size = childText(node, "Size").trimmed().toDouble(&ok);
    // "12.5" gives 12.5, while a negative or unreadable size gives 0.0.
    moduleVersion.dSize = (ok && size >= 0) ? size : 0.0;
    return true;
}

bool getModuleVersionFromSolutionInfoFile(const QString& path, QVector<ModuleVersion>& vecModule) {
    KBDomNodeResolve root;
    if (!root.LoadXML(path)) {
        qWarning() << "load file " << path << " failed!";
        return false;
    }
    const KBDomNodeResolve solutions = root.FindChildByNodeName("SolutionS");
    if (solutions.GetNodeName().isEmpty()) {
        qWarning() << "get node SolutionS from file failed";
        return false;
    }
    // The list is cleared only once the file has loaded and SolutionS is found, so an earlier
    // failure leaves the caller's data as it was. A bad entry later on ends the read and leaves
    // the modules before it in the list.
    vecModule.clear();
    const int count = solutions.GetChildNodeCount();
    for (int i = 0; i < count; ++i) {
        const KBDomNodeResolve child = solutions.GetChild(i);
        if (child.GetNodeName().isEmpty()) {
            qWarning() << "get node Resolution from file failed";
            return false;
        }
        ModuleVersion module;
        if (!getModuleVersionFromNode(child, module)) {
            qWarning() << "get Modul eVersion from file failed";
            return false;
        }
        vecModule.append(module);
    }
    return true;
}

// Finds the entry by id and updates it, or creates one when no id matches. Only the id, version,
// release date and state are written, so an existing entry keeps its description, size and other
// data. The changes stay in the loaded document until the caller saves it, and this relies on
// copies of KBDomNodeResolve referring to the same tree node.
bool updateModuleVersionToSolutionInfo(KBDomNodeResolve& solutionsNode, const ModuleVersion& moduleVersion) {
    KBDomNodeResolve target;
    const int count = solutionsNode.GetChildNodeCount();
    for (int i = 0; i < count; ++i) {
        KBDomNodeResolve child = solutionsNode.GetChild(i);
        if (child.GetNodeName().isEmpty()) {
            qWarning() << "get Node Solution faield";
            return false;
        }
        // The first entry with the id is taken; a later duplicate stays unchanged.
        if (child.GetAttribute("id", QString()) == moduleVersion.strId) {
            target = child;
            break;
        }
    }
    KBDomNodeResolve version, releaseDate, state;
    if (!target.GetNodeName().isEmpty()) {
        // An existing entry must already have all three children. A missing one is an error and is
        // not created, and because the lookups come before any write, the entry is still unchanged
        // at that point.
        version = target.FindChildByNodeName("Version");
        if (version.GetNodeName().isEmpty()) {
            qWarning() << "get ChildNode Version faield";
            return false;
        }
        releaseDate = target.FindChildByNodeName("ReleaseDate");
        if (releaseDate.GetNodeName().isEmpty()) {
            qWarning() << "get ChildNode ReleaseDate faield";
            return false;
        }
        state = target.FindChildByNodeName("State");
        if (state.GetNodeName().isEmpty()) {
            qWarning() << "get ChildNode State faield";
            return false;
        }
    } else {
        target = solutionsNode.CreateChildNode("Solution");
        version = target.CreateChildNode("Version");
        if (version.GetNodeName().isEmpty()) {
            qWarning() << "Create ChildNode Version faield";
            return false;
        }
        releaseDate = target.CreateChildNode("ReleaseDate");
        if (releaseDate.GetNodeName().isEmpty()) {
            qWarning() << "Create ChildNode ReleaseDate faield";
            return false;
        }
        state = target.CreateChildNode("State");
        if (state.GetNodeName().isEmpty()) {
            qWarning() << "Create ChildNode State faield";
            return false;
        }
    }
    if (!target.SetAttribute("id", moduleVersion.strId)) {
        qWarning() << "set attribute id faield";
        return false;
    }
    if (!version.SetNodeValue(moduleVersion.strUpgradeVersion)) {
        qWarning() << "set node version faield";
        return false;
    }
    if (!releaseDate.SetNodeValue(QString::number(moduleVersion.nReleaseDate))) {
        qWarning() << "set node releasedate faield";
        return false;
    }
    if (!state.SetNodeValue(QString::number(moduleVersion.nState))) {
        qWarning() << "set node state faield";
        return false;
    }
    return true;
}

bool upgradeUpdateInfoToSolutionInfoFile(QString srcPath, const QString& dstPath,
                                         const QVector<ModuleVersion>& vecModule) {
    KBDomNodeResolve root;
    if (!root.LoadXML(srcPath)) {
        qWarning() << "load " << srcPath << " failed";
        return false;
    }
    KBDomNodeResolve solutions = root.FindChildByNodeName("SolutionS");
    if (solutions.GetNodeName().isEmpty()) {
        qWarning() << "get node SolutionS from file failed";
        return false;
    }
    // All modules are applied in memory before the single save, so a module that fails leaves
    // dstPath unwritten. This also allows srcPath and dstPath to be the same file, as the default
    // merge uses it.
    for (const ModuleVersion& module : vecModule) {
        if (!updateModuleVersionToSolutionInfo(solutions, module)) {
            qWarning() << "update ModuleVersion To Solution " << module.strId;
            return false;
        }
    }
    if (!root.SaveXML(dstPath)) {
        qWarning() << "SaveXML file " << dstPath << " failed";
        return false;
    }
    return true;
}

// Stages an update without touching the user's file. The packet folder is emptied first because
// the commit copies the whole folder, and leftovers would travel along. Each call therefore
// replaces the previous stage, so pass all modules together.
bool upgradeUpdateInfoToTmpSolutionInfoFile(QString srcPath, const QString& baseDir,
                                            const QVector<ModuleVersion>& vecModule) {
    const QString packetDir = baseDir + "Tmp/Packet/";
    QDir packet(packetDir);
    if (packet.exists() && !packet.removeRecursively()) {
        qWarning() << "removeRecursively " << packetDir << "failed";
        return false;
    }
    if (!QDir().mkpath(packetDir)) {
        qWarning() << "mkpath " << packetDir << "failed";
        return false;
    }
    // The file name is kept because the commit looks for the user's file name in this folder:
    // "/app/" and "/data/Solution.xml" give "/app/Tmp/Packet/Solution.xml".
    const QString target = packetDir + QFileInfo(srcPath).fileName();
    return upgradeUpdateInfoToSolutionInfoFile(srcPath, target, vecModule);
}

// Deletes the staged packet and the backup together, so it must not run while a rollback may still
// need the backup. A missing folder counts as success.
bool removeUpgradeTmpSolutionFile(const QString& baseDir) {
    const QString tmpDir = baseDir + "Tmp/";
    QDir dir(tmpDir);
    if (dir.exists() && !dir.removeRecursively()) {
        qWarning() << "Delete " << tmpDir << " failed!";
        return false;
    }
    return true;
}

UpgradeOpError updateTmpSolutionFileToUser(const QString& baseDir, const QString& userFile) {
    const QString packetDir = baseDir + "Tmp/Packet/";
    const QFileInfo userInfo(userFile);
    // With no staged file of the same name there is nothing to commit, and the function leaves
    // before it touches the user's folder or the backup.
    if (!QFileInfo::exists(packetDir + userInfo.fileName())) return UPGRADE_OP_ERR_NOTHING_TO_DO;
    const QString backupDir = baseDir + "Tmp/Backup/";
    const QString userDir = userInfo.absolutePath();
    // A commit that was stopped half-way still needs the backup it left.
    if (!Molter::rollBackInterruptedCopy(userDir)) return UPGRADE_OP_ERR_WRITE_FILE;
    // Files from an earlier run must not mix with the new backup, or a later rollback could
    // restore them.
    QDir(backupDir).removeRecursively();
    CopyDirParam param;
    param.strBackupDir = backupDir;
    UpgradeOpError result = UPGRADE_OP_ERR_SUCCESS;
    if (copyDirSafety(packetDir, userDir, COPY_METHOD_SAFETY, &param)) {
        qDebug() << "copyDir success";
    } else {
        qWarning() << "copyDir failed";
        result = UPGRADE_OP_ERR_WRITE_FILE;
        // A failed copy is undone from the backup. If the undo fails as well, the early return
        // skips the cleanup, since Tmp/ then holds the files needed to repair the folder. After a
        // successful undo Tmp/ is removed, so the update has to be staged again.
        if (!Molter::rollBackSafeCopy(param, backupDir, userDir)) {
            qCritical() << "restore of" << userDir << "failed; its backup stays in" << backupDir;
            return result;
        }
    }
    // The outcome for the user's file is settled by now, so a failed cleanup is logged and does
    // not change the result.
    if (!removeUpgradeTmpSolutionFile(baseDir)) qWarning() << "Delete " << baseDir << "'s tmp dir failed!";
    return result;
}

// Merges by id. Modules found only in the user's file stay, modules found only in the default file
// are appended, and shared ones take the default's version and release date. Both files must be
// readable before anything is written.
UpgradeOpError updateDefaultSolutionFileToUser(const QString& defaultDir, const QString& userFile) {
    const QString defaultFile = defaultDir + QDir::separator() + QFileInfo(userFile).fileName();
    QVector<ModuleVersion> defaults;
    if (!getModuleVersionFromSolutionInfoFile(defaultFile, defaults)) {
        qWarning() << "getModuleVersionFromSolutionInfoFile from " << defaultFile << " failed!";
        return UPGRADE_OP_ERR_READ_SOLUTION;
    }
    QVector<ModuleVersion> merged;
    if (!getModuleVersionFromSolutionInfoFile(userFile, merged)) {
        qWarning() << "getModuleVersionFromSolutionInfoFile from " << userFile << " failed!";
        return UPGRADE_OP_ERR_READ_SOLUTION;
    }
    for (const ModuleVersion& def : defaults) {
        auto it = std::find_if(merged.begin(), merged.end(),
                               [&](const ModuleVersion& m) { return m.strId == def.strId; });
        if (it == merged.end()) {
            merged.append(def);
            continue;
        }
        it->strUpgradeVersion = def.strUpgradeVersion;
        it->nReleaseDate = def.nReleaseDate;
        // A shared module in state 0 moves to 1, while 1, 2 and 3 are kept. An appended module is
        // not touched by this and brings its state from the default file.
        if (it->nState == 0) it->nState = 1;
    }
    if (!upgradeUpdateInfoToSolutionInfoFile(userFile, userFile, merged)) {
        qWarning() << "upgrade info to solution info file " << userFile << " failed!";
        return UPGRADE_OP_ERR_WRITE_SOLUTION;
    }
    return UPGRADE_OP_ERR_SUCCESS;
}
