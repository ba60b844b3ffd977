#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QString>

#include "KBGui_export.h"

namespace KBGUI {

// One element of an XML document. Copies share the document, so a child handed out stays valid
// and edits through it reach the document that SaveXML writes.
class KBGUI_EXPORT KBDomNodeResolve {
public:
    KBDomNodeResolve() = default;

    bool LoadXML(const QString& path);
    bool SaveXML(const QString& path) const;
    bool CreateRootNode(const QString& name);

    KBDomNodeResolve FindChildByNodeName(const QString& name) const;
    QString GetNodeName() const;
    int GetChildNodeCount() const;
    KBDomNodeResolve GetChild(int index) const;
    QString GetAttribute(const QString& name, const QString& def = QString()) const;
    bool SetAttribute(const QString& name, const QString& value);
    QString GetNodeValue() const;
    bool SetNodeValue(const QString& text);
    KBDomNodeResolve CreateChildNode(const QString& name);

private:
    KBDomNodeResolve(const QDomDocument& doc, const QDomElement& elem) : m_doc(doc), m_elem(elem) {}

    QDomDocument m_doc;
    QDomElement m_elem;
};

}  // namespace KBGUI
