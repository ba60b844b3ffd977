// A steady alarm storm on a big site, as a guard's client lives through it:
// the host's run on the shipped site plus 2,000 recorders, the site's alarm
// generator firing every 0.05 s on average (some 20 alarms a second, each
// starting and, 10 to 20 s later, ending) for an hour, the whole site taken
// off the network and back every five minutes, the alarm centre open.
// Before the hour, a burst of the generator's own alarms brings the day to
// what a steady storm reaches only late in its hour, and the process to what
// it then holds once: the alarm centre's busy-day recount (from 80,000
// events a day, on a thread with its own connection to the store and its
// page cache), the store's page caches filled, the simulated devices' logs
// at their cap of 20,000 alarm rows, the devices that alarmed with their
// states. Without it, an hour at the default rate crosses the busy day at
// about its 35th minute: a step of some 6 MB, taken once, that the storm's
// second half counted as growth. What the process keeps for each alarm once
// the storm's first sixth is over:
//   alarm_memory_alarms: alarms       alarms that started from then to the
//                                     storm's end
//   alarm_memory_resident_growth: bytes/1000 alarms   resident memory
//                                     (statm) over that span, per thousand
//   alarm_memory_heap_growth: bytes/1000 alarms       the allocator's
//                                     blocks in use (mallinfo2), the same
//   alarm_memory_resident_growth_late: bytes/1000 alarms   resident memory
//                                     over the storm's second half alone
//   alarm_memory_resident: MB         at the storm's end
//   alarm_memory_stored: rows         the storm's events in the alarm store
// A growth near 0 is memory that levels off. Once the storm is over, the
// store must hold every event the event manager delivered (a listener
// counts them): otherwise alarm_memory_stored_failed: 1 and exit code 1.
// Environment:
//   ALARM_MEMORY_RECORDERS  recorders added (default 2000)
//   ALARM_MEMORY_MINUTES    the storm's length (default 60)
//   ALARM_MEMORY_MEAN_S     the generator's mean interval (default 0.05)
//   ALARM_MEMORY_OUTAGE_S   seconds from one outage's start to the next's
//                           (default 300; each lasts 20 s)
//   ALARM_MEMORY_WARM_ALARMS  the burst's alarms before the hour (default
//                           45,000; 0: none, the storm starts on an empty day)
//   KB_BENCH_SMOKE=1        100 recorders for 40 s, an outage every 15 s
#include <malloc.h>

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "BenchSmoke.h"
#include "Groundwork/AlarmEventDBManager.h"
#include "Groundwork/AlarmEventManager.h"
#include "Groundwork/eModuleIndex.h"
#include "Hearth/QContainManager.h"
#include "Hearth/QSingleMainDlg.h"
#include "Keystone/Sim.h"
#include "Keystone/Testing.h"
#include "ProcessHeap/ProcessHeap.h"
#include "StormHost.h"
#include "kbtest/Resident.h"

namespace {

void Note(const QString& text) { std::fprintf(stderr, "alarm_memory: %s\n", text.toUtf8().constData()); }

// The events the event manager delivers, counted on its thread, and the
// row id of the first stored one: the store gives ids in the order it
// stores, so every later event's row comes after it.
struct Delivered : IAlarmEventListener, IACSAlarmEventListener {
    std::atomic<long long> starts{0};
    std::atomic<long long> all{0};
    std::atomic<long long> firstId{0};
    void OnEventOccur(const AlarmEvent& e) override { Count(e, true); }
    void OnEventDisappear(const AlarmEvent& e) override { Count(e, false); }
    void OnACSEventOccur(const AlarmEvent& e) override { Count(e, true); }
    void OnACSEventDisappear(const AlarmEvent& e) override { Count(e, false); }
    void Count(const AlarmEvent& e, bool start) {
        if (start) ++starts;
        ++all;
        long long none = 0;
        if (e.eventId > 0) firstId.compare_exchange_strong(none, e.eventId);
    }
};

struct Sample {
    double seconds;
    long long alarms;
    long long resident;
    long long heap;
};

long long HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
}

int StoredRows(int eventState) {
    AlarmQueryCondition cond;
    cond.eventState = eventState;
    int rows = 0;
    AlarmEventManager::Instance()->dbManager->QueryAlarmDateNum(cond, -1, rows, -1);
    return rows;
}

// The rows of the store from the row id on, read from its file.
long long RowsFrom(long long firstId) {
    long long rows = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(AlarmEventDBManager::DatabasePath());
        QSqlQuery q(db);
        if (db.open() && q.prepare(QStringLiteral("SELECT COUNT(*) FROM events WHERE id >= ?"))) {
            q.addBindValue(firstId);
            if (q.exec() && q.next()) rows = q.value(0).toLongLong();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    return rows;
}

// Bytes per thousand alarms from one sample to another.
double Growth(const Sample& from, const Sample& to, long long Sample::*what) {
    const long long alarms = to.alarms - from.alarms;
    return alarms > 0 ? static_cast<double>(to.*what - from.*what) * 1000.0 / static_cast<double>(alarms) : 0;
}

// The generator's alarms, a share at a time, as fast as the client takes
// them: a share is delivered before the next is fired (a pick that finds
// every source of the site alarming already fires nothing).
void WarmUp(const Delivered& delivered, int alarms) {
    constexpr int kShare = 200;
    QElapsedTimer clock;
    clock.start();
    const long long first = delivered.starts.load();
    for (int fired = 0; fired < alarms; fired += kShare) {
        const long long before = delivered.starts.load();
        const int n = std::min(kShare, alarms - fired);
        Quelt::Testing::StepGenerator(n);
        bench::TurnUntil([&] { return delivered.starts.load() >= before + n; }, 30000);
    }
    Note(QStringLiteral("warm-up: %1 alarms in %2 s")
             .arg(delivered.starts.load() - first)
             .arg(clock.elapsed() / 1000.0, 0, 'f', 0));
}

void Storm(QSingleMainDlg* window, double seconds, double outageEveryS, int warmAlarms) {
    Delivered delivered;
    AlarmEventManager::Instance()->AddAlarmEventListener(&delivered);
    AlarmEventManager::Instance()->AddACSAlarmEventListener(&delivered);
    QWidget* page = nullptr;
    window->GetContainManager()->GotoItem(window, MODULE_INDEX_ALARMCENTER, &page, QString(), false);
    if (page == nullptr) return bench::Fail("no alarm centre");
    if (warmAlarms > 0) WarmUp(delivered, warmAlarms);
    const std::vector<int64_t> devices = Quelt::Sim::DeviceIds();
    const double outageS = bench::Sized(20.0, 3.0);
    std::vector<Sample> samples;
    const auto sample = [&](double at) {
        samples.push_back({at, delivered.starts.load(), kbtest::ResidentBytes(), HeapInUse()});
    };
    QElapsedTimer clock;
    clock.start();
    Quelt::Sim::SetAlarmGenerator(true);
    int outages = 0;
    bool off = false;
    double nextSample = 0;
    while (clock.elapsed() < seconds * 1000) {
        const double now = clock.elapsed() / 1000.0;
        const double intoOutage = now - outages * outageEveryS;
        if (!off && intoOutage >= outageEveryS) {
            Quelt::Sim::SetDevicesOnline(devices, false);
            off = true;
            ++outages;
        } else if (off && now - outages * outageEveryS >= outageS) {
            Quelt::Sim::SetDevicesOnline(devices, true);
            off = false;
        }
        if (now >= nextSample) {
            sample(now);
            nextSample += bench::Sized(10.0, 2.0);
        }
        QTest::qWait(200);
    }
    Quelt::Sim::SetAlarmGenerator(false);
    sample(clock.elapsed() / 1000.0);
    if (off) Quelt::Sim::SetDevicesOnline(devices, true);
    // Every alarm ends 10 to 20 s after it started; then every event the
    // manager delivered is in the store.
    if (!bench::TurnUntil([] { return StoredRows(1) == StoredRows(2); }, 90000))
        Note(QStringLiteral("not every alarm ended within 90 s"));
    const auto stored = [&] { return RowsFrom(delivered.firstId.load()); };
    bench::TurnUntil([&] { return stored() == delivered.all.load(); }, 30000);
    const long long rows = stored();
    AlarmEventManager::Instance()->RemoveAlarmEventListener(&delivered);
    AlarmEventManager::Instance()->RemoveACSAlarmEventListener(&delivered);

    // The first sample at or after the warm-up, and the one halfway.
    const auto at = [&](double s) {
        for (const Sample& x : samples)
            if (x.seconds >= s) return x;
        return samples.back();
    };
    const Sample warm = at(seconds / 6), half = at(seconds / 2), end = samples.back();
    std::printf("alarm_memory_alarms: %lld alarms\n", end.alarms - warm.alarms);
    std::printf("alarm_memory_resident_growth: %.0f bytes/1000 alarms\n",
                Growth(warm, end, &Sample::resident));
    std::printf("alarm_memory_heap_growth: %.0f bytes/1000 alarms\n", Growth(warm, end, &Sample::heap));
    std::printf("alarm_memory_resident_growth_late: %.0f bytes/1000 alarms\n",
                Growth(half, end, &Sample::resident));
    std::printf("alarm_memory_resident: %.1f MB\n", static_cast<double>(end.resident) / (1024.0 * 1024.0));
    std::printf("alarm_memory_stored: %lld rows\n", rows);
    Note(QStringLiteral("%1 outages; %2 events delivered; resident %3 MB after the warm-up, %4 MB halfway")
             .arg(outages)
             .arg(delivered.all.load())
             .arg(static_cast<double>(warm.resident) / (1024.0 * 1024.0), 0, 'f', 1)
             .arg(static_cast<double>(half.resident) / (1024.0 * 1024.0), 0, 'f', 1));
    if (rows != delivered.all.load() || rows == 0) {
        Note(QStringLiteral("the store holds %1 rows of the %2 events delivered")
                 .arg(rows)
                 .arg(delivered.all.load()));
        std::printf("alarm_memory_stored_failed: 1\n");
        bench::Fail("not every event delivered was stored");
    }
}

}  // namespace

int main(int argc, char** argv) {
    // As the client's main.
    ProcessHeap::SetUp();
    if (qEnvironmentVariableIsEmpty("KB_APP_DIR")) qputenv("KB_APP_DIR", KB_ALARM_MEMORY_APP_DIR);
    const int recorders = bench::EnvCount("ALARM_MEMORY_RECORDERS", bench::Sized(2000, 100));
    const double seconds = bench::EnvNumber("ALARM_MEMORY_MINUTES", bench::Sized(60.0, 40.0 / 60)) * 60;
    const double meanS = bench::EnvNumber("ALARM_MEMORY_MEAN_S", 0.05);
    const double outageEveryS = bench::EnvNumber("ALARM_MEMORY_OUTAGE_S", bench::Sized(300.0, 15.0));
    const int warmAlarms = bench::EnvCount("ALARM_MEMORY_WARM_ALARMS", bench::Sized(45000, 500));
    Note(QStringLiteral("%1 recorders, an alarm every %2 s on average for %3 min, an outage every %4 s")
             .arg(recorders)
             .arg(meanS)
             .arg(seconds / 60, 0, 'f', 1)
             .arg(outageEveryS));
    return bench::RunStormHost(argc, argv, recorders, meanS, [&](QSingleMainDlg* window) {
        Storm(window, seconds, outageEveryS, warmAlarms);
    });
}
