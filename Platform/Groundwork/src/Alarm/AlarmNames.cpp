#include "AlarmNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>

#include "AlarmCatalogue.h"
#include "Groundwork/AlarmSchemeCommon.h"
#include "Groundwork/FolderPath.h"
#include "kbl/DPrintLog.h"

namespace Groundwork {

namespace {

QMutex g_mutex;
// The file the names were read from, and the names (type -> name).
QString g_loadedFrom;
QMap<int, QString> g_names;

QString NamesFile() { return QGetUserConfDirPath() + QStringLiteral("/AlarmNames.json"); }

void LogLine(int level, const char* func, const QString& text) {
    kbl::DPrintLog::instance()->Log("Groundwork/AlarmNames", 0, func, "", level, "%s",
                                    text.toUtf8().constData());
}

// The application folder can change between calls (tests): the names follow it.
void LoadLocked() {
    const QString path = NamesFile();
    if (path == g_loadedFrom) return;
    g_loadedFrom = path;
    g_names.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        bool ok = false;
        const int type = it.key().toInt(&ok);
        if (ok && it.value().isString()) g_names.insert(type, it.value().toString());
    }
}

bool SaveLocked(const QMap<int, QString>& names) {
    QJsonObject root;
    for (auto it = names.begin(); it != names.end(); ++it) root.insert(QString::number(it.key()), it.value());
    const QString path = NamesFile();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(QJsonDocument(root).toJson());
    return file.commit();
}

// The name the type shows now: the user's, else the catalogue's.
QString ShownNameLocked(int type) {
    const QString renamed = g_names.value(type);
    if (!renamed.isEmpty()) return renamed;
    AlarmTypeEntry entry;
    return FindAlarmType(type, entry) ? AlarmSchemeCommon::tr(entry.name) : QString();
}

bool NameTakenLocked(int type, const QString& name) {
    for (const AlarmTypeEntry& e : AlarmCatalogue()) {
        if (e.code == type) continue;
        const QString shown = g_names.value(e.code, AlarmSchemeCommon::tr(e.name));
        if (shown == name) return true;
    }
    for (auto it = g_names.begin(); it != g_names.end(); ++it)
        if (it.key() != type && it.value() == name) return true;
    return false;
}

}  // namespace

QString RenamedAlarmType(int type) {
    QMutexLocker lock(&g_mutex);
    LoadLocked();
    return g_names.value(type);
}

int RenameAlarmType(int type, const QString& name) {
    QMutexLocker lock(&g_mutex);
    LoadLocked();
    if (name.trimmed().isEmpty() || NameTakenLocked(type, name)) return -1;
    if (name == ShownNameLocked(type)) return -2;
    QMap<int, QString> names = g_names;
    names.insert(type, name);
    if (!SaveLocked(names)) {
        LogLine(6, "RenameAlarmType", QStringLiteral("%1 cannot be written").arg(NamesFile()));
        return 1;
    }
    g_names = names;
    return 0;
}

}  // namespace Groundwork
