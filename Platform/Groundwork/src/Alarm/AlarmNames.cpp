#include "AlarmNames.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>

#include "AlarmCatalogue.h"
#include "Common/SaveWhole.h"
#include "Groundwork/AlarmSchemeCommon.h"
#include "Groundwork/DamagedFile.h"
#include "Groundwork/FolderPath.h"
#include "kbl/DPrintLog.h"

namespace Groundwork {

namespace {

QMutex g_mutex;
// The file the names were read from, and the names (type -> name).
QString g_loadedFrom;
QMap<int, QString> g_names;
// The file could not be read cleanly and no copy of it could be kept: it is
// not written over.
bool g_unkept = false;

QString NamesFile() { return QGetUserConfDirPath() + QStringLiteral("/AlarmNames.json"); }

void LogLine(int level, const char* func, const QString& text) {
    kbl::DPrintLog::instance()->Log("Groundwork/AlarmNames", 0, func, "", level, "%s",
                                    text.toUtf8().constData());
}

// Reads the names the file holds into names; what is wrong with it, empty
// when nothing is.
QString ReadNames(const QByteArray& data, QMap<int, QString>& names) {
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isObject()) return QStringLiteral("it is no list of names");
    const QJsonObject root = document.object();
    int skipped = 0;
    for (auto it = root.begin(); it != root.end(); ++it) {
        bool ok = false;
        const int type = it.key().toInt(&ok);
        if (ok && it.value().isString())
            names.insert(type, it.value().toString());
        else
            ++skipped;
    }
    if (skipped == 0) return QString();
    return skipped == 1 ? QStringLiteral("1 damaged entry")
                        : QStringLiteral("%1 damaged entries").arg(skipped);
}

// The user's word on a damaged file: which names are in use now.
QString Consequence(int read) {
    if (read == 0) return QCoreApplication::translate("AlarmNames", "The alarm types show their own names.");
    return read == 1
               ? QCoreApplication::translate("AlarmNames", "1 renamed alarm type is in use.")
               : QCoreApplication::translate("AlarmNames", "%1 renamed alarm types are in use.").arg(read);
}

// Whether the names are in the file now (also when a power cut may still
// take them back, which the user is told).
bool SaveLocked(const QMap<int, QString>& names) {
    QJsonObject root;
    for (auto it = names.begin(); it != names.end(); ++it) root.insert(QString::number(it.key()), it.value());
    QString why;
    const Saved saved = Save(NamesFile(), QJsonDocument(root).toJson(), why);
    if (saved == Saved::NotYetSafe)
        TellNotYetSafe(QCoreApplication::translate("AlarmNames", "the names of the alarm types"), NamesFile(),
                       why);
    if (saved != Saved::No) return true;
    LogLine(6, "RenameAlarmType", why);
    return false;
}

// Reads the file once per path (the application folder changes between
// tests). A file that cannot be read cleanly is kept as a numbered copy, and
// the user told, before anything is written over it; the names read from it
// stay in use and are written anew, so the damage is met once.
void LoadLocked() {
    const QString path = NamesFile();
    if (path == g_loadedFrom) return;
    g_loadedFrom = path;
    g_names.clear();
    g_unkept = false;
    QFile file(path);
    if (!file.exists()) return;
    const QString damage = file.open(QIODevice::ReadOnly) ? ReadNames(file.readAll(), g_names)
                                                          : QStringLiteral("it cannot be opened");
    file.close();
    if (damage.isEmpty()) return;
    const int read = g_names.size();
    const QString copy =
        KeepDamagedFile(path, read == 0 ? KeepDamaged::Move : KeepDamaged::Copy, damage, Consequence(read));
    g_unkept = copy.isEmpty();
    if (!g_unkept && read > 0) SaveLocked(g_names);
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
    if (g_unkept) {
        LogLine(6, "RenameAlarmType",
                QStringLiteral("%1 is not written over: it cannot be read and no copy of it could be kept")
                    .arg(NamesFile()));
        return 1;
    }
    QMap<int, QString> names = g_names;
    names.insert(type, name);
    if (!SaveLocked(names)) return 1;
    g_names = names;
    return 0;
}

}  // namespace Groundwork
