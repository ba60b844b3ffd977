#pragma once
// The in-memory state of one simulated device and the operations of the
// configuration requests on it. Callers hold the SDK's state lock.

#include <QByteArray>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Keystone/DevConfigEx.h"
#include "Keystone/QueltSdk.h"
#include "SiteModel.h"

namespace Quelt {
namespace Sim {

struct TimeConfig {
    int64_t clockOffsetSec = 0;  // device clock minus the computer's
    int timeZone = 0;
    std::string timeZoneDesc;
    bool dstEnable = false;
    // Begin year, month, hour, minute, week, weekday, day; then the end's. A
    // device comes with the European rule in week mode, switched off: the
    // last Sunday of March 02:00 to the last Sunday of October 03:00.
    int dst[14] = {0, 3, 2, 0, -1, 0, 0, 0, 10, 3, 0, -1, 0, 0};
    bool ntpEnable = false;
    std::string ntpServer = "127.0.0.1";
    int ntpPort = 123;
    int ntpPeriod = 10;
    int hour12 = 0;
    int dateFormat = 0;
    std::string timeFormat = "yyyy-MM-dd HH:mm:ss";
};

struct LocalAlarmConfig {
    bool enable = true;
    std::string name;
    DevTimeSect defence[7][6];
    int sensorType = 0;
    bool alarmOutEnable = false;
    std::vector<int32_t> alarmOuts;  // one per alarm output
    bool doorLinkEnable = false;
    std::vector<int32_t> doorActions;  // one per door
    int alarmOutDelay = 10;
};

struct FirewallConfig {
    int mode = 0;
    std::vector<NetFilterAddrInfo_t> allow;
    std::vector<NetFilterAddrInfo_t> forbid;
};

struct DeviceConfig {
    TimeConfig time;
    // One per alarm input once one of them was changed; empty while every
    // input has its defaults (a big site has thousands that nobody sets).
    std::vector<LocalAlarmConfig> alarms;
    FirewallConfig firewall;
};

struct LogRow {
    int64_t utc = 0;  // seconds since 1970
    std::string type;
    std::string user;
    std::string detail;
    uint64_t alarm = 0;  // the site's number of an alarm's row, else 0
};

// An alarm input's alarm in force.
struct ActiveAlarm {
    uint64_t occurrence = 0;
    int type = 0;
};

struct LogSearch {
    std::vector<LogRow> rows;         // matches, newest first
    std::vector<LogDetail> scripted;  // rows to answer as they are, instead
    bool isScripted = false;
    size_t next = 0;
};

// The request of the last search started, for the test seams.
struct LastLogQuery {
    std::string startTime;
    std::string endTime;
    std::string logType;
    int searches = 0;
};

// A changed copy of a device's record, with the texts the client changed
// (the rest stays in the site's tables, which it keeps).
struct ChangedDevice {
    DeviceInfo info;
    std::shared_ptr<const SiteStore> site;
    std::string loginUser;
    std::string loginPassword;
    std::string ip;
    std::string version;
};

// What a device holds beyond the site's description of it. Made when the
// device is first asked for something of its own (a request, its log, its
// card records): it is then what it would have been had it been made when
// the site was read, its seeded log rows and card records dated from then.
class DeviceState {
public:
    static constexpr size_t kLogCapacity = 2000;
    static constexpr size_t kCardRecordCapacity = 1000000;

    // The device at its place in the site; readMs: when the site was read
    // (milliseconds since 1970).
    DeviceState(const std::shared_ptr<const SiteStore>& site, size_t place, int64_t readMs,
                const std::vector<Person>& persons);

    // Shared with the callers that looked the device up; replaced, never
    // changed in place (Change).
    DeviceRecord info;
    int64_t upgradeId = 0;  // the running upgrade, 0 for none
    std::map<std::string, std::string> accounts;
    DeviceConfig config;
    tagNetInterfaceInfo net;
    // Oldest first. A list, as a device whose log is empty (most of a big
    // site's) then holds no memory for it.
    std::list<LogRow> log;
    std::map<const void*, LogSearch> searches;
    std::vector<LogDetail> scriptedLog;  // the next search's answer (test seam)
    bool hasScriptedLog = false;
    LastLogQuery lastLogQuery;
    // What the alarm generator may pick depends on these two and on
    // whether the device can be reached: a change to any of them is
    // followed by the SDK's recount of the device's sources.
    std::map<int64_t, ActiveAlarm> activeAlarms;  // alarm input unit -> its alarm
    std::set<int64_t> clearedInputs;
    std::vector<CardRecord> cardRecords;  // oldest first

    // The offset of the configured time zone from UTC.
    int UtcOffsetSec() const;
    // Replaces the record with a changed copy; edit changes the copy's texts.
    template <class Edit>
    void Change(Edit edit) {
        auto changed = std::make_shared<ChangedDevice>();
        changed->info = *info;
        changed->site = m_site;
        changed->loginUser = LoginUser();
        changed->loginPassword = LoginPassword();
        changed->ip = Ip();
        changed->version = Version();
        edit(*changed);
        changed->info.loginUser = changed->loginUser.c_str();
        changed->info.loginPassword = changed->loginPassword.c_str();
        changed->info.ip = changed->ip.c_str();
        changed->info.version = changed->version.c_str();
        info = DeviceRecord(changed, &changed->info);
        m_changed = changed.get();
    }
    // The texts a change may give, whole.
    std::string LoginUser() const;
    std::string LoginPassword() const;
    std::string Ip() const;
    std::string Version() const;
    int CountUnits(int type) const;
    void AddLog(const std::string& type, const std::string& user, const std::string& detail);
    // The row of an alarm, numbered by the site (SdkCore bounds the alarm
    // rows of all its devices together); RemoveAlarmLog takes it out again.
    void AddAlarmLog(int type, uint64_t number);
    void RemoveAlarmLog(uint64_t number);
    void AddCardRecord(const CardRecord& record);
    // QUELT_OK or QUELT_ERR_UNAUTHORIZED.
    int CheckLogin(const std::string& user, const std::string& password) const;

    // Each answers 0 or a QUELT_ERR_* code and leaves the state unchanged on failure.
    int GetTime(DevConfigEx_SettingTime& cfg) const;
    int SetTime(const DevConfigEx_SettingTime& cfg);
    int SetClock(const DevConfigEx_Operator_SetCurrentTime& cfg, const std::string& user);
    int GetLocalAlarm(DevConfigEx_LocalAlarm& cfg) const;
    int SetLocalAlarm(const DevConfigEx_LocalAlarm& cfg);
    int GetFirewall(DevConfigEx_FireWallFilterRule& cfg) const;
    int SetFirewall(const DevConfigEx_FireWallFilterRule& cfg);
    int SetUser(const DevConfigEx_UserMgr& cfg);
    int QueryLog(DevConfigEx_Log& cfg);
    // The next batch of the search open on the record.
    int AnswerLogBatch(DevConfigEx_Log& cfg);
    int SetNet(const tagNetInterfaceInfo& info);

    QByteArray ExportConfig() const;
    int ImportConfig(const QByteArray& text);

    // Soft: the configuration back to the site's; hard: also accounts and network.
    void Reset(bool hard);

    // The offset from UTC of the device's zone as the site gives it.
    static int UtcOffsetOf(int timeZone);

private:
    // Seeded rows end at nowSec, about 37 minutes apart.
    void SeedLog(int rows, int64_t nowSec);
    // Seeded records end at nowMs, spacingSec apart; persons and doors take turns.
    void SeedCardRecords(int count, int spacingSec, int64_t nowMs, const std::vector<Person>& persons);
    // The configuration as the site gives it, and an alarm input's part of it.
    DeviceConfig DefaultConfig() const;
    LocalAlarmConfig DefaultAlarm(const UnitRow& input) const;
    // The alarm input's settings (index among the inputs), and all of them
    // made to be changed.
    LocalAlarmConfig AlarmAt(size_t index) const;
    std::vector<LocalAlarmConfig>& EditableAlarms(DeviceConfig& c) const;

    std::shared_ptr<const SiteStore> m_site;
    const ChangedDevice* m_changed = nullptr;  // the record's, once changed
    int m_defaultTimeZone = 0;
    tagNetInterfaceInfo m_defaultNet;
    std::map<std::string, std::string> m_defaultAccounts;
};

bool IsIPv4(const std::string& text);
bool IsMac(const std::string& text);

}  // namespace Sim
}  // namespace Quelt
