/*
 * Reads, edits and writes an XML document through handles that each pair the document with one of
 * its elements. Loading or creating a root points the handle at the root element; finding,
 * indexing or creating a child returns another handle. QDom objects share their tree when copied,
 * so an edit through a child handle shows in its parent's. A lookup that fails returns an empty
 * handle.
 */
#include "KBGui/KBDomNodeResolve.h"

#include <QFile>

#include "StoredFile/StoredFile.h"

namespace KBGUI {

bool KBDomNodeResolve::LoadXML(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QDomDocument doc;
    if (!doc.setContent(&file)) return false;
    const QDomElement root = doc.documentElement();
    if (root.isNull()) return false;
    // Assigned only once parsing has succeeded, so a failed load leaves the handle on its former
    // document and element.
    m_doc = doc;
    m_elem = root;
    return true;
}

// Writes the whole document, even from a handle on a nested element.
bool KBDomNodeResolve::SaveXML(const QString& path) const {
    if (m_doc.isNull()) return false;
    // Whole or not at all, and lasting a power cut (StoredFile.h).
    const QByteArray text = m_doc.toByteArray(4);
    return StoredFile::Replace(QFile::encodeName(path).toStdString(), text.constData(),
                               static_cast<size_t>(text.size()));
}

bool KBDomNodeResolve::CreateRootNode(const QString& name) {
    if (name.isEmpty()) return false;
    QDomDocument doc;
    doc.appendChild(doc.createProcessingInstruction("xml", "version=\"1.0\" encoding=\"UTF-8\""));
    QDomElement root = doc.createElement(name);
    if (root.isNull()) return false;
    doc.appendChild(root);
    m_doc = doc;
    m_elem = root;
    return true;
}

KBDomNodeResolve KBDomNodeResolve::FindChildByNodeName(const QString& name) const {
    if (m_elem.isNull()) return {};
    const QDomElement child = m_elem.firstChildElement(name);
    if (child.isNull()) return {};
    return KBDomNodeResolve(m_doc, child);
}

QString KBDomNodeResolve::GetNodeName() const { return m_elem.isNull() ? QString() : m_elem.tagName(); }

// Counts direct child elements only, skipping text and comments, as GetChild does, so valid
// indexes run from 0 to the count less one.
int KBDomNodeResolve::GetChildNodeCount() const {
    int count = 0;
    for (QDomElement e = m_elem.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) ++count;
    return count;
}

KBDomNodeResolve KBDomNodeResolve::GetChild(int index) const {
    if (index < 0) return {};
    int i = 0;
    for (QDomElement e = m_elem.firstChildElement(); !e.isNull(); e = e.nextSiblingElement(), ++i) {
        if (i == index) return KBDomNodeResolve(m_doc, e);
    }
    return {};
}

QString KBDomNodeResolve::GetAttribute(const QString& name, const QString& def) const {
    // An attribute that is present but empty yields its empty value, not def.
    if (m_elem.isNull() || !m_elem.hasAttribute(name)) return def;
    return m_elem.attribute(name);
}

bool KBDomNodeResolve::SetAttribute(const QString& name, const QString& value) {
    if (m_elem.isNull() || name.isEmpty()) return false;
    m_elem.setAttribute(name, value);
    return true;
}

QString KBDomNodeResolve::GetNodeValue() const { return m_elem.isNull() ? QString() : m_elem.text(); }

bool KBDomNodeResolve::SetNodeValue(const QString& text) {
    if (m_elem.isNull()) return false;
    QDomNode child = m_elem.firstChild();
    while (!child.isNull()) {
        // Taken before the removal, which unlinks child from its siblings and would end the walk
        // early.
        QDomNode next = child.nextSibling();
        if (child.isText()) m_elem.removeChild(child);
        child = next;
    }
    // Child elements survive, and the new text goes after them.
    m_elem.appendChild(m_doc.createTextNode(text));
    return true;
}

KBDomNodeResolve KBDomNodeResolve::CreateChildNode(const QString& name) {
    if (m_elem.isNull() || name.isEmpty()) return {};
    QDomElement child = m_doc.createElement(name);
    m_elem.appendChild(child);
    return KBDomNodeResolve(m_doc, child);
}

}  // namespace KBGUI
