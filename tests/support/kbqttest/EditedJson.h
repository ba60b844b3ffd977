// A JSON file written anew from another with a test's own change: a fixture
// edited for one case, into the case's folder. Qt Core only, header only:
// tests without widgets use it too.
#pragma once

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <string>

namespace kbqttest {

// The path written; empty when the file could not be read or written.
inline std::string EditedJson(const std::string& from, const std::string& to,
                              const std::function<void(QJsonObject&)>& edit) {
    QFile in(QString::fromStdString(from));
    if (!in.open(QIODevice::ReadOnly)) return {};
    QJsonObject root = QJsonDocument::fromJson(in.readAll()).object();
    edit(root);
    QFile out(QString::fromStdString(to));
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(root).toJson()) < 0) return {};
    return to;
}

}  // namespace kbqttest
