// One SQLite connection per thread and database file for the stand-ins that
// own a database (Access.db here, Tallyhall.db in the attendance module):
// QtSql connections must not cross threads.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace KWDXLogic {

// The application folder's "UserData/<name>", from the current folder (the
// launcher makes the application folder current).
QString UserDataFile(const QString& name);

// The calling thread's open connection to the file at path, made on first
// use: the folder created, WAL journal, 5 s busy time-out, then the schema
// statements. tag names the store in connection names and log lines. The
// connection closes when the thread ends; another path replaces it. false
// (logged) when the file cannot be opened or set up.
bool OpenThreadDatabase(const QString& tag, const QString& path, const QStringList& schema, QSqlDatabase& db);

}  // namespace KWDXLogic
