#include "SdkCore.h"

#include <QDateTime>
#include <QFile>
#include <QString>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>

#include "Keystone/AlarmRecords.h"
#include "Keystone/QueltErrors.h"
#include "kbl/DPrintLog.h"

namespace Quelt {

namespace {

void LogLine(int level, const char* func, const QString& text) {
    kbl::DPrintLog::instance()->Log("Keystone/SdkCore", 0, func, "", level, "%s", text.toUtf8().constData());
}

bool Handles(SdkCore::RequestKind kind, int type) {
    switch (kind) {
        case SdkCore::RequestKind::Get:
            return type == 57 || type == 58 || type == 59 || type == 69 || type == 121;
        case SdkCore::RequestKind::Set:
            return type == 58 || type == 59 || type == 60 || type == 69 || type == 121;
        case SdkCore::RequestKind::Operator:
            return type == 0 || type == 4;
    }
    return false;
}

std::shared_ptr<QUELTCBMessage> NewReply(SdkCore::RequestKind kind) {
    switch (kind) {
        case SdkCore::RequestKind::Get: {
            auto m = std::make_shared<DevGetConfigExMsg>();
            m->messageId = DEV_GET_CONFIG_EX_MSG;
            return m;
        }
        case SdkCore::RequestKind::Set: {
            auto m = std::make_shared<DevSetConfigExMsg>();
            m->messageId = DEV_SET_CONFIG_EX_MSG;
            return m;
        }
        case SdkCore::RequestKind::Operator:
            break;
    }
    auto m = std::make_shared<DevOperatorExMsg>();
    m->messageId = DEV_OPERATOR_EX_MSG;
    return m;
}

// The firmware's version line, or empty when the file is no firmware of
// these devices: it starts with "SIMFW1\n" and a non-empty version line.
std::string FirmwareVersion(const QByteArray& head) {
    static const QByteArray kMagic("SIMFW1\n");
    if (!head.startsWith(kMagic)) return std::string();
    const int end = head.indexOf('\n', kMagic.size());
    if (end < 0) return std::string();
    return head.mid(kMagic.size(), end - kMagic.size()).trimmed().toStdString();
}

constexpr qint64 kUpgradeChunk = 64 * 1024;
constexpr int kFirmwareHeadBytes = 256;

}  // namespace

struct SdkCore::UpgradeJob {
    int64_t id = 0;
    int64_t deviceId = 0;
    QString path;
    std::unique_ptr<QFile> file;
    int64_t total = 0;
    int64_t received = 0;
    QByteArray head;
    int progress = -1;  // -1: still downloading
};

SdkCore& SdkCore::Instance() {
    static SdkCore core;
    return core;
}

SdkCore::SdkCore() = default;

SdkCore::~SdkCore() { m_thread.Stop(); }

void SdkCore::EnsureLoadedLocked() {
    if (m_bLoadTried) return;
    m_bLoadTried = true;
    ResetLocked(Sim::ReadSite(Sim::DefaultSitePath()));
}

void SdkCore::ResetLocked(Sim::SiteModel site) {
    std::vector<Sim::SiteDevice> devices;
    devices.swap(site.devices);
    m_site = std::move(site);
    TakeDevicesLocked(std::move(devices));
    m_timing = m_site.timing;
    m_random.seed(m_site.seed);
    m_lastDue.clear();
    m_rebootGeneration.clear();
    m_held.clear();
    m_bHold = false;
    m_nDrop = 0;
    m_nDuplicate = 0;
    ++m_generatorGeneration;
    m_bGeneratorRunning = false;
    if (!m_alarm.Empty()) StartGeneratorLocked();
}

// Each device's description moves into its state: the site's devices and
// units are held once, and the indexes point into the states.
void SdkCore::TakeDevicesLocked(std::vector<Sim::SiteDevice> devices) {
    m_devices.clear();
    m_doorReaders.clear();
    m_fileOrder.clear();
    m_devices.reserve(devices.size());
    std::vector<int64_t> fileOrder;
    fileOrder.reserve(devices.size());
    for (Sim::SiteDevice& d : devices) {
        for (const Sim::DoorReaders& readers : d.doorReaders) m_doorReaders[readers.doorId] = readers;
        const int64_t id = d.device.id;
        fileOrder.push_back(id);
        const int cardRecords = d.cardRecords;
        const int spacingSec = d.cardRecordSpacingSec;
        auto state = std::make_unique<Sim::DeviceState>(std::move(d));
        state->SeedCardRecords(cardRecords, spacingSec, m_site.persons);
        m_devices[id] = std::move(state);
    }
    devices = std::vector<Sim::SiteDevice>();
    // The parse of a big site leaves more memory free than its devices take
    // (some 70 MB for 10,000 recorders), which glibc would keep resident for
    // the run: it goes back to the system here, once per site read.
    malloc_trim(0);
    IndexLocked();
    // The site reader leaves out a device whose id was given before.
    m_fileOrder.reserve(m_devices.size());
    for (int64_t id : fileOrder) m_fileOrder.push_back(m_devices[id].get());
    m_alarmSources.Reset(m_fileOrder.size());
    for (size_t place = 0; place < m_fileOrder.size(); ++place) {
        m_fileOrder[place]->filePlace = static_cast<uint32_t>(place);
        RecountAlarmSourcesLocked(*m_fileOrder[place]);
    }
}

// Unit ids are unique in the site: the site reader leaves out a unit whose
// id was given before.
void SdkCore::IndexLocked() {
    m_byId.clear();
    m_units.clear();
    m_byId.reserve(m_devices.size());
    size_t units = 0;
    for (const auto& d : m_devices) {
        m_byId.push_back(d.second.get());
        units += d.second->info->units.size();
    }
    std::sort(m_byId.begin(), m_byId.end(),
              [](const Sim::DeviceState* a, const Sim::DeviceState* b) { return a->info->id < b->info->id; });
    m_units.reserve(units);
    for (size_t d = 0; d < m_byId.size(); ++d) {
        const std::vector<Sim::Unit>& own = m_byId[d]->info->units;
        for (size_t u = 0; u < own.size(); ++u)
            m_units.emplace_back(own[u].id, UnitPlace{static_cast<uint32_t>(d), static_cast<uint32_t>(u)});
    }
    const auto byId = [](const std::pair<int64_t, UnitPlace>& a, const std::pair<int64_t, UnitPlace>& b) {
        return a.first < b.first;
    };
    if (!std::is_sorted(m_units.begin(), m_units.end(), byId))
        std::stable_sort(m_units.begin(), m_units.end(), byId);
}

Sim::DeviceState* SdkCore::FindLocked(int64_t deviceId) {
    EnsureLoadedLocked();
    auto it = m_devices.find(deviceId);
    return it == m_devices.end() ? nullptr : it->second.get();
}

void SdkCore::PostForDevice(int64_t deviceId, std::function<void()> task) {
    int64_t due = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const Sim::DeviceState* device = FindLocked(deviceId);
        const bool reachable = !device || device->IsReachable();
        due = kbl::DTaskThread::NowUs() +
              1000 * int64_t(reachable ? m_timing.replyDelayMs : m_timing.offlineTimeoutMs);
        int64_t& last = m_lastDue[deviceId];
        due = std::max(due, last);
        last = due;
    }
    m_thread.PostAt(due, std::move(task));
}

// ---- requests -------------------------------------------------------------

int SdkCore::Send(RequestKind kind, DevConfigEx_Base* config) {
    if (!config || !Handles(kind, config->GetType())) return -1;
    config->AddRef();
    Record record(config, [](DevConfigEx_Base* r) { r->Release(); });
    const int requestId = ++m_nextRequestId;
    PostForDevice(config->stuLogin.nDeviceId,
                  [this, kind, requestId, record] { AnswerRequest(kind, requestId, record); });
    return requestId;
}

void SdkCore::AnswerRequest(RequestKind kind, int requestId, const Record& record) {
    std::function<void()> after;
    int result = QUELT_OK;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const DevLogin_Info& login = record->stuLogin;
        Sim::DeviceState* device = FindLocked(login.nDeviceId);
        if (!device) {
            result = QUELT_ERR_NO_DEVICE;
        } else if (!device->IsReachable()) {
            result = QUELT_ERR_TIMEOUT;
        } else {
            result = device->CheckLogin(login.strUser.c_str(), login.strPassword.c_str());
            if (result == QUELT_OK) result = ApplyLocked(kind, *device, *record, after);
        }
        record->nErrorCode = result;
    }
    std::shared_ptr<QUELTCBMessage> reply = NewReply(kind);
    reply->requestId = requestId;
    reply->result = result;
    reply->config = record.get();
    DeliverReply(m_devConfigEx, QUELT_MODULE_DEV_CONFIG_EX, reply, record);
    if (after) after();
}

int SdkCore::ApplyLocked(RequestKind kind, Sim::DeviceState& device, DevConfigEx_Base& record,
                         std::function<void()>& after) {
    const int type = record.GetType();
    if (type == 58) return QUELT_ERR_UNSUPPORTED;
    if (kind == RequestKind::Get) {
        if (type == 57) return device.QueryLog(static_cast<DevConfigEx_Log&>(record));
        if (type == 59) return device.GetTime(static_cast<DevConfigEx_SettingTime&>(record));
        if (type == 69) return device.GetLocalAlarm(static_cast<DevConfigEx_LocalAlarm&>(record));
        return device.GetFirewall(static_cast<DevConfigEx_FireWallFilterRule&>(record));
    }
    if (kind == RequestKind::Set) {
        if (type == 59) return device.SetTime(static_cast<DevConfigEx_SettingTime&>(record));
        if (type == 60) return device.SetUser(static_cast<DevConfigEx_UserMgr&>(record));
        if (type == 69) return device.SetLocalAlarm(static_cast<DevConfigEx_LocalAlarm&>(record));
        return device.SetFirewall(static_cast<DevConfigEx_FireWallFilterRule&>(record));
    }
    if (type == 4)
        return device.SetClock(static_cast<DevConfigEx_Operator_SetCurrentTime&>(record),
                               record.stuLogin.strUser.c_str());
    device.AddLog("Reboot", record.stuLogin.strUser.c_str(), "reboot requested");
    const int64_t id = device.info->id;
    after = [this, id] { BeginReboot(id); };
    return QUELT_OK;
}

// The record's reference is kept until the last delivery of its reply.
void SdkCore::DeliverReply(CallbackSet& set, int moduleId, std::shared_ptr<QUELTCBMessage> message,
                           const Record& record) {
    int copies = 1;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bHold) {
            m_held.push_back([&set, moduleId, message, record] { Dispatch(set, moduleId, message.get()); });
            return;
        }
        if (m_nDrop > 0) {
            --m_nDrop;
            return;
        }
        if (m_nDuplicate > 0) {
            --m_nDuplicate;
            copies = 2;
        }
    }
    for (int i = 0; i < copies; ++i) Dispatch(set, moduleId, message.get());
}

void SdkCore::Dispatch(CallbackSet& set, int moduleId, QUELTCBMessage* message) {
    set.ForEach([moduleId, message](const std::pair<fQUELTCallBack, void*>& cb) {
        cb.first(moduleId, message, cb.second);
    });
}

// ---- device control ---------------------------------------------------------

int SdkCore::ResetDevice(int64_t deviceId, bool hard) {
    const int requestId = ++m_nextRequestId;
    PostForDevice(deviceId, [this, requestId, deviceId, hard] { AnswerReset(requestId, deviceId, hard); });
    return requestId;
}

void SdkCore::AnswerReset(int requestId, int64_t deviceId, bool hard) {
    int result = QUELT_OK;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Sim::DeviceState* device = FindLocked(deviceId);
        if (!device)
            result = QUELT_ERR_NO_DEVICE;
        else if (!device->IsReachable())
            result = QUELT_ERR_TIMEOUT;
        else
            device->Reset(hard);
    }
    std::shared_ptr<QUELTCBMessage> reply;
    if (hard) {
        auto m = std::make_shared<DevControlHardResetOperateMsg>();
        m->messageId = DEV_CONTROL_HARD_RESET_MSG;
        m->deviceId = deviceId;
        reply = m;
    } else {
        auto m = std::make_shared<DevControlSoftResetOperateMsg>();
        m->messageId = DEV_CONTROL_SOFT_RESET_MSG;
        m->deviceId = deviceId;
        reply = m;
    }
    reply->requestId = requestId;
    reply->result = result;
    DeliverReply(m_devControl, QUELT_MODULE_DEV_CONTROL, reply, nullptr);
    if (result == QUELT_OK) NotifyInfoChanged(deviceId);
}

int SdkCore::StartUpgrade(int64_t deviceId, const char* utf8Path) {
    if (!utf8Path || !*utf8Path) return -1;
    auto job = std::make_shared<UpgradeJob>();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Sim::DeviceState* device = FindLocked(deviceId);
        if (!device) return -1;
        job->id = ++m_nextUpgradeId;
        device->upgradeId = job->id;
    }
    job->deviceId = deviceId;
    job->path = QString::fromUtf8(utf8Path);
    PostForDevice(deviceId, [this, job] { UpgradeStep(job); });
    return 0;
}

int SdkCore::StopUpgrade(int64_t deviceId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Sim::DeviceState* device = FindLocked(deviceId);
    if (!device || device->upgradeId == 0) return -1;
    device->upgradeId = 0;
    return 0;
}

// One step of an upgrade: the download in 64 KiB chunks, then the upgrade
// phase in steps of 10 %, one message per step.
void SdkCore::UpgradeStep(const std::shared_ptr<UpgradeJob>& job) {
    bool reachable = false;
    int stepMs = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Sim::DeviceState* device = FindLocked(job->deviceId);
        if (!device || device->upgradeId != job->id) return;  // stopped
        reachable = device->IsReachable();
        stepMs = m_timing.upgradeStepMs;
    }
    if (!reachable) return FinishUpgrade(*job, -1);
    if (!job->file) {
        job->file = std::make_unique<QFile>(job->path);
        if (!job->file->open(QIODevice::ReadOnly) || job->file->size() == 0) {
            LogLine(5, "UpgradeStep", QStringLiteral("firmware file %1 cannot be read").arg(job->path));
            return FinishUpgrade(*job, -1);
        }
        job->total = job->file->size();
    }
    if (job->received < job->total) {
        const QByteArray chunk = job->file->read(kUpgradeChunk);
        if (chunk.isEmpty()) return FinishUpgrade(*job, -1);
        if (job->head.size() < kFirmwareHeadBytes)
            job->head.append(chunk.left(kFirmwareHeadBytes - job->head.size()));
        job->received += chunk.size();
        SendProgress(*job, job->total, job->received, 0);
        m_thread.Post([this, job] { UpgradeStep(job); }, stepMs);
        return;
    }
    if (job->progress < 0) {
        if (FirmwareVersion(job->head).empty()) {
            LogLine(5, "UpgradeStep", QStringLiteral("%1 is no firmware of this device").arg(job->path));
            return FinishUpgrade(*job, -1);
        }
        job->progress = 0;
    }
    if (job->progress >= 100) return FinishUpgrade(*job, 100);
    SendProgress(*job, 0, 0, job->progress);
    job->progress += 10;
    m_thread.Post([this, job] { UpgradeStep(job); }, stepMs);
}

void SdkCore::SendProgress(const UpgradeJob& job, int64_t total, int64_t received, int progress) {
    auto m = std::make_shared<DevControlNotifyUpgradeMsg>();
    m->messageId = DEV_CONTROL_NOTIFY_UPGRADE_MSG;
    m->requestId = static_cast<int>(job.id);
    m->deviceId = job.deviceId;
    m->totalSize = total;
    m->receivedSize = received;
    m->progress = progress;
    Dispatch(m_devControl, QUELT_MODULE_DEV_CONTROL, m.get());
}

void SdkCore::FinishUpgrade(const UpgradeJob& job, int progress) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Sim::DeviceState* device = FindLocked(job.deviceId);
        if (!device || device->upgradeId != job.id) return;  // stopped
        device->upgradeId = 0;
        if (progress == 100) {
            const std::string version = FirmwareVersion(job.head);
            device->Change([&version](Sim::DeviceInfo& d) { d.version = version; });
            device->AddLog("Upgrade", "admin", version);
        }
    }
    SendProgress(job, 0, 0, progress);
    if (progress != 100) return;
    NotifyInfoChanged(job.deviceId);
    BeginReboot(job.deviceId);
}

// ---- presence ---------------------------------------------------------------

void SdkCore::BeginReboot(int64_t deviceId) {
    uint64_t generation = 0;
    int rebootMs = 0;
    bool wasOnline = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Sim::DeviceState* device = FindLocked(deviceId);
        if (!device) return;
        wasOnline = device->IsReachable();
        device->rebooting = true;
        RecountAlarmSourcesLocked(*device);
        generation = ++m_rebootGeneration[deviceId];
        rebootMs = m_timing.rebootMs;
    }
    if (wasOnline) NotifyPresence(deviceId, false);
    m_thread.Post([this, deviceId, generation] { EndReboot(deviceId, generation); }, rebootMs);
}

void SdkCore::EndReboot(int64_t deviceId, uint64_t generation) {
    bool online = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Sim::DeviceState* device = FindLocked(deviceId);
        if (!device || m_rebootGeneration[deviceId] != generation) return;
        device->rebooting = false;
        RecountAlarmSourcesLocked(*device);
        device->AddLog("StartUp", "System", "started");
        online = device->online;
    }
    if (online) NotifyPresence(deviceId, true);
}

void SdkCore::NotifyPresence(int64_t deviceId, bool online) {
    m_siteListeners.ForEach([&](Sim::ISiteListener* l) { l->OnDevicePresence(deviceId, online); });
}

void SdkCore::NotifyPresence(const std::vector<int64_t>& deviceIds, bool online) {
    m_siteListeners.ForEach([&](Sim::ISiteListener* l) {
        for (int64_t id : deviceIds) l->OnDevicePresence(id, online);
    });
}

void SdkCore::NotifyInfoChanged(int64_t deviceId) {
    m_siteListeners.ForEach([&](Sim::ISiteListener* l) { l->OnDeviceInfoChanged(deviceId); });
}

bool SdkCore::SetOnline(int64_t deviceId, bool online) {
    bool notify = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Sim::DeviceState* device = FindLocked(deviceId);
        if (!device) return false;
        notify = device->online != online && !device->rebooting;
        device->online = online;
        RecountAlarmSourcesLocked(*device);
    }
    if (notify) m_thread.Post([this, deviceId, online] { NotifyPresence(deviceId, online); });
    return true;
}

std::vector<int64_t> SdkCore::SetOnline(const std::vector<int64_t>& deviceIds, bool online) {
    // A rebooting device is off the network already: its switch changes,
    // and it comes back as the switch then says, as for one device.
    auto changed = std::make_shared<std::vector<int64_t>>();
    std::vector<int64_t> switched;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int64_t id : deviceIds) {
            Sim::DeviceState* device = FindLocked(id);
            if (!device || device->online == online) continue;
            device->online = online;
            RecountAlarmSourcesLocked(*device);
            switched.push_back(id);
            if (!device->rebooting) changed->push_back(id);
        }
    }
    if (!changed->empty()) m_thread.Post([this, changed, online] { NotifyPresence(*changed, online); });
    return switched;
}

bool SdkCore::SetLogin(int64_t deviceId, const std::string& user, const std::string& password) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Sim::DeviceState* device = FindLocked(deviceId);
    if (!device) return false;
    device->Change([&user, &password](Sim::DeviceInfo& d) {
        d.loginUser = user;
        d.loginPassword = password;
    });
    return true;
}

// ---- synchronous device manager ---------------------------------------------

int SdkCore::ImportConfig(int64_t key, const char* bytes, int count) {
    if (!bytes || count <= 0) return QUELT_ERR_PARAM;
    const QByteArray text(bytes, static_cast<int>(strnlen(bytes, static_cast<size_t>(count))));
    std::lock_guard<std::mutex> lock(m_mutex);
    Sim::DeviceState* device = FindLocked(key);
    if (!device) return QUELT_ERR_NO_DEVICE;
    if (!device->IsReachable()) return QUELT_ERR_OFFLINE;
    return device->ImportConfig(text);
}

int SdkCore::ExportConfig(int64_t key, char* buf, int size, int& outLen) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Sim::DeviceState* device = FindLocked(key);
    if (!device) return QUELT_ERR_NO_DEVICE;
    if (!device->IsReachable()) return QUELT_ERR_OFFLINE;
    const QByteArray text = device->ExportConfig();
    if (!buf || size < 0 || text.size() + 1 > size) return QUELT_ERR_BUFFER;
    std::copy(text.begin(), text.end(), buf);
    buf[text.size()] = '\0';
    outLen = text.size();
    return QUELT_OK;
}

int SdkCore::GetNet(int64_t key, tagNetInterfaceInfo& info) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Sim::DeviceState* device = FindLocked(key);
    if (!device) return QUELT_ERR_NO_DEVICE;
    if (!device->IsReachable()) return QUELT_ERR_OFFLINE;
    info = device->net;
    return QUELT_OK;
}

int SdkCore::SetNet(int64_t key, const tagNetInterfaceInfo& info) {
    int result = QUELT_OK;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Sim::DeviceState* device = FindLocked(key);
        if (!device) return QUELT_ERR_NO_DEVICE;
        if (!device->IsReachable()) return QUELT_ERR_OFFLINE;
        result = device->SetNet(info);
    }
    if (result == QUELT_OK) m_thread.Post([this, key] { NotifyInfoChanged(key); });
    return result;
}

// ---- site -------------------------------------------------------------------

bool SdkCore::IsLoaded() {
    std::lock_guard<std::mutex> lock(m_mutex);
    EnsureLoadedLocked();
    return m_site.loaded;
}

std::vector<Sim::Device> SdkCore::Devices() {
    std::lock_guard<std::mutex> lock(m_mutex);
    EnsureLoadedLocked();
    std::vector<Sim::Device> out;
    out.reserve(m_byId.size());
    for (const Sim::DeviceState* d : m_byId) out.push_back(d->Snapshot());
    return out;
}

bool SdkCore::GetDevice(int64_t deviceId, Sim::Device& device) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const Sim::DeviceState* state = FindLocked(deviceId);
    if (!state) return false;
    device = state->Snapshot();
    return true;
}

std::vector<int64_t> SdkCore::DeviceIds() {
    std::lock_guard<std::mutex> lock(m_mutex);
    EnsureLoadedLocked();
    std::vector<int64_t> ids;
    ids.reserve(m_byId.size());
    for (const Sim::DeviceState* d : m_byId) ids.push_back(d->info->id);
    return ids;
}

std::vector<Sim::DeviceRecord> SdkCore::DeviceRecords() {
    std::lock_guard<std::mutex> lock(m_mutex);
    EnsureLoadedLocked();
    std::vector<Sim::DeviceRecord> records;
    records.reserve(m_byId.size());
    for (const Sim::DeviceState* d : m_byId) records.push_back(d->info);
    return records;
}

bool SdkCore::GetDeviceEntry(int64_t deviceId, Sim::DeviceEntry& entry) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const Sim::DeviceState* state = FindLocked(deviceId);
    if (!state) return false;
    entry.info = state->info;
    entry.online = state->IsReachable();
    entry.utcOffsetSec = state->UtcOffsetSec();
    return true;
}

bool SdkCore::GetUnit(int64_t unitId, Sim::Unit& unit) {
    std::lock_guard<std::mutex> lock(m_mutex);
    EnsureLoadedLocked();
    const auto it =
        std::lower_bound(m_units.begin(), m_units.end(), unitId,
                         [](const std::pair<int64_t, UnitPlace>& a, int64_t id) { return a.first < id; });
    if (it == m_units.end() || it->first != unitId) return false;
    unit = m_byId[it->second.device]->info->units[it->second.unit];
    return true;
}

std::vector<Sim::ClientUser> SdkCore::ClientUsers() {
    std::lock_guard<std::mutex> lock(m_mutex);
    EnsureLoadedLocked();
    return m_site.users;
}

int SdkCore::LoggedInUser() {
    std::lock_guard<std::mutex> lock(m_mutex);
    EnsureLoadedLocked();
    return m_site.loggedInUser;
}

std::vector<int> SdkCore::Solutions() {
    std::lock_guard<std::mutex> lock(m_mutex);
    EnsureLoadedLocked();
    return m_site.solutions;
}

bool SdkCore::GetDoorReaders(int64_t doorId, Sim::DoorReaders& readers) {
    std::lock_guard<std::mutex> lock(m_mutex);
    EnsureLoadedLocked();
    const auto it = m_doorReaders.find(doorId);
    if (it == m_doorReaders.end()) return false;
    readers = it->second;
    return true;
}

std::vector<Sim::Person> SdkCore::Persons() {
    std::lock_guard<std::mutex> lock(m_mutex);
    EnsureLoadedLocked();
    return m_site.persons;
}

bool SdkCore::SetCardRecords(int64_t deviceId, const std::vector<Sim::CardRecord>& records) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Sim::DeviceState* device = FindLocked(deviceId);
    if (!device) return false;
    device->cardRecords = records;
    std::stable_sort(device->cardRecords.begin(), device->cardRecords.end(),
                     [](const Sim::CardRecord& a, const Sim::CardRecord& b) { return a.timeMs < b.timeMs; });
    return true;
}

int SdkCore::GetCardRecords(int64_t deviceId, const std::string& user, const std::string& password,
                            int64_t startMs, int64_t endMs, std::vector<Sim::CardRecord>& records) {
    records.clear();
    std::lock_guard<std::mutex> lock(m_mutex);
    const Sim::DeviceState* device = FindLocked(deviceId);
    if (!device) return QUELT_ERR_NO_DEVICE;
    if (!device->IsReachable()) return QUELT_ERR_OFFLINE;
    const int login = device->CheckLogin(user, password);
    if (login != QUELT_OK) return login;
    const auto byTime = [](const Sim::CardRecord& r, int64_t t) { return r.timeMs < t; };
    auto first = std::lower_bound(device->cardRecords.begin(), device->cardRecords.end(), startMs, byTime);
    for (auto it = first; it != device->cardRecords.end() && it->timeMs <= endMs; ++it)
        records.push_back(*it);
    return QUELT_OK;
}

void SdkCore::Stop() { m_thread.Stop(); }

bool SdkCore::WaitIdle(int timeoutMs) {
    if (m_thread.IsCurrent()) return false;
    auto ran = std::make_shared<std::promise<void>>();
    std::future<void> done = ran->get_future();
    m_thread.Post([ran] { ran->set_value(); });
    return done.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready;
}

// ---- test seams -------------------------------------------------------------

bool SdkCore::LoadSite(const std::string& path) {
    m_thread.Stop();
    Sim::SiteModel site = Sim::ReadSite(QString::fromStdString(path));
    const bool loaded = site.loaded;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bLoadTried = true;
    ResetLocked(std::move(site));
    return loaded;
}

void SdkCore::SetTiming(const Testing::Timing& timing) {
    std::lock_guard<std::mutex> lock(m_mutex);
    EnsureLoadedLocked();
    m_timing = timing;
}

Testing::Timing SdkCore::GetTiming() {
    std::lock_guard<std::mutex> lock(m_mutex);
    EnsureLoadedLocked();
    return m_timing;
}

void SdkCore::HoldReplies() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bHold = true;
}

void SdkCore::ReleaseReplies() {
    std::vector<std::function<void()>> held;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bHold = false;
        held.swap(m_held);
    }
    std::reverse(held.begin(), held.end());
    m_thread.Post([held] {
        for (const auto& deliver : held) deliver();
    });
}

void SdkCore::DropNextReply() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_nDrop;
}

void SdkCore::DuplicateNextReply() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_nDuplicate;
}

bool SdkCore::DeviceState(int64_t deviceId, Testing::DeviceStateView& view) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const Sim::DeviceState* d = FindLocked(deviceId);
    if (!d) return false;
    view.online = d->online;
    view.rebooting = d->rebooting;
    view.upgrading = d->upgradeId != 0;
    view.ip = d->info->ip;
    view.version = d->info->version;
    view.clockOffsetSec = d->config.time.clockOffsetSec;
    view.timeZone = d->config.time.timeZone;
    view.ntpEnable = d->config.time.ntpEnable;
    view.ntpPort = d->config.time.ntpPort;
    view.firewallMode = d->config.firewall.mode;
    view.users = d->accounts;
    view.logTypes.clear();
    for (auto it = d->log.rbegin(); it != d->log.rend(); ++it) view.logTypes.push_back(it->type);
    view.activeAlarmInputs = static_cast<int>(d->activeAlarms.size());
    return true;
}

bool SdkCore::ScriptLogSearch(int64_t deviceId, const std::vector<LogDetail>& rows) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Sim::DeviceState* d = FindLocked(deviceId);
    if (!d) return false;
    d->scriptedLog = rows;
    d->hasScriptedLog = true;
    return true;
}

bool SdkCore::LastLogSearch(int64_t deviceId, Testing::LogSearchView& view) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const Sim::DeviceState* d = FindLocked(deviceId);
    if (!d) return false;
    view.startTime = d->lastLogQuery.startTime;
    view.endTime = d->lastLogQuery.endTime;
    view.logType = d->lastLogQuery.logType;
    view.searches = d->lastLogQuery.searches;
    return true;
}

void SdkCore::Inject(CallbackSet& set, int moduleId, std::shared_ptr<QUELTCBMessage> message) {
    if (!message) return;
    Record record;
    if (message->config) {
        message->config->AddRef();
        record.reset(message->config, [](DevConfigEx_Base* r) { r->Release(); });
    }
    m_thread.Post([&set, moduleId, message, record] { Dispatch(set, moduleId, message.get()); });
}

}  // namespace Quelt
