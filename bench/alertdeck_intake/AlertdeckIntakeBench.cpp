// Alarm intake into the alarm centre's page, offscreen, in a temporary
// application folder: a producer thread hands events to the event source
// (which stores each one) and the page takes them into its real-time list.
//
//   intake_rate              the highest rate tried whose events all reach the
//                            list by 1 s after the producer stops, while a 10 ms
//                            probe timer on the GUI thread is late by under
//                            50 ms at the 99th percentile
//   gui_lateness_p99_at_R    that lateness at R events/s
//   gui_cpu_per_event_at_R   the GUI thread's CPU time per event beyond idle
//   visible_latency_p99      from injection until the item is in the view (10/s)
//   recount_query_N          the busy-day recount step on its own thread with N
//                            of today's events stored
//   recount_apply_N          taking the recounted map on the GUI thread
//   initial_count_80k        the count query of a new page (GUI thread)
//   store_insert_per_event   one event into the store, on a thread of its own
//   alarm_intake_burst       a burst handed to the event source at once, until
//                            the last event is stored and delivered
//   alarm_intake_burst_vs_sqlite_batch
//                            that rate over the floor: the same rows inserted
//                            by a C program through the SQLite API alone, in
//                            one transaction, on the store's own schema
//   alarm_store_size_vs_plain_table
//                            the size of those rows in a plain table of the
//                            same columns (no index) over the store's size,
//                            both after a checkpoint
//
// A smoke run (bench/common/BenchSmoke.h) takes every step once, over
// hundreds of events and half-second runs.
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QEventLoop>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariant>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "AlarmCenter/AlarmClock.h"
#include "AlarmCenter/AlarmMetaTypes.h"
#include "AlarmCenter/QAlarmEventDateMange/QAlarmEventDataManage.h"
#include "AlarmCenter/QAlarmEventMainWnd.h"
#include "AlarmCenter/QAlarmEventShowView/QAlarmEventListsView.h"
#include "Groundwork/AlarmEventDBManager.h"
#include "Groundwork/AlarmEventManager.h"
#include "Groundwork/CustomItemViewWidget.h"
#include "Groundwork/QSystem.h"
#include "Groundwork/Testing.h"

#include "AlertdeckBenchSetup.h"
#include "BenchSmoke.h"
#include "BenchStats.h"

namespace {

using bench::Percentile;

using Clock = std::chrono::steady_clock;
using Counts = QMap<int, QPair<int, int>>;

// From this many of today's events on, the list recounts from the store.
constexpr int kBusyDay = 80000;
// Today's events stored before the busy-day steps.
const int kStoredToday = bench::Sized(kBusyDay, 1000);

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void Turn(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The list with its busy-day steps in reach.
class BenchList : public Alertdeck::QAlarmEventListsView {
public:
    void SetCounts(const Counts& counts) {
        QMutexLocker lock(&m_mutexNum);
        m_mapAlarmNum = counts;
    }
    void RecountStep() { OnGetCurDataThreadRun(); }
    void Apply(const Counts& counts, qint64 countedUpTo, quint64 read) {
        OnModifyCurDayDate(counts, countedUpTo, read);
    }
    void InitialCount() { GetCurDayAlarmData(true); }
};

struct RunResult {
    int injected = 0;
    int delivered = 0;
    double latenessP99 = 0;
    double guiCpuMs = 0;
    double wallMs = 0;
    std::vector<double> visibleMs;
};

// One run at rate events/s for seconds, on a fresh page; the producer stamps
// each event with its sequence number (reservedInt2).
RunResult Run(double rate, double seconds, bool trackVisible) {
    RunResult result;
    Alertdeck::QAlarmEventMainWnd page;
    page.resize(1600, 900);
    page.show();
    auto* manager = page.findChild<Alertdeck::QAlarmEventDataManage*>();
    auto* view = page.findChild<Groundwork::CustomItemViewWidget*>("wgtAlarmEventView");
    std::atomic<int> delivered{0};
    // Queued after the page's own connection: runs once the list took the event.
    QObject::connect(
        manager, &Alertdeck::QAlarmEventDataManage::signalAlarmEventOccur, &page,
        [&delivered](const AlarmEvent_t&) { ++delivered; }, Qt::QueuedConnection);

    const int total = static_cast<int>(rate * seconds);
    std::vector<Clock::time_point> injectedAt(static_cast<size_t>(total));
    std::vector<bool> seen(static_cast<size_t>(total), false);
    std::vector<double> lateness;
    Clock::time_point last = Clock::now();
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        lateness.push_back(std::max(0.0, Ms(now - last) - 10.0));
        last = now;
        if (!trackVisible) return;
        for (QGraphicsItem* item : view->GetGraphicsItems()) {
            const int seq = view->GetVariantItem(item).value<AlarmEventHandleInfo>().event.reservedInt2;
            if (seq < 0 || seq >= total || seen[static_cast<size_t>(seq)]) continue;
            seen[static_cast<size_t>(seq)] = true;
            result.visibleMs.push_back(Ms(now - injectedAt[static_cast<size_t>(seq)]));
        }
    });
    Turn(1200);  // the page settles: first paging tick, first counts
    const double cpuStart = ThreadCpuMs();
    const Clock::time_point wallStart = Clock::now();
    last = Clock::now();
    probe.start(10);
    std::atomic<bool> done{false};
    std::thread producer([&] {
        const Clock::time_point start = Clock::now();
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        for (int i = 0; i < total; ++i) {
            std::this_thread::sleep_until(
                start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(i / rate)));
            AlarmEvent e;
            e.typeInfo.alarmType = 1 + i % 3;
            e.typeInfo.deviceId = 1 + i % 4;
            e.typeInfo.sourceId = QStringLiteral("%1$1$0$%2").arg(e.typeInfo.deviceId).arg(1000 + i % 4);
            e.cameraId = QStringLiteral("%1$1$0$0").arg(e.typeInfo.deviceId);
            e.eventTime = now;
            e.reservedInt2 = i;
            injectedAt[static_cast<size_t>(i)] = Clock::now();
            Groundwork::Testing::InjectAlarmEvent(e, false, true);
        }
        done = true;
    });
    QElapsedTimer drain;
    while (!done) Turn(20);
    drain.start();
    while (delivered < total && drain.elapsed() < 1000) Turn(10);
    probe.stop();
    result.guiCpuMs = ThreadCpuMs() - cpuStart;
    result.wallMs = Ms(Clock::now() - wallStart);
    producer.join();
    result.injected = total;
    result.delivered = delivered;
    if (trackVisible) Turn(1200);  // the last page tick
    // What is still queued goes before the next run.
    Groundwork::Testing::WaitForAlarmEvents(60000);
    QCoreApplication::processEvents();
    result.latenessP99 = Percentile(lateness, 0.99);
    return result;
}

// The GUI thread's CPU over seconds with the page idle.
double IdleCpuMs(double seconds) {
    Alertdeck::QAlarmEventMainWnd page;
    page.resize(1600, 900);
    page.show();
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [] {});
    Turn(1200);
    const double start = ThreadCpuMs();
    probe.start(10);
    Turn(static_cast<int>(seconds * 1000));
    return ThreadCpuMs() - start;
}

// n of today's events, written in one transaction beside the store's own rows.
void StoreToday(int n) {
    AlarmEvent first;
    first.typeInfo.alarmType = 1;
    AlarmEventManager::Instance()->dbManager->InsertAlarmEvent(first);  // makes the table
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bench");
    db.setDatabaseName(AlarmEventDBManager::DatabasePath());
    db.open();
    db.transaction();
    QSqlQuery insert(db);
    insert.prepare(
        "INSERT INTO events (source_id, alarm_type, device_id, channel, event_time, deal_state) "
        "VALUES (?, ?, ?, 0, ?, ?)");
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (int i = 0; i < n; ++i) {
        insert.addBindValue(QStringLiteral("%1$1$0$%2").arg(1 + i % 4).arg(1000 + i % 4));
        insert.addBindValue(1 + i % 40);
        insert.addBindValue(1 + i % 4);
        insert.addBindValue(now - i % 600);
        insert.addBindValue(i % 5 == 0 ? 2 : 16);
        insert.exec();
    }
    db.commit();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("bench");
}

// The store's insert of one event, as the event source's thread does it.
double InsertCostUs(int n) {
    double us = 0;
    std::thread([&] {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < n; ++i) {
            AlarmEvent e;
            e.typeInfo.alarmType = 1;
            e.eventTime = QDateTime::currentSecsSinceEpoch();
            AlarmEventManager::Instance()->dbManager->InsertAlarmEvent(e);
        }
        us = Ms(Clock::now() - start) * 1000.0 / n;
    }).join();
    return us;
}

// A listener that counts what the event source delivers.
struct DeliveryCounter : IAlarmEventListener {
    void OnEventOccur(const AlarmEvent&) override { ++delivered; }
    void OnEventDisappear(const AlarmEvent&) override { ++delivered; }
    std::atomic<int> delivered{0};
};

// n events of a busy site, as a burst from a producer thread; events per
// second until the last is stored and delivered.
double BurstRate(int n) {
    std::vector<AlarmEvent> events(static_cast<size_t>(n));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (int i = 0; i < n; ++i) {
        AlarmEvent& e = events[static_cast<size_t>(i)];
        e.typeInfo.alarmType = 1 + i % 40;
        e.typeInfo.deviceId = 1 + i % 16;
        e.typeInfo.channel = i % 8;
        e.typeInfo.sourceId = QStringLiteral("%1$1$0$%2").arg(e.typeInfo.deviceId).arg(1000 + i % 8);
        e.cameraId = QStringLiteral("%1$1$0$%2").arg(e.typeInfo.deviceId).arg(i % 8);
        e.eventTime = now - (n - i) / 100;
        e.picturePath = QStringLiteral("./Picture/Alarm/%1_%2.jpg").arg(e.typeInfo.deviceId).arg(i);
        e.timeText =
            QDateTime::fromSecsSinceEpoch(e.eventTime).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        SetAlarmObjectText(e, i % 3 == 0 ? QStringLiteral("human") : QStringLiteral("vehicle"));
        e.objectTextValid = true;
    }
    DeliveryCounter counter;
    AlarmEventManager::Instance()->AddAlarmEventListener(&counter);
    const Clock::time_point start = Clock::now();
    std::thread producer([&events] {
        for (const AlarmEvent& e : events) Groundwork::Testing::InjectAlarmEvent(e, false, true);
    });
    producer.join();
    Groundwork::Testing::WaitForAlarmEvents(300000);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    AlarmEventManager::Instance()->RemoveAlarmEventListener(&counter);
    if (counter.delivered != n) bench::Fail("%d of %d burst events delivered", counter.delivered.load(), n);
    return n / seconds;
}

// The store's file once its log is checkpointed into it.
qint64 CheckpointedStoreSize() {
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "checkpoint");
        db.setDatabaseName(AlarmEventDBManager::DatabasePath());
        if (db.open()) QSqlQuery(db).exec("PRAGMA wal_checkpoint(TRUNCATE)");
        db.close();
    }
    QSqlDatabase::removeDatabase("checkpoint");
    return QFileInfo(AlarmEventDBManager::DatabasePath()).size();
}

// The burst, its floor and the sizes, in a store of their own.
void BurstAgainstTheFloor(int n) {
    QTemporaryDir burstFolder;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(burstFolder.path());
    const double rate = BurstRate(n);
    const qint64 storeBytes = CheckpointedStoreSize();
    QProcess floor;
    floor.start(QStringLiteral(KB_SQLITE_FLOOR),
                {AlarmEventDBManager::DatabasePath(), burstFolder.filePath("floor.db"),
                 burstFolder.filePath("plain.db")});
    floor.waitForFinished(300000);
    QMap<QString, double> figures;
    for (const QByteArray& line : floor.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2) figures.insert(QString::fromLatin1(parts[0]), parts[1].toDouble());
    }
    QDir::setCurrent(previous);
    if (floor.exitCode() != 0 || figures.value("seconds") <= 0) {
        bench::Fail("the SQLite floor failed: %s", floor.readAllStandardError().constData());
        return;
    }
    const double floorRate = figures.value("rows") / figures.value("seconds");
    std::printf("alarm_intake_burst: %.0f events/s\n", rate);
    std::printf("alarm_intake_sqlite_batch: %.0f events/s\n", floorRate);
    std::printf("alarm_intake_burst_vs_sqlite_batch: %.2f x\n", rate / floorRate);
    std::printf("alarm_store_size_vs_plain_table: %.2f x\n",
                storeBytes > 0 ? figures.value("plain_bytes") / storeBytes : 0.0);
}

void Recount(const char* label, int stored) {
    StoreToday(stored);
    BenchList list;
    list.SetCounts({{1, {kBusyDay, 0}}});
    Counts recounted;
    qint64 upTo = 0;
    quint64 read = 0;
    QObject::connect(
        &list, &Alertdeck::QAlarmEventListsView::SignalAlarmInfoChanged, &list,
        [&recounted, &upTo, &read](const Counts& c, qint64 countedUpTo, quint64 countsRead) {
            recounted = c;
            upTo = countedUpTo;
            read = countsRead;
        },
        Qt::DirectConnection);
    const Clock::time_point start = Clock::now();
    std::thread([&list] { list.RecountStep(); }).join();
    const double queryMs = Ms(Clock::now() - start);
    const Clock::time_point applyStart = Clock::now();
    list.Apply(recounted, upTo, read);
    const double applyUs = Ms(Clock::now() - applyStart) * 1000.0;
    int sum = 0;
    for (const QPair<int, int>& c : recounted) sum += c.first + c.second;
    std::printf("recount_query_%s: %.1f ms\n", label, queryMs);
    std::printf("recount_apply_%s: %.1f us\n", label, applyUs);
    std::fprintf(stderr, "(%d events counted)\n", sum);
    if (sum == 0) bench::Fail("the recount over %d stored events counted none", stored + kStoredToday);
}

}  // namespace

int main(int argc, char** argv) {
    AlertdeckBench::SetEnvironment();
    QApplication app(argc, argv);
    QTemporaryDir folder;
    AlertdeckBench::EnterAppFolder(folder);
    Alertdeck::ListPeriods().recountMs = 3600 * 1000;

    BurstAgainstTheFloor(bench::Sized(50000, 200));

    const double seconds = bench::Sized(3.0, 0.5);
    // The GUI thread's idle cost per millisecond (probe timer, paging tick).
    const double idlePerMs = IdleCpuMs(seconds) / (seconds * 1000.0);
    for (double rate : bench::Sized<std::vector<double>>({10.0, 100.0, 1000.0}, {100.0})) {
        const RunResult r = Run(rate, seconds, false);
        std::printf("gui_lateness_p99_at_%d: %.1f ms\n", static_cast<int>(rate), r.latenessP99);
        const double eventCpuMs = std::max(0.0, r.guiCpuMs - idlePerMs * r.wallMs);
        std::printf("gui_cpu_per_event_at_%d: %.1f us\n", static_cast<int>(rate),
                    eventCpuMs * 1000.0 / r.injected);
        if (r.delivered != r.injected)
            std::fprintf(stderr, "(%d of %d delivered)\n", r.delivered, r.injected);
    }
    const RunResult visible = Run(10, seconds, true);
    std::printf("visible_latency_p99: %.0f ms\n", Percentile(visible.visibleMs, 0.99));

    double best = 0;
    const std::vector<double> rates = bench::Sized<std::vector<double>>(
        {500.0, 1000.0, 2000.0, 3000.0, 4000.0, 5000.0, 6000.0, 8000.0, 12000.0, 16000.0}, {500.0});
    for (double rate : rates) {
        const RunResult r = Run(rate, bench::Sized(2.0, 0.5), false);
        const bool ok = r.delivered == r.injected && r.latenessP99 < 50;
        std::fprintf(stderr, "(at %.0f/s: %d of %d in time, lateness p99 %.1f ms)\n", rate, r.delivered,
                     r.injected, r.latenessP99);
        if (!ok) break;
        best = rate;
    }
    std::printf("intake_rate: %.0f events/s\n", best);

    std::printf("store_insert_per_event: %.1f us\n", InsertCostUs(bench::Sized(2000, 20)));

    // The counts from here on: a store of their own.
    QTemporaryDir countFolder;
    QDir::setCurrent(countFolder.path());
    {
        StoreToday(kStoredToday);
        BenchList list;
        const Clock::time_point start = Clock::now();
        list.InitialCount();
        std::printf("initial_count_80k: %.1f ms\n", Ms(Clock::now() - start));
    }
    // The store holds kStoredToday + 1 events now; a full run's 920000 more
    // make the million.
    Recount("80k", 0);
    Recount("1m", bench::Sized(1000000 - kBusyDay, 1000));
    AlarmEventManager::Shutdown();
    return bench::ExitCode();
}
