// One SQLite connection per thread and database file: QtSql connections must
// not cross threads.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace kbl {

// The calling thread's open connection to the file at path (made and set up
// on first use: folder created, WAL journal, 5 s busy time-out, then the
// schema statements). tag names the store in connection names and log lines.
// The connection closes when the thread ends: a QThread's as it finishes,
// before its wait() returns, whenever it was opened, the thread's first
// opening included, up to the end of its QThreadStorage data (in a handler
// of its finished signal, in the destructor of an object deleteLater'd on
// it, in a QThreadStorage object's destructor); only one opened later still
// (in a thread_local object's destructor) closes as its thread_local
// objects go, after wait() has returned. Another thread's (a std::thread)
// closes as its thread_local objects go, before its join() returns. A
// thread of either kind that ends once exit() has begun leaves its
// connections open to the process's end, whichever of the routes above it
// takes: Qt's SQL registry may be gone by then; exit() waits for a close
// already under way. Once a thread's thread_local objects went, nothing
// opens (false). A new path (the application folder changed) replaces the
// connection. false (logged) when it cannot be opened.
bool OpenThreadDatabase(const QString& tag, const QString& path, const QStringList& schema, QSqlDatabase& db);
// Closes the calling thread's connection of that tag now (for a file opened
// only for one job); nothing when there is none.
void CloseThreadDatabase(const QString& tag);
// Closes the calling thread's connections to the file at path, whatever
// their tag (before the file is replaced).
void CloseThreadDatabasesAt(const QString& path);
// Closes every connection of the calling thread now.
void CloseThreadDatabases();

}  // namespace kbl
