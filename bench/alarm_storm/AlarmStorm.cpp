// An alarm storm on a big site: the host's run on the shipped site plus
// 10,000 recorders, the site's alarm generator firing every 0.05 s on average
// for two minutes, the alarm centre opened a few seconds in (as a user opens
// it while alarms arrive). Once the generator is off and every alarm has
// ended, the alarm centre's count of today's events (what its list last
// published to its statistics) against the rows of the alarm store:
//   alarm_storm_stored: rows          every row of today in the store
//   alarm_storm_starts, alarm_storm_ends: rows   of them, starts and ends
//   alarm_storm_counted: events       the alarm centre's count, handled or not
//   alarm_storm_counted_minus_stored: events    0 when they are one
//   alarm_storm_types_apart: types    types whose count and rows differ
// A difference is a failure of the run (exit code 1). What the storm costs
// the process (getrusage of the whole process, every thread), from the
// generator's start to its stop:
//   alarm_storm_minor_faults: faults/s   minor page faults a second (pages
//                                        the allocator took from the system
//                                        and touched anew)
//   alarm_storm_cpu: s                   processor time, user and system
// and at the end, after the waits for every alarm to end and be counted:
//   alarm_storm_resident: MB             resident memory (statm)
// Environment:
//   ALARM_STORM_RECORDERS  recorders added (default 10000; 0: the shipped
//                          site as it is)
//   ALARM_STORM_SECONDS    the storm's length (default 120)
//   ALARM_STORM_MEAN_S     the generator's mean interval (default 0.05)
//   KB_BENCH_SMOKE=1       100 recorders for 10 s
#include <sys/resource.h>

#include <QElapsedTimer>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QTest>

#include <cstdio>
#include <functional>

#include "BenchSmoke.h"
#include "Groundwork/AlarmEventDBManager.h"
#include "Groundwork/AlarmEventManager.h"
#include "Groundwork/eModuleIndex.h"
#include "Hearth/QContainManager.h"
#include "Hearth/QSingleMainDlg.h"
#include "Keystone/Sim.h"
#include "ProcessHeap/ProcessHeap.h"
#include "StormHost.h"
#include "kbtest/Resident.h"

using Counts = QMap<int, QPair<int, int>>;

// The counts the alarm centre's list publishes, the last of them.
class PublishedCounts : public QObject {
    Q_OBJECT
public:
    Counts last;
    int times = 0;

public slots:
    void Take(const QMap<int, QPair<int, int>>& counts, bool, bool) {
        last = counts;
        ++times;
    }
};

namespace {

struct Usage {
    double cpuS = 0;
    long minorFaults = 0;
};

Usage ProcessUsage() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_minflt};
}

void Note(const QString& text) { std::fprintf(stderr, "alarm_storm: %s\n", text.toUtf8().constData()); }

int Sum(const Counts& counts) {
    int sum = 0;
    for (const QPair<int, int>& c : counts) sum += c.first + c.second;
    return sum;
}

int StoredRows(int eventState) {
    AlarmQueryCondition cond;
    cond.eventState = eventState;
    int rows = 0;
    AlarmEventManager::Instance()->dbManager->QueryAlarmTodayTotalNum(cond, -1, rows);
    return rows;
}

// Opens the alarm centre and listens to its list's counts; false when there
// is no list.
bool WatchTheAlarmCentre(QSingleMainDlg* window, PublishedCounts& published) {
    QWidget* page = nullptr;
    window->GetContainManager()->GotoItem(window, MODULE_INDEX_ALARMCENTER, &page, QString(), false);
    if (page == nullptr) return false;
    for (QObject* child : page->findChildren<QObject*>()) {
        if (qstrcmp(child->metaObject()->className(), "Alertdeck::QAlarmEventListsView") != 0) continue;
        return QObject::connect(child,
                                SIGNAL(SignalAlarmNumberChanged(QMap<int, QPair<int, int>>, bool, bool)),
                                &published, SLOT(Take(QMap<int, QPair<int, int>>, bool, bool)));
    }
    return false;
}

void Storm(QSingleMainDlg* window, int seconds) {
    PublishedCounts published;
    QElapsedTimer clock;
    clock.start();
    const Usage start = ProcessUsage();
    Quelt::Sim::SetAlarmGenerator(true);
    // Opened while the alarms arrive.
    QTest::qWait(bench::Sized(5000, 2000));
    if (!WatchTheAlarmCentre(window, published)) return bench::Fail("no alarm centre with its list");
    bench::TurnUntil([&] { return clock.elapsed() >= seconds * 1000; }, seconds * 1000);
    Quelt::Sim::SetAlarmGenerator(false);
    const Usage stop = ProcessUsage();
    const double stormS = clock.elapsed() / 1000.0;
    // Every alarm ends 10 to 20 s after it started; then the list's next
    // publication takes in the last of them.
    if (!bench::TurnUntil([] { return StoredRows(1) == StoredRows(2); }, 60000))
        Note(QStringLiteral("not every alarm ended within a minute"));
    int stableSince = 0;
    int lastSeen = -1;
    bench::TurnUntil(
        [&] {
            const int rows = StoredRows(-1);
            stableSince = rows == lastSeen && Sum(published.last) == rows ? stableSince + 1 : 0;
            lastSeen = rows;
            return stableSince >= 30;
        },
        30000);
    Counts stored;
    AlarmEventManager::Instance()->dbManager->QueryAlarmHandleInfo(AlarmQueryCondition(), stored);
    const int rows = Sum(stored);
    const int counted = Sum(published.last);
    int typesApart = 0;
    QStringList apart;
    const QList<int> types = stored.keys() + published.last.keys();
    for (int type : QSet<int>(types.begin(), types.end())) {
        const QPair<int, int> s = stored.value(type), c = published.last.value(type);
        if (s.first + s.second == c.first + c.second) continue;
        ++typesApart;
        apart << QStringLiteral("type %1: %2 counted, %3 stored")
                     .arg(type)
                     .arg(c.first + c.second)
                     .arg(s.first + s.second);
    }
    const double storm = clock.elapsed() / 1000.0;
    std::printf("alarm_storm_stored: %d rows\n", rows);
    std::printf("alarm_storm_starts: %d rows\n", StoredRows(1));
    std::printf("alarm_storm_ends: %d rows\n", StoredRows(2));
    std::printf("alarm_storm_counted: %d events\n", counted);
    std::printf("alarm_storm_counted_minus_stored: %d events\n", counted - rows);
    std::printf("alarm_storm_types_apart: %d types\n", typesApart);
    std::printf("alarm_storm_rate: %.1f events/s\n", rows / static_cast<double>(seconds));
    std::printf("alarm_storm_minor_faults: %.0f faults/s\n", (stop.minorFaults - start.minorFaults) / stormS);
    std::printf("alarm_storm_cpu: %.1f s\n", stop.cpuS - start.cpuS);
    std::printf("alarm_storm_resident: %.1f MB\n", kbtest::ResidentMb());
    Note(QStringLiteral("%1 publications of the counts; %2 s in all")
             .arg(published.times)
             .arg(storm, 0, 'f', 0));
    if (!apart.isEmpty()) Note(apart.join(QStringLiteral("; ")));
    if (counted != rows || rows == 0)
        bench::Fail("the alarm centre counts %d events, the store holds %d rows", counted, rows);
}

}  // namespace

int main(int argc, char** argv) {
    // As the client's main.
    ProcessHeap::SetUp();
    if (qEnvironmentVariableIsEmpty("KB_APP_DIR")) qputenv("KB_APP_DIR", KB_ALARM_STORM_APP_DIR);
    const int recorders = bench::EnvCount("ALARM_STORM_RECORDERS", bench::Sized(10000, 100));
    const int seconds = static_cast<int>(bench::EnvNumber("ALARM_STORM_SECONDS", bench::Sized(120, 10)));
    const double meanS = bench::EnvNumber("ALARM_STORM_MEAN_S", 0.05);
    Note(QStringLiteral("%1 recorders, an alarm every %2 s on average for %3 s")
             .arg(recorders)
             .arg(meanS)
             .arg(seconds));
    return bench::RunStormHost(argc, argv, recorders, meanS,
                               [seconds](QSingleMainDlg* window) { Storm(window, seconds); });
}

#include "AlarmStorm.moc"
