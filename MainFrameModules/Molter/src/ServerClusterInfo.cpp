/*
 * Reads and writes the upgrade server list as an XML file in which the key and the server
 * addresses are stored as AES output in hex. Reading ends with the check on the current server and
 * writing begins with it, so neither succeeds for a cluster without a usable one. In the file the
 * current server is known by its name, in memory by its index, and the reader turns one into the
 * other. Writing builds the whole tree first and saves it last, so a failed step leaves the target
 * file alone.
 */
#include "ServerClusterInfo.h"

#include <Groundwork/AesCrypto.h>
#include <KBGui/KBDomNodeResolve.h>

#include <QDebug>

using KBGUI::KBDomNodeResolve;

namespace {
// A node with an empty name means "not found" here, which is why the lookup is tested by name. A
// failed creation comes back in the same form, so callers must repeat the test before they use the
// node.
KBDomNodeResolve childOrNew(KBDomNodeResolve& parent, const QString& name) {
    KBDomNodeResolve child = parent.FindChildByNodeName(name);
    if (child.GetNodeName().isEmpty()) child = parent.CreateChildNode(name);
    return child;
}
}  // namespace

bool isCurrServerInfoValid(const ServerClusterInfo& info) {
    // The range test must come before at(), which accepts only an existing index. It also catches
    // the -1 that the reader leaves when no server matches the current name, and it rejects an
    // empty list.
    if (info.nCurrentIndex < 0 || info.nCurrentIndex >= info.vecServerInfo.size()) {
        qWarning() << "invalid ServerInfo";
        return false;
    }
    const ServerInfo& current = info.vecServerInfo.at(info.nCurrentIndex);
    if (current.strName.isEmpty() || current.strSvrUrl.isEmpty() || info.strKey.isEmpty()) {
        qWarning() << "invalid ServerInfo something is empty";
        return false;
    }
    return true;
}

// Undoes setNodeAttributeEncrypt: hex text to bytes, decryption, then UTF-8. A missing attribute
// and an empty one are both reported as failure, and value is left untouched in that case.
bool getNodeAttributeEncrypt(KBDomNodeResolve& node, const QString& name, QString& value) {
    if (node.GetNodeName().isEmpty()) {
        qWarning() << "nameNode not exist!";
        return false;
    }
    const QString hex = node.GetAttribute(name, QString());
    if (hex.isEmpty()) {
        qWarning() << "get node attribute name failed!";
        return false;
    }
    QByteArray plain;
    Groundwork::AES_Decrypt(QByteArray::fromHex(hex.toLatin1()), plain);
    // The text ends at the first zero byte, which drops zero padding behind it: the bytes 61 62 63
    // 00 00 become "abc". Without a zero byte the whole buffer is used.
    const int zero = plain.indexOf('\0');
    value = QString::fromUtf8(zero >= 0 ? plain.left(zero) : plain);
    return true;
}

bool setNodeAttributeEncrypt(KBDomNodeResolve& node, const QString& name, const QString& value) {
    if (node.GetNodeName().isEmpty()) {
        qWarning() << "nameNode not exist!";
        return false;
    }
    QString stored;
    // An empty value is stored as an empty attribute without being encrypted.
    // getNodeAttributeEncrypt refuses such an attribute, so this suits optional values but not
    // ones that must be read back.
    if (!value.isEmpty()) {
        QByteArray cipher;
        const int code = Groundwork::AES_Encrypt(value.toUtf8(), cipher);
        if (code != 0) {
            qWarning() << "AES_Encrypt attribute value failed! code is " << code;
            return false;
        }
        stored = QString::fromLatin1(cipher.toHex());
    }
    if (!node.SetAttribute(name, stored)) {
        qWarning() << "set node attribute name failed!";
        return false;
    }
    return true;
}

bool setNodeAttributeEncryptForce(KBDomNodeResolve& parent, const QString& childName, const QString& name,
                                  const QString& value) {
    // An existing child is reused, so repeated calls with one childName gather their attributes on
    // a single node, as the writer does for the three attributes of "Upgrade".
    KBDomNodeResolve child = childOrNew(parent, childName);
    if (child.GetNodeName().isEmpty()) {
        qWarning() << "create node failed!";
        return false;
    }
    if (!setNodeAttributeEncrypt(child, name, value)) {
        qWarning() << "setNodeAttributeEncrypt node " << childName << " attribute " << name << " failed!";
        return false;
    }
    return true;
}

bool setNodeValueForce(KBDomNodeResolve& parent, const QString& childName, const QString& text) {
    KBDomNodeResolve child = childOrNew(parent, childName);
    if (child.GetNodeName().isEmpty()) {
        qWarning() << "create node failed!";
        return false;
    }
    if (!child.SetNodeValue(text)) {
        qWarning() << "set node " << childName << " value failed!";
        return false;
    }
    return true;
}

bool addNodeForce(KBDomNodeResolve& parent, const QString& childName, KBDomNodeResolve& node) {
    // Unlike the other helpers this one does not look for an existing child first, which is what
    // lets several "Server" nodes stand side by side under "Servers".
    node = parent.CreateChildNode(childName);
    if (node.GetNodeName().isEmpty()) {
        qWarning() << "create node failed!";
        return false;
    }
    return true;
}

// Fills info while parsing, so after a false return it may hold part of the file. Pass it with an
// empty vecServerInfo: servers are appended, while nCurrentIndex counts from the first server in
// the file.
bool readUpgradeServerClusterInfoFromCfg(const QString& path, ServerClusterInfo& info) {
    KBDomNodeResolve root;
    if (!root.LoadXML(path)) {
        qWarning() << "load file " << path << " failed!";
        return false;
    }
    KBDomNodeResolve upgrade = root.FindChildByNodeName("Upgrade");
    if (upgrade.GetNodeName().isEmpty()) {
        qWarning() << "get node Upgrade from file from " << path << " failed";
        return false;
    }
    if (!getNodeAttributeEncrypt(upgrade, "key", info.strKey)) {
        qWarning() << "get Node Upgrade Attribute key from " << path << " failed";
        return false;
    }
    const KBDomNodeResolve currServer = root.FindChildByNodeName("CurrServer");
    if (currServer.GetNodeName().isEmpty()) return false;
    const QString currentName = currServer.GetNodeValue();
    // Stays -1 unless a server carries the current name, and the check after the loop then refuses
    // the file.
    info.nCurrentIndex = -1;
    const KBDomNodeResolve servers = root.FindChildByNodeName("Servers");
    if (servers.GetNodeName().isEmpty()) {
        qWarning() << "get node Servers from " << path << " failed";
        return false;
    }
    const int count = servers.GetChildNodeCount();
    for (int i = 0; i < count; ++i) {
        KBDomNodeResolve node = servers.GetChild(i);
        if (node.GetNodeName().isEmpty()) {
            qWarning() << "get node Server from " << path << " failed";
            return false;
        }
        ServerInfo server;
        server.strName = node.GetAttribute("name", QString());
        if (server.strName.isEmpty()) {
            qWarning() << "set Server node attribute name from " << path << " failed";
            return false;
        }
        if (!getNodeAttributeEncrypt(node, "svrurl", server.strSvrUrl)) {
            qWarning() << "set Server node attribute svrurl from " << path << " failed";
            return false;
        }
        // With servers "A" and "B" and a CurrServer of "B", the index becomes 1. If two servers
        // share the name, the later one wins. The index matches the list position because any
        // unreadable server ends the read instead of being skipped.
        if (server.strName == currentName) info.nCurrentIndex = i;
        info.vecServerInfo.append(server);
    }
    if (!isCurrServerInfoValid(info)) {
        qWarning() << "Curr Server Info Invalid in " << path;
        return false;
    }
    return true;
}

bool writeUpgradeServerClusterInfoToCfg(const ServerClusterInfo& info, const QString& path) {
    if (!isCurrServerInfoValid(info)) {
        qWarning() << "current serverClusterInfo invaild!";
        return false;
    }
    KBDomNodeResolve root;
    if (!root.CreateRootNode("UpgradeServer")) {
        qWarning() << "create root node UpgradeServer failed!";
        return false;
    }
    if (!setNodeAttributeEncryptForce(root, "Upgrade", "key", info.strKey)) {
        qWarning() << "set Node Upgrade Attribute key failed!";
        return false;
    }
    if (!setNodeAttributeEncryptForce(root, "Upgrade", "prefix", info.strPrefix)) {
        qWarning() << "set Node Upgrade Attribute prefix failed!";
        return false;
    }
    if (!setNodeAttributeEncryptForce(root, "Upgrade", "path", info.strPath)) {
        qWarning() << "set Node Upgrade Attribute path failed!";
        return false;
    }
    // The name is written instead of the index because the reader looks the server up by name. The
    // validity check at the top guarantees that the index is in range and the name is not empty.
    if (!setNodeValueForce(root, "CurrServer", info.vecServerInfo.at(info.nCurrentIndex).strName)) {
        qWarning() << "set node CurrServer value failed!";
        return false;
    }
    KBDomNodeResolve servers;
    if (!addNodeForce(root, "Servers", servers)) {
        qWarning() << "add node Servers failed!";
        return false;
    }
    for (const ServerInfo& server : info.vecServerInfo) {
        KBDomNodeResolve node;
        if (!addNodeForce(servers, "Server", node)) {
            qWarning() << "add node Server failed!";
            return false;
        }
        if (!node.SetAttribute("name", server.strName)) {
            qWarning() << "set Server node attribute name failed!";
            return false;
        }
        if (!setNodeAttributeEncrypt(node, "svrurl", server.strSvrUrl)) {
            qWarning() << "set Server node attribute svrurl failed!";
            return false;
        }
    }
    if (!root.SaveXML(path)) {
        qWarning() << "save Server Cluster Info to file " << path << " failed!";
        return false;
    }
    return true;
}
