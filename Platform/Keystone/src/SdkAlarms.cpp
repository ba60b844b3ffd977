// Device alarms: the generator of the simulated site, test injection and the
// clearing of alarm inputs. Everything is delivered on "QueltSdk".
#include <QDateTime>

#include <cmath>
#include <cstdlib>

#include "Keystone/AlarmRecords.h"
#include "SdkCore.h"

namespace Quelt {

namespace {

// Only the exact value "0" turns the generator off. An unset variable reads as an empty array,
// which differs from "0", so the default is on.
bool GeneratorAllowedByEnvironment() { return qgetenv("WDX_SIM_ALARMS") != "0"; }

// State 1 marks the start of an alarm and 2 its end. utcTime is in whole seconds and is taken at
// the call, so an end message carries the time of the end, not that of the start. Text and raw
// data are left for the caller to fill.
QUELT_ALARM_INFO MakeAlarm(int64_t deviceId, int64_t unitId, int channel, int type, bool occur) {
    QUELT_ALARM_INFO alarm;
    alarm.deviceId = deviceId;
    alarm.unitId = unitId;
    alarm.channel = channel;
    alarm.alarmType = type;
    alarm.state = occur ? 1 : 2;
    alarm.utcTime = QDateTime::currentSecsSinceEpoch();
    return alarm;
}

}  // namespace

// The callback is stored before the site is loaded. When this call triggers the first read,
// ResetLocked already finds a listener and may start the generator itself; StartGeneratorLocked
// below then returns because a tick is pending. A null function is refused with -1.
int SdkCore::AddAlarmCallback(fQUELTAlarmCallBack fn, void* user) {
    if (!fn) return -1;
    m_alarm.Add({fn, user});
    std::lock_guard<std::mutex> lock(m_mutex);
    EnsureLoadedLocked();
    StartGeneratorLocked();
    return 0;
}

// Function and user pointer together form the key, so both must be the ones given to
// AddAlarmCallback.
int SdkCore::RemoveAlarmCallback(fQUELTAlarmCallBack fn, void* user) {
    return m_alarm.Remove({fn, user}) ? 0 : -1;
}

// Posts one tick, not a loop; GeneratorTick comes back here for the next. m_bGeneratorRunning
// means that a tick is pending and keeps a second chain from starting. The caller holds m_mutex
// and has loaded the site.
void SdkCore::StartGeneratorLocked() {
    if (m_bGeneratorRunning || !m_site.generatorEnabled || !GeneratorAllowedByEnvironment()) return;
    m_bGeneratorRunning = true;
    const uint64_t generation = m_generatorGeneration;
    // The distribution takes a rate, hence the reciprocal: a mean of 5 s gives 0.2 per second, and
    // the drawn seconds become milliseconds below, 5000 on average. The floor of 0.001 keeps a
    // mean of zero or less from giving an infinite or negative rate.
    std::exponential_distribution<double> interval(1.0 / std::max(0.001, m_site.meanIntervalSec));
    const auto delayMs = static_cast<int64_t>(interval(m_random) * 1000.0);
    m_thread.Post([this, generation] { GeneratorTick(generation); }, delayMs);
}

// The generation is compared twice because the event is delivered with the mutex free, and
// SetGenerator or a site load can come in between. A tick of an older run must neither touch the
// flag nor plan a follow-up for the new run.
void SdkCore::GeneratorTick(uint64_t generation) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (generation != m_generatorGeneration) return;
        // Cleared before the follow-up is asked for, because StartGeneratorLocked returns at once
        // while the flag is set.
        m_bGeneratorRunning = false;
    }
    FireGeneratedEvent();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (generation == m_generatorGeneration) StartGeneratorLocked();
}

// Switching on with no listener only stores the switch; the first AddAlarmCallback then starts the
// ticks. Passing the current value still has an effect: the pending tick is dropped and a new
// delay is drawn.
void SdkCore::SetGenerator(bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    EnsureLoadedLocked();
    m_site.generatorEnabled = on;
    // A pending tick of the old run finds its generation gone.
    ++m_generatorGeneration;
    m_bGeneratorRunning = false;
    if (on && !m_alarm.Empty()) StartGeneratorLocked();
}

// Tells whether the generator may run, not whether a tick is pending, so it can be true with no
// alarm callback registered.
bool SdkCore::IsGeneratorOn() {
    std::lock_guard<std::mutex> lock(m_mutex);
    EnsureLoadedLocked();
    return m_site.generatorEnabled && GeneratorAllowedByEnvironment();
}

// Asks neither the site's switch nor the environment variable, so a generator that is off can
// still be stepped. An n of zero or less posts nothing.
void SdkCore::StepGenerator(int n) {
    for (int i = 0; i < n; ++i) m_thread.Post([this] { FireGeneratedEvent(); });
}

// The order of the visits decides which source a drawn number means, so moving these lines changes
// the events a seed gives. A device of type 16 with two units of type 3 yields one source of its
// own, under unit id 0, and two for each unit: five in all.
template <class Visit>
void SdkCore::ForEachAlarmSource(const Sim::DeviceInfo& device, Visit visit) {
    const int type = device.type;
    if (type == 16) visit(AlarmSource{device.id, 0, 42});
    if (type == 10) visit(AlarmSource{device.id, 0, 1800});
    for (const Sim::UnitRow& u : device.units) {
        if (u.unitType == 1) visit(AlarmSource{device.id, u.id, 1});
        if (u.unitType == 1 && type == 2 && u.number == 0) visit(AlarmSource{device.id, u.id, 302});
        if (u.unitType == 3) visit(AlarmSource{device.id, u.id, 2});
        if (u.unitType == 3 && type == 16) visit(AlarmSource{device.id, u.id, 1080});
        if (u.unitType == 6 && type == 13) {
            visit(AlarmSource{device.id, u.id, 15});
            visit(AlarmSource{device.id, u.id, 198});
            visit(AlarmSource{device.id, u.id, 184});
        }
    }
}

// Both sets are keyed by unit, so one entry silences every source of that unit. A null device has
// no state object yet, which means nothing is cleared or active.
bool SdkCore::MayAlarm(const Sim::DeviceState* device, const AlarmSource& source) {
    return !device ||
           (!device->clearedInputs.count(source.unitId) && !device->activeAlarms.count(source.unitId));
}

// A device's count while every source may alarm: the site's units never
// change, so it is walked once.
uint32_t SdkCore::AlarmSourcesLocked(size_t place) {
    // UINT32_MAX marks a count not made yet. CountAlarmSourcesLocked must have sized the vector
    // before.
    uint32_t& count = m_sourceCounts[place];
    if (count == UINT32_MAX) {
        count = 0;
        ForEachAlarmSource(m_store->deviceRows[place], [&count](const AlarmSource&) { ++count; });
    }
    return count;
}

// Must follow each change of a device's flags, cleared inputs or active alarms, or the draw works
// with a stale total. Before the first count it does nothing, since CountAlarmSourcesLocked goes
// over every device anyway.
void SdkCore::RecountAlarmSourcesLocked(size_t place) {
    if (!m_bAlarmSourcesCounted) return;
    uint32_t count = 0;
    const Sim::DeviceState* device = StateIfAnyLocked(place);
    if (!IsReachableLocked(place)) {
        count = 0;
    } else if (!device || (device->clearedInputs.empty() && device->activeAlarms.empty())) {
        // Every source may alarm (an outage's end recounts a whole site).
        count = AlarmSourcesLocked(place);
    } else {
        ForEachAlarmSource(*device->info,
                           [&](const AlarmSource& s) { count += MayAlarm(device, s) ? 1 : 0; });
    }
    // The counts are kept by the device's place in the file, while flags and states use its place
    // in the store. PickAlarmSourceLocked maps back.
    m_alarmSources.Set(m_store->FilePlaceOf(place), count);
}

void SdkCore::CountAlarmSourcesLocked() {
    if (m_bAlarmSourcesCounted) return;
    // Set before the loop, because RecountAlarmSourcesLocked returns at once while it is false.
    m_bAlarmSourcesCounted = true;
    m_sourceCounts.assign(m_flags.size(), UINT32_MAX);
    m_alarmSources.Reset(m_flags.size());
    for (size_t place = 0; place < m_flags.size(); ++place) RecountAlarmSourcesLocked(place);
}

// The draw is the same as a walk of the whole site would make (the n-th of
// the sources that may alarm, in the file's order); the counts find the
// device holding it, whose own sources are walked. A big site's sources are
// never copied, nor kept.
bool SdkCore::PickAlarmSourceLocked(AlarmSource& source) {
    EnsureLoadedLocked();
    CountAlarmSourcesLocked();
    const size_t count = m_alarmSources.Total();
    if (count == 0) return false;
    // Both bounds are inclusive, hence count - 1. The return on zero above is needed, as 0 - 1
    // would wrap to a huge range.
    const size_t pick = std::uniform_int_distribution<size_t>(0, count - 1)(m_random);
    uint64_t seen = 0;
    // Find also sets seen to the number of sources before the device it returns. With counts 3, 0
    // and 4 and a pick of 4, that is the third device with seen at 3, and the walk below stops at
    // its second source.
    const size_t place = m_store->PlaceInFile(m_alarmSources.Find(pick, seen));
    const Sim::DeviceState* device = StateIfAnyLocked(place);
    bool found = false;
    ForEachAlarmSource(*RecordLocked(place), [&](const AlarmSource& s) {
        if (found || !MayAlarm(device, s)) return;
        if (seen++ == pick) {
            source = s;
            found = true;
        }
    });
    return found;
}

// One event of a source picked at random among the reachable devices; inputs
// that were cleared stay quiet until they are armed again.
void SdkCore::FireGeneratedEvent() {
    QUELT_ALARM_INFO alarm;
    uint64_t occurrence = 0;
    int holdMs = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        AlarmSource source{};
        if (!PickAlarmSourceLocked(source)) return;
        // No test for a negative place is needed: the source was picked from this same site under
        // the same lock.
        const size_t place = static_cast<size_t>(FindLocked(source.deviceId));
        Sim::DeviceState* device = &StateLocked(place);
        const Sim::UnitRow* unit = FindUnit(*device->info, source.unitId);
        alarm = MakeAlarm(source.deviceId, source.unitId, unit ? unit->number : 0, source.type, true);
        // Drawn for every event, even when the type has no use for it. Making it conditional would
        // shift all later draws and change the events a seed gives.
        const int pick = std::uniform_int_distribution<int>(0, 1)(m_random);
        if (source.type == 302) alarm.objectText = pick ? "vehicle" : "human";
        if (source.type == 42) alarm.objectText = pick ? "Battery" : "Main Power";
        // With no persons in the site the text stays empty and no card record is written.
        if (source.type == 15 && !m_site.persons.empty()) {
            const Sim::Person& p =
                m_site.persons[std::uniform_int_distribution<size_t>(0, m_site.persons.size() - 1)(m_random)];
            alarm.objectText = p.card + "|" + p.userId + "|" + p.name;
            // The swipe stays in the controller's card records.
            Sim::CardRecord record;
            record.timeMs = QDateTime::currentMSecsSinceEpoch();
            record.card = p.card;
            record.userId = p.userId;
            record.channel = unit ? unit->number : 0;
            record.method = 2;
            device->AddCardRecord(record);
        }
        if (source.type == 184) {
            const QUELT_ACSCardEventInfo info{36.6f, 0};
            const char* raw = reinterpret_cast<const char*>(&info);
            // The receiver gets the plain bytes of the struct, so it must read them back with the
            // same layout.
            alarm.rawData.assign(raw, raw + sizeof(info));
        }
        occurrence = ++m_nextOccurrence;
        // Only units of type 3 are held as active, which keeps them out of the draw until their
        // alarm ends. Other sources can fire again while an earlier hold still runs.
        if (unit && unit->unitType == 3) {
            device->activeAlarms[source.unitId] = Sim::ActiveAlarm{occurrence, source.type};
            RecountAlarmSourcesLocked(place);
        }
        LogAlarmLocked(place, source.type);
        // The hold lasts between one and two times alarmHoldMs: 4000 gives 4000 to 8000 ms.
        holdMs = m_timing.alarmHoldMs +
                 std::uniform_int_distribution<int>(0, std::max(0, m_timing.alarmHoldMs))(m_random);
    }
    // Called with m_mutex released. The mutex is not recursive, so a callback that calls back into
    // this class would otherwise deadlock.
    DeliverAlarm(alarm);
    ScheduleDisappearance(alarm.deviceId, alarm.unitId, alarm.alarmType, occurrence, holdMs);
}

void SdkCore::ScheduleDisappearance(int64_t deviceId, int64_t unitId, int type, uint64_t occurrence,
                                    int delayMs) {
    m_thread.Post(
        [this, deviceId, unitId, type, occurrence] {
            int channel = 0;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                const long place = FindLocked(deviceId);
                // Another site may have been loaded during the hold, so the device is looked up
                // again by its id.
                if (place < 0) return;
                const Sim::DeviceRecord record = RecordLocked(static_cast<size_t>(place));
                // An input's alarm ends here only while this occurrence is in force.
                const Sim::UnitRow* unit = FindUnit(*record, unitId);
                if (unit && unit->unitType == 3) {
                    Sim::DeviceState* device = StateIfAnyLocked(static_cast<size_t>(place));
                    if (!device) return;
                    auto active = device->activeAlarms.find(unitId);
                    // If alarm 7 was cleared and the input fired again as 8, the timer of 7 finds
                    // 8 here and sends nothing; the timer of 8 will end it.
                    if (active == device->activeAlarms.end() || active->second.occurrence != occurrence)
                        return;
                    device->activeAlarms.erase(active);
                    RecountAlarmSourcesLocked(static_cast<size_t>(place));
                }
                channel = unit ? unit->number : 0;
            }
            DeliverAlarm(MakeAlarm(deviceId, unitId, channel, type, false));
        },
        delayMs);
}

// m_alarmLog lists the alarm rows of all devices, oldest first, and so bounds them for the whole
// site at kAlarmLogRows. The row pushed out is removed from the device that owns it, which may be
// another than the one logging now.
void SdkCore::LogAlarmLocked(size_t place, int type) {
    StateLocked(place).AddAlarmLog(type, ++m_nextAlarmLog);
    m_alarmLog.emplace_back(static_cast<uint32_t>(place), m_nextAlarmLog);
    if (m_alarmLog.size() <= kAlarmLogRows) return;
    const auto oldest = m_alarmLog.front();
    m_alarmLog.pop_front();
    if (Sim::DeviceState* device = StateIfAnyLocked(oldest.first)) device->RemoveAlarmLog(oldest.second);
}

// The callbacks get a pointer to an object of the caller that is gone soon after, so they must
// copy what they want to keep.
void SdkCore::DeliverAlarm(const QUELT_ALARM_INFO& alarm) {
    m_alarm.ForEach(
        [&alarm](const std::pair<fQUELTAlarmCallBack, void*>& cb) { cb.first(&alarm, cb.second); });
}

// Text and raw data are copied into the task, so the caller's buffers may go at once. The alarm is
// delivered even for an unknown device, then with channel 0. Neither reachability nor a cleared
// input holds it back, and only a start is logged.
void SdkCore::RaiseAlarm(int64_t deviceId, int64_t unitId, int type, bool occur, const std::string& text,
                         const std::vector<char>& raw) {
    m_thread.Post([this, deviceId, unitId, type, occur, text, raw] {
        QUELT_ALARM_INFO alarm = MakeAlarm(deviceId, unitId, 0, type, occur);
        alarm.objectText = text;
        alarm.rawData = raw;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const long place = FindLocked(deviceId);
            Sim::DeviceState* device = place < 0 ? nullptr : &StateLocked(static_cast<size_t>(place));
            const Sim::UnitRow* unit = device ? FindUnit(*device->info, unitId) : nullptr;
            alarm.channel = unit ? unit->number : 0;
            if (device && unit && unit->unitType == 3) {
                if (occur)
                    device->activeAlarms[unitId] = Sim::ActiveAlarm{++m_nextOccurrence, type};
                else
                    device->activeAlarms.erase(unitId);
                RecountAlarmSourcesLocked(static_cast<size_t>(place));
            }
            if (device && occur) LogAlarmLocked(static_cast<size_t>(place), type);
        }
        DeliverAlarm(alarm);
    });
}

// The channel is the number of a unit of type 3. Arming (clear false) only lets the input be drawn
// again and sends nothing. Clearing one with no active alarm also succeeds silently.
int SdkCore::OperateDeviceAlarm(int64_t deviceId, int channel, bool clear) {
    int64_t unitId = 0;
    int type = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const long found = FindLocked(deviceId);
        if (found < 0) return -1;
        const size_t place = static_cast<size_t>(found);
        const Sim::UnitRow* unit = FindUnitByNumber(*RecordLocked(place), 3, channel);
        if (!unit) return -1;
        unitId = unit->id;
        Sim::DeviceState* device = &StateLocked(place);
        if (!clear) {
            device->clearedInputs.erase(unitId);
            RecountAlarmSourcesLocked(place);
            return 0;
        }
        device->clearedInputs.insert(unitId);
        auto active = device->activeAlarms.find(unitId);
        const bool wasActive = active != device->activeAlarms.end();
        if (wasActive) {
            type = active->second.type;
            // Erasing the entry also voids the timer of ScheduleDisappearance, so the end is
            // reported once, by the task below.
            device->activeAlarms.erase(active);
        }
        RecountAlarmSourcesLocked(place);
        if (!wasActive) return 0;
    }
    // The device reports the end of the cleared alarm at once.
    m_thread.Post([this, deviceId, unitId, channel, type] {
        DeliverAlarm(MakeAlarm(deviceId, unitId, channel, type, false));
    });
    return 0;
}

}  // namespace Quelt
