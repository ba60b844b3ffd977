#include "Groundwork/ExtractAttRecord.h"

#include <QDateTime>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <mutex>

#include "Groundwork/CInterfaceSetManager.h"
#include "Groundwork/QCommon.h"
#include "KWDXModel/ACSUserDataManager.h"
#include "Keystone/DevLogin.h"
#include "kbl/DPrintLog.h"

namespace Groundwork {

namespace {

constexpr int kProgressSteps = 20;
const char kTimeFormat[] = "yyyy-MM-dd hh:mm:ss";

bool IsAccessDevice(int type) { return type == 13 || type == 17 || type == 29; }

void LogLine(int level, const char* func, const QString& text) {
    kbl::DPrintLog::instance()->Log("Groundwork/ExtractAttRecord", __LINE__, func, "", level, "%s",
                                    text.toUtf8().constData());
}

bool FillLogin(KWDXLogic::IDeviceManager* devices, int64_t deviceId, Quelt::DevLogin_Info& login) {
    KWDXLogic::IDevice* device = devices->GetDevice(deviceId);
    if (!device) return false;
    login.nDeviceId = deviceId;
    login.strIp = device->GetIP();
    login.nPort = device->GetPort();
    login.strUser = device->GetLoginUser();
    login.strPassword = device->GetLoginPassword();
    device->Release();
    return true;
}

}  // namespace

class ExtractAttRecordPrivate : public KWDXLogic::IKWDXLogicObserver {
public:
    explicit ExtractAttRecordPrivate(ExtractAttRecord* owner) : q(owner) {
        thread.setObjectName(QStringLiteral("ExtractAtt"));
        worker.moveToThread(&thread);
        thread.start();
    }

    ~ExtractAttRecordPrivate() {
        if (access) access->RemoveObserver(this);
        thread.quit();
        thread.wait();
    }

    // The logic library's thread: copies and hands over to the worker.
    int NotifyEvent(const KWDXLogic::KWDXLogicEvent* event) const override {
        if (event->eventId != KWDXLogic::EVENT_CARD_RECORDS || !event->payload) return 0;
        const auto* records =
            static_cast<const std::vector<KWDXLogic::tagAccessCardRecInfo>*>(event->payload);
        if (records->empty()) return 0;  // the end comes with 1177
        auto* self = const_cast<ExtractAttRecordPrivate*>(this);
        const int64_t deviceId = event->deviceId;
        const int query = event->requestId;
        const int total = event->total;
        std::vector<KWDXLogic::tagAccessCardRecInfo> batch = *records;
        QMetaObject::invokeMethod(
            &self->worker,
            [self, deviceId, query, total, batch] { self->TakeBatch(deviceId, query, total, batch); },
            Qt::QueuedConnection);
        return 0;
    }

    int ResponseEvent(const KWDXLogic::KWDXLogicEvent* event) const override {
        if (event->eventId != KWDXLogic::EVENT_CARD_QUERY_END) return 0;
        auto* self = const_cast<ExtractAttRecordPrivate*>(this);
        const int query = event->requestId;
        const int result = event->result;
        QMetaObject::invokeMethod(
            &self->worker, [self, query, result] { self->End(query, result); }, Qt::QueuedConnection);
        return 0;
    }

    int Start(const QString& startText, const QString& endText, int64_t deviceId) {
        KBPluginAPI::IWDXManager* host = registry ? registry->FindWDXManager() : nullptr;
        auto* service = host ? static_cast<KWDXLogic::IAccessControl*>(host->GetAccessControl()) : nullptr;
        KWDXLogic::IDeviceManager* devices = host ? host->GetDeviceManager() : nullptr;
        if (!service || !devices || !IsAccessDevice(devices->GetDeviceType(deviceId))) return -1;
        const QDateTime start = QDateTime::fromString(startText, QLatin1String(kTimeFormat));
        const QDateTime end = QDateTime::fromString(endText, QLatin1String(kTimeFormat));
        Quelt::DevLogin_Info login;
        if (!start.isValid() || !end.isValid() || end < start || !FillLogin(devices, deviceId, login))
            return -1;
        Observe(service);
        std::lock_guard<std::mutex> lock(mutex);
        if (running) return -1;
        const int number = service->StartQueryCardRecord(deviceId, start.toMSecsSinceEpoch(),
                                                         end.toMSecsSinceEpoch(), login, 0);
        if (number == 0) return -1;
        persons = static_cast<KWDXModel::ACSUserDataManager*>(host->GetUserDataManager());
        running = true;
        query = number;
        this->deviceId = deviceId;
        rows.clear();
        received = 0;
        progress = -1;
        return 0;
    }

    void Stop() {
        int64_t device = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!running) return;
            running = false;
            rows.clear();
            device = deviceId;
        }
        access->StopQueryCardRecord(device);
        // Whatever the worker holds of the query is dropped; the end is
        // announced from its thread once it is through with it.
        const auto finish = [this] { emit q->sgnExtractFinish(); };
        if (QThread::currentThread() == &thread)
            finish();
        else
            QMetaObject::invokeMethod(&worker, finish, Qt::BlockingQueuedConnection);
    }

    int Store() {
        std::vector<KWDXLogic::tagAccessAttendanceData> copy;
        {
            std::lock_guard<std::mutex> lock(mutex);
            copy = rows;
        }
        return access ? access->SaveAttendanceData(copy) : -1;
    }

    int Rows(std::vector<KWDXLogic::tagAccessAttendanceData>& out) {
        std::lock_guard<std::mutex> lock(mutex);
        out = rows;
        return static_cast<int>(out.size());
    }

    ExtractAttRecord* q;
    CInterfaceSetManager* registry = nullptr;
    std::atomic<bool> manual{false};
    std::atomic<bool> extractPic{false};

private:
    void Observe(KWDXLogic::IAccessControl* service) {
        if (service == access) return;
        if (access) access->RemoveObserver(this);
        access = service;
        access->AddObserver(this);
    }

    // The worker's thread from here on.
    KWDXLogic::tagAccessAttendanceData Row(int64_t device, const KWDXLogic::tagAccessCardRecInfo& record,
                                           uint32_t personId) const {
        KWDXLogic::tagAccessAttendanceData row;
        row.nPersonId = personId;
        row.nAttendanceTime = record.nTime;
        if (!record.bUTC)
            row.nAttendanceTime += static_cast<int64_t>(QCommon::GetDeviceUTCTime(device)) * 1000;
        row.nPassValue = record.nPassValue;
        row.nPassCode = record.nPassCode;
        row.nAttendanceMethod = record.nAttendanceMethod;
        row.strCardNo = record.strCardNo;
        row.nDeviceId = device;
        row.nChannel = record.nChannel;
        if (extractPic && !record.strPicturePath.empty())
            row.strPicture =
                QFileInfo(QString::fromStdString(record.strPicturePath)).fileName().toStdString();
        return row;
    }

    uint32_t PersonOf(KWDXModel::ACSUserDataManager* data,
                      const KWDXLogic::tagAccessCardRecInfo& record) const {
        if (!data) return 0;
        unsigned int id = 0;
        QString name;
        data->GetPersonByID(QString::fromLatin1(record.strCardNo.c_str()), id, name);
        return id != 0 ? id : data->GetPersonCode(QString::fromStdString(record.strUserId));
    }

    void TakeBatch(int64_t device, int number, int total,
                   const std::vector<KWDXLogic::tagAccessCardRecInfo>& batch) {
        KWDXModel::ACSUserDataManager* data = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!running || number != query) return;
            data = persons;
        }
        std::vector<KWDXLogic::tagAccessAttendanceData> taken;
        taken.reserve(batch.size());
        for (const KWDXLogic::tagAccessCardRecInfo& record : batch) {
            const uint32_t personId = PersonOf(data, record);
            if (personId != 0) taken.push_back(Row(device, record, personId));
        }
        int step = -1;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!running || number != query) return;
            rows.insert(rows.end(), taken.begin(), taken.end());
            received += static_cast<int>(batch.size());
            const int now = total > 0 ? std::min(kProgressSteps, received * kProgressSteps / total) : 0;
            if (now != progress) step = progress = now;
        }
        if (step >= 0) emit q->sgnRefreshProgressBar(step);
    }

    void End(int number, int result) {
        size_t count = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!running || number != query) return;
            running = false;
            if (result != 0) rows.clear();
            count = rows.size();
        }
        if (result != 0) {
            LogLine(6, "End", QStringLiteral("extraction failed with %1").arg(result));
            emit q->sgnExtractTextNotify(ExtractAttRecord::tr("Extracting the attendance records failed."));
        } else {
            if (!manual) Store();
            emit q->sgnExtractTextNotify(
                ExtractAttRecord::tr("%n attendance record(s) extracted.", nullptr, static_cast<int>(count)));
        }
        emit q->sgnExtractFinish();
    }

    QThread thread;
    QObject worker;
    KWDXLogic::IAccessControl* access = nullptr;
    std::mutex mutex;  // guards what follows
    bool running = false;
    int query = 0;
    int64_t deviceId = 0;
    KWDXModel::ACSUserDataManager* persons = nullptr;
    std::vector<KWDXLogic::tagAccessAttendanceData> rows;
    int received = 0;
    int progress = -1;
};

ExtractAttRecord::ExtractAttRecord() : d(new ExtractAttRecordPrivate(this)) {}

ExtractAttRecord::~ExtractAttRecord() {
    d->Stop();
    d.reset();
}

void ExtractAttRecord::InitPtrInterfaceManager(CInterfaceSetManager* registry) { d->registry = registry; }

void ExtractAttRecord::SetManualInsertEnable(bool manual) { d->manual = manual; }

void ExtractAttRecord::SetIsExtractPic(bool extractPic) { d->extractPic = extractPic; }

int ExtractAttRecord::StartExtractRecordByDevID(QString& start, QString& end, int64_t deviceId) {
    return d->Start(start, end, deviceId);
}

int ExtractAttRecord::GetExtractDataVec(std::vector<KWDXLogic::tagAccessAttendanceData>& rows) {
    return d->Rows(rows);
}

int ExtractAttRecord::ExtractDataInsertDB() { return d->Store(); }

void ExtractAttRecord::StopExtractRecord() { d->Stop(); }

}  // namespace Groundwork
