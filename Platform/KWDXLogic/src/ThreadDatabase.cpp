/*
 * Keeps one thread_local map from tag to SQLite connection, so a connection belongs to the thread
 * that made it and the map needs no lock. OpenThreadDatabase looks the tag up, drops an entry
 * whose path differs, and has Create make a connection when none is left. An empty name marks an
 * entry without a connection, so a failed Create is followed by Drop and the next call tries
 * again.
 */
#include "ThreadDatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <map>

#include "kbl/DPrintLog.h"

namespace KWDXLogic {

namespace {

void LogError(const QString& tag, const QString& text) {
    kbl::DPrintLog::instance()->Log("KWDXLogic/ThreadDatabase", __LINE__, "OpenThreadDatabase", "", 6,
                                    "%s: %s", tag.toUtf8().constData(), text.toUtf8().constData());
}

struct Connection {
    QString name;
    QString path;
};

// The thread's connections by tag; removed when the thread ends.
struct ThreadConnections {
    std::map<QString, Connection> byTag;
    ~ThreadConnections() {
        for (auto& entry : byTag) Drop(entry.second);
    }
    static void Drop(Connection& c) {
        if (c.name.isEmpty()) return;
        // The temporary handle dies at the end of this statement, before removeDatabase, which
        // wants no handle to the connection left in use.
        QSqlDatabase::database(c.name, false).close();
        QSqlDatabase::removeDatabase(c.name);
        c.name.clear();
    }
};

bool Create(const QString& tag, const QString& path, const QStringList& schema, Connection& c) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        LogError(tag, QStringLiteral("cannot make the folder of %1").arg(path));
        return false;
    }
    // Qt's connection names are shared by the whole process, so the thread's address in hex keeps
    // two threads with one tag apart. It is set before the open so that Drop can undo a failure.
    c.name =
        QStringLiteral("%1-%2").arg(tag).arg(reinterpret_cast<quintptr>(QThread::currentThread()), 0, 16);
    c.path = path;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), c.name);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        LogError(tag, db.lastError().text());
        return false;
    }
    QSqlQuery setup(db);
    setup.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    // Runs again for each new connection, also on a file that already has its tables, so the
    // statements must bear repeating.
    for (const QString& statement : schema) {
        if (!setup.exec(statement)) {
            LogError(tag, setup.lastError().text());
            return false;
        }
    }
    return true;
}

}  // namespace

QString UserDataFile(const QString& name) {
    return QDir::current().absoluteFilePath(QStringLiteral("UserData/") + name);
}

bool OpenThreadDatabase(const QString& tag, const QString& path, const QStringList& schema,
                        QSqlDatabase& db) {
    thread_local ThreadConnections connections;
    Connection& mine = connections.byTag[tag];
    if (!mine.name.isEmpty() && mine.path != path) ThreadConnections::Drop(mine);
    if (mine.name.isEmpty() && !Create(tag, path, schema, mine)) {
        ThreadConnections::Drop(mine);
        return false;
    }
    db = QSqlDatabase::database(mine.name, false);
    return db.isOpen();
}

}  // namespace KWDXLogic
