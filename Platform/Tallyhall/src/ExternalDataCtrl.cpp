/*
 * Keeps one control per owner pointer in a process-wide map and writes attendance rows to SQLite
 * through Qt. GetExternalInstance and UnInstance go through the map under its mutex. The controls
 * hold no data, so each AddExternalATNDData call opens the database itself and runs one
 * transaction.
 */
#include "Tallyhall/ExternalDataCtrl.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <map>
#include <mutex>

#include "kbl/ThreadDatabase.h"
#include "kbl/DPrintLog.h"

namespace Tallyhall {

// Stays outside the unnamed namespace below, because the header's friend declaration names
// Tallyhall::ControlRegistry and only that type may create or delete controls.
struct ControlRegistry {
    std::mutex mutex;
    std::map<const void*, ExternalDataCtrl*> controls;

    ExternalDataCtrl* Get(const void* owner) {
        std::lock_guard<std::mutex> lock(mutex);
        // The key is just an address and is never dereferenced. A new key starts with a null
        // value, which the reference lets the next line fill in place.
        ExternalDataCtrl*& control = controls[owner];
        if (!control) control = new ExternalDataCtrl();
        return control;
    }
    void Release(const void* owner) {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = controls.find(owner);
        if (it == controls.end()) return;
        // Pointers handed out earlier for this owner dangle from here on.
        delete it->second;
        controls.erase(it);
    }
};

namespace {

ControlRegistry& Registry() {
    static ControlRegistry registry;
    return registry;
}

const QStringList& Schema() {
    static const QStringList schema = {QStringLiteral(
        "CREATE TABLE IF NOT EXISTS ExternalAttendance (id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "PersonID INTEGER, AttendanceTime INTEGER, Method INTEGER, CardNo TEXT, DeviceID INTEGER, "
        "Channel INTEGER, Picture TEXT)")};
    return schema;
}

}  // namespace

ExternalDataCtrl* ExternalDataCtrl::GetExternalInstance(const void* owner) { return Registry().Get(owner); }

void ExternalDataCtrl::UnInstance(const void* owner) { Registry().Release(owner); }

int ExternalDataCtrl::AddExternalATNDData(const std::vector<KWDXLogic::tagAccessAttendanceData>& rows) {
    QSqlDatabase db;
    // The relative path is resolved on each call, so the current directory decides which file is
    // used.
    if (!kbl::OpenThreadDatabase(QStringLiteral("Tallyhall"),
                                 QDir::current().absoluteFilePath(QStringLiteral("UserData/Tallyhall.db")),
                                 Schema(), db) ||
        !db.transaction())
        return -1;
    QSqlQuery insert(db);
    insert.prepare(
        QStringLiteral("INSERT INTO ExternalAttendance (PersonID, AttendanceTime, Method, CardNo, "
                       "DeviceID, Channel, Picture) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    for (const KWDXLogic::tagAccessAttendanceData& row : rows) {
        // Values bind by position, so this order must match the column list; exec resets the
        // position for the next row.
        insert.addBindValue(static_cast<qlonglong>(row.nPersonId));
        insert.addBindValue(static_cast<qlonglong>(row.nAttendanceTime));
        insert.addBindValue(row.nAttendanceMethod);
        insert.addBindValue(QString::fromStdString(row.strCardNo));
        insert.addBindValue(static_cast<qlonglong>(row.nDeviceId));
        insert.addBindValue(row.nChannel);
        insert.addBindValue(QString::fromStdString(row.strPicture));
        // One failed row undoes the earlier ones too: if the third fails, the first two are rolled
        // back.
        if (!insert.exec()) {
            kbl::DPrintLog::instance()->Log("Tallyhall/ExternalDataCtrl", __LINE__, "AddExternalATNDData", "",
                                            6, "%s", insert.lastError().text().toUtf8().constData());
            db.rollback();
            return -1;
        }
    }
    // An empty vector reaches this point as well and gives 0 when the empty transaction commits.
    return db.commit() ? 0 : -1;
}

}  // namespace Tallyhall
