// The alarm store behind the statistics strip and the unhandled list,
// offscreen, in a temporary application folder seeded with N events over
// eight days (today and the seven before), 12 types, a fifth handled:
//
//   stats_refresh_N      the strip's refresh with the trend: the type list and
//                        35 day-and-type counts, on the GUI thread
//   ring_click_N         a ring's click: the first 18 unhandled events of the
//                        type today and their number
//   unhandled_page_N     the next page of the unhandled list
//   batch_write_R        R results written in one transaction (N = 10^6)
//   check_all_200k       the whole-day query behind "All" over 200000
//                        unhandled events of one type today
//   check_all_peak_rss   the process's peak resident size after it
//
// A smoke run (bench/common/BenchSmoke.h) takes every step once over a few
// thousand events, the batches too.
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "AlarmCenter/AlarmClock.h"
#include "AlarmCenter/AlarmMetaTypes.h"
#include "AlarmCenter/QAlarmEventShowView/AlarmListDetailDlg.h"
#include "AlarmCenter/QAlarmHistoricalStatistics/QAlarmEventShowView.h"
#include "Groundwork/AlarmEventDBManager.h"
#include "Groundwork/AlarmEventManager.h"
#include "Groundwork/QSystem.h"

#include "AlertdeckBenchSetup.h"
#include "BenchSmoke.h"

namespace {

using Clock = std::chrono::steady_clock;
using Counts = QMap<int, QPair<int, int>>;

constexpr int kTypes = 12;
const int kRuns = bench::Sized(3, 1);

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Best of a few runs, in ms.
template <class F>
double BestMs(int runs, F&& f) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const Clock::time_point start = Clock::now();
        f();
        best = std::min(best, Ms(Clock::now() - start));
    }
    return best;
}

long PeakRssKiB() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

class BenchStatistics : public Alertdeck::QAlarmEventShowView {
public:
    using QAlarmEventShowView::ShowUnhandled;
};

class BenchUnhandled : public Alertdeck::AlarmListDetailDlg {
public:
    void NextPage() {
        m_iPageIndex = 1;
        m_listAlarmInfo = QueryPage();
    }
    int Shown() const { return m_listAlarmInfo.size(); }
    int CheckAll() {
        m_bAllChecked = true;
        m_listBatchInfo.clear();
        BtnHandleAlarmInfo();
        return m_listBatchInfo.size();
    }
};

// n events over eight days (or all today of one type, unhandled); today's
// counts per type.
Counts Seed(int n, bool todayOneType = false) {
    QVector<int> types;
    AlarmEventManager::Instance()->dbManager->QueryAllAlarmType(types);  // makes the table
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bench");
    db.setDatabaseName(AlarmEventDBManager::DatabasePath());
    db.open();
    db.transaction();
    QSqlQuery insert(db);
    insert.prepare(
        "INSERT INTO events (source_id, alarm_type, device_id, channel, camera_id, event_state, event_time, "
        "deal_state) VALUES (?, ?, ?, 0, ?, 1, ?, ?)");
    const QDateTime now = Alertdeck::CurrentDateTime();
    const qint64 midnight = QDateTime(now.date(), QTime(0, 0)).toSecsSinceEpoch();
    const qint64 today = std::max<qint64>(1, now.toSecsSinceEpoch() - midnight);
    Counts counts;
    for (int i = 0; i < n; ++i) {
        const int day = todayOneType ? 0 : i % 8;
        const int type = todayOneType ? 1 : 1 + (i / 8) % kTypes;
        const bool handled = !todayOneType && i % 5 == 0;
        const qint64 time =
            day == 0 ? midnight + (i * 7919LL) % today : midnight - day * 86400 + (i * 7919LL) % 86400;
        const int device = 1 + i % 4;
        insert.addBindValue(QStringLiteral("%1$1$0$%2").arg(device).arg(device * 1000 + 1));
        insert.addBindValue(type);
        insert.addBindValue(device);
        insert.addBindValue(QStringLiteral("%1$1$0$0").arg(device));
        insert.addBindValue(time);
        insert.addBindValue(handled ? 2 : 16);
        insert.exec();
        if (day == 0) (handled ? counts[type].second : counts[type].first) += 1;
    }
    db.commit();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("bench");
    return counts;
}

// withBatches: the batch writes too, from the store's unhandled events of
// type 2 today.
void StoreRun(const char* label, int n, bool withBatches) {
    QTemporaryDir folder;
    QDir::setCurrent(folder.path());
    const Counts counts = Seed(n);
    BenchStatistics statistics;
    statistics.resize(1600, 180);
    statistics.show();
    std::printf("stats_refresh_%s: %.1f ms\n", label,
                BestMs(kRuns, [&] { statistics.OnAlarmNumberChanged(counts, true, true); }));
    std::printf("ring_click_%s: %.1f ms\n", label, BestMs(kRuns, [&] { statistics.ShowUnhandled(1); }));
    BenchUnhandled list;
    QList<AlarmEventHandleInfo> first;
    list.SetDate(1, first, counts.value(1).first);
    std::printf("unhandled_page_%s: %.1f ms\n", label, BestMs(kRuns, [&] { list.NextPage(); }));
    if (list.Shown() == 0) bench::Fail("no unhandled page over %d events", n);
    if (!withBatches) return;
    // Batches of today's unhandled events of type 2.
    QList<AlarmEventHandleInfo> unhandled;
    AlarmQueryCondition cond;
    AlarmEventManager::Instance()->dbManager->QueryAlarmCurDayDate(cond, 16, unhandled, 0, 20000, 2);
    int from = 0;
    for (int r : bench::Sized<std::vector<int>>({10, 100, 10000}, {1, 2, 3})) {
        QList<AlarmEventHandleInfo> batch = unhandled.mid(from, r);
        from += r;
        for (AlarmEventHandleInfo& info : batch) {
            info.dealState = 2;
            info.handler = "guard";
            info.handleTime = Alertdeck::CurrentDateTime();
            info.remark = " Handling Time:";
        }
        if (batch.isEmpty()) bench::Fail("no unhandled events left for a batch of %d", r);
        const Clock::time_point start = Clock::now();
        AlarmEventManager::Instance()->dbManager->BatchHandleAlarmInfoFinished(batch);
        std::printf("batch_write_%d: %.1f ms\n", r, Ms(Clock::now() - start));
    }
}

}  // namespace

int main(int argc, char** argv) {
    AlertdeckBench::SetEnvironment();
    QApplication app(argc, argv);
    QTemporaryDir folder;
    AlertdeckBench::EnterAppFolder(folder);

    StoreRun("100k", bench::Sized(100000, 5000), false);
    StoreRun("1m", bench::Sized(1000000, 10000), true);
    {
        QTemporaryDir checkFolder;
        QDir::setCurrent(checkFolder.path());
        const int seeded = bench::Sized(200000, 2000);
        Seed(seeded, true);
        BenchUnhandled list;
        QList<AlarmEventHandleInfo> none;
        list.SetDate(1, none, seeded);
        int taken = 0;
        const Clock::time_point start = Clock::now();
        taken = list.CheckAll();
        std::printf("check_all_200k: %.1f ms\n", Ms(Clock::now() - start));
        std::printf("check_all_peak_rss: %.0f MiB\n", PeakRssKiB() / 1024.0);
        std::fprintf(stderr, "(%d events taken)\n", taken);
        if (taken != seeded) bench::Fail("check-all took %d of %d events", taken, seeded);
    }
    AlarmEventManager::Shutdown();
    return bench::ExitCode();
}
