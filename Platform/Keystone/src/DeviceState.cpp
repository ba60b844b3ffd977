/*
 * Holds the state of one simulated device and answers reads and changes of its settings, accounts,
 * log, card records and network data. The constructor fills it from a row of the shared site store
 * and keeps copies of the defaults, which Reset restores. Setters check the incoming record before
 * they store it and return a QUELT code. ExportConfig and ImportConfig carry the configuration as
 * JSON with a fixed set of keys. The log feeds QueryLog, which takes a snapshot per search and
 * hands it out in batches. Local alarms stay unstored until an edit or import; AlarmAt works out
 * the defaults meanwhile.
 */
#include "DeviceState.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

#include "Keystone/QueltErrors.h"
#include "Keystone/TimeZone.h"

namespace Quelt {
namespace Sim {

namespace {

// Parsing and printing share this format, so a text from DeviceClock reads back through ParseTime.
const char kTimeFormat[] = "yyyy-MM-dd hh:mm:ss";

// Reads the text in the host's local time. A text that does not fit the format gives an invalid
// QDateTime, which callers must test with isValid() before use.
QDateTime ParseTime(const char* text) {
    return QDateTime::fromString(QString::fromUtf8(text), QLatin1String(kTimeFormat));
}

// The device's clock as a local time text.
QString DeviceClock(int64_t offsetSec) {
    return QDateTime::currentDateTime().addSecs(offsetSec).toString(QLatin1String(kTimeFormat));
}

// Relies on a section fresh from its defaults: the begin and the end's minute and second stay 0,
// which makes it 00:00:00 to 24:00:00.
void SetWholeDay(DevTimeSect& sect) {
    sect.enable = 1;
    sect.endHour = 24;
}

// The first section of each weekday covers the whole day, the other five stay empty, and each
// output and door gets an entry of 0. Two outputs and one door give alarmOuts {0, 0} and
// doorActions {0}.
LocalAlarmConfig MakeDefaultAlarm(const std::string& name, int outputs, int doors) {
    LocalAlarmConfig alarm;
    alarm.name = name;
    for (auto& day : alarm.defence) SetWholeDay(day[0]);
    alarm.alarmOuts.assign(static_cast<size_t>(outputs), 0);
    alarm.doorActions.assign(static_cast<size_t>(doors), 0);
    return alarm;
}

bool IsValidRule(const NetFilterAddrInfo_t& rule) {
    if (!IsIPv4(rule.strStartIp) || !IsIPv4(rule.strEndIp)) return false;
    return IsMac(rule.strMac);
}

// An empty list passes, since all_of is true for no elements, so a rule list can be cleared.
bool IsValidRules(const std::vector<NetFilterAddrInfo_t>& rules) {
    return std::all_of(rules.begin(), rules.end(), IsValidRule);
}

// An entry matches its own type and the types below it: "Event" takes in "Event.AlarmLocal" but
// not "EventLog", because a dot must follow. An empty filter lets every type through.
bool TypeMatches(const std::string& type, const QStringList& filter) {
    if (filter.isEmpty()) return true;
    const QString t = QString::fromStdString(type);
    for (const QString& f : filter)
        if (t == f || t.startsWith(f + QLatin1Char('.'))) return true;
    return false;
}

// The JSON form of the exported configuration. Keys are fixed; an import
// accepts exactly these.
const char kFormat[] = "SIMCFG1";

QJsonArray IntArray(const std::vector<int32_t>& values) {
    QJsonArray a;
    for (int32_t v : values) a.append(v);
    return a;
}

// StrictReader::Rule expects exactly these six keys; a key added or renamed here must change there
// too, or the device's own export no longer imports.
QJsonObject RuleToJson(const NetFilterAddrInfo_t& r) {
    return QJsonObject{{"ruleType", r.nRuleType},
                       {"startIp", QString::fromStdString(r.strStartIp)},
                       {"endIp", QString::fromStdString(r.strEndIp)},
                       {"startPort", static_cast<qint64>(r.nStartPort)},
                       {"endPort", static_cast<qint64>(r.nEndPort)},
                       {"mac", QString::fromStdString(r.strMac)}};
}

QJsonArray RulesToJson(const std::vector<NetFilterAddrInfo_t>& rules) {
    QJsonArray a;
    for (const auto& r : rules) a.append(RuleToJson(r));
    return a;
}

// Each section becomes seven numbers: enable, begin hour, minute and second, end hour, minute and
// second. StrictReader::Defence picks them up by position, so the order is part of the format.
QJsonArray DefenceToJson(const DevTimeSect (&week)[7][6]) {
    QJsonArray days;
    for (const auto& day : week) {
        QJsonArray sections;
        for (const DevTimeSect& s : day)
            sections.append(QJsonArray{s.enable, s.beginHour, s.beginMinute, s.beginSecond, s.endHour,
                                       s.endMinute, s.endSecond});
        days.append(sections);
    }
    return days;
}

QJsonObject AlarmToJson(int index, const LocalAlarmConfig& a) {
    return QJsonObject{{"index", index},
                       {"enable", a.enable},
                       {"name", QString::fromStdString(a.name)},
                       {"sensorType", a.sensorType},
                       {"alarmOutEnable", a.alarmOutEnable},
                       {"alarmOuts", IntArray(a.alarmOuts)},
                       {"doorLinkEnable", a.doorLinkEnable},
                       {"doorActions", IntArray(a.doorActions)},
                       {"alarmOutDelay", a.alarmOutDelay},
                       {"defenceTimes", DefenceToJson(a.defence)}};
}

// Strict reading: an object must hold exactly the expected keys, each of the
// expected JSON type.
class StrictReader {
public:
    // A failed check clears this and nothing sets it back, so a caller may read a whole run of
    // values and test once at the end. After a failure the values returned may be mere fallbacks
    // (0, false, empty) and must not be stored.
    bool ok = true;

    // Equal size plus every expected key present means that there is no extra key either, as the
    // names passed are distinct.
    bool Keys(const QJsonObject& o, const QStringList& keys) {
        if (o.size() != keys.size()) ok = false;
        for (const QString& k : keys)
            if (!o.contains(k)) ok = false;
        return ok;
    }
    int Int(const QJsonObject& o, const char* key) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isDouble() || v.toDouble() != static_cast<double>(v.toInt())) ok = false;
        return v.toInt();
    }
    bool Bool(const QJsonObject& o, const char* key) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isBool()) ok = false;
        return v.toBool();
    }
    std::string Text(const QJsonObject& o, const char* key) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isString()) ok = false;
        return v.toString().toStdString();
    }
    QJsonObject Object(const QJsonObject& o, const char* key) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isObject()) ok = false;
        return v.toObject();
    }
    // A size of -1 takes any length. An array of the wrong length is still returned, so code that
    // indexes the result must look at ok first.
    QJsonArray Array(const QJsonValue& v, int size = -1) {
        if (!v.isArray() || (size >= 0 && v.toArray().size() != size)) ok = false;
        return v.toArray();
    }
    std::vector<int32_t> Ints(const QJsonValue& v, int size) {
        std::vector<int32_t> out;
        for (const QJsonValue& e : Array(v, size)) {
            if (!e.isDouble()) ok = false;
            out.push_back(e.toInt());
        }
        return out;
    }

    NetFilterAddrInfo_t Rule(const QJsonValue& v) {
        // toObject() turns a value of another type into an empty object, which Keys then turns
        // down.
        const QJsonObject o = v.toObject();
        Keys(o, {"ruleType", "startIp", "endIp", "startPort", "endPort", "mac"});
        NetFilterAddrInfo_t r;
        r.nRuleType = Int(o, "ruleType");
        r.strStartIp = Text(o, "startIp");
        r.strEndIp = Text(o, "endIp");
        r.nStartPort = static_cast<uint32_t>(Int(o, "startPort"));
        r.nEndPort = static_cast<uint32_t>(Int(o, "endPort"));
        r.strMac = Text(o, "mac");
        return r;
    }
    std::vector<NetFilterAddrInfo_t> Rules(const QJsonValue& v) {
        std::vector<NetFilterAddrInfo_t> out;
        for (const QJsonValue& e : Array(v)) out.push_back(Rule(e));
        return out;
    }

    void Defence(const QJsonValue& v, DevTimeSect (&week)[7][6]) {
        const QJsonArray days = Array(v, 7);
        for (int d = 0; d < 7 && ok; ++d) {
            const QJsonArray sections = Array(days.at(d), 6);
            for (int s = 0; s < 6 && ok; ++s) {
                const std::vector<int32_t> f = Ints(sections.at(s), 7);
                // Ints may have returned fewer than seven numbers; without this test f[6] could
                // lie past the end.
                if (!ok) return;
                week[d][s] = DevTimeSect{static_cast<uint8_t>(f[0] != 0), f[1], f[2], f[3], f[4], f[5], f[6]};
            }
        }
    }

    // outputs and doors are the importing device's own counts, so a configuration from a device
    // with other numbers of them fails.
    LocalAlarmConfig Alarm(const QJsonValue& v, int index, int outputs, int doors) {
        const QJsonObject o = v.toObject();
        Keys(o, {"index", "enable", "name", "sensorType", "alarmOutEnable", "alarmOuts", "doorLinkEnable",
                 "doorActions", "alarmOutDelay", "defenceTimes"});
        LocalAlarmConfig a;
        // Entries must stand in index order, because ImportConfig stores each by its position in
        // the array.
        if (Int(o, "index") != index) ok = false;
        a.enable = Bool(o, "enable");
        a.name = Text(o, "name");
        a.sensorType = Int(o, "sensorType");
        a.alarmOutEnable = Bool(o, "alarmOutEnable");
        a.alarmOuts = Ints(o.value("alarmOuts"), outputs);
        a.doorLinkEnable = Bool(o, "doorLinkEnable");
        a.doorActions = Ints(o.value("doorActions"), doors);
        a.alarmOutDelay = Int(o, "alarmOutDelay");
        Defence(o.value("defenceTimes"), a.defence);
        return a;
    }
};

// timeZone indexes TIME_ZONE_HOUR, hence the bound by TIME_ZONE_COUNT. The port is checked even
// while NTP is off.
bool IsValidTime(const TimeConfig& t) {
    return t.timeZone >= 0 && t.timeZone < TIME_ZONE_COUNT && t.ntpPort >= 1 && t.ntpPort <= 65535;
}

}  // namespace

bool IsIPv4(const std::string& text) {
    const QStringList parts = QString::fromStdString(text).split(QLatin1Char('.'));
    if (parts.size() != 4) return false;
    // Empty parts survive the split, so two dots in a row fail at the conversion. A part has at
    // most three characters: "0001" fails by its length, while "007" passes as 7.
    for (const QString& p : parts) {
        bool ok = false;
        const int v = p.toInt(&ok);
        if (!ok || p.isEmpty() || p.size() > 3 || v < 0 || v > 255) return false;
    }
    return true;
}

bool IsMac(const std::string& text) {
    // A group may drop its leading zero, and colons are the one separator taken. Being static, the
    // expression is built once.
    static const QRegularExpression mac(QStringLiteral("^[0-9A-Fa-f]{1,2}(:[0-9A-Fa-f]{1,2}){5}$"));
    return mac.match(QString::fromStdString(text)).hasMatch();
}

// The device's row, seed and accounts share the index place in the site store. readMs is the
// moment the seeded history counts back from: in milliseconds for the card records, in seconds for
// the log.
DeviceState::DeviceState(const std::shared_ptr<const SiteStore>& site, size_t place, int64_t readMs,
                         const std::vector<Person>& persons)
    : info(site, &site->deviceRows[place]), m_site(site) {
    const DeviceSeed& seed = site->seeds[place];
    for (const Account& acc : site->AccountsOf(place))
        accounts[site->texts.Whole(acc.name)] = site->texts.Whole(acc.password);
    // Must be set before DefaultConfig() is called, which reads it. A seed outside 0 to 39 falls
    // back to NearestTimeZone().
    m_defaultTimeZone =
        seed.timeZone >= 0 && seed.timeZone < TIME_ZONE_COUNT ? seed.timeZone : NearestTimeZone();
    config = DefaultConfig();
    const std::string ip = site->texts.Whole(info->ip);
    net.ip = ip;
    net.mask = "255.255.255.0";
    // The gateway is the address with its last part replaced by 1. Without a dot rfind gives npos,
    // npos + 1 wraps to 0, and the gateway is just "1".
    net.gateway = ip.substr(0, ip.rfind('.') + 1) + "1";
    net.dhcpEnable = false;
    net.dnsAuto = false;
    net.firstDns = net.gateway;
    // This copy and the one of the accounts are what a hard Reset goes back to.
    m_defaultNet = net;
    m_defaultAccounts = accounts;
    SeedLog(seed.logRows, readMs / 1000);
    SeedCardRecords(seed.cardRecords, seed.cardRecordSpacingSec, readMs, persons);
}

DeviceConfig DeviceState::DefaultConfig() const {
    DeviceConfig c;
    c.time.timeZone = m_defaultTimeZone;
    return c;
}

// Unit type 4 counts the alarm outputs and 6 the doors, so the linkage lists get one entry for
// each.
LocalAlarmConfig DeviceState::DefaultAlarm(const UnitRow& input) const {
    return MakeDefaultAlarm(input.name, CountUnits(4), CountUnits(6));
}

// Stored alarms win; while the list is empty, the default is built anew on each call. n counts
// units of type 3 alone: with units of types 1, 3, 4, 3, index 1 is the fourth unit. An index past
// the inputs gives a default-constructed LocalAlarmConfig.
LocalAlarmConfig DeviceState::AlarmAt(size_t index) const {
    if (index < config.alarms.size()) return config.alarms[index];
    size_t n = 0;
    for (const UnitRow& u : info->units)
        if (u.unitType == 3 && n++ == index) return DefaultAlarm(u);
    return LocalAlarmConfig();
}

// Fills in the defaults of all inputs at once, so the list goes from empty to complete and an
// index means the same as in AlarmAt. SetLocalAlarm passes the live configuration, ImportConfig
// its copy.
std::vector<LocalAlarmConfig>& DeviceState::EditableAlarms(DeviceConfig& c) const {
    if (c.alarms.empty())
        for (const UnitRow& u : info->units)
            if (u.unitType == 3) c.alarms.push_back(DefaultAlarm(u));
    return c.alarms;
}

// Walks the units on each call. Valid alarm indexes run from 0 to CountUnits(3) - 1.
int DeviceState::CountUnits(int type) const {
    return static_cast<int>(std::count_if(info->units.begin(), info->units.end(),
                                          [type](const UnitRow& u) { return u.unitType == type; }));
}

// New rows go to the back and surplus ones leave from the front, an order QueryLog relies on when
// it walks backwards. Rows carry the host's time, not the device's shifted clock.
void DeviceState::AddLog(const std::string& type, const std::string& user, const std::string& detail) {
    log.push_back(LogRow{QDateTime::currentSecsSinceEpoch(), type, user, detail});
    while (log.size() > kLogCapacity) log.pop_front();
}

void DeviceState::AddAlarmLog(int type, uint64_t number) {
    AddLog("Event.AlarmLocal", "System", "alarm " + std::to_string(type));
    // AddLog has just put the row at the back; the number lets RemoveAlarmLog find it again.
    log.back().alarm = number;
}

void DeviceState::RemoveAlarmLog(uint64_t number) {
    // The site's oldest alarm row is among this device's oldest.
    const auto row =
        std::find_if(log.begin(), log.end(), [number](const LogRow& r) { return r.alarm == number; });
    // The row may be gone already, dropped by the capacity limit in AddLog; then nothing happens.
    if (row != log.end()) log.erase(row);
}

void DeviceState::SeedCardRecords(int count, int spacingSec, int64_t nowMs,
                                  const std::vector<Person>& persons) {
    // Recognition methods in turn: by hand, card, fingerprint, face, password.
    static const int kMethods[] = {100, 2, 15, 28, 35, 3};
    // At least one, since i % doors would divide by zero on a device without doors; its records
    // all get channel 0.
    const int doors = std::max(1, CountUnits(6));
    cardRecords.reserve(cardRecords.size() + static_cast<size_t>(std::max(0, count)));
    for (int i = 0; i < count; ++i) {
        CardRecord record;
        // Oldest first, ending one spacing before nowMs: a count of 3 and a spacing of 60 put the
        // records 180, 120 and 60 seconds back. The cast comes first so that the whole product is
        // worked out in 64 bits.
        record.timeMs = nowMs - static_cast<int64_t>(count - i) * spacingSec * 1000;
        if (!persons.empty()) {
            // Persons take turns: with two of them, records 0, 2 and 4 belong to the first.
            // Without persons, card and userId keep their defaults.
            const Person& p = persons[static_cast<size_t>(i) % persons.size()];
            record.card = p.card;
            record.userId = p.userId;
        }
        record.channel = i % doors;
        // 6 is the length of kMethods and must change with it.
        record.method = kMethods[i % 6];
        record.passCode = i % 2;
        record.passValue = i;
        cardRecords.push_back(record);
    }
}

// Appends without sorting, so time order depends on the caller. At the capacity the front record
// makes room, which moves all the others down by one.
void DeviceState::AddCardRecord(const CardRecord& record) {
    cardRecords.push_back(record);
    if (cardRecords.size() > kCardRecordCapacity) cardRecords.erase(cardRecords.begin());
}

// An unknown user and a wrong password give the same code, so the caller cannot tell which it was.
int DeviceState::CheckLogin(const std::string& user, const std::string& password) const {
    const auto account = accounts.find(user);
    return account != accounts.end() && account->second == password ? QUELT_OK : QUELT_ERR_UNAUTHORIZED;
}

// Seeded rows, one about every 37 minutes back from now, in a fixed cycle of types.
void DeviceState::SeedLog(int rows, int64_t nowSec) {
    static const char* const kTypes[][3] = {
        {"StartUp", "System", "system started"},         {"LogIn", "admin", "login from 127.0.0.1"},
        {"SaveConfig", "admin", "Config.General saved"}, {"Event.AlarmLocal", "System", "alarm input 1"},
        {"SetCurrentTime", "admin", "clock set"},        {"LogOut", "admin", "logout"},
        {"Storage", "System", "disk check passed"},      {"Reboot", "admin", "reboot requested"},
    };
    // Counts down so that the oldest row is pushed first, as AddLog expects. With 3 rows they lie
    // 111, 74 and 37 minutes before nowSec.
    for (int i = rows - 1; i >= 0; --i) {
        // i is the distance from the newest row, so that row is a StartUp whatever the number of
        // rows.
        const auto& t = kTypes[i % 8];
        log.push_back(LogRow{nowSec - (i + 1) * 37 * 60, t[0], t[1], t[2]});
    }
}

int DeviceState::GetTime(DevConfigEx_SettingTime& cfg) const {
    const TimeConfig& t = config.time;
    cfg.timeFormat = t.timeFormat.c_str();
    cfg.dstEnable = t.dstEnable;
    // This order is the layout of the stored dst array. SetTime lists the fields in the same order
    // and ExportConfig writes them by position, so the three must agree. In each half, hour and
    // minute come before week, weekday and day.
    int32_t* dst[14] = {&cfg.dstBeginYear,  &cfg.dstBeginMonth,   &cfg.dstBeginHour, &cfg.dstBeginMinute,
                        &cfg.dstBeginWeek,  &cfg.dstBeginWeekday, &cfg.dstBeginDay,  &cfg.dstEndYear,
                        &cfg.dstEndMonth,   &cfg.dstEndHour,      &cfg.dstEndMinute, &cfg.dstEndWeek,
                        &cfg.dstEndWeekday, &cfg.dstEndDay};
    for (int i = 0; i < 14; ++i) *dst[i] = t.dst[i];
    cfg.ntpEnable = t.ntpEnable;
    cfg.timeZone = t.timeZone;
    cfg.ntpServer = t.ntpServer.c_str();
    cfg.ntpPort = t.ntpPort;
    cfg.ntpPeriod = t.ntpPeriod;
    // The host's clock shifted by the stored offset, so the device's time runs on between calls.
    cfg.deviceTime = DeviceClock(t.clockOffsetSec).toUtf8().constData();
    cfg.hour12 = static_cast<uint8_t>(t.hour12);
    cfg.dateFormat = static_cast<uint8_t>(t.dateFormat);
    cfg.timeZoneDesc = t.timeZoneDesc.c_str();
    return QUELT_OK;
}

int DeviceState::SetTime(const DevConfigEx_SettingTime& cfg) {
    // Works on a copy: config.time is replaced after the checks have passed, so a rejected record
    // changes nothing.
    TimeConfig t = config.time;
    t.timeFormat = cfg.timeFormat.c_str();
    t.dstEnable = cfg.dstEnable != 0;
    const int32_t dst[14] = {cfg.dstBeginYear,  cfg.dstBeginMonth,   cfg.dstBeginHour, cfg.dstBeginMinute,
                             cfg.dstBeginWeek,  cfg.dstBeginWeekday, cfg.dstBeginDay,  cfg.dstEndYear,
                             cfg.dstEndMonth,   cfg.dstEndHour,      cfg.dstEndMinute, cfg.dstEndWeek,
                             cfg.dstEndWeekday, cfg.dstEndDay};
    std::copy(dst, dst + 14, t.dst);
    t.ntpEnable = cfg.ntpEnable != 0;
    t.timeZone = cfg.timeZone;
    t.ntpServer = cfg.ntpServer.c_str();
    t.ntpPort = cfg.ntpPort;
    t.ntpPeriod = cfg.ntpPeriod;
    t.hour12 = cfg.hour12;
    t.dateFormat = cfg.dateFormat;
    t.timeZoneDesc = cfg.timeZoneDesc.c_str();
    if (!IsValidTime(t)) return QUELT_ERR_PARAM;
    // Without the flag the copy keeps the present offset, and deviceTime is not looked at.
    if (cfg.timeModified) {
        const QDateTime when = ParseTime(cfg.deviceTime.c_str());
        if (!when.isValid()) return QUELT_ERR_PARAM;
        // What is stored is the distance from the host's clock: a host at 10:00:00 and a text of
        // 10:05:00 on the same day give +300.
        t.clockOffsetSec = QDateTime::currentDateTime().secsTo(when);
    }
    config.time = t;
    return QUELT_OK;
}

// Changes the clock offset alone and, unlike SetTime, leaves a log row under the given user.
int DeviceState::SetClock(const DevConfigEx_Operator_SetCurrentTime& cfg, const std::string& user) {
    const QDateTime when = ParseTime(cfg.currentTime.c_str());
    if (!when.isValid()) return QUELT_ERR_PARAM;
    config.time.clockOffsetSec = QDateTime::currentDateTime().secsTo(when);
    AddLog("SetCurrentTime", user, cfg.currentTime.c_str());
    return QUELT_OK;
}

int DeviceState::GetLocalAlarm(DevConfigEx_LocalAlarm& cfg) const {
    if (cfg.alarmIndex < 0 || cfg.alarmIndex >= CountUnits(3)) return QUELT_ERR_PARAM;
    // A copy, so a read does not turn the defaults into stored alarms.
    const LocalAlarmConfig a = AlarmAt(static_cast<size_t>(cfg.alarmIndex));
    cfg.enable = a.enable;
    cfg.name = a.name.c_str();
    // The week is copied as 7 * 6 = 42 sections in a row, which needs the same [7][6] layout on
    // both sides.
    std::copy(&a.defence[0][0], &a.defence[0][0] + 42, &cfg.defenceTimes[0][0]);
    cfg.sensorType = a.sensorType;
    Alarm_LinkInfo& link = cfg.linkInfo;
    link.alarmOutEnable = a.alarmOutEnable;
    link.doorLinkEnable = a.doorLinkEnable;
    // The record holds these arrays through plain pointers: the old ones must go before the
    // pointers are overwritten, or they would leak. delete[] on null does nothing.
    delete[] link.alarmOutStates;
    delete[] link.doorActions;
    link.alarmOutCount = static_cast<int32_t>(a.alarmOuts.size());
    link.doorCount = static_cast<int32_t>(a.doorActions.size());
    // One zeroed element more than the count, so the array has an element even when the device has
    // no outputs.
    link.alarmOutStates = new int32_t[a.alarmOuts.size() + 1]();
    link.doorActions = new int32_t[a.doorActions.size() + 1]();
    std::copy(a.alarmOuts.begin(), a.alarmOuts.end(), link.alarmOutStates);
    std::copy(a.doorActions.begin(), a.doorActions.end(), link.doorActions);
    link.alarmOutDelay = a.alarmOutDelay;
    return QUELT_OK;
}

int DeviceState::SetLocalAlarm(const DevConfigEx_LocalAlarm& cfg) {
    if (cfg.alarmIndex < 0 || cfg.alarmIndex >= CountUnits(3)) return QUELT_ERR_PARAM;
    // The first edit stores the defaults of all inputs and then changes this one. The index was
    // checked above, so the entry exists.
    LocalAlarmConfig& a = EditableAlarms(config)[static_cast<size_t>(cfg.alarmIndex)];
    const Alarm_LinkInfo& link = cfg.linkInfo;
    a.enable = cfg.enable != 0;
    std::copy(&cfg.defenceTimes[0][0], &cfg.defenceTimes[0][0] + 42, &a.defence[0][0]);
    a.sensorType = cfg.sensorType;
    a.alarmOutEnable = link.alarmOutEnable != 0;
    a.doorLinkEnable = link.doorLinkEnable != 0;
    // Only the entries the record holds, within the device's own counts.
    for (size_t i = 0;
         link.alarmOutStates && i < a.alarmOuts.size() && i < size_t(std::max(0, link.alarmOutCount)); ++i)
        a.alarmOuts[i] = link.alarmOutStates[i];
    // Bounded like the outputs: on a device with two doors, a record with five sets both, and a
    // record with one sets the first and leaves the second as it was.
    for (size_t i = 0;
         link.doorActions && i < a.doorActions.size() && i < size_t(std::max(0, link.doorCount)); ++i)
        a.doorActions[i] = link.doorActions[i];
    a.alarmOutDelay = link.alarmOutDelay;
    return QUELT_OK;
}

int DeviceState::GetFirewall(DevConfigEx_FireWallFilterRule& cfg) const {
    cfg.nMode = config.firewall.mode;
    cfg.vecAllowList = config.firewall.allow;
    cfg.vecForbidList = config.firewall.forbid;
    return QUELT_OK;
}

int DeviceState::SetFirewall(const DevConfigEx_FireWallFilterRule& cfg) {
    if (cfg.nMode < 0 || cfg.nMode > 2) return QUELT_ERR_PARAM;
    if (!IsValidRules(cfg.vecAllowList) || !IsValidRules(cfg.vecForbidList)) return QUELT_ERR_PARAM;
    // Replaced as a whole once both lists have passed; a single bad rule leaves the old settings
    // in force.
    config.firewall = FirewallConfig{cfg.nMode, cfg.vecAllowList, cfg.vecForbidList};
    return QUELT_OK;
}

int DeviceState::SetUser(const DevConfigEx_UserMgr& cfg) {
    // Operation 3, the change of a password, is the one handled here.
    if (cfg.operation != 3) return QUELT_ERR_UNSUPPORTED;
    auto it = accounts.find(cfg.userInfo.userName.c_str());
    // The present password must match. A user that does not exist gets the same answer.
    if (it == accounts.end() || it->second != cfg.userInfo.password.c_str()) return QUELT_ERR_PASSWORD;
    if (cfg.userInfo.newPassword.length() < 8) return QUELT_ERR_PARAM;
    it->second = cfg.userInfo.newPassword.c_str();
    // The row stands under the logged-in user, while the detail names the account changed; the two
    // may differ.
    AddLog("Account.ModifyPwd", cfg.stuLogin.strUser.c_str(), std::string("password of ") + it->first);
    return QUELT_OK;
}

// nSearchState 0 starts a search, 2 ends it, and other values fetch the next batch. Searches are
// kept by the address of the caller's record, so follow-up calls must pass the same object; a
// record without a search gets QUELT_ERR_STATE.
int DeviceState::QueryLog(DevConfigEx_Log& cfg) {
    cfg.nLogCount = 0;
    if (cfg.nSearchState == 2) {
        searches.erase(&cfg);
        return QUELT_OK;
    }
    if (cfg.nSearchState == 0) {
        // Noted ahead of the checks, so scripted searches and those with unreadable times count as
        // well.
        lastLogQuery.startTime = cfg.strStartTime.c_str();
        lastLogQuery.endTime = cfg.strEndTime.c_str();
        lastLogQuery.logType = cfg.strLogType.c_str();
        ++lastLogQuery.searches;
        if (hasScriptedLog) {
            LogSearch search;
            search.scripted = std::move(scriptedLog);
            search.isScripted = true;
            // The standard leaves the content of a moved-from vector open, so it is emptied
            // explicitly.
            scriptedLog.clear();
            hasScriptedLog = false;
            searches[&cfg] = std::move(search);
            return AnswerLogBatch(cfg);
        }
        const QDateTime start = ParseTime(cfg.strStartTime.c_str());
        const QDateTime end = ParseTime(cfg.strEndTime.c_str());
        if (!start.isValid() || !end.isValid()) return QUELT_ERR_PARAM;
        const QStringList filter =
            QString::fromUtf8(cfg.strLogType.c_str()).split(QLatin1Char(','), Qt::SkipEmptyParts);
        LogSearch search;
        // Backwards for newest first; both ends of the range are included. The rows are copied, so
        // rows added to or dropped from the log between batches do not shift the search.
        for (auto it = log.rbegin(); it != log.rend(); ++it)
            if (it->utc >= start.toSecsSinceEpoch() && it->utc <= end.toSecsSinceEpoch() &&
                TypeMatches(it->type, filter))
                search.rows.push_back(*it);
        // A start on a record that already has a search replaces the old one.
        searches[&cfg] = std::move(search);
    }
    return AnswerLogBatch(cfg);
}

int DeviceState::AnswerLogBatch(DevConfigEx_Log& cfg) {
    auto found = searches.find(&cfg);
    if (found == searches.end()) return QUELT_ERR_STATE;
    LogSearch& search = found->second;
    if (search.isScripted) {
        while (search.next < search.scripted.size() && cfg.nLogCount < DevConfigEx_Log::kMaxRows)
            cfg.stuLogs[cfg.nLogCount++] = search.scripted[search.next++];
        return QUELT_OK;
    }
    // next remembers where the last batch ended: with a limit of 100, 250 rows come as 100, 100
    // and 50, and a further call returns QUELT_OK with nLogCount 0. The search stays until state 2
    // ends it.
    while (search.next < search.rows.size() && cfg.nLogCount < DevConfigEx_Log::kMaxRows) {
        const LogRow& row = search.rows[search.next++];
        LogDetail& out = cfg.stuLogs[cfg.nLogCount++];
        out.strTime =
            QDateTime::fromSecsSinceEpoch(row.utc).toString(QLatin1String(kTimeFormat)).toUtf8().constData();
        out.strType = row.type.c_str();
        out.strUser = row.user.c_str();
        out.strDetail = row.detail.c_str();
        out.strUTCTime = "";
    }
    return QUELT_OK;
}

int DeviceState::SetNet(const tagNetInterfaceInfo& in) {
    // With DHCP the three addresses are not looked at, and with dnsAuto neither are the DNS
    // servers. The standby server may be empty, the first may not.
    if (!in.dhcpEnable && (!IsIPv4(in.ip) || !IsIPv4(in.mask) || !IsIPv4(in.gateway))) return QUELT_ERR_PARAM;
    if (!in.dnsAuto && (!IsIPv4(in.firstDns) || (!in.standbyDns.empty() && !IsIPv4(in.standbyDns))))
        return QUELT_ERR_PARAM;
    net = in;
    net.strReserved.clear();
    // The ip in ChangedDevice follows a static address; under DHCP it is left alone.
    if (!in.dhcpEnable) Change([&in](ChangedDevice& d) { d.ip = in.ip; });
    return QUELT_OK;
}

QByteArray DeviceState::ExportConfig() const {
    const TimeConfig& t = config.time;
    QJsonArray dst;
    for (int v : t.dst) dst.append(v);
    QJsonArray alarms;
    // Each input is written, stored or default, so the text does not show which ones were edited.
    // The clock offset, accounts and network settings are not part of it.
    const int inputs = CountUnits(3);
    for (int i = 0; i < inputs; ++i) alarms.append(AlarmToJson(i, AlarmAt(static_cast<size_t>(i))));
    const QJsonObject root{{"format", QLatin1String(kFormat)},
                           {"time", QJsonObject{{"timeZone", t.timeZone},
                                                {"timeZoneDesc", QString::fromStdString(t.timeZoneDesc)},
                                                {"dstEnable", t.dstEnable},
                                                {"dst", dst},
                                                {"hour12", t.hour12},
                                                {"dateFormat", t.dateFormat},
                                                {"timeFormat", QString::fromStdString(t.timeFormat)}}},
                           {"ntp", QJsonObject{{"enable", t.ntpEnable},
                                               {"server", QString::fromStdString(t.ntpServer)},
                                               {"port", t.ntpPort},
                                               {"period", t.ntpPeriod}}},
                           {"localAlarms", alarms},
                           {"firewall", QJsonObject{{"mode", config.firewall.mode},
                                                    {"allow", RulesToJson(config.firewall.allow)},
                                                    {"forbid", RulesToJson(config.firewall.forbid)}}}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

int DeviceState::ImportConfig(const QByteArray& text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return QUELT_ERR_FORMAT;
    StrictReader r;
    const QJsonObject root = doc.object();
    r.Keys(root, {"format", "time", "ntp", "localAlarms", "firewall"});
    if (r.Text(root, "format") != kFormat) r.ok = false;
    // Everything is read into this copy, so a text that fails halfway leaves the device as it was.
    DeviceConfig c = config;
    const QJsonObject time = r.Object(root, "time");
    r.Keys(time, {"timeZone", "timeZoneDesc", "dstEnable", "dst", "hour12", "dateFormat", "timeFormat"});
    c.time.timeZone = r.Int(time, "timeZone");
    c.time.timeZoneDesc = r.Text(time, "timeZoneDesc");
    c.time.dstEnable = r.Bool(time, "dstEnable");
    const std::vector<int32_t> dst = r.Ints(time.value("dst"), 14);
    // A list of another length has cleared ok; copying a longer one would run past the 14 entries
    // of dst.
    if (r.ok) std::copy(dst.begin(), dst.end(), c.time.dst);
    c.time.hour12 = r.Int(time, "hour12");
    c.time.dateFormat = r.Int(time, "dateFormat");
    c.time.timeFormat = r.Text(time, "timeFormat");
    const QJsonObject ntp = r.Object(root, "ntp");
    r.Keys(ntp, {"enable", "server", "port", "period"});
    c.time.ntpEnable = r.Bool(ntp, "enable");
    c.time.ntpServer = r.Text(ntp, "server");
    c.time.ntpPort = r.Int(ntp, "port");
    c.time.ntpPeriod = r.Int(ntp, "period");
    // The text must list as many alarms as the device has inputs, which keeps i within the list
    // from EditableAlarms(c).
    const QJsonArray alarms = r.Array(root.value("localAlarms"), CountUnits(3));
    for (int i = 0; r.ok && i < alarms.size(); ++i)
        EditableAlarms(c)[static_cast<size_t>(i)] = r.Alarm(alarms.at(i), i, CountUnits(4), CountUnits(6));
    const QJsonObject fw = r.Object(root, "firewall");
    r.Keys(fw, {"mode", "allow", "forbid"});
    c.firewall.mode = r.Int(fw, "mode");
    c.firewall.allow = r.Rules(fw.value("allow"));
    c.firewall.forbid = r.Rules(fw.value("forbid"));
    // Wrong keys, types or lengths give QUELT_ERR_FORMAT; the value checks after this give
    // QUELT_ERR_PARAM.
    if (!r.ok) return QUELT_ERR_FORMAT;
    if (!IsValidTime(c.time) || c.firewall.mode < 0 || c.firewall.mode > 2) return QUELT_ERR_PARAM;
    if (!IsValidRules(c.firewall.allow) || !IsValidRules(c.firewall.forbid)) return QUELT_ERR_PARAM;
    // The text carries no clock offset, so the device keeps its own.
    c.time.clockOffsetSec = config.time.clockOffsetSec;
    config = c;
    AddLog("Config.importPackConfig", "System", "configuration imported");
    return QUELT_OK;
}

void DeviceState::Reset(bool hard) {
    // Saved because DefaultConfig() does not carry the offset over; the clock outlives both kinds
    // of reset.
    const int64_t clock = config.time.clockOffsetSec;
    config = DefaultConfig();
    config.time.clockOffsetSec = clock;
    // A soft reset leaves accounts and network settings as they are; a hard one puts back the
    // constructor's copies. Log and card records stay in both cases.
    if (hard) {
        accounts = m_defaultAccounts;
        net = m_defaultNet;
        if (info->ip != net.ip) Change([this](ChangedDevice& d) { d.ip = net.ip; });
    }
    AddLog(hard ? "Config.Restore" : "RecallConfig", "System", hard ? "factory defaults" : "defaults");
}

// Once m_changed is set, it supplies the value in place of the site's row, which is shared and
// const. The next three methods work alike.
std::string DeviceState::LoginUser() const {
    return m_changed ? m_changed->loginUser : m_site->texts.Whole(info->loginUser);
}

std::string DeviceState::LoginPassword() const {
    return m_changed ? m_changed->loginPassword : m_site->texts.Whole(info->loginPassword);
}

std::string DeviceState::Ip() const { return m_changed ? m_changed->ip : m_site->texts.Whole(info->ip); }

std::string DeviceState::Version() const {
    return m_changed ? m_changed->version : m_site->texts.Whole(info->version);
}

int DeviceState::UtcOffsetSec() const { return UtcOffsetOf(config.time.timeZone); }

int DeviceState::UtcOffsetOf(int zone) {
    // A code out of range counts as UTC. Fractions of an hour come out as whole seconds: code 9 is
    // 5.75 hours, giving 20700, and code 23 is -3.5, giving -12600.
    if (zone < 0 || zone >= TIME_ZONE_COUNT) return 0;
    return static_cast<int>(TIME_ZONE_HOUR[zone] * 3600.0f);
}

}  // namespace Sim
}  // namespace Quelt
