/*
 * Simulates a site of devices behind an asynchronous SDK: requests go in, and replies come back
 * later through callbacks on one task thread. One mutex guards the site tables, the flags and the
 * device states; methods ending in Locked expect it held, and callbacks run with it released. A
 * device is addressed by its place, an index into the rows, seeds and flags, and gets a state
 * object only when one is needed. A request passes from Send through PostForDevice and
 * AnswerRequest to DeliverReply. The site is read on first use, and ResetLocked replaces
 * everything that depends on it in one go.
 */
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

// The text goes in as an argument of "%s", so a percent sign in a file path is not taken for a
// format.
void LogLine(int level, const char* func, const QString& text) {
    kbl::DPrintLog::instance()->Log("Keystone/SdkCore", 0, func, "", level, "%s", text.toUtf8().constData());
}

// The gate for Send: a type refused here gets -1 and no reply. ApplyLocked relies on this list,
// since its last branch for each kind casts without a test. A type added here needs its own branch
// there. Type 58 passes and is answered as unsupported.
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

// Each kind has its own message class, and messageId must match it, because callbacks receive only
// the base pointer.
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
    // The search starts behind the magic, so "SIMFW1\n2.4.0\n" gives "2.4.0". A version line
    // without its line break inside the given head counts as no firmware.
    const int end = head.indexOf('\n', kMagic.size());
    if (end < 0) return std::string();
    return head.mid(kMagic.size(), end - kMagic.size()).trimmed().toStdString();
}

constexpr qint64 kUpgradeChunk = 64 * 1024;
// Only this much of the file is kept for the version check; the rest is read and dropped.
constexpr int kFirmwareHeadBytes = 256;

}  // namespace

// The progress of one upgrade, handed from step to step by shared pointer. It is in force only
// while the device's upgradeId equals its id; a newer upgrade or a stop changes that number, and
// the job ends at its next step.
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

// The thread is stopped before the members are destroyed, because queued tasks use this object.
SdkCore::~SdkCore() { m_thread.Stop(); }

// A read that failed is not tried again; its result stays in use until LoadSite brings another
// site.
void SdkCore::EnsureLoadedLocked() {
    if (m_bLoadTried) return;
    m_bLoadTried = true;
    ResetLocked(Sim::ReadSite(Sim::DefaultSitePath()));
}

// Replaces the site and all that is indexed by place or belongs to the old one. A new member that
// depends on the site must be reset here too. The caller holds m_mutex.
void SdkCore::ResetLocked(Sim::SiteModel site) {
    static std::atomic<uint64_t> generations{0};
    // The counter is never set back, so two site reads in one run have different generations. It
    // is written into the tables before they are moved into m_store.
    m_generation = ++generations;
    site.store->generation = m_generation;
    m_store = std::move(site.store);
    m_site = std::move(site);
    m_readMs = QDateTime::currentMSecsSinceEpoch();
    m_states.clear();
    m_alarmLog.clear();
    m_flags.assign(m_store->deviceRows.size(), 0);
    for (size_t place = 0; place < m_flags.size(); ++place)
        if (m_store->seeds[place].online) m_flags[place] = kOnline;
    m_bAlarmSourcesCounted = false;
    m_alarmSources.Reset(0);
    // Assigning a new vector gives the old memory back, which clear() would keep.
    m_sourceCounts = std::vector<uint32_t>();
    // The parse of a big site leaves memory free that glibc would keep
    // resident for the run: it goes back to the system here, once per site
    // read.
    malloc_trim(0);
    m_timing = m_site.timing;
    // Seeded anew with each site, so the same file starts with the same sequence of draws.
    m_random.seed(m_site.seed);
    m_lastDue.clear();
    m_rebootGeneration.clear();
    m_held.clear();
    m_bHold = false;
    m_nDrop = 0;
    m_nDuplicate = 0;
    // Counted up, not set to zero, so that a tick still pending from the old site does not match.
    ++m_generatorGeneration;
    m_bGeneratorRunning = false;
    if (!m_alarm.Empty()) StartGeneratorLocked();
}

// Returns the device's place, or a negative number when the id is unknown. It loads the site
// first, so callers that start with it need no EnsureLoadedLocked of their own.
long SdkCore::FindLocked(int64_t deviceId) {
    EnsureLoadedLocked();
    return m_store->FindDevice(deviceId);
}

// Null means that no state was made so far and the device is still as the file describes it. Use
// this for reading; StateLocked would create one.
Sim::DeviceState* SdkCore::StateIfAnyLocked(size_t place) const {
    const auto it = m_states.find(static_cast<uint32_t>(place));
    return it == m_states.end() ? nullptr : it->second.get();
}

// Creates the state on first need, which keeps a big site small. The map holds pointers, so the
// returned reference stays valid while other states are added, until ResetLocked clears them.
Sim::DeviceState& SdkCore::StateLocked(size_t place) {
    std::unique_ptr<Sim::DeviceState>& state = m_states[static_cast<uint32_t>(place)];
    if (!state) state = std::make_unique<Sim::DeviceState>(m_store, place, m_readMs, m_site.persons);
    return *state;
}

Sim::DeviceState* SdkCore::FindStateLocked(int64_t deviceId) {
    const long place = FindLocked(deviceId);
    return place < 0 ? nullptr : &StateLocked(static_cast<size_t>(place));
}

// Writes result only on failure, so callers set it to QUELT_OK first. The synchronous calls report
// an unreachable device as offline at once, while queued requests report a timeout.
Sim::DeviceState* SdkCore::ReachableStateLocked(int64_t deviceId, int& result) {
    const long place = FindLocked(deviceId);
    if (place < 0) {
        result = QUELT_ERR_NO_DEVICE;
        return nullptr;
    }
    if (!IsReachableLocked(static_cast<size_t>(place))) {
        result = QUELT_ERR_OFFLINE;
        return nullptr;
    }
    return &StateLocked(static_cast<size_t>(place));
}

// A state's own info comes first, as it may differ from the row. Otherwise the record refers to
// the row inside m_store and is given m_store with it, so nothing is copied.
Sim::DeviceRecord SdkCore::RecordLocked(size_t place) const {
    if (const Sim::DeviceState* state = StateIfAnyLocked(place)) return state->info;
    return Sim::DeviceRecord(m_store, &m_store->deviceRows[place]);
}

const Sim::UnitRow* SdkCore::FindUnit(const Sim::DeviceInfo& device, int64_t unitId) {
    for (const Sim::UnitRow& u : device.units)
        if (u.id == unitId) return &u;
    return nullptr;
}

// Type and number are compared together, since a number is looked up within one unit type. The
// first match wins.
const Sim::UnitRow* SdkCore::FindUnitByNumber(const Sim::DeviceInfo& device, int type, int number) {
    for (const Sim::UnitRow& u : device.units)
        if (u.unitType == type && u.number == number) return &u;
    return nullptr;
}

// Builds a self-contained copy with its own strings. Address, login, version and UTC offset can
// change at run time, so they come from the state if there is one; the other texts come from the
// store.
Sim::Device SdkCore::CopyLocked(size_t place) const {
    const Sim::DeviceRecord record = RecordLocked(place);
    const Sim::DeviceInfo& d = *record;
    const Sim::DeviceState* state = StateIfAnyLocked(place);
    const Sim::TextArena& texts = m_store->texts;
    Sim::Device copy;
    copy.id = d.id;
    copy.name = texts.Whole(d.name);
    copy.type = d.type;
    copy.classText = texts.Whole(d.classText);
    copy.model = texts.Whole(d.model);
    copy.ip = state ? state->Ip() : texts.Whole(d.ip);
    copy.port = d.port;
    copy.loginUser = state ? state->LoginUser() : texts.Whole(d.loginUser);
    copy.loginPassword = state ? state->LoginPassword() : texts.Whole(d.loginPassword);
    copy.serial = texts.Whole(d.serial);
    copy.version = state ? state->Version() : texts.Whole(d.version);
    copy.generation = d.generation;
    copy.streams = d.streams;
    copy.subKind = d.subKind;
    copy.doorStationView = d.doorStationView;
    copy.gate = d.gate;
    copy.sipNumber = texts.Whole(d.sipNumber);
    copy.newestFirst = d.newestFirst;
    copy.units.reserve(d.units.size());
    for (const Sim::UnitRow& u : d.units)
        copy.units.push_back(
            {u.id, u.deviceId, u.unitType, u.number, texts.Whole(u.name), m_store->CameraOf(u.id)});
    for (const Sim::SubController& sub : d.subControllers)
        copy.subControllers.emplace_back(sub.id, texts.Whole(sub.name));
    copy.online = IsReachableLocked(place);
    copy.utcOffsetSec =
        state ? state->UtcOffsetSec() : Sim::DeviceState::UtcOffsetOf(m_store->seeds[place].timeZone);
    return copy;
}

// Queues a task for the time at which the device would answer. Reachability is judged here only
// for the delay; the task checks it again for the result.
void SdkCore::PostForDevice(int64_t deviceId, std::function<void()> task) {
    int64_t due = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const long place = FindLocked(deviceId);
        // An unknown device counts as reachable, so its error comes after the normal reply delay
        // and not after the offline timeout.
        const bool reachable = place < 0 || IsReachableLocked(static_cast<size_t>(place));
        // The delays are in milliseconds and the thread's clock in microseconds. The cast makes
        // the product 64 bits wide.
        due = kbl::DTaskThread::NowUs() +
              1000 * int64_t(reachable ? m_timing.replyDelayMs : m_timing.offlineTimeoutMs);
        int64_t& last = m_lastDue[deviceId];
        // Keeps a device's tasks from overtaking each other. If a request sent offline is due at
        // 5000 ms and the device comes back, a later one due at 1100 ms is moved to 5000 ms as
        // well.
        due = std::max(due, last);
        last = due;
    }
    m_thread.PostAt(due, std::move(task));
}

// ---- requests -------------------------------------------------------------

int SdkCore::Send(RequestKind kind, DevConfigEx_Base* config) {
    // On -1 no reply will come; any other return value is the id that the reply carries.
    if (!config || !Handles(kind, config->GetType())) return -1;
    // The added reference belongs to the shared pointer, whose deleter gives it back. The caller
    // may therefore release its own right after the call.
    config->AddRef();
    Record record(config, [](DevConfigEx_Base* r) { r->Release(); });
    const int requestId = ++m_nextRequestId;
    PostForDevice(config->stuLogin.nDeviceId,
                  [this, kind, requestId, record] { AnswerRequest(kind, requestId, record); });
    return requestId;
}

// Runs on the task thread. The checks go from the device's existence through reachability to the
// login, and only a request that passes them all is applied. The result goes both into the record
// and into the reply.
void SdkCore::AnswerRequest(RequestKind kind, int requestId, const Record& record) {
    std::function<void()> after;
    int result = QUELT_OK;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const DevLogin_Info& login = record->stuLogin;
        const long place = FindLocked(login.nDeviceId);
        if (place < 0) {
            result = QUELT_ERR_NO_DEVICE;
        } else if (!IsReachableLocked(static_cast<size_t>(place))) {
            result = QUELT_ERR_TIMEOUT;
        } else {
            Sim::DeviceState& device = StateLocked(static_cast<size_t>(place));
            result = device.CheckLogin(login.strUser.c_str(), login.strPassword.c_str());
            if (result == QUELT_OK) result = ApplyLocked(kind, device, *record, after);
        }
        record->nErrorCode = result;
    }
    std::shared_ptr<QUELTCBMessage> reply = NewReply(kind);
    reply->requestId = requestId;
    reply->result = result;
    // A raw pointer: the record passed along to DeliverReply is what keeps it valid.
    reply->config = record.get();
    DeliverReply(m_devConfigEx, QUELT_MODULE_DEV_CONFIG_EX, reply, record);
    // Runs after the reply and without the lock, so a reboot's offline notice follows the answer
    // that accepted it.
    if (after) after();
}

// Carries out a request whose type Handles has accepted; the static casts depend on that. The last
// return of each branch takes the one type left over, for Get and Set type 121. Whatever needs the
// mutex free is handed back in after.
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
    // BeginReboot takes m_mutex itself, so calling it from here would deadlock.
    after = [this, id] { BeginReboot(id); };
    return QUELT_OK;
}

// The record's reference is kept until the last delivery of its reply.
void SdkCore::DeliverReply(CallbackSet& set, int moduleId, std::shared_ptr<QUELTCBMessage> message,
                           const Record& record) {
    // Holding comes before dropping, and dropping before doubling. With one drop and one duplicate
    // pending, the first reply is lost and the second is delivered twice. Held replies use up
    // neither count.
    int copies = 1;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bHold) {
            // The set is a member of this object and may be captured by reference; message and
            // record are shared, so they live until the release.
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

// Must be called without m_mutex. All callbacks see the same message, which they may use only
// during the call unless something else keeps it alive.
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

// Unlike AnswerRequest this checks no login, as the request carries none. Listeners hear of the
// changed device only after the reply, and only on success.
void SdkCore::AnswerReset(int requestId, int64_t deviceId, bool hard) {
    int result = QUELT_OK;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const long place = FindLocked(deviceId);
        if (place < 0)
            result = QUELT_ERR_NO_DEVICE;
        else if (!IsReachableLocked(static_cast<size_t>(place)))
            result = QUELT_ERR_TIMEOUT;
        else
            StateLocked(static_cast<size_t>(place)).Reset(hard);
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
    // No config record belongs to this reply, hence the null.
    DeliverReply(m_devControl, QUELT_MODULE_DEV_CONTROL, reply, nullptr);
    if (result == QUELT_OK) NotifyInfoChanged(deviceId);
}

// Returns 0 once the job is queued, even if the device is offline or the file is missing; such
// failures arrive later as a progress message with -1. Only an empty path or an unknown device
// gives -1.
int SdkCore::StartUpgrade(int64_t deviceId, const char* utf8Path) {
    if (!utf8Path || !*utf8Path) return -1;
    auto job = std::make_shared<UpgradeJob>();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Sim::DeviceState* device = FindStateLocked(deviceId);
        if (!device) return -1;
        job->id = ++m_nextUpgradeId;
        // Overwriting the number ends an upgrade already running on this device, without a final
        // message for it.
        device->upgradeId = job->id;
    }
    job->deviceId = deviceId;
    job->path = QString::fromUtf8(utf8Path);
    PostForDevice(deviceId, [this, job] { UpgradeStep(job); });
    return 0;
}

// Only takes the job's number away; the pending step then notices and ends without a message.
// StartUpgrade creates the state, so a device without one has no upgrade.
int SdkCore::StopUpgrade(int64_t deviceId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const long place = FindLocked(deviceId);
    Sim::DeviceState* device = place < 0 ? nullptr : StateIfAnyLocked(static_cast<size_t>(place));
    if (!device || device->upgradeId == 0) return -1;
    device->upgradeId = 0;
    return 0;
}

// One step of an upgrade: the download in 64 KiB chunks, then the upgrade
// phase in steps of 10 %, one message per step.
void SdkCore::UpgradeStep(const std::shared_ptr<UpgradeJob>& job) {
    // A file of 150000 bytes gives three download messages, after 65536, 131072 and 150000 bytes.
    // Ten messages with progress 0 to 90 follow, and FinishUpgrade sends the 100. Each call does
    // one such piece and posts the next.
    bool reachable = false;
    int stepMs = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const long place = FindLocked(job->deviceId);
        Sim::DeviceState* device = place < 0 ? nullptr : StateIfAnyLocked(static_cast<size_t>(place));
        if (!device || device->upgradeId != job->id) return;  // stopped
        reachable = IsReachableLocked(static_cast<size_t>(place));
        stepMs = m_timing.upgradeStepMs;
    }
    // Checked at every step, so a device that drops off the network in the middle fails its
    // upgrade.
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
        // A read error, or a file that shrank since it was opened. Without this return, received
        // would never reach total and the steps would go on forever.
        if (chunk.isEmpty()) return FinishUpgrade(*job, -1);
        if (job->head.size() < kFirmwareHeadBytes)
            job->head.append(chunk.left(kFirmwareHeadBytes - job->head.size()));
        job->received += chunk.size();
        SendProgress(*job, job->total, job->received, 0);
        m_thread.Post([this, job] { UpgradeStep(job); }, stepMs);
        return;
    }
    if (job->progress < 0) {
        // The content is judged only after the whole download, so a wrong file still produces all
        // its download messages before the -1.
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

// Download messages carry sizes with progress 0, later ones progress with sizes 0. The job's
// number serves as the request id. Going straight to Dispatch means that holding, dropping and
// doubling of replies do not apply.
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
        const long place = FindLocked(job.deviceId);
        Sim::DeviceState* device = place < 0 ? nullptr : StateIfAnyLocked(static_cast<size_t>(place));
        // Checked again, because a stop or a new upgrade can come in after UpgradeStep released
        // the lock.
        if (!device || device->upgradeId != job.id) return;  // stopped
        // Freed before the last message goes out, so a callback can start the next upgrade for
        // this device.
        device->upgradeId = 0;
        if (progress == 100) {
            const std::string version = FirmwareVersion(job.head);
            device->Change([&version](Sim::ChangedDevice& d) { d.version = version; });
            device->AddLog("Upgrade", "admin", version);
        }
    }
    // The new version is already in place when this message arrives. The info notice follows, and
    // then the reboot.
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
        const long place = FindLocked(deviceId);
        if (place < 0) return;
        // Read before the flag is set. A device that was already unreachable gets no second
        // offline notice.
        wasOnline = IsReachableLocked(static_cast<size_t>(place));
        m_flags[static_cast<size_t>(place)] |= kRebooting;
        RecountAlarmSourcesLocked(static_cast<size_t>(place));
        // A reboot during a reboot prolongs it. With rebootMs at 10000 and starts at 0 and 4000,
        // the timer at 10000 carries number 1, finds 2 and does nothing; the one at 14000 ends it.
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
        const long found = FindLocked(deviceId);
        if (found < 0 || m_rebootGeneration[deviceId] != generation) return;
        const size_t place = static_cast<size_t>(found);
        // Clears only this bit, so a switch made by SetOnline during the reboot is kept and
        // decides below whether to send a notice.
        m_flags[place] &= static_cast<uint8_t>(~kRebooting);
        RecountAlarmSourcesLocked(place);
        StateLocked(place).AddLog("StartUp", "System", "started");
        online = (m_flags[place] & kOnline) != 0;
    }
    if (online) NotifyPresence(deviceId, true);
}

void SdkCore::NotifyPresence(int64_t deviceId, bool online) {
    m_siteListeners.ForEach([&](Sim::ISiteListener* l) { l->OnDevicePresence(deviceId, online); });
}

void SdkCore::NotifyPresence(const std::vector<int64_t>& deviceIds, bool online) {
    m_siteListeners.ForEach([&](Sim::ISiteListener* l) { l->OnDevicesPresence(deviceIds, online); });
}

void SdkCore::NotifyInfoChanged(int64_t deviceId) {
    m_siteListeners.ForEach([&](Sim::ISiteListener* l) { l->OnDeviceInfoChanged(deviceId); });
}

// Returns whether the device is known, not whether anything changed.
bool SdkCore::SetOnline(int64_t deviceId, bool online) {
    bool notify = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const long found = FindLocked(deviceId);
        if (found < 0) return false;
        const size_t place = static_cast<size_t>(found);
        uint8_t& flags = m_flags[place];
        // Worked out before the flags change. A rebooting device sends no notice, because its
        // listeners already heard that it is offline.
        notify = ((flags & kOnline) != 0) != online && (flags & kRebooting) == 0;
        flags = static_cast<uint8_t>(online ? flags | kOnline : flags & ~kOnline);
        RecountAlarmSourcesLocked(place);
    }
    // Posted, so listeners run on the task thread and not inside the caller.
    if (notify) m_thread.Post([this, deviceId, online] { NotifyPresence(deviceId, online); });
    return true;
}

std::vector<int64_t> SdkCore::SetOnline(const std::vector<int64_t>& deviceIds, bool online) {
    // A rebooting device is off the network already: its switch changes,
    // and it comes back as the switch then says, as for one device.
    auto changed = std::make_shared<std::vector<int64_t>>();
    // Holds every device whose switch changed, rebooting ones included, while the notice lists
    // only those not rebooting. The two lists can therefore differ.
    std::vector<int64_t> switched;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int64_t id : deviceIds) {
            const long found = FindLocked(id);
            if (found < 0) continue;
            const size_t place = static_cast<size_t>(found);
            uint8_t& flags = m_flags[place];
            // Skips a device that is already in the wanted position, and with it an id that occurs
            // twice in the list.
            if (((flags & kOnline) != 0) == online) continue;
            flags = static_cast<uint8_t>(online ? flags | kOnline : flags & ~kOnline);
            RecountAlarmSourcesLocked(place);
            switched.push_back(id);
            if ((flags & kRebooting) == 0) changed->push_back(id);
        }
    }
    // One notice for the whole batch, and none when its list is empty.
    if (!changed->empty()) m_thread.Post([this, changed, online] { NotifyPresence(*changed, online); });
    return switched;
}

bool SdkCore::SetLogin(int64_t deviceId, const std::string& user, const std::string& password) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Works for an unreachable device too, as it does not ask for reachability.
    Sim::DeviceState* device = FindStateLocked(deviceId);
    if (!device) return false;
    device->Change([&user, &password](Sim::ChangedDevice& d) {
        d.loginUser = user;
        d.loginPassword = password;
    });
    return true;
}

// ---- synchronous device manager ---------------------------------------------

int SdkCore::ImportConfig(int64_t key, const char* bytes, int count) {
    if (!bytes || count <= 0) return QUELT_ERR_PARAM;
    // The text ends at the first zero byte or at count, whichever comes first: "abc" with its
    // terminator and a count of 10 gives 3 bytes.
    const QByteArray text(bytes, static_cast<int>(strnlen(bytes, static_cast<size_t>(count))));
    int result = QUELT_OK;
    std::lock_guard<std::mutex> lock(m_mutex);
    Sim::DeviceState* device = ReachableStateLocked(key, result);
    if (!device) return result;
    return device->ImportConfig(text);
}

int SdkCore::ExportConfig(int64_t key, char* buf, int size, int& outLen) {
    std::lock_guard<std::mutex> lock(m_mutex);
    int result = QUELT_OK;
    Sim::DeviceState* device = ReachableStateLocked(key, result);
    if (!device) return result;
    const QByteArray text = device->ExportConfig();
    // Room for the terminator is needed as well: a text of 500 bytes takes a buffer of at least
    // 501.
    if (!buf || size < 0 || text.size() + 1 > size) return QUELT_ERR_BUFFER;
    std::copy(text.begin(), text.end(), buf);
    buf[text.size()] = '\0';
    // The length leaves out the terminator and is written only on success.
    outLen = text.size();
    return QUELT_OK;
}

// On an error info is left as it was.
int SdkCore::GetNet(int64_t key, tagNetInterfaceInfo& info) {
    std::lock_guard<std::mutex> lock(m_mutex);
    int result = QUELT_OK;
    Sim::DeviceState* device = ReachableStateLocked(key, result);
    if (!device) return result;
    info = device->net;
    return QUELT_OK;
}

int SdkCore::SetNet(int64_t key, const tagNetInterfaceInfo& info) {
    int result = QUELT_OK;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Sim::DeviceState* device = ReachableStateLocked(key, result);
        if (!device) return result;
        result = device->SetNet(info);
    }
    // Posted after the lock is released, and only when the device accepted the settings.
    if (result == QUELT_OK) m_thread.Post([this, key] { NotifyInfoChanged(key); });
    return result;
}

// ---- site -------------------------------------------------------------------

bool SdkCore::IsLoaded() {
    std::lock_guard<std::mutex> lock(m_mutex);
    EnsureLoadedLocked();
    return m_site.loaded;
}

// Copies all texts of all devices; DeviceRecords gives the same devices in the same order without
// that cost.
std::vector<Sim::Device> SdkCore::Devices() {
    std::lock_guard<std::mutex> lock(m_mutex);
    EnsureLoadedLocked();
    std::vector<Sim::Device> out;
    out.reserve(m_flags.size());
    for (size_t place = 0; place < m_flags.size(); ++place) out.push_back(CopyLocked(place));
    return out;
}

bool SdkCore::GetDevice(int64_t deviceId, Sim::Device& device) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const long place = FindLocked(deviceId);
    if (place < 0) return false;
    device = CopyLocked(static_cast<size_t>(place));
    return true;
}

std::vector<int64_t> SdkCore::DeviceIds() {
    std::lock_guard<std::mutex> lock(m_mutex);
    EnsureLoadedLocked();
    std::vector<int64_t> ids;
    ids.reserve(m_store->deviceRows.size());
    for (const Sim::DeviceInfo& d : m_store->deviceRows) ids.push_back(d.id);
    return ids;
}

std::vector<Sim::DeviceRecord> SdkCore::DeviceRecords() {
    std::lock_guard<std::mutex> lock(m_mutex);
    EnsureLoadedLocked();
    std::vector<Sim::DeviceRecord> records;
    records.reserve(m_flags.size());
    for (size_t place = 0; place < m_flags.size(); ++place) records.push_back(RecordLocked(place));
    return records;
}

// The returned pointer shares ownership, so a caller can go on reading these tables after another
// site is loaded. SiteGeneration tells whether they are still the current ones.
std::shared_ptr<const Sim::SiteTables> SdkCore::Tables() {
    std::lock_guard<std::mutex> lock(m_mutex);
    EnsureLoadedLocked();
    return m_store;
}

uint64_t SdkCore::SiteGeneration() {
    std::lock_guard<std::mutex> lock(m_mutex);
    EnsureLoadedLocked();
    return m_generation;
}

// The lighter form of GetDevice: the record is shared instead of copied text by text.
bool SdkCore::GetDeviceEntry(int64_t deviceId, Sim::DeviceEntry& entry) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const long found = FindLocked(deviceId);
    if (found < 0) return false;
    const size_t place = static_cast<size_t>(found);
    entry.info = RecordLocked(place);
    entry.online = IsReachableLocked(place);
    const Sim::DeviceState* state = StateIfAnyLocked(place);
    entry.utcOffsetSec =
        state ? state->UtcOffsetSec() : Sim::DeviceState::UtcOffsetOf(m_store->seeds[place].timeZone);
    return true;
}

bool SdkCore::GetUnit(int64_t unitId, Sim::Unit& unit) {
    std::lock_guard<std::mutex> lock(m_mutex);
    EnsureLoadedLocked();
    // Finds the unit in the table of the whole site, so the caller need not know its device. The
    // fields are filled in the same order as in CopyLocked.
    const long place = m_store->FindUnit(unitId);
    if (place < 0) return false;
    const Sim::UnitRow& u = m_store->unitRows[static_cast<size_t>(place)];
    unit = Sim::Unit{
        u.id, u.deviceId, u.unitType, u.number, m_store->texts.Whole(u.name), m_store->CameraOf(u.id)};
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
    const Sim::DoorReaders* found = m_store->ReadersOf(doorId);
    if (found == nullptr) return false;
    readers = *found;
    return true;
}

std::vector<Sim::Person> SdkCore::Persons() {
    std::lock_guard<std::mutex> lock(m_mutex);
    EnsureLoadedLocked();
    return m_site.persons;
}

bool SdkCore::SetCardRecords(int64_t deviceId, const std::vector<Sim::CardRecord>& records) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Sim::DeviceState* device = FindStateLocked(deviceId);
    if (!device) return false;
    device->cardRecords = records;
    // GetCardRecords searches by halving, which needs rows ordered by time. The stable sort keeps
    // rows of equal time in the order given.
    std::stable_sort(device->cardRecords.begin(), device->cardRecords.end(),
                     [](const Sim::CardRecord& a, const Sim::CardRecord& b) { return a.timeMs < b.timeMs; });
    return true;
}

int SdkCore::GetCardRecords(int64_t deviceId, const std::string& user, const std::string& password,
                            int64_t startMs, int64_t endMs, std::vector<Sim::CardRecord>& records) {
    // Emptied first, so after any error the caller holds no rows from an earlier call.
    records.clear();
    std::lock_guard<std::mutex> lock(m_mutex);
    int result = QUELT_OK;
    const Sim::DeviceState* device = ReachableStateLocked(deviceId, result);
    if (!device) return result;
    const int login = device->CheckLogin(user, password);
    if (login != QUELT_OK) return login;
    const auto byTime = [](const Sim::CardRecord& r, int64_t t) { return r.timeMs < t; };
    auto first = std::lower_bound(device->cardRecords.begin(), device->cardRecords.end(), startMs, byTime);
    // Both ends are included: rows at 100, 200 and 300 asked for from 200 to 300 give the last
    // two. A start after the end gives none.
    for (auto it = first; it != device->cardRecords.end() && it->timeMs <= endMs; ++it)
        records.push_back(*it);
    return QUELT_OK;
}

void SdkCore::Stop() { m_thread.Stop(); }

bool SdkCore::WaitIdle(int timeoutMs) {
    // On the task thread itself the wait would block the very thread that has to run the marker.
    if (m_thread.IsCurrent()) return false;
    // Shared with the task, which may still run after this call has timed out and returned.
    auto ran = std::make_shared<std::promise<void>>();
    std::future<void> done = ran->get_future();
    m_thread.Post([ran] { ran->set_value(); });
    return done.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready;
}

// ---- test seams -------------------------------------------------------------

bool SdkCore::LoadSite(const std::string& path) {
    // Stopped before m_mutex is taken, since the tasks lock it themselves. The file is also read
    // without the lock.
    m_thread.Stop();
    Sim::SiteModel site = Sim::ReadSite(QString::fromStdString(path));
    const bool loaded = site.loaded;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Without this, the next EnsureLoadedLocked would replace the given site with the default one.
    m_bLoadTried = true;
    ResetLocked(std::move(site));
    return loaded;
}

void SdkCore::SetTiming(const Testing::Timing& timing) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Loads first, because a later first read would overwrite the new timing with the site's.
    // Tasks already queued keep their old times.
    EnsureLoadedLocked();
    m_timing = timing;
}

Testing::Timing SdkCore::GetTiming() {
    std::lock_guard<std::mutex> lock(m_mutex);
    EnsureLoadedLocked();
    return m_timing;
}

// Replies pile up in DeliverReply until ReleaseReplies. ResetLocked clears the flag and the pile,
// so a hold does not outlast a site load.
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
    // Held replies go out in reverse: A, B, C arrive as C, B, A.
    std::reverse(held.begin(), held.end());
    m_thread.Post([held] {
        for (const auto& deliver : held) deliver();
    });
}

// The calls add up: two calls lose the next two replies.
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
    const long place = FindLocked(deviceId);
    if (place < 0) return false;
    const Sim::DeviceState* d = &StateLocked(static_cast<size_t>(place));
    // The bare switch, not reachability: during a reboot online and rebooting can both be true.
    view.online = (m_flags[static_cast<size_t>(place)] & kOnline) != 0;
    view.rebooting = (m_flags[static_cast<size_t>(place)] & kRebooting) != 0;
    view.upgrading = d->upgradeId != 0;
    view.ip = d->Ip();
    view.version = d->Version();
    view.clockOffsetSec = d->config.time.clockOffsetSec;
    view.timeZone = d->config.time.timeZone;
    view.ntpEnable = d->config.time.ntpEnable;
    view.ntpPort = d->config.time.ntpPort;
    view.firewallMode = d->config.firewall.mode;
    view.users = d->accounts;
    view.logTypes.clear();
    // Walks the log backwards, so the row added last comes first.
    for (auto it = d->log.rbegin(); it != d->log.rend(); ++it) view.logTypes.push_back(it->type);
    view.activeAlarmInputs = static_cast<int>(d->activeAlarms.size());
    return true;
}

bool SdkCore::ScriptLogSearch(int64_t deviceId, const std::vector<LogDetail>& rows) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Sim::DeviceState* d = FindStateLocked(deviceId);
    if (!d) return false;
    d->scriptedLog = rows;
    // A flag apart from the rows, so that an empty script can be told from none.
    d->hasScriptedLog = true;
    return true;
}

bool SdkCore::LastLogSearch(int64_t deviceId, Testing::LogSearchView& view) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const Sim::DeviceState* d = FindStateLocked(deviceId);
    if (!d) return false;
    view.startTime = d->lastLogQuery.startTime;
    view.endTime = d->lastLogQuery.endTime;
    view.logType = d->lastLogQuery.logType;
    view.searches = d->lastLogQuery.searches;
    return true;
}

// Sends a ready-made message past holding, dropping and doubling. Its config gets an extra
// reference, given back after delivery, so the caller may release its own at once.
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
