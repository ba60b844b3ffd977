/*
 * Holds the list of upgrade servers as a plain record and declares the functions that read it from
 * and write it to a configuration file, next to helpers that work on single XML nodes. The node
 * class is only forward declared, so code that creates a node or calls its methods must include
 * that class's own header.
 */
#pragma once

#include <QString>
#include <QVector>

#include "Molter_export.h"

namespace KBGUI {
class KBDomNodeResolve;
}

struct ServerInfo {
    QString strName;
    QString strSvrUrl;
};

struct ServerClusterInfo {
    /* Starts at -1, which is no valid position in vecServerInfo, so a default record points at no
       server. */
    int nCurrentIndex = -1;
    QVector<ServerInfo> vecServerInfo;
    QString strPrefix;
    QString strPath;
    QString strKey;
};

MOLTER_EXPORT bool readUpgradeServerClusterInfoFromCfg(const QString& path, ServerClusterInfo& info);
MOLTER_EXPORT bool writeUpgradeServerClusterInfoToCfg(const ServerClusterInfo& info, const QString& path);
MOLTER_EXPORT bool isCurrServerInfoValid(const ServerClusterInfo& info);
MOLTER_EXPORT bool getNodeAttributeEncrypt(KBGUI::KBDomNodeResolve& node, const QString& name,
                                           QString& value);
MOLTER_EXPORT bool setNodeAttributeEncrypt(KBGUI::KBDomNodeResolve& node, const QString& name,
                                           const QString& value);
MOLTER_EXPORT bool setNodeAttributeEncryptForce(KBGUI::KBDomNodeResolve& parent, const QString& childName,
                                                const QString& name, const QString& value);
MOLTER_EXPORT bool setNodeValueForce(KBGUI::KBDomNodeResolve& parent, const QString& childName,
                                     const QString& text);
MOLTER_EXPORT bool addNodeForce(KBGUI::KBDomNodeResolve& parent, const QString& childName,
                                KBGUI::KBDomNodeResolve& node);
