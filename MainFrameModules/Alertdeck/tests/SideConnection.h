// The test's own connection to the alarm store's file, beside the store's:
// it makes the store refuse the update of one row (as a failing disk or a
// damaged row would) and reads a row's bytes as the file holds them.
#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include "Groundwork/AlarmEventDBManager.h"

class SideConnection {
public:
    SideConnection() {
        m_db = QSqlDatabase::addDatabase("QSQLITE", "side");
        m_db.setDatabaseName(AlarmEventDBManager::DatabasePath());
        m_db.open();
    }
    ~SideConnection() {
        Allow();
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase("side");
    }
    SideConnection(const SideConnection&) = delete;
    SideConnection& operator=(const SideConnection&) = delete;

    bool Refuse(int eventId) {
        return QSqlQuery(m_db).exec(QString("CREATE TRIGGER refuse BEFORE UPDATE ON events WHEN NEW.id = %1 "
                                            "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                        .arg(eventId));
    }
    bool Allow() { return QSqlQuery(m_db).exec("DROP TRIGGER IF EXISTS refuse"); }
    // The object text as the file holds it, byte for byte.
    QByteArray RawText(int eventId) {
        QSqlQuery q(m_db);
        q.prepare("SELECT CAST(object_text AS BLOB) FROM events WHERE id = ?");
        q.addBindValue(eventId);
        return q.exec() && q.next() ? q.value(0).toByteArray() : QByteArray("<none>");
    }

private:
    QSqlDatabase m_db;
};
