#pragma once
// The in-memory state of one simulated device and the operations of the
// configuration requests on it. Callers hold the SDK's state lock.

#include <QByteArray>

#include <cstdint>
#include <deque>
#include <map>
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
    std::vector<LocalAlarmConfig> alarms;  // one per alarm input
    FirewallConfig firewall;
};

struct LogRow {
    int64_t utc = 0;  // seconds since 1970
    std::string type;
    std::string user;
    std::string detail;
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

class DeviceState {
public:
    static constexpr size_t kLogCapacity = 2000;
    static constexpr size_t kCardRecordCapacity = 1000000;

    explicit DeviceState(const SiteDevice& site);

    Device info;  // with the live address, version and presence
    bool rebooting = false;
    int64_t upgradeId = 0;  // the running upgrade, 0 for none
    std::map<std::string, std::string> accounts;
    DeviceConfig config;
    tagNetInterfaceInfo net;
    std::deque<LogRow> log;  // oldest first
    std::map<const void*, LogSearch> searches;
    std::vector<LogDetail> scriptedLog;  // the next search's answer (test seam)
    bool hasScriptedLog = false;
    LastLogQuery lastLogQuery;
    std::map<int64_t, ActiveAlarm> activeAlarms;  // alarm input unit -> its alarm
    std::set<int64_t> clearedInputs;
    std::vector<CardRecord> cardRecords;  // oldest first

    bool IsReachable() const { return info.online && !rebooting; }
    // The offset of the configured time zone from UTC.
    int UtcOffsetSec() const;
    int CountUnits(int type) const;
    const Unit* FindUnit(int64_t unitId) const;
    const Unit* FindUnitByNumber(int type, int number) const;
    void AddLog(const std::string& type, const std::string& user, const std::string& detail);
    // Seeded records end now, spacingSec apart; persons and doors take turns.
    void SeedCardRecords(int count, int spacingSec, const std::vector<Person>& persons);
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

private:
    void SeedLog(int rows);

    DeviceConfig m_defaultConfig;
    tagNetInterfaceInfo m_defaultNet;
    std::map<std::string, std::string> m_defaultAccounts;
};

bool IsIPv4(const std::string& text);
bool IsMac(const std::string& text);

}  // namespace Sim
}  // namespace Quelt
