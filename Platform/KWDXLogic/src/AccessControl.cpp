/*
 * Reads card records from access devices and hands them to observers in batches, lists the
 * attendance points and stores attendance rows in a local database. A query gets a number, and its
 * work runs in tasks posted with PostLogicTask: the first reads the records and sends the first
 * batch, each later one sends the next, and an end event closes the query. m_running ties a device
 * to its current query number, so a stop or a newer query silences the tasks of the older one. The
 * mutex covers that map and the chosen points, and is released before the SDK or an observer is
 * called.
 */
#include "KWDXLogic/AccessControl.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "kbl/ThreadDatabase.h"
#include "KWDXLogic/Testing.h"
#include "Keystone/DevLogin.h"
#include "Keystone/QueltErrors.h"
#include "Keystone/Sim.h"
#include "LogicThread.h"
#include "kbl/DListenerSet.h"
#include "kbl/DPrintLog.h"

namespace KWDXLogic {

IAccessControl::~IAccessControl() = default;

namespace {

// Records per notification. A result of 250 goes out as 100, 100 and 50, then as an empty batch
// that marks the end.
constexpr size_t kBatch = 100;

using CardRecords = std::shared_ptr<const std::vector<tagAccessCardRecInfo>>;

// Access controllers and attendance terminals.
bool IsAccessDevice(int type) { return type == 13 || type == 17 || type == 29; }

// IF NOT EXISTS leaves a file that already has the table as it is, so a column added here would
// not reach such a file.
const QStringList& AccessSchema() {
    static const QStringList schema = {QStringLiteral(
        "CREATE TABLE IF NOT EXISTS AttendanceData (id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "PersonID INTEGER, AttendanceTime INTEGER, PassValue INTEGER, PassCode INTEGER, Method INTEGER, "
        "CardNo TEXT, Remark TEXT, DeviceID INTEGER, Channel INTEGER, Picture TEXT)")};
    return schema;
}

tagAccessCardRecInfo CardRecordInfo(const Quelt::Sim::CardRecord& r) {
    tagAccessCardRecInfo info;
    info.strCardNo = r.card;
    info.strUserId = r.userId;
    info.nChannel = r.channel;
    info.nTime = r.timeMs;
    info.nPassCode = r.passCode;
    info.nAttendanceMethod = r.method;
    info.strPicturePath = r.picturePath;
    info.bUTC = true;
    info.nPassValue = r.passValue;
    return info;
}

class AccessControl final : public IAccessControl {
public:
    int AddObserver(IKWDXLogicObserver* observer) override {
        return observer && m_observers.Add(observer) ? 0 : -1;
    }
    int RemoveObserver(IKWDXLogicObserver* observer) override {
        return m_observers.Remove(observer) ? 0 : -1;
    }

    // Returns the query's number, counted from 1, or 0 when the SDK has no such device, in which
    // case no event follows. The reading itself happens later, in the posted task.
    int StartQueryCardRecord(int64_t deviceId, int64_t startMs, int64_t endMs,
                             const Quelt::DevLogin_Info& login, int) override {
        Quelt::Sim::DeviceEntry device;
        if (!Quelt::Sim::GetDeviceEntry(deviceId, device)) return 0;
        int number = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            number = ++m_nNextQuery;
            // This overwrites the number of a query still running for the device. The older query
            // then fails its next IsRunning check and ends without an end event.
            m_running[deviceId] = number;
        }
        // The task needs its own copies: login belongs to the caller and may be gone by the time
        // the task runs.
        const std::string user = login.strUser.c_str();
        const std::string password = login.strPassword.c_str();
        const bool newestFirst = device.info->newestFirst;
        // For a device marked newestFirst the lowest int64 takes the place of startMs as the start
        // of the range; endMs still applies.
        PostLogicTask([this, deviceId, number, startMs, endMs, user, password, newestFirst] {
            Read(deviceId, number, newestFirst ? std::numeric_limits<int64_t>::min() : startMs, endMs, user,
                 password, newestFirst);
        });
        return number;
    }

    // Only forgets the number. A batch being delivered is finished, the next task sees the change
    // and returns, and no end event is sent. Stopping a device that has no query gives 0 as well.
    int StopQueryCardRecord(int64_t deviceId) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running.erase(deviceId);
        return 0;
    }

    int GetAttendancePoints(std::vector<tagAccessAttendancePoint>& points) override {
        points.clear();
        std::set<int64_t> chosen;
        bool overridden = false;
        {
            // The choice is copied out so that the SDK's list is walked without the lock.
            std::lock_guard<std::mutex> lock(m_mutex);
            overridden = m_bPointsSet;
            chosen = m_points;
        }
        for (const Quelt::Sim::DeviceRecord& d : Quelt::Sim::DeviceRecords()) {
            // The flag decides, not the size of the set: an override with no ids gives no points,
            // while no override gives types 13, 17 and 29.
            if (overridden ? chosen.count(d->id) > 0 : IsAccessDevice(d->type))
                points.push_back({d->id, d->name});
        }
        return 0;
    }

    // The connection is the job's only: a worker thread's connection left
    // open would be closed as the thread ends, when the process may be ending.
    int SaveAttendanceData(const std::vector<tagAccessAttendanceData>& rows) override {
        const int result = InsertAttendanceData(rows);
        kbl::CloseThreadDatabase(QStringLiteral("Access"));
        return result;
    }

    // Writes the rows in one transaction, so a row that fails takes the earlier ones back with it.
    // It is apart from SaveAttendanceData so that db and insert are destroyed before the
    // connection is closed; Qt wants no such objects left when a connection is removed.
    int InsertAttendanceData(const std::vector<tagAccessAttendanceData>& rows) {
        QSqlDatabase db;
        if (!kbl::OpenThreadDatabase(QStringLiteral("Access"),
                                     QDir::current().absoluteFilePath(QStringLiteral("UserData/Access.db")),
                                     AccessSchema(), db))
            return -1;
        if (!db.transaction()) return -1;
        QSqlQuery insert(db);
        insert.prepare(
            QStringLiteral("INSERT INTO AttendanceData (PersonID, AttendanceTime, PassValue, PassCode, "
                           "Method, CardNo, Remark, "
                           "DeviceID, Channel, Picture) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (const tagAccessAttendanceData& row : rows) {
            // Values bind by position, so this order has to follow the column list of the INSERT:
            // the eighth value, for instance, is DeviceID. After each exec the binding starts
            // again at the first column.
            insert.addBindValue(static_cast<qlonglong>(row.nPersonId));
            insert.addBindValue(static_cast<qlonglong>(row.nAttendanceTime));
            insert.addBindValue(static_cast<qlonglong>(row.nPassValue));
            insert.addBindValue(row.nPassCode);
            insert.addBindValue(row.nAttendanceMethod);
            insert.addBindValue(QString::fromStdString(row.strCardNo));
            insert.addBindValue(QString::fromStdString(row.strRemark));
            insert.addBindValue(static_cast<qlonglong>(row.nDeviceId));
            insert.addBindValue(row.nChannel);
            insert.addBindValue(QString::fromStdString(row.strPicture));
            if (!insert.exec()) {
                kbl::DPrintLog::instance()->Log("KWDXLogic/AccessControl", __LINE__, "SaveAttendanceData", "",
                                                6, "%s", insert.lastError().text().toUtf8().constData());
                db.rollback();
                return -1;
            }
        }
        return db.commit() ? 0 : -1;
    }

    void SetPoints(const std::vector<int64_t>* ids) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bPointsSet = ids != nullptr;
        m_points.clear();
        if (ids) m_points.insert(ids->begin(), ids->end());
    }

private:
    // The number is compared as well as the device: once query 4 has replaced query 3 on a device,
    // a task of query 3 finds 4 here and gives up.
    bool IsRunning(int64_t deviceId, int number) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_running.find(deviceId);
        return it != m_running.end() && it->second == number;
    }

    // Ends the query unless it was stopped or replaced meanwhile.
    bool Finish(int64_t deviceId, int number) {
        // The check and the erase share one lock, so a query is ended, and its end event sent, by
        // one caller at most.
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_running.find(deviceId);
        if (it == m_running.end() || it->second != number) return false;
        m_running.erase(it);
        return true;
    }

    void Read(int64_t deviceId, int number, int64_t startMs, int64_t endMs, const std::string& user,
              const std::string& password, bool newestFirst) {
        if (!IsRunning(deviceId, number)) return;
        std::vector<Quelt::Sim::CardRecord> found;
        const int result = Quelt::Sim::GetCardRecords(deviceId, user, password, startMs, endMs, found);
        // A failed read sends no batch, just the end event with the SDK's code, and not even that
        // if the query was stopped meanwhile.
        if (result != Quelt::QUELT_OK) {
            if (Finish(deviceId, number)) Respond(deviceId, number, result);
            return;
        }
        auto records = std::make_shared<std::vector<tagAccessCardRecInfo>>();
        records->reserve(found.size());
        for (const Quelt::Sim::CardRecord& r : found) records->push_back(CardRecordInfo(r));
        if (newestFirst) std::reverse(records->begin(), records->end());
        SendBatch(deviceId, number, records, 0);
    }

    // One batch per task, so that a stop takes effect between two batches.
    void SendBatch(int64_t deviceId, int number, const CardRecords& records, size_t offset) {
        if (!IsRunning(deviceId, number)) return;
        const size_t end = std::min(records->size(), offset + kBatch);
        std::vector<tagAccessCardRecInfo> batch(records->begin() + static_cast<std::ptrdiff_t>(offset),
                                                records->begin() + static_cast<std::ptrdiff_t>(end));
        KWDXLogicEvent event;
        event.eventId = EVENT_CARD_RECORDS;
        event.deviceId = deviceId;
        event.requestId = number;
        // Points at a local: the batch and the event are gone when this method returns, so an
        // observer has to copy what it wants to keep.
        event.payload = &batch;
        event.total = static_cast<int32_t>(records->size());
        m_observers.ForEach([&](IKWDXLogicObserver* const& o) { o->NotifyEvent(&event); });
        // An empty batch is sent for an empty result too, so observers get one notification and
        // then the end event. If an observer stops the query during that notification, Finish
        // gives false and the end event is left out.
        if (batch.empty()) {
            if (Finish(deviceId, number)) Respond(deviceId, number, Quelt::QUELT_OK);
            return;
        }
        // The tasks share one list through the pointer; only the batch of up to 100 records is
        // copied each time.
        PostLogicTask([this, deviceId, number, records, end] { SendBatch(deviceId, number, records, end); });
    }

    void Respond(int64_t deviceId, int number, int result) {
        KWDXLogicEvent event;
        event.eventId = EVENT_CARD_QUERY_END;
        event.requestId = number;
        event.deviceId = deviceId;
        event.result = result;
        m_observers.ForEach([&](IKWDXLogicObserver* const& o) { o->ResponseEvent(&event); });
    }

    // Guards m_running, m_nNextQuery, m_bPointsSet and m_points.
    std::mutex m_mutex;
    std::map<int64_t, int> m_running;  // device -> its running query's number
    int m_nNextQuery = 0;
    bool m_bPointsSet = false;
    std::set<int64_t> m_points;
    kbl::DListenerSet<IKWDXLogicObserver*> m_observers;
};

AccessControl& Service() {
    static AccessControl service;
    return service;
}

}  // namespace

IAccessControl* GetAccessControl() { return &Service(); }

namespace Testing {

void SetAttendancePoints(const std::vector<int64_t>& deviceIds) { Service().SetPoints(&deviceIds); }
void ResetAttendancePoints() { Service().SetPoints(nullptr); }

}  // namespace Testing
}  // namespace KWDXLogic
