#pragma once
// The SDK's one core: the simulated devices, the thread "QueltSdk" on which
// every reply, progress message, alarm and presence change is delivered, and
// the callback registries of the modules.

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <unordered_map>
#include <utility>
#include <vector>

#include "CountTree.h"
#include "DeviceState.h"
#include "Keystone/QueltSdk.h"
#include "Keystone/Sim.h"
#include "Keystone/Testing.h"
#include "SiteModel.h"
#include "kbl/DListenerSet.h"
#include "kbl/DTaskThread.h"

namespace Quelt {

class SdkCore {
public:
    using CallbackSet = kbl::DListenerSet<std::pair<fQUELTCallBack, void*>>;
    using AlarmCallbackSet = kbl::DListenerSet<std::pair<fQUELTAlarmCallBack, void*>>;
    enum class RequestKind { Get, Set, Operator };

    static SdkCore& Instance();
    ~SdkCore();

    CallbackSet& GeneralCallbacks() { return m_general; }
    CallbackSet& DevConfigExCallbacks() { return m_devConfigEx; }
    CallbackSet& DevControlCallbacks() { return m_devControl; }
    int AddAlarmCallback(fQUELTAlarmCallBack fn, void* user);
    int RemoveAlarmCallback(fQUELTAlarmCallBack fn, void* user);
    kbl::DListenerSet<Sim::ISiteListener*>& SiteListeners() { return m_siteListeners; }

    // Extended device configuration.
    int Send(RequestKind kind, DevConfigEx_Base* config);
    // Device control.
    int StartUpgrade(int64_t deviceId, const char* utf8Path);
    int StopUpgrade(int64_t deviceId);
    int ResetDevice(int64_t deviceId, bool hard);
    // SDK device manager (synchronous).
    int ImportConfig(int64_t key, const char* bytes, int count);
    int ExportConfig(int64_t key, char* buf, int size, int& outLen);
    int GetNet(int64_t key, tagNetInterfaceInfo& info);
    int SetNet(int64_t key, const tagNetInterfaceInfo& info);

    // Site.
    bool IsLoaded();
    std::vector<Sim::Device> Devices();
    bool GetDevice(int64_t deviceId, Sim::Device& device);
    std::vector<int64_t> DeviceIds();
    std::vector<Sim::DeviceRecord> DeviceRecords();
    std::shared_ptr<const Sim::SiteTables> Tables();
    uint64_t SiteGeneration();
    bool GetDeviceEntry(int64_t deviceId, Sim::DeviceEntry& entry);
    bool GetUnit(int64_t unitId, Sim::Unit& unit);
    std::vector<Sim::ClientUser> ClientUsers();
    int LoggedInUser();
    std::vector<int> Solutions();
    bool GetDoorReaders(int64_t doorId, Sim::DoorReaders& readers);
    std::vector<Sim::Person> Persons();
    int GetCardRecords(int64_t deviceId, const std::string& user, const std::string& password,
                       int64_t startMs, int64_t endMs, std::vector<Sim::CardRecord>& records);
    bool SetOnline(int64_t deviceId, bool online);
    std::vector<int64_t> SetOnline(const std::vector<int64_t>& deviceIds, bool online);
    bool SetLogin(int64_t deviceId, const std::string& user, const std::string& password);
    int OperateDeviceAlarm(int64_t deviceId, int channel, bool clear);

    // Stops the thread; pending work is dropped.
    void Stop();

    // Test seams.
    bool LoadSite(const std::string& path);
    void SetTiming(const Testing::Timing& timing);
    Testing::Timing GetTiming();
    void HoldReplies();
    void ReleaseReplies();
    void DropNextReply();
    void DuplicateNextReply();
    bool DeviceState(int64_t deviceId, Testing::DeviceStateView& view);
    bool ScriptLogSearch(int64_t deviceId, const std::vector<LogDetail>& rows);
    bool LastLogSearch(int64_t deviceId, Testing::LogSearchView& view);
    void RaiseAlarm(int64_t deviceId, int64_t unitId, int type, bool occur, const std::string& text,
                    const std::vector<char>& raw);
    void StepGenerator(int n);
    void SetGenerator(bool on);
    bool IsGeneratorOn();
    bool SetCardRecords(int64_t deviceId, const std::vector<Sim::CardRecord>& records);
    void Inject(CallbackSet& set, int moduleId, std::shared_ptr<QUELTCBMessage> message);
    bool IsSdkThread() const { return m_thread.IsCurrent(); }
    bool WaitIdle(int timeoutMs);

    // A device's unit by id; null when it has none of that id.
    static const Sim::UnitRow* FindUnit(const Sim::DeviceInfo& device, int64_t unitId);

private:
    struct UpgradeJob;
    struct AlarmSource {
        int64_t deviceId;
        int64_t unitId;
        int type;
    };
    using Record = std::shared_ptr<DevConfigEx_Base>;
    // What changes often of every device: whether it is on the network and
    // whether it is rebooting.
    static constexpr uint8_t kOnline = 1;
    static constexpr uint8_t kRebooting = 2;

    SdkCore();
    void EnsureLoadedLocked();
    void ResetLocked(Sim::SiteModel site);
    // Calls visit for each source of generated alarms the device has, in a
    // fixed order.
    template <class Visit>
    static void ForEachAlarmSource(const Sim::DeviceInfo& device, Visit visit);
    // Whether the device's source may alarm now: its input is neither
    // cleared nor in alarm (a device without a state of its own has neither).
    static bool MayAlarm(const Sim::DeviceState* device, const AlarmSource& source);
    // After a change to whether the device is reachable or to its inputs'
    // alarms: its count in m_alarmSources, once the generator counts.
    void RecountAlarmSourcesLocked(size_t place);
    uint32_t AlarmSourcesLocked(size_t place);
    // The counts of every device, made at the generator's first pick.
    void CountAlarmSourcesLocked();
    // A source picked at random among those of reachable devices that may
    // alarm, each as likely; false when there is none.
    bool PickAlarmSourceLocked(AlarmSource& source);
    // The device's place in the site, -1 for an unknown id.
    long FindLocked(int64_t deviceId);
    // The device's own state, made at the first call.
    Sim::DeviceState& StateLocked(size_t place);
    // Its state when it has one; null otherwise.
    Sim::DeviceState* StateIfAnyLocked(size_t place) const;
    // The state of the device, made at the first call; null for an unknown id.
    Sim::DeviceState* FindStateLocked(int64_t deviceId);
    // The state of a device that can be reached; else null, with
    // QUELT_ERR_NO_DEVICE or QUELT_ERR_OFFLINE in result.
    Sim::DeviceState* ReachableStateLocked(int64_t deviceId, int& result);
    Sim::DeviceRecord RecordLocked(size_t place) const;
    bool IsReachableLocked(size_t place) const { return m_flags[place] == kOnline; }
    static const Sim::UnitRow* FindUnitByNumber(const Sim::DeviceInfo& device, int type, int number);
    Sim::Device CopyLocked(size_t place) const;
    // Posts a device's work after the reply delay (the time-out when the
    // device cannot be reached), keeping the device's order.
    void PostForDevice(int64_t deviceId, std::function<void()> task);

    void AnswerRequest(RequestKind kind, int requestId, const Record& record);
    int ApplyLocked(RequestKind kind, Sim::DeviceState& device, DevConfigEx_Base& record,
                    std::function<void()>& after);
    void AnswerReset(int requestId, int64_t deviceId, bool hard);
    void DeliverReply(CallbackSet& set, int moduleId, std::shared_ptr<QUELTCBMessage> message,
                      const Record& record);
    static void Dispatch(CallbackSet& set, int moduleId, QUELTCBMessage* message);

    void BeginReboot(int64_t deviceId);
    void EndReboot(int64_t deviceId, uint64_t generation);
    void NotifyPresence(int64_t deviceId, bool online);
    void NotifyPresence(const std::vector<int64_t>& deviceIds, bool online);
    void NotifyInfoChanged(int64_t deviceId);

    void UpgradeStep(const std::shared_ptr<UpgradeJob>& job);
    void SendProgress(const UpgradeJob& job, int64_t total, int64_t received, int progress);
    void FinishUpgrade(const UpgradeJob& job, int progress);

    void StartGeneratorLocked();
    void GeneratorTick(uint64_t generation);
    void FireGeneratedEvent();
    void DeliverAlarm(const QUELT_ALARM_INFO& alarm);
    // Logs an alarm in the device at place; the site keeps the newest
    // kAlarmLogRows of them.
    void LogAlarmLocked(size_t place, int type);
    void ScheduleDisappearance(int64_t deviceId, int64_t unitId, int type, uint64_t occurrence, int delayMs);

    std::mutex m_mutex;  // the devices and the seams
    bool m_bLoadTried = false;
    Sim::SiteModel m_site;
    // The site's tables (shared with the records handed out), by place:
    // the devices by ascending id.
    std::shared_ptr<const Sim::SiteStore> m_store;
    uint64_t m_generation = 0;
    int64_t m_readMs = 0;          // when the site was read
    std::vector<uint8_t> m_flags;  // per device: kOnline, kRebooting
    // The states of the devices that were asked for something of their own.
    std::unordered_map<uint32_t, std::unique_ptr<Sim::DeviceState>> m_states;
    // The alarm rows in the devices' logs, oldest first: (place, number).
    // The site keeps this many, whatever its size: a storm on a site of
    // thousands of devices would otherwise grow the process by a row an
    // alarm until each device held its log's capacity.
    static constexpr size_t kAlarmLogRows = 20000;
    std::deque<std::pair<uint32_t, uint64_t>> m_alarmLog;
    uint64_t m_nextAlarmLog = 0;
    // The sources that may alarm now, counted per device at its place in
    // the file's order (none for a device that cannot be reached): the pick
    // finds its device without walking the site. Made at the first pick,
    // with each device's count of sources while all may alarm.
    bool m_bAlarmSourcesCounted = false;
    CountTree m_alarmSources;
    std::vector<uint32_t> m_sourceCounts;
    Testing::Timing m_timing;
    std::map<int64_t, int64_t> m_lastDue;
    std::map<int64_t, uint64_t> m_rebootGeneration;
    std::atomic<int> m_nextRequestId{0};
    int64_t m_nextUpgradeId = 0;
    uint64_t m_nextOccurrence = 0;
    std::mt19937 m_random;
    uint64_t m_generatorGeneration = 0;
    bool m_bGeneratorRunning = false;

    bool m_bHold = false;
    std::vector<std::function<void()>> m_held;
    int m_nDrop = 0;
    int m_nDuplicate = 0;

    CallbackSet m_general;
    CallbackSet m_devConfigEx;
    CallbackSet m_devControl;
    AlarmCallbackSet m_alarm;
    kbl::DListenerSet<Sim::ISiteListener*> m_siteListeners;

    // Last: destroyed first, so no task runs on a half-destroyed core.
    kbl::DTaskThread m_thread{"QueltSdk"};
};

}  // namespace Quelt
