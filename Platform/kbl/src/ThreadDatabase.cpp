#include "kbl/ThreadDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QThreadStorage>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "kbl/DPrintLog.h"

namespace kbl {

namespace {

void LogLine(const QString& tag, const QString& text) {
    kbl::DPrintLog::instance()->Log("kbl/ThreadDatabase", 0, "OpenThreadDatabase", "", 6, "%s: %s",
                                    tag.toUtf8().constData(), text.toUtf8().constData());
}

struct Connection {
    QString name;
    QString path;
};

// Set when the process begins to end, before Qt's SQL registry is gone: a
// thread that ends after that (a pool thread reaped while the process ends)
// leaves its connections to the process's end instead of asking a registry
// that may already be destroyed. The mark is registered after the registry
// exists, so that it runs before the registry's own clean-up. Every close
// through the registry holds the lock from its look at the mark to its last
// call, and the mark is set under it: exit() waits for a close under way,
// and no close begins once it is set. Never destroyed: threads may close as
// the statics go.
std::mutex& RegistryLock() {
    static auto* const lock = new std::mutex;
    return *lock;
}
bool g_processEnding = false;  // under RegistryLock()

void WatchProcessEnd() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::atexit([] {
            std::lock_guard<std::mutex> hold(RegistryLock());
            g_processEnding = true;
        });
    });
}

bool ProcessEnding() {
    std::lock_guard<std::mutex> hold(RegistryLock());
    return g_processEnding;
}

// Set as the thread's connections are destroyed (plain data, readable up to
// the thread's very end).
thread_local bool t_connectionsGone = false;

// The thread's connections by tag, closed when the thread ends (the main
// thread's at exit, before the statics).
//
// A QThread's wait() returns as soon as the thread has finished, before its
// thread_local objects are destroyed: a pool thread reaped while the process
// ends would close its connections here while the main thread goes on to
// destroy Qt's SQL registry. A QThread therefore closes them as it finishes,
// on itself, before anybody waiting on it goes on (finishing). A thread Qt
// did not start (std::thread) is joined only once it has ended, these
// objects with it; its finished signal would come after them, so the link
// goes with them.
struct ThreadConnections {
    QHash<QString, Connection> byTag;
    QMetaObject::Connection finishing;
    bool watched = false;
    bool finished = false;  // the finished handler has closed them
    ~ThreadConnections() {
        t_connectionsGone = true;
        if (ProcessEnding()) return;
        QObject::disconnect(finishing);
        CloseAll();
    }
    // Nothing once the process has begun to end (see RegistryLock).
    static void Close(const QString& name) {
        std::lock_guard<std::mutex> hold(RegistryLock());
        if (g_processEnding) return;
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    void CloseAll() {
        for (const Connection& c : byTag) Close(c.name);
        byTag.clear();
    }
};

// SQLite makes a new database file 0644, whatever the user's umask allows,
// and its log and index take the database's mode: in a folder a group shares
// (two accounts through their group), the next account could not write the
// store. Made here first, the file has what every new file of the user has
// (0666 less the umask), and so have its log and index; a file that is there
// is left as it is.
void MakeAsTheUmaskAllows(const QString& path) {
    if (path.isEmpty() || path.startsWith(QLatin1Char(':'))) return;
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) ::close(fd);
}

bool Create(const QString& tag, const QString& path, const QStringList& schema, Connection& c) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        LogLine(tag, QStringLiteral("cannot create the folder of %1").arg(path));
        return false;
    }
    MakeAsTheUmaskAllows(path);
    c.name =
        QStringLiteral("%1-%2").arg(tag).arg(reinterpret_cast<quintptr>(QThread::currentThread()), 0, 16);
    c.path = path;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), c.name);
    WatchProcessEnd();
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        LogLine(tag, db.lastError().text());
        return false;
    }
    QSqlQuery setup(db);
    setup.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    setup.exec(QStringLiteral("PRAGMA synchronous=FULL"));
    for (const QString& statement : schema) {
        if (setup.exec(statement)) continue;
        LogLine(tag, setup.lastError().text());
        return false;
    }
    return true;
}

// Null once the thread's thread_local objects went (a std::thread's finished
// signal comes after them): nothing opens or closes then.
ThreadConnections* Connections() {
    if (t_connectionsGone) return nullptr;
    thread_local ThreadConnections connections;
    return &connections;
}

// What a QThread opens as it finishes, after its finished handler above has
// run or before one was ever connected (in a handler of the signal, or in a
// deleteLater'd object's destructor), closes as the thread's QThreadStorage
// data goes: still on the finishing thread, after those, before anybody
// waiting on it goes on. A handler connected while the signal is being sent
// is not called for it, so a thread whose first opening is that late is
// told by its state, not by the handler.
struct LateConnections {
    ~LateConnections() {
        if (ThreadConnections* mine = Connections()) mine->CloseAll();
    }
};

void CloseAsTheThreadFinishes(ThreadConnections& connections) {
    if (connections.finished || QThread::currentThread()->isFinished()) {
        // Never destroyed: a thread may finish while the process's statics go.
        static auto* const late = new QThreadStorage<LateConnections*>;
        if (!late->hasLocalData()) late->setLocalData(new LateConnections);
        return;
    }
    if (connections.watched) return;
    connections.watched = true;
    // No context object: called on the finishing thread itself.
    connections.finishing = QObject::connect(QThread::currentThread(), &QThread::finished, [] {
        ThreadConnections* mine = Connections();
        if (mine == nullptr) return;
        QObject::disconnect(mine->finishing);
        mine->finishing = QMetaObject::Connection();
        mine->CloseAll();
        mine->finished = true;
    });
}

}  // namespace

bool OpenThreadDatabase(const QString& tag, const QString& path, const QStringList& schema,
                        QSqlDatabase& db) {
    ThreadConnections* mine = Connections();
    if (mine == nullptr) {
        LogLine(tag, QStringLiteral("the thread has ended: %1 is not opened").arg(path));
        return false;
    }
    ThreadConnections& connections = *mine;
    auto it = connections.byTag.find(tag);
    if (it != connections.byTag.end() && it->path != path) {
        ThreadConnections::Close(it->name);
        connections.byTag.erase(it);
        it = connections.byTag.end();
    }
    if (it == connections.byTag.end()) {
        Connection c;
        if (!Create(tag, path, schema, c)) {
            if (!c.name.isEmpty()) ThreadConnections::Close(c.name);
            return false;
        }
        it = connections.byTag.insert(tag, c);
        CloseAsTheThreadFinishes(connections);
    }
    db = QSqlDatabase::database(it->name, false);
    return db.isOpen();
}

void CloseThreadDatabase(const QString& tag) {
    ThreadConnections* mine = Connections();
    if (mine == nullptr) return;
    const auto it = mine->byTag.find(tag);
    if (it == mine->byTag.end()) return;
    ThreadConnections::Close(it->name);
    mine->byTag.erase(it);
}

void CloseThreadDatabasesAt(const QString& path) {
    ThreadConnections* mine = Connections();
    if (mine == nullptr) return;
    const QString file = QFileInfo(path).absoluteFilePath();
    for (auto it = mine->byTag.begin(); it != mine->byTag.end();) {
        if (QFileInfo(it->path).absoluteFilePath() != file) {
            ++it;
            continue;
        }
        ThreadConnections::Close(it->name);
        it = mine->byTag.erase(it);
    }
}

void CloseThreadDatabases() {
    if (ThreadConnections* mine = Connections()) mine->CloseAll();
}

}  // namespace kbl
