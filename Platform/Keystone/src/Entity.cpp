// The SDK entity and its modules: thin front ends of the core.
#include "AlarmPicture.h"
#include "AutoRegister.h"
#include "Keystone/QueltSdk.h"
#include "Keystone/Sim.h"
#include "Keystone/Testing.h"
#include "SdkCore.h"

namespace Quelt {

// These destructors are only declared in their classes and get their defaulted bodies here, so a
// program using the interfaces must link this file.
DevConfigEx_Base::~DevConfigEx_Base() = default;

// Gives up one reference; the caller must not touch the object afterwards. The object has to come
// from plain new, since the last release deletes it.
void DevConfigEx_Base::Release() {
    // fetch_sub returns the count before the subtraction, so 1 marks the last holder. With two
    // holders the first call reads 2 and leaves the object alone, the second reads 1 and deletes
    // it. The acquire-release order makes what other threads wrote before their release visible to
    // the thread that runs the destructor.
    if (m_nRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

IQUELTModule::~IQUELTModule() = default;
IXSDKGeneral::~IXSDKGeneral() = default;
IXSDKDevConfigEx::~IXSDKDevConfigEx() = default;
IQUELTDevControl::~IQUELTDevControl() = default;
IQUELTDeviceManager::~IQUELTDeviceManager() = default;
IQUELTDevConfig::~IQUELTDevConfig() = default;
IQUELTAlarm::~IQUELTAlarm() = default;
IQUELTEntity::~IQUELTEntity() = default;
Sim::ISiteListener::~ISiteListener() = default;

namespace {

SdkCore& Core() { return SdkCore::Instance(); }

// Shared by the three modules that deliver fQUELTCallBack messages; each passes its own set of the
// core. A null function is refused with -1 and never enters the set. The result of Add is not
// looked at, so any other function gives 0.
int Register(SdkCore::CallbackSet& set, fQUELTCallBack fn, void* user) {
    if (!fn) return -1;
    set.Add({fn, user});
    return 0;
}

// An entry is identified by function and user pointer together: one registered as (f, a) is not
// found by asking for (f, b), which gives -1.
int Remove(SdkCore::CallbackSet& set, fQUELTCallBack fn, void* user) {
    return set.Remove({fn, user}) ? 0 : -1;
}

// Holds no state: the callbacks live in the core's set for this module, so one registered here has
// to be removed here and not through another module.
class GeneralModule final : public IXSDKGeneral {
public:
    int RegisterCallBack(fQUELTCallBack fn, void* user) override {
        return Register(Core().GeneralCallbacks(), fn, user);
    }
    int RemoveCallBack(fQUELTCallBack fn, void* user) override {
        return Remove(Core().GeneralCallbacks(), fn, user);
    }
};

// Get, set and operator requests all go through the core's Send and differ only in the kind passed
// along; the caller's request object is handed on as it is.
class DevConfigExModule final : public IXSDKDevConfigEx {
public:
    int RegisterCallBack(fQUELTCallBack fn, void* user) override {
        return Register(Core().DevConfigExCallbacks(), fn, user);
    }
    int RemoveCallBack(fQUELTCallBack fn, void* user) override {
        return Remove(Core().DevConfigExCallbacks(), fn, user);
    }
    int SendGetConfigEx(DevConfigEx_Base* config) override {
        return Core().Send(SdkCore::RequestKind::Get, config);
    }
    int SendSetConfigEx(DevConfigEx_Base* config) override {
        return Core().Send(SdkCore::RequestKind::Set, config);
    }
    int SendOperatorEx(DevConfigEx_Base* config) override {
        // Only operator requests may pass. dynamic_cast gives null both for another kind of
        // request and for a null pointer, so either one ends here with -1 and never reaches Send.
        if (!dynamic_cast<DevConfigEx_OperatorBase*>(config)) return -1;
        return Core().Send(SdkCore::RequestKind::Operator, config);
    }
    // The argument is never read, so the answer is the same for every pointer, null included.
    int SetConfig(DevConfigEx_Base*) override { return QUELT_ERR_UNSUPPORTED; }
};

class DevControlModule final : public IQUELTDevControl {
public:
    int RegisterCallBack(fQUELTCallBack fn, void* user) override {
        return Register(Core().DevControlCallbacks(), fn, user);
    }
    int RemoveCallBack(fQUELTCallBack fn, void* user) override {
        return Remove(Core().DevControlCallbacks(), fn, user);
    }
    int StartDeviceUpgrade(int64_t deviceId, const char* utf8Path) override {
        return Core().StartUpgrade(deviceId, utf8Path);
    }
    int StopDeviceUpgrade(int64_t deviceId) override { return Core().StopUpgrade(deviceId); }
    // The flag selects the depth of the reset: false is the soft one, true the hard one, as in
    // Sim::DeviceState::Reset.
    int SoftResetDevice(int64_t deviceId) override { return Core().ResetDevice(deviceId, false); }
    int HardResetDevice(int64_t deviceId) override { return Core().ResetDevice(deviceId, true); }
};

class DeviceManagerModule final : public IQUELTDeviceManager {
public:
    int ImportDeviceConfig(int64_t key, const char* bytes, int count) override {
        return Core().ImportConfig(key, bytes, count);
    }
    int ExportDeviceConfig(int64_t key, char* buf, int size, int& outLen) override {
        return Core().ExportConfig(key, buf, size, outLen);
    }
    // The unnamed string is ignored, here and in SetDeviceNetInterface: the device is found by its
    // key alone.
    int GetDeviceNetInterface(int64_t key, std::string, tagNetInterfaceInfo& info) override {
        return Core().GetNet(key, info);
    }
    int SetDeviceNetInterface(int64_t key, std::string, const tagNetInterfaceInfo& info) override {
        return Core().SetNet(key, info);
    }
};

class DevConfigModule final : public IQUELTDevConfig {
public:
    int GetDevConfig(DevConfig_Device*) override { return QUELT_ERR_UNSUPPORTED; }
};

class AlarmModule final : public IQUELTAlarm {
public:
    // Alarm callbacks have their own signature, so they bypass Register and Remove, and the core's
    // answer is returned directly.
    int RegisterCallBack(fQUELTAlarmCallBack fn, void* user) override {
        return Core().AddAlarmCallback(fn, user);
    }
    int RemoveCallBack(fQUELTAlarmCallBack fn, void* user) override {
        return Core().RemoveAlarmCallback(fn, user);
    }
    // Answers true once the device is known, even if the unit is not; the unit fields then keep
    // their defaults, which is how a caller tells the two cases apart. For an unknown device the
    // result is false and source stays as the caller passed it.
    bool GetAlarmSource(int64_t deviceId, int64_t unitId, QUELT_ALARM_SOURCE& source) override {
        Sim::DeviceEntry device;
        if (!Core().GetDeviceEntry(deviceId, device)) return false;
        // Cleared before filling, so that a reused struct cannot carry the unit of an earlier call
        // past the early return below.
        source = QUELT_ALARM_SOURCE();
        source.deviceType = device.info->type;
        source.deviceName = device.info->name;
        source.utcOffsetSec = device.utcOffsetSec;
        const Sim::UnitRow* unit = SdkCore::FindUnit(*device.info, unitId);
        if (unit == nullptr) return true;
        source.unitId = unit->id;
        source.unitType = unit->unitType;
        source.unitNumber = unit->number;
        source.unitName = unit->name;
        return true;
    }
    // Unlike GetAlarmSource, this clears the output first, so a failed call also leaves an empty
    // picture and not the previous one.
    bool GetAlarmPicture(const QUELT_ALARM_PICTURE_ASK& ask, QUELT_ALARM_PICTURE& picture) override {
        picture = QUELT_ALARM_PICTURE();
        Sim::DeviceEntry device;
        if (!Core().GetDeviceEntry(ask.deviceId, device)) return false;
        const Sim::UnitRow* camera = SdkCore::FindUnit(*device.info, ask.unitId);
        // Only units of type 1 have a picture; an unknown unit or one of another type gives false
        // before anything is painted.
        if (camera == nullptr || camera->unitType != 1) return false;
        // The caption joins both names: device "Gate" and unit "Cam 2" give "Gate / Cam 2".
        return PaintAlarmPicture(std::string(device.info->name) + " / " + camera->name, ask, picture);
    }
};

// Owns its modules by value, so the pointers it hands out stay valid as long as the entity does,
// and callers must not delete them.
class Entity final : public IQUELTEntity {
public:
    // Knows three ids and gives null for any other, so callers must check. The device manager,
    // device configuration and alarm interfaces are reached through their own getters below.
    IQUELTModule* GetModule(int id) override {
        switch (id) {
            case QUELT_MODULE_GENERAL:
                return &m_general;
            case QUELT_MODULE_DEV_CONFIG_EX:
                return &m_devConfigEx;
            case QUELT_MODULE_DEV_CONTROL:
                return &m_devControl;
            default:
                return nullptr;
        }
    }
    int StartAutoRegister(const char* ipUtf8, int port) override {
        // A null address becomes an empty string, because building a std::string from a null
        // pointer is undefined.
        return m_autoRegister.Start(ipUtf8 ? ipUtf8 : "", port);
    }
    int StopAutoRegister() override { return m_autoRegister.Stop(); }
    IXSDKGeneral* GetXSDKGeneral() override { return &m_general; }
    IXSDKDevConfigEx* GetXSDKDevConfigEx() override { return &m_devConfigEx; }
    IQUELTDevControl* GetQUELTDevControl() override { return &m_devControl; }
    IQUELTDeviceManager* GetQUELTDeviceManager() override { return &m_deviceManager; }
    IQUELTDevConfig* GetQUELTDevConfig() override { return &m_devConfig; }
    IQUELTAlarm* GetQUELTAlarm() override { return &m_alarm; }

private:
    GeneralModule m_general;
    DevConfigExModule m_devConfigEx;
    DevControlModule m_devControl;
    DeviceManagerModule m_deviceManager;
    DevConfigModule m_devConfig;
    AlarmModule m_alarm;
    // Declared last, so it is destroyed first, while the modules above still exist.
    AutoRegisterListener m_autoRegister;
};

// Built on the first call, which the language makes safe across threads, and kept until the
// program ends.
Entity& TheEntity() {
    static Entity entity;
    return entity;
}

}  // namespace

IQUELTEntity* GetQUELTEntity() { return &TheEntity(); }

// Stops the listener first and the core second. The entity itself is not destroyed, so pointers
// obtained from GetQUELTEntity remain valid afterwards.
void ShutdownQUELT() {
    TheEntity().StopAutoRegister();
    Core().Stop();
}

namespace Sim {

std::string SitePath() { return DefaultSitePath().toStdString(); }
bool IsLoaded() { return Core().IsLoaded(); }
std::vector<Device> Devices() { return Core().Devices(); }
bool GetDevice(int64_t deviceId, Device& device) { return Core().GetDevice(deviceId, device); }
std::vector<int64_t> DeviceIds() { return Core().DeviceIds(); }
std::vector<DeviceRecord> DeviceRecords() { return Core().DeviceRecords(); }
std::shared_ptr<const SiteTables> Tables() { return Core().Tables(); }
uint64_t SiteGeneration() { return Core().SiteGeneration(); }
bool GetDeviceEntry(int64_t deviceId, DeviceEntry& entry) { return Core().GetDeviceEntry(deviceId, entry); }
bool GetUnit(int64_t unitId, Unit& unit) { return Core().GetUnit(unitId, unit); }
std::vector<ClientUser> ClientUsers() { return Core().ClientUsers(); }
int LoggedInUser() { return Core().LoggedInUser(); }
std::vector<int> Solutions() { return Core().Solutions(); }
bool GetDoorReaders(int64_t doorId, DoorReaders& readers) { return Core().GetDoorReaders(doorId, readers); }
std::vector<Person> Persons() { return Core().Persons(); }
int GetCardRecords(int64_t deviceId, const std::string& user, const std::string& password, int64_t startMs,
                   int64_t endMs, std::vector<CardRecord>& records) {
    return Core().GetCardRecords(deviceId, user, password, startMs, endMs, records);
}
// A null listener is refused with false before it can enter the set.
bool AddListener(ISiteListener* listener) { return listener && Core().SiteListeners().Add(listener); }
bool RemoveListener(ISiteListener* listener) { return Core().SiteListeners().Remove(listener); }
bool SetDeviceOnline(int64_t deviceId, bool online) { return Core().SetOnline(deviceId, online); }
std::vector<int64_t> SetDevicesOnline(const std::vector<int64_t>& deviceIds, bool online) {
    return Core().SetOnline(deviceIds, online);
}
bool SetDeviceLogin(int64_t deviceId, const std::string& user, const std::string& password) {
    return Core().SetLogin(deviceId, user, password);
}
// The two unnamed numbers have no effect; device, channel and the clear flag decide the outcome.
int OperateDeviceAlarm(int64_t deviceId, int channel, int, int, bool clear) {
    return Core().OperateDeviceAlarm(deviceId, channel, clear);
}
// One step of the same generator that Testing::StepGenerator moves by n.
void FireGeneratedAlarm() { Core().StepGenerator(1); }
void SetAlarmGenerator(bool on) { Core().SetGenerator(on); }
bool IsAlarmGeneratorOn() { return Core().IsGeneratorOn(); }

}  // namespace Sim

namespace Testing {

bool LoadSite(const std::string& path) { return Core().LoadSite(path); }
void SetTiming(const Timing& timing) { Core().SetTiming(timing); }
Timing GetTiming() { return Core().GetTiming(); }
// Reads the whole timing, changes one field and writes it back, so the other delays keep their
// values.
void SetReplyDelay(int ms) {
    Timing t = Core().GetTiming();
    t.replyDelayMs = ms;
    Core().SetTiming(t);
}
void HoldReplies() { Core().HoldReplies(); }
void ReleaseReplies() { Core().ReleaseReplies(); }
void DropNextReply() { Core().DropNextReply(); }
void DuplicateNextReply() { Core().DuplicateNextReply(); }
bool SetOnline(int64_t deviceId, bool online) { return Core().SetOnline(deviceId, online); }
// Within this namespace the name means this function; the class of the same name is
// Sim::DeviceState.
bool DeviceState(int64_t deviceId, DeviceStateView& state) { return Core().DeviceState(deviceId, state); }
bool ScriptLogSearch(int64_t deviceId, const std::vector<LogDetail>& rows) {
    return Core().ScriptLogSearch(deviceId, rows);
}
bool LastLogSearch(int64_t deviceId, LogSearchView& view) { return Core().LastLogSearch(deviceId, view); }
void RaiseAlarm(int64_t deviceId, int64_t unitId, int type, bool occur, const std::string& objectText,
                const std::vector<char>& raw) {
    Core().RaiseAlarm(deviceId, unitId, type, occur, objectText, raw);
}
void StepGenerator(int n) { Core().StepGenerator(n); }
bool SetCardRecords(int64_t deviceId, const std::vector<Sim::CardRecord>& records) {
    return Core().SetCardRecords(deviceId, records);
}
// Each case must pair a module's callback set with that same module's id, since the two are passed
// separately. The message is taken by value and moved on, so a caller that keeps its own
// shared_ptr still holds the message. A value outside the listed modules does nothing.
void InjectMessage(Module module, std::shared_ptr<QUELTCBMessage> message) {
    switch (module) {
        case Module::General:
            return Core().Inject(Core().GeneralCallbacks(), QUELT_MODULE_GENERAL, std::move(message));
        case Module::DevConfigEx:
            return Core().Inject(Core().DevConfigExCallbacks(), QUELT_MODULE_DEV_CONFIG_EX,
                                 std::move(message));
        case Module::DevControl:
            return Core().Inject(Core().DevControlCallbacks(), QUELT_MODULE_DEV_CONTROL, std::move(message));
    }
}
bool IsSdkThread() { return Core().IsSdkThread(); }
bool WaitForSdkThread(int timeoutMs) { return Core().WaitIdle(timeoutMs); }

}  // namespace Testing
}  // namespace Quelt
